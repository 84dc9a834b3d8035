// Duplicate search over one folder tree with the engine of the duplicate finder: a scan, then the
// content listing (size, first 1 KB, full hash), with the store in memory as the finder's default.
//   bench_dupes <folder> <groups file>
// Prints "seconds <scan+listing> <scan> <listing> <groups> <files>" and writes the groups, one
// path per line (as the Unix side names it), a blank line after each group.
//   bench_dupes floor <folder>
// The least any Windows program pays here for such a search, after a plain walk: the same reads as
// the search on the same four threads (the first 1 KB of every file that shares its size with
// another, then the whole of every file that also shares those bytes), grouped in memory with no
// digest. Prints "seconds <walk> <opens> <floor> <heads> <wholes>": <opens> is the older, smaller
// floor (every file opened, its first 1 KB read, closed), <floor> the walk with both read passes,
// <heads> and <wholes> the number of files of each pass.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "hashing/duplicates/uDuplicateFinder.h"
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

void Walk(const std::wstring& Dir, std::vector<std::wstring>& Files, std::vector<long long>& Sizes) {
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Dir + L"\\*").c_str(), &Fd);
  if (H == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring Name = Fd.cFileName;
    if (Name == L"." || Name == L"..") continue;
    if (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Walk(Dir + L"\\" + Name, Files, Sizes);
    else {
      Files.push_back(Dir + L"\\" + Name);
      Sizes.push_back((static_cast<long long>(Fd.nFileSizeHigh) << 32) | Fd.nFileSizeLow);
    }
  } while (FindNextFileW(H, &Fd));
  FindClose(H);
}

// Runs Work(i) for i in [0, N) on four threads, each taking the next index.
template <class F>
void OnFourThreads(size_t N, F Work) {
  std::atomic<size_t> Next{0};
  std::vector<std::thread> Pool;
  for (int t = 0; t < 4; ++t)
    Pool.emplace_back([&] {
      for (size_t i; (i = Next++) < N;) Work(i);
    });
  for (auto& T : Pool) T.join();
}

HANDLE OpenForRead(const std::wstring& Path) {
  return CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

int Floor(const std::wstring& Folder) {
  using Clock = std::chrono::steady_clock;
  auto S = [](auto A, auto B) { return std::chrono::duration<double>(B - A).count(); };
  const auto T0 = Clock::now();
  std::vector<std::wstring> Files;
  std::vector<long long> Sizes;
  Walk(Folder, Files, Sizes);
  const auto T1 = Clock::now();

  // The older floor: every file's first 1 KB.
  OnFourThreads(Files.size(), [&](size_t i) {
    char Buf[1025];
    HANDLE F = OpenForRead(Files[i]);
    DWORD N = 0;
    if (F == INVALID_HANDLE_VALUE) return;
    ReadFile(F, Buf, sizeof Buf, &N, nullptr);
    CloseHandle(F);
  });
  const auto T2 = Clock::now();

  // The search's own reads: heads of the files that share a size, then whole files that share
  // size and head.
  std::unordered_map<long long, int> PerSize;
  for (long long Sz : Sizes) ++PerSize[Sz];
  std::vector<size_t> Heads;
  for (size_t i = 0; i < Files.size(); ++i)
    if (Sizes[i] > 0 && PerSize[Sizes[i]] > 1) Heads.push_back(i);
  std::vector<std::string> Head(Heads.size());
  OnFourThreads(Heads.size(), [&](size_t k) {
    char Buf[1025];
    HANDLE F = OpenForRead(Files[Heads[k]]);
    DWORD N = 0;
    if (F == INVALID_HANDLE_VALUE) return;
    if (ReadFile(F, Buf, sizeof Buf, &N, nullptr)) Head[k].assign(Buf, std::min<DWORD>(N, 1024));
    CloseHandle(F);
  });
  std::map<std::pair<long long, std::string>, int> PerHead;
  for (size_t k = 0; k < Heads.size(); ++k) ++PerHead[{Sizes[Heads[k]], Head[k]}];
  std::vector<size_t> Wholes;
  for (size_t k = 0; k < Heads.size(); ++k)
    if (Sizes[Heads[k]] > 1024 && PerHead[{Sizes[Heads[k]], Head[k]}] > 1) Wholes.push_back(Heads[k]);
  OnFourThreads(Wholes.size(), [&](size_t k) {
    static thread_local std::vector<char> Buf(1 << 20);
    HANDLE F = OpenForRead(Files[Wholes[k]]);
    DWORD N = 0;
    if (F == INVALID_HANDLE_VALUE) return;
    while (ReadFile(F, Buf.data(), DWORD(Buf.size()), &N, nullptr) && N > 0) {
    }
    CloseHandle(F);
  });
  const auto T3 = Clock::now();
  printf("seconds %.3f %.3f %.3f %zu %zu\n", S(T0, T1), S(T1, T2), S(T0, T1) + S(T2, T3), Heads.size(), Wholes.size());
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
