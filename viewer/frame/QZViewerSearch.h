#pragma once
// TQZViewerSearch: one search of the viewer, in the text view (its stream search does the work)
// or in the source view (the Scintilla editor's target search, over the whole document). It keeps
// the value, the options and where the last match stands; a step that finds nothing wraps to the
// other end and searches again in the same call, reporting that through OnFindResultFeedback.
// Any change of value, option or direction starts the search again.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/textview/ATStreamSearch.h"
#include "platform/ui/Graphics.h"

class TQZATViewer;
class IViewerSourceText;

class TQZViewerSearch {
 public:
  TQZViewerSearch() = default;

  // The display searched: the text view, the source view, or none.
  void SetViewerObject(TQZATViewer* Viewer);
  void SetViewerObject(IViewerSourceText* Source);
  void ClearViewerObject();
  bool HasViewerObject() const { return FText || FSource; }
  TQZATViewer* TextViewer() const { return FText; }
  IViewerSourceText* SourceViewer() const { return FSource; }

  // Takes the starting value (the selection's first line, the word at the caret, else the last
  // value used) and position from the display. Throws without a display.
  void Init();
  bool Search();
  bool SearchNext();
  bool SearchPrev();
  // Starts again at the display's selection and searches at once.
  void RefreshResults();
  void CloseSearch();

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool WholeWordOnly() const { return FWholeWordOnly; }
  void SetWholeWordOnly(bool Value);
  bool ValueIsHexa() const { return FValueIsHexa; }
  void SetValueIsHexa(bool Value);
  bool HighlightAll() const { return FHighlightAll; }
  void SetHighlightAll(bool Value);
  const std::wstring& SearchValue() const { return FSearchValue; }
  void SetSearchValue(const std::wstring& Value);
  std::int64_t ViewerObjectCurrentPosition = 0;
  std::wstring LastSearchValueUsed;
  bool SearchIsStarted() const { return FStarted; }
  bool Initialised() const { return FInitialised; }
  TColor HighlightColor = 0x00FFFF;
  std::function<void(bool Found, bool Wrapped)> OnFindResultFeedback;
  // Shows the invalid-hexadecimal message (default: the task message box with the error icon).
  std::function<void(const std::wstring& Text)> OnHexError;

 private:
  void Restart() { FStarted = false; }
  // The expression of the first step: false (message shown) for a bad hexadecimal value.
  bool BuildExpression();
  TATStreamSearchOptions BuildSearchOptions() const;
  bool TextStep(bool Backward);
  bool SourceStep(bool Backward);
  int SourceFlags() const;
  bool SourceFind(const std::string& Text, std::int64_t From, std::int64_t To, std::int64_t& Start, std::int64_t& End);
  void SourceHighlightAll(const std::string& Text);
  void SourceClearHighlights();
  std::string SourceBytes() const;
  void Report(bool Found, bool Wrapped);

  TQZATViewer* FText = nullptr;
  IViewerSourceText* FSource = nullptr;
  bool FCaseSensitive = false, FWholeWordOnly = false, FValueIsHexa = false, FHighlightAll = false;
  std::wstring FSearchValue;
  std::wstring FFinalExpression;
  std::string FFinalBytes;  // the hexadecimal value's bytes
  bool FStarted = false;
  bool FInitialised = false;
  bool FLastBackward = false;
  std::int64_t FSciLastStart = -1;
  std::int64_t FSciLastLength = 0;
  // What the source view's highlight marks were made for (empty: no marks).
  std::string FSciHighlighted;
  std::int64_t FSciFirstMark = -1;
};

// The process's search object, made on first use.
TQZViewerSearch& ViewerSearch();
