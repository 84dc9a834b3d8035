/*
 * Runs the viewer's find bar over one of two displays: the text view, whose own stream search
 * finds and marks matches, or the source view, where Scintilla target searches and indicators are
 * driven through IViewerSourceText::Send. Init takes the value and start position from the
 * display. Search, SearchNext and SearchPrev then step through TextStep or SourceStep, which build
 * the expression on a first step, wrap to the other end on a miss, and end in Report. FStarted
 * marks a running search and Restart clears it, so a changed value, option or display makes the
 * next step start fresh.
 */
#include "viewer/frame/QZViewerSearch.h"

#include <memory>
#include <stdexcept>

#include "foundation/lang/DKLang.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "viewer/frame/ViewerDisplays.h"
#include "viewer/frame/ViewerTextRules.h"
#include "viewer/textview/QZATViewer.h"

namespace {

constexpr int SciFindWholeWord = 2, SciFindMatchCase = 4, SciIndicRoundBox = 7;

// Two-pass conversion: the first call with no buffer returns the byte count, and the second fills
// a string of exactly that size. No terminator is added, so size() is the byte length that
// SearchInTarget is given.
std::string ToCodePage(const std::wstring& S, UINT CodePage) {
  if (S.empty()) return std::string();
  const int N = WideCharToMultiByte(CodePage, 0, S.data(), static_cast<int>(S.size()), nullptr, 0, nullptr, nullptr);
  std::string Out(static_cast<size_t>(N), '\0');
  WideCharToMultiByte(CodePage, 0, S.data(), static_cast<int>(S.size()), Out.data(), N, nullptr, nullptr);
  return Out;
}

// The inverse of ToCodePage, used to turn the editor's selection bytes into the wide search value.
std::wstring FromCodePage(const std::string& S, UINT CodePage) {
  if (S.empty()) return std::wstring();
  const int N = MultiByteToWideChar(CodePage, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  std::wstring Out(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CodePage, 0, S.data(), static_cast<int>(S.size()), Out.data(), N);
  return Out;
}

UINT EditorCodePage(IViewerSourceText& S) {
  const auto CP = S.Send(scimsg::GetCodePage);
  // An editor code page of 0 is taken as the system ANSI code page. Any other value is passed on
  // as the Windows code page number.
  return CP == 0 ? CP_ACP : static_cast<UINT>(CP);
}

std::wstring SourceSelection(IViewerSourceText& S) { return FromCodePage(S.SelectedBytes(), EditorCodePage(S)); }

}  // namespace

TQZViewerSearch& ViewerSearch() {
  // A function-local static, built on the first call. Every caller shares this one object,
  // together with its options and search state.
  static std::unique_ptr<TQZViewerSearch> Search = std::make_unique<TQZViewerSearch>();
  return *Search;
}

void TQZViewerSearch::SetViewerObject(TQZATViewer* Viewer) {
  // Dropping the highlight key makes the next SourceHighlightAll redraw its marks for the new
  // display instead of trusting a key made for the old one.
  FSciHighlighted.clear();
  FText = Viewer;
  FSource = nullptr;
  // Init must run again for the new display. Until it does, SearchNext and SearchPrev return true
  // without searching.
  FInitialised = false;
  Restart();
}

void TQZViewerSearch::SetViewerObject(IViewerSourceText* Source) {
  FSciHighlighted.clear();
  FSource = Source;
  FText = nullptr;
  FInitialised = false;
  Restart();
}

void TQZViewerSearch::ClearViewerObject() {
  FSciHighlighted.clear();
  FText = nullptr;
  FSource = nullptr;
  FInitialised = false;
  Restart();
}

void TQZViewerSearch::Init() {
  if (!HasViewerObject()) throw std::logic_error("TQZViewerSearch.Init: Error in code. ViewerObject cannot be nil");
  Restart();
  if (FText) {
    TQZATBinHex* B = FText->QZBinHex();
    if (FText->SelLength() == 0 && FText->FileSize() > 0) {
      // The word is taken one byte before the caret, so a caret just past a word still picks that
      // word. The clamp keeps a caret at offset 0 from giving -1.
      B->SelectLineAtPos(std::max<std::int64_t>(B->CaretPositionOffset() - 1, 0), lineTypeWord);
      if (FText->SelLength() > 0) FText->SetPosOffset(FText->SelStart() + 1);
    }
    if (FText->SelLength() > 0) FSearchValue = SearchSelectionLine(FText->TextSelTextShortW());
    if (FSearchValue.empty()) FSearchValue = LastSearchValueUsed;
    // A first forward step starts at the selection's start, so it finds the selected word itself.
    ViewerObjectCurrentPosition = FText->SelLength() > 0 ? FText->SelStart() : FText->PosOffset();
  } else {
    IViewerSourceText& S = *FSource;
    // With onlyWordCharacters set to 1, a caret in whitespace gives an equal start and end, so
    // nothing is selected and the value falls back to the last one used.
    if (S.Send(scimsg::GetSelectionStart) == S.Send(scimsg::GetSelectionEnd)) {
      const auto Caret = S.Send(scimsg::GetCurrentPos);
      S.Send(scimsg::SetSel, static_cast<std::uintptr_t>(S.Send(scimsg::WordStartPosition, Caret, 1)),
             S.Send(scimsg::WordEndPosition, Caret, 1));
    }
    if (S.Send(scimsg::GetSelectionStart) != S.Send(scimsg::GetSelectionEnd))
      FSearchValue = SearchSelectionLine(SourceSelection(S));
    if (FSearchValue.empty()) FSearchValue = LastSearchValueUsed;
    // SourceStep does not read this position: its first step always searches from the document's
    // start.
    ViewerObjectCurrentPosition = S.Send(scimsg::GetCurrentPos);
  }
  FInitialised = true;
}

// Clearing FStarted makes the step rebuild the expression and run a first search instead of
// continuing the last one.
bool TQZViewerSearch::Search() {
  Restart();
  return SearchNext();
}

bool TQZViewerSearch::SearchNext() {
  // Before Init, nothing is searched and Report is not called, so no "not found" feedback is
  // shown.
  if (!FInitialised) return true;
  if (!HasViewerObject()) return false;
  return FText ? TextStep(false) : SourceStep(false);
}

bool TQZViewerSearch::SearchPrev() {
  if (!FInitialised) return true;
  if (!HasViewerObject()) return false;
  return FText ? TextStep(true) : SourceStep(true);
}

// In the text view, the search restarts at the selection's start, so a match on show is found
// again under the new options if it still matches. The source view restarts from the document's
// start either way.
void TQZViewerSearch::RefreshResults() {
  Restart();
  if (!FInitialised || !HasViewerObject()) return;
  if (FText)
    ViewerObjectCurrentPosition = FText->SelStart();
  else
    ViewerObjectCurrentPosition = FSource->Send(scimsg::GetSelectionStart);
  Search();
}

void TQZViewerSearch::CloseSearch() {
  Restart();
  FFinalExpression.clear();
  FFinalBytes.clear();
  // A negative last start makes the next SourceStep search the whole document. Clearing the key
  // below makes the next SourceHighlightAll clear and redraw its marks.
  FSciLastStart = -1;
  FSciHighlighted.clear();
}

void TQZViewerSearch::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  RefreshResults();
}

void TQZViewerSearch::SetWholeWordOnly(bool Value) {
  if (Value == FWholeWordOnly) return;
  FWholeWordOnly = Value;
  RefreshResults();
}

void TQZViewerSearch::SetValueIsHexa(bool Value) {
  if (Value == FValueIsHexa) return;
  FValueIsHexa = Value;
  RefreshResults();
}

void TQZViewerSearch::SetHighlightAll(bool Value) {
  if (Value == FHighlightAll) return;
  FHighlightAll = Value;
  if (!Value && FText) {
    // The marks go with the option even when no search runs.
    FText->BinHex()->ClearSearchMarks();
  }
  // The source view's marks are cleared at once as well. RefreshResults then searches again,
  // without marks.
  if (!Value && FSource) SourceClearHighlights();
  RefreshResults();
}

void TQZViewerSearch::SetSearchValue(const std::wstring& Value) {
  // A new value only restarts the search, and nothing runs until the next step. The option
  // setters, by contrast, search at once through RefreshResults.
  if (Value == FSearchValue) return;
  FSearchValue = Value;
  Restart();
}

// Plain text is used as it is, and an empty value fails with no message. A hexadecimal value must
// convert into FFinalBytes, and on failure the message is shown through OnHexError or a message
// box.
bool TQZViewerSearch::BuildExpression() {
  FFinalExpression = FSearchValue;
  FFinalBytes.clear();
  if (!FValueIsHexa) return !FFinalExpression.empty();
  if (!ConvertHexExpression(FSearchValue, FFinalBytes)) {
    std::wstring Text = GetLangConstant(L"QZListFindErrHexaCaption");
    const size_t P = Text.find(L"%s");
    // Only the first "%s" is replaced by the value.
    if (P != std::wstring::npos) Text.replace(P, 2, FSearchValue);
    if (OnHexError)
      OnHexError(Text);
    else
      ShowTaskMessageBox(Text, MB_ICONERROR);
    return false;
  }
  return true;
}

TATStreamSearchOptions TQZViewerSearch::BuildSearchOptions() const {
  TATStreamSearchOptions O = asoFromPos;
  if (FWholeWordOnly) O |= asoWholeWords;
  if (FCaseSensitive) O |= asoCaseSens;
  if (FHighlightAll) O |= asoShowAll;
  return O;
}

// FStarted follows the result, so after a miss the next step builds a new search. Only a value
// that found something becomes LastSearchValueUsed, which Init falls back to.
void TQZViewerSearch::Report(bool Found, bool Wrapped) {
  FStarted = Found;
  if (Found && !FSearchValue.empty()) LastSearchValueUsed = FSearchValue;
  if (OnFindResultFeedback) OnFindResultFeedback(Found, Wrapped);
}

bool TQZViewerSearch::TextStep(bool Backward) {
  if (FLastBackward != Backward && FStarted) {
    // A turn starts again next to the match shown, so that it is not found a second time.
    Restart();
    // For example, with a match at 100, a backward search starts at 100 and a forward one at 101.
    ViewerObjectCurrentPosition = Backward ? FText->SelStart() : FText->SelStart() + 1;
  }
  FLastBackward = Backward;
  bool Wrapped = false;
  bool Found = false;
  // A search stopped by Esc neither wraps nor reports: the next step goes on from the last match.
  auto Stopped = [&] { return !Found && FText->BinHex()->SearchCancelled(); };
  if (FStarted) {
    // FindNext continues the view's running search. A miss moves the position to the far end (the
    // file size going back, 0 going forward), and the search is started again below within this
    // same call.
    Found = FText->FindNext(Backward);
    if (Stopped()) return false;
    if (!Found) {
      Wrapped = true;
      ViewerObjectCurrentPosition = Backward ? FText->FileSize() : 0;
      Restart();
    }
  }
  // Reached on a first step and after a wrap above. In the wrap case Wrapped is already true, so
  // the second try below is skipped.
  if (!FStarted) {
    if (!BuildExpression()) {
      FStarted = false;
      return false;
    }
    FText->BinHex()->HighlightColor = HighlightColor;
    TATStreamSearchOptions O = BuildSearchOptions();
    if (Backward) O |= asoBackward;
    auto First = [&] {
      return FValueIsHexa ? FText->FindFirstBytes(FFinalBytes, O, ViewerObjectCurrentPosition)
                          : FText->FindFirst(FFinalExpression, O, ViewerObjectCurrentPosition);
    };
    Found = First();
    if (Stopped()) {
      FStarted = false;
      return false;
    }
    // Edge is where a wrap starts. For example, in a 5000-byte file, a forward search from 1200
    // that finds nothing tries again from 0 and reports Wrapped. A search that already started at
    // 0 has covered the file, so it is not retried.
    const std::int64_t Edge = Backward ? FText->FileSize() : 0;
    if (!Found && !Wrapped && ViewerObjectCurrentPosition != Edge) {
      // Nothing between the start and the end: the other end and on, as a step of a started search.
      Wrapped = true;
      ViewerObjectCurrentPosition = Edge;
      Found = First();
      if (Stopped()) {
        FStarted = false;
        return false;
      }
    }
  }
  Report(Found, Wrapped);
  return Found;
}

// The source view searches bytes in the editor's code page. Hexadecimal values are already raw
// bytes and are used unchanged.
std::string TQZViewerSearch::SourceBytes() const {
  return FValueIsHexa ? FFinalBytes : ToCodePage(FFinalExpression, EditorCodePage(*FSource));
}

int TQZViewerSearch::SourceFlags() const {
  return (FWholeWordOnly ? SciFindWholeWord : 0) | (FCaseSensitive ? SciFindMatchCase : 0);
}

// Scintilla searches backward when From is greater than To, and SourceStep uses this for its
// backward steps. On success, the match's range is read back from the target.
bool TQZViewerSearch::SourceFind(const std::string& Text, std::int64_t From, std::int64_t To, std::int64_t& Start,
                                 std::int64_t& End) {
  IViewerSourceText& S = *FSource;
  if (Text.empty()) return false;
  S.Send(scimsg::SetSearchFlags, static_cast<std::uintptr_t>(SourceFlags()));
  S.Send(scimsg::SetTargetStart, static_cast<std::uintptr_t>(From));
  S.Send(scimsg::SetTargetEnd, static_cast<std::uintptr_t>(To));
  if (S.Send(scimsg::SearchInTarget, Text.size(), reinterpret_cast<std::intptr_t>(Text.data())) < 0) return false;
  Start = S.Send(scimsg::GetTargetStart);
  End = S.Send(scimsg::GetTargetEnd);
  return true;
}

// Only indicator 0, the one SourceHighlightAll draws with, is cleared, over the whole document.
void TQZViewerSearch::SourceClearHighlights() {
  IViewerSourceText& S = *FSource;
  S.Send(scimsg::SetIndicatorCurrent, 0);
  S.Send(scimsg::IndicatorClearRange, 0, S.Send(scimsg::GetLength));
  FSciHighlighted.clear();
  FSciFirstMark = -1;
}

void TQZViewerSearch::SourceHighlightAll(const std::string& Text) {
  IViewerSourceText& S = *FSource;
  if (!FHighlightAll) {
    SourceClearHighlights();
    return;
  }
  if (Text.empty()) return;
  const std::int64_t Length = S.Send(scimsg::GetLength);
  // The marks stand until the text, an option or the document changes: the steps of one search
  // do not mark every match again (in a large file that is millions of matches per step).
  const std::string Key = std::to_string(SourceFlags()) + ':' + std::to_string(Length) + ':' +
                          std::to_string(ColorToRGB(HighlightColor)) + ':' + Text;
  // A reload takes the marks with the text: the first match still marked says they stand.
  if (Key == FSciHighlighted && FSciFirstMark >= 0 &&
      (S.Send(scimsg::IndicatorAllOnFor, static_cast<std::uintptr_t>(FSciFirstMark)) & 1))
    return;
  // The marks are rebuilt: old marks are cleared, indicator 0 is styled as a translucent box drawn
  // under the text in HighlightColor, and every match from the start to the end is filled.
  SourceClearHighlights();
  S.Send(scimsg::IndicSetStyle, 0, SciIndicRoundBox);
  S.Send(scimsg::IndicSetFore, 0, static_cast<std::intptr_t>(ColorToRGB(HighlightColor)));
  S.Send(scimsg::IndicSetUnder, 0, 1);
  S.Send(scimsg::IndicSetOutlineAlpha, 0, 120);
  S.Send(scimsg::IndicSetAlpha, 0, 100);
  std::int64_t From = 0, Start = 0, End = 0;
  while (From < Length && SourceFind(Text, From, Length, Start, End)) {
    // The first non-empty match is kept for the check above that the marks still stand.
    if (FSciFirstMark < 0 && End > Start) FSciFirstMark = Start;
    S.Send(scimsg::IndicatorFillRange, static_cast<std::uintptr_t>(Start), End - Start);
    // An empty match moves on by one, so the loop always advances. For example, a match at 10..14
    // resumes at 14, while an empty match at 10 resumes at 11.
    From = End > Start ? End : Start + 1;
  }
  FSciHighlighted = Key;
}

bool TQZViewerSearch::SourceStep(bool Backward) {
  IViewerSourceText& S = *FSource;
  if (!FStarted && !BuildExpression()) return false;
  if (FStarted && FFinalExpression.empty() && FFinalBytes.empty() && !BuildExpression()) return false;
  FLastBackward = Backward;
  const std::string Text = SourceBytes();
  // Runs on every step, but returns at once while the key and the first mark still stand.
  SourceHighlightAll(Text);
  const std::int64_t Length = S.Send(scimsg::GetLength);
  std::int64_t Start = 0, End = 0;
  bool Found = false, Wrapped = false;
  // The last start is negative after a miss, a close or a display change, so the next step
  // searches the whole document again.
  if (!FStarted || FSciLastStart < 0) {
    // The first step looks through the whole document, whatever its size.
    Found = SourceFind(Text, 0, Length, Start, End);
  } else if (Backward) {
    // The search runs from one before the last match's start down to 0. A match at 0 has nothing
    // before it, so the step wraps at once to a search from the end down.
    Found = FSciLastStart > 0 && SourceFind(Text, FSciLastStart - 1, 0, Start, End);
    if (!Found) {
      Wrapped = true;
      Found = SourceFind(Text, Length, 0, Start, End);
    }
  } else {
    // Starting one past the last match's start means overlapping matches are found too. A miss
    // wraps to a search of the whole document.
    Found = SourceFind(Text, FSciLastStart + 1, Length, Start, End);
    if (!Found) {
      Wrapped = true;
      Found = SourceFind(Text, 0, Length, Start, End);
    }
  }
  if (Found) {
    FSciLastStart = Start;
    FSciLastLength = End - Start;
    // Only a line hidden in a fold is unfolded: with word wrap on, the editor first wraps every line
    // before it to unfold one (a large file: many seconds).
    const auto Line = S.Send(scimsg::LineFromPosition, static_cast<std::uintptr_t>(Start));
    if (!S.Send(scimsg::GetLineVisible, static_cast<std::uintptr_t>(Line)))
      S.Send(scimsg::EnsureVisible, static_cast<std::uintptr_t>(Line));
    S.Send(scimsg::SetSel, static_cast<std::uintptr_t>(Start), End);
    S.Send(scimsg::ScrollCaret);
  } else {
    // A miss collapses the selection to its start and drops the last match, so the next step
    // starts over from the document's start.
    const auto SelStart = S.Send(scimsg::GetSelectionStart);
    S.Send(scimsg::SetSel, static_cast<std::uintptr_t>(SelStart), SelStart);
    FSciLastStart = -1;
  }
  Report(Found, Wrapped);
  return Found;
}
