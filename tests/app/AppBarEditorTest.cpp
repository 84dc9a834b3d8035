// The launcher bar's editor, the application chooser and the resolution of application
// identifiers: manifests, Start-menu shortcuts and App Paths over fixtures (registry keys under
// names of our own, removed at the end), the chooser's collection over registry fixtures and its
// ticks against the bar, and the editor's moves, additions, removals, edits, Apply and close
// questions on a real bar.
#include <gtest/gtest.h>

#include <memory>

#include "AppShotsSupport.h"
#include "app/appbar/clsAppBar.h"
#include "app/appbar/clsQZAppsFolder.h"
#include "app/appbar/frmAppBarParams.h"
#include "app/appbar/frmChooseApplication.h"
#include "app/appbar/uAppBarMenu.h"
#include "app/appbar/uResolveAUMIPaths.h"
#include "common/TempDir.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "models/shellcmds/libShellLink.h"
#include "platform/rtl/IniFiles.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

// Registry values written for a test and removed with their keys at its end.
class RegFixtures {
 public:
  // Deletes each registered key with its whole subtree, in the order Own was called. A value
  // written below an owned key vanishes with it, but a key that was never passed to Own stays
  // behind.
  ~RegFixtures() {
    for (auto& [Root, Key] : FKeys) RegDeleteTreeW(Root, Key.c_str());
  }
  // Key: the fixture's own top key (removed at the end) and below it.
  void Own(HKEY Root, const std::wstring& Key) { FKeys.emplace_back(Root, Key); }
  // Creates Key and any missing parent keys, then writes its default (unnamed) value as REG_SZ.
  // The byte count includes the terminating null: a 4-character value takes 10 bytes. ASSERT_EQ
  // inside a void helper only returns from the helper, so the calling test goes on after a
  // failure.
  static void Set(HKEY Root, const std::wstring& Key, const std::wstring& Value) {
    HKEY K = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Root, Key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &K, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(K, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                   static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(K);
  }
  // Writes the default value as REG_DWORD. The tests use it to put a value of the wrong type where
  // the code under test reads a string.
  static void SetDword(HKEY Root, const std::wstring& Key, DWORD Value) {
    HKEY K = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Root, Key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &K, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(K, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
    RegCloseKey(K);
  }

 private:
  // Root and key pairs in registration order. The destructor walks them in this same order.
  std::vector<std::pair<HKEY, std::wstring>> FKeys;
};

// Packaging functions that know one family, with one package in FakePackageFolder.
std::wstring FakePackageFolder;

// Follows the usual two-call pattern. A call without buffers, or with too short a length, reports
// one package and the length needed, ARRAYSIZE(Full), i.e. 14 characters plus the null. A second
// call copies the name into Buffer and points Names[0] at it. Any family other than "Fam_x"
// succeeds with zero packages.
LONG WINAPI FakeGetPackagesByPackageFamily(PCWSTR Family, UINT32* Count, PWSTR* Names, UINT32* Length, WCHAR* Buffer) {
  static const wchar_t Full[] = L"Fam_1.0_x64__x";
  if (std::wstring(Family) != L"Fam_x") {
    *Count = 0;
    return ERROR_SUCCESS;
  }
  if (!Names || !Buffer || *Length < ARRAYSIZE(Full)) {
    *Count = 1;
    *Length = ARRAYSIZE(Full);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  wcscpy(Buffer, Full);
  Names[0] = Buffer;
  *Count = 1;
  return ERROR_SUCCESS;
}

// Same two-call pattern: first it reports FakePackageFolder's length plus one for the null, then
// it copies the folder. The full name is ignored, so every package maps to that one folder.
LONG WINAPI FakeGetPackagePathByFullName(PCWSTR, UINT32* Length, PWSTR Path) {
  if (!Path || *Length < FakePackageFolder.size() + 1) {
    *Length = static_cast<UINT32>(FakePackageFolder.size() + 1);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  wcscpy(Path, FakePackageFolder.c_str());
  return ERROR_SUCCESS;
}

// The trailing backslash lets a program name be appended directly to form a key path.
const std::wstring AppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

class AppIds : public testing::Test {
 protected:
  // Runs once per suite: OLE and the PIDL globals must be set up before PathToPIDL and the
  // shell-link helpers are used.
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  // Each test gets its own copy of the running test program as prog.exe in a fresh scratch folder.
  // Checks that require an existing executable file therefore have one.
  void SetUp() override {
    wchar_t Self[MAX_PATH];
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    Exe = Dir / L"prog.exe";
    CopyFileW(Self, Exe.c_str(), FALSE);
  }
  qztest::TempDir Dir;
  std::wstring Exe;
  RegFixtures Reg;
};

// Table-driven. "Fam!Id!More" shows that only the first "!" splits. Without "!" the whole text is
// the family and the id is empty. An exe name comes back with its case kept, e.g.
// "Company.Product.PROGRAM.EXE.1_2" gives "PROGRAM.EXE", and the empty text gives empty results
// everywhere.
TEST(AppIdTexts, SplitAndExeNames) {
  struct {
    const wchar_t* Text;
    bool Bang;
    const wchar_t *Family, *AppId, *Exe;
  } Cases[] = {
      {L"Vendor.App_8wekyb3d8bbwe!App", true, L"Vendor.App_8wekyb3d8bbwe", L"App", L""},
      {L"Fam!Id!More", true, L"Fam", L"Id!More", L""},
      {L"Company.Product.PROGRAM.EXE.1_2", false, L"Company.Product.PROGRAM.EXE.1_2", L"", L"PROGRAM.EXE"},
      {L"acme.tool.exe", false, L"acme.tool.exe", L"", L"tool.exe"},
      {L"acme.ToolExe.x", false, L"acme.ToolExe.x", L"", L"acme.ToolExe"},
      {L"EXE.only", false, L"EXE.only", L"", L""},  // the first part has nothing before it
      {L"Microsoft.Windows.Explorer", false, L"Microsoft.Windows.Explorer", L"", L""},
      {L"", false, L"", L"", L""},
  };
  for (const auto& C : Cases) {
    // Labels every failure with the input text, since the loop alone would not say which row
    // failed.
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.Text)));
    std::wstring F, A;
    EXPECT_EQ(SplitAUMI(C.Text, F, A), C.Bang);
    EXPECT_EQ(F, C.Family);
    EXPECT_EQ(A, C.AppId);
    EXPECT_EQ(ExtractExeNameFromAUMI(C.Text), C.Exe);
  }
}

// Ids match without regard to case ("main" finds Id "Main", "HELPER" finds "Helper"), and a
// lower-case "application" element still counts. An empty id takes the first Application that has
// an Executable, so NoExe is skipped.
TEST_F(AppIds, ManifestsAndPackages) {
  const std::wstring Pkg = Dir / L"pkg";
  CreateDirectoryW(Pkg.c_str(), nullptr);
  qztest::WriteAll(Pkg + L"\\AppxManifest.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\">\n"
                   " <Applications>\n"
                   "  <Application Id=\"NoExe\"/>\n"
                   "  <application Id=\"Main\" Executable=\"bin\\main.exe\"/>\n"
                   "  <Application Id=\"Helper\" Executable=\"helper\\h.exe\"/>\n"
                   " </Applications>\n"
                   "</Package>\n");
  // The elements are never closed, so the parser must reject the document rather than return a
  // partial result.
  qztest::WriteAll(Dir / L"broken.xml", "<Package><Applications><Application Id=\"A\" Executable=\"a.exe\">");
  // A DOCTYPE that declares an entity. The expected empty answer means such a document is refused
  // as a whole.
  qztest::WriteAll(Dir / L"entity.xml",
                   "<!DOCTYPE Package [<!ENTITY x \"y\">]><Package><Applications><Application Id=\"A\" "
                   "Executable=\"a.exe\"/></Applications></Package>");
  const std::wstring M = Pkg + L"\\AppxManifest.xml";
  EXPECT_EQ(GetManifestExecutable(M, L"main"), L"bin\\main.exe");
  EXPECT_EQ(GetManifestExecutable(M, L"HELPER"), L"helper\\h.exe");
  EXPECT_EQ(GetManifestExecutable(M, L""), L"bin\\main.exe");  // the first with an executable
  EXPECT_EQ(GetManifestExecutable(M, L"NoExe"), L"");
  EXPECT_EQ(GetManifestExecutable(M, L"Other"), L"");
  EXPECT_EQ(GetManifestExecutable(Dir / L"broken.xml", L"A"), L"");
  EXPECT_EQ(GetManifestExecutable(Dir / L"entity.xml", L"A"), L"");
  EXPECT_EQ(GetManifestExecutable(Dir / L"none.xml", L"A"), L"");

  // Without packaging functions (Wine has none) the packaged source answers nothing.
  TPackagingFunctions& F = PackagingFunctions();
  const TPackagingFunctions Saved = F;
  F = TPackagingFunctions{};
  EXPECT_EQ(ResolvePackagedAppPath(L"Fam_x!Main"), L"");
  // With functions that know one family, its first package's folder and manifest answer.
  FakePackageFolder = Pkg;
  F.GetPackagesByPackageFamily = FakeGetPackagesByPackageFamily;
  F.GetPackagePathByFullName = FakeGetPackagePathByFullName;
  // Traced: family "Fam_x" yields package "Fam_1.0_x64__x", its folder is Pkg, and the manifest's
  // "bin\main.exe" is joined to Pkg.
  EXPECT_EQ(ResolvePackagedAppPath(L"Fam_x!Main"), Pkg + L"\\bin\\main.exe");
  EXPECT_EQ(ResolvePackagedAppPath(L"Fam_x!Nothing"), L"");
  EXPECT_EQ(ResolvePackagedAppPath(L"Other_y!Main"), L"");
  EXPECT_EQ(ResolvePackagedAppPath(L"Fam_x"), L"");  // no "!": not a packaged identifier
  std::wstring P;
  // The packaged source also answers through the general resolver when the identifier contains
  // "!".
  ResolveAUMIPath(nullptr, L"Fam_x!Helper", L"Helper", P);
  EXPECT_EQ(P, Pkg + L"\\helper\\h.exe");
  F = Saved;
}

// Resolution order: a Start-menu shortcut whose name matches the display name, then App Paths
// under the exe name taken from the identifier, and otherwise the parsing name itself, unchanged.
TEST_F(AppIds, StartMenuLinksThenAppPathsThenTheParsingName) {
  // A Start menu of the test's own (both environment folders point into the scratch folder).
  wchar_t OldProgramData[MAX_PATH] = {}, OldAppData[MAX_PATH] = {};
  // The old values are kept so both variables can be restored at the end of the test.
  GetEnvironmentVariableW(L"ProgramData", OldProgramData, MAX_PATH);
  GetEnvironmentVariableW(L"AppData", OldAppData, MAX_PATH);
  SetEnvironmentVariableW(L"ProgramData", (Dir / L"all").c_str());
  SetEnvironmentVariableW(L"AppData", (Dir / L"user").c_str());
  // The all-users shortcut sits in a "Tools" subfolder. The first case finding it shows that
  // folders below Programs are searched too.
  const std::wstring AllMenu = Dir / L"all\\Microsoft\\Windows\\Start Menu\\Programs\\Tools";
  const std::wstring UserMenu = Dir / L"user\\Microsoft\\Windows\\Start Menu\\Programs";
  SHCreateDirectoryExW(nullptr, AllMenu.c_str(), nullptr);
  SHCreateDirectoryExW(nullptr, UserMenu.c_str(), nullptr);
  // An ASSERT in this lambda only leaves the lambda, not the test.
  auto Link = [](const std::wstring& Target, const std::wstring& File) {
    PItemIDList P = PathToPIDL(nullptr, Target);
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(CreateShellLinkToPIDL(P, L"", File));
    FreePIDL(P);
  };
  // The link is made while gone.exe exists, and the file is deleted afterwards, which leaves a
  // dead shortcut.
  const std::wstring Gone = Dir / L"gone.exe";
  CopyFileW(Exe.c_str(), Gone.c_str(), FALSE);
  Link(Exe, AllMenu + L"\\My Tool.lnk");
  Link(Gone, UserMenu + L"\\Gone Tool.lnk");
  // A file with the .lnk extension that is not a shell link. Its display name "Broken" must not
  // stop App Paths from answering.
  qztest::WriteAll(UserMenu + L"\\Broken.lnk", "not a link");
  DeleteFileW(Gone.c_str());
  // Drops any cached link map so that it is rebuilt from these shortcuts. The call at the end
  // keeps the scratch links away from later tests.
  FreeStartMenuLinkMap();

  // App Paths: machine-wide first, then the user's; a mistyped value is passed over.
  Reg.Own(HKEY_LOCAL_MACHINE, AppPathsKey + L"QZONE.EXE");
  Reg.Own(HKEY_CURRENT_USER, AppPathsKey + L"QZONE.EXE");
  Reg.Own(HKEY_LOCAL_MACHINE, AppPathsKey + L"QZTWO.EXE");
  Reg.Own(HKEY_CURRENT_USER, AppPathsKey + L"QZTWO.EXE");
  RegFixtures::Set(HKEY_LOCAL_MACHINE, AppPathsKey + L"QZONE.EXE", L"C:\\machine\\qzone.exe");
  RegFixtures::Set(HKEY_CURRENT_USER, AppPathsKey + L"QZONE.EXE", L"C:\\user\\qzone.exe");
  // The machine value of QZTWO.EXE has the wrong type. It is passed over, and the user's value,
  // written in quotes, is expected back without them.
  RegFixtures::SetDword(HKEY_LOCAL_MACHINE, AppPathsKey + L"QZTWO.EXE", 7);
  RegFixtures::Set(HKEY_CURRENT_USER, AppPathsKey + L"QZTWO.EXE", L"\"C:\\user\\qztwo.exe\"");

  struct {
    const wchar_t *Parsing, *Display;
    std::wstring Expected;
  } Cases[] = {
      {L"Vendor.Thing", L"my tool", Exe},                                    // by shortcut name, any case
      {L"Acme.Suite.QZONE.EXE.5", L"Gone Tool", L"C:\\machine\\qzone.exe"},  // dead link: App Paths
      {L"Acme.Suite.qztwo.exe.5", L"Broken", L"C:\\user\\qztwo.exe"},        // mistyped machine value
      {L"Acme.Suite.QZNONE.EXE.5", L"Nothing", L"Acme.Suite.QZNONE.EXE.5"},
      {L"Plain.Identifier", L"", L"Plain.Identifier"},
  };
  // Row two: the shortcut is dead, so App Paths answers, and the machine key wins over the user's.
  // Row three: "qztwo.exe" in lower case still finds the key QZTWO.EXE. Row four has no App Paths
  // key, so the identifier comes back as it was.
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.Parsing)));
    std::wstring P;
    ResolveAUMIPath(nullptr, C.Parsing, C.Display, P);
    EXPECT_EQ(P, C.Expected);
  }
  FreeStartMenuLinkMap();
  SetEnvironmentVariableW(L"ProgramData", OldProgramData);
  SetEnvironmentVariableW(L"AppData", OldAppData);
}

// Builds the list from the shell that is running. FreeInstance releases the singleton so the next
// use builds it anew.
TEST_F(AppIds, TheAppsFolderOfThisShellListsWithoutFailing) {
  // Wine has no apps folder: the list stays empty; on Windows every entry has a path.
  TQZAppsFolder& A = TQZAppsFolder::Instance();
  for (int i = 0; i < A.Count(); ++i) EXPECT_FALSE(A.Items(i)->FullPath.empty());
  TQZAppsFolder::FreeInstance();
}

// ---- The chooser

class Chooser : public AppIds {
 protected:
  // Each Applications key covers one case. qzbare uses a bare program name found through the
  // search path. qzboth has an edit verb with a full path and an App Paths entry as well. qzrun
  // goes through rundll32 to a DLL. The others have a DWORD command, an empty command, a text-file
  // target, or no shell subkey at all.
  void SetUp() override {
    AppIds::SetUp();
    Bin = Dir / L"bin";
    CreateDirectoryW(Bin.c_str(), nullptr);
    CopyFileW(Exe.c_str(), (Bin + L"\\qzbare.exe").c_str(), FALSE);
    CopyFileW(Exe.c_str(), (Dir / L"qzboth.exe").c_str(), FALSE);
    CopyFileW(Exe.c_str(), (Dir / L"qzlib.dll").c_str(), FALSE);
    qztest::WriteAll(Dir / L"readme.txt", "x");
    const std::wstring A = L"Applications\\";
    for (const wchar_t* K :
         {L"qzbare.exe", L"qzboth.exe", L"qzrun.exe", L"qzbadtype.exe", L"qzempty.exe", L"qzdoc.exe", L"qzflat.exe"})
      Reg.Own(HKEY_CLASSES_ROOT, A + K);
    for (const wchar_t* K : {L"qzboth.exe", L"qzmissing.exe", L"qzdword.exe"})
      Reg.Own(HKEY_LOCAL_MACHINE, AppPathsKey + K);
    RegFixtures::Set(HKEY_CLASSES_ROOT, A + L"qzbare.exe\\shell\\open\\command", L"qzbare.exe \"%1\"");
    RegFixtures::Set(HKEY_CLASSES_ROOT, A + L"qzboth.exe\\shell\\edit\\command", L"\"" + Dir / L"qzboth.exe\" /e %1");
    RegFixtures::Set(HKEY_CLASSES_ROOT, A + L"qzrun.exe\\shell\\open\\command",
                     L"rundll32.exe \"" + Dir / L"qzlib.dll\",Entry %1");
    RegFixtures::SetDword(HKEY_CLASSES_ROOT, A + L"qzbadtype.exe\\shell\\open\\command", 1);
    RegFixtures::Set(HKEY_CLASSES_ROOT, A + L"qzempty.exe\\shell\\open\\command", L"");
    RegFixtures::Set(HKEY_CLASSES_ROOT, A + L"qzdoc.exe\\shell\\open\\command", L"\"" + Dir / L"readme.txt\"");
    RegFixtures::Set(HKEY_CLASSES_ROOT, A + L"qzflat.exe", L"no sub-keys");
    // App Paths cases: qzboth duplicates a registered application, qzmissing names a file that
    // does not exist, and qzdword has a value of the wrong type.
    RegFixtures::Set(HKEY_LOCAL_MACHINE, AppPathsKey + L"qzboth.exe", Dir / L"qzboth.exe");
    RegFixtures::Set(HKEY_LOCAL_MACHINE, AppPathsKey + L"qzmissing.exe", Dir / L"qzmissing.exe");
    RegFixtures::SetDword(HKEY_LOCAL_MACHINE, AppPathsKey + L"qzdword.exe", 3);
  }
  // The collected lines that belong to this test's folder, as "command|path".
  std::vector<std::wstring> OurLines(const std::vector<std::pair<std::wstring, std::wstring>>& L) {
    // Keeps only lines whose path starts with the scratch folder or whose command mentions it,
    // since collection also returns the machine's real applications. Each line is written as
    // command, "|" and the target from AppListTarget.
    std::vector<std::wstring> R;
    for (const auto& [Cmd, Path] : L)
      if (Path.find(Dir.Folder()) == 0 || Cmd.find(Dir.Folder()) != std::wstring::npos)
        R.push_back(Cmd + L"|" + AppListTarget(Cmd, Path));
    return R;
  }
  std::wstring Bin;
};

// The search path is passed in. Here it holds a folder that does not exist, Bin with a trailing
// backslash, and the system folder where rundll32.exe lives.
TEST_F(Chooser, RegisteredApplicationsPathSearchRundllAndBadEntries) {
  wchar_t System[MAX_PATH];
  GetSystemDirectoryW(System, MAX_PATH);
  const auto Lines = OurLines(CollectRegisteredApps(L"C:\\nowhere;" + Bin + L"\\;" + System));
  // Exactly three lines. qzboth appears once even though two sources name it, the rundll32 line's
  // target is the DLL, and every bad or non-program entry yields nothing.
  std::vector<std::wstring> Expected = {
      L"qzbare.exe \"%1\"|" + Bin + L"\\qzbare.exe",
      L"\"" + Dir / L"qzboth.exe\" /e %1|" + Dir / L"qzboth.exe",
      L"rundll32.exe \"" + Dir / L"qzlib.dll\",Entry %1|" + Dir / L"qzlib.dll",
  };
  EXPECT_EQ(Lines, Expected);
  // Without the folder in the search path the bare program is not found.
  EXPECT_EQ(OurLines(CollectRegisteredApps(L"C:\\nowhere;" + std::wstring(System))).size(), 2u);
}

class ChooserForm : public Chooser {
 protected:
  // UserDataFolder is a global. It is pointed at the scratch folder and restored in TearDown. This
  // bar has no toolbar and keeps its ini file in the scratch folder.
  void SetUp() override {
    Chooser::SetUp();
    SavedUserData = UserDataFolder;
    UserDataFolder = Dir.Folder();
    Bar = std::make_unique<TAppBar>(nullptr);
    Bar->IniPath = Dir / L"QZFavorites.ini";
  }
  void TearDown() override {
    // The form goes first because it holds a plain pointer to the bar in AppBarMngr.
    Form.reset();
    Bar.reset();
    UserDataFolder = SavedUserData;
  }
  // Linear search: the AppList index of the line with this exact path, or -1.
  int LineOf(const std::wstring& Path) {
    for (size_t i = 0; i < Form->AppList.size(); ++i)
      if (Form->AppList[i]->AppPath == Path) return static_cast<int>(i);
    return -1;
  }
  // Walks the tree for the node whose Index equals Line, giving nullptr when none does.
  PVirtualNode Node(int Line) {
    for (PVirtualNode N = Form->VT->GetFirst(); N; N = Form->VT->GetNext(N))
      if (static_cast<int>(N->Index) == Line) return N;
    return nullptr;
  }
  std::wstring SavedUserData;
  std::unique_ptr<TAppBar> Bar;
  std::unique_ptr<TfrmChooseApp> Form;
};

// The bar already holds qzboth, so that line must come up ticked and marked. SkipAppsFolder leaves
// the shell's apps folder out, which limits the list to registry sources.
TEST_F(ChooserForm, CollectsOnAThreadTicksTheBarAndAddsEachApplicationOnce) {
  PItemIDList Both = PathToPIDL(nullptr, Dir / L"qzboth.exe");
  Bar->AppendAppToBar(Both, false);
  FreePIDL(Both);
  Form = std::make_unique<TfrmChooseApp>(nullptr);
  Form->AppBarMngr = Bar.get();
  Form->SkipAppsFolder = true;
  Form->Show();
  EXPECT_FALSE(Form->TBXbtnOK->Enabled());  // while collecting
  // Pumps messages until the form reports that it is initialized and done collecting. The
  // assertion fails after 60000 ms.
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return Form->Initialized && !Form->Collecting(); }, 60000));
  EXPECT_TRUE(Form->TBXbtnOK->Enabled());
  // The tree has one root node per collected line.
  ASSERT_EQ(Form->VT->RootNodeCount(), Form->AppList.size());
  const int LBoth = LineOf(Dir / L"qzboth.exe"), LDll = LineOf(Dir / L"qzlib.dll");
  ASSERT_GE(LBoth, 0);
  ASSERT_GE(LDll, 0);
  // The App Paths entry whose file is missing never reaches the list.
  EXPECT_EQ(LineOf(Dir / L"qzmissing.exe"), -1);
  EXPECT_TRUE(Form->AppList[LBoth]->Checked);
  EXPECT_TRUE(Form->PreSelections[LBoth]);
  EXPECT_FALSE(Form->AppList[LDll]->Checked);
  // Sorted by name without regard to case.
  for (size_t i = 1; i < Form->AppList.size(); ++i)
    EXPECT_LE(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Form->AppList[i - 1]->Application.c_str(), -1,
                             Form->AppList[i]->Application.c_str(), -1),
              CSTR_EQUAL);
  const std::wstring Shots = AppShotsFolder();
  // The screenshot is taken only when a shots folder is configured.
  if (!Shots.empty()) {
    qzui_test::PumpFor(300);
    qzui_test::SaveScreenshot(Form->Handle(), Shots + L"\\appbar_chooser.png");
  }

  // What is on the bar stays ticked; other lines tick and untick freely.
  Form->VT->SetCheckState(Node(LBoth), csUncheckedNormal);
  EXPECT_TRUE(Form->AppList[LBoth]->Checked);
  Form->VT->SetCheckState(Node(LDll), csCheckedNormal);
  EXPECT_TRUE(Form->AppList[LDll]->Checked);
  // A browsed file comes last, ticked and focused.
  const std::wstring Picked = Bin + L"\\qzbare.exe";
  // Stands in for the file dialog: it supplies Picked and reports success.
  Form->PickFile = [&](std::wstring& F) {
    F = Picked;
    return true;
  };
  Form->TBXBtnBrowseClick();
  const int LPicked = static_cast<int>(Form->AppList.size()) - 1;
  EXPECT_EQ(Form->AppList[LPicked]->AppPath, Picked);
  EXPECT_TRUE(Form->AppList[LPicked]->Checked);
  EXPECT_EQ(Form->VT->FocusedNode(), Form->VT->GetLast());

  // Only ticked lines not already on the bar are appended, in list order: the bar grows from 1 to
  // 3 entries, the DLL first and then the browsed file.
  Form->TBXbtnOKClick();
  ASSERT_EQ(Bar->Count(), 3);
  EXPECT_EQ(Bar->Items(1)->Path, Dir / L"qzlib.dll");
  EXPECT_EQ(Bar->Items(2)->Path, Picked);
  // A second OK (the ticks are still there) adds nothing.
  Form->TBXbtnOKClick();
  EXPECT_EQ(Bar->Count(), 3);
  // Opened again without a new collection: the bar's entries are marked anew and stay ticked.
  Form->Hide();
  Form->Show();
  qzui_test::Pump();
  EXPECT_TRUE(Form->PreSelections[LDll]);
  Form->VT->SetCheckState(Node(LDll), csUncheckedNormal);
  EXPECT_TRUE(Form->AppList[LDll]->Checked);
  Form->TBXbtnOKClick();
  EXPECT_EQ(Bar->Count(), 3);
  // Restore collects again: the browsed line is gone.
  Form->TBXBtnRestoreClick();
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return Form->Initialized && !Form->Collecting(); }, 60000));
  EXPECT_NE(Form->AppList.back()->AppPath, Picked);
}

// ---- The editor

class Editor : public ChooserForm {
 protected:
  // A host form with a dock and a toolbar gives the bar real buttons. Assigning Bar destroys the
  // toolbar-less bar made by the base SetUp.
  void SetUp() override {
    ChooserForm::SetUp();
    Host = std::make_unique<TForm>(nullptr);
    Host->SetBounds(100, 100, 500, 120);
    auto* Dock = new TSpTBXDock(Host.get());
    Dock->SetParent(Host.get());
    Dock->SetPosition(dpTop);
    Toolbar = new TSpTBXToolbar(Host.get());
    Toolbar->SetParent(Dock);
    Bar = std::make_unique<TAppBar>(Toolbar);
    Bar->IniPath = Dir / L"QZFavorites.ini";
    CreateDirectoryW((Dir / L"tools").c_str(), nullptr);
    qztest::WriteAll(Dir / L"notes.txt", "x");
    // An empty path becomes a null PIDL, which the bar stores as a separator. The bar therefore
    // holds the executable, a separator, a folder and a text file.
    for (const std::wstring& P : {Exe, std::wstring(), Dir / L"tools", Dir / L"notes.txt"}) {
      PItemIDList Pidl = P.empty() ? nullptr : PathToPIDL(nullptr, P);
      Bar->AppendAppToBar(Pidl, false);
      if (Pidl) FreePIDL(Pidl);
    }
    Bar->UpdateButtons();
    // Saved once here so each test can compare the ini file before and after.
    Bar->SaveToIni();
    E = std::make_unique<TformAppBarParams>(nullptr, nullptr);
    E->AppBarMngr = Bar.get();
    // Replaces the message box. Each text is recorded and answered from the Answers queue front
    // first, with IDNO once the queue is empty.
    E->ShowMessage = [this](const std::wstring& Text, UINT) {
      Asked.push_back(Text);
      if (Answers.empty()) return IDNO;
      const int A = Answers.front();
      Answers.erase(Answers.begin());
      return A;
    };
  }
  void TearDown() override {
    // Editor, then bar, then host: the toolbar belongs to the host and the editor points at the
    // bar.
    E.reset();
    Bar.reset();
    Host.reset();
    ChooserForm::TearDown();
  }
  std::vector<std::wstring> Paths() const {
    std::vector<std::wstring> R;
    for (int i = 0; i < Bar->Count(); ++i) R.push_back(Bar->Items(i)->IsSeparator() ? L"|" : Bar->Items(i)->Path);
    return R;
  }
  // The editor's working copy, which changes without touching the bar until Apply.
  std::vector<std::wstring> ClonePaths() const {
    std::vector<std::wstring> R;
    for (auto& C : E->ClonedAppBarList) R.push_back(C->IsSeparator() ? L"|" : C->Path);
    return R;
  }
  std::string Ini() const { return qztest::ReadAll(Dir / L"QZFavorites.ini"); }
  std::unique_ptr<TForm> Host;
  TSpTBXToolbar* Toolbar = nullptr;
  std::unique_ptr<TformAppBarParams> E;
  std::vector<std::wstring> Asked;
  std::vector<int> Answers;
};

TEST_F(Editor, MovesAddsRemovesAndCancelLeavesTheBar) {
  const auto Before = Paths();
  const std::string SavedIni = Ini();
  // Selects the first entry when the editor opens.
  E->PreSelectedItem = 0;
  E->Show();
  qzui_test::Pump();
  TTBCustomItem* Root = E->tbAppToolbar->Items();
  // The editor's own toolbar mirrors the four entries and shows the separator as a "|" button.
  ASSERT_EQ(Root->Count(), 4);
  EXPECT_EQ(Root->Items(1)->Caption(), L"|");
  EXPECT_EQ(Root->Items(1)->Hint(), L"[Separator]");
  EXPECT_TRUE(E->IsItemMarked(0));
  EXPECT_EQ(E->btnedPath->Text(), Exe);
  EXPECT_FALSE(E->btnMoveLeft->Enabled());
  const std::wstring Shots = AppShotsFolder();
  if (!Shots.empty()) qzui_test::SaveScreenshot(E->Handle(), Shots + L"\\appbar_editor.png");

  // The first entry does not move left; moved right it stays selected.
  E->btnMoveLeftClick();
  EXPECT_EQ(ClonePaths(), Before);
  // Swaps entries 0 and 1, and the selection follows the moved entry to index 1.
  E->btnMoveRightClick();
  EXPECT_EQ(ClonePaths(), (std::vector<std::wstring>{L"|", Exe, Dir / L"tools", Dir / L"notes.txt"}));
  EXPECT_EQ(E->PreSelectedItem, 1);
  EXPECT_TRUE(E->IsItemMarked(1));
  // Selects the last entry. Moving it right changes nothing and disables the button.
  E->AppButtonClick(3);
  E->btnMoveRightClick();
  EXPECT_EQ(E->PreSelectedItem, 3);
  EXPECT_FALSE(E->btnMoveRight->Enabled());

  // Add with no valid selection inserts before the last entry; only the path can be edited.
  E->PreSelectedItem = -1;
  E->btnAddAppClick();
  ASSERT_EQ(E->ClonedAppBarList.size(), 5u);
  EXPECT_TRUE(E->ClonedAppBarList[3]->IsSeparator());
  EXPECT_TRUE(E->btnedPath->Enabled());
  EXPECT_FALSE(E->edParams->Enabled());
  EXPECT_FALSE(E->cbWindowMode->Enabled());
  // Removing it returns the copy to four entries. The bar itself was never touched.
  E->btnRemoveAppClick();
  EXPECT_EQ(E->ClonedAppBarList.size(), 4u);
  EXPECT_EQ(Paths(), Before);

  // Cancel: no question, the bar and its file as they were.
  E->btnCancelClick();
  EXPECT_TRUE(E->CloseQuery());
  EXPECT_TRUE(Asked.empty());
  EXPECT_EQ(Paths(), Before);
  EXPECT_EQ(Ini(), SavedIni);
}

TEST_F(Editor, CloseQuestionsAfterAReorderOrARemovalOfTheLastEntry) {
  const auto Before = Paths();
  E->Show();
  qzui_test::Pump();
  // A reorder in the copy, which the close question must detect.
  E->btnMoveRightClick();
  // Cancel keeps the form open, No closes and leaves the bar.
  Answers = {IDCANCEL};
  // IDCANCEL keeps the form open, and the text asked is the confirm-apply constant.
  EXPECT_FALSE(E->CloseQuery());
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], GetLangConstant(L"QZConfirmApplyChanges"));
  Answers = {IDNO};
  EXPECT_TRUE(E->CloseQuery());
  EXPECT_EQ(Paths(), Before);
  E->Hide();

  // Removing the last entry changes no position, yet it is a change: Yes applies it.
  E->PreSelectedItem = 3;
  E->Show();
  qzui_test::Pump();
  E->btnRemoveAppClick();
  Asked.clear();
  Answers = {IDYES};
  EXPECT_TRUE(E->CloseQuery());
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{Exe, L"|", Dir / L"tools"}));
  // Saving rewrites the section: no key for a fourth entry is left behind.
  EXPECT_EQ(TMemIniFile(Dir / L"QZFavorites.ini").ReadString(L"AppBar", L"Path2", L""), Dir / L"tools");
  EXPECT_EQ(TMemIniFile(Dir / L"QZFavorites.ini").ReadString(L"AppBar", L"PIDL3-1", L""), L"");
}

TEST_F(Editor, EditsApplyAndBadFieldsKeepTheBar) {
  // Set on the bar before Show so the editor's copy starts with these values.
  Bar->Items(0)->IconFilePath = Exe;
  Bar->Items(0)->SysIconID = -3;
  E->PreSelectedItem = 3;
  E->Show();
  qzui_test::Pump();
  EXPECT_EQ(E->btnedPath->Text(), Dir / L"notes.txt");
  // Spaces are trimmed when stored, and the window-mode index is stored as ShowCmd unchanged, 3
  // here.
  E->edParams->SetText(L" /quiet ");
  E->cbWindowMode->SetItemIndex(3);
  E->memoPersonalHint->SetText(L"line one\r\nline two");
  EXPECT_TRUE(E->IsCurrentModified());
  // Selecting another entry stores the edits into the copy.
  E->AppButtonClick(0);
  EXPECT_EQ(E->ClonedAppBarList[3]->Parameters, L"/quiet");
  EXPECT_EQ(E->ClonedAppBarList[3]->ShowCmd, 3);
  EXPECT_EQ(Bar->Items(3)->Parameters, L"");
  // A negative icon index shows as an extra, selected last line and is kept when stored.
  ASSERT_GT(E->cbImgIndex->Items().Count(), 1);
  EXPECT_EQ(E->cbImgIndex->Items()[E->cbImgIndex->Items().Count() - 1], L"-3");
  EXPECT_EQ(E->cbImgIndex->ItemIndex(), E->cbImgIndex->Items().Count() - 1);
  EXPECT_FALSE(E->IsCurrentModified());
  E->edStartDir->SetText(Dir.Folder());
  // StoreEdits returns true when every field is valid, and it keeps the negative icon index as it
  // is.
  ASSERT_TRUE(E->StoreEdits(0));
  EXPECT_EQ(E->ClonedAppBarList[0]->SysIconID, -3);

  // A path that does not exist: the message, the selection and the copy stay, the bar too.
  const auto Before = Paths();
  // A path that does not exist makes Apply ask with frmAppBarNoPathItem and leave the bar alone.
  // The copy still holds the earlier edits of entry 3.
  E->AppButtonClick(2);
  E->btnedPath->SetText(Dir / L"no such thing");
  E->btnApplyClick();
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], GetLangConstant(L"frmAppBarNoPathItem"));
  EXPECT_EQ(Paths(), Before);
  EXPECT_EQ(E->ClonedAppBarList[3]->Parameters, L"/quiet");
  // Leaving an entry whose path is invalid asks again and keeps the selection on index 2.
  E->AppButtonClick(1);
  EXPECT_EQ(E->PreSelectedItem, 2);
  EXPECT_EQ(Asked.size(), 2u);
  // An icon file that does not exist is refused as well.
  E->btnedPath->SetText(Dir / L"tools");
  E->edIconPath->SetText(Dir / L"none.ico");
  EXPECT_FALSE(E->StoreEdits(2));
  EXPECT_EQ(Asked.back(), GetLangConstant(L"frmAppBarNoPathIcon"));
  E->edIconPath->SetText(L"");

  // Clearing a button's path turns it into a separator; Apply writes everything to the bar.
  E->AppButtonClick(3);
  E->btnedPath->SetText(L"");
  E->btnApplyClick();
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{Exe, L"|", Dir / L"tools", L"|"}));
  EXPECT_EQ(Bar->Items(0)->StartDir, Dir.Folder());
  EXPECT_EQ(Bar->Items(0)->SysIconID, -3);
  TMemIniFile F(Dir / L"QZFavorites.ini");
  // Once entry 3 is a separator, its key in the ini file holds "#".
  EXPECT_EQ(F.ReadString(L"AppBar", L"PIDL3-1", L""), L"#");
  EXPECT_EQ(F.ReadString(L"AppBar", L"StartDir0", L""), Dir.Folder());
  // Nothing is left to ask about.
  Asked.clear();
  EXPECT_TRUE(E->CloseQuery());
  EXPECT_TRUE(Asked.empty());
}

TEST_F(Editor, PropertiesOfTheContextMenuOpensTheEditor) {
  TAppBarMenu Menu(Host.get(), nullptr);
  bool Handled = true;
  // Opens the bar's context menu at (-5, -5) and checks which items it enables.
  Menu.TBXBarContextPopup(*Bar, POINT{-5, -5}, Handled);
  EXPECT_TRUE(Menu.AppBarProperties->Enabled());
  EXPECT_TRUE(Menu.AppBarAddPrograms->Enabled());
  EXPECT_FALSE(Menu.HasEditor());  // made on first use
  // A TIMERPROC cannot capture, so the menu and the flag are statics the callback can reach.
  static TAppBarMenu* M;
  static bool Seen;
  M = &Menu;
  Seen = false;
  // The click does not return while the editor is open. A thread timer therefore checks every 100
  // ms and cancels the editor once it is visible, and Seen makes sure it does so only once.
  const UINT_PTR Timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
    if (Seen || !M->HasEditor() || !M->Editor().Visible()) return;
    Seen = true;
    M->Editor().btnCancelClick();
  });
  Menu.AppBarPropertiesClick();
  KillTimer(nullptr, Timer);
  EXPECT_TRUE(Seen);
  // The working copy is emptied when the editor closes.
  EXPECT_EQ(Menu.Editor().ClonedAppBarList.size(), 0u);  // the copy is freed on closing
}

}  // namespace

// Laid out for a 9-point main font: a 12-point one grows the editor, its buttons, its file-icon
// list and the icon box's lines by 12 / 9.
TEST_F(Editor, ScaledForAMainFontOtherThanNinePoints) {
  // The comparison holds only at 96 DPI, since other densities already scale the editor.
  if (Screen.PixelsPerInch() != 96) GTEST_SKIP() << "other densities scale the editor already";
  TForm Main(nullptr);
  Main.Font().SetSize(12);
  // The scaled editor takes the main form's font when it is built, so Main is made the main form
  // only around that construction and the old one is put back straight after.
  TCustomForm* Old = Application.MainForm();
  Application.SetMainForm(&Main);
  TformAppBarParams Scaled(nullptr, nullptr);
  Application.SetMainForm(Old);
  // The exact sizes are compared with E, which was built with the default 9-point main font.
  // Buttons may differ by 1 from rounding.
  EXPECT_EQ(Scaled.ClientWidth(), MulDiv(E->ClientWidth(), 12, 9));
  EXPECT_EQ(Scaled.ClientHeight(), MulDiv(E->ClientHeight(), 12, 9));
  EXPECT_NEAR(Scaled.btnOk->Width(), MulDiv(E->btnOk->Width(), 12, 9), 1);
  EXPECT_NEAR(Scaled.btnOk->Left(), MulDiv(E->btnOk->Left(), 12, 9), 1);
  // The 16-pixel list at 12 / 9 is 21.33, which gives 21.
  EXPECT_EQ(Scaled.FileIconList->Width(), 21);
  EXPECT_GE(Scaled.cbImgIndex->ItemHeight(), 23);
  EXPECT_EQ(E->FileIconList->Width(), 16);
}
