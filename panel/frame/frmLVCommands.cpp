// The panel's list commands: selection and filters, sorting and view, clipboard, rename, queries
// of the focused and selected items, file operations, context menus and the commands they return,
// and the keyboard and mouse rules of the list (the Part of the panel that turns input on its list
// into calls of its controller).
#include <commctrl.h>

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/shellcmds/libShellLink.h"
#include "models/shellcmds/uShellCtxtMenuManager.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/frame/frmLV.h"
#include "platform/rtl/Scopes.h"
#include "panel/navigation/frmShellTree.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/ui/Menus.h"

namespace {
// A mask that filters nothing ("*", "*.*", empty) switches the name rule off.
void NormaliseMask(TFilterAttributes& F) {
  // Works on a copy of the mask, so CurFilterFN keeps its text and only bFilterOnFN can change.
  // Every '*' is removed, then spaces and tabs are trimmed from both ends. For example, "*.*"
  // becomes "." and " * " becomes empty, so both switch the rule off, while "*.txt" leaves ".txt"
  // and the rule stays on.
  std::wstring M = F.CurFilterFN;
  M.erase(std::remove(M.begin(), M.end(), L'*'), M.end());
  const auto B = M.find_first_not_of(L" \t");
  // When the text holds only blanks, find_first_not_of gives npos and the result is the empty
  // string.
  M = B == std::wstring::npos ? std::wstring() : M.substr(B, M.find_last_not_of(L" \t") - B + 1);
  if (M.empty() || M == L".") F.bFilterOnFN = false;
}

// Returns the text before the last backslash: "C:\a\b.txt" gives "C:\a" and "C:\x" gives "C:". A
// path with no backslash gives an empty string.
std::wstring FolderPartOf(const std::wstring& Path) {
  const size_t Sep = Path.find_last_of(L'\\');
  return Sep == std::wstring::npos ? std::wstring() : Path.substr(0, Sep);
}
// Returns the text after the last backslash: "C:\a\b.txt" gives "b.txt". A path with no backslash
// is returned whole, and a path ending in a backslash gives an empty string.
std::wstring NamePartOf(const std::wstring& Path) {
  const size_t Sep = Path.find_last_of(L'\\');
  return Sep == std::wstring::npos ? Path : Path.substr(Sep + 1);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Wiring

void TFrame2::WireListCommands() {
  // Each event of the list view is routed to a member of this frame. The lambdas capture this, so
  // the list must not raise events after the frame is gone.
  TfrmLVSyncsManager* V = frmLVSyncsManager1;
  V->OnLVQueryKeyDown = [this](WORD& Key, TShiftState Shift) { ListCommandKeyDown(Key, Shift); };
  V->OnLVFocusChanged = [this](TWinControl*, int Old, int New) { ListCommandFocusChanged(Old, New); };
  V->OnLVContextPopup = [this](int I, POINT P) { OnLVContextPopup(I, P); };
  V->OnLVQueryMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) { ListMouseDown(B, S, X, Y); };
  V->OnLVQueryMouseMove = [this](TShiftState S, int X, int Y) { ListMouseMove(S, X, Y); };
  V->OnLVQueryHeaderClick = [this](int Column, TMouseButton Button, TShiftState, int, int) {
    if (Button == mbRight) {
      // The header's popup is the folder menu; a right click never sorts.
      POINT P;
      GetCursorPos(&P);
      if (PopupFolder) PopupFolder->Popup(P.x, P.y);
      return;
    }
    // While a search is running, a left click on the header only beeps and the list keeps its
    // order.
    if (SearchModeSearching()) {
      MessageBeep(0);
      return;
    }
    SortListItems(Column);
  };
  V->OnQueryEdited = [this](int I, std::wstring& NewLabel) { OnQueryEdited(I, NewLabel); };
  V->OnEditionAborted = [this](TObject*) {
    // An aborted label edit gives focus back to the list and reports the frame as focused again,
    // which matches the false sent by RenameFocused when the edit began.
    FocusList();
    if (OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, true);
  };
  V->OnLVItemDblClick = [this](int I) {
    if (I < 0) return;
    // The press of a double click never starts a drag nor ends a right-button selection.
    bMouseHasMoved = true;
    // (-1, -1) is the value ListMouseMove checks before it starts a drag, so the press of the
    // double click cannot start one.
    DragPoint = POINT{-1, -1};
    InitializedByLeftButton = false;
    ListItemOpened(I);
  };
  V->OnLVQueryItemLongPress = [this](int I) {
    // A long press renames only when it lands on an item; a press on empty space does nothing.
    if (I >= 0) RenameFocused();
  };
  V->OnLVItemCheckClicked = [this](int I) {
    if (I < 0 || !MyFrmLVControler) return;
    // A click on the check box flips the controller's selection of that one item and repaints only
    // its row.
    MyFrmLVControler->SetItemSelected(I, !MyFrmLVControler->GetItemSelected(I));
    frmLVSyncsManager1->RepaintItem(I);
  };
  V->OnLVQueryGetTooltip = [this](int I, std::wstring& Hint) {
    // Hint is filled only for an existing item; otherwise it is left as the caller passed it.
    if (MyFrmLVControler && MyFrmLVControler->ItemExist(I)) MyFrmLVControler->GetNodeHintText(I, Hint);
  };

  // This menu is used for items outside the file system. ContextPopup finds its entries again by
  // these component names, so the names and captions here must stay in step with ContextPopup and
  // OnPopup.
  PopupCtxtNonFS = new TPopupMenu(this);
  PopupCtxtNonFS->SetName(L"PopupCtxtNonFS");
  auto Add = [this](const wchar_t* Name, const wchar_t* Caption, TNotifyEvent Click) {
    auto* Item = new TMenuItem(PopupCtxtNonFS);
    Item->SetName(Name);
    Item->SetCaption(Caption);
    Item->OnClick = std::move(Click);
    PopupCtxtNonFS->Items()->Add(Item);
  };
  // Browses to the parent of the focused item's full PIDL. TPIDL owns the parent PIDL, and the
  // item's own PIDL is passed along with it.
  Add(L"NonFSParentFolder", L"Go to parent folder", [this](TObject*) {
    if (SearchModeSearching() || !MyFrmLVControler) return;
    PFSItem F = MyFrmLVControler->GetFocusedFSItem();
    if (!F || !F->FullID) return;
    TPIDL Parent(GetParentPIDL(F->FullID));
    if (Parent) ChangePath(Parent.get(), F->FullID);
  });
  Add(L"NonFSCut", L"Cut to clipboard", [this](TObject* S) { tbClipCutFileClick(S); });
  Add(L"NonFSCopy", L"Copy to clipboard", [this](TObject* S) { tbClipCopyFileClick(S); });
  Add(L"NonFSPaste", L"Paste from clipboard", [this](TObject* S) { tbClipPasteFileClick(S); });
  // Rename and delete are posted rather than called, so they run from CommandsWndProc once the
  // menu has closed.
  Add(L"NonFSRename", L"Rename", [this](TObject*) { PostMessageW(Handle(), WM_QZ_PANEL_RENAMEFOCUSED, 0, 0); });
  Add(L"NonFSDelete", L"Delete", [this](TObject*) { PostMessageW(Handle(), WM_QZ_PANEL_RECYCLE, 0, 0); });
  PopupCtxtNonFS->OnPopup = [this](TObject*) {
    // The paste entry is looked up by its caption. If it is missing, the handler does nothing.
    TMenuItem* Paste = PopupCtxtNonFS->Items()->Find(L"Paste from clipboard");
    if (!Paste) return;
    // Paste is shown and enabled only when the clipboard holds pasteable data and no search is
    // running.
    const bool Can = TDropComboTarget::CanPasteFromClipboard() && !SearchModeSearching();
    Paste->SetVisible(Can);
    Paste->SetEnabled(Can);
  };
  QZCrumbBar1->OnCrumbContextPopup = [this](TObject* S, POINT P, bool& H) { QZCrumbContextPopup(S, P, H); };
  CreateFolderMenu();
}

// Returns true with Result set to 0 for each message it handles. For anything else it returns
// false, which leaves the message to the caller.
bool TFrame2::CommandsWndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_QZ_PANEL_RENAMEFOCUSED:
      RenameFocused();
      Result = 0;
      return true;
    case WM_QZ_PANEL_RECYCLE:
    case WM_QZ_PANEL_DELETE: {
      // W = 1: the folder's own menu (the breadcrumb's) asked; L is then its PIDL (freed here).
      // Otherwise the items shown: the selection, or the focused item.
      const TOperationBetweenFrames Op = Msg == WM_QZ_PANEL_DELETE ? opKill : opRecycle;
      // TPIDL takes ownership of the PIDL carried in L. The PIDL is therefore freed on every path,
      // including when no shell model is available.
      TPIDL Folder(W == 1 ? reinterpret_cast<PItemIDList>(L) : nullptr);
      if (Folder) {
        // The folder is handed to the shell model as the single item of an operation run in its
        // parent folder. The shift state is read from the keyboard at this moment.
        if (TIShellFolderList* Shell = MyFrmLVControler ? MyFrmLVControler->ModelInUseForThisFS() : nullptr) {
          TPIDL Parent(GetParentPIDL(Folder.get()));
          Shell->LaunchFileOperation(
              Parent.get(), [this](TObject* S) { FileOpCreated(S); }, [this](TObject* S) { FileOpLaunched(S); },
              [this](TObject* S) { FileOpDestroyed(S); }, TIDListArray{Folder.get()}, Op, KeyboardStateToShiftState(),
              false, false);
        }
      } else if (MyFrmLVControler) {
        // The pane's own items are the source, the operation runs in the foreground, and the
        // pane's own controller is passed as the target.
        TOperationRequest R = OperationRequest(Op);
        R.Options.BackGround = false;
        QueryFileOp(std::move(R), MyFrmLVControler);
      }
      Result = 0;
      return true;
    }
    case WM_QZ_PANEL_CREATEITEM:
      // L carries the value given by the sender; OnShellNewReturned's create-item command posts
      // -2.
      if (OnQueryShellNew) OnQueryShellNew(this, static_cast<int>(L));
      Result = 0;
      return true;
    case WM_TIMER:
      // Both hover timers are one-shot. Each is killed on its first tick, opens its pane only if
      // the pane is still closed, and then clears the pane button's Tag. Other timer ids fall
      // through and are reported as not handled.
      if (W == PanelTreeHoverTimerId || W == PanelDrivesHoverTimerId) {
        const bool Tree = W == PanelTreeHoverTimerId;
        KillTimer(Handle(), W);
        TPanelSplitView* Pane = Tree ? svTree : svDrives;
        if (!Pane->Opened()) {
          if (Tree)
            spShellTreeClick(this);
          else
            spShellDrivesClick(this);
        }
        Pane->Button()->Tag = 0;
        Result = 0;
        return true;
      }
      break;
    default: break;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Selection and filters

void TFrame2::SelectAll(TObject*, bool WithFolders) {
  // The four selection commands share one pattern: the controller changes the selection, every row
  // is repainted, and the hint is updated to the new selection state.
  if (!MyFrmLVControler) return;
  MyFrmLVControler->SelectAll(WithFolders);
  frmLVSyncsManager1->RepaintAll();
  SetAppHintToSelectionState();
}

void TFrame2::Inverserlaselection(TObject*) {
  if (!MyFrmLVControler) return;
  MyFrmLVControler->InvertSelection();
  frmLVSyncsManager1->RepaintAll();
  SetAppHintToSelectionState();
}

void TFrame2::SelectByFilter(TObject*) {
  if (!MyFrmLVControler) return;
  MyFrmLVControler->SelectByFilter();
  frmLVSyncsManager1->RepaintAll();
  SetAppHintToSelectionState();
}

void TFrame2::DeSelectByFilter(TObject*) {
  if (!MyFrmLVControler) return;
  MyFrmLVControler->DeSelectByFilter();
  frmLVSyncsManager1->RepaintAll();
  SetAppHintToSelectionState();
}

void TFrame2::ResetFilter(TFilterAttributes FilterRec) {
  NormaliseMask(FilterRec);
  // Only the name rule is normalised; the date and attribute rules count as given. For example, a
  // mask of "*" with no other rule on makes DirIsFiltered false.
  DirIsFiltered = FilterRec.bFilterOnFN || FilterRec.bFilterOnModDate || FilterRec.bFilterOnCreatDate ||
                  FilterRec.bFilterOnLastAccDate || FilterRec.bFilterOnAttr;
  if (MyFrmLVControler) MyFrmLVControler->SetFilterAttrs(FilterRec);
}

void TFrame2::ResetSelFilter(TFilterAttributes FilterRec) {
  // The selection filter gets the same mask normalisation but leaves DirIsFiltered as it is.
  NormaliseMask(FilterRec);
  if (MyFrmLVControler) MyFrmLVControler->SetSelectionAttrs(FilterRec);
}

// ---------------------------------------------------------------------------------------------
// Sorting and view

void TFrame2::SortList(int ColumnIndex, bool Ascending, bool ApplyImmediately) {
  // The column and direction are stored in the controller and in this frame even when
  // ApplyImmediately is false. In that case the stored settings take effect at the next sort.
  if (!MyFrmLVControler) return;
  MyFrmLVControler->SetSortOrderAsc(Ascending);
  MyFrmLVControler->SetSortColumn(ColumnIndex);
  SortOrderAsc = Ascending;
  columntosort = ColumnIndex;
  if (!ApplyImmediately) return;
  // While the flag is set, ListCommandFocusChanged treats the keyboard as idle. Focus moves caused
  // by the sort therefore cannot extend a Shift or Ctrl selection.
  IgnoreKeyboardPressWhenFocusChanges = true;
  MyFrmLVControler->SortList(ColumnIndex);
  IgnoreKeyboardPressWhenFocusChanges = false;
  frmLVSyncsManager1->RepaintAll();
}

void TFrame2::SortListItems(int Column) {
  if (!MyFrmLVControler) return;
  // Any open label edit is stopped before the rows move under it.
  frmLVSyncsManager1->EditStop();
  columntosort = Column;
  // Clicking the column already sorted flips its direction. Clicking another column sorts dates
  // descending and the rest ascending. For example, column 2 sorted ascending clicked again gives
  // descending, and a first click on a date column gives Ascending false.
  const bool Ascending = Column == MyFrmLVControler->SortColumn() ? !MyFrmLVControler->SortOrderAsc()
                                                                  : !MyFrmLVControler->ColumnIsDate(Column);
  SortList(Column, Ascending, true);
}

void TFrame2::SetbSortFolders(bool Value) {
  // Nothing happens when the value is unchanged. Otherwise the list is sorted again with its
  // current column and direction so the new rule shows at once.
  if (Value == bSortFolders) return;
  bSortFolders = Value;
  if (!MyFrmLVControler) return;
  MyFrmLVControler->SetFolderMustBeSorted(Value);
  SortList(MyFrmLVControler->SortColumn(), MyFrmLVControler->SortOrderAsc(), true);
}

void TFrame2::SetbSortWithLogicalOrder(bool Value) {
  // Same pattern as SetbSortFolders: nothing happens when the value is unchanged, otherwise the
  // list is sorted again by its current column and direction.
  if (Value == bSortWithLogicalOrder) return;
  bSortWithLogicalOrder = Value;
  if (!MyFrmLVControler) return;
  MyFrmLVControler->SetSortWithLogicalOrder(Value);
  SortList(MyFrmLVControler->SortColumn(), MyFrmLVControler->SortOrderAsc(), true);
}

void TFrame2::SetShowGridLines(bool Value) {
  ShowGridLines = Value;
  frmLVSyncsManager1->SetShowGridLineInReport(Value);
}

// ---------------------------------------------------------------------------------------------
// Clipboard and items

void TFrame2::tbClipCutFileClick(TObject*) {
  if (!MyFrmLVControler) return;
  // TCursorScope shows the busy cursor for the length of the call and sets crDefault again when it
  // ends, including when an exception leaves the call.
  TCursorScope Busy(Screen, crHourGlass, crDefault);
  MyFrmLVControler->CutItemsToClipboard(DropFileSource1.get());
}

void TFrame2::tbClipCopyFileClick(TObject*) {
  if (!MyFrmLVControler) return;
  TCursorScope Busy(Screen, crAppStart, crDefault);
  MyFrmLVControler->CopyItemsToClipboard(DropFileSource1.get());
}

// WatchCanRefresh is set whether the paste returns or throws, and an exception is rethrown to the
// caller after that.
void TFrame2::tbClipPasteFileClick(TObject*) {
  if (!MyFrmLVControler) return;
  TCursorScope Busy(Screen, crHourGlass, crDefault);
  try {
    MyFrmLVControler->PasteItemFromClipboard(DropFileTarget1.get());
  } catch (...) {
    WatchCanRefresh = true;
    throw;
  }
  WatchCanRefresh = true;
}

std::unique_ptr<TStringList> TFrame2::ReturnFileSelectedArray(bool bFullPath, bool AllowPartial, bool FocusedFileOnly) {
  // Returns nullptr when no controller is set, so callers must check the result.
  if (!MyFrmLVControler) return nullptr;
  return MyFrmLVControler->ForceSelectionToRealShellAndReturnList(bFullPath, AllowPartial, FocusedFileOnly);
}

void TFrame2::ShowDirProperties(TObject*) {
  if (MyFrmLVControler) MyFrmLVControler->ShowProperties(true);
}

void TFrame2::proprietesFocusedClick(TObject*) {
  if (MyFrmLVControler) MyFrmLVControler->ShowProperties(false);
}

void TFrame2::EditCrumb(TObject*) { QZCrumbBar1->SetEditing(true); }

void TFrame2::RenameFocused() {
  HideInfoTip();
  // When the shell tree has focus, its selected node is edited through TVM_EDITLABELW and the list
  // is left untouched.
  if (frmShellTree1->TreeView()->Focused()) {
    if (HTREEITEM Node = frmShellTree1->TreeView()->Selected())
      SendMessageW(frmShellTree1->TreeView()->Handle(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(Node));
    return;
  }
  if (!MyFrmLVControler) return;
  FocusList();
  const int I = MyFrmLVControler->GetFocusedItemIndex();
  if (I < 0) return;
  // The ".." item and items the controller marks as not renamable only produce a beep.
  if (!MyFrmLVControler->ItemRenamable(I) || MyFrmLVControler->ItemIsUpDirDotDot(I)) {
    MessageBeep(0);
    return;
  }
  frmLVSyncsManager1->EditBegin(I, MyFrmLVControler->ItemDisplayNameForRenaming(I));
  // The owner is told the frame is not focused while the edit runs. EndListRename or the
  // edit-aborted handler later report it focused again.
  if (OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, false);
}

void TFrame2::OnQueryEdited(int ItemIndex, std::wstring& NewLabelValue) {
  HideInfoTip();
  // A label for an item that no longer exists is dropped without a word.
  if (!MyFrmLVControler || !MyFrmLVControler->ItemExist(ItemIndex)) return;
  // Compared with regard to case: a change of letter case is a rename.
  if (NewLabelValue == MyFrmLVControler->ItemDisplayNameForRenaming(ItemIndex) ||
      NewLabelValue == MyFrmLVControler->ItemFileName(ItemIndex, false)) {
    EndListRename();
    FocusList();
    return;
  }
  if (OnPropertyChanged) OnPropertyChanged(this, pcBeforeRename, true);
  // When RenameItem fails, the method returns here: EndListRename is not called from this path and
  // pcRenamedNode is not sent.
  if (!MyFrmLVControler->RenameItem(static_cast<unsigned>(ItemIndex), NewLabelValue)) return;
  EndListRename();
  FocusList();
  // The user's own rename is shown at once: the refresh throttle is for changes from outside.
  if (!FIsRefreshing) {
    ChangeInFolder = true;
    RefreshListIfChangeInFolder();
  }
  // The focus is set by the new name after the refresh, so it lands on the renamed item at its new
  // place in the order.
  MyFrmLVControler->SetFocusedByFileName(NewLabelValue);
  if (OnPropertyChanged) OnPropertyChanged(this, pcRenamedNode, true);
}

void TFrame2::EndListRename() {
  // pcFrame2Focused is sent only when an edit was actually open.
  const bool WasEditing = frmLVSyncsManager1->IsEditing();
  frmLVSyncsManager1->EditStop();
  if (WasEditing && OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, true);
}

// ---------------------------------------------------------------------------------------------
// Queries of the focused and selected items

PFSItem TFrame2::FocusedItem() { return MyFrmLVControler ? MyFrmLVControler->GetFocusedFSItem() : nullptr; }

void TFrame2::GetFocusedItemCapabilities(bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                                         bool& Deletable, bool& ParentIsTarget, bool& ParentIsPastable) {
  // The out parameters are written only when a controller exists and an item has focus, so callers
  // must set them first. ParentIsPastable is written only when ParentIsTarget comes back true.
  if (!MyFrmLVControler) return;
  const int I = MyFrmLVControler->GetFocusedItemIndex();
  if (I < 0) return;
  MyFrmLVControler->GetItemCapabilities(I, Renamable, Movable, Copiable, Recyclable, Deletable, ParentIsTarget);
  if (ParentIsTarget) ParentIsPastable = TDropComboTarget::CanPasteFromClipboard();
}

bool TFrame2::CheckIfVolumeSupportsHeightThree(const std::wstring& aPath, bool bShowAlert) {
  // When the volume does not support 8.3 names and bShowAlert is set, a message box names the
  // path. The result is returned either way.
  const bool Supported = ShortNamesEnabledFor(aPath);
  if (!Supported && bShowAlert)
    ShowTaskMessageBox(GetLangConstantFmt(L"QZErrVolume8dot3NotEnabled", {aPath}), MB_OK | MB_ICONEXCLAMATION);
  return Supported;
}

std::wstring TFrame2::QueryFocusedFilePath(bool HeightThree) {
  if (!MyFrmLVControler) return std::wstring();
  // The volume check only warns. The path is still returned, converted through GetShortFileName.
  if (HeightThree) CheckIfVolumeSupportsHeightThree(MyFrmLVControler->Path(), true);
  const int I = MyFrmLVControler->GetFocusedItemIndex();
  if (I < 0) return std::wstring();
  std::wstring P = MyFrmLVControler->ItemFileName(I, true);
  return HeightThree ? GetShortFileName(P) : P;
}

// The file name and folder come from the same path as QueryFocusedFilePath. For "C:\a\b.txt" this
// gives "b.txt" and "C:\a", and with no focused item both are empty.
std::wstring TFrame2::QueryFocusedFileName(bool HeightThree) { return NamePartOf(QueryFocusedFilePath(HeightThree)); }

std::wstring TFrame2::QueryFocusedFileDir(bool HeightThree) { return FolderPartOf(QueryFocusedFilePath(HeightThree)); }

std::unique_ptr<TStringList> TFrame2::QuerySelectedFilePathList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit,
                                                                bool AddSrcObject) {
  // The list is always returned, empty when there is no controller, so it never needs a null
  // check.
  auto L = std::make_unique<TStringList>();
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return L;
  if (HeightThree) CheckIfVolumeSupportsHeightThree(C->Path(), true);
  // Selected items are collected in list order, and ".." is always left out. The focused item is
  // used only when nothing selected was collected.
  for (int i = 0; i < C->Count(); ++i)
    if (C->GetItemSelected(i) && !C->ItemIsUpDirDotDot(i))
      L->AddObject(C->ItemFileName(i, true), AddSrcObject ? C->GetItemFSItem(i) : nullptr);
  if (L->Count() == 0 && IncludeNonSelectedFocusedIfNoHit) {
    const int F = C->GetFocusedItemIndex();
    if (F >= 0 && !C->ItemIsUpDirDotDot(F))
      L->AddObject(C->ItemFileName(F, true), AddSrcObject ? C->GetItemFSItem(F) : nullptr);
  }
  // Short names are converted after collection, so the objects attached to each string stay in
  // place.
  if (HeightThree)
    for (int i = 0; i < L->Count(); ++i) L->Put(i, GetShortFileName(L->Strings(i)));
  return L;
}

std::unique_ptr<TStringList> TFrame2::QuerySelectedFileNameList(bool HeightThree,
                                                                bool IncludeNonSelectedFocusedIfNoHit) {
  // Asks for no source objects, because only the strings are reshaped.
  auto L = QuerySelectedFilePathList(HeightThree, IncludeNonSelectedFocusedIfNoHit, false);
  for (int i = 0; i < L->Count(); ++i) L->Put(i, NamePartOf(L->Strings(i)));
  return L;
}

std::unique_ptr<TStringList> TFrame2::QuerySelectedFileDirList(bool HeightThree,
                                                               bool IncludeNonSelectedFocusedIfNoHit) {
  auto L = QuerySelectedFilePathList(HeightThree, IncludeNonSelectedFocusedIfNoHit, false);
  for (int i = 0; i < L->Count(); ++i) L->Put(i, FolderPartOf(L->Strings(i)));
  return L;
}

// ---------------------------------------------------------------------------------------------
// File operations and archives

void TFrame2::FileOpCreated(TObject*) {
  // FileOpCreated and FileOpDestroyed report the operation's dialog appearing as true and
  // disappearing as false. FileOpDestroyed also lets the folder watcher refresh again.
  if (OnPropertyChanged) OnPropertyChanged(this, pcFileOperation, true);
}

void TFrame2::FileOpLaunched(TObject* Sender) { SaveCurrentSelection(Sender); }

void TFrame2::FileOpDestroyed(TObject*) {
  if (OnPropertyChanged) OnPropertyChanged(this, pcFileOperation, false);
  WatchCanRefresh = true;
}

TOperationRequest TFrame2::OperationRequest(TOperationBetweenFrames Kind) {
  // Builds a request whose hooks call back into this frame for the dialog's creation, launch and
  // destruction.
  TOperationRequest R;
  R.Kind = Kind;
  R.OnDialogCreated = [this](TObject* S) { FileOpCreated(S); };
  R.OnLaunched = [this](TObject* S) { FileOpLaunched(S); };
  R.OnDialogDestroyed = [this](TObject* S) { FileOpDestroyed(S); };
  // The run may outlive the pane (its window closed meanwhile): the pane is found again by its
  // window when the run ends, never through this pointer.
  if (HandleAllocated()) {
    HWND Wnd = Handle();
    // OnEnded is only set when the pane has a window. Without one, the request has no end hook.
    R.OnEnded = [Wnd] {
      if (auto* F = dynamic_cast<TFrame2*>(FindControl(Wnd))) F->OperationEnded();
    };
  }
  return R;
}

bool TFrame2::QueryFileOp(TOperationRequest Request, TFrmLVControler* TargetPane) {
  HideInfoTip();
  // Returns false when no controller is set; otherwise it returns the controller's answer.
  if (!MyFrmLVControler) return false;
  return MyFrmLVControler->QueryFileOp(std::move(Request), TargetPane);
}

void TFrame2::OperationEnded() {
  // Ignored once the pane is closed or has no controller.
  if (FClosed || !MyFrmLVControler) return;
  // The whole folder is read again: what the watcher saw of the run may not be all of it yet.
  ShellChangeNotifier.ForgetNames();
  ChangeInFolder = true;
  // When a refresh is running, or the last one was less than kRefreshThrottleMs ago, the refresh
  // timer is armed and takes up the pending change later.
  if (FIsRefreshing || GetTickCount() - LastRefreshTime < kRefreshThrottleMs) {
    ArmRefreshTimer();
    return;
  }
  RefreshListIfChangeInFolder();
}

void TFrame2::ForceInArchive() {
  // Runs only when the model in use is the file-system model of this controller.
  if (MyFrmLVControler && MyFrmLVControler->ModelInUse() == MyFrmLVControler->ModelInUseForThisFS())
    MyFrmLVControler->ForceInArchive();
}

// After a single archive call (not part of a series), the current selection is saved whatever the
// result. The ArrOfItems overload does the same.
bool TFrame2::UnArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie) {
  if (!MyFrmLVControler) return false;
  const bool R = MyFrmLVControler->UnArchiveSelected(FullPIDLCible, BackGround, PartOfSerie);
  if (!PartOfSerie) SaveCurrentSelection(this);
  return R;
}

bool TFrame2::UnArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround,
                                bool PartOfSerie) {
  if (!MyFrmLVControler) return false;
  const bool R = MyFrmLVControler->UnArchiveSelected(FullPIDLCible, ArrOfItems, BackGround, PartOfSerie);
  if (!PartOfSerie) SaveCurrentSelection(this);
  return R;
}

// Unlike the other archive and unarchive overloads, this one saves the selection only when the
// archive call succeeded.
bool TFrame2::DoArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie, bool SrcIsParentFolder) {
  if (!MyFrmLVControler) return false;
  const bool R = MyFrmLVControler->DoArchiveSelected(FullPIDLCible, BackGround, PartOfSerie, SrcIsParentFolder);
  if (R && !PartOfSerie) SaveCurrentSelection(this);
  return R;
}

bool TFrame2::DoArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround,
                                bool PartOfSerie) {
  if (!MyFrmLVControler) return false;
  const bool R = MyFrmLVControler->DoArchiveSelected(FullPIDLCible, ArrOfItems, BackGround, PartOfSerie);
  if (!PartOfSerie) SaveCurrentSelection(this);
  return R;
}

// ---------------------------------------------------------------------------------------------
// Context menus

void TFrame2::DisplayFocusedItemCtxtPopup(POINT AtPos) {
  // Passes -1 when there is no controller; OnLVContextPopup then returns at once.
  OnLVContextPopup(MyFrmLVControler ? MyFrmLVControler->GetFocusedItemIndex() : -1, AtPos);
}

void TFrame2::OnLVContextPopup(int ItemIndex, POINT MousePos) {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  // 1. Ctrl+right click toggles the item's selection; no menu.
  if ((KeyboardStateToShiftState() & ssCtrl) && !ContextInvokedThroughKeyboard) {
    if (ItemIndex >= 0) {
      const int F = C->GetFocusedItemIndex();
      if (F >= 0) {
        C->SetItemSelected(F, !C->GetItemSelected(F));
        frmLVSyncsManager1->RepaintItem(F);
        SetAppHintToSelectionState();
      }
    }
    return;
  }
  // 2. The end of a right-button selection drag.
  if (bMouseHasMoved) {
    // The flag is cleared here, so only the popup that ends the drag is swallowed.
    bMouseHasMoved = false;
    return;
  }
  // 3.
  iIndexOnWichMouseWasPressed = -1;
  // A position of (-1, -1) marks a menu asked for from the keyboard.
  if (MousePos.x == -1 && MousePos.y == -1) ContextInvokedThroughKeyboard = true;
  // A mouse click on empty space asks for the folder's menu.
  const bool ForParentFolder = ItemIndex < 0 && !ContextInvokedThroughKeyboard;
  // No menu is shown when the list has no items.
  if (frmLVSyncsManager1->ItemsCount() > 0) {
    try {
      frmLVSyncsManager1->EditStop();
      // The flag keeps the focus move caused by the click from being read as a Shift or Ctrl
      // selection.
      IgnoreKeyboardPressWhenFocusChanges = true;
      if (ItemIndex >= 0 && !ContextInvokedThroughKeyboard) C->SetFocusedItem(ItemIndex);
      IgnoreKeyboardPressWhenFocusChanges = false;
      ContextPopup(ContextInvokedThroughKeyboard, ForParentFolder);
    } catch (...) {
      IgnoreKeyboardPressWhenFocusChanges = false;
    }
  }
  // Steps 1 and 2 return before this line, so they leave ContextInvokedThroughKeyboard as it was.
  ContextInvokedThroughKeyboard = false;
}

void TFrame2::ContextPopup(bool InvokedThroughKeyboard, bool ForParentFolder) {
  HideInfoTip();
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  TWinControl* List = frmLVSyncsManager1->CurrentListView();
  POINT Pos;
  // From the keyboard, the folder menu opens near the list's top-left corner and an item menu
  // opens under the focused item's label. From the mouse, the menu opens at the cursor.
  if (InvokedThroughKeyboard && ForParentFolder) {
    Pos = List->ClientToScreen(POINT{1, 1});
  } else if (InvokedThroughKeyboard) {
    const RECT R = frmLVSyncsManager1->GetLabelRect(C->GetFocusedItemIndex());
    Pos = List->ClientToScreen(POINT{R.left, R.bottom});
  } else {
    GetCursorPos(&Pos);
  }
  // A menu of the list: its commands concern the items, not the folder.
  FContextMenuReturnsForParentFolder = false;
  int Result;
  // A ShowContextMenu handler takes over from the controller's shell menu. The controller's menu
  // reports its chosen command through OnShellCtxtMenuReturned.
  if (ShowContextMenu) {
    Result = ShowContextMenu(Pos, ForParentFolder);
  } else {
    Result = C->ContextMenuPopUp(Pos, ForParentFolder, [this](TObject* Sender) {
      auto* M = dynamic_cast<TShellCtxtMenuManager*>(Sender);
      if (M) OnShellCtxtMenuReturned(M->LastResult(), M->StringToAdd2);
    });
  }
  // A result of 0xFFFC or more opens the menu for items outside the file system instead. Only
  // 0xFFFF enables Rename, Delete and Cut; 0xFFFC to 0xFFFE open the menu with those three
  // disabled.
  if (Result >= 0xFFFC && PopupCtxtNonFS) {
    const bool Writable = Result == 0xFFFF;
    for (const wchar_t* Name : {L"NonFSRename", L"NonFSDelete", L"NonFSCut"})
      if (TComponent* Item = PopupCtxtNonFS->FindComponent(Name)) static_cast<TMenuItem*>(Item)->SetEnabled(Writable);
    PopupCtxtNonFS->Popup(Pos.x, Pos.y);
  }
}

void TFrame2::OnShellCtxtMenuReturned(int Command, const std::wstring& Caption) {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  // When the command came from a folder menu, the crumb bar is told that the drag has left.
  if (FContextMenuReturnsForParentFolder) QZCrumbBar1->DragLeave();
  const int Focused = C->GetFocusedItemIndex();
  switch (Command) {
    case 0x7000:  // view with the program
      // On "..", the command acts like Backspace. On a folder, or when no handler is set, it acts
      // like Enter. Any other item asks the owner for a quick view.
      if (C->ItemIsUpDirDotDot(Focused)) {
        WORD K = VK_BACK;
        ListCommandKeyDown(K, 0);
      } else if (C->ItemFolder(Focused) || !OnPropertyChanged) {
        WORD K = VK_RETURN;
        ListCommandKeyDown(K, 0);
      } else {
        OnPropertyChanged(this, pcQueryQuickView, true);
      }
      break;
    case 0x7001: {  // add to favourites
      if (!OnQueryAddToFavorites) break;
      if (FContextMenuReturnsForParentFolder) {
        // A folder menu adds the crumb's PIDL when one was kept, and the list's own folder
        // otherwise.
        if (PItemIDList P = FCrumbMenuPIDL ? FCrumbMenuPIDL.get() : C->FullPIDL()) {
          std::wstring Name;
          GetPIDLDisplayName(P, Name);
          OnQueryAddToFavorites(this, P, Name);
        }
      } else if (PItemIDList P = C->ItemFullPIDL(Focused)) {
        OnQueryAddToFavorites(this, P, C->ItemDisplayName(Focused));
      }
      break;
    }
    case 0x7002:
      // Two commands share this id and are told apart by the caption the menu returned.
      if (Caption == GetLangConstant(L"QZListCreateItem"))
        PostMessageW(Handle(), WM_QZ_PANEL_CREATEITEM, 0, -2);
      else if (OnQueryHashVT)
        OnQueryHashVT(this);
      break;
    case 0x7003: PostMessageW(Handle(), WM_QZ_PANEL_RENAMEFOCUSED, 0, 0); break;
    case 0x7004:
      if (OnQuerySearch && Focused >= 0) {
        TStringList L;
        L.Add(C->ItemFileName(Focused, true));
        OnQuerySearch(this, L);
      }
      break;
    case 0x7005: {
      if (OnPropertyChanged) OnPropertyChanged(this, pcBeforeDelete, true);
      // With Shift held, the item is deleted outright; otherwise it goes to the recycle bin.
      const UINT Msg = (KeyboardStateToShiftState() & ssShift) ? WM_QZ_PANEL_DELETE : WM_QZ_PANEL_RECYCLE;
      // The menu of a folder (a crumb's) deletes that folder; an item menu deletes the items.
      if (FContextMenuReturnsForParentFolder && FCrumbMenuPIDL)
        PostMessageW(Handle(), Msg, 1, reinterpret_cast<LPARAM>(ILClone(FCrumbMenuPIDL.get())));
      else
        PostMessageW(Handle(), Msg, 0, 0);
      break;
    }
    case 0x7006:
      if (Focused >= 0 && C->GetItemFSItem(Focused) && C->GetItemFSItem(Focused)->IsLink) {
        // The link's target PIDL is kept, owned by FPIDLToBrowseOnIdle; any earlier one is freed
        // by reset.
        if (PItemIDList T = GetLinkTargetPIDLOfPIDL(C->ItemFullPIDL(Focused))) FPIDLToBrowseOnIdle.reset(T);
      }
      break;
    default:
      // Shell verbs in 1 to 0x6FFF may change the folder, so the watcher is allowed to refresh
      // again.
      if (Command >= 1 && Command <= 0x6FFF) WatchCanRefresh = true;
      break;
  }
  // Both pieces of state are cleared after each command, so the next menu starts from the list.
  FContextMenuReturnsForParentFolder = false;
  FCrumbMenuPIDL.reset();
}

void TFrame2::QZCrumbContextPopup(TObject*, POINT MousePos, bool& Handled) {
  // While the crumb bar is in edit mode, the event is not handled and Handled is left as it was.
  if (QZCrumbBar1->Editing()) return;
  Handled = true;
  PItemIDList Hit = nullptr;
  std::wstring Path;
  qzcrumb::TCrumbItem* Item = nullptr;
  QZCrumbBar1->GetHitInfo(Hit, Path, Item);
  // P owns the hit PIDL. A clone is kept in FCrumbMenuPIDL so the returned command can still reach
  // the folder.
  if (TPIDL P{Hit}) {
    FCrumbMenuPIDL.reset(ILClone(P.get()));
    TShellCtxtMenuManager* M = GetShellCtxtMenuManager(this, Handle());
    M->Use64bitsStub = GlobalSettings::General::Use64bitsContextMenu;
    M->Clear();
    M->OnShellCtxtMenuReturned = [this](TObject* Sender) {
      auto* Menu = dynamic_cast<TShellCtxtMenuManager*>(Sender);
      // The flag is set again right before dispatch, because each dispatch clears it at its end.
      FContextMenuReturnsForParentFolder = true;
      if (Menu) OnShellCtxtMenuReturned(Menu->LastResult(), Menu->StringToAdd2);
    };
    M->StringToAdd1 = GetLangConstant(L"QZListAddToQZFav");
    M->NoRenameInMenu = true;
    M->AddFullPidl(P.get());
    M->ShowMenu(MousePos.x, MousePos.y);
  } else {
    FContextMenuReturnsForParentFolder = true;
    // Without a hit PIDL, the list's own folder menu is shown at the list's top-left corner.
    ContextPopup(true, true);
  }
  // Set whether or not a menu was shown.
  WatchCanRefresh = true;
}

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse

void TFrame2::ListCommandKeyDown(WORD& Key, TShiftState Shift) {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  // The tab commands' keys (Ctrl+N, Ctrl+Shift+N, Ctrl+W) when no action of the owner took them.
  if ((Shift & ssCtrl) && puTabFolder) {
    if (TMenuItem* Item = puTabFolder->FindItemByShortCut(ShortCut(Key, Shift & (ssCtrl | ssShift | ssAlt)))) {
      Key = 0;
      Item->Click();
      return;
    }
  }
  TfrmLVSyncsManager* V = frmLVSyncsManager1;
  const bool Empty = V->ItemsCount() == 0;
  const int F = C->GetFocusedItemIndex();
  // With Shift held and a non-empty list, only the menu key (VK_MENU) is handled. It makes the
  // focused item visible so the keyboard-invoked menu opens on screen.
  if ((Shift & ssShift) && !Empty) {
    if (Key == VK_MENU) {
      if (F >= 0) V->MakeVisible(F, false);
      ContextInvokedThroughKeyboard = true;
    }
  } else if (!(Shift & ssCtrl)) {
    switch (Key) {
      case VK_MENU:
        if (F >= 0) V->MakeVisible(F, false);
        ContextInvokedThroughKeyboard = true;
        break;
      case VK_SPACE:
        if (F >= 0) V->MakeVisible(F, false);
        CalcDirSize(false);
        Key = 0;
        break;
      // Insert toggles the focused item's selection (".." is never selected) and moves the focus
      // one row down, or up with Alt, clamped to the list. For example, with 5 items and focus on
      // 4, the next index clamps to 4 and the focus stays.
      case VK_INSERT: {
        if (F < 0) break;
        if (!C->ItemIsUpDirDotDot(F)) C->SetItemSelected(F, !C->GetItemSelected(F));
        const int Next = std::clamp(F + ((Shift & ssAlt) ? -1 : 1), 0, std::max(0, V->ItemsCount() - 1));
        IgnoreKeyboardPressWhenFocusChanges = true;
        C->SetFocusedItem(Next);
        IgnoreKeyboardPressWhenFocusChanges = false;
        V->MakeVisible(Next, false);
        V->RepaintItem(F);
        V->RepaintItem(Next);
        Key = 0;
        break;
      }
      default: break;
    }
  }
  // Any key not consumed above goes on to ListKeyDown. The hint is refreshed after every key.
  if (Key) ListKeyDown(Key, Shift);
  SetAppHintToSelectionState();
}

void TFrame2::ListCommandFocusChanged(int OldIndex, int NewIndex) {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  // 1. The controller's focus follows the list's.
  if (C->GetFocusedItemIndex() != NewIndex && C->ItemExist(NewIndex)) C->SetFocusedItem(NewIndex);
  // During a refresh, only the controller's focus is synced.
  if (FIsRefreshing) return;
  // 3. Shift selects the range, Ctrl the two items; never a deselection.
  const TShiftState Keys = IgnoreKeyboardPressWhenFocusChanges ? 0 : KeyboardStateToShiftState();
  const bool Left = GetKeyState(VK_LBUTTON) < 0, Right = GetKeyState(VK_RBUTTON) < 0,
             Middle = GetKeyState(VK_MBUTTON) < 0;
  // The range rule applies when the left button is down or no mouse button is down, and both
  // indexes are valid. With Shift, moving from 3 to 7 selects 3 to 7; with Ctrl, only 3 and 7 are
  // selected. The ".." item is skipped.
  if ((Left || (!Right && !Middle)) && OldIndex >= 0 && NewIndex >= 0) {
    if (Keys & ssShift) {
      for (int i = std::min(OldIndex, NewIndex); i <= std::max(OldIndex, NewIndex); ++i)
        if (C->ItemExist(i) && !C->ItemIsUpDirDotDot(i)) C->SetItemSelected(i, true);
      frmLVSyncsManager1->RepaintAll();
    } else if (Keys & ssCtrl) {
      for (int i : {OldIndex, NewIndex})
        if (C->ItemExist(i) && !C->ItemIsUpDirDotDot(i)) C->SetItemSelected(i, true);
      frmLVSyncsManager1->RepaintAll();
    }
  }
  // 4-5.
  ListFocusChanged(NewIndex);
}

void TFrame2::ListMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The second press of a double click is ignored here; OnLVItemDblClick resets the state instead.
  if (Shift & ssDouble) return;
  iIndexOnWichMouseWasPressed = -1;
  if (Button == mbLeft) {
    // Only a left press records the point that a drag must move away from.
    DragPoint = POINT{X, Y};
    InitializedByLeftButton = true;
  } else {
    InitializedByLeftButton = false;
  }
  const int I = frmLVSyncsManager1->GetItemAt(X, Y);
  if (I >= 0 && MyFrmLVControler) {
    iIndexOnWichMouseWasPressed = I;
    bMouseHasMoved = false;
    // The selected state of the item under a right press is kept. The right-button drag then sets
    // every item it crosses to the opposite state.
    if (Button == mbRight) SelectionStateOfRClicked = MyFrmLVControler->GetItemSelected(I);
  }
}

void TFrame2::ListMouseMove(TShiftState Shift, int X, int Y) {
  TFrmLVControler* C = MyFrmLVControler;
  TfrmLVSyncsManager* V = frmLVSyncsManager1;
  const int Under = V->GetItemAt(X, Y);
  // Moves over empty space, or over an empty list, do nothing.
  if (!C || Under < 0 || V->ItemsCount() == 0) return;
  const bool L = Shift & ssLeft, R = Shift & ssRight;
  // Right-button selection drag.
  if (R && !L && !InitializedByLeftButton) {
    // The drag counts as started once the pointer leaves the pressed item. For example, a press on
    // item 2 while it is unselected, then a move to item 5, selects items 2 to 5.
    if (iIndexOnWichMouseWasPressed >= 0 && Under != iIndexOnWichMouseWasPressed) bMouseHasMoved = true;
    if (bMouseHasMoved && iIndexOnWichMouseWasPressed >= 0) {
      const int From = std::min(iIndexOnWichMouseWasPressed, Under), To = std::max(iIndexOnWichMouseWasPressed, Under);
      for (int i = From; i <= To; ++i)
        if (!C->ItemIsUpDirDotDot(i)) C->SetItemSelected(i, !SelectionStateOfRClicked);
      // The list scrolls one row ahead of the pointer so the next row can be reached.
      if (Under > iIndexOnWichMouseWasPressed && Under < V->ItemsCount() - 2) V->MakeVisible(Under + 1, false);
      if (Under < iIndexOnWichMouseWasPressed && Under > 0) V->MakeVisible(Under - 1, false);
      IgnoreKeyboardPressWhenFocusChanges = true;
      C->SetFocusedItem(Under);
      IgnoreKeyboardPressWhenFocusChanges = false;
      V->RepaintAll();
      if (TWinControl* List = V->CurrentListView(); List && !List->Focused()) FocusList();
      SetAppHintToSelectionState();
    }
    return;
  }
  // Drag start.
  if (InitializedByLeftButton && iIndexOnWichMouseWasPressed >= 0 && (L != R) && DragPoint.x != -1 &&
      (std::abs(X - DragPoint.x) >= GetSystemMetrics(SM_CXDRAG) ||
       std::abs(Y - DragPoint.y) >= GetSystemMetrics(SM_CYDRAG))) {
    HideInfoTip();
    DragPoint = POINT{-1, -1};
    InitializedByLeftButton = false;
    // The owner is told before BeginDrag is called and again after it returns.
    if (OnPropertyChanged) OnPropertyChanged(this, pcBeginDrag, true);
    C->BeginDrag(DropFileSource1.get());
    if (OnPropertyChanged) OnPropertyChanged(this, pcEndDrag, true);
  }
}
