#pragma once
// Line keys of whole files, as the text compare makes them: every line the wide reader gives,
// keyed with LineHash. Lines made only of ASCII bytes are keyed straight from the bytes of the
// file (the same key, without widening the line first), and two files can be keyed at once on
// two threads. And the ids the engines compare: one per class of lines that are the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/streams/BufferedStreamReaderWide.h"

class TLineKeyer {
 public:
  TLineKeyer(bool UpperCase, bool RemoveWhiteSpace);

  // LineHash (Line, UpperCase, RemoveWhiteSpace).
  std::uint32_t Key(const std::wstring& Line) const;
  // The same key for a line of N bytes that are all below 0x80, each byte one code unit.
  std::uint32_t KeyAscii(const char* P, std::size_t N);
  // Key (Line), through the table of KeyAscii when every character of Line is ASCII.
  std::uint32_t KeyLine(const std::wstring& Line);

 private:
  static constexpr std::uint32_t kDrop = 0x10000;  // the character is removed as white space
  bool FUpperCase;
  bool FRemoveWhiteSpace;
  bool FNarrow = true;        // no ASCII character maps to a unit above 0xFF
  std::uint32_t FMap[128]{};  // per ASCII character: the code unit it becomes, or kDrop
  std::vector<std::uint16_t> FUnits;
  std::vector<std::uint8_t> FBytes;
  template <class C>
  std::uint32_t KeyMapped(const C* P, std::size_t N);
};

// Appends to Keys the key of every line Reader gives (GetWideLine until it returns -1).
void ReadLineKeys(TWideBufferedStreamReader& Reader, bool UpperCase, bool RemoveWhiteSpace,
                  std::vector<std::uint32_t>& Keys);

// ReadLineKeys for two readers at once: Reader1 on a second thread, Reader2 on the caller's. An
// exception of either is passed on (Reader1's first) after both have ended.
void ReadLineKeysOfTwo(TWideBufferedStreamReader& Reader1, TWideBufferedStreamReader& Reader2, bool UpperCase,
                       bool RemoveWhiteSpace, std::vector<std::uint32_t>& Keys1, std::vector<std::uint32_t>& Keys2);

// The lines of both sides as ids of their classes: lines that are the same under the options
// (SameLine) get one id, different lines never do, whatever their keys. Keys (one per line, made
// with the same options; LineHash) only choose where a line is looked for: every candidate is
// confirmed by its text. Ids count from 0 in the order the classes first appear, left side first.
void LineClassIds(const std::vector<std::wstring>& Lines1, const std::vector<std::uint32_t>& Keys1,
                  const std::vector<std::wstring>& Lines2, const std::vector<std::uint32_t>& Keys2, bool UpperCase,
                  bool RemoveWhiteSpace, std::vector<std::uint32_t>& Ids1, std::vector<std::uint32_t>& Ids2);
