// The viewer's decisions as tables: the mode a file opens in and the display that shows it, the
// extension lists, stream addresses, moving through the list, temporary copies, EXIF orientation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/frame/ViewerModes.h"

namespace {

// Builds facts with only the detected content mode, extension and size set; every other field
// keeps TModeFacts' default. The size defaults to 100, so a row is a non-empty file unless it
// passes 0.
TModeFacts Detected(TATViewerMode D, const wchar_t* Ext, std::int64_t Size = 100) {
  TModeFacts F;
  F.Detected = D;
  F.Extension = Ext;
  F.Size = Size;
  return F;
}

TEST(ViewerModes, ModeDecisionTable) {
  struct Row {
    const char* Name;
    TModeFacts Facts;
    TQZViewerMode Mode;
    bool Preview;
  };
  std::vector<Row> Rows;
  // Preview defaults to false, so every row that leaves it out expects no preview.
  auto Add = [&](const char* N, TModeFacts F, TQZViewerMode M, bool P = false) { Rows.push_back({N, F, M, P}); };
  Add("text file", Detected(vmodeText, L"txt"), vQZmodeText);
  Add("binary content", Detected(vmodeBinary, L"dat"), vQZmodeBinary);
  Add("no detection result", Detected(vmodeNone, L"dat"), vQZmodeBinary);
  Add("utf-16 content", Detected(vmodeUnicode, L"txt"), vQZmodeUnicode);
  Add("rtf content", Detected(vmodeRTF, L"rtf"), vQZmodeRTF);
  Add("web page", Detected(vmodeWeb, L"html"), vQZmodeWeb);
  {
    auto F = Detected(vmodeMedia, L"png");
    F.IsImage = true;
    Add("image extension", F, vQZmodeImage);
  }
  {
    // The same F serves two rows. The second keeps IsImage and adds a preview handler, which moves
    // a gif from web mode to the preview mode with Preview set.
    auto F = Detected(vmodeMedia, L"gif");
    F.IsImage = true;
    Add("gif is an image but opens in web mode", F, vQZmodeWeb);
    F.HasPreviewHandler = true;
    Add("gif with a preview handler", F, vQZmodeOLE, true);
  }
  {
    auto F = Detected(vmodeMedia, L"mp3");
    F.IsMedia = true;
    Add("media extension", F, vQZmodeVideo);
    auto G = Detected(vmodeBinary, L"xyz");
    G.IsWMPMedia = true;
    Add("windows media player extension", G, vQZmodeVideo);
  }
  {
    // The executable rows also reuse F: IsPE alone gives binary, and the added preview handler
    // turns that into the preview mode with Preview set.
    auto F = Detected(vmodeText, L"exe");
    F.IsPE = true;
    Add("executable", F, vQZmodeBinary);
    F.HasPreviewHandler = true;
    Add("executable with a preview handler", F, vQZmodeOLE, true);
  }
  {
    auto F = Detected(vmodeText, L"txt");
    F.HasPreviewHandler = true;
    Add("text with a preview handler stays text (P only upgrades binary and web)", F, vQZmodeText, true);
  }
  {
    // Only SumatraInstalled differs between the two pdf rows, so the PDF display is chosen only
    // when the extension is on its list and the program is installed.
    auto F = Detected(vmodeWeb, L"pdf");
    F.IsSumatraExt = true;
    Add("pdf without the PDF program: what the text view says", F, vQZmodeWeb);
    F.SumatraInstalled = true;
    Add("pdf with the PDF program", F, vQZmodeSumatra);
  }
  {
    // These three rows build on each other. Size 0 keeps text even after IsImage and a png
    // extension are added; only the forced hex mode on the third row changes the result.
    auto F = Detected(vmodeText, L"txt", 0);
    Add("empty file: text without detection", F, vQZmodeText);
    F.IsImage = true;
    F.Extension = L"png";
    Add("empty picture: still text", F, vQZmodeText);
    F.ForcedMode = vQZmodeHex;
    Add("a forced mode applies even to an empty file", F, vQZmodeHex);
  }
  {
    // HasPreviewHandler stays set for both rows. With ForcedMode 12 out of range, the usual result
    // for text with a preview handler comes back: text, with Preview true.
    auto F = Detected(vmodeText, L"txt");
    F.ForcedMode = vQZmodeOLE;
    F.HasPreviewHandler = true;
    Add("forced mode wins, and forced P is false", F, vQZmodeOLE, false);
    F.ForcedMode = 12;
    Add("a forced number out of range is no forced mode", F, vQZmodeText, true);
  }
  {
    // With ModeDetect false the image facts are ignored, and the stored ModeToUse, hex here, is
    // the result.
    auto F = Detected(vmodeMedia, L"png");
    F.IsImage = true;
    F.ModeDetect = false;
    F.ModeToUse = vQZmodeHex;
    Add("detection off keeps ModeToUse", F, vQZmodeHex);
  }
  // SCOPED_TRACE puts each row's name into any failure message, so a failing row is named rather
  // than counted.
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    const TModeChoice C = ChooseViewerMode(R.Facts);
    EXPECT_EQ(C.Mode, R.Mode);
    EXPECT_EQ(C.Preview, R.Preview);
  }
}

// HandlerModeFor maps the chosen mode, the preview flag and the extension to the display that
// shows them. The TXT row shows that the extension test ignores case.
TEST(ViewerModes, DisplayOfEachChosenMode) {
  struct {
    TQZViewerMode Mode;
    bool Preview;
    const wchar_t* Ext;
    TQZViewerMode Handler;
  } Rows[] = {
      {vQZmodeUnicode, false, L"doc", vQZmodeUnicode}, {vQZmodeUnicode, true, L"doc", vQZmodeOLE},
      {vQZmodeUnicode, true, L"TXT", vQZmodeUnicode},  // txt, csv and xml never go to the preview host
      {vQZmodeUnicode, true, L"csv", vQZmodeUnicode},  {vQZmodeOLE, true, L"exe", vQZmodeOLE},
      {vQZmodeOLE, false, L"exe", vQZmodeText},  // a forced "Windows" mode shows text
      {vQZmodeOLE, true, L"xml", vQZmodeText},         {vQZmodeHex, true, L"bin", vQZmodeHex},
      {vQZmodeImage, false, L"png", vQZmodeImage},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(testing::Message() << int(R.Mode) << " " << R.Preview);
    EXPECT_EQ(HandlerModeFor(R.Mode, R.Preview, R.Ext), R.Handler);
  }
  EXPECT_TRUE(ModeTriesSourceView(vQZmodeRTF));
  EXPECT_FALSE(ModeTriesSourceView(vQZmodeHex));
}

TEST(ViewerModes, ExtensionListsMatchWholeEntriesWithoutCase) {
  EXPECT_TRUE(MediaExtensions().Contains(L"MP3"));
  EXPECT_TRUE(MediaExtensions().Contains(L"webm"));
  EXPECT_FALSE(MediaExtensions().Contains(L"mp"));  // a prefix is not an entry
  EXPECT_FALSE(MediaExtensions().Contains(L""));
  EXPECT_TRUE(SumatraExtensions().Contains(L"fb2.zip"));
  EXPECT_TRUE(PlaylistMasks().Contains(L"*.M3U8"));
  EXPECT_TRUE(PlaylistMasks().Contains(L"*.txt"));
  EXPECT_FALSE(PlaylistMasks().Contains(L"m3u"));
  // Only heic and PNG are passed, yet qoi and Jpg also match, so built-in image extensions are
  // added to the given ones. PNG given in upper case matches the existing png and is not stored
  // again.
  const TQZExtensionList Images = BuildImageExtensions({L"heic", L"PNG"});
  EXPECT_TRUE(Images.Contains(L"heic"));
  EXPECT_TRUE(Images.Contains(L"qoi"));
  EXPECT_TRUE(Images.Contains(L"Jpg"));
  // Counting both spellings checks that exactly one png entry remains, whichever case is kept.
  EXPECT_EQ(std::count_if(Images.Items().begin(), Images.Items().end(),
                          [](const std::wstring& S) { return S == L"png" || S == L"PNG"; }),
            1);  // duplicates ignored
  // The default PE list is parsed with a comma separator and joined back; the expected text holds
  // seven entries in alphabetical order.
  const TQZExtensionList PE = TQZExtensionList::FromText(DefaultPEExtensions, L",");
  EXPECT_EQ(PE.Join(L","), L"386,dll,drv,exe,ocx,sys,vxd");
}

// Accepted addresses have a known stream scheme, matched without case and including the combined
// hls+http form. A drive path, an unknown scheme, a bare leading colon, text without a scheme and
// the empty string are not streams.
TEST(ViewerModes, MediaStreamAddresses) {
  for (const wchar_t* Yes : {L"rtsp://cam/1", L"http://x/y.mp3", L"HTTPS://x", L"hls+http://x", L"udp://@:1234"})
    EXPECT_TRUE(IsMediaStreamURL(Yes)) << Yes;
  for (const wchar_t* No : {L"C:\\music\\a.mp3", L"gopher://x", L":nothing", L"plain", L""})
    EXPECT_FALSE(IsMediaStreamURL(No)) << No;
}

// Packets of Size bytes with the sync byte after Lead bytes of time code; Filler everywhere else.
std::string Packets(int Count, std::size_t Size, std::size_t Lead, char Filler = '\x11') {
  std::string S;
  for (int i = 0; i < Count; ++i) {
    std::string P(Size, Filler);
    // The sync byte goes at Lead, so 192-byte packets with Lead 4 carry it after four bytes of
    // time code.
    P[Lead] = '\x47';
    S += P;
  }
  return S;
}

// Cutting 70 bytes off puts the first sync 118 bytes in, yet the data still counts as a stream,
// and one or two whole packets suffice. 100 bytes with one sync, a second sync replaced by "x", a
// lone "G" and empty data do not count.
TEST(ViewerModes, TransportStreamsAreToldFromTypeScriptSources) {
  // Each line is 44 bytes, so the loop stops at 91 lines: 4004 bytes of TypeScript that must not
  // be taken for a stream.
  std::string Line = "export const greeting: string = \"Good day\";\n";
  std::string Source;
  while (Source.size() < 4000) Source += Line;
  struct {
    const char* Name;
    std::string Data;
    bool Stream;
  } Rows[] = {
      {"188-byte packets", Packets(20, 188, 0), true},
      {"192-byte packets behind a time code", Packets(20, 192, 4), true},
      {"a capture cut within its first packet", Packets(20, 188, 0).substr(70), true},
      {"a stream of one whole packet", Packets(1, 188, 0), true},
      {"two packets", Packets(2, 188, 0), true},
      {"TypeScript source", Source, false},
      {"TypeScript starting with G", "Greeting = 1;\n" + Source, false},
      {"short text starting with G", "G", false},
      {"one sync byte cut short", Packets(1, 188, 0).substr(0, 100), false},
      {"a broken second sync", Packets(5, 188, 0).replace(188, 1, "x"), false},
      {"empty", "", false},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    EXPECT_EQ(IsMpegTransportStream(reinterpret_cast<const std::uint8_t*>(R.Data.data()), R.Data.size()), R.Stream);
  }
  // The TS extension may hold text, so its content decides; mp4 does not.
  EXPECT_TRUE(MediaExtensionMayBeText(L"TS"));
  EXPECT_FALSE(MediaExtensionMayBeText(L"mp4"));
}

// Pictures go to the image display whatever the content; otherwise the detected content mode picks
// its own display, and binary content goes to binary.
TEST(ViewerModes, WebModeFallsBackToADisplayThatExists) {
  struct {
    bool IsImage;
    TATViewerMode Content;
    TQZViewerMode Mode;
  } Rows[] = {
      {true, vmodeBinary, vQZmodeImage},      // gif: the picture display
      {false, vmodeText, vQZmodeText},        // php, pl, asp, htm, mht: text (or the source view)
      {false, vmodeUnicode, vQZmodeUnicode},  // a page saved as UTF-16
      {false, vmodeRTF, vQZmodeRTF},         {false, vmodeBinary, vQZmodeBinary},  // swf, pdf without their programs
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(testing::Message() << R.IsImage << " " << int(R.Content));
    EXPECT_EQ(WebFallbackMode(R.IsImage, R.Content), R.Mode);
  }
}

// Each row checks both directions from one position. Without repeat the ends give -1, and with
// repeat they wrap (from 0 of 3 back to 2). A one-entry or empty list gives -1 either way, so
// repeat never lands on the same entry.
TEST(ViewerModes, MovingThroughTheList) {
  struct {
    int Current, Count;
    bool Repeat;
    int Next, Prev;
  } Rows[] = {
      {0, 3, false, 1, -1}, {0, 3, true, 1, 2},   {2, 3, false, -1, 1}, {2, 3, true, 0, 1},
      {1, 3, false, 2, 0},  {0, 1, true, -1, -1}, {0, 0, true, -1, -1},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(testing::Message() << R.Current << "/" << R.Count << " repeat " << R.Repeat);
    EXPECT_EQ(NextListIndex(R.Current, R.Count, R.Repeat), R.Next);
    EXPECT_EQ(PrevListIndex(R.Current, R.Count, R.Repeat), R.Prev);
  }
}

TEST(ViewerModes, TemporaryCopiesAndTheirFolder) {
  const std::wstring T = L"C:\\users\\me\\Temp\\";
  EXPECT_TRUE(IsInTempFolder(L"C:\\Users\\ME\\temp\\qz\\a.txt", T));
  EXPECT_TRUE(IsInTempFolder(L"\\\\?\\C:\\users\\me\\Temp\\a.txt", T));
  EXPECT_FALSE(IsInTempFolder(L"D:\\backup\\C:\\users\\me\\Temp\\a.txt", T));  // contains it, not below it
  EXPECT_FALSE(IsInTempFolder(L"C:\\users\\me\\Temporary\\a.txt", T));
  EXPECT_FALSE(IsInTempFolder(L"C:\\users\\me\\Temp", T));
  // The folder to remove is the first level below the temporary folder on the way to the file,
  // here qz123.
  EXPECT_EQ(TempFolderToRemove(L"C:\\users\\me\\Temp\\qz123\\a.txt", T), L"C:\\users\\me\\Temp\\qz123");
  // Files lying in the temporary folder itself: the folder stays.
  EXPECT_EQ(TempFolderToRemove(L"C:\\users\\me\\Temp\\a.txt", T), L"");
  EXPECT_EQ(TempFolderToRemove(L"C:\\data\\a.txt", T), L"");
}

// A JPEG start with one APP1 EXIF block holding the orientation.
std::vector<std::uint8_t> ExifJpeg(bool Little, int Orientation, std::size_t CutAt = 0) {
  // Writes a 16-bit value in the byte order chosen by Little, low byte first when true.
  auto U16 = [&](std::vector<std::uint8_t>& V, unsigned X) {
    if (Little)
      V.insert(V.end(), {std::uint8_t(X), std::uint8_t(X >> 8)});
    else
      V.insert(V.end(), {std::uint8_t(X >> 8), std::uint8_t(X)});
  };
  // A 32-bit value is written as two 16-bit halves, the low half first in little endian.
  auto U32 = [&](std::vector<std::uint8_t>& V, unsigned X) {
    if (Little)
      U16(V, X & 0xFFFF), U16(V, X >> 16);
    else
      U16(V, X >> 16), U16(V, X & 0xFFFF);
  };
  // The TIFF header: II or MM for the byte order, then 42, then offset 8 to the first directory,
  // which starts right after these eight bytes.
  std::vector<std::uint8_t> T = {std::uint8_t(Little ? 'I' : 'M'), std::uint8_t(Little ? 'I' : 'M')};
  U16(T, 42);
  U32(T, 8);
  // Two 12-byte directory entries follow, Make first and orientation second, so the parser has to
  // step past an entry it does not need.
  U16(T, 2);
  U16(T, 271), U16(T, 2), U32(T, 4), U32(T, 0);  // Make, ASCII
  // Orientation is a SHORT with count 1. Its value sits in the first two bytes of the four-byte
  // value field, followed by zero padding.
  U16(T, 274), U16(T, 3), U32(T, 1), U16(T, unsigned(Orientation)), U16(T, 0);
  // A next-directory offset of 0 ends the directory chain.
  U32(T, 0);
  std::vector<std::uint8_t> D = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00};  // a JFIF-like block first
  // The APP1 length counts its own two bytes, the six bytes of Exif\0\0 and the 38-byte TIFF part:
  // 46 in all.
  const std::size_t Len = 2 + 6 + T.size();
  D.insert(D.end(), {0xFF, 0xE1, std::uint8_t(Len >> 8), std::uint8_t(Len)});
  D.insert(D.end(), {'E', 'x', 'i', 'f', 0, 0});
  D.insert(D.end(), T.begin(), T.end());
  D.insert(D.end(), {0xFF, 0xDA, 0x00, 0x02});
  // CutAt 30 keeps the 12 bytes before the Exif text, its 6 bytes and then only 12 TIFF bytes
  // (header, entry count and the first entry's tag), so no orientation can be read.
  if (CutAt) D.resize(CutAt);
  return D;
}

// Orientation 9 reads as 0, like a missing value, and 0 maps to no rotation; 6, 3 and 8 give 90,
// 180 and 270.
TEST(ViewerModes, ExifOrientationIsReadByOurOwnParser) {
  struct {
    const char* Name;
    std::vector<std::uint8_t> Data;
    int Orientation;
    int Rotation;
  } Rows[] = {
      {"little endian 6", ExifJpeg(true, 6), 6, 90},
      {"big endian 8", ExifJpeg(false, 8), 8, 270},
      {"3", ExifJpeg(true, 3), 3, 180},
      {"1 is upright", ExifJpeg(true, 1), 1, 0},
      {"out of range", ExifJpeg(true, 9), 0, 0},
      {"truncated block", ExifJpeg(true, 6, 30), 0, 0},
      {"not a jpeg", std::vector<std::uint8_t>{'P', 'N', 'G', 0, 0}, 0, 0},
      {"empty", {}, 0, 0},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    const int O = ReadJpegExifOrientation(R.Data.data(), R.Data.size());
    EXPECT_EQ(O, R.Orientation);
    EXPECT_EQ(RotationOfOrientation(O), R.Rotation);
  }
}

}  // namespace
