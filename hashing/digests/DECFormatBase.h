#pragma once
// Text formats of digests. A format carries no state; callers pass the format class itself, here a
// pointer to its single instance (TDECFormatClass), or nullptr for "none".
#include <cstddef>
#include <cstdint>
#include <string>

#include "hashing/digests/DECTypes.h"

class TDECFormat;
using TDECFormatClass = const TDECFormat*;

class TDECFormat {
 public:
  virtual ~TDECFormat() = default;
  virtual std::wstring ClassName() const = 0;

  // Empty result for empty data, else EncodeData over the data.
  TBytes Encode(const TBytes& Data) const;
  RawByteString Encode(const RawByteString& Data) const;
  RawByteString Encode(const void* Data, std::size_t Size) const;

  // Characters the format ignores when decoding; none by default.
  virtual std::wstring FilterChars() const { return std::wstring(); }

 protected:
  TDECFormat() = default;
  // Each format provides the encoding; the base raises EDECAbstractError.
  virtual TBytes EncodeData(const std::uint8_t* Source, std::size_t Size) const;
};

// The given format, or TFormat_Copy when none is given.
TDECFormatClass FormatOrCopy(TDECFormatClass Format);
