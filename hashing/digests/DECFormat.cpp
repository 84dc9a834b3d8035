/*
 * Supplies the single instances of the format classes and their encodings. Encode answers empty
 * input with an empty result itself and hands non-empty bytes to the virtual EncodeData of the
 * actual format.
 */
#include "hashing/digests/DECFormat.h"

TBytes TDECFormat::Encode(const TBytes& Data) const {
  if (Data.empty()) return TBytes();
  return EncodeData(Data.data(), Data.size());
}

// Delegates to the pointer form, which builds the string from a TBytes result.
RawByteString TDECFormat::Encode(const RawByteString& Data) const { return Encode(Data.data(), Data.size()); }

RawByteString TDECFormat::Encode(const void* Data, std::size_t Size) const {
  if (Size == 0) return RawByteString();
  TBytes B = EncodeData(static_cast<const std::uint8_t*>(Data), Size);
  return RawByteString(B.begin(), B.end());
}

// This is reached only for non-empty input on a format that does not override EncodeData.
TBytes TDECFormat::EncodeData(const std::uint8_t*, std::size_t) const { throw EDECAbstractError(ClassName()); }

TDECFormatClass FormatOrCopy(TDECFormatClass Format) { return Format ? Format : TFormat_Copy::Class(); }

TDECFormatClass TFormat_Copy::Class() {
  static const TFormat_Copy Instance;
  return &Instance;
}

TBytes TFormat_Copy::EncodeData(const std::uint8_t* Source, std::size_t Size) const {
  return TBytes(Source, Source + Size);
}

TDECFormatClass TFormat_HEX::Class() {
  static const TFormat_HEX Instance;
  return &Instance;
}

const char* TFormat_HEX::CharTableBinary() const {
  return "0123456789ABCDEF"
         "0123456789abcdef"
         "X h,.-/\\:$%&+()'";
}

// Each byte becomes two characters from the first sixteen of the table, high nibble first: 0xA5
// gives 'A' then '5'.
TBytes TFormat_HEX::EncodeData(const std::uint8_t* Source, std::size_t Size) const {
  const char* Table = CharTableBinary();
  TBytes Result(Size * 2);
  for (std::size_t I = 0; I < Size; ++I) {
    Result[2 * I] = static_cast<std::uint8_t>(Table[Source[I] >> 4]);
    Result[2 * I + 1] = static_cast<std::uint8_t>(Table[Source[I] & 15]);
  }
  return Result;
}
