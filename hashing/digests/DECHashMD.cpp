// MD2, the MD4 line (MD4, MD5, RIPEMD-128/160/256/320) and SHA-0/1/256, SHA-384/512.
#include <cstring>

#include "hashing/digests/DECCPU.h"
#include "hashing/digests/DECHash.h"
#include "hashing/digests/DECHashAccel.h"
#include "hashing/digests/DECHashTables.h"
#include "hashing/digests/DECUtil.h"

using namespace dec_tables;

// ---------------------------------------------------------------------------------------------
// MD2
// ---------------------------------------------------------------------------------------------

THash_MD2::~THash_MD2() {
  // Both the 48-byte state and the running checksum are overwritten, since the checksum depends on
  // every message byte.
  WipeBuffer(FDigest, sizeof(FDigest));
  WipeBuffer(FChecksum, sizeof(FChecksum));
}

// MD2 starts from an all-zero state and checksum.
void THash_MD2::InitState() {
  std::memset(FDigest, 0, sizeof(FDigest));
  std::memset(FChecksum, 0, sizeof(FChecksum));
}

// A single block goes through the multi-block path, so there is one compression routine.
void THash_MD2::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

// State bytes 0..15 are the chaining value. For each 16-byte block, bytes 16..31 take the block
// and bytes 32..47 take state XOR block, then 18 passes run over all 48 bytes. The state stays in
// the local X across all Count blocks and is written back once.
void THash_MD2::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  std::uint8_t X[48];
  std::memcpy(X, FDigest, 48);
  // L carries the checksum chain from byte to byte and from block to block. After any block it
  // equals FChecksum[15], and after InitState it is 0, so reading it here continues the chain of
  // the previous call.
  std::uint8_t L = FChecksum[15];
  for (std::size_t N = 0; N < Count; ++N, Blocks += 16) {
    const std::uint8_t* M = Blocks;
    for (int J = 0; J < 16; ++J) {
      X[16 + J] = M[J];
      X[32 + J] = static_cast<std::uint8_t>(X[J] ^ M[J]);
      // Updates checksum byte J and makes the result the next L in one assignment.
      L = FChecksum[J] ^= MD2SBox[M[J] ^ L];
    }
    std::uint32_t T = 0;
    // T carries over between passes: after pass R it becomes (T + R) mod 256, so a last byte of
    // 0xFF after pass 1 gives 0x00.
    for (int R = 0; R < 18; ++R) {
      for (int K = 0; K < 48; ++K) T = X[K] ^= MD2SBox[T];
      T = (T + static_cast<std::uint32_t>(R)) & 0xFF;
    }
  }
  std::memcpy(FDigest, X, 48);
  // The local copy is wiped because it held message bytes.
  WipeBuffer(X, sizeof(X));
}

// Pads with bytes whose value is the number of bytes missing from the block. Calc leaves
// FBufferIndex at 0..15, so that is 1..16 bytes: 13 buffered bytes get three bytes of value 3, and
// an empty buffer gets a whole block of 16s. The checksum, which includes the padded block, is
// then compressed as one final block; no length is added and FCount is not read.
void THash_MD2::FinishState() {
  std::uint8_t* B = FBuffer.get();
  std::uint8_t Pad = static_cast<std::uint8_t>(16 - FBufferIndex);
  for (int I = FBufferIndex; I < 16; ++I) B[I] = Pad;
  TransformBlock(B);
  // The block passed is a copy of the checksum; TransformBlocks updates FChecksum while it reads
  // the block, and the copy keeps that input fixed.
  std::uint8_t C[16];
  std::memcpy(C, FChecksum, 16);
  TransformBlock(C);
  FBufferIndex = 0;
}

namespace {

// MD5's sine constants, here as compile-time values so that they become immediates.
constexpr std::uint32_t MD5K[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

}  // namespace

// ---------------------------------------------------------------------------------------------
// MD4 line
// ---------------------------------------------------------------------------------------------

THashBaseMD4::~THashBaseMD4() { WipeBuffer(FDigest, sizeof(FDigest)); }

// The length field is 8 bytes, so CheckCounter64 raises at 2^64 bits or more. The length is stored
// little-endian, and the pad byte is 0x80 unless one was set. With a 64-byte block, 55 buffered
// bytes leave room for the length after the pad byte, while 56 make PadAndFinish compress an extra
// block.
void THashBaseMD4::FinishState() {
  CheckCounter64();
  std::uint64_t Bits = (static_cast<std::uint64_t>(FCount[1]) << 32) | FCount[0];
  PadAndFinish(UsePaddingByte(0x80), 8, [&](std::uint8_t* P) { StoreLE64(P, Bits); });
}

namespace {

// These are shared initial words. MD4, MD5 and RIPEMD-128 copy the first four; SHA-0/1 and
// RIPEMD-160 copy all five. RIPEMD-256/320 repeat them as the first half of their longer tables.
constexpr std::uint32_t MD4Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// Copies the 16 little-endian message words of a 64-byte block into X.
inline void LoadWordsLE(const std::uint8_t* P, std::uint32_t* X) {
  for (int I = 0; I < 16; ++I) X[I] = LoadLE32(P + 4 * I);
}

}  // namespace

void THash_MD4::InitState() { std::memcpy(FDigest, MD4Init, 16); }
void THash_MD4::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

// Keeps the four state words in locals for all Count blocks and stores them once at the end.
// Message words are loaded from the block on each use instead of being copied out first.
void THash_MD4::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  std::uint32_t A = FDigest[0], B = FDigest[1], C = FDigest[2], D = FDigest[3];
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    const std::uint8_t* XP = Blocks;
    std::uint32_t AA = A, BB = B, CC = C, DD = D;
#define X(k) LoadLE32(XP + 4 * (k))
// The steps form one chain through b, the word computed last; everything else is summed while b
// is still on its way. Maj(b, c, d) = (c & d) + (b & (c ^ d)) (the two terms share no bit) and
// b ^ (c ^ d) each leave b two instructions before the rotation, not three.
#define MD4_F(a, b, c, d, k, s) a = RotL32(a + X(k) + (d ^ (b & (c ^ d))), s)
#define MD4_G(a, b, c, d, k, s) a = RotL32(a + X(k) + 0x5A827999u + (c & d) + (b & (c ^ d)), s)
#define MD4_H(a, b, c, d, k, s) a = RotL32(a + X(k) + 0x6ED9EBA1u + (b ^ (c ^ d)), s)
#pragma GCC unroll 4
    // Round 1 takes the words in order 0..15 with shifts 3, 7, 11 and 19.
    for (int I = 0; I < 16; I += 4) {
      MD4_F(A, B, C, D, I, 3);
      MD4_F(D, A, B, C, I + 1, 7);
      MD4_F(C, D, A, B, I + 2, 11);
      MD4_F(B, C, D, A, I + 3, 19);
    }
#pragma GCC unroll 4
    // Round 2 takes the words by columns, 0, 4, 8, 12, then 1, 5, 9, 13 and so on, with shifts 3,
    // 5, 9 and 13.
    for (int I = 0; I < 4; ++I) {
      MD4_G(A, B, C, D, I, 3);
      MD4_G(D, A, B, C, I + 4, 5);
      MD4_G(C, D, A, B, I + 8, 9);
      MD4_G(B, C, D, A, I + 12, 13);
    }
    // H3 gives round 3 its bit-reversed order: J = 0, 2, 1, 3 with offsets 0, 8, 4, 12 give 0, 8,
    // 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15.
    static constexpr int H3[4] = {0, 2, 1, 3};
#pragma GCC unroll 4
    for (int I = 0; I < 4; ++I) {
      int J = H3[I];
      MD4_H(A, B, C, D, J, 3);
      MD4_H(D, A, B, C, J + 8, 9);
      MD4_H(C, D, A, B, J + 4, 11);
      MD4_H(B, C, D, A, J + 12, 15);
    }
#undef MD4_F
#undef MD4_G
#undef MD4_H
#undef X
    // Feed-forward: each block's result is added to the state it started from.
    A += AA;
    B += BB;
    C += CC;
    D += DD;
  }
  FDigest[0] = A;
  FDigest[1] = B;
  FDigest[2] = C;
  FDigest[3] = D;
}

// MD5 starts from the same four words as MD4.
void THash_MD5::InitState() { std::memcpy(FDigest, MD4Init, 16); }
void THash_MD5::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

// Uses the same local-state loop as MD4, with four rounds of 16 steps. Step t uses constant
// MD5K[t]. The message word index is t in round 1, (5t + 1) mod 16 in round 2, (3t + 5) mod 16 in
// round 3 and 7t mod 16 in round 4.
void THash_MD5::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  std::uint32_t A = FDigest[0], B = FDigest[1], C = FDigest[2], D = FDigest[3];
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    const std::uint8_t* XP = Blocks;
    std::uint32_t AA = A, BB = B, CC = C, DD = D;
// Unlike MD4, b is added after the rotation.
#define MD5_STEP(f, a, b, c, d, k, t, s) a = b + RotL32(a + LoadLE32(XP + 4 * (k)) + MD5K[t] + f(b, c, d), s)
#define MD5_F(b, c, d) (d ^ (b & (c ^ d)))
// b & d and c & ~d share no bit, so their sum equals their OR.
#define MD5_G(b, c, d) ((b & d) + (c & ~d))
#define MD5_H(b, c, d) (b ^ c ^ d)
#define MD5_I(b, c, d) (c ^ (b | ~d))
#pragma GCC unroll 4
    for (int I = 0; I < 16; I += 4) {
      MD5_STEP(MD5_F, A, B, C, D, I, I, 7);
      MD5_STEP(MD5_F, D, A, B, C, I + 1, I + 1, 12);
      MD5_STEP(MD5_F, C, D, A, B, I + 2, I + 2, 17);
      MD5_STEP(MD5_F, B, C, D, A, I + 3, I + 3, 22);
    }
#pragma GCC unroll 4
    for (int I = 16; I < 32; I += 4) {
      // Example: at t = 16 the four indices are 81, 86, 91 and 96 mod 16, that is 1, 6, 11 and 0.
      MD5_STEP(MD5_G, A, B, C, D, (5 * I + 1) & 15, I, 5);
      MD5_STEP(MD5_G, D, A, B, C, (5 * I + 6) & 15, I + 1, 9);
      MD5_STEP(MD5_G, C, D, A, B, (5 * I + 11) & 15, I + 2, 14);
      MD5_STEP(MD5_G, B, C, D, A, (5 * I + 16) & 15, I + 3, 20);
    }
#pragma GCC unroll 4
    for (int I = 32; I < 48; I += 4) {
      MD5_STEP(MD5_H, A, B, C, D, (3 * I + 5) & 15, I, 4);
      MD5_STEP(MD5_H, D, A, B, C, (3 * I + 8) & 15, I + 1, 11);
      MD5_STEP(MD5_H, C, D, A, B, (3 * I + 11) & 15, I + 2, 16);
      MD5_STEP(MD5_H, B, C, D, A, (3 * I + 14) & 15, I + 3, 23);
    }
#pragma GCC unroll 4
    for (int I = 48; I < 64; I += 4) {
      MD5_STEP(MD5_I, A, B, C, D, (7 * I) & 15, I, 6);
      MD5_STEP(MD5_I, D, A, B, C, (7 * I + 7) & 15, I + 1, 10);
      MD5_STEP(MD5_I, C, D, A, B, (7 * I + 14) & 15, I + 2, 15);
      MD5_STEP(MD5_I, B, C, D, A, (7 * I + 21) & 15, I + 3, 21);
    }
#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
    A += AA;
    B += BB;
    C += CC;
    D += DD;
  }
  FDigest[0] = A;
  FDigest[1] = B;
  FDigest[2] = C;
  FDigest[3] = D;
}

// ---------------------------------------------------------------------------------------------
// RIPEMD
// ---------------------------------------------------------------------------------------------

namespace {

// RL and RR give the message word for each of the 80 steps of the left and right lines;
// RIPEMD-128/256 use only the first 64.
constexpr std::uint8_t RL[80] = {0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                                 10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                                 2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                                 14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr std::uint8_t RR[80] = {5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
                                 0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
                                 11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
                                 9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
// SL and SR hold the left and right rotation amounts per step, indexed like RL and RR.
constexpr std::uint8_t SL[80] = {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                                 11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                                 14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                                 8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t SR[80] = {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                                 12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                                 12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                                 12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// These are the left-line constants by round; the 4-round forms use the first four.
constexpr std::uint32_t KL[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
// These are the right-line constants for the 5-round and 4-round forms; in each the last round
// adds 0, as the first left round does.
constexpr std::uint32_t KR160[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};
constexpr std::uint32_t KR128[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// X is the word computed last, so the forms keep the operations that wait on it few: in the third
// the two terms share no bit, so they may be added, and only X & Z waits on X.
inline std::uint32_t RF(int J, std::uint32_t X, std::uint32_t Y, std::uint32_t Z) {
  // J picks the Boolean function by round. The left line runs them in order 0, 1, 2 and so on, and
  // the right line in reverse, so round R of the right line uses RF(3 - R) in the 4-round form and
  // RF(4 - R) in the 5-round form.
  switch (J) {
    case 0: return X ^ (Y ^ Z);
    case 1: return (X & Y) | (~X & Z);
    case 2: return (X | ~Y) ^ Z;
    case 3: return (Y & ~Z) + (X & Z);  // (X & Z) | (Y & ~Z)
    default: return X ^ (Y | ~Z);
  }
}

// One 4-round (128/256) or 5-round (160/320) line step.
#define RMD4_STEP(F, a, b, c, d, x, k, s) a = RotL32(a + F + x + k, s)
#define RMD5_STEP(F, a, b, c, d, e, x, k, s) \
  do {                                       \
    a = RotL32(a + F + x + k, s) + e;        \
    c = RotL32(c, 10);                       \
  } while (0)

}  // namespace

// RIPEMD-128 starts from MD4's first four words and RIPEMD-160 from all five; the wide forms add a
// second set for the right line.
void THash_RipeMD128::InitState() { std::memcpy(FDigest, MD4Init, 16); }
// The second four words seed the right line, which in this form keeps its own half of the state.
void THash_RipeMD256::InitState() {
  static constexpr std::uint32_t IV[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                          0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};
  std::memcpy(FDigest, IV, 32);
}
void THash_RipeMD160::InitState() { std::memcpy(FDigest, MD4Init, 20); }
void THash_RipeMD320::InitState() {
  static constexpr std::uint32_t IV[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                           0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};
  std::memcpy(FDigest, IV, 40);
}

namespace {

// The two 4-round lines of RIPEMD-128/256; Swap makes it RIPEMD-256 (exchanges after each round).
template <bool Wide>
void RipeMD4Lines(std::uint32_t* H, const std::uint8_t* Block) {
  // The block is copied into X once, since each line reads it in its own order through RL and RR.
  // Without Wide, both lines start from the same four words.
  std::uint32_t X[16];
  LoadWordsLE(Block, X);
  std::uint32_t A = H[0], B = H[1], C = H[2], D = H[3];
  std::uint32_t A2 = Wide ? H[4] : H[0], B2 = Wide ? H[5] : H[1], C2 = Wide ? H[6] : H[2], D2 = Wide ? H[7] : H[3];
#pragma GCC unroll 4
  for (int R = 0; R < 4; ++R) {
#pragma GCC unroll 16
    // Each step computes a new word into B and moves the others along: A from D, D from C and C
    // from B. The right line does the same with its own function, word order and constant.
    for (int I = 0; I < 16; ++I) {
      int J = 16 * R + I;
      std::uint32_t T = RotL32(A + RF(R, B, C, D) + X[RL[J]] + KL[R], SL[J]);
      A = D;
      D = C;
      C = B;
      B = T;
      T = RotL32(A2 + RF(3 - R, B2, C2, D2) + X[RR[J]] + KR128[R], SR[J]);
      A2 = D2;
      D2 = C2;
      C2 = B2;
      B2 = T;
    }
    // With Wide, one register changes places between the lines after each round: A after round 0,
    // then B, C and D.
    if (Wide) {
      std::uint32_t T;
      switch (R) {
        case 0:
          T = A;
          A = A2;
          A2 = T;
          break;
        case 1:
          T = B;
          B = B2;
          B2 = T;
          break;
        case 2:
          T = C;
          C = C2;
          C2 = T;
          break;
        default:
          T = D;
          D = D2;
          D2 = T;
          break;
      }
    }
  }
  // Wide adds each line to its own half. Otherwise both lines fold into one four-word result,
  // where each new word is the next old word plus one left and one right register. T holds the new
  // H[0] because H[1] is overwritten first and old H[0] is still needed for H[3].
  if (Wide) {
    H[0] += A;
    H[1] += B;
    H[2] += C;
    H[3] += D;
    H[4] += A2;
    H[5] += B2;
    H[6] += C2;
    H[7] += D2;
  } else {
    std::uint32_t T = H[1] + C + D2;
    H[1] = H[2] + D + A2;
    H[2] = H[3] + A + B2;
    H[3] = H[0] + B + C2;
    H[0] = T;
  }
}

// The 5-round form adds E after the rotation and rotates C by 10 bits as it moves into D; Wide
// reads the right line's start from H[5..9].
template <bool Wide>
void RipeMD5Lines(std::uint32_t* H, const std::uint8_t* Block) {
  std::uint32_t X[16];
  LoadWordsLE(Block, X);
  std::uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
  std::uint32_t A2 = Wide ? H[5] : H[0], B2 = Wide ? H[6] : H[1], C2 = Wide ? H[7] : H[2], D2 = Wide ? H[8] : H[3],
                E2 = Wide ? H[9] : H[4];
#pragma GCC unroll 5
  for (int R = 0; R < 5; ++R) {
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I) {
      int J = 16 * R + I;
      std::uint32_t T = RotL32(A + RF(R, B, C, D) + X[RL[J]] + KL[R], SL[J]) + E;
      A = E;
      E = D;
      D = RotL32(C, 10);
      C = B;
      B = T;
      T = RotL32(A2 + RF(4 - R, B2, C2, D2) + X[RR[J]] + KR160[R], SR[J]) + E2;
      A2 = E2;
      E2 = D2;
      D2 = RotL32(C2, 10);
      C2 = B2;
      B2 = T;
    }
    // The Wide exchange order is B, D, A, C, E after rounds 0 to 4.
    if (Wide) {
      std::uint32_t T;
      switch (R) {
        case 0:
          T = B;
          B = B2;
          B2 = T;
          break;
        case 1:
          T = D;
          D = D2;
          D2 = T;
          break;
        case 2:
          T = A;
          A = A2;
          A2 = T;
          break;
        case 3:
          T = C;
          C = C2;
          C2 = T;
          break;
        default:
          T = E;
          E = E2;
          E2 = T;
          break;
      }
    }
  }
  // Folds as in the 4-round form: new H[0] = old H[1] + C + D2, and so on down to new H[4] = old
  // H[0] + B + C2.
  if (Wide) {
    H[0] += A;
    H[1] += B;
    H[2] += C;
    H[3] += D;
    H[4] += E;
    H[5] += A2;
    H[6] += B2;
    H[7] += C2;
    H[8] += D2;
    H[9] += E2;
  } else {
    std::uint32_t T = H[1] + C + D2;
    H[1] = H[2] + D + E2;
    H[2] = H[3] + E + A2;
    H[3] = H[4] + A + B2;
    H[4] = H[0] + B + C2;
    H[0] = T;
  }
}

}  // namespace

// Each call compresses one block with the matching line count and width.
void THash_RipeMD128::TransformBlock(const std::uint8_t* Block) { RipeMD4Lines<false>(FDigest, Block); }
void THash_RipeMD256::TransformBlock(const std::uint8_t* Block) { RipeMD4Lines<true>(FDigest, Block); }
void THash_RipeMD160::TransformBlock(const std::uint8_t* Block) { RipeMD5Lines<false>(FDigest, Block); }
void THash_RipeMD320::TransformBlock(const std::uint8_t* Block) { RipeMD5Lines<true>(FDigest, Block); }

// ---------------------------------------------------------------------------------------------
// SHA-0, SHA-1, SHA-256
// ---------------------------------------------------------------------------------------------

THash_SHA1::THash_SHA1() { FRotateSchedule = true; }

// The routine is picked once per message. SHA1Routine() may choose an extension routine only when
// FRotateSchedule is set, which THash_SHA1's constructor does. Otherwise FRoutine stays 0, because
// those routines take no rotate flag and the portable one must compute the unrotated schedule.
void THash_SHA0::InitState() {
  std::memcpy(FDigest, MD4Init, 20);
  FRoutine = FRotateSchedule ? SHA1Routine() : 0;
}

void THash_SHA0::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

// 2 runs the SHA extensions with the AVX-512 schedule, 1 runs the SHA extensions alone, and any
// other value runs the portable loop, which also gets the rotate flag.
void THash_SHA0::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  if (FRoutine == 2)
    dec_accel::SHA1Blocks_SHANI_AVX512(FDigest, Blocks, Count);
  else if (FRoutine == 1)
    dec_accel::SHA1Blocks_SHANI(FDigest, Blocks, Count);
  else
    dec_accel::SHA1Blocks_Portable(FDigest, Blocks, Count, FRotateSchedule);
}

// Appends the 64-bit bit length big-endian after the pad byte, then byte-swaps each of the
// DigestSize() / 4 state words in place, in the form Digest() returns as bytes.
void THash_SHA0::FinishState() {
  CheckCounter64();
  std::uint64_t Bits = (static_cast<std::uint64_t>(FCount[1]) << 32) | FCount[0];
  PadAndFinish(UsePaddingByte(0x80), 8, [&](std::uint8_t* P) { StoreBE64(P, Bits); });
  SwapUInt32Buffer(FDigest, FDigest, DigestSize() / 4);
}

// Loads the eight initial words and decides per message whether the SHA extensions are used.
void THash_SHA256::InitState() {
  std::memcpy(FDigest, SHA256IV, 32);
  FUseExtensions = UseSHAExtensions();
}

// Picks the SHA-extension routine or the portable loop from the flag set in InitState.
void THash_SHA256::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  if (FUseExtensions)
    dec_accel::SHA256Blocks_SHANI(FDigest, Blocks, Count);
  else
    dec_accel::SHA256Blocks_Portable(FDigest, Blocks, Count);
}

namespace dec_accel {

// H is loaded into locals once and written back after all Count blocks. The schedule is a 16-word
// ring in which W[I & 15] is overwritten by W[I] once read. Example: at I = 16 the expansion XORs
// slots 13, 8, 2 and 0 and stores the result into slot 0.
void SHA1Blocks_Portable(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count, bool Rotate) {
  std::uint32_t A0 = H[0], B0 = H[1], C0 = H[2], D0 = H[3], E0 = H[4];
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    std::uint32_t W[16];
    for (int I = 0; I < 16; ++I) W[I] = LoadBE32(Blocks + 4 * I);
    std::uint32_t A = A0, B = B0, C = C0, D = D0, E = E0;
#pragma GCC unroll 80
    for (int I = 0; I < 80; ++I) {
      std::uint32_t X;
      if (I < 16) {
        X = W[I];
      } else {
        X = W[(I - 3) & 15] ^ W[(I - 8) & 15] ^ W[(I - 14) & 15] ^ W[I & 15];
        // With Rotate set this is SHA-1; with it clear this is SHA-0, whose schedule has no
        // rotation.
        if (Rotate) X = RotL32(X, 1);
        W[I & 15] = X;
      }
      std::uint32_t F, K;
      if (I < 20) {
        // Choose written as d ^ (b & (c ^ d)): where a bit of b is 1 it gives c, otherwise d.
        F = D ^ (B & (C ^ D));
        K = 0x5A827999;
      } else if (I < 40) {
        F = B ^ C ^ D;
        K = 0x6ED9EBA1;
      } else if (I < 60) {
        // Majority: a bit is set when at least two of b, c and d have it.
        F = (B & C) | (D & (B | C));
        K = 0x8F1BBCDC;
      } else {
        F = B ^ C ^ D;
        K = 0xCA62C1D6;
      }
      // The new word enters at A, and C gets B rotated left by 30.
      std::uint32_t T = RotL32(A, 5) + F + E + K + X;
      E = D;
      D = C;
      C = RotL32(B, 30);
      B = A;
      A = T;
    }
    A0 += A;
    B0 += B;
    C0 += C;
    D0 += D;
    E0 += E;
  }
  H[0] = A0;
  H[1] = B0;
  H[2] = C0;
  H[3] = D0;
  H[4] = E0;
}

// Has the same shape as the SHA-1 loop, with locals across blocks and a 16-word schedule ring.
// Example: at I = 16 the new word is W[0] + sigma0(W[1]) + W[9] + sigma1(W[14]), stored back into
// slot 0.
void SHA256Blocks_Portable(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  std::uint32_t S0 = H[0], S1 = H[1], S2 = H[2], S3 = H[3], S4 = H[4], S5 = H[5], S6 = H[6], S7 = H[7];
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    std::uint32_t W[16];
    for (int I = 0; I < 16; ++I) W[I] = LoadBE32(Blocks + 4 * I);
    std::uint32_t A = S0, B = S1, C = S2, D = S3, E = S4, F = S5, G = S6, Hh = S7;
#pragma GCC unroll 64
    for (int I = 0; I < 64; ++I) {
      std::uint32_t X;
      if (I < 16) {
        X = W[I];
      } else {
        std::uint32_t W15 = W[(I - 15) & 15], W2 = W[(I - 2) & 15];
        X = W[I & 15] + (RotR32(W15, 7) ^ RotR32(W15, 18) ^ (W15 >> 3)) + W[(I - 7) & 15] +
            (RotR32(W2, 17) ^ RotR32(W2, 19) ^ (W2 >> 10));
        W[I & 15] = X;
      }
      // T1 adds the big Sigma1 of E, the choose of E, F and G, the round constant and the schedule
      // word to Hh. T2 is the big Sigma0 of A plus the majority of A, B and C. E then takes D + T1
      // and A takes T1 + T2.
      std::uint32_t T1 = Hh + (RotR32(E, 6) ^ RotR32(E, 11) ^ RotR32(E, 25)) + (G ^ (E & (F ^ G))) + SHA256K[I] + X;
      std::uint32_t T2 = (RotR32(A, 2) ^ RotR32(A, 13) ^ RotR32(A, 22)) + ((A & B) | (C & (A | B)));
      Hh = G;
      G = F;
      F = E;
      E = D + T1;
      D = C;
      C = B;
      B = A;
      A = T1 + T2;
    }
    S0 += A;
    S1 += B;
    S2 += C;
    S3 += D;
    S4 += E;
    S5 += F;
    S6 += G;
    S7 += Hh;
  }
  H[0] = S0;
  H[1] = S1;
  H[2] = S2;
  H[3] = S3;
  H[4] = S4;
  H[5] = S5;
  H[6] = S6;
  H[7] = S7;
}

}  // namespace dec_accel

// ---------------------------------------------------------------------------------------------
// SHA-384, SHA-512
// ---------------------------------------------------------------------------------------------

THash_SHA384::~THash_SHA384() { WipeBuffer(FDigest, sizeof(FDigest)); }

// SHA-384 and SHA-512 differ only in their 64-byte initial tables here; both choose the
// compression routine afresh per message.
void THash_SHA384::InitState() {
  std::memcpy(FDigest, SHA384IV, 64);
  FRoutine = SHA512Routine();
}
void THash_SHA512::InitState() {
  std::memcpy(FDigest, SHA512IV, 64);
  FRoutine = SHA512Routine();
}

void THash_SHA384::TransformBlock(const std::uint8_t* Block) { TransformBlocks(Block, 1); }

// 2 runs the AVX-512 schedule, 1 the AVX2 one, and any other value the portable loop.
void THash_SHA384::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  switch (FRoutine) {
    case 2: dec_accel::SHA512Blocks_AVX512(FDigest, Blocks, Count); break;
    case 1: dec_accel::SHA512Blocks_AVX2(FDigest, Blocks, Count); break;
    default: dec_accel::SHA512Blocks_Portable(FDigest, Blocks, Count); break;
  }
}

// The length field is 16 bytes: Hi, from counter words 2 and 3, goes first, then Lo, both
// big-endian. With a 128-byte block, 111 buffered bytes still fit the length after the pad byte,
// while 112 push it into an extra block.
void THash_SHA384::FinishState() {
  std::uint64_t Lo = (static_cast<std::uint64_t>(FCount[1]) << 32) | FCount[0];
  std::uint64_t Hi = (static_cast<std::uint64_t>(FCount[3]) << 32) | FCount[2];
  PadAndFinish(UsePaddingByte(0x80), 16, [&](std::uint8_t* P) {
    StoreBE64(P, Hi);
    StoreBE64(P + 8, Lo);
  });
  // All eight 64-bit state words are byte-swapped in place before Digest() hands them out.
  SwapUInt64Buffer(FDigest, FDigest, 8);
}
