#pragma once
// The worker thread of the non-file-system locations: it owns a private location opened on the
// same archive, runs one worker-side operation of it, and asks its questions and pushes its
// progress through its progress window on the main thread (Synchronize). It frees itself when
// its run ends; whoever waits for it holds its DoneSignal.
#include <atomic>
#include <functional>
#include <memory>

#include "fileops/engine/trdFileOperations.h"
#include "fileops/engine/uThreadWithDesktopAlert.h"
#include "fileops/nonwinfs/uNonWinFS.h"

class TTrdNonFS : public TThreadWithDesktopAlert, public TNonFSRun {
 public:
  explicit TTrdNonFS(std::shared_ptr<IFileOpProgress> Progress);
  ~TTrdNonFS() override;

  TFileOpAnswer DisplayMessage(TMsgReason Reason, const std::wstring& FileName, const std::wstring& DstFolder) override;
  void UpdateProgress(bool Force = false) override;
  void RunOnMainThread(const std::function<void()>& F) override { Synchronize(F); }
  // Stops the run at the next test of the cancel flag.
  void TerminateThread() { Cancel(); }

  bool SingleOpIsDone() const { return FSingleOpIsDone.load(); }
  std::shared_ptr<TFileOpDoneSignal> DoneSignal() const { return FDone; }

  // Set by the starter before Start.
  std::unique_ptr<TBaseNonWinFS> NonWinFSObject;
  std::unique_ptr<TStringList> aSrcFullPath;  // null: every item
  std::function<void()> ActionToPerformAtTerminate;
  std::wstring Password;  // handed to the locations a multi-archive run opens

 protected:
  void Execute() override;
  // The window shows the run as started / the run's outcome goes to the thread base.
  void BeginRun();
  void EndRun();
  // Runs Operation on NonWinFSObject; a failure is shown with the error question and marks the
  // run failed. The location is freed once, in every case.
  void RunSingleOperation();
  std::shared_ptr<IFileOpProgress> Progress() const { return FProgressRef; }

 private:
  std::shared_ptr<IFileOpProgress> FProgressRef;
  std::shared_ptr<TFileOpDoneSignal> FDone;
  std::atomic<bool> FSingleOpIsDone{false};
};

// Several archives extracted in one run, each into the destination or into a folder of its own
// ("name", else "name[1]", "name[2]", ...); an archive whose handler is unknown is skipped and a
// failing one does not stop the others.
class TTrdMultiArc : public TTrdNonFS {
 public:
  using TTrdNonFS::TTrdNonFS;
  bool MultiOpAreDone() const { return FMultiOpAreDone.load(); }
  bool CreateFolderToUnArc = false;
  std::vector<TArcToUnarc> ArcsToUnPack;
  // The location that serves an archive; null when none does. Unset: the 7-Zip location for
  // nwtARCQZX, the packer plug-in ArcHandler for nwtARCWCX, nothing else.
  std::function<std::unique_ptr<TBaseNonWinFS>(const TArcToUnarc&)> MakeLocation;

 protected:
  void Execute() override;

 private:
  std::atomic<bool> FMultiOpAreDone{false};
};

// Where the workers get their progress window; the program sets the progress form's maker,
// tests a scripted answerer. Unset: a worker cannot start.
extern std::function<std::shared_ptr<IFileOpProgress>()> NonFSProgressFactory;

// The start protocol of a single worker: Location (the panel's) gets OperationThreadTerminate
// when the worker ends; Worker is the private location, already opened. Background: true at
// once; otherwise waits (running synchronized calls and messages) and answers whether the
// operation succeeded.
bool StartNonFSWorker(TBaseNonWinFS& Location, std::unique_ptr<TBaseNonWinFS> Worker, TThreadOperation Operation,
                      const std::wstring& TitleConstant, const TStringList* SrcFullPaths,
                      const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                      const std::wstring& NonFSRootDir, bool BackGround, bool NoConfirmCollision,
                      std::function<void()> ActionToEnd);
