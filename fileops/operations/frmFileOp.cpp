/*
 * Shows the confirmation dialog of a shell file operation. The user chooses copy, move, deletion
 * or shortcut, sets a destination and edits the list of items. The items are TFileOperated records
 * owned by ListFO and shown through a virtual list view (OnData and SetItemsCount). OK checks the
 * destination with CheckFileOpDestination, works out which items are allowed and whether a shell
 * transfer is needed, builds a TOperationRequest and starts a TtrdShellFileOperations thread, then
 * waits for it unless the run is in the background. The dialog's size, the details state and the
 * recent destinations are kept in an ini file. An elevated mode runs a request file and then
 * notifies a window given on the command line.
 */
#include "fileops/operations/frmFileOp.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdint>

#include "fileops/operations/trdShellFileOperations.h"
#include "fileops/engine/uFileOpPaths.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/FormSpComboList.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "foundation/ui/uQZImages.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/toolbars/SpTBXSkins.h"

// ---------------------------------------------------------------------------------------------
// The checks of OK

namespace {

// True for a drive root or a UNC share root. "C:" and "C:\" pass, and so does "\\srv\share";
// "\\srv" fails because it has no second backslash, and "\\srv\share\dir" fails because it has a
// third.
bool IsRootPath(const std::wstring& P) {
  const std::wstring E = ExcludeTrailingPathDelimiter(P);
  if (E.size() == 2 && E[1] == L':') return true;
  if (E.rfind(L"\\\\", 0) == 0) {  // \\server\share
    size_t s = E.find(L'\\', 2);
    return s != std::wstring::npos && E.find(L'\\', s + 1) == std::wstring::npos;
  }
  return false;
}

}  // namespace

TFileOpDestination CheckFileOpDestination(const std::wstring& Text, const std::wstring& CurrentDirectory,
                                          const std::function<bool(const std::wstring&)>& FolderExists) {
  // A supplied FolderExists replaces the disk test.
  auto Exists = [&](const std::wstring& P) { return FolderExists ? FolderExists(P) : DirectoryExists(P); };
  TFileOpDestination R;
  const std::wstring Trimmed = Trim(Text);
  std::wstring Dest = Trimmed;
  if (Dest.empty()) {
    R.ErrorConstant = L"QZErrDestPathNotSet";
    return R;
  }
  if (Dest == L"." || Dest == L"..") {
    if (CurrentDirectory.empty()) {
      R.ErrorConstant = L"QZErrDestRelativeAndSrcAmbiguous";
      return R;
    }
    Dest = IncludeTrailingPathDelimiter(CurrentDirectory) + Dest;
  }
  // Shell namespace paths beginning with "::{" are kept as typed; every other path has its dot
  // segments resolved and ends with a delimiter.
  if (Dest.rfind(L"::{", 0) != 0) Dest = IncludeTrailingPathDelimiter(ResolveDotSegments(Dest));
  // A lone "\" names no folder, so it is refused with the typed text.
  if (Dest == L"\\") {
    R.ErrorConstant = L"QZOpsTrdErrCreateDir";
    R.ErrorArg = Trimmed;
    return R;
  }
  const bool Relative = !IsAbsoluteFilePath(Dest) && Dest.rfind(L"::{", 0) != 0;
  if (CurrentDirectory.empty() && Relative) {
    R.ErrorConstant = L"QZErrDestRelativeAndSrcAmbiguous";
    return R;
  }
  R.Dest = Dest;
  // A namespace path is accepted without any existence walk, and TargetFolder stays empty.
  if (Dest.rfind(L"::{", 0) == 0) return R;
  // With Dest "sub\" and CurrentDirectory "C:\a", the walk starts from the resolved full path
  // rather than from the relative text.
  std::wstring Full = Relative ? ResolveAgainstFolder(Dest, CurrentDirectory) : Dest;
  if (Full.empty()) {
    R.ErrorConstant = L"QZErrDestRelativeAndSrcAmbiguous";
    return R;
  }
  // Up to the nearest existing folder; the walk ends at the root, and a root that does not
  // exist (a drive that is not there) refuses the destination.
  std::wstring P = ExcludeTrailingPathDelimiter(Full);
  for (;;) {
    // A root is tested with its trailing delimiter, because "C:" on its own names the current
    // folder of the drive, not its root.
    if (Exists(IsRootPath(P) ? IncludeTrailingPathDelimiter(P) : P)) break;
    if (IsRootPath(P)) {
      R.ErrorConstant = L"QZOpsTrdErrCreateDir";
      R.ErrorArg = Trimmed;
      R.Dest.clear();
      return R;
    }
    // For "D:\new\sub" the walk goes to "D:\new", then to "D:", stopping at the first folder that
    // exists. The later-created folders start from there.
    const std::wstring Up = ExtractFileDir(P);
    // Stops the loop when ExtractFileDir can no longer shorten the path.
    if (Up.empty() || Up == P) {
      R.ErrorConstant = L"QZOpsTrdErrCreateDir";
      R.ErrorArg = Trimmed;
      R.Dest.clear();
      return R;
    }
    P = ExcludeTrailingPathDelimiter(Up);
  }
  // The nearest existing folder, with a delimiter. R.Dest keeps the full requested path.
  R.TargetFolder = IncludeTrailingPathDelimiter(P);
  return R;
}

void AddRecentDestination(std::vector<std::wstring>& Recent, const std::wstring& Dest) {
  if (Dest.empty()) return;
  // Matching is case-insensitive: adding "c:\x" to {"C:\X", "D:\"} gives {"c:\x", "D:\"}. The new
  // spelling goes to the front and the list is cut to MaxRecentDestinations.
  std::erase_if(Recent, [&](const std::wstring& S) { return SameText(S, Dest); });
  Recent.insert(Recent.begin(), Dest);
  if (Recent.size() > MaxRecentDestinations) Recent.resize(MaxRecentDestinations);
}

// ---------------------------------------------------------------------------------------------
// The list, which takes files dropped onto it

namespace {

class TFileOpListView : public TListView {
 public:
  using TListView::TListView;
  std::function<void(const std::vector<std::wstring>&)> OnFilesDropped;

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    if (Msg == WM_DROPFILES) {
      HDROP Drop = reinterpret_cast<HDROP>(W);
      std::vector<std::wstring> Files;
      // An index of 0xFFFFFFFF makes DragQueryFileW return the number of dropped files.
      const UINT N = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < N; ++i) {
        // The length excludes the terminator, so the buffer size passed below adds one for it.
        const UINT Len = DragQueryFileW(Drop, i, nullptr, 0);
        std::wstring F(Len, L'\0');
        DragQueryFileW(Drop, i, F.data(), Len + 1);
        Files.push_back(F);
      }
      // Releases the drop handle, after which none of its names can be read.
      DragFinish(Drop);
      if (OnFilesDropped) OnFilesDropped(Files);
      Result = 0;
      return true;
    }
    return TListView::WndProc(Msg, W, L, Result);
  }
};

TButton* MakeButton(TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W, int H) {
  // Owned by the parent's owner when there is one, so the button is freed with the form rather
  // than with the panel.
  auto* B = new TButton(Parent->Owner() ? Parent->Owner() : Parent);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetCaption(Caption);
  B->SetBounds(X, Y, W, H);
  return B;
}

TRadioButton* MakeRadio(TWinControl* Parent, TComponent* Owner, const wchar_t* Name, const wchar_t* Caption, int X,
                        int Y, int W) {
  auto* R = new TRadioButton(Owner);
  R->SetName(Name);
  R->SetParent(Parent);
  R->SetCaption(Caption);
  R->SetBounds(X, Y, W, 20);
  return R;
}

TGroupBox* MakeGroup(TWinControl* Parent, TComponent* Owner, const wchar_t* Name, const wchar_t* Caption, int Y,
                     int H) {
  auto* G = new TGroupBox(Owner);
  G->SetName(Name);
  G->SetParent(Parent);
  G->SetCaption(Caption);
  // Every group has the same left edge and width, and the right anchor stretches it with the form.
  G->SetBounds(8, Y, 339, H);
  G->SetAnchors(akLeft | akTop | akRight);
  return G;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The form

TformFileOp::TformFileOp(TComponent* AOwner, const std::wstring& aIniFilePath, const std::wstring& aIniSection,
                         bool ElevatedMode)
    : TForm(AOwner), FElevatedMode(ElevatedMode) {
  // Empty arguments fall back to the program settings file and the "FileOp" section.
  IniFilePath = aIniFilePath.empty() ? SettingsFileName : aIniFilePath;
  IniSection = aIniSection.empty() ? std::wstring(L"FileOp") : aIniSection;
  SetName(L"formFileOp");
  SetCaption(L"Operation confirmation");
  SetBorderIcons(biSystemMenu | biMinimize);
  SetPosition(poOwnerFormCenter);
  SetClientSize(355, 581);
  SetShowHint(true);

  pnlTop = new TPanel(this);
  pnlTop->SetName(L"pnlTop");
  pnlTop->SetParent(this);
  pnlTop->SetAlign(alTop);
  pnlTop->SetHeight(250);
  pnlTop->SetBevelOuter(bvNone);

  rgOperation = MakeGroup(pnlTop, this, L"rgOperation", L"Common operations", 4, 70);
  rbCopy = MakeRadio(rgOperation, this, L"rbCopy", L"Cop&y", 12, 20, 150);
  rbMove = MakeRadio(rgOperation, this, L"rbMove", L"Mo&ve", 172, 20, 150);
  rbDelete = MakeRadio(rgOperation, this, L"rbDelete", L"D&eletion", 12, 44, 150);
  rbShortcut = MakeRadio(rgOperation, this, L"rbShortcut", L"&Shortcut creation", 172, 44, 160);
  rgDelete = MakeGroup(pnlTop, this, L"rgDelete", L"Delete", 78, 48);
  rbRecycle = MakeRadio(rgDelete, this, L"rbRecycle", L"To the &Recycle Bin", 12, 20, 155);
  rbDefinitely = MakeRadio(rgDelete, this, L"rbDefinitely", L"Def&initely", 172, 20, 150);
  rbRecycle->SetChecked(true);
  gbDestination = MakeGroup(pnlTop, this, L"gbDestination", L"&Destination", 130, 56);
  edDestination = new TEdit(this);
  edDestination->SetName(L"edDestination");
  edDestination->SetParent(gbDestination);
  edDestination->SetBounds(10, 22, 255, 23);
  edDestination->SetAnchors(akLeft | akTop | akRight);
  // The destination's drop-down button shows the program's down arrow.
  auto* RecentImages = new TQZProgramImages(this, 16, {qziSortDown});
  RecentImages->SetScalePercent(QZImageScreenPercent());
  btRecent = new TSpTBXButton(this);
  btRecent->SetName(L"btRecent");
  btRecent->SetParent(gbDestination);
  btRecent->SetBounds(266, 21, 24, 25);
  btRecent->Images = RecentImages;
  btRecent->ImageIndex = 0;
  btRecent->SetAnchors(akTop | akRight);
  btRecent->SetHint(L"Click this button to browse for a destination folder");
  btBrowse = MakeButton(gbDestination, L"btBrowse", L"...", 294, 21, 36, 25);
  btBrowse->SetAnchors(akTop | akRight);
  lblWarning = new TLabel(this);
  lblWarning->SetName(L"lblWarning");
  lblWarning->SetParent(pnlTop);
  lblWarning->SetAutoSize(false);
  lblWarning->SetWordWrap(true);
  lblWarning->SetAlignment(taCenter);
  lblWarning->SetBounds(8, 192, 339, 40);
  lblWarning->SetCaption(L"You are about to delete items in a way they cannot be restored. Be careful.");
  lblWarning->Font().SetStyle(fsBold);
  lblWarning->Font().SetColor(clRed);
  lblWarning->SetColor(static_cast<TColor>(0xDCF8FF));  // cream
  lblWarning->SetVisible(false);

  pnlBottom = new TPanel(this);
  pnlBottom->SetName(L"pnlBottom");
  pnlBottom->SetParent(this);
  pnlBottom->SetAlign(alBottom);
  pnlBottom->SetHeight(44);
  pnlBottom->SetBevelOuter(bvNone);
  btCancel = MakeButton(pnlBottom, L"btCancel", L"&Cancel", 180, 9, 80, 27);
  btCancel->SetHint(L"Cancel action, discard settings and close this dialog box");
  btCancel->SetCancel(true);
  btCancel->SetAnchors(akTop | akRight);
  btOK = MakeButton(pnlBottom, L"btOK", L"&Ok", 267, 9, 80, 27);
  btOK->SetHint(L"Apply the settings and close this dialog box");
  btOK->SetDefault(true);
  btOK->SetAnchors(akTop | akRight);

  pnlDetailsHeader = new TPanel(this);
  pnlDetailsHeader->SetName(L"pnlDetailsHeader");
  pnlDetailsHeader->SetParent(this);
  pnlDetailsHeader->SetAlign(alTop);
  pnlDetailsHeader->SetHeight(22);
  pnlDetailsHeader->SetCaption(L"Details");
  pnlDetailsHeader->SetColor(static_cast<TColor>(0xDCF8FF));
  gbDetails = new TGroupBox(this);
  gbDetails->SetName(L"gbDetails");
  gbDetails->SetParent(this);
  gbDetails->SetAlign(alClient);
  gbDetails->SetCaption(L"O&peration details");
  lblDropNote = new TLabel(this);
  lblDropNote->SetName(L"lblDropNote");
  lblDropNote->SetParent(gbDetails);
  lblDropNote->SetBounds(10, 20, 220, 30);
  lblDropNote->SetWordWrap(true);
  lblDropNote->SetCaption(L"You can drag and drop other items to the below list");
  btRemoveSelected = MakeButton(gbDetails, L"btRemoveSelected", L"Remove selected", 232, 18, 100, 25);
  btRemoveSelected->SetAnchors(akTop | akRight);
  btRemoveSelected->SetEnabled(false);
  auto* List = new TFileOpListView(this);
  lvItems = List;
  lvItems->SetName(L"lvItems");
  lvItems->SetParent(gbDetails);
  lvItems->SetBounds(8, 52, 323, 170);
  lvItems->SetAnchors(akLeft | akTop | akRight | akBottom);
  lvItems->SetViewStyle(vsReport);
  lvItems->AddColumn(L"Item Name", 150);
  lvItems->AddColumn(L"Item Path", 180);
  lvItems->SetMultiSelect(true);
  lvItems->SetRowSelect(true);
  lvItems->SetHideSelection(false);
  // Called for each row of the virtual list. The icon index is fetched the first time a row is
  // shown and stored in the record; -1 means it has not been fetched yet.
  lvItems->OnData = [this](TListView*, TListItem& Item) {
    PFileOperated F = GetFO(Item.Index);
    if (!F) return;
    if (F->FOImageIndex < 0 && F->FullPIDL) F->FOImageIndex = GetIconIndexOfPIDL(F->FullPIDL.get());
    Item.Caption = F->FODisplayName;
    Item.SubItems = {F->FOFilePath};
    Item.ImageIndex = F->FOImageIndex;
  };
  lvItems->OnCustomDrawItem = [this](TListView*, TCanvas& Canvas, int Index, TItemStates&, TCustomDrawStage Stage,
                                     bool&) {
    PFileOperated F = GetFO(Index);
    if (Stage != cdPrePaint || !F) return;
    // Not allowed: red and struck through; virtual: red.
    if (!F->FOAllowed || F->FOVirtual) Canvas.Font().SetColor(clRed);
    if (!F->FOAllowed) Canvas.Font().SetStyle(fsStrikeOut);
  };
  lvItems->OnSelectItem = [this](TListView*, int, bool) { btRemoveSelected->SetEnabled(lvItems->SelCount() > 0); };
  List->OnFilesDropped = [this](const std::vector<std::wstring>& Files) {
    for (size_t i = 0; i < Files.size(); ++i)
      if (TPIDL P{PathToPIDL(nullptr, Files[i])}) AddDroppedPIDL(P.get(), i + 1 == Files.size());
    RefreshAllowedItems(OperationType);
    lvItems->Invalidate();
  };

  for (TRadioButton* R : {rbCopy, rbMove, rbDelete, rbShortcut, rbRecycle, rbDefinitely})
    R->OnClick = [this](TObject*) { rgOperationClick(); };
  btRemoveSelected->OnClick = [this](TObject*) { RemoveSelected(); };
  btRecent->OnClick = [this](TObject*) { ShowRecentPopup(); };
  btBrowse->OnClick = [this](TObject*) {
    std::wstring Path = edDestination->Text();
    if (BrowseForFolder(GetLangConstant(L"QZDialogOpenSelectDir"), Path, false)) edDestination->SetText(Path);
  };
  btOK->OnClick = [this](TObject*) { btOKClick(); };
  btCancel->OnClick = [this](TObject*) {
    SetModalResult(mrCancel);
    // A modal dialog ends through its modal result; a modeless one must be closed explicitly.
    if (!FModal) Close();
  };
  pnlDetailsHeader->OnClick = [this](TObject*) { SetShowDetails(!ShowDetails); };
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction& Action) { FormClose(Action); };

  FormEditPathList = new TMyFormSpComboList(this);
  FormEditPathList->OnSelectItem = [this](TObject*) {
    const int i = FormEditPathList->ItemIndex();
    FormEditPathList->Hide();
    // The chosen index is checked against RecentDestinations, which can differ from the popup's
    // item list.
    if (i >= 0 && i < static_cast<int>(RecentDestinations.size())) edDestination->SetText(RecentDestinations[i]);
  };
  // In elevated mode the constructor reads no settings.
  if (!FElevatedMode) LoadFromIni(IniFilePath, IniSection);
  ShowDetails = IniDetailsVisible;
}

TformFileOp::~TformFileOp() {
  ClearFOList();
  // Takes the target PIDL into a TPIDL, which frees it when the destructor ends.
  TPIDL Target(std::exchange(PIDLTarget, nullptr));
}

// ---- the item list ----

int TformFileOp::AddFOToList() {
  // The new record is owned by ListFO until RemoveFO or ClearFOList frees it. The returned value
  // is its index.
  ListFO.push_back(new TFileOperated());
  return static_cast<int>(ListFO.size()) - 1;
}

PFileOperated TformFileOp::GetFO(int Index) {
  // Out-of-range indexes give nullptr, so callers test the result instead of the index.
  return Index >= 0 && Index < FOCount() ? ListFO[static_cast<size_t>(Index)] : nullptr;
}

namespace {
// The record goes with its PIDL and its reference of the parent folder.
void FreeFO(PFileOperated F) { delete F; }
}  // namespace

void TformFileOp::RemoveFO(int Index) {
  if (!GetFO(Index)) return;
  FreeFO(ListFO[static_cast<size_t>(Index)]);
  ListFO.erase(ListFO.begin() + Index);
}

void TformFileOp::ClearFOList() {
  for (PFileOperated F : ListFO) FreeFO(F);
  ListFO.clear();
}

void TformFileOp::SortList() {
  // Missing display names are filled in first, because they are the sort key.
  for (PFileOperated F : ListFO)
    if (F->FODisplayName.empty() && F->ParentShellFolder)
      GetDisplayNameOfChild(F->ParentShellFolder.get(), F->SimplePIDL, SHGDN_NORMAL, F->FODisplayName);
  // The sort is stable and case-insensitive, so items with equal names keep their order. The list
  // view's count is updated afterwards.
  std::stable_sort(ListFO.begin(), ListFO.end(), [](PFileOperated A, PFileOperated B) {
    return AnsiCompareText(A->FODisplayName, B->FODisplayName) < 0;
  });
  lvItems->SetItemsCount(FOCount());
}

void TformFileOp::ListFOParams(int Index, IShellFolder* ParentSF, PItemIDList aSimplePIDL, PItemIDList aFullPIDL,
                               int ImageIdx, bool Sort) {
  PFileOperated F = GetFO(Index);
  if (!F) return;
  // The record takes ownership of aFullPIDL, and the parent folder reference is shared. Both names
  // are worked out again from the parent and child.
  F->FullPIDL.reset(aFullPIDL);
  F->SimplePIDL = aSimplePIDL;
  F->ParentShellFolder = TComPtr<IShellFolder>::Share(ParentSF);
  F->FOImageIndex = ImageIdx;
  F->FODisplayName.clear();
  F->FOFilePath.clear();
  if (ParentSF && aSimplePIDL) {
    GetDisplayNameOfChild(ParentSF, aSimplePIDL, SHGDN_NORMAL, F->FODisplayName);
    GetDisplayNameOfChild(ParentSF, aSimplePIDL,
                          IsChildFileSystem(ParentSF, aSimplePIDL) ? SHGDN_FORPARSING : SHGDN_FORADDRESSBAR,
                          F->FOFilePath);
  }
  if (Sort) SortList();
}

bool TformFileOp::AddDroppedPIDL(PItemIDList PIDL, bool Sort) {
  for (PFileOperated F : ListFO)
    if (F->FullPIDL && ILIsEqual(F->FullPIDL.get(), PIDL)) {
      // A duplicate is not added, but a requested sort still runs, so a drop that ends on a
      // duplicate is sorted all the same.
      if (Sort) SortList();
      return false;
    }
  PItemIDList Copy = ILClone(PIDL);
  TComPtr<IShellFolder> Parent;
  PItemIDList Last = nullptr;
  if (FAILED(BindToParentFolder(Copy, nullptr, Parent, Last)) || !Parent) {
    Parent = TComPtr<IShellFolder>::Share(DesktopFolder);
    // Fallback when the parent cannot be bound: the desktop becomes the parent, and Last points
    // inside Copy, which the record keeps alive as its full PIDL.
    Last = ILFindLastID(Copy);
  }
  const int i = AddFOToList();
  ListFOParams(i, Parent.get(), Last, Copy, -1, Sort);
  return true;
}

void TformFileOp::RemoveSelected() {
  std::vector<int> Sel;
  for (int i = 0; i < FOCount(); ++i)
    if (lvItems->Selected(i)) Sel.push_back(i);
  lvItems->ClearSelection();
  // Removes from the highest index down, so the indexes still to be removed stay valid. For the
  // selection {1,3}, record 3 goes first, then record 1.
  for (size_t k = Sel.size(); k-- > 0;) RemoveFO(Sel[k]);
  lvItems->SetItemsCount(FOCount());
  lvItems->Invalidate();
  btRemoveSelected->SetEnabled(false);
}

void TformFileOp::RefreshAllowedItems(TOperationBetweenFrames Operation) {
  // The warning shows only while definite deletion is both chosen and enabled.
  lblWarning->SetVisible(rgDelete->Enabled() && rbDefinitely->Checked());
  bool AnyVirtual = false;
  for (PFileOperated F : ListFO) {
    F->FOVirtual =
        !F->FOFilePath.empty() && Operation != opLink && !FileExists(F->FOFilePath) && !DirectoryExists(F->FOFilePath);
    AnyVirtual = AnyVirtual || F->FOVirtual;
    IShellFolder* P = F->ParentShellFolder.get();
    PItemIDList L = F->SimplePIDL;
    switch (Operation) {
      case opMoveRename: F->FOAllowed = P && CanMoveChild(P, L); break;
      case opRecycle:
      case opKill: F->FOAllowed = P && CanDeleteChild(P, L); break;
      case opLink: F->FOAllowed = P && CanLinkChild(P, L); break;
      default: F->FOAllowed = P && CanCopyChild(P, L);
    }
  }
  // Files dropped from outside are refused while any item is virtual.
  if (lvItems->HandleAllocated()) DragAcceptFiles(lvItems->Handle(), AnyVirtual ? FALSE : TRUE);
}

// ---- the operation ----

void TformFileOp::SetOperationRadios(TOperationBetweenFrames Op) {
  switch (Op) {
    case opMoveRename: rbMove->SetChecked(true); break;
    case opRecycle:
      rbDelete->SetChecked(true);
      rbRecycle->SetChecked(true);
      break;
    case opKill:
      rbDelete->SetChecked(true);
      rbDefinitely->SetChecked(true);
      break;
    case opLink: rbShortcut->SetChecked(true); break;
    default: rbCopy->SetChecked(true);
  }
}

void TformFileOp::rgOperationClick() {
  const bool Deletion = rbDelete->Checked();
  // Deletion enables the delete choices and disables the whole destination group; any other
  // operation does the reverse.
  rgDelete->SetEnabled(Deletion);
  rbRecycle->SetEnabled(Deletion);
  rbDefinitely->SetEnabled(Deletion);
  gbDestination->SetEnabled(!Deletion);
  edDestination->SetEnabled(!Deletion);
  btRecent->SetEnabled(!Deletion);
  btBrowse->SetEnabled(!Deletion);
  if (rbCopy->Checked())
    OperationType = opCopy;
  else if (rbMove->Checked())
    OperationType = opMoveRename;
  else if (Deletion)
    OperationType = rbDefinitely->Checked() ? opKill : opRecycle;
  else if (rbShortcut->Checked())
    OperationType = opLink;
  RefreshAllowedItems(OperationType);
  lvItems->Invalidate();
}

void TformFileOp::SetLVSmImageListHandle(HIMAGELIST Value) {
  LVSmImageListHandle = Value;
  if (!ImageListShell) {
    ImageListShell = new TImageList(this);
    // The image list shares the shell's handle instead of owning it.
    ImageListShell->ShareImages = true;
  }
  ImageListShell->SetHandle(Value);
  lvItems->SetSmallImages(ImageListShell);
}

void TformFileOp::SetShowDetails(bool Value) {
  ShowDetails = Value;
  ApplyShowDetails();
}

void TformFileOp::ApplyShowDetails() {
  const int Base = pnlTop->Height() + pnlDetailsHeader->Height() + pnlBottom->Height();
  gbDetails->SetVisible(ShowDetails);
  // The height is the sum of the three fixed panels, plus FDetailsHeight when the details are
  // shown.
  SetClientHeight(Base + (ShowDetails ? FDetailsHeight : 0));
}

// ---- settings ----

void TformFileOp::LoadFromIni(const std::wstring& IniFile, const std::wstring& Section) {
  if (IniFile.empty()) return;
  try {
    TMemIniFile Ini(IniFile);
    const int ppi = Screen.PixelsPerInch();
    // Stored sizes are in 96-dpi units: 400 at 144 ppi gives 600. A missing key gives 0, which
    // FormShow treats as "no size stored".
    IniFormHeight = MulDiv(Ini.ReadInteger(Section, L"FormHeight", 0), ppi, 96);
    IniFormWidth = MulDiv(Ini.ReadInteger(Section, L"FormWidth", 0), ppi, 96);
    IniDetailsVisible = Ini.ReadBool(Section, L"DetailsVisible", true);
    RecentDestinations.clear();
    for (int i = 1; i <= static_cast<int>(MaxRecentDestinations); ++i) {
      // Recent destinations always live in the "RecentDest" section, whatever Section is. Empty
      // keys are skipped, so the list closes up its gaps.
      std::wstring V = Ini.ReadString(L"RecentDest", L"Rec" + std::to_wstring(i), std::wstring());
      if (!V.empty()) RecentDestinations.push_back(V);
    }
  } catch (const Exception&) {
    // An unreadable settings file leaves the designed defaults.
  }
}

void TformFileOp::SaveToIni(const std::wstring& IniFile, const std::wstring& Section) {
  if (IniFile.empty()) return;
  try {
    TMemIniFile Ini(IniFile);
    const int ppi = Screen.PixelsPerInch();
    // The reverse scaling of LoadFromIni, so the stored size is the same at any screen density.
    Ini.WriteInteger(Section, L"FormHeight", MulDiv(Height(), 96, ppi));
    Ini.WriteInteger(Section, L"FormWidth", MulDiv(Width(), 96, ppi));
    Ini.WriteBool(Section, L"DetailsVisible", ShowDetails);
    // Erased first, so entries beyond the current list do not survive from an earlier save.
    Ini.EraseSection(L"RecentDest");
    for (size_t i = 0; i < RecentDestinations.size() && i < MaxRecentDestinations; ++i)
      Ini.WriteString(L"RecentDest", L"Rec" + std::to_wstring(i + 1), RecentDestinations[i]);
    Ini.UpdateFile();
  } catch (const Exception&) {
    // The operation matters more than the dialog's size and history.
  }
}

// ---- showing ----

int TformFileOp::Execute(bool Modal) {
  FModal = Modal;
  if (Modal) return ShowModal();
  // A modeless dialog is kept above the main form unless it is the main form itself. It returns 0
  // at once.
  if (TCustomForm* M = Application.MainForm(); M && M != this) SetPopupParent(M);
  Show();
  return 0;
}

void TformFileOp::FormShow() {
  // Settings are read again at each showing, and the creation hook runs after that.
  LoadFromIni(IniFilePath, IniSection);
  if (OnFrmFileOpCreated) OnFrmFileOpCreated(this);
  OriginalHeight = Height();
  ShowDetails = IniDetailsVisible;
  if (IniFormWidth > 0) SetWidth(IniFormWidth);
  ApplyShowDetails();
  // A stored height is applied only with the details visible; a collapsed dialog keeps the height
  // ApplyShowDetails gave it.
  if (IniFormHeight > 0 && ShowDetails) SetHeight(IniFormHeight);
  SetOperationRadios(OperationType);
  if (PIDLTarget) {
    std::wstring Name;
    if (IsPIDLFileSystem(PIDLTarget)) {
      wchar_t Buf[MAX_PATH * 4] = {};
      if (SHGetPathFromIDListW(PIDLTarget, Buf)) Name = Buf;
    }
    // A target outside the file system, or one with no path, shows its display name instead.
    if (Name.empty()) GetPIDLDisplayName(PIDLTarget, Name);
    edDestination->SetText(Name);
    // Completion is a convenience: a shell that cannot offer it changes nothing else.
    try {
      if (edDestination->HandleAllocated()) SetPathAutoComplete(edDestination->Handle(), true, std::wstring());
    } catch (const Exception&) {
      // Without completion the edit box still takes a typed path.
    }
    // A Recycle Bin target turns the operation into a recycle.
    if (RecycleBinPIDL && ILIsEqual(PIDLTarget, RecycleBinPIDL)) {
      OperationType = opRecycle;
      SetOperationRadios(opRecycle);
    }
  }
  for (PFileOperated F : ListFO)
    if (F->ParentShellFolder && F->SimplePIDL)
      GetDisplayNameOfChild(F->ParentShellFolder.get(), F->SimplePIDL, SHGDN_NORMAL, F->FODisplayName);
  lvItems->SetItemsCount(FOCount());
  rgOperationClick();
  if (OperationType == opKill)
    btCancel->SetFocus();
  else if (OperationType == opRecycle)
    btOK->SetFocus();
  else
    edDestination->SetFocus();
}

void TformFileOp::ShowRecentPopup() {
  FormEditPathList->Clear();
  for (const std::wstring& S : RecentDestinations) FormEditPathList->AddItem(S, -1, nullptr);
  // No row starts selected, so a choice always comes from the user.
  FormEditPathList->SetItemIndex(-1);
  RECT R{};
  GetWindowRect(edDestination->Handle(), &R);
  // Placed under the edit box, at its width and 200 pixels high.
  FormEditPathList->SetBounds(R.left, R.bottom, R.right - R.left, 200);
  FormEditPathList->Show();
}

void TformFileOp::Refuse(const std::wstring& Constant, const std::wstring& Arg) {
  // The argument is formatted into the text only when it is not empty.
  const std::wstring Text = Arg.empty() ? GetLangConstant(Constant) : GetLangConstantFmt(Constant, {Arg});
  // A set OnRefuse takes the message instead of the message box, and the dialog stays as it is.
  if (OnRefuse) {
    OnRefuse(Text);
    return;
  }
  // The dialog is hidden while the error box is open and shown again afterwards.
  Hide();
  ShowTaskMessageBox(Text, MB_ICONERROR);
  Show();
}

bool TformFileOp::btOKClick() {
  TFileOpDestination D;
  const bool Deletion = OperationType == opRecycle || OperationType == opKill;
  if (!Deletion) {
    D = CheckFileOpDestination(edDestination->Text(), CurrentDirectory);
    if (!D.ErrorConstant.empty()) {
      Refuse(D.ErrorConstant, D.ErrorArg);
      return false;
    }
    if (!D.TargetFolder.empty()) {
      // The nearest existing folder, not the full requested path, replaces PIDLTarget and the old
      // PIDL is freed. When no PIDL can be made, the earlier target stays.
      if (PItemIDList P = PathToPIDL(nullptr, D.TargetFolder)) {
        TPIDL Old(std::exchange(PIDLTarget, P));
      }
    }
  }
  bool Any = false;
  // Refused when every item is barred for the chosen operation.
  for (PFileOperated F : ListFO) Any = Any || F->FOAllowed;
  if (!Any) {
    Refuse(L"QZErrNoFileToHandle");
    return false;
  }
  SetModalResult(mrOk);
  TOperationKind Kind = okCopy;
  if (rbMove->Checked())
    Kind = okMove;
  else if (rbDelete->Checked())
    Kind = rbDefinitely->Checked() ? okKill : okRecycle;
  else if (rbShortcut->Checked())
    Kind = okCreateShortcut;

  TOperationRequest R;
  R.Kind = Kind == okCopy      ? opCopy
           : Kind == okMove    ? opMoveRename
           : Kind == okRecycle ? opRecycle
           : Kind == okKill    ? opKill
                               : opLink;
  R.Options.UseSystemForFileOperations = GlobalSettings::General::UseSystemForFileOperationsForVistaUp;
  bool AnyVirtual = false;
  for (PFileOperated F : ListFO) AnyVirtual = AnyVirtual || (F->FOAllowed && F->FOVirtual);
  // A shell transfer is used when any allowed item is virtual, or when a non-deletion has no
  // file-system target.
  if (!Deletion && (!PIDLTarget || !IsPIDLFileSystem(PIDLTarget))) AnyVirtual = true;
  R.Options.ShellTransfer = AnyVirtual;
  for (PFileOperated F : ListFO) {
    if (!F->FOAllowed) continue;
    // Shortcuts and virtual items go as PIDLs taken from the records; everything else goes by file
    // path.
    if (Kind == okCreateShortcut || F->FOVirtual)
      R.SourcePIDLs.push_back(F->FullPIDL.get());
    else
      R.SourcePaths.push_back(F->FOFilePath);
  }
  std::sort(R.SourcePaths.begin(), R.SourcePaths.end(),
            [](const std::wstring& A, const std::wstring& B) { return AnsiCompareText(A, B) < 0; });
  R.TargetPIDL = PIDLTarget;
  R.TargetPath = D.Dest;
  R.CurrentDirectory = CurrentDirectory;
  R.Options.ProgressOnTop = !DoOnBackGround;
  R.OnEnded = OnOperationEnded;
  auto* T = new TtrdShellFileOperations(TfrmFileOpProgr::Create());
  T->TakeRequest(R);
  if (OnFrmFileOpLaunched) OnFrmFileOpLaunched(this);
  if (OnThreadReady) OnThreadReady(*T);
  // Taken before Start, like the worker's own done signal, so it stays readable while the thread
  // runs.
  std::shared_ptr<TFileOpDoneSignal> Done = T->DoneSignal();
  T->Start();
  FStarted = true;
  if (!DoOnBackGround) {
    // In the foreground the dialog hides and blocks until the thread signals that it is done.
    Hide();
    Done->WaitFor(INFINITE);
  }
  // Only operations with a destination add it to the recent list.
  if (Kind == okCopy || Kind == okMove || Kind == okCreateShortcut) AddRecentDestination(RecentDestinations, D.Dest);
  if (FModal) {
    // Settings are saved here for a modal dialog, because FormClose saves only for a modeless one.
    SaveToIni(IniFilePath, IniSection);
    // ShowModal ends with the result set; the caller frees the form.
  } else {
    Close();
  }
  return true;
}

void TformFileOp::FormClose(TCloseAction& Action) {
  if (FElevatedMode) {
    // Elevated mode frees the form without saving settings or calling the close hook.
    Action = caFree;
    return;
  }
  if (!FModal) SaveToIni(IniFilePath, IniSection);
  if (OnFrmFileOpDestroyed) OnFrmFileOpDestroyed(this);
  try {
    if (edDestination->HandleAllocated()) RemovePathAutoComplete(edDestination->Handle());
  } catch (const Exception&) {
    // Completion goes with the edit box anyway; the dialog closes all the same.
  }
  Action = FModal ? caHide : caFree;
}

// ---------------------------------------------------------------------------------------------
// The elevated worker mode

namespace {
std::vector<std::wstring> ElevatedParams;
}  // namespace

void TformFileOp::NotifyMainWindowAndClose() {
  HWND Target = HandleAllocated() ? Handle() : nullptr;
  if (ElevatedParams.size() > 2) {
    const std::wstring& S = ElevatedParams[2];
    // Decimal digits that fit a window handle; anything else leaves the default target.
    std::uint64_t V = 0;
    // More than 20 characters cannot be a 64-bit decimal, so such text is rejected before parsing.
    bool Digits = !S.empty() && S.size() <= 20;
    for (wchar_t c : S) {
      // A character below '0' wraps to a large unsigned value, so D <= 9 rejects it as well as
      // anything above '9'.
      const unsigned D = static_cast<unsigned>(c - L'0');
      // V <= (UINT64_MAX - D) / 10 makes sure that V * 10 + D cannot overflow. "12345" parses to
      // 12345, while "12a" leaves the form's own handle as the target.
      Digits = Digits && D <= 9 && V <= (UINT64_MAX - D) / 10;
      if (Digits) V = V * 10 + D;
    }
    if (Digits && V <= UINTPTR_MAX) Target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(V));
  }
  // The target window is told first, and then the form posts itself a close.
  PostMessageW(Target, WM_USER + 1, 0, 0);
  PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

int RunFileOperationMode(const std::vector<std::wstring>& Params) {
  // Kept for NotifyMainWindowAndClose. Params[1] is the request file, Params[2] the window to
  // notify and Params[3] a skin name.
  ElevatedParams = Params;
  auto* Form = new TformFileOp(&Application, std::wstring(), std::wstring(), true);
  Application.SetMainForm(Form);
  LoadSkinFiles();
  if (Params.size() > 3 && !Params[3].empty()) SkinManager().SetSkin(Params[3]);
  if (Params.size() > 1 && FileExists(Params[1])) {
    // The handle is made before the run starts, so NotifyMainWindowAndClose has a valid window to
    // post to.
    Form->HandleNeeded();
    StartElevatedRun(Params[1], [Form] { Form->NotifyMainWindowAndClose(); });
  } else {
    ShowAppMessage(GetLangConstant(L"QZErrOperFailedRetry"), 1);
    // Without an existing request file an error is shown and 1 is returned, with no message loop
    // started.
    return 1;
  }
  Application.Run();
  return 0;
}
