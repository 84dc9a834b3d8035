// The panel's navigation and refresh: every way a panel is sent to another folder, the routine
// that follows each of them (UpdateAfterNavigation), and the re-reading of a folder that changed
// outside the program.
#include <algorithm>

#include "foundation/ui/QZHintWindow.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/navigation/clsQZHistorique.h"
#include "panel/frame/frmLV.h"
#include "panel/navigation/frmShellTree.h"
#include "panel/navigation/uFramePanelDrives.h"
#include "platform/rtl/Scopes.h"

int GetFolderDosDateTime(const std::wstring& Path) {
  if (Path.empty()) return -1;
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileW(Path.c_str(), &FD);
  if (H == INVALID_HANDLE_VALUE) return -1;
  FindClose(H);
  if (!(FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  FILETIME Local;
  WORD Date = 0, Time = 0;
  if (!FileTimeToLocalFileTime(&FD.ftLastWriteTime, &Local) || !FileTimeToDosDateTime(&Local, &Date, &Time)) return -1;
  return static_cast<int>((static_cast<unsigned>(Date) << 16) | Time);
}

PItemIDList TFrame2::FullPIDL() const { return MyFrmLVControler ? MyFrmLVControler->FullPIDL() : nullptr; }

bool TFrame2::ReturnIsPathVirtual() const { return MyFrmLVControler && MyFrmLVControler->PathIsVirtualFolder(); }

// ---------------------------------------------------------------------------------------------
// Ways to another folder

void TFrame2::ChangePath(const std::wstring& PathToBrowse) {
  MyFrmLVControler->ForceInArchive();
  MyFrmLVControler->SetPath(PathToBrowse, true);
  UpdateAfterNavigation();
}

void TFrame2::ChangePath(PItemIDList PIDLToBrowse, PItemIDList PreselectID) {
  MyFrmLVControler->ForceInArchive();
  if (!PIDLToBrowse || IsPIDLFolder(PIDLToBrowse) || !IsPIDLFileSystem(PIDLToBrowse)) {
    MyFrmLVControler->SetPath(PIDLToBrowse, PreselectID, 0);
    UpdateAfterNavigation();
  } else {
    std::wstring Name;
    GetPIDLParsingName(PIDLToBrowse, Name);
    ChangePath(Name);
  }
}

void TFrame2::ChangePath(std::uint8_t IDL) {
  PItemIDList P = IDL == 1 ? DesktopPIDL : IDL == 2 ? DrivesPIDL : IDL == 3 ? NetworkPIDL : nullptr;
  if (P) MyFrmLVControler->SetPath(P, nullptr, 0);
  UpdateAfterNavigation();
}

void TFrame2::GoUpDir() {
  HideInfoTip();
  TCursorScope H(SystemCursor, LoadCursor(nullptr, IDC_WAIT));
  MyFrmLVControler->Back();
  UpdateAfterNavigation();
}

void TFrame2::ExecuteFocusedItem() {
  HideInfoTip();
  int I = MyFrmLVControler->GetFocusedItemIndex();
  if (I < 0) return;
  TCursorScope H(SystemCursor, LoadCursor(nullptr, IDC_WAIT));
  MyFrmLVControler->EnterOrDblClickPressed(I);
  UpdateAfterNavigation();
}

void TFrame2::ListItemOpened(int ItemIndex) {
  if (!MyFrmLVControler || !MyFrmLVControler->ItemExist(ItemIndex)) return;
  HideInfoTip();
  {
    TCursorScope H(SystemCursor, LoadCursor(nullptr, IDC_WAIT));
    MyFrmLVControler->EnterOrDblClickPressed(ItemIndex);
  }
  if (MyFrmLVControler->Path() != FPath) UpdateAfterNavigation();
  SetTimer(Handle(), PanelFocusTimerId, 500, nullptr);
}

void TFrame2::ListKeyDown(WORD& Key, TShiftState Shift) {
  if (!MyFrmLVControler) return;
  if (Key == VK_BACK && !(Shift & (ssCtrl | ssAlt))) {
    GoUpDir();
    Key = 0;
  } else if (Key == VK_RETURN && !(Shift & (ssCtrl | ssAlt | ssShift))) {
    PFSItem F = MyFrmLVControler->GetFocusedFSItem();
    if (F && MyFrmLVControler->ItemIsUpDirDotDot(MyFrmLVControler->GetFocusedItemIndex()))
      GoUpDir();
    else
      ExecuteFocusedItem();
    Key = 0;
  } else if (Key == VK_F5 && Shift == 0) {
    tbToolRefreshClick(this, true);
    Key = 0;
  } else if (Key == VK_LEFT && (Shift & ssAlt)) {
    tbHistPrevClick(this);
    Key = 0;
  } else if (Key == VK_RIGHT && (Shift & ssAlt)) {
    tbHistNextClick(this);
    Key = 0;
  } else {
    TQZHintWindow* Tip = InfoTip();
    if (Tip && Tip->FollowMouse) HideInfoTip();
    SetAppHintToSelectionState();
  }
}

void TFrame2::tbToolRootClick(TObject*) {
  std::wstring Root;
  PItemIDList Cur = FullPIDL();
  const bool WinFS = MyFrmLVControler->ModelInUse() == MyFrmLVControler->ModelInUseForThisFS();
  if (WinFS) {
    const std::wstring& P = MyFrmLVControler->Path();
    if (P.size() >= 2 && P[1] == L':')
      Root = P.substr(0, 2) + L"\\";
    else if (P.rfind(L"\\\\", 0) == 0) {
      size_t S = P.find(L'\\', 2);
      S = S == std::wstring::npos ? std::wstring::npos : P.find(L'\\', S + 1);
      Root = (S == std::wstring::npos ? P : P.substr(0, S)) + L"\\";
    }
  } else if (Cur && IsPIDLPathAvailable(Cur)) {
    GetPIDLParsingName(Cur, Root);
    if (!Root.empty() && Root.back() != L'\\') Root += L"\\";
  } else {
    Root = L"/";
  }
  TmpPIDL.reset(Cur ? ILClone(Cur) : nullptr);
  if (ReturnIsPathVirtual() && WinFS)
    MyFrmLVControler->SetPath(DesktopPIDL, nullptr, 0);
  else
    MyFrmLVControler->SetPath(Root, true);
  UpdateAfterNavigation();
  if (TmpPIDL) MyFrmLVControler->SetFocusedByParenthood(TmpPIDL.get());
  TmpPIDL.reset();
}

namespace {
// Shows the history's current entry (P, or Path for an entry without one) without extending the
// history. An entry made from a path (archive, FTP) has no PIDL: it is browsed to by its path, so
// that the history and the panel agree.
void BrowseHistoryEntry(TFrame2& F, PItemIDList P, const std::wstring& Path, PItemIDList Preselect) {
  if (P)
    F.MyFrmLVControler->SetPath(P, Preselect, 0);
  else
    F.MyFrmLVControler->SetPath(Path, true);
  F.PrevClicked = true;
  F.UpdateAfterNavigation();
  F.PrevClicked = false;
}
}  // namespace

void TFrame2::tbHistPrevClick(TObject*) {
  if (!clsHistorique || !clsHistorique->CanGoBackward()) return;
  PItemIDList P = clsHistorique->GetPreviousID();
  const std::wstring Path = clsHistorique->PathAt(clsHistorique->CurrentIndex());
  TPIDL Old(FullPIDL() ? ILClone(FullPIDL()) : nullptr);
  BrowseHistoryEntry(*this, P, Path, Old.get());
}

void TFrame2::tbHistNextClick(TObject*) {
  if (!clsHistorique || !clsHistorique->CanGoForward()) return;
  PItemIDList P = clsHistorique->GetNextID();
  BrowseHistoryEntry(*this, P, clsHistorique->PathAt(clsHistorique->CurrentIndex()), nullptr);
}

void TFrame2::PrevClick(const std::wstring& Path, int Tag) {
  if (!clsHistorique) return;
  clsHistorique->ChosenPathTagIndex(Tag);
  const int I = clsHistorique->CurrentIndex();
  BrowseHistoryEntry(*this, I >= 0 && I < clsHistorique->Count() ? clsHistorique->PIDLAt(I) : nullptr, Path, nullptr);
}

void TFrame2::PopUpHistoryClick(const std::wstring& Path) {
  // A shell folder named by its class identifier opens through its PIDL.
  if (Path.rfind(L"::{", 0) == 0) {
    if (TPIDL P(PathToPIDL(nullptr, Path)); P) {
      MyFrmLVControler->SetPath(P.get(), nullptr, 0);
      P.reset();
      UpdateAfterNavigation();
      return;
    }
  }
  MyFrmLVControler->SetPath(Path, true);
  UpdateAfterNavigation();
}

void TFrame2::QZCrumbBar1NewPath(const std::wstring& NewPath, PItemIDList NewPIDL) {
  if (NewPIDL) {
    TPIDL Old;
    if (FullPIDL() && ILIsParent(NewPIDL, FullPIDL(), FALSE)) Old.reset(ILClone(FullPIDL()));
    MyFrmLVControler->SetPath(NewPIDL, nullptr, 0);
    if (Old) MyFrmLVControler->SetFocusedByParenthood(Old.get());
  } else {
    std::wstring T = NewPath;
    while (T.size() > 3 && T.back() == L'\\') T.pop_back();
    MyFrmLVControler->SetPath(T, false);
  }
  FocusList();
  int F = frmLVSyncsManager1->FocusedItemIndex();
  if (F >= 0) frmLVSyncsManager1->MakeVisible(F, false);
  if (OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, true);
  UpdateAfterNavigation();
}

void TFrame2::TreeNodeSelect(PItemIDList aPIDL) {
  if (!aPIDL || !svTree->Opened()) return;
  if (FullPIDL() && ILIsEqual(aPIDL, FullPIDL())) return;
  MyFrmLVControler->SetPath(aPIDL, nullptr, 0);
  UpdateAfterNavigation();
}

void TFrame2::DriveButtonClick(PItemIDList aPIDL) {
  if (!aPIDL) return;
  std::wstring Name;
  GetPIDLParsingName(aPIDL, Name);
  if (Name.size() == 3 && Name[1] == L':' && Name[2] == L'\\' && iswalpha(Name[0])) {
    const wchar_t Letter = static_cast<wchar_t>(towupper(Name[0]));
    if (Letter >= L'A' && Letter <= L'Z' && !DriveMemory[Letter - L'A'].empty()) {
      MyFrmLVControler->SetPath(DriveMemory[Letter - L'A'], true);
      UpdateAfterNavigation();
      return;
    }
  }
  MyFrmLVControler->SetPath(aPIDL, nullptr, 0);
  UpdateAfterNavigation();
}

// ---------------------------------------------------------------------------------------------
// After every navigation

void TFrame2::UpdateAfterNavigation() {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  TBaseFrmLVModel* Model = C->ModelInUse();
  const bool WinFS = Model == C->ModelInUseForThisFS();
  const bool FTP = C->ModelInUseForNonWinFSFTP() && Model == C->ModelInUseForNonWinFSFTP();
  // 1. The FTP log shows while an FTP site does; it keeps the newest 200 lines.
  spTBXlbFTPLog->SetVisible(FTP);
  if (FTP) {
    TStrings& Log = spTBXlbFTPLog->Items();
    while (Log.Count() > 200) Log.Delete(0);
    if (Log.Count() > 0) spTBXlbFTPLog->SetItemIndex(Log.Count() - 1);
  }
  // 2. Something is focused.
  if (frmLVSyncsManager1->FocusedItemIndex() < 0 && frmLVSyncsManager1->ItemsCount() > 0) {
    IgnoreKeyboardPressWhenFocusChanges = true;
    frmLVSyncsManager1->SetFocusedItemIndexValue(0);
    IgnoreKeyboardPressWhenFocusChanges = false;
  }
  // 3. Whatever was in progress on the old folder stops.
  QZCrumbBar1->SetEditing(false);
  HideInfoTip();
  EndListRename();
  C->AbortCalcDirSize();
  // 4.
  if (FPath != C->Path()) C->DeselectAll();
  // The rows are what the user waits for: a shown list paints them now, and the crumb bar, the
  // status figures and the folder's watcher follow. A list inside an update paints when it ends.
  if (TWinControl* List = frmLVSyncsManager1->CurrentListView();
      List && List->HandleAllocated() && IsWindowVisible(List->Handle())) {
    auto* Tree = dynamic_cast<TBaseVirtualTree*>(List);
    if (!Tree || !Tree->Updating()) UpdateWindow(List->Handle());
  }
  // Another model shows other columns (an archive's, the folder's after them).
  if (Model != FModelOfLastNavigation) {
    const bool Before = FModelOfLastNavigation != nullptr;
    FModelOfLastNavigation = Model;
    if (Before && ViewMode() == vmReportLarge) ReapplyViewMode();
  }
  // 5. Breadcrumb bar.
  QZCrumbBar1->ShellModel = C->ModelInUseForThisFS();
  QZCrumbBar1->ModelToUseToEnum = Model;
  if (WinFS)
    QZCrumbBar1->SetPIDL(C->FullPIDL());
  else
    QZCrumbBar1->SetPath(C->Path());
  QZCrumbBar1->SetFilteredButtonVisible(DirIsFiltered);
  // 6. Drive letter and the drive's last folder.
  const std::wstring& P = C->Path();
  Lecteur = 0;
  if (WinFS && P.size() > 1 && P[1] == L':') Lecteur = static_cast<wchar_t>(towupper(P[0]));
  if (Lecteur >= L'A' && Lecteur <= L'Z') DriveMemory[Lecteur - L'A'] = P;
  // 7. The tree follows.
  if (svTree->Opened() && C->FullPIDL()) {
    const bool TreeHadFocus = frmShellTree1->TreeView()->Focused();
    frmShellTree1->SkipNextChange = true;
    frmShellTree1->SelectNodeByPIDL(C->FullPIDL());
    frmShellTree1->SkipNextChange = false;
    if (TreeHadFocus) {
      if (frmShellTree1->TreeView()->CanFocus()) frmShellTree1->TreeView()->SetFocus();
    } else {
      FocusList();
    }
  }
  // 8.
  HideDrivesPane();
  // 9.
  UpdateDiskGauge();
  UpdateFolderStats();
  UpdateCrumbBarHint();
  // 10. The active tab follows (a locked one opens a new tab instead).
  UpdateTabAfterNavigation();
  // 11.
  if (OnPropertyChanged && !FPath.empty()) OnPropertyChanged(this, pcPathChanged, true);
  // 12. A new folder (letter case aside).
  if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, P.c_str(), static_cast<int>(P.size()), FPath.c_str(),
                     static_cast<int>(FPath.size())) != CSTR_EQUAL) {
    FPath = P;
    FPathDisplayName = C->DisplayName();
    CurrentLastModificationDate = GetFolderDosDateTime(FPath);
    if (!PrevClicked && clsHistorique) {
      if (WinFS && C->FullPIDL())
        clsHistorique->AddPIDL(C->FullPIDL());
      else
        clsHistorique->AddPath(FPath, nullptr);
    }
    if (OnPropertyChanged && clsHistorique) {
      OnPropertyChanged(this, pcBackWard, clsHistorique->CanGoBackward());
      OnPropertyChanged(this, pcForward, clsHistorique->CanGoForward());
    }
    if (C->PathIsVirtualFolder()) {
      ShellChangeNotifier.SetActive(false);
    } else {
      DWORD A = GetFileAttributesW(FPath.c_str());
      if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY)) {
        ShellChangeNotifier.SetActive(false);
        ShellChangeNotifier.SetDirectory(C->Path());
        ShellChangeNotifier.SetActive(true);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Refresh

void TFrame2::SetIsRefreshing(bool Value) {
  FIsRefreshing = Value;
  if (!Value) LastRefreshTime = GetTickCount();
}

void TFrame2::tbToolRefreshClick(TObject*, bool ForceRefresh) {
  if (!MyFrmLVControler || FIsRefreshing) return;
  if (GetTickCount() - LastRefreshTime < kRefreshThrottleMs) return;
  SetIsRefreshing(true);
  HideInfoTip();
  // A refresh the user (or a changed sort setting) asks for reads the whole folder.
  if (ForceRefresh) ShellChangeNotifier.ForgetNames();
  if (ForceRefresh || ReturnIsPathVirtual()) {
    ChangeInFolder = true;
  } else {
    int D = GetFolderDosDateTime(FPath);
    if (D == -1 || D != CurrentLastModificationDate) ChangeInFolder = true;
  }
  try {
    RefreshListIfChangeInFolder();
  } catch (...) {
    SetIsRefreshing(false);
    throw;
  }
  SetIsRefreshing(false);
}

namespace {
// The keyboard focus lies inside this pane. A refresh gives the focus back to the list only then:
// the re-read may have taken it from the list, but a refresh that the folder watcher started
// while the user works elsewhere (in the other pane, or in the progress window of an operation
// whose files arrive here) must leave the focus where it is; else the main window, when it is
// active again, hands its keys to this pane.
bool FocusInThisPane(TFrame2* Self) {
  HWND Focus = GetFocus();
  for (TControl* C = Focus ? FindControlAncestor(Focus) : nullptr; C; C = C->Parent())
    if (dynamic_cast<TFrame2*>(C)) return C == Self;
  return false;
}
}  // namespace

void TFrame2::RefreshListIfChangeInFolder() {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  const bool WasRefreshing = FIsRefreshing;
  FIsRefreshing = true;
  const bool HadFocus = FocusInThisPane(this);
  UpdateDiskGauge();
  // An FTP site has no shell item to look for: it is there while the panel shows it, and its
  // re-read asks the server.
  const bool OnSite = C->ModelInUse() && C->ModelInUse() == C->ModelInUseForNonWinFSFTP();
  if (OnSite || (C->FullPIDL() && IsPIDLPathAvailable(C->FullPIDL()))) {
    if (ChangeInFolder) {
      const POINT Offset = frmLVSyncsManager1->OffsetXY();
      int FocusIndex = C->GetFocusedItemIndex();
      std::wstring FocusName;
      bool ByDisplayName = false;
      bool FocusOnUpRow = false;
      if (FocusIndex >= 0 && C->ItemExist(FocusIndex)) {
        FocusOnUpRow = C->ItemIsUpDirDotDot(FocusIndex);
        FocusName = C->ItemFileName(FocusIndex, false);
        if (FocusName.empty()) {
          FocusName = C->ItemDisplayName(FocusIndex);
          ByDisplayName = true;
        }
      }
      // The entries the watcher saw change since the last re-read: the shell model updates just
      // their rows when it can be sure of them, and reads the whole folder otherwise. What the
      // watcher sees from now on is left for the next refresh.
      TDirectoryWatch::TChanges Changes = ShellChangeNotifier.TakeChanges();
      TIShellFolderList* Shell = C->ModelInUseForThisFS();
      if (Changes.Known && !Changes.Names.empty() && Shell && C->ModelInUse() == Shell &&
          ShellChangeNotifier.Active() &&
          CompareStringOrdinal(ShellChangeNotifier.Directory().c_str(), -1, C->Path().c_str(), -1, TRUE) == CSTR_EQUAL)
        Shell->SetChangedEntries(std::move(Changes.Names));
      const bool Saved = SaveCurrentSelection(this);
      frmLVSyncsManager1->BeginUpdate();
      try {
        C->ReReadSource();
        UpdateAfterNavigation();
        // The ".." row is never found by a name (its names belong to no entry): its index says it.
        bool Found = false;
        if (!FocusName.empty() && !FocusOnUpRow) {
          if (ByDisplayName) Found = C->SetFocusedByDisplayName(FocusName);
          if (!Found) Found = C->SetFocusedByFileName(FocusName);
        }
        if (!Found && FocusIndex >= 0) {
          IgnoreKeyboardPressWhenFocusChanges = true;
          const int Count = static_cast<int>(C->Count());
          if (Count > 0) C->SetFocusedItem(std::min(FocusIndex, Count - 1));
          IgnoreKeyboardPressWhenFocusChanges = false;
        }
        if (Saved) RestoreSelection(this);
        if (svTree->Opened()) {
          HTREEITEM N = frmShellTree1->TreeView()->Selected();
          if (N) frmShellTree1->RefreshNode(N);
        }
        frmLVSyncsManager1->SetOffsetXY(Offset);
      } catch (...) {
        frmLVSyncsManager1->EndUpdate();
        FIsRefreshing = WasRefreshing;
        throw;
      }
      frmLVSyncsManager1->EndUpdate();
      ChangeInFolder = false;
      // The watcher is armed again for the next outside change: a change seen later must show
      // too, not only the first one.
      WatchCanRefresh = true;
      if (HadFocus) FocusList();
    }
  } else if (C->FullPIDL()) {
    // The folder vanished: its nearest existing ancestor, with the way to the old folder focused.
    TPIDL Old(ILClone(C->FullPIDL()));
    TPIDL Parent(ILClone(Old.get()));
    do {
      Parent.reset(GetParentPIDL(Parent.get()));
    } while (Parent && Parent.get()->mkid.cb != 0 && !IsPIDLPathAvailable(Parent.get()));
    ChangeInFolder = false;
    ChangePath(Parent ? Parent.get() : DesktopPIDL, Old.get());
    Parent.reset();
    Old.reset();
    if (HadFocus) FocusList();
  }
  FIsRefreshing = WasRefreshing;
  if (!WasRefreshing) LastRefreshTime = GetTickCount();
}

void TFrame2::ArmRefreshTimer() {
  const DWORD Since = GetTickCount() - LastRefreshTime;
  const DWORD Wait = Since >= kRefreshThrottleMs ? 1 : kRefreshThrottleMs - Since;
  SetTimer(Handle(), PanelRefreshTimerId, Wait, nullptr);
}

void TFrame2::ShellChangeNotifier1Change() {
  ChangeInFolder = true;
  if (!WatchCanRefresh) return;
  // Inside the throttle (or during a refresh) the change waits for its end, so that it is shown.
  if (FIsRefreshing || GetTickCount() - LastRefreshTime < kRefreshThrottleMs) {
    ArmRefreshTimer();
    return;
  }
  WatchCanRefresh = false;
  tbToolRefreshClick(this, false);
}

bool TFrame2::SaveCurrentSelection(TObject*) {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C || !SavSelectionBeforeOperation) return false;
  std::vector<std::wstring> Names;
  for (int I = 0; I < C->Count(); ++I)
    if (C->GetItemSelected(I) && !C->ItemIsUpDirDotDot(I)) Names.push_back(C->ItemFileName(I, false));
  const bool Any = !Names.empty();
  if (Any) {
    TStringList& L = *SavSelectionBeforeOperation;
    L.Clear();
    L.SetSorted(true);
    L.SetCaseSensitive(true);
    L.Duplicates = dupIgnore;
    L.Add(L"%" + FPath);
    for (const auto& N : Names) L.Add(N);
  }
  C->DeselectAll();
  frmLVSyncsManager1->RepaintAll();
  SetAppHintToSelectionState();
  return Any;
}

void TFrame2::RestoreSelection(TObject*) {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C || !SavSelectionBeforeOperation) return;
  C->DeselectAll();
  int Dummy;
  if (SavSelectionBeforeOperation->Find(L"%" + FPath, Dummy)) {
    for (int I = 0; I < C->Count(); ++I) {
      if (C->ItemIsUpDirDotDot(I)) continue;
      if (SavSelectionBeforeOperation->Find(C->ItemFileName(I, false), Dummy)) C->SetItemSelected(I, true);
    }
  }
  frmLVSyncsManager1->RepaintAll();
  SetAppHintToSelectionState();
}

void TFrame2::DeselectAll(TObject* Sender) { SaveCurrentSelection(Sender); }

void TFrame2::EnumTroughShell(bool UseShell, bool Refresh) {
  if (!MyFrmLVControler) return;
  MyFrmLVControler->SetUseShellNameSpacesIfPossible(UseShell);
  if (Refresh) {
    ShellChangeNotifier.ForgetNames();  // the items are named another way: all of them change
    ChangeInFolder = true;
    RefreshListIfChangeInFolder();
  }
}

void TFrame2::UpdateVolumeList() {
  if (!MyFrmLVControler) return;
  if (FullPIDL() && ILIsEqual(FullPIDL(), DrivesPIDL)) {
    ChangeInFolder = true;
    RefreshListIfChangeInFolder();
  }
  FrmPanelDrive1->Populate(true);
  HTREEITEM Top = frmShellTree1->TreeView()->HandleAllocated() ? frmShellTree1->TreeView()->Root() : nullptr;
  if (Top) frmShellTree1->RefreshNode(Top);
}

void TFrame2::SetShowSystemAndHidden(bool Value) {
  if (Value == FShowSystemAndHidden) return;
  FShowSystemAndHidden = Value;
  if (!MyFrmLVControler) return;
  MyFrmLVControler->SetShowHiddenAndSystem(Value);
  frmShellTree1->SetShowHidden(Value);
  if (PItemIDList P = FullPIDL()) {
    TPIDL Copy(ILClone(P));
    ChangePath(Copy.get(), nullptr);
  }
}

void TFrame2::ReapplyViewMode() { frmLVSyncsManager1->SetViewMode(frmLVSyncsManager1->ViewMode()); }

void TFrame2::SetViewMode(TLVViewMode Value) {
  frmLVSyncsManager1->SetViewMode(Value);
  FViewStyleWithThumb = frmLVSyncsManager1->IsViewModeWithThumbs();
  if (OnPropertyChanged) OnPropertyChanged(this, pcViewStyleWithThumb, frmLVSyncsManager1->IsViewModeWithThumbs());
}
