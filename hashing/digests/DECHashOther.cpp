// HAVAL, Tiger, Panama, Whirlpool and Snefru.
#include <cstring>

#include "hashing/digests/DECCPU.h"
#include "hashing/digests/DECHash.h"
#include "hashing/digests/DECHashAccel.h"
#include "hashing/digests/DECHashTables.h"
#include "hashing/digests/DECUtil.h"

using namespace dec_tables;

// ---------------------------------------------------------------------------------------------
// HAVAL
// ---------------------------------------------------------------------------------------------

namespace {

// The Boolean functions of the five passes on (x6, x5, x4, x3, x2, x1, x0).
template <int F>
inline std::uint32_t HavalF(std::uint32_t X6, std::uint32_t X5, std::uint32_t X4, std::uint32_t X3, std::uint32_t X2,
                            std::uint32_t X1, std::uint32_t X0) {
  // F is fixed at compile time, so only one branch survives for each pass; every branch ends in ^
  // X0. HavalPass only instantiates F = Pass + 1 for Pass 0..4, so the final return 0 is never
  // reached from it.
  if constexpr (F == 1) return (X1 & (X0 ^ X4)) ^ (X2 & X5) ^ (X3 & X6) ^ X0;
  if constexpr (F == 2) return (X2 & ((X1 & ~X3) ^ (X4 & X5) ^ X6 ^ X0)) ^ (X4 & (X1 ^ X5)) ^ (X3 & X5) ^ X0;
  if constexpr (F == 3) return (X3 & ((X1 & X2) ^ X6 ^ X0)) ^ (X1 & X4) ^ (X2 & X5) ^ X0;
  if constexpr (F == 4)
    return (X4 & ((~X2 & X5) ^ (X3 | X6) ^ X1 ^ X0)) ^ (X3 & ((X1 & X2) ^ X5 ^ X6)) ^ (X2 & X6) ^ X0;
  if constexpr (F == 5) return (X1 & (X4 ^ (X0 & X2 & X3))) ^ ((X2 ^ X0) & X5) ^ (X3 & X6) ^ X0;
  return 0;
}

// The word permutations phi: for each pass count and pass, which state words feed x6..x0.
constexpr std::uint8_t HavalPhi[3][5][7] = {
    {{1, 0, 3, 5, 6, 2, 4}, {4, 2, 1, 0, 5, 3, 6}, {6, 1, 2, 3, 4, 5, 0}},
    {{2, 6, 1, 4, 5, 3, 0}, {3, 5, 2, 0, 1, 6, 4}, {1, 4, 3, 6, 0, 2, 5}, {6, 4, 0, 5, 2, 1, 3}},
    {{3, 4, 1, 0, 5, 2, 6},
     {6, 2, 1, 0, 3, 4, 5},
     {2, 6, 0, 4, 3, 1, 5},
     {1, 5, 3, 2, 0, 4, 6},
     {2, 5, 0, 6, 4, 3, 1}}};

// Row Pass gives, for each of the 32 steps, which of the block's 32 message words is added. Row 0
// takes them in order.
constexpr std::uint8_t HavalOrder[5][32] = {{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
                                            {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
                                             30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
                                            {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
                                             31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
                                            {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
                                             22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
                                            {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
                                             5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15}};

// One pass: 32 steps; at step s the state word x_j sits in T[(j - s) mod 8] and the new value
// replaces x7.
template <int Passes, int Pass>
inline void HavalPass(std::uint32_t (&T)[8], const std::uint32_t* W) {
  // Phi is picked by Passes - 3, so Passes must be 3, 4 or 5. Rows past the pass count are
  // zero-filled but never read, because HavalTransform runs only passes below Passes.
  constexpr const std::uint8_t* Phi = HavalPhi[Passes - 3][Pass];
#pragma GCC unroll 32
  // After 32 steps, a multiple of 8, every x_j is back in T[j]. The feed-forward in HavalTransform
  // relies on that alignment.
  for (int S = 0; S < 32; ++S) {
    // The +32 keeps the index non-negative, since J - S can reach -31. The rotation costs no data
    // moves. Example: at S = 0 the new value goes to T[7], and at S = 1, X(0) is T[(0 - 1 + 32) &
    // 7] = T[7], so the word just written becomes x0.
    auto X = [&](int J) -> std::uint32_t& { return T[(J - S + 32) & 7]; };
    std::uint32_t F = HavalF<Pass + 1>(X(Phi[0]), X(Phi[1]), X(Phi[2]), X(Phi[3]), X(Phi[4]), X(Phi[5]), X(Phi[6]));
    // The first pass adds no constant. Passes 2 to 5 each read their own 32 constants from HavalK,
    // starting at 32 * (Pass - 1).
    std::uint32_t K = Pass == 0 ? 0 : HavalK[32 * (Pass - 1) + S];
    // All additions wrap mod 2^32. The result overwrites the slot that held x7, which the next
    // step sees as x0.
    X(7) = RotR32(F, 7) + RotR32(X(7), 11) + W[HavalOrder[Pass][S]] + K;
  }
}

template <int Passes>
void HavalTransform(std::uint32_t* State, const std::uint8_t* Blocks, std::size_t Count) {
  // Each block is 128 bytes, read as 32 little-endian words.
  for (std::size_t N = 0; N < Count; ++N, Blocks += 128) {
    std::uint32_t W[32];
    for (int I = 0; I < 32; ++I) W[I] = LoadLE32(Blocks + 4 * I);
    std::uint32_t T[8];
    // T is a working copy of the 8 chaining words (32 bytes); State is only changed by the
    // feed-forward below.
    std::memcpy(T, State, 32);
    HavalPass<Passes, 0>(T, W);
    HavalPass<Passes, 1>(T, W);
    HavalPass<Passes, 2>(T, W);
    if constexpr (Passes >= 4) HavalPass<Passes, 3>(T, W);
    if constexpr (Passes >= 5) HavalPass<Passes, 4>(T, W);
    // The feed-forward adds each working word to its chaining word mod 2^32.
    for (int I = 0; I < 8; ++I) State[I] += T[I];
  }
}

}  // namespace

THashBaseHaval::~THashBaseHaval() { WipeBuffer(FDigest, sizeof(FDigest)); }

std::uint32_t THashBaseHaval::GetMinRounds() const {
  std::uint32_t Size = DigestSize();
  // Digests up to 20 bytes need 3 passes, up to 28 bytes need 4, and larger ones need 5. Example:
  // a 24-byte digest gives 4.
  return Size <= 20 ? 3 : Size <= 28 ? 4 : 5;
}

void THashBaseHaval::InitState() {
  static constexpr std::uint32_t IV[8] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344,
                                          0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89};
  std::memcpy(FDigest, IV, 32);
  // An out-of-range pass count is reset to the minimum rather than clamped. Example: FRounds = 2
  // with a 28-byte digest becomes 4.
  if (FRounds < GetMinRounds() || FRounds > GetMaxRounds()) FRounds = GetMinRounds();
  // TransformBlock and TransformBlocks call through FTransform, so InitState must run before them.
  // Any count other than 3 or 4 selects the 5-pass transform.
  FTransform = FRounds == 3 ? &HavalTransform<3> : FRounds == 4 ? &HavalTransform<4> : &HavalTransform<5>;
}

void THashBaseHaval::TransformBlock(const std::uint8_t* Block) { FTransform(FDigest, Block, 1); }
void THashBaseHaval::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  FTransform(FDigest, Blocks, Count);
}

void THashBaseHaval::FinishState() {
  CheckCounter64();
  // FCount[1] is the high word and FCount[0] the low word of the message length in bits.
  std::uint64_t Bits = (static_cast<std::uint64_t>(FCount[1]) << 32) | FCount[0];
  // Digest bits go from bit 6 up, the pass count in bits 3..5, and 1 in the low bits. Example: 32
  // bytes and 5 passes give (256 << 6) | (5 << 3) | 1 = 0x4029, stored as bytes 0x29, 0x40.
  std::uint16_t Trailer = static_cast<std::uint16_t>(((DigestSize() * 8) << 6) | (FRounds << 3) | 1);
  // The padding byte defaults to 0x01. The lambda fills the 10 closing bytes: the 16-bit trailer,
  // then the 64-bit bit count, both little-endian.
  PadAndFinish(UsePaddingByte(0x01), 10, [&](std::uint8_t* P) {
    P[0] = static_cast<std::uint8_t>(Trailer);
    P[1] = static_cast<std::uint8_t>(Trailer >> 8);
    StoreLE64(P + 2, Bits);
  });
  // Output tailoring of the reference implementation: fold the 256-bit state to the digest size.
  std::uint32_t* E = FDigest;
  std::uint32_t T;
  // Each case folds the upper words into the leading ones; a 32-byte digest (default) keeps the
  // state as it is.
  switch (DigestSize()) {
    case 16:
      // Each T takes one differently placed byte from each of E[7], E[6], E[5] and E[4]. Over the
      // four T values every byte of E[4..7] is used exactly once, then rotated into a different
      // position before being added.
      T = (E[7] & 0x000000FF) | (E[6] & 0xFF000000) | (E[5] & 0x00FF0000) | (E[4] & 0x0000FF00);
      E[0] += RotR32(T, 8);
      T = (E[7] & 0x0000FF00) | (E[6] & 0x000000FF) | (E[5] & 0xFF000000) | (E[4] & 0x00FF0000);
      E[1] += RotR32(T, 16);
      T = (E[7] & 0x00FF0000) | (E[6] & 0x0000FF00) | (E[5] & 0x000000FF) | (E[4] & 0xFF000000);
      E[2] += RotR32(T, 24);
      T = (E[7] & 0xFF000000) | (E[6] & 0x00FF0000) | (E[5] & 0x0000FF00) | (E[4] & 0x000000FF);
      E[3] += T;
      break;
    case 20:
      // The E[7] masks cover bits 0-5, 6-11, 12-18, 19-24 and 25-31, so each bit of E[7] feeds
      // exactly one of E[0..4]. E[6] and E[5] are split the same way.
      T = (E[7] & 0x3F) | (E[6] & (0x7Fu << 25)) | (E[5] & (0x3Fu << 19));
      E[0] += RotR32(T, 19);
      T = (E[7] & (0x3Fu << 6)) | (E[6] & 0x3F) | (E[5] & (0x7Fu << 25));
      E[1] += RotR32(T, 25);
      T = (E[7] & (0x7Fu << 12)) | (E[6] & (0x3Fu << 6)) | (E[5] & 0x3F);
      E[2] += T;
      T = (E[7] & (0x3Fu << 19)) | (E[6] & (0x7Fu << 12)) | (E[5] & (0x3Fu << 6));
      E[3] += T >> 6;
      T = (E[7] & (0x7Fu << 25)) | (E[6] & (0x3Fu << 19)) | (E[5] & (0x7Fu << 12));
      E[4] += T >> 12;
      break;
    case 24:
      // E[7] and E[6] are each cut into six fields of 5 or 6 bits that together cover all 32 bits.
      // Each field pair is shifted or rotated down before being added to one of E[0..5].
      T = (E[7] & 0x1F) | (E[6] & (0x3Fu << 26));
      E[0] += RotR32(T, 26);
      T = (E[7] & (0x1Fu << 5)) | (E[6] & 0x1F);
      E[1] += T;
      T = (E[7] & (0x3Fu << 10)) | (E[6] & (0x1Fu << 5));
      E[2] += T >> 5;
      T = (E[7] & (0x1Fu << 16)) | (E[6] & (0x3Fu << 10));
      E[3] += T >> 10;
      T = (E[7] & (0x1Fu << 21)) | (E[6] & (0x1Fu << 16));
      E[4] += T >> 16;
      T = (E[7] & (0x3Fu << 26)) | (E[6] & (0x1Fu << 21));
      E[5] += T >> 21;
      break;
    case 28:
      // The slices of E[7] have widths 5, 5, 4, 5, 4, 5, 4, which add up to 32, so every bit of
      // E[7] lands in exactly one of E[0..6].
      E[0] += (E[7] >> 27) & 0x1F;
      E[1] += (E[7] >> 22) & 0x1F;
      E[2] += (E[7] >> 18) & 0x0F;
      E[3] += (E[7] >> 13) & 0x1F;
      E[4] += (E[7] >> 9) & 0x0F;
      E[5] += (E[7] >> 4) & 0x1F;
      E[6] += E[7] & 0x0F;
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Tiger
// ---------------------------------------------------------------------------------------------

namespace {

// The round xors the message word into C. A loses the xor of four S-box entries indexed by C's
// even bytes (0, 2, 4, 6), and B gains the xor of entries for its odd bytes, read from the tables
// in reverse order. B is then multiplied by Mul; all arithmetic wraps mod 2^64.
inline void TigerRound(std::uint64_t& A, std::uint64_t& B, std::uint64_t& C, std::uint64_t X, std::uint64_t Mul) {
  const std::uint64_t* T1 = TigerSBox;
  const std::uint64_t* T2 = TigerSBox + 256;
  const std::uint64_t* T3 = TigerSBox + 512;
  const std::uint64_t* T4 = TigerSBox + 768;
  C ^= X;
  // TigerSBox is read as four tables of 256 entries at offsets 0, 256, 512 and 768.
  A -= T1[C & 0xFF] ^ T2[(C >> 16) & 0xFF] ^ T3[(C >> 32) & 0xFF] ^ T4[(C >> 48) & 0xFF];
  B += T4[(C >> 8) & 0xFF] ^ T3[(C >> 24) & 0xFF] ^ T2[(C >> 40) & 0xFF] ^ T1[(C >> 56) & 0xFF];
  B *= Mul;
}

// The roles of the three registers cycle with period 3. After eight rounds, the next round would
// start from (C, A, B), which is why TransformBlocks calls its next pass with its registers in
// that order.
inline void TigerPass(std::uint64_t& A, std::uint64_t& B, std::uint64_t& C, const std::uint64_t* X, std::uint64_t Mul) {
  TigerRound(A, B, C, X[0], Mul);
  TigerRound(B, C, A, X[1], Mul);
  TigerRound(C, A, B, X[2], Mul);
  TigerRound(A, B, C, X[3], Mul);
  TigerRound(B, C, A, X[4], Mul);
  TigerRound(C, A, B, X[5], Mul);
  TigerRound(A, B, C, X[6], Mul);
  TigerRound(B, C, A, X[7], Mul);
}

// Each line uses the word the line before it has just updated, so the order of the steps is part
// of the result.
inline void TigerKeySchedule(std::uint64_t* X) {
  X[0] -= X[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
  X[1] ^= X[0];
  X[2] += X[1];
  X[3] -= X[2] ^ ((~X[1]) << 19);
  X[4] ^= X[3];
  X[5] += X[4];
  X[6] -= X[5] ^ ((~X[4]) >> 23);
  X[7] ^= X[6];
  X[0] += X[7];
  X[1] -= X[0] ^ ((~X[7]) << 19);
  X[2] ^= X[1];
  X[3] += X[2];
  X[4] -= X[3] ^ ((~X[2]) >> 23);
  X[5] ^= X[4];
  X[6] += X[5];
  X[7] -= X[6] ^ 0x0123456789ABCDEFULL;
}

}  // namespace

void THash_Tiger::InitState() {
  static constexpr std::uint64_t IV[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};
  std::memcpy(FDigest, IV, 24);
  // Unlike HAVAL, out-of-range values are clamped to the nearer bound here.
  if (FRounds < GetMinRounds()) FRounds = GetMinRounds();
  if (FRounds > GetMaxRounds()) FRounds = GetMaxRounds();
  // A zero padding byte is replaced by 0x01.
  if (FPaddingByte == 0) FPaddingByte = 0x01;
}

void THash_Tiger::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

// The chaining value stays in A, B and C across all blocks and is written back once at the end.
// Each block is 64 bytes, read as eight little-endian 64-bit words.
void THash_Tiger::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  std::uint64_t S[3];
  std::memcpy(S, FDigest, 24);
  std::uint64_t A = S[0], B = S[1], C = S[2];
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    std::uint64_t X[8];
    for (int I = 0; I < 8; ++I) X[I] = LoadLE64(Blocks + 8 * I);
    // These copies are kept for the feed-forward at the end of the block.
    std::uint64_t AA = A, BB = B, CC = C;
    // The three fixed passes use multipliers 5, 7 and 9, with a key schedule between each pair;
    // extra passes reuse 9.
    TigerPass(A, B, C, X, 5);
    TigerKeySchedule(X);
    TigerPass(C, A, B, X, 7);
    TigerKeySchedule(X);
    TigerPass(B, C, A, X, 9);
    // The three passes above count toward FRounds, so FRounds = 3 adds none and FRounds = 4 adds
    // one.
    for (std::uint32_t P = 3; P < FRounds; ++P) {
      TigerKeySchedule(X);
      TigerPass(A, B, C, X, 9);
      // TigerPass(A, B, C) leaves the next role order as (C, A, B). Renaming the registers to that
      // order lets every extra pass use the same call.
      std::uint64_t T = A;
      A = C;
      C = B;
      B = T;
    }
    // The feed-forward mixes the old value back in three different ways: xor, subtract and add.
    A ^= AA;
    B -= BB;
    C += CC;
  }
  S[0] = A;
  S[1] = B;
  S[2] = C;
  std::memcpy(FDigest, S, 24);
}

// ---------------------------------------------------------------------------------------------
// Panama
// ---------------------------------------------------------------------------------------------

THash_Panama::~THash_Panama() {
  // All sponge state is wiped on destruction: the state words, the digest and the buffer stages.
  WipeBuffer(FState, sizeof(FState));
  WipeBuffer(FDigest, sizeof(FDigest));
  WipeBuffer(FLFSRBuffer, sizeof(FLFSRBuffer));
}

void THash_Panama::InitState() {
  std::memset(FState, 0, sizeof(FState));
  std::memset(FDigest, 0, sizeof(FDigest));
  std::memset(FLFSRBuffer, 0, sizeof(FLFSRBuffer));
  // FTap marks where stage 0 of the 32-stage buffer currently sits.
  FTap = 0;
}

namespace {

// One Panama iteration. Push: Input holds 8 words; pull: Input is null. Stage j of the buffer sits
// at Buffer[(Tap + j) & 31].
inline void PanamaIterate(std::uint32_t* A, std::uint32_t (*Buffer)[8], std::uint32_t& Tap,
                          const std::uint32_t* Input) {
  // These are taken with the old Tap. The update below only writes the rows of old stages 31 and
  // 24, so these rows keep their pre-update contents.
  const std::uint32_t* B4 = Buffer[(Tap + 4) & 31];
  const std::uint32_t* B16 = Buffer[(Tap + 16) & 31];
  // Buffer update: stage 0 takes stage 31 xor the input (or state words 1..8); stage 25 takes
  // stage 24 xor stage 31 rotated by two words.
  Tap = (Tap + 31) & 31;
  std::uint32_t* B0 = Buffer[Tap];  // held stage 31
  std::uint32_t* B25 = Buffer[(Tap + 25) & 31];
  for (int I = 0; I < 8; ++I) {
    std::uint32_t T = B0[I];
    B0[I] = (Input ? Input[I] : A[I + 1]) ^ T;
    B25[(I + 6) & 7] ^= T;
  }
  // gamma, pi
  std::uint32_t C[17];
#pragma GCC unroll 17
  for (int I = 0; I < 17; ++I) {
    int J = (5 * I) % 17;
    C[J] = RotL32(A[I] ^ (A[(I + 1) % 17] | ~A[(I + 2) % 17]), (J * (J + 1) / 2) % 32);
  }
  // theta, sigma
  A[0] = C[0] ^ C[1] ^ C[4] ^ 1;
#pragma GCC unroll 8
  // In a push, words 1..8 take in the input block; in a pull, they take in the old stage 4.
  for (int I = 1; I <= 8; ++I) A[I] = C[I] ^ C[(I + 1) % 17] ^ C[(I + 4) % 17] ^ (Input ? Input[I - 1] : B4[I - 1]);
#pragma GCC unroll 8
  for (int I = 9; I <= 16; ++I) A[I] = C[I] ^ C[(I + 1) % 17] ^ C[(I + 4) % 17] ^ B16[I - 9];
}

}  // namespace

void THash_Panama::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

// Each block is 32 bytes, read as eight little-endian words, and is pushed as one iteration.
void THash_Panama::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  for (std::size_t N = 0; N < Count; ++N, Blocks += 32) {
    std::uint32_t In[8];
    for (int I = 0; I < 8; ++I) In[I] = LoadLE32(Blocks + 4 * I);
    PanamaIterate(FState, FLFSRBuffer, FTap, In);
  }
}

// A pull is an iteration that takes no input; it draws the buffer's stage 4 into the state.
void THash_Panama::Pull() { PanamaIterate(FState, FLFSRBuffer, FTap, nullptr); }

void THash_Panama::FinishState() {
  std::uint8_t* B = FBuffer.get();
  // The padding byte defaults to 0x01. This needs FBufferIndex to be below 32, so the byte and the
  // zero fill stay within one block.
  B[FBufferIndex++] = UsePaddingByte(0x01);
  std::memset(B + FBufferIndex, 0, static_cast<std::size_t>(32 - FBufferIndex));
  TransformBlock(B);
  // After the last push come 32 blank pulls. The digest is then the 32 bytes of state words 9..16.
  for (int I = 0; I < 32; ++I) Pull();
  std::memcpy(FDigest, FState + 9, 32);
  FBufferIndex = 0;
  // The buffer and tap are cleared after finishing, but FState is left as it is.
  WipeBuffer(FLFSRBuffer, sizeof(FLFSRBuffer));
  FTap = 0;
}

// ---------------------------------------------------------------------------------------------
// Whirlpool
// ---------------------------------------------------------------------------------------------

namespace {

// C holds eight tables of 256 words. Entry X of table T is the S-box output of X multiplied by
// each byte of Row, rotated right by 8T bits. R holds the 10 round constants.
struct TWhirlpoolTables {
  std::uint64_t C[8 * 256];
  std::uint64_t R[10];
  // Row is the first row of the circulant diffusion matrix.
  explicit TWhirlpoolTables(const std::uint8_t (&Row)[8]) {
    static constexpr std::uint8_t E[16] = {1, 11, 9, 12, 13, 6, 15, 3, 14, 8, 7, 4, 10, 2, 5, 0};
    static constexpr std::uint8_t Rb[16] = {7, 12, 11, 13, 14, 4, 9, 15, 6, 3, 8, 10, 2, 5, 1, 0};
    std::uint8_t EInv[16], S[256];
    // EInv inverts E. E holds each value 0..15 exactly once, so every EInv slot is filled.
    for (int I = 0; I < 16; ++I) EInv[E[I]] = static_cast<std::uint8_t>(I);
    for (int U = 0; U < 256; ++U) {
      // The S-box maps each byte through E and EInv on its two halves, with Rb mixing them. It is
      // built once per table set.
      std::uint8_t A = E[U >> 4], B = EInv[U & 15], Rv = Rb[A ^ B];
      S[U] = static_cast<std::uint8_t>((E[A ^ Rv] << 4) | EInv[B ^ Rv]);
    }
    // Carry-less multiplication in GF(2^8), reduced by 0x11D whenever bit 8 appears. Example:
    // Mul(0x80, 2) shifts 0x80 to 0x100, reduces it to 0x1D, and returns 0x1D.
    auto Mul = [](unsigned X, unsigned Y) {
      unsigned P = 0;
      while (Y) {
        if (Y & 1) P ^= X;
        X <<= 1;
        if (X & 0x100) X ^= 0x11D;
        Y >>= 1;
      }
      return static_cast<std::uint64_t>(P);
    };
    for (int X = 0; X < 256; ++X) {
      std::uint64_t V = 0;
      // Row[0]'s product lands in the top byte. Rotating right by 8T gives table T the same
      // products moved down T byte positions.
      for (int K = 0; K < 8; ++K) V = (V << 8) | Mul(S[X], Row[K]);
      for (int T = 0; T < 8; ++T) C[T * 256 + X] = RotR64(V, 8 * T);
    }
    for (int Rn = 0; Rn < 10; ++Rn) {
      std::uint64_t V = 0;
      // Round constant Rn packs S-box bytes 8Rn..8Rn+7, the first in the top byte. This reads
      // S[0..79].
      for (int K = 0; K < 8; ++K) V = (V << 8) | S[8 * Rn + K];
      R[Rn] = V;
    }
  }
};

// The function-local static is built once, on the first call, even when callers race; later calls
// return the same tables.
const TWhirlpoolTables& WhirlpoolTTables() {
  static const std::uint8_t Row[8] = {1, 1, 3, 1, 5, 8, 9, 5};
  static const TWhirlpoolTables T(Row);
  return T;
}

const TWhirlpoolTables& Whirlpool1Tables() {
  static const std::uint8_t Row[8] = {1, 1, 4, 1, 8, 5, 2, 9};
  static const TWhirlpoolTables T(Row);
  return T;
}

inline void WhirlpoolRound(const std::uint64_t* C, const std::uint64_t* In, std::uint64_t* Out) {
#pragma GCC unroll 8
  for (int I = 0; I < 8; ++I)
    Out[I] = C[0 * 256 + (In[I] >> 56)] ^ C[1 * 256 + ((In[(I + 7) & 7] >> 48) & 0xFF)] ^
             C[2 * 256 + ((In[(I + 6) & 7] >> 40) & 0xFF)] ^ C[3 * 256 + ((In[(I + 5) & 7] >> 32) & 0xFF)] ^
             C[4 * 256 + ((In[(I + 4) & 7] >> 24) & 0xFF)] ^ C[5 * 256 + ((In[(I + 3) & 7] >> 16) & 0xFF)] ^
             C[6 * 256 + ((In[(I + 2) & 7] >> 8) & 0xFF)] ^ C[7 * 256 + (In[(I + 1) & 7] & 0xFF)];
}

}  // namespace

THashBaseWhirlpool::~THashBaseWhirlpool() { WipeBuffer(FDigest, sizeof(FDigest)); }

// FRow is kept for the vector path, which takes the matrix row rather than the tables. FUseVector
// is decided once per InitState.
void THash_WhirlpoolT::InitState() {
  static const std::uint8_t Row[8] = {1, 1, 3, 1, 5, 8, 9, 5};
  std::memset(FDigest, 0, sizeof(FDigest));
  FTableC = WhirlpoolTTables().C;
  FTableR = WhirlpoolTTables().R;
  FRow = Row;
  FUseVector = UseWhirlpoolVector();
}

void THash_Whirlpool1_::InitState() {
  static const std::uint8_t Row[8] = {1, 1, 4, 1, 8, 5, 2, 9};
  std::memset(FDigest, 0, sizeof(FDigest));
  FTableC = Whirlpool1Tables().C;
  FTableR = Whirlpool1Tables().R;
  FRow = Row;
  FUseVector = UseWhirlpoolVector();
}

void THashBaseWhirlpool::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

void THashBaseWhirlpool::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  // The vector routine updates FDigest directly, so the table path below only runs when it is off.
  if (FUseVector) {
    dec_accel::WhirlpoolBlocks_AVX512(*reinterpret_cast<const std::uint8_t(*)[8]>(FRow), FDigest, Blocks, Count);
    return;
  }
  const std::uint64_t* C = FTableC;
  const std::uint64_t* RC = FTableR;
  std::uint64_t H[8];
  for (int I = 0; I < 8; ++I) H[I] = FDigest[I];  // chaining words, held in host order
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    std::uint64_t M[8], K[8], S[8], T[8], L[8];
    for (int I = 0; I < 8; ++I) {
      // Message words are read big-endian, unlike HAVAL, Tiger and Panama.
      M[I] = LoadBE64(Blocks + 8 * I);
      K[I] = H[I];
      // The state starts as the message xored with the key, which is the chaining value.
      S[I] = M[I] ^ K[I];
    }
    // The key and the state rounds interleaved, so that their table lookups overlap.
#pragma GCC unroll 2
    for (int Rn = 0; Rn < 10; ++Rn) {
      // Both rounds read K and S as they were before this round. The state is then keyed with the
      // new round key T, constant included.
      WhirlpoolRound(C, K, T);
      T[0] ^= RC[Rn];
      WhirlpoolRound(C, S, L);
#pragma GCC unroll 8
      for (int I = 0; I < 8; ++I) {
        K[I] = T[I];
        S[I] = L[I] ^ T[I];
      }
    }
    // The new chaining value is the old one xored with the cipher output and the message.
    for (int I = 0; I < 8; ++I) H[I] ^= S[I] ^ M[I];
  }
  for (int I = 0; I < 8; ++I) FDigest[I] = H[I];
}

void THashBaseWhirlpool::FinishState() {
  // The padding byte defaults to 0x80. The 32 closing bytes hold the length as FCount[7] down to
  // FCount[0], each written big-endian, so the most significant word comes first.
  PadAndFinish(UsePaddingByte(0x80), 32, [&](std::uint8_t* P) {
    for (int I = 0; I < 8; ++I) StoreBE32(P + 4 * I, FCount[7 - I]);
  });
  // Each chaining word is turned into big-endian byte order in place, so FDigest's bytes read as
  // the digest.
  for (int I = 0; I < 8; ++I) StoreBE64(&FDigest[I], FDigest[I]);
}

// ---------------------------------------------------------------------------------------------
// Snefru
// ---------------------------------------------------------------------------------------------

THashBaseSnefru::~THashBaseSnefru() {
  WipeBuffer(FDigest, sizeof(FDigest));
  WipeBuffer(FDigestBytes, sizeof(FDigestBytes));
}

void THashBaseSnefru::InitState() {
  std::memset(FDigest, 0, sizeof(FDigest));
  std::memset(FDigestBytes, 0, sizeof(FDigestBytes));
  // Out-of-range values fall back to 8, not to GetMinRounds.
  if (FRounds < GetMinRounds() || FRounds > GetMaxRounds()) FRounds = 8;
}

namespace {

// The S-box entries taken apart into bytes: Byte[K][I] is byte K (0 = least significant) of entry
// I (made once, on first use).
struct TSnefruBytes {
  // The four planes split each of the 16 * 256 S-box words by byte, so plane K sits exactly 4096
  // bytes after plane K - 1. SnefruPasses relies on that distance.
  std::uint8_t Byte[4][16 * 256];
  TSnefruBytes() {
    for (int K = 0; K < 4; ++K)
      for (int I = 0; I < 16 * 256; ++I) Byte[K][I] = static_cast<std::uint8_t>(SnefruSBox[I] >> (8 * K));
  }
};

// Byte I of a byte table (TSnefruBytes row), as a whole-register value.
inline std::uint32_t SnefruByte(const std::uint8_t* Bytes, std::uint32_t I) {
  std::uint32_t B = Bytes[I];
#if defined(__GNUC__)
  // Left alone, the compiler merges the xor that follows into a byte-wide xor with memory and a
  // zero extension after it: one more instruction on the chain. A whole-register value keeps the
  // byte load zero-extending.
  __asm__("" : "+r"(B));
#endif
  return B;
}

// Snefru's compression over the 16-word input W (chaining value first).
//
// Every step looks up the low byte of the word the step before has just changed, so a pass is one
// chain of 64 table loads. The next index is formed from one byte of the entry, read by a load of
// its own beside the load of the whole entry, and the matching byte of the word as it was before
// the change (known early): the chain is a load and an xor per step, with no xor-then-mask between
// the loads. At the end of a sub-round the byte taken is the one the rotation brings down.
template <int Passes>
inline void SnefruPasses(std::uint32_t (&W)[16], std::uint32_t Passes_) {
  (void)Passes_;
  // This is built on the first call and shared afterwards.
  static const TSnefruBytes Bytes;
  std::uint32_t Index = W[0] & 0xFF;
  // A non-zero Passes fixes the count at compile time; 0 uses the runtime Passes_.
  for (int Pass = 0; Pass < (Passes ? Passes : static_cast<int>(Passes_)); ++Pass) {
    // Each pass uses its own two 256-entry boxes, 512 words per pass.
    const std::uint32_t* Box0 = SnefruSBox + 512 * Pass;
    const std::uint32_t* Box1 = Box0 + 256;
    const std::uint8_t* Low = Bytes.Byte[0] + 512 * Pass;  // the other bytes at fixed distances
#pragma GCC unroll 4
    for (int Sub = 0; Sub < 4; ++Sub) {
      // The rotations are 16, 8, 16 and 24, which add up to 64, so after the four sub-rounds every
      // word is back to its unrotated bit order.
      const int Shift = Sub == 0 || Sub == 2 ? 16 : Sub == 1 ? 8 : 24;
#pragma GCC unroll 16
      for (int I = 0; I < 16; ++I) {
        // The box alternates in pairs of steps: steps 0-1 use Box0, steps 2-3 use Box1, and so on.
        const int Half = (I >> 1) & 1;
        std::uint32_t X = (Half ? Box1 : Box0)[Index];
        if (I < 15)
          Index = (W[I + 1] & 0xFF) ^ SnefruByte(Low + 256 * Half, Index);
        else
          Index = ((W[0] >> Shift) & 0xFF) ^ SnefruByte(Low + 16 * 256 * (Shift / 8) + 256 * Half, Index);
        W[(I + 1) & 15] ^= X;
        // X goes to both neighbours of word I, (I + 1) and (I - 1) mod 16.
        W[(I + 15) & 15] ^= X;
      }
#pragma GCC unroll 16
      for (int I = 0; I < 16; ++I) W[I] = RotR32(W[I], Shift);
    }
  }
}

}  // namespace

// The chaining value fills the first DigestSize / 4 words and the block fills the rest, so a block
// is 64 - DigestSize bytes. Example: a 32-byte digest takes 8 chaining words plus a 32-byte block;
// a 16-byte digest takes 4 words plus 48 bytes.
void THashBaseSnefru::TransformBlock(const std::uint8_t* Block) {
  // The 512-bit input: the chaining value (digest words) followed by the message block.
  std::uint32_t OutWords = DigestSize() / 4;
  std::uint32_t In[16], W[16];
  for (std::uint32_t I = 0; I < OutWords; ++I) In[I] = FDigest[I];
  for (std::uint32_t I = OutWords; I < 16; ++I) In[I] = LoadBE32(Block + 4 * (I - OutWords));
  // W is worked on in place; In is kept for the output xor.
  std::memcpy(W, In, sizeof(W));
  if (FRounds == 8)
    SnefruPasses<8>(W, 8);
  else
    SnefruPasses<0>(W, FRounds);
  for (std::uint32_t I = 0; I < OutWords; ++I) FDigest[I] = In[I] ^ W[15 - I];
}

void THashBaseSnefru::FinishState() {
  std::uint8_t* B = FBuffer.get();
  // A partial last block is zero-filled and compressed first.
  if (FBufferIndex > 0) {
    std::memset(B + FBufferIndex, 0, static_cast<std::size_t>(FBufferSize - FBufferIndex));
    TransformBlock(B);
    FBufferIndex = 0;
  }
  // The length block always follows, with the 64-bit bit count in its last 8 bytes, high word
  // first. An empty message compresses only this block.
  std::memset(B, 0, static_cast<std::size_t>(FBufferSize));
  StoreBE32(B + FBufferSize - 8, FCount[1]);
  StoreBE32(B + FBufferSize - 4, FCount[0]);
  TransformBlock(B);
  // FDigestBytes holds the digest words as big-endian bytes.
  for (std::uint32_t I = 0; I < DigestSize() / 4; ++I) StoreBE32(FDigestBytes + 4 * I, FDigest[I]);
}
