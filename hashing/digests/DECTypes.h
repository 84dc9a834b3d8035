#pragma once
// Exceptions of the digest units. Their messages are fixed English texts (never translated): they
// name programming errors or impossible input sizes, not situations a user can act on. They belong
// to the runtime's Exception family, so the handlers that catch Exception also see digest errors.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

using TBytes = std::vector<std::uint8_t>;
// An 8-bit string whose characters are bytes (no encoding).
using RawByteString = std::string;

class EDECException : public Exception {
 public:
  using Exception::Exception;
};

class EDECHashException : public EDECException {
 public:
  using EDECException::EDECException;
};
class EDECFormatException : public EDECException {
 public:
  using EDECException::EDECException;
};
class EDECClassNotRegisteredException : public EDECException {
 public:
  using EDECException::EDECException;
};

// "Abstract Error: %s is not implemented" with the short class name (the part after the first "_").
class EDECAbstractError : public EDECException {
 public:
  explicit EDECAbstractError(const std::wstring& ClassName);
  static std::wstring ShortClassName(const std::wstring& ClassName);
};
