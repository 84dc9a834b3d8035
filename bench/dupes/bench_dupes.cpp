// Duplicate search over one folder tree with the engine of the duplicate finder: a scan, then the
// content listing (size, first 1 KB, full hash), with the store in memory as the finder's default.
//   bench_dupes <folder> <groups file>
// Prints "seconds <scan+listing> <scan> <listing> <groups> <files>" and writes the groups, one
// path per line (as the Unix side names it), a blank line after each group.
//   bench_dupes floor <folder>
// The least any Windows program pays here for such a search: every file opened, its first 1 KB
// read and closed, on four threads, after a plain walk. Prints "seconds <walk> <opens>".
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hashing/uDuplicateFinder.h"
#include "platform/sqlite/SQLite3_QMR.h"

namespace {

bool RunTask(TDuplicateFinder& F, const std::function<void()>& Start) {
  bool Done = false;
  static const bool Trace = _wgetenv(L"QZ_BENCH_TRACE") != nullptr;
  static auto T0 = std::chrono::steady_clock::now();
  static int LastStage = -1;
  F.OnFindDuplicateProgressRecEvent = [&](PDupScanInfo I) {
    if (Trace && I->Stage != LastStage)
      fwprintf(stderr, L"%8.3f stage %d items %llu\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count(), int(I->Stage),
               static_cast<unsigned long long>(I->ItemsToProcess));
    LastStage = I->Stage;
    if (I->Stage == fcsThreadTerminated || I->Stage == fcsTaskError) Done = true;
  };
  Start();
  while (!Done) TThread::CheckSynchronize(1000);
  if (F.OnError()) fwprintf(stderr, L"error: %ls\n", F.ErrorMsg().c_str());
  return !F.OnError();
}

void Walk(const std::wstring& Dir, std::vector<std::wstring>& Files) {
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Dir + L"\\*").c_str(), &Fd);
  if (H == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring Name = Fd.cFileName;
    if (Name == L"." || Name == L"..") continue;
    if (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Walk(Dir + L"\\" + Name, Files);
    else
      Files.push_back(Dir + L"\\" + Name);
  } while (FindNextFileW(H, &Fd));
  FindClose(H);
}

int Floor(const std::wstring& Folder) {
  using Clock = std::chrono::steady_clock;
  const auto T0 = Clock::now();
  std::vector<std::wstring> Files;
  Walk(Folder, Files);
  const auto T1 = Clock::now();
  std::atomic<size_t> Next{0};
  auto Work = [&] {
    char Buf[1025];
    for (size_t i; (i = Next++) < Files.size();) {
      HANDLE F = CreateFileW(Files[i].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             0, nullptr);
      DWORD N = 0;
      if (F == INVALID_HANDLE_VALUE) continue;
      ReadFile(F, Buf, sizeof Buf, &N, nullptr);
      CloseHandle(F);
    }
  };
  std::vector<std::thread> Pool;
  for (int t = 0; t < 4; ++t) Pool.emplace_back(Work);
  for (auto& T : Pool) T.join();
  const auto T2 = Clock::now();
  auto S = [](auto A, auto B) { return std::chrono::duration<double>(B - A).count(); };
  printf("seconds %.3f %.3f\n", S(T0, T1), S(T1, T2));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"floor") return Floor(argv[2]);
  if (argc < 3) {
    fwprintf(stderr, L"usage: bench_dupes <folder> <groups file>\n");
    return 2;
  }
  if (!LoadSQLiteLibrary(RunTreeSQLiteLibraryPath())) {
    fwprintf(stderr, L"SQLite3.dll not found\n");
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const auto T0 = Clock::now();
  TDuplicateFinder F(DupFinderInMemoryDB);
  TStringList Dirs;
  Dirs.Add(argv[1]);
  if (!RunTask(F, [&] { F.ScanDirectory(Dirs); })) return 1;
  const auto T1 = Clock::now();
  if (!RunTask(F, [&] { F.ListDuplicatesByContent(); })) return 1;
  const auto T2 = Clock::now();

  FILE* Out = _wfopen(argv[2], L"wb");
  if (!Out) return 1;
  int Files = 0;
  const TDuplicateGroups& G = *F.ResultList();
  for (int g = 0; g < G.GetGroupCount(); ++g) {
    const TStringList* L = G.GetGroup(g);
    for (int i = 0; i < L->Count(); ++i, ++Files) {
      std::wstring P = TDuplicateGroups::Item(L, i)->FullPath;
      if (P.size() > 2 && P[1] == L':') P = P.substr(2);  // Z:\x -> /x
      for (auto& C : P)
        if (C == L'\\') C = L'/';
      std::string U = UTF8Encode(P);
      fprintf(Out, "%s\n", U.c_str());
    }
    fprintf(Out, "\n");
  }
  fclose(Out);
  auto S = [](auto A, auto B) { return std::chrono::duration<double>(B - A).count(); };
  printf("seconds %.3f %.3f %.3f %d %d\n", S(T0, T2), S(T0, T1), S(T1, T2), G.GetGroupCount(), Files);
  return 0;
}
