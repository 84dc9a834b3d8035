#pragma once
// Parametrised, table-driven CRC engine: polynomial, width (8 to 32 bits), initial register value,
// final XOR value and bit order. One TCRCDef record holds everything, so any number of CRCs can run
// side by side. Presets 0..13 hold ready parameter sets (4: CRC-16/SPI-FUJITSU, 8: CRC-32).
#include <cstdint>
#include <string>

struct TCRCDef {
  std::uint32_t Table[256];   // lookup table for one input byte
  std::uint32_t CRC;          // the running register
  std::int32_t Inverse;       // reflected (least significant bit first) when non-zero
  std::uint32_t Shift;        // Bits - 8
  std::uint32_t InitVector;   // register value at the start, stored as is
  std::uint32_t FinalVector;  // XOR applied to the register for the result
  std::uint32_t Mask;         // 2^Bits - 1
  std::uint32_t Bits;         // width, 8 to 32
  std::uint32_t Polynomial;   // generator polynomial in normal notation, as supplied
};

struct TCRCPreset {
  std::uint32_t Polynomial, Bits, InitVector, FinalVector;
  std::int32_t Inverse;
};
constexpr int CRCPresetCount = 14;
extern const TCRCPreset CRCPresets[CRCPresetCount];

// Fills the record and its table; False (record untouched) for a width below 8 or above 32.
bool CRCPrepare(TCRCDef& Def, std::uint32_t Polynomial, std::uint32_t Bits, std::uint32_t InitVector,
                std::uint32_t FinalVector, bool Inverse);
// CRCPrepare with one row of the preset table; False for an index outside 0..13.
bool CRCPreparePreset(TCRCDef& Def, int Index);
// Feeds Size bytes and returns the running value (CRC xor FinalVector) and Mask.
std::uint32_t CRCUpdate(TCRCDef& Def, const void* Data, std::uint32_t Size);
// Returns the result and resets the register, ready for the next message.
std::uint32_t CRCFinish(TCRCDef& Def);
// One-shot CRC of a buffer with a preset (0 for an invalid index).
std::uint32_t CRCOfBuffer(int Index, const void* Data, std::uint32_t Size);
// CRC-32 (preset 8) with the shared table: 0 to start, the previous result to continue.
std::uint32_t CRC32Update(std::uint32_t CRC, const void* Data, std::uint32_t Size);

// The text form of a CRC value: upper-case hexadecimal with at least one digit per four bits of
// width, so leading zeros stay ("1D0F" for CRC-16, "00000000" for CRC-32 of an empty file).
std::wstring CRCAsString(std::uint32_t Value, std::uint32_t Bits);

// The shared tables (CRC-16 from preset 3, CRC-32 from preset 8), built on first use.
const TCRCDef& CRC16Shared();
const TCRCDef& CRC32Shared();
