// Instruction-set forms of the SHA-1, SHA-256, SHA-384/512, Whirlpool and CRC-32 inner loops, and
// the portable SHA-384/512 loop they share their rounds with. Each function carries its own target
// attribute, so the rest of the program is built for the baseline processor and these run only
// after cpuid said they can (DECCPU.h).
#include "hashing/DECHashAccel.h"

#include <cstring>
#include <memory>
#include <utility>

#include "hashing/DECHashTables.h"
#include "hashing/DECUtil.h"

#if defined(__i386__) || defined(__x86_64__)
// GCC 12 reports its own AVX-512 intrinsics (their undefined-value placeholders) as maybe
// uninitialized once they are inlined here; the warning is about the compiler's headers.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
// Marks x86 builds, where the intrinsic forms below are compiled; every other build takes the
// #else branch, which sends the SHA and CRC entry points to the portable or table code.
#define DEC_X86 1
#endif

namespace dec_accel {

// SHA-512 rounds over WK[0..79] (message word plus round constant). Maj(a, b, c) is computed as
// ((a ^ b) & (b ^ c)) ^ b, and a ^ b of one round is b ^ c of the next.
#define DEC_SHA512_ROUND(a, b, c, d, e, f, g, h, i, X, Y)                                        \
  {                                                                                              \
    h += WK[i] + (g ^ (e & (f ^ g))) + (RotR64(e, 14) ^ RotR64(e, 18) ^ RotR64(e, 41));         \
    d += h;                                                                                      \
    X = a ^ b;                                                                                   \
    h += (RotR64(a, 28) ^ RotR64(a, 34) ^ RotR64(a, 39)) + ((X & Y) ^ b);                        \
  }
// Runs the 80 rounds on copies of S0..S7 and adds them back. The eight variables are never moved:
// each round names them one place further on, so after eight rounds the names are back in place,
// which is why the loop steps by 8. Y is seeded with S1 ^ S2, the b ^ c that round 0 needs.
#define DEC_SHA512_ROUNDS                                                                        \
  {                                                                                              \
    std::uint64_t a = S0, b = S1, c = S2, d = S3, e = S4, f = S5, g = S6, h = S7, X, Y = S1 ^ S2; \
    _Pragma("GCC unroll 10") for (int I = 0; I < 80; I += 8) {                                   \
      DEC_SHA512_ROUND(a, b, c, d, e, f, g, h, I, X, Y)                                          \
      DEC_SHA512_ROUND(h, a, b, c, d, e, f, g, I + 1, Y, X)                                      \
      DEC_SHA512_ROUND(g, h, a, b, c, d, e, f, I + 2, X, Y)                                      \
      DEC_SHA512_ROUND(f, g, h, a, b, c, d, e, I + 3, Y, X)                                      \
      DEC_SHA512_ROUND(e, f, g, h, a, b, c, d, I + 4, X, Y)                                      \
      DEC_SHA512_ROUND(d, e, f, g, h, a, b, c, I + 5, Y, X)                                      \
      DEC_SHA512_ROUND(c, d, e, f, g, h, a, b, I + 6, X, Y)                                      \
      DEC_SHA512_ROUND(b, c, d, e, f, g, h, a, I + 7, Y, X)                                      \
    }                                                                                            \
    S0 += a; S1 += b; S2 += c; S3 += d; S4 += e; S5 += f; S6 += g; S7 += h;                      \
  }
// Needs H, Blocks and Count in scope. Each 128-byte block is read as 16 big-endian words and
// expanded to 80. The round constant is added ahead into WK, so the rounds read one array. The
// chaining value stays in locals across all blocks and is written to H once; with Count 0, H is
// left as it was.
#define DEC_SHA512_SCALAR_BODY                                                                   \
  std::uint64_t S0 = H[0], S1 = H[1], S2 = H[2], S3 = H[3], S4 = H[4], S5 = H[5], S6 = H[6], S7 = H[7]; \
  for (std::size_t N = 0; N < Count; ++N, Blocks += 128) {                                       \
    std::uint64_t W[80], WK[80];                                                                 \
    for (int I = 0; I < 16; ++I) W[I] = LoadBE64(Blocks + 8 * I);                                \
    _Pragma("GCC unroll 64") for (int I = 16; I < 80; ++I) {                                     \
      std::uint64_t W15 = W[I - 15], W2 = W[I - 2];                                              \
      W[I] = W[I - 16] + (RotR64(W15, 1) ^ RotR64(W15, 8) ^ (W15 >> 7)) + W[I - 7] +             \
             (RotR64(W2, 19) ^ RotR64(W2, 61) ^ (W2 >> 6));                                      \
    }                                                                                            \
    for (int I = 0; I < 80; ++I) WK[I] = W[I] + dec_tables::SHA512K[I];                          \
    DEC_SHA512_ROUNDS                                                                            \
  }                                                                                              \
  H[0] = S0; H[1] = S1; H[2] = S2; H[3] = S3; H[4] = S4; H[5] = S5; H[6] = S6; H[7] = S7;

// Baseline SHA-384/512 compression of Count consecutive 128-byte blocks into the eight-word state
// H.
void SHA512Blocks_Portable(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  DEC_SHA512_SCALAR_BODY
}

#ifdef DEC_X86

// Target attributes for the SHA-NI functions and for the carry-less multiply CRC; only functions
// marked with them may use those instructions.
#define DEC_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))
#define DEC_TARGET_CLMUL __attribute__((target("pclmul,sse4.1")))

namespace {

// Four SHA-1 rounds per group, so groups 0..19 make the 80 rounds. F = G / 5 picks the round
// function: groups 0-4 use 0, 5-9 use 1, and so on. M is a ring of four message vectors; M[G & 3]
// holds words 4G..4G+3 when group G runs.
template <int G>
DEC_TARGET_SHA inline void SHA1Group(__m128i (&M)[4], __m128i& ABCD, __m128i& E0, __m128i& E1) {
  constexpr int F = G / 5;
  __m128i& Cur = M[G & 3];
  // Group 0 has no earlier state for sha1nexte to derive E from, so the message is added straight
  // onto E0, which holds H[4] in its top lane.
  if constexpr (G == 0) {
    E0 = _mm_add_epi32(E0, Cur);
    E1 = ABCD;
    ABCD = _mm_sha1rnds4_epu32(ABCD, E0, 0);
  } else if constexpr (G & 1) {
    E1 = _mm_sha1nexte_epu32(E1, Cur);
    E0 = ABCD;
    // sha1msg2 finishes the vector that group G + 1 will use; past G = 18 there is no later group
    // to feed.
    if constexpr (G >= 3 && G <= 18) M[(G + 1) & 3] = _mm_sha1msg2_epu32(M[(G + 1) & 3], Cur);
    ABCD = _mm_sha1rnds4_epu32(ABCD, E1, F);
  } else {
    E0 = _mm_sha1nexte_epu32(E0, Cur);
    E1 = ABCD;
    if constexpr (G >= 3 && G <= 18) M[(G + 1) & 3] = _mm_sha1msg2_epu32(M[(G + 1) & 3], Cur);
    ABCD = _mm_sha1rnds4_epu32(ABCD, E0, F);
  }
  // sha1msg1 and then the xor start the vectors for later groups; each update lands in a ring slot
  // whose old words are already used. The bounds stop once the result would only serve groups past
  // 19.
  if constexpr (G >= 1 && G <= 16) M[(G - 1) & 3] = _mm_sha1msg1_epu32(M[(G - 1) & 3], Cur);
  if constexpr (G >= 2 && G <= 17) M[(G - 2) & 3] = _mm_xor_si128(M[(G - 2) & 3], Cur);
}

template <int... G>
DEC_TARGET_SHA inline void SHA1Groups(std::integer_sequence<int, G...>, __m128i (&M)[4], __m128i& ABCD,
                                      __m128i& E0, __m128i& E1) {
  (SHA1Group<G>(M, ABCD, E0, E1), ...);
}

// Four SHA-256 rounds per group, done as two sha256rnds2 steps, so 16 groups make 64 rounds. Msg
// is the four message words plus constants SHA256K[4G..4G+3].
template <int G>
DEC_TARGET_SHA inline void SHA256Group(__m128i (&M)[4], __m128i& S0, __m128i& S1) {
  __m128i& Cur = M[G & 3];
  __m128i Msg = _mm_add_epi32(Cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dec_tables::SHA256K + 4 * G)));
  S1 = _mm_sha256rnds2_epu32(S1, S0, Msg);
  // Groups 3..14 complete the vector of group G + 1. The alignr adds the W[t-7] term, which the
  // message instructions leave out. This fills groups 4..15; groups 0..3 are loaded straight from
  // the block.
  if constexpr (G >= 3 && G <= 14) {
    __m128i& Next = M[(G + 1) & 3];
    Next = _mm_add_epi32(Next, _mm_alignr_epi8(Cur, M[(G - 1) & 3], 4));
    Next = _mm_sha256msg2_epu32(Next, Cur);
  }
  // Shuffle 0x0E brings words 2 and 3 into the low lanes for the second pair of rounds.
  Msg = _mm_shuffle_epi32(Msg, 0x0E);
  S0 = _mm_sha256rnds2_epu32(S0, S1, Msg);
  // sha256msg1 begins the vector that slot (G - 1) & 3 will hold four groups later; at G = 12 that
  // is group 15, the last.
  if constexpr (G >= 1 && G <= 12) M[(G - 1) & 3] = _mm_sha256msg1_epu32(M[(G - 1) & 3], Cur);
}

template <int... G>
DEC_TARGET_SHA inline void SHA256Groups(std::integer_sequence<int, G...>, __m128i (&M)[4], __m128i& S0, __m128i& S1) {
  (SHA256Group<G>(M, S0, S1), ...);
}

}  // namespace

// The mask reverses all 16 bytes of each load, which turns the big-endian words to host order and
// reverses their order in one step. The 0x1B shuffle reverses H[0..3] the same way, so A sits in
// the top lane.
DEC_TARGET_SHA void SHA1Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  const __m128i Mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i ABCD = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H)), 0x1B);
  __m128i E0 = _mm_set_epi32(static_cast<int>(H[4]), 0, 0, 0);
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    __m128i SaveABCD = ABCD, SaveE0 = E0, E1;
    __m128i M[4];
    for (int I = 0; I < 4; ++I)
      M[I] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Blocks + 16 * I)), Mask);
    SHA1Groups(std::make_integer_sequence<int, 20>(), M, ABCD, E0, E1);
    // sha1nexte forms the final E from the state in E0 and adds the saved E in one step; ABCD adds
    // plainly.
    E0 = _mm_sha1nexte_epu32(E0, SaveE0);
    ABCD = _mm_add_epi32(ABCD, SaveABCD);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), _mm_shuffle_epi32(ABCD, 0x1B));
  // E sits in lane 3, where it was placed on entry.
  H[4] = static_cast<std::uint32_t>(_mm_extract_epi32(E0, 3));
}

// The mask reverses the bytes within each 32-bit word, turning message words to host order without
// moving them. The state is packed as ABEF and CDGH for the rounds instruction.
DEC_TARGET_SHA void SHA256Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  const __m128i Mask = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
  __m128i Tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H)), 0xB1);     // CDAB
  __m128i S1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H + 4)), 0x1B);  // EFGH
  __m128i S0 = _mm_alignr_epi8(Tmp, S1, 8);                                                        // ABEF
  S1 = _mm_blend_epi16(S1, Tmp, 0xF0);                                                             // CDGH
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    __m128i Save0 = S0, Save1 = S1;
    __m128i M[4];
    for (int I = 0; I < 4; ++I)
      M[I] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Blocks + 16 * I)), Mask);
    SHA256Groups(std::make_integer_sequence<int, 16>(), M, S0, S1);
    S0 = _mm_add_epi32(S0, Save0);
    S1 = _mm_add_epi32(S1, Save1);
  }
  // Undoes the ABEF/CDGH packing so that H gets A..H back in order.
  Tmp = _mm_shuffle_epi32(S0, 0x1B);             // FEBA
  S1 = _mm_shuffle_epi32(S1, 0xB1);              // DCHG
  S0 = _mm_blend_epi16(Tmp, S1, 0xF0);           // DCBA
  S1 = _mm_alignr_epi8(S1, Tmp, 8);              // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), S0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H + 4), S1);
}

namespace {

// Unaligned 16-byte load, compiled for the CLMUL target so it can inline into the CRC loop.
DEC_TARGET_CLMUL inline __m128i LoadU(const std::uint8_t* P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

// X folded forward by the distance whose constants K holds, plus Next.
DEC_TARGET_CLMUL inline __m128i Fold(__m128i X, __m128i K, __m128i Next) {
  // Immediate 0x00 multiplies the two low halves of X and K and 0x11 the two high halves; the
  // products are xored together and with Next.
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11)), Next);
}

}  // namespace

// The same body as the portable form, compiled with BMI2 allowed; the target attribute is the only
// difference.
__attribute__((target("bmi2"))) void SHA512Blocks_BMI2(std::uint64_t* H, const std::uint8_t* Blocks,
                                                      std::size_t Count) {
  DEC_SHA512_SCALAR_BODY
}

// The message schedule two words at a time with AVX-512 VL rotations, computed for the next block
// in between the rounds of the current one, so that the vector and the scalar units work together.
#define DEC_TARGET_SHA512 __attribute__((target("avx512f,avx512vl,bmi2,ssse3")))

namespace {

// Message words 2I and 2I + 1 of Block (W holds the earlier pairs), plus their round constants.
template <int I>
DEC_TARGET_SHA512 inline void SHA512SchedulePair(__m128i (&W)[40], std::uint64_t* WK, const std::uint8_t* Block,
                                                 __m128i Swap) {
  // Pairs 0..7, the 16 words of the block itself, are loaded with each 8-byte half byte-reversed.
  if constexpr (I < 8) {
    W[I] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * I)), Swap);
  } else {
    __m128i W15 = _mm_alignr_epi8(W[I - 7], W[I - 8], 8);  // W[t-15], W[t-14]
    __m128i W7 = _mm_alignr_epi8(W[I - 3], W[I - 4], 8);   // W[t-7], W[t-6]
    // Immediate 0x96 is a three-way xor, so each sigma takes one instruction. Sigma1 uses W[I -
    // 1], that is words t-2 and t-1, the inputs each lane needs.
    __m128i Sigma0 = _mm_ternarylogic_epi64(_mm_ror_epi64(W15, 1), _mm_ror_epi64(W15, 8), _mm_srli_epi64(W15, 7), 0x96);
    __m128i Sigma1 = _mm_ternarylogic_epi64(_mm_ror_epi64(W[I - 1], 19), _mm_ror_epi64(W[I - 1], 61),
                                            _mm_srli_epi64(W[I - 1], 6), 0x96);
    W[I] = _mm_add_epi64(_mm_add_epi64(W[I - 8], Sigma0), _mm_add_epi64(W7, Sigma1));
  }
  // Aligned store; WK0 and WK1 are declared alignas(16).
  _mm_store_si128(reinterpret_cast<__m128i*>(WK + 2 * I),
                  _mm_add_epi64(W[I], _mm_loadu_si128(reinterpret_cast<const __m128i*>(dec_tables::SHA512K + 2 * I))));
}

template <int... I>
DEC_TARGET_SHA512 inline void SHA512Schedule(std::integer_sequence<int, I...>, __m128i (&W)[40], std::uint64_t* WK,
                                             const std::uint8_t* Block, __m128i Swap) {
  (SHA512SchedulePair<I>(W, WK, Block, Swap), ...);
}

// The eight working variables and the two Maj carries, kept in one struct so that each group takes
// them by reference.
struct TSHA512Vars {
  std::uint64_t a, b, c, d, e, f, g, h, X, Y;
};

// Rounds 8G .. 8G + 7 of the current block (WK) with four schedule pairs of the next one (Next).
template <int G>
DEC_TARGET_SHA512 inline void SHA512Group(TSHA512Vars& V, const std::uint64_t* WK, std::uint64_t* WKNext,
                                          __m128i (&W)[40], const std::uint8_t* Next, __m128i Swap) {
  // References keep the names the round macro expects.
  std::uint64_t &a = V.a, &b = V.b, &c = V.c, &d = V.d, &e = V.e, &f = V.f, &g = V.g, &h = V.h, &X = V.X, &Y = V.Y;
  constexpr int I = 8 * G;
  if (Next) {
    SHA512SchedulePair<4 * G>(W, WKNext, Next, Swap);
    SHA512SchedulePair<4 * G + 1>(W, WKNext, Next, Swap);
  }
  DEC_SHA512_ROUND(a, b, c, d, e, f, g, h, I, X, Y)
  DEC_SHA512_ROUND(h, a, b, c, d, e, f, g, I + 1, Y, X)
  DEC_SHA512_ROUND(g, h, a, b, c, d, e, f, I + 2, X, Y)
  DEC_SHA512_ROUND(f, g, h, a, b, c, d, e, I + 3, Y, X)
  if (Next) {
    SHA512SchedulePair<4 * G + 2>(W, WKNext, Next, Swap);
    SHA512SchedulePair<4 * G + 3>(W, WKNext, Next, Swap);
  }
  DEC_SHA512_ROUND(e, f, g, h, a, b, c, d, I + 4, X, Y)
  DEC_SHA512_ROUND(d, e, f, g, h, a, b, c, I + 5, Y, X)
  DEC_SHA512_ROUND(c, d, e, f, g, h, a, b, I + 6, X, Y)
  DEC_SHA512_ROUND(b, c, d, e, f, g, h, a, I + 7, Y, X)
}

template <int... G>
DEC_TARGET_SHA512 inline void SHA512Groups(std::integer_sequence<int, G...>, TSHA512Vars& V, const std::uint64_t* WK,
                                           std::uint64_t* WKNext, __m128i (&W)[40], const std::uint8_t* Next,
                                           __m128i Swap) {
  (SHA512Group<G>(V, WK, WKNext, W, Next, Swap), ...);
}

}  // namespace

namespace {

// One block: its rounds over WK, with the schedule of the next block (if any) going to WKNext.
// Both arrays live in the caller's frame at fixed places, so they cost no register.
DEC_TARGET_SHA512 inline void SHA512Block(std::uint64_t* H, const std::uint64_t* WK, std::uint64_t* WKNext,
                                          __m128i (&W)[40], const std::uint8_t* Next, __m128i Swap) {
  // X is always written before it is read, so it starts at 0; Y starts as b ^ c.
  TSHA512Vars V{H[0], H[1], H[2], H[3], H[4], H[5], H[6], H[7], 0, H[1] ^ H[2]};
  SHA512Groups(std::make_integer_sequence<int, 10>(), V, WK, WKNext, W, Next, Swap);
  H[0] += V.a; H[1] += V.b; H[2] += V.c; H[3] += V.d; H[4] += V.e; H[5] += V.f; H[6] += V.g; H[7] += V.h;
}

}  // namespace

// The first block's schedule is built before the loop, so Count 0 must return first. Each pass
// does two blocks and swaps the roles of WK0 and WK1 instead of copying them. With Count 3: block
// 0 schedules block 1 into WK1, block 1 schedules block 2 into WK0, and block 2 has no next and
// breaks.
DEC_TARGET_SHA512 void SHA512Blocks_AVX512(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  if (Count == 0) return;
  const __m128i Swap = _mm_set_epi64x(0x08090A0B0C0D0E0FLL, 0x0001020304050607LL);
  alignas(16) std::uint64_t WK0[80], WK1[80];
  __m128i W[40];
  SHA512Schedule(std::make_integer_sequence<int, 40>(), W, WK0, Blocks, Swap);
  // The chaining value stays in memory: the rounds need every register.
  for (std::size_t N = 0; N < Count; N += 2) {
    const std::uint8_t* Next = N + 1 < Count ? Blocks + 128 * (N + 1) : nullptr;
    SHA512Block(H, WK0, WK1, W, Next, Swap);
    if (!Next) break;
    Next = N + 2 < Count ? Blocks + 128 * (N + 2) : nullptr;
    SHA512Block(H, WK1, WK0, W, Next, Swap);
  }
  // Clears the message-derived words from the stack.
  WipeBuffer(WK0, sizeof(WK0));
  WipeBuffer(WK1, sizeof(WK1));
}

namespace {

// Constants of the vector Whirlpool for one diffusion row: the S-box, the byte permutation of the
// cyclic shift (row i, column j takes row i - j), the GF(2^8) multiplications by the row's
// coefficients as 8x8 bit matrices, and the round constants.
struct TWhirlpoolVectorTables {
  // S-box; its 256 bytes fill four 64-byte registers.
  alignas(64) std::uint8_t S[256];
  alignas(64) std::uint8_t Perm[64];
  // Per round, 64 bytes XORed onto the key state.
  alignas(64) std::uint8_t RC[10][64];
  // M[K] is the 8x8 bit matrix that multiplies by Row[K].
  std::uint64_t M[8];
  explicit TWhirlpoolVectorTables(const std::uint8_t (&Row)[8]) {
    static constexpr std::uint8_t E[16] = {1, 11, 9, 12, 13, 6, 15, 3, 14, 8, 7, 4, 10, 2, 5, 0};
    static constexpr std::uint8_t R[16] = {7, 12, 11, 13, 14, 4, 9, 15, 6, 3, 8, 10, 2, 5, 1, 0};
    std::uint8_t EInv[16];
    // EInv is the inverse of E. Each S-box byte is computed from the two 4-bit tables E and R
    // rather than stored.
    for (int I = 0; I < 16; ++I) EInv[E[I]] = static_cast<std::uint8_t>(I);
    for (int U = 0; U < 256; ++U) {
      std::uint8_t A = E[U >> 4], B = EInv[U & 15], Rv = R[A ^ B];
      S[U] = static_cast<std::uint8_t>((E[A ^ Rv] << 4) | EInv[B ^ Rv]);
    }
    for (int I = 0; I < 8; ++I)
      for (int J = 0; J < 8; ++J) Perm[8 * I + J] = static_cast<std::uint8_t>(8 * ((I - J) & 7) + J);
    // GF(2^8) multiply by shift and add, reducing by 0x11D whenever bit 8 is set.
    auto Mul = [](unsigned X, unsigned Y) {
      unsigned P = 0;
      for (; Y; Y >>= 1) {
        if (Y & 1) P ^= X;
        X <<= 1;
        if (X & 0x100) X ^= 0x11D;
      }
      return P;
    };
    // Output bit i of the affine instruction is the parity of matrix byte 7 - i and the input.
    for (int K = 0; K < 8; ++K) {
      std::uint64_t A = 0;
      // For output bit I, Bits collects every input bit J whose product by Row[K] sets bit I.
      for (int I = 0; I < 8; ++I) {
        unsigned Bits = 0;
        for (int J = 0; J < 8; ++J)
          if ((Mul(Row[K], 1u << J) >> I) & 1) Bits |= 1u << J;
        A |= static_cast<std::uint64_t>(Bits) << (8 * (7 - I));
      }
      M[K] = A;
    }
    // Only the first eight bytes of each round constant are set, to S[8 * Rn + J]; the rest stay
    // zero.
    std::memset(RC, 0, sizeof(RC));
    for (int Rn = 0; Rn < 10; ++Rn)
      for (int J = 0; J < 8; ++J) RC[Rn][J] = S[8 * Rn + J];
  }
};

#define DEC_TARGET_WP __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

// The tables held in registers across every block and round.
struct TWhirlpoolRegs {
  __m512i T0, T1, T2, T3, Perm, M[8];
};

DEC_TARGET_WP inline __m512i WhirlpoolRho(const TWhirlpoolRegs& C, __m512i X) {
  // gamma: 256-entry S-box as two 128-entry lookups chosen by the top bit; pi: byte permutation
  __m512i Lo = _mm512_permutex2var_epi8(C.T0, X, C.T1);
  // permutex2var indexes with the low 7 bits of each byte, so Lo and Hi are the lookups in the
  // lower and upper halves of the S-box. The byte's top bit (movepi8_mask) picks between them.
  __m512i Hi = _mm512_permutex2var_epi8(C.T2, X, C.T3);
  X = _mm512_permutexvar_epi8(C.Perm, _mm512_mask_blend_epi8(_mm512_movepi8_mask(X), Lo, Hi));
  // theta: row k of the result is the xor over s of (row rotated by s bytes) times coefficient s
  __m512i R = _mm512_gf2p8affine_epi64_epi8(X, C.M[0], 0);
  R = _mm512_xor_si512(R, _mm512_gf2p8affine_epi64_epi8(_mm512_rol_epi64(X, 8), C.M[1], 0));
  R = _mm512_xor_si512(R, _mm512_gf2p8affine_epi64_epi8(_mm512_rol_epi64(X, 16), C.M[2], 0));
  R = _mm512_xor_si512(R, _mm512_gf2p8affine_epi64_epi8(_mm512_rol_epi64(X, 24), C.M[3], 0));
  R = _mm512_xor_si512(R, _mm512_gf2p8affine_epi64_epi8(_mm512_rol_epi64(X, 32), C.M[4], 0));
  R = _mm512_xor_si512(R, _mm512_gf2p8affine_epi64_epi8(_mm512_rol_epi64(X, 40), C.M[5], 0));
  R = _mm512_xor_si512(R, _mm512_gf2p8affine_epi64_epi8(_mm512_rol_epi64(X, 48), C.M[6], 0));
  R = _mm512_xor_si512(R, _mm512_gf2p8affine_epi64_epi8(_mm512_rol_epi64(X, 56), C.M[7], 0));
  return R;
}

// The two known rows are built once as function statics. Any other row is rebuilt on every call
// into a per-thread object, so the returned reference holds only until that thread's next call
// with another row.
const TWhirlpoolVectorTables& WhirlpoolVectorTables(const std::uint8_t (&Row)[8]) {
  static const std::uint8_t RowT[8] = {1, 1, 3, 1, 5, 8, 9, 5};
  static const TWhirlpoolVectorTables TablesT(RowT);
  static const std::uint8_t Row1[8] = {1, 1, 4, 1, 8, 5, 2, 9};
  static const TWhirlpoolVectorTables Tables1(Row1);
  if (std::memcmp(Row, RowT, 8) == 0) return TablesT;
  if (std::memcmp(Row, Row1, 8) == 0) return Tables1;
  static thread_local std::unique_ptr<TWhirlpoolVectorTables> Other;
  Other = std::make_unique<TWhirlpoolVectorTables>(Row);
  return *Other;
}

}  // namespace

// H is eight words and each block is 64 bytes. For every block, the key K runs from the chaining
// value and the state S from message ^ key, for 10 rounds.
DEC_TARGET_WP void WhirlpoolBlocks_AVX512(const std::uint8_t (&Row)[8], std::uint64_t* H, const std::uint8_t* Blocks,
                                          std::size_t Count) {
  const TWhirlpoolVectorTables& T = WhirlpoolVectorTables(Row);
  TWhirlpoolRegs C;
  C.T0 = _mm512_load_si512(T.S);
  C.T1 = _mm512_load_si512(T.S + 64);
  C.T2 = _mm512_load_si512(T.S + 128);
  C.T3 = _mm512_load_si512(T.S + 192);
  C.Perm = _mm512_load_si512(T.Perm);
  for (int K = 0; K < 8; ++K) C.M[K] = _mm512_set1_epi64(static_cast<long long>(T.M[K]));
  // Host-order words to the byte order of the block (rows most significant byte first).
  const __m512i Swap = _mm512_set4_epi64(0x08090A0B0C0D0E0FLL, 0x0001020304050607LL, 0x08090A0B0C0D0E0FLL,
                                         0x0001020304050607LL);
  __m512i Hv = _mm512_shuffle_epi8(_mm512_loadu_si512(H), Swap);
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {
    __m512i M = _mm512_loadu_si512(Blocks);
    __m512i K = Hv, S = _mm512_xor_si512(M, Hv);
    for (int Rn = 0; Rn < 10; ++Rn) {
      // The round key is made first, because the state round of the same step uses it.
      K = _mm512_xor_si512(WhirlpoolRho(C, K), _mm512_load_si512(T.RC[Rn]));
      S = _mm512_xor_si512(WhirlpoolRho(C, S), K);
    }
    // Immediate 0x96 makes the new chaining value Hv ^ S ^ M.
    Hv = _mm512_ternarylogic_epi64(Hv, S, M, 0x96);
  }
  _mm512_storeu_si512(H, _mm512_shuffle_epi8(Hv, Swap));
}

// Folding constants of the reflected CRC-32: x^(k) mod P for the fold distances, then the Barrett
// constants (mu and P itself, both 33 bits).
DEC_TARGET_CLMUL std::uint32_t CRC32Update_CLMUL(std::uint32_t Crc, const std::uint8_t* Data, std::size_t Size) {
  // Inputs under 64 bytes go to the table form; the four-vector start needs 64 bytes.
  if (Size < 64) return CRC32Update_Table(Crc, Data, Size);
  const __m128i K1K2 = _mm_set_epi64x(0x1C6E41596LL, 0x154442BD4LL);
  const __m128i K3K4 = _mm_set_epi64x(0x0CCAA009ELL, 0x1751997D0LL);
  const __m128i K5 = _mm_set_epi64x(0, 0x163CD6124LL);
  const __m128i Poly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
  const __m128i Mask32 = _mm_set_epi32(0, 0, 0, -1);
  // The running CRC is XORed into the low 32 bits of the first 16 bytes.
  __m128i X1 = _mm_xor_si128(LoadU(Data), _mm_cvtsi32_si128(static_cast<int>(Crc)));
  __m128i X2 = LoadU(Data + 16), X3 = LoadU(Data + 32), X4 = LoadU(Data + 48);
  Data += 64;
  Size -= 64;
  // Four independent accumulators, each folded forward 64 bytes per pass.
  while (Size >= 64) {
    X1 = Fold(X1, K1K2, LoadU(Data));
    X2 = Fold(X2, K1K2, LoadU(Data + 16));
    X3 = Fold(X3, K1K2, LoadU(Data + 32));
    X4 = Fold(X4, K1K2, LoadU(Data + 48));
    Data += 64;
    Size -= 64;
  }
  // K3K4 folds 16 bytes at a time: first it merges the four accumulators, then it takes whole
  // 16-byte pieces.
  X1 = Fold(X1, K3K4, X2);
  X1 = Fold(X1, K3K4, X3);
  X1 = Fold(X1, K3K4, X4);
  while (Size >= 16) {
    X1 = Fold(X1, K3K4, LoadU(Data));
    Data += 16;
    Size -= 16;
  }
  // 128 -> 64 bits, then 96 -> 64 bits
  __m128i X2b = _mm_srli_si128(X1, 8);
  // Immediate 0x10 multiplies the low half of X1 by the high half of K3K4.
  X1 = _mm_xor_si128(_mm_clmulepi64_si128(X1, K3K4, 0x10), X2b);
  X2b = _mm_srli_si128(X1, 4);
  X1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(X1, Mask32), K5, 0x00), X2b);
  // Barrett reduction to 32 bits
  X2b = X1;
  X1 = _mm_clmulepi64_si128(_mm_and_si128(X1, Mask32), Poly, 0x10);
  X1 = _mm_clmulepi64_si128(_mm_and_si128(X1, Mask32), Poly, 0x00);
  X1 = _mm_xor_si128(X1, X2b);
  // The reduced CRC ends in lane 1. Fewer than 16 remaining bytes go through the table form.
  std::uint32_t Result = static_cast<std::uint32_t>(_mm_extract_epi32(X1, 1));
  return CRC32Update_Table(Result, Data, Size);
}

#else

// Builds without DEC_X86 send these entry points to the portable SHA code or the CRC table code.
void SHA1Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA1Blocks_Portable(H, Blocks, Count, true);
}
void SHA256Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA256Blocks_Portable(H, Blocks, Count);
}
std::uint32_t CRC32Update_CLMUL(std::uint32_t Crc, const std::uint8_t* Data, std::size_t Size) {
  return CRC32Update_Table(Crc, Data, Size);
}
void SHA512Blocks_BMI2(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA512Blocks_Portable(H, Blocks, Count);
}
void SHA512Blocks_AVX512(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA512Blocks_Portable(H, Blocks, Count);
}
void WhirlpoolBlocks_AVX512(const std::uint8_t (&)[8], std::uint64_t*, const std::uint8_t*, std::size_t) {}

#endif

}  // namespace dec_accel
