/*
 * Loads a text file as wide lines together with its line-end style, character set, byte-order mark
 * and final line break, names those for display, and keeps a two-sided compare model. Each side
 * holds its lines and their keys; Install replaces a side and drops the compare result, and
 * DoCompare turns both sides into line-class ids and runs the engine. Until a compare succeeds,
 * the row accessors read the plain lines; after it, they read the records. CopyDiff merges records
 * from one side into the other, saves an undo step, reinstalls the changed side and compares
 * again.
 */
#include "compare/engine/DiffTextModel.h"

#include <algorithm>

#include "compare/engine/DiffLineKeys.h"
#include "platform/rtl/Classes.h"

TDiffTextFile LoadDiffTextFile(const std::wstring& Path) {
  TFileStream fs(Path, fmOpenRead | fmShareDenyNone);
  TWideBufferedStreamReader reader(&fs, false, 61440);
  TDiffTextFile file;
  reader.GetWideLines(file.Lines);
  file.EOLStyle = reader.EOLStyle();
  file.CharSet = reader.Charset();
  const std::size_t limit = static_cast<std::size_t>(reader.MaxLineLength()) - 2;
  for (const std::wstring& l : file.Lines)
    if (l.size() >= limit) file.HasSplitLines = true;
  // The mark and the last line break, from the bytes themselves.
  const std::int64_t size = fs.GetSize();
  unsigned char head[3] = {0, 0, 0}, tail[2] = {0, 0};
  fs.Seek(0, soBeginning);
  // A file shorter than three bytes reads only what it has, so n bounds the mark checks below.
  const std::int32_t n = fs.Read(head, size < 3 ? static_cast<std::int32_t>(size) : 3);
  // The UTF-8 mark needs all three bytes; the UTF-16 marks need two, FF FE for little-endian and
  // FE FF for swapped.
  file.HasMark = (file.CharSet == csUtf8 && n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) ||
                 (file.CharSet == csUnicode && n >= 2 && head[0] == 0xFF && head[1] == 0xFE) ||
                 (file.CharSet == csUnicodeSwapped && n >= 2 && head[0] == 0xFE && head[1] == 0xFF);
  if (size >= 2) {
    fs.Seek(size - 2, soBeginning);
    fs.Read(tail, 2);
    const bool wide = file.CharSet == csUnicode || file.CharSet == csUnicodeSwapped;
    // In wide files the last two bytes are joined in the file's byte order into one code unit; for
    // example, csUnicode bytes 0A 00 give 10. Narrow files use only the last byte.
    const unsigned last =
        wide ? (file.CharSet == csUnicode ? tail[0] | (tail[1] << 8) : tail[1] | (tail[0] << 8)) : tail[1];
    file.EndsWithLineBreak = last == 10 || last == 13;
  } else if (size == 1) {
    fs.Seek(0, soBeginning);
    fs.Read(tail, 1);
    file.EndsWithLineBreak = tail[0] == 10 || tail[0] == 13;
  }
  // This is set only when the text ends with a line break and its last two lines are both empty.
  file.TrailingEmptyLine = file.EndsWithLineBreak && file.Lines.size() >= 2 && file.Lines.back().empty() &&
                           file.Lines[file.Lines.size() - 2].empty();
  return file;
}

std::wstring EOLStyleCaption(TEOLStyle Style) {
  switch (Style) {
    case esDos: return L"EOL Type: Windows (0D0A / CRLF)";
    case esUnix: return L"EOL Type: Unix (0A / LF)";
    case esMac: return L"EOL Type: Macintosh (0D / CR)";
    case esMixed: return L"EOL Type: MIXED";
    case esUnknown: break;
  }
  return L"EOL Type: Unknown";
}

std::wstring CodePageCaption(TStreamCharSet CharSet, bool RightSide) {
  // The right side's label differs only by a blank before the colon.
  std::wstring s = RightSide ? L"Codepage Type : " : L"Codepage Type: ";
  switch (CharSet) {
    case csUnicode: return s + L"Unicode (LE)";
    case csUnicodeSwapped: return s + L"Unicode (BE)";
    case csUtf8: return s + L"UTF8";
    case csAnsi: break;
  }
  return s + L"ANSI";
}

namespace {

// Keys use upper-casing and white-space removal, the same options DoCompare gives LineClassIds.
// KeyLine keys pure-ASCII lines through its table.
void Keys(const std::vector<std::wstring>& lines, std::vector<std::uint32_t>& keys) {
  keys.clear();
  keys.reserve(lines.size());
  TLineKeyer keyer(true, true);
  for (const std::wstring& l : lines) keys.push_back(keyer.KeyLine(l));
}

}  // namespace

void TDiffTextModel::OpenStringList1(std::vector<std::wstring> Lines) { Install(true, std::move(Lines)); }
void TDiffTextModel::OpenStringList2(std::vector<std::wstring> Lines) { Install(false, std::move(Lines)); }

// The compare result is cleared, so rows show plain lines until DoCompare. Outside a copy or undo
// (FInCopy false), loading a side also empties the undo stack and clears that side's modified
// flag; inside one, the caller sets these.
void TDiffTextModel::Install(bool Left, std::vector<std::wstring> Lines) {
  std::vector<std::wstring>& lines = Left ? source1 : source2;
  lines = std::move(Lines);
  Keys(lines, Left ? FHash1 : FHash2);
  (Left ? FLoaded1 : FLoaded2) = true;
  if (!FInCopy) {
    FUndo.clear();
    (Left ? FModified1 : FModified2) = false;
  }
  FCompared = false;
  FDiff.Clear();
}

void TDiffTextModel::ClearSide(bool Left) {
  FUndo.clear();
  (Left ? FModified1 : FModified2) = false;
  (Left ? source1 : source2).clear();
  (Left ? FHash1 : FHash2).clear();
  (Left ? FLoaded1 : FLoaded2) = false;
  FCompared = false;
  FDiff.Clear();
}

bool TDiffTextModel::DoCompare() {
  FCompared = false;
  // Both sides must be loaded; otherwise this returns false and rows stay plain lines.
  if (!FLoaded1 || !FLoaded2) return false;
  // Two different lines can share a key: the engine compares the ids of the lines' classes, which
  // only lines that are the same under the keys' options share.
  std::vector<std::uint32_t> ids1, ids2;
  LineClassIds(source1, FHash1, source2, FHash2, true, true, ids1, ids2);
  FDiff.Execute(ids1, ids2, algNP);
  // A cancelled run leaves no partial result behind.
  if (FDiff.Cancelled()) {
    FDiff.Clear();
    return false;
  }
  FCompared = true;
  return true;
}

int TDiffTextModel::RowCount(bool Left) const {
  if (FCompared) return FDiff.Count();
  return static_cast<int>((Left ? source1 : source2).size());
}

TChangeKind TDiffTextModel::RowKind(int Row) const {
  if (!FCompared || Row < 0 || Row >= FDiff.Count()) return ckNone;
  return FDiff.CompareList()[static_cast<std::size_t>(Row)].Kind;
}

// This gives a 1-based line number on the given side. It is 0 when the row is out of range or has
// no line on that side. Example: a ckModify record with oldIndex1 4 gives 5 on the left.
int TDiffTextModel::RowNumber(bool Left, int Row) const {
  if (Row < 0 || Row >= RowCount(Left)) return 0;
  if (!FCompared) return Row + 1;
  const TCompareRec& r = FDiff.CompareList()[static_cast<std::size_t>(Row)];
  if (r.Kind == (Left ? ckAdd : ckDelete)) return 0;
  return (Left ? r.oldIndex1 : r.oldIndex2) + 1;
}

std::wstring TDiffTextModel::RowText(bool Left, int Row) const {
  const int n = RowNumber(Left, Row);
  const std::vector<std::wstring>& lines = Left ? source1 : source2;
  if (n <= 0 || static_cast<std::size_t>(n) > lines.size()) return {};
  return lines[static_cast<std::size_t>(n - 1)];
}

// Before a compare every RowKind is ckNone, so this returns -1.
int TDiffTextModel::FirstDiff() const {
  for (int i = 0; i < RowCount(true); ++i)
    if (RowKind(i) != ckNone) return i;
  return -1;
}

int TDiffTextModel::LastDiff() const {
  for (int i = RowCount(true) - 1; i >= 0; --i)
    if (RowKind(i) != ckNone) return i;
  return -1;
}

// This skips the rest of the change block holding Focused, since a matched row must come first.
// Example: kinds none, del, del, none, add with Focused 1 skip row 2 and return 4.
int TDiffTextModel::NextDiff(int Focused) const {
  if (!FCompared || Focused < 0) return -1;
  bool passedMatch = false;
  for (int i = Focused; i < FDiff.Count(); ++i) {
    if (RowKind(i) == ckNone)
      passedMatch = true;
    else if (passedMatch)
      return i;
  }
  return -1;
}

int TDiffTextModel::PrevDiff(int Focused) const {
  if (!FCompared || Focused < 0) return -1;
  bool passedMatch = false;
  // Focused is clamped to the last row. With kinds none, del, del, none, add and Focused 4, the
  // scan passes row 3 and returns row 2, the nearest row of the block before.
  for (int i = std::min(Focused, FDiff.Count() - 1); i >= 0; --i) {
    if (RowKind(i) == ckNone)
      passedMatch = true;
    else if (passedMatch)
      return i;
  }
  return -1;
}

void TDiffTextModel::MergeLTR(int Index) { Merge(Index, true); }
void TDiffTextModel::MergeRTL(int Index) { Merge(Index, false); }

// This applies one record. A line only the target has is erased, a line only the source has is
// inserted, and a modified line is overwritten.
void TDiffTextModel::Merge(int Index, bool LeftToRight) {
  if (!FCompared || Index < 0 || Index >= FDiff.Count()) return;
  const std::vector<TCompareRec>& recs = FDiff.CompareList();
  const TCompareRec& r = recs[static_cast<std::size_t>(Index)];
  const std::vector<std::wstring>& from = LeftToRight ? source1 : source2;
  std::vector<std::wstring>& to = LeftToRight ? source2 : source1;
  const TChangeKind fromOnly = LeftToRight ? ckDelete : ckAdd;  // a line the target side lacks
  const TChangeKind toOnly = LeftToRight ? ckAdd : ckDelete;    // a line the source side lacks
  const auto fromAt = [&](const TCompareRec& x) { return LeftToRight ? x.oldIndex1 : x.oldIndex2; };
  const auto toAt = [&](const TCompareRec& x) { return LeftToRight ? x.oldIndex2 : x.oldIndex1; };
  const auto inside = [](int i, const std::vector<std::wstring>& v) {
    return i >= 0 && static_cast<std::size_t>(i) < v.size();
  };
  if (r.Kind == toOnly) {
    if (inside(toAt(r), to)) to.erase(to.begin() + toAt(r));
  } else if (r.Kind == fromOnly) {
    if (!inside(fromAt(r), from)) return;
    // Before the target line of the next record that is not of the same kind, else at the end.
    std::size_t j = static_cast<std::size_t>(Index);
    while (j < recs.size() && recs[j].Kind == fromOnly) ++j;
    const std::wstring line = from[static_cast<std::size_t>(fromAt(r))];
    if (j < recs.size())
      to.insert(to.begin() + std::clamp(toAt(recs[j]), 0, static_cast<int>(to.size())), line);
    else
      to.push_back(line);
  } else if (r.Kind == ckModify && inside(toAt(r), to) && inside(fromAt(r), from)) {
    to[static_cast<std::size_t>(toAt(r))] = from[static_cast<std::size_t>(fromAt(r))];
  }
}

void TDiffTextModel::CopyDiff(bool LeftToRight, const std::vector<int>& Rows) {
  if (!FCompared) return;
  // An empty Rows means every record.
  std::vector<int> rows = Rows;
  if (rows.empty())
    for (int i = 0; i < FDiff.Count(); ++i) rows.push_back(i);
  std::sort(rows.begin(), rows.end());
  // The undo step is taken before any change. At most kUndoSteps are kept, and the oldest is
  // dropped.
  FUndo.push_back({source1, source2, FModified1, FModified2});
  if (FUndo.size() > kUndoSteps) FUndo.erase(FUndo.begin());
  FInCopy = true;
  // Rows are merged from the last back, so each merge changes the target only at or after the
  // positions of earlier records. A run of inserted lines also keeps its order, since the later
  // line goes in first and the earlier one is placed before it.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) LeftToRight ? MergeLTR(*it) : MergeRTL(*it);
  // Reinstalling rebuilds the changed side's keys; FInCopy keeps the undo stack and the modified
  // flags.
  if (LeftToRight)
    OpenStringList2(source2);
  else
    OpenStringList1(source1);
  FInCopy = false;
  // A copy that changed nothing is no step to undo.
  if (FUndo.back().Lines1 == source1 && FUndo.back().Lines2 == source2)
    FUndo.pop_back();
  else
    (LeftToRight ? FModified2 : FModified1) = true;
  DoCompare();
}

bool TDiffTextModel::Undo() {
  if (FUndo.empty()) return false;
  TUndoStep step = std::move(FUndo.back());
  FUndo.pop_back();
  // A side saved since the copy differs from its file once undone: it counts as changed.
  const bool changed1 = step.Lines1 != source1, changed2 = step.Lines2 != source2;
  FInCopy = true;
  // Both sides are reloaded inside FInCopy so the remaining undo steps survive.
  OpenStringList1(std::move(step.Lines1));
  OpenStringList2(std::move(step.Lines2));
  FInCopy = false;
  // Example: a side copied into, saved and then undone has step.Modified false, FModified false
  // and changed lines, so it becomes modified.
  FModified1 = step.Modified1 || (changed1 && !FModified1);
  FModified2 = step.Modified2 || (changed2 && !FModified2);
  DoCompare();
  return true;
}

void TDiffTextModel::CopyDiffLTR(const std::vector<int>& Rows) { CopyDiff(true, Rows); }
void TDiffTextModel::CopyDiffRTL(const std::vector<int>& Rows) { CopyDiff(false, Rows); }
