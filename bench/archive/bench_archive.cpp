// Drives the 7-Zip binding and the format detection the way the archive panel does, so that
// bench/archive/run can time them beside Debian's 7-Zip and file(1):
//   bench_archive list <archive>            every entry's path, size, time, attributes, folder flag
//   bench_archive extract <archive> <dir>   all entries below dir
//   bench_archive detect <folder>           the format of every file in the folder
//   bench_archive location-list <archive> <folder>
//                                           the archive as a location: opened, its root and the
//                                           folder listed (folders derived, sorted by name);
//                                           with QZ_BENCH_PHASES set, the time of each step on
//                                           standard error
//   bench_archive location-extract <archive> <dir>
//                                           every entry extracted through the location
//   bench_archive location-create <zip|7z> <folder> <archive>
//                                           the folder packed into a new archive through the
//                                           location, at level 1 with the format's default method
//                                           (what `7zz a -mx1` does)
//   bench_archive hold                      stays until its standard input ends (keeps Wine's
//                                           desktop up between the runs, as the program does)
// With QZ_BENCH_PHASES set, extract and location-extract also print the time of the work inside
// the process (from opening the archive to the last file closed) on standard error.
// The format handler is chosen by content detection, as the archive location does.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/BenchClock.h"
#include "fileops/detect/uNonWinFSDetectType.h"
#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "fileops/sevenzip/sevenzip.h"

namespace {

std::wstring LibPath() {
  wchar_t buf[MAX_PATH];
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return ExtractFilePath(buf) + L"Resources\\7zip\\7z.dll";
}

TComPtr<I7zInArchive> Open(const std::wstring& file) {
  TArchiveType t = DetectArchiveType(file);
  std::uint8_t id = t == atZip ? 0x01 : t == at7z ? 0x07 : t == atTar ? 0xEE : 0;
  if (!id) throw Exception(L"not a zip, 7z or tar archive: " + file);
  GUID cls = Make7zFormatClassID(id);
  auto in = CreateInArchive(LibPath(), &cls);
  in->OpenArchiveFile(file);
  return in;
}

int List(const std::wstring& file) {
  auto in = Open(file);
  std::uint32_t n = in->GetNumberOfItems();
  std::uint64_t bytes = 0, folders = 0, stamp = 0;
  std::size_t nameChars = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    nameChars += in->GetItemPath(i).size();
    bytes += static_cast<std::uint64_t>(in->GetItemSize(i));
    TPropVariant t = in->GetItemProp(i, lib7z::kpidMTime);
    if (t.Type() == VT_FILETIME) stamp ^= t.Value().filetime.dwLowDateTime;
    TPropVariant a = in->GetItemProp(i, lib7z::kpidAttrib);
    stamp ^= a.Value().ulVal;
    folders += in->GetItemIsFolder(i) ? 1 : 0;
  }
  std::printf("%u entries, %llu folders, %llu bytes, %zu name characters (%llx)\n", n,
              static_cast<unsigned long long>(folders), static_cast<unsigned long long>(bytes), nameChars,
              static_cast<unsigned long long>(stamp));
  return 0;
}

// With QZ_BENCH_PHASES set, the time from the start of the work to its end inside the process
// (the process start and exit are not in it) goes to standard error.
void PrintInProcess(double T0) {
  if (GetEnvironmentVariableW(L"QZ_BENCH_PHASES", nullptr, 0))
    std::fprintf(stderr, "in-process %.1f ms\n", qzbench::NowMs() - T0);
}

int Extract(const std::wstring& file, const std::wstring& dir) {
  double T0 = qzbench::NowMs();
  auto in = Open(file);
  in->ExtractTo(dir);
  PrintInProcess(T0);
  return 0;
}

void InitLocation() {
  wchar_t exe[MAX_PATH], tmp[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  GetTempPathW(MAX_PATH, tmp);
  InitSettingsPathsAt(ExtractFilePath(exe), std::wstring(tmp) + L"qzbench_appdata");
}

// The location with the number of its records: FullList would fill every record to be shown
// (about 50 ms for 100,000 entries, work that listing a folder does not do), only to be counted.
class TCountedLocation : public TArcSevenZipNonWinFS {
 public:
  std::size_t RecordCount() const { return FullArcQZNonWinFSList.size(); }
};

int LocationList(const std::wstring& file, const std::wstring& folder) {
  InitLocation();
  double T0 = qzbench::NowMs();
  auto* loc = new TCountedLocation;
  loc->OpenNonWinFS(file);
  double T1 = qzbench::NowMs();
  loc->CloseNonWinFS();
  loc->SetPath(L"");
  loc->SortList(0, true);
  double T2 = qzbench::NowMs();
  int root = loc->ItemCount();
  loc->SetPath(folder);
  loc->SortList(0, true);
  double T3 = qzbench::NowMs();
  if (GetEnvironmentVariableW(L"QZ_BENCH_PHASES", nullptr, 0))
    std::fprintf(stderr, "open %.1f ms, root %.1f ms, folder %.1f ms\n", T1 - T0, T2 - T1, T3 - T2);
  std::printf("%zu entries, root %d items, %ls %d items\n", loc->RecordCount(), root, loc->Path().c_str(),
              loc->ItemCount());
  // The location stays until the process ends: leaving an archive is not part of listing it.
  return 0;
}

int LocationExtract(const std::wstring& file, const std::wstring& dir) {
  InitLocation();
  double T0 = qzbench::NowMs();
  TArcSevenZipNonWinFS loc;
  loc.OpenNonWinFS(file);
  TNonFSRun run(nullptr);
  loc.DoGetFiles(run, nullptr, L"", dir, L"");
  PrintInProcess(T0);
  return 0;
}

int LocationCreate(const std::wstring& format, const std::wstring& folder, const std::wstring& archive) {
  InitLocation();
  double T0 = qzbench::NowMs();
  TArcSevenZipNonWinFS loc;
  TNonFSRun run(nullptr);
  TCompressionInfo& ci = run.CompressionInfos;
  ci.OriginalItems = {folder};
  ci.DestMask = archive;
  ci.ArcFormat = format == L"7z" ? at7z : atZip;
  ci.ArcType = nwtARCQZX;
  ci.optComprLvl = 1;
  ci.optSolidBlockSize = SolidBlockDefault;
  loc.DoPutFiles(run, nullptr, L"", L"");
  PrintInProcess(T0);
  return 0;
}

int Detect(const std::wstring& folder) {
  std::wstring root = IncludeTrailingPathDelimiter(folder);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((root + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 1;
  int counts[ArchiveTypeCount] = {};
  int files = 0;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++counts[DetectArchiveType(root + fd.cFileName)];
    ++files;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::printf("%d files:", files);
  for (int t = 0; t < ArchiveTypeCount; ++t)
    if (counts[t]) std::printf(" %ls %d", ArchiveTypeName(static_cast<TArchiveType>(t)), counts[t]);
  std::printf("\n");
  return 0;
}

// Stays until its standard input ends. The program extracts from a panel while its windows keep
// Wine's desktop up; a process of ours holding that connection does the same for the runs of the
// benchmark, so that no run pays for starting the desktop (explorer.exe) again.
int Hold() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[256];
  DWORD n = 0;
  while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n) {
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    std::wstring cmd = argc > 1 ? argv[1] : L"";
    if (cmd == L"list" && argc == 3) return List(argv[2]);
    if (cmd == L"extract" && argc == 4) return Extract(argv[2], argv[3]);
    if (cmd == L"detect" && argc == 3) return Detect(argv[2]);
    if (cmd == L"location-list" && argc == 4) return LocationList(argv[2], argv[3]);
    if (cmd == L"location-extract" && argc == 4) return LocationExtract(argv[2], argv[3]);
    if (cmd == L"location-create" && argc == 5) return LocationCreate(argv[2], argv[3], argv[4]);
    if (cmd == L"hold" && argc == 2) return Hold();
    std::fprintf(stderr, "usage: bench_archive list <archive> | extract <archive> <dir> | detect <folder>\n");
    return 2;
  } catch (const Exception& e) {
    std::fprintf(stderr, "error: %ls\n", e.Message().c_str());
    return 1;
  }
}
