#pragma once
// What the hash tool writes after a run, and the checksum files it reads back to verify:
// - the table export: one line per file ("FileName", "Folder", then one field per algorithm),
//   comma- or tab-separated; a field holding the separator, a double quote or a line break is
//   quoted (quotes doubled), so a name with a comma cannot shift the columns;
// - checksum files, one per algorithm: SFV for "CRC (32)" ("name CRC" after a comment line and an
//   empty line), "DIGEST *name" for the others, the form md5sum, sha1sum, sha256sum and rhash read.
// Every file is UTF-8 without byte-order mark, each line ending in CRLF, the last one included.
// The reader takes what those tools write (text or binary marker, escaped names, comments, LF or
// CRLF, upper or lower case) and what we write. Portable: no <windows.h>, so it can be fuzzed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/digests/uHashAlgorithms.h"

// "md5", "sha", "sfv", "sha-2256" ...: the extension of the checksum file of an algorithm.
std::wstring ChecksumFileExtension(const std::wstring& HashName);

// The algorithm names of a run: those of the first file that has results (a file that could not
// be read has none).
std::vector<std::wstring> RunHashNames(const THashList& List);

// Separator ',' or '\t'. Files in list order; a file without results ends after its folder.
std::string BuildHashTable(const THashList& List, wchar_t Separator);
// The checksum file of one algorithm (by name), to be written in Folder. Files without a value
// for it are left out: a line without digest would make the checking tools report a format error.
// A file below Folder is named by its path relative to it ("sub/name.txt", as md5sum -c and the
// tool's own verify find it); a file beside it, or elsewhere, by its bare name.
std::string BuildChecksumFile(const THashList& List, const std::wstring& HashName, const std::wstring& Folder = {});
std::wstring ChecksumFileEntryName(const std::wstring& FileToHash, const std::wstring& Folder);

// ---- Reading checksum files ----------------------------------------------------------------
struct TChecksumEntry {
  std::wstring FileName;  // as written (a relative name or path)
  std::wstring Digest;    // upper-case hexadecimal
  int Line = 0;           // 1-based line number in the file
};
struct TChecksumFile {
  bool SFV = false;
  std::vector<TChecksumEntry> Entries;
  std::vector<int> BadLines;  // lines that are neither entries, comments nor empty
};
// SFV: "name CRC32" lines, ';' comments. Otherwise "DIGEST  name" or "DIGEST *name" lines,
// '#' comments, and the escaped form ("\DIGEST *name" with "\\" and "\n" in the name).
// Text that is not valid UTF-8 is read as Latin-1 rather than dropped.
TChecksumFile ParseChecksumFile(std::string_view Bytes, bool SFV);

// The algorithm of a checksum file: by its extension ("sfv", "md5", "sha", "sha1", "sha256",
// "sha-2256" ...), else by the length of its digests (8 CRC (32), 32 MD5, 40 SHA-1, 64 SHA-256,
// 96 SHA-384, 128 SHA-512). Null when neither tells.
const THashAlgorithmInfo* ChecksumFileAlgorithm(const std::wstring& Extension, std::size_t DigestLength);

enum TChecksumStatus { csGood, csBad, csMissing, csUnreadable };
