#pragma once
// Pane-to-pane operations: every copy, move, shortcut, archive or unarchive request that goes from
// one pane towards the other (F5, F6, Alt+F5, Alt+F6 and their Shift variants) comes here, and the
// kind of location each pane shows picks one of four routes. Between two file-system folders the
// source pane starts the operation itself; as soon as one side is an archive or an FTP site, the
// request is confirmed first and, where the two sides cannot talk directly, goes through a
// temporary folder on disk that is always removed at the end of the route, whatever happened.
//
// The routes are free routines over IOperationPane, the least a pane must offer them, so that they
// can be driven by fake panes in tests; TFrame2OperationPane adapts the real panel frame. The
// messages, the beep and the temporary-folder services are seams (TOperationDispatchServices)
// whose defaults are the program's own.
//
// A move out of an archive or an FTP site deletes only what really arrived: the pane reports the
// items its last foreground transfer wrote (items answered "No", skipped or failed are not among
// them), and only those are deleted. A pane that cannot tell deletes nothing, so such a move
// stays a copy rather than losing data.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/list/uOperationRequest.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Component.h"

class TFrame2;

// What the routes need of a pane.
class IOperationPane {
 public:
  virtual ~IOperationPane() = default;
  // The pane shows a shell folder of the file system (false: an archive or an FTP site).
  virtual bool IsWindowsFS() = 0;
  // The pane's current path as text (the only value shown in the confirmations).
  virtual std::wstring PathText() = 0;
  // The pane's location; owned by the pane.
  virtual PItemIDList FullPIDL() = 0;
  virtual bool ShowSystemAndHidden() = 0;
  virtual bool CanCreateDir() = 0;
  virtual bool IsItemRenamable(unsigned ItemIndex) = 0;
  virtual unsigned NbrOfFiles() = 0;

  // The selection (or, with SrcIsParentFolder, the folder shown) towards another pane, or towards
  // a folder given as a PIDL. BackGround false returns only when the run has ended.
  virtual bool QueryFileOpToPane(IOperationPane& Target, TOperationBetweenFrames Operation, bool BackGround,
                                 bool PartOfSerie, bool SrcIsParentFolder) = 0;
  virtual bool QueryFileOpToPIDL(PItemIDList Target, TOperationBetweenFrames Operation, bool BackGround,
                                 bool PartOfSerie, bool SrcIsParentFolder) = 0;
  virtual bool DoArchiveSelected(PItemIDList Target, bool BackGround, bool PartOfSerie, bool SrcIsParentFolder) = 0;
  virtual bool DoArchiveItems(PItemIDList Target, const TStringList& Items, bool BackGround, bool PartOfSerie) = 0;
  virtual bool UnArchiveSelected(PItemIDList Target, bool BackGround, bool PartOfSerie) = 0;
  virtual bool UnArchiveItems(PItemIDList Target, const TStringList& Items, bool BackGround, bool PartOfSerie) = 0;
  virtual void RefreshListIfChangeInFolder() = 0;

  // After a foreground transfer out of this (archive or FTP) pane: whether every selected item
  // really arrived, and the inner paths of those that did.
  virtual bool LastTransferComplete() = 0;
  virtual std::vector<std::wstring> LastTransferredItems() = 0;
  // Deletes the given items of this pane (the remainder of a move whose transfer was partial).
  virtual bool KillItems(const std::vector<std::wstring>& Items, bool BackGround) = 0;
};

// The services the routes call; each defaults to the program's own.
struct TOperationDispatchServices {
  // ShowTaskMessageBox.
  std::function<int(const std::wstring& Text, UINT Flags)> Message;
  // MessageBeep(0).
  std::function<void()> Beep;
  // CreateUniqueTempFolder: a new empty folder (no trailing backslash); empty on failure.
  std::function<std::wstring()> CreateTempFolder;
  // Gives the main window the focus when it can take it.
  std::function<void()> FocusMainWindow;
  static TOperationDispatchServices Defaults();
};

// The four routes; each answers the result of the last pane operation that ran (false when the
// user declined or nothing ran).
bool DoOperationFS2FS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                      bool SrcIsParentFolder, const TOperationDispatchServices& Services);
bool DoOperationFS2NonFS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                         bool SrcIsParentFolder, const TOperationDispatchServices& Services);
bool DoOperationNonFS2FS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                         const TOperationDispatchServices& Services);
bool DoOperationNonFS2NonFS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                            const TOperationDispatchServices& Services);

// Picks the route by the kinds of both panes. Source and Target may be the same pane.
void QueryOperationBetweenFrames(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                                 bool SrcIsParentFolder,
                                 const TOperationDispatchServices& Services = TOperationDispatchServices::Defaults());

// The real panel frame as an operation pane.
class TFrame2OperationPane : public IOperationPane {
 public:
  explicit TFrame2OperationPane(TFrame2* Frame) : FFrame(Frame) {}
  bool IsWindowsFS() override;
  std::wstring PathText() override;
  PItemIDList FullPIDL() override;
  bool ShowSystemAndHidden() override;
  bool CanCreateDir() override;
  bool IsItemRenamable(unsigned ItemIndex) override;
  unsigned NbrOfFiles() override;
  bool QueryFileOpToPane(IOperationPane& Target, TOperationBetweenFrames Operation, bool BackGround, bool PartOfSerie,
                         bool SrcIsParentFolder) override;
  bool QueryFileOpToPIDL(PItemIDList Target, TOperationBetweenFrames Operation, bool BackGround, bool PartOfSerie,
                         bool SrcIsParentFolder) override;
  bool DoArchiveSelected(PItemIDList Target, bool BackGround, bool PartOfSerie, bool SrcIsParentFolder) override;
  bool DoArchiveItems(PItemIDList Target, const TStringList& Items, bool BackGround, bool PartOfSerie) override;
  bool UnArchiveSelected(PItemIDList Target, bool BackGround, bool PartOfSerie) override;
  bool UnArchiveItems(PItemIDList Target, const TStringList& Items, bool BackGround, bool PartOfSerie) override;
  void RefreshListIfChangeInFolder() override;
  // What the archive (or FTP) model shown found complete at the destination of its last copy;
  // a file-system pane answers nothing.
  bool LastTransferComplete() override;
  std::vector<std::wstring> LastTransferredItems() override;
  // The pane's own deletion (with its confirmation), limited to these entries.
  bool KillItems(const std::vector<std::wstring>& Items, bool BackGround) override;
  TFrame2* Frame() const { return FFrame; }
  // Passed to the pane operations as the end of their dialog (none in a series).
  TNotifyEvent OnFileOpDestroyed;

 private:
  // The one request of an operation of this pane (towards TargetPane, when it is a pane).
  TOperationRequest Request(TOperationBetweenFrames Operation, TFrame2* TargetPane, bool BackGround, bool PartOfSerie,
                            bool SrcIsParentFolder);
  TFrame2* FFrame;
};

// The end of an operation dialog opened from Pane: the focus goes back to the pane's list, so
// that the pane keeps it once the dialog has gone.
TNotifyEvent RefocusPaneAfterDialog(TFrame2* Pane);

// The same for two frames (what the main window calls).
void QueryOperationBetweenFrames(TFrame2* Source, TFrame2* Target, TOperationBetweenFrames Operation,
                                 bool SrcIsParentFolder);
