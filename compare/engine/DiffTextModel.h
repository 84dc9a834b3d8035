#pragma once
// What the text compare shows, apart from its controls: the lines of both files, their keys, the
// result of the line compare as rows, moving between blocks of changes, and copying lines from
// one side to the other in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "compare/engine/Diff.h"
#include "foundation/streams/BufferedStreamReaderWide.h"

// The lines of a text file as the text compare reads them, with what its status bars show.
struct TDiffTextFile {
  std::vector<std::wstring> Lines;
  TEOLStyle EOLStyle = esUnknown;
  TStreamCharSet CharSet = csAnsi;
  // What saving needs to write the lines back as they came: the byte-order mark, a line break
  // after the last line, and whether a line longer than the reader's limit came in pieces.
  bool HasMark = false;
  bool EndsWithLineBreak = false;
  bool HasSplitLines = false;
  // The reader gives an empty line after the last break when the line before it was empty too
  // ("a\n\n" reads as "a", "", ""): that one is no line of the file.
  bool TrailingEmptyLine = false;
};

// Reads Path (shared for writing by others); raises the stream's or reader's exception.
TDiffTextFile LoadDiffTextFile(const std::wstring& Path);

// "EOL Type: ..." and "Codepage Type: ..." (the right side spells it "Codepage Type : ...").
std::wstring EOLStyleCaption(TEOLStyle Style);
std::wstring CodePageCaption(TStreamCharSet CharSet, bool RightSide);

// The bytes of Lines in Format's encoding, mark and line ends (CR LF where the file had none or
// several kinds), with a line break after the last line when Format had one. Lossy (when given)
// tells whether a character has no place in the ANSI code page of an ANSI file.
std::string EncodeDiffTextFile(const std::vector<std::wstring>& Lines, const TDiffTextFile& Format,
                               bool* Lossy = nullptr);
// Writes them to Path through a temporary file beside it, so a failed write leaves Path as it
// was; raises on failure, and rather than write a character the file's code page cannot hold.
void SaveDiffTextFile(const std::wstring& Path, const std::vector<std::wstring>& Lines, const TDiffTextFile& Format);

class TDiffTextModel {
 public:
  std::vector<std::wstring> source1, source2;

  // Installs the lines of a side (a load or the result of a copy): the side's keys are rebuilt and
  // the result is dropped, so that the rows show raw lines until the next DoCompare.
  void OpenStringList1(std::vector<std::wstring> Lines);
  void OpenStringList2(std::vector<std::wstring> Lines);
  void ClearSide(bool Left);
  bool Loaded(bool Left) const { return Left ? FLoaded1 : FLoaded2; }

  // Compares the lines of both sides (letter case and white space ignored) with the O(NP) engine,
  // as ids of their classes (LineClassIds): lines that differ are never matched. An empty file is compared like any
  // other; nothing runs unless both sides are loaded (false then, and when cancelled).
  bool DoCompare();
  bool Compared() const { return FCompared; }
  TDiff& Diff() { return FDiff; }
  const TDiffStats& Stats() const { return FDiff.DiffStats(); }

  // Rows: raw lines of each side before a comparison, one per record after it.
  int RowCount(bool Left) const;
  // The text and line number (1-based; 0 for none) a side shows in a row.
  std::wstring RowText(bool Left, int Row) const;
  int RowNumber(bool Left, int Row) const;
  TChangeKind RowKind(int Row) const;

  // Rows of the result to move to; -1 when there is none. Next stops on the first row of the next
  // block of changes (after at least one unchanged row, the focused one included), Prev on the
  // last row of the previous block.
  int FirstDiff() const;
  int LastDiff() const;
  int NextDiff(int Focused) const;
  int PrevDiff(int Focused) const;

  // Copies record Index's lines from left to right (or right to left), in memory only.
  void MergeLTR(int Index);
  void MergeRTL(int Index);
  // MergeLTR for the rows given (all rows when empty), from the last to the first, then the right
  // side is installed again and compared. CopyDiffRTL mirrors it.
  void CopyDiffLTR(const std::vector<int>& Rows);
  void CopyDiffRTL(const std::vector<int>& Rows);

  // Copies are undone one at a time, newest first: both sides get the lines they had before it
  // and are compared again. Loading a side forgets them.
  bool CanUndo() const { return !FUndo.empty(); }
  bool Undo();
  // A side changed by copies (or an undo) since it was loaded or saved.
  bool Modified(bool Left) const { return Left ? FModified1 : FModified2; }
  void SetModified(bool Left, bool Value) { (Left ? FModified1 : FModified2) = Value; }

 private:
  struct TUndoStep {
    std::vector<std::wstring> Lines1, Lines2;
    bool Modified1 = false, Modified2 = false;
  };
  static constexpr std::size_t kUndoSteps = 100;
  std::vector<TUndoStep> FUndo;
  bool FInCopy = false;
  bool FModified1 = false, FModified2 = false;
  std::vector<std::uint32_t> FHash1, FHash2;
  TDiff FDiff;
  bool FCompared = false;
  bool FLoaded1 = false, FLoaded2 = false;
  void CopyDiff(bool LeftToRight, const std::vector<int>& Rows);
  void Merge(int Index, bool LeftToRight);
  void Install(bool Left, std::vector<std::wstring> Lines);
};
