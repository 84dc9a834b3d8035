#pragma once
// The displays of the viewer frame that other parts of the viewer provide: the source-code view,
// the media player, the preview-handler host and the PDF host. Each plugs in a factory
// (TFrmViewer::SetDisplayFactory); the frame makes the display on first use, inside its viewers
// panel. A mode whose display is not plugged in shows a line saying so.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/ui/Graphics.h"

class TControl;
class TWinControl;

// The Scintilla editor messages the frame's text tools and search bar send.
namespace scimsg {
enum : UINT {
  GetLength = 2006,
  PositionFromPoint = 2022,
  GetCurrentPos = 2008,
  SelectAll = 2013,
  GotoLine = 2024,
  GotoPos = 2025,
  GetColumn = 2129,
  GetCodePage = 2137,
  GetSelectionStart = 2143,
  GetSelectionEnd = 2145,
  GetLineCount = 2154,
  SetSel = 2160,
  GetSelText = 2161,
  LineFromPosition = 2166,
  PositionFromLine = 2167,
  ScrollCaret = 2169,
  Copy = 2178,
  SetTargetStart = 2190,
  GetTargetStart = 2191,
  SetTargetEnd = 2192,
  GetTargetEnd = 2193,
  SearchInTarget = 2197,
  SetSearchFlags = 2198,
  EnsureVisible = 2232,
  WordStartPosition = 2266,
  WordEndPosition = 2267,
  IndicSetStyle = 2080,
  IndicSetFore = 2082,
  SetIndicatorCurrent = 2500,
  IndicatorFillRange = 2504,
  IndicatorClearRange = 2505,
  GetLineVisible = 2228,
  IndicatorAllOnFor = 2506,
  IndicSetUnder = 2510,
  IndicSetAlpha = 2523,
  IndicSetOutlineAlpha = 2558,
};
}

// What the frame's text tools and search bar need of the source view: its Scintilla editor
// (positions, selection, copy and search go to it as editor messages) and what the status bar,
// the lexer menus and the export ask of it.
class IViewerSourceText {
 public:
  virtual ~IViewerSourceText() = default;
  virtual HWND EditorWindow() = 0;
  // An editor message. A display that holds the editor calls Scintilla directly: a search marks
  // millions of matches with a few messages each, and a window message costs microseconds.
  virtual std::intptr_t Send(UINT Msg, std::uintptr_t W = 0, std::intptr_t L = 0) {
    return SendMessageW(EditorWindow(), Msg, static_cast<WPARAM>(W), static_cast<LPARAM>(L));
  }
  // The selection as the editor holds it (UTF-8, or the ANSI code page).
  std::string SelectedBytes() {
    const auto Len = Send(scimsg::GetSelText, 0, 0);
    if (Len <= 0) return std::string();
    std::string Buf(static_cast<size_t>(Len) + 1, '\0');
    Send(scimsg::GetSelText, 0, reinterpret_cast<std::intptr_t>(Buf.data()));
    Buf.resize(static_cast<size_t>(Len));
    return Buf;
  }
  // " - ANSI", " - Unicode (LE)", " - Unicode (BE)" or " - UTF8".
  virtual std::wstring EncodingCaption() = 0;
  virtual bool EncodingIsUTF8() = 0;
  virtual bool EncodingIsUTF16() = 0;
  virtual std::wstring CurrentLanguage() = 0;
  virtual std::wstring LanguageExtensions() = 0;
  // The languages whose masks fit the file, and every language but "null".
  virtual std::vector<std::wstring> FileLexers() = 0;
  virtual std::vector<std::wstring> AllLexers() = 0;
  // Shows the file in the language given (a language that fits no mask of the file too).
  virtual bool OpenWithLanguage(const std::wstring& FileName, const std::wstring& Language) = 0;
  virtual void SetMinimapVisible(bool Visible) = 0;
  virtual bool MinimapVisible() = 0;
  virtual void SetWrap(bool Wrap) = 0;
  virtual void SetShowNonPrintable(bool Show) = 0;
  // Writes the document as an HTML page titled Title; false when it cannot be written.
  virtual bool ExportHTML(const std::wstring& FileName, const std::wstring& Title) = 0;
  // The caret moved or the selection changed.
  std::function<void()> OnUpdateUI;
};

// What the frame needs of the player beyond showing a file: the back-end for the next Open (the
// frame walks its "MMFrameworkOrder"), the player's own settings, and the player's requests to
// the frame's file list.
class IViewerPlayer {
 public:
  virtual ~IViewerPlayer() = default;
  // The back-end kind the next Open uses (0 DirectShow, 1 Windows Media Player, 2 libVLC).
  virtual void SetMMFramework(int Kind) = 0;
  // The back-ends the next Open tries, from position From of Order on, until one opens the file;
  // MMFrameworkUsed says which position did (or the last one tried).
  virtual void SetMMFrameworkOrder(const std::vector<std::uint8_t>& Order, int From) = 0;
  virtual int MMFrameworkUsed() const = 0;
  // The picture for audio (0 none, 1 album cover, 2 visualiser), the visualiser's preset title,
  // and the repeat of the playlist.
  virtual void SetAudioOptions(int VisualType, bool ShowPresetName, bool Repeat) = 0;
  virtual void AudioOptions(int& VisualType, bool& ShowPresetName, bool& Repeat) const = 0;
  virtual void PausePlayback() = 0;
  // Whether a medium plays full screen, and back to the normal view ("Close window" does that first).
  virtual bool PlayingFullScreen() { return false; }
  virtual void LeaveFullScreen() {}
  // The player failed after opening (the frame tries the next back-end), the medium ended, and
  // the previous or next file is asked for.
  std::function<void()> OnMediaError, OnMediaEnded, OnNeedPrevFile, OnNeedNextFile;
  // The user changed one of the audio options in the player.
  std::function<void()> OnAudioOptionsChanged;
};

enum TViewerDisplayKind { vdkSourceView, vdkPlayer, vdkPreviewHost, vdkSumatraHost, vdkCount };

class IViewerDisplay {
 public:
  virtual ~IViewerDisplay() = default;
  // The display's control (a child of the viewers panel, client-aligned).
  virtual TControl* Control() = 0;
  // Shows the file. False when the display declines it (the source view: no language fits) or
  // cannot show it (LastError says why, for the messages of the player).
  virtual bool Open(const std::wstring& FileName) = 0;
  // Closes what is shown (a player also ends its visualiser, the PDF host its program).
  virtual void Close() = 0;
  virtual std::wstring LastError() const { return std::wstring(); }
  // A media key the frame passes on (TViewerKeyAction: stop, play/pause, play, pause); true
  // when the display acted on it. Only the player does.
  virtual bool MediaCommand(int Action) {
    (void)Action;
    return false;
  }
  // The skin changed: styles and colours again (the source view).
  virtual void ReloadStyles() {}
  // The wave and spectrum colours (background, right, left and middle channel, peaks, difference).
  virtual void SetWaveColors(const std::array<TColor, 6>& Colors) { (void)Colors; }
  // The source view's text, for the text tools (null for the other displays).
  virtual IViewerSourceText* SourceText() { return nullptr; }
  // The player's side (null for the other displays).
  virtual IViewerPlayer* Player() { return nullptr; }
};

using TViewerDisplayFactory = std::function<std::unique_ptr<IViewerDisplay>(TWinControl* Parent)>;
