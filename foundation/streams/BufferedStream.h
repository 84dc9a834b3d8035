#pragma once
// A read-only or write-only stream in front of another stream, with 8-bit string and line
// helpers. TBufferedStreamReader is the reading side.
#include <string>

#include "platform/rtl/Classes.h"

class TBufferedStream : public TStream {
 public:
  // The whole content as one 8-bit string.
  virtual std::string DataString() = 0;
  virtual void SetLineDelimiter(const std::string& Value) = 0;
  virtual std::string LineDelimiter() const = 0;
  virtual std::string ReadString(int32_t ACount) = 0;
  virtual void WriteString(const std::string& AString) = 0;
  // The next byte (0 to 255), -1 at the end.
  virtual int GetChar() = 0;
  // The next line up to the delimiter; its length, -1 when the stream was already at its end.
  virtual int GetLine(std::string& VString, bool AStripDelimiter) = 0;
  virtual void PutChar(char ACh) = 0;
  virtual int PutLine(const std::string& AString, bool AIncludeDelimiter) = 0;
  virtual void Flush() = 0;
};
