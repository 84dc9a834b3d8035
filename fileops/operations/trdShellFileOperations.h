#pragma once
// The file-operation thread with every execution path: besides the own engine, the system's
// file-operation object (when the user asked for it), the shell drop of virtual items onto the
// destination's drop target with the shell's "delete" verb for their deletion, and the elevated
// worker's side of a hand-over: the command file written and the elevated instance started in
// one place, read back and worked through in the other.
//
// The system path takes the run only when every item could be queued: where the system object
// is missing or does nothing (Wine's answers E_NOTIMPL), nothing has been done yet and the own
// engine runs the items instead. A shell-drop run takes both of its lists, the virtual items and
// the file-system paths, and makes its data object from absolute PIDLs, so items from several
// folders travel together.
#include <memory>
#include <string>

#include "fileops/engine/trdFileOperations.h"

class TtrdShellFileOperations : public TtrdFileOperations {
 public:
  explicit TtrdShellFileOperations(std::shared_ptr<IFileOpProgress> Progress);

  // Writes the command file for Thread's items and starts the program in its "-QZOperation"
  // mode with the "runas" verb. False, with the file removed, when the start failed.
  static bool LaunchElevatedWorkerFor(TtrdFileOperations& Thread);
  // The command line of that start: -QZOperation "<file>" "<window>" "<skin>".
  static std::wstring ElevatedParameters(const std::wstring& CmdFile, HWND MainWindow, const std::wstring& Skin);
  // The program the elevated start runs, and the start itself (ShellExecuteExW with "runas");
  // seams for tests.
  static std::wstring ElevatedProgram;
  static std::function<bool(const std::wstring& Program, const std::wstring& Parameters, HWND Owner)> StartElevated;

 protected:
  bool RunSystemFileOperation() override;
  void ShellDropItems() override;
  void ReadCommandFile() override;

  // Every item of a shell-drop run as an absolute PIDL: the virtual items, then the paths
  // (owned by the caller).
  TIDListArray AllItemPIDLs();
};

// The elevated instance's run: a progress form, a thread on the command file, and End on the
// main thread when the thread has gone.
void StartElevatedRun(const std::wstring& CmdFile, std::function<void()> End);
