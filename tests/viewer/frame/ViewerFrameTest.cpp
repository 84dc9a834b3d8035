// The viewer frame in a real window: files opened in the modes of the decision table, pictures
// (turned by their EXIF orientation, damaged ones saying why), the file list moved with and
// without repeat, the questions for a changed and a removed file, a locked file naming its
// holder, and the settings loaded, applied and saved. Messages are recorded and answered.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/MemoryGrowth.h"
#include "common/PictureBombs.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "viewer/frame/ViewerFrameFixture.h"
#include "fileops/progress/uLockingProcess.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/frame/QZImageView.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/playlist/QZPlayListsMngr.h"
#include "viewer/textview/QZATViewer.h"
#include "platform/textview/ATEncodings.h"

using namespace qzui_test;

namespace {

// A registered preview handler for one made-up extension (removed again at the end).
constexpr const wchar_t* kPreviewExt = L".qzpreviewed";

class ViewerFrameTest : public TViewerFrameFixture {
 protected:
  void SetUp() override {
    ForcedViewModes.reset();
    MakeFrame(L"Viewer frame", 800);
  }
  void TearDown() override {
    TViewerFrameFixture::TearDown();
    LockerQueryHook = nullptr;
    ForcedViewModes.reset();
  }
};

std::string Binary() {
  std::string S;
  for (int i = 0; i < 600; ++i) S += static_cast<char>(i * 7 & 0xFF);
  return S;
}

TEST_F(ViewerFrameTest, FixturesOpenInTheModesOfTheDecisionTable) {
  HKEY K = nullptr;
  const std::wstring HandlerKey = std::wstring(kPreviewExt) + L"\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, HandlerKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &K, nullptr),
            ERROR_SUCCESS);
  const wchar_t Clsid[] = L"{11111111-2222-3333-4444-555555555555}";
  RegSetValueExW(K, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(Clsid), sizeof(Clsid));
  RegCloseKey(K);

  const std::wstring Jpeg = qztest::FixturePath(L"viewer\\plain_16x8.jpg");
  struct {
    const char* Name;
    std::wstring Path;
    TQZViewerMode Mode;
    const wchar_t* Shown;  // "text", "image", "unavailable"
  } Rows[] = {
      {"empty file", File(L"empty.png", ""), vQZmodeText, L"text"},
      {"text", File(L"notes.txt", "first line\r\nsecond line\r\n"), vQZmodeText, L"text"},
      {"binary content", File(L"blob.dat", Binary()), vQZmodeBinary, L"text"},
      {"utf-16 text", File(L"wide.txt", std::string("\xFF\xFEh\0i\0\r\0\n\0", 10)), vQZmodeUnicode, L"text"},
      {"image", Jpeg, vQZmodeImage, L"image"},
      {"media extension", File(L"song.mp3", Binary()), vQZmodeVideo, L"unavailable"},
      {"executable", File(L"tool.exe", "MZ" + Binary()), vQZmodeBinary, L"text"},
      {"preview handler present", File(L"blob" + std::wstring(kPreviewExt), Binary()), vQZmodeOLE, L"unavailable"},
      {"forced mask", File(L"server.log", "log line\r\n"), vQZmodeHex, L"text"},
      {"forced Windows mode without a handler shows text", File(L"forced.win", "x\r\n"), vQZmodeText, L"text"},
      {"forced image on a non-image plays as media", File(L"forced.img", "x\r\n"), vQZmodeVideo, L"unavailable"},
  };
  ForcedViewModes = std::make_unique<TStringList>();
  ForcedViewModes->Add(L"*.log|2");
  ForcedViewModes->Add(L"*.win|7");
  ForcedViewModes->Add(L"*.img|10");
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    ASSERT_TRUE(Open({R.Path}));
    EXPECT_EQ(Frame->CurrentMode(), R.Mode);
    EXPECT_EQ(Frame->FilePlaying(), R.Path);
    const std::wstring Shown = R.Shown;
    EXPECT_EQ(Frame->TextView()->Visible(), Shown == L"text");
    EXPECT_EQ(Frame->ImageView()->Visible(), Shown == L"image");
    EXPECT_EQ(Frame->UnavailableView()->Visible(), Shown == L"unavailable");
    if (Shown == L"unavailable") {
      EXPECT_NE(Frame->UnavailableView()->Message().find(L"not available"), std::wstring::npos);
    }
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kPreviewExt);
  EXPECT_TRUE(Messages.empty());

  // Detection off: every file in the settings' mode, unless a mask forces another.
  ViewerIni()->ViDetectMode = false;
  ViewerIni()->ViModeToUse = vQZmodeHex;
  Frame->UpdateViewerSettings();
  ASSERT_TRUE(Open({Rows[1].Path}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeHex);
  ASSERT_TRUE(Open({Rows[9].Path}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeText);

  // A folder closes every display; a missing file says so and keeps what was shown.
  ViewerIni()->ViDetectMode = true;
  ASSERT_TRUE(Open({Rows[1].Path}));
  auto* L = new TStringList();
  L->Add(Dir.Path());
  EXPECT_TRUE(Frame->OpenFileList(L, false, true));
  EXPECT_FALSE(Frame->TextView()->Visible());
  ASSERT_TRUE(Open({Rows[1].Path}));
  const std::wstring Missing = Dir.File(L"gone.txt");
  EXPECT_FALSE(Open({Missing}));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"File or folder not found"), std::wstring::npos);
  EXPECT_NE(Messages[0].find(Missing), std::wstring::npos);
  EXPECT_EQ(Frame->FilePlaying(), Rows[1].Path);
  EXPECT_TRUE(Frame->TextView()->Visible());
}

TEST_F(ViewerFrameTest, PicturesAreTurnedAndDamagedOnesSayWhy) {
  ASSERT_TRUE(Open({qztest::FixturePath(L"viewer\\exif_orientation_6_16x8.jpg")}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeImage);
  EXPECT_EQ(Frame->ImageView()->PictureWidth(), 8);  // 16 x 8 turned a quarter clockwise
  EXPECT_EQ(Frame->ImageView()->PictureHeight(), 16);
  ASSERT_TRUE(Open({qztest::FixturePath(L"viewer\\plain_16x8.jpg")}));
  EXPECT_EQ(Frame->ImageView()->PictureWidth(), 16);
  for (const wchar_t* Bad : {L"viewer\\truncated_header.jpg", L"viewer\\not_a_picture.png"}) {
    SCOPED_TRACE(testing::Message() << Bad);
    ASSERT_TRUE(Open({qztest::FixturePath(Bad)}));
    EXPECT_EQ(Frame->CurrentMode(), vQZmodeImage);
    EXPECT_TRUE(Frame->ImageView()->Visible());
    EXPECT_EQ(Frame->ImageView()->Bitmap(), nullptr);
    EXPECT_NE(Frame->ImageView()->Message().find(L"cannot be shown"), std::wstring::npos);
  }
  EXPECT_TRUE(Messages.empty());
}

// The text mode judges UTF-8 as the source view and the compare do, on the whole file: a first
// character beyond ASCII after the first 64 KiB still makes it UTF-8, and a bad byte there makes
// a file that starts as UTF-8 the code page's.
TEST_F(ViewerFrameTest, TextModeJudgesUTF8OnTheWholeFile) {
  const std::string Ascii(100000, 'a');
  const int Utf8 = ATEncodingIndexOf(65001);
  const struct {
    const char* Name;
    std::wstring Path;
    bool IsUtf8;
  } Rows[] = {
      {"late UTF-8", File(L"late_utf8.txt", Ascii + "\r\ncaf\xC3\xA9\r\n"), true},
      {"early UTF-8, bad late", File(L"bad_late.txt", "caf\xC3\xA9\r\n" + Ascii + "\r\n\xE9t\xE9\r\n"), false},
      {"early UTF-8", File(L"early_utf8.txt", "caf\xC3\xA9\r\n" + Ascii + "\r\n"), true},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    ASSERT_TRUE(Open({R.Path}));
    ASSERT_TRUE(Frame->TextView()->Visible());
    EXPECT_EQ(Frame->TextView()->TextEncoding() == Utf8, R.IsUtf8);
  }
}

// A picture that declares 16,384 x 16,384 pixels is not decoded: the view says why, and memory
// stays bounded.
TEST_F(ViewerFrameTest, AHugePictureIsRefusedAndSaysWhy) {
  const std::wstring Bomb = File(L"bomb_16384x16384.png", qztest::ZeroGreyPng(16384, 16384));
  qztest::MemoryGrowth Memory;
  ASSERT_TRUE(Open({Bomb}));
  EXPECT_LT(Memory.Stop("showing a PNG of 16384 x 16384"), 256u << 20);
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeImage);
  EXPECT_EQ(Frame->ImageView()->Bitmap(), nullptr);
  EXPECT_NE(Frame->ImageView()->Message().find(L"too large"), std::wstring::npos);
  EXPECT_NE(Frame->ImageView()->Message().find(L"16384 x 16384"), std::wstring::npos);
}

// The text of a playlist of 1,000,000 entries whose files do not exist.
std::string MillionMissingEntries() {
  std::string Text = "#EXTM3U\r\n";
  char Line[64];
  for (int i = 0; i < 1000000; ++i) {
    std::snprintf(Line, sizeof(Line), "C:\\missing\\track%07d.mp3\r\n", i);
    Text += Line;
  }
  return Text;
}

// A playlist of 1,000,000 missing entries: loaded once, up to the bound, in bounded memory, and
// the user is told what was left out.
TEST_F(ViewerFrameTest, AMillionEntryPlaylistLoadsTheBound) {
  const std::wstring List = File(L"million.m3u", MillionMissingEntries());
  qztest::MemoryGrowth Memory;
  const auto T0 = std::chrono::steady_clock::now();
  Open({List});
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  EXPECT_LT(Memory.Stop("the viewer loading a playlist of 1,000,000 missing entries"), 256u << 20);
  std::printf("the viewer loading a playlist of 1,000,000 missing entries: %.1f s\n", Seconds);
  EXPECT_EQ(Frame->FileList().Count(), static_cast<int>(MaxPlaylistEntries));
  bool Told = false;
  for (const std::wstring& M : Messages) Told = Told || M.find(L"only the first 100000") != std::wstring::npos;
  EXPECT_TRUE(Told);
}

// While the frame looks through a long list of missing entries for one that plays, its window
// keeps answering: a message posted just after the list opened is handled before the search has
// passed every entry, and the search still ends with its one message, in bounded memory.
TEST_F(ViewerFrameTest, TheWindowAnswersWhileALongListIsSearched) {
  const std::wstring List = File(L"million.m3u", MillionMissingEntries());
  qztest::MemoryGrowth Memory;
  auto* Paths = new TStringList();
  Paths->Add(List);
  Messages.clear();
  Frame->OpenFileList(Paths, false, true);
  const int Count = Frame->FileList().Count();
  ASSERT_GT(Count, 1000);
  auto Passed = [&] {
    int N = 0;
    for (int I = 0; I < Count; ++I) N += Frame->FileList().PlayListItem(I)->Unplayable ? 1 : 0;
    return N;
  };
  // The window's own queue: a message posted to the frame now is handled between the slices.
  static int PassedWhenAnswered;
  static std::function<int()> Probe;
  PassedWhenAnswered = -1;
  Probe = Passed;
  const UINT Marker = RegisterWindowMessageW(L"QZTestFrameAnswers");
  HWND Target = Frame->Handle();
  const WNDPROC Old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Target, GWLP_WNDPROC));
  static WNDPROC OldProc;
  static UINT MarkerMsg;
  OldProc = Old;
  MarkerMsg = Marker;
  SetWindowLongPtrW(Target, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND W, UINT M, WPARAM WP, LPARAM LP) -> LRESULT {
                      if (M == MarkerMsg) {
                        PassedWhenAnswered = Probe();
                        return 0;
                      }
                      return CallWindowProcW(OldProc, W, M, WP, LP);
                    }));
  PostMessageW(Target, Marker, 0, 0);
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return PassedWhenAnswered >= 0; }));
  SetWindowLongPtrW(Target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Old));
  EXPECT_LT(PassedWhenAnswered, Count) << "the window answered only once every entry had been tried";
  std::printf("entries passed when the window answered: %d of %d\n", PassedWhenAnswered, Count);
  bool Said = false;
  ASSERT_TRUE(qzui_test::PumpUntil([&] {
    for (const std::wstring& M : Messages)
      Said = Said || M.find(L"No entry of the list can be played") != std::wstring::npos;
    return Said;
  }));
  EXPECT_EQ(Passed(), Count);
  EXPECT_EQ(Frame->CurrentIndex(), -1);
  EXPECT_LT(Memory.Stop("the viewer searching a list of missing entries"), 256u << 20);
}

// A JPEG cut in the middle of its image data shows what could be read, with a note that the file
// is damaged; the next whole picture has no note.
TEST_F(ViewerFrameTest, APictureCutMidScanSaysItIsDamaged) {
  const std::string Whole = qztest::ReadAll(qztest::FixturePath(L"viewer\\plain_16x8.jpg"));
  const size_t Sos = Whole.find("\xFF\xDA");
  ASSERT_NE(Sos, std::string::npos);
  const size_t Data =
      Sos + 2 + (static_cast<unsigned char>(Whole[Sos + 2]) << 8 | static_cast<unsigned char>(Whole[Sos + 3]));
  ASSERT_LT(Data + 2, Whole.size());
  const std::wstring Cut = File(L"cut_mid_scan.jpg", Whole.substr(0, Data + (Whole.size() - 2 - Data) / 2));
  ASSERT_TRUE(Open({Cut}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeImage);
  EXPECT_NE(Frame->ImageView()->Bitmap(), nullptr);
  EXPECT_NE(Frame->ImageView()->Note().find(L"damaged"), std::wstring::npos) << UTF8Encode(Frame->ImageView()->Note());
  ASSERT_TRUE(Open({qztest::FixturePath(L"viewer\\plain_16x8.jpg")}));
  EXPECT_NE(Frame->ImageView()->Bitmap(), nullptr);
  EXPECT_EQ(Frame->ImageView()->Note(), L"");
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ViewerFrameTest, WebPagesScriptsGifsRichTextAndTypeScriptLandInADisplayThatShowsThem) {
  // A GIF of 2 x 1 pixels.
  static const char GifBytes[] =
      "GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
      "\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x04\x0a\x00;";
  const std::string Gif(GifBytes, sizeof GifBytes - 1);
  std::string Stream;
  for (int i = 0; i < 40; ++i) Stream += '\x47' + std::string(187, '\x10');
  struct {
    const char* Name;
    std::wstring Path;
    TQZViewerMode Mode;
    const wchar_t* Shown;
  } Rows[] = {
      {"gif", File(L"dots.gif", Gif), vQZmodeImage, L"image"},
      {"php without a highlighter", File(L"page.php", "<?php echo 'hello'; ?>\r\n"), vQZmodeText, L"text"},
      {"perl", File(L"tool.pl", "print \"hello\\n\";\n"), vQZmodeText, L"text"},
      {"saved page", File(L"saved.mht", "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<p>hi</p>\r\n"),
       vQZmodeText, L"text"},
      {"html", File(L"index.html", "<html><body>hi</body></html>\r\n"), vQZmodeText, L"text"},
      {"flash movie", File(L"movie.swf", "FWS" + Binary()), vQZmodeBinary, L"text"},
      {"TypeScript source", File(L"app.ts", "export const answer: number = 42;\r\n"), vQZmodeText, L"text"},
      {"transport stream", File(L"clip.ts", Stream), vQZmodeVideo, L"unavailable"},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    ASSERT_TRUE(Open({R.Path}));
    EXPECT_EQ(Frame->CurrentMode(), R.Mode);
    const std::wstring Shown = R.Shown;
    EXPECT_EQ(Frame->TextView()->Visible(), Shown == L"text");
    EXPECT_EQ(Frame->ImageView()->Visible(), Shown == L"image");
    EXPECT_EQ(Frame->UnavailableView()->Visible(), Shown == L"unavailable");
    if (Shown == L"text") {
      EXPECT_TRUE(Frame->TextView()->BinHex()->Visible());  // drawn, not "not available"
    }
    if (Shown == L"image") {
      EXPECT_EQ(Frame->ImageView()->PictureWidth(), 2);
      EXPECT_EQ(Frame->ImageView()->PictureHeight(), 1);
    }
  }
  // An animated GIF plays: three frames of 8 x 8 (red, green, blue), 50 ms each, one after the
  // other in the picture display.
  static const char AnimBytes[] =
      "GIF89a\x08\x00\x08\x00\xf0\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x00\x05"
      "\x00\x00\x00!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00,\x00"
      "\x00\x00\x00\x08\x00\x08\x00\x00\x02\x07\x84\x8f\xa9\xcb\xed]\x00\x00!\xf9\x04\x00\x05\x00"
      "\x00\x00,\x00\x00\x00\x00\x08\x00\x08\x00\x80\x00\xff\x00\x00\x00\x00\x02\x07\x84\x8f\xa9\xcb"
      "\xed]\x00\x00!\xf9\x04\x00\x05\x00\x00\x00,\x00\x00\x00\x00\x08\x00\x08\x00\x80\x00\x00"
      "\xff\x00\x00\x00\x02\x07\x84\x8f\xa9\xcb\xed]\x00\x00;";
  ASSERT_TRUE(Open({File(L"anim.gif", std::string(AnimBytes, sizeof AnimBytes - 1))}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeImage);
  TQZImageView* Img = Frame->ImageView();
  ASSERT_TRUE(Img->Visible());
  ASSERT_EQ(Img->FrameCount(), 3);
  EXPECT_EQ(Img->PictureWidth(), 8);
  // The centre pixel of what the view shows, as 0xRRGGBB.
  auto Centre = [&] {
    Img->Update();
    RECT R{Img->ClientWidth() / 2, Img->ClientHeight() / 2, Img->ClientWidth() / 2 + 1, Img->ClientHeight() / 2 + 1};
    const auto Px = WindowPixels(Img->Handle(), false, &R);
    return Px.empty() ? 0u : static_cast<unsigned>(Px[0]);
  };
  std::vector<int> Seen{Img->FrameIndex()};
  std::vector<unsigned> Colours{Centre()};
  for (int Guard = 0; Guard < 400 && Seen.size() < 4; ++Guard) {  // the timer steps it: no clock read here
    Pump(10);
    if (Img->FrameIndex() != Seen.back()) {
      Seen.push_back(Img->FrameIndex());
      Colours.push_back(Centre());
    }
  }
  // In order and round again (wherever it stood when first looked at), each frame its colour.
  const unsigned Of[] = {0xFF0000, 0x00FF00, 0x0000FF};
  ASSERT_EQ(Seen.size(), 4u);
  for (size_t k = 0; k < Seen.size(); ++k) {
    if (k) {
      EXPECT_EQ(Seen[k], (Seen[k - 1] + 1) % 3);
    }
    EXPECT_EQ(Colours[k], Of[Seen[k]]) << k;
  }
  // Rich text in the system's rich-edit control, read-only, its markup applied.
  const std::wstring Rtf = File(L"letter.rtf", "{\\rtf1\\ansi Hello {\\b bold} world\\par}");
  ASSERT_TRUE(Open({Rtf}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeRTF);
  ASSERT_TRUE(Frame->TextView()->Visible());
  TWinControl* Rich = Frame->TextView()->RichEdit();
  ASSERT_NE(Rich, nullptr);
  EXPECT_TRUE(Rich->Visible());
  EXPECT_FALSE(Frame->TextView()->BinHex()->Visible());
  wchar_t Text[256] = {};
  GetWindowTextW(Rich->Handle(), Text, 256);
  EXPECT_NE(std::wstring(Text).find(L"Hello bold world"), std::wstring::npos) << Text;
  EXPECT_EQ(std::wstring(Text).find(L"rtf1"), std::wstring::npos);
  EXPECT_TRUE(GetWindowLongW(Rich->Handle(), GWL_STYLE) & ES_READONLY);
  Frame->TBXItModeTextClick(nullptr);  // the markup itself in the text mode
  EXPECT_FALSE(Rich->Visible());
  EXPECT_TRUE(Frame->TextView()->BinHex()->Visible());
  // The web item chosen by hand falls back the same way.
  ASSERT_TRUE(Open({Rows[1].Path}));
  Frame->TBXItModeWebClick(nullptr);
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeText);
  EXPECT_TRUE(Frame->TextView()->BinHex()->Visible());
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ViewerFrameTest, AForcedLexerOnAFileTooLargeToHighlightSaysSo) {
  // 300 MB, sparse after 64 KiB of C++ (what the detection reads is text).
  std::string Code;
  while (Code.size() < 65536) Code += "int f() { return 0; }\r\n";
  const std::wstring Big = File(L"huge.cpp", Code);
  HANDLE H = CreateFileW(Big.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  LARGE_INTEGER Size;
  Size.QuadPart = 300LL * 1024 * 1024;
  ASSERT_TRUE(SetFilePointerEx(H, Size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(H));
  CloseHandle(H);
  ASSERT_TRUE(Open({Big}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeText);
  EXPECT_TRUE(Messages.empty());  // no lexer asked for: silently plain text
  Frame->ForceLexer(L"C++");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"too large to apply syntax highlighting"), std::wstring::npos);
  EXPECT_NE(Messages[0].find(L"250"), std::wstring::npos);  // the limit
  EXPECT_NE(Messages[0].find(L"300"), std::wstring::npos);  // the file
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeText);
  EXPECT_TRUE(Frame->TextView()->Visible());
}

TEST_F(ViewerFrameTest, TheListMovesWithAndWithoutRepeat) {
  const std::wstring A = File(L"a.txt", "a\r\n"), B = File(L"b.txt", "b\r\n"), C = File(L"c.txt", "c\r\n");
  ViewerIni()->ViMMRepeat = false;
  ASSERT_TRUE(Open({A, B, C}));
  EXPECT_TRUE(Frame->NextItem()->Enabled());
  EXPECT_EQ(Frame->CurrentIndex(), 0);
  Frame->TBXItPrevClick(nullptr);  // the first, without repeat: nothing
  EXPECT_EQ(Frame->FilePlaying(), A);
  Frame->TBXItNextClick(nullptr);
  Frame->TBXItNextClick(nullptr);
  EXPECT_EQ(Frame->FilePlaying(), C);
  EXPECT_EQ(Frame->PreviousIndex(), 1);
  Frame->TBXItNextClick(nullptr);  // the last, without repeat: nothing
  EXPECT_EQ(Frame->CurrentIndex(), 2);
  ViewerIni()->ViMMRepeat = true;
  Frame->TBXItNextClick(nullptr);
  EXPECT_EQ(Frame->FilePlaying(), A);
  Frame->TBXItPrevClick(nullptr);
  EXPECT_EQ(Frame->FilePlaying(), C);
  // A failed open keeps the former position and the file shown.
  DeleteFileW(A.c_str());
  Frame->TBXItNextClick(nullptr);
  EXPECT_EQ(Frame->CurrentIndex(), 2);
  EXPECT_EQ(Frame->FilePlaying(), C);
  EXPECT_EQ(Messages.size(), 1u);
  // A row chosen in the list.
  Frame->ListRowChosen(1);
  EXPECT_EQ(Frame->FilePlaying(), B);
  // One file: nowhere to go.
  ASSERT_TRUE(Open({B}));
  EXPECT_FALSE(Frame->NextItem()->Enabled());
  // A playlist file is the list of its entries; a text file that only looks like one (".txt" is
  // a playlist extension) is shown as text.
  const std::wstring List = File(L"list.m3u", "#EXTM3U\r\nb.txt\r\nc.txt\r\n");
  ASSERT_TRUE(Open({List}));
  EXPECT_EQ(Frame->FilePlaying(), B);
  EXPECT_EQ(Frame->FileList().Count(), 2);
  EXPECT_TRUE(Frame->NextItem()->Enabled());
  const std::wstring Notes = File(L"notes.txt", "b.txt\r\nc.txt\r\n");
  ASSERT_TRUE(Open({Notes}));
  EXPECT_EQ(Frame->FilePlaying(), Notes);
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeText);
}

TEST_F(ViewerFrameTest, AChangedOrRemovedFileBringsTheQuestion) {
  const std::wstring P = File(L"log.txt", "one\r\n");
  ASSERT_TRUE(Open({P}));
  ASSERT_EQ(Frame->CurrentMode(), vQZmodeText);
  Frame->ReloadIfNeeded();  // nothing changed: no question
  EXPECT_TRUE(Messages.empty());
  {
    HANDLE H = CreateFileW(P.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    DWORD W = 0;
    WriteFile(H, "two\r\n", 5, &W, nullptr);
    CloseHandle(H);
  }
  ASSERT_TRUE(PumpUntil([&] { return Frame->FileHasChanged(); }));
  Answer = tdrNo;
  Frame->ReloadIfNeeded();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"File has changed"), std::wstring::npos);
  EXPECT_EQ(Frame->TextView()->FileSize(), 5);  // not reloaded
  Answer = tdrYes;
  Frame->ReloadIfNeeded();  // asked again until answered
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Frame->TextView()->FileSize(), 10);
  EXPECT_FALSE(Frame->FileHasChanged());

  // Removed (moved away: the view holds the file open, and a file deleted while open stays until
  // it is closed): kept on Yes (Save as and Export disabled), cleared on No.
  ASSERT_TRUE(MoveFileW(P.c_str(), (P + L".moved").c_str()));
  Answer = tdrYes;
  Frame->ReloadIfNeeded();
  ASSERT_EQ(Messages.size(), 3u);
  EXPECT_NE(Messages[2].find(L"File has been removed"), std::wstring::npos);
  EXPECT_TRUE(Frame->FileDoesntExistButKeepIt());
  EXPECT_FALSE(Frame->SpTBXMenuSaveAs()->Enabled());
  EXPECT_FALSE(Frame->SpTBXMenuExportHTML()->Enabled());
  EXPECT_TRUE(Frame->TextView()->Visible());
  Frame->ReloadIfNeeded();  // kept: not asked again
  EXPECT_EQ(Messages.size(), 3u);

  const std::wstring Q = File(L"other.txt", "x\r\n");
  ASSERT_TRUE(Open({Q}));
  ASSERT_TRUE(MoveFileW(Q.c_str(), (Q + L".moved").c_str()));
  Answer = tdrNo;
  Frame->ReloadIfNeeded();
  EXPECT_EQ(Frame->FilePlaying(), L"");
  EXPECT_FALSE(Frame->TextView()->Visible());
}

TEST_F(ViewerFrameTest, ALockedFileNamesItsHolder) {
  const std::wstring Text = File(L"shown.txt", "shown\r\n");
  ASSERT_TRUE(Open({Text}));
  const std::wstring P = File(L"locked.txt", "secret\r\n");
  HANDLE H = CreateFileW(P.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  LockerQueryHook = [](const std::wstring&) {
    TLockerRecord R;
    R.ProcessId = 4242;
    R.AppName = L"HolderApp.exe";
    return std::vector<TLockerRecord>{R};
  };
  int Dialogs = 0;
  Frame->OnLockedFileDialog = [&](TLockingProcess&) {
    ++Dialogs;
    return int(mrCancel);
  };
  EXPECT_FALSE(Open({P}));
  EXPECT_EQ(Dialogs, 1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"HolderApp.exe"), std::wstring::npos);
  EXPECT_NE(Messages[0].find(P), std::wstring::npos);
  EXPECT_EQ(Frame->FilePlaying(), L"");

  // Retry after the holder let go: the file opens, and the open's own result is returned.
  Frame->OnLockedFileDialog = [&](TLockingProcess&) {
    ++Dialogs;
    CloseHandle(H);
    H = INVALID_HANDLE_VALUE;
    return int(mrRetry);
  };
  EXPECT_TRUE(Open({P}));
  EXPECT_EQ(Frame->FilePlaying(), P);
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeText);
  EXPECT_EQ(Messages.size(), 1u);
  if (H != INVALID_HANDLE_VALUE) CloseHandle(H);

  // Unreadable with nobody named: the system's reason alone.
  LockerQueryHook = [](const std::wstring&) { return std::vector<TLockerRecord>{}; };
  const std::wstring U = File(L"unreadable.txt", "x\r\n");
  H = CreateFileW(U.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Open({U}));
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[1].find(L"held by"), std::wstring::npos);
  CloseHandle(H);
}

TEST_F(ViewerFrameTest, SettingsAreLoadedAppliedAndSaved) {
  const std::wstring Ini =
      File(L"Quazelbrook.ini",
           "[QuickView]\r\nModeDetect=0\r\nModeToUse=2\r\nMMFrameworkOrder=21\r\nOpenWithMode=5\r\n"
           "ForcedViewMode_0=*.x|1\r\nTextWidth=64\r\nTextWidthFit=1\r\nTextHexColorBack=255\r\n"
           "TextPrintNonVisible=1\r\nTextFontOemName=Liberation Mono\r\nTextFontOemStyleBold=0\r\n");
  Frame->LoadFromIni(Ini, L"QuickView");
  // The display options reach the text view.
  TATBinHex* Bin = Frame->TextView()->BinHex();
  EXPECT_TRUE(Bin->TextWidthFit());
  EXPECT_TRUE(Bin->TextWidthFitHex());
  EXPECT_EQ(Bin->TextColorHexBack, 255);
  EXPECT_TRUE(Bin->TextNonPrintable());
  EXPECT_EQ(Bin->FontOEM().Name(), L"Liberation Mono");
  EXPECT_EQ(Bin->FontOEM().Style(), TFontStyles{});
  EXPECT_EQ(Bin->FontOEM().Size(), ViewerIni()->ViOEMFontSize);
  EXPECT_EQ(Bin->FontOEM().Charset(), OEM_CHARSET);
  Frame->NonVisibleItem()->Click();  // the toolbar's "¶" turns the marks off, and the setting with them
  EXPECT_FALSE(Bin->TextNonPrintable());
  EXPECT_FALSE(ViewerIni()->ViTextPrintNonVisible);
  EXPECT_EQ(Frame->MMFrameworkOrder(), (std::vector<std::uint8_t>{2, 1}));
  EXPECT_EQ(Frame->OpenWithModeIni, owmAuto);
  EXPECT_EQ(Frame->TextView()->TextWidth(), 64);
  ASSERT_TRUE(Open({File(L"picture.png", Binary())}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeHex);
  Frame->TextView()->SetTextWidth(72);
  Frame->SaveToIni(L"QuickView");
  TMemIniFile Back(Ini);
  EXPECT_EQ(Back.ReadInteger(L"QuickView", L"ModeToUse", -1), 2);
  EXPECT_EQ(Back.ReadInteger(L"QuickView", L"TextWidth", 0), 72);
  EXPECT_EQ(Back.ReadString(L"QuickView", L"MMFrameworkOrder", L""), L"21");
  EXPECT_EQ(Back.ReadInteger(L"QuickView", L"OpenWithMode", -1), 0);
  EXPECT_EQ(Back.ReadString(L"QuickView", L"ForcedViewMode_0", L""), L"*.x|1");
  EXPECT_EQ(Back.ReadString(L"QuickView", L"ExtPE", L""), L"386,dll,drv,exe,ocx,sys,vxd");
}

}  // namespace
