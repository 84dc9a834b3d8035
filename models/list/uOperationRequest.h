#pragma once
// TOperationRequest: one file operation as it is asked for, made once where the user asked (a key
// in a pane, a drop, the sync dialog of the compare window, the duplicate finder's clean-up) and
// handed down unchanged to whatever carries it out: the pane's controller and model, the
// confirmation dialog, and the copy engine's thread.
//
// What ran is told once, to the request's OnEnded, on the main thread, when the run has ended,
// whatever its outcome (a request the user declined at its question or its confirmation dialog
// starts nothing and tells nobody). The
// panes refresh from that notice, so a pane shows the result of its own operation at once, also
// where no folder watcher sees the change (archives, FTP sites, a watcher turned off); the
// watcher is left for changes made by others.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"

// How a request is carried out.
struct TOperationOptions {
  // The call returns while the run goes on in its own dialog and thread; false: it returns once
  // the run has ended.
  bool BackGround = true;
  // One step of a longer route (an extraction into a temporary folder ...): no dialog events,
  // no questions of the step's own.
  bool PartOfSerie = false;
  // The folder a pane shows is the item, not its selection.
  bool SrcIsParentFolder = false;
  // The keys held when the user asked (a drop's Shift or Ctrl).
  TShiftState Shift = 0;
  // The engine's own: the sources are pairs of source and destination paths.
  bool PairsGiven = false;
  // The engine's own: an existing destination is asked about (false: overwritten without asking).
  bool ConfirmOverwrites = true;
  // The engine's own: the system's file-operation interface may run the request.
  bool UseSystemForFileOperations = false;
  // The engine's own: the items go to the destination through the shell (a drop), as virtual
  // items or a destination outside the file system need.
  bool ShellTransfer = false;
  // The engine's own: the progress window stays above the others.
  bool ProgressOnTop = false;
};

// Told on the main thread once a run has ended.
using TOperationEndedEvent = std::function<void()>;

struct TOperationRequest {
  TOperationBetweenFrames Kind = opCopy;
  // The items, as shell items (absolute PIDLs, borrowed from the caller for the call) or as
  // paths. A pane's request may leave both empty: its selection (or its folder) is taken then.
  TIDListArray SourcePIDLs;
  std::vector<std::wstring> SourcePaths;
  // The destination (borrowed for the call) or its path; relative paths resolve against
  // CurrentDirectory. Deletions have none.
  PItemIDList TargetPIDL = nullptr;
  std::wstring TargetPath;
  std::wstring CurrentDirectory;
  TOperationOptions Options;
  // The confirmation dialog of a pane's request: shown, the run started from it (the pane's
  // selection goes with it), closed.
  TNotifyEvent OnDialogCreated, OnLaunched, OnDialogDestroyed;
  TOperationEndedEvent OnEnded;
};
