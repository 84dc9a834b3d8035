/*
 * Wraps two hosted frames as viewer displays and hands out factories that build them on a given
 * parent. Each display creates its frame owned by the parent's owner, placed in the parent and
 * filling its client area; Open and Close are passed to the frame. The PDF display asks for the
 * program path and job at each Open, then waits for the program's window, and keeps the reason for
 * any failure in FError.
 */
#include "viewer/hosts/HostDisplays.h"

#include "viewer/hosts/frmPreviewHandler.h"
#include "viewer/hosts/frmSumatraQZ.h"

// Milliseconds; read at each Open, so a change applies to the next file opened.
DWORD SumatraWindowWaitMs = 10000;

namespace {

class TPreviewHostDisplay : public IViewerDisplay {
 public:
  explicit TPreviewHostDisplay(TWinControl* Parent) {
    FFrame = new TFrmPrevHdlr(Parent->Owner());
    FFrame->SetParent(Parent);
    FFrame->SetAlign(alClient);
  }
  TControl* Control() override { return FFrame; }
  // A file nothing can show is still shown: as "No preview available.".
  bool Open(const std::wstring& FileName) override { return FFrame->Open(FileName); }
  void Close() override { FFrame->Close(); }

 private:
  TFrmPrevHdlr* FFrame;
};

class TSumatraHostDisplay : public IViewerDisplay {
 public:
  TSumatraHostDisplay(TWinControl* Parent, std::function<std::wstring()> ProgramPath, std::function<HANDLE()> Job)
      : FProgramPath(std::move(ProgramPath)), FJob(std::move(Job)) {
    FFrame = new TfrmSumatra(Parent->Owner());
    FFrame->SetParent(Parent);
    FFrame->SetAlign(alClient);
  }
  TControl* Control() override { return FFrame; }
  bool Open(const std::wstring& FileName) override {
    FError.clear();
    // Neither callback is required: a missing path callback gives an empty path, a missing job
    // callback gives nullptr.
    const std::wstring Program = FProgramPath ? FProgramPath() : std::wstring();
    if (!FFrame->open(FileName, Program, FJob ? FJob() : nullptr)) {
      // An empty frame error is replaced by a fixed message, so LastError is never empty after a
      // failed start.
      FError = FFrame->LastError().empty() ? L"SumatraPDF or the file is missing." : FFrame->LastError();
      return false;
    }
    // Started but no window came within the wait: the frame's own error is reported, which may be
    // empty.
    if (!FFrame->WaitForWindow(SumatraWindowWaitMs)) {
      FError = FFrame->LastError();
      return false;
    }
    return true;
  }
  void Close() override { FFrame->Close(true); }
  std::wstring LastError() const override { return FError; }

 private:
  TfrmSumatra* FFrame;
  std::function<std::wstring()> FProgramPath;
  std::function<HANDLE()> FJob;
  std::wstring FError;
};

}  // namespace

TViewerDisplayFactory PreviewHostDisplayFactory() {
  return [](TWinControl* Parent) -> std::unique_ptr<IViewerDisplay> {
    return std::make_unique<TPreviewHostDisplay>(Parent);
  };
}

TViewerDisplayFactory SumatraHostDisplayFactory(std::function<std::wstring()> ProgramPath,
                                                std::function<HANDLE()> JobHandle) {
  // The callbacks are copied into the lambda, so every display it builds holds its own copies and
  // calls them at each Open.
  return [ProgramPath, JobHandle](TWinControl* Parent) -> std::unique_ptr<IViewerDisplay> {
    return std::make_unique<TSumatraHostDisplay>(Parent, ProgramPath, JobHandle);
  };
}
