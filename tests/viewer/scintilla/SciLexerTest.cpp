// The Scintilla binding over the real DLLs of the run tree: libraries missing or wrong, the control
// and its special members, notifications, and every shipped highlighter language colouring a
// small fixture through its Lexilla lexer.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "common/RunTreeScintilla.h"
#include "common/TestPaths.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/scintilla/SciLanguageManager.h"
#include "viewer/scintilla/SciLexer.h"
#include <SciLexer.h>  // Lexilla's style numbers

namespace {

class SciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qztest::UseRunTreeScintilla()) << UTF8Encode(ScintillaLoadProblem());
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(100, 100, 500, 400);
    Editor = new TScintillaBase(Form.get());
    Editor->SetParent(Form.get());
    Editor->SetAlign(alClient);
  }
  void TearDown() override {
    Form.reset();
    qzui_test::Pump(10);
  }
  // The styles of the whole document, one per character.
  std::string Styles() {
    Sci_Position n = Editor->GetLength();
    std::string buf(static_cast<size_t>(2 * n + 2), '\0');
    TTextRangeFull tr{{0, n}, buf.data()};
    Editor->GetStyledText(tr);
    std::string s;
    for (Sci_Position i = 0; i < n; ++i) s += buf[static_cast<size_t>(2 * i + 1)];
    return s;
  }
  std::unique_ptr<TForm> Form;
  TScintillaBase* Editor = nullptr;
};

const char kMissingStart[] =
    "\"Scintilla.dll\" or \"Lexilla.dll\" wasn't found. Please make sure is located on the System Path.";

}  // namespace

// Missing libraries, and libraries without the functions the binding calls, leave no control
// but a message that says which and why; the right ones afterwards work as before.
TEST(SciLibraries, MissingOrWrongLibrariesGiveAClearMessage) {
  qztest::TempDir tmp;
  struct Row {
    const char* What;
    std::wstring Scintilla, Lexilla;
    const wchar_t* Detail;
  };
  std::wstring sys = L"C:\\windows\\system32\\";
  const Row rows[] = {
      {"missing", tmp / L"scintilla.dll", tmp / L"Lexilla.dll", L"could not be loaded"},
      {"not Scintilla", sys + L"version.dll", qztest::ExeFolder() + L"Resources\\Scintilla\\Lexilla.dll",
       L"does not export Scintilla_DirectFunction"},
      {"not Lexilla", qztest::ExeFolder() + L"Resources\\Scintilla\\scintilla.dll", sys + L"version.dll",
       L"does not export CreateLexer"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.What);
    EXPECT_FALSE(ReplaceScintillaLibraries(r.Scintilla, r.Lexilla));
    TForm form(nullptr);
    try {
      new TScintillaBase(&form);
      ADD_FAILURE() << "created";
    } catch (const Exception& E) {
      std::string msg = E.what();
      EXPECT_EQ(msg.rfind(kMissingStart, 0), 0u) << msg;
      EXPECT_NE(E.Message().find(r.Detail), std::wstring::npos) << msg;
    }
  }
  EXPECT_TRUE(qztest::UseRunTreeScintilla());
  TForm form(nullptr);
  auto* ed = new TScintillaBase(&form);
  ed->SetParent(&form);
  ed->AddTextStr("works");
  EXPECT_EQ(ed->GetLength(), 5);
}

TEST_F(SciTest, TextSelectionAndCodePageRoundTrip) {
  // The code page asked for before the window exists is kept and given to it.
  auto* early = new TScintillaBase(Form.get());
  early->SetCodePage(cpAnsi);
  EXPECT_FALSE(early->HandleAllocated());
  EXPECT_EQ(early->GetCodePage(), cpAnsi);
  early->SetParent(Form.get());
  early->HandleNeeded();
  EXPECT_EQ(early->SPerform(SCI_GETCODEPAGE), 0);

  Editor->SciSetText("alpha beta\r\ngamma");
  EXPECT_EQ(Editor->GetLength(), 17);
  EXPECT_EQ(Editor->GetLineCount(), 2);
  Editor->SetSel(6, 10);
  EXPECT_EQ(Editor->SelText(), "beta");
  EXPECT_EQ(Editor->SelLength(), 4);
  Editor->SetSelText("BETA!");
  std::string all;
  Editor->GetRange(0, Editor->GetLength(), all);
  EXPECT_EQ(all, "alpha BETA!\r\ngamma");
  Editor->SetSelStart(13);
  EXPECT_EQ(Editor->SelLength(), 0);
  EXPECT_EQ(Editor->GetCurrentLineNumber(), 1);
  EXPECT_TRUE(Editor->SelectWordAtCaret());
  EXPECT_EQ(Editor->SelText(), "gamma");

  // Text kept across a re-created window (a border change needs a new one).
  Editor->SetReadOnly(true);
  HWND before = Editor->Handle();
  Editor->SetBorderStyle(bsNone);
  EXPECT_NE(Editor->Handle(), before);
  EXPECT_EQ(Editor->GetLength(), 18);
  EXPECT_TRUE(Editor->GetReadOnly());

  // 64-bit ranges of the *Full structures.
  TTextToFindFull ft{{0, Editor->GetLength()}, "gamma", {0, 0}};
  EXPECT_EQ(Editor->FindTextX(0, ft), 13);
  EXPECT_EQ(ft.chrgText.cpMax, 18);
}

TEST_F(SciTest, SpecialMembers) {
  // An empty set of word characters: the letters and the underscore, no digits.
  Editor->SetWordChars("");
  EXPECT_EQ(Editor->GetWordChars().size(), 53u);
  EXPECT_EQ(Editor->GetWordChars().find('1'), std::string::npos);

  // A rectangular selection three lines high and two columns wide.
  Editor->SciSetText("abcd\r\nabcd\r\nabcd\r\n");
  Editor->SetRectangularSelectionAnchor(1);
  Editor->SetRectangularSelectionCaret(Editor->PositionFromLine(2) + 3);
  EXPECT_EQ(Editor->SelLength(), 6);

  // Colours are sent as RGB with system colours resolved; SetSelFore sends nothing.
  std::vector<std::pair<unsigned, sptr_t>> sent;
  Editor->OnMsgSent = [&](TObject*, unsigned Msg, uptr_t, sptr_t L) { sent.emplace_back(Msg, L); };
  Editor->SetDummy(true);
  Editor->SetSelFore(true, clRed);
  EXPECT_TRUE(sent.empty());
  Editor->StyleSetFore(5, clWindowText);
  Editor->SetCaretLineVisible(true);
  Editor->SetDummy(false);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::make_pair(static_cast<unsigned>(SCI_STYLESETFORE),
                                    static_cast<sptr_t>(GetSysColor(COLOR_WINDOWTEXT))));
  EXPECT_EQ(sent[1], std::make_pair(static_cast<unsigned>(SCI_SETCARETLINEVISIBLE), static_cast<sptr_t>(0)));

  // The save point: SetModified(false) sets it, SetModified(true) does nothing.
  EXPECT_TRUE(Editor->Modified());
  Editor->SetModified(true);
  EXPECT_TRUE(Editor->Modified());
  Editor->SetModified(false);
  EXPECT_FALSE(Editor->Modified());
}

// Notifications reach their events only from the control's own window and with known codes.
TEST_F(SciTest, NotificationsReachTheirEvents) {
  Editor->HandleNeeded();
  int updates = 0, keys = 0;
  Editor->OnUpdateUI = [&](TObject*) { ++updates; };
  Editor->OnCharAdded = [&](TObject*, int) { ++keys; };
  auto send = [&](HWND From, unsigned Code) {
    SCNotification n{};
    n.nmhdr.hwndFrom = From;
    n.nmhdr.idFrom = static_cast<uptr_t>(GetDlgCtrlID(Editor->Handle()));
    n.nmhdr.code = Code;
    SendMessageW(Form->Handle(), WM_NOTIFY, n.nmhdr.idFrom, reinterpret_cast<LPARAM>(&n));
  };
  send(Editor->Handle(), SCN_UPDATEUI);
  EXPECT_EQ(updates, 1);
  send(Editor->Handle(), 2005);  // SCN_KEY: no event
  send(Form->Handle(), SCN_UPDATEUI);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(keys, 0);
  // A real edit notifies through the same path.
  Editor->SciSetText("x");
  Editor->SetSavePoint();
  bool left = false;
  Editor->OnSavePointLeft = [&](TObject*) { left = true; };
  Editor->AddTextStr("y");
  EXPECT_TRUE(left);
  EXPECT_TRUE(Editor->Dirty());
}

// Every shipped language: the file name picks it, its lexer colours the fixture and a keyword of
// the fixture gets the language's keyword style.
TEST_F(SciTest, EveryShippedLanguageColoursItsFixture) {
  TSciLanguageManager manager(Editor);
  std::vector<std::wstring> messages;
  ASSERT_TRUE(manager.LoadFolder(qztest::ExeFolder() + L"Lexers", messages)) << UTF8Encode(messages.front());
  struct Row {
    const wchar_t* Fixture;
    const char* Language;
    const char* Word;  // its first occurrence
    int Style;
  };
  const Row rows[] = {
      {L"sample.c", "C", "return", SCE_C_WORD},
      {L"sample.cpp", "C++", "class", SCE_C_WORD},
      {L"sample.cs", "C#", "namespace", SCE_C_WORD},
      {L"Sample.java", "Java", "public", SCE_C_WORD},
      {L"sample.js", "JavaScript", "function", SCE_C_WORD},
      {L"sample.ts", "TypeScript", "interface", SCE_C_WORD},
      {L"sample.py", "Python", "def", SCE_P_WORD},
      {L"sample.html", "HTML", "body", SCE_H_TAG},
      {L"sample.xml", "XML", "note", SCE_H_TAG},
      {L"sample.css", "CSS", "color", SCE_CSS_IDENTIFIER},
      {L"sample.sql", "SQL", "SELECT", SCE_SQL_WORD},
      {L"sample.json", "JSON", "true", SCE_JSON_KEYWORD},
      {L"sample.yaml", "YAML", "true", SCE_YAML_KEYWORD},
      {L"sample.md", "Markdown", "Title", SCE_MARKDOWN_HEADER1},
      {L"sample.sh", "Shell", "then", SCE_SH_WORD},
      {L"sample.ps1", "PowerShell", "function", SCE_POWERSHELL_KEYWORD},
      {L"sample.bat", "Batch", "echo hello", SCE_BAT_WORD},
      {L"sample.ini", "Ini", "section", SCE_PROPS_SECTION},
      {L"sample.pas", "Pascal", "begin", SCE_PAS_WORD},
      {L"sample.go", "Go", "func", SCE_C_WORD},
      {L"sample.rs", "Rust", "fn", SCE_RUST_WORD},
  };
  ASSERT_EQ(std::size(rows), manager.Languages().Extensions.size());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Language);
    std::vector<std::string> langs = manager.Languages().LanguagesForFile(r.Fixture);
    ASSERT_FALSE(langs.empty());
    EXPECT_EQ(langs.front(), r.Language);
    manager.SelectLanguage(langs.front());
    std::string text = qztest::ReadAll(qztest::FixturePath(std::wstring(L"viewer\\scintilla\\") + r.Fixture));
    Editor->SciSetText(text.c_str());
    Editor->Colourise(0, -1);
    std::string styles = Styles();
    size_t at = text.find(r.Word);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(styles[at]), r.Style) << Editor->GetLexerLanguage();
    // The style of that keyword is the language's own, not the default one.
    const TSciLanguage* L = manager.Languages().Find(r.Language);
    ASSERT_NE(L, nullptr);
    if (L->Styles.count(r.Style) && L->Styles.at(r.Style).Fore) {
      EXPECT_EQ(Editor->StyleGetFore(r.Style), static_cast<TColor>(ColorToRGB(*L->Styles.at(r.Style).Fore)));
    }
  }
  // A name without a language of its own is taken as a lexer name: "null" is plain text.
  manager.SelectLanguage("null");
  EXPECT_EQ(Editor->GetLexerLanguage(), "null");
}

// A broken highlighter file is skipped with a message naming it; the others load.
TEST_F(SciTest, BrokenHighlighterFileIsSkipped) {
  qztest::TempDir dir;
  qztest::WriteAll(dir / L"_QZSciHighlighter.ini", "[extension]\nFoo=*.foo\n[default]\nLineNumbers=True\n");
  qztest::WriteAll(dir / L"Foo.ini", "[Foo]\nlexer=cpp\nkeywords.0=foo\nstyle.5=fore:#FF0000\n");
  qztest::WriteAll(dir / L"Bad.ini", std::string("[Bad]\nlexer=cpp\n\0\0\0", 17));
  TSciLanguageManager manager(Editor);
  std::vector<std::wstring> messages;
  EXPECT_FALSE(manager.LoadFolder(dir.Folder(), messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(L"Bad.ini\""), std::wstring::npos) << UTF8Encode(messages[0]);
  EXPECT_EQ(manager.Languages().Find("Bad"), nullptr);
  ASSERT_NE(manager.Languages().Find("Foo"), nullptr);
  EXPECT_EQ(Editor->GetMarginWidthN(0), 32);
  manager.SelectLanguage("Foo");
  EXPECT_EQ(Editor->StyleGetFore(5), 0x0000FF);
}
