// Reads two text files through the line reader, keys every line as the text compare does (case
// and white space ignored) and computes the difference with each engine. Prints, per engine, the
// best of three in-process wall times in seconds and the size of the edit script:
//   <nd|np> <seconds> <edits> <records>
// With a fifth argument it prints instead where the time of reading and keying one file goes.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/Diff.h"
#include "foundation/BufferedStreamReaderWide.h"
#include "platform/rtl/Classes.h"

namespace {

std::vector<std::uint32_t> KeyFile(const std::wstring& path) {
  TFileStream fs(path, fmOpenRead | fmShareDenyNone);
  TWideBufferedStreamReader reader(&fs, false, 61440);
  std::vector<std::uint32_t> keys;
  keys.reserve(static_cast<std::size_t>(fs.GetSize() / 32));
  std::wstring line;
  while (reader.GetWideLine(line) >= 0) keys.push_back(LineHash(line, true, true));
  return keys;
}

double Seconds(const LARGE_INTEGER& a, const LARGE_INTEGER& b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) {
    std::fprintf(stderr, "usage: bench_diff <file1> <file2> [runs]\n");
    return 2;
  }
  const int runs = argc > 3 ? _wtoi(argv[3]) : 3;
  try {
    if (argc > 4) {  // "detail": where the time goes
      LARGE_INTEGER t0, t1, t2, t3;
      QueryPerformanceCounter(&t0);
      std::size_t n = 0;
      {
        TFileStream fs(argv[1], fmOpenRead | fmShareDenyNone);
        TWideBufferedStreamReader reader(&fs, false, 61440);
        std::wstring line;
        while (reader.GetWideLine(line) >= 0) ++n;
      }
      QueryPerformanceCounter(&t1);
      const std::vector<std::uint32_t> k1 = KeyFile(argv[1]);
      QueryPerformanceCounter(&t2);
      std::uint32_t x = 0;
      {
        TFileStream fs(argv[1], fmOpenRead | fmShareDenyNone);
        TWideBufferedStreamReader reader(&fs, false, 61440);
        std::wstring line;
        while (reader.GetWideLine(line) >= 0) x ^= LineHash(line, false, false);
      }
      QueryPerformanceCounter(&t3);
      LARGE_INTEGER t4;
      {
        TFileStream fs(argv[1], fmOpenRead | fmShareDenyNone);
        std::vector<char> block(61440);
        while (fs.Read(block.data(), 61440) > 0) {
        }
      }
      QueryPerformanceCounter(&t4);
      std::printf("lines %zu read %.3f read+key %.3f read+crc %.3f raw file read %.3f (%u)\n", n, Seconds(t0, t1),
                  Seconds(t1, t2), Seconds(t2, t3), Seconds(t3, t4), x);
      return 0;
    }
    for (TDiffAlgorithm alg : {algND, algNP}) {
      double best = 1e9;
      int edits = 0, records = 0;
      for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        const std::vector<std::uint32_t> k1 = KeyFile(argv[1]);
        const std::vector<std::uint32_t> k2 = KeyFile(argv[2]);
        TDiff diff;
        diff.Execute(k1, k2, alg);
        QueryPerformanceCounter(&t1);
        best = std::min(best, Seconds(t0, t1));
        const TDiffStats& st = diff.DiffStats();
        edits = st.adds + st.deletes + 2 * st.modifies;
        records = diff.Count();
      }
      std::printf("%s %.3f %d %d\n", alg == algND ? "nd" : "np", best, edits, records);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_diff: %s\n", e.what());
    return 1;
  }
  return 0;
}
