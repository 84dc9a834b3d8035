// Throughput of the digests, and hashing one file with many digests in one read.
//   bench_hash speed <name|all> [seconds] [portable]   -> "<name> <MB/s>" per algorithm
//   bench_hash file <path> <name|all>                   -> "<seconds> <hex of the first digest>"
//   bench_hash worker <folder> <name,name...|all>       -> "<seconds> <files> <failed>": the files of
//     the folder hashed through the hash tool's worker thread, as a run of the hash tool does
// Names: CRC16 CRC32 Haval128 ... Whirlpool1 (as the known-answer fixture names them).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hashing/digests/DECCPU.h"
#include "hashing/hashtool/trdHashThread.h"
#include "hashing/digests/uHashAlgorithms.h"
#include "hashing/digests/uParallelDigests.h"

namespace {

// One algorithm as a consumer of data, with its result as text.
struct TAlgorithm {
  // The digester is built from the algorithm's info and gets every block through Feed.
  THashDigester Digester;
  explicit TAlgorithm(const THashAlgorithmInfo& Info) : Digester(Info) {}
  void Feed(const std::uint8_t* P, std::size_t Size) { Digester.Update(P, Size); }
  // Each wide character is narrowed one by one, which keeps the digest text as long as it is in
  // ASCII.
  std::string Result() {
    std::wstring W = Digester.Finish();
    return std::string(W.begin(), W.end());
  }
};

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Feeds an 8 KiB pattern buffer (each byte is (I*131+7) mod 256) and reads the clock only after
// every 32 feeds, that is every 256 KiB. For example, 4000 rounds in one second give
// 4000*262144/1e6 ≈ 1048.6 MB/s.
int Speed(const std::string& Which, double Seconds) {
  std::vector<std::uint8_t> Buffer(8192);
  for (std::size_t I = 0; I < Buffer.size(); ++I) Buffer[I] = static_cast<std::uint8_t>(I * 131 + 7);
  for (const THashAlgorithmInfo* Info : HashAlgorithmsInResultOrder()) {
    const char* N = Info->ShortName;
    if (Which != "all" && Which != N) continue;
    TAlgorithm A(*Info);
    for (int I = 0; I < 16; ++I) A.Feed(Buffer.data(), Buffer.size());  // warm tables and caches
    double T0 = Now(), T = T0;
    std::uint64_t Bytes = 0;
    while (T - T0 < Seconds) {
      for (int I = 0; I < 32; ++I) A.Feed(Buffer.data(), Buffer.size());
      Bytes += 32 * Buffer.size();
      T = Now();
    }
    // Finishing happens after T was taken, so it is not part of the measured rate.
    A.Result();
    std::printf("%s %.1f\n", N, Bytes / (T - T0) / 1e6);
    std::fflush(stdout);
  }
  return 0;
}

int File(const char* Path, const std::string& Which) {
  // Write sharing lets the file be hashed while another process still has it open for writing.
  HANDLE H = CreateFileA(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (H == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::vector<std::unique_ptr<TAlgorithm>> Algorithms;
  for (const THashAlgorithmInfo* Info : HashAlgorithmsInResultOrder())
    if (Which == "all" || Which == Info->ShortName) Algorithms.push_back(std::make_unique<TAlgorithm>(*Info));
  if (Algorithms.empty()) {
    std::fprintf(stderr, "unknown algorithm %s\n", Which.c_str());
    return 2;
  }
  // The consumers hold raw pointers into Algorithms. Runner is declared later, so it is destroyed
  // first, while the algorithms still exist.
  TParallelDigests Runner;
  for (auto& A : Algorithms) {
    TAlgorithm* Raw = A.get();
    Runner.AddConsumer([Raw](const std::uint8_t* P, std::size_t N) { Raw->Feed(P, N); });
  }
  double T0 = Now();
  // The reader returns the byte count of each read and throws if a read fails.
  Runner.Run([H](std::uint8_t* Buffer, std::size_t Size) -> std::size_t {
    DWORD Got = 0;
    if (!ReadFile(H, Buffer, static_cast<DWORD>(Size), &Got, nullptr)) throw std::runtime_error("read failed");
    return Got;
  });
  double Elapsed = Now() - T0;
  CloseHandle(H);
  // Only the first digest is printed. The others are still finished, but outside the timed span.
  std::string First = Algorithms.front()->Result();
  for (std::size_t I = 1; I < Algorithms.size(); ++I) Algorithms[I]->Result();
  std::printf("%.3f %s\n", Elapsed, First.c_str());
  return 0;
}

int Worker(const std::string& Folder, const std::string& Which) {
  // Each char is widened byte by byte, so only ASCII folder paths keep their meaning.
  std::wstring Dir(Folder.begin(), Folder.end());
  if (!Dir.empty() && Dir.back() != L'\\') Dir += L'\\';
  THashThread T(true);
  THashList List;
  WIN32_FIND_DATAW Fd;
  HANDLE Find = FindFirstFileW((Dir + L"*").c_str(), &Fd);
  if (Find == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot list the folder\n");
    return 1;
  }
  do {
    // Directories, including "." and "..", are skipped; only the folder's own files are hashed,
    // without descending.
    if (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    T.Files.push_back(Dir + Fd.cFileName);
    List.push_back(std::make_unique<THashInput>());
    List.back()->FileToHash = T.Files.back();
  } while (FindNextFileW(Find, &Fd));
  FindClose(Find);
  std::array<bool, HashAlgorithmCount> Ticked{};
  // Both the list and each name are wrapped in commas, so names must match exactly. With
  // "CRC32,MD5", ",CRC32," is found, but ",CRC," is not.
  for (const THashAlgorithmInfo& A : HashAlgorithms())
    Ticked[static_cast<std::size_t>(A.Index)] =
        Which == "all" || ("," + Which + ",").find(std::string(",") + A.ShortName + ",") != std::string::npos;
  T.SetAlgorithms(Ticked);
  // NbrOfHashes is read after SetAlgorithms, so zero here means no name matched.
  if (T.NbrOfHashes == 0) {
    std::fprintf(stderr, "unknown algorithm %s\n", Which.c_str());
    return 2;
  }
  T.HashList = &List;
  double T0 = Now();
  T.Start();
  T.WaitFor();
  double Elapsed = Now() - T0;
  int Failed = 0;
  // An item whose Hashes stayed empty counts as failed.
  for (const auto& Item : List) Failed += Item->Hashes.empty();
  std::printf("%.3f %zu %d\n", Elapsed, List.size(), Failed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments past argc read as empty strings.
  auto Arg = [&](int I) { return std::string(I < argc ? argv[I] : ""); };
  std::string Mode = Arg(1);
  if (Mode == "speed") {
    // "portable" is looked for only in the fourth position, so the seconds must be given before
    // it.
    if (Arg(4) == "portable") SetHashAcceleration(false);
    double Seconds = argc > 3 ? std::stod(Arg(3)) : 1.0;
    return Speed(argc > 2 ? Arg(2) : "all", Seconds);
  }
  if (Mode == "file" && argc > 3) return File(argv[2], Arg(3));
  if (Mode == "worker" && argc > 3) return Worker(Arg(2), Arg(3));
  std::fprintf(stderr,
               "usage: bench_hash speed <name|all> [seconds] [portable] | file <path> <name|all> | worker <folder> "
               "<names|all>\n");
  return 2;
}
