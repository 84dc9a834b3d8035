#pragma once
// The displays of the viewer frame that other parts of the viewer provide: the source-code view,
// the media player, the preview-handler host and the PDF host. Each plugs in a factory
// (TFrmViewer::SetDisplayFactory); the frame makes the display on first use, inside its viewers
// panel. A mode whose display is not plugged in shows a line saying so.
#include <array>
#include <cstdint>
#include <functional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/ui/Graphics.h"

class TControl;
class TWinControl;

// What the frame's text tools and search bar need of the source view: its Scintilla editor
// (positions, selection, copy and search go to it as editor messages) and what the status bar,
// the lexer menus and the export ask of it.
class IViewerSourceText {
 public:
  virtual ~IViewerSourceText() = default;
  virtual HWND EditorWindow() = 0;
  // Scintilla's direct call on the editor.
  std::intptr_t Send(UINT Msg, std::uintptr_t W = 0, std::intptr_t L = 0) {
    return SendMessageW(EditorWindow(), Msg, static_cast<WPARAM>(W), static_cast<LPARAM>(L));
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
  virtual bool MediaCommand(int Action) { (void)Action; return false; }
  // The skin changed: styles and colours again (the source view).
  virtual void ReloadStyles() {}
  // The wave and spectrum colours (background, right, left and middle channel, peaks, difference).
  virtual void SetWaveColors(const std::array<TColor, 6>& Colors) { (void)Colors; }
  // The source view's text, for the text tools (null for the other displays).
  virtual IViewerSourceText* SourceText() { return nullptr; }
};

using TViewerDisplayFactory = std::function<std::unique_ptr<IViewerDisplay>(TWinControl* Parent)>;
