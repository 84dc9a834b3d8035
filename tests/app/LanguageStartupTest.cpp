// The language start-up order of the program's entry: the installer's hint, then the settings,
// then English; language files scanned from "Lang".
#include <gtest/gtest.h>
#include <windows.h>

#include "app/entry/ProgramMainBlock.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"

namespace {

void Put(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(h);
}

// One process, steps in order: the engine keeps what it registered.
TEST(LanguageStartup, HintThenSettingsThenEnglish) {
  qztest::TempDir scratch;
  std::wstring prog = scratch / L"prog", appData = scratch / L"appdata";
  CreateDirectoryW(prog.c_str(), nullptr);
  CreateDirectoryW(appData.c_str(), nullptr);
  CreateDirectoryW((prog + L"\\Lang").c_str(), nullptr);
  for (const wchar_t* f : {L"French.lng", L"German.lng", L"English.lng", L"Broken.lng"})
    CopyFileW(qztest::FixturePath(std::wstring(L"foundation\\lang\\") + f).c_str(), (prog + L"\\Lang\\" + f).c_str(),
              FALSE);
  InitSettingsPathsAt(prog, appData);

  // 1. Nothing chosen yet: English, which is a registered file since the built-in texts count
  // as LANGID 0.
  EXPECT_EQ(RunLanguageStartup(), L"");
  EXPECT_EQ(GetCurrentLangID(), 1033u);
  EXPECT_EQ(GetLangConstant(L"QZOK"), L"Okay");
  EXPECT_EQ(GetLanguageCount(), 5);  // built-in, French, German, English, Broken (listed, not loadable)

  // 2. The settings choose German.
  WriteIniIntegerRetrying(SettingsFileName, L"General", L"LanguageID", 1031);
  EXPECT_EQ(RunLanguageStartup(), L"");
  EXPECT_EQ(GetCurrentLangID(), 1031u);
  EXPECT_EQ(GetLangConstant(L"QZOK"), L"Gut");

  // 3. The installer's hint beats the settings, and is used once.
  Put(IniFolder + L"Installer.ini", "[General]\r\nLanguageName=French\r\n");
  EXPECT_EQ(RunLanguageStartup(), L"");
  EXPECT_EQ(GetCurrentLangID(), 1036u);
  EXPECT_EQ(GetLangConstant(L"QZYes"), L"Oui");
  EXPECT_FALSE(FileExists(IniFolder + L"Installer.ini"));
  EXPECT_EQ(InstallerLanguageName, L"French");

  // 3b. The hint's names are exact: another case is no hint, and the settings hold again.
  WriteIniIntegerRetrying(SettingsFileName, L"General", L"LanguageID", 1031);
  Put(IniFolder + L"Installer.ini", "[General]\r\nLanguageName=french\r\n");
  EXPECT_EQ(RunLanguageStartup(), L"");
  EXPECT_EQ(InstallerLanguageID, 0);
  EXPECT_EQ(GetCurrentLangID(), 1031u);
  EXPECT_FALSE(FileExists(IniFolder + L"Installer.ini"));

  // 4. A settings value that names no file gives the built-in texts... and then English.
  WriteIniIntegerRetrying(SettingsFileName, L"General", L"LanguageID", 1041);
  EXPECT_EQ(RunLanguageStartup(), L"");
  EXPECT_EQ(GetCurrentLangID(), 1033u);

  // 5. A damaged language file does not stop the start: English is used, the error is given.
  WriteIniIntegerRetrying(SettingsFileName, L"General", L"LanguageID", 1040);
  std::wstring problem = RunLanguageStartup();
  EXPECT_NE(problem.find(L"Duplicate constant name"), std::wstring::npos);
  EXPECT_EQ(GetCurrentLangID(), 1033u);

  // 6. Switching at run time, as the languages menu does.
  SetCurrentLangID(GetLangIDByIndex(IndexOfLanguage(1031)));
  EXPECT_EQ(GetLangConstant(L"QZNo"), L"Nein \x00E4");
  SetCurrentLangID(1033);
}

}  // namespace
