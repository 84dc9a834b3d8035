// The find engine over a fixture tree, through both walks (the file system's and the shell
#include <atomic>
#include <functional>
#include <memory>
// namespace's), threaded as the panel runs it: masks and locations, path lists, levels, path
// filters, attributes, size, dates, content, errors, abort and the end of a run.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/search/FindFileW.h"
#include "panel/PanelTestSupport.h"
#include "platform/ui/Forms.h"

using namespace std::string_literals;

namespace {

// The shell is set up once while the file's statics are initialised, before any test; the comma
// expression only yields a value for the unused flag.
[[maybe_unused]] const bool shellReady = (qztest::InitShellOnce(), true);
using qztest::PumpUntil;

// Sets creation, last-write (the argument named local) and last-access times from local TDateTime
// values.
void SetTimes(const std::wstring& file, TDateTime created, TDateTime local, TDateTime accessed) {
  FILETIME lc, lw, la;
  LocalDateTimeToFileTime(lc, created);
  LocalDateTimeToFileTime(lw, local);
  LocalDateTimeToFileTime(la, accessed);
  // FILE_FLAG_BACKUP_SEMANTICS lets the same call open a folder as well as a file.
  HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // SetFileTime takes creation, access, then write time, hence la before lw.
  ASSERT_TRUE(SetFileTime(h, &lc, &la, &lw));
  CloseHandle(h);
}

// The panel's engine made to walk the shell namespace also where the file system would do.
class TShellWalkFind : public TFindFileWQZ {
 protected:
  // Answering false for every path makes the engine walk the shell namespace everywhere.
  bool WalksFileSystem(const std::wstring&) override { return false; }
};

// FileSystem is TFindFileW, Panel the panel's TFindFileWQZ, ShellOnly the subclass above that
// always walks the shell.
enum Walk { FileSystem, Panel, ShellOnly };
const char* WalkName(int w) {
  return w == FileSystem ? "file-system walk: " : w == Panel ? "panel walk: " : "shell walk: ";
}
// The caller owns the new engine; Search puts it straight into a unique_ptr.
TFindFileW* MakeEngine(int w) {
  return w == FileSystem ? new TFindFileW() : w == Panel ? new TFindFileWQZ() : new TShellWalkFind();
}

// root\ a.txt b.log c.dat noext hidden.txt(H) sys.txt(SR) ro.txt(R)
//       sub1\ d.txt  sub1\sub2\ e.txt  sub1\sub2\sub3\ f.txt  hiddendir(H)\ g.txt
class FindTree : public ::testing::Test {
 protected:
  // Every file is written before attributes are set, since a read-only file would refuse the
  // writes; setting only HIDDEN also replaces whatever attributes the file had.
  void SetUp() override {
    root = dir.Path() + L"root\\";
    CreateDirectoryW(root.c_str(), nullptr);
    for (const wchar_t* d : {L"sub1", L"sub1\\sub2", L"sub1\\sub2\\sub3", L"hiddendir"})
      CreateDirectoryW((root + d).c_str(), nullptr);
    Write(L"a.txt", "hello world");
    Write(L"b.log", std::string(2000, 'b'));
    Write(L"c.dat", "hello there");
    Write(L"noext", "x");
    Write(L"hidden.txt", "h");
    Write(L"sys.txt", "s");
    Write(L"ro.txt", "readonly hello");
    Write(L"sub1\\d.txt", "Hello, sub one");
    // The s literal keeps the embedded NULs that a plain char pointer would cut short, so this is
    // the UTF-16 file of the content case.
    Write(L"sub1\\sub2\\e.txt", "\xFF\xFEh\0e\0l\0l\0o\0"s);
    Write(L"sub1\\sub2\\sub3\\f.txt", "\xEF\xBB\xBFhello");
    Write(L"hiddendir\\g.txt", "hello");
    SetFileAttributesW((root + L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW((root + L"sys.txt").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((root + L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((root + L"hiddendir").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  }
  void Write(const std::wstring& rel, const std::string& bytes) { qztest::WriteAll(root + rel, bytes); }

  struct Run {
    // Folders get the trailing backslash so they can be told from files of the same name.
    std::set<std::wstring> found;  // relative to root, folders with a trailing "\"
    std::vector<std::pair<std::wstring, uint32_t>> errors;
    // Counted so that a run ending twice shows up.
    int finishes = 0;
    bool abortedAtFinish = false;
  };

  // One threaded search with the criteria that Setup gives.
  template <class F>
  Run Search(int walk, F Setup) {
    // Setup runs after the location is set to root, so a case can replace it; the engine is
    // threaded as in the panel, and the caller's callbacks all fill r.
    Run r;
    std::unique_ptr<TFindFileW> engine(MakeEngine(walk));
    // Only the two engines built on TFindFileWQZ have the extended match event.
    const bool shell = walk != FileSystem;
    engine->Threaded = true;
    engine->Criteria().Files.SetLocation(root);
    Setup(engine->Criteria());
    // Makes each match a root-relative key: a leading "\\?\" is removed, root is stripped ignoring
    // case, folders get a trailing backslash, and a path outside root stays whole.
    auto add = [&r, this](const TFileDetails& d) {
      std::wstring full = d.Location + d.Name;
      if (full.rfind(L"\\\\?\\", 0) == 0) full.erase(0, 4);
      std::wstring rel = full.size() > root.size() && _wcsnicmp(full.c_str(), root.c_str(), root.size()) == 0
                             ? full.substr(root.size())
                             : full;
      if (d.Attributes & FILE_ATTRIBUTE_DIRECTORY) rel += L"\\";
      r.found.insert(rel);
    };
    engine->OnFileMatch = [&add](TObject*, const TFileDetails& d) { add(d); };
    if (shell) {
      // Shell walks also check that each match's PIDL parses back to the same path, ignoring case,
      // so PIDL and details agree.
      static_cast<TFindFileWQZ*>(engine.get())->OnFileMatchEx = [&add](TObject*, const TFileDetails& d,
                                                                       const WIN32_FIND_DATAW&, PItemIDList pidl) {
        std::wstring parsed;
        GetPIDLParsingName(pidl, parsed);
        // Location may or may not end in a backslash, so it is trimmed before one is joined on.
        EXPECT_TRUE(AnsiSameText(parsed, ExcludeTrailingPathDelimiter(d.Location) + L"\\" + d.Name))
            << UTF8Encode(parsed);
        add(d);
      };
    }
    engine->OnSearchError = [&r](TObject*, const std::wstring& path, uint32_t code) {
      r.errors.push_back({path, code});
    };
    // Aborted is read inside the finish event, the state the run ended with.
    engine->OnSearchFinish = [&r, &engine](TObject*) {
      ++r.finishes;
      r.abortedAtFinish = engine->Aborted();
    };
    // Threaded Execute returns at once; the finish event comes on this thread, so messages are
    // pumped until it has been seen.
    engine->Execute();
    EXPECT_TRUE(PumpUntil([&] { return r.finishes > 0; }));
    EXPECT_FALSE(engine->Busy());
    return r;
  }

  qztest::TempDir dir;
  std::wstring root;
};

using Set = std::set<std::wstring>;

struct CriteriaCase {
  const char* what;
  // setup gets root so that location cases can build their own location strings.
  std::function<void(TSearchCriteria&, const std::wstring& root)> setup;
  Set expected;
};

TEST_F(FindTree, CriteriaInBothWalks) {
  // With default attributes hidden, system and directory entries are left out, so hidden.txt,
  // sys.txt, the hidden folder's g.txt and all folders are absent unless a case lifts that.
  const std::vector<CriteriaCase> cases = {
      {"masks *.txt, default attributes",
       [](TSearchCriteria& c, auto&) { c.Files.SetFileName(L"*.txt"); },
       {L"a.txt", L"ro.txt", L"sub1\\d.txt", L"sub1\\sub2\\e.txt", L"sub1\\sub2\\sub3\\f.txt"}},
      {"two masks in one pattern",
       [](TSearchCriteria& c, auto&) { c.Files.SetFileName(L"*.log;c.*"); },
       {L"b.log", L"c.dat"}},
      {"no mask is *.*",
       [](TSearchCriteria& c, auto&) { c.Files.SetSubfolders(false); },
       {L"a.txt", L"b.log", L"c.dat", L"noext", L"ro.txt"}},
      {"no subfolders",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetFileName(L"*.txt");
         c.Files.SetSubfolders(false);
       },
       {L"a.txt", L"ro.txt"}},
      {"MaxLevel 1 is no recursion",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetFileName(L"*.txt");
         // Level 1 is root itself, so only root's files are found.
         c.Files.SetMaxLevel(1);
       },
       {L"a.txt", L"ro.txt"}},
      {"MaxLevel 2",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetFileName(L"*.txt");
         // Level 2 adds sub1, one level down.
         c.Files.SetMaxLevel(2);
       },
       {L"a.txt", L"ro.txt", L"sub1\\d.txt"}},
      {"location 2>root",
       [](TSearchCriteria& c, auto& r) {
         c.Files.SetFileName(L"*.txt");
         // An "N>" prefix on the location sets the deepest level, as SetMaxLevel does.
         c.Files.SetLocation(L"2>" + r);
       },
       {L"a.txt", L"ro.txt", L"sub1\\d.txt"}},
      {"location 2-3>root",
       [](TSearchCriteria& c, auto& r) {
         c.Files.SetFileName(L"*.txt");
         // A "min - max >" prefix, blanks allowed: levels 2 to 3 give sub1 and sub2 but neither
         // root nor sub3.
         c.Files.SetLocation(L" 2 - 3 >" + r);
       },
       {L"sub1\\d.txt", L"sub1\\sub2\\e.txt"}},
      {"location <root ignores Subfolders",
       [](TSearchCriteria& c, auto& r) {
         c.Files.SetFileName(L"*.txt");
         // A "<" prefix keeps that location non-recursive even with Subfolders on.
         c.Files.SetLocation(L"<" + r);
       },
       {L"a.txt", L"ro.txt"}},
      {"path list",
       [](TSearchCriteria& c, auto& r) {
         // With no location, each path-list entry carries its own folder and mask and is trimmed;
         // the sub2 entry recurses into sub3, while "<" keeps the b.* entry to root.
         c.Files.SetLocation(L"");
         c.Files.Paths().Add(L"  " + r + L"sub1\\sub2\\*.txt ");
         c.Files.Paths().Add(L"<" + r + L"b.*");
       },
       {L"b.log", L"sub1\\sub2\\e.txt", L"sub1\\sub2\\sub3\\f.txt"}},
      {"hidden and system files and folders when not excluded",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetFileName(L"*.txt");
         // fsIgnore lifts the default exclusion, so hidden.txt, sys.txt and the hidden folder's
         // g.txt appear.
         c.Attributes.SetAttribute(TAttributesCriteria::Hidden, fsIgnore);
         c.Attributes.SetAttribute(TAttributesCriteria::System, fsIgnore);
       },
       {L"a.txt", L"ro.txt", L"hidden.txt", L"sys.txt", L"hiddendir\\g.txt", L"sub1\\d.txt", L"sub1\\sub2\\e.txt",
        L"sub1\\sub2\\sub3\\f.txt"}},
      {"directories reported when not excluded",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetFileName(L"sub*");
         // With directories allowed, the folders named sub* are reported; no file has such a name.
         c.Attributes.SetAttribute(TAttributesCriteria::Directory, fsIgnore);
       },
       {L"sub1\\", L"sub1\\sub2\\", L"sub1\\sub2\\sub3\\"}},
      {"only directories",
       [](TSearchCriteria& c, auto&) { c.Attributes.SetAttribute(TAttributesCriteria::Directory, fsSet); },
       {L"sub1\\", L"sub1\\sub2\\", L"sub1\\sub2\\sub3\\"}},
      {"read-only set",
       [](TSearchCriteria& c, auto&) { c.Attributes.SetAttribute(TAttributesCriteria::Readonly, fsSet); },
       {L"ro.txt"}},
      {"any of read-only, hidden set",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetSubfolders(false);
         // fsAnySet passes an entry with at least one of the marked bits set.
         c.Attributes.SetAttribute(TAttributesCriteria::Readonly, fsAnySet);
         c.Attributes.SetAttribute(TAttributesCriteria::Hidden, fsAnySet);
       },
       {L"ro.txt", L"hidden.txt"}},
      {"any of read-only, system clear",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetSubfolders(false);
         c.Files.SetFileName(L"*.txt");
         // fsAnyUnset passes an entry with at least one marked bit clear: a.txt has both clear,
         // ro.txt lacks system, and sys.txt, with both set, is out.
         c.Attributes.SetAttribute(TAttributesCriteria::Readonly, fsAnyUnset);
         c.Attributes.SetAttribute(TAttributesCriteria::System, fsAnyUnset);
       },
       {L"a.txt", L"ro.txt"}},
      {"size at least 1024", [](TSearchCriteria& c, auto&) { c.Size.Min = 1024; }, {L"b.log"}},
      {"size at most 5 within root",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetSubfolders(false);
         // Only noext, one byte, is at most 5 bytes among root's visible files.
         c.Size.Max = 5;
       },
       {L"noext"}},
      {"exclude filter",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetFileName(L"*.txt");
         // Filters match the full path ignoring case, and a plain entry excludes.
         c.Files.Filters().Add(L"*\\SUB2\\*");
       },
       {L"a.txt", L"ro.txt", L"sub1\\d.txt"}},
      {"include before exclude: the first filter that matches decides",
       [](TSearchCriteria& c, auto&) {
         // ">" includes and "<" excludes; e.txt meets the include first, everything else the "<*".
         c.Files.Filters().Add(L">*\\e.txt");
         c.Files.Filters().Add(L"<*");
       },
       {L"sub1\\sub2\\e.txt"}},
      {"a name without extension is matched with a dot",
       [](TSearchCriteria& c, auto&) {
         c.Files.SetSubfolders(false);
         // A name with no extension is tested with a dot added, so ">*\noext." catches it before
         // the plain "*" excludes the rest.
         c.Files.Filters().Add(L">*\\noext.");
         c.Files.Filters().Add(L"*");
       },
       {L"noext"}},
      {"content, case-insensitive, in ANSI, UTF-16 and UTF-8",
       [](TSearchCriteria& c, auto&) { c.Content.SetPhrase(L"HELLO"); },
       {L"a.txt", L"c.dat", L"ro.txt", L"sub1\\d.txt", L"sub1\\sub2\\e.txt", L"sub1\\sub2\\sub3\\f.txt"}},
      {"content, case-sensitive whole word",
       [](TSearchCriteria& c, auto&) {
         c.Content.SetPhrase(L"Hello");
         // Only d.txt has "Hello" with a capital H followed by a non-word character.
         c.Content.Options = csoCaseSensitive | csoWholeWord;
       },
       {L"sub1\\d.txt"}},
      {"content negated",
       [](TSearchCriteria& c, auto&) {
         c.Content.SetPhrase(L"hello");
         // Negated, the files without the phrase match: b.log and noext, hidden and system files
         // still left out.
         c.Content.Options = csoNegate;
       },
       {L"b.log", L"noext"}},
  };
  // Every case runs under all three walks, each expecting the same set, no errors, one finish and
  // no abort.
  for (int walk : {FileSystem, Panel, ShellOnly}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(WalkName(walk)) + c.what);
      Run r = Search(walk, [&](TSearchCriteria& crit) { c.setup(crit, root); });
      EXPECT_EQ(r.found, c.expected);
      EXPECT_TRUE(r.errors.empty());
      EXPECT_EQ(r.finishes, 1);
      EXPECT_FALSE(r.abortedAtFinish);
    }
  }
}

TEST_F(FindTree, DateBounds) {
  // a.txt created 2020-05-01 06:00, modified 2020-05-10 08:00, b.log created 2020-05-02 18:00,
  // modified 2020-05-11 20:00; each accessed a day after its change.
  const TDateTime d10 = EncodeDate(2020, 5, 10), d11 = EncodeDate(2020, 5, 11);
  const TDateTime d1 = EncodeDate(2020, 5, 1), d2 = EncodeDate(2020, 5, 2);
  // The times are set in local time, so the expected sets do not depend on the zone.
  SetTimes(root + L"a.txt", d1 + 6.0 / 24, d10 + 8.0 / 24, d11 + 8.0 / 24);
  SetTimes(root + L"b.log", d2 + 18.0 / 24, d11 + 20.0 / 24, d11 + 1 + 20.0 / 24);
  WIN32_FIND_DATAW fd;
  // a.txt's stored creation time is read back to learn whether the file system keeps the time that
  // was set.
  HANDLE f = FindFirstFileW((root + L"a.txt").c_str(), &fd);
  FindClose(f);
  FILETIME created;
  LocalDateTimeToFileTime(created, d1 + 6.0 / 24);
  const bool creationKept = CompareFileTime(&fd.ftCreationTime, &created) == 0;
  struct Case {
    const char* what;
    // Points at the one bound a case sets; the other bounds stay 0, which means no bound.
    TDateTime TDateTimeCriteria::*bound;
    TDateTime value;
    Set expected;
  } cases[] = {
      {"modified after the whole date D includes all of D",
       &TDateTimeCriteria::ModifiedAfter,
       d10,
       {L"a.txt", L"b.log"}},
      {"modified before the whole date D includes all of D", &TDateTimeCriteria::ModifiedBefore, d10, {L"a.txt"}},
      {"modified before D+1", &TDateTimeCriteria::ModifiedBefore, d11, {L"a.txt", L"b.log"}},
      {"modified after a moment", &TDateTimeCriteria::ModifiedAfter, d10 + 0.5, {L"b.log"}},
      {"modified before noon, any day", &TDateTimeCriteria::ModifiedBefore, 0.5, {L"a.txt"}},
      {"modified after noon, any day", &TDateTimeCriteria::ModifiedAfter, 0.5, {L"b.log"}},
      {"modified at 08:00 exactly is inside", &TDateTimeCriteria::ModifiedBefore, 8.0 / 24, {L"a.txt"}},
      {"accessed after D+1 at noon", &TDateTimeCriteria::AccessedAfter, d11 + 0.5, {L"b.log"}},
      {"accessed before the whole date D+1", &TDateTimeCriteria::AccessedBefore, d11, {L"a.txt"}},
      {"created after the whole date", &TDateTimeCriteria::CreatedAfter, d2, {L"b.log"}},
      {"created before noon, any day", &TDateTimeCriteria::CreatedBefore, 0.5, {L"a.txt"}},
  };
  // A whole date as bound covers all of that day, a date with a time is a moment, and a value
  // below 1 compares time of day on any day; e.g. "before noon" keeps a.txt, modified at 08:00,
  // and drops b.log at 20:00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Created cases are skipped when the creation time was not kept, since they could not pass
    // there.
    if (!creationKept &&
        (c.bound == &TDateTimeCriteria::CreatedAfter || c.bound == &TDateTimeCriteria::CreatedBefore)) {
      std::printf("creation times are not kept by this file system; created bounds left to DateTimeInRange\n");
      continue;
    }
    Run r = Search(FileSystem, [&](TSearchCriteria& crit) {
      crit.Files.SetFileName(L"a.txt;b.log");
      crit.Files.SetSubfolders(false);
      crit.TimeStamp.*c.bound = c.value;
    });
    EXPECT_EQ(r.found, c.expected);
  }
}

TEST(FindCriteria, DateTimeInRange) {
  const TDateTime d = EncodeDate(2021, 3, 4), t = EncodeTime(13, 30, 0, 0);
  struct Case {
    TDateTime value, before, after;
    bool expected;
  } cases[] = {
      {d + t, 0, 0, true},
      {d + t, d, 0, true},  // the whole day D is before-or-on D
      {d + t, d - 1, 0, false},
      {d + t, 0, d, true},
      {d + t, 0, d + 1, false},
      {d + t, 0.5, 0, false},  // 13:30 is not before noon
      {d + t, 0, 0.5, true},
      {d + t, t, t, true},               // both bounds inclusive
      {d + t, d + t - 0.001, 0, false},  // a moment compares the whole value
      {d + t, 0, d + t + 0.001, false},
  };
  // 0 means no bound; with the value at 13:30 on D, a before-bound of D passes the whole day, D -
  // 1 fails, an after-bound of noon passes since 13:30 is later, and a moment 0.001 day before the
  // value fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " / " + std::to_string(c.after));
    EXPECT_EQ(DateTimeInRange(c.value, c.before, c.after), c.expected);
  }
  // Created bounds go through the same pair rule as the other two.
  TDateTimeCriteria crit;
  FILETIME ft;
  LocalDateTimeToFileTime(ft, d + t);
  // All three times are the same value, so which argument is the created one does not matter here.
  crit.CreatedBefore = d - 1;
  EXPECT_FALSE(crit.Matches(ft, ft, ft));
  // Setting the bound back to 0 removes it.
  crit.CreatedBefore = 0;
  crit.CreatedAfter = d;
  EXPECT_TRUE(crit.Matches(ft, ft, ft));
}

TEST(FindCriteria, AttributeProperties) {
  const int indexes[] = {TAttributesCriteria::Readonly,
                         TAttributesCriteria::Hidden,
                         TAttributesCriteria::System,
                         TAttributesCriteria::Directory,
                         TAttributesCriteria::Archive,
                         TAttributesCriteria::Device,
                         TAttributesCriteria::Normal,
                         TAttributesCriteria::Temporary,
                         TAttributesCriteria::SparseFile,
                         TAttributesCriteria::ReparsePoint,
                         TAttributesCriteria::Compressed,
                         TAttributesCriteria::Offline,
                         TAttributesCriteria::NotContentIndexed,
                         TAttributesCriteria::Encrypted,
                         TAttributesCriteria::Virtual};
  // The FILE_ATTRIBUTE_* values of the indexes above, in the same order.
  const uint32_t bits[] = {0x1,   0x2,   0x4,   0x10,   0x20,   0x40,   0x80,   0x100,
                           0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x10000};
  TAttributesCriteria a;
  // By default the hidden, system and directory bits (0x2 | 0x4 | 0x10 = 0x16) are in the off
  // mask, that is fsUnset, and every other bit is fsIgnore.
  EXPECT_EQ(a.fOffAttributes, 0x16u);
  for (size_t i = 0; i < 15; ++i) {
    SCOPED_TRACE(indexes[i]);
    const bool defaultOff = bits[i] == 0x2 || bits[i] == 0x4 || bits[i] == 0x10;
    EXPECT_EQ(a.Attribute(indexes[i]), defaultOff ? fsUnset : fsIgnore);
    TAttributesCriteria c;
    // Cleared first, so only the index under test has a status.
    c.Clear();
    for (TFileAttributeStatus s : {fsSet, fsUnset, fsAnySet, fsAnyUnset, fsIgnore}) {
      c.SetAttribute(indexes[i], s);
      EXPECT_EQ(c.Attribute(indexes[i]), s);
      const uint32_t masks[] = {c.fOnAttributes, c.fOffAttributes, c.fAnyOnAttributes, c.fAnyOffAttributes};
      // Each status puts the bit in exactly one mask: fsSet in On, fsUnset in Off, fsAnySet in
      // AnyOn, fsAnyUnset in AnyOff, fsIgnore in none; the check needs fsSet to fsAnyUnset to be
      // consecutive in that order.
      for (int m = 0; m < 4; ++m) EXPECT_EQ(masks[m], (s == fsSet + m) ? bits[i] : 0u);
      // The bit's meaning: set passes fsSet and fsAnySet, clear passes fsUnset and fsAnyUnset.
      EXPECT_EQ(c.Matches(bits[i]), s != fsUnset && s != fsAnyUnset);
      // With one bit in play, each "any" status acts like its plain one.
      EXPECT_EQ(c.Matches(0), s != fsSet && s != fsAnySet);
    }
  }
}

TEST_F(FindTree, TargetsMergeAndParse) {
  TFileCriteria f;
  std::wstring upper = root;
  // root is listed three ways, as is, upper-cased without its trailing backslash, and sub1 in
  // quotes, plus a path-list entry for root\*.log; duplicates merge ignoring case and trailing
  // delimiter into two targets, the first gathering both masks in order.
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  f.SetFileName(L"*.txt");
  f.SetLocation(root + L";" + upper.substr(0, upper.size() - 1) + L";\"" + root + L"sub1\"");
  f.Paths().Add(root + L"*.log");
  const TTargetPaths& t = f.TargetPaths();
  ASSERT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Items(0)->fFileMasks, (std::vector<std::wstring>{L"*.txt", L"*.log"}));
  EXPECT_EQ(t.Items(1)->fFolder, root + L"sub1\\");
  // A changed criterion rebuilds the list.
  f.SetSubfolders(false);
  EXPECT_FALSE(f.TargetPaths().Items(0)->fRecursive);

  bool rec = true;
  uint16_t mn = 7, mx = 9;
  // "3>" sets the deepest level to 3 and the shallowest to 0, leaves recursion as it was and
  // returns the folder without the prefix.
  EXPECT_EQ(TTargetPaths::ParseFolderInfo(L"3>" + root, rec, mn, mx), root);
  EXPECT_TRUE(rec);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 3);
  rec = false;
  TTargetPaths::ParseFolderInfo(L"x-4>" + root, rec, mn, mx);
  EXPECT_EQ(mn, 0);  // not a number: kept
  EXPECT_EQ(mx, 4);
  // A "<" prefix turns recursion off.
  TTargetPaths::ParseFolderInfo(L"<" + root + L"sub1", rec, mn, mx);
  EXPECT_FALSE(rec);
  // Splits on ";" but not inside quotes, keeps blanks inside items and keeps empty items.
  EXPECT_EQ(SplitStrict(L"a b;\"c;d\";;e"), (std::vector<std::wstring>{L"a b", L"c;d", L"", L"e"}));
}

TEST_F(FindTree, UnreadableThingsAreReported) {
  // A missing target and a file locked against reading are reported, not silently passed over;
  // the locked file is no match even with a negated phrase, and its siblings are still searched.
  HANDLE h = CreateFileW((root + L"c.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  for (int walk : {FileSystem, Panel, ShellOnly}) {
    SCOPED_TRACE(WalkName(walk));
    Run r = Search(walk, [&](TSearchCriteria& c) {
      c.Files.SetLocation(root + L";" + root + L"missing");
      c.Files.SetSubfolders(false);
      c.Content.SetPhrase(L"nowhere");
      // With a negated phrase that no file contains, every readable visible file in root matches;
      // c.dat fails to read and is reported instead.
      c.Content.Options = csoNegate;
    });
    EXPECT_EQ(r.found, (Set{L"a.txt", L"b.log", L"noext", L"ro.txt"}));
    ASSERT_EQ(r.errors.size(), 2u);
    // Errors may come in any order; sorted by path, c.dat comes before missing\.
    std::sort(r.errors.begin(), r.errors.end());
    EXPECT_EQ(r.errors[0].first, root + L"c.dat");
    EXPECT_EQ(r.errors[0].second, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    // The missing folder is reported with a trailing backslash; its code is not checked.
    EXPECT_EQ(r.errors[1].first, root + L"missing\\");
  }
  CloseHandle(h);
}

TEST_F(FindTree, PathsLongerThanMaxPath) {
  // A file whose full path passes 259 characters is still found, or reported, never lost.
  std::wstring deep = root;
  // Levels of 40 characters are added until the path reaches 300; the "\\?\" prefix lets
  // CreateDirectoryW pass MAX_PATH.
  while (deep.size() < 300) {
    deep += std::wstring(40, L'n') + L"\\";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
  }
  qztest::WriteAll(L"\\\\?\\" + deep + L"long.txt", "hello");
  for (int walk : {FileSystem, Panel, ShellOnly}) {
    SCOPED_TRACE(WalkName(walk));
    Run r = Search(walk, [&](TSearchCriteria& c) {
      c.Files.SetFileName(L"long.txt");
      c.Content.SetPhrase(L"hello");
    });
    // The key add() makes, since it strips both root and any "\\?\" from the reported path.
    const std::wstring rel = deep.substr(root.size()) + L"long.txt";
    if (walk == FileSystem) {
      EXPECT_EQ(r.found, (Set{rel}));
      EXPECT_TRUE(r.errors.empty());
    } else {
      // Walks that hand PIDLs over need the shell to make one, which Wine's cannot beyond
      // MAX_PATH: the match is then reported as an error instead of being lost.
      EXPECT_EQ(r.found.size() + r.errors.size(), 1u);
      if (!r.errors.empty()) {
        // The reported path need only end with the relative path, so any form of root in front is
        // accepted.
        EXPECT_TRUE(EndsStr(deep.substr(root.size()) + L"long.txt", r.errors[0].first));
      }
    }
  }
  // The scratch folder's own clean-up does not take such paths: undo the chain here.
  DeleteFileW((L"\\\\?\\" + deep + L"long.txt").c_str());
  // Levels are removed innermost first: trailing backslash off, parent taken, backslash back on,
  // until root is reached.
  while (deep.size() > root.size()) {
    EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + deep).c_str()));
    deep = IncludeTrailingPathDelimiter(ExtractFileDir(ExcludeTrailingPathDelimiter(deep)));
  }
}

// The shell walk with one entry whose details cannot be read.
class TUnreadableEntryFind : public TShellWalkFind {
 protected:
  // Lets the base read the details, then fails b.log alone with E_ACCESSDENIED; every other entry
  // gets the base result.
  HRESULT GetChildFindData(IShellFolder* Folder, PItemIDList Child, WIN32_FIND_DATAW& FindData) override {
    const HRESULT hr = TShellWalkFind::GetChildFindData(Folder, Child, FindData);
    return SUCCEEDED(hr) && std::wstring(FindData.cFileName) == L"b.log" ? E_ACCESSDENIED : hr;
  }
};

TEST_F(FindTree, AnEntryWithoutDetailsIsReportedAndItsSiblingsSearched) {
  TUnreadableEntryFind engine;
  engine.Threaded = true;
  engine.Criteria().Files.SetLocation(root);
  engine.Criteria().Files.SetFileName(L"*.txt;*.log");
  std::set<std::wstring> found;
  std::vector<std::pair<std::wstring, uint32_t>> errors;
  int finishes = 0;
  // The key is the path after root, assuming Location starts with root.
  engine.OnFileMatch = [&](TObject*, const TFileDetails& d) { found.insert(d.Location.substr(root.size()) + d.Name); };
  engine.OnSearchError = [&](TObject*, const std::wstring& p, uint32_t code) { errors.push_back({p, code}); };
  engine.OnSearchFinish = [&](TObject*) { ++finishes; };
  engine.Execute();
  ASSERT_TRUE(PumpUntil([&] { return finishes > 0; }));
  // b.log is not matched but reported once with the injected code, and the rest of the tree is
  // still searched.
  EXPECT_EQ(found, (Set{L"a.txt", L"ro.txt", L"sub1\\d.txt", L"sub1\\sub2\\e.txt", L"sub1\\sub2\\sub3\\f.txt"}));
  ASSERT_EQ(errors.size(), 1u);
  // Compared ignoring case, as for the parsed names above.
  EXPECT_TRUE(AnsiSameText(errors[0].first, root + L"b.log"));
  EXPECT_EQ(errors[0].second, static_cast<uint32_t>(E_ACCESSDENIED));
}

class FindBigTree : public ::testing::Test {
 protected:
  // 20 folders of 25 one-byte files each: 500 files.
  void SetUp() override {
    root = dir.Path();
    for (int d = 0; d < 20; ++d) {
      const std::wstring sub = root + L"d" + std::to_wstring(d) + L"\\";
      CreateDirectoryW(sub.c_str(), nullptr);
      for (int f = 0; f < 25; ++f) qztest::WriteAll(sub + L"f" + std::to_wstring(f) + L".txt", "x");
    }
  }
  qztest::TempDir dir;
  std::wstring root;
};

TEST_F(FindBigTree, AbortIsPromptAndFinishesOnce) {
  for (int walk : {FileSystem, Panel, ShellOnly}) {
    SCOPED_TRACE(WalkName(walk));
    std::unique_ptr<TFindFileW> engine(MakeEngine(walk));
    engine->Threaded = true;
    engine->Criteria().Files.SetLocation(root);
    std::atomic<int> matches{0};
    int finishes = 0;
    bool aborted = false;
    DWORD matchThread = 0, finishThread = 0;
    engine->OnFileMatch = [&](TObject*, const TFileDetails&) {
      matchThread = GetCurrentThreadId();
      // The third match aborts from inside the match handler, which runs on the worker thread.
      if (++matches == 3) engine->Abort();
    };
    engine->OnSearchFinish = [&](TObject*) {
      ++finishes;
      aborted = engine->Aborted();
      finishThread = GetCurrentThreadId();
    };
    engine->Execute();
    // A second Execute while the first run is busy is ignored, so only one finish arrives.
    engine->Execute();  // ignored while busy
    ASSERT_TRUE(PumpUntil([&] { return finishes > 0; }));
    EXPECT_EQ(matches.load(), 3);  // nothing more after the abort
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(aborted);
    EXPECT_NE(matchThread, GetCurrentThreadId());
    // The finish event comes on the thread that pumps, not on the worker.
    EXPECT_EQ(finishThread, GetCurrentThreadId());
    // The next run starts afresh and finds everything.
    matches = 0;
    // The new run must clear the earlier abort and reach all 500 files; folders are excluded by
    // default.
    engine->OnFileMatch = [&](TObject*, const TFileDetails&) { ++matches; };
    engine->Execute();
    ASSERT_TRUE(PumpUntil([&] { return finishes > 1; }));
    EXPECT_EQ(matches.load(), 500);
    EXPECT_FALSE(aborted);
  }
}

TEST_F(FindBigTree, ContentReadersStopAtAbortAndReportOneAtATime) {
  // Only the two walks that read contents.
  for (int walk : {FileSystem, Panel}) {
    SCOPED_TRACE(WalkName(walk));
    std::unique_ptr<TFindFileW> engine(MakeEngine(walk));
    engine->Threaded = true;
    engine->Criteria().Files.SetLocation(root);
    engine->Criteria().Content.SetPhrase(L"x");
    std::atomic<int> inside{0}, overlaps{0};
    int matches = 0, finishes = 0;
    bool stop = true;
    // inside counts handlers running at once, so any count above one is an overlap; matches can be
    // a plain int only because handlers do not overlap.
    auto handler = [&](TObject*, const TFileDetails&) {
      if (++inside > 1) ++overlaps;
      if (++matches == 3 && stop) engine->Abort();
      --inside;
    };
    engine->OnFileMatch = handler;
    // Both match events feed the same handler; 500 on the rerun means each match reaches it once.
    if (walk == Panel)
      static_cast<TFindFileWQZ*>(engine.get())->OnFileMatchEx =
          [&](TObject* s, const TFileDetails& d, const WIN32_FIND_DATAW&, PItemIDList) { handler(s, d); };
    engine->OnSearchFinish = [&](TObject*) { ++finishes; };
    engine->Execute();
    ASSERT_TRUE(PumpUntil([&] { return finishes > 0; }));
    EXPECT_EQ(matches, 3);
    EXPECT_TRUE(engine->Aborted());
    // stop is cleared so the rerun goes to the end.
    stop = false;
    matches = 0;
    engine->Execute();
    ASSERT_TRUE(PumpUntil([&] { return finishes > 1; }));
    EXPECT_EQ(matches, 500);
    EXPECT_EQ(overlaps.load(), 0);
  }
}

TEST_F(FindBigTree, DestroyingABusyEngineStopsItsWorker) {
  int finishes = 0;
  std::atomic<int> matches{0};
  {
    TFindFileWQZ engine;
    engine.Threaded = true;
    engine.Criteria().Files.SetLocation(root);
    engine.OnFileMatch = [&](TObject*, const TFileDetails&) { ++matches; };
    engine.OnSearchFinish = [&](TObject*) { ++finishes; };
    engine.Execute();
    // Still busy when the block ends, so the destructor stops a running worker.
    EXPECT_TRUE(engine.Busy());
  }
  // Nothing arrives afterwards; no finish event for a destroyed engine.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  // The drained messages bring no finish; some matches may have come before the destructor.
  EXPECT_EQ(finishes, 0);
  EXPECT_LE(matches.load(), 500);
}

// An engine whose walk fails outright.
class TFailingFind : public TFindFileW {
 protected:
  // The worker's walk throws straight away, with code 5.
  void DoSearch() override { throw EOSError(L"walk failed", 5); }
};

TEST(FindEngine, AWorkerFailureIsShownOnTheMainThreadAndTheRunEnds) {
  TFailingFind engine;
  engine.Threaded = true;
  int finishes = 0;
  bool busyAtFinish = true;
  std::wstring shown;
  DWORD shownThread = 0;
  engine.OnSearchFinish = [&](TObject*) {
    ++finishes;
    busyAtFinish = engine.Busy();
  };
  // The worker's exception is handed to Application.OnException, on the thread that pumps.
  Application.OnException = [&](TObject*, const std::exception& e) {
    shown = UTF8ToString(e.what());
    shownThread = GetCurrentThreadId();
  };
  engine.Execute();
  // Both the finish and the shown exception are awaited, as either may come first.
  ASSERT_TRUE(PumpUntil([&] { return finishes > 0 && !shown.empty(); }));
  Application.OnException = nullptr;
  EXPECT_EQ(finishes, 1);
  // The engine is already not busy inside its finish event.
  EXPECT_FALSE(busyAtFinish);
  EXPECT_EQ(shown, L"walk failed");
  EXPECT_EQ(shownThread, GetCurrentThreadId());
}

// Threaded is left unset, so Execute searches on this thread and ends with the finish event before
// returning; nothing is pumped.
TEST_F(FindBigTree, UnthreadedRunFinishesBeforeExecuteReturns) {
  TFindFileW engine;
  engine.Criteria().Files.SetLocation(root);
  // "f1*.txt" matches f1 and f10 to f19, 11 files in each of the 20 folders.
  engine.Criteria().Files.SetFileName(L"f1*.txt");
  int matches = 0, finishes = 0;
  engine.OnFileMatch = [&](TObject*, const TFileDetails&) { ++matches; };
  engine.OnSearchFinish = [&](TObject*) { ++finishes; };
  engine.Execute();
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(matches, 20 * 11);  // f1, f10..f19
}

}  // namespace
