#pragma once
// The content criterion of the find engine: does a file contain a phrase? The file is read once,
// front to back, in large blocks, in the encoding its byte-order mark announces (UTF-16 LE or BE,
// UTF-8, else the ANSI code page), with case folding, whole-word matching and negation.
//
// Why it is shaped so:
// - Every occurrence is found, also one that starts inside a broken partial match ("aab" in
//   "aaab") or that straddles two blocks: the scanner keeps the last phrase-length units of a
//   block in front of the next one instead of stepping back in the file, and searches the joined
//   run with a folded Horspool search (a skip table keyed by the low byte of the folded unit).
// - UTF-8 text is decoded to UTF-16 for case-insensitive and whole-word searches, so letters
//   beyond ASCII fold as letters and the neighbours of a match are whole characters; a
//   case-sensitive search of any other kind compares the UTF-8 bytes of the phrase, which can
//   only meet at the first byte of a character. A case-sensitive search of UTF-16 (not for whole
//   words) compares the phrase's bytes in the file's byte order, counted only where they start a
//   unit: the bytes are searched as they were read, with no pass that turns them into units.
// - Portable (no <windows.h>): it reads a TStream, so it also builds natively for fuzzing. The
//   Windows side (FindFileW) opens the file.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"

// TContentSearchOptions: a set of these bits (their values are the set's byte).
enum TContentSearchOption : std::uint8_t { csoCaseSensitive = 1, csoWholeWord = 2, csoNegate = 4 };
using TContentSearchOptions = std::uint8_t;

// The phrase in the three forms the scanners compare, computed once per phrase.
struct TStringVariants {
  std::string Ansi;      // the system ANSI code page
  std::wstring Unicode;  // UTF-16
  std::string Utf8;
  // False when the ANSI code page cannot hold the phrase: an ANSI file then never contains it
  // (rather than matching the "?" the conversion would put in its place).
  bool AnsiExact = true;

  static TStringVariants FromPhrase(const std::wstring& Phrase);
};

// Read-only character tables, built once on first use (thread-safe).
struct TSearchCharTables {
  std::uint8_t ByteIdentity[256];
  std::uint8_t ByteLower[256];              // the ANSI code page's lower-case mapping
  std::uint8_t ByteDelimiter[256];          // 1: not an ANSI letter or digit (0 is a delimiter)
  std::vector<std::uint16_t> WideIdentity;  // 65,536 entries
  std::vector<std::uint16_t> WideLower;     // 65,536 entries
  std::vector<std::uint8_t> WideDelimiter;  // 65,536 entries, 1: not a Unicode letter or digit
  // (lower case, unit) for every unit whose lower case is another unit, sorted: the units that
  // fold to a given one.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> WideLowerSources;
};
const TSearchCharTables& SearchCharTables();

// Bytes read from the file per block.
constexpr std::int32_t ContentBlockSize = 256 * 1024;

// How a scan reads: the block size (tests make it small) and a flag, polled before every block,
// that stops the scan with EAbort (a search being aborted need not read a large file to its end).
struct TScanControl {
  std::int32_t BlockSize = ContentBlockSize;
  const std::atomic<bool>* Cancel = nullptr;
};

// Scans Stream from its position (a byte-order mark picks the scanner, as in FileContainsPhrase;
// without one, a phrase beyond ASCII is looked for as UTF-8 when the whole rest of the stream is)
// and returns the answer: found (not found with csoNegate). An empty phrase is found in every
// file. Read errors of the stream propagate, as does EAbort when the scan is cancelled.
bool StreamContainsPhrase(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options,
                          const TScanControl& Control = {});

// The three scanners, each given the stream positioned after the mark.
bool ScanAnsiStream(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options,
                    const TScanControl& Control = {});
bool ScanUtf16Stream(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options, bool BigEndian,
                     const TScanControl& Control = {});
bool ScanUtf8Stream(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options,
                    const TScanControl& Control = {});

// Wildcard match of the path filters: case-insensitive through the 16-bit lower-case table, "?"
// one character, "*" any run (a run of "*" and "?" after a "*" acts as one "*").
bool WildcardMatch(const std::wstring& Pattern, const std::wstring& Subject);
