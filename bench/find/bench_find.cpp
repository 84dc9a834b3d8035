// The find engine against the floor under Wine and against native peers (bench/find/run).
//   bench_find walk <folder> <mask>      -> "<engine s> <raw walk s> <shell walk s> <engine n> <raw n> <shell n>"
//   bench_find sheet <folder> <mask>     -> "<sheet s> <raw walk s> <floor s> <sheet n> <raw n> <floor n>"
//   bench_find content <folder> <phrase as UTF-8 hex> -> "<seconds> <files found>"
//   bench_find floor <folder> <phrase as UTF-8 hex>   -> "<seconds> <files found>"
//   bench_find reads <folder> <phrase as UTF-8 hex>   -> "<seconds> 0": the floor's reads alone
// Times are in-process (the best of three runs; the engine's walk and the raw walk the best of
// five each, taken in turns); the raw walk is FindFirstFileExW with the
// engine's flags, recursing into every folder and counting the names that match the mask. The
// sheet figure is the search sheet's results list: its rows made, handed to the list on the main
// thread and sorted, from the start of the search until it says it has finished (one run). Its
// floor is the least program that makes the same rows: the panel's engine walks the same tree and
// makes a PIDL per match as it does for the sheet, and each row (the PIDL and the name) is kept in
// a plain vector, sorted by name with the list's comparison once at the end (one run).
// The content floor is the least program that does the content search's work under Wine: the
// same walk, then as many threads as the engine's readers, each opening a file, reading it in
// blocks of the engine's size and looking for the phrase's bytes in the file's encoding (UTF-16LE
// after its mark, else the ANSI code page) with std::search's Horspool searcher, to the first hit.
// Its reads alone (every file read to its end, nothing searched) show what reading costs at all.
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/search/FindFileW.h"
#include "panel/search/frmSearchFS.h"
#include "tests/models/ModelFakes.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long RawWalk(const std::wstring& folder, const std::wstring& mask) {
  long n = 0;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::wstring> subs;
  do {
    if (fd.cFileName[0] == L'.' && (!fd.cFileName[1] || (fd.cFileName[1] == L'.' && !fd.cFileName[2]))) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      subs.emplace_back(fd.cFileName);
    else if (PathMatchSpecW(fd.cFileName, mask.c_str()))
      ++n;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  for (const auto& s : subs) n += RawWalk(folder + s + L"\\", mask);
  return n;
}

// Runs the engine on its thread, as the panel does, and pumps messages until it has finished.
void RunToEnd(TFindFileW& e) {
  bool done = false;
  e.Threaded = true;
  e.OnSearchFinish = [&done](TObject*) { done = true; };
  e.Execute();
  while (!done) {
    MSG m;
    if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
    DispatchMessageW(&m);
  }
}

long Engine(TFindFileW& e, const std::wstring& folder, const std::wstring& mask, const std::wstring& phrase) {
  long n = 0;
  e.Criteria().Files.SetLocation(folder);
  e.Criteria().Files.SetFileName(mask);
  e.Criteria().Content.SetPhrase(phrase);
  e.Criteria().Content.Options = csoCaseSensitive;
  e.OnFileMatch = [&n](TObject*, const TFileDetails&) { ++n; };  // one at a time: no lock needed
  if (auto* qz = dynamic_cast<TFindFileWQZ*>(&e))
    qz->OnFileMatchEx = [&n](TObject*, const TFileDetails&, const WIN32_FIND_DATAW&, PItemIDList) { ++n; };
  e.OnSearchError = [](TObject*, const std::wstring& p, uint32_t code) {
    fwprintf(stderr, L"error %u: %ls\n", code, p.c_str());
  };
  // Threaded, as the panel runs it (content is then read on several threads).
  RunToEnd(e);
  return n;
}

void ListFiles(const std::wstring& folder, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> subs;
  do {
    if (fd.cFileName[0] == L'.' && (!fd.cFileName[1] || (fd.cFileName[1] == L'.' && !fd.cFileName[2]))) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      subs.emplace_back(fd.cFileName);
    else
      out.push_back(folder + fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  for (const auto& s : subs) ListFiles(folder + s + L"\\", out);
}

bool FileHas(const std::wstring& path, const std::string& ansi, const std::string& wide, std::vector<char>& buf) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::string* phrase = nullptr;
  size_t kept = 0;
  bool found = false;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf.data() + kept, static_cast<DWORD>(buf.size() - kept), &got, nullptr) || got == 0) break;
    if (ansi.empty()) continue;  // reads alone
    size_t len = kept + got;
    if (!phrase) phrase = len >= 2 && buf[0] == '\xFF' && buf[1] == '\xFE' ? &wide : &ansi;
    const std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher(phrase->begin(), phrase->end());
    if (std::search(buf.data(), buf.data() + len, searcher) != buf.data() + len) {
      found = true;
      break;
    }
    kept = std::min(len, phrase->size() - 1);
    std::memmove(buf.data(), buf.data() + len - kept, kept);
  }
  CloseHandle(h);
  return found;
}

// ReadsOnly: every file read to its end in the same blocks and nothing searched, the least that
// reading the files costs under Wine.
long ContentFloor(const std::wstring& folder, const std::wstring& phrase, bool ReadsOnly = false) {
  std::vector<std::wstring> files;
  ListFiles(folder, files);
  const std::string ansi = ReadsOnly ? std::string() : StringToAnsi(phrase);
  const std::string wide(reinterpret_cast<const char*>(phrase.data()), phrase.size() * 2);
  std::atomic<size_t> next{0};
  std::atomic<long> n{0};
  std::vector<std::thread> threads;
  const unsigned count = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < count; ++t)
    threads.emplace_back([&] {
      std::vector<char> buf(ContentBlockSize + wide.size());
      for (size_t i; (i = next++) < files.size();)
        if (FileHas(files[i], ansi, wide, buf)) ++n;
    });
  for (auto& t : threads) t.join();
  return n;
}

// The phrase as the run script passes it: its UTF-8 bytes in hex.
std::wstring PhraseFromHex(const char* Hex) {
  std::string utf8;
  for (const char* p = Hex; p[0] && p[1]; p += 2) utf8 += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  return UTF8ToString(utf8);
}

template <class F>
double Best(F f, long& count, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    count = f();
    best = std::min(best, Seconds(t0));
  }
  return best;
}

// The search sheet's results for the mask under folder: rows in the list when it has finished.
long Sheet(const std::wstring& folder, const std::wstring& mask) {
  qztest::FakeView view;
  TFrmSearchFS sheet;
  sheet.InitFS(&view, nullptr);
  bool done = false;
  sheet.OnSearchFinish = [&done](TObject*) { done = true; };
  TSearchCriteria& c = sheet.FindFileObject()->Criteria();
  c.Files.SetLocation(folder);
  c.Files.SetFileName(mask);
  sheet.SearchStart();
  while (!done) {
    MSG m;
    if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
    DispatchMessageW(&m);
  }
  const long n = sheet.Count();
  sheet.CloseFS();
  return n;
}

// The least list of the same rows: a PIDL and a name per match, sorted by name at the end.
long SheetFloor(const std::wstring& folder, const std::wstring& mask) {
  struct Row {
    PItemIDList PIDL;
    std::wstring Name;
  };
  std::vector<Row> rows;
  TFindFileWQZ engine;
  engine.Criteria().Files.SetLocation(folder);
  engine.Criteria().Files.SetFileName(mask);
  engine.OnFileMatchEx = [&](TObject*, const TFileDetails& d, const WIN32_FIND_DATAW&, PItemIDList p) {
    rows.push_back({engine.TakeMatchPIDL(p), d.Name});
  };
  RunToEnd(engine);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return TCommonFrmLVModel::CompareNames(a.Name, b.Name, true) < 0;
  });
  const long n = static_cast<long>(rows.size());
  for (Row& r : rows) FreePIDL(r.PIDL);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  InitPIDLGlobals();
  const std::string mode = argv[1];
  const std::wstring folder = IncludeTrailingPathDelimiter(AnsiToString(argv[2]));
  if (mode == "walk") {
    const std::wstring mask = AnsiToString(argv[3]);
    long nEngine = 0, nRaw = 0, nShell = 0;
    TFindFileW engine;
    TFindFileWQZ shell;  // the panel's engine: PIDLs for the matches
    // Taken in turns, so that both see the same state of the machine.
    double raw = 1e9, ours = 1e9;
    for (int i = 0; i < 5; ++i) {
      raw = std::min(raw, Best([&] { return RawWalk(folder, mask); }, nRaw, 1));
      ours = std::min(ours, Best([&] { return Engine(engine, folder, mask, L""); }, nEngine, 1));
    }
    const double sh = Best([&] { return Engine(shell, folder, mask, L""); }, nShell);
    printf("%.3f %.3f %.3f %ld %ld %ld\n", ours, raw, sh, nEngine, nRaw, nShell);
  } else if (mode == "sheet") {
    const std::wstring mask = AnsiToString(argv[3]);
    // One run of the sheet (a long one), between raw walks: the best of three of those.
    long nSheet = 0, nRaw = 0, nFloor = 0;
    double raw = Best([&] { return RawWalk(folder, mask); }, nRaw, 2);
    const double sheet = Best([&] { return Sheet(folder, mask); }, nSheet, 1);
    raw = std::min(raw, Best([&] { return RawWalk(folder, mask); }, nRaw, 1));
    const double floor = Best([&] { return SheetFloor(folder, mask); }, nFloor, 1);
    printf("%.3f %.3f %.3f %ld %ld %ld\n", sheet, raw, floor, nSheet, nRaw, nFloor);
  } else if (mode == "content") {
    long n = 0;
    TFindFileW engine;
    const std::wstring phrase = PhraseFromHex(argv[3]);
    const double s = Best([&] { return Engine(engine, folder, L"*", phrase); }, n);
    printf("%.3f %ld\n", s, n);
  } else if (mode == "floor" || mode == "reads") {
    long n = 0;
    const std::wstring phrase = PhraseFromHex(argv[3]);
    const double s = Best([&] { return ContentFloor(folder, phrase, mode == "reads"); }, n);
    printf("%.3f %ld\n", s, n);
  } else {
    return 2;
  }
  return 0;
}
