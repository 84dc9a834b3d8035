// The digest family: known answers from independent implementations, chunk invariance, the
// instruction-set and portable routines, and the behaviours of the base (errors, restart, wipes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <map>
#include <random>
#include <sstream>

#include "common/TestPaths.h"
#include "platform/rtl/Classes.h"
#include "hashing/digests/DECCPU.h"
#include "hashing/digests/DECHashAccel.h"
#include "hashing/digests/DECUtil.h"
#include "hashing/HashTestSupport.h"

using namespace hashtest;

namespace {

// Copies the characters of S byte for byte, with no terminator.
std::vector<std::uint8_t> Bytes(const std::string& S) { return std::vector<std::uint8_t>(S.begin(), S.end()); }

// Turns a message id from the fixture into bytes: a fixed text, eight copies of "1234567890" (80
// bytes), a million 'a', or "pattern_N", which gives N bytes of 7*I+3 cut to 8 bits (0x03, 0x0A,
// 0x11, ...). An unknown id fails the test and hashes as empty.
std::vector<std::uint8_t> MessageFor(const std::string& Id) {
  static const std::map<std::string, std::string> Fixed = {
      {"empty", ""},
      {"a", "a"},
      {"abc", "abc"},
      {"message_digest", "message digest"},
      {"alphabet", "abcdefghijklmnopqrstuvwxyz"},
      {"fox", "The quick brown fox jumps over the lazy dog"},
      {"alnum", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"}};
  auto It = Fixed.find(Id);
  if (It != Fixed.end()) return Bytes(It->second);
  if (Id == "digits") {
    std::string S;
    for (int I = 0; I < 8; ++I) S += "1234567890";
    return Bytes(S);
  }
  if (Id == "million_a") return std::vector<std::uint8_t>(1000000, 'a');
  if (Id.rfind("pattern_", 0) == 0) {
    // The count is what follows the 8-character "pattern_" prefix; stoul throws when that is not a
    // number.
    std::size_t N = std::stoul(Id.substr(8));
    std::vector<std::uint8_t> D(N);
    for (std::size_t I = 0; I < N; ++I) D[I] = static_cast<std::uint8_t>(7 * I + 3);
    return D;
  }
  ADD_FAILURE() << "unknown message " << Id;
  return {};
}

struct TKnownAnswer {
  std::string Algorithm, Message, Hex;
};

// Reads one "algorithm message hex" triple per line; lines that start with '#' and lines with
// fewer than three fields are skipped. A missing fixture gives an empty list, which the caller
// asserts against.
std::vector<TKnownAnswer> LoadKnownAnswers() {
  std::vector<TKnownAnswer> Result;
  FILE* F = _wfopen(qztest::FixturePath(L"hashing\\known_answers.txt").c_str(), L"rb");
  if (!F) return Result;
  char Line[512];
  // fgets reads a line longer than the buffer in parts, each part parsed as a line of its own.
  while (std::fgets(Line, sizeof(Line), F)) {
    if (Line[0] == '#') continue;
    std::istringstream In(Line);
    TKnownAnswer K;
    if (In >> K.Algorithm >> K.Message >> K.Hex) Result.push_back(K);
  }
  std::fclose(F);
  return Result;
}

// Restores the acceleration switch at the end of a test.
struct TAccelerationGuard {
  // Runs even when an ASSERT leaves the test early, so the next test never starts with the
  // portable path forced.
  ~TAccelerationGuard() { SetHashAcceleration(true); }
};

// The same seed always gives the same bytes, so a failure reproduces; each byte is the low 8 bits
// of one draw.
std::vector<std::uint8_t> RandomBytes(std::size_t N, unsigned Seed) {
  std::mt19937 Rng(Seed);
  std::vector<std::uint8_t> D(N);
  for (auto& B : D) B = static_cast<std::uint8_t>(Rng());
  return D;
}

}  // namespace

TEST(DigestKnownAnswers, EveryAlgorithmMatchesTheReferenceOnBothPaths) {
  TAccelerationGuard Guard;
  std::vector<TKnownAnswer> Answers = LoadKnownAnswers();
  ASSERT_GT(Answers.size(), 0u) << "fixture hashing\\known_answers.txt not read";
  std::map<std::string, int> PerAlgorithm;
  // Each message is built once and reused on both passes and by every algorithm, so the
  // million-byte message is not rebuilt per entry.
  std::map<std::string, std::vector<std::uint8_t>> Cache;
  for (bool Accelerated : {true, false}) {
    SetHashAcceleration(Accelerated);
    for (const TKnownAnswer& K : Answers) {
      auto It = Cache.find(K.Message);
      if (It == Cache.end()) It = Cache.emplace(K.Message, MessageFor(K.Message)).first;
      EXPECT_EQ(HexOf(K.Algorithm, It->second), K.Hex)
          << K.Algorithm << " over " << K.Message << (Accelerated ? " (accelerated)" : " (portable)");
      // Counted on both passes, so each entry adds two; below, only a nonzero count matters.
      ++PerAlgorithm[K.Algorithm];
    }
  }
  // Every one of the 29 algorithms has reference data.
  for (const std::string& Name : AlgorithmNames()) EXPECT_GT(PerAlgorithm[Name], 0) << Name;
}

TEST(DigestKnownAnswers, PublishedExamplesAsTheHashToolShowsThem) {
  struct TCase {
    const char* Algorithm;
    const char* Message;
    const char* Hex;
  };
  const TCase Cases[] = {
      {"MD5", "", "D41D8CD98F00B204E9800998ECF8427E"},
      {"SHA1", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"SHA256", "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"Haval128", "", "C68F39913F901F3DDF44C707357A7D70"},
      {"Tiger", "", "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3"},
      {"CRC16", "123456789", "E5CC"},
      {"CRC32", "123456789", "CBF43926"},
      {"CRC16", "", "1D0F"},
      {"CRC32", "", "00000000"},
  };
  // HexOf gives uppercase digits, as the hash tool shows them; the empty CRC cases give the
  // preset's start value and 0.
  for (const TCase& C : Cases) EXPECT_EQ(HexOf(C.Algorithm, Bytes(C.Message)), C.Hex) << C.Algorithm;
}

TEST(DigestFamily, DigestLengthsInHexDigits) {
  const std::map<std::string, std::size_t> Digits = {
      {"CRC16", 4},      {"CRC32", 8},      {"Haval128", 32},    {"Haval160", 40},   {"Haval192", 48},
      {"Haval224", 56},  {"Haval256", 64},  {"MD2", 32},         {"MD4", 32},        {"MD5", 32},
      {"Panama", 64},    {"RipeMD128", 32}, {"RipeMD160", 40},   {"RipeMD256", 64},  {"RipeMD320", 80},
      {"Sapphire", 128}, {"SHA1", 40},      {"SHA256", 64},      {"SHA384", 96},     {"SHA512", 128},
      {"SHA3_256", 64},  {"SHA3_384", 96},  {"SHA3_512", 128},   {"Snefru128", 32},  {"Snefru256", 64},
      {"Square", 32},    {"Tiger", 48},     {"WhirlpoolT", 128}, {"Whirlpool1", 128}};
  // Keeps the table complete: an algorithm dropped from it makes this fail.
  ASSERT_EQ(Digits.size(), 29u);
  for (const auto& [Name, N] : Digits) {
    std::string Hex = HexOf(Name, Bytes("x"));
    EXPECT_EQ(Hex.size(), N) << Name;
    // Only uppercase hex digits pass; a lowercase letter would be found here.
    EXPECT_EQ(Hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << Name;
  }
}

TEST(DigestFamily, ChunkSizesDoNotChangeTheDigest) {
  // Long enough for several blocks of every size (up to 136 bytes) and a partial 8192-byte chunk.
  std::vector<std::uint8_t> Data = RandomBytes(20000 + 77, 42);
  // A seed separate from the data; its draws set the random chunk lengths for all algorithms in
  // turn.
  std::mt19937 Rng(7);
  for (const std::string& Name : AlgorithmNames()) {
    std::string Whole = HexOf(Name, Data);
    for (std::size_t Step : {std::size_t(1), std::size_t(7), std::size_t(8192)}) {
      // The lambda gets a sink and feeds Step-sized pieces, the last cut to what remains: 20077
      // bytes in steps of 8192 go in as 8192, 8192 and 3693.
      std::string Chunked = HexOf(Name, [&](const auto& Sink) {
        for (std::size_t P = 0; P < Data.size(); P += Step) Sink(Data.data() + P, std::min(Step, Data.size() - P));
      });
      EXPECT_EQ(Chunked, Whole) << Name << " in chunks of " << Step;
    }
    std::string Random = HexOf(Name, [&](const auto& Sink) {
      std::size_t P = 0;
      while (P < Data.size()) {
        // Rng() % 300 can be 0, so calls of size zero between pieces are part of the check.
        std::size_t N = std::min<std::size_t>(Rng() % 300, Data.size() - P);  // zero-size calls included
        Sink(Data.data() + P, N);
        P += N;
      }
    });
    EXPECT_EQ(Random, Whole) << Name << " in random chunks";
  }
}

TEST(DigestFamily, AcceleratedAndPortableRoutinesAgree) {
  TAccelerationGuard Guard;
  const TDECCpuFeatures& F = DECCpuFeatures();
  // Printed so the log shows which paths this machine could take.
  std::printf("cpu: SHA %d, PCLMUL %d, SSE4.1 %d, AVX2 %d, BMI2 %d, AVX-512 VL %d\n", F.SHA, F.PCLMUL, F.SSE41, F.AVX2,
              F.BMI2, F.AVX512VL);
  std::printf("vector Whirlpool: %d, SHA-512 routine: %d\n", UseWhirlpoolVector(), SHA512Routine());
  for (const char* Name : {"SHA1", "SHA256", "SHA384", "SHA512", "WhirlpoolT", "Whirlpool1", "CRC32"}) {
    // For 64-byte blocks, 55 bytes plus one padding byte and an 8-byte length just fill one block
    // while 56 needs two; 127, 128 and 129 sit at the same edges for 128-byte blocks, and 0 checks
    // the empty message.
    for (std::size_t N : {0u, 1u, 15u, 16u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u, 4096u, 100003u}) {
      // Seeding with N gives every length its own data.
      std::vector<std::uint8_t> Data = RandomBytes(N, static_cast<unsigned>(N));
      SetHashAcceleration(true);
      std::string Fast = HexOf(Name, Data);
      SetHashAcceleration(false);
      std::string Portable = HexOf(Name, Data);
      EXPECT_EQ(Fast, Portable) << Name << " over " << N << " bytes";
    }
  }
}

TEST(DigestFamily, EverySHA512RoutineTheProcessorHasAgrees) {
  // The classes pick the best routine; each one the processor can run is checked here directly.
  // The vector routines take blocks in groups of four and schedule the next group while the
  // current one runs, so the counts cover empty, partial and full groups, one group alone and
  // several; the odd offset gives unaligned blocks.
  const TDECCpuFeatures& F = DECCpuFeatures();
  // The AVX2 routine runs only when BMI1 and BMI2 are there too, and the AVX-512 routine needs
  // everything AVX2 needs plus AVX512VL.
  const bool AVX2 = F.AVX2 && F.BMI1 && F.BMI2, AVX512 = AVX2 && F.AVX512VL;
  std::printf("SHA-512 routines checked: AVX2 %d, AVX-512 %d\n", AVX2, AVX512);
  // 64 blocks of 128 bytes plus 3, so the largest count still fits at offset 3.
  std::vector<std::uint8_t> Data = RandomBytes(128 * 64 + 3, 99);
  for (std::size_t Blocks : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 64u}) {
    for (std::size_t Offset : {0u, 3u}) {
      // Skips any count and offset that would read past the data; with this size every listed case
      // fits.
      if (128 * Blocks + Offset > Data.size()) continue;
      std::uint64_t Portable[8], Start[8];
      // An arbitrary start state, so the routines are compared on the compression alone, not on
      // the standard SHA-512 start values.
      for (int I = 0; I < 8; ++I) Start[I] = 0x0123456789ABCDEFull * static_cast<std::uint64_t>(I + 1);
      std::memcpy(Portable, Start, sizeof(Portable));
      // The portable routine's result is the reference; each vector routine starts from its own
      // copy of Start.
      dec_accel::SHA512Blocks_Portable(Portable, Data.data() + Offset, Blocks);
      auto Check = [&](void (*Routine)(std::uint64_t*, const std::uint8_t*, std::size_t), const char* Name) {
        std::uint64_t H[8];
        std::memcpy(H, Start, sizeof(H));
        Routine(H, Data.data() + Offset, Blocks);
        EXPECT_EQ(std::memcmp(H, Portable, sizeof(H)), 0) << Name << ", " << Blocks << " blocks at offset " << Offset;
      };
      if (AVX2) Check(dec_accel::SHA512Blocks_AVX2, "AVX2");
      if (AVX512) Check(dec_accel::SHA512Blocks_AVX512, "AVX-512");
    }
  }
}

TEST(DigestFamily, EverySHA1RoutineTheProcessorHasAgrees) {
  // SHA-1 picks the routine with AVX-512 where it can, so the plain SHA-extension routine is checked
  // here directly. Both make words 16-31 and words 32-79 of the schedule in different ways, and
  // carry the state from block to block: several block counts, aligned and not.
  const TDECCpuFeatures& F = DECCpuFeatures();
  const bool SHA = F.SHA && F.SSE41 && F.SSSE3, AVX512 = SHA && F.AVX512VL;
  std::printf("SHA-1 routines checked: SHA extensions %d, with AVX-512 %d\n", SHA, AVX512);
  // 64 blocks of 64 bytes plus 3, so the largest count fits at offset 3.
  std::vector<std::uint8_t> Data = RandomBytes(64 * 64 + 3, 98);
  for (std::size_t Blocks : {0u, 1u, 2u, 3u, 17u, 64u}) {
    for (std::size_t Offset : {0u, 3u}) {
      std::uint32_t Portable[5], Start[5];
      for (int I = 0; I < 5; ++I) Start[I] = 0x01234567u * static_cast<std::uint32_t>(I + 1);
      std::memcpy(Portable, Start, sizeof(Portable));
      dec_accel::SHA1Blocks_Portable(Portable, Data.data() + Offset, Blocks, true);
      auto Check = [&](void (*Routine)(std::uint32_t*, const std::uint8_t*, std::size_t), const char* Name) {
        std::uint32_t H[5];
        std::memcpy(H, Start, sizeof(H));
        Routine(H, Data.data() + Offset, Blocks);
        EXPECT_EQ(std::memcmp(H, Portable, sizeof(H)), 0) << Name << ", " << Blocks << " blocks at offset " << Offset;
      };
      if (SHA) Check(dec_accel::SHA1Blocks_SHANI, "SHA extensions");
      if (AVX512) Check(dec_accel::SHA1Blocks_SHANI_AVX512, "SHA extensions with AVX-512");
    }
  }
}

TEST(DigestFamily, InitStartsOverOnTheSameObject) {
  std::vector<std::uint8_t> A = RandomBytes(1000, 1), B = Bytes("abc");
  for (const std::string& Name : AlgorithmNames()) {
    std::unique_ptr<TDECHash> H = MakeHash(Name);
    // A null result from MakeHash is skipped rather than failed.
    if (!H) continue;
    // The first run over A fills the state; the second Init must clear all of it so the digest
    // equals one over "abc" alone.
    H->Init();
    H->Calc(A.data(), static_cast<std::int32_t>(A.size()));
    H->Done();
    H->Init();
    H->Calc(B.data(), 3);
    H->Done();
    std::wstring W = H->DigestAsString(TFormat_HEX::Class());
    EXPECT_EQ(std::string(W.begin(), W.end()), HexOf(Name, B)) << Name;
  }
}

TEST(DigestFamily, CalcBeforeInitAndEmptyOrNegativeSizes) {
  for (const std::string& Name : AlgorithmNames()) {
    std::unique_ptr<TDECHash> H = MakeHash(Name);
    if (!H) continue;
    std::uint8_t Byte = 1;
    // A zero size is accepted even before Init; the size-one call below must throw.
    H->Calc(&Byte, 0);  // nothing to do: no error even before Init
    try {
      H->Calc(&Byte, 1);
      ADD_FAILURE() << Name << ": Calc before Init did not raise";
    } catch (const Exception& E) {  // the runtime's handlers see digest errors too
      // Caught through the runtime's Exception base, then checked to be the hash exception, with
      // the same text from Message() and from what().
      EXPECT_NE(dynamic_cast<const EDECHashException*>(&E), nullptr) << Name;
      EXPECT_EQ(E.Message(), L"Hash must be initialized") << Name;
      EXPECT_STREQ(E.what(), "Hash must be initialized") << Name;
    }
    H->Init();
    H->Calc(&Byte, 0);
    // A negative size hashes nothing, like zero, so the digest must be that of the empty message.
    H->Calc(&Byte, -5);
    H->Done();
    std::wstring W = H->DigestAsString(TFormat_HEX::Class());
    EXPECT_EQ(std::string(W.begin(), W.end()), HexOf(Name, std::vector<std::uint8_t>())) << Name;
  }
}

TEST(DigestFamily, WhirlpoolVariantsDiffer) {
  std::vector<std::uint8_t> D = Bytes("abc");
  EXPECT_NE(HexOf("WhirlpoolT", D), HexOf("Whirlpool1", D));
}

namespace {

// Counts compressions, to see how many blocks the finishing step adds.
template <class Base>
class TCounting : public Base {
 public:
  // Counts every block compressed, including the finishing ones.
  int Blocks = 0;

 protected:
  // Each single block passes here once, so this is where the count is kept.
  void TransformBlock(const std::uint8_t* Block) override {
    ++Blocks;
    Base::TransformBlock(Block);
  }
  // Bulk calls are sent block by block through TransformBlock so that each one is counted.
  void TransformBlocks(const std::uint8_t* Blocks_, std::size_t Count) override {
    for (std::size_t I = 0; I < Count; ++I) TransformBlock(Blocks_ + I * this->BlockSize());
  }
};

template <class Base>
int FinishingBlocks(std::size_t Length) {
  TCounting<Base> H;
  std::vector<std::uint8_t> D(Length, 0x61);
  H.Init();
  H.Calc(D.data(), static_cast<std::int32_t>(D.size()));
  int Before = H.Blocks;
  H.Done();
  return H.Blocks - Before;
}

}  // namespace

TEST(DigestFamily, PaddingTakesAnExtraBlockWhenTheLengthFieldDoesNotFit) {
  // Square: 16-byte blocks, padding byte and an 8-byte length.
  for (std::size_t L : {0u, 7u, 16u, 23u}) EXPECT_EQ(FinishingBlocks<THash_Square>(L), 1) << "Square, length " << L;
  for (std::size_t L : {8u, 15u, 24u, 31u}) EXPECT_EQ(FinishingBlocks<THash_Square>(L), 2) << "Square, length " << L;
  // HAVAL: 128-byte blocks, padding byte and a 10-byte trailer.
  for (std::size_t L : {0u, 117u, 128u}) EXPECT_EQ(FinishingBlocks<THash_Haval128>(L), 1) << "HAVAL, length " << L;
  for (std::size_t L : {118u, 122u, 127u, 246u})
    EXPECT_EQ(FinishingBlocks<THash_Haval128>(L), 2) << "HAVAL, length " << L;
}

namespace {

class TTestMD5 : public THash_MD5 {
 public:
  // Writes the protected bit counter directly, to reach states no real input could.
  void SetCountWord(int I, std::uint32_t V) { FCount[I] = V; }
};

// A sponge whose rate of 1000 bits leaves a capacity of 600 in the 1600-bit state, as the expected
// message shows; Init must refuse the pair.
class TTestBadSHA3 : public THash_SHA3Base {
 public:
  std::wstring ClassName() const override { return L"TTestBadSHA3"; }
  std::uint32_t DigestSize() const override { return 32; }
  // 125 bytes is the same 1000 bits as RateBits.
  std::uint32_t BlockSize() const override { return 125; }

 protected:
  std::uint32_t RateBits() const override { return 1000; }
};

// Gives no DigestSize or BlockSize of its own, so the base's abstract versions are the ones that
// run.
class TTestNoSizes : public TDECHashExtended {
 public:
  std::wstring ClassName() const override { return L"THash_Nothing"; }

 protected:
  void InitState() override {}
  void TransformBlock(const std::uint8_t*) override {}
  void FinishState() override {}
  std::uint8_t* Digest() override { return nullptr; }
};

}  // namespace

TEST(DigestFamily, OverflowAndParameterErrorsCarryTheirMessages) {
  TTestMD5 H;
  std::uint8_t B = 0;
  H.Init();
  // All eight 32-bit words at their maximum put the counter at 2^256 - 1 bits, so adding 8 more
  // bits overflows.
  for (int I = 0; I < 8; ++I) H.SetCountWord(I, 0xFFFFFFFFu);
  try {
    H.Calc(&B, 1);
    ADD_FAILURE() << "no overflow past 2^256 bits";
  } catch (const EDECHashException& E) {
    EXPECT_EQ(E.Message(), L"Hash Overflow: Too many bits processed");
  }
  H.Init();
  // Words 0 and 1 hold bits 0 to 63, so 1 in word 2 is 2^64 bits; Init has cleared the other words
  // first.
  H.SetCountWord(2, 1);  // 2^64 bits: more than MD5's length field holds
  EXPECT_THROW(H.Done(), EDECHashException);

  TTestBadSHA3 Bad;
  try {
    Bad.Init();
    ADD_FAILURE() << "bad sponge parameters accepted";
  } catch (const EDECHashException& E) {
    EXPECT_EQ(E.Message(), L"Invalid SHA3 algorithm initialization parameters specified: rate: 1000 capacity: 600");
  }

  THash_SHA3_256 S;
  S.Init();
  // After Done the sponge is squeezing, so the next Calc must be refused; the message reports 8
  // bits for the single byte.
  S.Done();
  try {
    S.Calc(&B, 1);
    ADD_FAILURE() << "absorbing after squeezing accepted";
  } catch (const EDECHashException& E) {
    EXPECT_EQ(E.Message(), L"Absorb: number of bits mod 8 <> 0 or squeezing active. Bits: 8, Squeezing: True");
  }

  THash_SHA3_512 Bits;
  try {
    // Only 0 to 7 extra bits are allowed, so 8 is the first refused value.
    Bits.SetFinalByteLength(8);
    ADD_FAILURE() << "final byte length 8 accepted";
  } catch (const EDECHashException& E) {
    EXPECT_EQ(E.Message(), L"Final byte length too big (8) must be 0..7");
  }

  TTestNoSizes None;
  try {
    None.DigestSize();
    ADD_FAILURE() << "abstract DigestSize answered";
  } catch (const EDECAbstractError& E) {
    EXPECT_EQ(E.Message(), L"Abstract Error: Nothing is not implemented");
  }
  // Init ends in the same abstract error.
  EXPECT_THROW(None.Init(), EDECAbstractError);
}

TEST(DigestFamily, SHA3FinalBitsKeepBothPadBitsAtTheEndOfTheBlock) {
  // Whole bytes of the pattern, then FinalByteLength low bits of 0x15. With 5 bits after 135 bytes
  // (SHA3-256) or 71 bytes (SHA3-512) the first pad bit is the block's last bit, so the closing
  // bit needs one more block. Values from sha3_bits_model.py; the first row is the FIPS 202 example
  // for the 5-bit message 11001.
  struct TCase {
    // 256 or 512, choosing SHA3-256 or SHA3-512.
    int Digest;
    // Whole bytes taken from the "pattern_" message.
    std::size_t Bytes;
    // Bits is the FinalByteLength; Final is the byte whose low Bits bits end the message.
    std::uint8_t Bits, Final;
    const char* Hex;
  };
  const TCase Cases[] = {
      {256, 0, 5, 0x13, "7B0047CF5A456882363CBF0FB05322CF65F4B7059A46365E830132E3B5D957AF"},
      {256, 135, 5, 0x15, "013C0E073302C6E5AF8395775091D59DAC035D594DF0CB8EE8B2AB7EB4D25C06"},
      {256, 135, 6, 0x15, "9A0879A2B921CD4E83F52C5B7FDF1EB3352E7904E3BF536B4FDAE8106689BE1F"},
      {256, 135, 7, 0x15, "2159B87604A6CA81FC557C3D5A8DED1305CCFC9E4A80EAD2EB586C654E75AD2A"},
      {256, 134, 5, 0x15, "1FD3AE0437E9B967BA264A3B8107098B7A0929D00BCD394E2D501C2813720557"},
      {512, 71, 5, 0x15,
       "7811950D39A525E036095AE80B87B0EA81741FC5C1A397371BD350387FF78A57AFD5127AB735381779493F9F1F503DD7"
       "99AD267D01667468055A595B75AF50C5"},
  };
  for (const TCase& C : Cases) {
    std::unique_ptr<THash_SHA3Base> H;
    if (C.Digest == 256)
      H = std::make_unique<THash_SHA3_256>();
    else
      H = std::make_unique<THash_SHA3_512>();
    std::vector<std::uint8_t> D = MessageFor("pattern_" + std::to_string(C.Bytes));
    H->Init();
    H->Calc(D.data(), static_cast<std::int32_t>(D.size()));
    // Set after Calc and before Done, so the partial last byte follows the whole bytes.
    H->SetFinalByteLength(C.Bits);
    H->SetPaddingByte(C.Final);
    H->Done();
    std::wstring W = H->DigestAsString(TFormat_HEX::Class());
    EXPECT_EQ(std::string(W.begin(), W.end()), C.Hex)
        << "SHA3-" << C.Digest << ", " << C.Bytes << " bytes + " << int(C.Bits) << " bits";
  }
}

TEST(DigestFamily, SapphireRequestedDigestSize) {
  THash_Sapphire H;
  H.Init();
  H.Calc("abc", 3);
  H.Done();
  TBytes Full = H.DigestAsBytes();
  // 64 bytes is the full digest.
  ASSERT_EQ(Full.size(), 64u);
  // The requested size cuts from the front: 16 keeps the first 16 bytes of the full digest.
  H.SetRequestedDigestSize(16);
  EXPECT_EQ(H.DigestAsBytes(), TBytes(Full.begin(), Full.begin() + 16));
  // Sizes 0, 65 and 255 are not kept: the requested size goes back to 64 and the digest is whole
  // again.
  for (std::uint8_t Invalid : {0, 65, 255}) {
    H.SetRequestedDigestSize(Invalid);
    EXPECT_EQ(H.RequestedDigestSize(), 64) << int(Invalid);
    EXPECT_EQ(H.DigestAsBytes(), Full);
  }
}

TEST(DigestFamily, SquareCipherMatchesItsValidationData) {
  // Key, plaintext, ciphertext of the cipher's published validation set.
  const char* Cases[][3] = {
      {"00000000000000000000000000000000", "00000000000000000000000000000000", "3C00428F8ABBC0B84F057CC19C26F8CF"},
      {"000102030405060708090A0B0C0D0E0F", "00000000000000000000000000000000", "FF596FA668BFC3014200AE01E2BBA0A0"},
      {"000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F", "7C3491D94994E70F0EC2E7A5CCB5A14F"},
      {"000102030405060708090A0B0C0D0E0F", "C76C696289898137077A4A59FAEEEA4D", "88C6FF4B92604C6E66656B02DDAF9F40"},
      {"915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D6FF33B98F448E95A", "3388801F66E7FCC0BCE522A23A4F0C7F"},
      {"783348E75AEB0F2FD7B169BB8DC16787", "F7C013AC5B2B8952E5E554ABE9CED2D2", "A1C0E9215141343DEC2B556942C92BDE"},
      {"DC49DB1375A5584F6485B413B5F12BAF", "2F42B3B70369FC929AE068313F343A7A", "3FBE6811B998CDF3E50ABDE2F3C075E3"},
      {"5269F149D41BA0152497574D7F153125", "65C178B284D197CCD3F111A282F17F29", "D7B7209E0879744C782809B6D2E0B1B0"}};
  // Reads 16 bytes from 32 hex digits, two digits at a time.
  auto Parse = [](const char* Hex, std::uint8_t* Out) {
    for (int I = 0; I < 16; ++I)
      Out[I] = static_cast<std::uint8_t>(std::stoul(std::string(Hex + 2 * I, 2), nullptr, 16));
  };
  for (const auto& C : Cases) {
    std::uint8_t K[16], P[16], Expected[16], Got[16];
    Parse(C[0], K);
    Parse(C[1], P);
    Parse(C[2], Expected);
    // A static call on one 16-byte block with a 16-byte key, using no hash state.
    THash_Square::Encrypt(K, P, Got);
    EXPECT_EQ(std::memcmp(Got, Expected, 16), 0) << C[0] << " / " << C[1];
  }
}

TEST(DigestFamily, CalcStreamHashesFromThePositionAndWipesOnFailure) {
  // A stream with the members the runtime's TStream offers; ReadBuffer fails on a short read.
  struct TFakeStream {
    std::vector<std::uint8_t> Data;
    std::int64_t Pos = 0;
    // Counts reads, showing the chunk size the hash asks for.
    int Reads = 0;
    std::int64_t GetPosition() { return Pos; }
    std::int64_t GetSize() { return static_cast<std::int64_t>(Data.size()); }
    // A short read throws without moving Pos.
    void ReadBuffer(void* Buffer, std::int64_t Count) {
      ++Reads;
      if (Pos + Count > GetSize()) throw std::runtime_error("Stream read error");
      std::memcpy(Buffer, Data.data() + Pos, static_cast<std::size_t>(Count));
      Pos += Count;
    }
  };
  TFakeStream S;
  S.Data = RandomBytes(20000, 3);
  S.Pos = 100;
  THash_MD5 H;
  // Size -1 hashes from the current position to the end: 20000 - 100 = 19900 bytes.
  RawByteString Hex = H.CalcStream(&S, -1, TFormat_HEX::Class());
  std::vector<std::uint8_t> Tail(S.Data.begin() + 100, S.Data.end());
  EXPECT_EQ(Hex, HexOf("MD5", Tail));
  EXPECT_EQ(S.Reads, 3);  // 8192-byte chunks: 8192 + 8192 + 3516

  THash_Snefru128 Sn;  // block 48: chunks of 8208 bytes
  S.Pos = 0;
  S.Reads = 0;
  std::vector<std::int64_t> Positions;
  // The callback is told the position after each chunk while Processing; 16416 is two chunks of
  // 8208, so two positions are reported.
  Sn.CalcStream(&S, 16416, TFormat_HEX::Class(), [&](std::int64_t, std::int64_t Pos, TDECProgressState St) {
    if (St == Processing) Positions.push_back(Pos);
  });
  EXPECT_EQ(Positions, (std::vector<std::int64_t>{8208, 16416}));

  // From 19990 only 10 bytes remain, so asking for 100 ends in the stream's own read error, passed
  // through unchanged.
  S.Pos = 19990;
  EXPECT_THROW(H.CalcStream(&S, 100, TFormat_HEX::Class()), std::runtime_error);
  TFakeStream* Missing = nullptr;
  try {
    // A null stream is refused with its own message before any read.
    H.CalcStream(Missing, 10, TFormat_HEX::Class());
    ADD_FAILURE() << "missing stream accepted";
  } catch (const EDECHashException& E) {
    EXPECT_EQ(E.Message(), L"Stream to calculate hash on is not assigned");
  }

  // The runtime's own stream, as the launcher bar passes it; a short stream gives its read error.
  TMemoryStream M;
  M.WriteBuffer(S.Data.data(), static_cast<std::int64_t>(S.Data.size()));
  M.SetPosition(100);
  // Same data and same start position as the fake stream, so the same digest.
  EXPECT_EQ(H.CalcStream(&M, -1, TFormat_HEX::Class()), HexOf("MD5", Tail));
  M.SetPosition(19990);
  // Here the short read raises the runtime's EReadError rather than the fake stream's error.
  EXPECT_THROW(H.CalcStream(&M, 100, TFormat_HEX::Class()), EReadError);
}

TEST(DigestUtil, WipesLeaveZerosAndEmptyTheHolder) {
  std::uint8_t Area[33];
  std::memset(Area, 0x5C, sizeof(Area));
  // Every byte, including the odd 33rd, must end as zero.
  WipeBuffer(Area, sizeof(Area));
  for (std::uint8_t B : Area) EXPECT_EQ(B, 0);
  TBytes Bytes(10, 7);
  // Besides clearing, WipeBytes leaves the container empty.
  WipeBytes(Bytes);
  EXPECT_TRUE(Bytes.empty());
  RawByteString Text = "secret";
  RawByteString Copy = Text;
  WipeRawString(Text);
  EXPECT_TRUE(Text.empty());
  EXPECT_EQ(Copy, "secret");  // another holder keeps its own copy
  // Byte order is reversed: 0x11223344 becomes 0x44332211.
  EXPECT_EQ(SwapUInt32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapUInt64(0x1122334455667788ull), 0x8877665544332211ull);
}
