// The language start-up order of the program's entry, carried out by a small host: the
// installer's hint, then the settings, then English; language files scanned from "Lang".
#include <gtest/gtest.h>
#include <windows.h>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/DKLang.h"
#include "foundation/QuazelbrookSetting.h"
#include "platform/rtl/IniFiles.h"

namespace {

// The LANGID of an installer language name, 0 when unknown.
int InstallerLanguageID(const std::wstring& Name) {
  static const struct {
    const wchar_t* Name;
    int ID;
  } table[] = {{L"Arabic", 1025},    {L"ChineseSimplified", 2052}, {L"Czech", 1029},   {L"Danish", 1030},
               {L"Dutch", 1043},     {L"English", 1033},           {L"French", 1036},  {L"German", 1031},
               {L"Hungarian", 1038}, {L"Italian", 1040},           {L"Japanese", 1041}, {L"Korean", 1042},
               {L"Polish", 1045},    {L"Russian", 1049},           {L"Slovak", 1051},  {L"Spanish", 1034},
               {L"Slovenian", 1060}, {L"Swedish", 1053}};
  for (const auto& e : table)
    if (SameText(Name, e.Name)) return e.ID;
  return 0;
}

// What the program's main block does before it picks its mode. A language file that does not
// load leaves the program in the built-in language; the message is returned for the caller to
// show once.
std::wstring RunLanguageStartup() {
  std::wstring problem;
  int hint = 0;
  std::wstring installer = IniFolder + L"Installer.ini";
  if (FileExists(installer)) {
    try {
      TMemIniFile ini(installer);
      hint = InstallerLanguageID(ini.ReadString(L"General", L"LanguageName", L""));
    } catch (const Exception&) {
    }
    DeleteFileW(installer.c_str());
  }
  SetDefaultLangID(0);
  SetCurrentLangID(0);
  ScanLanguageFiles(ProgramFolder + L"Lang\\", L"*.lng", false);
  int wanted = hint;
  if (wanted == 0) {
    try {
      TMemIniFile ini(SettingsFileName);
      wanted = ini.ReadInteger(L"General", L"LanguageID", 1033);
    } catch (const Exception&) {
      wanted = 1033;
    }
  }
  try {
    SetCurrentLangID(static_cast<LANGID_t>(wanted));
  } catch (const Exception& e) {
    problem = e.Message();
  }
  if (GetCurrentLangID() == 0) {
    try {
      SetCurrentLangID(1033);
    } catch (const Exception& e) {
      if (problem.empty()) problem = e.Message();
    }
  }
  return problem;
}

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
