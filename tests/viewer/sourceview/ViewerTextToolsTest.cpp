// The viewer frame's text tools and search bar over the text view and the source view, in real
// windows: the status bar, go-to (bad values say so and move nothing), the hexadecimal dump,
// code pages, lexers, saving (asks before replacing, a former file stays whole), the HTML export,
// and searches with wrap, options and highlight-all, also past position 100,000,000.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/RunTreeScintilla.h"
#include "common/TestPaths.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/textview/ATEncodings.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FixedPitchFont.h"
#include "platform/ui/StdCtrls.h"
#include "viewer/frame/QZViewerSearch.h"
#include "viewer/frame/ViewerFrameFixture.h"
#include "viewer/frame/ViewerTextRules.h"
#include "viewer/sourceview/SourceViewDisplay.h"
#include "viewer/sourceview/frmDSci.h"
#include "viewer/textview/QZATViewer.h"

using namespace qzui_test;

namespace {

std::string ReadAll(const std::wstring& Path) {
  std::string S;
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return "<missing>";
  char Buf[65536];
  DWORD N = 0;
  while (ReadFile(H, Buf, sizeof Buf, &N, nullptr) && N) S.append(Buf, N);
  CloseHandle(H);
  return S;
}

class ViewerTextToolsTest : public TViewerFrameFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qztest::UseRunTreeScintilla());
    MakeFrame(L"Viewer text tools", 900, [this](TFrmViewer& F) {
      F.SetDisplayFactory(vdkSourceView, SourceViewDisplayFactory());
      F.OnFlashCaption = [this] { ++Flashes; };
    });
  }
  TQZATViewer& Text() { return *Frame->TextView(); }
  IViewerSourceText* Source() { return Frame->ShownSourceText(); }
  std::intptr_t Sci(UINT Msg, std::uintptr_t W = 0, std::intptr_t L = 0) { return Source()->Send(Msg, W, L); }
  std::intptr_t SelStartSci() { return Sci(2143); }
  // Opens the bar on Value, as F3 does with the last value.
  void FindWith(const std::wstring& Value) {
    Frame->LastSearchContent = Value;
    Frame->SpTBXpopFindNextClick(nullptr);
    PumpFor(100);
  }
  // Typing in the find box.
  void Type(const std::wstring& Value) {
    Frame->FindBox()->SetText(Value);
    Frame->FindBox()->OnChange(Frame->FindBox());
  }
  int Flashes = 0;
};

}  // namespace

TEST_F(ViewerTextToolsTest, StatusBarFollowsTheCaretInTextAndUnicodeModes) {
  ASSERT_TRUE(Open({File(L"plain.txt", "line one\r\nline two\r\n")}));
  Frame->TBXItModeHexaClick(nullptr);
  Pump();
  ASSERT_TRUE(Frame->StatusBarPanel()->Visible());
  EXPECT_NE(Frame->StatusText(4).find(L"File size: 20 ("), std::wstring::npos);
  Text().SetPosOffset(4);  // before the fourth byte
  Pump();
  EXPECT_NE(Frame->StatusText(2).find(L"Offset: 3 (0x00000003)"), std::wstring::npos) << Frame->StatusText(2);
  Text().SetSelection(0, 6, false);
  Pump();
  EXPECT_NE(Frame->StatusText(3).find(L"Selection length: 6"), std::wstring::npos);
  // Unicode: characters, not bytes.
  Frame->TBXItModeUHexClick(nullptr);
  Frame->TBXItModeUnicodeClick(nullptr);
  Pump();
  Text().SetSelection(0, 6, false);
  Pump();
  EXPECT_NE(Frame->StatusText(3).find(L"Selection length: 3"), std::wstring::npos) << Frame->StatusText(3);
  EXPECT_NE(Frame->CodepageMenu()->Caption().find(L"Codepage type - "), std::wstring::npos);
}

TEST_F(ViewerTextToolsTest, GotoMovesOnlyForValidValues) {
  std::string Data;
  for (int i = 0; i < 100; ++i) Data += "AB";
  ASSERT_TRUE(Open({File(L"wide.bin", Data)}));
  Frame->TBXItModeUnicodeClick(nullptr);
  Pump();
  ASSERT_EQ(Text().Mode(), vmodeUnicode);
  // "1A" hexadecimal: the 26th character, byte 50.
  EXPECT_TRUE(Frame->GotoValue(gmHexOffset, L"1A"));
  EXPECT_EQ(Text().PosOffset(), 51);
  // Not a number, not hexadecimal, out of range: a message each, and the caret stays.
  const std::wstring Bad[][2] = {{L"0", L"12a"}, {L"3", L"XYZ"}, {L"2", L"101"}, {L"2", L"0"}, {L"1", L"150"}};
  for (const auto& B : Bad) {
    Messages.clear();
    EXPECT_FALSE(Frame->GotoValue(std::stoi(B[0]), B[1])) << B[1];
    ASSERT_EQ(Messages.size(), 1u) << B[1];
    EXPECT_NE(Messages[0].find(B[1]), std::wstring::npos) << Messages[0];
    EXPECT_EQ(Text().PosOffset(), 51) << B[1];
  }
  EXPECT_NE(Messages.size(), 0u);
  // Through the dialog: the error keeps it open, the next value closes it.
  std::vector<bool> Answers;
  Frame->OnGotoDialog = [&](int& Mode, std::wstring& T, const std::function<bool(int, const std::wstring&)>& Accept) {
    EXPECT_EQ(T, L"1");
    Answers.push_back(Accept(0, L"12a"));
    Answers.push_back(Accept(2, L"3"));
    (void)Mode;
    return true;
  };
  Frame->SpTBXpopGotoClick(nullptr);
  EXPECT_EQ(Answers, (std::vector<bool>{false, true}));
  EXPECT_EQ(Text().PosOffset(), 5);  // character 3 starts at byte 4
}

// Lines in the text view: a line after the last line break is no line (the caret stays and a
// message says so); the last line of a file without a final break is one.
// The minimap's panel is 151 pixels wide for the 9-point interface font and grows with a larger one.
TEST_F(ViewerTextToolsTest, TheMinimapPanelFollowsTheInterfaceFontSize) {
  const int Saved = GUIFontSize;
  GUIFontSize = 12;
  const bool Opened = Open({File(L"wide.cpp", "int a = 1;\n")});
  GUIFontSize = Saved;
  ASSERT_TRUE(Opened);
  auto* D = dynamic_cast<TSourceViewDisplay*>(Frame->Display(vdkSourceView));
  ASSERT_NE(D, nullptr);
  ASSERT_NE(D->Frame()->DocumentMapPanel()->Parent(), nullptr);
  EXPECT_EQ(D->Frame()->DocumentMapPanel()->Parent()->Width(), MulDiv(151, 12, 9));
}

// The go-to dialog grows with the interface font (laid out for 9 points).
TEST_F(ViewerTextToolsTest, TheGotoDialogFollowsTheInterfaceFontSize) {
  ASSERT_TRUE(Open({File(L"lines.txt", "one\r\ntwo\r\n")}));
  Frame->OnGotoDialog = nullptr;
  auto Measure = [&](int FontSize) {
    const int Saved = GUIFontSize;
    GUIFontSize = FontSize;
    RECT Client{}, Edit{};
    TTimer T(nullptr);
    T.SetInterval(100);
    T.OnTimer = [&](TObject*) {
      HWND W = FindWindowW(nullptr, L"Go to");
      if (!W || !IsWindowVisible(W)) return;
      GetClientRect(W, &Client);
      if (HWND E = FindWindowExW(W, nullptr, L"Edit", nullptr)) GetWindowRect(E, &Edit);
      PostMessageW(W, WM_CLOSE, 0, 0);
    };
    T.Restart();
    Frame->SpTBXpopGotoClick(nullptr);
    T.SetEnabled(false);
    GUIFontSize = Saved;
    return std::pair<int, int>(Client.right, Edit.right - Edit.left);
  };
  const auto Nine = Measure(9), Twelve = Measure(12);
  ASSERT_GT(Nine.first, 0);
  ASSERT_GT(Nine.second, 0);
  EXPECT_NEAR(Twelve.first, Nine.first * 12 / 9, 3);
  EXPECT_NEAR(Twelve.second, Nine.second * 12 / 9, 3);
}

TEST_F(ViewerTextToolsTest, GotoALineAfterTheLastOneSaysSo) {
  struct Row {
    const char* Bytes;
    const wchar_t* Line;
    bool Exists;
  } Rows[] = {{"one line\r\n", L"2", false}, {"one line", L"2", false}, {"one line\r\n", L"1", true},
              {"a\r\nb", L"2", true},        {"a\nb\n", L"3", false},   {"a\nb\n", L"2", true}};
  int Count = 0;
  for (const Row& R : Rows) {
    SCOPED_TRACE(testing::Message() << R.Bytes << " line " << UTF8Encode(R.Line));
    ASSERT_TRUE(Open({File(L"lines" + std::to_wstring(++Count) + L".txt", R.Bytes)}));
    Frame->TBXItModeTextClick(nullptr);
    Pump();
    Text().SetPosOffset(2);
    Messages.clear();
    EXPECT_EQ(Frame->GotoValue(gmLine, R.Line), R.Exists);
    if (R.Exists) {
      EXPECT_TRUE(Messages.empty());
    } else {
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_NE(Messages[0].find(R.Line), std::wstring::npos) << Messages[0];
      EXPECT_EQ(Text().PosOffset(), 2);
    }
  }
}

TEST_F(ViewerTextToolsTest, HexDumpCopyAndSaveSelectionWithMarks) {
  ASSERT_TRUE(Open({File(L"hello.bin", "Hello, world")}));
  Frame->TBXItModeHexaClick(nullptr);
  Pump();
  Text().SetSelection(0, 5, false);
  Frame->UpdateEditMenu();
  EXPECT_TRUE(Frame->MenuItem(L"SpTBXpopCopyHexaView")->Visible());
  EXPECT_TRUE(Frame->MenuItem(L"SpTBXpopSelectAll")->Enabled());
  Frame->SpTBXpopCopyHexaViewClick(nullptr);
  EXPECT_EQ(ClipboardText(), L"00: | 48 65 6C 6C 6F " + std::wstring(33, L' ') + L"| Hello\r\n");
  Frame->SpTBXpopSelectAllClick(nullptr);
  Frame->UpdateEditMenu();
  EXPECT_FALSE(Frame->MenuItem(L"SpTBXpopSelectAll")->Enabled());  // all is selected already

  // Unicode text with its own mark: written once.
  ASSERT_TRUE(Open({File(L"marked.txt", std::string("\xFF\xFE"
                                                    "h\0i\0",
                                                    6))}));
  Frame->TBXItModeUnicodeClick(nullptr);
  Pump();
  if (Source() == nullptr) {
    Text().SetSelection(0, 6, false);
    const std::wstring Out = Dir.File(L"sel.txt");
    ASSERT_TRUE(Frame->SaveSelectionTo(Out));
    EXPECT_EQ(ReadAll(Out), std::string("\xFF\xFE"
                                        "h\0i\0",
                                        6));
  }
}

TEST_F(ViewerTextToolsTest, SavingAsksBeforeReplacingAndKeepsTheFormerFileWhole) {
  const std::wstring Src = File(L"source.txt", "new content");
  ASSERT_TRUE(Open({Src}));
  const std::wstring Target = File(L"target.txt", "old content");
  Answer = tdrNo;
  Messages.clear();
  EXPECT_FALSE(Frame->SaveFileAs(Target));
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_EQ(ReadAll(Target), "old content");
  Answer = tdrYes;
  EXPECT_TRUE(Frame->SaveFileAs(Target));
  EXPECT_EQ(ReadAll(Target), "new content");
  // A name without extension takes the file's.
  EXPECT_TRUE(Frame->SaveFileAs(Dir.File(L"copy")));
  EXPECT_EQ(ReadAll(Dir.File(L"copy.txt")), "new content");
  // A target that cannot be written (a folder holds its name): a message, nothing left behind.
  CreateDirectoryW(Dir.File(L"busy.txt").c_str(), nullptr);
  Messages.clear();
  Answer = tdrYes;
  EXPECT_FALSE(Frame->SaveFileAs(Dir.File(L"busy.txt")));
  EXPECT_FALSE(Messages.empty());
  EXPECT_EQ(GetFileAttributesW(Dir.File(L"busy.txt.qzpart").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ViewerTextToolsTest, CodePagesOfferWhatTheModeReads) {
  ASSERT_TRUE(Open({File(L"cp.bin", "abc\xE9")}));
  Frame->TBXItModeHexaClick(nullptr);
  Pump();
  Frame->SpTBXCodepagePopup();
  TSpTBXSubmenuItem* M = Frame->CodepageMenu();
  EXPECT_FALSE(M->Items(0)->Visible());  // UTF-16 LE
  EXPECT_TRUE(M->Items(2)->Visible());
  const int Utf8 = ATEncodingIndexOf(65001);
  ASSERT_GE(Utf8, 0);
  Frame->SpTBXCodepageChosen(Utf8);
  EXPECT_EQ(Text().TextEncoding(), Utf8);
  // A code page the system cannot convert: a message, the encoding stays.
  int Missing = -1;
  for (int i = 0; i < static_cast<int>(ATEncodings().size()); ++i)
    if (!ATEncodingAvailable(i)) Missing = i;
  if (Missing >= 0) {
    Messages.clear();
    Frame->SpTBXCodepageChosen(Missing);
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Text().TextEncoding(), Utf8);
  }
  Frame->TBXItModeUHexClick(nullptr);
  Pump();
  Frame->SpTBXCodepagePopup();
  EXPECT_TRUE(M->Items(0)->Visible());
  EXPECT_TRUE(M->Items(1)->Visible());
  EXPECT_FALSE(M->Items(2)->Visible());
  Frame->SpTBXCodepageChosen(-2);
  EXPECT_TRUE(Text().BinHex()->UnicodeBigEndian());
}

TEST_F(ViewerTextToolsTest, TextViewSearchWrapsBothWaysWithOptions) {
  ASSERT_TRUE(Open({File(L"words.bin", "alpha Alpha beta alpha gamma alphabet")}));
  Frame->TBXItModeHexaClick(nullptr);
  Pump();
  FindWith(L"alpha");
  ASSERT_TRUE(Frame->SearchBar()->Visible());
  std::vector<std::int64_t> Starts{Text().SelStart()};
  for (int i = 0; i < 4; ++i) {
    Frame->SpTBXpopFindNextClick(nullptr);
    Starts.push_back(Text().SelStart());
  }
  EXPECT_EQ(Starts, (std::vector<std::int64_t>{0, 6, 17, 29, 0}));
  EXPECT_EQ(Flashes, 1);  // the wrap
  Frame->SpTBXpopFindPrevClick(nullptr);
  EXPECT_EQ(Text().SelStart(), 29);  // back over the start: the last match
  EXPECT_EQ(Flashes, 2);
  Frame->SpTBXpopFindPrevClick(nullptr);
  EXPECT_EQ(Text().SelStart(), 17);
  // Match case and whole words restart at the selection and search at once.
  Text().SetSelection(0, 0, false);
  Frame->FindOptionClick(2);
  EXPECT_TRUE(Frame->LastSearchCaseSensitive);
  Frame->FindOptionClick(3);
  std::vector<std::int64_t> Whole{Text().SelStart()};
  for (int i = 0; i < 2; ++i) {
    Frame->SpTBXpopFindNextClick(nullptr);
    Whole.push_back(Text().SelStart());
  }
  EXPECT_EQ(Whole, (std::vector<std::int64_t>{0, 17, 0}));
  // Hexadecimal: "6265" is "be"; "xyz" says it is no hexadecimal expression and finds nothing.
  Frame->FindOptionClick(2);
  Frame->FindOptionClick(3);
  Type(L"6265");
  Frame->FindOptionClick(0);
  EXPECT_EQ(Text().SelStart(), 12);
  Messages.clear();
  Type(L"xyz");
  Frame->SpTBXpopFindNextClick(nullptr);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"xyz is not a valid hexadecimal expression"), std::wstring::npos);
  EXPECT_EQ(Text().SelStart(), 12);
  // Esc closes the bar and keeps the options in the settings.
  Frame->FindBoxKey(false);
  EXPECT_FALSE(Frame->SearchBar()->Visible());
  ASSERT_NE(ViewerIni(), nullptr);
  EXPECT_TRUE(ViewerIni()->ViFindHexa);
  EXPECT_FALSE(ViewerIni()->ViFindCaseSensitive);
}

TEST_F(ViewerTextToolsTest, EscStopsALongTextSearchWithoutWrappingOrClosingTheBar) {
  std::string Data(4 << 20, 'a');
  for (std::size_t i = 79; i < Data.size(); i += 80) Data[i] = '\n';
  const std::int64_t Last = static_cast<std::int64_t>(Data.size()) - 30;
  Data.replace(0, 1, "\n");  // no word at the caret: the bar's value is searched
  Data.replace(10, 6, "needle");
  Data.replace(static_cast<std::size_t>(Last), 6, "needle");
  ASSERT_TRUE(Open({File(L"long.txt", Data)}));
  FindWith(L"needle");
  ASSERT_EQ(Text().SelStart(), 10);
  // The next step runs on its own thread and is held until Esc, pressed in the find box, stops it.
  TQZATBinHex* Bin = Text().QZBinHex();
  Bin->SearchThreadBytes = 0;
  std::atomic<int> Blocks{0};
  const HWND Box = Frame->FindBox()->Handle();
  Bin->OnSearchBlock = [&](std::int64_t) {
    if (Blocks++ != 0) return;
    PostMessageW(Box, WM_KEYDOWN, VK_ESCAPE, 0);
    for (int i = 0; i < 2000 && !Bin->SearchStopAsked(); ++i) Sleep(10);
  };
  Flashes = 0;
  Frame->SpTBXpopFindNextClick(nullptr);
  EXPECT_TRUE(Bin->SearchCancelled());
  EXPECT_EQ(Text().SelStart(), 10);  // no wrap to the first match
  EXPECT_EQ(Flashes, 0);
  EXPECT_TRUE(Frame->SearchBar()->Visible());
  Bin->OnSearchBlock = nullptr;
  Frame->SpTBXpopFindNextClick(nullptr);
  EXPECT_EQ(Text().SelStart(), Last);
  EXPECT_EQ(Flashes, 0);
}

// The pixels of a toolbar button that differ from its background (its top-left corner), row by
// row across the button's box: what the user sees drawn on it.
std::vector<std::vector<bool>> ButtonInk(TSpTBXToolbar* Bar, TTBCustomItem* Item) {
  const RECT R = Bar->ItemRect(Item);
  const int W = R.right - R.left, H = R.bottom - R.top;
  std::vector<std::vector<bool>> Rows;
  if (W <= 2 || H <= 2) return Rows;
  const std::vector<DWORD> Px = WindowPixels(Bar->Handle(), false, &R);
  if (Px.size() < static_cast<size_t>(W * H)) return Rows;
  const DWORD Bg = Px[static_cast<size_t>(W + 1)];
  auto Far = [Bg](DWORD P) {
    int D = 0;
    for (int Shift = 0; Shift < 24; Shift += 8) D += std::abs(int((P >> Shift) & 0xFF) - int((Bg >> Shift) & 0xFF));
    return D > 150;
  };
  for (int Y = 0; Y < H; ++Y) {
    std::vector<bool> Row(static_cast<size_t>(W));
    bool Any = false;
    for (int X = 0; X < W; ++X) Any |= (Row[static_cast<size_t>(X)] = Far(Px[static_cast<size_t>(Y * W + X)]));
    if (Any) Rows.push_back(std::move(Row));
  }
  return Rows;
}

int InkCount(const std::vector<bool>& Row) { return static_cast<int>(std::count(Row.begin(), Row.end(), true)); }

// The search bar as a user meets it: the find box shows whole inside the bar and takes what is
// typed (Enter finds it), the arrows point up and down and the close button is a cross, drawn,
// not characters the toolbar's face may not have.
TEST_F(ViewerTextToolsTest, TheBarShowsItsFindBoxAndDrawnButtons) {
  ASSERT_TRUE(Open({File(L"words.txt", "alpha beta\r\ngamma beta alpha\r\n")}));
  FindWith(L"beta");
  ASSERT_TRUE(Frame->SearchBar()->Visible());
  COMBOBOXINFO CI{};
  CI.cbSize = sizeof CI;
  ASSERT_TRUE(GetComboBoxInfo(Frame->FindBox()->Handle(), &CI));
  RECT Bar{}, Box{};
  GetWindowRect(Frame->SearchBar()->Handle(), &Bar);
  GetWindowRect(CI.hwndItem, &Box);
  EXPECT_GE(Box.top, Bar.top);
  EXPECT_LE(Box.bottom, Bar.bottom);
  EXPECT_GT(Box.bottom - Box.top, 8);
  EXPECT_GT(Box.right - Box.left, 100);
  const POINT Mid{(Box.left + Box.right) / 2, (Box.top + Box.bottom) / 2};
  EXPECT_EQ(WindowFromPoint(Mid), CI.hwndItem) << "the find box is covered";
  if (const char* Out = std::getenv("QZ_VIEWER_SHOTS"))
    SaveScreenshot(Form->Handle(), qztest::UnixToWinePath(Out) + L"\\viewer_search_bar.png");

  // Typed into the box, Enter finds it.
  Click(Frame->FindBox());
  Pump();
  SendMessageW(CI.hwndItem, EM_SETSEL, 0, -1);
  TypeText(L"gamma");
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(Text().SelStart(), 12);
  EXPECT_EQ(Text().SelLength(), 5);

  auto* Tb = dynamic_cast<TSpTBXToolbar*>(Frame->FindComponent(L"SpTBXTbSearch"));
  ASSERT_NE(Tb, nullptr);
  MoveMouse(POINT{0, 0});  // no button hot
  Pump();
  auto Item = [this](const wchar_t* Name) { return dynamic_cast<TTBCustomItem*>(Frame->FindComponent(Name)); };
  const auto Up = ButtonInk(Tb, Item(L"btnFindPrev"));
  const auto Down = ButtonInk(Tb, Item(L"btnFindNext"));
  const auto Cross = ButtonInk(Tb, Item(L"btnFindDone"));
  ASSERT_GE(Up.size(), 3u);
  ASSERT_GE(Down.size(), 3u);
  ASSERT_GE(Cross.size(), 5u);
  // An arrow up widens downwards, an arrow down narrows (an empty square is as wide at its top as
  // at its bottom).
  EXPECT_LT(InkCount(Up.front()), InkCount(Up.back()));
  EXPECT_GT(InkCount(Down.front()), InkCount(Down.back()));
  // A cross: narrow strokes at its top, and its two strokes meet in its middle.
  EXPECT_LE(InkCount(Cross.front()), 4);
  const auto& Middle = Cross[Cross.size() / 2];
  int First = -1, Last = -1;
  for (size_t X = 0; X < Middle.size(); ++X)
    if (Middle[X]) {
      if (First < 0) First = static_cast<int>(X);
      Last = static_cast<int>(X);
    }
  EXPECT_LE(Last - First, 3) << "the middle row of the close button is not where two strokes cross";
}

// The source view lays code in columns as the text view does: a face the system lacks gives way to
// a fixed-pitch one there too.
TEST_F(ViewerTextToolsTest, TheSourceViewDrawsInAFixedPitchFace) {
  ASSERT_NE(ViewerIni(), nullptr);
  ViewerIni()->ViANSIFontName = L"No Such Mono Face";
  ASSERT_TRUE(Open({File(L"miwi.cpp", "// MIWI il\nint PERMITTED = 0;\n")}));
  ASSERT_NE(Source(), nullptr);
  std::string Face(static_cast<size_t>(Sci(2486, 32)), '\0');  // SCI_STYLEGETFONT of STYLE_DEFAULT
  Sci(2486, 32, reinterpret_cast<std::intptr_t>(Face.data()));
  Face.resize(std::strlen(Face.c_str()));
  EXPECT_TRUE(IsFixedPitchFace(std::wstring(Face.begin(), Face.end()))) << Face;
  if (const char* Out = std::getenv("QZ_VIEWER_SHOTS"))
    SaveScreenshot(Form->Handle(), qztest::UnixToWinePath(Out) + L"\\source_view_face.png");
}

TEST_F(ViewerTextToolsTest, SourceViewKeepsThePlaceAcrossModesTakesTheFocusAndShowsTheTextMenu) {
  std::string Code;
  for (int i = 0; i < 400; ++i) Code += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  Frame->ForceFocusInTextMode = true;
  ASSERT_TRUE(Open({File(L"place.cpp", Code)}));
  ASSERT_NE(Source(), nullptr);
  PumpFor(100);
  EXPECT_EQ(GetFocus(), Source()->EditorWindow());
  // A selection far down, then the hexadecimal mode and back: the source view opens there again.
  Sci(2160, 3000, 3012);
  Sci(2169);
  PumpFor(100);
  Frame->TBXItModeHexaClick(nullptr);
  PumpFor(100);
  EXPECT_EQ(Text().SelStart(), 3000);
  EXPECT_EQ(Text().SelLength(), 12);
  Frame->TBXItModeTextClick(nullptr);
  PumpFor(100);
  ASSERT_NE(Source(), nullptr);
  EXPECT_EQ(Sci(2143), 3000);
  EXPECT_EQ(Sci(2145), 3012);
  EXPECT_EQ(GetFocus(), Source()->EditorWindow());
  // A right click in the editor opens the frame's text menu (owner-drawn), not the editor's own
  // (its items are plain strings: "Undo", "Cut" ...).
  auto* Menu = dynamic_cast<TPopupMenu*>(Frame->FindComponent(L"SpTBXPopupMenuTexts"));
  ASSERT_NE(Menu, nullptr);
  int Shown = 0;
  std::wstring Strings;
  TTimer T(nullptr);
  T.SetInterval(200);
  T.OnTimer = [&](TObject*) {
    HWND W = FindWindowW(L"#32768", nullptr);
    if (!W || !IsWindowVisible(W) || Shown) return;
    auto M = reinterpret_cast<HMENU>(SendMessageW(W, MN_GETHMENU, 0, 0));
    Shown = GetMenuItemCount(M);
    for (int I = 0; I < Shown; ++I) {
      wchar_t Buf[128] = {};
      GetMenuStringW(M, static_cast<UINT>(I), Buf, 128, MF_BYPOSITION);
      Strings += Buf;
    }
    EndMenu();
  };
  T.Restart();
  RECT R{};
  GetWindowRect(Source()->EditorWindow(), &R);
  SendMessageW(Source()->EditorWindow(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Source()->EditorWindow()),
               MAKELPARAM(R.left + 40, R.top + 40));
  T.SetEnabled(false);
  EXPECT_GT(Shown, 0);
  EXPECT_EQ(Strings.find(L"Undo"), std::wstring::npos);
  auto* Editor = dynamic_cast<TWinControl*>(Menu->PopupComponent());
  ASSERT_NE(Editor, nullptr);
  EXPECT_EQ(Editor->Handle(), Source()->EditorWindow());
}

TEST_F(ViewerTextToolsTest, SourceViewToolsSearchHighlightAndExport) {
  const std::string Code = "int alpha = 1;\nint alphabet = 2;\nint beta = alpha;\n";
  ASSERT_TRUE(Open({File(L"code.cpp", Code)}));
  ASSERT_NE(Source(), nullptr);
  Pump();
  EXPECT_EQ(Frame->LexersMenu()->Caption(), L"Lexer - C++");
  EXPECT_NE(Frame->CodePageLabel()->Caption().find(L"ANSI"), std::wstring::npos);
  EXPECT_TRUE(Frame->StatusBarPanel()->Visible());
  EXPECT_NE(Frame->StatusText(0).find(L"Row: 1"), std::wstring::npos);
  // Go to line 2: the caret on its first character.
  EXPECT_TRUE(Frame->GotoValue(gmLine, L"2"));
  EXPECT_EQ(Sci(2008), 15);
  Messages.clear();
  EXPECT_FALSE(Frame->GotoValue(gmLine, L"99"));
  EXPECT_EQ(Sci(2008), 15);
  EXPECT_EQ(Messages.size(), 1u);

  Sci(2160, 6, 6);  // the caret in the word looked for
  Frame->LastSearchHighlightAll = true;
  FindWith(L"alpha");
  std::vector<std::intptr_t> Starts{SelStartSci()};
  for (int i = 0; i < 3; ++i) {
    Frame->SpTBXpopFindNextClick(nullptr);
    Starts.push_back(SelStartSci());
  }
  EXPECT_EQ(Starts, (std::vector<std::intptr_t>{4, 19, 44, 4}));
  EXPECT_EQ(Flashes, 1);
  // Every match carries the highlight indicator (0), text between them none.
  EXPECT_EQ(Sci(2506, 19) & 1, 1);
  EXPECT_EQ(Sci(2506, 44) & 1, 1);
  EXPECT_EQ(Sci(2506, 10) & 1, 0);
  Frame->SpTBXpopFindPrevClick(nullptr);
  EXPECT_EQ(SelStartSci(), 44);
  // Whole words: "alphabet" no longer matches.
  Frame->FindOptionClick(3);
  std::vector<std::intptr_t> Whole{SelStartSci()};
  Frame->SpTBXpopFindNextClick(nullptr);
  Whole.push_back(SelStartSci());
  EXPECT_EQ(Whole, (std::vector<std::intptr_t>{4, 44}));
  Frame->FindOptionClick(3);
  Frame->btnFindDoneClick(nullptr);
  EXPECT_EQ(Sci(2506, 19) & 1, 0);  // the highlight goes with the bar

  // Save selection: the selected bytes; the HTML export: a page with the text.
  Sci(2160, 4, 9);
  const std::wstring Sel = Dir.File(L"sel.cpp");
  ASSERT_TRUE(Frame->SaveSelectionTo(Sel));
  EXPECT_EQ(ReadAll(Sel), "alpha");
  const std::wstring Html = Dir.File(L"code.cpp.html");
  ASSERT_TRUE(Frame->ExportHTMLTo(Html));
  const std::string Page = ReadAll(Html);
  EXPECT_NE(Page.find("<title>code.cpp</title>"), std::string::npos);
  EXPECT_NE(Page.find("alphabet"), std::string::npos);
  EXPECT_NE(Page.find("<span class="), std::string::npos);

  // No highlighting: the plain text view; a language chosen: the source view again.
  Frame->ForceLexer(L"null");
  Pump();
  EXPECT_EQ(Source(), nullptr);
  EXPECT_TRUE(Text().Visible());
  Frame->ForceLexer(L"C++");
  Pump();
  ASSERT_NE(Source(), nullptr);
}

// A generated C++ file just past 100,000,000 bytes, the phrase after that position: the source
// view loads all of it and finds the phrase, highlighted; the text view finds it in the same file.
// The file is removed at the end.
TEST_F(ViewerTextToolsTest, MatchPastPosition100MillionInBothViews) {
  const std::wstring Path = Dir.File(L"big.cpp");
  struct TRemove {
    std::wstring P;
    ~TRemove() { DeleteFileW(P.c_str()); }
  } Remove{Path};
  {
    HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    std::string Block;
    while (Block.size() < (1u << 20)) Block += "// filler line of the big file\nint filler_value = 42;\n";
    Block.resize(1u << 20);
    Block.back() = '\n';
    DWORD N = 0;
    std::int64_t Written = 0;
    while (Written < 100000000) {
      const DWORD Chunk = static_cast<DWORD>(std::min<std::int64_t>(Block.size(), 100000000 - Written));
      ASSERT_TRUE(WriteFile(H, Block.data(), Chunk, &N, nullptr));
      Written += N;
    }
    const std::string Tail = "\nint needle_found = 1;\n";
    WriteFile(H, Tail.data(), static_cast<DWORD>(Tail.size()), &N, nullptr);
    CloseHandle(H);
  }
  constexpr std::intptr_t Match = 100000005;
  auto* L = new TStringList();
  L->Add(Path);
  ASSERT_TRUE(Frame->OpenFileList(L, false, true));
  ASSERT_NE(Source(), nullptr);
  EXPECT_EQ(Sci(scimsg::GetLength), 100000023);
  // At once after the open, before the editor has styled the document in the background.
  Sci(scimsg::SetSel, 0, 0);  // the caret on no word: the search takes the value given
  Frame->LastSearchHighlightAll = true;
  Frame->LastSearchContent = L"needle_found";
  Frame->SpTBXpopFindNextClick(nullptr);
  EXPECT_EQ(SelStartSci(), Match);
  EXPECT_EQ(Sci(scimsg::GetSelectionEnd), Match + 12);
  EXPECT_EQ(Sci(2506, Match) & 1, 1);  // highlighted
  EXPECT_EQ(Sci(2506, Match - 10) & 1, 0);
  EXPECT_EQ(Flashes, 0);
  // The only match: the next step wraps to it again.
  Frame->SpTBXpopFindNextClick(nullptr);
  EXPECT_EQ(SelStartSci(), Match);
  EXPECT_EQ(Flashes, 1);
  Frame->btnFindDoneClick(nullptr);
  EXPECT_EQ(Sci(2506, Match) & 1, 0);

  Frame->LastSearchHighlightAll = false;
  Frame->TBXItModeHexaClick(nullptr);
  Pump();
  ASSERT_EQ(Source(), nullptr);
  Text().SetPosOffset(1);
  Text().SetSelection(0, 0, false);
  Frame->SpTBXpopFindNextClick(nullptr);
  EXPECT_EQ(Text().SelStart(), Match);
  Frame->btnFindDoneClick(nullptr);
  Frame->Clear();
}
