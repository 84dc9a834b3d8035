// Throughput of the digests, and hashing one file with many digests in one read.
//   bench_hash speed <name|all> [seconds] [portable]   -> "<name> <MB/s>" per algorithm
//   bench_hash file <path> <name|all>                   -> "<seconds> <hex of the first digest>"
// Names: CRC16 CRC32 Haval128 ... Whirlpool1 (as the known-answer fixture names them).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hashing/DECCPU.h"
#include "hashing/DECCRC.h"
#include "hashing/DECFormat.h"
#include "hashing/DECHash.h"
#include "hashing/uParallelDigests.h"

namespace {

const char* const Names[] = {"CRC16", "CRC32", "Haval128", "Haval160", "Haval192", "Haval224", "Haval256",
                             "MD2", "MD4", "MD5", "Panama", "RipeMD128", "RipeMD160", "RipeMD256",
                             "RipeMD320", "Sapphire", "SHA1", "SHA256", "SHA384", "SHA512", "SHA3_256",
                             "SHA3_384", "SHA3_512", "Snefru128", "Snefru256", "Square", "Tiger",
                             "WhirlpoolT", "Whirlpool1"};

std::unique_ptr<TDECHash> MakeHash(const std::string& N) {
#define QZ_HASH(Name, Class) if (N == Name) return std::make_unique<Class>();
  QZ_HASH("Haval128", THash_Haval128) QZ_HASH("Haval160", THash_Haval160) QZ_HASH("Haval192", THash_Haval192)
  QZ_HASH("Haval224", THash_Haval224) QZ_HASH("Haval256", THash_Haval256) QZ_HASH("MD2", THash_MD2)
  QZ_HASH("MD4", THash_MD4) QZ_HASH("MD5", THash_MD5) QZ_HASH("Panama", THash_Panama)
  QZ_HASH("RipeMD128", THash_RipeMD128) QZ_HASH("RipeMD160", THash_RipeMD160)
  QZ_HASH("RipeMD256", THash_RipeMD256) QZ_HASH("RipeMD320", THash_RipeMD320)
  QZ_HASH("Sapphire", THash_Sapphire) QZ_HASH("SHA1", THash_SHA1) QZ_HASH("SHA256", THash_SHA256)
  QZ_HASH("SHA384", THash_SHA384) QZ_HASH("SHA512", THash_SHA512) QZ_HASH("SHA3_256", THash_SHA3_256)
  QZ_HASH("SHA3_384", THash_SHA3_384) QZ_HASH("SHA3_512", THash_SHA3_512)
  QZ_HASH("Snefru128", THash_Snefru128) QZ_HASH("Snefru256", THash_Snefru256) QZ_HASH("Square", THash_Square)
  QZ_HASH("Tiger", THash_Tiger) QZ_HASH("WhirlpoolT", THash_WhirlpoolT) QZ_HASH("Whirlpool1", THash_Whirlpool1)
#undef QZ_HASH
  return nullptr;
}

// One algorithm as a consumer of data, with its result as text.
struct TAlgorithm {
  std::string Name;
  std::unique_ptr<TDECHash> Hash;
  TCRCDef Crc{};
  explicit TAlgorithm(const std::string& N) : Name(N) {
    if (N == "CRC16" || N == "CRC32")
      CRCPreparePreset(Crc, N == "CRC16" ? 4 : 8);
    else
      Hash = MakeHash(N);
    if (Hash) Hash->Init();
  }
  void Feed(const std::uint8_t* P, std::size_t Size) {
    if (Hash)
      Hash->Calc(P, static_cast<std::int32_t>(Size));
    else
      CRCUpdate(Crc, P, static_cast<std::uint32_t>(Size));
  }
  std::string Result() {
    if (!Hash) {
      std::wstring W = CRCAsString(CRCFinish(Crc), Crc.Bits);
      return std::string(W.begin(), W.end());
    }
    Hash->Done();
    std::wstring W = Hash->DigestAsString(TFormat_HEX::Class());
    return std::string(W.begin(), W.end());
  }
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Speed(const std::string& Which, double Seconds) {
  std::vector<std::uint8_t> Buffer(8192);
  for (std::size_t I = 0; I < Buffer.size(); ++I) Buffer[I] = static_cast<std::uint8_t>(I * 131 + 7);
  for (const char* N : Names) {
    if (Which != "all" && Which != N) continue;
    TAlgorithm A(N);
    for (int I = 0; I < 16; ++I) A.Feed(Buffer.data(), Buffer.size());  // warm tables and caches
    double T0 = Now(), T = T0;
    std::uint64_t Bytes = 0;
    while (T - T0 < Seconds) {
      for (int I = 0; I < 32; ++I) A.Feed(Buffer.data(), Buffer.size());
      Bytes += 32 * Buffer.size();
      T = Now();
    }
    A.Result();
    std::printf("%s %.1f\n", N, Bytes / (T - T0) / 1e6);
    std::fflush(stdout);
  }
  return 0;
}

int File(const char* Path, const std::string& Which) {
  HANDLE H = CreateFileA(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (H == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::vector<std::unique_ptr<TAlgorithm>> Algorithms;
  for (const char* N : Names)
    if (Which == "all" || Which == N) Algorithms.push_back(std::make_unique<TAlgorithm>(N));
  if (Algorithms.empty()) {
    std::fprintf(stderr, "unknown algorithm %s\n", Which.c_str());
    return 2;
  }
  TParallelDigests Runner;
  for (auto& A : Algorithms) {
    TAlgorithm* Raw = A.get();
    Runner.AddConsumer([Raw](const std::uint8_t* P, std::size_t N) { Raw->Feed(P, N); });
  }
  double T0 = Now();
  Runner.Run([H](std::uint8_t* Buffer, std::size_t Size) -> std::size_t {
    DWORD Got = 0;
    if (!ReadFile(H, Buffer, static_cast<DWORD>(Size), &Got, nullptr)) throw std::runtime_error("read failed");
    return Got;
  });
  double Elapsed = Now() - T0;
  CloseHandle(H);
  std::string First = Algorithms.front()->Result();
  for (std::size_t I = 1; I < Algorithms.size(); ++I) Algorithms[I]->Result();
  std::printf("%.3f %s\n", Elapsed, First.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto Arg = [&](int I) { return std::string(I < argc ? argv[I] : ""); };
  std::string Mode = Arg(1);
  if (Mode == "speed") {
    if (Arg(4) == "portable") SetHashAcceleration(false);
    double Seconds = argc > 3 ? std::stod(Arg(3)) : 1.0;
    return Speed(argc > 2 ? Arg(2) : "all", Seconds);
  }
  if (Mode == "file" && argc > 3) return File(argv[2], Arg(3));
  std::fprintf(stderr, "usage: bench_hash speed <name|all> [seconds] [portable] | file <path> <name|all>\n");
  return 2;
}
