/*
 * Declares the digest classes as families that share a base. Each class supplies its sizes and
 * overrides the state hooks (InitState, TransformBlock or TransformBlocks, FinishState) of
 * TDECHashExtended, or of TDECHashBit for SHA-3. Digest points at the class's own state buffer.
 * THashBaseMD4 holds one 40-byte state for MD4, MD5, the RipeMD sizes, SHA-0, SHA-1, SHA-256 and
 * Tiger. SHA-384/512, Haval, Whirlpool and Snefru likewise share one buffer per family. The SHA
 * and Whirlpool classes also keep a field that records which accelerated routine is in use.
 */
#pragma once
// The digest algorithms of the hash tool. Each class computes the published algorithm named in its
// comment on whole bytes; digests are read as bytes in the order the standard gives them.
#include <cstdint>

#include "hashing/digests/DECHashAuthentication.h"
#include "hashing/digests/DECHashBitBase.h"

// Defines ClassName to return the class name as a wide literal: # quotes the argument and L##
// joins it to the L prefix, so DEC_HASH_CLASS_NAME(THash_MD2) yields L"THash_MD2".
#define DEC_HASH_CLASS_NAME(Name) \
  std::wstring ClassName() const override { return L## #Name; }

// MD2 (RFC 1319).
class THash_MD2 : public TDECHashExtended {
 public:
  ~THash_MD2() override;
  DEC_HASH_CLASS_NAME(THash_MD2)
  std::uint32_t DigestSize() const override { return 16; }
  std::uint32_t BlockSize() const override { return 16; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return FDigest; }

 private:
  std::uint8_t FDigest[48] = {};  // the state X; its first 16 bytes are the digest
  // MD2's running checksum, 16 bytes like the block.
  std::uint8_t FChecksum[16] = {};
};

// Shared state and finishing of the MD4 line (little-endian 64-bit length, 0x80 padding).
class THashBaseMD4 : public TDECHashExtended {
 public:
  ~THashBaseMD4() override;

 protected:
  void FinishState() override;
  std::uint8_t* Digest() override { return reinterpret_cast<std::uint8_t*>(FDigest); }
  // Forty bytes, the largest digest of the family (RipeMD320's 40). alignas(8) lets the same
  // storage also be used as 64-bit words.
  alignas(8) std::uint32_t FDigest[10] = {};
};

class THash_MD4 : public THashBaseMD4 {  // RFC 1320
 public:
  DEC_HASH_CLASS_NAME(THash_MD4)
  std::uint32_t DigestSize() const override { return 16; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
};

class THash_MD5 : public THashBaseMD4 {  // RFC 1321
 public:
  DEC_HASH_CLASS_NAME(THash_MD5)
  std::uint32_t DigestSize() const override { return 16; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
};

class THash_RipeMD128 : public THashBaseMD4 {
 public:
  DEC_HASH_CLASS_NAME(THash_RipeMD128)
  std::uint32_t DigestSize() const override { return 16; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  void InitState() override;
  // The RipeMD classes override TransformBlock alone, so multi-block input goes through the
  // TransformBlocks they inherit.
  void TransformBlock(const std::uint8_t* Block) override;
};

class THash_RipeMD160 : public THashBaseMD4 {
 public:
  DEC_HASH_CLASS_NAME(THash_RipeMD160)
  std::uint32_t DigestSize() const override { return 20; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
};

class THash_RipeMD256 : public THashBaseMD4 {
 public:
  DEC_HASH_CLASS_NAME(THash_RipeMD256)
  std::uint32_t DigestSize() const override { return 32; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
};

class THash_RipeMD320 : public THashBaseMD4 {
 public:
  DEC_HASH_CLASS_NAME(THash_RipeMD320)
  std::uint32_t DigestSize() const override { return 40; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
};

// SHA-0; SHA-1 shares its compression and adds the one-bit rotation of the message schedule.
class THash_SHA0 : public THashBaseMD4 {
 public:
  DEC_HASH_CLASS_NAME(THash_SHA0)
  std::uint32_t DigestSize() const override { return 20; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
  void FinishState() override;   // big-endian length and output
  bool FRotateSchedule = false;  // set for SHA-1 only
  bool FUseExtensions = false;   // SHA-256: SHA extensions when the message started
  int FRoutine = 0;              // SHA-1: SHA1Routine() when the message started
};

class THash_SHA1 : public THash_SHA0 {  // FIPS 180-4
 public:
  // Its only addition besides ClassName: sizes, hooks and FinishState all come from THash_SHA0.
  THash_SHA1();
  DEC_HASH_CLASS_NAME(THash_SHA1)
};

// Inherits BlockSize 64 and the big-endian FinishState from THash_SHA0, and overrides only the
// digest size, the start values and the multi-block routine.
class THash_SHA256 : public THash_SHA0 {  // FIPS 180-4
 public:
  DEC_HASH_CLASS_NAME(THash_SHA256)
  std::uint32_t DigestSize() const override { return 32; }

 protected:
  void InitState() override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
};

class THash_SHA384 : public TDECHashExtended {  // FIPS 180-4
 public:
  ~THash_SHA384() override;
  DEC_HASH_CLASS_NAME(THash_SHA384)
  std::uint32_t DigestSize() const override { return 48; }
  // 128-byte blocks of 64-bit words, twice the 64 bytes of the SHA-256 line.
  std::uint32_t BlockSize() const override { return 128; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return reinterpret_cast<std::uint8_t*>(FDigest); }
  // Eight 64-bit words make 64 bytes; SHA-384's 48-byte digest is the first six words.
  std::uint64_t FDigest[8] = {};
  int FRoutine = 0;  // compression routine chosen at InitState (SHA512Routine)
};

// Differs from SHA-384 only in its start values and digest size; the block routines and the
// routine choice are shared.
class THash_SHA512 : public THash_SHA384 {  // FIPS 180-4
 public:
  DEC_HASH_CLASS_NAME(THash_SHA512)
  std::uint32_t DigestSize() const override { return 64; }

 protected:
  void InitState() override;
};

// Keccak sponge state of the SHA-3 line.
struct TSpongeState {
  // The 25 lanes of 64 bits make up the 1600-bit Keccak state.
  std::uint64_t State[25];
  // 192 bytes exceeds the largest rate used here, 1088 bits, which is 136 bytes.
  std::uint8_t DataQueue[192];
  std::uint32_t Rate;
  std::uint32_t Capacity;
  std::uint32_t BitsInQueue;
  std::uint32_t FixedOutputLength;
  std::uint32_t bitsAvailableForSqueezing;
  std::uint32_t SqueezeActive;
};

// Derives from TDECHashBit rather than TDECHashExtended. Each size supplies RateBits, and its
// BlockSize equals RateBits / 8: 1088 / 8 = 136, 832 / 8 = 104 and 576 / 8 = 72.
class THash_SHA3Base : public TDECHashBit {
 public:
  THash_SHA3Base();
  ~THash_SHA3Base() override;
  // Absorbs in pieces of at most 268,435,455 bytes.
  void Calc(const void* Data, std::int32_t DataSize) override;

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return FDigest; }
  virtual std::uint32_t RateBits() const = 0;
  // Takes its length in bits as a 64-bit value. A Calc piece of 268,435,455 bytes is 2,147,483,640
  // bits, just under 2^31.
  void Absorb(const std::uint8_t* Data, std::uint64_t DataBits);
  TSpongeState FSpongeState = {};
  std::uint8_t FDigest[64] = {};
  bool FOutpLengSet = false;
  bool FIsKeccack = false;
};

class THash_SHA3_256 : public THash_SHA3Base {  // FIPS 202
 public:
  DEC_HASH_CLASS_NAME(THash_SHA3_256)
  std::uint32_t DigestSize() const override { return 32; }
  std::uint32_t BlockSize() const override { return 136; }

 protected:
  // A rate of 1088 out of the 1600 state bits leaves a capacity of 512, twice the 256-bit digest.
  std::uint32_t RateBits() const override { return 1088; }
};

class THash_SHA3_384 : public THash_SHA3Base {
 public:
  DEC_HASH_CLASS_NAME(THash_SHA3_384)
  std::uint32_t DigestSize() const override { return 48; }
  std::uint32_t BlockSize() const override { return 104; }

 protected:
  std::uint32_t RateBits() const override { return 832; }
};

class THash_SHA3_512 : public THash_SHA3Base {
 public:
  DEC_HASH_CLASS_NAME(THash_SHA3_512)
  std::uint32_t DigestSize() const override { return 64; }
  std::uint32_t BlockSize() const override { return 72; }

 protected:
  std::uint32_t RateBits() const override { return 576; }
};

// HAVAL (1992), version 1. Passes: Rounds when in 3..5, else the minimum for the digest size.
class THashBaseHaval : public TDECHashExtended {
 public:
  ~THashBaseHaval() override;
  // Every Haval width uses 128-byte blocks; the five classes differ only in DigestSize.
  std::uint32_t BlockSize() const override { return 128; }
  std::uint32_t Rounds() const { return FRounds; }
  // Stores the value unchecked, so Rounds returns it as given even outside 3..5.
  void SetRounds(std::uint32_t Value) { FRounds = Value; }
  std::uint32_t GetMinRounds() const;
  std::uint32_t GetMaxRounds() const { return 5; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return reinterpret_cast<std::uint8_t*>(FDigest); }
  // 32 bytes, the size of the widest variant, Haval256.
  std::uint32_t FDigest[8] = {};
  std::uint32_t FRounds = 0;
  void (*FTransform)(std::uint32_t* State, const std::uint8_t* Blocks, std::size_t Count) = nullptr;
};

class THash_Haval128 : public THashBaseHaval {
 public:
  DEC_HASH_CLASS_NAME(THash_Haval128)
  std::uint32_t DigestSize() const override { return 16; }
};
class THash_Haval160 : public THashBaseHaval {
 public:
  DEC_HASH_CLASS_NAME(THash_Haval160)
  std::uint32_t DigestSize() const override { return 20; }
};
class THash_Haval192 : public THashBaseHaval {
 public:
  DEC_HASH_CLASS_NAME(THash_Haval192)
  std::uint32_t DigestSize() const override { return 24; }
};
class THash_Haval224 : public THashBaseHaval {
 public:
  DEC_HASH_CLASS_NAME(THash_Haval224)
  std::uint32_t DigestSize() const override { return 28; }
};
class THash_Haval256 : public THashBaseHaval {
 public:
  DEC_HASH_CLASS_NAME(THash_Haval256)
  std::uint32_t DigestSize() const override { return 32; }
};

// Tiger (1996): 192-bit digest, 0x01 padding. Passes: Rounds clamped to 3..32 (0 gives 3).
class THash_Tiger : public THashBaseMD4 {
 public:
  DEC_HASH_CLASS_NAME(THash_Tiger)
  std::uint32_t DigestSize() const override { return 24; }
  std::uint32_t BlockSize() const override { return 64; }
  std::uint32_t Rounds() const { return FRounds; }
  // Stores the value as given; GetMinRounds and GetMaxRounds report the 3..32 bounds.
  void SetRounds(std::uint32_t Value) { FRounds = Value; }
  std::uint32_t GetMinRounds() const { return 3; }
  std::uint32_t GetMaxRounds() const { return 32; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
  std::uint32_t FRounds = 0;
};

// Panama (1998) used as a hash, little-endian words.
class THash_Panama : public TDECHashExtended {
 public:
  ~THash_Panama() override;
  DEC_HASH_CLASS_NAME(THash_Panama)
  std::uint32_t DigestSize() const override { return 32; }
  std::uint32_t BlockSize() const override { return 32; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return reinterpret_cast<std::uint8_t*>(FDigest); }
  void Pull();
  std::uint32_t FState[17] = {};
  std::uint32_t FDigest[8] = {};
  // 32 stages of eight 32-bit words, 1,024 bytes of buffer kept beside the 17-word state.
  std::uint32_t FLFSRBuffer[32][8] = {};
  std::uint32_t FTap = 0;
};

// Whirlpool line: 10 rounds, Miyaguchi-Preneel, 256-bit big-endian length. The variants differ in
// their diffusion row (and, for the first version, the S-box).
class THashBaseWhirlpool : public TDECHashExtended {
 public:
  ~THashBaseWhirlpool() override;
  std::uint32_t DigestSize() const override { return 64; }
  std::uint32_t BlockSize() const override { return 64; }

 protected:
  // THashBaseWhirlpool declares no InitState, and the variants override only InitState and
  // ClassName. The block routines and FinishState are therefore the same code for all of them.
  void TransformBlock(const std::uint8_t* Block) override;
  void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return reinterpret_cast<std::uint8_t*>(FDigest); }
  std::uint64_t FDigest[8] = {};
  const std::uint64_t* FTableC = nullptr;  // 8 x 256 lookup
  const std::uint64_t* FTableR = nullptr;  // 10 round constants
  // These are eight bytes, the form WhirlpoolBlocks_AVX512 takes. A row other than its two
  // built-in rows makes that routine build fresh tables on every call.
  const std::uint8_t* FRow = nullptr;      // first row of the diffusion matrix
  bool FUseVector = false;                 // the 512-bit register routine (DECCPU.h)
};

// Whirlpool-T (2001 revision): final S-box, diffusion row circ(01, 01, 03, 01, 05, 08, 09, 05).
class THash_WhirlpoolT : public THashBaseWhirlpool {
 public:
  DEC_HASH_CLASS_NAME(THash_WhirlpoolT)
 protected:
  void InitState() override;
};

// Whirlpool, final version (ISO/IEC 10118-3:2004): diffusion row circ(01, 01, 04, 01, 08, 05, 02, 09).
class THash_Whirlpool1_ : public THashBaseWhirlpool {
 public:
  DEC_HASH_CLASS_NAME(THash_Whirlpool1_)
 protected:
  void InitState() override;
};
// The same code as THash_Whirlpool1_ under another class name.
class THash_Whirlpool1 : public THash_Whirlpool1_ {
 public:
  DEC_HASH_CLASS_NAME(THash_Whirlpool1)
};

// Square block cipher (1997) in Matyas-Meyer-Oseas mode: H = E(H, M) xor M.
class THash_Square : public TDECHashExtended {
 public:
  ~THash_Square() override;
  DEC_HASH_CLASS_NAME(THash_Square)
  std::uint32_t DigestSize() const override { return 16; }
  // The digest, the block, and the key and blocks of Encrypt are all 16 bytes, so in H = E(H, M)
  // xor M the chaining value can serve as the key.
  std::uint32_t BlockSize() const override { return 16; }
  // The Square cipher on one 16-byte block (exposed for its own known answers).
  static void Encrypt(const std::uint8_t Key[16], const std::uint8_t Plain[16], std::uint8_t Cipher[16]);

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return FDigest; }
  std::uint8_t FDigest[16] = {};
};

// Snefru (1990), 8 passes by default (Rounds outside 2..8 becomes 8). Big-endian words.
class THashBaseSnefru : public TDECHashExtended {
 public:
  ~THashBaseSnefru() override;
  std::uint32_t Rounds() const { return FRounds; }
  void SetRounds(std::uint32_t Value) { FRounds = Value; }
  std::uint32_t GetMinRounds() const { return 2; }
  std::uint32_t GetMaxRounds() const { return 8; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return reinterpret_cast<std::uint8_t*>(FDigestBytes); }
  std::uint32_t FDigest[16] = {};      // the 512-bit working state; the chaining value first
  std::uint8_t FDigestBytes[32] = {};  // the result, big-endian
  std::uint32_t FRounds = 0;
};

class THash_Snefru128 : public THashBaseSnefru {
 public:
  DEC_HASH_CLASS_NAME(THash_Snefru128)
  std::uint32_t DigestSize() const override { return 16; }
  // BlockSize is the 64-byte working state minus the chaining value: 64 - 16 = 48 here, and 64 -
  // 32 = 32 for Snefru256.
  std::uint32_t BlockSize() const override { return 48; }
};
class THash_Snefru256 : public THashBaseSnefru {
 public:
  DEC_HASH_CLASS_NAME(THash_Snefru256)
  std::uint32_t DigestSize() const override { return 32; }
  std::uint32_t BlockSize() const override { return 32; }
};

// Digest on the Sapphire II stream cipher.
class THash_Sapphire : public TDECHashExtended {
 public:
  ~THash_Sapphire() override;
  DEC_HASH_CLASS_NAME(THash_Sapphire)
  std::uint32_t DigestSize() const override { return 64; }
  // One-byte blocks; Step takes a single byte.
  std::uint32_t BlockSize() const override { return 1; }
  void Calc(const void* Data, std::int32_t DataSize) override;
  TBytes DigestAsBytes() override;
  // SetRequestedDigestSize(0) or (65) stores 64, while (20) stores 20.
  std::uint8_t RequestedDigestSize() const { return FDigestSize; }
  // 1..64 is stored; any other value stores 64.
  void SetRequestedDigestSize(std::uint8_t Value) { FDigestSize = (Value >= 1 && Value <= 64) ? Value : 64; }

 protected:
  void InitState() override;
  void TransformBlock(const std::uint8_t* Block) override;
  void FinishState() override;
  std::uint8_t* Digest() override { return FDigest; }
  void Step(std::uint8_t B);
  // The 256 cards of Sapphire II, each held in a 32-bit word.
  std::uint32_t FCards[256] = {};
  std::uint8_t FDigest[64] = {};
  std::uint32_t FRotor = 0, FRatchet = 0, FAvalanche = 0, FPlain = 0, FCipher = 0;
  std::uint8_t FDigestSize = 0;
};
