/*
 * Exercises the stream classes over memory and files, and a few file-system helpers, each test
 * working inside a TempDir and checking file bytes through ReadAll. Memory streams are checked for
 * positions, short reads, zero-filled gaps and CopyFrom. File streams are checked for open and
 * share modes, 64-bit positions and the file name in error messages. The buffered stream must
 * leave the same bytes a plain stream would, and a stream whose end cannot be sought must raise
 * EReadError when asked for its size.
 */
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "platform/rtl/Classes.h"

namespace {

using qztest::ReadAll;
using qztest::TempDir;

TEST(MemoryStream, ReadWriteSeekAndShortReads) {
  TMemoryStream m;
  m.WriteBuffer("hello world", 11);
  EXPECT_EQ(m.GetSize(), 11);
  EXPECT_EQ(m.GetPosition(), 11);
  // Seeking 5 back from the end of 11 bytes lands on 6. The read of up to 16 then gets the 5 bytes
  // "world", and the next read returns 0.
  EXPECT_EQ(m.Seek(-5, soEnd), 6);
  char buf[16] = {};
  EXPECT_EQ(m.Read(buf, 16), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(m.Read(buf, 1), 0);
  m.SetPosition(8);
  // Unlike Read, ReadBuffer raises when fewer bytes remain than asked for: from position 8 only 3
  // of the 4 exist.
  EXPECT_THROW(m.ReadBuffer(buf, 4), EReadError);
  // Writing past the end fills the gap with zeros.
  m.SetPosition(14);
  m.WriteBuffer("!", 1);
  EXPECT_EQ(m.GetSize(), 15);
  EXPECT_EQ(std::string(static_cast<char*>(m.Memory()) + 11, 4), std::string("\0\0\0!", 4));
  m.SetSize(5);
  // Shrinking to 5 pulls the position, which was 15, back to the new end.
  EXPECT_EQ(m.GetPosition(), 5);
  EXPECT_EQ(std::string(static_cast<char*>(m.Memory()), 5), "hello");
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(m, 0), 5);  // 0 = all of the source, from its start
  m.SetPosition(1);
  // From position 1 the three bytes "ell" are appended at copy's own position 5, giving
  // "helloell". From 4 only one byte is left, so asking for 3 raises.
  EXPECT_EQ(copy.CopyFrom(m, 3), 3);
  EXPECT_EQ(std::string(static_cast<char*>(copy.Memory()), 8), "helloell");
  m.SetPosition(4);
  EXPECT_THROW(copy.CopyFrom(m, 3), EReadError);
}

TEST(FileStream, CreateOpenAndErrorsNameTheFile) {
  TempDir dir;
  const std::wstring f = dir / L"data.bin";
  {
    TFileStream s(f, fmCreate);
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.FileName(), f);
  }
  EXPECT_EQ(ReadAll(f), "abcdef");
  {
    TFileStream s(f, fmOpenReadWrite);
    s.Seek(2, soBeginning);
    s.WriteBuffer("XY", 2);
    // SetSize truncates the 6-byte "abXYef" to 5 bytes.
    s.SetSize(5);
    EXPECT_EQ(s.GetSize(), 5);
  }
  EXPECT_EQ(ReadAll(f), "abXYe");
  try {
    TFileStream s(dir / L"missing.bin", fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(L"missing.bin"), std::wstring::npos);
  }
  EXPECT_THROW(TFileStream(dir / L"no\\such\\dir\\x.bin", fmCreate), EFCreateError);
  // fmShareDenyNone lets this read-only handle open beside others. At its end ReadBuffer raises,
  // and since the handle may not write, WriteBuffer raises too.
  TFileStream ro(f, fmOpenRead | fmShareDenyNone);
  char c;
  ro.Seek(0, soEnd);
  EXPECT_THROW(ro.ReadBuffer(&c, 1), EReadError);
  EXPECT_THROW(ro.WriteBuffer("z", 1), EWriteError);
}

TEST(FileStream, ShareModes) {
  TempDir dir;
  const std::wstring f = dir / L"shared.txt";
  { TFileStream(f, fmCreate).WriteBuffer("x", 1); }
  struct Case {
    std::uint16_t first, second;
    bool secondOpens;
  } cases[] = {
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead, fmOpenRead | fmShareDenyNone, false},                          // no share flag: exclusive
      {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},  // already a writer
  };
  // Each case keeps a open while b tries the same file. Both close at the end of the iteration,
  // before the next case opens anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
    TFileStream a(f, c.first);
    bool opened = true;
    try {
      TFileStream b(f, c.second);
    } catch (const EFOpenError&) {
      opened = false;
    }
    EXPECT_EQ(opened, c.secondOpens);
  }
}

TEST(FileStream, PositionsBeyondFourGigabytes) {
  TempDir dir;
  const std::wstring f = dir / L"big.bin";
  const int64 farPos = (int64(5) << 30) + 7;  // 5 GiB + 7: needs 64-bit positions (sparse on disk)
  {
    TFileStream s(f, fmCreate);
    EXPECT_EQ(s.Seek(farPos, soBeginning), farPos);
    s.WriteBuffer("end", 3);
    EXPECT_EQ(s.GetSize(), farPos + 3);
    EXPECT_EQ(s.Seek(-3, soEnd), farPos);
    char buf[3];
    s.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "end");
    // Cutting the file to 10 bytes before it closes leaves the 5 GiB extent off the disk, and the
    // reopen shows the new size was kept.
    s.SetSize(10);
  }
  TFileStream r(f, fmOpenRead);
  EXPECT_EQ(r.GetSize(), 10);
}

TEST(BufferedFileStream, MatchesAPlainStream) {
  TempDir dir;
  const std::wstring f = dir / L"buffered.bin";
  {
    TBufferedFileStream s(f, fmCreate, 512);
    for (int i = 0; i < 2000; ++i) {
      // Byte i holds i*7 modulo 256, so offset 9 holds 63 (the read from offset 9 expects it) and
      // offset 1000 holds 7000 mod 256.
      std::uint8_t b = static_cast<std::uint8_t>(i * 7);
      s.WriteBuffer(&b, 1);
    }
    // Overwrite inside data already flushed and inside the current buffer.
    s.Seek(10, soBeginning);
    s.WriteBuffer("AB", 2);
    s.Seek(1990, soBeginning);
    s.WriteBuffer("CD", 2);
    EXPECT_EQ(s.GetSize(), 2000);
    s.Seek(9, soBeginning);
    char three[3];
    s.ReadBuffer(three, 3);
    EXPECT_EQ(std::string(three, 3), std::string(1, char(63)) + "AB");
    s.Seek(0, soEnd);
    s.WriteBuffer("Z", 1);
  }
  std::string all = ReadAll(f);
  ASSERT_EQ(all.size(), 2001u);
  EXPECT_EQ(all.substr(10, 2), "AB");
  EXPECT_EQ(all.substr(1990, 2), "CD");
  EXPECT_EQ(all[1000], char(static_cast<std::uint8_t>(1000 * 7)));
  EXPECT_EQ(all.back(), 'Z');
  TBufferedFileStream r(f, fmOpenRead, 512);
  std::string back(2001, '\0');
  EXPECT_EQ(r.Read(back.data(), 700), 700);
  // After 700 bytes only 1301 of the 2001 remain, so the read of 2000 returns that short count.
  EXPECT_EQ(r.Read(back.data() + 700, 2000), 1301);  // large read straight through
  EXPECT_EQ(back, all);
  EXPECT_EQ(r.Read(back.data(), 1), 0);
}

TEST(BufferedFileStream, AFailedReadIsNotTheEndOfTheFile) {
  TempDir dir;
  const std::wstring f = dir / L"writeonly.bin";
  { TFileStream(f, fmCreate).WriteBuffer("0123456789", 10); }
  // The handle may not read: every read fails, small (through the buffer) or large (straight).
  TBufferedFileStream w(f, fmOpenWrite, 512);
  char buf[1024];
  // Read returns -1, not 0, so a caller can tell a failed read from the end of the file.
  EXPECT_EQ(w.Read(buf, 4), -1);
  EXPECT_EQ(w.Read(buf, sizeof buf), -1);
  EXPECT_THROW(w.ReadBuffer(buf, 4), EReadError);
}

// A stream whose end cannot be sought (a seek that fails returns -1) has no size: its readers get
// an error, not a buffer of (size_t)-1 bytes or a copy of -1 bytes.
TEST(Stream, AnEndThatCannotBeSoughtIsAnErrorNotASize) {
  struct TNoEnd : TMemoryStream {
    // Only the soEnd seek fails. GetSize is routed back to TStream::GetSize so that its end seek
    // meets this failure.
    int64 Seek(int64 Offset, TSeekOrigin Origin) override {
      return Origin == soEnd ? -1 : TMemoryStream::Seek(Offset, Origin);
    }
    int64 GetSize() override { return TStream::GetSize(); }
  } S;
  S.WriteBuffer("abc", 3);
  S.SetPosition(1);
  EXPECT_THROW(S.GetSize(), EReadError);
  EXPECT_EQ(S.GetPosition(), 1);  // left where it was
  TMemoryStream Copy;
  // CopyFrom with a count of 0 needs the source size, so it raises before anything reaches Copy.
  EXPECT_THROW(Copy.CopyFrom(S, 0), EReadError);
  EXPECT_EQ(Copy.GetSize(), 0);
}

}  // namespace

namespace {

TEST(Files, ExistsForceAndRename) {
  TempDir dir;
  const std::wstring deep = dir / L"a\\b\\c";
  EXPECT_FALSE(DirectoryExists(deep));
  // ForceDirectories creates all three missing levels at once and accepts a trailing backslash.
  EXPECT_TRUE(ForceDirectories(deep + L"\\"));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_FALSE(FileExists(deep));
  { TFileStream(deep + L"\\f.txt", fmCreate).WriteBuffer("1", 1); }
  EXPECT_TRUE(FileExists(deep + L"\\f.txt"));
  EXPECT_FALSE(DirectoryExists(deep + L"\\f.txt"));
  EXPECT_TRUE(RenameFile(deep + L"\\f.txt", deep + L"\\g.txt"));
  EXPECT_TRUE(FileExists(deep + L"\\g.txt"));
  EXPECT_EQ(ExpandFileName(deep + L"\\..\\c\\.\\g.txt"), deep + L"\\g.txt");
  EXPECT_FALSE(RemoveDir(deep));  // not empty
  DeleteFileW((deep + L"\\g.txt").c_str());
  // Directories are removed deepest first, since RemoveDir fails on one that is not empty.
  for (const std::wstring& d : {deep, dir / L"a\\b", dir / L"a"}) EXPECT_TRUE(RemoveDir(d));
}

}  // namespace
