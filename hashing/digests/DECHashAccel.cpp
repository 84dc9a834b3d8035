// Instruction-set forms of the SHA-1, SHA-256, SHA-384/512, Whirlpool and CRC-32 inner loops, and
// the portable SHA-384/512 loop. Each function carries its own target attribute, so the rest of
// the program is built for the baseline processor and these run only after cpuid said they can
// (DECCPU.h).
#include "hashing/digests/DECHashAccel.h"

#include <cstring>
#include <memory>
#include <utility>

#include "hashing/digests/DECHashTables.h"
#include "hashing/digests/DECUtil.h"

#if defined(__i386__) || defined(__x86_64__)
// GCC 12 reports its own AVX-512 intrinsics (their undefined-value placeholders) as maybe
// uninitialized once they are inlined here; the warning is about the compiler's headers.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define DEC_X86 1
#endif

// The round macros and vector kernels are laid out by hand, a round or a lane per line.
// clang-format off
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

void SHA512Blocks_Portable(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  std::uint64_t S0 = H[0], S1 = H[1], S2 = H[2], S3 = H[3], S4 = H[4], S5 = H[5], S6 = H[6], S7 = H[7];
  for (std::size_t N = 0; N < Count; ++N, Blocks += 128) {
    std::uint64_t W[80], WK[80];
    for (int I = 0; I < 16; ++I) W[I] = LoadBE64(Blocks + 8 * I);
#pragma GCC unroll 64
    for (int I = 16; I < 80; ++I) {
      std::uint64_t W15 = W[I - 15], W2 = W[I - 2];
      W[I] = W[I - 16] + (RotR64(W15, 1) ^ RotR64(W15, 8) ^ (W15 >> 7)) + W[I - 7] +
             (RotR64(W2, 19) ^ RotR64(W2, 61) ^ (W2 >> 6));
    }
    for (int I = 0; I < 80; ++I) WK[I] = W[I] + dec_tables::SHA512K[I];
    DEC_SHA512_ROUNDS
  }
  H[0] = S0; H[1] = S1; H[2] = S2; H[3] = S3; H[4] = S4; H[5] = S5; H[6] = S6; H[7] = S7;
}

#ifdef DEC_X86

#define DEC_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))
#define DEC_TARGET_SHA_AVX512 __attribute__((target("sha,sse4.1,ssse3,avx512f,avx512vl")))
#define DEC_TARGET_CLMUL __attribute__((target("pclmul,sse4.1")))

namespace {

// SHA-1 with the SHA extensions. The rounds wait on one chain of sha1rnds4, but the message
// schedule instructions (sha1msg2 above all) share the execution port with it, and with the
// textbook schedule (sha1msg1, pxor, sha1msg2 for every four words) the port, not the chain, sets
// the pace. Only words 16-31 are made that way here. From word 32 on the schedule uses
//   W[t] = rol2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]),
// which follows from the usual recurrence applied twice; it has no dependency inside a group of
// four words, so plain vector instructions on the other ports compute it. V[g & 7] holds words
// 4g .. 4g+3, first word in the top lane (the order sha1rnds4 takes): then W[t-16], W[t-28] and
// W[t-32] are whole groups and W[t-6 .. t-3] is one alignr of the two groups before.

// Four rounds (group G) with the message words of the group.
template <int G>
DEC_TARGET_SHA inline void SHA1Rounds(__m128i Cur, __m128i& ABCD, __m128i& E0, __m128i& E1) {
  constexpr int F = G / 5;
  if constexpr (G == 0) {
    E0 = _mm_add_epi32(E0, Cur);
    E1 = ABCD;
    ABCD = _mm_sha1rnds4_epu32(ABCD, E0, 0);
  } else if constexpr (G & 1) {
    E1 = _mm_sha1nexte_epu32(E1, Cur);
    E0 = ABCD;
    ABCD = _mm_sha1rnds4_epu32(ABCD, E1, F);
  } else {
    E0 = _mm_sha1nexte_epu32(E0, Cur);
    E1 = ABCD;
    ABCD = _mm_sha1rnds4_epu32(ABCD, E0, F);
  }
}

// Message words of group G (4 <= G < 8) with the schedule instructions.
template <int G>
DEC_TARGET_SHA inline void SHA1ScheduleEarly(__m128i (&V)[8]) {
  V[G] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(V[G - 4], V[G - 3]), V[G - 2]), V[G - 1]);
}

template <int G>
DEC_TARGET_SHA inline void SHA1Group(__m128i (&V)[8], __m128i& ABCD, __m128i& E0, __m128i& E1) {
  if constexpr (G >= 4 && G < 8) {
    SHA1ScheduleEarly<G>(V);
  } else if constexpr (G >= 8) {
    __m128i X = _mm_xor_si128(_mm_alignr_epi8(V[(G - 2) & 7], V[(G - 1) & 7], 8), V[(G - 4) & 7]);
    X = _mm_xor_si128(X, _mm_xor_si128(V[(G - 7) & 7], V[(G - 8) & 7]));
    V[G & 7] = _mm_or_si128(_mm_slli_epi32(X, 2), _mm_srli_epi32(X, 30));
  }
  SHA1Rounds<G>(V[G & 7], ABCD, E0, E1);
}

template <int... G>
DEC_TARGET_SHA inline void SHA1Groups(std::integer_sequence<int, G...>, __m128i (&V)[8], __m128i& ABCD, __m128i& E0,
                                      __m128i& E1) {
  (SHA1Group<G>(V, ABCD, E0, E1), ...);
}

// The same with a three-way xor and a rotation instruction of AVX-512 VL.
template <int G>
DEC_TARGET_SHA_AVX512 inline void SHA1Group512(__m128i (&V)[8], __m128i& ABCD, __m128i& E0, __m128i& E1) {
  if constexpr (G >= 4 && G < 8) {
    SHA1ScheduleEarly<G>(V);
  } else if constexpr (G >= 8) {
    __m128i X = _mm_alignr_epi8(V[(G - 2) & 7], V[(G - 1) & 7], 8);
    X = _mm_ternarylogic_epi32(X, V[(G - 4) & 7], V[(G - 7) & 7], 0x96);
    V[G & 7] = _mm_rol_epi32(_mm_xor_si128(X, V[(G - 8) & 7]), 2);
  }
  SHA1Rounds<G>(V[G & 7], ABCD, E0, E1);
}

template <int... G>
DEC_TARGET_SHA_AVX512 inline void SHA1Groups512(std::integer_sequence<int, G...>, __m128i (&V)[8], __m128i& ABCD,
                                                __m128i& E0, __m128i& E1) {
  (SHA1Group512<G>(V, ABCD, E0, E1), ...);
}

// The block loop around Groups (SHA1Groups or SHA1Groups512); expanded in each routine, so that
// it is compiled for that routine's instruction set.
#define DEC_SHA1_BLOCKS(Groups)                                                                          \
  const __m128i Mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);                      \
  __m128i ABCD = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H)), 0x1B);          \
  __m128i E0 = _mm_set_epi32(static_cast<int>(H[4]), 0, 0, 0);                                          \
  for (std::size_t N = 0; N < Count; ++N, Blocks += 64) {                                               \
    __m128i SaveABCD = ABCD, SaveE0 = E0, E1;                                                           \
    /* Four loads written out: a loop over the array made the compiler pass the words through the     \
       stack before the first round could start. */                                                    \
    const auto* In = reinterpret_cast<const __m128i*>(Blocks);                                          \
    __m128i V[8] = {_mm_shuffle_epi8(_mm_loadu_si128(In), Mask), _mm_shuffle_epi8(_mm_loadu_si128(In + 1), Mask), \
                    _mm_shuffle_epi8(_mm_loadu_si128(In + 2), Mask), _mm_shuffle_epi8(_mm_loadu_si128(In + 3), Mask)}; \
    Groups(std::make_integer_sequence<int, 20>(), V, ABCD, E0, E1);                                      \
    E0 = _mm_sha1nexte_epu32(E0, SaveE0);                                                               \
    ABCD = _mm_add_epi32(ABCD, SaveABCD);                                                               \
  }                                                                                                     \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), _mm_shuffle_epi32(ABCD, 0x1B));                       \
  H[4] = static_cast<std::uint32_t>(_mm_extract_epi32(E0, 3));

template <int G>
DEC_TARGET_SHA inline void SHA256Group(__m128i (&M)[4], __m128i& S0, __m128i& S1) {
  __m128i& Cur = M[G & 3];
  __m128i Msg = _mm_add_epi32(Cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dec_tables::SHA256K + 4 * G)));
  S1 = _mm_sha256rnds2_epu32(S1, S0, Msg);
  if constexpr (G >= 3 && G <= 14) {
    __m128i& Next = M[(G + 1) & 3];
    Next = _mm_add_epi32(Next, _mm_alignr_epi8(Cur, M[(G - 1) & 3], 4));
    Next = _mm_sha256msg2_epu32(Next, Cur);
  }
  Msg = _mm_shuffle_epi32(Msg, 0x0E);
  S0 = _mm_sha256rnds2_epu32(S0, S1, Msg);
  if constexpr (G >= 1 && G <= 12) M[(G - 1) & 3] = _mm_sha256msg1_epu32(M[(G - 1) & 3], Cur);
}

template <int... G>
DEC_TARGET_SHA inline void SHA256Groups(std::integer_sequence<int, G...>, __m128i (&M)[4], __m128i& S0, __m128i& S1) {
  (SHA256Group<G>(M, S0, S1), ...);
}

}  // namespace

DEC_TARGET_SHA void SHA1Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  DEC_SHA1_BLOCKS(SHA1Groups)
}

DEC_TARGET_SHA_AVX512 void SHA1Blocks_SHANI_AVX512(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  DEC_SHA1_BLOCKS(SHA1Groups512)
}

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
  Tmp = _mm_shuffle_epi32(S0, 0x1B);             // FEBA
  S1 = _mm_shuffle_epi32(S1, 0xB1);              // DCHG
  S0 = _mm_blend_epi16(Tmp, S1, 0xF0);           // DCBA
  S1 = _mm_alignr_epi8(S1, Tmp, 8);              // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), S0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H + 4), S1);
}

namespace {

DEC_TARGET_CLMUL inline __m128i LoadU(const std::uint8_t* P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

// X folded forward by the distance whose constants K holds, plus Next.
DEC_TARGET_CLMUL inline __m128i Fold(__m128i X, __m128i K, __m128i Next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11)), Next);
}

}  // namespace

#if defined(__x86_64__)

// SHA-384/512 on x86-64: the rounds run in the general registers, the message schedule runs on
// 256-bit registers for four blocks at once (one block a lane), and the schedule of the next four
// blocks is computed in between the rounds of the current ones, so that the vector unit works
// while the rounds wait on their long dependency chains.
//
// One round is written in fixed instructions. Left to itself the compiler used add where lea
// serves, and kept the order of the source; on processors with four integer ports, of which only
// two rotate, that left the ports unevenly loaded. The round computes the usual values as:
//  - new e = ((d + h + WK) + (e & f) + (~e & g)) + Sigma1(e): Ch(e, f, g) is the sum of two terms
//    with no bit in common, and everything but Sigma1(e) is summed while Sigma1(e) is computed,
//    so the next e waits on e for four steps, not five;
//  - new a = ((h + WK + (b & c)) + Ch + Sigma1(e)) + (a & (b ^ c)) + Sigma0(a): Maj(a, b, c) is
//    (b & c) + (a & (b ^ c)), two terms with no bit in common, of which only one waits on a;
//  - a ^ b of one round is b ^ c of the next (X, Y).
// Operands: h (the new a), d (the new e), X and Y are updated; T0, T1 are scratch; a, b, c, e, f,
// g are read; W is the message word plus round constant.
#define DEC_SHA512_ROUND_X64(a, b, c, d, e, f, g, h, wk, X, Y)                                 \
  {                                                                                            \
    std::uint64_t T0, T1;                                                                      \
    __asm__("addq %[W], %[H]\n\t"                                                              \
            "movq %[B], %[T1]\n\t"                                                             \
            "andq %[C], %[T1]\n\t"                                                             \
            "leaq (%[D],%[H]), %[D]\n\t"                                                       \
            "leaq (%[H],%[T1]), %[H]\n\t"                                                      \
            "movq %[F], %[T1]\n\t"                                                             \
            "andq %[E], %[T1]\n\t"                                                             \
            "rorxq $41, %[E], %[T0]\n\t"                                                       \
            "leaq (%[D],%[T1]), %[D]\n\t"                                                      \
            "leaq (%[H],%[T1]), %[H]\n\t"                                                      \
            "rorxq $18, %[E], %[T1]\n\t"                                                       \
            "xorq %[T1], %[T0]\n\t"                                                            \
            "andnq %[G], %[E], %[T1]\n\t"                                                      \
            "leaq (%[D],%[T1]), %[D]\n\t"                                                      \
            "leaq (%[H],%[T1]), %[H]\n\t"                                                      \
            "rorxq $14, %[E], %[T1]\n\t"                                                       \
            "xorq %[T1], %[T0]\n\t"                                                            \
            "leaq (%[D],%[T0]), %[D]\n\t"                                                      \
            "leaq (%[H],%[T0]), %[H]\n\t"                                                      \
            "andq %[A], %[BC]\n\t"                                                             \
            "movq %[A], %[AB]\n\t"                                                             \
            "xorq %[B], %[AB]\n\t"                                                             \
            "rorxq $39, %[A], %[T0]\n\t"                                                       \
            "rorxq $34, %[A], %[T1]\n\t"                                                       \
            "xorq %[T1], %[T0]\n\t"                                                            \
            "rorxq $28, %[A], %[T1]\n\t"                                                       \
            "xorq %[T1], %[T0]\n\t"                                                            \
            "leaq (%[H],%[BC]), %[H]\n\t"                                                      \
            "leaq (%[H],%[T0]), %[H]"                                                          \
            : [H] "+r"(h), [D] "+r"(d), [AB] "=&r"(X), [BC] "+r"(Y), [T0] "=&r"(T0), [T1] "=&r"(T1)  \
            : [A] "r"(a), [B] "r"(b), [C] "r"(c), [E] "r"(e), [F] "r"(f), [G] "r"(g), [W] "m"(wk)); \
  }

// Eight rounds of one lane (WK rows of four words), with the schedule step S after the fourth.
#define DEC_SHA512_ROUNDS8_X64(I, S)                                                           \
  DEC_SHA512_ROUND_X64(a, b, c, d, e, f, g, h, Wp[4 * (I)], X, Y)                              \
  DEC_SHA512_ROUND_X64(h, a, b, c, d, e, f, g, Wp[4 * (I) + 4], Y, X)                          \
  DEC_SHA512_ROUND_X64(g, h, a, b, c, d, e, f, Wp[4 * (I) + 8], X, Y)                          \
  DEC_SHA512_ROUND_X64(f, g, h, a, b, c, d, e, Wp[4 * (I) + 12], Y, X)                         \
  S                                                                                            \
  DEC_SHA512_ROUND_X64(e, f, g, h, a, b, c, d, Wp[4 * (I) + 16], X, Y)                         \
  DEC_SHA512_ROUND_X64(d, e, f, g, h, a, b, c, Wp[4 * (I) + 20], Y, X)                         \
  DEC_SHA512_ROUND_X64(c, d, e, f, g, h, a, b, Wp[4 * (I) + 24], X, Y)                         \
  DEC_SHA512_ROUND_X64(b, c, d, e, f, g, h, a, Wp[4 * (I) + 28], Y, X)

#define DEC_SHA512_BEGIN_X64                                                                   \
  std::uint64_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7]; \
  std::uint64_t X, Y = b ^ c;
#define DEC_SHA512_END_X64                                                                     \
  H[0] += a; H[1] += b; H[2] += c; H[3] += d; H[4] += e; H[5] += f; H[6] += g; H[7] += h;

// The small sigma functions of the schedule on four words.
#define DEC_TARGET_SHA512_AVX2 __attribute__((target("avx2,bmi,bmi2")))
#define DEC_TARGET_SHA512_AVX512 __attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl")))

namespace {

struct TSHA512SigmaAVX2 {
  DEC_TARGET_SHA512_AVX2 static inline __m256i RotR(__m256i X, int N) {
    return _mm256_or_si256(_mm256_srli_epi64(X, N), _mm256_slli_epi64(X, 64 - N));
  }
  DEC_TARGET_SHA512_AVX2 static inline __m256i Small0(__m256i X) {
    return _mm256_xor_si256(_mm256_xor_si256(RotR(X, 1), RotR(X, 8)), _mm256_srli_epi64(X, 7));
  }
  DEC_TARGET_SHA512_AVX2 static inline __m256i Small1(__m256i X) {
    return _mm256_xor_si256(_mm256_xor_si256(RotR(X, 19), RotR(X, 61)), _mm256_srli_epi64(X, 6));
  }
};

struct TSHA512SigmaAVX512 {
  DEC_TARGET_SHA512_AVX512 static inline __m256i Small0(__m256i X) {
    return _mm256_ternarylogic_epi64(_mm256_ror_epi64(X, 1), _mm256_ror_epi64(X, 8), _mm256_srli_epi64(X, 7), 0x96);
  }
  DEC_TARGET_SHA512_AVX512 static inline __m256i Small1(__m256i X) {
    return _mm256_ternarylogic_epi64(_mm256_ror_epi64(X, 19), _mm256_ror_epi64(X, 61), _mm256_srli_epi64(X, 6), 0x96);
  }
};

// Message words plus round constants of four blocks, row t = word t of lanes 0..3. K4 holds the
// round constants of rows 16..79 four times, 256 words after the row they belong to, so that one
// pointer serves both the constant and the row.
struct TSHA512Schedule {
  std::uint64_t WK[320];
  std::uint64_t K4[256];
};

}  // namespace

// Word Ring[K] (K = t mod 16) becomes W[t] from W[t-16], W[t-15], W[t-7] and W[t-2]; W[t] + K[t]
// goes to row K of Out.
#define DEC_SHA512_SCHEDULE_WORD(SIGMA, K)                                                     \
  {                                                                                            \
    Ring[K] = _mm256_add_epi64(_mm256_add_epi64(Ring[K], SIGMA::Small0(Ring[((K) + 1) & 15])),  \
                               _mm256_add_epi64(Ring[((K) + 9) & 15], SIGMA::Small1(Ring[((K) + 14) & 15]))); \
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 4 * (K)),                             \
                        _mm256_add_epi64(Ring[K], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Out + 4 * (K) + 256)))); \
  }

// The whole routine for one set of sigma functions. Blocks come in groups of four (the last group
// may have fewer: its missing lanes repeat the first block and their rounds are not run).
#define DEC_SHA512_VECTOR_ROUTINE(NAME, SIGMA, TARGET)                                         \
  namespace {                                                                                  \
  /* Words 0..15 of a group into the ring, with their constants into rows 0..15 of WK. */       \
  TARGET inline void NAME##_Load(const std::uint8_t* Blocks, std::size_t M, __m256i (&Ring)[16], std::uint64_t* WK) { \
    const __m256i Swap = _mm256_set_epi64x(0x08090A0B0C0D0E0FLL, 0x0001020304050607LL, 0x08090A0B0C0D0E0FLL, \
                                           0x0001020304050607LL);                              \
    const std::uint8_t* B0 = Blocks;                                                           \
    const std::uint8_t* B1 = Blocks + (M > 1 ? 128 : 0);                                       \
    const std::uint8_t* B2 = Blocks + (M > 2 ? 256 : 0);                                       \
    const std::uint8_t* B3 = Blocks + (M > 3 ? 384 : 0);                                       \
    for (int J = 0; J < 16; J += 4) {                                                          \
      __m256i R0 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(B0 + 8 * J)), Swap); \
      __m256i R1 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(B1 + 8 * J)), Swap); \
      __m256i R2 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(B2 + 8 * J)), Swap); \
      __m256i R3 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(B3 + 8 * J)), Swap); \
      __m256i T0 = _mm256_unpacklo_epi64(R0, R1), T1 = _mm256_unpackhi_epi64(R0, R1);          \
      __m256i T2 = _mm256_unpacklo_epi64(R2, R3), T3 = _mm256_unpackhi_epi64(R2, R3);          \
      Ring[J] = _mm256_permute2x128_si256(T0, T2, 0x20);                                       \
      Ring[J + 1] = _mm256_permute2x128_si256(T1, T3, 0x20);                                   \
      Ring[J + 2] = _mm256_permute2x128_si256(T0, T2, 0x31);                                   \
      Ring[J + 3] = _mm256_permute2x128_si256(T1, T3, 0x31);                                   \
    }                                                                                          \
    for (int K = 0; K < 16; ++K)                                                               \
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(WK + 4 * K),                              \
                          _mm256_add_epi64(Ring[K], _mm256_set1_epi64x(static_cast<long long>(dec_tables::SHA512K[K])))); \
  }                                                                                            \
  }                                                                                            \
  TARGET void NAME(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {          \
    if (Count == 0) return;                                                                    \
    TSHA512Schedule S[2];                                                                      \
    __m256i Ring[16];                                                                          \
    std::size_t M = Count < 4 ? Count : 4;                                                     \
    NAME##_Load(Blocks, M, Ring, S[0].WK);                                                     \
    for (int T = 16; T < 80; ++T) {                                                            \
      const int K = T & 15;                                                                    \
      Ring[K] = _mm256_add_epi64(_mm256_add_epi64(Ring[K], SIGMA::Small0(Ring[(K + 1) & 15])),  \
                                 _mm256_add_epi64(Ring[(K + 9) & 15], SIGMA::Small1(Ring[(K + 14) & 15]))); \
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(S[0].WK + 4 * T),                         \
                          _mm256_add_epi64(Ring[K], _mm256_set1_epi64x(static_cast<long long>(dec_tables::SHA512K[T])))); \
    }                                                                                          \
    if (Count > 4)                                                                             \
      for (int T = 16; T < 80; ++T) {                                                          \
        const __m256i KT = _mm256_set1_epi64x(static_cast<long long>(dec_tables::SHA512K[T])); \
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(S[0].K4 + 4 * (T - 16)), KT);          \
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(S[1].K4 + 4 * (T - 16)), KT);          \
      }                                                                                        \
    int Cur = 0;                                                                               \
    for (;;) {                                                                                 \
      Blocks += 128 * M;                                                                       \
      Count -= M;                                                                              \
      if (Count == 0) break;                                                                   \
      /* A full group runs while the next one is scheduled: 16 words during each lane. */      \
      std::size_t Next = Count < 4 ? Count : 4;                                                \
      NAME##_Load(Blocks, Next, Ring, S[Cur ^ 1].WK);                                          \
      for (int L = 0; L < 4; ++L) {                                                            \
        const std::uint64_t* Wp = S[Cur].WK + L;                                               \
        std::uint64_t* Out = S[Cur ^ 1].WK + 64 + 64 * L;                                      \
        DEC_SHA512_BEGIN_X64                                                                   \
        DEC_SHA512_ROUNDS8_X64(0, DEC_SHA512_SCHEDULE_WORD(SIGMA, 0))                          \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 1)                                                     \
        DEC_SHA512_ROUNDS8_X64(8, DEC_SHA512_SCHEDULE_WORD(SIGMA, 2))                          \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 3)                                                     \
        DEC_SHA512_ROUNDS8_X64(16, DEC_SHA512_SCHEDULE_WORD(SIGMA, 4))                         \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 5)                                                     \
        DEC_SHA512_ROUNDS8_X64(24, DEC_SHA512_SCHEDULE_WORD(SIGMA, 6))                         \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 7)                                                     \
        DEC_SHA512_ROUNDS8_X64(32, DEC_SHA512_SCHEDULE_WORD(SIGMA, 8))                         \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 9)                                                     \
        DEC_SHA512_ROUNDS8_X64(40, DEC_SHA512_SCHEDULE_WORD(SIGMA, 10))                        \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 11)                                                    \
        DEC_SHA512_ROUNDS8_X64(48, DEC_SHA512_SCHEDULE_WORD(SIGMA, 12))                        \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 13)                                                    \
        DEC_SHA512_ROUNDS8_X64(56, DEC_SHA512_SCHEDULE_WORD(SIGMA, 14))                        \
        DEC_SHA512_SCHEDULE_WORD(SIGMA, 15)                                                    \
        DEC_SHA512_ROUNDS8_X64(64, )                                                           \
        DEC_SHA512_ROUNDS8_X64(72, )                                                           \
        DEC_SHA512_END_X64                                                                     \
      }                                                                                        \
      M = Next;                                                                                \
      Cur ^= 1;                                                                                \
    }                                                                                          \
    for (std::size_t L = 0; L < M; ++L) {                                                      \
      const std::uint64_t* Wp = S[Cur].WK + L;                                                 \
      DEC_SHA512_BEGIN_X64                                                                     \
      DEC_SHA512_ROUNDS8_X64(0, ) DEC_SHA512_ROUNDS8_X64(8, ) DEC_SHA512_ROUNDS8_X64(16, )     \
      DEC_SHA512_ROUNDS8_X64(24, ) DEC_SHA512_ROUNDS8_X64(32, ) DEC_SHA512_ROUNDS8_X64(40, )   \
      DEC_SHA512_ROUNDS8_X64(48, ) DEC_SHA512_ROUNDS8_X64(56, ) DEC_SHA512_ROUNDS8_X64(64, )   \
      DEC_SHA512_ROUNDS8_X64(72, )                                                             \
      DEC_SHA512_END_X64                                                                       \
    }                                                                                          \
    /* The schedule held message words: one pass of zeros (the barrier keeps the stores; the */ \
    /* four passes of WipeBuffer, byte by byte, cost more than the rounds of a short message). */ \
    std::memset(S[0].WK, 0, sizeof(S[0].WK));                                                  \
    std::memset(S[1].WK, 0, sizeof(S[1].WK));                                                  \
    __asm__ __volatile__("" : : "r"(S) : "memory");                                            \
  }

DEC_SHA512_VECTOR_ROUTINE(SHA512Blocks_AVX2, TSHA512SigmaAVX2, DEC_TARGET_SHA512_AVX2)
DEC_SHA512_VECTOR_ROUTINE(SHA512Blocks_AVX512, TSHA512SigmaAVX512, DEC_TARGET_SHA512_AVX512)

#else

// 32-bit x86: the rounds need sixteen 64-bit registers.
void SHA512Blocks_AVX2(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA512Blocks_Portable(H, Blocks, Count);
}
void SHA512Blocks_AVX512(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA512Blocks_Portable(H, Blocks, Count);
}

#endif

namespace {

// Constants of the vector Whirlpool for one diffusion row: the S-box, the byte permutation of the
// cyclic shift (row i, column j takes row i - j), the GF(2^8) multiplications by the row's
// coefficients as 8x8 bit matrices, and the round constants.
struct TWhirlpoolVectorTables {
  alignas(64) std::uint8_t S[256];
  alignas(64) std::uint8_t Perm[64];
  alignas(64) std::uint8_t RC[10][64];
  std::uint64_t M[8];
  explicit TWhirlpoolVectorTables(const std::uint8_t (&Row)[8]) {
    static constexpr std::uint8_t E[16] = {1, 11, 9, 12, 13, 6, 15, 3, 14, 8, 7, 4, 10, 2, 5, 0};
    static constexpr std::uint8_t R[16] = {7, 12, 11, 13, 14, 4, 9, 15, 6, 3, 8, 10, 2, 5, 1, 0};
    std::uint8_t EInv[16];
    for (int I = 0; I < 16; ++I) EInv[E[I]] = static_cast<std::uint8_t>(I);
    for (int U = 0; U < 256; ++U) {
      std::uint8_t A = E[U >> 4], B = EInv[U & 15], Rv = R[A ^ B];
      S[U] = static_cast<std::uint8_t>((E[A ^ Rv] << 4) | EInv[B ^ Rv]);
    }
    for (int I = 0; I < 8; ++I)
      for (int J = 0; J < 8; ++J) Perm[8 * I + J] = static_cast<std::uint8_t>(8 * ((I - J) & 7) + J);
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
      for (int I = 0; I < 8; ++I) {
        unsigned Bits = 0;
        for (int J = 0; J < 8; ++J)
          if ((Mul(Row[K], 1u << J) >> I) & 1) Bits |= 1u << J;
        A |= static_cast<std::uint64_t>(Bits) << (8 * (7 - I));
      }
      M[K] = A;
    }
    std::memset(RC, 0, sizeof(RC));
    for (int Rn = 0; Rn < 10; ++Rn)
      for (int J = 0; J < 8; ++J) RC[Rn][J] = S[8 * Rn + J];
  }
};

#define DEC_TARGET_WP __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

struct TWhirlpoolRegs {
  __m512i T0, T1, T2, T3, Perm, M[8];
};

DEC_TARGET_WP inline __m512i WhirlpoolRho(const TWhirlpoolRegs& C, __m512i X) {
  // gamma: 256-entry S-box as two 128-entry lookups chosen by the top bit; pi: byte permutation
  __m512i Lo = _mm512_permutex2var_epi8(C.T0, X, C.T1);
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
      K = _mm512_xor_si512(WhirlpoolRho(C, K), _mm512_load_si512(T.RC[Rn]));
      S = _mm512_xor_si512(WhirlpoolRho(C, S), K);
    }
    Hv = _mm512_ternarylogic_epi64(Hv, S, M, 0x96);
  }
  _mm512_storeu_si512(H, _mm512_shuffle_epi8(Hv, Swap));
}

// Folding constants of the reflected CRC-32: x^(k) mod P for the fold distances, then the Barrett
// constants (mu and P itself, both 33 bits).
DEC_TARGET_CLMUL std::uint32_t CRC32Update_CLMUL(std::uint32_t Crc, const std::uint8_t* Data, std::size_t Size) {
  if (Size < 64) return CRC32Update_Table(Crc, Data, Size);
  const __m128i K1K2 = _mm_set_epi64x(0x1C6E41596LL, 0x154442BD4LL);
  const __m128i K3K4 = _mm_set_epi64x(0x0CCAA009ELL, 0x1751997D0LL);
  const __m128i K5 = _mm_set_epi64x(0, 0x163CD6124LL);
  const __m128i Poly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
  const __m128i Mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i X1 = _mm_xor_si128(LoadU(Data), _mm_cvtsi32_si128(static_cast<int>(Crc)));
  __m128i X2 = LoadU(Data + 16), X3 = LoadU(Data + 32), X4 = LoadU(Data + 48);
  Data += 64;
  Size -= 64;
  while (Size >= 64) {
    X1 = Fold(X1, K1K2, LoadU(Data));
    X2 = Fold(X2, K1K2, LoadU(Data + 16));
    X3 = Fold(X3, K1K2, LoadU(Data + 32));
    X4 = Fold(X4, K1K2, LoadU(Data + 48));
    Data += 64;
    Size -= 64;
  }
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
  X1 = _mm_xor_si128(_mm_clmulepi64_si128(X1, K3K4, 0x10), X2b);
  X2b = _mm_srli_si128(X1, 4);
  X1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(X1, Mask32), K5, 0x00), X2b);
  // Barrett reduction to 32 bits
  X2b = X1;
  X1 = _mm_clmulepi64_si128(_mm_and_si128(X1, Mask32), Poly, 0x10);
  X1 = _mm_clmulepi64_si128(_mm_and_si128(X1, Mask32), Poly, 0x00);
  X1 = _mm_xor_si128(X1, X2b);
  std::uint32_t Result = static_cast<std::uint32_t>(_mm_extract_epi32(X1, 1));
  return CRC32Update_Table(Result, Data, Size);
}

#else

void SHA1Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA1Blocks_Portable(H, Blocks, Count, true);
}
void SHA1Blocks_SHANI_AVX512(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA1Blocks_Portable(H, Blocks, Count, true);
}
void SHA256Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA256Blocks_Portable(H, Blocks, Count);
}
std::uint32_t CRC32Update_CLMUL(std::uint32_t Crc, const std::uint8_t* Data, std::size_t Size) {
  return CRC32Update_Table(Crc, Data, Size);
}
void SHA512Blocks_AVX2(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA512Blocks_Portable(H, Blocks, Count);
}
void SHA512Blocks_AVX512(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count) {
  SHA512Blocks_Portable(H, Blocks, Count);
}
void WhirlpoolBlocks_AVX512(const std::uint8_t (&)[8], std::uint64_t*, const std::uint8_t*, std::size_t) {}

#endif

}  // namespace dec_accel
