// The two digests built on ciphers: Square in Matyas-Meyer-Oseas mode and the Sapphire II stream
// cipher run as a hash.
#include <cstring>

#include "hashing/digests/DECHash.h"
#include "hashing/digests/DECHashTables.h"
#include "hashing/digests/DECUtil.h"

// ---------------------------------------------------------------------------------------------
// Square
// ---------------------------------------------------------------------------------------------

namespace {

// Matrices are 16 bytes; row i is bytes 4i..4i+3, held as a little-endian 32-bit word. The
// reduction polynomial of GF(2^8) is 0x1F5. The row mix M sends (a0, a1, a2, a3) to (b0..b3) with
// bj = xor over k of c[(j - k) mod 4] * ak, c = (2, 1, 1, 3), so it is a xor of four lookups:
// Mix[k][v] is the contribution of value v at position k, SMix[k][v] the same for S-box(v).
struct TSquareTables {
  std::uint32_t Mix[4][256];
  std::uint32_t SMix[4][256];
  TSquareTables() {
    auto Mul = [](unsigned X, unsigned Y) {
      unsigned P = 0;
      for (; Y; Y >>= 1) {
        if (Y & 1) P ^= X;
        X <<= 1;
        if (X & 0x100) X ^= 0x1F5;
      }
      return P;
    };
    static constexpr unsigned C[4] = {2, 1, 1, 3};
    for (int K = 0; K < 4; ++K)
      for (unsigned V = 0; V < 256; ++V) {
        std::uint32_t W = 0, WS = 0;
        for (int J = 0; J < 4; ++J) {
          W |= static_cast<std::uint32_t>(Mul(C[(J - K) & 3], V)) << (8 * J);
          WS |= static_cast<std::uint32_t>(Mul(C[(J - K) & 3], dec_tables::SquareSBox[V])) << (8 * J);
        }
        Mix[K][V] = W;
        SMix[K][V] = WS;
      }
  }
};

const TSquareTables& SquareTables() {
  static const TSquareTables T;
  return T;
}

inline std::uint32_t Byte(std::uint32_t W, int I) { return (W >> (8 * I)) & 0xFF; }

// M of one row.
inline std::uint32_t MixRow(const TSquareTables& T, std::uint32_t R) {
  return T.Mix[0][Byte(R, 0)] ^ T.Mix[1][Byte(R, 1)] ^ T.Mix[2][Byte(R, 2)] ^ T.Mix[3][Byte(R, 3)];
}

}  // namespace

void THash_Square::Encrypt(const std::uint8_t Key[16], const std::uint8_t Plain[16], std::uint8_t Cipher[16]) {
  const TSquareTables& T = SquareTables();
  std::uint32_t K[4], X[4], Y[4];
  for (int R = 0; R < 4; ++R) {
    K[R] = LoadLE32(Key + 4 * R);
    X[R] = LoadLE32(Plain + 4 * R) ^ MixRow(T, K[R]);
  }
  for (int Round = 1; Round <= 8; ++Round) {
    // Next round key: row 0 takes row 3 rotated one byte to the front and the constant 2^(t-1) in
    // its first byte; each further row takes the new row above it.
    K[0] ^= RotR32(K[3], 8) ^ (1u << (Round - 1));
    K[1] ^= K[0];
    K[2] ^= K[1];
    K[3] ^= K[2];
    if (Round < 8) {
      // M(T(S(x))) xor M(k): row i of T(S(x)) is the S-box of column i of x.
      for (int I = 0; I < 4; ++I)
        Y[I] = T.SMix[0][Byte(X[0], I)] ^ T.SMix[1][Byte(X[1], I)] ^ T.SMix[2][Byte(X[2], I)] ^
               T.SMix[3][Byte(X[3], I)] ^ MixRow(T, K[I]);
    } else {
      const std::uint8_t* S = dec_tables::SquareSBox;
      for (int I = 0; I < 4; ++I)
        Y[I] = (static_cast<std::uint32_t>(S[Byte(X[0], I)]) | (static_cast<std::uint32_t>(S[Byte(X[1], I)]) << 8) |
                (static_cast<std::uint32_t>(S[Byte(X[2], I)]) << 16) |
                (static_cast<std::uint32_t>(S[Byte(X[3], I)]) << 24)) ^
               K[I];
    }
    std::memcpy(X, Y, sizeof(X));
  }
  for (int R = 0; R < 4; ++R) StoreLE32(Cipher + 4 * R, X[R]);
  WipeBuffer(K, sizeof(K));
  WipeBuffer(X, sizeof(X));
  WipeBuffer(Y, sizeof(Y));
}

THash_Square::~THash_Square() { WipeBuffer(FDigest, sizeof(FDigest)); }

void THash_Square::InitState() { std::memset(FDigest, 0, sizeof(FDigest)); }

void THash_Square::TransformBlock(const std::uint8_t* Block) {
  std::uint8_t C[16];
  Encrypt(FDigest, Block, C);
  for (int I = 0; I < 16; ++I) FDigest[I] = C[I] ^ Block[I];
}

void THash_Square::FinishState() {
  std::uint64_t Bits = (static_cast<std::uint64_t>(FCount[1]) << 32) | FCount[0];
  PadAndFinish(UsePaddingByte(0x80), 8, [&](std::uint8_t* P) { StoreBE64(P, Bits); });
}

// ---------------------------------------------------------------------------------------------
// Sapphire
// ---------------------------------------------------------------------------------------------

THash_Sapphire::~THash_Sapphire() {
  WipeBuffer(FCards, sizeof(FCards));
  WipeBuffer(FDigest, sizeof(FDigest));
  FRotor = FRatchet = FAvalanche = FPlain = FCipher = 0;
}

void THash_Sapphire::InitState() {
  std::memset(FDigest, 0, sizeof(FDigest));
  FRotor = 1;
  FRatchet = 3;
  FAvalanche = 5;
  FPlain = 7;
  FCipher = 11;
  for (std::uint32_t I = 0; I < 256; ++I) FCards[I] = 255 - I;
}

inline void THash_Sapphire::Step(std::uint8_t B) {
  std::uint32_t* C = FCards;
  std::uint32_t OldPlain = FPlain, OldCipher = FCipher;
  FRatchet = (FRatchet + C[FRotor]) & 0xFF;
  FRotor = (FRotor + 1) & 0xFF;
  std::uint32_t T = C[FCipher];
  C[FCipher] = C[FRatchet];
  C[FRatchet] = C[FPlain];
  C[FPlain] = C[FRotor];
  C[FRotor] = T;
  FAvalanche = (FAvalanche + C[T]) & 0xFF;
  FCipher = B ^ C[C[(C[OldPlain] + C[OldCipher] + C[FAvalanche]) & 0xFF]] ^ C[(C[FRatchet] + C[FRotor]) & 0xFF];
  FPlain = B;
}

void THash_Sapphire::Calc(const void* Data, std::int32_t DataSize) {
  if (DataSize <= 0) return;
  CheckInitialized();
  IncCounter(DataSize);
  const auto* P = static_cast<const std::uint8_t*>(Data);
  for (std::int32_t I = 0; I < DataSize; ++I) Step(P[I]);
}

void THash_Sapphire::TransformBlock(const std::uint8_t* Block) { Step(Block[0]); }

void THash_Sapphire::FinishState() {
  for (int I = 255; I >= 0; --I) Step(static_cast<std::uint8_t>(I));
  for (int I = 0; I < 64; ++I) {
    Step(0);
    FDigest[I] = static_cast<std::uint8_t>(FCipher);
  }
}

TBytes THash_Sapphire::DigestAsBytes() {
  std::uint32_t N = FDigestSize != 0 ? FDigestSize : 64;
  return TBytes(FDigest, FDigest + N);
}
