/*
 * Runs the non-file-system location operations (extract, insert, rename, delete, add, create
 * folder) on a worker thread. TTrdNonFS owns a private location, runs one operation on it and
 * sends every question and progress push to the main thread through Synchronize. TTrdMultiArc
 * reuses that single-operation path once per archive, or once for an insert. StartNonFSWorker
 * fills in a TTrdNonFS and starts it. The caller then waits on its done signal, and the outcome is
 * read in OnTerminate, because the thread frees itself.
 */
#include "fileops/nonwinfs/uTrdNonFS.h"

#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uArcWCXNonWinFS.h"
#include "foundation/lang/DKLang.h"

std::function<std::shared_ptr<IFileOpProgress>()> NonFSProgressFactory;

TTrdNonFS::TTrdNonFS(std::shared_ptr<IFileOpProgress> Progress)
    : TNonFSRun(Progress.get()), FProgressRef(std::move(Progress)), FDone(std::make_shared<TFileOpDoneSignal>()) {
  // Thrown before FreeOnTerminate is set, so a refused construction never leaves a self-freeing
  // thread behind.
  if (!FProgressRef) throw EThread(L"An operation thread needs a progress window");
  FreeOnTerminate = true;
  TThread::Synchronize(nullptr, [this] { FProgressRef->SetCurrentThread(this); });
}

TTrdNonFS::~TTrdNonFS() {
  // The location is closed before it is released, so its archive is not left open while the rest
  // of the teardown runs.
  if (NonWinFSObject) NonWinFSObject->CloseNonWinFS();
  NonWinFSObject.reset();
  if (ActionToPerformAtTerminate) {
    try {
      // Runs the owner's end action on the main thread. Any exception is swallowed so that
      // FDone->Set() below is still reached; otherwise a waiter in StartNonFSWorker would block
      // forever.
      Synchronize([this] { FProgressRef->ExecuteTerminatingAction(); });
    } catch (...) {
      // The owner's action failed on the main thread; the run is over all the same.
    }
  }
  try {
    DoThreadEnds();
  } catch (...) {
  }
  FProgressRef.reset();
  // The last step. After it a waiter may go on, so no member may be touched once it is set.
  FDone->Set();
}

TFileOpAnswer TTrdNonFS::DisplayMessage(TMsgReason Reason, const std::wstring& FileName,
                                        const std::wstring& DstFolder) {
  TFileOpAnswer a;
  // Forces a progress push first, so the window shows the current file and counts while the
  // question is open.
  UpdateProgress(true);
  Synchronize([&] { a = TNonFSRun::DisplayMessage(Reason, FileName, DstFolder); });
  return a;
}

void TTrdNonFS::UpdateProgress(bool Force) {
  // An unforced call pushes only when PushDue says a push is due; a forced one always goes
  // through.
  if (!Force && !PushDue()) return;
  Synchronize([&] { PushProgress(Force); });
}

void TTrdNonFS::BeginRun() {
  Synchronize([this] {
    FProgressRef->SetThreadRunning(true);
    // Handing the end action to the progress window lets the window know what will run when the
    // thread ends.
    if (ActionToPerformAtTerminate) FProgressRef->SetLastActionToExecute(ActionToPerformAtTerminate);
  });
  UpdateProgress(true);
}

void TTrdNonFS::EndRun() {
  UpdateProgress(true);
  // Copies the run's outcome into the thread base fields. Failed and Refused are counted together
  // as failures.
  FLastOperOnError = TNonFSRun::LastOperOnError;
  FFailedCount = static_cast<int>(Failed.size() + Refused.size());
  FSingleOpIsDone = true;
}

void TTrdNonFS::Execute() {
  BeginRun();
  RunSingleOperation();
  EndRun();
}

void TTrdNonFS::RunSingleOperation() {
  try {
    // With no location set, the run fails with the generic unexpected-error text, which is shown
    // by the catch below.
    if (!NonWinFSObject) throw Exception(GetLangConstant(L"QZUnexpectedError"));
    switch (Operation) {
      case opExtract:
        NonWinFSObject->DoGetFiles(*this, aSrcFullPath.get(), aContainerPath, adstFullPath, aNonFSRootDir);
        break;
      case opInsert: NonWinFSObject->DoPutFiles(*this, aSrcFullPath.get(), aContainerPath, adstFullPath); break;
      case opRenameItems:
        NonWinFSObject->DoRenameItem(
            *this, aSrcFullPath && aSrcFullPath->Count() ? aSrcFullPath->Strings(0) : std::wstring(), adstFullPath);
        break;
      case opDeleteItems: NonWinFSObject->DoDeleteItems(*this, aSrcFullPath.get()); break;
      case opAddToExisting: NonWinFSObject->DoAddItems(*this, aSrcFullPath.get(), false); break;
      case opCreateDir: NonWinFSObject->DoAddItems(*this, aSrcFullPath.get(), true); break;
    }
  } catch (const Exception& e) {
    dmAnyMessage = e.Message();
    // The location goes once, before the question.
    NonWinFSObject.reset();
    TNonFSRun::LastOperOnError = true;
    DisplayMessage(msgError, std::wstring(), std::wstring());
  }
  // Also reached after the catch; by then the pointer is already null, so the location is still
  // freed only once.
  NonWinFSObject.reset();
}

void TTrdMultiArc::Execute() {
  FMultiOpAreDone = false;
  if (!Cancelled() && Operation == opExtract) {
    BeginRun();
    std::wstring dst = adstFullPath;
    DWORD a = GetFileAttributesW(dst.c_str());
    // A destination naming an existing file is replaced by that file's folder, so "C:\out\a.zip"
    // extracts into "C:\out".
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) dst = ExtractFileDir(dst);
    ActOnExistingDestination = aqConfirmAll;
    bool anyFailed = false;
    for (const TArcToUnarc& arc : ArcsToUnPack) {
      if (Cancelled()) break;
      // Counters and names are reset for each archive, so the progress of one archive does not
      // carry into the next.
      NbFilesToHandle = NbFilesDone = VolTotalToDo = VolTotalDone = CurFileVolToHandle = CurFileVolDone = 0;
      CurFilenameFrom.clear();
      CurFilenameTo.clear();
      TNonFSRun::LastOperOnError = false;
      std::unique_ptr<TBaseNonWinFS> loc;
      if (MakeLocation)
        loc = MakeLocation(arc);
      else if (arc.ArcHandlerType == nwtARCQZX)
        loc = std::make_unique<TArcSevenZipNonWinFS>();
      else if (arc.ArcHandlerType == nwtARCWCX)
        loc = std::make_unique<TArcWCXNonWinFS>(arc.ArcHandler);
      if (!loc) continue;  // no handler for this archive
      adstFullPath = dst;
      if (CreateFolderToUnArc) {
        // For "C:\in\data.zip" extracted to "D:\x", the base is "D:\x\data". When that exists, the
        // loop tries "D:\x\data[1]", then "D:\x\data[2]", and so on until a free name is found.
        std::wstring base = IncludeTrailingPathDelimiter(dst) + ChangeFileExt(ExtractFileName(arc.ArcPath), L"");
        std::wstring target = base;
        for (int n = 1; GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
          target = base + L"[" + std::to_wstring(n) + L"]";
        ForceDirectories(target);
        adstFullPath = target;
      }
      loc->Password = Password;
      try {
        loc->OpenNonWinFS(arc.ArcPath);
      } catch (const Exception& e) {
        dmAnyMessage = e.Message();
        anyFailed = true;
        DisplayMessage(msgError, std::wstring(), std::wstring());
        continue;
      }
      NonWinFSObject = std::move(loc);
      // A null source list means every item in the archive is extracted.
      aSrcFullPath.reset();
      aContainerPath = arc.ArcPath;
      aNonFSRootDir.clear();
      RunSingleOperation();
      // The flag is reset for each archive, so it is collected here and set to the combined result
      // after the loop.
      anyFailed |= TNonFSRun::LastOperOnError;
    }
    TNonFSRun::LastOperOnError = anyFailed;
    EndRun();
  } else if (!Cancelled() && Operation == opInsert) {
    BeginRun();
    TArcToUnarc Kind;
    // Only the handler type comes from the compression settings; the archive path and handler of
    // Kind keep their default values.
    Kind.ArcHandlerType = CompressionInfos.ArcType;
    std::unique_ptr<TBaseNonWinFS> loc;
    if (MakeLocation)
      loc = MakeLocation(Kind);
    else if (Kind.ArcHandlerType == nwtARCQZX)
      loc = std::make_unique<TArcSevenZipNonWinFS>();
    else if (Kind.ArcHandlerType == nwtARCWCX)
      loc = std::make_unique<TArcWCXNonWinFS>(Kind.ArcHandler);
    if (!loc) {
      dmAnyMessage = GetLangConstant(L"QZErrNonFSPluginUnsupported");
      TNonFSRun::LastOperOnError = true;
      DisplayMessage(msgError, std::wstring(), std::wstring());
    } else {
      ActOnExistingDestination = aqConfirmAll;
      adstFullPath = CompressionInfos.DestMask;
      NonWinFSObject = std::move(loc);
      RunSingleOperation();
    }
    EndRun();
  }
  FMultiOpAreDone = true;
}

bool StartNonFSWorker(TBaseNonWinFS& Location, std::unique_ptr<TBaseNonWinFS> Worker, TThreadOperation Operation,
                      const std::wstring& TitleConstant, const TStringList* SrcFullPaths,
                      const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                      const std::wstring& NonFSRootDir, bool BackGround, bool NoConfirmCollision,
                      std::function<void()> ActionToEnd) {
  // Without a progress factory nothing is started, and the Worker location is destroyed when this
  // returns.
  if (!NonFSProgressFactory) return false;
  auto* t = new TTrdNonFS(NonFSProgressFactory());
  // The panel's location learns the outcome on the main thread, after Execute.
  auto outcome = std::make_shared<bool>(false);
  // outcome is shared, so the flag stays readable after the thread object has freed itself.
  t->OnTerminate = [&Location, outcome](TThread* Sender) {
    auto* w = static_cast<TTrdNonFS*>(Sender);
    *outcome = w->TNonFSRun::LastOperOnError;
    Location.OperationThreadTerminate(*w);
  };
  t->Operation = Operation;
  t->sOperation = GetLangConstant(TitleConstant);
  t->NonWinFSObject = std::move(Worker);
  t->ActOnExistingDestination = NoConfirmCollision ? aqSilent : aqConfirmAll;
  if (SrcFullPaths) {
    t->aSrcFullPath = std::make_unique<TStringList>();
    t->aSrcFullPath->AddStrings(*SrcFullPaths);
  }
  t->aContainerPath = ContainerPath;
  t->adstFullPath = dstFullPath;
  t->aNonFSRootDir = NonFSRootDir;
  t->ActionToPerformAtTerminate = std::move(ActionToEnd);
  // Taken before Start, because once started the thread may free itself at any moment and t must
  // not be used again.
  auto done = t->DoneSignal();
  t->Start();
  if (BackGround) return true;
  // The thread frees itself; only the signal and the outcome are read after this.
  done->WaitFor(INFINITE);
  // True when the operation did not end on error. A background start returns true at once,
  // whatever the result.
  return !*outcome;
}
