// SHA3-256/384/512 (FIPS 202): the Keccak-f[1600] sponge with the SHA-3 domain bits.
#include <algorithm>
#include <cstring>
#include <string>

#include "hashing/digests/DECHash.h"
#include "hashing/digests/DECUtil.h"

namespace {

// There is one constant per round, 24 in all, each xored into lane 0 at the end of its round.
constexpr std::uint64_t KeccakRC[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808AULL, 0x8000000080008000ULL, 0x000000000000808BULL,
    0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008AULL, 0x0000000000000088ULL,
    0x0000000080008009ULL, 0x000000008000000AULL, 0x000000008000808BULL, 0x800000000000008BULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800AULL, 0x800000008000000AULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// Rotation of lane x + 5y, and the lane it moves to under pi: (x, y) -> (y, 2x + 3y).
constexpr int KeccakRho[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                               25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};
// Example: lane 1 (x = 1, y = 0) goes to 0 + 5 * (2 mod 5) = 10.
constexpr int KeccakPi(int I) { return (I / 5) + 5 * ((2 * (I % 5) + 3 * (I / 5)) % 5); }

void KeccakF1600(std::uint64_t* S) {
  std::uint64_t A[25];
  std::memcpy(A, S, sizeof(A));
  for (int Round = 0; Round < 24; ++Round) {
    std::uint64_t C[5], D[5], B[25];
#pragma GCC unroll 5
    // C[X] is the parity of column X across the five rows.
    for (int X = 0; X < 5; ++X) C[X] = A[X] ^ A[X + 5] ^ A[X + 10] ^ A[X + 15] ^ A[X + 20];
#pragma GCC unroll 5
    // Each column is mixed with the parity of its left neighbour and the parity of its right
    // neighbour rotated by 1.
    for (int X = 0; X < 5; ++X) D[X] = C[(X + 4) % 5] ^ RotL64(C[(X + 1) % 5], 1);
#pragma GCC unroll 25
    // This one loop applies the theta mix, rotates each lane by its rho amount and stores it at
    // its pi position.
    for (int I = 0; I < 25; ++I) B[KeccakPi(I)] = RotL64(A[I] ^ D[I % 5], KeccakRho[I]);
#pragma GCC unroll 25
    // The two other lanes are taken within the same row of five, wrapping around. Example: I = 9
    // reads B[5] and B[6].
    for (int I = 0; I < 25; ++I) A[I] = B[I] ^ (~B[(I / 5) * 5 + (I + 1) % 5] & B[(I / 5) * 5 + (I + 2) % 5]);
    A[0] ^= KeccakRC[Round];
  }
  std::memcpy(S, A, sizeof(A));
}

}  // namespace

THash_SHA3Base::THash_SHA3Base() { FOutpLengSet = false; }

THash_SHA3Base::~THash_SHA3Base() {
  WipeBuffer(&FSpongeState, sizeof(FSpongeState));
  WipeBuffer(FDigest, sizeof(FDigest));
}

void THash_SHA3Base::InitState() {
  // Capacity is derived from the rate, so the rate alone decides validity. It must be a positive
  // multiple of 64 below 1600, that is, a whole number of lanes. Example: 1088 gives 17 lanes and
  // a capacity of 512.
  std::uint32_t Rate = RateBits(), Capacity = 1600 - Rate;
  std::memset(&FSpongeState, 0, sizeof(FSpongeState));
  std::memset(FDigest, 0, sizeof(FDigest));
  if (Rate + Capacity != 1600 || Rate == 0 || Rate >= 1600 || Rate % 64 != 0)
    throw EDECHashException(L"Invalid SHA3 algorithm initialization parameters specified: rate: " +
                            std::to_wstring(Rate) + L" capacity: " + std::to_wstring(Capacity));
  FSpongeState.Rate = Rate;
  FSpongeState.Capacity = Capacity;
  // The output length is kept in bits, derived from DigestSize.
  FSpongeState.FixedOutputLength = DigestSize() * 8;
}

void THash_SHA3Base::TransformBlock(const std::uint8_t* Block) {
  // Only the first Rate / 64 lanes take input; the capacity lanes change only through the
  // permutation.
  std::uint32_t Lanes = FSpongeState.Rate / 64;
  for (std::uint32_t I = 0; I < Lanes; ++I) FSpongeState.State[I] ^= LoadLE64(Block + 8 * I);
  KeccakF1600(FSpongeState.State);
}

void THash_SHA3Base::Absorb(const std::uint8_t* Data, std::uint64_t DataBits) {
  // Only whole bytes are accepted, and absorbing after a squeeze has started throws.
  if (DataBits % 8 != 0 || FSpongeState.SqueezeActive)
    throw EDECHashException(L"Absorb: number of bits mod 8 <> 0 or squeezing active. Bits: " +
                            std::to_wstring(DataBits) + L", Squeezing: " +
                            (FSpongeState.SqueezeActive ? L"True" : L"False"));
  std::size_t Bytes = static_cast<std::size_t>(DataBits / 8);
  std::size_t RateBytes = FSpongeState.Rate / 8;
  std::size_t Queued = FSpongeState.BitsInQueue / 8;
  // A partly filled queue is topped up first, and is compressed as soon as it holds a full block.
  if (Queued > 0) {
    std::size_t Take = std::min(Bytes, RateBytes - Queued);
    std::memcpy(FSpongeState.DataQueue + Queued, Data, Take);
    Queued += Take;
    Data += Take;
    Bytes -= Take;
    if (Queued == RateBytes) {
      TransformBlock(FSpongeState.DataQueue);
      Queued = 0;
    }
  }
  // Full blocks are compressed straight from the caller's data, without copying.
  while (Bytes >= RateBytes) {
    TransformBlock(Data);
    Data += RateBytes;
    Bytes -= RateBytes;
  }
  if (Bytes > 0) {
    std::memcpy(FSpongeState.DataQueue + Queued, Data, Bytes);
    Queued += Bytes;
  }
  // BitsInQueue now records a remainder that is always shorter than one block.
  FSpongeState.BitsInQueue = static_cast<std::uint32_t>(Queued * 8);
}

void THash_SHA3Base::Calc(const void* Data, std::int32_t DataSize) {
  // Sizes of zero or below return before the initialization check.
  if (DataSize <= 0) return;
  CheckInitialized();
  IncCounter(DataSize);
  const auto* P = static_cast<const std::uint8_t*>(Data);
  std::int32_t Remain = DataSize;
  // 268435455 * 8 = 2147483640, which is below 2^31, so a 32-bit DataSize is split into at most 9
  // pieces. The queue makes the split invisible in the result.
  constexpr std::int32_t Piece = 268435455;  // the most bytes whose bit count fits a signed 32-bit value
  while (Remain > 0) {
    std::int32_t N = Remain < Piece ? Remain : Piece;
    Absorb(P, static_cast<std::uint64_t>(N) * 8);
    P += N;
    Remain -= N;
  }
}

void THash_SHA3Base::FinishState() {
  std::size_t RateBytes = FSpongeState.Rate / 8;
  std::size_t Queued = FSpongeState.BitsInQueue / 8;
  std::uint8_t* Q = FSpongeState.DataQueue;
  // The unused tail of the block is zeroed so that the suffix and pad bits can be xored in.
  std::memset(Q + Queued, 0, RateBytes - Queued);
  // Message bits of a final partial byte, the domain bits 01 (none for Keccak) and the first bit
  // of pad10*1, least significant bit first.
  unsigned N = FFinalByteLength;
  // The low N bits of FPaddingByte are the final partial byte's message bits. Example: N = 0 for
  // SHA-3 gives Suffix 0x06; for Keccak it gives 0x01.
  unsigned Suffix = N ? (FPaddingByte & ((1u << N) - 1)) : 0;
  unsigned SuffixBits = N;
  if (!FIsKeccack) SuffixBits += 2, Suffix |= 0x2u << N;
  Suffix |= 1u << SuffixBits;
  Q[Queued] ^= static_cast<std::uint8_t>(Suffix);
  // With N = 7 the suffix runs past bit 7 and spills into the next byte.
  if (Suffix >> 8) {
    // When the spill crosses the block end, the block is compressed and Queued becomes SIZE_MAX,
    // so Queued + 1 wraps to index 0 of the fresh block.
    if (Queued + 1 == RateBytes) {
      TransformBlock(Q);
      std::memset(Q, 0, RateBytes);
      Queued = static_cast<std::size_t>(-1);
    }
    Q[Queued + 1] ^= static_cast<std::uint8_t>(Suffix >> 8);
  } else if (SuffixBits == 7 && Queued + 1 == RateBytes) {
    // The first pad bit took the last bit of the block: the closing bit of pad10*1 must not
    // cancel it, so it ends one more, otherwise empty block.
    TransformBlock(Q);
    std::memset(Q, 0, RateBytes);
  }
  // The closing bit of pad10*1 is the top bit of the block's last byte.
  Q[RateBytes - 1] ^= 0x80;
  TransformBlock(Q);
  FSpongeState.BitsInQueue = 0;
  // SqueezeActive makes any further Absorb throw.
  FSpongeState.SqueezeActive = 1;
  // The output of every class here is shorter than the rate: one squeeze.
  std::uint32_t OutBytes = FSpongeState.FixedOutputLength / 8;
  for (std::uint32_t I = 0; I < OutBytes; ++I)
    FDigest[I] = static_cast<std::uint8_t>(FSpongeState.State[I / 8] >> (8 * (I % 8)));
  // This records the rate bits left unread after the one output.
  FSpongeState.bitsAvailableForSqueezing = FSpongeState.Rate - FSpongeState.FixedOutputLength;
}
