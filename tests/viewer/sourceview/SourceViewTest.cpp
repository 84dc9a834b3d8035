// The source view over the real Scintilla and Lexilla DLLs of the run tree, in a real window:
// files opened with their language, margins and folding, in every encoding (UTF-16 lines joined
// again, XML charset declarations, byte-order marks, bad bytes), the host's colours inverted on a
// dark background, highlighter files read once, the minimap's rectangle, pointer input and close
// button, and the viewer frame handing source files to the view.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>
#include <string>

#include "common/TempDir.h"
#include "common/RunTreeScintilla.h"
#include "common/TestPaths.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/minimap/uQZSciMinimap.h"
#include "viewer/scintilla/SciLexer.h"
#include "viewer/sourceview/SourceViewDisplay.h"
#include "viewer/sourceview/frmDSci.h"

using namespace qzui_test;

namespace {

void WriteBytes(const std::wstring& Path, const std::string& Bytes) {
  HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, Bytes.data(), static_cast<DWORD>(Bytes.size()), &n, nullptr);
  CloseHandle(h);
}

std::string Utf16(const std::wstring& Text, bool BigEndian) {
  std::string r = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t c : Text) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
    r += BigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return r;
}

std::string Lines(int N) {
  std::string s;
  for (int i = 0; i < N; ++i) s += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return s;
}

class SourceViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qztest::UseRunTreeScintilla()) << UTF8Encode(ScintillaLoadProblem());
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(60, 60, 800, 520);
    View = new TfrmScintilla(Form.get(), Form.get());
    View->SetAlign(alClient);
    View->SetStyles(LexersFolder() + L"_QZSciHighlighter.ini");
    ASSERT_TRUE(ShowAndWait(*Form));
  }
  void TearDown() override {
    Form.reset();
    Pump(10);
  }
  std::string Document() {
    std::string s;
    View->editor->GetRange(0, View->editor->GetLength(), s);
    return s;
  }
  // Opens a file written with these bytes.
  void Open(const std::wstring& Name, const std::string& Bytes, const TEncoding* Encoding = nullptr) {
    WriteBytes(Dir / Name, Bytes);
    View->OpenFile(Dir / Name, Encoding);
  }
  qztest::TempDir Dir;
  std::unique_ptr<TForm> Form;
  TfrmScintilla* View = nullptr;
};

}  // namespace

TEST_F(SourceViewTest, OpensWithItsLanguageMarginsAndFolding) {
  Open(L"Tool.CPP", "int main() {\n  if (x) {\n    return 1;\n  }\n}\n");
  View->SetStyles(LexersFolder() + L"C++.ini");
  EXPECT_EQ(View->CurrentLanguage(), L"C++");
  ASSERT_NE(View->LexerForMask(), nullptr);
  EXPECT_EQ(View->LexerForMask()->Strings(0), L"C++");
  EXPECT_NE(View->CurrentExtensions().find(L"*.cpp"), std::wstring::npos);
  TScintilla& E = *View->editor;
  EXPECT_TRUE(E.GetReadOnly());
  EXPECT_EQ(E.GetMarginWidthN(0), 16);  // 5 lines
  EXPECT_EQ(E.GetMarginWidthN(2), 14);
  EXPECT_TRUE(E.GetMarginSensitiveN(2));
  EXPECT_EQ(E.GetCurrentPos(), 0);
  EXPECT_FALSE(E.CanUndo());
  E.Colourise(0, -1);
  EXPECT_TRUE(E.GetFoldLevel(0) & SC_FOLDLEVELHEADERFLAG);
  EXPECT_TRUE(E.GetFoldLevel(1) & SC_FOLDLEVELHEADERFLAG);
  EXPECT_FALSE(E.GetFoldLevel(2) & SC_FOLDLEVELHEADERFLAG);
  EXPECT_EQ(E.MarkerSymbolDefined(SC_MARKNUM_FOLDER), SC_MARK_BOXPLUS);
  EXPECT_EQ(E.MarkerSymbolDefined(SC_MARKNUM_FOLDERTAIL), SC_MARK_LCORNER);
  // "int" is a keyword of the language's first list.
  EXPECT_EQ(E.GetStyleAt(0), 5);
  // Editing is refused.
  E.SetSel(0, 0);
  E.ReplaceSel("x");
  EXPECT_EQ(Document().substr(0, 3), "int");

  // A missing file keeps the document; only the name asked for changes.
  View->OpenFile(Dir / L"missing.cpp", nullptr);
  EXPECT_EQ(View->Filename(), Dir / L"missing.cpp");
  EXPECT_EQ(Document().substr(0, 3), "int");
  // A name no mask matches: no language and no list of them.
  Open(L"notes.qzunknown", "plain");
  EXPECT_EQ(View->CurrentLanguage(), L"null");
  EXPECT_EQ(View->LexerForMask(), nullptr);
  EXPECT_EQ(View->CurrentExtensions(), L"");
}

TEST_F(SourceViewTest, LineNumberMarginFollowsTheLineCount) {
  const std::pair<int, int> rows[] = {{0, 16}, {9, 16}, {10, 24}, {999, 32}, {1000, 40}};
  for (auto [lines, width] : rows) {
    SCOPED_TRACE(lines);
    Open(L"m.cpp", Lines(lines));
    EXPECT_EQ(View->editor->GetMarginWidthN(0), width);
  }
  Open(L"empty.cpp", "");
  EXPECT_EQ(View->editor->GetLength(), 0);
  EXPECT_TRUE(View->editor->GetReadOnly());
  EXPECT_EQ(View->PosPercent(), 0);
  Open(L"p.cpp", std::string(200, 'x'));
  View->SetPosPercent(50);
  EXPECT_EQ(View->PosOffset(), 100);
  EXPECT_EQ(View->PosPercent(), 50);
  View->SetPosLine(0);
  EXPECT_EQ(View->PosLine(), 0);
}

TEST_F(SourceViewTest, EncodingsByteOrderMarksAndBadBytes) {
  // UTF-16 with LF alone, both byte orders: shown with CR LF, as UTF-8.
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    Open(L"u16.py", Utf16(L"a = 1\nb = '\u00e9\u4e2d'\n", be));
    EXPECT_EQ(Document(), "a = 1\r\nb = '\xC3\xA9\xE4\xB8\xAD'\r\n");
    EXPECT_EQ(View->editor->GetCodePage(), cpUTF8);
    EXPECT_EQ(View->CodePage()->CodePage(), be ? 1201u : 1200u);
  }
  // A line far longer than the reader's pieces stays one line, nothing added inside it.
  const std::wstring longLine(5000, L'x');
  Open(L"long.json", Utf16(L"[\"" + longLine + L"\"]\r\n{}", false));
  EXPECT_EQ(View->editor->GetLineCount(), 3);
  EXPECT_EQ(View->editor->LineLength(0), 5004 + 2);
  EXPECT_EQ(Document(), "[\"" + std::string(5000, 'x') + "\"]\r\n{}\r\n");

  // UTF-8 with a mark: kept as text when the caller gave the encoding, skipped when detected.
  Open(L"bom.py", "\xEF\xBB\xBFprint(1)\n", TEncoding::UTF8());
  EXPECT_EQ(Document(), "\xEF\xBB\xBFprint(1)\n");
  Open(L"bom.py", "\xEF\xBB\xBFprint(1)\n");
  EXPECT_EQ(Document(), "print(1)\n");

  // Binary bytes behind a source name: all of them shown, in the ANSI code page.
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  Open(L"blob.cpp", binary);
  EXPECT_EQ(View->editor->GetCodePage(), cpAnsi);
  EXPECT_EQ(Document(), binary);
}

TEST_F(SourceViewTest, XmlCharsetDeclarations) {
  EXPECT_EQ(CharsetNameToCodePage(L"windows-1251"), RUSSIAN_CHARSET);
  EXPECT_EQ(CharsetNameToCodePage(L"utf-16"), 65001);
  EXPECT_EQ(CharsetNameToCodePage(L"thai8"), THAI_CHARSET);  // through the aliases: 874
  EXPECT_EQ(CharsetNameToCodePage(L"no-such-charset"), 1);
  EXPECT_EQ(DetectXmlDeclaredCharset(L"<?xml version=\"1.0\" encoding=\"Windows-1251\"?>"), RUSSIAN_CHARSET);

  TScintilla& E = *View->editor;
  struct Row {
    const char* What;
    std::string Bytes;
    int CodePage;
    int Charset;
  };
  const Row rows[] = {
      {"Cyrillic", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>\xC0\xC1</a>\n", cpAnsi, RUSSIAN_CHARSET},
      {"UTF-16 named", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>\xC0</a>\n", cpUTF8, DEFAULT_CHARSET},
      {"no encoding", "<?xml version=\"1.0\"?>\n<a>\xC0</a>\n", cpAnsi, DEFAULT_CHARSET},
      {"unknown name", "<?xml version=\"1.0\" encoding=\"qz-nothing\"?>\n<a>\xC0</a>\n", cpAnsi, DEFAULT_CHARSET},
      {"no declaration", "<a encoding=\"windows-1251\">\xC0</a>\n", cpAnsi, DEFAULT_CHARSET},
      // The mark wins over the declaration.
      {"mark and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>\xD0\x90</a>\n",
       cpUTF8, DEFAULT_CHARSET},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.What);
    Open(L"doc.xml", r.Bytes);
    EXPECT_EQ(View->CurrentLanguage(), L"XML");
    EXPECT_EQ(E.GetCodePage(), r.CodePage);
    EXPECT_EQ(E.StyleGetCharacterSet(STYLE_DEFAULT), r.Charset);
    EXPECT_EQ(E.StyleGetCharacterSet(1), r.Charset);
  }
}

TEST_F(SourceViewTest, DarkBackgroundInvertsHighlighterColoursAndFilesLoadOnce) {
  const std::wstring demo = Dir / L"Demo.ini";
  WriteBytes(demo, "[extension]\nDemo=*.demo\n[Demo]\nlexer=cpp\nstyle.5=fore:#FF0000,bold\nstyle.6=fore:#GGGGGG\n");
  struct Row {
    TColor Back;
    bool Dark;
    COLORREF Style5;
  };
  const Row rows[] = {{static_cast<TColor>(0x818181), false, 0x0000FF},
                      {static_cast<TColor>(0x808080), true, 0xFFFF00}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Dark ? "dark" : "light");
    View->SetColorBackGround(r.Back);
    View->EvaluateIfColorsNeedInversion();
    EXPECT_EQ(View->ColorsAreInverted(), r.Dark);
    View->ClearStyles();
    View->SetStyles(demo);
    View->SetCurrentLanguage(L"Demo");
    EXPECT_EQ(static_cast<COLORREF>(View->editor->StyleGetFore(5)), r.Style5);
    EXPECT_TRUE(View->editor->StyleGetBold(5));
    EXPECT_EQ(static_cast<COLORREF>(View->editor->StyleGetBack(STYLE_DEFAULT)), static_cast<COLORREF>(r.Back));
  }
  // Given again, the file is not read again; after ClearStyles it is.
  WriteBytes(demo, "[Demo]\nlexer=cpp\nstyle.5=fore:#00FF00\n");
  View->SetStyles(demo);
  EXPECT_EQ(static_cast<COLORREF>(View->editor->StyleGetFore(5)), 0xFFFF00u);
  View->ClearStyles();
  View->SetStyles(demo);
  EXPECT_EQ(static_cast<COLORREF>(View->editor->StyleGetFore(5)), 0xFF00FFu);
  // A file that is no highlighter file reaches the caller and is not counted as loaded.
  const std::wstring bad = Dir / L"Bad.ini";
  WriteBytes(bad, std::string("\0\0\0binary", 9));
  EXPECT_ANY_THROW(View->SetStyles(bad));
  EXPECT_ANY_THROW(View->SetStyles(bad));
}

TEST_F(SourceViewTest, MinimapRectangleAndPointer) {
  View->SetMinimapVisible(true);
  TQZSciMinimap* Map = View->Minimap();
  ASSERT_NE(Map, nullptr);
  Open(L"big.cpp", Lines(2000));
  Pump(50);
  TScintilla& Main = *View->editor;
  TScintilla& Mini = *Map->Minimap();
  EXPECT_EQ(Mini.GetDocPointer(), Main.GetDocPointer());
  EXPECT_EQ(Mini.GetZoom(), TQZSciMinimap::MinimapZoom);
  EXPECT_EQ(Mini.GetMarginWidthN(0), 0);
  const int mth = Mini.TextHeight(0);
  const int shown = Main.ClientHeight() / Main.TextHeight(0);
  RECT R = Map->VisibleRect();
  EXPECT_EQ(R.top, 0);
  EXPECT_EQ(R.bottom - R.top, shown * mth);
  EXPECT_EQ(R.right - R.left, Mini.Width());
  // Drawn: a red border two pixels wide round a darkened area.
  {
    const std::vector<DWORD> Px = WindowPixels(Mini.Handle());
    const int W = Mini.ClientWidth();
    auto At = [&](int X, int Y) { return Px[static_cast<size_t>(Y * W + X)]; };
    EXPECT_EQ(At(W / 2, 0), 0xFF0000u);
    EXPECT_EQ(At(W / 2, 1), 0xFF0000u);
    EXPECT_EQ(At(0, R.bottom / 2), 0xFF0000u);
    EXPECT_EQ(At(W / 2, R.bottom - 1), 0xFF0000u);
    EXPECT_NE(At(W / 2, R.bottom + 2), 0xFF0000u);
    // Inside, the background at half brightness.
    EXPECT_LT(At(W - 4, R.bottom / 2) & 0xFF, 0x90u);
    EXPECT_EQ(At(W - 4, R.bottom + 4), 0xFFFFFFu);
  }

  // The main view at its end: the minimap on its last page, the rectangle at its bottom edge.
  Main.SetFirstVisibleLine(1990);
  ASSERT_TRUE(PumpUntil([&] { return Map->VisibleRect().top > 0; }));
  // At the edge, to within the part of a line the minimap's height leaves over.
  R = Map->VisibleRect();
  EXPECT_LE(R.bottom, Mini.ClientHeight());
  EXPECT_GT(R.bottom, Mini.ClientHeight() - mth);
  EXPECT_GT(Mini.GetFirstVisibleLine(), 0);

  // A click outside the rectangle: the clicked line comes to the middle of the main view.
  const Sci_Position miniFirst = Mini.GetFirstVisibleLine();
  Map->OverlayMouseDown(mbLeft, 10);
  Map->OverlayMouseUp(mbLeft);
  const Sci_Position clicked = miniFirst + 10 / mth;
  EXPECT_NEAR(static_cast<double>(Main.GetFirstVisibleLine()), static_cast<double>(clicked - shown / 2), 1.0);
  Pump(30);
  // Right-button presses do nothing; the wheel scrolls the main view by three lines.
  const Sci_Position before = Main.GetFirstVisibleLine();
  Map->OverlayMouseDown(mbRight, Mini.ClientHeight() - 5);
  Map->OverlayMouseUp(mbRight);
  EXPECT_EQ(Main.GetFirstVisibleLine(), before);
  EXPECT_FALSE(Map->Dragging());
  Map->OverlayMouseWheelDown();
  EXPECT_EQ(Main.GetFirstVisibleLine(), before + 3);
  Pump(30);
  // A drag inside the rectangle moves the main view by the lines the pointer moved.
  R = Map->VisibleRect();
  const Sci_Position start = Main.GetFirstVisibleLine();
  Map->OverlayMouseDown(mbLeft, R.top + 4);
  EXPECT_TRUE(Map->Dragging());
  Map->OverlayMouseMove(R.top + 4 + 5 * mth);
  Map->OverlayMouseUp(mbLeft);
  EXPECT_FALSE(Map->Dragging());
  EXPECT_EQ(Main.GetFirstVisibleLine(), start + 5);

  // The minimap cannot be zoomed.
  Mini.SetZoom(4);
  Pump(30);
  EXPECT_EQ(Mini.GetZoom(), TQZSciMinimap::MinimapZoom);
}

TEST_F(SourceViewTest, MinimapPanelCloseButtonAndSides) {
  int closed = 0;
  View->OnCloseMinimap = [&](TObject*) { ++closed; };
  View->SetMinimapVisible(true);
  Pump(20);
  EXPECT_TRUE(View->DocumentMapPanel()->Visible());
  const int rightLeft = View->DocumentMapPanel()->Parent()->Left();
  EXPECT_GT(rightLeft, View->Width() / 2);
  EXPECT_LT(View->editor->Width(), View->Width() - 100);
  View->SetMinimapOnRight(false);
  Pump(20);
  EXPECT_LT(View->DocumentMapPanel()->Parent()->Left(), 10);
  EXPECT_GT(View->editor->Left(), 100);
  View->SetMinimapOnRight(true);
  // Hidden by the host: no event.
  View->SetMinimapVisible(false);
  EXPECT_EQ(View->Minimap(), nullptr);
  EXPECT_EQ(closed, 0);
  // Closed with its button: one event, and the minimap is gone.
  View->SetMinimapVisible(true);
  Pump(20);
  Click(View->DocumentMapPanel(), mbLeft,
        (View->DocumentMapPanel()->CloseButtonRect().left + View->DocumentMapPanel()->CloseButtonRect().right) / 2,
        (View->DocumentMapPanel()->CloseButtonRect().top + View->DocumentMapPanel()->CloseButtonRect().bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return closed > 0; }));
  Pump(20);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(View->Minimap(), nullptr);
  EXPECT_FALSE(View->MinimapVisible());
  EXPECT_GT(View->editor->Width(), View->Width() - 20);
}

TEST(SourceViewInViewer, SourceFilesGoToTheSourceViewOthersToTheTextView) {
  ASSERT_TRUE(qztest::UseRunTreeScintilla());
  IniFolder.clear();
  qztest::TempDir Dir;
  TForm Form(nullptr);
  Form.SetBounds(40, 40, 800, 600);
  auto* Frame = new TFrmViewer(&Form);
  Frame->SetParent(&Form);
  Frame->SetAlign(alClient);
  Frame->SetDisplayFactory(vdkSourceView, SourceViewDisplayFactory());
  Frame->LoadFromIni(Dir / L"DummyFile", L"DummySection");
  ASSERT_TRUE(ShowAndWait(Form));
  WriteBytes(Dir / L"main.cpp", "int main() {\n  return 0;\n}\n");
  WriteBytes(Dir / L"notes.txt", "just text\n");
  WriteBytes(Dir / L"data.json", "{\"a\": [1, 2]}\n");
  WriteBytes(Dir / L"script.py", "def f():\n    return 1\n");
  struct Row {
    const wchar_t* Name;
    bool Source;
    const wchar_t* Language;
  };
  const Row rows[] = {{L"main.cpp", true, L"C++"},
                      {L"notes.txt", false, L""},
                      {L"data.json", true, L"JSON"},
                      {L"script.py", true, L"Python"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(UTF8Encode(r.Name));
    auto* List = new TStringList();
    List->Add(Dir / r.Name);
    Frame->OpenFileList(List, false, true);
    Pump(20);
    auto* Display = dynamic_cast<TSourceViewDisplay*>(Frame->Display(vdkSourceView));
    ASSERT_NE(Display, nullptr);
    EXPECT_EQ(Display->Frame()->Visible(), r.Source);
    if (r.Source) {
      EXPECT_EQ(Display->Frame()->CurrentLanguage(), r.Language);
      EXPECT_NE(Display->Frame()->Minimap(), nullptr);  // shown by default
      TScintilla& E = *Display->Frame()->editor;
      EXPECT_GT(E.GetLength(), 0);
      EXPECT_EQ(E.GetMarginWidthN(2), 14);
      EXPECT_EQ(E.GetMarginWidthN(0), 16);
      // Styled and folded in the background, without being asked.
      EXPECT_TRUE(PumpUntil([&] { return E.GetEndStyled() == E.GetLength(); }));
      if (r.Language == std::wstring(L"C++")) {
        EXPECT_TRUE(E.GetFoldLevel(0) & SC_FOLDLEVELHEADERFLAG);
      }
    }
  }
}

// A highlighter file can name a language anything: one named like a path ("..\secret") has no
// styles file, so nothing outside the Lexers folder is read for it.
TEST(SourceViewInViewer, ALanguageNamedLikeAPathReadsNothingOutsideTheLexersFolder) {
  ASSERT_TRUE(qztest::UseRunTreeScintilla());
  qztest::TempDir Dir;
  CreateDirectoryW((Dir / L"Lexers").c_str(), nullptr);
  WriteBytes(Dir / L"Lexers\\_QZSciHighlighter.ini", "[extension]\n.evil=..\\secret\n[..\\secret]\nlexer=cpp\n");
  WriteBytes(Dir / L"secret.ini", "[..\\secret]\nlexer=cpp\nstyle.5=fore:#00FF00\n");
  WriteBytes(Dir / L".evil", "int x;\n");  // ".evil=" names this file alone
  const std::wstring SavedProgramFolder = ProgramFolder;
  ProgramFolder = Dir.Path();
  {
    TForm Form(nullptr);
    Form.SetBounds(40, 40, 600, 400);
    TSourceViewDisplay Display(&Form);
    ASSERT_TRUE(ShowAndWait(Form));
    ASSERT_TRUE(Display.Open(Dir / L".evil"));
    EXPECT_EQ(Display.Frame()->CurrentLanguage(), L"..\\secret");
    EXPECT_NE(static_cast<COLORREF>(Display.Frame()->editor->StyleGetFore(5)), 0x00FF00u);
  }
  ProgramFolder = SavedProgramFolder;
}
