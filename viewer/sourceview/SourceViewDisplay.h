#pragma once
// The source view as a display of the viewer frame: made on first use inside the frame's viewers
// panel with the viewer's settings (minimap shown and on which side, word wrap, non-printable
// characters), the shared highlighter file and the skin's colours; it takes a file only when a
// language fits its name and the file is not too large to highlight, and then loads the
// language's highlighter file. Without the Scintilla libraries no display is made, and the frame
// shows the file in its other text modes.
#include <cstdint>
#include <string>

#include "viewer/frame/ViewerDisplays.h"

class TfrmScintilla;

// Files larger than this are not highlighted (262,144,000 bytes).
constexpr int64_t SourceViewMaxFileSize = 250LL * 1024 * 1024;

class TSourceViewDisplay : public IViewerDisplay, public IViewerSourceText {
 public:
  explicit TSourceViewDisplay(TWinControl* Parent);
  TControl* Control() override;
  bool Open(const std::wstring& FileName) override;
  void Close() override;
  TfrmScintilla* Frame() const { return FFrame; }
  // The shared highlighter file again and the skin's colours (after a skin change too).
  void ReloadScintillaStyles();
  void ReloadStyles() override { ReloadScintillaStyles(); }
  IViewerSourceText* SourceText() override { return this; }

  // What the frame's text tools use.
  HWND EditorWindow() override;
  std::intptr_t Send(UINT Msg, std::uintptr_t W = 0, std::intptr_t L = 0) override;
  std::wstring EncodingCaption() override;
  bool EncodingIsUTF8() override;
  bool EncodingIsUTF16() override;
  std::wstring CurrentLanguage() override;
  std::wstring LanguageExtensions() override;
  std::vector<std::wstring> FileLexers() override;
  std::vector<std::wstring> AllLexers() override;
  bool OpenWithLanguage(const std::wstring& FileName, const std::wstring& Language) override;
  void SetMinimapVisible(bool Visible) override;
  bool MinimapVisible() override;
  void SetWrap(bool Wrap) override;
  void SetShowNonPrintable(bool Show) override;
  bool ExportHTML(const std::wstring& FileName, const std::wstring& Title) override;

 private:
  TfrmScintilla* FFrame;
};

// The factory the viewer frame is given (TFrmViewer::SetDisplayFactory(vdkSourceView, ...)).
TViewerDisplayFactory SourceViewDisplayFactory();
// The "Lexers" folder next to the program.
std::wstring LexersFolder();
