#pragma once
// TATBinHex: the scrolling control that draws a file in one of the byte modes of the text view:
// text (lines in a code page or UTF-8), binary (rows of a fixed number of bytes), hexadecimal
// (offset, 16 bytes, their characters), Unicode (UTF-16 lines) and Unicode hexadecimal (offset,
// 8 UTF-16 units, their characters).
//
// How it is shaped:
// - Every position is a byte offset in the file (64-bit). The control keeps the offset of its top
//   row and lays out only the rows it shows, from a cache window of the file read at that place
//   (TATFileSource): a file of any size opens, scrolls and jumps to its end at the same cost.
// - Lines end at CR, LF or CR LF; a line longer than the maximum line length (or, with wrapping,
//   than the width) is cut into several rows. Going up finds the start of the line before the top
//   row by reading back at most the maximum line length.
// - What is there is shown: a byte that is not valid UTF-8, an odd last byte of UTF-16, a lone
//   surrogate show the replacement character; control characters and NUL show as ".".
// - The control has a selection but no caret of its own; the services a caret needs (a position
//   as a point and back, line and word boundaries, row and column numbers, whether a position is
//   shown, horizontal scrolling) are public, and the key, mouse and scroll handling are virtual,
//   so that a caret can be added on top.
// - A file that cannot be read shows the reason in the view; a file that shrinks or grows is
//   shown to its end as it is when it is next read.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/textview/ATFileSource.h"
#include "platform/textview/ATStreamSearch.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtCtrls.h"

enum TATBinHexMode { vbmodeText, vbmodeBinary, vbmodeHex, vbmodeUnicode, vbmodeUHex };

// What SelectLineAtPos selects.
enum TATLineType { lineTypeLine, lineTypeWord };

class TATBinHex : public TCustomControl {
 public:
  explicit TATBinHex(TComponent* AOwner);
  ~TATBinHex() override;
  std::wstring ClassName() const override { return L"TATBinHex"; }

  // Opens a file (the previous one is closed). False when it cannot be read: the view then shows
  // ErrorText(). An empty name closes the view.
  bool Open(const std::wstring& FileName, bool Redraw = true);
  void CloseFile();
  // Asks the file's size again (a file being written); true when it changed. A file that is gone
  // is closed and the view says why.
  bool Reload();
  const std::wstring& FileName() const { return FFileName; }
  const std::wstring& ErrorText() const { return FError; }
  bool FileActive() const { return FSource.Active(); }
  std::int64_t FileSize() const { return FFileSize; }
  TATByteSource& Source() { return FSource; }

  TATBinHexMode Mode() const { return FMode; }
  void SetMode(TATBinHexMode Value);
  // Index into ATEncodings() for the 8-bit modes.
  int TextEncoding() const { return FEncoding; }
  void SetTextEncoding(int Index);
  unsigned CodePage() const;
  bool UnicodeBigEndian() const { return FBigEndian; }
  void SetUnicodeBigEndian(bool Value);
  // Bytes per row of the binary mode.
  int TextWidth() const { return FTextWidth; }
  void SetTextWidth(int Value);
  int MaxLineLength() const { return FMaxLineLength; }
  void SetMaxLineLength(int Value);
  bool TextWrap() const { return FTextWrap; }
  void SetTextWrap(bool Value);
  TColor TextColorHex1 = 0x800000;  // offsets
  TColor TextColorHex2 = 0xFF0000;  // every second group of hexadecimal values
  // Background of the offsets and hexadecimal values (the character pane keeps the view's own).
  TColor TextColorHexBack = clWindow;
  // Rows as wide as the window allows: the bytes per row of the binary mode (TextWidthFit) and of
  // the hexadecimal mode (TextWidthFitHex, whole groups of four).
  bool TextWidthFit() const { return FWidthFit; }
  void SetTextWidthFit(bool Value);
  bool TextWidthFitHex() const { return FWidthFitHex; }
  void SetTextWidthFitHex(bool Value);
  // Spaces, tabs and line ends of the text modes drawn as visible marks.
  bool TextNonPrintable() const { return FNonPrintable; }
  void SetTextNonPrintable(bool Value);
  // The font of the OEM code pages (the DOS ones and the system's OEM page); the view's own font
  // is used for every other encoding.
  TFont& FontOEM() { return FFontOEM; }
  bool FontOEMActive() const;

  // Characters of the mode: 1 byte, 2 in the Unicode modes.
  int CharSize() const { return FMode == vbmodeUnicode || FMode == vbmodeUHex ? 2 : 1; }
  // The first position of text (after a byte-order mark the mode reads).
  std::int64_t DataStart() const { return FDataStart; }
  // Line height and digit width of the font.
  int LineHeight();
  int DigitWidth();

  // The view's place: the offset of its top row, as a percentage of the size, as a line number.
  std::int64_t PosOffset() const { return FViewPos; }
  void SetPosOffset(std::int64_t Value);
  int PosPercent() const;
  void SetPosPercent(int Value);
  std::int64_t PosLine();
  void SetPosLine(std::int64_t Line);
  // The offset where line Line (1-based) starts, -1 past the last line.
  std::int64_t LineOffset(std::int64_t Line);
  // Scrolls so that Pos is shown (nothing when it already is).
  void ScrollToPos(std::int64_t Pos);
  void ScrollToEnd();
  // Rows and pixels.
  void ScrollRows(std::int64_t Rows);
  void ScrollHorzBy(int Pixels);
  int ScrollX() const { return FScrollX; }

  // Positions and points. A position above the shown rows has y < 0, below them y >= the client
  // height.
  POINT PosToClient(std::int64_t Pos);
  std::int64_t ClientToPos(int X, int Y);
  bool PosVisible(std::int64_t Pos);
  // The start (backward) or end (forward) of the line or word around Pos, looking at most 8,192
  // characters away.
  std::int64_t LineBoundary(std::int64_t Pos, bool Forward, TATLineType Type);
  // The position one character after (or before) Pos: a line break CR LF and a character of
  // several bytes are one step.
  std::int64_t StepChar(std::int64_t Pos, bool Forward);
  // Row (1-based line number in the text modes, row number in the fixed ones; 0 when it would
  // take too long to count) and column (1-based) of a position.
  void PosRowCol(std::int64_t Pos, std::int64_t& Row, std::int64_t& Column);
  // The start of the shown row that holds Pos and the position after its last character.
  bool RowBounds(std::int64_t Pos, std::int64_t& Start, std::int64_t& End);

  // Selection
  std::int64_t SelStart() const { return FSelStart; }
  std::int64_t SelLength() const { return FSelLength; }
  void SetSelection(std::int64_t Start, std::int64_t Length, bool Scroll, bool FireEvent = true, bool DoRedraw = true);
  void SelectNone(bool FireEvent = true);
  virtual void SelectAll();
  virtual void SelectLineAtPos(std::int64_t Pos, TATLineType Type);
  // The selected bytes (at most MaxBytes), as text of the mode, as hexadecimal values.
  std::string SelBytes(std::int64_t MaxBytes = kMaxCopy);
  std::wstring SelText(std::int64_t MaxBytes = kMaxCopy);
  std::wstring SelHexValues(std::int64_t MaxBytes = kMaxCopy);
  // Text of a byte range in the mode's encoding.
  std::wstring DecodeText(const std::string& Bytes) const;
  void CopyToClipboard(bool AsHex = false);
  static constexpr std::int64_t kMaxCopy = 64ll << 20;

  // The search of the view: phrase, options (TATStreamSearchOptions) and a start position.
  bool FindFirst(const std::wstring& Text, TATStreamSearchOptions Options, std::int64_t From);
  bool FindFirstBytes(const std::string& Bytes, TATStreamSearchOptions Options, std::int64_t From);
  bool FindNext(bool Backward);
  std::int64_t SearchResultStart() const { return FFoundStart; }
  std::int64_t SearchResultLength() const { return FFoundLength; }
  TColor HighlightColor = 0x00FFFF;
  // A search over more than SearchThreadBytes runs on a thread of its own while this thread goes
  // on painting: after a moment a progress bar shows over the top of the view, and Esc stops the
  // search (the call returns false and SearchCancelled() says so). Meanwhile other input is
  // dropped and other posted messages wait until the search ends, so that nothing closes, reloads
  // or searches the view again under it.
  std::int64_t SearchThreadBytes = 16ll << 20;
  bool SearchCancelled() const { return FSearchCancelled; }
  bool Searching() const { return FSearching; }
  // Whether Esc has asked the running search to stop (read on any thread).
  bool SearchStopAsked() const { return FSearchStopAsked; }
  // Called on the search's thread before each block it reads, with the block's offset.
  std::function<void(std::int64_t Pos)> OnSearchBlock;
  // Drops the show-all marking.
  void ClearSearchMarks();

  virtual void Redraw();

  TNotifyEvent OnSelectionChange;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  struct TCell {
    std::int64_t Pos;
    int X;  // text modes: the character's cell; hex modes: the hexadecimal cell
    int W;
    int CharX;  // hex modes: the character pane's cell
    wchar_t Ch[2];
    std::uint8_t NCh;
    std::uint8_t Bytes;
  };
  struct TRow {
    std::int64_t Start = 0;
    std::int64_t End = 0;   // after the last character (a line's end, before its line break)
    std::int64_t Next = 0;  // the next row's start
    std::vector<TCell> Cells;
    int EndX = 0;
  };

  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Resize() override;
  void FontChanged() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  // The control's own key handling: scrolls the view (and selects all or copies with Ctrl).
  virtual bool KeyDownPack(WORD Key, TShiftState Shift);
  virtual void DblClick(int X, int Y);
  virtual void MouseWheelRows(int Rows);
  virtual void DoScrollMessage(bool Vertical, WORD Code);
  // One step of the middle-button scrolling (rows by the pointer's distance from where it began).
  virtual void AutoScrollStep();
  virtual void FocusChanged(bool Focused) { (void)Focused; }
  // A file was opened, reloaded or shown in another mode: positions kept may lie outside it now.
  virtual void PlacesReset(bool NewFile) { (void)NewFile; }
  void DoSelectionChange();

  // Layout of the shown rows (made again when the place, size, mode or file change).
  const std::vector<TRow>& Rows();
  void InvalidateLayout() { FLayoutValid = false; }
  int VisibleRows();
  // The row that starts at Start.
  TRow BuildRow(std::int64_t Start);
  // The start of the row before the one at Start (Start itself at the first row).
  std::int64_t PrevRowStart(std::int64_t Start);
  // The start of the row that holds Pos.
  std::int64_t RowStartOf(std::int64_t Pos);
  int TextLeft() const { return 2; }
  // Bytes per row of the fixed-width modes (0 in the text modes).
  std::int64_t RowBytes() const;
  int HexCharsX();
  int ContentWidth();
  // Bytes per row of the hexadecimal mode (16 unless fitted to the window).
  int HexRowBytes() const { return FHexRow; }
  // Works out the fitted row widths again (size, font, file or setting changed).
  void UpdateFit();
  // The font the rows are drawn in.
  TFont& ActiveFont() { return FontOEMActive() ? FFontOEM : FFont; }
  void UpdateScrollBars();

  // Mouse state the caret extension reads and writes.
  std::int64_t FMouseStartPos = -1;     // the anchor of a drag selection
  std::int64_t FMouseDblClickPos = -1;  // where the last double click landed (-1: none)
  bool FMouseDblClick = false;          // the last press was the second of a double click
  bool FMouseTriClick = false;          // a double click began a possible third click
  DWORD FMouseTriClickTime = 0;         // when it began (GetTickCount)
  bool FMouseDown = false;
  bool FAutoScroll = false;
  POINT FAutoScrollOrigin{0, 0};

 private:
  // Bytes at [Pos, Pos + Count) from the cache window (read again as needed); fewer at the end.
  std::size_t Read(std::int64_t Pos, std::uint8_t* Dst, std::size_t Count);
  const std::uint8_t* Window(std::int64_t Pos, std::size_t Count, std::size_t& Got);
  void ShowError(const std::wstring& Text);
  void DetectDataStart();
  void DecodeTable();
  std::int64_t LineStartBefore(std::int64_t Pos, std::int64_t Limit);
  bool IsNewlineAt(std::int64_t Pos, int& Len);
  std::int64_t AlignPos(std::int64_t Pos) const;
  // The text unit at P: a byte, or a UTF-16 unit in the byte order shown (the Unicode modes).
  std::uint32_t UnitAt(const std::uint8_t* P) const {
    if (CharSize() == 1) return P[0];
    return FBigEndian ? (static_cast<std::uint32_t>(P[0]) << 8) | P[1] : (static_cast<std::uint32_t>(P[1]) << 8) | P[0];
  }
  // Reads one character of the text modes at Pos: its text and its length in bytes.
  int DecodeChar(const std::uint8_t* P, std::size_t N, wchar_t* Out, int& NOut) const;
  void PaintRowText(HDC DC, const TRow& Row, int Y);
  void PaintRowHex(HDC DC, const TRow& Row, int Y);
  void StartSearch(std::int64_t& From, bool Backward);
  bool Search(std::int64_t From, bool Backward);
  bool SearchOnThread(std::int64_t From, bool Backward, std::int64_t& Start, std::int64_t& Length);
  void ShowSearchProgress(int Percent);

  TATFileSource FSource;
  std::wstring FFileName;
  std::wstring FError;
  std::int64_t FFileSize = 0;
  std::int64_t FDataStart = 0;
  TATBinHexMode FMode = vbmodeText;
  int FEncoding = 0;
  bool FBigEndian = false;
  int FTextWidth = 80;
  int FMaxLineLength = 1000;
  bool FTextWrap = false;
  bool FWidthFit = false, FWidthFitHex = false;
  bool FNonPrintable = false;
  int FBinRow = 80, FHexRow = 16;  // bytes per row in use (fitted or set)
  TFont FFontOEM;
  bool FMetricsOEM = false;  // which font FLineHeight and FDigitWidth were measured in
  std::int64_t FViewPos = 0;
  int FScrollX = 0;
  std::int64_t FSelStart = 0, FSelLength = 0;
  // Cache window
  std::vector<std::uint8_t> FCache;
  std::int64_t FCacheStart = -1;
  // Layout
  std::vector<TRow> FRows;
  bool FLayoutValid = false;
  int FLineHeight = 0, FDigitWidth = 0;
  // Decoding of single-byte code pages; DBCS lead bytes flagged
  wchar_t FByteChar[256] = {};
  bool FLeadByte[256] = {};
  unsigned FTableCodePage = 0xFFFFFFFF;
  bool FMultiByte = false;
  // Search
  TATStreamSearch FSearch;
  TATStreamSearchOptions FSearchOptions = 0;
  std::int64_t FFoundStart = -1, FFoundLength = 0;
  bool FShowAll = false;
  bool FSearching = false, FSearchCancelled = false;
  std::atomic<bool> FSearchStopAsked{false};
  class TProgressBar* FSearchProgress = nullptr;
  // Line-number checkpoints (offset of line N*kLineStep), filled as lines are counted.
  std::vector<std::int64_t> FLineMarks;
  TTimer* FAutoScrollTimer = nullptr;
  // The scroll bars are set once per paint, and only when what they show changed: under Wine each
  // change of a bar draws it through the display server (several milliseconds).
  bool FScrollBarsDirty = true;
  bool FScrollBarsPosted = false;
  SCROLLINFO FLastV{}, FLastH{};
};
