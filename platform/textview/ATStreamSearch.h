#pragma once
// The stream search of the text and hex view: finds a phrase in a file of any size, forward or
// backward from a position, with case folding and whole words, in the byte form the view shows
// (a single-byte or double-byte code page, UTF-8, UTF-16 LE or BE), or a raw byte string.
//
// Why it is shaped so:
// - The file is never loaded: it is read in blocks through TATByteSource, and each block is read
//   with the phrase's length (plus one character of context for whole words) of the next one, so
//   a match that straddles two blocks is found once, from the block it starts in. Backward steps
//   read the blocks from the end towards the start the same way.
// - Case folding is done on the phrase, not on the file: every unit of the phrase carries the unit
//   of its other case as an alternative (in the code page, in UTF-16, and in UTF-8 where both
//   cases have encodings of one length), so the scan compares units as they lie in the file and
//   keeps the Horspool skip over them (the skip table holds both cases).
// - UTF-16 matches start on even offsets only; a match never runs past the end the source reports
//   at the time it is read.
// - Portable (no <windows.h>): it builds natively for fuzzing and benchmarks; code-page tables
//   come from the run-time layer's conversions.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the search reads: a file, or memory in tests.
class TATByteSource {
 public:
  virtual ~TATByteSource() = default;
  virtual std::int64_t Size() = 0;
  // Reads up to Count bytes at Pos, returns how many were read (fewer at the end of the data).
  // Read errors are thrown.
  virtual std::size_t ReadAt(std::int64_t Pos, void* Buffer, std::size_t Count) = 0;
};

// An in-memory source (tests, the visible part of a view).
class TATMemorySource : public TATByteSource {
 public:
  explicit TATMemorySource(std::string Data) : FData(std::move(Data)) {}
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  std::size_t ReadAt(std::int64_t Pos, void* Buffer, std::size_t Count) override;

 private:
  std::string FData;
};

// How the bytes of the file encode text.
enum TATSearchCharset : std::uint8_t { scCodePage, scUtf8, scUtf16LE, scUtf16BE };

// TATStreamSearchOptions: a set of these bits.
enum TATStreamSearchOption : std::uint8_t {
  asoWholeWords = 1,
  asoCaseSens = 2,
  asoBackward = 4,
  asoFromPos = 8,  // the search starts at the given position (else at the start, or the end backward)
  asoShowAll = 16  // the view marks every visible match
};
using TATStreamSearchOptions = std::uint8_t;

// A word character of the whole-word rule: a letter or digit of any script, or "_".
bool ATIsWordChar(std::uint32_t C);

class TATStreamSearch {
 public:
  // The phrase as text, encoded as the file's charset (CodePage names the code page of
  // scCodePage; 0 = the ANSI code page). False when the phrase is empty or the code page cannot
  // hold it (such a file never contains it).
  bool SetText(const std::wstring& Phrase, TATSearchCharset Charset, unsigned CodePage, bool CaseSensitive,
               bool WholeWords);
  // The phrase as raw bytes (a hexadecimal search): matched exactly, at any offset.
  bool SetBytes(const std::string& Bytes);

  // Forward: the first match starting at or after From. Backward: the last match starting before
  // From. Returns false when there is none (or the search was cancelled: Cancelled() tells).
  bool Find(TATByteSource& Source, std::int64_t From, bool Backward, std::int64_t& Start, std::int64_t& Length);
  bool Cancelled() const { return FCancelled; }

  // Every match that lies whole in Data (which begins at file offset Base), for the marking of
  // the visible part of a view.
  void FindAll(const std::uint8_t* Data, std::size_t Size, std::int64_t Base,
               const std::function<void(std::int64_t Start, std::int64_t Length)>& OnMatch) const;

  std::size_t PatternBytes() const { return FPattern.size() * FUnit; }
  // Bytes read per block (tests make it small).
  std::size_t BlockSize = 1 << 20;
  // Polled before every block; set, the search stops and returns false.
  const std::atomic<bool>* Cancel = nullptr;
  // Called before every block with the offset the block starts at (forward) or ends at
  // (backward): how far the search has come.
  std::function<void(std::int64_t Pos)> OnBlock;

 private:
  // Scans Units (Count units of FUnit bytes, the first at file offset Base) for matches starting
  // at unit indexes [Lo, Hi); calls Hit for each in ascending order until it returns false.
  void Scan(const std::uint8_t* Data, std::size_t Count, std::int64_t Base, std::size_t Lo, std::size_t Hi,
            const std::function<bool(std::size_t Index)>& Hit) const;
  std::uint32_t UnitAt(const std::uint8_t* Data, std::size_t Index) const;
  bool WordBoundaryOK(const std::uint8_t* Data, std::size_t Count, std::size_t Index) const;
  void BuildSkip();

  std::vector<std::uint32_t> FPattern;  // units as they lie in the file (after byte swapping)
  std::vector<std::uint32_t> FAlt;      // the other case of each unit (or the unit itself)
  std::size_t FUnit = 1;                // bytes per unit
  bool FBigEndian = false;
  bool FWholeWords = false;
  TATSearchCharset FCharset = scCodePage;
  std::vector<std::uint8_t> FWordByte;  // single-byte code pages: 1 = word character
  std::size_t FSkip[256] = {};
  bool FCancelled = false;
};
