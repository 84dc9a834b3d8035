/*
 * Puts ILaunchPane over a TFrame2 by forwarding each call to the frame's list controller. Rows are
 * read into TLaunchItem records of path and list record, and the controller's TStringList results
 * are turned into vectors.
 */
#include "app/launch/uFrameLaunchPane.h"

#include "models/controller/frmLVControler.h"
#include "panel/frame/frmLV.h"
#include "platform/rtl/Classes.h"

namespace {

// A null list gives an empty vector.
std::vector<std::wstring> ToVector(const std::unique_ptr<TStringList>& L) {
  std::vector<std::wstring> V;
  if (L)
    for (int i = 0; i < L->Count(); ++i) V.push_back((*L)[i]);
  return V;
}

}  // namespace

// Walks the rows in index order and keeps each selected row that is not "..", with its full file
// name and record.
std::vector<TLaunchItem> TFrameLaunchPane::SelectedItems() {
  std::vector<TLaunchItem> L;
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  for (int i = 0; i < C->Count(); ++i)
    if (C->GetItemSelected(i) && !C->ItemIsUpDirDotDot(i)) L.push_back({C->ItemFileName(i, true), C->GetItemFSItem(i)});
  return L;
}

// A negative index or the ".." row gives an empty item. The path is the record's FullPath when
// there is a record, otherwise the row's full file name.
TLaunchItem TFrameLaunchPane::FocusedItem() {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  const int I = C->GetFocusedItemIndex();
  if (I < 0 || C->ItemIsUpDirDotDot(I)) return {};
  PFSItem Item = C->GetItemFSItem(I);
  return {Item ? Item->FullPath : C->ItemFileName(I, true), Item};
}

int TFrameLaunchPane::FocusedIndex() { return FFrame->MyFrmLVControler->GetFocusedItemIndex(); }
void TFrameLaunchPane::SetFocusedIndex(int Index) { FFrame->MyFrmLVControler->SetFocusedItem(Index); }
bool TFrameLaunchPane::SetFocusedByFileName(const std::wstring& FileName) {
  return FFrame->MyFrmLVControler->SetFocusedByFileName(FileName);
}
void TFrameLaunchPane::SetIgnoreKeyboardPressWhenFocusChanges(bool Value) {
  FFrame->IgnoreKeyboardPressWhenFocusChanges = Value;
}

std::vector<std::wstring> TFrameLaunchPane::ForceFSItemToReal(PFSItem Item) {
  return ToVector(FFrame->MyFrmLVControler->ForceFSItemToRealShellAndReturnList(Item, true, false, true));
}

std::vector<std::wstring> TFrameLaunchPane::ForceSelectionToReal(bool AllowPartial, bool FocusedFileOnly) {
  return ToVector(
      FFrame->MyFrmLVControler->ForceSelectionToRealShellAndReturnList(true, AllowPartial, FocusedFileOnly));
}

// True only while the controller uses its model for this file system and its path is a virtual
// folder.
bool TFrameLaunchPane::IsVirtualShellFolder() {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  return C->ModelInUse() == C->ModelInUseForThisFS() && C->PathIsVirtualFolder();
}

// With no model in use the pane counts as neither archive nor FTP.
bool TFrameLaunchPane::IsArchiveOrFTP() {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  return C->ModelInUse() != nullptr &&
         (C->ModelInUse() == C->ModelInUseForNonWinFS() || C->ModelInUse() == C->ModelInUseForNonWinFSFTP());
}

// Without ExtractItems this gives false. Row 0 is left out; every row from index 1 on is passed.
bool TFrameLaunchPane::ExtractListTo(const std::wstring& Folder) {
  if (!ExtractItems) return false;
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  std::vector<std::wstring> Items;
  for (int i = 1; i < C->Count(); ++i) Items.push_back(C->ItemFileName(i, true));
  return ExtractItems(FFrame, Items, Folder);
}

std::wstring TFrameLaunchPane::Path() { return FFrame->MyFrmLVControler->Path(); }
std::wstring TFrameLaunchPane::FolderPath() { return FFrame->FPath; }

// Count is tested before the focused index is used, so an empty list gives false.
bool TFrameLaunchPane::FocusedIsEditableFile() {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  const int I = C->GetFocusedItemIndex();
  return C->Count() > 0 && I >= 0 && C->ItemExist(I) && C->ItemIsWinFS(I) && !C->ItemFolder(I);
}
