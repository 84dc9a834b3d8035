#pragma once
// TfrmScintilla: the source-code view of the viewer. One read-only Scintilla editor fills the
// frame and shows a text file with the language its name selects (lexer, keywords and styles from
// the highlighter files), folding and line numbers, in the host's colours: on a dark background
// the highlighter colours are inverted as they load. A document minimap can be shown in a side
// panel ("Document Minimap", docked right or left).
//
// Loading: ANSI and UTF-8 files are appended to the editor as they are, in 2 MiB blocks with
// window messages processed between them; UTF-16 files go through the line reader and arrive as
// UTF-8 with CR LF line ends, the pieces of a line longer than the reader's limit joined again.
// An ANSI file that selects the XML language and declares a charset is shown in that charset.
// Nothing edits or saves the file: the editor is read-only after every load.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "viewer/scintilla/SciLanguageManager.h"

class TQZSciMinimap;

// The code page, or character set, an XML text's declaration asks for: XmlCharsetUnknown (1)
// when it gives no usable name, 65001 for UTF-8 and UTF-16, else the GDI character set of the
// code page the name stands for.
int DetectXmlDeclaredCharset(const std::wstring& Text);
// The same for a charset name: the system's charset service, else the alias table.
int CharsetNameToCodePage(const std::wstring& Name);

class TfrmScintilla : public TFrame {
 public:
  // The editor is set up at once, so the frame needs its parent from the start.
  TfrmScintilla(TComponent* AOwner, TWinControl* AParent);
  ~TfrmScintilla() override;
  std::wstring ClassName() const override { return L"TfrmScintilla"; }

  // Loads a file (a null encoding: detected). A missing file changes nothing but Filename; an
  // error opening it reaches the caller.
  void OpenFile(const std::wstring& Value, const TEncoding* Encoding);
  const std::wstring& Filename() const { return FFilename; }
  void SetFilename(const std::wstring& Value) { OpenFile(Value, FCharSet); }
  const TEncoding* CodePage() const { return FCharSet; }
  void SetCodePage(const TEncoding* Value) { FCharSet = Value; }

  const std::wstring& CurrentLanguage() const { return FCurrentLanguage; }
  void SetCurrentLanguage(const std::wstring& Value);
  const std::wstring& CurrentExtensions() const { return FCurrentExtensions; }
  // The languages whose masks match the current file (null when none does).
  TStringList* LexerForMask() const { return FLexerForMask.get(); }
  // The languages whose masks match FileName, in the order of the extension map; null when none.
  std::unique_ptr<TStringList> getAllHighlighterByFileName(const std::wstring& FileName);

  // Loads a highlighter file once (until ClearStyles); a missing one is skipped. A file that is
  // no highlighter file raises, and is not counted as loaded.
  void SetStyles(const std::wstring& FileName);
  const std::wstring& Styles() const { return FStyles; }
  void ClearStyles() { FLoadedStyles.clear(); }

  bool ShowNonPrintable() const { return FShowNonPrintable; }
  void SetShowNonPrintable(bool Value);

  void SetColorBackGround(TColor Value);
  void SetColorForeGround(TColor Value);
  void SetColorBackGroundSel(TColor Value);
  void SetColorForeGroundSel(TColor Value);
  void SetColorBackGroundFoc(TColor Value);
  void SetColorForeGroundFoc(TColor Value);
  TColor ColorBackGround() const { return FColorBackGround; }
  void EvaluateIfColorsNeedInversion();
  bool ColorsAreInverted() const { return FColorsAreInverted; }
  // A highlighter colour as shown: inverted on a dark background.
  TColor AdaptColor(TColor Color) const;

  TQZSciMinimap* Minimap() const { return FMinimap; }
  bool MinimapVisible() const { return FMinimapVisible; }
  void SetMinimapVisible(bool Value);
  bool MinimapOnRight() const { return FMinimapOnRight; }
  void SetMinimapOnRight(bool Value);
  // The width of the minimap's panel on either side (151 pixels at creation).
  void SetDocumentMapWidth(int Value);
  TSpTBXDockablePanel* DocumentMapPanel() const { return dckpnlDocumentMap; }

  Sci_Position PosLine();
  void SetPosLine(Sci_Position Value);
  Sci_Position PosOffset();
  void SetPosOffset(Sci_Position Value);
  int64_t PosPercent();
  void SetPosPercent(int64_t Value);

  TNotifyEvent OnScintillaUpdateUI;
  TNotifyEvent OnCloseMinimap;

  TScintilla* editor = nullptr;

 private:
  void SelectLexerForFile();
  std::wstring GetLexerForFile();
  void SetupFolding(bool On);
  void UpdateIdleStyling();
  void UpdateLineNumberMarginWidth();
  void SetEditorCharset(int Charset);
  void LoadText(TStream& Stream, const TEncoding* Encoding, uint64_t Generation);
  void ShowMinimap();
  void HideMinimap();
  void PlaceMinimapPanel();
  // The host's colours kept in the highlighter defaults, so that every later load and language
  // selection starts from them, and applied to an editor (the main one or the minimap's).
  void PushHostColorsToDefaults();
  void ApplyHostColors(TScintilla& Editor);
  // Stores one of the four selection and caret colours and applies it.
  void GiveHostColor(TColor& Field, unsigned Bit, TColor Value);
  void EditorUpdateUI(TObject* Sender);
  void EditorMarginClick(int Modifiers, Sci_Position Position, int Margin);
  void SciPropertyLoader1LoadItem(std::string& CategoryName, std::string& PropName, int& Num, std::string& Value,
                                  bool& Handled);
  void dckpnlDocumentMapClosed();

  TSpTBXDockablePanel* dckpnlDocumentMap = nullptr;
  TPanel* mdckLeft = nullptr;
  TPanel* mdckRight = nullptr;
  TSplitter* SpTBXSplitter1 = nullptr;
  TSplitter* SpTBXSplitter2 = nullptr;
  std::wstring FCurrentLanguage = L"null";
  std::wstring FCurrentExtensions;
  std::wstring FFilename;
  const TEncoding* FCharSet = nullptr;
  std::wstring FStyles;
  std::unique_ptr<TStringList> FLexerForMask;
  bool FShowNonPrintable = false;
  std::set<std::wstring, bool (*)(const std::wstring&, const std::wstring&)> FLoadedStyles;
  TColor FColorForeGroundSel = clHighlightText, FColorBackGroundSel = clHighlight, FColorForeGroundFoc = clWindowText,
         FColorBackGroundFoc = clWindow, FColorForeGround = clWindowText, FColorBackGround = clWindow;
  // Which colours the host gave: those it did not leave the highlighter's own.
  unsigned FColorsGiven = 0;
  bool FColorsAreInverted = false;
  TQZSciMinimap* FMinimap = nullptr;
  bool FMinimapVisible = false;
  bool FMinimapOnRight = true;
  bool FHidingMinimap = false;
  int FFontCharset = DEFAULT_CHARSET;
  uint64_t FLoadGeneration = 0;
  bool FLoading = false;
};
