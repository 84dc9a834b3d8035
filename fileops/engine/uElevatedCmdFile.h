#pragma once
// The command file that hands the rest of a run to the elevated worker: line 1 the kind's ordinal,
// then one line per item "source|destination|size|status" (done and skipped items included), then
// the number of item lines; UTF-16 little-endian with its byte-order mark, every line ended by CR
// LF. The worker checks the file strictly before it touches anything: a file that is truncated,
// too big, of an unknown kind, with a bad item line or a count that does not match is refused as a
// whole. Paths are taken as they stand; a relative source (or a relative destination of a copy or
// move) is refused, because it would resolve against whatever folder the worker started in.
// Portable: no <windows.h>.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileops/engine/uFileOpTypes.h"

struct TElevatedCommand {
  TOperationKind Kind = okCopy;
  std::vector<TOperationItem> Items;
};

// A command file larger than this is refused unread.
constexpr std::size_t MaxCommandFileBytes = 64u << 20;

// The file's text, without the byte-order mark.
std::wstring FormatCommandFile(TOperationKind Kind, const std::vector<TOperationItem>& Items);
// The file's bytes: the byte-order mark FF FE, then the text in UTF-16 little-endian.
std::string EncodeCommandFile(const std::wstring& Text);
// The text of the file's bytes; false when they are not UTF-16 little-endian with its mark.
bool DecodeCommandFile(const std::string& Bytes, std::wstring& Text);
// Checks and reads the text; false (Out unchanged) when anything is wrong.
bool ParseCommandFile(const std::wstring& Text, TElevatedCommand& Out);
