// Writing archives through the 7-Zip location: new archives with the create dialog's settings,
// and adds, renames, new folders and deletions inside archives that Debian's tools made. Each
// change is checked by reopening the archive here; the archives left in QZ_FILEOPS_WRITTEN with
// their expected listings (expected.txt) are checked afterwards by Debian's 7zz, unzip and tar
// (check_written_archives.sh). Failures (a cancel, a replace the system refuses, a source gone,
// a damaged archive) must leave the archive byte for byte as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/QuietProgress.h"
#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::wstring EnvFolder(const char* Name) {
  const char* dir = std::getenv(Name);
  return dir ? qztest::UnixToWinePath(dir) + L"\\" : std::wstring();
}

bool Exists(const std::wstring& Name) { return GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Put(const std::wstring& Name, const std::string& Data) {
  ForceDirectories(ExtractFilePath(Name));
  qztest::WriteAll(Name, Data);
}

std::string Pattern(std::size_t N, unsigned Seed) {
  std::string s(N, 0);
  std::uint32_t x = Seed * 2654435761u + 1;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return s;
}

// Answers questions from a script (Cancel once it is used up) and can cancel mid-way.
class TScript : public qztest::TQuietProgress {
 public:
  std::vector<TDlgMessModalResult> Answers;
  std::vector<std::wstring> RenameTo;  // for each Rename answer, in turn
  std::vector<std::wstring> Asked;
  std::atomic<bool> Cancel{false};
  int CancelAtQuery = 0;  // cancels when the run asks this often whether it is cancelled
  mutable int Queries = 0;
  std::function<void()> OnPush;  // at every progress push
  bool Cancelled() const override {
    if (CancelAtQuery && ++Queries >= CancelAtQuery) const_cast<TScript*>(this)->Cancel = true;
    return Cancel;
  }
  void SetCancel() override { Cancel = true; }
  void UpdateProgressDisplay(const TFileOpProgressInfo&) override {
    if (OnPush) OnPush();
  }
  TFileOpAnswer DisplayMessage(TBtnTypes, TDlgType, const std::wstring& Text, const std::wstring&,
                               const std::wstring&) override {
    Asked.push_back(Text);
    if (Asked.size() > Answers.size()) return {dmmrCancel, {}};
    const TDlgMessModalResult r = Answers[Asked.size() - 1];
    std::wstring to;
    if (r == dmmrRename && !RenameTo.empty()) {
      to = RenameTo.front();
      RenameTo.erase(RenameTo.begin());
    }
    return {r, to};
  }
};

// Every entry path (files, and folders stored as entries) of the archive, sorted.
std::vector<std::wstring> Entries(const std::wstring& Archive, const std::wstring& Password = {}) {
  auto in = CreateInArchive(SevenZipLibraryPath());
  TArcSevenZipNonWinFS loc;
  loc.Password = Password;
  loc.OpenNonWinFS(Archive);
  std::vector<std::wstring> r;
  for (PArcQZItem i : loc.FullList())
    if (loc.ArchiveIndexesOf({i})[0] >= 0) r.push_back(ReplaceStr(i->FullPath, L"\\", L"/"));
  loc.CloseNonWinFS();
  std::sort(r.begin(), r.end());
  return r;
}

// The file content of one entry, read back through the location.
std::string EntryData(const std::wstring& Archive, const std::wstring& Entry, const std::wstring& Password = {}) {
  qztest::TempDir out;
  TArcSevenZipNonWinFS loc;
  loc.Password = Password;
  loc.OpenNonWinFS(Archive);
  qztest::TQuietProgress quiet;
  TNonFSRun run(&quiet);
  TStringList l;
  l.Add(Entry);
  loc.DoGetFiles(run, &l, Archive, out.Folder(), L"");
  return qztest::ReadAll(out / Entry);
}

std::string Bytes(const std::wstring& Name) { return qztest::ReadAll(Name); }

// No temporary file of an update is left in Folder.
std::vector<std::wstring> Leftovers(const std::wstring& Folder) {
  std::vector<std::wstring> r;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((IncludeTrailingPathDelimiter(Folder) + L"QZ*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return r;
  do r.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return r;
}

// The checks the peers run afterwards: "archive|password|entry;entry;...".
void Expect(const std::wstring& Archive, const std::vector<std::wstring>& Listing, const std::wstring& Password = {}) {
  const std::wstring dir = EnvFolder("QZ_FILEOPS_WRITTEN");
  if (dir.empty()) return;
  std::wstring line = ExtractFileName(Archive) + L"|" + Password + L"|";
  for (std::size_t k = 0; k < Listing.size(); ++k) line += (k ? L";" : L"") + Listing[k];
  std::ofstream(UTF8Encode(dir + L"expected.txt"), std::ios::app) << UTF8Encode(line) << "\n";
}

std::wstring Written(const std::wstring& Name) {
  const std::wstring dir = EnvFolder("QZ_FILEOPS_WRITTEN");
  return dir.empty() ? std::wstring() : dir + Name;
}

class ArchiveWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRunTreeSevenZip();
    real = EnvFolder("QZ_FILEOPS_REAL");
    if (real.empty()) GTEST_SKIP() << "QZ_FILEOPS_REAL is not set";
    src = dir / L"src\\";
    Put(src + L"new.txt", "a new file\n");
    Put(src + L"pack\\one.txt", "one\n");
    Put(src + L"pack\\deep\\two.bin", Pattern(70000, 7));
    ForceDirectories(src + L"pack\\empty");
  }
  // A copy of a fixture archive to change (in the written folder when there is one).
  std::wstring Copy(const std::wstring& Fixture, const std::wstring& As) {
    std::wstring to = Written(As);
    if (to.empty()) to = dir / As;
    EXPECT_TRUE(CopyFileW((real + Fixture).c_str(), to.c_str(), FALSE)) << Fixture.c_str();
    return to;
  }
  qztest::TempDir dir;
  std::wstring real, src;
};

// A worker-side run on a fresh location opened on Archive, as the worker thread makes it.
struct TUpdate {
  explicit TUpdate(const std::wstring& Archive, const std::wstring& Folder = {}) {
    loc.OpenNonWinFS(Archive);
    loc.SetPath(Folder);
    run.aContainerPath = Archive;
    run.adstFullPath = Folder.empty() ? Archive : Archive + L"\\" + Folder;
  }
  TScript script;
  TNonFSRun run{&script};
  TArcSevenZipNonWinFS loc;
};

}  // namespace

TEST_F(ArchiveWrite, AddRenameNewFolderAndDeleteInArchivesOfDebiansTools) {
  // r.7z, z.zip and r.tar hold a.txt, dir/b.txt, dir/random.bin and the empty folder dir/empty.
  for (const wchar_t* fixture : {L"r.7z", L"z.zip", L"r.tar"}) {
    SCOPED_TRACE(UTF8Encode(fixture));
    const std::wstring arc = Copy(fixture, std::wstring(L"upd_") + fixture);
    const std::string random = EntryData(arc, L"dir\\random.bin");
    {  // a file and a folder into dir
      TUpdate u(arc, L"dir");
      TStringList l;
      l.Add(src + L"new.txt");
      l.Add(src + L"pack");
      ASSERT_NO_THROW(u.loc.DoAddItems(u.run, &l, false));
      EXPECT_FALSE(u.run.LastOperOnError);
      EXPECT_TRUE(u.script.Asked.empty());
    }
    EXPECT_EQ(EntryData(arc, L"dir\\pack\\deep\\two.bin"), Pattern(70000, 7));
    EXPECT_EQ(EntryData(arc, L"dir\\new.txt"), "a new file\n");
    {  // a look-alike outside the folder renamed next: "dirx" must stay
      TUpdate u(arc);
      TStringList l;
      l.Add(L"dirx");
      ASSERT_NO_THROW(u.loc.DoAddItems(u.run, &l, true));
    }
    {
      TUpdate u(arc);
      ASSERT_NO_THROW(u.loc.DoRenameItem(u.run, L"dir", L"renamed"));
      EXPECT_FALSE(u.run.LastOperOnError);
      // The worker's location shows the archive as it is now.
      EXPECT_TRUE(u.loc.FolderExistsInArc(L"renamed\\pack\\deep"));
    }
    {
      TUpdate u(arc, L"renamed");
      ASSERT_NO_THROW(u.loc.DoRenameItem(u.run, L"renamed\\b.txt", L"renamed\\b2.txt"));
    }
    {  // a file and a folder in one deletion
      TUpdate u(arc);
      TStringList l;
      l.Add(L"a.txt");
      l.Add(L"renamed\\pack\\deep");
      ASSERT_NO_THROW(u.loc.DoDeleteItems(u.run, &l));
    }
    std::vector<std::wstring> want = {L"dirx",
                                      L"renamed/b2.txt",
                                      L"renamed/empty",
                                      L"renamed/new.txt",
                                      L"renamed/pack/empty",
                                      L"renamed/pack/one.txt",
                                      L"renamed/random.bin"};
    std::vector<std::wstring> got = Entries(arc);
    // Folders that hold entries may or may not be entries of their own, by format.
    got.erase(std::remove_if(got.begin(), got.end(),
                             [](const std::wstring& e) { return e == L"renamed" || e == L"renamed/pack"; }),
              got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(EntryData(arc, L"renamed\\random.bin"), random);
    EXPECT_TRUE(Leftovers(ExtractFilePath(arc)).empty());
    Expect(arc, want);
  }
}

TEST_F(ArchiveWrite, ExistingEntriesAskAndADeclinedAddLeavesTheArchiveAsItWas) {
  const std::wstring arc = Copy(L"r.7z", L"conflicts.7z");
  Put(src + L"a.txt", "replacement\n");
  Put(src + L"b.txt", "b\n");
  const std::string before = Bytes(arc);
  {  // No: nothing is written at all
    TUpdate u(arc);
    u.script.Answers = {dmmrNo};
    TStringList l;
    l.Add(src + L"a.txt");
    ASSERT_NO_THROW(u.loc.DoAddItems(u.run, &l, false));
    EXPECT_EQ(u.script.Asked.size(), 1u);
  }
  EXPECT_EQ(Bytes(arc), before);
  {  // Rename to a name that exists too asks again; the second new name is taken
    TUpdate u(arc, L"dir");
    u.script.Answers = {dmmrRename, dmmrRename};
    u.script.RenameTo = {L"random.bin", L"b-copy.txt"};
    TStringList l;
    l.Add(src + L"b.txt");
    ASSERT_NO_THROW(u.loc.DoAddItems(u.run, &l, false));
    EXPECT_EQ(u.script.Asked.size(), 2u);
  }
  EXPECT_EQ(EntryData(arc, L"dir\\b-copy.txt"), "b\n");
  EXPECT_EQ(EntryData(arc, L"dir\\b.txt"), "second\n");
  {  // Yes replaces the entry in its place
    TUpdate u(arc);
    u.script.Answers = {dmmrYes};
    TStringList l;
    l.Add(src + L"a.txt");
    ASSERT_NO_THROW(u.loc.DoAddItems(u.run, &l, false));
  }
  EXPECT_EQ(EntryData(arc, L"a.txt"), "replacement\n");
  const std::vector<std::wstring> want = {L"a.txt",     L"dir",       L"dir/b-copy.txt",
                                          L"dir/b.txt", L"dir/empty", L"dir/random.bin"};
  std::vector<std::wstring> got = Entries(arc);
  EXPECT_EQ(got, want);
  Expect(arc, want);
  {  // renaming onto a file asks; No leaves everything
    const std::string now = Bytes(arc);
    TUpdate u(arc);
    u.script.Answers = {dmmrNo};
    ASSERT_NO_THROW(u.loc.DoRenameItem(u.run, L"a.txt", L"dir\\b.txt"));
    EXPECT_TRUE(u.run.LastOperOnError);
    EXPECT_EQ(Bytes(arc), now);
  }
  {  // a new folder that exists is said, nothing written
    const std::string now = Bytes(arc);
    TUpdate u(arc);
    u.script.Answers = {dmmrOK};
    TStringList l;
    l.Add(L"dir");
    ASSERT_NO_THROW(u.loc.DoAddItems(u.run, &l, true));
    ASSERT_EQ(u.script.Asked.size(), 1u);
    EXPECT_NE(u.script.Asked[0].find(GetLangConstant(L"QZOpsTrdConfirmDirExists")), std::wstring::npos);
    EXPECT_EQ(Bytes(arc), now);
  }
}

TEST_F(ArchiveWrite, ASingleFileFormatTakesOnlyItsOneFile) {
  Put(dir / L"notes.txt", "notes v1\n");
  const std::wstring gz = dir / L"notes.txt.gz";
  {
    const GUID gzId = Make7zFormatClassID(0xEF);
    auto out = CreateOutArchive(SevenZipLibraryPath(), &gzId);
    out->AddFile(dir / L"notes.txt", L"notes.txt");
    out->SaveToFile(gz);
  }
  const std::string before = Bytes(gz);
  {
    TUpdate u(gz);
    TStringList l;
    l.Add(src + L"new.txt");
    try {
      u.loc.DoAddItems(u.run, &l, false);
      ADD_FAILURE() << "a second file was taken";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), GetLangConstant(L"QZErrArcOnlyOneFile"));
    }
  }
  EXPECT_EQ(Bytes(gz), before);
  Put(src + L"notes.txt", "notes v2\n");
  {
    TUpdate u(gz);
    u.script.Answers = {dmmrYes};
    TStringList l;
    l.Add(src + L"notes.txt");
    ASSERT_NO_THROW(u.loc.DoAddItems(u.run, &l, false));
  }
  EXPECT_EQ(EntryData(gz, L"notes.txt"), "notes v2\n");
}

TEST_F(ArchiveWrite, FailedOrCancelledUpdatesLeaveTheArchiveUntouched) {
  const std::wstring arc = Copy(L"z.zip", L"failures.zip");
  const std::string before = Bytes(arc);
  Put(src + L"big.bin", Pattern(24 << 20, 3));
  for (const char* c : {"cancel mid-way", "source gone", "replace refused"}) {
    SCOPED_TRACE(c);
    const std::string kind = c;
    HANDLE held = INVALID_HANDLE_VALUE;
    {
      TUpdate u(arc);
      TStringList l;
      if (kind == "cancel mid-way") {
        u.script.CancelAtQuery = 6;
      } else if (kind == "source gone") {
        // Listed, then gone before the library asks for its data.
        Put(src + L"vanished.txt", "here a moment\n");
        l.Add(src + L"vanished.txt");
        u.script.OnPush = [this] { DeleteFileW((src + L"vanished.txt").c_str()); };
      } else {
        // The archive held open without delete sharing (a scanner, a viewer): the new file
        // cannot take its name.
        held = CreateFileW(arc.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
      }
      l.Add(src + L"big.bin");
      EXPECT_THROW(u.loc.DoAddItems(u.run, &l, false), Exception);
      EXPECT_TRUE(u.run.LastOperOnError);
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(Bytes(arc), before);
    // The temporary file is deleted at once; the library may hold it a moment longer.
    for (int i = 0; i < 50 && !Leftovers(ExtractFilePath(arc)).empty(); ++i) Sleep(100);
    EXPECT_EQ(Leftovers(ExtractFilePath(arc)), std::vector<std::wstring>());
  }
  Expect(arc, Entries(arc));
}

TEST_F(ArchiveWrite, DamagedOrReadOnlyArchivesAreNotWritten) {
  const std::wstring cut = dir / L"cut.7z";
  const std::string whole = Bytes(real + L"r.7z");
  Put(cut, whole.substr(0, whole.size() / 2));
  TArcSevenZipNonWinFS loc;
  EXPECT_THROW(loc.OpenNonWinFS(cut), Exception);
  EXPECT_EQ(Bytes(cut), whole.substr(0, whole.size() / 2));
  // A compressed tar is shown as its tar's entries and is read only: writes are refused before
  // any worker starts, with the read-only message.
  const std::wstring tgz = Copy(L"r.tar.gz", L"ro.tar.gz");
  const std::string before = Bytes(tgz);
  TArcSevenZipNonWinFS ro;
  ro.OpenNonWinFS(tgz);
  TStringList l;
  l.Add(src + L"new.txt");
  EXPECT_FALSE(ro.PutFiles(&l, tgz, tgz, L"*.*", nullptr, false));
  EXPECT_EQ(ro.GetLastErrorMsg(), GetLangConstant(L"QZErrNonFSReadOnly"));
  EXPECT_EQ(Bytes(tgz), before);
}

TEST_F(ArchiveWrite, NewArchivesWithTheDialogsSettings) {
  struct TCase {
    const char* Name;
    TArchiveType Format;
    std::wstring Mask;
    bool TarFirst, PerItem;
    std::uint32_t Level, Method, Dict;
    std::uint64_t Solid;
    std::wstring Password;
    std::vector<std::wstring> Made;  // archive -> its listing is checked below
  };
  const std::wstring out = Written(L"");
  const std::wstring dst = out.empty() ? dir / L"made\\" : out;
  const std::vector<TCase> cases = {
      {"7z LZMA2 non-solid", at7z, dst + L"created.7z", false, false, 5, kLZMA2, 1u << 20, 0, L"", {L"created.7z"}},
      {"7z solid 1 MiB, store",
       at7z,
       dst + L"stored.7z",
       false,
       false,
       0,
       CompressionNotSet,
       CompressionNotSet,
       1u << 20,
       L"",
       {L"stored.7z"}},
      {"zip deflate",
       atZip,
       dst + L"created.zip",
       false,
       false,
       9,
       CompressionNotSet,
       CompressionNotSet,
       SolidBlockDefault,
       L"",
       {L"created.zip"}},
      {"7z encrypted names",
       at7z,
       dst + L"secret.7z",
       false,
       false,
       1,
       CompressionNotSet,
       CompressionNotSet,
       SolidBlockDefault,
       L"pässword",
       {L"secret.7z"}},
      {"tar.gz through a TAR",
       atGz,
       dst + L"created.tgz",
       true,
       false,
       5,
       CompressionNotSet,
       CompressionNotSet,
       SolidBlockDefault,
       L"",
       {L"created.tgz"}},
      {"one 7z per item",
       at7z,
       dst + L"*.7z",
       false,
       true,
       1,
       CompressionNotSet,
       CompressionNotSet,
       SolidBlockDefault,
       L"",
       {L"new.7z", L"pack.7z"}},
      {"one tar.bz2 per item",
       atBz2,
       dst + L"*.tbz2",
       true,
       true,
       1,
       CompressionNotSet,
       CompressionNotSet,
       SolidBlockDefault,
       L"",
       {L"new.tbz2", L"pack.tbz2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScript script;
    TNonFSRun run(&script);
    TCompressionInfo& ci = run.CompressionInfos;
    ci.OriginalItems = {src + L"new.txt", src + L"pack"};
    ci.DestMask = c.Mask;
    ci.ArcFormat = static_cast<std::uint8_t>(c.Format);
    ci.ArcType = nwtARCQZX;
    ci.ArcPrecedeByTar = c.TarFirst;
    ci.OneArcByItem = c.PerItem;
    ci.optComprLvl = c.Level;
    ci.optComprMthd = c.Method;
    ci.optDictSize = c.Dict;
    ci.optSolidBlockSize = c.Solid;
    ci.secEncrypt = !c.Password.empty();
    ci.secPassWord = c.Password;
    ci.secEncryptHeaderAllowed = c.Format == at7z;
    ci.secEncryptHeaderNames = !c.Password.empty();
    TArcSevenZipNonWinFS loc;
    try {
      loc.DoPutFiles(run, nullptr, L"", L"");
    } catch (const Exception& e) {
      FAIL() << UTF8Encode(e.Message()) << " asked " << script.Asked.size() << ": "
             << (script.Asked.empty() ? std::string() : UTF8Encode(script.Asked[0]));
    }
    EXPECT_FALSE(run.LastOperOnError);
    for (const std::wstring& made : c.Made) {
      const std::wstring name = dst + made;
      ASSERT_TRUE(Exists(name)) << UTF8Encode(made);
      std::vector<std::wstring> want;
      if (c.TarFirst) {
        // The compressed file's one entry is the TAR, named after the archive; its entries are
        // listed through it.
        want = c.PerItem ? (made == L"new.tbz2"
                                ? std::vector<std::wstring>{L"new.txt"}
                                : std::vector<std::wstring>{L"pack/deep/two.bin", L"pack/empty", L"pack/one.txt"})
                         : std::vector<std::wstring>{L"new.txt", L"pack/deep/two.bin", L"pack/empty", L"pack/one.txt"};
      } else if (c.PerItem) {
        want = made == L"new.7z" ? std::vector<std::wstring>{L"new.txt"}
                                 : std::vector<std::wstring>{L"pack/deep/two.bin", L"pack/empty", L"pack/one.txt"};
      } else {
        want = {L"new.txt", L"pack/deep/two.bin", L"pack/empty", L"pack/one.txt"};
      }
      EXPECT_EQ(Entries(name, c.Password), want) << UTF8Encode(made);
      if (made != L"new.7z" && made != L"new.tbz2") {
        EXPECT_EQ(EntryData(name, L"pack\\deep\\two.bin", c.Password), Pattern(70000, 7));
      }
      Expect(name, want, c.Password);
    }
    // No TAR and no temporary file stays beside the archives (both are made as QZ*.tmp).
    EXPECT_EQ(Leftovers(dst), std::vector<std::wstring>());
  }
  {  // An existing file the user keeps stays as it was; with Yes it is replaced by a whole one.
    Put(dst + L"kept.zip", "not an archive yet");
    for (TDlgMessModalResult answer : {dmmrNo, dmmrYes}) {
      TScript script;
      script.Answers = {answer};
      TNonFSRun run(&script);
      run.CompressionInfos.OriginalItems = {src + L"new.txt"};
      run.CompressionInfos.DestMask = dst + L"kept.zip";
      run.CompressionInfos.ArcFormat = atZip;
      TArcSevenZipNonWinFS loc;
      ASSERT_NO_THROW(loc.DoPutFiles(run, nullptr, L"", L""));
      EXPECT_EQ(script.Asked.size(), 1u);
      if (answer == dmmrNo) {
        EXPECT_EQ(Bytes(dst + L"kept.zip"), "not an archive yet");
      }
    }
    EXPECT_EQ(Entries(dst + L"kept.zip"), std::vector<std::wstring>{L"new.txt"});
    Expect(dst + L"kept.zip", {L"new.txt"});
  }
}
