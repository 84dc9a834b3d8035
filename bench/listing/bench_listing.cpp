// Listing a folder into the shell-folder model beside the floor: the raw enumeration of the same
// folder (FindFirstFileExW with the large-fetch flag, names only), in the same process under the
// same Wine. Usage:
//   bench_listing <folder> <passes>
// Prints one line per pass (the first pass of a fresh process is the cold one):
//   pass <i> raw <ms> model <ms> details <ms> screen <ms>
// raw: the enumeration alone; model: SetPath until the sorted model and the view's count are
// ready; details: model plus type, dates and size texts of every row; screen: model plus the
// details of the first 40 rows (what a panel shows first). And once:
//   items <count> bytesperitem <private bytes per listed item>
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/libQZPIDLFcts.h"
#include "models/frmLVShellModel.h"
#include "tests/models/ModelFakes.h"

namespace {

double NowMs() {
  LARGE_INTEGER F, C;
  QueryPerformanceFrequency(&F);
  QueryPerformanceCounter(&C);
  return static_cast<double>(C.QuadPart) * 1000.0 / static_cast<double>(F.QuadPart);
}

std::int64_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX C{};
  C.cb = sizeof(C);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&C), sizeof(C));
  return static_cast<std::int64_t>(C.PrivateUsage);
}

int RawCount(const std::wstring& Folder) {
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileExW((Folder + L"\\*").c_str(), FindExInfoBasic, &FD, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (H == INVALID_HANDLE_VALUE) return -1;
  int N = 0;
  do ++N;
  while (FindNextFileW(H, &FD));
  FindClose(H);
  return N;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_listing <folder> <passes>\n");
    return 2;
  }
  const std::wstring Folder = argv[1];
  const int Passes = _wtoi(argv[2]);
  OleInitialize(nullptr);
  InitPIDLGlobals();
  qztest::FakeView View;
  int Listed = 0;
  if (argc > 3) {  // probe: what the listing's shell calls cost
    PItemIDList P = PathToPIDL(nullptr, Folder);
    IShellFolder* F = nullptr;
    DesktopFolder->BindToObject(P, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&F));
    double T0 = NowMs();
    IEnumIDList* E = nullptr;
    F->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &E);
    PItemIDList C;
    ULONG Got;
    std::vector<PItemIDList> Kids;
    while (E->Next(1, &C, &Got) == S_OK) Kids.push_back(C);
    E->Release();
    double T1 = NowMs();
    for (PItemIDList K : Kids) {
      SFGAOF A = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK;
      PCUITEMID_CHILD CC = K;
      F->GetAttributesOf(1, &CC, &A);
    }
    double T2 = NowMs();
    for (PItemIDList K : Kids) {
      WIN32_FIND_DATAW FD;
      SHGetDataFromIDListW(F, K, SHGDFIL_FINDDATA, &FD, sizeof(FD));
    }
    double T3 = NowMs();
    WIN32_FIND_DATAW FD;
    HANDLE H = FindFirstFileExW((Folder + L"\\*").c_str(), FindExInfoBasic, &FD, FindExSearchNameMatch, nullptr, 0);
    int n = 0;
    do {
      PItemIDList R = nullptr;
      ULONG Eaten = 0;
      if (n++ < 2000 && SUCCEEDED(F->ParseDisplayName(nullptr, nullptr, FD.cFileName, &Eaten, &R, nullptr))) ILFree(R);
    } while (FindNextFileW(H, &FD));
    double T4 = NowMs();
    double T5 = NowMs();
    {
      std::wstring Nm;
      for (PItemIDList K : Kids) GetDisplayNameOfChild(F, K, SHGDN_INFOLDER | SHGDN_FORPARSING, Nm);
    }
    double T6 = NowMs();
    {
      TIShellFolderList M;
      M.InitFS(&View, nullptr);
      M.FillList(nullptr, F, false, P);
    }
    double T7 = NowMs();
    std::printf("names %.1f filllist %.1f\n", T6 - T5, T7 - T6);
    std::printf("enum %zu %.1f attrs %.1f finddata %.1f parse2000 %.1f\n", Kids.size(), T1 - T0, T2 - T1, T3 - T2, T4 - T3);
    return 0;
  }
  for (int P = 0; P < Passes; ++P) {
    double T0 = NowMs();
    int Raw = RawCount(Folder);
    double Raw1 = NowMs() - T0;
    if (Raw < 0) return 1;
    double Model = 0, Details = 0, Screen = 0;
    {
      TIShellFolderList M;
      M.InitFS(&View, nullptr);
      T0 = NowMs();
      M.SetPath(Folder, true);
      Model = NowMs() - T0;
      M.InitFSItems(0, 39);
      Screen = NowMs() - T0;
      M.InitFSItems(0, M.Count() - 1);
      Details = NowMs() - T0;
      Listed = M.Count();
    }
    std::printf("pass %d raw %.1f model %.1f details %.1f screen %.1f\n", P, Raw1, Model, Details, Screen);
  }
  {
    std::int64_t Before = PrivateBytes();
    TIShellFolderList M;
    M.InitFS(&View, nullptr);
    M.SetPath(Folder, true);
    M.InitFSItems(0, M.Count() - 1);
    std::int64_t After = PrivateBytes();
    std::printf("items %d bytesperitem %.0f\n", M.Count(),
                M.Count() ? static_cast<double>(After - Before) / M.Count() : 0.0);
  }
  (void)Listed;
  return 0;
}
