/*
 * A Win32 control that shows a file as text in a code page, UTF-8 or UTF-16, as fixed-width
 * character rows (binary), or as hex rows of bytes or UTF-16 units, together with selection,
 * search and line numbers. Bytes come through a read window over FSource (Window and Read). Rows()
 * lays out the screen lazily from FViewPos, which is kept at a row start by RowStartOf, and
 * painting, hit testing and scrolling all go through that layout until InvalidateLayout. Redraw
 * only invalidates; the scroll bars are updated from a message posted after each paint. Searches
 * over large spans run on a worker thread while this thread pumps messages.
 */
#include "platform/textview/ATBinHex.h"

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATEncodings.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FixedPitchFont.h"

namespace {

// The read window: a screen of the longest lines and some rows around it. Kept small: the first
// screen waits for it, and a larger one costs more in fresh pages than it saves in reads.
constexpr std::size_t kCacheSize = 128 * 1024;
// LineBoundary looks at most this many characters away for a word or line boundary (times 4 bytes,
// or 2 for 2-byte characters).
constexpr int kBoundaryChars = 8192;
// A line start is looked for at most this far back; longer lines are cut where the look ends.
constexpr std::int64_t kLineLookBack = 64 * 1024;
// Line numbers are counted at most this far from a place already counted (else "unknown").
constexpr std::int64_t kLineCountLimit = 64ll << 20;
// While counting lines, a (offset, line) mark is saved about every 4 MiB so later counts can
// resume from there.
constexpr std::int64_t kLineMarkStep = 4ll << 20;
// The vertical bar works in these units, not bytes, because file offsets can exceed the int range
// of a scroll bar.
constexpr int kScrollMax = 10000;
// Posted after a paint so UpdateScrollBars runs once the text is on screen.
constexpr UINT kUpdateScrollBars = WM_APP + 0x156;

// C0 controls and DEL; these are drawn as '.' in place of their glyph.
bool IsControlChar(std::uint32_t C) { return C < 0x20 || C == 0x7F; }

}  // namespace

TATBinHex::TATBinHex(TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = clWindow;
  FParentColor = false;
  FParentFont = false;
  FFont.SetName(L"Courier New");
  FFont.SetSize(10);
  FFontOEM.SetName(L"Courier New");
  FFontOEM.SetSize(10);
  FFontOEM.SetCharset(OEM_CHARSET);
  // Any change of the OEM font is pushed onto a fixed-pitch face. Metrics are reset only when the
  // OEM font is the one in use, since otherwise it is not drawn.
  FFontOEM.OnChange = [this](TObject*) {
    const std::wstring Face = FixedPitchFontName(FFontOEM.Name(), FFontOEM.Charset());
    if (Face != FFontOEM.Name()) {
      FFontOEM.SetName(Face);  // comes back here with a fixed face
      return;
    }
    if (FontOEMActive()) {
      FLineHeight = FDigitWidth = 0;
      UpdateFit();
      InvalidateLayout();
      Redraw();
    }
  };
  FTabStop = true;
  FCursor = crIBeam;
  // Painted straight to the window: the view fills its background itself, and under Wine a
  // window-sized buffer made and copied on every paint cost more than the whole drawing.
  FDoubleBuffered = false;
  // Drives middle-button auto-scroll; a step every 50 ms, enabled only while that mode is on.
  FAutoScrollTimer = new TTimer(this);
  FAutoScrollTimer->SetEnabled(false);
  FAutoScrollTimer->SetInterval(50);
  FAutoScrollTimer->OnTimer = [this](TObject*) { AutoScrollStep(); };
}

TATBinHex::~TATBinHex() = default;

void TATBinHex::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // The view draws and handles its own scroll bars, and takes focus by Tab.
  Params.Style |= WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
}

// ---------------------------------------------------------------------------------------------
// File
// ---------------------------------------------------------------------------------------------

bool TATBinHex::Open(const std::wstring& FileName, bool DoRedraw) {
  // Each open starts from CloseFile's cleared state. An empty name leaves an empty view and still
  // counts as success.
  CloseFile();
  FFileName = FileName;
  if (FileName.empty()) {
    if (DoRedraw) Redraw();
    return true;
  }
  if (!FSource.Open(FileName)) {
    ShowError(FSource.ErrorText());
    return false;
  }
  FFileSize = FSource.Size();
  // Hex rows that fit the width depend on the offset's digits: 8 up to 4 GiB, 16 beyond.
  if (FWidthFitHex) UpdateFit();  // the offsets' width depends on the size
  // The data start (past any BOM) must be known before FViewPos is placed on it.
  DetectDataStart();
  FViewPos = FDataStart;
  PlacesReset(true);
  if (DoRedraw) Redraw();
  return true;
}

void TATBinHex::CloseFile() {
  FSource.Close();
  FFileName.clear();
  FError.clear();
  FFileSize = 0;
  FDataStart = 0;
  FViewPos = 0;
  FScrollX = 0;
  FSelStart = FSelLength = 0;
  FCache.clear();
  // A cache start of -1 marks the read window empty, so the next Window call reads afresh.
  FCacheStart = -1;
  FFoundStart = -1;
  FFoundLength = 0;
  FShowAll = false;
  FLineMarks.clear();
  InvalidateLayout();
}

bool TATBinHex::Reload() {
  // Returns true when the shown state changed and was redrawn, false when nothing was open or
  // nothing changed.
  if (!FSource.Active()) return false;
  // A file removed while shown stays readable through the handle: say that it is gone.
  if (GetFileAttributesW(FFileName.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const std::wstring Why = SysErrorMessage(GetLastError());
    FSource.Close();
    FFileSize = 0;
    FSelStart = FSelLength = 0;
    ShowError(Why);
    PlacesReset(false);
    return true;
  }
  // A refresh that reports no change while the size is unchanged means nothing to redo.
  if (!FSource.Refresh() && FSource.Size() == FFileSize) return false;
  FFileSize = FSource.Size();
  FCache.clear();
  FCacheStart = -1;
  FLineMarks.clear();
  DetectDataStart();
  // Selection and view are cut to the new size: after shrinking to 600 bytes, a selection at 800
  // of length 100 becomes 600 with length 0.
  FSelStart = std::min(FSelStart, FFileSize);
  FSelLength = std::min(FSelLength, FFileSize - FSelStart);
  FViewPos = std::clamp(FViewPos, FDataStart, std::max(FDataStart, FFileSize));
  // The clamped offset may sit inside a row, since the size and any BOM changed, so it is moved
  // back to that row's start.
  FViewPos = RowStartOf(FViewPos);
  InvalidateLayout();
  PlacesReset(false);
  Redraw();
  return true;
}

void TATBinHex::ShowError(const std::wstring& Text) {
  // A non-empty FError makes Window return nothing and Rows() empty, and Paint then shows the
  // message in place of the data.
  FError = Text;
  FCache.clear();
  FCacheStart = -1;
  InvalidateLayout();
  if (HandleAllocated()) Invalidate();
}

void TATBinHex::DetectDataStart() {
  // A BOM counts only in UTF-16 mode (FF FE little-endian, FE FF big-endian) and in UTF-8 text (EF
  // BB BF); every other mode starts at 0, so the fixed-row modes see offsets as plain multiples of
  // the row size. Byte order is changed only when a BOM is found.
  FDataStart = 0;
  std::uint8_t B[3] = {};
  const std::size_t N = Read(0, B, 3);
  if (FMode == vbmodeUnicode) {
    if (N >= 2 && B[0] == 0xFF && B[1] == 0xFE)
      FDataStart = 2, FBigEndian = false;
    else if (N >= 2 && B[0] == 0xFE && B[1] == 0xFF)
      FDataStart = 2, FBigEndian = true;
  } else if (FMode == vbmodeText && CodePage() == 65001) {
    if (N >= 3 && B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) FDataStart = 3;
  }
}

// Returns a pointer into the cache at Pos, with Got set to the bytes usable there; Got is less
// than Count near the end of the file or of the cache. Nothing is returned after a read error or
// past the end.
const std::uint8_t* TATBinHex::Window(std::int64_t Pos, std::size_t Count, std::size_t& Got) {
  Got = 0;
  if (!FSource.Active() || Pos < 0 || Pos >= FFileSize || !FError.empty()) return nullptr;
  const std::int64_t CacheEnd = FCacheStart + static_cast<std::int64_t>(FCache.size());
  const std::int64_t Want = std::min<std::int64_t>(Pos + static_cast<std::int64_t>(Count), FFileSize);
  // Want is clipped to the file size, so a request reaching past the end does not force a reload
  // on every call.
  if (FCacheStart < 0 || Pos < FCacheStart || Want > CacheEnd) {
    // A window around the place: a quarter before it (scrolling up), the rest after.
    const std::size_t Size = std::max(kCacheSize, Count + kCacheSize / 2);
    // Starts a quarter before Pos on a 4 KiB boundary. Pos 1,000,000 with the 128 KiB window gives
    // 1,000,000 - 32,768 = 967,232, rounded down to 966,656.
    std::int64_t Start = std::max<std::int64_t>(0, Pos - static_cast<std::int64_t>(Size / 4)) & ~std::int64_t(4095);
    // A Count so large that the quarter-before start would not cover Pos+Count moves the start up
    // to Pos itself, aligned.
    if (Pos - Start + static_cast<std::int64_t>(Count) > static_cast<std::int64_t>(Size))
      Start = Pos & ~std::int64_t(4095);
    FCache.resize(Size);
    try {
      const std::size_t N = FSource.ReadAt(Start, FCache.data(), Size);
      FCache.resize(N);
      FCacheStart = Start;
    } catch (const Exception& E) {
      FCache.clear();
      FCacheStart = -1;
      // A failed read becomes the view's error text: later reads return nothing until a new file
      // or a reload.
      FError = E.Message();
      return nullptr;
    }
    if (FSource.Size() != FFileSize) {  // it shrank under us: never show more than is there
      FFileSize = FSource.Size();
      InvalidateLayout();
    }
  }
  const std::int64_t Off = Pos - FCacheStart;
  // A short read can leave the cache ending before Pos.
  if (Off >= static_cast<std::int64_t>(FCache.size())) return nullptr;
  Got = std::min<std::size_t>(Count, FCache.size() - static_cast<std::size_t>(Off));
  return FCache.data() + Off;
}

std::size_t TATBinHex::Read(std::int64_t Pos, std::uint8_t* Dst, std::size_t Count) {
  std::size_t Got = 0;
  const std::uint8_t* P = Window(Pos, Count, Got);
  if (P) std::memcpy(Dst, P, Got);
  return Got;
}

// ---------------------------------------------------------------------------------------------
// Mode and settings
// ---------------------------------------------------------------------------------------------

void TATBinHex::SetMode(TATBinHexMode Value) {
  if (Value == FMode) return;
  // The old offset is kept so the new mode shows the same place, moved to the start of its row in
  // the new layout.
  const std::int64_t Keep = FViewPos;
  FMode = Value;
  FLineMarks.clear();
  // Switching between OEM and non-OEM font use changes the cell size, so it is measured again.
  if (FontOEMActive() != FMetricsOEM) FLineHeight = FDigitWidth = 0;
  UpdateFit();
  DetectDataStart();
  FScrollX = 0;
  // The BOM may count only in the new mode, so the offset is raised to the data start first.
  FViewPos = RowStartOf(std::max(Keep, FDataStart));
  InvalidateLayout();
  PlacesReset(false);
  Redraw();
}

void TATBinHex::SetTextEncoding(int Index) {
  // Out-of-range indexes are ignored.
  if (Index < 0 || Index >= static_cast<int>(ATEncodings().size())) return;
  FEncoding = Index;
  // Line marks are dropped because a different data start changes where counting begins.
  FLineMarks.clear();
  if (FontOEMActive() != FMetricsOEM) {
    FLineHeight = FDigitWidth = 0;
    UpdateFit();
  }
  DetectDataStart();
  FViewPos = RowStartOf(std::max(FViewPos, FDataStart));
  InvalidateLayout();
  Redraw();
}

unsigned TATBinHex::CodePage() const { return ATEncodingCodePage(FEncoding); }

void TATBinHex::SetUnicodeBigEndian(bool Value) {
  // Character size is unchanged, so row starts stay valid; only the decoded units differ.
  FBigEndian = Value;
  InvalidateLayout();
  Redraw();
}

void TATBinHex::SetTextWidth(int Value) {
  // Kept within 1..4096 characters a binary row.
  FTextWidth = std::clamp(Value, 1, 4096);
  UpdateFit();
  FViewPos = RowStartOf(FViewPos);
  InvalidateLayout();
  Redraw();
}

void TATBinHex::SetTextWidthFit(bool Value) {
  FWidthFit = Value;
  UpdateFit();
  FViewPos = RowStartOf(FViewPos);
  InvalidateLayout();
  Redraw();
}

void TATBinHex::SetTextWidthFitHex(bool Value) {
  FWidthFitHex = Value;
  UpdateFit();
  FViewPos = RowStartOf(FViewPos);
  InvalidateLayout();
  Redraw();
}

void TATBinHex::SetTextNonPrintable(bool Value) {
  if (FNonPrintable == Value) return;
  FNonPrintable = Value;
  InvalidateLayout();
  Redraw();
}

bool TATBinHex::FontOEMActive() const {
  const auto& E = ATEncodings();
  // The OEM font applies only to modes that show code-page characters; the UTF-16 modes keep the
  // normal font.
  return FEncoding >= 0 && FEncoding < static_cast<int>(E.size()) && E[static_cast<std::size_t>(FEncoding)].Oem &&
         (FMode == vbmodeText || FMode == vbmodeBinary || FMode == vbmodeHex);
}

void TATBinHex::UpdateFit() {
  const int Cw = DigitWidth();
  // Whole digit cells available right of the text margin.
  const int Cols = std::max(0, (ClientWidth() - TextLeft()) / Cw);
  // Binary: the characters and one cell of margin.
  FBinRow = FWidthFit ? std::clamp(Cols - 1, 1, 4096) : FTextWidth;
  // Hexadecimal: offset, ": ", three cells a byte, a gap after every eight, two cells, the
  // characters and one cell of margin; whole groups of four bytes, at least one.
  int Hex = 16;
  if (FWidthFitHex) {
    // The 16-digit offset case must match the digit count BuildRow and PaintRowHex use, or the fit
    // would not match what is drawn.
    const int OffDigits = FFileSize > 0xFFFFFFFFll ? 16 : 8;
    Hex = 4;
    // Widest row, in steps of 4 bytes, whose full line fits: with 80 columns and 8 offset digits,
    // 16 bytes need 8+2+48+1+1+16+1 = 77 and 20 need 94, so 16 is chosen. If even 8 bytes do not
    // fit, rows stay at 4 bytes.
    for (int N = 8; N <= 1024; N += 4) {
      if (OffDigits + 2 + N * 3 + (N - 1) / 8 + 1 + N + 1 > Cols) break;
      Hex = N;
    }
  }
  FHexRow = Hex;
}

void TATBinHex::SetMaxLineLength(int Value) {
  // Kept within 10..100,000 characters before a long line is cut.
  FMaxLineLength = std::clamp(Value, 10, 100000);
  FViewPos = RowStartOf(FViewPos);
  InvalidateLayout();
  Redraw();
}

void TATBinHex::SetTextWrap(bool Value) {
  FTextWrap = Value;
  FScrollX = 0;
  FViewPos = RowStartOf(FViewPos);
  InvalidateLayout();
  Redraw();
}

void TATBinHex::FontChanged() {
  // Every character is laid in a cell the width of "0": a face that is missing (the system gives
  // a proportional one for it) or not fixed-pitch would overlap narrow and wide letters.
  const std::wstring Face = FixedPitchFontName(FFont.Name(), FFont.Charset());
  if (Face != FFont.Name()) {
    FFont.SetName(Face);  // changes the font again, and comes back here with a fixed face
    return;
  }
  TCustomControl::FontChanged();
  FLineHeight = FDigitWidth = 0;
  UpdateFit();
  InvalidateLayout();
}

void TATBinHex::Resize() {
  TCustomControl::Resize();
  if (FWidthFit || FWidthFitHex) {
    UpdateFit();
    FViewPos = RowStartOf(FViewPos);
  }
  InvalidateLayout();
  Redraw();
}

int TATBinHex::LineHeight() {
  // Measured lazily on a screen DC and cached until a font or OEM-state change sets it to 0.
  // FMetricsOEM records which font was measured so Paint and SetMode can tell when the measure is
  // stale.
  if (!FLineHeight) {
    FMetricsOEM = FontOEMActive();
    TEXTMETRICW TM{};
    SIZE S{};
    {
      TWindowDC DC(nullptr);
      TSelectObject Font(DC.get(), ActiveFont().Handle());
      GetTextMetricsW(DC.get(), &TM);
      GetTextExtentPoint32W(DC.get(), L"0", 1, &S);
    }
    // At least 1 pixel, since the line height and digit width are used as divisors.
    FLineHeight = std::max<int>(1, TM.tmHeight);
    FDigitWidth = std::max<int>(1, S.cx);
  }
  return FLineHeight;
}

int TATBinHex::DigitWidth() {
  // LineHeight fills both metrics, so the width is never read unmeasured.
  LineHeight();
  return FDigitWidth;
}

void TATBinHex::DecodeTable() {
  unsigned Cp = CodePage();
  // UTF-8 text is decoded in DecodeChar; the table here serves the byte panes, and ASCII in UTF-8.
  if (Cp == 65001) Cp = GetACP();  // the byte panes of UTF-8 text show the ANSI characters
  // Rebuilt only when the code page changes.
  if (Cp == FTableCodePage) return;
  FTableCodePage = Cp;
  CPINFO Info{};
  // Pages with characters of more than one byte need lead-byte handling in DecodeChar.
  FMultiByte = GetCPInfo(Cp, &Info) && Info.MaxCharSize > 1;
  for (int B = 0; B < 256; ++B) {
    const char C = static_cast<char>(B);
    wchar_t W = 0;
    FLeadByte[B] = FMultiByte && IsDBCSLeadByteEx(Cp, static_cast<BYTE>(B));
    // Single-byte pages are read byte by byte, the low half too: in EBCDIC and the national
    // IA5 variants it is not ASCII.
    if (B < 0x80 && FMultiByte)
      W = static_cast<wchar_t>(B);
    else if (MultiByteToWideChar(Cp, 0, &C, 1, &W, 1) != 1)
      W = 0xFFFD;
    // Every byte gets a visible character: controls become '.', and bytes the page cannot convert
    // become U+FFFD.
    FByteChar[B] = IsControlChar(W) ? L'.' : W;
  }
}

std::int64_t TATBinHex::RowBytes() const {
  // A non-zero result means fixed-size rows of that many bytes. 0 marks the text modes, whose rows
  // end at line breaks or at a width.
  switch (FMode) {
    case vbmodeBinary: return FBinRow;
    case vbmodeHex: return FHexRow;
    case vbmodeUHex: return 16;
    default: return 0;
  }
}

std::int64_t TATBinHex::AlignPos(std::int64_t Pos) const {
  // With 2-byte characters, offsets are kept an even distance from the data start: start 2, offset
  // 7 gives 2 + (5 & ~1) = 6.
  if (CharSize() == 2) Pos = FDataStart + ((Pos - FDataStart) & ~std::int64_t(1));
  return Pos;
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

int TATBinHex::DecodeChar(const std::uint8_t* P, std::size_t N, wchar_t* Out, int& NOut) const {
  // Returns how many bytes the character used and writes one UTF-16 unit, or two for a surrogate
  // pair, to Out.
  NOut = 1;
  if (FMode == vbmodeUnicode) {
    if (N < 2) {  // an odd last byte
      Out[0] = 0xFFFD;
      return 1;
    }
    const wchar_t U = static_cast<wchar_t>(UnitAt(P));
    // A high surrogate followed by a low one is kept as a pair spanning 4 bytes.
    if (U >= 0xD800 && U <= 0xDBFF && N >= 4) {
      const wchar_t L = static_cast<wchar_t>(UnitAt(P + 2));
      if (L >= 0xDC00 && L <= 0xDFFF) {
        Out[0] = U;
        Out[1] = L;
        NOut = 2;
        return 4;
      }
    }
    // A lone surrogate cannot be shown and becomes U+FFFD.
    if (U >= 0xD800 && U <= 0xDFFF)
      Out[0] = 0xFFFD;
    else
      Out[0] = IsControlChar(U) ? L'.' : U;
    return 2;
  }
  const std::uint8_t B = P[0];
  if (CodePage() == 65001 && B >= 0x80) {
    // Sequence length from the lead byte; 0x80..0xC1 are not leads and give 0.
    const int Len = B >= 0xF0 && B <= 0xF4 ? 4 : B >= 0xE0 ? 3 : B >= 0xC2 && B < 0xE0 ? 2 : 0;
    if (Len && static_cast<std::size_t>(Len) <= N) {
      // 0x7F >> Len keeps the lead byte's payload bits. E2 82 AC gives 0x02, then 0x82, then
      // 0x20AC.
      std::uint32_t C = B & (0x7F >> Len);
      bool Ok = true;
      for (int i = 1; i < Len && Ok; ++i) {
        Ok = (P[i] & 0xC0) == 0x80;
        C = (C << 6) | (P[i] & 0x3F);
      }
      const std::uint32_t Min[5] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms (below Min for their length), values past U+10FFFF and encoded
      // surrogates.
      if (Ok && C >= Min[Len] && C <= 0x10FFFF && !(C >= 0xD800 && C <= 0xDFFF)) {
        // Outside the BMP, such as U+1F600, becomes a pair: 0xF600 gives D800+0x3D = D83D and
        // DC00+0x200 = DE00.
        if (C >= 0x10000) {
          C -= 0x10000;
          Out[0] = static_cast<wchar_t>(0xD800 + (C >> 10));
          Out[1] = static_cast<wchar_t>(0xDC00 + (C & 0x3FF));
          NOut = 2;
        } else {
          Out[0] = static_cast<wchar_t>(C);
        }
        return Len;
      }
    }
    // One byte is consumed, so decoding resumes at the next byte.
    Out[0] = 0xFFFD;  // shown byte by byte
    return 1;
  }
  if (FMultiByte && FLeadByte[B] && N >= 2 && CodePage() != 65001) {
    wchar_t W = 0;
    // The two bytes are converted together in the table's code page; if that fails, the lead byte
    // is shown alone from the table.
    if (MultiByteToWideChar(FTableCodePage, 0, reinterpret_cast<const char*>(P), 2, &W, 1) == 1) {
      Out[0] = W;
      return 2;
    }
  }
  // ASCII in UTF-8 is shown as itself, since the table holds the ANSI page for UTF-8 files.
  Out[0] = (CodePage() == 65001 && B < 0x80) ? (IsControlChar(B) ? L'.' : static_cast<wchar_t>(B)) : FByteChar[B];
  return 1;
}

bool TATBinHex::IsNewlineAt(std::int64_t Pos, int& Len) {
  const int Cs = CharSize();
  std::uint8_t B[4] = {};
  // Reads two units so CR LF can be seen as one break of 2 units.
  const std::size_t N = Read(Pos, B, static_cast<std::size_t>(2 * Cs));
  if (N < static_cast<std::size_t>(Cs)) return false;
  const std::uint32_t U = UnitAt(B);
  if (U == '\n') {
    Len = Cs;
    return true;
  }
  if (U == '\r') {
    Len = (N >= static_cast<std::size_t>(2 * Cs) && UnitAt(B + Cs) == '\n') ? 2 * Cs : Cs;
    return true;
  }
  return false;
}

TATBinHex::TRow TATBinHex::BuildRow(std::int64_t Start) {
  // The byte table must match the current code page before cells are filled from it.
  DecodeTable();
  TRow Row;
  Row.Start = Start;
  const int Cw = DigitWidth();
  const std::int64_t Fixed = RowBytes();
  if (Fixed) {
    // End is cut at the end of the file, but Next stays one full row on. At the end, Next > End
    // tells Rows() that the last row was short.
    Row.End = std::min(Start + Fixed, FFileSize);
    Row.Next = Start + Fixed;
    std::size_t Got = 0;
    const std::uint8_t* P = Window(Start, static_cast<std::size_t>(Row.End - Start), Got);
    const int OffDigits = FFileSize > 0xFFFFFFFFll ? 16 : 8;
    if (FMode == vbmodeBinary) {
      for (std::size_t i = 0; i < Got; ++i) {
        TCell C{Start + static_cast<std::int64_t>(i),
                TextLeft() + static_cast<int>(i) * Cw,
                Cw,
                0,
                {FByteChar[P[i]], 0},
                1,
                1};
        C.CharX = C.X;
        Row.Cells.push_back(C);
      }
    } else if (FMode == vbmodeHex) {
      for (std::size_t i = 0; i < Got; ++i) {
        // Three cells a byte plus one gap cell after every 8 bytes: byte 9 with 8 offset digits
        // sits at column 8+2+27+1 = 38.
        const int Col = OffDigits + 2 + static_cast<int>(i) * 3 + static_cast<int>(i / 8);
        TCell C{Start + static_cast<std::int64_t>(i), TextLeft() + Col * Cw, 2 * Cw, 0, {FByteChar[P[i]], 0}, 1, 1};
        C.CharX = HexCharsX() + static_cast<int>(i) * Cw;
        Row.Cells.push_back(C);
      }
    } else {
      for (std::size_t i = 0; i + 1 < Got + 1 && i < Got; i += 2) {
        // An odd trailing byte has no second byte; it is shown as U+FFFD and its cell covers 1
        // byte.
        const wchar_t U = static_cast<wchar_t>(i + 1 < Got ? UnitAt(P + i) : P[i]);
        const bool Odd = i + 1 >= Got;
        const int K = static_cast<int>(i / 2);
        // Five cells a unit (4 digits and a space), with a gap after the fourth of the eight
        // units.
        const int Col = OffDigits + 2 + K * 5 + (K >= 4 ? 1 : 0);
        const wchar_t Shown = Odd ? 0xFFFD : (IsControlChar(U) || (U >= 0xD800 && U <= 0xDFFF)) ? L'.' : U;
        TCell C{Start + static_cast<std::int64_t>(i),  TextLeft() + Col * Cw, 4 * Cw, 0, {Shown, 0}, 1,
                static_cast<std::uint8_t>(Odd ? 1 : 2)};
        C.CharX = HexCharsX() + K * Cw;
        Row.Cells.push_back(C);
      }
    }
    Row.EndX = Row.Cells.empty() ? TextLeft() : Row.Cells.back().X + Row.Cells.back().W;
    return Row;
  }
  // Text modes
  const int Cs = CharSize();
  int MaxChars = FMaxLineLength;
  // With wrap on, a row holds what fits the client width; otherwise it is cut at the maximum line
  // length.
  if (FTextWrap) MaxChars = std::max(1, (ClientWidth() - TextLeft()) / Cw);
  // Up to 4 bytes a character, plus room to see the line break that follows.
  const std::size_t Need = static_cast<std::size_t>(MaxChars) * 4 + 8;
  std::size_t Got = 0;
  const std::uint8_t* P = Window(Start, Need, Got);
  std::size_t I = 0;
  int Col = 0;
  // The same test as IsNewlineAt, but on the bytes already in hand, so it costs no reads.
  auto NewlineAt = [&](std::size_t At, int& Len) -> bool {
    if (At + Cs > Got) return false;
    const std::uint32_t V = UnitAt(P + At);
    if (V == '\n') return Len = Cs, true;
    if (V == '\r') return Len = (At + 2 * Cs <= Got && UnitAt(P + At + Cs) == '\n') ? 2 * Cs : Cs, true;
    return false;
  };
  int NlLen = 0;
  while (I < Got && Col < MaxChars) {
    if (NewlineAt(I, NlLen)) break;
    TCell C{};
    C.Pos = Start + static_cast<std::int64_t>(I);
    C.X = TextLeft() + Col * Cw;
    int NOut = 1;
    const int Len = DecodeChar(P + I, Got - I, C.Ch, NOut);
    C.NCh = static_cast<std::uint8_t>(NOut);
    C.Bytes = static_cast<std::uint8_t>(Len);
    int Cols = 1;
    // A tab widens to the next multiple of 8 columns: at column 5 it takes 3.
    if (Len == Cs && UnitAt(P + I) == '\t') {
      Cols = 8 - Col % 8;
      C.Ch[0] = FNonPrintable ? L'\x2192' : L' ';
    } else if (FNonPrintable && Len == Cs && UnitAt(P + I) == ' ') {
      C.Ch[0] = L'\xB7';
    }
    C.W = Cols * Cw;
    C.CharX = C.X;
    Row.Cells.push_back(C);
    Col += Cols;
    I += static_cast<std::size_t>(Len);
  }
  // Next passes the line break; a row cut by width or wrap has Next == End, so the next row
  // continues the same line.
  Row.End = Start + static_cast<std::int64_t>(I);
  Row.Next = Row.End;
  if (NewlineAt(I, NlLen)) Row.Next = Row.End + NlLen;
  Row.EndX = TextLeft() + Col * Cw;
  return Row;
}

const std::vector<TATBinHex::TRow>& TATBinHex::Rows() {
  // Built once per layout; InvalidateLayout forces the next call to build again.
  if (FLayoutValid) return FRows;
  FRows.clear();
  FLayoutValid = true;
  if (!FSource.Active() || !FError.empty()) return FRows;
  // A file still being written is shown up to its new end.
  if (FSource.Refresh()) {  // a file being written: show it to its new end
    FFileSize = FSource.Size();
    FCache.clear();
    FCacheStart = -1;
  }
  // One row more than fits, for the part-shown row at the bottom.
  const int N = VisibleRows() + 1;
  std::int64_t S = std::min(FViewPos, FFileSize);
  const std::int64_t Fixed = RowBytes();
  for (int i = 0; i < N; ++i) {
    TRow R = BuildRow(S);
    if (!FError.empty()) {
      FRows.clear();
      break;
    }
    FRows.push_back(R);
    // One row more after the end only for the empty place after a last line break or full row.
    const bool EndedFull = Fixed ? (R.Next - R.Start == Fixed && R.End == R.Next) : R.Next > R.End;
    // Stops at the file's end, and also when a row made no progress.
    if (R.Next > FFileSize || (R.Next == FFileSize && !EndedFull) || R.Next <= S) break;
    S = R.Next;
  }
  return FRows;
}

// Counts only wholly visible rows, and at least one.
int TATBinHex::VisibleRows() { return std::max(1, ClientHeight() / LineHeight()); }

int TATBinHex::HexCharsX() {
  const int OffDigits = FFileSize > 0xFFFFFFFFll ? 16 : 8;
  // The character pane starts right after the hex values: for UTF-16 hex, 8 units of 5 cells plus
  // gaps.
  const int Cols = FMode == vbmodeHex ? OffDigits + 2 + FHexRow * 3 + (FHexRow - 1) / 8 + 1 : OffDigits + 2 + 8 * 5 + 2;
  return TextLeft() + Cols * DigitWidth();
}

int TATBinHex::ContentWidth() {
  const int Cw = DigitWidth();
  switch (FMode) {
    case vbmodeHex: return HexCharsX() + FHexRow * Cw + Cw;
    case vbmodeUHex: return HexCharsX() + 8 * Cw + Cw;
    case vbmodeBinary: return TextLeft() + FBinRow * Cw + Cw;
    // Width the horizontal scroll range must reach; a wrapped text view has none past the client.
    default: return FTextWrap ? ClientWidth() : TextLeft() + FMaxLineLength * Cw + Cw;
  }
}

std::int64_t TATBinHex::LineStartBefore(std::int64_t Pos, std::int64_t Limit) {
  const int Cs = CharSize();
  // The look back goes no further than Limit and never before the data start.
  std::int64_t Lo = std::max(FDataStart, Pos - Limit);
  Lo = AlignPos(Lo);
  if (Pos <= Lo) return Lo;
  std::vector<std::uint8_t> Buf(static_cast<std::size_t>(Pos - Lo));
  const std::size_t N = Read(Lo, Buf.data(), Buf.size());
  for (std::int64_t K = static_cast<std::int64_t>(N) - Cs; K >= 0; K -= Cs) {
    const std::uint32_t U = UnitAt(Buf.data() + K);
    if (U == '\n' || U == '\r') return Lo + K + Cs;
  }
  return Lo;
}

std::int64_t TATBinHex::RowStartOf(std::int64_t Pos) {
  Pos = std::clamp(Pos, FDataStart, std::max(FDataStart, FFileSize));
  const std::int64_t Fixed = RowBytes();
  // Fixed-row modes have a data start of 0, so rows begin at plain multiples of the row size.
  if (Fixed) return Pos - Pos % Fixed;
  Pos = AlignPos(Pos);
  const int Cs = CharSize();
  // Inside a line break (the LF of CR LF): the row is the one the break ends.
  int Len = 0;
  if (Pos - Cs >= FDataStart && IsNewlineAt(Pos - Cs, Len) && Len == 2 * Cs) Pos -= Cs;
  // From the line's start, rows are built forward until the one holding Pos, since wrapped or cut
  // lines contain several rows.
  std::int64_t S = LineStartBefore(Pos, std::max<std::int64_t>(kLineLookBack, std::int64_t(FMaxLineLength) * 8));
  // The guard caps the walk at 100,000 rows.
  for (int Guard = 0; Guard < 100000; ++Guard) {
    const TRow R = BuildRow(S);
    // Pos lies in this row; or the row made no progress; or Pos is the very end, after a final row
    // with no break.
    if (Pos < R.Next || R.Next <= S || (Pos == R.End && R.End == R.Next && R.Next >= FFileSize)) return S;
    // Past the end: after a final line break, the empty row that follows; otherwise the last row.
    if (R.Next >= FFileSize && Pos >= FFileSize) return R.Next > R.End ? R.Next : S;
    S = R.Next;
  }
  return S;
}

std::int64_t TATBinHex::PrevRowStart(std::int64_t Start) {
  if (Start <= FDataStart) return FDataStart;
  const std::int64_t Fixed = RowBytes();
  // In fixed modes the previous row is simply one row size back.
  if (Fixed) return std::max<std::int64_t>(0, Start - Fixed);
  // In text modes it is the row holding the character just before Start, which also handles
  // wrapped rows.
  return RowStartOf(Start - CharSize());
}

// ---------------------------------------------------------------------------------------------
// Place
// ---------------------------------------------------------------------------------------------

void TATBinHex::ScrollRows(std::int64_t N) {
  if (!FSource.Active()) return;
  std::int64_t S = FViewPos;
  // Backward: steps to each previous row start, stopping at the data start.
  for (; N < 0 && S > FDataStart; ++N) S = PrevRowStart(S);
  for (; N > 0; --N) {
    const TRow R = BuildRow(S);
    if (R.Next > FFileSize || R.Next <= S) break;
    // Forward: the same end rule as Rows(), so scrolling can reach the empty row after a final
    // break but not beyond it.
    if (R.Next == FFileSize && !(RowBytes() ? R.End == R.Next && R.Next - R.Start == RowBytes() : R.Next > R.End))
      break;
    S = R.Next;
  }
  FViewPos = S;
  // Never further than the page that ends with the last row.
  InvalidateLayout();
  // If the moved view would leave part of the window empty, the view is placed so that the last
  // row sits at the bottom.
  if (static_cast<int>(Rows().size()) < VisibleRows() && FViewPos > FDataStart) ScrollToEnd();
  InvalidateLayout();
  Redraw();
}

void TATBinHex::ScrollToEnd() {
  if (!FSource.Active()) return;
  FSource.Refresh();
  FFileSize = FSource.Size();
  // The last page: the row holding the end, then back VisibleRows-1 rows.
  std::int64_t S = RowStartOf(FFileSize);
  for (int i = 1; i < VisibleRows() && S > FDataStart; ++i) S = PrevRowStart(S);
  FViewPos = S;
  InvalidateLayout();
  Redraw();
}

void TATBinHex::SetPosOffset(std::int64_t Value) {
  if (!FSource.Active()) return;
  FViewPos = RowStartOf(Value);
  InvalidateLayout();
  // A jump too near the end for a full page is turned into the last page.
  if (static_cast<int>(Rows().size()) < VisibleRows() && FViewPos > FDataStart) {
    ScrollToEnd();
    return;
  }
  Redraw();
}

int TATBinHex::PosPercent() const {
  if (FFileSize <= 0) return 0;
  // Offset 250 of 1000 gives 25.
  return static_cast<int>(FViewPos * 100 / FFileSize);
}

void TATBinHex::SetPosPercent(int Value) {
  Value = std::clamp(Value, 0, 100);
  // Computed in 64 bits, so large files do not overflow: 40% of 10 GiB is 4 GiB.
  SetPosOffset(FFileSize * Value / 100);
}

void TATBinHex::ScrollToPos(std::int64_t Pos) {
  if (PosVisible(Pos)) return;
  const std::int64_t Row = RowStartOf(Pos);
  // Above the view: the row becomes the top row. Below it: it becomes the bottom row.
  if (Row < FViewPos) {
    FViewPos = Row;
  } else {
    std::int64_t S = Row;  // the row at the bottom
    for (int i = 1; i < VisibleRows() && S > FDataStart; ++i) S = PrevRowStart(S);
    FViewPos = S;
  }
  InvalidateLayout();
  // Horizontally: the position's cell within the width.
  const POINT P = PosToClient(Pos);
  // When the cell is off either side, the view is scrolled so that the cell lands at the middle of
  // the width.
  if (P.x < 0 || P.x >= ClientWidth() - DigitWidth()) ScrollHorzBy(P.x - ClientWidth() / 2);
  Redraw();
}

void TATBinHex::ScrollHorzBy(int Pixels) {
  // Kept within 0 and the content width less the client width.
  const int Max = std::max(0, ContentWidth() - ClientWidth());
  const int New = std::clamp(FScrollX + Pixels, 0, Max);
  if (New == FScrollX) return;
  FScrollX = New;
  Redraw();
}

// Line numbers ---------------------------------------------------------------------------------

std::int64_t TATBinHex::PosLine() {
  std::int64_t Row = 0, Col = 0;
  // The line number of the top row.
  PosRowCol(FViewPos, Row, Col);
  return Row;
}

// Offset where 1-based line Line begins, or -1 past the end. Fixed modes count rows; text counts
// line breaks from the data start.
std::int64_t TATBinHex::LineOffset(std::int64_t Line) {
  if (Line < 1) Line = 1;
  if (RowBytes()) {
    const std::int64_t P = (Line - 1) * RowBytes();
    return P <= FFileSize ? P : -1;
  }
  const int Cs = CharSize();
  std::int64_t Pos = FDataStart, Seen = 1;
  std::vector<std::uint8_t> Buf(1 << 20);
  while (Seen < Line) {
    // Reads the source directly in 1 MiB blocks, bypassing the view's window, so a long count does
    // not disturb it.
    const std::size_t N = FSource.Active() ? FSource.ReadAt(Pos, Buf.data(), Buf.size()) : 0;
    if (N < static_cast<std::size_t>(Cs)) return -1;
    std::size_t K = 0;
    for (; K + Cs <= N; K += Cs) {
      const std::uint32_t U = UnitAt(Buf.data() + K);
      if (U == '\n' || U == '\r') {
        if (U == '\r') {  // CR LF is one break
          int Len = 0;
          // CR LF counts as one break; IsNewlineAt reads through the window, so it also sees an LF
          // that starts the next block.
          if (IsNewlineAt(Pos + static_cast<std::int64_t>(K), Len) && Len == 2 * Cs) K += Cs;
        }
        if (++Seen == Line) return Pos + static_cast<std::int64_t>(K) + Cs;
      }
    }
    Pos += static_cast<std::int64_t>(K);
  }
  return FDataStart;
}

void TATBinHex::SetPosLine(std::int64_t Line) {
  const std::int64_t P = LineOffset(Line);
  // Line numbers past the last line are ignored.
  if (P >= 0) SetPosOffset(P);
}

void TATBinHex::PosRowCol(std::int64_t Pos, std::int64_t& Row, std::int64_t& Column) {
  Row = Column = 0;
  if (!FSource.Active()) return;
  const int Cs = CharSize();
  if (const std::int64_t Fixed = RowBytes()) {
    // Fixed rows: row and column are 1-based, the column in characters, so in UTF-16 hex offset 35
    // is row 3, column 2.
    Row = Pos / Fixed + 1;
    Column = (Pos % Fixed) / Cs + 1;
    return;
  }
  // The line start (after the previous break); wrapped rows do not count as lines.
  const std::int64_t LineStart = LineBoundary(Pos, false, lineTypeLine);
  // Column: characters from the line start.
  {
    std::vector<std::uint8_t> Buf(static_cast<std::size_t>(std::max<std::int64_t>(0, Pos - LineStart)));
    const std::size_t N = Read(LineStart, Buf.data(), Buf.size());
    std::size_t I = 0;
    Column = 1;
    wchar_t Out[2];
    int NOut;
    while (I < N) {
      I += static_cast<std::size_t>(DecodeChar(Buf.data() + I, N - I, Out, NOut));
      // Each decoded character adds one column; a tab counts as one.
      ++Column;
    }
  }
  // Row: line breaks before the line, counted from the nearest place already counted.
  if (FLineMarks.empty()) FLineMarks.push_back(FDataStart), FLineMarks.push_back(1);
  // FLineMarks holds pairs (offset, line number at that offset), offsets ascending, from the start.
  std::size_t M = 0;
  for (std::size_t k = 0; k + 1 < FLineMarks.size(); k += 2)
    if (FLineMarks[k] <= LineStart) M = k;
  std::int64_t From = FLineMarks[M], Line = FLineMarks[M + 1];
  const bool Extends = M + 2 >= FLineMarks.size();
  // More than 64 MiB from the nearest mark, the row is left at 0 (unknown) rather than counted
  // now; the column is already set.
  if (LineStart - From > kLineCountLimit) return;  // too far to count now: unknown
  std::vector<std::uint8_t> Buf;
  // Counts in blocks of at most 256 KiB.
  if (LineStart > From) Buf.resize(static_cast<std::size_t>(std::min<std::int64_t>(LineStart - From, 256 * 1024)));
  std::int64_t P = From;
  while (P < LineStart) {
    const std::size_t Want = static_cast<std::size_t>(std::min<std::int64_t>(Buf.size(), LineStart - P));
    std::size_t N = 0;
    try {
      N = FSource.ReadAt(P, Buf.data(), Want);
    } catch (const Exception&) {
      // A read error leaves the row as 0, unknown.
      return;
    }
    if (N < static_cast<std::size_t>(Cs)) break;
    std::size_t K = 0;
    for (; K + Cs <= N; K += Cs) {
      const std::uint32_t U = UnitAt(Buf.data() + K);
      if (U == '\n')
        ++Line;
      else if (U == '\r') {
        int Len = 0;
        // A CR followed by LF is skipped here; the LF counts.
        if (!(IsNewlineAt(P + static_cast<std::int64_t>(K), Len) && Len == 2 * Cs)) ++Line;
      }
    }
    P += static_cast<std::int64_t>(K);
    // Marks are only added when counting from the last mark, which keeps the offsets ascending,
    // and at least 4 MiB apart.
    if (Extends && P - FLineMarks[FLineMarks.size() - 2] >= kLineMarkStep && P < LineStart) {
      FLineMarks.push_back(P);
      FLineMarks.push_back(Line);
    }
  }
  Row = Line;
}

// ---------------------------------------------------------------------------------------------
// Positions and points
// ---------------------------------------------------------------------------------------------

POINT TATBinHex::PosToClient(std::int64_t Pos) {
  const auto& R = Rows();
  const int H = LineHeight();
  // A position above the first row maps one line above the client area.
  if (R.empty() || Pos < R.front().Start) return POINT{TextLeft() - FScrollX, -H};
  for (std::size_t i = 0; i < R.size(); ++i) {
    const TRow& Row = R[i];
    const int Y = static_cast<int>(i) * H;
    for (const TCell& C : Row.Cells)
      if (Pos >= C.Pos && Pos < C.Pos + C.Bytes) return POINT{C.X - FScrollX, Y};
    const bool Last = i + 1 == R.size();
    // A position at a row's End is placed on that row when a line break follows, or when the row
    // is the last one at the file's end; otherwise it belongs to the next row.
    if (Pos >= Row.End &&
        (Pos < Row.Next || (Pos == Row.End && (Row.Next > Row.End || (Last && Row.Next >= FFileSize)))))
      return POINT{Row.EndX - FScrollX, Y};
    if (Pos < Row.Next) return POINT{Row.EndX - FScrollX, Y};
  }
  // Below every row: a point below the client area.
  return POINT{TextLeft() - FScrollX, std::max(ClientHeight(), static_cast<int>(R.size()) * H) + H};
}

std::int64_t TATBinHex::ClientToPos(int X, int Y) {
  const auto& R = Rows();
  if (R.empty()) return FDataStart;
  const int H = LineHeight();
  // Clicks above or below the rows fall to the first or last row.
  int I = Y < 0 ? 0 : Y / H;
  I = std::min<int>(I, static_cast<int>(R.size()) - 1);
  const TRow& Row = R[I];
  const int Px = X + FScrollX;
  if (RowBytes()) {
    if (Row.Cells.empty()) return Row.Start;
    // In the character pane, a click maps to the cell whose character it falls on; in the value
    // pane, to the first cell whose right edge plus half a digit lies beyond it.
    if (FMode != vbmodeBinary && Px >= HexCharsX() - DigitWidth()) {
      for (const TCell& C : Row.Cells)
        if (Px < C.CharX + DigitWidth()) return C.Pos;
    } else {
      for (const TCell& C : Row.Cells)
        if (Px < C.X + C.W + DigitWidth() / 2) return C.Pos;
    }
    // Right of the last cell: the place after it on the last row, else the last cell.
    return Row.End >= FFileSize ? Row.End : Row.Cells.back().Pos;
  }
  for (const TCell& C : Row.Cells)
    if (Px < C.X + C.W / 2) return C.Pos;
  // A row cut by width ends where the next row begins, so the last cell stands for the row's end.
  if (Row.Next == Row.End && Row.Next < FFileSize && !Row.Cells.empty()) return Row.Cells.back().Pos;  // a cut row
  return Row.End;
}

bool TATBinHex::PosVisible(std::int64_t Pos) {
  const auto& R = Rows();
  if (R.empty()) return Pos <= FDataStart;
  const int Full = VisibleRows();
  // Only full rows count as visible; the part-shown bottom row does not.
  for (int i = 0; i < static_cast<int>(R.size()) && i < Full; ++i) {
    const TRow& Row = R[i];
    if (Pos >= Row.Start && (Pos < Row.Next || (Pos == Row.End && (Row.Next > Row.End || Row.Next >= FFileSize))))
      return true;
  }
  return false;
}

std::int64_t TATBinHex::StepChar(std::int64_t Pos, bool Forward) {
  const int Cs = CharSize();
  // Fixed rows step by whole units, whatever the bytes are.
  if (RowBytes()) return Forward ? Pos + Cs : Pos - Cs;
  int Len = 0;
  if (Forward) {
    if (Pos >= FFileSize) return Pos + Cs;
    // A line break is stepped over whole, CR LF included.
    if (IsNewlineAt(Pos, Len)) return Pos + Len;
    std::size_t Got = 0;
    const std::uint8_t* P = Window(Pos, 8, Got);
    if (!P) return Pos + Cs;
    wchar_t Out[2];
    int NOut;
    return Pos + DecodeChar(P, Got, Out, NOut);
  }
  // Back over a CR LF as one step.
  if (Pos - 2 * Cs >= FDataStart && IsNewlineAt(Pos - 2 * Cs, Len) && Len == 2 * Cs) return Pos - 2 * Cs;
  if (Cs == 1 && CodePage() == 65001) {  // back over the continuation bytes of a character
    std::uint8_t B[4] = {};
    const std::int64_t From = std::max(FDataStart, Pos - 4);
    const std::size_t N = Read(From, B, static_cast<std::size_t>(Pos - From));
    std::int64_t K = static_cast<std::int64_t>(N) - 1;
    while (K > 0 && (B[K] & 0xC0) == 0x80) --K;
    if (K >= 0 && N > 0) {
      wchar_t Out[2];
      int NOut;
      if (From + K + DecodeChar(B + K, N - static_cast<std::size_t>(K), Out, NOut) == Pos) return From + K;
    }
  }
  return Pos - Cs;
}

bool TATBinHex::RowBounds(std::int64_t Pos, std::int64_t& Start, std::int64_t& End) {
  const auto& R = Rows();
  for (const TRow& Row : R)
    if (Pos >= Row.Start && (Pos < Row.Next || Pos == Row.End)) {
      Start = Row.Start;
      End = Row.End;
      return true;
    }
  return false;
}

std::int64_t TATBinHex::LineBoundary(std::int64_t Pos, bool Forward, TATLineType Type) {
  const int Cs = CharSize();
  if (Type == lineTypeLine && RowBytes()) {
    // A line in a fixed-row mode is one row, its end cut at the file's end.
    const std::int64_t S = Pos - Pos % RowBytes();
    return Forward ? std::min(S + RowBytes(), FFileSize) : S;
  }
  DecodeTable();
  Pos = AlignPos(std::clamp(Pos, FDataStart, FFileSize));
  const std::int64_t Span = static_cast<std::int64_t>(kBoundaryChars) * (Cs == 2 ? 2 : 4);
  auto IsStop = [&](const std::uint8_t* B) {
    const std::uint32_t U = UnitAt(B);
    if (Type == lineTypeLine) return U == '\n' || U == '\r';
    // Bytes of a code page are judged by the character the table shows for them, in any mode with
    // fixed rows.
    if (Cs == 1 && (U >= 0x80 || RowBytes())) {              // bytes of a code page: their character
      // In UTF-8 text, high bytes belong to multibyte characters and count as part of a word.
      if (CodePage() == 65001 && !RowBytes()) return false;  // a byte of a UTF-8 character: a letter
      return !ATIsWordChar(FByteChar[U]);
    }
    return !ATIsWordChar(U);
  };
  if (Forward) {
    std::vector<std::uint8_t> Buf(static_cast<std::size_t>(Span));
    const std::size_t N = Read(Pos, Buf.data(), Buf.size());
    std::size_t K = 0;
    while (K + Cs <= N && !IsStop(Buf.data() + K)) K += Cs;
    return Pos + static_cast<std::int64_t>(K);
  }
  const std::int64_t Lo = AlignPos(std::max(FDataStart, Pos - Span));
  std::vector<std::uint8_t> Buf(static_cast<std::size_t>(Pos - Lo));
  const std::size_t N = Read(Lo, Buf.data(), Buf.size());
  std::int64_t K = static_cast<std::int64_t>(N);
  while (K - Cs >= 0 && !IsStop(Buf.data() + K - Cs)) K -= Cs;
  return Lo + K;
}

// ---------------------------------------------------------------------------------------------
// Selection and copy
// ---------------------------------------------------------------------------------------------

void TATBinHex::SetSelection(std::int64_t Start, std::int64_t Length, bool Scroll, bool FireEvent, bool DoRedraw) {
  Start = std::clamp<std::int64_t>(Start, 0, FFileSize);
  // Length is cut to the file: start 900 with length 500 in 1000 bytes gives 100.
  Length = std::clamp<std::int64_t>(Length, 0, FFileSize - Start);
  FSelStart = Start;
  FSelLength = Length;
  // Scrolls to the selection's start only.
  if (Scroll) ScrollToPos(Start);
  if (FireEvent) DoSelectionChange();
  if (DoRedraw) Redraw();
}

void TATBinHex::SelectNone(bool FireEvent) { SetSelection(FSelStart, 0, false, FireEvent); }

// Length is rounded down to whole characters: 1001 bytes with 2-byte units gives 1000. The
// selection starts at 0, so any BOM is included.
void TATBinHex::SelectAll() { SetSelection(0, FFileSize - FFileSize % CharSize(), false); }

void TATBinHex::SelectLineAtPos(std::int64_t Pos, TATLineType Type) {
  const std::int64_t S = LineBoundary(Pos, false, Type);
  const std::int64_t E = LineBoundary(Pos, true, Type);
  SetSelection(S, E - S, false);
}

void TATBinHex::DoSelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

std::string TATBinHex::SelBytes(std::int64_t MaxBytes) {
  const std::int64_t N = std::min(FSelLength, MaxBytes);
  std::string S(static_cast<std::size_t>(std::max<std::int64_t>(0, N)), '\0');
  // Reads straight from the source, not the window, and at most MaxBytes; a short read shortens
  // the result.
  if (!FSource.Active() || S.empty()) return std::string();
  try {
    S.resize(FSource.ReadAt(FSelStart, S.data(), S.size()));
  } catch (const Exception& E) {
    ShowError(E.Message());
    return std::string();
  }
  return S;
}

std::wstring TATBinHex::DecodeText(const std::string& Bytes) const {
  // The UTF-16 modes decode with the current byte order; every other mode, binary and hex
  // included, uses the code page.
  if (FMode == vbmodeUnicode || FMode == vbmodeUHex)
    return (FBigEndian ? TEncoding::BigEndianUnicode() : TEncoding::Unicode())->GetString(Bytes);
  return CodePageToString(Bytes, CodePage());
}

std::wstring TATBinHex::SelText(std::int64_t MaxBytes) { return DecodeText(SelBytes(MaxBytes)); }

std::wstring TATBinHex::SelHexValues(std::int64_t MaxBytes) {
  const std::string B = SelBytes(MaxBytes);
  std::wstring R;
  R.reserve(B.size() * 3);
  for (std::size_t i = 0; i < B.size(); ++i) {
    if (i) R += L' ';
    // Two hex digits a byte, separated by spaces, as "0A FF".
    R += IntToHex(static_cast<std::uint8_t>(B[i]), 2);
  }
  return R;
}

void TATBinHex::CopyToClipboard(bool AsHex) {
  const std::wstring T = AsHex ? SelHexValues() : SelText();
  if (T.empty() || !OpenClipboard(Handle())) return;
  EmptyClipboard();
  // Includes the terminating null.
  const std::size_t Bytes = (T.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL G = GlobalAlloc(GMEM_MOVEABLE, Bytes)) {
    std::memcpy(GlobalLock(G), T.c_str(), Bytes);
    GlobalUnlock(G);
    // Once SetClipboardData succeeds, the clipboard owns the memory, so it is freed here only on
    // failure.
    if (!SetClipboardData(CF_UNICODETEXT, G)) GlobalFree(G);
  }
  CloseClipboard();
}

// ---------------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------------

bool TATBinHex::FindFirst(const std::wstring& Text, TATStreamSearchOptions Options, std::int64_t From) {
  // The phrase is encoded for the bytes the view shows: UTF-16 in either byte order, UTF-8, or the
  // code page.
  TATSearchCharset Cs = scCodePage;
  if (FMode == vbmodeUnicode || FMode == vbmodeUHex)
    Cs = FBigEndian ? scUtf16BE : scUtf16LE;
  else if (CodePage() == 65001)
    Cs = scUtf8;
  FSearchOptions = Options;
  FFoundStart = -1;
  FFoundLength = 0;
  // A phrase that cannot be set up means no search and no match.
  if (!FSearch.SetText(Text, Cs, CodePage(), (Options & asoCaseSens) != 0, (Options & asoWholeWords) != 0))
    return false;
  StartSearch(From, (Options & asoBackward) != 0);
  return Search(From, (Options & asoBackward) != 0);
}

bool TATBinHex::FindFirstBytes(const std::string& Bytes, TATStreamSearchOptions Options, std::int64_t From) {
  FSearchOptions = Options;
  FFoundStart = -1;
  FFoundLength = 0;
  if (!FSearch.SetBytes(Bytes)) return false;
  StartSearch(From, (Options & asoBackward) != 0);
  return Search(From, (Options & asoBackward) != 0);
}

void TATBinHex::StartSearch(std::int64_t& From, bool Backward) {
  // Without asoFromPos, the search covers the whole file from its start, or its end when backward.
  if (!(FSearchOptions & asoFromPos)) From = Backward ? FFileSize : 0;
  FShowAll = (FSearchOptions & asoShowAll) != 0;
  Invalidate();
}

bool TATBinHex::FindNext(bool Backward) {
  // Nothing to repeat before a first FindFirst or FindFirstBytes.
  if (!FSearch.PatternBytes()) return false;
  std::int64_t From;
  if (FFoundStart < 0)
    From = Backward ? FFileSize : 0;
  else
    From = Backward ? FFoundStart : FFoundStart + 1;
  return Search(From, Backward);
}

bool TATBinHex::Search(std::int64_t From, bool Backward) {
  FSearchCancelled = false;
  // A step asked for while a search runs (a sent message reaching the view) waits for none.
  if (FSearching) return false;
  if (!FSource.Active()) return false;
  FSource.Refresh();
  FFileSize = FSource.Size();
  std::int64_t Start = 0, Length = 0;
  bool Found = false;
  // Bytes between From and the file's end in the search's direction.
  const std::int64_t Span = Backward ? std::min(From, FFileSize) : FFileSize - std::max<std::int64_t>(From, 0);
  try {
    // Large spans go to a thread, which needs a window for its message loop and its progress bar;
    // smaller ones run here.
    if (Span > SearchThreadBytes && HandleAllocated())
      Found = SearchOnThread(From, Backward, Start, Length);
    else
      Found = FSearch.Find(FSource, From, Backward, Start, Length);
  } catch (const Exception& E) {
    ShowError(E.Message());
    return false;
  }
  if (!Found) return false;
  FFoundStart = Start;
  FFoundLength = Length;
  // A match becomes the selection and is scrolled into view.
  SetSelection(Start, Length, true);
  return true;
}

namespace {

// One search on its own thread: a copy of the phrase and a handle of its own on the file, so the
// view's reads and paints go on beside it.
struct TSearchRun {
  // Copy of the phrase, so the worker shares no search state with the view.
  TATStreamSearch Search;
  TATFileSource Source;
  std::atomic<bool> Cancel{false};
  // Last block reached, written by the worker and read by this thread for the progress bar.
  std::atomic<std::int64_t> Pos{0};
  TKernelHandle Done;
  bool Found = false;
  std::int64_t Start = 0, Length = 0;
  std::wstring Error;
};

bool IsInputMessage(UINT M) {
  return (M >= WM_KEYFIRST && M <= WM_KEYLAST) || (M >= WM_MOUSEFIRST && M <= WM_MOUSELAST) ||
         (M >= WM_NCMOUSEMOVE && M <= WM_NCXBUTTONDBLCLK) || M == WM_NCMOUSEHOVER || M == WM_NCMOUSELEAVE ||
         M == WM_MOUSEHOVER || M == WM_MOUSELEAVE;
}

// Dropped while a search runs: they come again by themselves.
bool IsRecurringMessage(UINT M) { return M == WM_TIMER || M == 0x0118 /* WM_SYSTIMER */; }

}  // namespace

bool TATBinHex::SearchOnThread(std::int64_t From, bool Backward, std::int64_t& Start, std::int64_t& Length) {
  // Held by both the worker and this thread, so the run's data stays alive as long as either needs
  // it.
  auto Run = std::make_shared<TSearchRun>();
  // If the second handle or the event cannot be made, the search runs on this thread instead.
  if (!Run->Source.Open(FSource.FileName())) return FSearch.Find(FSource, From, Backward, Start, Length);
  Run->Done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!Run->Done) return FSearch.Find(FSource, From, Backward, Start, Length);
  Run->Search = FSearch;
  Run->Search.Cancel = &Run->Cancel;
  // The hook is copied in, so the worker does not reach the control's member for it.
  Run->Search.OnBlock = [R = Run.get(), Hook = OnSearchBlock](std::int64_t Pos) {
    R->Pos = Pos;
    if (Hook) Hook(Pos);
  };
  const std::int64_t Size = Run->Source.Size();
  const std::int64_t Origin = Backward ? std::min(From, Size) : std::max<std::int64_t>(From, 0);
  // At least 1, since it divides the percentage.
  const std::int64_t Span = std::max<std::int64_t>(1, Backward ? Origin : Size - Origin);
  Run->Pos = Origin;

  FSearching = true;
  FSearchStopAsked = false;
  std::thread Worker([Run, From, Backward] {
    try {
      Run->Found = Run->Search.Find(Run->Source, From, Backward, Run->Start, Run->Length);
    } catch (const Exception& E) {
      Run->Error = E.Message();
    } catch (const std::exception& E) {
      Run->Error = UTF8ToString(E.what());
    }
    SetEvent(Run->Done.get());
  });

  // The window's thread waits here with its messages: paints are made, Esc stops the search,
  // other input is dropped and the other posted messages are posted again once it has ended.
  const ULONGLONG Began = GetTickCount64();
  std::vector<MSG> Held;
  bool Quit = false;
  WPARAM QuitCode = 0;
  HANDLE DoneEvent = Run->Done.get();
  for (;;) {
    // Wakes when the search ends, when a message arrives, or every 100 ms to update the bar.
    if (MsgWaitForMultipleObjects(1, &DoneEvent, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is kept and posted again afterwards, so the application still quits after the
      // search.
      if (M.message == WM_QUIT) {
        Quit = true;
        QuitCode = M.wParam;
      } else if ((M.message == WM_KEYDOWN || M.message == WM_SYSKEYDOWN) && M.wParam == VK_ESCAPE) {
        Run->Cancel = true;
        FSearchStopAsked = true;
      } else if (M.message == WM_PAINT || M.message == WM_NCPAINT || M.message == WM_SYNCPAINT) {
        // Only paints are dispatched, so the window keeps drawing without running commands while
        // the search goes on.
        DispatchMessageW(&M);
      } else if (!IsInputMessage(M.message) && !IsRecurringMessage(M.message)) {
        // Other posted messages are held, to be posted again in their order after the search.
        Held.push_back(M);
      }
    }
    // A search that ends at once shows no bar.
    if (!Run->Cancel && GetTickCount64() - Began >= 250) {
      // Progress in the search's direction: backward from 1000 with Pos at 250 is 750 of 1000,
      // 75%.
      const std::int64_t Done = Backward ? Origin - Run->Pos : Run->Pos - Origin;
      ShowSearchProgress(static_cast<int>(std::clamp<std::int64_t>(Done * 100 / Span, 0, 100)));
    }
  }
  // The event is set just before the worker returns, so this join waits only briefly.
  Worker.join();
  FSearching = false;
  if (FSearchProgress) FSearchProgress->SetVisible(false);
  for (const MSG& M : Held) {
    if (M.hwnd)
      PostMessageW(M.hwnd, M.message, M.wParam, M.lParam);
    else
      PostThreadMessageW(GetCurrentThreadId(), M.message, M.wParam, M.lParam);
  }
  if (Quit) PostQuitMessage(static_cast<int>(QuitCode));
  // An error on the worker is rethrown here, where Search shows it.
  if (!Run->Error.empty()) throw Exception(Run->Error);
  // After Esc, any result is dropped and the search reports cancelled.
  if (Run->Cancel) {
    FSearchCancelled = true;
    return false;
  }
  Start = Run->Start;
  Length = Run->Length;
  return Run->Found;
}

void TATBinHex::ShowSearchProgress(int Percent) {
  if (!FSearchProgress) {
    // Made on first use as a child of the view.
    FSearchProgress = new TProgressBar(this);
    FSearchProgress->SetParent(this);
  }
  RECT R{};
  GetClientRect(Handle(), &R);
  // A strip across the top, half a line high and at least 8 pixels.
  const int H = std::max(8, FLineHeight > 0 ? FLineHeight / 2 : 8);
  FSearchProgress->SetBounds(0, 0, R.right - R.left, H);
  FSearchProgress->SetPosition(Percent);
  if (!FSearchProgress->Visible()) {
    FSearchProgress->SetVisible(true);
    FSearchProgress->BringToFront();
  }
  // Paints the bar at once, while the search is still holding the thread.
  UpdateWindow(FSearchProgress->Handle());
}

void TATBinHex::ClearSearchMarks() {
  FShowAll = false;
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

void TATBinHex::Redraw() {
  if (!HandleAllocated()) return;
  // Marks the bars for updating after the next paint; WndProc posts the update from there.
  FScrollBarsDirty = true;
  Invalidate();
}

void TATBinHex::UpdateScrollBars() {
  if (!HandleAllocated()) return;
  SCROLLINFO SI{sizeof SI, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
  const auto& R = Rows();
  const std::int64_t Span = FFileSize - FDataStart;
  if (Span > 0 && !R.empty()) {
    const std::int64_t Shown = std::max<std::int64_t>(1, R.back().Next - R.front().Start);
    SI.nMax = kScrollMax;
    // Page and position scaled to kScrollMax: 50,000 bytes shown of 1,000,000 gives a page of 500,
    // and a view at 250,000 gives position 2,500.
    SI.nPage = static_cast<UINT>(std::min<std::int64_t>(kScrollMax + 1, (Shown * kScrollMax + Span - 1) / Span));
    SI.nPos = static_cast<int>((FViewPos - FDataStart) * kScrollMax / Span);
    // When all of the file fits, the range is emptied so the bar shows disabled.
    if (SI.nPage > static_cast<UINT>(kScrollMax)) SI.nMax = 0, SI.nPage = 0, SI.nPos = 0;
  }
  // SetScrollInfo is called only on a change, or the first time (cbSize still 0).
  if (SI.nMax != FLastV.nMax || SI.nPage != FLastV.nPage || SI.nPos != FLastV.nPos || !FLastV.cbSize) {
    SetScrollInfo(FHandle, SB_VERT, &SI, TRUE);
    FLastV = SI;
  }
  SCROLLINFO SH{sizeof SH, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
  const int Content = ContentWidth();
  if (Content > ClientWidth()) {
    // The horizontal bar is in pixels: range the content width, page the client width.
    SH.nMax = Content;
    SH.nPage = static_cast<UINT>(ClientWidth());
    SH.nPos = FScrollX;
  }
  if (SH.nMax != FLastH.nMax || SH.nPage != FLastH.nPage || SH.nPos != FLastH.nPos || !FLastH.cbSize) {
    SetScrollInfo(FHandle, SB_HORZ, &SH, TRUE);
    FLastH = SH;
  }
}

void TATBinHex::Paint() {
  HDC DC = Canvas().Handle();
  RECT CR{0, 0, ClientWidth(), ClientHeight()};
  SetBkMode(DC, OPAQUE);
  // A stale measure from the other font is reset here, before any row is laid out with it.
  if (FontOEMActive() != FMetricsOEM) FLineHeight = FDigitWidth = 0;
  HGDIOBJ OldFont = SelectObject(DC, ActiveFont().Handle());
  const COLORREF Back = ColorToRGB(FColor);
  FillRect(DC, &CR, TGdiObject<HBRUSH>(CreateSolidBrush(Back)).get());
  if (!FError.empty()) {
    SetTextColor(DC, ColorToRGB(FFont.Color()));
    SetBkColor(DC, Back);
    RECT T = CR;
    InflateRect(&T, -8, -8);
    const std::wstring Msg = FFileName + L"\r\n\r\n" + FError;
    DrawTextW(DC, Msg.c_str(), static_cast<int>(Msg.size()), &T, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(DC, OldFont);
    return;
  }
  const auto& R = Rows();
  const int H = LineHeight();
  for (std::size_t i = 0; i < R.size(); ++i) {
    // Binary rows have no value pane and paint as text.
    if (RowBytes() && FMode != vbmodeBinary)
      PaintRowHex(DC, R[i], static_cast<int>(i) * H);
    else
      PaintRowText(DC, R[i], static_cast<int>(i) * H);
  }
  SelectObject(DC, OldFont);
}

namespace {

struct TMarks {
  // Half-open ranges of search matches, found while the row is painted.
  std::vector<std::pair<std::int64_t, std::int64_t>> Ranges;  // [start, end)
  // Linear search; a row holds few matches.
  bool In(std::int64_t P) const {
    for (const auto& R : Ranges)
      if (P >= R.first && P < R.second) return true;
    return false;
  }
};

}  // namespace

// Runs of cells in one colour are drawn by one call, each character at its cell.
static void DrawRun(HDC DC, int X, int Y, const std::wstring& Text, const std::vector<int>& Dx, COLORREF Fg,
                    COLORREF Bg, int H) {
  if (Text.empty()) return;
  SetTextColor(DC, Fg);
  SetBkColor(DC, Bg);
  int W = 0;
  for (int D : Dx) W += D;
  RECT R{X, Y, X + W, Y + H};
  // Dx places each character at its cell, so tabs and wide cells keep the grid. ETO_OPAQUE fills
  // the run's background.
  ExtTextOutW(DC, X, Y, ETO_OPAQUE | ETO_CLIPPED, &R, Text.c_str(), static_cast<UINT>(Text.size()),
              const_cast<INT*>(Dx.data()));
}

void TATBinHex::PaintRowText(HDC DC, const TRow& Row, int Y) {
  const COLORREF Fg = ColorToRGB(FFont.Color()), Bg = ColorToRGB(FColor);
  const COLORREF SelFg = ColorToRGB(clHighlightText), SelBg = ColorToRGB(clHighlight);
  const COLORREF MarkBg = ColorToRGB(HighlightColor);
  TMarks Marks;
  if (FShowAll && FSearch.PatternBytes() && !Row.Cells.empty()) {
    const std::int64_t S = Row.Start,
                       E = std::min(FFileSize, Row.Next + static_cast<std::int64_t>(FSearch.PatternBytes()));
    std::vector<std::uint8_t> Buf(static_cast<std::size_t>(E - S));
    Buf.resize(Read(S, Buf.data(), Buf.size()));
    FSearch.FindAll(Buf.data(), Buf.size(), S,
                    [&](std::int64_t A, std::int64_t L) { Marks.Ranges.emplace_back(A, A + L); });
  }
  std::wstring Text;
  std::vector<int> Dx;
  int RunX = 0;
  // Runs: 0 plain, 1 selected, 2 search match, with the selection drawn over any match. -1 forces
  // the first cell to start a run.
  int State = -1;
  auto Flush = [&]() {
    if (Text.empty()) return;
    DrawRun(DC, RunX - FScrollX, Y, Text, Dx, State == 1 ? SelFg : Fg,
            State == 1   ? SelBg
            : State == 2 ? MarkBg
                         : Bg,
            LineHeight());
    Text.clear();
    Dx.clear();
  };
  for (const TCell& C : Row.Cells) {
    const bool Sel = FSelLength > 0 && C.Pos >= FSelStart && C.Pos < FSelStart + FSelLength;
    const int St = Sel ? 1 : Marks.In(C.Pos) ? 2 : 0;
    if (St != State || Text.empty()) {
      Flush();
      State = St;
      RunX = C.X;
    }
    Text += C.Ch[0];
    Dx.push_back(C.W);
    if (C.NCh == 2) {
      Text += C.Ch[1];
      // The low surrogate gets width 0, so the pair takes one cell.
      Dx.push_back(0);
    }
  }
  Flush();
  // With non-printables shown, a row ending in a line break gets a pilcrow, selected if its break
  // is.
  if (FNonPrintable && Row.Next > Row.End) {
    const bool SelEnd = FSelLength > 0 && Row.End >= FSelStart && Row.End < FSelStart + FSelLength;
    DrawRun(DC, Row.EndX - FScrollX, Y, L"\xB6", {DigitWidth()}, SelEnd ? SelFg : Fg, SelEnd ? SelBg : Bg,
            LineHeight());
    return;
  }
  // A selected line break shows as one selected cell.
  if (FSelLength > 0 && Row.Next > Row.End && Row.End >= FSelStart && Row.End < FSelStart + FSelLength) {
    RECT R{Row.EndX - FScrollX, Y, Row.EndX - FScrollX + DigitWidth(), Y + LineHeight()};
    FillRect(DC, &R, TGdiObject<HBRUSH>(CreateSolidBrush(SelBg)).get());
  }
}

void TATBinHex::PaintRowHex(HDC DC, const TRow& Row, int Y) {
  const COLORREF Fg = ColorToRGB(FFont.Color()), Bg = ColorToRGB(FColor);
  const COLORREF SelFg = ColorToRGB(clHighlightText), SelBg = ColorToRGB(clHighlight);
  const COLORREF Off = ColorToRGB(TextColorHex1), Alt = ColorToRGB(TextColorHex2);
  const COLORREF MarkBg = ColorToRGB(HighlightColor);
  const int Cw = DigitWidth(), H = LineHeight();
  const int OffDigits = FFileSize > 0xFFFFFFFFll ? 16 : 8;
  // The row's offset, as eight or sixteen hex digits and a colon.
  const std::wstring OffText = IntToHex(static_cast<std::uint64_t>(Row.Start), OffDigits) + L":";
  std::vector<int> Dx(OffText.size(), Cw);
  // The offsets and values lie on a band of their own colour, the gaps between them included.
  const COLORREF HexBg = ColorToRGB(TextColorHexBack);
  // The band runs from the left edge to just before the character pane, covering the gaps between
  // values.
  if (HexBg != Bg) {
    RECT Band{0, Y, HexCharsX() - Cw - FScrollX, Y + H};
    const TGdiObject<HBRUSH> B(CreateSolidBrush(HexBg));
    FillRect(DC, &Band, B.get());
  }
  DrawRun(DC, TextLeft() - FScrollX, Y, OffText, Dx, Off, HexBg, H);
  TMarks Marks;
  if (FShowAll && FSearch.PatternBytes() && !Row.Cells.empty()) {
    // The bytes read begin a pattern's length before the row, so a match from the previous row
    // that covers this row's bytes is still marked.
    const std::int64_t S = std::max<std::int64_t>(0, Row.Start - static_cast<std::int64_t>(FSearch.PatternBytes()));
    const std::int64_t E = std::min(FFileSize, Row.Next + static_cast<std::int64_t>(FSearch.PatternBytes()));
    std::vector<std::uint8_t> Buf(static_cast<std::size_t>(E - S));
    Buf.resize(Read(S, Buf.data(), Buf.size()));
    FSearch.FindAll(Buf.data(), Buf.size(), S,
                    [&](std::int64_t A, std::int64_t L) { Marks.Ranges.emplace_back(A, A + L); });
  }
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Row.End - Row.Start));
  Bytes.resize(Read(Row.Start, Bytes.data(), Bytes.size()));
  for (std::size_t k = 0; k < Row.Cells.size(); ++k) {
    const TCell& C = Row.Cells[k];
    const bool Sel = FSelLength > 0 && C.Pos >= FSelStart && C.Pos < FSelStart + FSelLength;
    const bool Mark = !Sel && Marks.In(C.Pos);
    std::wstring Hex;
    const std::size_t I = static_cast<std::size_t>(C.Pos - Row.Start);
    if (FMode == vbmodeHex) {
      Hex = IntToHex(Bytes[I], 2);
    } else if (C.Bytes == 2 && I + 1 < Bytes.size()) {
      // A UTF-16 unit as four digits; an odd trailing byte as two digits and two spaces.
      Hex = IntToHex(UnitAt(Bytes.data() + I), 4);
    } else {
      Hex = IntToHex(Bytes[I], 2) + L"  ";
    }
    // Colours alternate every 4 bytes in hex and every 2 units in UTF-16 hex.
    const int Group = FMode == vbmodeHex ? static_cast<int>(k / 4) : static_cast<int>(k / 2);
    std::vector<int> D(Hex.size(), Cw);
    DrawRun(DC, C.X - FScrollX, Y, Hex, D, Sel ? SelFg : (Group % 2 ? Alt : Fg),
            Sel    ? SelBg
            : Mark ? MarkBg
                   : HexBg,
            H);
    std::vector<int> D1(1, Cw);
    DrawRun(DC, C.CharX - FScrollX, Y, std::wstring(1, C.Ch[0]), D1, Sel ? SelFg : Fg,
            Sel    ? SelBg
            : Mark ? MarkBg
                   : Bg,
            H);
  }
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

bool TATBinHex::KeyDownPack(WORD Key, TShiftState Shift) {
  const bool Ctrl = (Shift & ssCtrl) != 0;
  switch (Key) {
    case VK_UP: ScrollRows(-1); return true;
    case VK_DOWN: ScrollRows(1); return true;
    // A page moves one row less than fits, keeping one row in sight.
    case VK_PRIOR: ScrollRows(-std::max(1, VisibleRows() - 1)); return true;
    case VK_NEXT: ScrollRows(std::max(1, VisibleRows() - 1)); return true;
    case VK_HOME:
      if (Ctrl) SetPosOffset(FDataStart);
      // Home goes to the left edge; with Ctrl, also to the data start.
      ScrollHorzBy(-FScrollX);
      return true;
    case VK_END:
      if (Ctrl)
        ScrollToEnd();
      else
        ScrollHorzBy(ContentWidth());
      return true;
    case VK_LEFT: ScrollHorzBy(-DigitWidth()); return true;
    case VK_RIGHT: ScrollHorzBy(DigitWidth()); return true;
    case 'A':
      if (Ctrl) {
        SelectAll();
        return true;
      }
      return false;
    case 'C':
    case VK_INSERT:
      if (Ctrl) {
        CopyToClipboard();
        return true;
      }
      return false;
    default: return false;
  }
}

bool TATBinHex::DoKeyDown(WORD& Key, TShiftState Shift) { return KeyDownPack(Key, Shift); }

void TATBinHex::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbMiddle) {
    // The middle button turns auto-scroll on or off, with the press point as the zero point.
    FAutoScroll = !FAutoScroll;
    FAutoScrollOrigin = POINT{X, Y};
    FAutoScrollTimer->SetEnabled(FAutoScroll);
    return;
  }
  if (FAutoScroll) {
    FAutoScroll = false;
    FAutoScrollTimer->SetEnabled(false);
  }
  if (Button != mbLeft) return;
  if (Shift & ssDouble) {
    DblClick(X, Y);
    return;
  }
  const std::int64_t P = ClientToPos(X, Y);
  // A press within the double-click time after a double click is a triple click, which selects the
  // line.
  if (FMouseTriClick && GetTickCount() - FMouseTriClickTime <= GetDoubleClickTime()) {
    FMouseTriClick = false;
    SelectLineAtPos(P, lineTypeLine);
    return;
  }
  FMouseTriClick = false;
  FMouseDblClick = false;
  FMouseDown = true;
  FMouseStartPos = P;
  FMouseDblClickPos = P;
  // A plain press clears the selection and starts a drag from P; the start stays where it was.
  SelectNone();
}

void TATBinHex::DblClick(int X, int Y) {
  (void)X;
  (void)Y;
  // Selects the word under the press that came before, not under X and Y.
  if (FMouseDblClickPos < 0) return;
  FMouseDblClick = true;
  FMouseTriClick = true;
  FMouseTriClickTime = GetTickCount();
  SelectLineAtPos(FMouseDblClickPos, lineTypeWord);
}

void TATBinHex::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft) FMouseDown = false;
}

void TATBinHex::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FMouseDown || !(Shift & ssLeft) || FMouseStartPos < 0) return;
  // Dragging above or below the window scrolls one row for each mouse move.
  if (Y < 0)
    ScrollRows(-1);
  else if (Y >= ClientHeight())
    ScrollRows(1);
  const std::int64_t P = ClientToPos(X, Y);
  // The selection runs between the drag start and the current place, in either direction.
  SetSelection(std::min(P, FMouseStartPos), std::abs(P - FMouseStartPos), false);
}

void TATBinHex::MouseWheelRows(int N) { ScrollRows(N); }

void TATBinHex::AutoScrollStep() {
  POINT P;
  GetCursorPos(&P);
  P = ScreenToClient(P);
  // One row per two line heights from the origin, per tick: 45 pixels below with a 15-pixel line
  // gives 1 row every 50 ms; integer division leaves a still zone within 2 lines.
  const int Rows = (P.y - FAutoScrollOrigin.y) / (2 * LineHeight());
  if (Rows) ScrollRows(Rows);
}

void TATBinHex::DoScrollMessage(bool Vertical, WORD Code) {
  if (!Vertical) {
    // A page is the width less one digit, and at least one digit.
    const int Page = std::max(DigitWidth(), ClientWidth() - DigitWidth());
    switch (Code) {
      case SB_LINELEFT: ScrollHorzBy(-DigitWidth()); break;
      case SB_LINERIGHT: ScrollHorzBy(DigitWidth()); break;
      case SB_PAGELEFT: ScrollHorzBy(-Page); break;
      case SB_PAGERIGHT: ScrollHorzBy(Page); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        SCROLLINFO SI{sizeof SI, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(FHandle, SB_HORZ, &SI);
        // The track position is in pixels, the same unit as FScrollX.
        ScrollHorzBy(SI.nTrackPos - FScrollX);
        break;
      }
      default: break;
    }
    return;
  }
  switch (Code) {
    case SB_LINEUP: ScrollRows(-1); break;
    case SB_LINEDOWN: ScrollRows(1); break;
    case SB_PAGEUP: ScrollRows(-std::max(1, VisibleRows() - 1)); break;
    case SB_PAGEDOWN: ScrollRows(std::max(1, VisibleRows() - 1)); break;
    case SB_TOP: SetPosOffset(FDataStart); break;
    case SB_BOTTOM: ScrollToEnd(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO SI{sizeof SI, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(FHandle, SB_VERT, &SI);
      const std::int64_t Span = FFileSize - FDataStart;
      // The thumb maps its scale back to an offset: 5000 of 10,000 over 1,000,000 bytes gives
      // 500,000, and SetPosOffset moves that to a row start.
      SetPosOffset(FDataStart + Span * SI.nTrackPos / kScrollMax);
      break;
    }
    default: break;
  }
}

bool TATBinHex::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_PAINT: {
      // The text first, the scroll bars right after it (a changed bar is drawn through the
      // display server under Wine, which the first screen of a file need not wait for).
      const bool R = TCustomControl::WndProc(Msg, W, L, Result);
      if (FScrollBarsDirty && !FScrollBarsPosted)
        FScrollBarsPosted = PostMessageW(FHandle, kUpdateScrollBars, 0, 0) != 0;
      return R;
    }
    case kUpdateScrollBars:
      FScrollBarsPosted = false;
      FScrollBarsDirty = false;
      UpdateScrollBars();
      Result = 0;
      return true;
    // Without this, a dialog would take the arrow keys and characters for its own navigation.
    case WM_GETDLGCODE: Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
    case WM_VSCROLL:
    case WM_HSCROLL:
      DoScrollMessage(Msg == WM_VSCROLL, LOWORD(W));
      Result = 0;
      return true;
    case WM_MOUSEWHEEL: {
      bool Handled = false;
      if (OnMouseWheel) {
        POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
        OnMouseWheel(this, KeysToShiftState(GET_KEYSTATE_WPARAM(W)), GET_WHEEL_DELTA_WPARAM(W), P, Handled);
      }
      // Three rows a notch by default: a delta of -120 (down) gives +3; a half notch of 60 gives
      // 0.
      if (!Handled) MouseWheelRows(-GET_WHEEL_DELTA_WPARAM(W) / WHEEL_DELTA * 3);
      Result = 0;
      return true;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const bool R = TCustomControl::WndProc(Msg, W, L, Result);
      // The base class handles focus first, then the view reacts to the change.
      FocusChanged(Msg == WM_SETFOCUS);
      return R;
    }
    default: return TCustomControl::WndProc(Msg, W, L, Result);
  }
}
