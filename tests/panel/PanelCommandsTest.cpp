// The panel's folder tabs, list commands and drag and drop over real folders in the two-panel
// host: tabs (open, close, lock, move, recency, the close rules, the settings sections with a
// damaged entry), the list commands with the keys and the commands a context menu returns (the
// menu's Delete acts on the selection, never on the folder), and drops on the list, the crumbs,
// the tabs, the pane buttons, the tree and the drive bar. File operations end in a recording
// operation dialog, so each test sees which operation started, from where and into where.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "common/CountingDesktop.h"
#include "common/ShellItemsData.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/uQZImages.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/frame/clsQZTabFolder.h"
#include "panel/navigation/frmShellTree.h"
#include "panel/navigation/uFramePanelDrives.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/rtl/IniFiles.h"
#include "tests/panel/PanelHostForm.h"

using namespace qzui_test;

namespace {

void MakeFile(const std::wstring& Path, int Size = 10) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::string Data(static_cast<size_t>(Size), 'x');
  DWORD W = 0;
  WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &W, nullptr);
  CloseHandle(H);
}

std::wstring ParsingName(PItemIDList P) {
  std::wstring N;
  if (P) GetPIDLParsingName(P, N);
  return N;
}

// One operation the panel started: what the operation dialog was given.
struct TRecordedOp {
  TOperationBetweenFrames Op = opNone;
  std::wstring Target;
  std::vector<std::wstring> Sources;
  bool Background = false;
};

// The operation dialog that records what it is asked, then closes (as a user's cancel); with
// PerformDeletes a deletion is carried out for real (by the system's file operation).
class TRecordingOpDialog : public TFileOpDialog {
 public:
  TRecordingOpDialog(std::vector<TRecordedOp>& Log, bool PerformDeletes) : FLog(Log), FPerform(PerformDeletes) {}
  ~TRecordingOpDialog() override {
    FreePIDL(PIDLTarget);
    for (PItemIDList& P : FSources) FreePIDL(P);
  }
  int AddFOToList() override { return static_cast<int>(FSources.size()); }
  void ListFOParams(int, IShellFolder*, PItemIDList, PItemIDList aFullPIDL, int, bool) override {
    FSources.push_back(aFullPIDL);
  }
  void SetLVSmImageListHandle(HIMAGELIST) override {}
  void SetShowDetails(bool) override {}
  void SetCurrentDirectory(const std::wstring&) override {}
  int Execute(bool Modal) override {
    TRecordedOp R;
    R.Op = OperationType;
    R.Target = ParsingName(PIDLTarget);
    for (PItemIDList P : FSources) R.Sources.push_back(ParsingName(P));
    R.Background = DoOnBackGround;
    FLog.push_back(R);
    if (FPerform && (OperationType == opKill || OperationType == opRecycle)) {
      std::wstring From;
      for (const auto& P : R.Sources) From += P + L'\0';
      From += L'\0';
      SHFILEOPSTRUCTW Op{};
      Op.wFunc = FO_DELETE;
      Op.pFrom = From.c_str();
      Op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
      SHFileOperationW(&Op);
    }
    if (OnFrmFileOpCreated) OnFrmFileOpCreated(nullptr);
    if (OnFrmFileOpDestroyed) OnFrmFileOpDestroyed(nullptr);
    if (!Modal) delete this;
    return 2;
  }

 private:
  std::vector<TRecordedOp>& FLog;
  bool FPerform;
  std::vector<PItemIDList> FSources;
};

// Holds the given modifier keys down for this thread while it lives (the panel reads them).
class THeldKeys {
 public:
  explicit THeldKeys(std::initializer_list<int> Keys) {
    GetKeyboardState(FOld);
    BYTE S[256];
    memcpy(S, FOld, sizeof(S));
    for (int K : Keys) S[K] |= 0x80;
    SetKeyboardState(S);
  }
  ~THeldKeys() { SetKeyboardState(FOld); }

 private:
  BYTE FOld[256];
};

using qztest::ShellItemsData;

class PanelCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellAndScratchSettings(Dir);
    Root = Dir.File(L"data");
    CreateDirectoryW(Root.c_str(), nullptr);
    qztest::MakeFolders(Root, {L"Alpha", L"Alpha\\Deep", L"Beta", L"Gamma", L"a&b"});
    MakeFile(Root + L"\\one.txt", 1000);
    MakeFile(Root + L"\\two.txt", 2000);
    MakeFile(Root + L"\\three.doc", 3000);
    MakeFile(Root + L"\\four.doc", 4000);
    MakeFile(Root + L"\\Beta\\b1.txt");
    MakeFile(Root + L"\\Beta\\b2.txt");
    MakeFile(Root + L"\\Beta\\b3.txt");
    OpenHost();
  }
  void TearDown() override {
    Host.reset();
    Pump();
  }
  void OpenHost() {
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    L = Host->Frame21;
    R = Host->Frame22;
    L->ChangePath(Root);
    R->ChangePath(Root + L"\\Beta");
    Pump();
    for (TFrame2* F : {L, R}) {
      TIShellFolderList* Shell = F->MyFrmLVControler->ModelInUseForThisFS();
      Shell->FileOpDialogFactory = [this](TComponent*, const std::wstring&, const std::wstring&) {
        return static_cast<TFileOpDialog*>(new TRecordingOpDialog(Ops, PerformDeletes));
      };
      Shell->AskUser = [this](const std::wstring& Text, UINT) {
        Asked.push_back(Text);
        return IDCANCEL;
      };
    }
  }
  int IndexOf(TFrame2* F, const std::wstring& Name) {
    for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
      if (F->MyFrmLVControler->ItemDisplayName(i) == Name) return i;
    return -1;
  }
  std::wstring Focused(TFrame2* F) {
    int I = F->MyFrmLVControler->GetFocusedItemIndex();
    return I < 0 ? L"" : F->MyFrmLVControler->ItemDisplayName(I);
  }
  std::vector<std::wstring> Selected(TFrame2* F) {
    std::vector<std::wstring> S;
    for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
      if (F->MyFrmLVControler->GetItemSelected(i)) S.push_back(F->MyFrmLVControler->ItemDisplayName(i));
    std::sort(S.begin(), S.end());
    return S;
  }
  void Focus(TFrame2* F, const std::wstring& Name) {
    F->IgnoreKeyboardPressWhenFocusChanges = true;
    F->MyFrmLVControler->SetFocusedItem(IndexOf(F, Name));
    F->IgnoreKeyboardPressWhenFocusChanges = false;
  }
  std::wstring TabPath(TFrame2* F, int i) { return ParsingName(F->TabFolder->Items(i)->FullPIDL.get()); }
  // Screen point of a crumb whose path is Path.
  POINT CrumbPoint(TFrame2* F, const std::wstring& Path) {
    TQZCrumbBar* Bar = F->QZCrumbBar1;
    auto* TB = Bar->DynamicToolBar();
    for (const auto& It : TB->Items)
      if (!It.IsArrow && It.Tag >= 0 && It.Tag < Bar->CrumbCount() && Bar->CrumbPath(It.Tag) == Path && It.Visible)
        return TB->ClientToScreen(POINT{It.Left + It.Width / 2, TB->Height() / 2});
    return POINT{-1, -1};
  }
  // Drags Data onto a target at a screen point and drops it; the effect the drop took.
  static DWORD DropOn(IDropTarget* T, IDataObject* Data, POINT Screen, DWORD Keys, DWORD Allowed,
                      DWORD* OverEffect = nullptr) {
    POINTL P{Screen.x, Screen.y};
    DWORD E = Allowed;
    T->DragEnter(Data, Keys, P, &E);
    if (OverEffect) *OverEffect = E;
    E = Allowed;
    T->Drop(Data, Keys, P, &E);
    return E;
  }

  TScratchDir Dir;
  std::wstring Root;
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* L = nullptr;
  TFrame2* R = nullptr;
  std::vector<TRecordedOp> Ops;
  std::vector<std::wstring> Asked;
  bool PerformDeletes = false;
};

// ---------------------------------------------------------------------------------------------
// Pure rules

TEST(PanelCommandRules, TabCaptionsDoubleAmpersandsAndCutAddressesAfterTheHost) {
  struct Case {
    const wchar_t* Path;
    const wchar_t* Caption;
  } Cases[] = {
      {L"ftp://user@host.example:2121/pub/dir", L"ftp://user@host.example:2121"},
      {L"ftp://h/x", L"ftp://h/x"},  // the first "/" after position 8 is the one that counts
      {L"ftp://host", L"ftp://host"},
      {L"C:\\Tom & Jerry.zip\\in", L"C:\\Tom && Jerry.zip\\in"},
      {L"", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::string(C.Path, C.Path + wcslen(C.Path)));
    EXPECT_EQ(TabCaptionOfPath(C.Path), C.Caption);
  }
}

// A tab on one of the desktop's own children holds the shared desktop folder as its parent, which
// the shell lends: the tab gives back only the reference it took, whatever it shows next.
TEST(PanelCommandRules, ATabOnTheDesktopGivesBackOnlyTheDesktopReferenceItTook) {
  OleInitialize(nullptr);
  InitPIDLGlobals();
  qztest::TCountingDesktop Desktop;
  {
    TFolderItem Tab;
    Tab.SetPIDL(DrivesPIDL);
    ASSERT_TRUE(Tab.ParentFolder);
    EXPECT_EQ(Desktop.Held(), 1);
    Tab.SetPIDL(RecycleBinPIDL);
    EXPECT_EQ(Desktop.Held(), 1);
    Tab.SetPIDL(nullptr);
    EXPECT_EQ(Desktop.Held(), 0);
    Tab.SetPIDL(DrivesPIDL);
  }
  EXPECT_EQ(Desktop.Held(), 0);
}

TEST(PanelCommandRules, DropEffectFollowsTheKeysAndTheVolume) {
  const int All = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  struct Case {
    int Allowed;
    TShiftState Shift;
    bool Same;
    int Effect;
  } Cases[] = {
      {All, 0, true, DROPEFFECT_MOVE},
      {All, 0, false, DROPEFFECT_COPY},
      {All, ssCtrl, true, DROPEFFECT_COPY},
      {All, ssShift, false, DROPEFFECT_MOVE},
      {All, ssCtrl | ssShift, true, DROPEFFECT_LINK},
      {All, ssAlt, true, DROPEFFECT_LINK},
      {DROPEFFECT_COPY, ssShift, true, DROPEFFECT_COPY},  // a move the source refuses is a copy
      {DROPEFFECT_LINK, 0, true, DROPEFFECT_LINK},
      {0, 0, true, DROPEFFECT_NONE},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Allowed << " " << C.Shift << " " << C.Same);
    EXPECT_EQ(ResolveDropEffect(C.Allowed, C.Shift, C.Same), C.Effect);
  }
}

TEST(PanelCommandRules, DataObjectOffersShellItemsFilesAndText) {
  qztest::InitShellOnce();
  TScratchDir D;
  MakeFile(D.File(L"x.txt"));
  MakeFile(D.File(L"y.txt"));
  TPIDLDataObject* Data = ShellItemsData(D.Path(), {L"x.txt", L"y.txt"});
  Data->SetText(L"hello");
  TDropComboTarget T;
  T.ReadData(Data);
  ASSERT_EQ(T.PIDLCount(), 3);
  EXPECT_EQ(ParsingName(T.PIDLs()[0]), D.Path());
  PItemIDList Second = T.AbsolutePIDL(2);
  EXPECT_EQ(ParsingName(Second), D.File(L"y.txt"));
  FreePIDL(Second);
  EXPECT_EQ(T.AbsolutePIDL(3), nullptr);
  EXPECT_EQ(T.Files(), (std::vector<std::wstring>{D.File(L"x.txt"), D.File(L"y.txt")}));
  EXPECT_EQ(T.Text(), L"hello");
  T.ClearData();
  EXPECT_EQ(T.PIDLCount(), 0);
  Data->Release();

  // A block whose offsets point outside it gives no items.
  auto* Bad = new TPIDLDataObject();
  UINT Block[3] = {1, 4000, 5000};
  Bad->SetGlobal(CF_ShellIDList(), Block, sizeof(Block));
  EXPECT_TRUE(ReadShellIDList(Bad).empty());
  Bad->Release();
}

// ---------------------------------------------------------------------------------------------
// Folder tabs

TEST_F(PanelCommandsTest, TabsOpenSwitchCloseAndGoBackToTheMostRecent) {
  TTabFolder* T = L->TabFolder.get();
  ASSERT_EQ(T->Count(), 1);  // the first navigation made one
  EXPECT_EQ(TabPath(L, 0), Root);
  EXPECT_EQ(L->TCFolderTabs->TabCloseButton(), tcbNone);  // no close button on a single tab
  std::vector<TPropertyChanged> Events;
  L->OnPropertyChanged = [&](TObject*, TPropertyChanged P, bool) { Events.push_back(P); };

  // New pages copy the current tab (Ctrl+N on the list); browsing in each keeps its own folder.
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  PressKey('N', ssCtrl);
  Pump();
  ASSERT_EQ(T->Count(), 2);
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 1);
  EXPECT_EQ(L->TCFolderTabs->TabCloseButton(), tcbAll);
  L->ChangePath(Root + L"\\Alpha");
  L->NewPageClick(L);
  L->ChangePath(Root + L"\\Beta");
  ASSERT_EQ(T->Count(), 3);
  EXPECT_EQ(TabPath(L, 0), Root);
  EXPECT_EQ(TabPath(L, 1), Root + L"\\Alpha");
  EXPECT_EQ(TabPath(L, 2), Root + L"\\Beta");
  EXPECT_NE(std::find(Events.begin(), Events.end(), pcTabChanged), Events.end());

  // A real click on tab 0 restores its folder; then tab 2 again.
  Click(L->TCFolderTabs, mbLeft, L->TCFolderTabs->TabRect(0).left + 8, 8);
  Pump();
  EXPECT_EQ(L->FPath, Root);
  Click(L->TCFolderTabs, mbLeft, L->TCFolderTabs->TabRect(2).left + 8, 8);
  Pump();
  EXPECT_EQ(L->FPath, Root + L"\\Beta");
  // Closing the active tab goes back to the one used last (tab 0), not to its neighbour.
  RECT Close = L->TCFolderTabs->CloseButtonRect(2);
  ASSERT_FALSE(IsRectEmpty(&Close));
  Click(L->TCFolderTabs, mbLeft, (Close.left + Close.right) / 2, (Close.top + Close.bottom) / 2);
  Pump();
  ASSERT_EQ(T->Count(), 2);
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 0);
  EXPECT_EQ(L->FPath, Root);

  // Deleting a tab left of the active one keeps the active folder.
  L->TCFolderTabs->SetActiveTabIndex(1);
  Pump();
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  PressKey('N', ssCtrl | ssShift);  // a background copy: the active tab stays
  Pump();
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 1);
  ASSERT_EQ(T->Count(), 3);
  T->TabUnderPopup = 0;
  L->CloseThisPageClick(nullptr);
  EXPECT_EQ(T->Count(), 2);
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 0);
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");

  // Ctrl+W closes the active tab.
  L->NewPageClick(L);
  ASSERT_EQ(T->Count(), 3);
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  PressKey('W', ssCtrl);
  Pump();
  EXPECT_EQ(T->Count(), 2);
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 0);
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  // Moving a tab by dragging it keeps each tab's folder with it.
  L->TCFolderTabs->Move(0, 1);
  EXPECT_EQ(TabPath(L, 1), Root + L"\\Alpha");
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 1);
  EXPECT_EQ(T->CurrentUsedByClient(), 1);

  // The last tab cannot be closed.
  int Refused = 0;
  L->ShowLastTabMessage = [&] { ++Refused; };
  T->TabUnderPopup = 0;
  L->CloseThisPageClick(nullptr);
  L->CloseThisPageClick(nullptr);
  EXPECT_EQ(T->Count(), 1);
  EXPECT_EQ(Refused, 1);
  qztest::SavePanelShot(Host->Handle(), L"panel_tabs.png");
}

TEST_F(PanelCommandsTest, ALockedTabKeepsItsFolderAndAsksBeforeClosing) {
  TTabFolder* T = L->TabFolder.get();
  L->ChangePath(Root + L"\\Alpha");
  L->MyFrmLVControler->SetFocusedItem(IndexOf(L, L"Deep"));
  L->StoreFolderInTab(0, false, false);  // as leaving the tab does
  T->TabUnderPopup = 0;
  L->ToggleLockPageClick(L);
  EXPECT_TRUE(T->Items(0)->Lock);
  EXPECT_EQ(L->TCFolderTabs->Tabs(0)->ImageIndex(), TabLockImageIndex);
  // The padlock of the tool images is the program's lock picture; every place of the tool
  // images holds a picture of the program's table.
  ASSERT_EQ(L->virtImgLstTools->Count(), static_cast<int>(PanelToolImages().size()));
  EXPECT_EQ(PanelToolImages()[TabLockImageIndex], qziLock);
  for (int Image : PanelToolImages()) EXPECT_TRUE(Image >= 0 && Image < qziCount);
  const std::wstring Caption = L->TCFolderTabs->Tabs(0)->Caption();
  // Browsing inside it opens the new folder in a new foreground tab.
  L->ChangePath(Root + L"\\Alpha\\Deep");
  ASSERT_EQ(T->Count(), 2);
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 1);
  EXPECT_EQ(TabPath(L, 0), Root + L"\\Alpha");
  EXPECT_EQ(L->TCFolderTabs->Tabs(0)->Caption(), Caption);
  EXPECT_EQ(T->Items(0)->FocusedItem, L"Deep");  // the view state of the locked tab is kept
  EXPECT_EQ(TabPath(L, 1), Root + L"\\Alpha\\Deep");
  qztest::SavePanelShot(Host->Handle(), L"panel_tabs_locked.png");
  // Back on the locked tab: its folder comes back and it stays locked.
  L->TCFolderTabs->SetActiveTabIndex(0);
  Pump();
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  EXPECT_EQ(Focused(L), L"Deep");
  EXPECT_TRUE(T->Items(0)->Lock);
  EXPECT_EQ(T->Count(), 2);
  // Closing it asks; No keeps it, Yes closes it. "Close all unlocked" spares it.
  bool Answer = false;
  int Asks = 0;
  L->ConfirmRemoveLockedTab = [&] {
    ++Asks;
    return Answer;
  };
  L->CloseAllUnlockedPageClick(L);
  EXPECT_EQ(T->Count(), 1);
  EXPECT_TRUE(T->Items(0)->Lock);
  L->NewPageBackGroundClick(L);
  T->TabUnderPopup = 0;
  L->CloseThisPageClick(nullptr);
  EXPECT_EQ(T->Count(), 2);
  Answer = true;
  L->CloseThisPageClick(L->TCFolderTabs->Tabs(0));
  EXPECT_EQ(T->Count(), 1);
  EXPECT_EQ(Asks, 2);
}

TEST_F(PanelCommandsTest, DoubleAndMiddleClickOnTheTabBar) {
  TTabFolder* T = L->TabFolder.get();
  RECT Bar = L->TCFolderTabs->ClientRect();
  // A double click on the free area makes a tab; a middle click on a tab closes it.
  DoubleClick(L->TCFolderTabs, Bar.right - 10, 8);
  Pump();
  ASSERT_EQ(T->Count(), 2);
  RECT R1 = L->TCFolderTabs->TabRect(1);
  Click(L->TCFolderTabs, mbMiddle, R1.left + 8, 8);
  Pump();
  EXPECT_EQ(T->Count(), 1);
}

TEST_F(PanelCommandsTest, TabsAreSavedAndRestoredWithADamagedEntryLeftOut) {
  L->ChangePath(Root + L"\\a&b");
  EXPECT_EQ(L->TCFolderTabs->Tabs(0)->Caption(), L"a&&b");  // "&" shows literally
  L->NewPageClick(L);
  L->ChangePath(Root);
  L->NewPageClick(L);
  L->ChangePath(Root + L"\\Beta");
  L->TabFolder->TabUnderPopup = 2;
  L->ToggleLockPageClick(L);
  L->TCFolderTabs->SetActiveTabIndex(1);
  Pump();
  EXPECT_EQ(L->FPath, Root);
  Host.reset();  // closing saves the tabs
  Pump();
  {
    TMemIniFile Ini(SettingsFileName);
    EXPECT_EQ(Ini.ReadInteger(L"TabFolder1", L"Count", 0), 3);
    EXPECT_TRUE(Ini.ReadBool(L"TabFolder1", L"Active1", false));
    EXPECT_FALSE(Ini.ReadBool(L"TabFolder1", L"Active0", true));
    EXPECT_TRUE(Ini.ReadBool(L"TabFolder1", L"Lock2", false));
    // Damage entry 0: its PIDL text no longer decodes.
    Ini.WriteString(L"TabFolder1", L"FullPIDL0-1", L"#999#1");
    Ini.UpdateFile();
  }
  OpenHost();
  TTabFolder* T = L->TabFolder.get();
  ASSERT_EQ(T->Count(), 2);
  EXPECT_EQ(TabPath(L, 0), Root);
  EXPECT_EQ(TabPath(L, 1), Root + L"\\Beta");
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 0);  // entry 1 was the active one
  EXPECT_TRUE(T->Items(1)->Lock);
  EXPECT_EQ(L->TCFolderTabs->Tabs(1)->Caption(), L"Beta");
  // The surviving tabs are written back at the next close.
  Host.reset();
  Pump();
  TMemIniFile Ini(SettingsFileName);
  EXPECT_EQ(Ini.ReadInteger(L"TabFolder1", L"Count", 0), 2);
  EXPECT_EQ(Ini.ReadInteger(L"TabFolder2", L"Count", 0), 1);  // the right pane's own section
  EXPECT_TRUE(Ini.ReadBool(L"TabFolder1", L"Lock1", false));
}

TEST_F(PanelCommandsTest, SectionReadingRulesAndLongPIDLPieces) {
  // A folder whose PIDL text is longer than two pieces.
  std::wstring Deep = Root;
  for (int i = 0; Deep.size() + 51 < MAX_PATH - 12; ++i) {
    Deep += L"\\" + std::wstring(50, static_cast<wchar_t>(L'k' + i));
    CreateDirectoryW(Deep.c_str(), nullptr);
  }
  PItemIDList P = PathToPIDL(nullptr, Deep);
  std::wstring Text;
  PIDLToString(P, Text);
  ASSERT_GT(Text.size(), 2048u);
  const std::wstring File = Dir.File(L"tabs.ini");
  {
    TMemIniFile Ini(File);
    Ini.WriteInteger(L"TabFolder2", L"Count", 3);
    WritePIDLTextChunks(Ini, L"TabFolder2", L"FullPIDL0", Text);
    // Entry 1 has neither a PIDL nor a path; entry 2 is a path alone, the only "Active".
    Ini.WriteString(L"TabFolder2", L"Path2", L"ftp://me@example.net:21/pub");
    Ini.WriteBool(L"TabFolder2", L"Active2", false);
    Ini.WriteBool(L"TabFolder2", L"Active0", true);
    Ini.UpdateFile();
  }
  TMemIniFile Check(File);
  EXPECT_EQ(Check.ReadString(L"TabFolder2", L"FullPIDL0-1", L"").size(), 1024u);
  EXPECT_EQ(Check.ReadString(L"TabFolder2", L"FullPIDL0-2", L"").size(), 1024u);
  EXPECT_EQ(Check.ReadString(L"TabFolder2", L"FullPIDL0-3", L"").size(), Text.size() - 2048);

  TSpTBXTabSet* Set = new TSpTBXTabSet(Host.get());
  Set->SetParent(Host.get());
  {
    TTabFolder T(Set);
    T.LoadFromIni(File, L"TabFolder2");
    ASSERT_EQ(T.Count(), 2);
    EXPECT_TRUE(ILIsEqual(T.Items(0)->FullPIDL.get(), P));
    EXPECT_EQ(T.Items(1)->FullPIDL.get(), nullptr);
    EXPECT_EQ(T.Items(1)->DisplayName, L"ftp://me@example.net:21");
    EXPECT_EQ(T.CurrentUsedByClient(), 0);
    // Saved again: the long PIDL in pieces, the address as a path.
    T.SaveToIni(File, L"TabFolder3");
  }
  TMemIniFile Again(File);
  EXPECT_EQ(ReadPIDLTextChunks(Again, L"TabFolder3", L"FullPIDL0"), Text);
  EXPECT_EQ(Again.ReadString(L"TabFolder3", L"Path1", L""), L"ftp://me@example.net:21/pub");
  EXPECT_FALSE(Again.ValueExists(L"TabFolder3", L"FullPIDL1-1"));
  EXPECT_EQ(Again.ReadString(L"TabFolder3", L"ViewStyle1", L""), L"3");
  FreePIDL(P);
}

// ---------------------------------------------------------------------------------------------
// List commands

TEST_F(PanelCommandsTest, SelectionByMaskInversionAndFilter) {
  TFilterAttributes F;
  F.CurFilterFN = L"*.txt";
  F.bFilterOnFN = true;
  L->ResetSelFilter(F);
  L->SelectByFilter(L);
  EXPECT_EQ(Selected(L), (std::vector<std::wstring>{L"one.txt", L"two.txt"}));
  L->Inverserlaselection(L);
  EXPECT_EQ(Selected(L), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma", L"a&b", L"four.doc", L"three.doc"}));
  L->DeselectAll(L);
  L->SelectAll(L, false);
  EXPECT_EQ(Selected(L), (std::vector<std::wstring>{L"four.doc", L"one.txt", L"three.doc", L"two.txt"}));
  L->DeselectAll(L);

  // Masks that filter nothing switch the name rule off.
  struct Case {
    const wchar_t* Mask;
    bool Attr;
    bool Filtered;
  } Cases[] = {{L"*", false, false},   {L"*.*", false, false}, {L"", false, false},
               {L" * ", false, false}, {L"*.*", true, true},   {L"*.txt", false, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::string(C.Mask, C.Mask + wcslen(C.Mask)));
    TFilterAttributes G;
    G.CurFilterFN = C.Mask;
    G.bFilterOnFN = true;
    G.bFilterOnAttr = C.Attr;
    L->ResetFilter(G);
    EXPECT_EQ(L->DirIsFiltered, C.Filtered);
    EXPECT_EQ(L->MyFrmLVControler->FilterAttrs().bFilterOnFN, std::wstring(C.Mask) == L"*.txt");
  }
  // A list filter shows only what matches once the folder is read again.
  L->tbToolRefreshClick(L, true);
  EXPECT_GE(IndexOf(L, L"one.txt"), 0);
  EXPECT_LT(IndexOf(L, L"three.doc"), 0);
  L->ResetFilter(TFilterAttributes{});
  PumpUntil([&] { return GetTickCount() - L->LastRefreshTime >= kRefreshThrottleMs; });
  L->tbToolRefreshClick(L, true);
  EXPECT_GE(IndexOf(L, L"three.doc"), 0);
}

TEST_F(PanelCommandsTest, SortingToggleAndDateColumnsStartNewestFirst) {
  auto* C = L->MyFrmLVControler;
  int DateCol = -1;
  for (int c = 0; c < 10 && DateCol < 0; ++c)
    if (C->ColumnIsDate(c)) DateCol = c;
  ASSERT_GE(DateCol, 0);
  L->SortList(0, true, true);
  L->SortListItems(0);  // the same column reverses
  EXPECT_FALSE(C->SortOrderAsc());
  L->SortListItems(DateCol);
  EXPECT_EQ(C->SortColumn(), DateCol);
  EXPECT_FALSE(C->SortOrderAsc());  // newest first
  EXPECT_EQ(L->columntosort, DateCol);
  L->SortListItems(DateCol);
  EXPECT_TRUE(C->SortOrderAsc());
  // A real click on the name header sorts by name, ascending.
  L->SortListItems(1 == DateCol ? 2 : 1);
  L->frmLVSyncsManager1->OnLVQueryHeaderClick(0, mbLeft, 0, 0, 0);
  EXPECT_EQ(C->SortColumn(), 0);
  EXPECT_TRUE(C->SortOrderAsc());
}

TEST_F(PanelCommandsTest, FolderMenuSortNewAndPasteEntries) {
  auto* C = L->MyFrmLVControler;
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  L->PopupFolderPopup();
  // "Sort by": one entry per visible column, the sort column checked; an entry sorts by it.
  ASSERT_GT(L->Trier1->Count(), 2);
  int Checked = 0, DateEntry = -1;
  for (int i = 0; i < L->Trier1->Count(); ++i) {
    Checked += L->Trier1->Items(i)->Checked();
    if (C->ColumnIsDate(static_cast<int>(L->Trier1->Items(i)->Tag))) DateEntry = i;
  }
  EXPECT_EQ(Checked, 1);
  ASSERT_GE(DateEntry, 0);
  L->Trier1->Items(DateEntry)->Click();
  EXPECT_EQ(C->SortColumn(), static_cast<int>(L->Trier1->Items(DateEntry)->Tag));
  EXPECT_FALSE(C->SortOrderAsc());
  // "New": the three fixed types first; a click asks the owner for that type.
  EXPECT_TRUE(L->Nouveau2->Visible());
  ASSERT_GE(L->Nouveau2->Count(), 3);
  int Asked = 0;
  L->OnQueryShellNew = [&](TObject*, int Tag) { Asked = Tag; };
  L->Nouveau2->Items(1)->Click();
  EXPECT_EQ(Asked, -2);  // a folder
  // "Paste": only with something to paste, and never in search mode.
  EXPECT_FALSE(L->PasteL1->Enabled());
  C->SetItemSelected(IndexOf(L, L"one.txt"), true);
  L->tbClipCopyFileClick(L);
  L->PopupFolderPopup();
  EXPECT_TRUE(L->PasteL1->Enabled());
  L->SearchBusy = [] { return true; };
  L->PopupFolderPopup();
  EXPECT_FALSE(L->PasteL1->Enabled());
  EXPECT_FALSE(L->Actualiser1->Enabled());
  L->SearchBusy = nullptr;
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  // A virtual folder has no "New".
  L->ChangePath(std::uint8_t{2});
  L->PopupFolderPopup();
  EXPECT_FALSE(L->Nouveau2->Visible());
}

TEST_F(PanelCommandsTest, TabBarPositionScrollAndVisibility) {
  L->NewPageClick(L);
  L->ChangePath(Root + L"\\Alpha");
  ASSERT_EQ(L->TabFolder->Count(), 2);
  L->TCFScrollRightExecute(L);  // from the last tab to the first
  Pump();
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 0);
  EXPECT_EQ(L->FPath, Root);
  L->TCFScrollLeftExecute(L);  // from the first to the last
  Pump();
  EXPECT_EQ(L->TCFolderTabs->ActiveTabIndex(), 1);
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  L->SetTabFolderPosition(ttpTop);
  Pump();
  EXPECT_LT(L->SpTBXPnlTabFolder->Top(), L->pnlListViews->Top());
  EXPECT_EQ(L->TCFolderTabs->TabPosition(), ttpTop);
  L->SetTabFolderPosition(ttpBottom);
  Pump();
  EXPECT_GT(L->SpTBXPnlTabFolder->Top(), L->pnlListViews->Top());
  // Hidden, the bar takes no commands.
  L->ShowHideTabFoldersClick(L);
  EXPECT_FALSE(L->SpTBXPnlTabFolder->Visible());
  L->NewPageBackGroundClick(L);
  EXPECT_EQ(L->TabFolder->Count(), 2);
  L->ShowHideTabFoldersClick(L);
  EXPECT_TRUE(L->TabFolder->Visible());
}

TEST_F(PanelCommandsTest, ViewModesMoveTheListDropTarget) {
  std::vector<std::pair<TPropertyChanged, bool>> Events;
  L->OnPropertyChanged = [&](TObject*, TPropertyChanged P, bool V) { Events.push_back({P, V}); };
  for (TLVViewMode M : {vmThumbs, vmList, vmIcon, vmReportLarge, vmReport}) {
    SCOPED_TRACE(static_cast<int>(M));
    L->SetViewMode(M);
    Pump();
    bool Idle = true;
    L->OnIdle(L, Idle);
    EXPECT_EQ(L->ViewMode(), M);
    EXPECT_EQ(L->FViewStyleWithThumb, M == vmThumbs || M == vmReportLarge);
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back(), std::make_pair(pcViewStyleWithThumb, L->FViewStyleWithThumb));
    EXPECT_EQ(L->DropFileTarget1->Target(), L->frmLVSyncsManager1->CurrentListView()->HandleValue());
  }
}

TEST_F(PanelCommandsTest, KeysInsertSpaceAndFocusSelection) {
  auto* C = L->MyFrmLVControler;
  const int Last = static_cast<int>(C->Count()) - 1;
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  // Insert toggles and steps down; on the last item it stays there.
  Focus(L, C->ItemDisplayName(Last - 1));
  PressKey(VK_INSERT);
  PressKey(VK_INSERT);
  Pump();
  EXPECT_TRUE(C->GetItemSelected(Last - 1));
  EXPECT_TRUE(C->GetItemSelected(Last));
  EXPECT_EQ(C->GetFocusedItemIndex(), Last);
  PressKey(VK_INSERT);
  Pump();
  EXPECT_FALSE(C->GetItemSelected(Last));
  EXPECT_EQ(C->GetFocusedItemIndex(), Last);
  // Alt+Insert steps up and stays on the first item.
  L->DeselectAll(L);
  Focus(L, C->ItemDisplayName(0));
  WORD K = VK_INSERT;
  L->frmLVSyncsManager1->OnLVQueryKeyDown(K, ssAlt);
  EXPECT_EQ(C->GetFocusedItemIndex(), 0);
  // Space on a file toggles its selection.
  Focus(L, L"one.txt");
  PressKey(VK_SPACE);
  Pump();
  EXPECT_TRUE(C->GetItemSelected(IndexOf(L, L"one.txt")));
  // Shift with a focus change selects the range; Ctrl the two items.
  L->DeselectAll(L);
  Focus(L, L"Alpha");
  {
    THeldKeys Shift({VK_SHIFT});
    L->frmLVSyncsManager1->OnLVFocusChanged(nullptr, IndexOf(L, L"Alpha"), IndexOf(L, L"Gamma"));
  }
  EXPECT_EQ(Selected(L), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
  L->DeselectAll(L);
  {
    THeldKeys Ctrl({VK_CONTROL});
    L->frmLVSyncsManager1->OnLVFocusChanged(nullptr, IndexOf(L, L"Alpha"), IndexOf(L, L"Gamma"));
  }
  EXPECT_EQ(Selected(L), (std::vector<std::wstring>{L"Alpha", L"Gamma"}));
}

TEST_F(PanelCommandsTest, RenameInPlaceAppliesCaseChangesAndRefusesDotDot) {
  auto* C = L->MyFrmLVControler;
  Focus(L, L"one.txt");
  L->RenameFocused();
  EXPECT_TRUE(L->frmLVSyncsManager1->IsEditing());
  std::wstring Same = C->ItemDisplayNameForRenaming(IndexOf(L, L"one.txt"));
  L->OnQueryEdited(IndexOf(L, L"one.txt"), Same);
  EXPECT_FALSE(L->frmLVSyncsManager1->IsEditing());
  // A change of letter case alone is a rename (whether the file system takes it is its own
  // affair); a new name is applied, refreshed and focused.
  int Renames = 0;
  L->OnPropertyChanged = [&](TObject*, TPropertyChanged P, bool) { Renames += P == pcBeforeRename; };
  L->RenameFocused();
  std::wstring Upper = L"ONE.txt";
  L->OnQueryEdited(IndexOf(L, L"one.txt"), Upper);
  EXPECT_EQ(Renames, 1);
  L->frmLVSyncsManager1->EditStop();
  const int Now = IndexOf(L, L"one.txt") >= 0 ? IndexOf(L, L"one.txt") : IndexOf(L, L"ONE.txt");
  ASSERT_GE(Now, 0);
  Focus(L, C->ItemDisplayName(Now));
  L->RenameFocused();
  std::wstring Uno = L"uno.txt";
  L->OnQueryEdited(Now, Uno);
  EXPECT_EQ(Renames, 2);
  EXPECT_TRUE(FileExists(Root + L"\\uno.txt"));
  EXPECT_FALSE(L->frmLVSyncsManager1->IsEditing());
  EXPECT_EQ(Focused(L), L"uno.txt");
  // ".." only beeps.
  L->ChangePath(Root + L"\\Alpha");
  Focus(L, L"..");
  ASSERT_TRUE(C->ItemIsUpDirDotDot(C->GetFocusedItemIndex()));
  L->RenameFocused();
  EXPECT_FALSE(L->frmLVSyncsManager1->IsEditing());
  // The menu's rename command starts the editor once the menu is over.
  Focus(L, L"Deep");
  L->OnShellCtxtMenuReturned(0x7003, L"");
  Pump();
  EXPECT_TRUE(L->frmLVSyncsManager1->IsEditing());
  L->frmLVSyncsManager1->EditStop();
}

TEST_F(PanelCommandsTest, ContextMenuDeleteActsOnTheSelectionNeverOnTheFolder) {
  auto* C = L->MyFrmLVControler;
  PerformDeletes = true;
  std::vector<TPropertyChanged> Events;
  L->OnPropertyChanged = [&](TObject*, TPropertyChanged P, bool) { Events.push_back(P); };
  C->SetItemSelected(IndexOf(L, L"two.txt"), true);
  C->SetItemSelected(IndexOf(L, L"Gamma"), true);
  Focus(L, L"one.txt");
  L->OnShellCtxtMenuReturned(0x7005, L"");
  Pump();
  ASSERT_EQ(Ops.size(), 1u);
  EXPECT_EQ(Ops[0].Op, opRecycle);
  EXPECT_EQ(Ops[0].Sources, (std::vector<std::wstring>{Root + L"\\Gamma", Root + L"\\two.txt"}));
  EXPECT_NE(std::find(Events.begin(), Events.end(), pcBeforeDelete), Events.end());
  // Carried out: the selection is gone, the folder and its other items stay.
  EXPECT_FALSE(FileExists(Root + L"\\two.txt"));
  EXPECT_FALSE(DirectoryExists(Root + L"\\Gamma"));
  EXPECT_TRUE(DirectoryExists(Root));
  for (const wchar_t* N : {L"one.txt", L"three.doc", L"four.doc"}) EXPECT_TRUE(FileExists(Root + L"\\" + N)) << N;
  EXPECT_TRUE(DirectoryExists(Root + L"\\Alpha"));
  // Shift held: delete instead of recycle; nothing selected: the focused item alone.
  L->DeselectAll(L);
  Focus(L, L"four.doc");
  {
    THeldKeys Shift({VK_SHIFT});
    L->OnShellCtxtMenuReturned(0x7005, L"");
  }
  Pump();
  ASSERT_EQ(Ops.size(), 2u);
  EXPECT_EQ(Ops[1].Op, opKill);
  EXPECT_EQ(Ops[1].Sources, (std::vector<std::wstring>{Root + L"\\four.doc"}));
  EXPECT_FALSE(FileExists(Root + L"\\four.doc"));
  EXPECT_TRUE(FileExists(Root + L"\\one.txt"));
  // ".." focused and nothing selected: nothing is deleted, the user is told.
  L->ChangePath(Root + L"\\Alpha");
  Focus(L, L"..");
  L->OnShellCtxtMenuReturned(0x7005, L"");
  Pump();
  EXPECT_EQ(Ops.size(), 2u);
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(DirectoryExists(Root + L"\\Alpha\\Deep"));
  EXPECT_TRUE(DirectoryExists(Root + L"\\Alpha"));
  // A folder's own menu (a crumb's) deletes that folder.
  L->FCrumbMenuPIDL.reset(PathToPIDL(nullptr, Root + L"\\Alpha\\Deep"));
  L->FContextMenuReturnsForParentFolder = true;
  L->OnShellCtxtMenuReturned(0x7005, L"");
  Pump();
  ASSERT_EQ(Ops.size(), 3u);
  EXPECT_EQ(Ops[2].Sources, (std::vector<std::wstring>{Root + L"\\Alpha\\Deep"}));
  EXPECT_EQ(Ops[2].Target, Root + L"\\Alpha");
  EXPECT_FALSE(DirectoryExists(Root + L"\\Alpha\\Deep"));
  EXPECT_TRUE(DirectoryExists(Root + L"\\Alpha"));
  EXPECT_FALSE(L->FContextMenuReturnsForParentFolder);
  EXPECT_EQ(L->FCrumbMenuPIDL.get(), nullptr);
}

TEST_F(PanelCommandsTest, OtherMenuCommandsAndTheListPopupRules) {
  auto* C = L->MyFrmLVControler;
  Focus(L, L"Alpha");
  std::vector<std::wstring> Searched, Favs;
  L->OnQuerySearch = [&](TObject*, TStringList& S) { Searched.push_back(S[0]); };
  L->OnQueryAddToFavorites = [&](TObject*, PItemIDList P, const std::wstring&) { Favs.push_back(ParsingName(P)); };
  int NewItem = 0;
  L->OnQueryShellNew = [&](TObject*, int I) { NewItem = I; };
  L->OnShellCtxtMenuReturned(0x7004, L"");
  L->OnShellCtxtMenuReturned(0x7001, L"");
  L->OnShellCtxtMenuReturned(0x7002, GetLangConstant(L"QZListCreateItem"));
  Pump();
  EXPECT_EQ(Searched, (std::vector<std::wstring>{Root + L"\\Alpha"}));
  EXPECT_EQ(Favs, (std::vector<std::wstring>{Root + L"\\Alpha"}));
  EXPECT_EQ(NewItem, -2);
  // "View with": on a folder it opens the folder.
  L->OnShellCtxtMenuReturned(0x7000, L"");
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  L->GoUpDir();

  // The list popup: Ctrl toggles without a menu; otherwise the menu comes, for the folder on
  // free space.
  std::vector<bool> Menus;
  L->ShowContextMenu = [&](POINT, bool ForParent) {
    Menus.push_back(ForParent);
    return 0;
  };
  const int I = IndexOf(L, L"two.txt");
  Focus(L, L"two.txt");
  {
    THeldKeys Ctrl({VK_CONTROL});
    L->frmLVSyncsManager1->OnLVContextPopup(I, POINT{10, 10});
  }
  EXPECT_TRUE(C->GetItemSelected(I));
  EXPECT_TRUE(Menus.empty());
  L->frmLVSyncsManager1->OnLVContextPopup(I, POINT{10, 10});
  L->frmLVSyncsManager1->OnLVContextPopup(-1, POINT{10, 10});
  EXPECT_EQ(Menus, (std::vector<bool>{false, true}));

  // A right-button drag from item 3 to item 6 selects 3..6 and shows no menu at release.
  L->DeselectAll(L);
  Menus.clear();
  auto* V = L->frmLVSyncsManager1;
  auto Mid = [&](int Row) {
    RECT Rc = V->GetLabelRect(Row);
    return POINT{Rc.left + 3, (Rc.top + Rc.bottom) / 2};
  };
  POINT P3 = Mid(3), P6 = Mid(6);
  V->OnLVQueryMouseDown(mbRight, ssRight, P3.x, P3.y);
  V->OnLVQueryMouseMove(ssRight, Mid(4).x, Mid(4).y);
  V->OnLVQueryMouseMove(ssRight, P6.x, P6.y);
  V->OnLVContextPopup(6, POINT{P6.x, P6.y});
  EXPECT_TRUE(Menus.empty());
  for (int Row = 0; Row < C->Count(); ++Row) EXPECT_EQ(C->GetItemSelected(Row), Row >= 3 && Row <= 6) << Row;
}

TEST_F(PanelCommandsTest, QueriesOfSelectedAndFocusedPaths) {
  auto* C = L->MyFrmLVControler;
  C->SetItemSelected(IndexOf(L, L"two.txt"), true);
  C->SetItemSelected(IndexOf(L, L"Beta"), true);
  auto List = L->QuerySelectedFilePathList(false, true, true);
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ((*List)[0], Root + L"\\Beta");  // list order: folders first
  EXPECT_EQ((*List)[1], Root + L"\\two.txt");
  EXPECT_EQ(List->Objects(1), C->GetItemFSItem(IndexOf(L, L"two.txt")));
  auto Names = L->QuerySelectedFileNameList(false, false);
  EXPECT_EQ((*Names)[1], L"two.txt");
  auto Dirs = L->QuerySelectedFileDirList(false, false);
  EXPECT_EQ((*Dirs)[0], Root);
  Focus(L, L"three.doc");
  EXPECT_EQ(L->QueryFocusedFilePath(false), Root + L"\\three.doc");
  EXPECT_EQ(L->QueryFocusedFileName(false), L"three.doc");
  EXPECT_EQ(L->QueryFocusedFileDir(false), Root);
  // Only ".." selected and focused: nothing.
  L->ChangePath(Root + L"\\Alpha");
  Focus(L, L"..");
  C->SetItemSelected(C->GetFocusedItemIndex(), true);
  EXPECT_EQ(L->QuerySelectedFilePathList(false, true, false)->Count(), 0);
}

TEST_F(PanelCommandsTest, ClipboardCopyAndPasteBetweenFolders) {
  auto* C = L->MyFrmLVControler;
  C->SetItemSelected(IndexOf(L, L"one.txt"), true);
  C->SetItemSelected(IndexOf(L, L"three.doc"), true);
  L->tbClipCopyFileClick(L);
  EXPECT_TRUE(TDropComboTarget::CanPasteFromClipboard());
  R->WatchCanRefresh = false;
  R->tbClipPasteFileClick(R);
  EXPECT_TRUE(R->WatchCanRefresh);
  EXPECT_TRUE(
      PumpUntil([&] { return FileExists(Root + L"\\Beta\\one.txt") && FileExists(Root + L"\\Beta\\three.doc"); }));
  EXPECT_TRUE(FileExists(Root + L"\\one.txt"));  // a copy leaves the source
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(TDropComboTarget::CanPasteFromClipboard());
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

TEST_F(PanelCommandsTest, DropsOnTheListStartTheOperationTheKeysAsk) {
  TPIDLDataObject* Data = ShellItemsData(Root, {L"one.txt", L"two.txt"});
  // On the empty part of the right panel's list (its folder Beta), Ctrl held: a copy.
  TWinControl* List = R->frmLVSyncsManager1->CurrentListView();
  POINT Free = List->ClientToScreen(POINT{List->ClientWidth() / 2, List->ClientHeight() - 5});
  const DWORD All = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  DWORD E = DropOn(R->DropFileTarget1.get(), Data, Free, MK_LBUTTON | MK_CONTROL, All);
  EXPECT_EQ(E, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(Ops.size(), 1u);
  EXPECT_EQ(Ops[0].Op, opCopy);
  EXPECT_EQ(Ops[0].Target, Root + L"\\Beta");
  EXPECT_EQ(Ops[0].Sources, (std::vector<std::wstring>{Root + L"\\one.txt", Root + L"\\two.txt"}));
  // Ctrl+Shift: a link.
  DropOn(R->DropFileTarget1.get(), Data, Free, MK_LBUTTON | MK_SHIFT | MK_CONTROL, All);
  ASSERT_EQ(Ops.size(), 2u);
  EXPECT_EQ(Ops[1].Op, opLink);
  // Onto a folder row of the left panel: into that folder.
  RECT Row = L->frmLVSyncsManager1->GetLabelRect(IndexOf(L, L"Gamma"));
  TWinControl* LL = L->frmLVSyncsManager1->CurrentListView();
  POINT OnGamma = LL->ClientToScreen(POINT{Row.left + 3, (Row.top + Row.bottom) / 2});
  TPIDLDataObject* FromBeta = ShellItemsData(Root + L"\\Beta", {L"b1.txt"});
  DropOn(L->DropFileTarget1.get(), FromBeta, OnGamma, MK_LBUTTON | MK_SHIFT, All);
  ASSERT_EQ(Ops.size(), 3u);
  EXPECT_NE(Ops[2].Op, opNone);  // a move where the shell grants it (Wine's grants a copy)
  EXPECT_EQ(Ops[2].Target, Root + L"\\Gamma");
  EXPECT_EQ(Ops[2].Sources, (std::vector<std::wstring>{Root + L"\\Beta\\b1.txt"}));
  FromBeta->Release();
  Data->Release();
  // A drop of the program's own drag runs in the background.
  EXPECT_FALSE(Ops[2].Background);
}

TEST_F(PanelCommandsTest, DropsOnCrumbs) {
  L->ChangePath(Root + L"\\Alpha\\Deep");
  Pump();
  const DWORD All = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  // Items of Root onto Root's own crumb: no effect.
  POINT RootCrumb = CrumbPoint(L, Root);
  ASSERT_NE(RootCrumb.x, -1);
  SetCursorPos(RootCrumb.x, RootCrumb.y);
  TPIDLDataObject* Data = ShellItemsData(Root, {L"one.txt"});
  DWORD Over = 0;
  DropOn(L->DropEditPathTarget.get(), Data, RootCrumb, MK_LBUTTON, All, &Over);
  EXPECT_EQ(Over, 0u);
  EXPECT_TRUE(Ops.empty());
  // Onto the crumb of Alpha: into Alpha.
  POINT AlphaCrumb = CrumbPoint(L, Root + L"\\Alpha");
  ASSERT_NE(AlphaCrumb.x, -1);
  SetCursorPos(AlphaCrumb.x, AlphaCrumb.y);
  DropOn(L->DropEditPathTarget.get(), Data, AlphaCrumb, MK_LBUTTON | MK_CONTROL, All, &Over);
  EXPECT_EQ(Over, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(Ops.size(), 1u);
  EXPECT_EQ(Ops[0].Op, opCopy);
  EXPECT_EQ(Ops[0].Target, Root + L"\\Alpha");
  // The free area of the bar: into the panel's folder.
  TWinControl* Bar = L->QZCrumbBar1;
  POINT Free = Bar->ClientToScreen(POINT{Bar->ClientWidth() - 40, Bar->ClientHeight() / 2});
  SetCursorPos(Free.x, Free.y);
  DropOn(L->DropEditPathTarget.get(), Data, Free, MK_LBUTTON | MK_CONTROL, All);
  ASSERT_EQ(Ops.size(), 2u);
  EXPECT_EQ(Ops[1].Target, Root + L"\\Alpha\\Deep");
  Data->Release();
  // A URL onto the crumb of Alpha is saved there as a shortcut file.
  auto* Url = new TPIDLDataObject();
  const std::wstring U = L"https://example.org/page";
  Url->SetGlobal(CF_URLW(), U.c_str(), (U.size() + 1) * sizeof(wchar_t));
  SetCursorPos(AlphaCrumb.x, AlphaCrumb.y);
  DropOn(L->DropEditPathTarget.get(), Url, AlphaCrumb, MK_LBUTTON, DROPEFFECT_COPY);
  Url->Release();
  auto Files = ListFolder(Root + L"\\Alpha", L"*.url", 0, nullptr, nullptr, false, true, true);
  ASSERT_TRUE(Files);
  EXPECT_EQ(Files->Count(), 1);
}

TEST_F(PanelCommandsTest, DropsOnTheTabBar) {
  TTabFolder* T = L->TabFolder.get();
  TSpTBXTabSet* Tabs = L->TCFolderTabs;
  const DWORD All = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  POINT Free = Tabs->ClientToScreen(POINT{Tabs->ClientWidth() - 10, 8});
  // A folder on the free area: a background tab on it.
  TPIDLDataObject* Folder = ShellItemsData(Root, {L"Gamma"});
  DWORD Over = 0;
  DWORD E = DropOn(L->TabFolderDropPIDLTarget.get(), Folder, Free, MK_LBUTTON, All, &Over);
  EXPECT_EQ(Over, static_cast<DWORD>(DROPEFFECT_LINK));
  EXPECT_EQ(E, static_cast<DWORD>(DROPEFFECT_LINK));
  ASSERT_EQ(T->Count(), 2);
  EXPECT_EQ(TabPath(L, 1), Root + L"\\Gamma");
  EXPECT_EQ(Tabs->ActiveTabIndex(), 0);
  EXPECT_EQ(L->FPath, Root);
  Folder->Release();
  // A file there does nothing.
  TPIDLDataObject* File = ShellItemsData(Root, {L"one.txt"});
  E = DropOn(L->TabFolderDropPIDLTarget.get(), File, Free, MK_LBUTTON, All, &Over);
  EXPECT_EQ(Over, 0u);
  EXPECT_EQ(E, 0u);
  EXPECT_EQ(T->Count(), 2);
  // Items on a tab go into its folder.
  RECT Tab1 = Tabs->TabRect(1);
  POINT OnTab = Tabs->ClientToScreen(POINT{Tab1.left + 8, (Tab1.top + Tab1.bottom) / 2});
  DropOn(L->TabFolderDropPIDLTarget.get(), File, OnTab, MK_LBUTTON | MK_CONTROL, All);
  ASSERT_EQ(Ops.size(), 1u);
  EXPECT_EQ(Ops[0].Op, opCopy);
  EXPECT_EQ(Ops[0].Target, Root + L"\\Gamma");
  EXPECT_EQ(Ops[0].Sources, (std::vector<std::wstring>{Root + L"\\one.txt"}));
  File->Release();
  // Plain text alone on a tab does nothing.
  auto* Text = new TPIDLDataObject();
  Text->SetText(L"just words");
  E = DropOn(L->TabFolderDropPIDLTarget.get(), Text, OnTab, MK_LBUTTON, All);
  EXPECT_EQ(E, 0u);
  Text->Release();
  EXPECT_EQ(Ops.size(), 1u);
  auto Written = ListFolder(Root + L"\\Gamma", L"*", 0, nullptr, nullptr, false, true, true);
  EXPECT_TRUE(!Written || Written->Count() == 0);
}

TEST_F(PanelCommandsTest, ADragRestingOnAPaneButtonOpensThePane) {
  TPIDLDataObject* Data = ShellItemsData(Root, {L"one.txt"});
  TDropComboTarget* T = L->TreeSpbDropPIDLTarget.get();
  POINT B = ScreenPoint(L->svTree->Button());
  POINTL P{B.x, B.y};
  DWORD E = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // Entering arms the timer; leaving before it fires leaves the pane closed.
  T->DragEnter(Data, MK_LBUTTON, P, &E);
  EXPECT_EQ(L->svTree->Button()->Tag, 1);
  EXPECT_EQ(E, static_cast<DWORD>(DROPEFFECT_COPY | DROPEFFECT_MOVE));  // left as the source proposed
  T->DragLeave();
  EXPECT_EQ(L->svTree->Button()->Tag, 0);
  EXPECT_FALSE(KillTimer(L->Handle(), PanelTreeHoverTimerId));  // the timer is gone
  EXPECT_FALSE(L->svTree->Opened());
  // Resting until the timer fires opens the pane; the button then takes nothing.
  E = DROPEFFECT_COPY;
  T->DragEnter(Data, MK_LBUTTON, P, &E);
  E = DROPEFFECT_COPY;
  T->DragOver(MK_LBUTTON, P, &E);
  EXPECT_EQ(E, static_cast<DWORD>(DROPEFFECT_COPY));  // marked: copy while it waits
  SendMessageW(L->Handle(), WM_TIMER, PanelTreeHoverTimerId, 0);
  Pump();
  EXPECT_TRUE(L->svTree->Opened());
  EXPECT_EQ(L->svTree->Button()->Tag, 0);
  E = DROPEFFECT_COPY;
  T->DragOver(MK_LBUTTON, P, &E);
  EXPECT_EQ(E, 0u);
  T->DragLeave();
  // The drive button the same, with its own timer.
  TDropComboTarget* D = L->DrivesSpbDropPIDLTarget.get();
  POINT DB = ScreenPoint(L->svDrives->Button());
  POINTL DP{DB.x, DB.y};
  E = DROPEFFECT_COPY;
  D->DragEnter(Data, MK_LBUTTON, DP, &E);
  SendMessageW(L->Handle(), WM_TIMER, PanelDrivesHoverTimerId, 0);
  Pump();
  EXPECT_TRUE(L->svDrives->Opened());
  D->DragLeave();
  Data->Release();
}

TEST_F(PanelCommandsTest, TheTreeAndTheDriveBarDropThroughThePanel) {
  PItemIDList One = PathToPIDL(nullptr, Root + L"\\one.txt");
  TIDListArray Items{One};
  L->frmShellTree1->OnDropItems(PathToPIDL(nullptr, Root + L"\\Gamma"), Items, DROPEFFECT_MOVE);
  L->FrmPanelDrive1->OnDropItems(PathToPIDL(nullptr, Root + L"\\Beta"), Items, DROPEFFECT_LINK);
  ASSERT_EQ(Ops.size(), 2u);
  EXPECT_EQ(Ops[0].Op, opMoveRename);
  EXPECT_EQ(Ops[0].Target, Root + L"\\Gamma");
  EXPECT_EQ(Ops[0].Sources, (std::vector<std::wstring>{Root + L"\\one.txt"}));
  EXPECT_EQ(Ops[1].Op, opLink);
  EXPECT_EQ(Ops[1].Target, Root + L"\\Beta");
  // The program's own drag (both panels told by the owner) runs in the background.
  L->DragDropFromThisApp = true;
  L->frmShellTree1->OnDropItems(PathToPIDL(nullptr, Root + L"\\Gamma"), Items, DROPEFFECT_COPY);
  ASSERT_EQ(Ops.size(), 3u);
  EXPECT_TRUE(Ops[2].Background);
  FreePIDL(One);
  // Data without shell items from the tree goes into the node's folder as a file.
  auto* Url = new TPIDLDataObject();
  const std::wstring U = L"https://example.org/x";
  Url->SetGlobal(CF_URLW(), U.c_str(), (U.size() + 1) * sizeof(wchar_t));
  L->frmShellTree1->OnDropDataNoPIDL(Url, PathToPIDL(nullptr, Root + L"\\Gamma"));
  Url->Release();
  auto Files = ListFolder(Root + L"\\Gamma", L"*.url", 0, nullptr, nullptr, false, true, true);
  ASSERT_TRUE(Files);
  EXPECT_EQ(Files->Count(), 1);
}

}  // namespace

namespace {

// Holds a key down for real (the drag loop reads the keyboard itself) while it lives.
class TPressedKey {
 public:
  explicit TPressedKey(WORD Key) : FKey(Key) { Send(0); }
  ~TPressedKey() { Send(KEYEVENTF_KEYUP); }

 private:
  void Send(DWORD Flags) {
    INPUT In{};
    In.type = INPUT_KEYBOARD;
    In.ki.wVk = FKey;
    In.ki.dwFlags = Flags;
    SendInput(1, &In, sizeof(In));
  }
  WORD FKey;
};

TEST_F(PanelCommandsTest, ADragOutOfTheListDropsOnTheOtherPanel) {
  auto* C = L->MyFrmLVControler;
  const int One = IndexOf(L, L"one.txt");
  C->SetItemSelected(One, true);
  std::vector<TPropertyChanged> Events;
  // The owner marks both panels while a drag of the program runs.
  L->OnPropertyChanged = [&](TObject*, TPropertyChanged P, bool) {
    Events.push_back(P);
    if (P == pcBeginDrag) L->DragDropFromThisApp = R->DragDropFromThisApp = true;
    if (P == pcEndDrag) L->DragDropFromThisApp = R->DragDropFromThisApp = false;
  };
  bool Idle = true;
  R->OnIdle(R, Idle);
  TWinControl* RList = R->frmLVSyncsManager1->CurrentListView();
  ASSERT_EQ(R->DropFileTarget1->Target(), RList->HandleValue());
  // The pointer rests over the right panel's free area; the button is not held, so the drag
  // drops at once where the pointer is.
  POINT Over = RList->ClientToScreen(POINT{RList->ClientWidth() / 2, RList->ClientHeight() - 10});
  SetCursorPos(Over.x, Over.y);
  Pump();
  auto* V = L->frmLVSyncsManager1;
  RECT Row = V->GetLabelRect(One);
  const int X = Row.left + 3, Y = (Row.top + Row.bottom) / 2;
  {
    TPressedKey Ctrl(VK_CONTROL);
    V->OnLVQueryMouseDown(mbLeft, ssLeft, X, Y);
    V->OnLVQueryMouseMove(ssLeft, X + 3 * GetSystemMetrics(SM_CXDRAG), Y);
  }
  Pump();
  EXPECT_NE(std::find(Events.begin(), Events.end(), pcBeginDrag), Events.end());
  EXPECT_NE(std::find(Events.begin(), Events.end(), pcEndDrag), Events.end());
  ASSERT_EQ(Ops.size(), 1u);
  EXPECT_EQ(Ops[0].Op, opCopy);
  EXPECT_EQ(Ops[0].Target, Root + L"\\Beta");
  EXPECT_EQ(Ops[0].Sources, (std::vector<std::wstring>{Root + L"\\one.txt"}));
  EXPECT_TRUE(Ops[0].Background);  // the program's own drag runs in the background
  EXPECT_FALSE(L->DragDropFromThisApp);
}

}  // namespace
