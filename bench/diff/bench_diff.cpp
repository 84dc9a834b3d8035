// Reads two text files through the line reader, keys every line as the text compare does (case
// and white space ignored) and computes the difference with each engine. Prints, per engine, the
// best of three in-process wall times in seconds and the size of the edit script:
//   <nd|np> <seconds> <edits> <records>
// With a fifth argument it prints instead where the time goes: reading and keying one file, both
// files at once, and each engine alone; with "model" as fifth argument, the text compare's time
// from opening both files to its rows; with "window", the time from opening both files in the
// compare window's text frame to its first screen of differences painted; with "floor", the least
// work every line compare does before its search, as plainly as it can be written: both files
// read whole, split into lines and each line given the id of its text (a hash map of strings).
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/engine/Diff.h"
#include "compare/engine/DiffLineKeys.h"
#include "compare/engine/DiffTextModel.h"
#include "compare/windows/frmDiffText.h"
#include "foundation/streams/BufferedStreamReaderWide.h"
#include "platform/rtl/Classes.h"

namespace {

std::vector<std::uint32_t> KeyFile(const std::wstring& path) {
  TFileStream fs(path, fmOpenRead | fmShareDenyNone);
  TWideBufferedStreamReader reader(&fs, false, 61440);
  std::vector<std::uint32_t> keys;
  ReadLineKeys(reader, true, true, keys);
  return keys;
}

// Both files at once, as the text compare reads them.
void KeyFiles(const std::wstring& path1, const std::wstring& path2, std::vector<std::uint32_t>& keys1,
              std::vector<std::uint32_t>& keys2) {
  TFileStream fs1(path1, fmOpenRead | fmShareDenyNone), fs2(path2, fmOpenRead | fmShareDenyNone);
  TWideBufferedStreamReader reader1(&fs1, false, 61440), reader2(&fs2, false, 61440);
  ReadLineKeysOfTwo(reader1, reader2, true, true, keys1, keys2);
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
    if (argc > 4 && std::wstring(argv[4]) == L"model") {
      // "model": what the text compare does from opening both files to the rows of its first
      // screen (reading both files, keys, the compare with every match confirmed by its lines),
      // without the drawing: "model <seconds> <edits>".
      double best = 1e9;
      int edits = 0;
      for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        TDiffTextModel m;
        m.OpenStringList1(LoadDiffTextFile(argv[1]).Lines);
        m.OpenStringList2(LoadDiffTextFile(argv[2]).Lines);
        m.DoCompare();
        volatile int first = m.FirstDiff();
        (void)first;
        QueryPerformanceCounter(&t1);
        best = std::min(best, Seconds(t0, t1));
        edits = m.Stats().adds + m.Stats().deletes + 2 * m.Stats().modifies;
      }
      std::printf("model %.3f %d\n", best, edits);
      return 0;
    }
    if (argc > 4 && std::wstring(argv[4]) == L"floor") {
      // "floor <seconds> <distinct lines>".
      double best = 1e9;
      std::size_t distinct = 0;
      for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        std::unordered_map<std::string, std::uint32_t> ids;
        std::vector<std::uint32_t> lines[2];
        for (int f = 0; f < 2; ++f) {
          std::string text;
          if (FILE* in = _wfopen(argv[1 + f], L"rb")) {
            char buf[1 << 16];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
            std::fclose(in);
          }
          for (std::size_t from = 0; from < text.size();) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            const std::size_t stop = end > from && text[end - 1] == '\r' ? end - 1 : end;
            const auto id = ids.emplace(text.substr(from, stop - from), static_cast<std::uint32_t>(ids.size())).first;
            lines[f].push_back(id->second);
            from = end + 1;
          }
        }
        QueryPerformanceCounter(&t1);
        best = std::min(best, Seconds(t0, t1));
        distinct = ids.size();
      }
      std::printf("floor %.3f %zu\n", best, distinct);
      return 0;
    }
    if (argc > 4 && std::wstring(argv[4]) == L"window") {
      // "window": the text frame in a shown form, from opening both files to the first screen of
      // differences drawn (rows, colours, in-line spans, summary): "window <seconds> <edits>".
      TForm form(nullptr);
      form.SetBounds(0, 0, 1200, 900);
      auto* frame = new TFrameDiffTxt(&form);
      frame->SetParent(&form);
      frame->SetAlign(alClient);
      form.Show();
      Application.ProcessMessages();
      double best = 1e9;
      int edits = 0;
      for (int i = 0; i < runs; ++i) {
        frame->OpenFile1(L"");
        frame->OpenFile2(L"");
        Application.ProcessMessages();
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        frame->OpenFile1(argv[1]);
        frame->OpenFile2(argv[2]);
        frame->DoCompare();
        for (TWinControl* c : {static_cast<TWinControl*>(frame->VT1), static_cast<TWinControl*>(frame->VT2),
                               static_cast<TWinControl*>(frame->VT1Index), static_cast<TWinControl*>(frame->VT2Index),
                               static_cast<TWinControl*>(frame->pbDiffSummary)})
          UpdateWindow(c->Handle());
        QueryPerformanceCounter(&t1);
        best = std::min(best, Seconds(t0, t1));
        const TDiffStats& st = frame->Model().Stats();
        edits = st.adds + st.deletes + 2 * st.modifies;
      }
      std::printf("window %.3f %d\n", best, edits);
      return 0;
    }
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
      // Both files keyed at once, then each engine alone on the keys.
      std::vector<std::uint32_t> a, b;
      LARGE_INTEGER t5, t6;
      QueryPerformanceCounter(&t4);
      KeyFiles(argv[1], argv[2], a, b);
      QueryPerformanceCounter(&t5);
      std::printf("both files read+key %.3f", Seconds(t4, t5));
      for (TDiffAlgorithm alg : {algND, algNP}) {
        TDiff diff;
        QueryPerformanceCounter(&t5);
        diff.Execute(a, b, alg);
        QueryPerformanceCounter(&t6);
        std::printf(" %s %.3f", alg == algND ? "nd" : "np", Seconds(t5, t6));
      }
      std::printf("\n");
      return 0;
    }
    for (TDiffAlgorithm alg : {algND, algNP}) {
      double best = 1e9;
      int edits = 0, records = 0;
      for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        std::vector<std::uint32_t> k1, k2;
        KeyFiles(argv[1], argv[2], k1, k2);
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
