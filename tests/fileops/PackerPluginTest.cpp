// The packer plug-in location with the plug-in of the tests (TestPackerPlugin.cpp): listing,
// extraction with its safe-name rules, damaged archives, incomplete plug-ins, one extraction at
// a time, and writes refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/QuietProgress.h"
#include "fileops/nonwinfs/uArcWCXNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/SysUtils.h"

namespace {

// One archive entry as MakePack writes it; an initializer that stops early keeps the defaults, so
// {"b.bin", "BB"} gets Time 0x5A8C6000 and Attr 0x20.
struct TEntry {
  std::string Name, Data;
  int Time = 0x5A8C6000;  // 2025-04-12 12:00:00 as a DOS time
  int Attr = 0x20;
};

// Writes the header line "QZPK\n", then for each entry a tab-separated line (name, data length,
// time, attribute) followed directly by the data bytes. The length is the only way to find where
// the next entry starts: {"docs\\a.txt", "A", 0} becomes "docs\\a.txt\t1\t0\t32\nA". Corrupt adds
// one more line after the last entry. Failures of the file calls are not checked.
void MakePack(const std::wstring& File, const std::vector<TEntry>& Entries, bool Corrupt = false) {
  std::string S = "QZPK\n";
  for (const auto& E : Entries)
    S += E.Name + "\t" + std::to_string(E.Data.size()) + "\t" + std::to_string(E.Time) + "\t" + std::to_string(E.Attr) +
         "\n" + E.Data;
  if (Corrupt) S += "!CORRUPT\n";
  HANDLE H = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD N;
  WriteFile(H, S.data(), static_cast<DWORD>(S.size()), &N, nullptr);
  CloseHandle(H);
}

// The plug-in DLLs are looked up in the test executable's folder.
std::wstring Plugin(const wchar_t* Name) { return qztest::ExeFolder() + L"\\" + Name; }

}  // namespace

TEST(PackerPlugin, ListsWithTheArchivesNameAndDateWhereTheEntryHasNone) {
  qztest::TempDir dir;
  const std::wstring arc = dir / L"notes.txt.pk";
  // The entry with an empty name is listed as the archive's name without ".pk", so it appears as
  // "notes.txt". The entry with Time 0 takes the archive's own write time. The "docs" entry
  // carries attribute 0x10, the directory bit.
  MakePack(arc, {{"", "no name"}, {"docs\\a.txt", "A", 0}, {"docs", "", 0x5A8C6000, 0x10}, {"b.bin", "BB"}});
  TArcWCXNonWinFS loc(Plugin(L"testpacker.wcx"));
  EXPECT_TRUE(loc.CanYouHandleThis(arc));
  ASSERT_NO_THROW(loc.OpenNonWinFS(arc));
  EXPECT_EQ(loc.GetPluginName(), L"Plugin/testpackerwcx");
  EXPECT_EQ(loc.NonFSCaps(), 4 | 64);
  EXPECT_TRUE(loc.FileExistsInArc(L"notes.txt"));
  EXPECT_TRUE(loc.FileExistsInArc(L"docs\\a.txt"));
  WIN32_FILE_ATTRIBUTE_DATA fad;
  ASSERT_TRUE(GetFileAttributesExW(arc.c_str(), GetFileExInfoStandard, &fad));
  for (PArcQZItem i : loc.FullList()) {
    if (i->FullPath == L"docs\\a.txt") {
      EXPECT_EQ(CompareFileTime(&i->FileTime(), &fad.ftLastWriteTime), 0);
    } else if (i->FullPath == L"b.bin") {
      // b.bin keeps its default time, so it must not have been replaced by the archive's time.
      EXPECT_NE(CompareFileTime(&i->FileTime(), &fad.ftLastWriteTime), 0);
    }
  }
  // Read only: every write is refused.
  TStringList l;
  l.Add(arc);
  EXPECT_FALSE(loc.PutFiles(&l, arc, arc, L"*.*", nullptr, false));
  EXPECT_FALSE(loc.CreateDir(L"x", nullptr, false));
  EXPECT_FALSE(loc.CompareCapsToNonFSCaps(loc.NonFSCaps(), nwcCanModify));
  loc.CloseNonWinFS();

  // A final code other than "end of archive" fails with its text.
  const std::wstring bad = dir / L"bad.pk";
  MakePack(bad, {{"a.txt", "A"}}, true);
  TArcWCXNonWinFS loc2(Plugin(L"testpacker.wcx"));
  try {
    loc2.OpenNonWinFS(bad);
    ADD_FAILURE() << "a corrupt archive opened";
  } catch (const Exception& e) {
    // rfind with position 0 is a prefix test: the message must begin with the text for packer code
    // 12.
    EXPECT_EQ(e.Message().rfind(TArcBaseNonWinFS::GetPackerErrorText(12), 0), 0u);
  }
  // A plug-in without one of the required exports, or no DLL at all: a clear message, no items.
  for (const wchar_t* p : {L"incomplete.wcx", L"missing.wcx"}) {
    TArcWCXNonWinFS loc3(Plugin(p));
    EXPECT_THROW(loc3.OpenNonWinFS(arc), Exception);
    // After a failed open the location stays typed nwtNone with no items, so it cannot be used as
    // if it had opened.
    EXPECT_EQ(loc3.NonWinFSType(), nwtNone);
    EXPECT_EQ(loc3.ItemCount(), 0);
  }
}

TEST(PackerPlugin, ExtractsSafelyAndRemovesWhatThePluginFailedToFill) {
  qztest::TempDir dir;
  const std::wstring arc = dir / L"x.pk";
  // Two names escape the destination ("..\\" and a drive root), and one carries a control
  // character; the test expects at least two refusals among these. The test also expects exactly
  // one entry to fail, with no fails.bin left behind. z.txt comes after that entry.
  MakePack(arc, {{"docs\\a.txt", "alpha"},
                 {"..\\evil.txt", "out"},
                 {"C:\\root.txt", "root"},
                 {std::string("ctl\x01name.txt"), "ctl"},
                 {"fails.bin", std::string(20000, 'f')},
                 {"z.txt", "zed"}});
  TArcWCXNonWinFS loc(Plugin(L"testpacker.wcx"));
  loc.OpenNonWinFS(arc);
  qztest::TQuietProgress quiet;
  TNonFSRun run(&quiet);
  const std::wstring dst = dir / L"out";
  // The run throws because it ended on an error, yet docs\a.txt, extracted earlier, stays.
  EXPECT_THROW(loc.DoGetFiles(run, nullptr, arc, dst, L""), Exception);
  EXPECT_TRUE(run.LastOperOnError);
  EXPECT_EQ(qztest::ReadAll(dst + L"\\docs\\a.txt"), "alpha");
  // A ".." entry that was followed would land in dir, the parent of out.
  EXPECT_EQ(GetFileAttributesW((dir / L"evil.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((dst + L"\\fails.bin").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(run.Failed.size(), 1u);
  EXPECT_GE(run.Refused.size(), 2u);
  // Only the plug-in's failure ended the run: what came before it stands.
  loc.CloseNonWinFS();
}

TEST(PackerPlugin, OneExtractionAtATimeOnAWorker) {
  qztest::TempDir dir;
  const std::wstring arc = dir / L"big.pk";
  // 8 << 20 is 8,388,608 bytes, large enough that the first background run is still going when the
  // second is attempted.
  MakePack(arc, {{"big.bin", std::string(8 << 20, 'b')}, {"small.txt", "s"}});
  // Background runs build their progress from this global factory; it is cleared at the end so
  // later tests do not inherit it.
  NonFSProgressFactory = [] { return std::make_shared<qztest::TQuietProgress>(); };
  TArcWCXNonWinFS loc(Plugin(L"testpacker.wcx"));
  loc.OpenNonWinFS(arc);
  loc.CloseNonWinFS();
  TArcWCXNonWinFS other(Plugin(L"testpacker.wcx"));
  other.OpenNonWinFS(arc);
  other.CloseNonWinFS();
  ASSERT_TRUE(loc.GetFiles(nullptr, arc, dir / L"a", L"", L"*.*", nullptr, true, true));
  EXPECT_TRUE(loc.IsOperationThreadRunning());
  // A second location is refused while another location's worker is running.
  EXPECT_FALSE(other.GetFiles(nullptr, arc, dir / L"b", L"", L"*.*", nullptr, true, true));
  const ULONGLONG until = GetTickCount64() + 120000;
  while (loc.IsOperationThreadRunning() && GetTickCount64() < until) TThread::CheckSynchronize(50);
  ASSERT_FALSE(loc.IsOperationThreadRunning());
  EXPECT_FALSE(loc.LastOperationOnError());
  EXPECT_EQ(qztest::ReadAll(dir / L"a\\small.txt"), "s");
  EXPECT_EQ(qztest::ReadAll(dir / L"a\\big.bin").size(), 8u << 20);
  // Once it has ended the next one runs (in the foreground here).
  EXPECT_TRUE(other.GetFiles(nullptr, arc, dir / L"b", L"", L"*.*", nullptr, false, true));
  EXPECT_EQ(qztest::ReadAll(dir / L"b\\small.txt"), "s");
  NonFSProgressFactory = nullptr;
}
