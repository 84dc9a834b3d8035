#pragma once
// The formats the program uses: TFormat_Copy (bytes unchanged) and TFormat_HEX (upper-case
// hexadecimal, two characters per byte, first byte first, no separators).
#include "hashing/digests/DECFormatBase.h"

class TFormat_Copy : public TDECFormat {
 public:
  static TDECFormatClass Class();
  std::wstring ClassName() const override { return L"TFormat_Copy"; }

 protected:
  TBytes EncodeData(const std::uint8_t* Source, std::size_t Size) const override;
};

class TFormat_HEX : public TDECFormat {
 public:
  static TDECFormatClass Class();
  std::wstring ClassName() const override { return L"TFormat_HEX"; }
  // 48 characters: the first sixteen encode, the rest only serve decoding (lower case, separators).
  virtual const char* CharTableBinary() const;

 protected:
  TBytes EncodeData(const std::uint8_t* Source, std::size_t Size) const override;
};
