// Non-file-system locations: the shared helpers, the archive base on a list filled by the test,
// and the 7-Zip location on archives made by Debian's tools (listing, navigation, extraction
// with the existing-file question, crafted names).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/TestArchives.h"
#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"

namespace {

std::wstring EnvFolder(const char* Name) {
  const char* dir = std::getenv(Name);
  return dir ? qztest::UnixToWinePath(dir) + L"\\" : std::wstring();
}

bool Exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Answers the existing-file question from a script (Cancel when the script is used up).
class TAnswerer : public IFileOpProgress {
 public:
  std::vector<TDlgMessModalResult> Script;
  std::vector<std::wstring> Asked;
  std::atomic<bool> Cancel{false};
  int Pushes = 0;
  bool OffMainThread = false;  // a question or push reached the window off the main thread
  bool Running = false;

  bool Cancelled() const override { return Cancel; }
  void SetCancel() override { Cancel = true; }
  void WaitWhilePaused() override {}
  bool IsFileLocked(const std::wstring&) override { return false; }
  void SetCurrentThread(TThreadWithDesktopAlert*) override {}
  void SetThreadRunning(bool R) override { Running = R; }
  void SetAskedForElevation() override {}
  bool AskedForElevation() const override { return false; }
  void SetTaskbarState(TFileOpTaskbarState) override {}
  void SetLastActionToExecute(std::function<void()>) override {}
  void ExecuteTerminatingAction() override {}
  void UpdateProgressDisplay(const TFileOpProgressInfo&) override {
    OffMainThread |= !TThread::IsMainThread();
    ++Pushes;
  }
  TFileOpAnswer DisplayMessage(TBtnTypes, TDlgType, const std::wstring& Text, const std::wstring&,
                               const std::wstring&) override {
    OffMainThread |= !TThread::IsMainThread();
    Asked.push_back(Text);
    if (Asked.size() > Script.size()) return {dmmrCancel, {}};
    const TDlgMessModalResult r = Script[Asked.size() - 1];
    return {r, r == dmmrRename ? RenameTo : std::wstring()};
  }
  std::wstring RenameTo;  // the new name of a Rename answer
  TDlgMessModalResult ShowLockedFileDialog(const std::wstring&) override { return dmmrCancel; }
  bool ConfirmNukeOnDelete(const std::wstring&) override { return false; }
  bool ContinueDespiteLowDiskSpace() override { return false; }
  void* WindowHandle() const override { return nullptr; }
};

// An archive location whose entries the test gives.
class TFakeArchive : public TArcBaseNonWinFS {
 public:
  PArcQZItem Entry(const std::wstring& Path, bool Folder, std::int64_t Size, std::uint32_t Time,
                   const wchar_t* Method) {
    PArcQZItem r = AddRecord(Path);
    r->IsFolder = Folder;
    r->FileData.dwFileAttributes = Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    r->Ext().UnpSize = Size;
    r->Ext().PackSize = Size / 2;
    r->Ext().FileTime.dwLowDateTime = Time;
    r->Ext().FileTime.dwHighDateTime = 30000000;
    r->Ext().Method = Method;
    return r;
  }
  void Prepare(TNonFSRun& Run, const std::vector<std::wstring>& Paths) {
    TStringList l;
    for (const auto& p : Paths) l.Add(p);
    PrepareExtractLists(Run, false, &l, L"", L"", L"");
  }
  std::vector<std::wstring> Files() const { return lFileList; }
  std::vector<std::wstring> Folders() const { return lFolderList; }
  void SetRoot(const std::wstring& R) { RootDirOfOrigin = R; }
};

std::vector<std::wstring> Displayed(TBaseNonWinFS& L) {
  std::vector<std::wstring> r;
  for (int i = 0; i < L.ItemCount(); ++i) r.push_back(L.GetPArcQZItem(i)->DisplayName);
  return r;
}

}  // namespace

TEST(NonWinFS, SizeTextPathHelpersCapsAndAttributes) {
  EXPECT_EQ(TBaseNonWinFS::ConvertSizeToString(1024, sdDynamic), L"1,024 " + GetLangConstant(L"QZUnitByte"));
  EXPECT_EQ(TBaseNonWinFS::ConvertSizeToString(1025, sdDynamic), L"1 " + GetLangConstant(L"QZUnitKB"));
  EXPECT_EQ(TBaseNonWinFS::ConvertSizeToString(1536, sdKB), L"1.5 " + GetLangConstant(L"QZUnitKB"));
  EXPECT_EQ(TBaseNonWinFS::GetAttributesText(0x21), L"RA");
  EXPECT_EQ(TBaseNonWinFS::GetAttributesText(0x827), L"RHSAC");
  TFakeArchive a;
  EXPECT_EQ(a.AddEndPathDelim(L""), L"\\");
  EXPECT_EQ(a.AddRootDelimiter(L""), L"\\");
  EXPECT_EQ(a.RemoveEndPathDelim(L"\\"), L"");
  EXPECT_EQ(a.AddEndPathDelim(L"a\\b"), L"a\\b\\");
  EXPECT_EQ(a.AddRootDelimiter(L"a"), L"\\a");
  for (int caps : {0, 64, 192, 0x3FF}) EXPECT_TRUE(a.CompareCapsToNonFSCaps(caps, nwcCanGet));
  EXPECT_TRUE(a.CompareCapsToNonFSCaps(2, nwcCanPut));
  EXPECT_FALSE(a.CompareCapsToNonFSCaps(256, nwcPriorToSystem));
  EXPECT_TRUE(a.CompareCapsToNonFSCaps(192, nwcCanSearchContent));
  EXPECT_EQ(TArcBaseNonWinFS::GetPackerErrorText(12), L"Data is corrupted");
  EXPECT_EQ(TArcBaseNonWinFS::GetPackerErrorText(25), L"");
  EXPECT_EQ(TArcBaseNonWinFS::GetPackerErrorText(9), L"");
}

// Folders derived from the entry paths, navigation, folder sizes, sorting, extraction lists.
TEST(NonWinFS, ArchiveBaseDerivesFoldersAndNavigates) {
  TFakeArchive a;
  a.Entry(L"a\\b\\c.txt", false, 1000, 777, L"Deflate");
  a.Entry(L"ab\\x.txt", false, 10, 1, L"Store");
  a.Entry(L"z.bin", false, 5, 2, L"Store");
  a.OpenNonWinFS(L"");
  a.SetPath(L"");
  EXPECT_EQ(Displayed(a), (std::vector<std::wstring>{L"z.bin", L"a", L"ab"}));
  a.SortList(0, true);
  EXPECT_EQ(Displayed(a), (std::vector<std::wstring>{L"a", L"ab", L"z.bin"}));
  a.SortList(0, false);
  EXPECT_EQ(Displayed(a), (std::vector<std::wstring>{L"ab", L"a", L"z.bin"})) << "folders first either way";

  a.SetPath(L"\\a\\b");
  EXPECT_EQ(a.Path(), L"a\\b\\");
  ASSERT_EQ(Displayed(a), std::vector<std::wstring>{L"c.txt"});
  a.SetPath(L"a\\missing\\x");
  EXPECT_EQ(a.Path(), L"a\\");
  EXPECT_EQ(Displayed(a), std::vector<std::wstring>{L"b"});
  // The folder records carry the time and method of the entry that caused them.
  PArcQZItem b = a.GetPArcQZItem(0);
  EXPECT_TRUE(b->IsFolder);
  EXPECT_EQ(b->FileTime().dwLowDateTime, 777u);
  EXPECT_EQ(b->Method(), L"Deflate");
  EXPECT_EQ(a.GetItemText(b, 1), L"") << "no size before it is computed";
  a.CalcDirSize(b);
  EXPECT_EQ(b->UnpSize(), 1000);
  EXPECT_NE(a.GetItemText(b, 1), L"");
  // Case differs: missing for navigation (climbs to the root)...
  a.SetPath(L"A\\B");
  EXPECT_EQ(a.Path(), L"");
  // ...but the queries that ignore case find it.
  EXPECT_TRUE(a.FolderExistsInArc(L"A\\B"));
  EXPECT_TRUE(a.FileExistsInArc(L"A\\b\\C.TXT"));
  EXPECT_TRUE(a.HasSubFolder(L"\\a"));
  EXPECT_FALSE(a.HasSubFolder(L"a\\b"));
  EXPECT_TRUE(a.FolderIsSubfolderOfThisArc(L"a\\x\\..\\b\\"));

  THeaderCol h;
  a.GetHeaders(h);
  ASSERT_EQ(h.size(), 8u);
  EXPECT_EQ(h[0].Caption, GetLangConstant(L"QZListColName"));
  EXPECT_EQ(h[1].Alignment, TNonFSAlignment::taRightJustify);
  EXPECT_EQ(h[7].Width, 120);

  // Extracting "a" takes a and what is below it, never "ab\x.txt".
  TNonFSRun run(nullptr);
  a.Prepare(run, {L"a"});
  EXPECT_EQ(a.Files(), std::vector<std::wstring>{L"a\\b\\c.txt"});
  EXPECT_EQ(a.Folders(), (std::vector<std::wstring>{L"a", L"a\\b"}));
  EXPECT_EQ(run.NbFilesToHandle, 1);
  EXPECT_EQ(run.VolTotalToDo, 1000);
  try {
    a.Prepare(run, {L"nothere"});
    ADD_FAILURE() << "a missing item was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"nothere\r\n" + GetLangConstant(L"QZErrItemNotFound"));
  }
}

// Each folder lists its own records in the order read, folders whose paths differ only in case
// together; only the folder left loses its selection; folder sizes summed for several folders at
// once equal those of each folder alone.
TEST(NonWinFS, ArchiveBaseListsFoldersAndSumsTheirSizes) {
  TFakeArchive a;
  a.Entry(L"Docs\\x.txt", false, 100, 1, L"Store");
  a.Entry(L"top.txt", false, 1, 1, L"Store");
  a.Entry(L"docs\\y.txt", false, 20, 1, L"Store");
  a.Entry(L"Docs\\sub\\deep.txt", false, 3000, 1, L"Store");
  a.Entry(L"Docs\\x.txt", false, 5, 1, L"Store");  // an archive may hold a path twice
  a.Entry(L"other\\z.txt", false, 7, 1, L"Store");
  a.OpenNonWinFS(L"");
  struct TCase {
    const wchar_t* Path;
    const wchar_t* Shown;  // the path the location shows
    std::vector<std::wstring> Items;
  };
  const TCase cases[] = {
      {L"", L"", {L"top.txt", L"Docs", L"docs", L"other"}},
      {L"docs", L"docs\\", {L"x.txt", L"y.txt", L"x.txt", L"sub"}},
      {L"Docs", L"Docs\\", {L"x.txt", L"y.txt", L"x.txt", L"sub"}},
      {L"Docs\\sub", L"Docs\\sub\\", {L"deep.txt"}},
      {L"other", L"other\\", {L"z.txt"}},
      {L"top.txt", L"top.txt\\", {}},
      {L"DOCS\\SUB", L"", {L"top.txt", L"Docs", L"docs", L"other"}},
  };
  for (const auto& c : cases) {
    a.SetPath(c.Path);
    EXPECT_EQ(a.Path(), c.Shown) << std::wstring(c.Path).size();
    EXPECT_EQ(Displayed(a), c.Items) << std::wstring(c.Path).size();
  }

  a.SetPath(L"other");
  a.GetPArcQZItem(0)->Selected = a.GetPArcQZItem(0)->Focused = true;
  a.SetPath(L"Docs\\sub");
  a.SetPath(L"other");
  EXPECT_FALSE(a.GetPArcQZItem(0)->Selected || a.GetPArcQZItem(0)->Focused);

  a.SetPath(L"");
  std::vector<PArcQZItem> folders;
  for (int i = 0; i < a.ItemCount(); ++i)
    if (a.GetPArcQZItem(i)->IsFolder) folders.push_back(a.GetPArcQZItem(i));
  a.SetPath(L"Docs");
  for (int i = 0; i < a.ItemCount(); ++i)
    if (a.GetPArcQZItem(i)->IsFolder) folders.push_back(a.GetPArcQZItem(i));
  ASSERT_EQ(folders.size(), 4u);  // Docs, docs, other and the sub-folder
  a.CalcDirSizes(folders);
  std::vector<std::int64_t> together;
  for (PArcQZItem f : folders) together.push_back(f->UnpSize());
  EXPECT_EQ(together, (std::vector<std::int64_t>{3105, 20, 7, 3000}));
  for (PArcQZItem f : folders) {
    f->Ext().UnpSize = 0;
    a.CalcDirSize(f);
  }
  std::vector<std::int64_t> alone;
  for (PArcQZItem f : folders) alone.push_back(f->UnpSize());
  EXPECT_EQ(alone, together);
}

// Destination paths stay below the destination whatever the entry is named.
TEST(NonWinFS, ExtractDestinationPathsStayInside) {
  TFakeArchive a;
  const std::wstring dst = L"C:\\dest";
  EXPECT_EQ(a.GetExtractDestPath(L"a\\b.txt", dst), L"C:\\dest\\a\\b.txt");
  EXPECT_EQ(a.GetExtractDestPath(L"a\\what?.txt", dst), L"C:\\dest\\a\\what_.txt");
  for (const wchar_t* bad :
       {L"..\\..\\x", L"\\x", L"C:\\x", L"a\\..\\..\\x", L"x:stream", L"CON", L"a\\nul.txt", L".."})
    EXPECT_EQ(a.GetExtractDestPath(bad, dst), L"") << std::wstring(bad).size();
  a.SetRoot(L"top");
  EXPECT_EQ(a.GetExtractDestPath(L"top\\in\\f.txt", dst), L"C:\\dest\\in\\f.txt");
}

// Archives of each kind made by Debian's tools list as folders.
TEST(NonWinFS, SevenZipLocationListsDebianArchives) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  if (real.empty()) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  UseRunTreeSevenZip();
  struct TCase {
    const wchar_t* File;
    std::vector<std::wstring> Root, Dir;
  };
  const std::vector<std::wstring> dirItems = {L"b.txt", L"empty", L"random.bin"};
  const TCase cases[] = {
      {L"r.zip", {L"dir", L"a.txt"}, dirItems},
      {L"z.zip", {L"dir", L"a.txt"}, dirItems},
      {L"r.7z", {L"dir", L"a.txt"}, dirItems},
      {L"r.tar", {L"dir", L"a.txt"}, dirItems},
      {L"r.iso", {L"DIR", L"A.TXT"}, {L"B.TXT", L"EMPTY", L"RANDOM.BIN"}},
      // gcab keeps files only: the folder is derived.
      {L"r.cab", {L"dir", L"a.txt"}, {L"b.txt"}},
      // A tar in a single-stream compressor lists as the tar's entries.
      {L"r.tar.gz", {L"dir", L"a.txt"}, dirItems},
      {L"r.tar.bz2", {L"dir", L"a.txt"}, dirItems},
      {L"r.tar.xz", {L"dir", L"a.txt"}, dirItems},
      {L"r.tar.zst", {L"dir", L"a.txt"}, dirItems},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File, c.File + wcslen(c.File)));
    TArcSevenZipNonWinFS loc;
    ASSERT_TRUE(loc.CanYouHandleThis(real + c.File));
    ASSERT_NO_THROW(loc.OpenNonWinFS(real + c.File));
    loc.CloseNonWinFS();  // browsing works from memory
    loc.SetPath(L"");
    loc.SortList(0, true);
    auto root = Displayed(loc);
    if (std::wstring(c.File) == L"r.iso") {
      // genisoimage may keep the names in either case (Joliet); compare without case.
      for (auto& s : root) s = UpperCase(s);
    }
    EXPECT_EQ(root, c.Root);
    if (c.Dir.empty()) continue;
    loc.SetPath(c.Root[0]);
    loc.SortList(0, true);
    auto dir = Displayed(loc);
    std::sort(dir.begin(), dir.end(),
              [](const std::wstring& a, const std::wstring& b) { return UpperCase(a) < UpperCase(b); });
    if (std::wstring(c.File) == L"r.iso")
      for (auto& s : dir) s = UpperCase(s);
    EXPECT_EQ(dir, c.Dir);
  }
}

// A zip of stored entries written here: Files files of Size(i) bytes spread over Folders folders
// ("dNN\fNNNNN.txt"), without folder entries.
void WriteStoredZip(const std::wstring& Path, int Folders, int Files, std::uint32_t (*Size)(int)) {
  auto crc32 = [](const std::string& d) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : d) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  std::string out, central;
  auto put16 = [](std::string& s, std::uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
  auto put32 = [&](std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); };
  for (int i = 0; i < Files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "d%02d/f%05d.txt", i % Folders, i);
    const std::string data(Size(i), char('a' + i % 26));
    const std::uint32_t crc = crc32(data), offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(name)),
                        len = static_cast<std::uint32_t>(data.size());
    put32(out, 0x04034b50), put16(out, 10), put16(out, 0), put16(out, 0), put32(out, 0x00210000);
    put32(out, crc), put32(out, len), put32(out, len), put16(out, n), put16(out, 0);
    out += name, out += data;
    put32(central, 0x02014b50), put16(central, 20), put16(central, 10), put16(central, 0), put16(central, 0);
    put32(central, 0x00210000), put32(central, crc), put32(central, len), put32(central, len);
    put16(central, n), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
    put32(central, 0), put32(central, offset);
    central += name;
  }
  const std::uint32_t at = static_cast<std::uint32_t>(out.size()), size = static_cast<std::uint32_t>(central.size());
  out += central;
  put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, Files), put16(out, Files);
  put32(out, size), put32(out, at), put16(out, 0);
  std::ofstream(std::filesystem::path(Path), std::ios::binary) << out;
}

// A big listing's records are made on a worker while the entries are read: every entry gets a
// record of its own with its name, size and CRC, folders are derived and summed, and opening
// again (and again, while the last listing is still held) starts afresh.
TEST(NonWinFS, SevenZipLocationListsABigArchive) {
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  const std::wstring zip = dir.Path() + L"\\big.zip";
  constexpr int Folders = 40, Files = 40000;
  auto size = [](int i) { return static_cast<std::uint32_t>(i % 7); };
  WriteStoredZip(zip, Folders, Files, size);
  TArcSevenZipNonWinFS loc;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_NO_THROW(loc.OpenNonWinFS(zip));
    loc.CloseNonWinFS();
    EXPECT_EQ(loc.FullList().size(), static_cast<std::size_t>(Files + Folders));
    loc.SetPath(L"");
    ASSERT_EQ(loc.ItemCount(), Folders);
    std::vector<PArcQZItem> roots;
    for (int i = 0; i < loc.ItemCount(); ++i) roots.push_back(loc.GetPArcQZItem(i));
    loc.CalcDirSizes(roots);
    for (PArcQZItem f : roots) {
      const int d = std::stoi(f->DisplayName.substr(1));
      std::int64_t want = 0;
      for (int i = d; i < Files; i += Folders) want += size(i);
      EXPECT_EQ(f->UnpSize(), want) << f->FullPath;
    }
    loc.SetPath(L"d07");
    ASSERT_EQ(loc.ItemCount(), Files / Folders);
    std::set<std::wstring> names;
    for (int i = 0; i < loc.ItemCount(); ++i) {
      PArcQZItem r = loc.GetPArcQZItem(i);
      const int n = std::stoi(r->DisplayName.substr(1));
      EXPECT_EQ(n % Folders, 7) << r->FullPath;
      EXPECT_EQ(r->UnpSize(), size(n)) << r->FullPath;
      EXPECT_EQ(r->Method(), L"Store") << r->FullPath;
      names.insert(r->DisplayName);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Files / Folders));
  }
  // A second location on the same archive while the first still holds its listing.
  TArcSevenZipNonWinFS other;
  ASSERT_NO_THROW(other.OpenNonWinFS(zip));
  other.CloseNonWinFS();
  other.SetPath(L"d39");
  EXPECT_EQ(other.ItemCount(), Files / Folders);
}

// The records of a real archive carry their details whether they were listed in a folder first or
// handed out with the whole list.
TEST(NonWinFS, SevenZipRecordsCarryTheirDetailsShownOrNot) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  if (real.empty()) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  UseRunTreeSevenZip();
  for (const wchar_t* file : {L"r.zip", L"r.7z", L"r.cab"}) {
    SCOPED_TRACE(std::string(file, file + wcslen(file)));
    TArcSevenZipNonWinFS shown, whole;
    ASSERT_NO_THROW(shown.OpenNonWinFS(real + file));
    ASSERT_NO_THROW(whole.OpenNonWinFS(real + file));
    shown.CloseNonWinFS();
    whole.CloseNonWinFS();
    const auto& all = whole.FullList();
    std::map<std::wstring, PArcQZItem> byPath;
    for (PArcQZItem r : all) byPath[r->FullPath] = r;
    for (const wchar_t* folder : {L"", L"dir"}) {
      shown.SetPath(folder);
      ASSERT_GT(shown.ItemCount(), 0);
      for (int i = 0; i < shown.ItemCount(); ++i) {
        PArcQZItem s = shown.GetPArcQZItem(i);
        ASSERT_TRUE(byPath.count(s->FullPath));
        PArcQZItem w = byPath[s->FullPath];
        EXPECT_EQ(s->DisplayName, w->DisplayName);
        EXPECT_EQ(s->DisplayName, ExtractFileName(s->FullPath));
        EXPECT_EQ(s->UnpSize(), w->UnpSize());
        EXPECT_EQ(s->PackSize(), w->PackSize());
        EXPECT_EQ(s->FileCRC(), w->FileCRC());
        EXPECT_EQ(s->Method(), w->Method());
        EXPECT_EQ(CompareFileTime(&s->FileTime(), &w->FileTime()), 0);
        EXPECT_EQ(s->IsFolder, w->IsFolder);
        if (!s->IsFolder) {
          EXPECT_FALSE(s->Method().empty()) << s->FullPath;
          EXPECT_NE(s->FileTime().dwHighDateTime, 0u) << s->FullPath;
        }
      }
    }
    PArcQZItem a = byPath.at(L"a.txt");
    EXPECT_GT(a->UnpSize(), 0);
    EXPECT_EQ(whole.GetItemText(a, 0), L"a.txt");

    // Paths of files and of missing items are looked up like those of folders.
    TArcSevenZipNonWinFS look;
    ASSERT_NO_THROW(look.OpenNonWinFS(real + file));
    look.CloseNonWinFS();
    look.SetPath(L"dir\\missing\\x");
    EXPECT_EQ(look.Path(), L"dir\\");
    EXPECT_TRUE(look.FolderIsSubfolderOfThisArc(L"dir\\b.txt"));
    EXPECT_TRUE(look.FolderIsSubfolderOfThisPath(L"b.txt"));
    EXPECT_FALSE(look.FolderIsSubfolderOfThisArc(L"dir\\nothere"));
    look.SetPath(L"a.txt");
    EXPECT_EQ(look.Path(), L"a.txt\\");
    EXPECT_EQ(look.ItemCount(), 0);
  }
}

// Once the listing is read, the archive's files (its volumes too) are closed: they can be renamed
// or replaced while the archive is browsed from memory.
TEST(NonWinFS, SevenZipLocationClosesItsFilesAfterListing) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  if (real.empty()) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  struct TCase {
    const wchar_t* Open;
    std::vector<std::wstring> Files;
  };
  const TCase cases[] = {
      {L"r.zip", {L"r.zip"}},
      {L"split.zip", {L"split.z01", L"split.z02", L"split.zip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Open, c.Open + wcslen(c.Open)));
    for (const auto& f : c.Files) ASSERT_TRUE(CopyFileW((real + f).c_str(), (dir / f).c_str(), FALSE));
    TArcSevenZipNonWinFS loc;
    ASSERT_NO_THROW(loc.OpenNonWinFS(dir / c.Open));
    // Open: the archive cannot be renamed away.
    EXPECT_FALSE(MoveFileExW((dir / c.Open).c_str(), (dir / L"moved").c_str(), 0));
    loc.CloseNonWinFS();
    for (const auto& f : c.Files) {
      EXPECT_TRUE(MoveFileExW((dir / f).c_str(), (dir / (f + L".moved")).c_str(), 0))
          << std::string(f.begin(), f.end());
      EXPECT_TRUE(DeleteFileW((dir / (f + L".moved")).c_str()));
    }
    loc.SetPath(L"");
    EXPECT_GT(loc.ItemCount(), 0);
  }
}

// Extraction of a selected folder and a file, with the existing-file question.
TEST(NonWinFS, SevenZipLocationExtractsSelectionWithTheExistingFileQuestion) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  if (real.empty()) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  UseRunTreeSevenZip();
  for (const wchar_t* file : {L"r.7z", L"r.zip", L"r.tar", L"r.tar.gz", L"r.tar.bz2", L"r.tar.xz"}) {
    SCOPED_TRACE(std::string(file, file + wcslen(file)));
    qztest::TempDir dir;
    const std::wstring dst = dir / L"out";
    TStringList sel;
    sel.Add(L"dir");
    // One extraction of "dir" with the answers given; the questions asked.
    auto extract = [&](std::vector<TDlgMessModalResult> Script, const std::wstring& RootDir) {
      TArcSevenZipNonWinFS loc;
      loc.OpenNonWinFS(real + file);
      TAnswerer answers;
      answers.Script = std::move(Script);
      TNonFSRun run(&answers);
      EXPECT_NO_THROW(loc.DoGetFiles(run, &sel, L"", dst, RootDir));
      return answers.Asked.size();
    };
    EXPECT_EQ(extract({}, L""), 0u);
    EXPECT_EQ(qztest::ReadAll(dst + L"\\dir\\b.txt"), "second\n");
    EXPECT_TRUE(Exists(dst + L"\\dir\\empty"));
    EXPECT_FALSE(Exists(dst + L"\\a.txt")) << "not selected";

    // Again, onto the files now there: No to all keeps both after one question.
    qztest::WriteAll(dst + L"\\dir\\b.txt", "mine\n");
    qztest::WriteAll(dst + L"\\dir\\random.bin", "mine too\n");
    EXPECT_EQ(extract({dmmrNoToAll}, L""), 1u);
    EXPECT_EQ(qztest::ReadAll(dst + L"\\dir\\b.txt"), "mine\n");
    EXPECT_EQ(qztest::ReadAll(dst + L"\\dir\\random.bin"), "mine too\n");
    // Relative to "dir" the targets are new: nothing to ask.
    EXPECT_EQ(extract({}, L"dir"), 0u);
    EXPECT_EQ(qztest::ReadAll(dst + L"\\b.txt"), "second\n");
    // Yes to all overwrites both after one question.
    EXPECT_EQ(extract({dmmrYesToAll}, L""), 1u);
    EXPECT_EQ(qztest::ReadAll(dst + L"\\dir\\b.txt"), "second\n");
    EXPECT_EQ(qztest::ReadAll(dst + L"\\dir\\random.bin"), qztest::ReadAll(real + L"src\\dir\\random.bin"));
  }
}

// A compressed tar is read from a temporary copy of the inner tar: nothing can be written into
// it, and the copy goes when the location closes.
TEST(NonWinFS, CompressedTarIsReadOnlyAndLeavesNoTemporaryFile) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  if (real.empty()) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  UseRunTreeSevenZip();
  auto innerCopies = [] {
    wchar_t tmp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, tmp);
    int n = 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((std::wstring(tmp) + L"qzt*.tmp").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do ++n;
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
  };
  const int before = innerCopies();
  for (const wchar_t* file : {L"r.tar.gz", L"r.tar.xz"}) {
    SCOPED_TRACE(std::string(file, file + wcslen(file)));
    {
      TArcSevenZipNonWinFS loc;
      loc.OpenNonWinFS(real + file);
      EXPECT_EQ(innerCopies(), before + 1);
      EXPECT_FALSE(loc.CompareCapsToNonFSCaps(loc.NonFSCaps(), nwcCanPut));
      EXPECT_FALSE(loc.CompareCapsToNonFSCaps(loc.NonFSCaps(), nwcCanModify));
      EXPECT_TRUE(loc.CompareCapsToNonFSCaps(loc.NonFSCaps(), nwcCanGet));
    }
    EXPECT_EQ(innerCopies(), before);
  }
  // The plain tar keeps its own abilities.
  TArcSevenZipNonWinFS tar;
  tar.OpenNonWinFS(real + L"r.tar");
  EXPECT_TRUE(tar.CompareCapsToNonFSCaps(tar.NonFSCaps(), nwcCanPut));
}

// Crafted names never leave the destination and every refused entry is named; damaged data
// and a file that is no archive give clear messages.
TEST(NonWinFS, SevenZipLocationRefusesCraftedNamesAndReportsDamage) {
  const std::wstring fx = EnvFolder("QZ_FILEOPS_DAMAGED");
  if (fx.empty()) GTEST_SKIP() << "QZ_FILEOPS_DAMAGED not set (run through ctest)";
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  const std::wstring dst = dir / L"deep\\out";
  {
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(fx + L"crafted.zip");
    TAnswerer answers;
    TNonFSRun run(&answers);
    try {
      loc.DoGetFiles(run, nullptr, L"", dst, L"");
      ADD_FAILURE() << "refusals not reported";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().find(GetLangConstant(L"QZArcErrRefusedEntries")), 0u);
    }
    EXPECT_TRUE(run.LastOperOnError);
    std::wstring all;
    for (const auto& s : run.Refused) all += s + L"|";
    // The library hands the backslashes of a name stored by a Unix zip as a private-use
    // character: "..\..\x2.txt" is one harmless name there, written inside the destination.
    bool x2 = false;
    for (PArcQZItem r : loc.FullList())
      if (r->FullPath.find(L"x2.txt") != std::wstring::npos) {
        x2 = true;
        EXPECT_EQ(r->FullPath.find(L'\\'), std::wstring::npos);
        EXPECT_TRUE(Exists(dst + L"\\" + r->FullPath));
      }
    EXPECT_TRUE(x2);
    for (const wchar_t* n : {L"x1.txt", L"x3.txt", L"x4.txt", L"x5.txt", L"x6.txt:stream", L"CON", L"aux.txt"})
      EXPECT_NE(all.find(n), std::wstring::npos)
          << std::string(n, n + wcslen(n)) << " in " << std::string(all.begin(), all.end());
    EXPECT_EQ(qztest::ReadAll(dst + L"\\ok\\ok.txt"), "payload\n");
    std::wstring longFile = dst + L"\\sub\\" + std::wstring(200, L'N') + L"\\" + std::wstring(100, L'M') + L".txt";
    EXPECT_EQ(qztest::ReadAll(L"\\\\?\\" + longFile), "payload\n");
    // Nothing beside or above the destination.
    for (const wchar_t* n : {L"x1.txt", L"x2.txt", L"x5.txt", L"deep\\x1.txt", L"deep\\x2.txt", L"deep\\x5.txt"})
      EXPECT_FALSE(Exists(dir / n));
    EXPECT_FALSE(Exists(L"C:\\x3.txt"));
    EXPECT_FALSE(Exists(L"C:\\x4.txt"));
  }
  {
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(fx + L"flip.zip");
    TNonFSRun run(nullptr);
    try {
      loc.DoGetFiles(run, nullptr, L"", dir / L"flip", L"");
      ADD_FAILURE() << "damage not reported";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(L"data.bin: CRC error"), std::wstring::npos);
    }
    EXPECT_FALSE(Exists(dir / L"flip\\data.bin"));
    EXPECT_EQ(qztest::ReadAll(dir / L"flip\\z.txt"), "the entry after the damage\n");
  }
  for (const wchar_t* file : {L"notarc.zip", L"cut.7z"}) {
    TArcSevenZipNonWinFS loc;
    try {
      loc.OpenNonWinFS(fx + file);
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      // Not recognised at all, or recognised but not opened: said in words either way.
      EXPECT_TRUE(e.Message() == TArcBaseNonWinFS::GetPackerErrorText(14) ||
                  e.Message().find(GetLangConstant(L"QZArcErrOpenArc")) == 0)
          << std::string(e.Message().begin(), e.Message().end());
      EXPECT_EQ(e.Message().find(L"Invalid function"), std::wstring::npos);
    }
  }
}

// Names of temporary files left in Dir.
std::vector<std::wstring> TempLeftovers(const std::wstring& Dir) {
  std::vector<std::wstring> r;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Dir + L"\\~qz*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return r;
  do r.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return r;
}

// The rule for a file already at the destination, for every answer to the question about it and
// for a sound and a damaged entry: it stays exactly as it was unless a whole entry replaces it
// by the user's answer; a renamed entry goes to the new name only; the run names what failed,
// and says which entries arrived whole (what a move may delete).
TEST(NonWinFS, ExistingFileIsReplacedOnlyByAWholeEntryTheUserChose) {
  const std::wstring fx = EnvFolder("QZ_FILEOPS_DAMAGED");
  if (fx.empty()) GTEST_SKIP() << "QZ_FILEOPS_DAMAGED not set (run through ctest)";
  UseRunTreeSevenZip();
  const std::string sound = "the entry after the damage\n";
  struct Case {
    const char* Name;
    const wchar_t* Entry;  // in flip.zip: data.bin's data are damaged, z.txt is sound
    TDlgMessModalResult Answer;
    bool Replaced, Renamed, Failed, Cancelled, Arrived;
  } cases[] = {
      {"sound, overwrite", L"z.txt", dmmrYes, true, false, false, false, true},
      {"sound, rename", L"z.txt", dmmrRename, false, true, false, false, true},
      {"sound, skip", L"z.txt", dmmrNo, false, false, false, false, false},
      {"sound, cancel", L"z.txt", dmmrCancel, false, false, false, true, false},
      {"damaged, overwrite", L"data.bin", dmmrYes, false, false, true, false, false},
      {"damaged, rename", L"data.bin", dmmrRename, false, false, true, false, false},
      {"damaged, skip", L"data.bin", dmmrNo, false, false, false, false, false},
      {"damaged, cancel", L"data.bin", dmmrCancel, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    qztest::TempDir dir;
    const std::wstring dst = dir / L"out";
    CreateDirectoryW(dst.c_str(), nullptr);
    const std::wstring mine = dst + L"\\" + c.Entry, renamed = dst + L"\\renamed.bin";
    qztest::WriteAll(mine, "the user's only copy\n");
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(fx + L"flip.zip");
    TAnswerer answers;
    answers.Script = {c.Answer};
    answers.RenameTo = renamed;
    TNonFSRun run(&answers);
    TStringList sel;
    sel.Add(c.Entry);
    std::wstring error;
    try {
      loc.DoGetFiles(run, &sel, L"", dst, L"");
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(answers.Asked.size(), 1u);
    const std::string entryData = std::wstring(c.Entry) == L"z.txt" ? sound : qztest::ReadAll(fx + L"src\\data.bin");
    EXPECT_EQ(qztest::ReadAll(mine), c.Replaced ? entryData : "the user's only copy\n");
    EXPECT_EQ(Exists(renamed), c.Renamed);
    EXPECT_EQ(qztest::ReadAll(renamed), c.Renamed ? entryData : "<missing>");
    EXPECT_EQ(!run.Failed.empty(), c.Failed);
    if (c.Failed) {
      EXPECT_NE(error.find(L"data.bin: CRC error"), std::wstring::npos) << "the end says what failed";
    } else if (c.Cancelled) {
      EXPECT_EQ(error, TArcBaseNonWinFS::GetPackerErrorText(21));
    } else {
      EXPECT_EQ(error, L"");
    }
    EXPECT_EQ(run.LastOperOnError, c.Failed || c.Cancelled);
    EXPECT_TRUE(run.ArrivalsKnown);
    std::vector<std::uint32_t> want;
    if (c.Arrived)
      for (PArcQZItem r : loc.FullList())
        if (r->FullPath == c.Entry) want.push_back(static_cast<std::uint32_t>(loc.ArchiveIndexesOf({r})[0]));
    EXPECT_EQ(run.Arrived, want);
    EXPECT_TRUE(TempLeftovers(dst).empty());
  }
}

// What the user must know of an archive is said when it opens: a cut archive (its last entry
// listed at its full size) is damaged; entries stored below a file of the same name are listed
// in a folder of that name and named. Extracting everything then says what was not written.
TEST(NonWinFS, DamageAndNameClashesAreSaidWhenOpened) {
  const std::wstring fx = EnvFolder("QZ_FILEOPS_DAMAGED");
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  if (fx.empty() || real.empty()) GTEST_SKIP() << "fixtures not set (run through ctest)";
  UseRunTreeSevenZip();
  for (const std::wstring& sound : {real + L"r.zip", real + L"r.7z", real + L"r.tar", fx + L"flip.zip"}) {
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(sound);
    EXPECT_EQ(loc.OpenWarning(), L"") << std::string(sound.begin(), sound.end());
  }
  {
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(fx + L"cut.tar");
    EXPECT_EQ(loc.OpenWarning().find(GetLangConstant(L"QZArcWarnDamaged")), 0u)
        << std::string(loc.OpenWarning().begin(), loc.OpenWarning().end());
  }
  qztest::TempDir dir;
  TArcSevenZipNonWinFS loc;
  loc.OpenNonWinFS(fx + L"clash.zip");
  const std::wstring w = loc.OpenWarning();
  EXPECT_NE(w.find(GetLangConstant(L"QZArcWarnNameClash")), std::wstring::npos);
  EXPECT_NE(w.find(L"a\\b.txt"), std::wstring::npos);
  loc.SetPath(L"");
  std::vector<std::wstring> root = Displayed(loc);
  std::sort(root.begin(), root.end());
  EXPECT_EQ(root, (std::vector<std::wstring>{L"a", L"a", L"z.txt"})) << "the file a and the folder a";
  loc.SetPath(L"a");
  EXPECT_EQ(Displayed(loc), std::vector<std::wstring>{L"b.txt"});
  TAnswerer answers;
  TNonFSRun run(&answers);
  const std::wstring dst = dir / L"all";
  std::wstring error;
  try {
    loc.DoGetFiles(run, nullptr, L"", dst, L"");
  } catch (const Exception& e) {
    error = e.Message();
  }
  EXPECT_TRUE(answers.Asked.empty());
  EXPECT_EQ(qztest::ReadAll(dst + L"\\a\\b.txt"), "under a\n");
  EXPECT_EQ(qztest::ReadAll(dst + L"\\z.txt"), "the entry after the damage\n");
  ASSERT_EQ(run.Failed.size(), 1u);
  EXPECT_EQ(run.Failed[0].rfind(L"a: ", 0), 0u) << "the file a, not written, is named";
  EXPECT_NE(error.find(GetLangConstant(L"QZArcErrFailedEntries")), std::wstring::npos);
}

// Extracted folders keep the dates their entries carry (writing their content must not leave
// the time of the extraction on them); a folder that was there already keeps its own.
TEST(NonWinFS, ExtractedFoldersKeepTheirDates) {
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  const std::wstring arc = dir / L"dates.7z";
  const FILETIME outer{0x11111100u, 0x01D00000u}, inner{0x22222200u, 0x01D10000u}, file{0x33333300u, 0x01D20000u};
  qztest::MakeTestArchive(arc, 0x07,
                          {{L"d", "", true, outer},
                           {L"d\\e", "", true, inner},
                           {L"d\\x.txt", "data", false, file},
                           {L"d\\e\\y.txt", "data", false, file}});
  auto writeTime = [](const std::wstring& Path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &d);
    return (static_cast<std::uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  };
  auto ticks = [](const FILETIME& F) { return (static_cast<std::uint64_t>(F.dwHighDateTime) << 32) | F.dwLowDateTime; };
  auto extractAll = [&arc](const std::wstring& Dst) {
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(arc);
    TNonFSRun run(nullptr);
    EXPECT_NO_THROW(loc.DoGetFiles(run, nullptr, L"", Dst, L""));
  };
  const std::wstring dst = dir / L"out";
  CreateDirectoryW(dst.c_str(), nullptr);
  CreateDirectoryW((dst + L"\\d").c_str(), nullptr);  // there already: its dates are the user's
  extractAll(dst);
  EXPECT_EQ(writeTime(dst + L"\\d\\e"), ticks(inner));
  EXPECT_EQ(writeTime(dst + L"\\d\\x.txt"), ticks(file));
  EXPECT_NE(writeTime(dst + L"\\d"), ticks(outer));
  // Into a fresh folder: both folders take their dates.
  const std::wstring fresh = dir / L"fresh";
  extractAll(fresh);
  EXPECT_EQ(writeTime(fresh + L"\\d"), ticks(outer));
  EXPECT_EQ(writeTime(fresh + L"\\d\\e"), ticks(inner));
}

// An entry whose path, joined to the destination, is longer than the system takes: refused and
// named before anything of it is made, and nothing lands beside or above the destination.
TEST(NonWinFS, TooLongJoinedPathIsRefusedBeforeAnythingIsMade) {
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  // One name of 32,765 characters; and names that each fit but whose whole is past 32,767
  // characters (only for the binding: the location makes an entry's folders first, and under
  // Wine a Unix path of more than 4,096 bytes cannot be made at all).
  const std::wstring flat = std::wstring(32765, L'y');
  std::wstring deep;
  for (int i = 0; i < 140; ++i) deep += std::wstring(240, static_cast<wchar_t>(L'a' + i % 26)) + L"\\";
  deep += L"x.txt";
  const std::wstring arc = dir / L"long.zip", deepArc = dir / L"deep.zip";
  qztest::MakeTestArchive(arc, 0x01, {{L"ok.txt", "fits\n"}, {flat, "too long\n"}});
  qztest::MakeTestArchive(deepArc, 0x01, {{L"ok.txt", "fits\n"}, {deep, "too deep\n"}, {flat, "too long\n"}});
  const GUID zip = Make7zFormatClassID(0x01);
  for (bool binding : {false, true}) {
    SCOPED_TRACE(binding ? "binding" : "location");
    const std::wstring dst = dir / (binding ? L"b" : L"l") + L"\\out";
    std::vector<std::wstring> named;
    if (binding) {
      auto in = CreateInArchive(SevenZipLibraryPath(), &zip);
      in->OpenArchiveFile(deepArc);
      try {
        in->ExtractTo(dst);
        ADD_FAILURE() << "nothing refused";
      } catch (const E7zRefusedItems& e) {
        named = e.Items;
        named.insert(named.end(), e.Failed.begin(), e.Failed.end());
      }
    } else {
      TArcSevenZipNonWinFS loc;
      loc.OpenNonWinFS(arc);
      TNonFSRun run(nullptr);
      EXPECT_THROW(loc.DoGetFiles(run, nullptr, L"", dst, L""), Exception);
      named = run.Refused;
      named.insert(named.end(), run.Failed.begin(), run.Failed.end());
    }
    std::wstring all;
    for (const auto& n : named) all += n + L"|";
    EXPECT_EQ(named.size(), binding ? 2u : 1u);
    EXPECT_NE(all.find(L"yyyyyyyy"), std::wstring::npos);
    EXPECT_EQ(all.find(L"x.txt") != std::wstring::npos, binding);
    EXPECT_EQ(qztest::ReadAll(dst + L"\\ok.txt"), "fits\n");
    // Nothing of the refused entries was made, and nothing lands beside or above the
    // destination (a wrapped path would).
    const std::wstring base = dir.Folder() + (binding ? L"\\b" : L"\\l");
    WIN32_FIND_DATAW fd;
    for (const std::wstring& folder : {dst, base, dir.Folder()}) {
      HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      do {
        const std::wstring n = fd.cFileName;
        EXPECT_TRUE(n == L"." || n == L".." || n == L"ok.txt" || n == L"out" || n == L"b" || n == L"l" ||
                    n == L"long.zip" || n == L"deep.zip")
            << std::string(n.begin(), n.begin() + std::min<std::size_t>(n.size(), 40));
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
  }
}

// Extraction through the location's worker thread: foreground (waits, answers the outcome),
// background (returns at once), and a failing operation (one error question, outcome False).
TEST(NonWinFS, SevenZipLocationExtractsOnAWorkerThread) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  if (real.empty()) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  UseRunTreeSevenZip();
  std::shared_ptr<TAnswerer> answers;
  NonFSProgressFactory = [&answers] {
    answers = std::make_shared<TAnswerer>();
    return answers;
  };
  qztest::TempDir dir;
  TArcSevenZipNonWinFS loc;
  loc.OpenNonWinFS(real + L"r.7z");
  loc.CloseNonWinFS();

  EXPECT_TRUE(loc.GetFiles(nullptr, L"", dir / L"fg", L"", L"", nullptr, false, false));
  EXPECT_FALSE(loc.IsOperationThreadRunning());
  EXPECT_FALSE(loc.LastOperationOnError());
  EXPECT_EQ(qztest::ReadAll(dir / L"fg\\a.txt"), "hello from a test archive\n");
  EXPECT_EQ(qztest::ReadAll(dir / L"fg\\dir\\b.txt"), "second\n");
  EXPECT_TRUE(answers->Asked.empty());
  EXPECT_GT(answers->Pushes, 0);
  EXPECT_FALSE(answers->OffMainThread);

  // Background, onto the same files with no collision question: overwritten silently.
  qztest::WriteAll(dir / L"fg\\a.txt", "mine\n");
  EXPECT_TRUE(loc.GetFiles(nullptr, L"", dir / L"fg", L"", L"", nullptr, true, true));
  const ULONGLONG until = GetTickCount64() + 120000;
  while (loc.IsOperationThreadRunning() && GetTickCount64() < until) TThread::CheckSynchronize(50);
  ASSERT_FALSE(loc.IsOperationThreadRunning());
  EXPECT_EQ(qztest::ReadAll(dir / L"fg\\a.txt"), "hello from a test archive\n");
  EXPECT_TRUE(answers->Asked.empty());

  // An item that is not in the archive: the error question once, and False.
  TStringList missing;
  missing.Add(L"nothere");
  EXPECT_FALSE(loc.GetFiles(&missing, L"", dir / L"err", L"", L"", nullptr, false, false));
  EXPECT_TRUE(loc.LastOperationOnError());
  ASSERT_EQ(answers->Asked.size(), 1u);
  EXPECT_NE(answers->Asked[0].find(GetLangConstant(L"QZErrItemNotFound")), std::wstring::npos);
  EXPECT_FALSE(answers->OffMainThread);
  NonFSProgressFactory = nullptr;
}

// Extraction through the location writes its files on the extraction's writer thread: every file
// whole, an entry that comes again after its first copy was closed (the existing-file question is
// asked for it as for any file there), and a cancel leaves no file open.
TEST(NonWinFS, SevenZipLocationWritesWholeFilesAndCancelsCleanly) {
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  const std::wstring arc = dir / L"w.7z";
  auto pattern = [](std::size_t n, unsigned seed) {
    std::string s(n, 0);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
  };
  std::map<std::wstring, std::string> want;
  {
    const GUID sevenZip = Make7zFormatClassID(0x07);
    auto out = CreateOutArchive(SevenZipLibraryPath(), &sevenZip);
    SetCompressionLevel(*out.get(), 1);
    FILETIME when{0x12345600u, 0x01D9A000u};
    auto add = [&](const std::wstring& Name, const std::string& Data) {
      auto* m = new TMemoryStream;
      if (!Data.empty()) m->WriteBuffer(Data.data(), static_cast<std::int32_t>(Data.size()));
      out->AddStream(m, soOwned, FILE_ATTRIBUTE_ARCHIVE, when, when, Name, false, false);
      want[Name] = Data;
    };
    add(L"big\\1.bin", pattern(9 << 20, 1));
    for (int i = 0; i < 100; ++i) add(L"many\\f" + std::to_wstring(i) + L".txt", "small " + std::to_string(i));
    add(L"dup.txt", "first copy");
    add(L"big\\2.bin", pattern(4 << 20, 2));
    add(L"dup.txt", "second copy");
    out->SaveToFile(arc);
  }
  {
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(arc);
    TAnswerer answers;
    answers.Script = {dmmrYes};
    TNonFSRun run(&answers);
    ASSERT_NO_THROW(loc.DoGetFiles(run, nullptr, L"", dir / L"all", L""));
    EXPECT_EQ(answers.Asked.size(), 1u);
    for (const auto& [name, data] : want) EXPECT_EQ(qztest::ReadAll(dir / L"all\\" + name), data) << name.c_str();
    EXPECT_EQ(FirstFileStillOpen(dir / L"all"), L"");
  }
  for (int after : {1, 4}) {
    SCOPED_TRACE(after);
    TArcSevenZipNonWinFS loc;
    loc.OpenNonWinFS(arc);
    struct TCancelling : TAnswerer {
      int After = 0;
      void UpdateProgressDisplay(const TFileOpProgressInfo& I) override {
        TAnswerer::UpdateProgressDisplay(I);
        if (Pushes >= After) Cancel = true;
      }
    } answers;
    answers.After = after;
    TNonFSRun run(&answers);
    const std::wstring dst = dir / (L"cancel" + std::to_wstring(after));
    EXPECT_THROW(loc.DoGetFiles(run, nullptr, L"", dst, L""), Exception);
    EXPECT_EQ(FirstFileStillOpen(dst), L"");
  }
}

// Damaged input as a user's downloads would be: the archive fuzz corpus, and every archive made
// by Debian's tools cut at three places. Each either opens and extracts, or fails with a message
// in words; none crashes or hangs (the test's time limit stands for the hang).
TEST(NonWinFS, CorruptAndTruncatedArchivesGiveAClearMessage) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  const char* src = std::getenv("QZ_SOURCE_DIR");
  if (real.empty() || !src) GTEST_SKIP() << "QZ_FILEOPS_REAL or QZ_SOURCE_DIR not set (run through ctest)";
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  std::vector<std::wstring> files;
  const std::wstring corpus = qztest::UnixToWinePath(src) + L"\\fuzz\\corpus\\archive_detect\\";
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((corpus + L"*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(corpus + fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::ifstream manifest(std::string(std::getenv("QZ_FILEOPS_REAL")) + "/manifest.txt");
  std::string file, type;
  while (manifest >> file >> type) {
    std::wstring name(file.begin(), file.end());
    const std::string whole = qztest::ReadAll(real + name);
    for (int part = 1; part <= 3; ++part) {
      std::wstring cut = dir / (std::to_wstring(part) + L"_" + name);
      qztest::WriteAll(cut, whole.substr(0, whole.size() * part / 4));
      files.push_back(cut);
    }
  }
  ASSERT_GT(files.size(), 60u);
  int opened = 0, refused = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(std::string(f.begin(), f.end()));
    TArcSevenZipNonWinFS loc;
    try {
      loc.OpenNonWinFS(f);
    } catch (const Exception& e) {
      ++refused;
      EXPECT_FALSE(e.Message().empty());
      EXPECT_EQ(e.Message().find(L"Invalid function"), std::wstring::npos);
      continue;
    }
    ++opened;
    TNonFSRun run(nullptr);
    try {
      loc.DoGetFiles(run, nullptr, L"", dir / L"out", L"");
    } catch (const Exception& e) {
      EXPECT_FALSE(e.Message().empty());
    }
  }
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

// Several archives in one run, each into a folder of its own: a name already taken gets "[1]",
// "[2]", ...; an archive without a handler is skipped; one that fails does not stop the rest.
TEST(NonWinFS, SeveralArchivesInOneRun) {
  const std::wstring real = EnvFolder("QZ_FILEOPS_REAL");
  const std::wstring fx = EnvFolder("QZ_FILEOPS_DAMAGED");
  if (real.empty() || fx.empty()) GTEST_SKIP() << "fixtures not set (run through ctest)";
  UseRunTreeSevenZip();
  qztest::TempDir dir;
  CreateDirectoryW((dir / L"r").c_str(), nullptr);  // taken: the first archive goes to r[1]
  auto answers = std::make_shared<TAnswerer>();
  answers->Script = {dmmrOK};
  auto* t = new TTrdMultiArc(answers);
  t->Operation = opExtract;
  t->CreateFolderToUnArc = true;
  t->adstFullPath = dir.Path();
  t->ArcsToUnPack = {{real + L"r.zip", L"QUAZELBROOK.QZX", nwtARCQZX},
                     {real + L"r.tar", L"", nwtNone},
                     {fx + L"notarc.zip", L"QUAZELBROOK.QZX", nwtARCQZX},
                     {real + L"r.7z", L"QUAZELBROOK.QZX", nwtARCQZX}};
  bool failed = false;
  t->OnTerminate = [&failed](TThread* Sender) {
    failed = static_cast<TTrdMultiArc*>(Sender)->TNonFSRun::LastOperOnError;
  };
  auto done = t->DoneSignal();
  t->Start();
  ASSERT_TRUE(done->WaitFor(120000));
  EXPECT_EQ(qztest::ReadAll(dir / L"r[1]\\a.txt"), "hello from a test archive\n");
  EXPECT_EQ(qztest::ReadAll(dir / L"r[2]\\dir\\b.txt"), "second\n");
  EXPECT_FALSE(Exists(dir / L"r[3]")) << "r.tar has no handler here";
  EXPECT_TRUE(Exists(dir / L"notarc")) << "its folder was made before it failed to open";
  ASSERT_EQ(answers->Asked.size(), 1u) << "one error question, for notarc.zip";
  EXPECT_TRUE(failed);
  EXPECT_FALSE(answers->OffMainThread);
}
