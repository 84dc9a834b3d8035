// CRC engine and presets; digest text formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hashing/digests/DECCPU.h"
#include "hashing/digests/DECCRC.h"
#include "hashing/digests/DECFormat.h"

// Check holds one value per preset, in preset order, for the nine ASCII bytes "123456789". Every
// preset runs with acceleration on and then off, and three entry points must agree: the running
// value from CRCUpdate, CRCFinish, and the one-call CRCOfBuffer.
TEST(CRC, EveryPresetGivesItsCheckValueFor123456789) {
  const std::uint32_t Check[CRCPresetCount] = {0x07,       0x391,      0xC61,      0xBB3D, 0xE5CC, 0x0C73, 0x21CF02,
                                               0x7DC08C09, 0xCBF43926, 0x340BC6D9, 0x20,   0xF4,   0x3645, 0x31C3};
  const char* Data = "123456789";
  for (bool Accelerated : {true, false}) {
    SetHashAcceleration(Accelerated);
    for (int I = 0; I < CRCPresetCount; ++I) {
      TCRCDef Def;
      ASSERT_TRUE(CRCPreparePreset(Def, I));
      EXPECT_EQ(CRCUpdate(Def, Data, 9), Check[I]) << "preset " << I << " (running value)";
      EXPECT_EQ(CRCFinish(Def), Check[I]) << "preset " << I;
      EXPECT_EQ(CRCOfBuffer(I, Data, 9), Check[I]) << "preset " << I;
    }
  }
  // Leaves the switch on, so later tests start from the accelerated path.
  SetHashAcceleration(true);
}

TEST(CRC, EmptyInputChunksAndReuseAfterFinish) {
  TCRCDef C16, C32;
  ASSERT_TRUE(CRCPreparePreset(C16, 4));
  ASSERT_TRUE(CRCPreparePreset(C32, 8));
  // A null buffer leaves the register as the preparation set it, even with a nonzero length; for
  // preset 4 that start value is what both calls return.
  EXPECT_EQ(CRCUpdate(C16, nullptr, 5), 0x1D0Fu);  // no data: register unchanged
  EXPECT_EQ(CRCFinish(C16), 0x1D0Fu);
  // Finishing preset 8 with nothing fed gives 0.
  EXPECT_EQ(CRCFinish(C32), 0u);

  std::mt19937 Rng(5);
  std::vector<std::uint8_t> Data(70000);
  for (auto& B : Data) B = static_cast<std::uint8_t>(Rng());
  // Whole comes from one call; the same Def is then fed again without CRCPreparePreset, and an
  // equal result shows CRCFinish puts the record back to its prepared start.
  for (int Preset : {4, 8, 6, 12}) {
    TCRCDef Def;
    CRCPreparePreset(Def, Preset);
    CRCUpdate(Def, Data.data(), static_cast<std::uint32_t>(Data.size()));
    std::uint32_t Whole = CRCFinish(Def);
    // The same record, without a new preparation, in uneven pieces.
    std::size_t P = 0;
    while (P < Data.size()) {
      // Pieces of 1 to 200 bytes, the last one cut to what remains.
      std::size_t N = std::min<std::size_t>(1 + Rng() % 200, Data.size() - P);
      CRCUpdate(Def, Data.data() + P, static_cast<std::uint32_t>(N));
      P += N;
    }
    EXPECT_EQ(CRCFinish(Def), Whole) << "preset " << Preset;
  }
}

TEST(CRC, WidthOutsideTheModelIsRefusedAndTheRecordKept) {
  TCRCDef Def;
  ASSERT_TRUE(CRCPreparePreset(Def, 8));
  TCRCDef Before = Def;
  // Widths 7 and 33 lie outside the widths the model takes, and 14 is one past the last of the 14
  // presets.
  EXPECT_FALSE(CRCPrepare(Def, 0x07, 7, 0, 0, false));
  EXPECT_FALSE(CRCPrepare(Def, 0x07, 33, 0, 0, false));
  EXPECT_FALSE(CRCPreparePreset(Def, 14));
  // A byte comparison shows the refused calls changed no field of the record.
  EXPECT_EQ(std::memcmp(&Def, &Before, sizeof(Def)), 0);
}

TEST(CRC, CRC32UpdateContinuesFromThePreviousResult) {
  const char* Text = "The quick brown fox jumps over the lazy dog, again and again and again and again.";
  std::uint32_t Len = static_cast<std::uint32_t>(std::strlen(Text));
  std::uint32_t Whole = CRC32Update(0, Text, Len);
  EXPECT_EQ(Whole, CRCOfBuffer(8, Text, Len));
  // CRC32Update continues from the result it is given, so feeding the first 10 bytes' result back
  // in with the rest gives the one-call value.
  EXPECT_EQ(CRC32Update(CRC32Update(0, Text, 10), Text + 10, Len - 10), Whole);
  // A zero length returns the given result unchanged.
  EXPECT_EQ(CRC32Update(Whole, Text, 0), Whole);
  EXPECT_EQ(CRC16Shared().Bits, 16u);
  EXPECT_EQ(CRC32Shared().Polynomial, 0x04C11DB7u);
}

TEST(CRC, TextFormIsUpperCaseHexWithOneDigitPerFourBitsOfWidth) {
  struct TCase {
    std::uint32_t Value, Bits;
    const wchar_t* Text;
  };
  const TCase Cases[] = {
      {0x1D0F, 16, L"1D0F"}, {0x00AB, 16, L"00AB"},         {0, 16, L"0000"},
      {0, 32, L"00000000"},  {0xCBF43926, 32, L"CBF43926"}, {0x0000BEEF, 32, L"0000BEEF"},
      {0x07, 8, L"07"},      {0x391, 10, L"391"},           {0x001, 10, L"001"},
      {0x3645, 15, L"3645"}, {0x21CF02, 24, L"21CF02"},     {0x00000A, 24, L"00000A"},
  };
  // The digit count is the width divided by four, rounded up, zero-padded on the left: 10 bits
  // give 3 digits ("001"), 15 bits give 4, 24 bits give 6.
  for (const TCase& C : Cases) EXPECT_EQ(CRCAsString(C.Value, C.Bits), C.Text) << C.Value << "/" << C.Bits;
  // As the hash tool reads it: a prepared record, its result and its width.
  TCRCDef C16, C32;
  ASSERT_TRUE(CRCPreparePreset(C16, 4));
  ASSERT_TRUE(CRCPreparePreset(C32, 8));
  EXPECT_EQ(CRCAsString(CRCFinish(C16), C16.Bits), L"1D0F");
  EXPECT_EQ(CRCAsString(CRCFinish(C32), C32.Bits), L"00000000");
}

TEST(DigestFormat, HexCopyAndEmpty) {
  const TBytes Bytes = {0x00, 0x1F, 0xAB};
  // Each byte becomes two uppercase digits: 0x00, 0x1F and 0xAB give "001FAB".
  TBytes Hex = TFormat_HEX::Class()->Encode(Bytes);
  EXPECT_EQ(std::string(Hex.begin(), Hex.end()), "001FAB");
  EXPECT_TRUE(TFormat_HEX::Class()->Encode(TBytes()).empty());
  EXPECT_EQ(TFormat_HEX::Class()->Encode(RawByteString("\xFF\x10", 2)), "FF10");
  // A null format falls back to the copy format, whose Encode returns the bytes unchanged.
  EXPECT_EQ(FormatOrCopy(nullptr), TFormat_Copy::Class());
  EXPECT_EQ(FormatOrCopy(nullptr)->Encode(Bytes), Bytes);
  // The first 16 characters of the table are the digits in order; the whole table is 48 characters
  // long.
  EXPECT_EQ(std::string(TFormat_HEX().CharTableBinary(), 16), "0123456789ABCDEF");
  EXPECT_EQ(std::strlen(TFormat_HEX().CharTableBinary()), 48u);

  // Only the class name is given, so Encode reaches the base's abstract encoding; the error text
  // drops the "TFormat_" prefix of the name.
  struct TNoEncoding : TDECFormat {
    std::wstring ClassName() const override { return L"TFormat_Nothing"; }
  } None;
  try {
    None.Encode(Bytes);
    ADD_FAILURE() << "a format without an encoding encoded";
  } catch (const EDECAbstractError& E) {
    EXPECT_EQ(E.Message(), L"Abstract Error: Nothing is not implemented");
  }
  EXPECT_TRUE(None.Encode(TBytes()).empty());  // empty data never reaches the encoding
}
