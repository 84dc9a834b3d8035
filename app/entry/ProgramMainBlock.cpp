#include "app/entry/ProgramMainBlock.h"

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/entry/UHandleNonCMDParams.h"
#include "app/entry/UMySingleInst.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/common/StartupPhases.h"
#include "foundation/ui/QZHintWindow.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

std::wstring InstallerIniFileName;
std::wstring InstallerLanguageName;
int InstallerLanguageID = 0;

namespace {

struct TModeRow {
  TQZProgramMode Mode;
  const wchar_t* Switch;
  bool NeedsFurtherParam;  // a mode only when ParamCount > 1
};

// In the order the switches are tested.
constexpr TModeRow kModes[] = {
    {pmViewer, L"-QZViewer", false},      {pmViewer, L"-QZViewerIPC", false}, {pmDiff, L"-QZDiff", false},
    {pmOperation, L"-QZOperation", true}, {pmHash, L"-QZHash", true},         {pmDupFinder, L"-QZDupFinder", true},
};

constexpr struct {
  const wchar_t* Name;
  int LCID;
} kInstallerLanguages[] = {
    {L"Arabic", 1025},    {L"ChineseSimplified", 2052}, {L"Czech", 1029},    {L"Danish", 1030},
    {L"Dutch", 1043},     {L"English", 1033},           {L"French", 1036},   {L"German", 1031},
    {L"Hungarian", 1038}, {L"Italian", 1040},           {L"Japanese", 1041}, {L"Korean", 1042},
    {L"Polish", 1045},    {L"Russian", 1049},           {L"Slovak", 1051},   {L"Spanish", 1034},
    {L"Slovenian", 1060}, {L"Swedish", 1053},
};

// Switching the language may meet a language file that does not parse: the language then stays
// as it was, and the first such error is kept for the caller.
void TrySetLanguage(LANGID_t ID, std::wstring& Problem) {
  try {
    SetCurrentLangID(ID);
  } catch (const Exception& E) {
    if (Problem.empty()) Problem = E.Message();
  }
}

bool HasErrorOutput() {
  HANDLE H = GetStdHandle(STD_ERROR_HANDLE);
  return H && H != INVALID_HANDLE_VALUE;
}

// The default mode's single-instance rule: true when this start goes on to its main window.
bool MainWindowMayStart(const std::vector<std::wstring>& Params) {
  if (!Params.empty() && SameText(Params[0], L"-New")) return true;
  bool RunOnce = false;
  try {
    TIniFile Ini(SettingsFileName);
    RunOnce = Ini.ReadBool(L"General", L"RunOnce", false);
  } catch (const Exception&) {
    // Unreadable settings: the default (no single-instance test).
  }
  return !RunOnce || GetSingleInst().CanStartApp();
}

std::wstring ModeWindowName(TQZProgramMode Mode) {
  switch (Mode) {
    case pmViewer: return L"The viewer";
    case pmDiff: return L"The compare window";
    case pmOperation: return L"The file-operation worker";
    case pmHash: return L"The hash tool";
    case pmDupFinder: return L"The duplicates finder";
    default: return L"The main window";
  }
}

int ReportModeNotAvailable(TQZProgramMode Mode) {
  std::wstring Text = ModeWindowName(Mode);
  std::wstring Sw = ProgramModeSwitch(Mode);
  if (!Sw.empty()) Text += L" (" + Sw + L")";
  Text += L" is not part of this build of Quazelbrook yet.";
  LogEntryMessage(Text);
  // Started without an error output (from the desktop): say it where the user looks.
  if (!HasErrorOutput()) MessageBoxW(nullptr, Text.c_str(), L"Quazelbrook", MB_OK | MB_ICONINFORMATION);
  return qzExitModeNotAvailable;
}

LONG WINAPI CrashExit(EXCEPTION_POINTERS* Info) {
  const EXCEPTION_RECORD* R = Info ? Info->ExceptionRecord : nullptr;
  DWORD Code = R ? R->ExceptionCode : 0;
  // A crash that damaged the heap can fault again while it is reported: that second fault (on
  // any thread) ends the process at once, where it would otherwise nest until the stack is gone
  // and leave the process hanging.
  static std::atomic<bool> Reporting{false};
  if (Reporting.exchange(true))
    TerminateProcess(GetCurrentProcess(), Code ? Code : static_cast<UINT>(qzExitUnexpectedError));
  // Where it happened: the module and the offset in it, which is what a crash report needs.
  wchar_t Module[MAX_PATH] = L"?";
  HMODULE M = nullptr;
  std::uintptr_t Offset = R ? reinterpret_cast<std::uintptr_t>(R->ExceptionAddress) : 0;
  if (R && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(R->ExceptionAddress), &M)) {
    DWORD N = GetModuleFileNameW(M, Module, MAX_PATH);
    Module[N < MAX_PATH ? N : 0] = 0;
    Offset -= reinterpret_cast<std::uintptr_t>(M);
  }
  LogEntryMessage(UnexpectedErrorEntry(
      L"Exception 0x" + IntToHex(Code, 8) + L" in " + ExtractFileName(Module) + L" at +0x" + IntToHex(Offset, 1),
      L"EExternalException"));
  TerminateProcess(GetCurrentProcess(), Code ? Code : static_cast<UINT>(qzExitUnexpectedError));
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

TQZProgramMode SelectProgramMode(const std::vector<std::wstring>& Params) {
  if (Params.empty()) return pmMainWindow;
  for (const TModeRow& R : kModes)
    if (SameText(Params[0], R.Switch) && (!R.NeedsFurtherParam || Params.size() > 1)) return R.Mode;
  return pmMainWindow;
}

std::wstring ProgramModeTitle(TQZProgramMode Mode) {
  switch (Mode) {
    case pmViewer: return GetLangConstant(L"QZTitleViewer");
    case pmDiff: return GetLangConstant(L"QZTitleDiff");
    case pmOperation: return GetLangConstant(L"QZTitleOperation");
    case pmHash: return L"Quazelbrook Hash Tool";
    case pmDupFinder: return L"Quazelbrook Duplicates Finder";
    default: return L"Quazelbrook";
  }
}

std::wstring ProgramModeSwitch(TQZProgramMode Mode) {
  for (const TModeRow& R : kModes)
    if (R.Mode == Mode) return R.Switch;
  return std::wstring();
}

int InstallerLanguageIDOf(const std::wstring& Name) {
  for (const auto& L : kInstallerLanguages)
    if (Name == L.Name) return L.LCID;
  return 0;
}

std::wstring RunLanguageStartup() {
  std::wstring Problem;
  InstallerIniFileName = ExtractFilePath(SettingsFileName) + L"Installer.ini";
  InstallerLanguageName.clear();
  InstallerLanguageID = 0;
  if (FileExists(InstallerIniFileName)) {
    try {
      std::unique_ptr<TMemIniFile> Ini = std::make_unique<TMemIniFile>(InstallerIniFileName);
      InstallerLanguageName = Ini->ReadString(L"General", L"LanguageName", std::wstring());
    } catch (const Exception&) {
      // An unreadable hint is no hint; it is deleted all the same, so it is met once.
    }
    DeleteFileW(InstallerIniFileName.c_str());
    if (!InstallerLanguageName.empty()) InstallerLanguageID = InstallerLanguageIDOf(InstallerLanguageName);
  }
  int Wanted = 1033;
  try {
    TIniFile Ini(SettingsFileName);
    Wanted = Ini.ReadInteger(L"General", L"LanguageID", 1033);
  } catch (const Exception&) {
  }
  // The built-in texts count as LANGID 0, so that an English language file registers like any
  // other.
  SetDefaultLangID(0);
  SetCurrentLangID(0);
  ScanLanguageFiles(ProgramFolder + L"Lang\\", L"*.lng", false);
  if (InstallerLanguageID != 0) {
    TrySetLanguage(static_cast<LANGID_t>(InstallerLanguageID), Problem);
  } else {
    TrySetLanguage(static_cast<LANGID_t>(Wanted), Problem);
  }
  if (GetCurrentLangID() == 0) TrySetLanguage(1033, Problem);
  return Problem;
}

int ProgramMainBlock(const std::wstring& CmdLine, const TQZModeRunners& Runners) {
  try {
    InitSettingsPaths();
    RegisterMySingleInst();
    StartupPhase(L"settings paths, single instance");
    Application.Handle();
    StartupPhase(L"application window");
    Application.HintWindowClass = [](TComponent* Owner) -> THintWindow* { return new TQZHintWindow(Owner); };
    std::wstring Problem = RunLanguageStartup();
    if (!Problem.empty()) LogEntryMessage(Problem);
    // Every mode shows sizes (the viewer's status bar, the hash tool, the duplicate finder): their
    // unit texts come from the language just chosen.
    UpdateFileFolderTexts();
    StartupPhase(L"language");

    std::vector<std::wstring> Params = CmdLineParams(CmdLine);
    TQZProgramMode Mode = SelectProgramMode(Params);
    if (Mode == pmMainWindow && !MainWindowMayStart(Params)) return 0;
    StartupPhase(L"mode and single-instance rule");
    Application.SetTitle(ProgramModeTitle(Mode));
    if (Mode == pmOperation)
      Application.ShowMainForm = false;
    else
      Application.MainFormOnTaskBar = true;
    if (Mode == pmDiff) LoadSettings(SettingsFileName);
    if (!Runners[Mode]) return ReportModeNotAvailable(Mode);
    return Runners[Mode]();
  } catch (const Exception& E) {
    LogEntryMessage(UnexpectedErrorEntry(E.Message(), ExceptionClassName(E)));
  } catch (const std::exception& E) {
    LogEntryMessage(UnexpectedErrorEntry(UTF8ToString(E.what()), ExceptionClassName(E)));
  } catch (...) {
    LogEntryMessage(UnexpectedErrorEntry(L"Unknown exception", L""));
  }
  return qzExitUnexpectedError;
}

std::wstring UnexpectedErrorEntry(const std::wstring& Message, const std::wstring& ClassName) {
  return DateTimeToStr(Now()) + L" - " + GetLangConstant(L"QZUnexpectedError") + L"\r\n" + Message + L"\r\n" +
         ClassName + L"\r\n" + std::wstring(81, L'-');
}

void LogEntryMessage(const std::wstring& Text) {
  OutputDebugStringW((Text + L"\n").c_str());
  if (!HasErrorOutput()) return;
  std::string S = UTF8Encode(Text + L"\r\n");
  DWORD Written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), S.data(), static_cast<DWORD>(S.size()), &Written, nullptr);
}

namespace {
unsigned ExitBoundMs = 0;

// The watch of BoundTheExit: a thread routine of the system's own calling convention (a lambda
// does not convert to one on 32-bit Windows).
DWORD WINAPI WatchTheExit(void*) {
  Sleep(ExitBoundMs);
  int Alive = 0;
  if (HANDLE Snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0); Snap != INVALID_HANDLE_VALUE) {
    THREADENTRY32 T{};
    T.dwSize = sizeof T;
    for (BOOL More = Thread32First(Snap, &T); More; More = Thread32Next(Snap, &T))
      if (T.th32OwnerProcessID == GetCurrentProcessId() && T.th32ThreadID != GetCurrentThreadId()) ++Alive;
    CloseHandle(Snap);
  }
  LogEntryMessage(L"Quazelbrook did not end within " + IntToStr(static_cast<int>(ExitBoundMs / 1000)) +
                  L" s of leaving its main window (" + IntToStr(Alive) +
                  L" threads still running): the process is ended.");
  TerminateProcess(GetCurrentProcess(), qzExitNotEndedInTime);
  return 0;
}
}  // namespace

void BoundTheExit(unsigned Milliseconds) {
  static std::atomic<bool> Started{false};
  if (Started.exchange(true)) return;
  ExitBoundMs = Milliseconds;
  // A thread of the system's own, not a TThread: nothing at exit waits for it, and ExitProcess
  // ends it when the exit ends in time.
  HANDLE H = CreateThread(nullptr, 0, WatchTheExit, nullptr, 0, nullptr);
  if (H) CloseHandle(H);
}

std::wstring ExceptionClassName(const std::exception& E) {
  const char* Mangled = typeid(E).name();
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> Name(abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), std::free);
  return UTF8ToString(Status == 0 && Name ? Name.get() : Mangled);
}

void InstallCrashExit() { SetUnhandledExceptionFilter(CrashExit); }
