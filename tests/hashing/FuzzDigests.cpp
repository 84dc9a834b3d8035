// libFuzzer harness: every digest gives the same result in one call and in the chunk sizes the
// input itself chooses, and the instruction-set routines agree with the portable ones. Memory
// errors in the buffering show up under the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hashing/digests/DECCPU.h"
#include "hashing/digests/DECCRC.h"
#include "hashing/digests/DECHash.h"
#include "hashing/digests/uHashAlgorithms.h"

namespace {

std::vector<std::unique_ptr<TDECHash>> AllHashes() {
  std::vector<std::unique_ptr<TDECHash>> H;
  for (const THashAlgorithmInfo& A : HashAlgorithms())
    if (A.Make) H.push_back(A.Make());
  return H;
}

TBytes Digest(TDECHash& H, const std::uint8_t* Data, std::size_t Size, const std::uint8_t* Steps,
              std::size_t StepCount) {
  H.Init();
  std::size_t Pos = 0, K = 0;
  while (Pos < Size) {
    std::size_t N = StepCount ? Steps[K++ % StepCount] : Size;
    if (N > Size - Pos) N = Size - Pos;
    H.Calc(Data + Pos, static_cast<std::int32_t>(N));  // a step of 0 is a no-op call
    Pos += N;
    if (StepCount && K > 4 * Size + 8) break;  // all-zero steps
  }
  if (Pos < Size) H.Calc(Data + Pos, static_cast<std::int32_t>(Size - Pos));
  H.Done();
  return H.DigestAsBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The first bytes choose the chunk sizes; all of the input is hashed.
  std::size_t StepCount = Size ? Data[0] % 8 : 0;
  if (StepCount > Size) StepCount = Size;
  const std::uint8_t* Steps = Data;
  static std::vector<std::unique_ptr<TDECHash>> Hashes = AllHashes();
  for (auto& H : Hashes) {
    TBytes Whole = Digest(*H, Data, Size, nullptr, 0);
    TBytes Chunked = Digest(*H, Data, Size, Steps, StepCount);
    if (Whole != Chunked) {
      std::fprintf(stderr, "%ls: chunked digest differs\n", H->ClassName().c_str());
      std::abort();
    }
  }
  for (bool Accelerated : {true, false}) {
    SetHashAcceleration(Accelerated);
    static TBytes Reference[3];
    THash_SHA1 S1;
    THash_SHA256 S2;
    THash_SHA512 S5;
    TBytes D[3] = {Digest(S1, Data, Size, nullptr, 0), Digest(S2, Data, Size, nullptr, 0),
                   Digest(S5, Data, Size, nullptr, 0)};
    std::uint32_t Crc = CRC32Update(0, Data, static_cast<std::uint32_t>(Size));
    static std::uint32_t CrcReference;
    if (Accelerated) {
      for (int I = 0; I < 3; ++I) Reference[I] = D[I];
      CrcReference = Crc;
    } else {
      for (int I = 0; I < 3; ++I)
        if (D[I] != Reference[I]) std::abort();
      if (Crc != CrcReference) std::abort();
    }
  }
  SetHashAcceleration(true);
  return 0;
}
