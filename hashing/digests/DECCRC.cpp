/*
 * Builds a per-record lookup table for a CRC of any width from 8 to 32 bits and runs it one byte
 * at a time. Records for the reflected 32-bit polynomial 0x04C11DB7 go instead to a shared
 * slicing-by-8 table or to the carry-less-multiply routine. A caller prepares a TCRCDef, directly
 * or from CRCPresets, feeds it with CRCUpdate and reads it with CRCFinish, which also rewinds the
 * register; CRCOfBuffer chains the three. CRC32Update keeps no record: the caller carries the
 * result between calls.
 */
#include "hashing/digests/DECCRC.h"

#include <cstring>

#include "hashing/digests/DECCPU.h"
#include "hashing/digests/DECHashAccel.h"

const TCRCPreset CRCPresets[CRCPresetCount] = {
    {0x000000D1, 8, 0x00000000, 0x00000000, 1},  {0x00000233, 10, 0x00000000, 0x00000000, 1},
    {0x0000080F, 12, 0x00000000, 0x00000000, 1}, {0x00008005, 16, 0x00000000, 0x00000000, 1},
    {0x00001021, 16, 0x00001D0F, 0x00000000, 0}, {0x00008408, 16, 0x00000000, 0x00000000, 1},
    {0x00864CFB, 24, 0x00B704CE, 0x00000000, 0}, {0x9DB11213, 32, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x04C11DB7, 32, 0xFFFFFFFF, 0xFFFFFFFF, 1}, {0x04C11DB7, 32, 0xFFFFFFFF, 0x00000000, 1},
    {0x00000007, 8, 0x00000000, 0x00000000, 1},  {0x00000007, 8, 0x00000000, 0x00000000, 0},
    {0x00004599, 15, 0x00000000, 0x00000000, 1}, {0x00001021, 16, 0x00000000, 0x00000000, 0},
};

namespace {

// Reverses the low Bits bits and drops any higher ones: Value 0b0011 with Bits 4 gives 0b1100.
std::uint32_t ReflectBits(std::uint32_t Value, std::uint32_t Bits) {
  std::uint32_t R = 0;
  for (std::uint32_t I = 0; I < Bits; ++I) {
    R = (R << 1) | (Value & 1);
    Value >>= 1;
  }
  return R;
}

// Slicing-by-8 tables of the reflected CRC-32: table 0 is the byte table, table k advances a byte
// through k more zero bytes.
struct TCRC32Slices {
  std::uint32_t T[8][256];
  TCRC32Slices() {
    for (std::uint32_t I = 0; I < 256; ++I) {
      std::uint32_t C = I;
      for (int K = 0; K < 8; ++K) C = (C & 1) ? (C >> 1) ^ 0xEDB88320u : C >> 1;
      T[0][I] = C;
    }
    // Table S is table S-1 pushed through one more zero byte: its low byte is shifted out and
    // folded back in through table 0.
    for (int S = 1; S < 8; ++S)
      for (std::uint32_t I = 0; I < 256; ++I) T[S][I] = (T[S - 1][I] >> 8) ^ T[0][T[S - 1][I] & 0xFF];
  }
};

const TCRC32Slices& CRC32Slices() {
  static const TCRC32Slices Slices;
  return Slices;
}

// Init and final vectors are not checked because they act outside the register update, so any
// reflected 32-bit record with this polynomial can take the fast routines.
bool IsStandardCRC32(const TCRCDef& Def) { return Def.Inverse && Def.Bits == 32 && Def.Polynomial == 0x04C11DB7; }

}  // namespace

namespace dec_accel {

std::uint32_t CRC32Update_Table(std::uint32_t Crc, const std::uint8_t* Data, std::size_t Size) {
  const auto& T = CRC32Slices().T;
  while (Size >= 8) {
    std::uint32_t Lo, Hi;
    std::memcpy(&Lo, Data, 4);
    std::memcpy(&Hi, Data + 4, 4);
    Lo ^= Crc;
    // The first of the eight bytes still has seven bytes to pass, so it indexes table 7; the last
    // byte indexes table 0.
    Crc = T[7][Lo & 0xFF] ^ T[6][(Lo >> 8) & 0xFF] ^ T[5][(Lo >> 16) & 0xFF] ^ T[4][Lo >> 24] ^ T[3][Hi & 0xFF] ^
          T[2][(Hi >> 8) & 0xFF] ^ T[1][(Hi >> 16) & 0xFF] ^ T[0][Hi >> 24];
    Data += 8;
    Size -= 8;
  }
  while (Size--) Crc = T[0][(Crc ^ *Data++) & 0xFF] ^ (Crc >> 8);
  return Crc;
}

}  // namespace dec_accel

bool CRCPrepare(TCRCDef& Def, std::uint32_t Polynomial, std::uint32_t Bits, std::uint32_t InitVector,
                std::uint32_t FinalVector, bool Inverse) {
  // Widths above 32 bits do not fit the record; they are refused like widths below 8.
  if (Bits < 8 || Bits > 32) return false;
  Def.Polynomial = Polynomial;
  Def.Bits = Bits;
  Def.CRC = InitVector;
  Def.InitVector = InitVector;
  Def.FinalVector = FinalVector;
  Def.Inverse = Inverse ? 1 : 0;
  Def.Shift = Bits - 8;
  // Bits 32 gives 0xFFFFFFFF, and Bits 16 gives 0xFFFF.
  Def.Mask = 0xFFFFFFFFu >> (32 - Bits);
  if (Inverse) {
    std::uint32_t P = ReflectBits(Polynomial, Bits);
    for (std::uint32_t I = 0; I < 256; ++I) {
      std::uint32_t C = I;
      for (int K = 0; K < 8; ++K) C = (C & 1) ? (C >> 1) ^ P : C >> 1;
      Def.Table[I] = C;
    }
  } else {
    // The polynomial is aligned to the top of a 32-bit word so that one loop serves every width.
    // With Bits 16, 0x8005 becomes 0x80050000, and each entry is shifted back down afterwards.
    std::uint32_t P = (Polynomial & Def.Mask) << (32 - Bits);
    for (std::uint32_t I = 0; I < 256; ++I) {
      std::uint32_t C = I << 24;
      for (int K = 0; K < 8; ++K) C = (C & 0x80000000u) ? (C << 1) ^ P : C << 1;
      Def.Table[I] = C >> (32 - Bits);
    }
  }
  return true;
}

bool CRCPreparePreset(TCRCDef& Def, int Index) {
  if (Index < 0 || Index >= CRCPresetCount) return false;
  const TCRCPreset& P = CRCPresets[Index];
  return CRCPrepare(Def, P.Polynomial, P.Bits, P.InitVector, P.FinalVector, P.Inverse != 0);
}

std::uint32_t CRCUpdate(TCRCDef& Def, const void* Data, std::uint32_t Size) {
  if (Data != nullptr && Size > 0) {
    const auto* P = static_cast<const std::uint8_t*>(Data);
    std::uint32_t C = Def.CRC;
    if (IsStandardCRC32(Def)) {
      C = UseCLMUL() ? dec_accel::CRC32Update_CLMUL(C, P, Size) : dec_accel::CRC32Update_Table(C, P, Size);
    } else if (Def.Inverse) {
      for (std::uint32_t I = 0; I < Size; ++I) C = Def.Table[(C ^ P[I]) & 0xFF] ^ (C >> 8);
    } else {
      std::uint32_t Shift = Def.Shift;
      // C << 8 leaves bits above the width in the register, but they never count: the index takes
      // only the byte at Shift, and the result is masked.
      for (std::uint32_t I = 0; I < Size; ++I) C = Def.Table[((C >> Shift) ^ P[I]) & 0xFF] ^ (C << 8);
    }
    Def.CRC = C;
  }
  // The stored register is never XORed with FinalVector, so later updates continue the same
  // message.
  return (Def.CRC ^ Def.FinalVector) & Def.Mask;
}

std::uint32_t CRCFinish(TCRCDef& Def) {
  std::uint32_t Result = (Def.CRC ^ Def.FinalVector) & Def.Mask;
  Def.CRC = Def.InitVector;
  return Result;
}

std::uint32_t CRCOfBuffer(int Index, const void* Data, std::uint32_t Size) {
  TCRCDef Def;
  // An invalid index and a CRC that happens to be 0 give the same result.
  if (!CRCPreparePreset(Def, Index)) return 0;
  CRCUpdate(Def, Data, Size);
  return CRCFinish(Def);
}

const TCRCDef& CRC16Shared() {
  static const TCRCDef Def = [] {
    TCRCDef D;
    CRCPreparePreset(D, 3);
    return D;
  }();
  return Def;
}

const TCRCDef& CRC32Shared() {
  static const TCRCDef Def = [] {
    TCRCDef D;
    CRCPreparePreset(D, 8);
    return D;
  }();
  return Def;
}

std::uint32_t CRC32Update(std::uint32_t CRC, const void* Data, std::uint32_t Size) {
  if (Data == nullptr || Size == 0) return CRC;
  const auto* P = static_cast<const std::uint8_t*>(Data);
  // The complement on entry and exit turns a stored result back into the register, and turns a
  // start value of 0 into the all-ones register.
  std::uint32_t C = ~CRC;
  C = UseCLMUL() ? dec_accel::CRC32Update_CLMUL(C, P, Size) : dec_accel::CRC32Update_Table(C, P, Size);
  return ~C;
}

std::wstring CRCAsString(std::uint32_t Value, std::uint32_t Bits) {
  static const wchar_t Digits[] = L"0123456789ABCDEF";
  std::wstring Text;
  // The loop writes at least one digit, then at least (Bits+3)/4 digits, then more while Value
  // still has set bits. Value 0x1D0F with Bits 16 gives four digits, and Value 0x1FF with Bits 8
  // gives 1FF.
  for (std::uint32_t Digit = 0; Text.empty() || Digit < (Bits + 3) / 4 || Value != 0; ++Digit, Value >>= 4)
    Text.insert(Text.begin(), Digits[Value & 15]);
  return Text;
}
