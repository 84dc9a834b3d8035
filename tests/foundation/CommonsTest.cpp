// Common helpers: encodings, escapes, Base64, app commands, the old-files cleaner, the focus guard.
#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/common/QZCommons.h"
#include "foundation/ui/QZCommonsUI.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "common/TempDir.h"
#include "common/Wait.h"

namespace {

// Returns the bytes in a memory stream rewound to 0; an empty string gives an empty stream.
std::unique_ptr<TMemoryStream> Bytes(const std::string& s) {
  auto m = std::make_unique<TMemoryStream>();
  if (!s.empty()) m->WriteBuffer(s.data(), static_cast<int64>(s.size()));
  m->SetPosition(0);
  return m;
}

TEST(Commons, EncodingDetection) {
  struct Case {
    std::string Data;
    const TEncoding* Expected;
    // Where detection leaves the stream: just past a byte-order mark (3 for UTF-8, 2 for UTF-16)
    // and at 0 otherwise.
    int64 PositionAfter;
  } cases[] = {
      {"plain ascii text", TEncoding::ANSI(), 0},
      {"caf\xC3\xA9 au lait", TEncoding::UTF8(), 0},
      {"\xC3\x41 broken", TEncoding::ANSI(), 0},
      {"\xEF\xBB\xBFwith mark", TEncoding::UTF8(), 3},
      {"\xFF\xFEx\0", TEncoding::Unicode(), 2},
      {"\xFE\xFF\0x", TEncoding::BigEndianUnicode(), 2},
      {"A", TEncoding::ANSI(), 0},
      {"", TEncoding::ANSI(), 0},
      {"end cut \xE2\x82", TEncoding::ANSI(), 0},
  };
  for (auto& c : cases) {
    auto s = Bytes(c.Data);
    EXPECT_EQ(DetectStreamEncoding(*s), c.Expected) << testing::PrintToString(c.Data);
    EXPECT_EQ(s->GetPosition(), c.PositionAfter) << testing::PrintToString(c.Data);
  }
  // A two-byte character across the boundary of the first 64 KiB read is still UTF-8.
  std::string big(65535, 'a');
  // The 65535 'a' put the two bytes of é at offsets 65535 and 65536, one on each side of 65536.
  big += "\xC3\xA9";
  big += std::string(100, 'b');
  EXPECT_TRUE(StreamLooksLikeUTF8(*Bytes(big)));
  // The whole stream is examined: a first character beyond ASCII far behind the start makes it
  // UTF-8, and a broken one far behind valid UTF-8 makes it ANSI.
  std::string huge(1048575, 'a');
  // The euro sign starts at offset 1048575, just before the first MiB ends.
  huge += "\xE2\x82\xAC";
  auto hs = Bytes(huge);
  EXPECT_TRUE(StreamLooksLikeUTF8(*hs));
  EXPECT_EQ(hs->GetPosition(), 0);
  // A valid é near the start, then two 0xFF bytes at the very end, which no UTF-8 sequence can
  // hold.
  huge[10] = '\xC3';
  huge[11] = '\xA9';
  huge += "\xFF\xFF";
  EXPECT_FALSE(StreamLooksLikeUTF8(*Bytes(huge)));
}

TEST(Commons, EncodingOfAFile) {
  qztest::TempDir dir;
  std::wstring f = dir / L"utf8-bom.txt";
  HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  // Five bytes: the UTF-8 byte-order mark and "hi".
  WriteFile(h, "\xEF\xBB\xBFhi", 5, &n, nullptr);
  CloseHandle(h);
  EXPECT_EQ(DetectFileEncoding(f), TEncoding::UTF8());
  DeleteFileW(f.c_str());
  EXPECT_THROW(DetectFileEncoding(f), Exception);
}

TEST(Commons, PercentEscapes) {
  struct {
    std::string In, Out;
  } cases[] = {{"a%41b", "aAb"}, {"a%4", "a"}, {"a%zz", "a%zz"},    {"a%\r\nb", "ab"}, {"a%\n\rb", "ab"},
               {"a%\nb", "ab"},  {"%", ""},    {"x%e9y", "x\xE9y"}, {"100%", "100"},   {"%%41", "%A"}};
  // A "%" not followed by two hex digits is kept ("%zz"), except at the end, where it and any lone
  // digit vanish ("100%", "a%4"). A "%" before a line break drops both ("a%\r\nb" gives "ab"). In
  // "%%41" the first "%" is kept and the second is decoded.
  for (auto& c : cases) EXPECT_EQ(DecodeURLEscapes(c.In), c.Out) << testing::PrintToString(c.In);
  // The same decoding with "=" as the escape character: "=3D" gives "=" and "=\r\n" is removed.
  EXPECT_EQ(DecodePercentEscapes("a=3Db=\r\nc", '='), "a=bc");
}

TEST(Commons, Base64AndAppCommands) {
  EXPECT_EQ(Base64Encode("abc"), L"YWJj");
  EXPECT_EQ(Base64Encode("ab"), L"YWI=");
  EXPECT_EQ(Base64Encode("a"), L"YQ==");
  EXPECT_EQ(Base64Encode(""), L"");
  EXPECT_EQ(Base64Encode(std::string("\xFB\xFF", 2)), L"+/8=");
  // The bytes 0xFB 0xFF use the last two alphabet characters; with this alphabet the result has no
  // "=" padding.
  EXPECT_EQ(Base64EncodeWithAlphabet(std::string("\xFB\xFF", 2),
                                     L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            L"-_8");
  // The command is read from the high word of lParam with its top four bits dropped: 0x8001 gives
  // 1, and 0x000E gives 14.
  EXPECT_EQ(GetAppCommandFromLParam(static_cast<std::intptr_t>(0x80010000)), 1);
  EXPECT_EQ(GetAppCommandFromLParam(static_cast<std::intptr_t>(0x000E1234)), 14);
}

// Runs a free-on-terminate thread to its end: OnTerminate, synchronized on this thread, is
// the last thing it does before it frees itself.
void RunToEnd(TThread* Thread) {
  bool Ended = false;
  // Ended is set when OnTerminate runs, and CheckSynchronize makes that happen on this thread
  // while WaitUntil polls.
  Thread->OnTerminate = [&](TThread*) { Ended = true; };
  Thread->Start();
  EXPECT_TRUE(qztest::WaitUntil([&] { return Ended; }, [] { TThread::CheckSynchronize(50); }));
}

TEST(Commons, OldFilesCleaner) {
  qztest::TempDir Dir;
  std::wstring root = Dir.Path() + L"old";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
  auto make = [](const std::wstring& p, int daysOld) {
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER u;
    u.LowPart = now.dwLowDateTime;
    u.HighPart = now.dwHighDateTime;
    // 864000000000 is one day in FILETIME's 100-nanosecond units (86400 s times 10^7).
    u.QuadPart -= static_cast<unsigned long long>(daysOld) * 864000000000ULL;
    FILETIME ft{u.LowPart, u.HighPart};
    // Only the last write time is set back.
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
  };
  make(root + L"\\old.png", 40);
  make(root + L"\\new.png", 2);
  make(root + L"\\old.txt", 40);
  make(root + L"\\sub\\old.PNG", 40);
  // The extension is given without a dot and in upper case. The limit of 30 days separates old.png
  // (40 days) from new.png (2 days).
  auto* th = new TDeleteOldFilesThread(root, L"PNG", 30, true, true);
  EXPECT_EQ(th->Extension(), L".png");
  EXPECT_EQ(th->RootFolder(), root + L"\\");
  // The thread frees itself when it terminates, so th is not used after this.
  RunToEnd(th);
  auto exists = [](const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; };
  EXPECT_FALSE(exists(root + L"\\old.png"));
  // The file in the subfolder goes too, despite its upper-case extension; old.txt stays for its
  // extension and new.png for its age.
  EXPECT_FALSE(exists(root + L"\\sub\\old.PNG"));
  EXPECT_TRUE(exists(root + L"\\new.png"));
  EXPECT_TRUE(exists(root + L"\\old.txt"));
  // A missing folder: the thread ends at once without error.
  RunToEnd(new TDeleteOldFilesThread(root + L"\\missing", L".png", 1, true, true));
}

TEST(Commons, FocusGuard) {
  EXPECT_FALSE(ControlCanFocus(nullptr));
  auto form = std::make_unique<TForm>(nullptr);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  EXPECT_FALSE(ControlCanFocus(edit));  // the form is not shown
  form->Show();
  EXPECT_TRUE(ControlCanFocus(edit));
  // A shown, enabled form with an enabled edit is focusable; disabling either the form or the edit
  // makes it not.
  form->SetEnabled(false);
  EXPECT_FALSE(ControlCanFocus(edit));
  form->SetEnabled(true);
  edit->SetEnabled(false);
  EXPECT_FALSE(ControlCanFocus(edit));
}

}  // namespace
