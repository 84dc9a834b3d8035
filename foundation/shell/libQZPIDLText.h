#pragma once
// The text form of a PIDL as it is stored in settings files: every byte of the item id list
// (its two-byte terminator included) written as "#" and the byte's value in decimal, and the
// 1,024-character chunks under which such texts are stored in ini files. Portable (no Windows).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// "#20#0#..." for the Count bytes at Bytes.
std::wstring PIDLBytesToText(const std::uint8_t* Bytes, std::size_t Count);

// Reads a PIDL text back into its bytes. A damaged text gives false and leaves Bytes empty:
// every "#" must be followed by a decimal byte value (0 to 255, no sign, no leading zero), and
// the bytes must form a chain of item ids (each a 16-bit size of at least 2 bytes, staying
// inside the buffer) that ends exactly with the two-byte zero terminator.
bool ParsePIDLText(std::wstring_view Text, std::vector<std::uint8_t>& Bytes);

// True when Bytes hold one well-formed item id list, terminator included, and nothing after it.
bool IsWellFormedIDList(const std::uint8_t* Bytes, std::size_t Count);

// Chunk j (from 1) is the slice of 1,024 characters starting at (j - 1) * 1024; an empty text
// has no chunk.
inline constexpr std::size_t PIDLTextChunkSize = 1024;
std::vector<std::wstring> SplitPIDLTextChunks(const std::wstring& Text);
// The key of chunk j: Prefix + "-" + j.
std::wstring PIDLTextChunkKey(const std::wstring& Prefix, int J);
// Concatenates ReadChunk(1), ReadChunk(2), ... up to the first empty value.
std::wstring JoinPIDLTextChunks(const std::function<std::wstring(int J)>& ReadChunk);
