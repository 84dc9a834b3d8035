#pragma once
// The program's entry: prepares the application, picks the interface language (with the one-time
// hint the installer leaves), and chooses the process's one mode from the first argument: the
// viewer, the compare window, the elevated file-operation worker, the hash tool, the duplicate
// finder, or the main window (after the single-instance test). Each mode's window is started by a
// runner the program plugs in; a mode without a runner ends with a message saying so.
//
// The entry never ends "normally" after a failure: an exception that reaches it is logged (the
// events-log layout, on the error output and the debugger output; no dialog) and the process ends
// with a non-zero code, so that the launcher of a worker or a test sees it. InstallCrashExit does
// the same for a crash that no handler catches.
#include <array>
#include <exception>
#include <functional>
#include <string>
#include <vector>

enum TQZProgramMode { pmViewer, pmDiff, pmOperation, pmHash, pmDupFinder, pmMainWindow };
constexpr int kProgramModeCount = 6;

// Exit codes of the entry itself (a mode's own run returns its own).
enum : int {
  qzExitUnexpectedError = 1,
  qzExitModeNotAvailable = 2,
  qzExitInvalidParameters = 3,  // a mode's own arguments do not make a start (the viewer's)
  qzExitNotEndedInTime = 4,     // the exit did not end within its bound (BoundTheExit)
};

// Params: the arguments after the program name. The switch is compared without regard to ASCII
// case; "-QZOperation", "-QZHash" and "-QZDupFinder" are modes only with a further argument.
TQZProgramMode SelectProgramMode(const std::vector<std::wstring>& Params);
// The application title of a mode (the translated ones through the language constants).
std::wstring ProgramModeTitle(TQZProgramMode Mode);
// The switch that selects a mode ("" for the main window), for messages.
std::wstring ProgramModeSwitch(TQZProgramMode Mode);

// The installer's language hint: "Installer.ini" beside the settings file.
extern std::wstring InstallerIniFileName;
extern std::wstring InstallerLanguageName;
extern int InstallerLanguageID;
// The LCID of an installer language name (exact, case-sensitive), 0 when it is not one of them.
int InstallerLanguageIDOf(const std::wstring& Name);
// Reads and deletes the installer's hint, registers the language files of "Lang", and sets the
// interface language: the hint, else [General] "LanguageID" of the settings (1033 by default),
// else English when there is no translation for it. A language file that does not load leaves
// English; its error is returned (empty when none) for the caller to report.
std::wstring RunLanguageStartup();

// Runs a mode's window (form creation and message loop) and returns the process's exit code.
using TQZModeRunner = std::function<int()>;
using TQZModeRunners = std::array<TQZModeRunner, kProgramModeCount>;
// The main block over a command line (the program passes GetCommandLineW()). Returns the exit
// code: 0 when a running main window took this start over.
int ProgramMainBlock(const std::wstring& CmdLine, const TQZModeRunners& Runners);

// From now on the process has Milliseconds to end. Leaving the main window frees its panes, saves
// the settings and stops the threads and helpers the program started; whatever one of them still
// waits for (a thread that waits for the main thread, a pipe, a child process), the process must
// not stay alive behind a frozen or vanished window. Past the bound the threads still alive are
// counted in the error output and the process ends with qzExitNotEndedInTime. The first call
// counts; later calls do nothing.
void BoundTheExit(unsigned Milliseconds);

// One entry of the log of unexpected errors: date and time, " - ", "Unexpected error", the
// message, the class, and a line of 81 hyphens (CR LF between).
std::wstring UnexpectedErrorEntry(const std::wstring& Message, const std::wstring& ClassName);
// Writes a line of the entry's own to the error output (when the process has one) and the
// debugger output.
void LogEntryMessage(const std::wstring& Text);
// The class name of an exception, readable ("EInOutError", "std::runtime_error").
std::wstring ExceptionClassName(const std::exception& E);
// Makes an unhandled crash (access violation, stack overflow ...) log its code and end the
// process with that code, never with 0.
void InstallCrashExit();
