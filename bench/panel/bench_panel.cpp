// A panel browsing a big folder beside the floor: the raw enumeration of the same folder
// (FindFirstFileExW with the large-fetch flag: names, attributes and sizes), in the same process
// under the same Wine. Usage:
//   bench_panel <folder> <passes>
// Prints one line per pass (the first pass of a fresh process is the cold one):
//   pass <i> raw <ms> nav <ms> items <count> setpath <ms> update <ms> modelbytext <ms> all <ms>
// nav: from the navigation request (ChangePath) until the list has painted its first rows (the
// end of the list window's first paint with the new folder's rows); all: until the panel's
// update after the navigation is over as well (crumb bar, status figures, watcher).
// setpath and update split all into the controller's listing and the panel's update;
// modelbytext is the shell model listing the same folder by its path text.
// Then two lines for a file created in the folder while the panel shows it:
//   change idle <ms>       the panel had not refreshed for a while
//   change throttled <ms>  created right after a refresh (the 500 ms throttle applies)
// and before them one line for the type name of the folder's first file, asked of the shell:
//   typename item <ms> ext <ms>  by the item (its PIDL) and by its extension alone, best of 5
// each from the creation of the file until the list has painted with the new row (the new files
// sort to the top, into view; "changerows <i> <j>" says where they stood).
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchClock.h"
#include "bench/BenchFolder.h"
#include "bench/BenchPaint.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/frame/frmLV.h"
#include "platform/ui/Forms.h"

namespace {

using qzbench::NowMs;
using qzbench::PumpAll;

// Pumps until the panel lists Count items, then paints the list; the time it ended.
double WaitForCount(TFrame2* F, int64 Count) {
  const double Deadline = NowMs() + 60000;
  while (F->MyFrmLVControler->Count() < Count && NowMs() < Deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    PumpAll();
  }
  UpdateWindow(F->frmLVSyncsManager1->CurrentListView()->Handle());
  return NowMs();
}

void Touch(const std::wstring& Path) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(H);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_panel <folder> <passes>\n");
    return 2;
  }
  const std::wstring Folder = argv[1];
  const int Passes = _wtoi(argv[2]);
  OleInitialize(nullptr);
  InitPIDLGlobals();
  UpdateFileFolderTexts();
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 700, 700);
  auto* F = new TFrame2(Form.get());
  F->SetName(L"Frame21");
  F->SetParent(Form.get());
  F->SetAlign(alClient);
  F->LVInit();
  Form->Show();
  PumpAll();
  qzbench::TFirstPaint Painted(F->frmLVSyncsManager1->CurrentListView()->Handle());
  for (int P = 0; P < Passes; ++P) {
    double T0 = NowMs();
    const int Raw = qzbench::RawCount(Folder, qzbench::TRawEntries::NoDots);
    const double RawMs = NowMs() - T0;
    if (Raw < 0) return 1;
    F->ChangePath(std::uint8_t{2});
    PumpAll();
    Painted.Arm([F, Raw] { return F->MyFrmLVControler->Count() >= Raw; });
    T0 = NowMs();
    F->MyFrmLVControler->ForceInArchive();
    F->MyFrmLVControler->SetPath(Folder, true);
    const double SetPathMs = NowMs() - T0;
    F->UpdateAfterNavigation();
    const double UpdateMs = NowMs() - T0 - SetPathMs;
    UpdateWindow(F->frmLVSyncsManager1->CurrentListView()->Handle());
    const double AllMs = NowMs() - T0;
    const double NavMs = Painted.At() > 0 ? Painted.At() - T0 : AllMs;
    // The shell model's own listing by path text, for comparison with the controller's routing.
    T0 = NowMs();
    F->MyFrmLVControler->ModelInUseForThisFS()->SetPath(Folder, true);
    const double ModelByText = NowMs() - T0;
    // The same steps as ChangePath, timed apart: the controller's listing, the panel's update,
    // the first paint.
    std::printf("pass %d raw %.1f nav %.1f items %lld setpath %.1f update %.1f modelbytext %.1f all %.1f\n", P, RawMs,
                NavMs, static_cast<long long>(F->MyFrmLVControler->Count()), SetPathMs, UpdateMs, ModelByText, AllMs);
    std::fflush(stdout);
  }
  // One type-name look-up of the folder's first file, by item and by extension (best of 5).
  {
    WIN32_FIND_DATAW Fd;
    HANDLE H = FindFirstFileW((Folder + L"\\*.*").c_str(), &Fd);
    while (H != INVALID_HANDLE_VALUE && (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && FindNextFileW(H, &Fd)) {
    }
    if (H != INVALID_HANDLE_VALUE) FindClose(H);
    PItemIDList Abs = PathToPIDL(nullptr, Folder + L"\\" + Fd.cFileName);
    IShellFolder* Parent = nullptr;
    PItemIDList Last = nullptr;
    if (Abs && SUCCEEDED(BindToParentFolder(Abs, nullptr, Parent, Last)) && Parent) {
      double ByItem = 1e9, ByExt = 1e9;
      std::wstring T;
      for (int i = 0; i < 5; ++i) {
        double T0 = NowMs();
        GetTypeNameOfPIDL(Parent, Last, T, true, Fd);
        ByItem = std::min(ByItem, NowMs() - T0);
        T0 = NowMs();
        GetTypeNameByExtension(Fd, T, true);
        ByExt = std::min(ByExt, NowMs() - T0);
      }
      std::printf("typename item %.2f ext %.2f\n", ByItem, ByExt);
      Parent->Release();
    }
    if (Abs) ILFree(Abs);
  }
  // Outside changes.
  PumpAll();
  Sleep(kRefreshThrottleMs + 100);  // the bench waits out the throttle once, to measure an idle panel
  PumpAll();
  // The new files sort before the folder's own, into the rows the list shows: the paint waited
  // for shows them.
  const std::wstring New1 = L"000 bench new 1.txt", New2 = L"000 bench new 2.txt";
  int64 Count = F->MyFrmLVControler->Count();
  double T0 = NowMs();
  Touch(Folder + L"\\" + New1);
  double Idle = WaitForCount(F, Count + 1) - T0;
  Count = F->MyFrmLVControler->Count();
  T0 = NowMs();
  Touch(Folder + L"\\" + New2);
  double Throttled = WaitForCount(F, Count + 1) - T0;
  std::printf("change idle %.1f\nchange throttled %.1f\n", Idle, Throttled);
  // Where the new rows stand, and how many rows the list shows.
  int Row1 = -1, Row2 = -1;
  for (int i = 0; i < 10 && i < F->MyFrmLVControler->Count(); ++i) {
    if (F->MyFrmLVControler->ItemFileName(i, false) == New1) Row1 = i;
    if (F->MyFrmLVControler->ItemFileName(i, false) == New2) Row2 = i;
  }
  std::printf("changerows %d %d\n", Row1, Row2);
  DeleteFileW((Folder + L"\\" + New1).c_str());
  DeleteFileW((Folder + L"\\" + New2).c_str());
  Form.reset();
  return 0;
}
