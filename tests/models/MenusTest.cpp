// Shell context menus under Wine: the menu built over real files (the program's entries on top,
// intercepted verbs handed back, other commands run by the shell), the real popup closed by key
// input, items of different folders, the manager's calling order, the helper's requests, the
// real 64-bit helper program over its pipe, and the clipboard verbs between two models. Also the
// pipe's own message format.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ModelFakes.h"
#include "ShellTestFiles.h"
#include "common/CountingDesktop.h"
#include "common/TestPaths.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellcmds/ContextMenu.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/shellcmds/uShellCtxtMenuManager.h"
#include "platform/pipeipc/PipeIPC.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "tests/common/TempDir.h"

using qztest::FakeView;
using qztest::TempDir;
using qztest::WriteText;

namespace {

bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct PIDL {
  PItemIDList P;
  explicit PIDL(const std::wstring& Path) : P(PathToPIDL(nullptr, Path)) {}
  ~PIDL() { ILFree(P); }
};

// The texts of a menu's entries ("-" for a separator), without the "&" marks.
std::vector<std::wstring> MenuTexts(HMENU Menu) {
  std::vector<std::wstring> R;
  for (int i = 0; i < GetMenuItemCount(Menu); ++i) {
    wchar_t Buf[256]{};
    MENUITEMINFOW MI{};
    MI.cbSize = sizeof(MI);
    MI.fMask = MIIM_FTYPE | MIIM_STRING;
    MI.dwTypeData = Buf;
    MI.cch = 255;
    GetMenuItemInfoW(Menu, static_cast<UINT>(i), TRUE, &MI);
    std::wstring T;
    for (wchar_t* C = Buf; *C; ++C)
      if (*C != L'&') T += *C;
    R.push_back((MI.fType & MFT_SEPARATOR) ? L"-" : T);
  }
  return R;
}

// The id of the entry whose text is Text; 0 when none.
UINT IdOf(HMENU Menu, const std::wstring& Text) {
  std::vector<std::wstring> T = MenuTexts(Menu);
  for (size_t i = 0; i < T.size(); ++i)
    if (T[i] == Text) return GetMenuItemID(Menu, static_cast<int>(i));
  return 0;
}

// A tracker that records the menu and chooses the entry named Choice (none when empty).
struct ChoosingTracker {
  std::wstring Choice;
  std::vector<std::wstring> Seen;
  int Calls = 0;
  TContextMenuTracker Saved = ContextMenuTrack;
  ChoosingTracker() {
    ContextMenuTrack = [this](HMENU Menu, int, int, HWND Owner) -> UINT {
      ++Calls;
      EXPECT_TRUE(IsWindow(Owner));
      Seen = MenuTexts(Menu);
      return Choice.empty() ? 0 : IdOf(Menu, Choice);
    };
  }
  ~ChoosingTracker() { ContextMenuTrack = Saved; }
};

// The visible popup-menu windows of a process.
std::vector<HWND> MenuWindows(DWORD Pid) {
  struct Ctx {
    DWORD Pid;
    std::vector<HWND> Found;
  } C{Pid, {}};
  EnumWindows(
      [](HWND W, LPARAM L) -> BOOL {
        auto* C = reinterpret_cast<Ctx*>(L);
        wchar_t Class[32]{};
        GetClassNameW(W, Class, 32);
        DWORD P = 0;
        GetWindowThreadProcessId(W, &P);
        if (P == C->Pid && wcscmp(Class, L"#32768") == 0 && IsWindowVisible(W)) C->Found.push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&C));
  return C.Found;
}

// Waits (on another thread) until process Pid shows a popup menu, then sends it Keys as a user
// would type them. Joined by the destructor.
class MenuKeys {
 public:
  MenuKeys(DWORD Pid, std::vector<WORD> Keys) {
    FThread = std::thread([this, Pid, Keys] {
      const auto Start = std::chrono::steady_clock::now();
      while (!FStop && std::chrono::steady_clock::now() - Start < std::chrono::milliseconds(qzui_test::kPatienceMs)) {
        std::vector<HWND> W = MenuWindows(Pid);
        if (!W.empty()) {
          if (!Shot.empty()) qzui_test::SaveScreenshot(W[0], Shot);
          for (WORD K : Keys) PostMessageW(W[0], WM_KEYDOWN, K, 0);
          Sent = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~MenuKeys() { Finish(); }
  // Stops the watch (if the menu never showed) and joins it: true when the keys were sent.
  bool Finish() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    return Sent;
  }
  std::atomic<bool> Sent{false};
  std::wstring Shot;

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Answers Yes to every message box of this process while it lives (the shell's own questions,
// such as its confirmation of a deletion).
class AnswerYes {
 public:
  AnswerYes() {
    FThread = std::thread([this] {
      while (!FStop) {
        std::vector<HWND> Boxes;
        EnumWindows(
            [](HWND W, LPARAM L) -> BOOL {
              wchar_t Class[32]{};
              GetClassNameW(W, Class, 32);
              DWORD P = 0;
              GetWindowThreadProcessId(W, &P);
              if (P == GetCurrentProcessId() && wcscmp(Class, L"#32770") == 0 && IsWindowVisible(W))
                reinterpret_cast<std::vector<HWND>*>(L)->push_back(W);
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&Boxes));
        for (HWND B : Boxes) {
          PostMessageW(B, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
          ++Answered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~AnswerYes() {
    FStop = true;
    FThread.join();
  }
  std::atomic<int> Answered{0};

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

std::wstring ShotPath(const std::wstring& Name) {
  const char* V = std::getenv("QZ_MODELS_SHOTS");
  if (!V || !*V) return {};
  std::wstring Folder = qztest::UnixToWinePath(V);
  CreateDirectoryW(Folder.c_str(), nullptr);
  return Folder + L"\\" + Name;
}

class Menus : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  void SetUp() override {
    WriteText(Dir / L"a.txt", "a");
    WriteText(Dir / L"b.txt", "b");
    CreateDirectoryW((Dir / L"sub").c_str(), nullptr);
    Host = std::make_unique<TForm>(nullptr);
    Host->SetBounds(100, 100, 300, 200);
  }
  void TearDown() override { FreeShellCtxtMenuManager(); }
  TempDir Dir;
  std::unique_ptr<TForm> Host;
};

TEST_F(Menus, TheProgramsEntriesComeFirstAndIntercepedVerbsComeBack) {
  PIDL A(Dir / L"a.txt");
  ASSERT_NE(A.P, nullptr);
  struct Case {
    const wchar_t* Caption0;
    const wchar_t* Caption2;
    bool NoRename;
    const wchar_t* Choice;
    int Expected;
  } Cases[] = {
      {L"", L"", false, L"", cmNothing},
      {L"View", L"", false, L"View", cmStringToAdd0},
      {L"View", L"Hash", false, L"Hash", cmStringToAdd2},
      {L"", L"", false, L"Delete", cmDelete},
      {L"", L"Hash", true, L"", cmNothing},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "choice " << testing::PrintToString(std::wstring(C.Choice)));
    ChoosingTracker T;
    T.Choice = C.Choice;
    TShellContextMenu Menu(nullptr, Host->Handle());
    ASSERT_TRUE(Menu.Init(A.P));
    Menu.ItemStringToAdd0 = C.Caption0;
    Menu.ItemStringToAdd2 = C.Caption2;
    EXPECT_EQ(Menu.Popup(10, 10, C.NoRename), C.Expected);
    ASSERT_EQ(T.Calls, 1);
    SCOPED_TRACE(testing::PrintToString(T.Seen));
    const size_t Captions = (*C.Caption0 ? 1 : 0) + (*C.Caption2 ? 1 : 0);
    ASSERT_GT(T.Seen.size(), Captions + 1);
    if (Captions == 0) {
      EXPECT_NE(T.Seen[0], L"-");  // the shell's entries start at the top, no separator
    } else {
      if (*C.Caption0) {
        EXPECT_EQ(T.Seen[0], C.Caption0);
      }
      EXPECT_EQ(T.Seen[Captions - 1], *C.Caption2 ? C.Caption2 : C.Caption0);
      EXPECT_EQ(T.Seen[Captions], L"-");
    }
    // (Wine's menu never offers "Rename", so whether NoRename removes it shows only on Windows.)
    if (std::find(T.Seen.begin(), T.Seen.end(), L"Rename") != T.Seen.end()) {
      EXPECT_FALSE(C.NoRename);
    }
    EXPECT_TRUE(std::find(T.Seen.begin(), T.Seen.end(), L"Delete") != T.Seen.end());
    EXPECT_TRUE(Exists(Dir / L"a.txt"));  // intercepted verbs are not run
  }
}

// A menu handler that offers only IContextMenu2, with the verbs the menu hands back, one verb it
// runs and an owner-drawn entry; it records what the menu asks of it.
class FakeMenu2 : public IContextMenu2 {
 public:
  static constexpr const char* Verbs[] = {"open", "rename", "find", "delete", "opencontaining", "ownerdraw"};
  UINT Index = 0, Flags = 0;
  std::vector<std::string> Invoked;
  std::vector<UINT> Messages;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Obj) override {
    *Obj = nullptr;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IContextMenu) || IsEqualIID(Iid, IID_IContextMenu2)) {
      *Obj = static_cast<IContextMenu2*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --Refs; }  // on the test's stack
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU Menu, UINT IndexMenu, UINT First, UINT, UINT F) override {
    Index = IndexMenu;
    Flags = F;
    for (UINT i = 0; i < 6; ++i) {
      std::wstring Text(Verbs[i], Verbs[i] + strlen(Verbs[i]));
      InsertMenuW(Menu, IndexMenu + i, MF_BYPOSITION | (i == 5 ? MF_OWNERDRAW : MF_STRING), First + i,
                  i == 5 ? reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(42)) : Text.c_str());
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* Info) override {
    EXPECT_EQ(Info->cbSize, sizeof(CMINVOKECOMMANDINFO));
    Invoked.push_back(IS_INTRESOURCE(Info->lpVerb) ? "#" + std::to_string(LOWORD(Info->lpVerb)) : Info->lpVerb);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR Id, UINT Type, UINT*, CHAR* Name, UINT Max) override {
    if (Type != GCS_VERBA || Id >= 6) return E_INVALIDARG;
    lstrcpynA(Name, Verbs[Id], static_cast<int>(Max));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HandleMenuMsg(UINT Msg, WPARAM, LPARAM L) override {
    Messages.push_back(Msg);
    if (Msg == WM_MEASUREITEM) {
      auto* MI = reinterpret_cast<MEASUREITEMSTRUCT*>(L);
      MI->itemWidth = 60;
      MI->itemHeight = 16;
    }
    return S_OK;
  }

 private:
  ULONG Refs = 1;
};

class MenuOverFake : public TShellContextMenu {
 public:
  using TShellContextMenu::TShellContextMenu;
  FakeMenu2 Fake;

 protected:
  IContextMenu* QueryItemsMenu() override {
    Fake.AddRef();
    return &Fake;
  }
};

TEST_F(Menus, HandedBackVerbsFlagsAndTheOwnerDrawnMessagesOfAVersion2Handler) {
  PIDL A(Dir / L"a.txt");
  struct Case {
    const wchar_t* Choice;
    bool NoRename;
    int Expected;
    const char* Invoked;  // "" when nothing runs
  } Cases[] = {
      {L"rename", false, cmRename, ""},
      {L"find", true, cmFind, ""},
      {L"delete", false, cmDelete, ""},
      {L"opencontaining", false, cmOpenContaining, ""},
      {L"open", false, 1, "#0"},  // run by the handler: its first id, the verb by number
      {L"View", false, cmStringToAdd0, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.Choice)));
    ChoosingTracker T;
    T.Choice = C.Choice;
    MenuOverFake Menu(nullptr, Host->Handle());
    ASSERT_TRUE(Menu.Init(A.P));
    Menu.ItemStringToAdd0 = L"View";
    const int R = Menu.Popup(10, 10, C.NoRename);
    EXPECT_EQ(Menu.ContextMenuVersion(), 2);
    EXPECT_EQ(Menu.Fake.Index, 2u);
    EXPECT_EQ(Menu.Fake.Flags, C.NoRename ? 4u : 0x14u);
    EXPECT_EQ(R, C.Expected);
    if (*C.Invoked) {
      EXPECT_EQ(Menu.Fake.Invoked, std::vector<std::string>{C.Invoked});
    } else {
      EXPECT_TRUE(Menu.Fake.Invoked.empty());
    }
  }
  // Shown for real: the owner-drawn entry is measured and drawn by the handler.
  ASSERT_TRUE(qzui_test::ShowAndWait(*Host));
  MenuOverFake Menu(nullptr, Host->Handle());
  ASSERT_TRUE(Menu.Init(A.P));
  {
    MenuKeys Keys(GetCurrentProcessId(), {VK_ESCAPE});
    POINT P = qzui_test::ScreenPoint(Host.get());
    EXPECT_EQ(Menu.Popup(P.x, P.y, false), cmNothing);
  }
  auto Has = [&](UINT Msg) {
    return std::find(Menu.Fake.Messages.begin(), Menu.Fake.Messages.end(), Msg) != Menu.Fake.Messages.end();
  };
  EXPECT_TRUE(Has(WM_INITMENUPOPUP));
  EXPECT_TRUE(Has(WM_MEASUREITEM));
  // A verb without a menu: the string itself, the menu filled with both flags first.
  MenuOverFake Quiet(nullptr, Host->Handle());
  ASSERT_TRUE(Quiet.Init(A.P));
  EXPECT_TRUE(Quiet.ExecuteCommand(L"delete"));
  EXPECT_EQ(Quiet.Fake.Invoked, std::vector<std::string>{"delete"});
  EXPECT_EQ(Quiet.Fake.Index, 0u);
  EXPECT_EQ(Quiet.Fake.Flags, 0x14u);
}

// The menu of one of the desktop's own children asks the shared desktop folder, which the shell
// lends as their parent: the menu gives back only the reference it took, also when made again.
TEST_F(Menus, AMenuOnTheDesktopGivesBackOnlyTheDesktopReferenceItTook) {
  qztest::TCountingDesktop Desktop;
  {
    TShellContextMenu Menu(nullptr, Host->Handle());
    ASSERT_TRUE(Menu.Init(DrivesPIDL));
    EXPECT_EQ(Menu.ParentDirISF(), static_cast<IShellFolder*>(&Desktop));
    EXPECT_EQ(Desktop.Held(), 1);
    ASSERT_TRUE(Menu.Init(RecycleBinPIDL));
    EXPECT_EQ(Desktop.Held(), 1);
  }
  EXPECT_EQ(Desktop.Held(), 0);
}

TEST_F(Menus, OtherCommandsAreRunByTheShell) {
  PIDL A(Dir / L"a.txt");
  ChoosingTracker T;
  T.Choice = L"Copy";
  OleSetClipboard(nullptr);
  TShellContextMenu Menu(nullptr, Host->Handle());
  ASSERT_TRUE(Menu.Init(A.P));
  const int R = Menu.Popup(10, 10, false);
  EXPECT_GE(R, cmFirstShellId);
  EXPECT_LE(R, cmLastShellId);
  IDataObject* Data = nullptr;
  ASSERT_EQ(OleGetClipboard(&Data), S_OK);
  FORMATETC FE{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM M{};
  ASSERT_EQ(Data->GetData(&FE, &M), S_OK);
  wchar_t File[MAX_PATH]{};
  DragQueryFileW(static_cast<HDROP>(M.hGlobal), 0, File, MAX_PATH);
  EXPECT_EQ(lstrcmpiW(File, (Dir / L"a.txt").c_str()), 0);
  ReleaseStgMedium(&M);
  Data->Release();
  OleSetClipboard(nullptr);
}

TEST_F(Menus, TheRealPopupClosesByKeysAndTheEventFiresEitherWay) {
  ASSERT_TRUE(qzui_test::ShowAndWait(*Host));
  struct Case {
    std::vector<WORD> Keys;
    int Expected;
    const wchar_t* Shot;
  } Cases[] = {
      {{VK_ESCAPE}, cmNothing, L"menu_open.png"},
      {{VK_DOWN, VK_RETURN}, cmStringToAdd0, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Expected);
    for (int Attempt = 1;; ++Attempt) {
      TShellCtxtMenuManager* M = GetShellCtxtMenuManager(Host.get(), Host->Handle());
      M->Clear();
      int Fired = 0, Seen = 0;
      M->OnShellCtxtMenuReturned = [&](TObject* Sender) {
        ++Fired;
        Seen = static_cast<TShellCtxtMenuManager*>(Sender)->LastResult();
      };
      M->AddFullPath(Dir / L"a.txt");
      M->StringToAdd0 = L"View with Quazelbrook";
      MenuKeys Keys(GetCurrentProcessId(), C.Keys);
      if (C.Shot) Keys.Shot = ShotPath(C.Shot);
      POINT P = qzui_test::ScreenPoint(Host.get());
      M->ShowMenu(P.x, P.y);
      const bool SentKeys = Keys.Finish();
      // However the menu closed, the event fired once and the manager was cleared.
      EXPECT_EQ(Fired, 1);
      EXPECT_TRUE(M->PidlArray().empty());  // every menu ends with Clear
      EXPECT_EQ(M->LastResult(), cmNothing);
      // The test programs running beside this one share the display: a window of theirs coming
      // to the front closes an open menu, as the system does, before our keys reach it. Then
      // the keys were never typed and the case is shown again.
      if (!SentKeys && Attempt < 5) continue;
      EXPECT_TRUE(SentKeys);
      EXPECT_EQ(Seen, C.Expected);
      break;
    }
  }
}

TEST_F(Menus, ItemsOfDifferentFoldersAreEachAddressedInTheirOwnFolder) {
  // Two same-named files in two folders: "delete" on A\x.txt and B\y.txt must never reach B\x.txt.
  TempDir A, B;
  WriteText(A / L"x.txt", "A x");
  WriteText(B / L"x.txt", "B x");
  WriteText(B / L"y.txt", "B y");
  PIDL AX(A / L"x.txt"), BY(B / L"y.txt");
  AnswerYes Confirm;
  EXPECT_TRUE(ExecuteShellVerbOnItems(nullptr, Host->Handle(), L"delete", TIDListArray{AX.P, BY.P}));
  EXPECT_FALSE(Exists(A / L"x.txt"));
  EXPECT_FALSE(Exists(B / L"y.txt"));
  EXPECT_TRUE(Exists(B / L"x.txt"));

  // One menu cannot serve two folders: refused with a message, nothing shown, nothing run.
  WriteText(A / L"x.txt", "A x");
  WriteText(B / L"y.txt", "B y");
  PIDL AX2(A / L"x.txt"), BY2(B / L"y.txt");
  TShellContextMenu Menu(nullptr, Host->Handle());
  EXPECT_FALSE(Menu.Init(TIDListArray{AX2.P, BY2.P}));
  EXPECT_TRUE(Menu.MixedParents());
  ChoosingTracker T;
  TShellCtxtMenuManager* M = GetShellCtxtMenuManager(Host.get(), Host->Handle());
  std::vector<std::wstring> Messages;
  M->ShowMessage = [&](const std::wstring& Text) { Messages.push_back(Text); };
  int Fired = 0;
  M->Clear();
  M->OnShellCtxtMenuReturned = [&](TObject*) { ++Fired; };
  M->AddFullPidl(AX2.P);
  M->AddFullPidl(BY2.P);
  M->ShowMenu(10, 10);
  EXPECT_EQ(T.Calls, 0);
  EXPECT_EQ(Fired, 1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], L"This operation is not supported here");
  EXPECT_TRUE(Exists(A / L"x.txt") && Exists(B / L"y.txt") && Exists(B / L"x.txt"));
}

TEST_F(Menus, TheManagerIsOneAndAnswersTheHelpersRequests) {
  TShellCtxtMenuManager* M = GetShellCtxtMenuManager(Host.get(), Host->Handle());
  EXPECT_EQ(GetShellCtxtMenuManager(nullptr, Host->Handle()), M);
  try {
    TShellCtxtMenuManager Second(nullptr);
    ADD_FAILURE() << "a second manager was made";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Cannot create multiple ShellCtxtManager");
  }

  M->Clear();
  int Fired = 0;
  M->OnShellCtxtMenuReturned = [&](TObject*) { ++Fired; };
  const std::wstring Names[3] = {L"a.txt", L"b.txt", L"sub"};
  for (const std::wstring& N : Names) M->AddFullPath(Dir / N);
  M->StringToAdd1 = L"Add to favorites";
  M->TopLeft = POINT{-5, 70};
  const std::wstring App = std::to_wstring(reinterpret_cast<std::uintptr_t>(Application.Handle()));

  TIPCData Request, Reply;
  Request.WriteString(L"list", L"ready");
  Request.WriteString(L"StringToAdd1", L"ready");
  Request.WriteString(L"StringToAdd2", L"ready");
  Request.WriteString(L"SkinName", L"ready");
  M->HandleMenuHelperRequest(Request, Reply);
  EXPECT_EQ(Reply.ID, App);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    PItemIDList Back = StringToPIDL(Reply.ReadString(L"list_" + std::to_wstring(i)));
    std::wstring Path;
    GetPIDLParsingName(Back, Path);
    ILFree(Back);
    EXPECT_EQ(Path, Dir / Names[i]);
  }
  EXPECT_FALSE(Reply.Exists(L"list_3"));
  EXPECT_EQ(Reply.ReadString(L"StringToAdd1"), L"Add to favorites");
  EXPECT_TRUE(Reply.Exists(L"StringToAdd2"));
  EXPECT_FALSE(Reply.Exists(L"StringToAdd0"));
  EXPECT_FALSE(Reply.ReadString(L"SkinName").empty());

  // Anything but "ready" gets no answer.
  TIPCData NotReady, Empty;
  NotReady.WriteString(L"list", L"later");
  M->HandleMenuHelperRequest(NotReady, Empty);
  EXPECT_TRUE(Empty.Values().empty());

  // "myhandle": remembered, and woken with the menu's position.
  TIPCData Hello, R2;
  Hello.WriteString(L"myhandle", std::to_wstring(reinterpret_cast<std::uintptr_t>(Host->Handle())));
  M->HandleMenuHelperRequest(Hello, R2);
  EXPECT_EQ(M->ChildAppHandle(), Host->Handle());
  MSG Msg;
  ASSERT_TRUE(PeekMessageW(&Msg, Host->Handle(), WM_QZCTXTMENU_SHOW, WM_QZCTXTMENU_SHOW, PM_REMOVE));
  EXPECT_EQ(static_cast<int>(Msg.wParam), -5);
  EXPECT_EQ(Msg.lParam, 70);

  // "MenuResult" 0 stores 0, fires nothing and keeps the items; another result ends the menu.
  TIPCData Zero, R3;
  Zero.WriteInteger(L"MenuResult", 0);
  M->HandleMenuHelperRequest(Zero, R3);
  qzui_test::Pump();
  EXPECT_EQ(M->LastResult(), 0);
  EXPECT_EQ(Fired, 0);
  EXPECT_EQ(M->PidlArray().size(), 3u);
  TIPCData Chosen, R4;
  Chosen.WriteInteger(L"MenuResult", cmDelete);
  int SeenResult = 0;
  M->OnShellCtxtMenuReturned = [&](TObject*) {
    ++Fired;
    SeenResult = M->LastResult();
  };
  M->HandleMenuHelperRequest(Chosen, R4);
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return Fired == 1; }));
  EXPECT_EQ(SeenResult, cmDelete);
  EXPECT_TRUE(M->PidlArray().empty());
}

// The helper program as built next to this test program's build.
std::wstring HelperFolder() { return qztest::UnixToWinePath(QZ_HELPER64_DIR); }

TEST_F(Menus, TheRealHelperShowsTheMenuAndAnswersOverThePipe) {
  ASSERT_TRUE(Exists(HelperFolder() + L"\\QZCtxtMenuX64.exe"));
  TShellCtxtMenuManager* M = GetShellCtxtMenuManager(Host.get(), Host->Handle());
  M->Use64bitsStub = true;
  M->HelperFolder = HelperFolder();
  ChoosingTracker NotInProcess;  // an in-process menu would show here: it must not
  struct Case {
    std::vector<WORD> Keys;
    int Expected;
  } Cases[] = {
      {{VK_DOWN, VK_RETURN}, cmStringToAdd0},  // starts the helper
      {{VK_ESCAPE}, cmNothing},                // the helper runs: only woken
  };
  DWORD FirstPid = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Expected);
    for (int Attempt = 1;; ++Attempt) {
      M->Clear();
      int Fired = 0, Seen = 0;
      M->OnShellCtxtMenuReturned = [&](TObject*) {
        ++Fired;
        Seen = M->LastResult();
      };
      M->AddFullPath(Dir / L"a.txt");
      M->StringToAdd0 = L"View with Quazelbrook";
      M->ShowMenu(200, 200);
      EXPECT_TRUE(M->HelperRunning());
      EXPECT_FALSE(M->PipeName().empty());
      // The helper's menu is found among its windows and closed with keys.
      EXPECT_TRUE(qzui_test::PumpUntil([&] { return M->ChildAppHandle() != nullptr; }));
      DWORD Pid = 0;
      GetWindowThreadProcessId(M->ChildAppHandle(), &Pid);
      ASSERT_NE(Pid, 0u);
      ASSERT_NE(Pid, GetCurrentProcessId());
      if (!FirstPid) FirstPid = Pid;
      EXPECT_EQ(Pid, FirstPid);  // one helper for every menu
      MenuKeys Keys(Pid, C.Keys);
      EXPECT_TRUE(qzui_test::PumpUntil([&] { return Fired == 1; }));
      const bool SentKeys = Keys.Finish();
      // However the menu closed, the event fired once and the manager was cleared.
      EXPECT_TRUE(M->PidlArray().empty());
      // A window of the test programs beside this one coming to the front closes the helper's
      // open menu, as the system does, before our keys reach it: then the keys were never typed
      // and the case is shown again.
      if (!SentKeys && Attempt < 5) continue;
      EXPECT_TRUE(SentKeys);
      EXPECT_EQ(Seen, C.Expected);
      break;
    }
  }
  EXPECT_EQ(NotInProcess.Calls, 0);
  // The manager's end ends the helper.
  HANDLE Helper = OpenProcess(SYNCHRONIZE, FALSE, FirstPid);
  FreeShellCtxtMenuManager();
  if (Helper) {
    EXPECT_EQ(WaitForSingleObject(Helper, static_cast<DWORD>(qzui_test::kPatienceMs)), WAIT_OBJECT_0);
    CloseHandle(Helper);
  }
}

TEST_F(Menus, WithoutTheHelperTheMenuIsShownInProcess) {
  TempDir NoHelper;
  TShellCtxtMenuManager* M = GetShellCtxtMenuManager(Host.get(), Host->Handle());
  M->Use64bitsStub = true;
  M->HelperFolder = NoHelper.Path();
  ChoosingTracker T;
  T.Choice = L"View with Quazelbrook";
  M->Clear();
  int Fired = 0;
  M->OnShellCtxtMenuReturned = [&](TObject*) { ++Fired; };
  M->AddFullPath(Dir / L"a.txt");
  M->StringToAdd0 = L"View with Quazelbrook";
  M->ShowMenu(10, 10);
  EXPECT_EQ(T.Calls, 1);
  EXPECT_EQ(Fired, 1);
  EXPECT_EQ(T.Seen[0], L"View with Quazelbrook");
  EXPECT_FALSE(M->HelperRunning());
}

class ModelMenus : public Menus {
 protected:
  void SetUp() override {
    Menus::SetUp();
    Model.InitFS(&View, nullptr);
    Model.AskUser = [this](const std::wstring& Text, UINT) {
      Asked.push_back(Text);
      return IDOK;
    };
    ASSERT_TRUE(Model.SetPath(Dir.Path(), false));
  }
  int IndexOf(TIShellFolderList& L, const std::wstring& Name) {
    for (int i = 0; i < L.Count(); ++i)
      if (L.Items(i)->DisplayName == Name) return i;
    return -1;
  }
  FakeView View;
  TIShellFolderList Model;
  std::vector<std::wstring> Asked;
};

TEST_F(ModelMenus, TheModelsMenuChoosesItemsAndCaptions) {
  struct Case {
    const wchar_t* Focus;
    bool ForParent;
    std::vector<std::wstring> Top;  // the program's entries, then the separator
    bool RenameOffered;
  } Cases[] = {
      {L"a.txt", false, {L"View with Quazelbrook", L"Hashes and VirusTotal", L"-"}, true},
      {L"sub", false, {L"View with Quazelbrook", L"Add to Quazelbrook's favorites", L"-"}, true},
      {L"..", false, {L"View with Quazelbrook", L"Add to Quazelbrook's favorites", L"-"}, true},
      {L"a.txt", true, {L"Add to Quazelbrook's favorites", L"Create item", L"-"}, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(C.Focus)) << " parent " << C.ForParent);
    ChoosingTracker T;
    Model.DeselectAll();
    View.Focused = IndexOf(Model, C.Focus);
    std::vector<std::wstring> Items;
    int Fired = 0;
    TShellCtxtMenuManager* M = GetShellCtxtMenuManager(nullptr, Host->Handle());
    // What the menu is for, read as it is shown.
    ContextMenuTrack = [&, Inner = ContextMenuTrack](HMENU Menu, int X, int Y, HWND Owner) {
      for (PItemIDList P : M->PidlArray()) {
        std::wstring N;
        GetPIDLParsingName(P, N);
        Items.push_back(N);
      }
      return Inner(Menu, X, Y, Owner);
    };
    EXPECT_EQ(Model.ContextMenuPopup(POINT{10, 10}, C.ForParent, [&](TObject*) { ++Fired; }), 0);
    EXPECT_EQ(Fired, 1);
    ASSERT_GE(T.Seen.size(), C.Top.size());
    EXPECT_EQ(std::vector<std::wstring>(T.Seen.begin(), T.Seen.begin() + static_cast<long>(C.Top.size())), C.Top);
    if (!C.RenameOffered) {
      EXPECT_TRUE(std::find(T.Seen.begin(), T.Seen.end(), L"Rename") == T.Seen.end());
    }
    ASSERT_EQ(Items.size(), 1u);
    // ".." with nothing selected: the parent folder's menu; the folder's own menu: the folder.
    std::wstring Expected = C.ForParent ? Dir.Folder() : Dir / C.Focus;
    if (std::wstring(C.Focus) == L"..") Expected = Dir.Folder().substr(0, Dir.Folder().find_last_of(L'\\'));
    EXPECT_EQ(Items[0], Expected);
  }
}

TEST_F(ModelMenus, CutCopyAndPasteBetweenTwoModels) {
  TempDir Other;
  FakeView OtherView;
  TIShellFolderList Target;
  Target.InitFS(&OtherView, nullptr);
  ASSERT_TRUE(Target.SetPath(Other.Path(), false));
  OtherView.Focused = 1;  // no row; the paste still goes into the listed folder

  // Nothing chosen: the message, no clipboard change.
  Model.DeselectAll();
  View.Focused = 0;
  EXPECT_FALSE(Model.InvokeClipboardVerb("copy"));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], L"Please select at least one item");

  Model.Items(IndexOf(Model, L"a.txt"))->Selected = true;
  View.Focused = IndexOf(Model, L"b.txt");  // focused and unselected: taken as well
  EXPECT_TRUE(Model.InvokeClipboardVerb("copy"));
  EXPECT_TRUE(Target.InvokeClipboardVerb("paste"));
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return Exists(Other / L"a.txt") && Exists(Other / L"b.txt"); }));
  EXPECT_TRUE(Exists(Dir / L"a.txt"));

  Model.DeselectAll();
  View.Focused = IndexOf(Model, L"sub");
  Model.CutItemsToClipboard(nullptr);
  Target.PasteItemFromClipboard(nullptr);
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return Exists(Other / L"sub"); }));
  EXPECT_FALSE(Exists(Dir / L"sub"));  // moved, not copied
  IDataObject* After = nullptr;
  if (OleGetClipboard(&After) == S_OK && After) {
    FORMATETC FE{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_NE(After->QueryGetData(&FE), S_OK);  // a cut is pasted once
    After->Release();
  }
  OleSetClipboard(nullptr);
}

// The recycle bin is a virtual folder: its items are deleted by the shell and copied out through
// the target's drop, after a question with the count.
TEST_F(ModelMenus, VirtualItemsAreAskedForWithTheirCountBeforeAnything) {
  const std::wstring Tag =
      L"qzbin_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
  std::wstring Names;
  for (int i = 0; i < 3; ++i) {
    const std::wstring N = Dir / (Tag + L"_" + std::to_wstring(i) + L".txt");
    WriteText(N, "bin");
    Names += N + L'\0';
  }
  Names.pop_back();
  ASSERT_TRUE(ShellFileOperation(Names, L"", FO_DELETE, FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT));
  PItemIDList Bin = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &Bin), S_OK);
  TIDListArray InBin;
  IShellFolder* BinFolder = nullptr;
  IEnumIDList* Enum = nullptr;
  if (SUCCEEDED(DesktopFolder->BindToObject(Bin, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&BinFolder))) &&
      BinFolder->EnumObjects(nullptr, SHCONTF_NONFOLDERS | SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, &Enum) == S_OK) {
    PItemIDList Child = nullptr;
    ULONG Got = 0;
    while (Enum->Next(1, &Child, &Got) == S_OK) {
      std::wstring Name;
      GetDisplayNameOfChild(BinFolder, Child, SHGDN_NORMAL, Name);
      if (Name.rfind(Tag, 0) == 0) InBin.push_back(ILCombine(Bin, Child));
      ILFree(Child);
    }
    Enum->Release();
  }
  if (BinFolder) BinFolder->Release();
  if (InBin.size() != 3u) {
    for (PItemIDList& P : InBin) FreePIDL(P);
    ILFree(Bin);
    GTEST_SKIP() << "no recycle bin in this prefix";
  }
  TempDir Out;
  PIDL OutPIDL(Out.Folder());
  std::wstring First;
  GetPIDLDisplayName(InBin[0], First);
  struct Case {
    TOperationBetweenFrames Op;
    std::wstring Question;
    UINT Flags;
  } Cases[] = {
      {opKill, L"Deletion of 3 item(s). Continue?", MB_OKCANCEL | MB_ICONQUESTION},  // 33
      {opRecycle, L"Deletion of 3 item(s). Continue?", MB_OKCANCEL | MB_ICONQUESTION},
      // Wine's bin does not let its items be copied: that stops before any question.
      {opCopy, L"'" + First + L"' cannot be copied. Please change your selection.", MB_ICONERROR},
  };
  std::vector<UINT> Flags;
  Model.AskUser = [&](const std::wstring& Text, UINT F) {
    Asked.push_back(Text);
    Flags.push_back(F);
    return IDCANCEL;
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Op);
    Asked.clear();
    int Dialogs = 0;
    Model.FileOpDialogFactory = [&](TComponent*, const std::wstring&, const std::wstring&) -> TFileOpDialog* {
      ++Dialogs;
      return nullptr;
    };
    Flags.clear();
    EXPECT_FALSE(Model.LaunchFileOperation(OutPIDL.P, nullptr, nullptr, nullptr, InBin, C.Op, 0, false, false));
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], C.Question);
    EXPECT_EQ(Dialogs, 0);
    ASSERT_EQ(Flags.size(), 1u);
    EXPECT_EQ(Flags[0], C.Flags);
  }
  // Wine's bin menu answers "delete" without deleting: what this test put in the bin goes from
  // the bin's own folders.
  // Wine names the Unix home folder in WINEHOMEDIR ("\\??\\Z:\\...").
  wchar_t Home[MAX_PATH]{};
  if (GetEnvironmentVariableW(L"WINEHOMEDIR", Home, MAX_PATH) > 4) {
    const std::wstring Trash = std::wstring(Home + 4) + L"\\.local\\share\\Trash\\";
    for (const wchar_t* Sub : {L"files\\", L"info\\"}) {
      WIN32_FIND_DATAW FD;
      HANDLE H = FindFirstFileW((Trash + Sub + Tag + L"*").c_str(), &FD);
      if (H == INVALID_HANDLE_VALUE) continue;
      do {
        EXPECT_TRUE(DeleteFileW((Trash + Sub + FD.cFileName).c_str())) << GetLastError();
      } while (FindNextFileW(H, &FD));
      FindClose(H);
    }
  }
  for (PItemIDList& P : InBin) FreePIDL(P);
  ILFree(Bin);
}

// ---------------------------------------------------------------------------------------------
// The pipe's messages

TEST(PipeIPC, MessagesHaveOneLayoutForEveryProgramSize) {
  TIPCData D;
  D.ID = L"7";
  D.WriteString(L"k", L"v\u00e9");
  const std::string Expected(
      "\x1c\0\0\0"  // 28 bytes in all
      "\x01\0\0\0"
      "7\0"         // the id
      "\x01\0\0\0"  // one pair
      "\x01\0\0\0"
      "k\0"
      "\x02\0\0\0"
      "v\0\xe9\0",
      28);
  EXPECT_EQ(D.Encode(), Expected);
  TIPCData Back;
  ASSERT_TRUE(Back.Decode(Expected));
  EXPECT_EQ(Back.ID, L"7");
  EXPECT_EQ(Back.ReadString(L"k"), L"v\u00e9");
  EXPECT_EQ(Back.ReadInteger(L"missing", 3), 3);
  for (size_t Cut : {0u, 3u, 12u, 27u}) EXPECT_FALSE(Back.Decode(Expected.substr(0, Cut))) << Cut;
  std::string Longer = Expected + "x";
  EXPECT_FALSE(Back.Decode(Longer));
  std::string Huge = Expected;
  Huge[20] = '\xff';  // a key length past the end
  EXPECT_FALSE(Back.Decode(Huge));
}

TEST(PipeIPC, ClientsAndServerExchangeUntilTheServerStops) {
  const std::wstring Name = L"QZ_test_" + std::to_wstring(GetCurrentProcessId());
  TIPCServer Server(Name);
  std::atomic<int> Served{0};
  Server.OnExecuteRequest = [&](const TIPCData& Request, TIPCData& Reply) {
    ++Served;
    Reply.ID = L"server";
    Reply.WriteString(L"echo", Request.ReadString(L"say"));
  };
  ASSERT_TRUE(Server.Start());
  TIPCClient C1(Name), C2(Name);
  ASSERT_TRUE(C1.ConnectClient(10000));
  ASSERT_TRUE(C2.ConnectClient(10000));
  for (int i = 0; i < 3; ++i) {
    TIPCData Q, R;
    Q.WriteString(L"say", L"hello " + std::to_wstring(i));
    ASSERT_TRUE((i % 2 ? C2 : C1).ExecuteRequest(Q, R));
    EXPECT_EQ(R.ID, L"server");
    EXPECT_EQ(R.ReadString(L"echo"), L"hello " + std::to_wstring(i));
  }
  EXPECT_EQ(Served, 3);
  Server.Stop();
  TIPCData Q, R;
  EXPECT_FALSE(C1.ExecuteRequest(Q, R));
  EXPECT_FALSE(C1.IsConnected());
}

// The threads of this process.
int ThreadsOfThisProcess() {
  HANDLE Snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (Snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 E{};
  E.dwSize = sizeof(E);
  int N = 0;
  for (BOOL Ok = Thread32First(Snap, &E); Ok; Ok = Thread32Next(Snap, &E))
    if (E.th32OwnerProcessID == GetCurrentProcessId()) ++N;
  CloseHandle(Snap);
  return N;
}

// Local clients that connect and never say a word take a thread and handles each while served:
// only MaxServedClients are; the others find the pipe busy, and the next one is served as soon as
// one of them leaves.
TEST(PipeIPC, StalledClientsAreBoundedAndTheNextIsServedWhenOneLeaves) {
  const std::wstring Name = L"QZ_stall_" + std::to_wstring(GetCurrentProcessId());
  TIPCServer Server(Name);
  Server.OnExecuteRequest = [&](const TIPCData&, TIPCData& Reply) { Reply.WriteString(L"ok", L"1"); };
  ASSERT_TRUE(Server.Start());
  const int ThreadsBefore = ThreadsOfThisProcess();
  DWORD HandlesBefore = 0, HandlesAfter = 0;
  GetProcessHandleCount(GetCurrentProcess(), &HandlesBefore);
  const std::wstring Path = IPCPipePath(Name);
  std::vector<HANDLE> Stalled;
  for (int i = 0; i < 300; ++i) {
    HANDLE H = INVALID_HANDLE_VALUE;
    for (int Try = 0; Try < 2 && H == INVALID_HANDLE_VALUE; ++Try) {
      H = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (H == INVALID_HANDLE_VALUE) WaitNamedPipeW(Path.c_str(), 50);
    }
    if (H != INVALID_HANDLE_VALUE) Stalled.push_back(H);
  }
  Sleep(200);  // the threads of the clients served start
  const int Threads = ThreadsOfThisProcess() - ThreadsBefore;
  GetProcessHandleCount(GetCurrentProcess(), &HandlesAfter);
  std::printf("300 stalled clients: %zu connected, %d more threads, %ld more handles\n", Stalled.size(), Threads,
              static_cast<long>(HandlesAfter) - static_cast<long>(HandlesBefore));
  EXPECT_GT(Stalled.size(), 0u);
  EXPECT_LE(Stalled.size(), MaxServedClients + 1);
  EXPECT_LE(Threads, static_cast<int>(MaxServedClients) + 2);
  // One leaves: a client that waits for the pipe gets its turn.
  CloseHandle(Stalled.front());
  Stalled.erase(Stalled.begin());
  TIPCClient C(Name);
  ASSERT_TRUE(C.ConnectClient(10000));
  TIPCData Q, R;
  ASSERT_TRUE(C.ExecuteRequest(Q, R));
  EXPECT_EQ(R.ReadString(L"ok"), L"1");
  for (HANDLE H : Stalled) CloseHandle(H);
  Server.Stop();
}

}  // namespace
