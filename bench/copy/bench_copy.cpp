// Copying with our engine and with the system's CopyFileExW, file by file, on the same data.
//   bench_copy ours <source file or folder> <destination folder>  -> "<seconds>"
//   bench_copy ours-temp <source> <destination folder>            -> "<seconds>"
//     (ours writing each new file under a temporary name and renaming it when complete, the other
//     way to keep an incomplete copy from looking complete)
//   bench_copy peer <source file or folder> <destination folder>  -> "<seconds>"
// Both are timed inside this program, so Wine's start-up is not counted.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "fileops/engine/IFileOpProgress.h"
#include "fileops/engine/trdFileOperations.h"
#include "fileops/engine/uFileOpPaths.h"
#include "platform/rtl/SysUtils.h"

namespace {

// No window: progress is dropped; a question would mean the benchmark went wrong, so it cancels.
class TQuietProgress : public IFileOpProgress {
 public:
  bool Cancelled() const override { return FCancel; }
  void SetCancel() override { FCancel = true; }
  void WaitWhilePaused() override {}
  bool IsFileLocked(const std::wstring&) override { return false; }
  void SetCurrentThread(TThreadWithDesktopAlert*) override {}
  void SetThreadRunning(bool) override {}
  void SetAskedForElevation() override {}
  bool AskedForElevation() const override { return false; }
  void SetTaskbarState(TFileOpTaskbarState) override {}
  void SetLastActionToExecute(std::function<void()>) override {}
  void ExecuteTerminatingAction() override {}
  void UpdateProgressDisplay(const TFileOpProgressInfo&) override {}
  TFileOpAnswer DisplayMessage(TBtnTypes, TDlgType, const std::wstring& Text, const std::wstring&,
                               const std::wstring&) override {
    std::fprintf(stderr, "question: %s\n", UTF8Encode(Text).c_str());
    return {dmmrCancel, {}};
  }
  TDlgMessModalResult ShowLockedFileDialog(const std::wstring&) override { return dmmrCancel; }
  bool ConfirmNukeOnDelete(const std::wstring&) override { return false; }
  bool ContinueDespiteLowDiskSpace() override { return true; }
  void* WindowHandle() const override { return nullptr; }
  std::atomic<bool> FCancel{false};
};

bool PeerCopy(const std::wstring& Src, const std::wstring& Dst) {
  const DWORD a = GetFileAttributesW(ToLongPath(Src).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY))
    return CopyFileExW(ToLongPath(Src).c_str(), ToLongPath(Dst).c_str(), nullptr, nullptr, nullptr, 0) != 0;
  CreateDirectoryW(ToLongPath(Dst).c_str(), nullptr);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(ToLongPath(Src + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return true;
  bool ok = true;
  do {
    const std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    ok = PeerCopy(Src + L"\\" + n, Dst + L"\\" + n) && ok;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return ok;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 4) {
    std::fprintf(stderr, "usage: bench_copy ours|ours-temp|peer <source> <destination folder>\n");
    return 2;
  }
  const std::wstring mode = argv[1], src = ExcludeTrailingPathDelimiter(argv[2]), dst = argv[3];
  const auto t0 = std::chrono::steady_clock::now();
  bool ok;
  if (mode == L"ours" || mode == L"ours-temp") {
    auto progress = std::make_shared<TQuietProgress>();
    auto* t = new TtrdFileOperations(progress);
    t->OperationKind = okCopy;
    t->ListPaths = {src};
    t->DestPath = dst;
    t->CopyUnderFinalName = mode == L"ours";
    auto done = t->DoneSignal();
    t->Start();
    done->WaitFor(24u * 3600 * 1000);
    ok = !progress->Cancelled();
  } else {
    ok = PeerCopy(src, IncludeTrailingPathDelimiter(dst) + ExtractFileName(src));
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.3f\n", s);
  return ok ? 0 : 1;
}
