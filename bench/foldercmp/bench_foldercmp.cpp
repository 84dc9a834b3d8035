// The folder compare run (the walk of both trees, the pairing and pair tests and the result tree,
// as the comparison's worker does it) timed on two trees, and the floor doing the same work.
//   bench_foldercmp.exe ours|floor <A> <B> date|content
// prints: <ms> <items> <differences>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "bench/BenchClock.h"
#include "compare/folders/DiffFolderItems.h"
#include "floor_foldercmp.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_foldercmp ours|floor A B date|content\n");
    return 2;
  }
  const std::wstring mode = argv[1], a = argv[2], b = argv[3];
  const bool content = std::wstring(argv[4]) == L"content";
  const double t0 = qzbench::NowMs();
  long long items = 0, diffs = 0;
  if (mode == L"floor") {
    const TFloorResult r = FloorCompare(a, b, content);
    items = r.Items;
    diffs = r.Differences;
  } else {
    TFolderCompare c;
    c.FFolderPath1 = a;
    c.FFolderPath2 = b;
    c.Settings.IgnoreContent = !content;
    c.Settings.IgnoreDate = content;
    if (!c.CompareFolders()) return 1;
    items = static_cast<long long>(c.FFolderItems1.size() + c.FFolderItems2.size());
    for (auto& d : c.FFolderDiffItems)
      if (!d->IsFolder && (d->Existence != esBoth || d->Modified)) ++diffs;
  }
  std::printf("%.0f %lld %lld\n", qzbench::NowMs() - t0, items, diffs);
  return 0;
}
