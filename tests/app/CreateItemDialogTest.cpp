// The create-item dialog over a real panel: the proposed names and the after-creation rule, F7
// making nested folders, files (also under an absolute path and under a taken name) and template
// documents, a refused name told to the user with nothing opened, and a pane that cannot hold new
// items. The modal dialog is answered by real clicks sent once it shows.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/launch/formCreateItem.h"
#include "app/launch/uToolLaunchers.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "models/shellcmds/libShellNew.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"
#include "tests/panel/PanelNavSupport.h"
#include "tests/app/LaunchTestSupport.h"

using namespace qzui_test;

namespace {

void Key(const std::wstring& Name, const wchar_t* Value, const std::wstring& Text) {
  HKEY H = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, Name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &H, nullptr);
  RegSetValueExW(H, Value, 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.c_str()),
                 static_cast<DWORD>((Text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(H);
}

// Answers the next showing of the dialog: types Name and clicks OK (with the after-creation
// choice Action when it is enabled).
struct TAnswer {
  static inline std::wstring Name;
  static inline int Action = 0;
  static inline bool Shown = false;
  static inline UINT_PTR Timer = 0;
  // Polls every 20 ms and returns until the dialog is really on screen. The modal loop of
  // QueryShellNew keeps pumping messages, so this thread timer still fires while the dialog waits.
  // The timer is disarmed before anything else so that it answers only this one showing.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TformCreateItem* D = CreateItemDialog();
    if (!D->Visible() || !IsWindowVisible(D->Handle())) return;
    Disarm();
    Shown = true;
    D->edItemName->SetText(Name);
    // The after-creation choice is set only when the dialog enables it. The folder line and a
    // dialog without a pane leave it disabled.
    if (D->ActionAfterCreationEnabled()) D->SetActionAfterCreation(Action);
    // Only the "Report" answer saves a picture, so that one screenshot of the filled-in dialog is
    // made per run.
    if (Name == L"Report") qztest::SavePanelShot(D->Handle(), L"create-item.png");
    PostClick(D->btnOK);
  }
  // Resets Shown, so that after QueryShellNew returns Shown tells whether this call brought the
  // dialog up.
  static void Arm(const std::wstring& N, int A = 0) {
    Name = N, Action = A, Shown = false;
    Timer = SetTimer(nullptr, 0, 20, Tick);
  }
  // May run twice, from Tick and again from TearDown. Zeroing Timer makes the second call do
  // nothing. It also stops a timer armed for a dialog that never showed from carrying into the
  // next test.
  static void Disarm() {
    if (Timer) KillTimer(nullptr, Timer);
    Timer = 0;
  }
};

class CreateItemTest : public testing::Test {
 protected:
  // Registers a test extension whose ShellNew entry makes an empty file. The templates are then
  // unloaded so that the next list is read again and includes "QZ Test Document [.qzt39]".
  static void SetUpTestSuite() {
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    Key(L".qzt39", L"", L"QZT39.Document");
    Key(L"QZT39.Document", L"", L"QZ Test Document");
    Key(L".qzt39\\QZT39.Document\\ShellNew", L"NullFile", L"");
    UnloadShellNewTemplates();
  }
  static void TearDownTestSuite() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".qzt39");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"QZT39.Document");
  }
  // Frame21 shows "data" and Frame22 shows "other". The launcher hooks record messages and started
  // commands instead of showing or running them.
  void SetUp() override {
    qztest::InitShellAndScratchSettings(Dir);
    Root = Dir.File(L"data");
    Other = Dir.File(L"other");
    CreateDirectoryW(Root.c_str(), nullptr);
    CreateDirectoryW(Other.c_str(), nullptr);
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    Host->Frame21->ChangePath(Root);
    Host->Frame22->ChangePath(Other);
    Pump();
    Launchers.Message = [this](const std::wstring& T, UINT) { Messages.push_back(T); };
    Launchers.StartVerb = [this](HWND, const std::wstring&, const std::wstring& F, const std::wstring& P,
                                 const std::wstring&) {
      Started.push_back(F + L" " + P);
      return INT_PTR(42);
    };
    // The dialog comes from CreateItemDialog() rather than being made here. Its ShowMessage is
    // redirected so that refusals land in Messages too.
    D = CreateItemDialog();
    D->ShowMessage = [this](const std::wstring& T, UINT) { Messages.push_back(T); };
  }
  void TearDown() override {
    TAnswer::Disarm();
    // The dialog outlives Host, so any pane controller a test left in it is cleared before the
    // panels are destroyed.
    D->FControlerToUse = nullptr;
    Host.reset();
    Pump();
  }
  // Index is an item tag, not a combo line. For the template, a tag is its line minus 3.
  void Create(int Index, const std::wstring& Name, int Action = 0) {
    TAnswer::Arm(Name, Action);
    QueryShellNew(Host->Frame21, Index, Host->Frame22, Launchers);
    EXPECT_TRUE(TAnswer::Shown) << "the dialog did not show for " << std::string(Name.begin(), Name.end());
  }
  // Gives the combo line of the registered test template, or -1 when the template list does not
  // contain it.
  int TemplateLine() {
    for (int i = 0; i < D->cbItemType->Items().Count(); ++i)
      if (D->cbItemType->Items()[i] == L"QZ Test Document [.qzt39]") return i;
    return -1;
  }
  TScratchDir Dir;
  std::wstring Root, Other;
  std::unique_ptr<TPanelHostForm> Host;
  TToolLaunchers Launchers;
  TformCreateItem* D = nullptr;
  std::vector<std::wstring> Messages, Started;
};

TEST_F(CreateItemTest, ProposedNamesAndTheAfterCreationChoice) {
  D->FControlerToUse = Host->Frame21->MyFrmLVControler;
  ASSERT_GE(D->cbItemType->Items().Count(), 4);
  EXPECT_EQ(D->cbItemType->Items()[0], GetLangConstant(L"QZCommSimpleFile"));
  const int Template = TemplateLine();
  ASSERT_GE(Template, 3);
  struct Case {
    int Line;
    std::wstring Name;
    bool NameEnabled, ActionEnabled;
  } Cases[] = {
      {1, L"New Folder", true, false},
      {0, L"New Simple file", true, true},
      {2, L"", false, false},
      {Template, L"New QZ Test Document", true, true},
  };
  for (const auto& C : Cases) {
    D->cbItemType->SetItemIndex(C.Line);
    D->cbItemTypeClick();
    EXPECT_EQ(D->FItemToCreateTag, C.Line - 3);
    EXPECT_EQ(D->edItemName->Text(), C.Name) << C.Line;
    EXPECT_EQ(D->edItemName->Enabled(), C.NameEnabled) << C.Line;
    EXPECT_EQ(D->ActionAfterCreationEnabled(), C.ActionEnabled) << C.Line;
  }
  // Without a pane nothing can be opened afterwards.
  D->FControlerToUse = nullptr;
  D->cbItemType->SetItemIndex(0);
  D->cbItemTypeClick();
  EXPECT_FALSE(D->ActionAfterCreationEnabled());
}

TEST_F(CreateItemTest, F7AndTheNewMenuMakeFoldersFilesAndDocuments) {
  Create(ShellNewTagFolder, L"Made\\Nested");
  EXPECT_TRUE(DirectoryExists(Root + L"\\Made\\Nested"));

  // The "*.*" rule sends every file to the given editor. Action 1 opens the new file with it, and
  // the rule is restored right after.
  const auto Saved = EditFiles;
  EditFiles = {{L"*.*", L"C:\\editor.exe %1"}};
  Create(ShellNewTagFile, L"note.txt", 1);
  EditFiles = Saved;
  EXPECT_TRUE(FileExists(Root + L"\\note.txt"));
  ASSERT_EQ(Started.size(), 1u);  // opened in the editor as asked
  // StartVerb records F + " " + P, so the editor path comes first and is followed by the quoted
  // new file.
  EXPECT_EQ(Started[0], L"C:\\editor.exe \"" + Root + L"\\note.txt\"");

  // This is the same name a second time, so the folder must then hold two files starting with
  // "note".
  Create(ShellNewTagFile, L"note.txt");  // the name is taken: another file, nothing overwritten
  int Notes = 0;
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileW((Root + L"\\note*").c_str(), &FD);
  if (H != INVALID_HANDLE_VALUE) {
    do ++Notes;
    while (FindNextFileW(H, &FD));
    FindClose(H);
  }
  EXPECT_EQ(Notes, 2);

  Create(ShellNewTagFile, Other + L"\\abs.txt");  // an absolute name goes where it says
  EXPECT_TRUE(FileExists(Other + L"\\abs.txt"));
  EXPECT_FALSE(FileExists(Root + L"\\abs.txt"));

  // TemplateLine() - 3 turns the template's combo line into its tag, by the rule checked in the
  // first test.
  Create(TemplateLine() - 3, L"Report");
  EXPECT_TRUE(FileExists(Root + L"\\Report.qzt39"));
  EXPECT_TRUE(Messages.empty());

  // A name the file system refuses: the user is told, and nothing is opened.
  Started.clear();
  // Action 2 is asked for, but since creation fails it must start nothing.
  Create(ShellNewTagFile, L"bad<name>.txt", 2);
  ASSERT_EQ(Messages.size(), 1u);
  // An rfind at position 0 returning 0 checks that the message starts with the language constant's
  // text.
  EXPECT_EQ(Messages[0].rfind(GetLangConstant(L"QZArcErrECreate"), 0), 0u);
  EXPECT_TRUE(Started.empty());
  EXPECT_TRUE(D->FCreationFailed);
}

TEST_F(CreateItemTest, EveryControlStaysInsideTheDialogWhateverTheMainFont) {
  // The dialog takes the main window's font: the host stands in for it.
  TCustomForm* SavedMain = Application.MainForm();
  Application.SetMainForm(Host.get());
  TCustomForm* Main = Host.get();
  const int Saved = Main->Font().Size();
  for (int Size : {8, 9, 12}) {
    SCOPED_TRACE(Size);
    Main->Font().SetSize(Size);
    auto* F = new TformCreateItem(nullptr);
    F->Show();
    Pump();
    RECT Client{};
    GetClientRect(F->Handle(), &Client);
    // Converts the client rectangle to screen coordinates, so that it compares with the
    // GetWindowRect boxes of the controls.
    MapWindowPoints(F->Handle(), nullptr, reinterpret_cast<POINT*>(&Client), 2);
    auto Box = [](TWinControl* C) {
      RECT R{};
      GetWindowRect(C->Handle(), &R);
      return R;
    };
    for (TWinControl* C : std::initializer_list<TWinControl*>{F->cbItemType, F->edItemName, F->rgActionAfterCreation,
                                                              F->btnOK, F->btnCancel}) {
      const RECT R = Box(C);
      EXPECT_TRUE(R.left >= Client.left && R.top >= Client.top && R.right <= Client.right && R.bottom <= Client.bottom)
          << std::string(C->Name().begin(), C->Name().end()) << " lies outside the dialog";
    }
    RECT Overlap{};
    const RECT Group = Box(F->rgActionAfterCreation), Ok = Box(F->btnOK), Cancel = Box(F->btnCancel);
    // The radio group must not overlap either button at any of the three font sizes.
    EXPECT_FALSE(IntersectRect(&Overlap, &Group, &Ok));
    EXPECT_FALSE(IntersectRect(&Overlap, &Group, &Cancel));
    if (Size == 8) qztest::SavePanelShot(F->Handle(), L"create-item-8pt.png");
    delete F;
  }
  Main->Font().SetSize(Saved);
  Application.SetMainForm(SavedMain);
}

TEST_F(CreateItemTest, APaneThatCannotHoldItemsShowsNoDialog) {
  Host->Frame21->ChangePath(std::uint8_t{2});  // Computer
  Pump();
  // A precondition: the pane shown must refuse new folders, or the test would prove nothing.
  ASSERT_FALSE(Host->Frame21->MyFrmLVControler->CanCreateDir());
  TAnswer::Arm(L"x");
  QueryShellNew(Host->Frame21, ShellNewTagFolder, Host->Frame22, Launchers);
  EXPECT_FALSE(TAnswer::Shown);
  // Exactly one message is expected, and it is the virtual-folder notice.
  EXPECT_EQ(Messages, std::vector<std::wstring>{GetLangConstant(L"frmMainShellNewInVirtual")});
}

}  // namespace
