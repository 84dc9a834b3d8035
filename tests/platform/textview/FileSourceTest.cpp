// The file windows of the view: a file that shrinks or grows while open is never read past its
// end and is read to its new end; a file that cannot be opened says why. Also the detection of a
// file's mode from its first bytes and the extension lists.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/TempDir.h"
#include "platform/textview/ATFileSource.h"
#include "platform/textview/ATViewer.h"

using qztest::WriteShared;

TEST(FileSourceTest, AFileThatShrinksOrGrowsWhileOpenIsReadToItsEndAsItIsNow) {
  qztest::TempDir Dir;
  const std::wstring Path = Dir / L"changing.log";
  WriteShared(Path, std::string(100, 'a'));
  TATFileSource Src;
  ASSERT_TRUE(Src.Open(Path));
  EXPECT_EQ(Src.Size(), 100);

  WriteShared(Path, std::string(50, 'b'));  // truncated and rewritten by someone else
  char Buf[64];
  EXPECT_EQ(Src.ReadAt(40, Buf, 20), 10u);  // never past the end the file has now
  EXPECT_EQ(Src.Size(), 50);
  EXPECT_EQ(Src.ReadAt(60, Buf, 4), 0u);

  WriteShared(Path, std::string(200, 'c'));
  EXPECT_TRUE(Src.Refresh());
  EXPECT_EQ(Src.Size(), 200);
  EXPECT_EQ(Src.ReadAt(190, Buf, 20), 10u);
  EXPECT_EQ(Buf[0], 'c');
}

TEST(FileSourceTest, AFileThatCannotBeOpenedSaysWhy) {
  qztest::TempDir Dir;
  TATFileSource Src;
  EXPECT_FALSE(Src.Open(Dir / L"missing.txt"));
  EXPECT_FALSE(Src.ErrorText().empty());
  EXPECT_FALSE(Src.Open(Dir.Folder()));  // a folder
  EXPECT_FALSE(Src.ErrorText().empty());
  // A file another program holds without sharing.
  const std::wstring Locked = Dir / L"locked.bin";
  WriteShared(Locked, "x");
  HANDLE H = CreateFileW(Locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Src.Open(Locked));
  EXPECT_FALSE(Src.ErrorText().empty());
  CloseHandle(H);
}

TEST(FileSourceTest, ContentModeDetection) {
  struct {
    std::string Head;
    TATViewerMode Mode;
  } Cases[] = {
      {"", vmodeText},
      {"hello\r\nworld\tx\f", vmodeText},
      {"\xEF\xBB\xBFtext", vmodeText},
      {"\xFF\xFEh\0i\0", vmodeUnicode},
      {"\xFE\xFF\0h\0i", vmodeUnicode},
      {std::string("h\0e\0l\0l\0o\0", 10), vmodeUnicode},
      {"{\\rtf1\\ansi", vmodeRTF},
      {std::string("MZ\x90\0\3\0\0\0", 8), vmodeBinary},
      {"abc\x01\x02\x03\x04", vmodeBinary},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Head);
    EXPECT_EQ(ATDetectContentMode(C.Head), C.Mode);
  }
  EXPECT_TRUE(ATExtInList(L".RTF", L"rtf"));
  EXPECT_TRUE(ATExtInList(L"htm", ATViewerOptions().ExtWeb));
  EXPECT_FALSE(ATExtInList(L"ht", ATViewerOptions().ExtWeb));
  EXPECT_FALSE(ATExtInList(L"", L"rtf,"));
}
