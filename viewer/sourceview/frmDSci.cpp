#include "viewer/sourceview/frmDSci.h"

#include <mlang.h>
#include <SciLexer.h>  // Lexilla's lexer numbers

#include <algorithm>
#include <vector>

#include "foundation/streams/BufferedStreamReaderWide.h"
#include "foundation/common/QZCommons.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/SysUtils.h"
#include "viewer/minimap/uQZSciMinimap.h"
#include "viewer/sourceview/SciViewRules.h"

namespace {

constexpr int32_t kLoadBlock = 2 * 1024 * 1024;
constexpr int32_t kUtf16ReaderBuffer = 61440;

// The document changes the view and its minimap tell their host about. Scintilla's default is
// every kind, and the lexer changes a fold level (and often a line state) on every line it styles:
// each change is a notification window message to the host, which nobody here listens to, and
// which cost most of the styling time of a large document (a 100 MB file: about 5.5 of 7 seconds
// under Wine).
constexpr int kNotifiedChanges = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT;

// Colours the host may give, one bit each (see FColorsGiven).
enum : unsigned { cgBack = 1, cgFore = 2, cgBackSel = 4, cgForeSel = 8, cgBackFoc = 16, cgForeFoc = 32 };

bool LessNoCase(const std::wstring& A, const std::wstring& B) { return AnsiCompareText(A, B) < 0; }

// The multi-language service's class and interface (not in every import library).
constexpr CLSID kClsidMultiLanguage = {0x275c23e2, 0x3747, 0x11d0, {0x9f, 0xea, 0x00, 0xaa, 0x00, 0x3f, 0x86, 0x46}};
constexpr IID kIidMultiLanguage = {0x275c23e1, 0x3747, 0x11d0, {0x9f, 0xea, 0x00, 0xaa, 0x00, 0x3f, 0x86, 0x46}};

// MLang wants COM on the calling thread; one apartment for the call, left as it was after.
struct TComScope {
  HRESULT Hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~TComScope() {
    if (SUCCEEDED(Hr)) CoUninitialize();
  }
};

// The charset name as a code page, through the system's service; 0 when it does not know it.
UINT ServiceCodePage(IMultiLanguage* ML, const std::wstring& Name) {
  BSTR B = SysAllocString(Name.c_str());
  MIMECSETINFO Info{};
  const HRESULT hr = ML->GetCharsetInfo(B, &Info);
  SysFreeString(B);
  return SUCCEEDED(hr) ? Info.uiInternetEncoding : 0;
}

// A code page's GDI character set as the service tells it; -1 when it has nothing.
int ServiceGdiCharset(IMultiLanguage* ML, UINT CodePage) {
  MIMECPINFO Info{};
  if (FAILED(ML->GetCodePageInfo(CodePage, &Info))) return -1;
  return Info.bGDICharset;
}

std::wstring AnsiBytesToText(const char* P, int N) {
  const int n = MultiByteToWideChar(CP_ACP, 0, P, N, nullptr, 0);
  std::wstring r(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, P, N, r.data(), n);
  return r;
}

// A UTF-16 line as the editor takes it: UTF-8, or the ANSI code page when it does not encode.
std::string LineToUTF8(const std::wstring& Line) {
  std::string r = UTF8Encode(Line);
  if (r.empty() && !Line.empty()) r = StringToAnsi(Line);
  return r;
}

}  // namespace

int CharsetNameToCodePage(const std::wstring& Name) {
  int Result = XmlCharsetUnknown;
  TComScope Com;
  TComPtr<IMultiLanguage> ML;
  const bool HaveService = SUCCEEDED(CoCreateInstance(kClsidMultiLanguage, nullptr, CLSCTX_INPROC_SERVER,
                                                      kIidMultiLanguage, reinterpret_cast<void**>(&ML))) &&
                           ML;
  UINT CodePage = HaveService ? ServiceCodePage(ML.P, Name) : 0;
  // Some systems' services lack the Unicode names that others know.
  if (CodePage == 0) CodePage = static_cast<UINT>(UnicodeCharsetCodePage(Name));
  if (CodePage == 0) {
    const int Alias = CharsetAliasCodePage(Name);
    if (Alias == XmlCharsetUnknown) return Result;
    CodePage = static_cast<UINT>(Alias);
  }
  if (CodePage == 1200 || CodePage == 1201 || CodePage == 65001) return 65001;
  int Charset = HaveService ? ServiceGdiCharset(ML.P, CodePage) : -1;
  if (Charset < 0) {
    // The system's own table of code pages and character sets where the service has nothing.
    CHARSETINFO Info{};
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(CodePage)), &Info, TCI_SRCCODEPAGE))
      Charset = static_cast<int>(Info.ciCharset);
  }
  return Charset >= 0 ? Charset : Result;
}

int DetectXmlDeclaredCharset(const std::wstring& Text) {
  const std::wstring Name = XmlDeclaredCharsetName(Text);
  return Name.empty() ? XmlCharsetUnknown : CharsetNameToCodePage(Name);
}

// --- the frame --------------------------------------------------------------------------------

TfrmScintilla::TfrmScintilla(TComponent* AOwner, TWinControl* AParent) : TFrame(AOwner), FLoadedStyles(LessNoCase) {
  SetName(L"frmScintilla");
  SetParent(AParent);
  Font().SetName(L"Segoe UI");
  Font().SetSize(9);

  mdckRight = new TPanel(this);
  mdckRight->SetName(L"mdckRight");
  mdckRight->SetParent(this);
  mdckRight->SetBevelOuter(bvNone);
  mdckRight->SetShowCaption(false);
  mdckRight->SetAlign(alRight);
  mdckRight->SetWidth(151);
  mdckRight->SetVisible(false);
  SpTBXSplitter1 = new TSplitter(this);
  SpTBXSplitter1->SetName(L"SpTBXSplitter1");
  SpTBXSplitter1->SetParent(this);
  SpTBXSplitter1->SetAlign(alRight);
  SpTBXSplitter1->SetVisible(false);
  mdckLeft = new TPanel(this);
  mdckLeft->SetName(L"mdckLeft");
  mdckLeft->SetParent(this);
  mdckLeft->SetBevelOuter(bvNone);
  mdckLeft->SetShowCaption(false);
  mdckLeft->SetAlign(alLeft);
  mdckLeft->SetWidth(151);
  mdckLeft->SetVisible(false);
  SpTBXSplitter2 = new TSplitter(this);
  SpTBXSplitter2->SetName(L"SpTBXSplitter2");
  SpTBXSplitter2->SetParent(this);
  SpTBXSplitter2->SetAlign(alLeft);
  SpTBXSplitter2->SetVisible(false);

  dckpnlDocumentMap = new TSpTBXDockablePanel(this);
  dckpnlDocumentMap->SetName(L"dckpnlDocumentMap");
  dckpnlDocumentMap->SetCaption(L"Document Minimap");
  dckpnlDocumentMap->SetVisible(false);
  dckpnlDocumentMap->SetParent(mdckRight);
  dckpnlDocumentMap->SetAlign(alClient);
  dckpnlDocumentMap->OnClose = [this](TObject*) { dckpnlDocumentMapClosed(); };

  editor = new TScintilla(this);
  editor->SetName(L"editor");
  editor->SetParent(this);
  editor->SetBorderStyle(bsNone);
  editor->SetParentFont(false);
  editor->SetAlign(alClient);
  editor->SetBufferedDraw(false);
  editor->SetElementColour(SC_ELEMENT_SELECTION_BACK, static_cast<int>(ColorToRGB(clHighlight) | 0xFF000000u));
  editor->SetSelectionLayer(SC_LAYER_OVER_TEXT);
  // The document is never edited: loading or clearing it keeps no copy of the text for undo.
  editor->SetUndoCollection(false);
  editor->LanguageManager().OnLoadItem = [this](std::string& C, std::string& P, int& N, std::string& V, bool& H) {
    SciPropertyLoader1LoadItem(C, P, N, V, H);
  };
  FColorsAreInverted = false;
  editor->OnUpdateUI = [this](TObject* S) { EditorUpdateUI(S); };
  editor->OnZoom = [this](TObject* S) { EditorUpdateUI(S); };
  editor->OnMarginClick = [this](TObject*, int M, Sci_Position P, int Margin) { EditorMarginClick(M, P, Margin); };
  FMinimapOnRight = true;
}

TfrmScintilla::~TfrmScintilla() {
  // The minimap lets go of the editor's document before the editor goes.
  delete FMinimap;
  FMinimap = nullptr;
}

// --- opening a file ---------------------------------------------------------------------------

void TfrmScintilla::OpenFile(const std::wstring& Value, const TEncoding* Encoding) {
  FFilename = Value;
  if (!FileExists(Value)) return;
  const uint64_t Generation = ++FLoadGeneration;
  editor->SetReadOnly(false);
  editor->ClearAll();
  editor->SetModEventMask(kNotifiedChanges);  // here, as a window made again starts with every kind
  {
    TFileStream F(Value, fmOpenRead | fmShareDenyNone);
    if (!Encoding) Encoding = DetectStreamEncoding(F);
    FCharSet = Encoding;
    const bool Ansi = Encoding == TEncoding::ANSI();
    editor->SetCodePage(Ansi ? cpAnsi : cpUTF8);
    // No styling in the background while the blocks arrive: the messages processed between them
    // would style the whole document once without folding, and turning folding on afterwards
    // styles it again from the start (a 200 MB file: 9.5 s of its 15 s load).
    FLoading = true;
    struct TLoadingEnd {
      bool& Loading;
      ~TLoadingEnd() { Loading = false; }
    } LoadingEnd{FLoading};
    SelectLexerForFile();
    SetEditorCharset(DEFAULT_CHARSET);
    UpdateIdleStyling();
    SetupFolding(false);
    if (FCurrentLanguage == L"XML" && Ansi) {
      char Head[256] = {};
      try {
        F.Read(Head, sizeof Head);
      } catch (const Exception&) {
        // What could not be read stays zero: no declaration.
      }
      F.SetPosition(0);
      const int Declared = DetectXmlDeclaredCharset(AnsiBytesToText(Head, sizeof Head));
      if (Declared == cpUTF8)
        editor->SetCodePage(cpUTF8);
      else if (Declared != XmlCharsetUnknown)
        SetEditorCharset(Declared);
    }
    // Wrapped lines are laid out again as every block arrives: the document is wrapped once, when whole.
    const TWordWrapType Wrap = editor->GetWordWrap();
    editor->SetWordWrap(sciNoWrap);
    LoadText(F, Encoding, Generation);
    editor->SetWordWrap(Wrap);
    if (Generation != FLoadGeneration) return;  // another file was asked for meanwhile
  }
  editor->EmptyUndoBuffer();
  UpdateLineNumberMarginWidth();
  editor->SetSel(0, 0);
  editor->SetReadOnly(true);
  SetupFolding(true);
  UpdateIdleStyling();
  if (FMinimap) FMinimap->InitMinimap();
}

void TfrmScintilla::LoadText(TStream& F, const TEncoding* Encoding, uint64_t Generation) {
  const unsigned cp = Encoding ? Encoding->CodePage() : 0;
  if (Encoding == TEncoding::ANSI() || cp == 65001) {
    // Room for the whole file at once: grown block by block, the editor's buffers are copied again
    // and again (a 100 MB file took seconds more that way).
    try {
      editor->Allocate(static_cast<Sci_Position>(std::max<int64_t>(F.GetSize() - F.GetPosition(), 0)));
    } catch (const Exception&) {
      // A stream that cannot tell its size: the blocks make room as they come.
    }
    std::vector<char> Block(static_cast<size_t>(kLoadBlock));
    for (;;) {
      int32_t n = 0;
      try {
        n = F.Read(Block.data(), kLoadBlock);
      } catch (const Exception&) {
        break;  // what was read so far stays shown
      }
      if (n <= 0) break;
      editor->AppendText(static_cast<Sci_Position>(n), Block.data());
      if (F.GetPosition() % kLoadBlock == 0) {
        Application.ProcessMessages();
        if (Generation != FLoadGeneration) return;
      }
    }
  } else if (cp == 1200 || cp == 1201) {
    TWideBufferedStreamReader Reader(&F, false, kUtf16ReaderBuffer);
    std::string Text;
    std::wstring Line;
    try {
      while (Reader.GetWideLine(Line) >= 0) {
        Text += LineToUTF8(Line);
        // A line longer than the reader's limit comes in pieces: they are one line of the file.
        if (!Reader.LastLineCut()) Text += "\r\n";
      }
    } catch (const Exception&) {
      // A read error keeps the lines read before it.
    }
    editor->AddText(static_cast<Sci_Position>(Text.size()), Text.c_str());
  }
}

void TfrmScintilla::SetEditorCharset(int Charset) {
  if (Charset == FFontCharset) return;
  FFontCharset = Charset;
  // Every style, without copying the default over the language's styles.
  for (int s = 0; s <= STYLE_MAX; ++s) editor->StyleSetCharacterSet(s, Charset);
}

void TfrmScintilla::UpdateLineNumberMarginWidth() {
  Sci_Position Lines = editor->GetLineCount();
  // An empty last line is no line of the file.
  if (Lines > 0 && editor->LineLength(Lines - 1) == 0) --Lines;
  editor->SetMarginWidthN(0, LineNumberMarginWidth(Lines));
}

void TfrmScintilla::SetupFolding(bool On) {
  TScintilla& E = *editor;
  if (!On) {
    E.SetProperty("fold", "0");
    E.SetMarginWidthN(2, 0);
    return;
  }
  E.SetMarginTypeN(2, SC_MARGIN_SYMBOL);
  E.SetMarginWidthN(2, 14);
  E.SetMarginSensitiveN(2, true);
  E.SetMarginMaskN(2, static_cast<int>(SC_MASK_FOLDERS));
  for (const char* P : {"fold", "fold.compact", "fold.comment", "fold.preprocessor", "fold.at.else", "fold.html",
                        "fold.html.preprocessor"})
    E.SetProperty(P, "1");
  E.SetProperty("fold.comment.python", "0");
  E.SetProperty("fold.quotes.python", "0");
  E.SetFoldFlags(SC_FOLDFLAG_LINEAFTER_CONTRACTED);
  E.SetAutomaticFold(SC_AUTOMATICFOLD_SHOW | SC_AUTOMATICFOLD_CLICK | SC_AUTOMATICFOLD_CHANGE);
  const TSciEditorDefaults& D = E.LanguageManager().Languages().Defaults;
  const TColor Fore = D.MarkerForeColor.value_or(static_cast<TColor>(0xFFFFFF));
  const TColor Back = D.MarkerBackColor.value_or(static_cast<TColor>(0x808080));
  static const int Markers[][2] = {{SC_MARKNUM_FOLDER, SC_MARK_BOXPLUS},
                                   {SC_MARKNUM_FOLDEREND, SC_MARK_BOXPLUSCONNECTED},
                                   {SC_MARKNUM_FOLDERMIDTAIL, SC_MARK_TCORNER},
                                   {SC_MARKNUM_FOLDEROPEN, SC_MARK_BOXMINUS},
                                   {SC_MARKNUM_FOLDEROPENMID, SC_MARK_BOXMINUSCONNECTED},
                                   {SC_MARKNUM_FOLDERSUB, SC_MARK_VLINE},
                                   {SC_MARKNUM_FOLDERTAIL, SC_MARK_LCORNER}};
  for (const auto& M : Markers) {
    E.MarkerDefine(M[0], M[1]);
    E.MarkerSetAlpha(M[0], SC_ALPHA_NOALPHA);
    E.MarkerSetFore(M[0], Fore);
    E.MarkerSetBack(M[0], Back);
  }
}

// --- languages --------------------------------------------------------------------------------

std::unique_ptr<TStringList> TfrmScintilla::getAllHighlighterByFileName(const std::wstring& FileName) {
  const TSciLanguageList& L = editor->LanguageManager().Languages();
  if (L.Extensions.empty()) return nullptr;
  const std::vector<std::string> Names = L.LanguagesForFile(FileName);
  if (Names.empty()) return nullptr;
  auto R = std::make_unique<TStringList>();
  for (const std::string& N : Names) R->Add(UTF8ToString(N));
  return R;
}

std::wstring TfrmScintilla::GetLexerForFile() {
  FLexerForMask = getAllHighlighterByFileName(FFilename);
  return FLexerForMask && FLexerForMask->Count() > 0 ? FLexerForMask->Strings(0) : std::wstring();
}

void TfrmScintilla::SelectLexerForFile() {
  const std::wstring L = GetLexerForFile();
  SetCurrentLanguage(L.empty() ? std::wstring(L"null") : L);
}

void TfrmScintilla::SetCurrentLanguage(const std::wstring& Value) {
  FCurrentLanguage = Value.empty() ? std::wstring(L"null") : Value;
  editor->LanguageManager().SelectLanguage(UTF8Encode(FCurrentLanguage));
  FCurrentExtensions = FCurrentLanguage == L"null"
                           ? std::wstring()
                           : UTF8ToString(editor->LanguageManager().Languages().MasksOf(UTF8Encode(FCurrentLanguage)));
  UpdateIdleStyling();
  SetupFolding(true);
}

void TfrmScintilla::UpdateIdleStyling() {
  // The whole document is styled in the background after the visible part, when a lexer does
  // it: without one ("container", or a lexer that does not exist) nothing ever styles it, and
  // the editor would ask for styling in every idle moment for good.
  const int Mode = FLoading || editor->GetLexer() == SCLEX_CONTAINER ? SC_IDLESTYLING_NONE : SC_IDLESTYLING_ALL;
  editor->SetIdleStyling(Mode);
  if (FMinimap) FMinimap->Minimap()->SetIdleStyling(Mode);
}

void TfrmScintilla::SetStyles(const std::wstring& FileName) {
  if (FLoadedStyles.count(FileName) || !FileExists(FileName)) return;
  editor->LanguageManager().LoadFile(FileName);
  FStyles = FileName;
  FLoadedStyles.insert(FileName);
  PushHostColorsToDefaults();
  SetCurrentLanguage(FCurrentLanguage);
  ApplyHostColors(*editor);
  // The file's default look gives the line numbers one fixed width: the document's own again.
  if (editor->GetMarginWidthN(0) > 0) UpdateLineNumberMarginWidth();
  if (FMinimap) {
    FMinimap->RefreshStyling();
    ApplyHostColors(*FMinimap->Minimap());
  }
}

void TfrmScintilla::SciPropertyLoader1LoadItem(std::string&, std::string& PropName, int&, std::string& Value, bool&) {
  if (!FColorsAreInverted || !SameText(UTF8ToString(PropName), L"style")) return;
  std::string V = Value;
  if (AdaptStyleColors(V, [this](TColor C) { return AdaptColor(C); })) Value = V;
}

// --- colours ----------------------------------------------------------------------------------

TColor TfrmScintilla::AdaptColor(TColor Color) const {
  if (!FColorsAreInverted) return Color;
  return static_cast<TColor>(InvertRgb(ColorToRGB(Color)));
}

void TfrmScintilla::EvaluateIfColorsNeedInversion() {
  FColorsAreInverted = BackgroundIsDark(ColorToRGB(FColorBackGround));
}

void TfrmScintilla::PushHostColorsToDefaults() {
  TSciEditorDefaults& D = editor->LanguageManager().Languages().Defaults;
  if (FColorsGiven & cgBack) {
    D.Style.Back = FColorBackGround;
    D.FoldMarginColor = D.FoldMarginHighlightColor = FColorBackGround;
  }
  if (FColorsGiven & cgFore) D.Style.Fore = FColorForeGround;
  if (FColorsGiven & cgBackFoc) {
    D.CaretBack = FColorBackGroundFoc;
    D.CaretAlpha = SC_ALPHA_NOALPHA;
  }
  if (FColorsGiven & cgForeFoc) D.CaretFore = FColorForeGroundFoc;
}

void TfrmScintilla::ApplyHostColors(TScintilla& E) {
  if (FColorsGiven & cgBack) {
    E.SetFoldMarginColour(true, FColorBackGround);
    E.SetFoldMarginHiColour(true, FColorBackGround);
  }
  if (FColorsGiven & cgBackSel) {
    E.SetSelectionLayer(SC_LAYER_UNDER_TEXT);
    const int C = static_cast<int>(ColorToRGB(FColorBackGroundSel) | (125u << 24));
    E.SetElementColour(SC_ELEMENT_SELECTION_BACK, C);
    E.SetElementColour(SC_ELEMENT_SELECTION_INACTIVE_BACK, C);
  }
  if (FColorsGiven & cgForeSel) E.SetSelFore(true, FColorForeGroundSel);
  if (FColorsGiven & cgBackFoc) {
    E.SetCaretLineBack(FColorBackGroundFoc);
    E.SetCaretLineBackAlpha(SC_ALPHA_NOALPHA);
  }
  if (FColorsGiven & cgForeFoc) E.SetCaretFore(FColorForeGroundFoc);
}

void TfrmScintilla::SetColorBackGround(TColor Value) {
  FColorBackGround = Value;
  FColorsGiven |= cgBack;
  PushHostColorsToDefaults();
  editor->SetColor(Value);
  ApplyHostColors(*editor);
  if (FMinimap) {
    FMinimap->Minimap()->SetColor(Value);
    ApplyHostColors(*FMinimap->Minimap());
  }
}

void TfrmScintilla::SetColorForeGround(TColor Value) {
  FColorForeGround = Value;
  FColorsGiven |= cgFore;
  PushHostColorsToDefaults();
  // The default style's text colour, copied to every style as a font change does.
  for (TScintilla* E : {editor, FMinimap ? FMinimap->Minimap() : nullptr}) {
    if (!E) continue;
    E->StyleSetFore(STYLE_DEFAULT, Value);
    E->StyleClearAll();
  }
}

void TfrmScintilla::GiveHostColor(TColor& Field, unsigned Bit, TColor Value) {
  Field = Value;
  FColorsGiven |= Bit;
  PushHostColorsToDefaults();
  ApplyHostColors(*editor);
  if (FMinimap) ApplyHostColors(*FMinimap->Minimap());
}

void TfrmScintilla::SetColorBackGroundSel(TColor Value) { GiveHostColor(FColorBackGroundSel, cgBackSel, Value); }
void TfrmScintilla::SetColorForeGroundSel(TColor Value) { GiveHostColor(FColorForeGroundSel, cgForeSel, Value); }
void TfrmScintilla::SetColorBackGroundFoc(TColor Value) { GiveHostColor(FColorBackGroundFoc, cgBackFoc, Value); }
void TfrmScintilla::SetColorForeGroundFoc(TColor Value) { GiveHostColor(FColorForeGroundFoc, cgForeFoc, Value); }

void TfrmScintilla::SetShowNonPrintable(bool Value) {
  FShowNonPrintable = Value;
  editor->SetViewEOL(Value);
  editor->SetViewWS(Value ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE);
}

// --- minimap ----------------------------------------------------------------------------------

void TfrmScintilla::SetMinimapVisible(bool Value) {
  FMinimapVisible = Value;
  if (Value)
    ShowMinimap();
  else
    HideMinimap();
}

void TfrmScintilla::ShowMinimap() {
  if (!FMinimap) {
    FMinimap = new TQZSciMinimap(this, dckpnlDocumentMap, editor);
    TScintilla& M = *FMinimap->Minimap();
    M.SetColor(FColorBackGround);
    M.SetFoldMarginColour(true, FColorBackGround);
    M.SetFoldMarginHiColour(true, FColorBackGround);
    M.SetCaretLineBack(FColorBackGroundFoc);
    M.SetCaretLineBackAlpha(SC_ALPHA_NOALPHA);
    M.Font().Assign(editor->Font());
    M.Font().SetColor(FColorForeGround);
    M.SetCaretFore(FColorForeGroundFoc);
    M.SetModEventMask(kNotifiedChanges);
    FMinimap->RefreshStyling();
    ApplyHostColors(M);
  }
  FMinimapVisible = true;
  PlaceMinimapPanel();
  FMinimap->AdaptOnResize();
}

void TfrmScintilla::HideMinimap() {
  delete FMinimap;
  FMinimap = nullptr;
  FHidingMinimap = true;
  dckpnlDocumentMap->SetVisible(false);
  FHidingMinimap = false;
  FMinimapVisible = false;
  PlaceMinimapPanel();
}

void TfrmScintilla::dckpnlDocumentMapClosed() {
  // Closed by the user (its close button): hidden by HideMinimap itself raises nothing.
  if (FHidingMinimap || !FMinimap) return;
  HideMinimap();
  if (OnCloseMinimap) OnCloseMinimap(this);
}

void TfrmScintilla::SetMinimapOnRight(bool Value) {
  FMinimapOnRight = Value;
  PlaceMinimapPanel();
}

void TfrmScintilla::SetDocumentMapWidth(int Value) {
  mdckRight->SetWidth(Value);
  mdckLeft->SetWidth(Value);
  PlaceMinimapPanel();
}

void TfrmScintilla::PlaceMinimapPanel() {
  TPanel* Dock = FMinimapOnRight ? mdckRight : mdckLeft;
  if (dckpnlDocumentMap->Parent() != Dock) dckpnlDocumentMap->SetParent(Dock);
  // A dock shows only while it holds the shown panel; its splitter with it.
  mdckRight->SetVisible(FMinimapVisible && FMinimapOnRight);
  SpTBXSplitter1->SetVisible(FMinimapVisible && FMinimapOnRight);
  mdckLeft->SetVisible(FMinimapVisible && !FMinimapOnRight);
  SpTBXSplitter2->SetVisible(FMinimapVisible && !FMinimapOnRight);
  // The splitters lie between their dock and the editor.
  if (FMinimapOnRight)
    SpTBXSplitter1->SetLeft(mdckRight->Left() - SpTBXSplitter1->Width());
  else
    SpTBXSplitter2->SetLeft(mdckLeft->Left() + mdckLeft->Width());
  dckpnlDocumentMap->SetVisible(FMinimapVisible);
}

// --- notifications ----------------------------------------------------------------------------

void TfrmScintilla::EditorUpdateUI(TObject* Sender) {
  if (OnScintillaUpdateUI) OnScintillaUpdateUI(Sender);
  if (FMinimap) FMinimap->RefreshScrollPos();
}

void TfrmScintilla::EditorMarginClick(int, Sci_Position Position, int Margin) {
  if (!FMinimap || Margin != 2) return;
  if (editor->GetFoldLevel(editor->LineFromPosition(Position)) & SC_FOLDLEVELHEADERFLAG) FMinimap->RefreshScrollPos();
}

// --- positions --------------------------------------------------------------------------------

Sci_Position TfrmScintilla::PosLine() { return editor->LineFromPosition(editor->GetCurrentPos()); }
void TfrmScintilla::SetPosLine(Sci_Position Value) { editor->GotoLine(Value); }
Sci_Position TfrmScintilla::PosOffset() { return editor->GetCurrentPos(); }
void TfrmScintilla::SetPosOffset(Sci_Position Value) { editor->GotoPos(Value); }
int64_t TfrmScintilla::PosPercent() { return PositionToPercent(editor->GetCurrentPos(), editor->GetLength()); }
void TfrmScintilla::SetPosPercent(int64_t Value) {
  editor->GotoPos(static_cast<Sci_Position>(PercentToPosition(Value, editor->GetLength())));
}
