// The folder compare over real folder pairs: pairing and the pair test under each option, what a
// locked, vanished or unreadable entry gives (never "identical", never "missing", the run goes on),
// an abort, the display filters, the operation table, the status texts, the report, and the lists
// a synchronisation hands to the copy engine.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "compare/folders/DiffFolderItems.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/SysUtils.h"

using qztest::ReadAll;
using qztest::TempDir;
using qztest::WriteAll;

namespace {

// The result is not checked, so a folder that already exists is simply left as it is.
void Mkdir(const std::wstring& P) { CreateDirectoryW(P.c_str(), nullptr); }

// Sets only the last-write time, to a fixed base plus Seconds; FILE_FLAG_BACKUP_SEMANTICS lets the
// same call open a folder as well as a file.
void SetTime(const std::wstring& P, int Seconds) {
  HANDLE h = CreateFileW(P.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ULARGE_INTEGER u;
  // FILETIME counts 100-nanosecond ticks, so each second adds 10,000,000: Seconds 1 and 2 put two
  // files one second apart, and the default 0 gives every file the same base instant.
  u.QuadPart = 133000000000000000ULL + static_cast<unsigned long long>(Seconds) * 10000000ULL;
  FILETIME ft{u.LowPart, u.HighPart};
  // Creation and access times are passed as null and keep their values; only the write time is
  // compared by the date option.
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

// Two folders L and R under a scratch folder.
struct Pair {
  // Dir is declared before L and R, so it is built first and the two paths below can be formed
  // from it.
  TempDir Dir;
  std::wstring L = Dir / L"L", R = Dir / L"R";
  Pair() {
    Mkdir(L);
    Mkdir(R);
  }
  // Every file is stamped, with time 0 unless given, so dates differ only where a test passes them
  // and writing order never makes a date difference.
  void File(bool Left, const std::wstring& Rel, const std::string& Bytes, int Time = 0) {
    const std::wstring p = (Left ? L : R) + L"\\" + Rel;
    WriteAll(p, Bytes);
    SetTime(p, Time);
  }
  void Folder(bool Left, const std::wstring& Rel) { Mkdir((Left ? L : R) + L"\\" + Rel); }
  // Same bytes and same time on both sides, which makes an identical pair under every option.
  void Both(const std::wstring& Rel, const std::string& Bytes) {
    File(true, Rel, Bytes);
    File(false, Rel, Bytes);
  }
  void Dirs(const std::wstring& Rel) {
    Folder(true, Rel);
    Folder(false, Rel);
  }
};

// Wraps one TFolderCompare over a Pair's two folders with the given settings; each test case
// builds its own, so no result or option carries over.
struct Cmp {
  TFolderCompare C;
  explicit Cmp(const Pair& P, TFolderCompareSettings S = {}) {
    C.FFolderPath1 = P.L;
    C.FFolderPath2 = P.R;
    C.Settings = S;
  }
  // False is what the tests below expect for an aborted run or an unreadable compared folder.
  bool Go() { return C.CompareFolders(); }
  // The item of a relative path (either side's).
  TFolderDiffItem* At(const std::wstring& Rel, bool Folder = false) {
    // A linear scan over all items; whichever side exists supplies the relative path.
    for (auto& d : C.FFolderDiffItems) {
      const TFolderItem* i = d->FolderItem1 ? d->FolderItem1 : d->FolderItem2;
      // The name test ignores case, and IsFolder must match, so the file "x" on the left and the
      // folder "x" on the right are found as two items.
      if (SameText(i->RelativePath, Rel) && d->IsFolder == Folder) return d.get();
    }
    return nullptr;
  }
};

// Starts from the default settings and sets each listed flag through its member pointer; a flag
// listed twice keeps the last value.
TFolderCompareSettings With(std::initializer_list<std::pair<bool TFolderCompareSettings::*, bool>> Changes) {
  TFolderCompareSettings s;
  for (auto& [f, v] : Changes) s.*f = v;
  return s;
}

}  // namespace

// CommentID bits, as the status texts below bear out: 1 base, 2 missing on the left, 4 missing on
// the right, 8 content, 16 size, 32 date, 64 name case, 128 comparison ignored; "case counted"
// expects 1 | 64 = 65.
TEST(FolderCompare, PairTestUnderEachOption) {
  Pair P;
  P.File(true, L"A.txt", "same");
  P.File(false, L"a.txt", "same");
  P.File(true, L"x", "file");
  P.Folder(false, L"x");
  P.File(true, L"content.bin", "abcd");
  P.File(false, L"content.bin", "abce");
  P.File(true, L"dated.txt", "d", 1);
  P.File(false, L"dated.txt", "d", 2);
  P.File(true, L"size.txt", "1");
  P.File(false, L"size.txt", "22");
  P.File(true, L"a-b.txt", "h");
  P.File(false, L"ab.txt", "h");
  P.Both(L"hidden.txt", "h");
  // Both copies hidden, so the pair exists but the loop below expects no item for it.
  SetFileAttributesW((P.L + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((P.R + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  P.Dirs(L"sub");
  P.File(true, L"sub\\only-left.txt", "l");
  P.File(false, L"sub\\only-right.txt", "r");
  // Only a .log file exists to be dropped by the exclude mask; everything else under sub stays.
  P.File(true, L"sub\\skip.log", "l");

  struct Case {
    const char* Name;
    TFolderCompareSettings S;
    std::wstring Rel;
    bool Folder;
    TExistenceInSide E;
    int Comment;
    bool Modified;
  };
  const TFolderCompareSettings defaults;
  // Each variant flips one flag from the defaults, so every case isolates a single option.
  const auto caseOff = With({{&TFolderCompareSettings::IgnoreNameCase, false}});
  const auto contentOn = With({{&TFolderCompareSettings::IgnoreContent, false}});
  const auto dateOn = With({{&TFolderCompareSettings::IgnoreDate, false}});
  const auto flat = With({{&TFolderCompareSettings::Recursive, false}});
  auto excl = defaults;
  excl.MaskExclude = L"*.log";
  const Case cases[] = {
      {"case ignored", defaults, L"a.txt", false, esBoth, 1, false},
      {"case counted", caseOff, L"a.txt", false, esBoth, 1 | 64, true},
      {"file x only left", defaults, L"x", false, esLeft, 4, false},
      {"folder x only right", defaults, L"x", true, esRight, 2, false},
      {"content ignored", defaults, L"content.bin", false, esBoth, 1, false},
      {"content compared", contentOn, L"content.bin", false, esBoth, 1 | 8, true},
      {"date ignored", defaults, L"dated.txt", false, esBoth, 1, false},
      {"date counted", dateOn, L"dated.txt", false, esBoth, 1 | 32, true},
      {"size", defaults, L"size.txt", false, esBoth, 1 | 16, true},
      {"hyphen is a character", defaults, L"a-b.txt", false, esLeft, 4, false},
      {"sub folder", defaults, L"sub", true, esBoth, 1, false},
      {"left only below", defaults, L"sub\\only-left.txt", false, esLeft, 4, false},
      {"right only below", defaults, L"sub\\only-right.txt", false, esRight, 2, false},
      {"not recursive: folder undetermined", flat, L"sub", true, esUnk, 1, false},
      {"not recursive: lone folder undetermined", flat, L"x", true, esUnk, 2, false},
      {"mask excludes on both sides", excl, L"sub\\only-left.txt", false, esLeft, 4, false},
  };
  // Every case runs a fresh comparison over the same folder pair.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Cmp r(P, c.S);
    ASSERT_TRUE(r.Go());
    EXPECT_EQ(r.At(L"hidden.txt"), nullptr) << "hidden entries are never compared";
    TFolderDiffItem* d = r.At(c.Rel, c.Folder);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Existence, c.E);
    EXPECT_EQ(d->CommentID, c.Comment);
    EXPECT_EQ(d->Modified, c.Modified);
    // Only the case with the exclude mask checks that the .log file produced no item.
    if (c.S.MaskExclude == L"*.log") {
      EXPECT_EQ(r.At(L"sub\\skip.log"), nullptr);
    }
    // Recursive runs give the file below sub its folder as parent and list folders first at the
    // root; flat runs produce nothing below sub.
    if (c.S.Recursive) {
      EXPECT_EQ(r.At(L"sub\\only-left.txt")->ParentItem, r.At(L"sub", true));
      EXPECT_EQ(r.C.FVTVRootList.front()->IsFolder, true) << "folders first";
    } else {
      EXPECT_EQ(r.At(L"sub\\only-left.txt"), nullptr);
    }
  }
}

// Left and right bytes differ ("1234" against "1235"), so only the hard-link handling keeps the
// item unmodified.
TEST(FolderCompare, HardLinkedFilesAreNotReadButMarkedIgnored) {
  Pair P;
  P.File(true, L"linked.bin", "1234");
  P.File(false, L"linked.bin", "1235");
  // The extra link lies outside both compared folders, so it raises the left file's link count
  // without being listed itself.
  ASSERT_TRUE(CreateHardLinkW((P.Dir / L"extra-link").c_str(), (P.L + L"\\linked.bin").c_str(), nullptr));
  Cmp r(P, With({{&TFolderCompareSettings::IgnoreContent, false}}));
  ASSERT_TRUE(r.Go());
  TFolderDiffItem* d = r.At(L"linked.bin");
  // With IgnoreHardLinks at its default, the result is identical plus "comparison ignored", 1 |
  // 128.
  EXPECT_EQ(d->CommentID, 1 | 128);
  EXPECT_FALSE(d->Modified);
  Cmp all(P,
          With({{&TFolderCompareSettings::IgnoreContent, false}, {&TFolderCompareSettings::IgnoreHardLinks, false}}));
  ASSERT_TRUE(all.Go());
  // With hard links no longer ignored, the content is read and differs: 1 | 8.
  EXPECT_EQ(all.At(L"linked.bin")->CommentID, 1 | 8);
}

// What the disk does during a run: a locked file, a file removed after it was listed and a folder
// that cannot be listed. None of them stops the run, none is "identical", and nothing below the
// unreadable folder is offered as missing on its side.
TEST(FolderCompare, LockedVanishedAndUnreadableEntries) {
  Pair P;
  P.Both(L"locked.txt", "same bytes");
  P.Both(L"vanishing.txt", "same bytes");
  P.Both(L"fine.txt", "same bytes");
  P.Dirs(L"closed");
  P.File(true, L"closed\\inside.txt", "x");
  P.File(true, L"closed\\deeper.txt", "x");
  // Share mode 0 keeps this handle exclusive, so the compare cannot open the right copy while it
  // is held.
  HANDLE lock =
      CreateFileW((P.R + L"\\locked.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Cmp r(P, With({{&TFolderCompareSettings::IgnoreContent, false}}));
  // The lister replaces real folder listing; folder paths arrive with a trailing backslash, hence
  // the comparisons against "...\\".
  r.C.Lister = [&P](const std::wstring& Folder, std::vector<WIN32_FIND_DATAW>& Entries) {
    if (SameText(Folder, P.R + L"\\closed\\")) return false;
    const bool ok = ListFolderEntries(Folder, Entries);
    // The right root is listed first and vanishing.txt deleted afterwards, so it is paired but
    // gone when its content is read.
    if (SameText(Folder, P.R + L"\\")) DeleteFileW((P.R + L"\\vanishing.txt").c_str());
    return ok;
  };
  ASSERT_TRUE(r.Go());
  CloseHandle(lock);
  for (const wchar_t* name : {L"locked.txt", L"vanishing.txt"}) {
    SCOPED_TRACE(name);
    TFolderDiffItem* d = r.At(name);
    EXPECT_EQ(d->Existence, esBoth);
    EXPECT_TRUE(d->Modified);
    EXPECT_TRUE(d->ReadError);
    EXPECT_NE(DiffStatusText(*d).find(L"could not be read"), std::wstring::npos);
  }
  EXPECT_FALSE(r.At(L"fine.txt")->Modified);
  // The two read failures are locked.txt and vanishing.txt; fine.txt reads normally.
  EXPECT_EQ(r.C.ReadErrors, 2);
  EXPECT_EQ(r.At(L"closed", true)->Existence, esUnk);
  EXPECT_EQ(DiffStatusText(*r.At(L"closed", true)), L"- " + GetLangConstant(L"QZDiffStatusUnkErr") + L" ");
  // Files present only on the left below the unlistable folder become undetermined rather than
  // left-only.
  for (const wchar_t* name : {L"closed\\inside.txt", L"closed\\deeper.txt"}) EXPECT_EQ(r.At(name)->Existence, esUnk);
  // Marked anyway (a parent's mark reaches its rows unchecked), they never enter a list.
  for (auto& d : r.C.FFolderDiffItems) d->OperationTodo = otDelLeft;
  TSyncLists lists;
  // Every item carries otDelLeft here, yet no path under "closed" may reach the deletion list.
  BuildDeletionLists(r.C, lists);
  for (const std::wstring& p : lists.DelL) EXPECT_EQ(p.find(L"closed"), std::wstring::npos) << UTF8Encode(p);

  // A compared folder that cannot be listed gives no result at all rather than "all missing".
  Cmp root(P);
  // Fails only the right root listing, so the whole comparison has nothing to pair against.
  root.C.Lister = [&P](const std::wstring& Folder, std::vector<WIN32_FIND_DATAW>& Entries) {
    return SameText(Folder, P.R + L"\\") ? false : ListFolderEntries(Folder, Entries);
  };
  EXPECT_FALSE(root.Go());
  // RootUnreadable holds 2 when the right-hand compared folder could not be listed.
  EXPECT_EQ(root.C.RootUnreadable, 2);
  EXPECT_TRUE(root.C.FFolderDiffItems.empty());
}

TEST(FolderCompare, AbortLeavesNoResult) {
  Pair P;
  // Fifty identical pairs, so the run has many checkpoints to pass.
  for (int i = 0; i < 50; ++i) P.Both(L"f" + std::to_wstring(i), "x");
  Cmp r(P);
  int points = 0;
  // The callback returns true from its 61st call on; the run must stop and leave no root rows.
  r.C.CheckPoint = [&points] { return ++points > 60; };
  EXPECT_FALSE(r.Go());
  EXPECT_TRUE(r.C.FVTVRootList.empty());
}

TEST(FolderCompare, DisplayFiltersHideIdenticalFolderChains) {
  Pair P;
  P.Dirs(L"same");
  P.Dirs(L"same\\deeper");
  P.Both(L"same\\deeper\\f.txt", "x");
  P.Dirs(L"mixed");
  P.Both(L"mixed\\f.txt", "x");
  P.File(true, L"mixed\\left.txt", "x");
  P.Dirs(L"dated");
  P.Both(L"dated\\f.txt", "x");
  // Folder dates once their content is written: equal but for "dated".
  for (const wchar_t* n : {L"same", L"same\\deeper", L"mixed", L"dated"})
    for (const std::wstring& side : {P.L, P.R}) SetTime(side + L"\\" + n, 5);
  // Only the right "dated" folder moves to 6, so it alone differs by date with IgnoreDate off.
  SetTime(P.R + L"\\dated", 6);
  Cmp r(P, With({{&TFolderCompareSettings::IgnoreDate, false}}));
  ASSERT_TRUE(r.Go());
  TDisplayFilters f;
  // Hiding similar items also hides a folder whose whole subtree is identical, as "same" and
  // "same\\deeper" show.
  f.ShowSimilar = false;
  SetItemsVisibility(r.C.FFolderDiffItems, f);
  EXPECT_FALSE(r.At(L"same", true)->IsVisible);
  EXPECT_FALSE(r.At(L"same\\deeper", true)->IsVisible);
  EXPECT_TRUE(r.At(L"mixed", true)->IsVisible) << "a left-only file below it is shown";
  EXPECT_TRUE(r.At(L"mixed\\left.txt")->IsVisible);
  EXPECT_FALSE(r.At(L"mixed\\f.txt")->IsVisible);
  EXPECT_TRUE(r.At(L"dated", true)->IsVisible) << "a folder of another date is modified";
  f.ShowSimilar = true;
  // With similar items shown again, hiding left-only differences hides just mixed\\left.txt.
  f.ShowDiffOnLeft = false;
  SetItemsVisibility(r.C.FFolderDiffItems, f);
  EXPECT_FALSE(r.At(L"mixed\\left.txt")->IsVisible);
  EXPECT_TRUE(r.At(L"same", true)->IsVisible);
}

TEST(FolderCompare, OperationTable) {
  struct Row {
    TExistenceInSide E;
    bool M, F;
    // Character tag is '1' where OperationAllowed must accept that tag; for a left-only file that
    // is tags 0, 1, 3, 5, 9 and 11.
    const char* Allowed;  // tags 0..12 as '1'/'0'
  };
  const Row rows[] = {
      {esLeft, false, false, "1101010001010"}, {esRight, false, false, "1010101000101"},
      {esBoth, true, false, "1111111111111"},  {esBoth, false, false, "1000011111111"},
      {esBoth, true, true, "1111111100000"},   {esUnk, false, true, "1000000000000"},
  };
  for (const Row& r : rows) {
    TFolderDiffItem i;
    i.Existence = r.E;
    i.Modified = r.M;
    i.IsFolder = r.F;
    for (int tag = 0; tag <= 12; ++tag)
      EXPECT_EQ(OperationAllowed(tag, i), r.Allowed[tag] == '1')
          << "E " << r.E << " M " << r.M << " F " << r.F << " tag " << tag;
  }
}

TEST(FolderCompare, StatusTexts) {
  // Each status part is framed as "- text ", so two set bits give two framed parts back to back.
  auto t = [](const wchar_t* k) { return L"- " + GetLangConstant(k) + L" "; };
  struct Case {
    int Id;
    std::wstring Text;
  };
  const Case cases[] = {
      {1, t(L"QZDiffStatusIdentical")},
      {2, t(L"QZDiffStatusMissLeft")},
      {4, t(L"QZDiffStatusMissRight")},
      {1 | 8 | 32, t(L"QZDiffStatusDifferentContent") + t(L"QZDiffStatusDifferentDate")},
      {1 | 16 | 64, t(L"QZDiffStatusDifferentSize") + t(L"QZDiffStatusDifferentCase")},
      {1 | 128, t(L"QZDiffStatusComparisonIgnored")},
  };
  for (const Case& c : cases) {
    TFolderDiffItem i;
    i.Existence = esBoth;
    // The cast fits since the largest id used, 1 | 128, is 129.
    i.CommentID = static_cast<std::uint8_t>(c.Id);
    EXPECT_EQ(DiffStatusText(i), c.Text) << c.Id;
  }
}

// The expected report lists the root level first (folder b, then a.txt and c.txt), then b's
// content, with CRLF line ends and a blank line after the two header lines.
TEST(FolderCompare, ReportListsEveryLevelInFlatOrder) {
  Pair P;
  P.Dirs(L"b");
  P.Both(L"b\\same.txt", "x");
  P.File(true, L"b\\left.txt", "x");
  P.File(false, L"a.txt", "y");
  P.File(true, L"c.txt", "1");
  P.File(false, L"c.txt", "22");
  Cmp r(P);
  ASSERT_TRUE(r.Go());
  // The timestamp is passed in, so the header lines are fixed text.
  const std::string got = FolderDiffReportText(r.C, L"2026-01-02 03:04:05.006 +0100");
  const std::string l = UTF8Encode(P.L), rr = UTF8Encode(P.R);
  const std::string want = "--- " + l + " 2026-01-02 03:04:05.006 +0100\r\n" + "+++ " + rr +
                           " 2026-01-02 03:04:05.006 +0100\r\n\r\n" + "Folders are identical " + l + "\\b and " + rr +
                           "\\b\r\n" + "File only in " + rr + "\\a.txt\r\n" + "Files are different " + l +
                           "\\c.txt and " + rr + "\\c.txt\r\n" + "File only in " + l + "\\b\\left.txt\r\n" +
                           "Files are identical " + l + "\\b\\same.txt and " + rr + "\\b\\same.txt\r\n";
  EXPECT_EQ(got, want);
  const std::wstring file = P.Dir / L"report.txt";
  SaveFolderDiffReport(r.C, file);
  const std::string saved = ReadAll(file);
  EXPECT_EQ(saved.substr(0, 4), "--- ");
  EXPECT_NE(saved.find("\r\n\r\nFolders are identical"), std::string::npos);
  // A target inside folders that do not exist makes the save throw.
  EXPECT_THROW(SaveFolderDiffReport(r.C, P.Dir / L"no\\such\\folder\\r.txt"), Exception);
}

TEST(FolderCompare, SynchronisationLists) {
  Pair P;
  P.Dirs(L"sub");
  P.File(true, L"sub\\a.txt", "left only");
  P.File(true, L"both.txt", "1");
  P.File(false, L"both.txt", "22");
  P.Folder(true, L"tree");
  P.File(true, L"tree\\one.txt", "1");
  P.Folder(true, L"tree\\inner");
  P.File(true, L"tree\\inner\\two.txt", "2");
  // gone.txt is marked and then deleted before the lists are built, so it must not appear in
  // CopyLTR.
  P.File(true, L"gone.txt", "x");
  Cmp r(P);
  ASSERT_TRUE(r.Go());
  r.At(L"sub\\a.txt")->OperationTodo = otCopyLTR;
  r.At(L"both.txt")->OperationTodo = otCopyRTL;
  r.At(L"gone.txt")->OperationTodo = otCopyLTR;
  DeleteFileW((P.L + L"\\gone.txt").c_str());
  // A marked folder with its marked rows: the folder alone enters the list.
  for (const wchar_t* n : {L"tree", L"tree\\inner"}) r.At(n, true)->OperationTodo = otMoveLTR;
  for (const wchar_t* n : {L"tree\\one.txt", L"tree\\inner\\two.txt"}) r.At(n)->OperationTodo = otMoveLTR;
  TSyncLists l;
  BuildCopyMoveLists(r.C, l);
  // Each list holds source and target paths in alternating order.
  EXPECT_EQ(l.CopyLTR, (std::vector<std::wstring>{P.L + L"\\sub\\a.txt", P.R + L"\\sub\\a.txt"}));
  EXPECT_EQ(l.CopyRTL, (std::vector<std::wstring>{P.R + L"\\both.txt", P.L + L"\\both.txt"}));
  EXPECT_EQ(l.MoveLTR, (std::vector<std::wstring>{P.L + L"\\tree", P.R + L"\\tree"}));
  // The engine gets the folder with everything in it, folders before their content.
  const auto moved = ExpandFolderPairs(l.MoveLTR, false);
  // Eight entries are four source-target pairs: tree, inner, one.txt and two.txt.
  ASSERT_EQ(moved.size(), 8u);
  EXPECT_EQ(moved[0], P.L + L"\\tree");
  std::map<std::wstring, std::wstring> dst;
  // Builds a source-to-target map from the even and odd entries to check one deep target.
  for (size_t i = 1; i < moved.size(); i += 2) dst[moved[i - 1]] = moved[i];
  EXPECT_EQ(dst[P.L + L"\\tree\\inner\\two.txt"], P.R + L"\\tree\\inner\\two.txt");

  // Clears every mark so the deletion lists start from nothing.
  for (auto& d : r.C.FFolderDiffItems) d->OperationTodo = otNone;
  r.At(L"tree", true)->OperationTodo = otDelLeft;
  r.At(L"tree\\one.txt")->OperationTodo = otDelLeft;
  r.At(L"both.txt")->OperationTodo = otDelBoth;
  TSyncLists d;
  BuildDeletionLists(r.C, d);
  // Deletion entries pair each path with an empty string; both.txt, marked for both sides, enters
  // both lists, and tree stands for its marked file.
  EXPECT_EQ(d.DelL, (std::vector<std::wstring>{P.L + L"\\both.txt", L"", P.L + L"\\tree", L""}));
  EXPECT_EQ(d.DelR, (std::vector<std::wstring>{P.R + L"\\both.txt", L""}));
  // Passing true orders content before its folder, so the last path of the four, at index 6, is
  // tree itself.
  const auto killed = ExpandFolderPairs({P.L + L"\\tree", L""}, true);
  ASSERT_EQ(killed.size(), 8u);
  EXPECT_EQ(killed[6], P.L + L"\\tree") << "a folder after its content";
}
