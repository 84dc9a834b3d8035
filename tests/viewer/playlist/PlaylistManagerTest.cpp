// The playlist manager with real files: fixtures of the eight formats with the path rules, the
// writers read back, damaged playlists loading what they can, and the list operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/MemoryGrowth.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "viewer/playlist/QZPlayListsMngr.h"

namespace {

// Resolves a name under the viewer\playlist fixtures; FixtureFolder takes the directory of a dummy
// name, giving the folder that relative entries resolve against.
std::wstring Fixture(const std::wstring& Name) { return qztest::FixturePath(L"viewer\\playlist\\" + Name); }
std::wstring FixtureFolder() { return ExtractFileDir(Fixture(L"x")); }
// Audio fixtures come from QZ_AUDIO_FIXTURES, converted to a Wine path, or from the current folder
// when the variable is unset.
std::wstring AudioFixture(const std::wstring& Name) {
  const char* Root = std::getenv("QZ_AUDIO_FIXTURES");
  return (Root ? qztest::UnixToWinePath(Root) : std::wstring(L".")) + L"\\" + Name;
}

// Flattens the manager's paths into a vector, so that a whole list compares in one EXPECT_EQ.
std::vector<std::wstring> Paths(const TQZPlaylistManager& M) { return M.FilePathsAsStrings()->ToStringArray(); }

// Each fixture must be detected as its format and load the listed absolute paths in order. Its
// skipped entries must be counted, it must not be marked damaged, and it must be remembered as
// PlaylistPath. Rooted entries take the fixture folder's drive. In the M3U, an #EXTVLCOPT line is
// taken as a relative entry.
TEST(PlaylistManager, FixturesOfEveryFormatLoadWithThePathRules) {
  const std::wstring F = FixtureFolder();
  const std::wstring Drive = ExtractFileDrive(F);
  struct Case {
    const wchar_t* File;
    TQZPlaylistType Type;
    std::vector<std::wstring> Expected;
    int Skipped;
  } Cases[] = {
      {L"path_rules.m3u8",
       ptM3U,
       {F + L"\\music\\relative.mp3", F + L"\\..\\up\\one.mp3", Drive + L"\\rooted\\two.mp3", L"C:\\abs\\three.mp3",
        L"\\\\server\\share\\four.mp3", L"http://example.com/stream", F + L"\\#EXTVLCOPT:network-caching=1000",
        L"C:\\url dir\\caf\u00E9.mp3", F + L"\\\u03A9mega\\\u00FCn\u00EF.mp3"},
       0},
      {L"extm3u_header.txt", ptM3U, {F + L"\\song.mp3"}, 0},
      {L"missing_value.pls", ptPLS, {F + L"\\a.mp3", Drive + L"\\root\\b.mp3", L"http://radio.example:8000/live"}, 2},
      {L"href_cases.asx", ptASX, {F + L"\\a.wma", L"http://example.com/b.asf"}, 1},
      {L"tracks.xspf", ptXSPF, {L"C:\\Music\\a b.mp3", F + L"\\relative/c.ogg", L"http://example.com/live"}, 0},
      {L"media.wpl", ptWPL, {F + L"\\..\\music\\a.wma", Drive + L"\\root\\b.wma", L"C:\\abs\\c.wma"}, 1},
      {L"filenames.mpcpl", ptMPCPL, {L"C:\\mpc\\a.mp3", F + L"\\b.mp3"}, 1},
      {L"entries.lap", ptLAP, {F + L"\\a.mp3", Drive + L"\\root\\b.mp3"}, 0},
      {L"library.xml", ptiTunesXML, {L"C:\\Music\\Rock & Roll\\a.mp3", L"C:\\Music\\b.mp3"}, 0},
  };
  // A fresh manager for each case keeps one fixture's entries and counters from carrying into the
  // next.
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF8Encode(C.File));
    TQZPlaylistManager M;
    EXPECT_EQ(M.DetectPlaylistType(Fixture(C.File)), C.Type);
    ASSERT_TRUE(M.LoadFromAnyFile(Fixture(C.File)));
    EXPECT_EQ(Paths(M), C.Expected);
    EXPECT_EQ(M.LastLoadSkipped(), C.Skipped);
    EXPECT_FALSE(M.LastLoadDamaged());
    EXPECT_EQ(M.PlaylistPath, Fixture(C.File));
  }
}

// A playlist of 1,000,000 entries loads its first MaxPlaylistEntries and counts the rest, in
// bounded memory; taken over by another manager, the list moves rather than being read again.
TEST(PlaylistManager, AMillionEntriesLoadTheBoundInBoundedMemory) {
  qztest::TempDir Dir;
  const std::wstring File = Dir / L"million.m3u";
  {
    // The million lines are built and written before the measurement starts, so their own memory
    // is not counted. The block closes the stream so the file is complete before it is read.
    std::string Text = "#EXTM3U\r\n";
    char Line[64];
    for (int i = 0; i < 1000000; ++i) {
      std::snprintf(Line, sizeof(Line), "C:\\missing\\track%07d.mp3\r\n", i);
      Text += Line;
    }
    TFileStream F(File, fmCreate);
    F.WriteBuffer(Text.data(), static_cast<int64>(Text.size()));
  }
  // Growth is measured from here until Stop, covering both the load and the hand-over.
  qztest::MemoryGrowth Memory;
  TQZPlaylistManager Loaded;
  ASSERT_TRUE(Loaded.LoadFromAnyFile(File));
  // Only the first MaxPlaylistEntries entries are kept. LastLoadBeyond counts the rest, and they
  // do not count as skipped.
  EXPECT_EQ(Loaded.Count(), static_cast<int>(MaxPlaylistEntries));
  EXPECT_EQ(Loaded.LastLoadBeyond(), 1000000 - static_cast<int>(MaxPlaylistEntries));
  EXPECT_EQ(Loaded.LastLoadSkipped(), 0);
  EXPECT_EQ(Loaded.PlayListItem(0)->FilePath, L"C:\\missing\\track0000000.mp3");
  // Shown already holds one entry, yet after TakeFrom it has exactly the loaded count, so that
  // entry is replaced rather than appended to. Loaded is left empty, and the path and the beyond
  // count move across too.
  TQZPlaylistManager Shown;
  Shown.AddPlaylistItemPath(L"C:\\before.mp3");
  Shown.TakeFrom(Loaded);
  EXPECT_LT(Memory.Stop("loading a playlist of 1,000,000 entries"), 256u << 20);
  EXPECT_EQ(Loaded.Count(), 0);
  EXPECT_EQ(Shown.Count(), static_cast<int>(MaxPlaylistEntries));
  EXPECT_EQ(Shown.PlaylistPath, File);
  EXPECT_EQ(Shown.LastLoadBeyond(), 1000000 - static_cast<int>(MaxPlaylistEntries));
  EXPECT_EQ(Shown.PlayListItem(0)->Filename, L"track0000000.mp3");
}

// A whitespace-only path is refused with -1, and any other path returns its new index. A file
// keeps its name part as Filename, while a stream keeps its whole address.
TEST(PlaylistManager, EntriesKnowStreamsFromFiles) {
  TQZPlaylistManager M;
  EXPECT_EQ(M.AddPlaylistItemPath(L"  \t"), -1);
  EXPECT_EQ(M.AddPlaylistItemPath(L"C:\\music\\a.mp3"), 0);
  EXPECT_EQ(M.AddPlaylistItemPath(L"http://radio.example/live.mp3"), 1);
  ASSERT_EQ(M.Count(), 2);
  EXPECT_FALSE(M.PlayListItem(0)->IsMMProtocol);
  EXPECT_EQ(M.PlayListItem(0)->Filename, L"a.mp3");
  EXPECT_TRUE(M.PlayListItem(1)->IsMMProtocol);
  EXPECT_EQ(M.PlayListItem(1)->Filename, L"http://radio.example/live.mp3");
  EXPECT_EQ(M.IndexOfItem(M.PlayListItem(1)), 1);

  // Indexes outside the list on either side are ignored by RemovePlaylistItem, give nullptr from
  // PlayListItem and false from LoadTags, and leave the count at 2.
  for (int Outside : {-1, 2, 100}) {
    M.RemovePlaylistItem(Outside);
    EXPECT_EQ(M.PlayListItem(Outside), nullptr);
    EXPECT_FALSE(M.LoadTags(Outside));
  }
  EXPECT_EQ(M.Count(), 2);
  M.RemovePlaylistItem(0);
  ASSERT_EQ(M.Count(), 1);
  EXPECT_EQ(M.PlayListItem(0)->Filename, L"http://radio.example/live.mp3");

  // AssignList drops empty strings. GetPlaylistManager hands back the same object on every call.
  M.AssignList(std::vector<std::wstring>{L"x.mp3", L"", L"y.mp3"});
  EXPECT_EQ(M.FileNamesAsStrings()->ToStringArray(), (std::vector<std::wstring>{L"x.mp3", L"y.mp3"}));
  EXPECT_EQ(GetPlaylistManager(), GetPlaylistManager());
}

// The names mix a temp path outside ASCII, URL-reserved characters, a UNC share and a stream with
// a query; each writer must bring them back exactly through LoadFromAnyFile.
TEST(PlaylistManager, WrittenPlaylistsReadBack) {
  qztest::TempDir T;
  const std::vector<std::wstring> Names = {T / L"\u03A9mega \u2603\\\u00FCn\u00EF.mp3", L"C:\\a#1 50%\\b;c.mp3",
                                           L"\\\\nas\\share\\d e.ogg", L"http://radio.example/live?x=1&y=2"};
  struct Case {
    const wchar_t* Name;
    std::function<bool(TQZPlaylistManager&, const std::wstring&)> Save;
    const wchar_t* FinalName;
    const char* Head;
  } Cases[] = {
      {L"bom", [](TQZPlaylistManager& M, const std::wstring& P) { return M.SaveToM3U(P, true, true, true, true); },
       L"bom.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n"},
      {L"plain.M3U8",
       [](TQZPlaylistManager& M, const std::wstring& P) { return M.SaveToM3U(P, true, false, false, true); },
       L"plain.M3U8", "C:"},
      {L"list", [](TQZPlaylistManager& M, const std::wstring& P) { return M.SaveToXSPF(P, true); }, L"list.xspf",
       "<?xml"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF8Encode(C.Name));
    TQZPlaylistManager M;
    M.AssignList(Names);
    // A name without an extension gets the format's one, so "bom" becomes bom.m3u8 and "list"
    // becomes list.xspf. A given extension is kept with its case, and PlaylistPath names the file
    // actually written.
    ASSERT_TRUE(C.Save(M, T / C.Name));
    EXPECT_EQ(M.PlaylistPath, T / C.FinalName);
    std::string Bytes = qztest::ReadAll(T / C.FinalName);
    // Only the head is compared: the BOM case must open with the byte-order mark and #EXTM3U, and
    // the plain case must open straight with the first path.
    EXPECT_EQ(Bytes.substr(0, std::string(C.Head).size()), C.Head);
    TQZPlaylistManager Back;
    ASSERT_TRUE(Back.LoadFromAnyFile(T / C.FinalName));
    EXPECT_EQ(Paths(Back), Names);
  }

  // ANSI M3U: names of the ANSI code page read back the same.
  TQZPlaylistManager M;
  M.AssignList(std::vector<std::wstring>{L"C:\\caf\u00E9\\a.mp3", L"D:\\b.mp3"});
  ASSERT_TRUE(M.SaveToM3U(T / L"ansi.m3u", false, false, true, true));
  EXPECT_EQ(M.PlaylistPath, T / L"ansi.m3u");
  TQZPlaylistManager Back;
  ASSERT_TRUE(Back.LoadFromAnyFile(T / L"ansi.m3u"));
  // The check compares against Paths(M), not literals, so it holds for whatever paths AssignList
  // stored.
  EXPECT_EQ(Paths(Back), Paths(M));

  // A folder that does not exist: the writers say so.
  EXPECT_FALSE(M.SaveToM3U(T / L"no\\such\\folder\\x", true, false, false, true));
  EXPECT_FALSE(M.SaveToXSPF(T / L"no\\such\\folder\\x", true));
  EXPECT_FALSE(M.SaveToFile(T / L"no\\such\\folder\\x", TEncoding::UTF8()));
  // The three failed saves leave PlaylistPath at the last file actually written.
  EXPECT_EQ(M.PlaylistPath, T / L"ansi.m3u");
}

// Local entries are written as bare file names (C:\x\a.mp3 gives a.mp3), and streams as whole
// addresses. ANSI and UTF-8 give identical bytes for ASCII with no mark, while the UTF-16 forms
// get their mark before the text.
TEST(PlaylistManager, SimpleListsHoldTheNamesInFourEncodings) {
  qztest::TempDir T;
  TQZPlaylistManager M;
  M.AssignList(std::vector<std::wstring>{L"C:\\x\\a.mp3", L"http://h/s"});
  struct Case {
    const TEncoding* Enc;
    std::string Expected;
  } Cases[] = {
      {TEncoding::ANSI(), "a.mp3\r\nhttp://h/s\r\n"},
      {TEncoding::UTF8(), "a.mp3\r\nhttp://h/s\r\n"},
      {TEncoding::Unicode(), std::string("\xFF\xFE", 2) + TEncoding::Unicode()->GetBytes(L"a.mp3\r\nhttp://h/s\r\n")},
      {TEncoding::BigEndianUnicode(),
       std::string("\xFE\xFF", 2) + TEncoding::BigEndianUnicode()->GetBytes(L"a.mp3\r\nhttp://h/s\r\n")},
  };
  // The same file is rewritten for each encoding, and the whole file is compared, so no bytes from
  // an earlier, longer write may remain.
  for (const Case& C : Cases) {
    ASSERT_TRUE(M.SaveToFile(T / L"simple.txt", C.Enc));
    EXPECT_EQ(qztest::ReadAll(T / L"simple.txt"), C.Expected) << C.Enc->CodePage();
  }
}

TEST(PlaylistManager, DamagedPlaylistsLoadWhatTheyCan) {
  qztest::TempDir T;
  TQZPlaylistManager M;
  // The list starts with one entry so the test can tell whether a load replaces or keeps the
  // current list.
  M.AssignList(std::vector<std::wstring>{L"C:\\kept.mp3"});

  // An XSPF cut off in the middle of a track: the tracks before the cut.
  ASSERT_TRUE(M.LoadFromAnyFile(Fixture(L"cut_off.xspf")));
  // The cut-off XSPF still answers true with the two tracks before the cut, but it is marked
  // damaged.
  EXPECT_EQ(M.Count(), 2);
  EXPECT_TRUE(M.LastLoadDamaged());

  // Binary junk between good lines: the good lines, the junk counted.
  static const char Junk[] = "a.mp3\r\n\xff\x01\x02\xfe\r\nb\x00.mp3\r\nc.mp3\r\n";
  // Passing sizeof minus one drops the literal's terminating NUL, while the explicit length keeps
  // the NUL inside "b\0.mp3". That line and the junk line are the two skipped.
  qztest::WriteAll(T / L"junk.m3u", std::string(Junk, sizeof(Junk) - 1));
  ASSERT_TRUE(M.LoadFromAnyFile(T / L"junk.m3u"));
  EXPECT_EQ(Paths(M), (std::vector<std::wstring>{T / L"a.mp3", T / L"c.mp3"}));
  EXPECT_EQ(M.LastLoadSkipped(), 2);

  // A playlist without entries answers true and keeps the list; an XML playlist without its
  // nodes, a missing file and an unknown type answer false and keep it.
  qztest::WriteAll(T / L"empty.m3u", "#EXTM3U\r\n\r\n");
  // The empty playlist answers true, yet the list is kept (checked below), while PlaylistPath
  // moves to empty.m3u.
  EXPECT_TRUE(M.LoadFromAnyFile(T / L"empty.m3u"));
  qztest::WriteAll(T / L"nodes.xspf", "<?xml version=\"1.0\"?><playlist><trackList/></playlist>");
  EXPECT_FALSE(M.LoadFromAnyFile(T / L"nodes.xspf"));
  qztest::WriteAll(T / L"none.xml", "<?xml version=\"1.0\"?><plist><dict><dict><dict/></dict></dict></plist>");
  EXPECT_FALSE(M.LoadFromAnyFile(T / L"none.xml"));
  qztest::WriteAll(T / L"song.mp3", "ID3");
  EXPECT_FALSE(M.LoadFromAnyFile(T / L"song.mp3"));
  EXPECT_FALSE(M.LoadFromAnyFile(T / L"missing.m3u"));
  // Forcing the XSPF reader onto an M3U file fails.
  EXPECT_FALSE(M.LoadFromXSPF(T / L"junk.m3u"));
  // After the five failed loads, the list is still junk.m3u's, and the path is that of empty.m3u,
  // the last load that answered true.
  EXPECT_EQ(Paths(M), (std::vector<std::wstring>{T / L"a.mp3", T / L"c.mp3"}));
  EXPECT_EQ(M.PlaylistPath, T / L"empty.m3u");

  // UTF-16 with its byte-order mark, whatever the extension says.
  qztest::WriteAll(T / L"wide.pls",
                   std::string("\xFF\xFE", 2) + TEncoding::Unicode()->GetBytes(L"[playlist]\r\nFile1=\u03A9.mp3\r\n"));
  // The UTF-16 mark is honoured despite the .pls extension, and the relative entry resolves
  // against the temp folder.
  ASSERT_TRUE(M.LoadFromAnyFile(T / L"wide.pls"));
  EXPECT_EQ(Paths(M), (std::vector<std::wstring>{T / L"\u03A9.mp3"}));
}

TEST(PlaylistManager, ExtendedM3UTakesTitlesAndLengthsFromTheTags) {
  qztest::TempDir T;
  TQZPlaylistManager M;
  M.AssignList(std::vector<std::wstring>{AudioFixture(L"no_cover.mp3"), AudioFixture(L"title_only.mp3"),
                                         AudioFixture(L"notes.txt"), L"http://radio.example/live"});
  // Saving extended M3U to "x" writes x.m3u8. The lengths and titles come from the audio tags, and
  // the unreadable notes.txt falls back to its name with length 0. Unlike in BuildM3U, the stream
  // gets an EXTINF line with its address.
  ASSERT_TRUE(M.SaveToM3U(T / L"x", true, false, true, true));
  std::string Expected = "#EXTM3U\r\n#EXTINF:2,Mp3 Artist - Mp3 Title\r\n" + UTF8Encode(AudioFixture(L"no_cover.mp3")) +
                         "\r\n#EXTINF:2, - Only Title\r\n" + UTF8Encode(AudioFixture(L"title_only.mp3")) +
                         "\r\n#EXTINF:0,notes.txt\r\n" + UTF8Encode(AudioFixture(L"notes.txt")) +
                         "\r\n#EXTINF:0,http://radio.example/live\r\nhttp://radio.example/live\r\n";
  EXPECT_EQ(qztest::ReadAll(T / L"x.m3u8"), Expected);
  // After the save every entry is marked as tag-loaded, the stream and the unreadable file
  // included.
  for (int i = 0; i < M.Count(); ++i) EXPECT_TRUE(M.PlayListItem(i)->IsTagsLoaded);
  ASSERT_NE(M.PlayListItem(0)->AudioFile, nullptr);
  EXPECT_EQ(M.PlayListItem(0)->AudioFile->Album(), L"Mp3 Album");
}

}  // namespace
