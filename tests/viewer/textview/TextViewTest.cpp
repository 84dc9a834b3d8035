// The viewer's text view in a real window: files opened in each mode (pictures saved when
// QZ_TEXTVIEW_SHOTS names a folder by its Unix path), the caret moved by the keys and the mouse,
// selections copied, a table of searches found (across the view's read window and in UTF-16),
// and files that cannot be read, shrink or grow while shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATEncodings.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/textview/QZATViewer.h"

using namespace qzui_test;

namespace {

std::string Utf16LE(const std::wstring& S) {
  std::string R;
  for (wchar_t C : S) R += static_cast<char>(C & 0xFF), R += static_cast<char>(static_cast<unsigned>(C) >> 8);
  return R;
}

// Whether the client area shows something besides its background (text was drawn).
bool ShowsText(HWND Wnd) {
  const auto Px = WindowPixels(Wnd);
  if (Px.empty()) return false;
  for (DWORD P : Px)
    if (P != Px[0]) return true;
  return false;
}

class TextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.ShowHint = false;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption(L"Text view");
    Form->SetBounds(40, 40, 200, 200);
    Form->SetClientSize(640, 400);
    View = new TQZATViewer(Form.get());
    View->SetParent(Form.get());
    View->SetAlign(alClient);
    View->ModeDetect = false;
    ASSERT_TRUE(ShowAndWait(*Form));
  }
  void TearDown() override {
    Form.reset();
    Pump(10);
  }
  TQZATBinHex* Bin() { return View->QZBinHex(); }
  void Open(const std::wstring& Name, const std::string& Data, TATViewerMode Mode = vmodeText) {
    const std::wstring Path = Dir.File(Name);
    qztest::WriteShared(Path, Data);
    // As the viewer does: text first, then the mode (Unicode set again on the open file is U-Hex).
    View->SetMode(vmodeText);
    View->SetMode(Mode);
    ASSERT_TRUE(View->Open(Path));
    Bin()->SetFocus();
    Pump();
  }
  void Key(WORD K, TShiftState S = 0) {
    PressKey(K, S);
    Pump();
  }
  std::int64_t Caret() { return Bin()->CaretTextPosition(); }
  // A click at the client point of a position's cell (its left half).
  POINT ScreenOfPos(std::int64_t Pos) {
    const POINT P = Bin()->PosToClient(Pos);
    return Bin()->ClientToScreen(POINT{P.x + 2, P.y + Bin()->LineHeight() / 2});
  }
  void Shot(const std::wstring& Name) {
    const char* Out = std::getenv("QZ_TEXTVIEW_SHOTS");
    if (!Out) return;
    EXPECT_TRUE(SaveScreenshot(Form->Handle(), qztest::UnixToWinePath(Out) + L"\\" + Name + L".png"));
  }

  std::unique_ptr<TForm> Form;
  TQZATViewer* View = nullptr;
  TScratchDir Dir;
};

// Bad input of every kind in one file: UTF-8 and an invalid byte, NUL and control bytes, a tab,
// the three line breaks and a line longer than the longest shown.
std::string MixedFile() {
  std::string S = "plain ASCII line\r\n";
  S += UTF8Encode(L"UTF-8: Grüße, Ελληνικά, Кириллица") + "\n";
  S += std::string("invalid byte \xFF here, NUL \0 and \x01\x02 controls\n", 43);
  S += "tab\there\rlone CR above\n";
  S += "long line: " + std::string(3000, 'x') + "\n";
  for (int i = 1; i <= 40; ++i) S += "line " + std::to_string(i) + " of the filler\n";
  return S;
}

}  // namespace

TEST_F(TextViewTest, OpensFilesInEachModeAndShowsWhatIsThere) {
  const std::string Mixed = MixedFile();
  std::string Utf16 = "\xFF\xFE" + Utf16LE(L"UTF-16 text: Grüße, 日本語, Ελληνικά\r\nsecond line\r\n");
  Utf16 += "\x41";  // an odd last byte
  std::string AllBytes;
  for (int i = 0; i < 512; ++i) AllBytes += static_cast<char>(i & 0xFF);
  struct {
    const wchar_t* Shot;
    const wchar_t* File;
    const std::string* Data;
    TATViewerMode Mode;
    int Encoding;  // -1: as it is
    bool UHex;
  } Cases[] = {
      {L"text_ansi", L"mixed_encodings.txt", &Mixed, vmodeText, -1, false},
      {L"text_utf8", L"mixed_encodings.txt", &Mixed, vmodeText, ATEncodingIndexOf(65001), false},
      {L"binary", L"all_bytes.bin", &AllBytes, vmodeBinary, -1, false},
      {L"hex", L"all_bytes.bin", &AllBytes, vmodeHex, -1, false},
      {L"unicode", L"utf16le_odd_length.txt", &Utf16, vmodeUnicode, -1, false},
      {L"unicode_hex", L"utf16le_odd_length.txt", &Utf16, vmodeUnicode, -1, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Shot, C.Shot + wcslen(C.Shot)));
    View->SetTextEncoding(0);
    Open(C.File, *C.Data, C.Mode);
    if (C.Encoding >= 0) View->SetTextEncoding(C.Encoding);
    if (C.UHex) View->SetMode(vmodeUnicode);  // again on the open file: Unicode hexadecimal
    Pump();
    EXPECT_EQ(View->ModeUnicodeHex(), C.UHex);
    EXPECT_TRUE(ShowsText(Bin()->Handle()));
    Shot(C.Shot);
  }
  // U-Hex shows the mark; the Unicode view skips it, and the odd last byte is a character of its
  // own at the end.
  EXPECT_EQ(Bin()->DataStart(), 0);
  View->SetMode(vmodeText);  // back from U-Hex
  View->SetMode(vmodeUnicode);
  EXPECT_FALSE(View->ModeUnicodeHex());
  EXPECT_EQ(Bin()->DataStart(), 2);
  Key(VK_END, ssCtrl);
  EXPECT_EQ(Caret(), static_cast<std::int64_t>(Utf16.size()));
}

// Every character is laid in a cell the width of "0": whatever face is asked for (one the system
// lacks, a proportional one, the ANSI or the OEM character set), the view draws in a face whose
// narrow and wide letters are as wide as "0", so "PERMITTED" and "MIWI il" keep every letter.
TEST_F(TextViewTest, TheGridDrawsInAFixedPitchFaceWhateverIsAsked) {
  struct {
    const wchar_t* Face;
    int Charset;
  } Cases[] = {{L"Courier New", DEFAULT_CHARSET},
               {L"No Such Mono Face", DEFAULT_CHARSET},
               {L"Arial", DEFAULT_CHARSET},
               {L"Tahoma", DEFAULT_CHARSET},
               {L"Courier New", OEM_CHARSET}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Face, C.Face + wcslen(C.Face)) + " charset " + std::to_string(C.Charset));
    Bin()->Font().SetCharset(C.Charset);
    Bin()->Font().SetName(C.Face);
    Open(L"miwi.txt", "MIWI il\r\nPERMITTED\r\nWWWW iiii 0000\r\n");
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Bin()->Font().Handle());
    SIZE Zero{}, Narrow{}, Wide{};
    GetTextExtentPoint32W(DC, L"0", 1, &Zero);
    GetTextExtentPoint32W(DC, L"i", 1, &Narrow);
    GetTextExtentPoint32W(DC, L"W", 1, &Wide);
    wchar_t Face[LF_FACESIZE] = {};
    GetTextFaceW(DC, LF_FACESIZE, Face);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    EXPECT_EQ(Narrow.cx, Zero.cx) << "face drawn: " << testing::PrintToString(std::wstring(Face));
    EXPECT_EQ(Wide.cx, Zero.cx) << "face drawn: " << testing::PrintToString(std::wstring(Face));
    EXPECT_EQ(Bin()->DigitWidth(), Zero.cx);
    if (C.Charset == DEFAULT_CHARSET && wcscmp(C.Face, L"Courier New") == 0) Shot(L"text_miwi");
  }
}

TEST_F(TextViewTest, KeysMoveTheCaretByTheTable) {
  Open(L"lines.txt", "abcdef\r\nab\nabcdef\rxyz one two\n");
  // Down and Up keep the wished column; a short line takes the caret to its end.
  Key(VK_RIGHT), Key(VK_RIGHT), Key(VK_RIGHT), Key(VK_RIGHT), Key(VK_RIGHT);
  EXPECT_EQ(Caret(), 5);
  Key(VK_DOWN);
  EXPECT_EQ(Caret(), 10);  // end of "ab"
  EXPECT_EQ(Bin()->CaretRowNumber(), 2);
  EXPECT_EQ(Bin()->CaretColumnNumber(), 3);
  Key(VK_DOWN);
  EXPECT_EQ(Caret(), 16);  // column 6 of the third line
  Key(VK_UP), Key(VK_UP);
  EXPECT_EQ(Caret(), 5);
  // Right at the end of a line would go to the next screen row: the caret stays.
  Key(VK_END);
  EXPECT_EQ(Caret(), 6);
  Key(VK_RIGHT);
  EXPECT_EQ(Caret(), 6);
  // Home, then Shift+End selects the line; Shift+Left shortens the selection from its end.
  Key(VK_HOME);
  EXPECT_EQ(Caret(), 0);
  Key(VK_END, ssShift);
  EXPECT_EQ(Bin()->SelStart(), 0);
  EXPECT_EQ(Bin()->SelLength(), 6);
  Key(VK_LEFT, ssShift);
  EXPECT_EQ(Bin()->SelLength(), 5);
  // A move without Shift clears the selection.
  Key(VK_LEFT);
  EXPECT_EQ(Bin()->SelLength(), 0);
  // Ctrl+Right and Ctrl+Left by words on "xyz one two".
  Key(VK_DOWN), Key(VK_DOWN), Key(VK_DOWN), Key(VK_HOME);
  EXPECT_EQ(Caret(), 18);
  Key(VK_RIGHT, ssCtrl);
  EXPECT_EQ(Caret(), 21);  // after "xyz"
  Key(VK_RIGHT, ssCtrl);
  EXPECT_EQ(Caret(), 22);  // on the blank: one further
  Key(VK_RIGHT, ssCtrl);
  EXPECT_EQ(Caret(), 25);
  Key(VK_LEFT, ssCtrl);
  EXPECT_EQ(Caret(), 22);
  Key(VK_LEFT, ssCtrl);
  EXPECT_EQ(Caret(), 21);
  // Left at the start of a line would go to the row above: the caret stays.
  Key(VK_HOME);
  Key(VK_LEFT);
  EXPECT_EQ(Caret(), 18);
  // Ctrl+End and Ctrl+Home; the offset is the caret + 1.
  Key(VK_END, ssCtrl);
  EXPECT_EQ(View->PosOffset(), View->FileSize() + 1);
  Key(VK_HOME, ssCtrl);
  EXPECT_EQ(View->PosOffset(), 1);
}

TEST_F(TextViewTest, PagesScrollingAndTheCaretOutOfView) {
  std::string S;
  for (int i = 0; i < 300; ++i) S += "row " + std::to_string(i) + "\n";
  Open(L"rows.txt", S);
  const int Rows = Bin()->ClientHeight() / Bin()->LineHeight();
  Key(VK_NEXT);  // the page scrolls; the caret keeps its screen row
  EXPECT_EQ(Bin()->CaretRowNumber(), Rows);
  EXPECT_EQ(Bin()->CaretPosition().y, 0);
  Key(VK_PRIOR);
  EXPECT_EQ(Bin()->CaretRowNumber(), 1);
  Key(VK_DOWN, ssCtrl);  // the view scrolls a row and the caret stays on its screen row
  EXPECT_EQ(Bin()->CaretRowNumber(), 2);
  EXPECT_EQ(Bin()->PosLine(), 2);
  Key(VK_HOME, ssCtrl);
  // Wheel the caret off screen: it hides; the next arrow key scrolls back to it first.
  Wheel(Bin(), -WHEEL_DELTA * 10);
  PumpUntil([&] { return Bin()->CaretVerticallyOutOfView(); }, 5000);
  EXPECT_TRUE(Bin()->CaretVerticallyOutOfView());
  EXPECT_FALSE(Bin()->PosVisible(0));
  Key(VK_DOWN);
  EXPECT_FALSE(Bin()->CaretVerticallyOutOfView());
  EXPECT_EQ(Bin()->CaretRowNumber(), 2);
  EXPECT_TRUE(Bin()->PosVisible(Caret()));
  // Down at the bottom row scrolls the view.
  for (int i = 0; i < Rows + 3; ++i) Key(VK_DOWN);
  EXPECT_EQ(Bin()->CaretRowNumber(), Rows + 5);
  EXPECT_TRUE(Bin()->PosVisible(Caret()));
  EXPECT_GT(Bin()->PosOffset(), 0);
}

TEST_F(TextViewTest, RightAtTheLastVisibleColumnScrollsTheView) {
  Open(L"long_line.txt", "0123456789" + std::string(300, 'y') + "\nshort\n");
  const int W = Bin()->ClientWidth();
  int Guard = 0;
  while (Bin()->CaretPosition().x < W - Bin()->DigitWidth() && Guard++ < 400) Key(VK_RIGHT);
  const std::int64_t Before = Caret();
  ASSERT_EQ(Bin()->ScrollX(), 0);
  Key(VK_RIGHT);
  EXPECT_GT(Bin()->ScrollX(), 0);
  EXPECT_EQ(Caret(), Before + 1);
  EXPECT_LE(Bin()->CaretPosition().x, W);
  Key(VK_HOME);  // back to the start: the view scrolls back left
  EXPECT_EQ(Bin()->ScrollX(), 0);
  EXPECT_EQ(Bin()->CaretPosition().x, Bin()->PosToClient(0).x);
}

TEST_F(TextViewTest, FixedWidthModesMoveByCharactersAndRows) {
  std::string Bytes;
  for (int i = 0; i < 100; ++i) Bytes += static_cast<char>('A' + i % 26);
  Open(L"bytes.bin", Bytes, vmodeHex);
  Key(VK_RIGHT);
  EXPECT_EQ(Caret(), 1);
  Key(VK_DOWN);
  EXPECT_EQ(Caret(), 17);
  EXPECT_EQ(Bin()->CaretRowNumber(), 2);
  Key(VK_END);
  EXPECT_EQ(Caret(), 31);  // the last byte of the row
  Key(VK_HOME, ssShift);
  EXPECT_EQ(Bin()->SelStart(), 16);
  EXPECT_EQ(Bin()->SelLength(), 15);
  View->CopyToClipboard(true);
  EXPECT_EQ(ClipboardText().substr(0, 8), L"51 52 53");  // Q R S
  // Unicode: a character is two bytes.
  Open(L"utf16.txt", "\xFF\xFE" + Utf16LE(L"ab日本\r\nxy"), vmodeUnicode);
  EXPECT_EQ(Caret(), 2);  // after the mark
  Key(VK_RIGHT), Key(VK_RIGHT);
  EXPECT_EQ(Caret(), 6);
  Key(VK_RIGHT, ssShift), Key(VK_RIGHT, ssShift);
  View->CopyToClipboard();
  EXPECT_EQ(ClipboardText(), L"日本");
  EXPECT_EQ(View->TextSelTextW(), L"日本");
}

TEST_F(TextViewTest, PositionsSetAndReadThroughTheCaret) {
  std::string S;
  for (int i = 0; i < 200; ++i) S += "line " + std::to_string(i + 1) + "\n";
  Open(L"positions.txt", S);
  View->SetPosOffset(1);
  EXPECT_EQ(Caret(), 0);
  EXPECT_EQ(View->PosOffset(), 1);
  View->SetPosOffset(View->FileSize());
  EXPECT_EQ(Caret(), View->FileSize());
  EXPECT_EQ(View->PosOffset(), View->FileSize() + 1);
  EXPECT_TRUE(Bin()->PosVisible(Caret()));
  View->SetPosPercent(150);
  EXPECT_EQ(Caret(), View->FileSize());
  View->SetPosPercent(-5);
  EXPECT_EQ(Caret(), 0);
  View->SetPosLine(100);
  EXPECT_EQ(Bin()->CaretRowNumber(), 100);
  EXPECT_EQ(Bin()->CaretColumnNumber(), 1);
  EXPECT_TRUE(Bin()->PosVisible(Caret()));
}

TEST_F(TextViewTest, MouseClicksDragsAndDoubleAndTripleClicks) {
  Open(L"mouse.txt", "first line here\nsecond words line\nthird\n");
  ClickAt(ScreenOfPos(6));
  PumpFor(GetDoubleClickTime() + 50);
  EXPECT_EQ(Caret(), 6);
  // A drag selects from the press to the pointer, the caret follows.
  Drag(ScreenOfPos(16), ScreenOfPos(22));
  Pump();
  EXPECT_EQ(Bin()->SelStart(), 16);
  EXPECT_EQ(Bin()->SelLength(), 6);
  EXPECT_EQ(Caret(), 22);
  View->CopyToClipboard();
  EXPECT_EQ(ClipboardText(), L"second");
  PumpFor(GetDoubleClickTime() + 50);
  // A double click selects the word and puts the caret at its end; a third click the line.
  const POINT W = ScreenOfPos(24);  // in "words"
  ClickAt(W);
  ClickAt(W);
  Pump();
  EXPECT_EQ(Bin()->SelStart(), 23);
  EXPECT_EQ(Bin()->SelLength(), 5);
  EXPECT_EQ(Caret(), 28);
  ClickAt(W);
  Pump();
  EXPECT_EQ(Bin()->SelStart(), 16);
  EXPECT_EQ(Bin()->SelLength(), 17);
  EXPECT_EQ(Caret(), 33);  // the end of the selection the view made
  Bin()->SelectLine();
  EXPECT_EQ(Bin()->SelStart(), 16);
  Bin()->SelectAll();
  EXPECT_EQ(Bin()->SelLength(), View->FileSize());
}

TEST_F(TextViewTest, FindsEveryMatchOfATableOfSearches) {
  // 2 MiB and a little: matches at the start, across the first 1 MiB block the search reads (and
  // the view's read window), in the middle and near the end.
  const std::int64_t Size = (2 << 20) + 777;
  std::string Big(static_cast<std::size_t>(Size), '.');
  for (std::size_t i = 63; i < Big.size(); i += 64) Big[i] = '\n';
  auto Put = [&](std::int64_t At, const std::string& T) { Big.replace(static_cast<std::size_t>(At), T.size(), T); };
  const std::int64_t Across = (1 << 20) - 3;
  Put(10, " Needle ");
  Put(Across, "needle");
  Put(1500000, " NEEDLEs ");
  Put(Size - 40, " needle.");
  std::string Wide = "\xFF\xFE" + Utf16LE(L"Straße und STRASSE, straße;\r\n");
  Wide += std::string((1 << 20) - Wide.size() - 4, '\0');  // units of NUL up to the window
  Wide += Utf16LE(L"xSTRAßE straßex");                     // straddles the 1 MiB window at an even offset
  const std::int64_t WideAcross = (1 << 20) - 4 + 2;
  struct {
    const char* Name;
    const std::wstring File;
    const std::string* Data;
    TATViewerMode Mode;
    std::wstring Phrase;
    TATStreamSearchOptions Options;
    std::vector<std::int64_t> Starts;
  } Cases[] = {
      {"case folded", L"big.txt", &Big, vmodeText, L"needle", 0, {11, Across, 1500001 + 0, Size - 39}},
      {"match case", L"big.txt", &Big, vmodeText, L"needle", asoCaseSens, {Across, Size - 39}},
      {"whole words", L"big.txt", &Big, vmodeText, L"needle", asoWholeWords, {11, Across, Size - 39}},
      {"hex mode, case folded", L"big.txt", &Big, vmodeHex, L"NEEDLE", 0, {11, Across, 1500001, Size - 39}},
      {"utf-16", L"wide.txt", &Wide, vmodeUnicode, L"STRAßE", 0, {2, 42, WideAcross, WideAcross + 14}},
  };
  // Each search as a step on the window's thread and again on a thread of its own.
  for (const std::int64_t ThreadFrom : {std::int64_t(16) << 20, std::int64_t(0)})
    for (auto& C : Cases) {
      SCOPED_TRACE(C.Name);
      SCOPED_TRACE(ThreadFrom ? "on the window's thread" : "on a thread of its own");
      Open(C.File, *C.Data, C.Mode);
      Bin()->SearchThreadBytes = ThreadFrom;
      std::vector<std::int64_t> Found;
      bool Ok = View->FindFirst(C.Phrase, C.Options, 0);
      while (Ok && Found.size() < 20) {
        Found.push_back(View->SelStart());
        // The caret follows the hit: after the found text.
        EXPECT_EQ(Caret(), View->SelStart() + View->SelLength());
        EXPECT_TRUE(Bin()->PosVisible(View->SelStart()));
        Ok = View->FindNext(false);
      }
      EXPECT_EQ(Found, C.Starts);
      std::vector<std::int64_t> Back;
      Ok = View->FindFirst(C.Phrase, C.Options | asoBackward, 0);
      while (Ok && Back.size() < 20) {
        Back.insert(Back.begin(), View->SelStart());
        Ok = View->FindNext(true);
      }
      EXPECT_EQ(Back, C.Starts);
    }
  // Show all: the visible matches are marked.
  Open(L"big.txt", Big);
  ASSERT_TRUE(View->FindFirst(L"needle", asoShowAll, 0));
  Pump();
  Shot(L"search_show_all");
}

TEST_F(TextViewTest, ALongSearchKeepsTheWindowPaintedShowsProgressAndStopsOnEsc) {
  // 8 MiB with the phrase only at the end; blocks of 1 MiB: the search is held in its first
  // blocks until the window's thread has shown the progress bar and taken Esc.
  std::string Data(8 << 20, 'a');
  for (std::size_t i = 99; i < Data.size(); i += 100) Data[i] = '\n';
  Data.replace(Data.size() - 20, 6, "needle");
  Open(L"long.txt", Data);
  Bin()->SearchThreadBytes = 0;
  View->SetSelection(5, 3, false);
  const HWND Wnd = Bin()->Handle();
  std::atomic<bool> ProgressShown{false}, StopSeen{false};
  std::atomic<int> Blocks{0};
  Bin()->OnSearchBlock = [&](std::int64_t) {
    if (Blocks++ != 1) return;
    for (int i = 0; i < 2000 && !ProgressShown; ++i) {
      const HWND Bar = FindWindowExW(Wnd, nullptr, L"msctls_progress32", nullptr);
      ProgressShown = Bar && IsWindowVisible(Bar);
      if (!ProgressShown) Sleep(10);
    }
    PostMessageW(Wnd, WM_KEYDOWN, VK_ESCAPE, 0);
    for (int i = 0; i < 2000 && !Bin()->SearchStopAsked(); ++i) Sleep(10);
    StopSeen = Bin()->SearchStopAsked();
  };
  EXPECT_FALSE(View->FindFirst(L"needle", 0, 0));
  EXPECT_TRUE(ProgressShown);
  EXPECT_TRUE(StopSeen);
  EXPECT_TRUE(Bin()->SearchCancelled());
  EXPECT_LT(Blocks.load(), 8);
  // Nothing moved, the bar is gone, and the view answers again.
  EXPECT_EQ(View->SelStart(), 5);
  EXPECT_EQ(View->SelLength(), 3);
  const HWND Bar = FindWindowExW(Wnd, nullptr, L"msctls_progress32", nullptr);
  EXPECT_TRUE(!Bar || !IsWindowVisible(Bar));
  // Run to its end, the same search finds the phrase.
  Bin()->OnSearchBlock = nullptr;
  ASSERT_TRUE(View->FindFirst(L"needle", 0, 0));
  EXPECT_FALSE(Bin()->SearchCancelled());
  EXPECT_EQ(View->SelStart(), static_cast<std::int64_t>(Data.size()) - 20);
}

TEST_F(TextViewTest, UnreadableShrinkingAndGrowingFiles) {
  // A file held without sharing: the view shows the reason.
  const std::wstring Locked = Dir.File(L"locked.txt");
  qztest::WriteShared(Locked, "secret");
  HANDLE H = CreateFileW(Locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(View->Open(Locked));
  EXPECT_FALSE(Bin()->ErrorText().empty());
  Pump();
  EXPECT_TRUE(ShowsText(Bin()->Handle()));
  Shot(L"unreadable");
  CloseHandle(H);
  EXPECT_FALSE(View->Open(Dir.File(L"missing.txt")));
  EXPECT_FALSE(Bin()->ErrorText().empty());

  // A log that shrinks while shown at its end, then grows.
  std::string S;
  for (int i = 0; i < 100; ++i) S += "entry " + std::to_string(i) + "\n";
  Open(L"log.txt", S);
  Key(VK_END, ssCtrl);
  EXPECT_EQ(Caret(), static_cast<std::int64_t>(S.size()));
  qztest::WriteShared(Dir.File(L"log.txt"), S.substr(0, 80));
  Bin()->Reload();
  Pump();
  EXPECT_EQ(View->FileSize(), 80);
  Key(VK_END, ssCtrl);
  EXPECT_EQ(Caret(), 80);
  EXPECT_EQ(View->FindFirst(L"entry 50", 0, 0), false);  // gone with the end of the file
  qztest::WriteShared(Dir.File(L"log.txt"), S + "entry 100\n");
  Bin()->Reload();
  Key(VK_END, ssCtrl);
  EXPECT_EQ(Caret(), static_cast<std::int64_t>(S.size()) + 10);
  EXPECT_TRUE(View->FindFirst(L"entry 100", 0, 0));
  Pump();
  Shot(L"log_grown");
  // Removed while shown: the view's handle keeps the file (its removal is pending until the view
  // lets it go, as on Windows), so it is either still read or reported gone, never half read.
  ASSERT_TRUE(DeleteFileW(Dir.File(L"log.txt").c_str()));
  Bin()->Reload();
  if (Bin()->ErrorText().empty()) {
    EXPECT_TRUE(View->FindFirst(L"entry 100", 0, 0));
  } else {
    EXPECT_FALSE(View->FindFirst(L"entry", 0, 0));
    EXPECT_EQ(View->FileSize(), 0);
  }
  Pump();
  EXPECT_TRUE(ShowsText(Bin()->Handle()));
  View->OpenNothing();
  EXPECT_EQ(GetFileAttributesW(Dir.File(L"log.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace {

// Whether any pixel of the client rectangle R differs from the colour Back.
bool Inked(HWND Wnd, RECT R, COLORREF Back) {
  const DWORD B = (GetRValue(Back) << 16) | (GetGValue(Back) << 8) | GetBValue(Back);
  for (DWORD P : WindowPixels(Wnd, false, &R))
    if (P != B) return true;
  return false;
}

// The characters the view lays in its first row (a row of its own layout, as it draws them).
class TRowProbe : public TATBinHex {
 public:
  using TATBinHex::TATBinHex;
  std::wstring FirstRow() {
    std::wstring S;
    for (const auto& C : BuildRow(0).Cells) S.append(C.Ch, C.NCh);
    return S;
  }
};

}  // namespace

// The display options the viewer's settings set: rows fitted to the window in the binary and
// hexadecimal modes, the band of the hexadecimal values in a colour of its own, marks for spaces,
// tabs and line ends, and the OEM code pages in a font of their own.
TEST_F(TextViewTest, DisplayOptionsOfTheSettings) {
  std::string Bytes(3000, 'x');
  Form->SetClientSize(900, 400);
  Open(L"rows.bin", Bytes, vmodeHex);
  auto RowLen = [&] {
    std::int64_t S = 0, E = 0;
    EXPECT_TRUE(Bin()->RowBounds(0, S, E));
    return E - S;
  };
  EXPECT_EQ(RowLen(), 16);
  Bin()->SetTextWidthFitHex(true);
  const std::int64_t Wide = RowLen();
  EXPECT_GT(Wide, 16);
  EXPECT_EQ(Wide % 4, 0);
  EXPECT_LE(Bin()->PosToClient(Wide - 1).x + Bin()->DigitWidth(), Bin()->ClientWidth());  // its character shows
  Form->SetClientSize(420, 400);
  Pump();
  EXPECT_LT(RowLen(), Wide);  // follows the window
  Bin()->SetTextWidthFitHex(false);
  EXPECT_EQ(RowLen(), 16);
  View->SetMode(vmodeBinary);
  View->SetTextWidth(20);
  EXPECT_EQ(RowLen(), 20);
  Bin()->SetTextWidthFit(true);
  EXPECT_EQ(RowLen(), Bin()->ClientWidth() / Bin()->DigitWidth() - 1);
  Bin()->SetTextWidthFit(false);
  EXPECT_EQ(RowLen(), 20);
  EXPECT_EQ(View->TextWidth(), 20);  // the setting itself is kept

  // The offsets and values on their own band; the characters keep the view's background.
  View->SetMode(vmodeHex);
  Form->SetClientSize(900, 400);  // the character pane in the window
  const COLORREF Band = RGB(0, 200, 0);
  Bin()->TextColorHexBack = Band;
  Bin()->Invalidate();
  Pump();
  const int H = Bin()->LineHeight();
  const POINT Value = Bin()->PosToClient(1);
  const RECT Gap{Value.x - Bin()->DigitWidth() / 2, Value.y + 1, Value.x, Value.y + H - 1};  // between two values
  const DWORD BandPx = 0x00C800;
  std::vector<DWORD> Px = WindowPixels(Bin()->Handle(), false, &Gap);
  ASSERT_FALSE(Px.empty());
  EXPECT_EQ(Px[0], BandPx);
  RECT Chars{Bin()->ClientWidth() - 4 * Bin()->DigitWidth(), 0, Bin()->ClientWidth(), H};
  for (DWORD P : WindowPixels(Bin()->Handle(), false, &Chars)) EXPECT_NE(P, BandPx);
  Bin()->TextColorHexBack = clWindow;

  // Marks: the space's and the tab's cells and the cell after the line get ink only with the
  // option; the text itself is unchanged.
  Open(L"marks.txt", "a b\tc\r\nnext\r\n");
  const COLORREF Back = ColorToRGB(Bin()->Color());
  auto Cell = [&](std::int64_t Pos) {
    const POINT P = Bin()->PosToClient(Pos);
    return RECT{P.x, P.y, P.x + Bin()->DigitWidth(), P.y + H};
  };
  const RECT Space = Cell(1), Tab = Cell(3), End = Cell(5);
  EXPECT_FALSE(Inked(Bin()->Handle(), Space, Back));
  EXPECT_FALSE(Inked(Bin()->Handle(), Tab, Back));
  EXPECT_FALSE(Inked(Bin()->Handle(), End, Back));
  Bin()->SetTextNonPrintable(true);
  Pump();
  EXPECT_TRUE(Inked(Bin()->Handle(), Space, Back));
  EXPECT_TRUE(Inked(Bin()->Handle(), Tab, Back));
  EXPECT_TRUE(Inked(Bin()->Handle(), End, Back));
  Shot(L"text_nonprintable");
  Bin()->SetSelection(0, 5, false);
  View->CopyToClipboard();
  EXPECT_EQ(ClipboardText(), L"a b\tc");
  Bin()->SetTextNonPrintable(false);

  // The OEM code pages in the OEM font, every other one in the view's font.
  Bin()->Font().SetSize(9);
  Bin()->FontOEM().SetSize(18);
  const int Ansi = Bin()->LineHeight();
  View->SetTextEncoding(ATEncodingIndexOf(866));
  EXPECT_GT(Bin()->LineHeight(), Ansi);
  View->SetTextEncoding(ATEncodingIndexOf(1251));
  EXPECT_EQ(Bin()->LineHeight(), Ansi);
  View->SetTextEncoding(1);  // the system's OEM page
  EXPECT_GT(Bin()->LineHeight(), Ansi);
  View->SetTextEncoding(0);
}

// Every code page of the table: listed once, its group in one run (one submenu), and where the
// system converts it the view shows each byte as the system reads it (the bytes below 0x80
// included: they are not ASCII in EBCDIC or the IA5 variants); some known characters.
TEST_F(TextViewTest, EveryCodePageOfTheTableShowsAsTheSystemReadsIt) {
  const auto& Table = ATEncodings();
  EXPECT_EQ(Table.size(), 131u);
  std::vector<unsigned> Seen;
  std::vector<std::wstring> Groups;
  for (std::size_t i = 0; i < Table.size(); ++i) {
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), Table[i].CodePage), 0) << Table[i].CodePage;
    Seen.push_back(Table[i].CodePage);
    const std::wstring G = Table[i].Group;
    if (!G.empty() && (Groups.empty() || Groups.back() != G)) {
      EXPECT_EQ(std::count(Groups.begin(), Groups.end(), G), 0) << "group split: " << testing::PrintToString(G);
      Groups.push_back(G);
    }
  }
  std::string All;
  for (int B = 0x20; B < 0x100; ++B)
    if (B != '\r' && B != '\n') All += static_cast<char>(B);
  qztest::WriteShared(Dir.File(L"all.bin"), All);
  auto* Probe = new TRowProbe(Form.get());
  Probe->SetParent(Form.get());
  Probe->SetMaxLineLength(1000);
  ASSERT_TRUE(Probe->Open(Dir.File(L"all.bin"), false));
  int Available = 0;
  for (int i = 0; i < static_cast<int>(Table.size()); ++i) {
    if (!ATEncodingAvailable(i)) continue;
    const unsigned Cp = ATEncodingCodePage(i);
    CPINFO Info{};
    if (!GetCPInfo(Cp, &Info) || Info.MaxCharSize > 1) continue;  // multi-byte ones: below
    ++Available;
    SCOPED_TRACE(testing::PrintToString(std::wstring(Table[i].Name)));
    Probe->SetTextEncoding(i);
    const std::wstring Row = Probe->FirstRow();
    ASSERT_EQ(Row.size(), All.size());
    for (std::size_t k = 0; k < All.size(); ++k) {
      wchar_t W = 0;
      if (MultiByteToWideChar(Cp, 0, &All[k], 1, &W, 1) != 1) W = 0xFFFD;
      if (W < 0x20 || W == 0x7F) W = L'.';
      if (Row[k] != W) {
        ADD_FAILURE() << "byte " << static_cast<int>(static_cast<unsigned char>(All[k])) << " shows "
                      << static_cast<int>(Row[k]) << ", the system reads " << static_cast<int>(W);
        break;
      }
    }
  }
  EXPECT_GT(Available, 40);
  struct {
    unsigned Cp;
    const char* Bytes;
    const wchar_t* Shown;
  } Known[] = {
      {1047, "\xC1\x81\xF0\x4B", L"Aa0."},
      {20273, "\xC1\x4A", L"A\u00C4"},
      {20106, "A\x5B", L"A\u00C4"},
      {708, "\xC7", L"\u0627"},
      {20880, "\xC1", L"A"},
      {51936, "\xB0\xA1", L"\u554A"},
      {20949, "\xB0\xA1", L"\uAC00"},
  };
  for (const auto& K : Known) {
    SCOPED_TRACE(K.Cp);
    const int I = ATEncodingIndexOf(K.Cp);
    ASSERT_GE(I, 0);
    if (!ATEncodingAvailable(I)) continue;  // the menu offers it disabled
    qztest::WriteShared(Dir.File(L"known.bin"), K.Bytes);
    ASSERT_TRUE(Probe->Open(Dir.File(L"known.bin"), false));
    Probe->SetTextEncoding(I);
    EXPECT_EQ(Probe->FirstRow(), K.Shown);
  }
}
