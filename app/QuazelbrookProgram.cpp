// The program's run: the entry picks the mode; each mode whose window is in this build has its
// runner here. A mode without one ends with a message saying so.
#include "app/QuazelbrookProgram.h"

#include <windows.h>

#include <memory>

#include "app/entry/ProgramMainBlock.h"
#include "app/entry/UHandleNonCMDParams.h"
#include "app/commands/frmMainCommands.h"
#include "app/dialogs/options/QZOptionsUnit.h"
#include "app/mainwindow/frmMain.h"
#include "app/panedispatch/commands/uOperationDispatchCommands.h"
#include "compare/windows/uFormDiffs.h"
#include "fileops/archive/frmLVNonFSParts.h"
#include "fileops/ftpmodel/uFTPPanels.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "fileops/operations/frmFileOp.h"
#include "foundation/common/StartupPhases.h"
#include "foundation/ui/OptionsRequest.h"
#include "hashing/dupwindow/uDupFinderMode.h"
#include "hashing/hashtool/frmHashes.h"
#include "platform/ui/Forms.h"
#include "viewer/process/frmQZListerOut.h"

namespace {

// "-QZHash <file, folder or QZHash.lst>": the hash tool reads its input from the command line.
int RunHashTool() {
  Application.CreateForm<TformHashes>();
  Application.Run();
  return 0;
}

// "-QZDupFinder <folder>": the duplicate finder scans the folder it is given (Documents when none).
int RunDupFinder() { return RunDupFinderWindow(); }

// "-QZDiff A B [Skin]": the compare window reads its files (and skin) from the arguments.
int RunDiffTool() { return RunCompareMode(CmdLineParams(GetCommandLineW())); }

// "-QZOperation <file> <window> <skin>": the elevated worker runs the command file.
int RunOperationWorker() { return RunFileOperationMode(CmdLineParams(GetCommandLineW())); }

// "-QZViewer <path> [i/n]" and "-QZViewerIPC ..." (started by a main window): the viewer. A start
// that cannot go on is told in the error output, and in a message box when there is none.
int RunViewer() {
  ReportViewerStartError = [](const std::wstring& Instruction, const std::wstring& Text) {
    LogEntryMessage(Instruction + L": " + Text);
    HANDLE Err = GetStdHandle(STD_ERROR_HANDLE);
    if (!Err || Err == INVALID_HANDLE_VALUE)
      MessageBoxW(nullptr, Text.c_str(), Instruction.c_str(), MB_OK | MB_ICONERROR);
  };
  return RunViewerProcess(qzExitInvalidParameters);
}

}  // namespace

int QuazelbrookMain() {
  StartupPhase(L"process entry (static set-up done)");
  InstallCrashExit();
  TQZModeRunners Runners;
  Runners[pmViewer] = RunViewer;
  Runners[pmHash] = RunHashTool;
  Runners[pmDupFinder] = RunDupFinder;
  Runners[pmDiff] = RunDiffTool;
  Runners[pmOperation] = RunOperationWorker;
  Runners[pmMainWindow] = RunMainWindowMode;
  RegisterMainWindowCommands();
  // The viewer's "Preferences" opens the program's options dialog on the page it asks for.
  SetOptionsDialog([](const TOptionsRequest& R) {
    auto D = std::make_unique<TQZOptions>(R.Owner);
    D->ListViewerModes = R.ListViewerModes;
    D->OptionRequestedPage = R.RequestedPage;
    D->ShowModal();
  });
  // Archives open in the panels as folders; their extractions show the progress form.
  DefaultArchiveModelFactory = [] { return MakeArchiveListModel(); };
  // FTP and FTPS sites too, one model per open site.
  DefaultFTPModelFactory = [] { return MakeFTPListModel(); };
  SetArchiveProgressFactory([] { return std::shared_ptr<IFileOpProgress>(TfrmFileOpProgr::Create()); });
  RegisterOperationDispatch();
  StartupPhase(L"runners and extensions registered");
  // The shell's first image list and icons cost about 100 ms under Wine, which the main window's
  // first pane waits for: that work starts here, beside the application's window and language.
  if (SelectProgramMode(CmdLineParams(GetCommandLineW())) == pmMainWindow) StartMainWindowWarmUp();
  StartupPhase(L"warm-up thread started early");
  int Code = ProgramMainBlock(GetCommandLineW(), Runners);
  // A start that handed its folders to a running window never took the warm-up: it is joined
  // before the process ends.
  EndMainWindowWarmUp();
  return Code;
}
