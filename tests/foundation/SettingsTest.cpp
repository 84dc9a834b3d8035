// Settings locations, the settings file and the settings catalogue.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/IniFiles.h"

using namespace GlobalSettings;

namespace {

// True for any path that has attributes, whether file or folder; GetFileAttributesW returns
// INVALID_FILE_ATTRIBUTES only when the path cannot be queried.
bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CREATE_ALWAYS replaces any existing file, and the bytes go out as given, with no byte-order mark
// or conversion. ASSERT_NE only returns from this helper on failure, so the calling test goes on.
void WriteFileText(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(h);
}

// Returns an empty string when the file cannot be opened, so a missing file and an empty file
// compare equal.
std::string FileBytes(const std::wstring& path) {
  std::string r;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return r;
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) r.append(buf, n);
  CloseHandle(h);
  return r;
}

// Each test gets its own temporary root with Program and AppData folders below it, handed to
// InitSettingsPathsAt so nothing outside the temporary folder is touched.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::make_unique<qztest::TempDir>();
    Root = Dir->Folder();
    Prog = Root + L"\\Program";
    AppData = Root + L"\\AppData";
    CreateDirectoryW(Prog.c_str(), nullptr);
    CreateDirectoryW(AppData.c_str(), nullptr);
    // At 96 the stored sizes load unscaled; SizesStoredAt96Dpi sets another value to test the
    // scaling.
    SettingsPixelsPerInch = 96;
    // Takes and discards any settings error left over, since each error is reported only once and
    // would otherwise show up in the next check.
    TakeSettingsError();
  }
  // The settings variables are globals and stay as the last test left them, so every test calls
  // InitSettingsPathsAt and LoadSettings itself rather than relying on state from here.
  void TearDown() override {
    SettingsPixelsPerInch = 0;
    Dir.reset();
  }
  std::unique_ptr<qztest::TempDir> Dir;
  std::wstring Root, Prog, AppData;
};

// No Portable.ini exists under Program\Ini, so the paths resolve to the per-user folders below
// AppData.
TEST_F(Settings, FirstRunPerUserWritesEveryDefault) {
  InitSettingsPathsAt(Prog, AppData);
  EXPECT_FALSE(IsPortableMode);
  EXPECT_EQ(ProgramFolder, Prog + L"\\");
  EXPECT_EQ(UserDataFolder, AppData + L"\\Quazelbrook\\");
  EXPECT_EQ(IniFolder, AppData + L"\\Quazelbrook\\Ini\\");
  EXPECT_EQ(SettingsFileName, IniFolder + L"Quazelbrook.ini");
  // The Ini folder must already exist after InitSettingsPathsAt, before any load, while
  // Program\Ini must not be created in per-user mode.
  EXPECT_TRUE(Exists(IniFolder));
  EXPECT_FALSE(Exists(Prog + L"\\Ini"));

  // Loading a file that does not exist is expected to write it with the defaults and report no
  // error.
  LoadSettings(SettingsFileName);
  EXPECT_EQ(TakeSettingsError(), L"");
  ASSERT_TRUE(Exists(SettingsFileName));
  TMemIniFile ini(SettingsFileName);
  TStringList sections;
  ini.ReadSections(sections);
  for (const wchar_t* s : {L"LeftPane", L"RightPane", L"Files", L"Editors", L"General", L"Colors", L"Thumbnails",
                           L"AutoUpdate", L"Comparison", L"QuickView"})
    EXPECT_GE(sections.IndexOf(s), 0) << testing::PrintToString(std::wstring(s));
  EXPECT_EQ(ini.ReadString(L"LeftPane", L"ColumnsWidthLV1", L""), L"270;26;90;120;120;120;120;50;");
  EXPECT_EQ(ini.ReadString(L"LeftPane", L"ThumbFlowLV1Visible", L""), L"1");
  EXPECT_EQ(ini.ReadString(L"RightPane", L"ThumbFlowLV2Visible", L""), L"0");
  EXPECT_EQ(ini.ReadString(L"Colors", L"ColorBackground", L""), L"-16777211");
  EXPECT_EQ(ini.ReadString(L"Colors", L"ColorCurrBckGrTexte", L""), L"11382230");
  EXPECT_EQ(ini.ReadString(L"Editors", L"Default", L""), L"Notepad.exe");
  EXPECT_EQ(ini.ReadString(L"General", L"LastTheme", L""), L"Alien");
  EXPECT_EQ(ini.ReadString(L"General", L"SplitterPercent", L""), L"50");
  EXPECT_EQ(ini.ReadString(L"Thumbnails", L"Size", L""), L"100");
  EXPECT_EQ(ini.ReadString(L"Comparison", L"ParamsOfExternalDiffTool", L""), L"%1 %2");
  EXPECT_EQ(ini.ReadString(L"Comparison", L"ColorMissing", L""), L"12303359");
  // The first run writes no GUIFont key at all.
  EXPECT_FALSE(ini.ValueExists(L"General", L"GUIFont"));
  // Every default is in place in the variables too.
  EXPECT_EQ(EditFiles.size(), 1u);
  EXPECT_EQ(EditFiles[0].ExtensionMask, L"*.*");
  EXPECT_EQ(LeftPane.ColumnsWidth, (std::vector<int>{270, 26, 90, 120, 120, 120, 120, 50}));
  // The first run puts LastChecked 60 below Now(), within 0.01.
  EXPECT_NEAR(AutoUpdate::LastChecked, Now() - 60, 0.01);
  // -1 means no forced view mode matches the file, here because the defaults hold none.
  EXPECT_EQ(GetForcedViewModeForFile(L"a.txt"), -1);
}

// The stored file, byte for byte, after a first run, and after a load and a full save of a
// user's file and of a file of bad values. Values taken from the clock (filter dates, update
// check dates) are compared by their keys only.
std::string WithoutClockValues(std::string Text) {
  // Walks Text line by line, keeping each line's '\n', and keeps a last line that has no break.
  std::string R;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    size_t End = Text.find('\n', Pos);
    End = End == std::string::npos ? Text.size() : End + 1;
    std::string Line = Text.substr(Pos, End - Pos);
    size_t Eq = Line.find('=');
    // A line without '=' gets an empty key and passes unchanged, so section headers and blank
    // lines stay as they are.
    std::string Key = Eq == std::string::npos ? "" : Line.substr(0, Eq);
    // rfind(..., 0) == 0 is a starts-with test. A line "LastChecked=45001.25\r\n" becomes
    // "LastChecked=<clock>\r\n". The masked line always ends in "\r\n", but both sides of a
    // comparison go through this function, so the comparison stays fair.
    if ((Key.rfind("CurrentFilter", 0) == 0 && Key.find("Date") != std::string::npos) || Key == "LastChecked" ||
        Key == "DontAskBefore")
      Line = Key + "=<clock>\r\n";
    R += Line;
    Pos = End;
  }
  return R;
}

TEST_F(Settings, StoredFilesStayByteForByte) {
  InitSettingsPathsAt(Prog, AppData);
  // Reads a stored fixture; a missing fixture yields an empty string through FileBytes and fails
  // the comparison instead of crashing.
  auto Expected = [](const wchar_t* Name) {
    return FileBytes(qztest::FixturePath(std::wstring(L"foundation\\settings\\") + Name));
  };
  // A first run writes the defaults, except the sizes whose 0 means "computed at start" and the
  // reminder date, so that the next start still computes them.
  LoadSettings(SettingsFileName);
  EXPECT_EQ(WithoutClockValues(FileBytes(SettingsFileName)), WithoutClockValues(Expected(L"firstrun.saved.ini")));
  // Clock selects the masked comparison. user.ini is compared exactly, so its stored dates must
  // pass through the load and save unchanged. bad.ini gets clock-derived replacements, such as its
  // future LastChecked.
  struct Case {
    const wchar_t* In;
    const wchar_t* Out;
    bool Clock;
  } Cases[] = {{L"user.ini", L"user.saved.ini", false}, {L"bad.ini", L"bad.saved.ini", true}};
  for (const Case& C : Cases) {
    std::wstring File = Dir->Path() + C.In;
    ASSERT_TRUE(
        CopyFileW(qztest::FixturePath(std::wstring(L"foundation\\settings\\") + C.In).c_str(), File.c_str(), FALSE));
    // A load followed by a save of every group, so the output shows what the load keeps,
    // normalises or drops.
    LoadSettings(File);
    SaveSettings(File, sgAll);
    if (C.Clock)
      EXPECT_EQ(WithoutClockValues(FileBytes(File)), WithoutClockValues(Expected(C.Out)))
          << testing::PrintToString(std::wstring(C.In));
    else
      EXPECT_EQ(FileBytes(File), Expected(C.Out)) << testing::PrintToString(std::wstring(C.In));
  }
}

// A Portable.ini in Program\Ini switches to portable mode. The user data then lives in the program
// folder, and nothing may appear under AppData.
TEST_F(Settings, PortableModeKeepsEverythingNextToTheProgram) {
  CreateDirectoryW((Prog + L"\\Ini").c_str(), nullptr);
  // The "url" key in [General] is what HandleFirstRunPage acts on below.
  WriteFileText(Prog + L"\\Ini\\Portable.ini", "[General]\r\nurl=1\r\n");
  InitSettingsPathsAt(Prog, AppData);
  EXPECT_TRUE(IsPortableMode);
  EXPECT_EQ(UserDataFolder, Prog + L"\\");
  EXPECT_EQ(SettingsFileName, Prog + L"\\Ini\\Quazelbrook.ini");
  LoadSettings(SettingsFileName);
  EXPECT_TRUE(Exists(Prog + L"\\Ini\\Quazelbrook.ini"));
  EXPECT_FALSE(Exists(AppData + L"\\Quazelbrook"));

  // The first-run page opens once, then "url" is gone and [General] stays.
  int opened = 0;
  // The first call must hand an https address to the callback and remove the key, so the second
  // call finds nothing and never invokes its callback.
  HandleFirstRunPage([&](const std::wstring& address) {
    ++opened;
    EXPECT_EQ(address.rfind(L"https://", 0), 0u);
  });
  HandleFirstRunPage([&](const std::wstring&) { ++opened; });
  EXPECT_EQ(opened, 1);
  TMemIniFile p(Prog + L"\\Ini\\Portable.ini");
  EXPECT_FALSE(p.ValueExists(L"General", L"url"));
  EXPECT_TRUE(p.SectionExists(L"General"));

  // The files of older versions go; others stay.
  CreateDirectoryW((Prog + L"\\Lang").c_str(), nullptr);
  CreateDirectoryW((Prog + L"\\Resources").c_str(), nullptr);
  CreateDirectoryW((Prog + L"\\Resources\\MediaInfo").c_str(), nullptr);
  WriteFileText(Prog + L"\\Resources\\MediaInfo\\x.dll", "x");
  WriteFileText(Prog + L"\\Lang\\Russian.lng", "x");
  WriteFileText(Prog + L"\\Lang\\Keep.lng", "x");
  WriteFileText(Prog + L"\\libeay32.dll", "x");
  RemoveObsoleteFiles();
  EXPECT_FALSE(Exists(Prog + L"\\Lang\\Russian.lng"));
  EXPECT_FALSE(Exists(Prog + L"\\libeay32.dll"));
  EXPECT_FALSE(Exists(Prog + L"\\Resources\\MediaInfo"));
  EXPECT_TRUE(Exists(Prog + L"\\Lang\\Keep.lng"));
}

// The file "blocker" stands where the application-data folder should be, so no folder can be made
// below it.
TEST_F(Settings, UnwritableUserFolderFallsBackToPortable) {
  // The "application-data folder" is a file: nothing can be created below it.
  WriteFileText(AppData + L"\\blocker", "x");
  // Creating the per-user folders fails, so the paths fall back to portable mode and create
  // Program\Ini instead.
  InitSettingsPathsAt(Prog, AppData + L"\\blocker");
  EXPECT_TRUE(IsPortableMode);
  EXPECT_EQ(IniFolder, Prog + L"\\Ini\\");
  EXPECT_TRUE(Exists(Prog + L"\\Ini"));
}

TEST_F(Settings, BadValuesLoadAsDefaults) {
  InitSettingsPathsAt(Prog, AppData);
  // The bad file is copied to the real settings path because the load writes back to the file it
  // read, which the checks at the end of this test inspect.
  std::wstring file = IniFolder + L"Quazelbrook.ini";
  ASSERT_TRUE(CopyFileW(qztest::FixturePath(L"foundation\\settings\\bad.ini").c_str(), file.c_str(), FALSE));
  LoadSettings(file);
  EXPECT_EQ(LeftPane.Style, 0);
  EXPECT_EQ(LeftPane.ColumnsWidth, (std::vector<int>{300, 120, 120, 40}));
  EXPECT_EQ(LeftPane.SortOn, 0);
  EXPECT_EQ(LeftPane.TreeWidth, 136);
  EXPECT_NEAR(LeftPane.CurrentFilterModDateFrom, Now(), 0.01);
  // The stored value uses ',' as the decimal separator, and it still loads as 45000.5.
  EXPECT_DOUBLE_EQ(LeftPane.CurrentFilterCreatDateFrom, 45000.5);  // "," accepted
  EXPECT_EQ(RightPane.Style, 0);
  // Old column keys are taken once and removed.
  EXPECT_EQ(RightPane.ColumnsWidth, (std::vector<int>{333, 26, 44, 120, 120, 120, 120, 55}));
  EXPECT_FALSE(Files::ShowHiddenSystem);
  ASSERT_TRUE(ContentSearchHistory);
  // The fixture holds more items than this; the history is capped at 40, as ContentSearchHistory
  // below also shows.
  EXPECT_EQ(ContentSearchHistory->Count(), 40);
  EXPECT_EQ(ContentSearchHistory->Get(0), L"item00");
  ASSERT_EQ(FileColors.size(), 2u);  // stops at the missing FileColor2
  EXPECT_EQ(FileColors[1]->FileColor, 0);
  // The match ignores case and the folder part: "a.LOG" under a path still gets 255, while a name
  // matching no entry gets clNone.
  EXPECT_EQ(GetFileColor(L"C:\\x\\a.LOG"), 255);
  EXPECT_EQ(GetFileColor(L"a.doc"), clNone);
  ASSERT_EQ(EditFiles.size(), 2u);  // the default and entry 1; "2" has no bar, the list ends at "3"
  EXPECT_EQ(EditFiles[0].AppForEdition, L"MyEdit.exe");
  EXPECT_EQ(General::SplitterPercent, 50);
  EXPECT_EQ(General::FormatSize, 0);
  EXPECT_EQ(General::LanguageID, 1033);
  EXPECT_EQ(General::LastTheme, L"Dark");
  EXPECT_TRUE(General::RunOnce);
  EXPECT_EQ(Colors::ColorOdd, 12632256);
  EXPECT_EQ(Thumbnails::Size, 100);
  EXPECT_EQ(Thumbnails::IExtractPrior, 0);
  ASSERT_EQ(QZXPluginList.size(), 1u);
  EXPECT_EQ(QZXPluginList[0].ExtLst->Count(), 3);
  EXPECT_EQ(QZXPluginList[0].ExtLst->Get(2), L"two words");
  EXPECT_EQ(AutoUpdate::Frequency, 0);
  EXPECT_NEAR(AutoUpdate::LastChecked, Now() - 60, 0.01);  // was in the future
  EXPECT_NEAR(AutoUpdate::DontAskBefore, Now() - 60, 0.01);
  EXPECT_FALSE(AutoUpdate::GetNewsRSS);
  EXPECT_EQ(QuickView::OpenWithMode, 0);
  ASSERT_TRUE(ForcedViewModes);
  EXPECT_EQ(ForcedViewModes->Count(), 1);  // count 3, but key 1 is missing
  EXPECT_EQ(GetForcedViewModeForFile(L"C:\\logs\\a.TXT"), vQZmodeHex);
  // Pins the enum values because the file stores modes as numbers, so a renumbering fails to
  // compile instead of misreading stored files.
  static_assert(vQZmodeHex == 2 && vQZmodeSumatra == 9 && vQZmodeWLX == 11, "stored mode numbers");
  EXPECT_EQ(GetForcedViewModeForFile(L"a.bin"), -1);

  // Obsolete keys are gone from the file written back.
  TMemIniFile back(file);
  EXPECT_FALSE(back.ValueExists(L"General", L"UseFont"));
  EXPECT_FALSE(back.ValueExists(L"General", L"allwaysmax"));
  EXPECT_FALSE(back.ValueExists(L"Thumbnails", L"Height"));
  EXPECT_FALSE(back.ValueExists(L"RightPane", L"ColNameW2"));
  EXPECT_FALSE(back.ValueExists(L"QuickView", L"VisID"));
  EXPECT_TRUE(back.ValueExists(L"General", L"LastTheme"));

  std::wstring exe, params;
  // For the .ini file the configured editor is chosen, and the path arrives inside two pairs of
  // quotes. A .doc file matches no specific entry and falls back to EditFiles[0], with the path
  // quoted once.
  GetEditorForFile(L"C:\\a b\\x.ini", exe, params);
  EXPECT_EQ(exe, L"C:\\Tools\\Ed.exe");
  EXPECT_EQ(params, L"-n \"\"C:\\a b\\x.ini\"\"");
  GetEditorForFile(L"C:\\p.doc", exe, params);
  EXPECT_EQ(exe, L"MyEdit.exe");
  EXPECT_EQ(params, L"\"C:\\p.doc\"");
}

TEST_F(Settings, SavingByGroupsTouchesOnlyTheirSections) {
  InitSettingsPathsAt(Prog, AppData);
  std::wstring file = IniFolder + L"Quazelbrook.ini";
  LoadSettings(file);
  {
    TMemIniFile ini(file);
    ini.WriteString(L"Colors", L"ColorOdd", L"1");
    ini.WriteString(L"LeftPane", L"StyleLV1", L"3");
    ini.WriteString(L"TabFolder1", L"Other", L"kept");
    ini.UpdateFile();
  }
  Files::ShowHiddenSystem = true;
  General::SplitterPercent = 33;
  Colors::ColorOdd = 99;
  LeftPane.Style = 2;
  // Only [Files] and [General] may be rewritten. The hand-written Colors and LeftPane values, and
  // the unknown [TabFolder1] section, must survive even though the variables behind them changed.
  SaveSettings(file, sgFiles | sgGeneral);
  {
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString(L"Files", L"ShowHiddenSystem", L""), L"1");
    EXPECT_EQ(ini.ReadString(L"General", L"SplitterPercent", L""), L"33");
    EXPECT_EQ(ini.ReadString(L"Colors", L"ColorOdd", L""), L"1");
    EXPECT_EQ(ini.ReadString(L"LeftPane", L"StyleLV1", L""), L"3");
    EXPECT_EQ(ini.ReadString(L"TabFolder1", L"Other", L""), L"kept");
  }
  // Each pane writes its own variables.
  RightPane.ApplyFilterMod = true;
  RightPane.ApplyFilterAttributes = true;
  LeftPane.ApplyFilterMod = false;
  // A 2049-character path is stored across numbered keys. The key ending "-3" must hold the last
  // single character with no "-4" after it, and the reload at the end must join the pieces back
  // into the whole string.
  RootPaths::CheminLV1 = std::wstring(2049, L'7');
  // A plugin is added so that the full save also writes a [PluginsQZX] section.
  QZXPlugins plugin;
  plugin.Name = L"thumbs.qzx";
  plugin.ExtLst = std::make_unique<TStringList>();
  plugin.ExtLst->Add(L"dwg");
  QZXPluginList.push_back(std::move(plugin));
  // A full save writes every group, so now ColorOdd takes the variable's 99, overwriting the
  // hand-written 1.
  SaveSettings(file, sgAll);
  {
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString(L"Colors", L"ColorOdd", L""), L"99");
    EXPECT_EQ(ini.ReadString(L"RightPane", L"ApplyFilterModLV2", L""), L"1");
    EXPECT_EQ(ini.ReadString(L"RightPane", L"ApplyFilterAttributesLV2", L""), L"1");
    EXPECT_EQ(ini.ReadString(L"RightPane", L"ApplyFilterCreatLV2", L""), L"0");
    EXPECT_EQ(ini.ReadString(L"LeftPane", L"ApplyFilterModLV1", L""), L"0");
    EXPECT_EQ(ini.ReadString(L"RootPaths", L"CheminLV1-3", L""), L"7");
    EXPECT_FALSE(ini.ValueExists(L"RootPaths", L"CheminLV1-4"));
    TStringList sections;
    ini.ReadSections(sections);
    for (const wchar_t* s : {L"RootPaths", L"LeftPane", L"RightPane", L"Files", L"Editors", L"General", L"Colors",
                             L"Thumbnails", L"PluginsQZX", L"AutoUpdate", L"Comparison", L"QuickView"})
      EXPECT_GE(sections.IndexOf(s), 0) << testing::PrintToString(std::wstring(s));
  }
  LoadSettings(file);
  EXPECT_EQ(RootPaths::CheminLV1, std::wstring(2049, L'7'));
  EXPECT_TRUE(RightPane.ApplyFilterMod);
}

// At 144 DPI the scale is 144/96 = 1.5, so stored sizes 1000 and 100 load as 1500 and 150. The
// save divides by the same factor, 1500 × 96 / 144 = 1000, so the file keeps 96-DPI values.
TEST_F(Settings, SizesStoredAt96Dpi) {
  InitSettingsPathsAt(Prog, AppData);
  std::wstring file = IniFolder + L"Quazelbrook.ini";
  WriteFileText(file, "[General]\r\nWinWidth=1000\r\nWinHeight=500\r\n[LeftPane]\r\nTreeWidthLV1=100\r\n");
  SettingsPixelsPerInch = 144;
  LoadSettings(file);
  EXPECT_EQ(General::WinWidth, 1500);
  EXPECT_EQ(LeftPane.TreeWidth, 150);
  SaveSettings(file, sgAll);
  TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString(L"General", L"WinWidth", L""), L"1000");
  EXPECT_EQ(ini.ReadString(L"LeftPane", L"TreeWidthLV1", L""), L"100");
}

TEST_F(Settings, UnwritableFileDoesNotStopTheStart) {
  InitSettingsPathsAt(Prog, AppData);
  std::wstring file = IniFolder + L"Quazelbrook.ini";
  WriteFileText(file, "[General]\r\nSplitterPercent=40\r\nUseFont=1\r\n");
  // Another program holds the file open for reading only: it can be read, not rewritten (as
  // on read-only media).
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The load must read the values and not throw, even though its write-back, which would drop
  // UseFont, fails.
  EXPECT_NO_THROW(LoadSettings(file));
  EXPECT_EQ(General::SplitterPercent, 40);
  EXPECT_NE(TakeSettingsError(), L"");  // reported once
  EXPECT_EQ(TakeSettingsError(), L"");
  CloseHandle(h);
  TMemIniFile ini(file);
  EXPECT_TRUE(ini.ValueExists(L"General", L"UseFont"));  // the file was left as it was
}

TEST_F(Settings, UnreadableFileIsNeverOverwrittenWithDefaults) {
  InitSettingsPathsAt(Prog, AppData);
  std::wstring file = IniFolder + L"Quazelbrook.ini";
  const std::string user = "[General]\r\nSplitterPercent=40\r\nUseFont=1\r\n[Colors]\r\nColorBackground=255\r\n";
  WriteFileText(file, user);
  // Held open for 300 ms without read sharing: the load waits and reads the real values.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        Sleep(300);
        CloseHandle(static_cast<HANDLE>(p));
        return 0;
      },
      h, 0, nullptr);
  // The thread owns h from here on and closes it itself.
  LoadSettings(file);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(General::SplitterPercent, 40);
  EXPECT_EQ(TakeSettingsError(), L"");
  // Held for good: the load gives up and starts with the defaults ...
  const std::string before = FileBytes(file);
  h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The handle stays open through the whole load, so every retry fails and the load gives up with
  // defaults.
  EXPECT_NO_THROW(LoadSettings(file));
  CloseHandle(h);
  EXPECT_NE(General::SplitterPercent, 40);
  EXPECT_NE(TakeSettingsError(), L"");  // reported once
  // ... and neither a save of every group nor the update dates put them over the real file.
  SaveSettings(file, sgAll);
  SaveUpdateCheckDates();
  SaveSettings(file, sgGeneral | sgColors);
  EXPECT_EQ(FileBytes(file), before);
  EXPECT_EQ(TakeSettingsError(), L"");
  // A later load that reads the file lets saves through again.
  LoadSettings(file);
  EXPECT_EQ(General::SplitterPercent, 40);
  General::SplitterPercent = 55;
  SaveSettings(file, sgGeneral);
  TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadInteger(L"General", L"SplitterPercent", 0), 55);
  EXPECT_EQ(ini.ReadString(L"Colors", L"ColorBackground", L""), L"255");
}

TEST_F(Settings, WritersWaitForALockedFileThenGiveUp) {
  InitSettingsPathsAt(Prog, AppData);
  std::wstring file = IniFolder + L"Quazelbrook.ini";
  LoadSettings(file);
  // Locked by another writer for 400 ms: the save waits and then goes through.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Static because CreateThread needs a lambda without captures; atomic because the other thread
  // writes it while this one reads it.
  static std::atomic<bool> Released;
  Released = false;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        Sleep(400);
        Released = true;
        CloseHandle(static_cast<HANDLE>(p));
        return 0;
      },
      h, 0, nullptr);
  General::SplitterPercent = 61;
  // SaveSettings must block until the thread closes the handle, which Released being true
  // afterwards shows.
  SaveSettings(file, sgGeneral);
  EXPECT_TRUE(Released);  // it went through only once the lock was gone
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(TMemIniFile(file).ReadInteger(L"General", L"SplitterPercent", 0), 61);
  // Locked for good: after 5 s the save gives up, silently, and the file is unchanged.
  h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  General::SplitterPercent = 62;
  const ULONGLONG start = GetTickCount64();
  EXPECT_NO_THROW(SaveSettings(file, sgGeneral));
  // GetTickCount64 measures the wait. 4900 leaves some room below 5 s for the timer's coarse
  // resolution.
  const ULONGLONG waited = GetTickCount64() - start;
  CloseHandle(h);
  EXPECT_GE(waited, 4900u);  // no upper bound: a loaded machine may take longer, and a hang fails by itself
  // The failed save left 61, not the 62 it tried to write.
  EXPECT_EQ(TMemIniFile(file).ReadInteger(L"General", L"SplitterPercent", 0), 61);
}

TEST_F(Settings, SearchHistoryRoundTripsWithQuotes) {
  InitSettingsPathsAt(Prog, AppData);
  std::wstring file = IniFolder + L"Quazelbrook.ini";
  LoadSettings(file);
  // Starts from no history, so the list holds only the five items added below.
  ContentSearchHistory.reset();
  for (const wchar_t* t : {L"plain", L"50% off", L"say \"hi\"", L"tab\there", L"two words"})
    AddContentSearchString(t, nullptr);
  SaveSettings(file, sgFiles);
  // Items with blanks, quotes or "%" are quoted; the others stand as they are.
  EXPECT_EQ(TMemIniFile(file).ReadString(L"Files", L"ContentStrings", L""),
            L"\"two words\"%\"tab\there\"%\"say \"\"hi\"\"\"%\"50% off\"%plain");
  ContentSearchHistory.reset();
  LoadSettings(file);
  ASSERT_TRUE(ContentSearchHistory);
  ASSERT_EQ(ContentSearchHistory->Count(), 5);
  const wchar_t* const back[] = {L"two words", L"tab\there", L"say \"hi\"", L"50% off", L"plain"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ContentSearchHistory->Get(i), back[i]) << i;
  // A value written before items were quoted still reads as it did.
  WriteIniStringRetrying(file, L"Files", L"ContentStrings", L"two words%plain");
  LoadSettings(file);
  ASSERT_EQ(ContentSearchHistory->Count(), 2);
  EXPECT_EQ(ContentSearchHistory->Get(0), L"two words");
}

TEST_F(Settings, RememberedChoices) {
  // With no current settings file, a remembered choice reads as -1.
  CurrentSettingsFile.clear();
  EXPECT_EQ(ReadRememberedChoice(L"List_FTPConfirmClose"), -1);
  InitSettingsPathsAt(Prog, AppData);
  LoadSettings(SettingsFileName);
  EXPECT_EQ(ReadRememberedChoice(L"List_FTPConfirmClose"), -1);
  WriteRememberedChoice(L"List_FTPConfirmClose", 6);
  // The lookup ignores case: the lower-case name finds the value written under mixed case.
  EXPECT_EQ(ReadRememberedChoice(L"list_ftpconfirmclose"), 6);
  // The Retrying writers change a single key in place; the remembered choice is expected under
  // [MsgBoxRemChoices].
  WriteIniStringRetrying(SettingsFileName, L"General", L"LastTheme", L"Light");
  WriteIniIntegerRetrying(SettingsFileName, L"General", L"LanguageID", 1036);
  TMemIniFile ini(SettingsFileName);
  EXPECT_EQ(ini.ReadString(L"General", L"LastTheme", L""), L"Light");
  EXPECT_EQ(ini.ReadInteger(L"General", L"LanguageID", 0), 1036);
  EXPECT_EQ(ini.ReadInteger(L"MsgBoxRemChoices", L"List_FTPConfirmClose", 0), 6);
}

TEST(SettingsLists, ContentSearchHistory) {
  ContentSearchHistory.reset();
  // After 45 items and the cap of 40, the list holds text44 down to text5, newest first.
  for (int i = 0; i < 45; ++i) AddContentSearchString(L"text" + std::to_wstring(i), nullptr);
  // Trimmed to "TEXT10", it matches text10 without regard to case and moves to the front with the
  // new spelling, so the count stays 40.
  AddContentSearchString(L"  TEXT10 ", nullptr);
  // Only blanks: it trims to nothing and is not added.
  AddContentSearchString(L"   ", nullptr);
  TStringList target;
  target.Add(L"old");
  // An empty string adds nothing, but the whole history is still copied into the target, replacing
  // "old" and giving 40 entries that start with TEXT10.
  AddContentSearchString(L"", &target);
  ASSERT_EQ(ContentSearchHistory->Count(), 40);
  EXPECT_EQ(ContentSearchHistory->Get(0), L"TEXT10");
  EXPECT_EQ(ContentSearchHistory->Get(1), L"text44");
  EXPECT_EQ(ContentSearchHistory->IndexOf(L"text10"), 0);  // one entry, case ignored
  EXPECT_EQ(target.Count(), 40);
  EXPECT_EQ(target.Get(0), L"TEXT10");
}

TEST(SettingsLists, ArchiveHandlerLines) {
  TNonWinFSIniRecord r;
  // The extensions are lowercased and followed by further entries; a bare packer name gives PIType
  // 2 and a .WCX path gives PIType 1.
  ASSERT_TRUE(ParseNonWinFSLine(L"7Z;ZIP;gz=192,QUAZELBROOK.QZX", r));
  EXPECT_EQ(r.Extensions, L"7z;zip;gz;tzst;zst;zstd;;bzip2;;gzip;");
  EXPECT_EQ(r.Capabilities, 192);
  EXPECT_EQ(r.PIType, 2);
  // Blanks around the extension, the number and the path are trimmed away.
  ASSERT_TRUE(ParseNonWinFSLine(L"arj = 64 , C:\\plugins\\unarj.WCX ", r));
  EXPECT_EQ(r.PackerPath, L"C:\\plugins\\unarj.WCX");
  EXPECT_EQ(r.PIType, 1);
  // A line without '=' still parses, with no extensions, while a capability that is not a number
  // makes parsing fail.
  ASSERT_TRUE(ParseNonWinFSLine(L"noequals", r));
  EXPECT_EQ(r.Extensions, L"");
  EXPECT_FALSE(ParseNonWinFSLine(L"rar=lots,x.wcx", r));

  qztest::TempDir dir;
  std::wstring file = dir / L"nonwinfs.ini";
  WriteFileText(file, "[Other]\r\na=1\r\n");
  // The file has no [NonWinFS] section, so the list holds one built-in handler.
  LoadNonWinFSHandlers(file, L"NonWinFS");
  ASSERT_EQ(NonWinFSHandlers.size(), 1u);
  EXPECT_EQ(NonWinFSHandlers[0].PackerPath, L"QUAZELBROOK.QZX");
  // The extension list ends in ';', so the pieces number one more than the separators, and the
  // separators number 34.
  EXPECT_EQ(SplitString(NonWinFSHandlers[0].Extensions, L";").size() - 1, 34u);
  NonWinFSHandlers.push_back(TNonWinFSIniRecord{L"lha", L"x.wcx", 3, 1});
  // The save is given no file name; the read-back below shows it writes to the file of the last
  // load, as "capabilities,path" under the extension key, and keeps other sections.
  SaveNonWinFSHandlers(L"NonWinFS");
  // The second load, for another section, changes nothing because handlers load only once per
  // process.
  LoadNonWinFSHandlers(file, L"NonWinFSFTP");  // once per process: nothing changes
  EXPECT_EQ(NonWinFSHandlers.size(), 2u);
  TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString(L"NonWinFS", L"lha", L""), L"3,x.wcx");
  EXPECT_EQ(ini.ReadString(L"Other", L"a", L""), L"1");
  DeleteFileW(file.c_str());
}

TEST(SettingsLists, SumatraPDFSettingsFile) {
  qztest::TempDir dir;
  std::wstring file = dir / L"SumatraPDF-settings.txt";
  // With no file present, setting a value neither creates nor writes anything.
  SetSumatraPDFSettingIn(file, L"Theme", L"Dark");  // no file: nothing happens
  EXPECT_FALSE(Exists(file));
  WriteFileText(file, "ThemeColors = blue\r\nTheme = Light\r\nOther = 1\r\n");
  // The whole key must match: "Theme" is replaced in its own line while "ThemeColors" is left
  // alone, and the missing DefaultDisplayMode is appended at the end.
  SetSumatraPDFSettingIn(file, L"Theme", L"Dark");
  SetSumatraPDFSettingIn(file, L"DefaultDisplayMode", SumatraPDFDisplayModeText(5));
  TStringList l;
  l.LoadFromFile(file);
  EXPECT_EQ(l.Text(), L"ThemeColors = blue\r\nTheme = Dark\r\nOther = 1\r\nDefaultDisplayMode = continuous facing\r\n");
  // The file is written back as UTF-8.
  EXPECT_EQ(l.Encoding(), TEncoding::UTF8());
  DeleteFileW(file.c_str());
  EXPECT_EQ(SumatraPDFDisplayModeText(3), L"book view");
}

TEST(SettingsLists, LastSearchParams) {
  LastSearchText.clear();
  // With empty text the parameters read "000".
  EXPECT_EQ(GetLastSearchParams(), L"000");
  LastSearchText = L"needle";
  LastSearchCaseSensitive = true;
  LastSearchHex = true;
  LastSearchWholeWord = false;
  // With case on, whole word off and hex on, "101" shows the digit order is case, whole word, hex,
  // followed by the text.
  EXPECT_EQ(GetLastSearchParams(), L"101needle");
  std::wstring exe, params;
  // The split falls after the ".EXE" ending despite the blanks in the folder name, and both parts
  // are trimmed.
  SplitEditorCommand(L"C:\\Program Files\\Ed\\ed.EXE  /a %1 ", exe, params);
  EXPECT_EQ(exe, L"C:\\Program Files\\Ed\\ed.EXE");
  EXPECT_EQ(params, L"/a %1");
  // Without an extension, the whole trimmed string is the program, and the parameters are empty.
  SplitEditorCommand(L" notepad ", exe, params);
  EXPECT_EQ(exe, L"notepad");
  EXPECT_EQ(params, L"");
}

}  // namespace
