// A panel opening an archive the way the user does: Enter on the archive's row, until the
// archive's root is listed and painted in the panel. Usage:
//   bench_archive_panel <folder> <archive file name> <passes> [idle ms]
// Prints one line per pass (the first pass of a fresh process is the cold one):
//   pass <i> enter <ms> items <count> location <ms> all <ms>
// enter: until the list has painted the archive's root (the end of that first paint); all: until
// the panel's update after it (crumb bar, status figures) and the messages it posted are over.
// location: the archive location alone opening and listing the same root in the same process
// (the part of enter that the panel does not add). Between passes Backspace leaves the archive
// again (not timed). With idle ms, the panel showing the folder is left idle that long before
// the first Enter, as a user looks at it first (the program prepares archive support when idle).
// With QZ_BENCH_PHASES naming a file, each pass appends the steps of its Enter to that file, one
// line per step: <pass>\t<ms since Enter>\t<ms since the step before>\t<step>.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchFolder.h"
#include "bench/BenchPaint.h"
#include "fileops/archive/frmLVNonFSParts.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/frame/frmLV.h"
#include "platform/ui/Forms.h"

namespace {

using qzbench::NowMs;
using qzbench::PumpAll;

void Key(TFrame2* F, WORD Vk) {
  HWND H = F->frmLVSyncsManager1->CurrentListView()->Handle();
  SetFocus(H);
  SendMessageW(H, WM_KEYDOWN, Vk, 0);
  SendMessageW(H, WM_KEYUP, Vk, 0xC0000000);
}

// The steps of one Enter, noted on the main thread (a worker opening an archive is not the
// panel's Enter).
struct TSteps {
  DWORD Thread = GetCurrentThreadId();
  std::vector<std::pair<double, std::wstring>> Steps;
  void Note(const wchar_t* Step) {
    if (GetCurrentThreadId() == Thread) Steps.emplace_back(NowMs(), Step);
  }
  void Append(const std::wstring& File, int Pass, double T0) {
    FILE* F = _wfopen(File.c_str(), L"a");
    if (!F) return;
    double Before = T0;
    for (const auto& [At, Step] : Steps) {
      std::fprintf(F, "%d\t%.2f\t%.2f\t%ls\n", Pass, At - T0, At - Before, Step.c_str());
      Before = At;
    }
    std::fclose(F);
    Steps.clear();
  }
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_archive_panel <folder> <archive file name> <passes>\n");
    return 2;
  }
  const std::wstring Folder = argv[1], Name = argv[2];
  const int Passes = _wtoi(argv[3]);
  const int IdleMs = argc > 4 ? _wtoi(argv[4]) : 0;
  OleInitialize(nullptr);
  // The program folder is the run tree (the 7-Zip library); the settings go to a fresh folder.
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  const std::wstring Data = CreateUniqueTempFolder();
  InitSettingsPathsAt(ExtractFilePath(Exe), Data);
  InitPIDLGlobals();
  UpdateFileFolderTexts();
  DefaultArchiveModelFactory = [] { return MakeArchiveListModel(); };
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 700, 700);
  auto* F = new TFrame2(Form.get());
  F->SetName(L"Frame21");
  F->SetParent(Form.get());
  F->SetAlign(alClient);
  F->LVInit();
  Form->Show();
  F->ChangePath(Folder);
  PumpAll();
  qzbench::TFirstPaint Painted(F->frmLVSyncsManager1->CurrentListView()->Handle());
  TFrmLVControler* C = F->MyFrmLVControler;
  wchar_t PhasesBuf[MAX_PATH];
  const DWORD PhasesLen = GetEnvironmentVariableW(L"QZ_BENCH_PHASES", PhasesBuf, MAX_PATH);
  const std::wstring PhasesFile =
      PhasesLen && PhasesLen < MAX_PATH ? std::wstring(PhasesBuf, PhasesLen) : std::wstring();
  TSteps Steps;
  for (const double Until = NowMs() + IdleMs; NowMs() < Until;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::max(1.0, Until - NowMs())), QS_ALLINPUT);
    PumpAll();
  }
  if (!PhasesFile.empty()) SetArchiveOpenStep([&Steps](const wchar_t* Step) { Steps.Note(Step); });
  int Code = 0;
  for (int P = 0; P < Passes; ++P) {
    if (!F->MyFrmLVControler->SetFocusedByDisplayName(Name)) {
      std::fprintf(stderr, "no row %ls\n", Name.c_str());
      Code = 1;
      break;
    }
    PumpAll();
    Painted.Arm([C] { return C->ModelInUse() == C->ModelInUseForNonWinFS() && C->Count() > 1; });
    Steps.Steps.clear();
    const double T0 = NowMs();
    Key(F, VK_RETURN);
    Steps.Note(L"panel: Enter handled");
    PumpAll();
    UpdateWindow(F->frmLVSyncsManager1->CurrentListView()->Handle());
    const double AllMs = NowMs() - T0;
    const double EnterMs = Painted.At() > 0 ? Painted.At() - T0 : AllMs;
    const bool Inside = F->MyFrmLVControler->ModelInUse() == F->MyFrmLVControler->ModelInUseForNonWinFS();
    if (!PhasesFile.empty()) {
      if (Painted.At() > 0) Steps.Steps.emplace_back(Painted.At(), L"panel: root painted");
      std::stable_sort(Steps.Steps.begin(), Steps.Steps.end(),
                       [](const auto& A, const auto& B) { return A.first < B.first; });
      Steps.Append(PhasesFile, P, T0);
    }
    const long long Items = F->MyFrmLVControler->Count();
    Key(F, VK_BACK);
    PumpAll();
    const double T1 = NowMs();
    SetArchiveOpenStep(nullptr);
    LocationOpenAndRoot(IncludeTrailingPathDelimiter(Folder) + Name);
    if (!PhasesFile.empty()) SetArchiveOpenStep([&Steps](const wchar_t* Step) { Steps.Note(Step); });
    const double LocationMs = NowMs() - T1;
    std::printf("pass %d enter %.1f items %lld location %.1f all %.1f%s\n", P, EnterMs, Items, LocationMs, AllMs,
                Inside ? "" : " (not opened)");
    std::fflush(stdout);
    if (!Inside) {
      Code = 1;
      break;
    }
  }
  SetArchiveOpenStep(nullptr);
  Form.reset();
  RemoveDir(Data);
  return Code;
}
