// The playlist formats without files: the path rules, stream addresses, file URLs, detection and
// what the writers put in their bytes.
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "viewer/playlist/PlaylistFormats.h"

namespace {

// Narrows a wide string to UTF-8 so that SCOPED_TRACE and the failure messages, which take narrow
// text, can show the entry under test.
std::string U8(const std::wstring& S) { return UTF8Encode(S); }

// Builds a writer item field by field; left at their defaults, the tag fields are empty, HasTags
// is false and the duration is 0 seconds.
TPlaylistWriteItem Item(std::wstring Path, std::wstring Name, bool HasTags = false, std::wstring Artist = {},
                        std::wstring Title = {}, std::wstring Album = {}, int Seconds = 0) {
  TPlaylistWriteItem It;
  It.FilePath = std::move(Path);
  It.Filename = std::move(Name);
  It.HasTags = HasTags;
  It.Artist = std::move(Artist);
  It.Title = std::move(Title);
  It.Album = std::move(Album);
  It.DurationSec = Seconds;
  return It;
}

// Each row is a playlist's folder, a raw entry and the path it must become. A relative entry joins
// the folder as written, without resolving "..". A leading single slash takes only the folder's
// drive or server share. Double slashes, drive letters and stream addresses stay as they are.
// Surrounding whitespace is trimmed, and file URLs are unescaped into Windows paths.
TEST(PlaylistFormats, MakeAbsolutePathFollowsThePathRules) {
  struct Case {
    const wchar_t *Folder, *Entry, *Expected;
  } Cases[] = {
      {L"C:\\lists", L"..\\music\\a.mp3", L"C:\\lists\\..\\music\\a.mp3"},
      {L"C:\\lists", L"\\music\\a.mp3", L"C:\\music\\a.mp3"},
      {L"C:\\lists", L"\\\\server\\share\\a.mp3", L"\\\\server\\share\\a.mp3"},
      {L"C:\\lists", L"/music/a.mp3", L"C:/music/a.mp3"},
      {L"C:\\lists", L"//server/share/a.mp3", L"//server/share/a.mp3"},
      {L"C:\\lists", L"  a.mp3\t", L"C:\\lists\\a.mp3"},
      {L"C:\\lists\\", L"a.mp3", L"C:\\lists\\a.mp3"},
      {L"C:\\lists", L"D:\\x\\b.mp3", L"D:\\x\\b.mp3"},
      // Forward slashes after the drive are absolute too (other players write them).
      {L"C:\\lists", L"D:/x/b.mp3", L"D:/x/b.mp3"},
      // From the root of a network folder: its server share, not "\\".
      {L"\\\\srv\\share\\lists", L"\\music\\a.mp3", L"\\\\srv\\share\\music\\a.mp3"},
      {L"C:\\lists", L"http://example.com:8000/live", L"http://example.com:8000/live"},
      {L"C:\\lists", L"rtsp://cam/1", L"rtsp://cam/1"},
      {L"C:\\lists", L"file:///C:/My%20Music/caf%C3%A9.mp3", L"C:\\My Music\\caf\u00E9.mp3"},
      {L"C:\\lists", L"FILE:///c|/a.mp3", L"c:\\a.mp3"},
      {L"C:\\lists", L"file://localhost/C:/Rock%20&amp;%20Roll/a.mp3", L"C:\\Rock & Roll\\a.mp3"},
      {L"C:\\lists", L"file://nas/music/a%20b.mp3", L"\\\\nas\\music\\a b.mp3"},
      // Escapes that are not UTF-8 keep their byte value; escapes of control characters are no
      // path, so the URL stays (a stream address).
      {L"C:\\lists", L"file:///C:/caf%E9.mp3", L"C:\\caf\u00E9.mp3"},
      {L"C:\\lists", L"file:///C:/a%0Ab.mp3", L"file:///C:/a%0Ab.mp3"},
  };
  // SCOPED_TRACE names the entry, so a failing row can be told apart from the others in the loop.
  for (const Case& C : Cases) {
    SCOPED_TRACE(U8(C.Entry));
    EXPECT_EQ(MakeAbsolutePath(C.Folder, C.Entry), C.Expected);
  }
}

TEST(PlaylistFormats, StreamAddressesAreTheKnownProtocolsExactly) {
  for (const wchar_t* S : {L"http://a", L"https://a/b.mp3", L"mms://x", L"hls+http://x/y.m3u8", L"udp://@:1234",
                           L"rtmpts://x", L"unix:/tmp/s", L"file:///C:/a.mp3", L"data:abc"})
    EXPECT_TRUE(IsMMProtocolPath(S)) << U8(S);
  for (const wchar_t* S :
       {L"C:\\a.mp3", L"HTTP://a", L"Https://a", L"gopher://x", L"a.mp3", L"", L"\\\\s\\h:x", L"c:http://x"})
    EXPECT_FALSE(IsMMProtocolPath(S)) << U8(S);
}

// Each path carries spaces, "#", "%", letters outside ASCII, a UNC share or URL punctuation. Each
// must become a file URL with no literal space and convert back to exactly the same path.
TEST(PlaylistFormats, FileUrlsRoundTrip) {
  for (const wchar_t* P : {L"C:\\My Music\\a#1 50%.mp3", L"C:\\\u03A9mega\\\u00FCn\u00EF \u2603.flac",
                           L"\\\\nas\\share\\x y\\z.ogg", L"D:\\a&b;c=d\\e'f.mp3"}) {
    SCOPED_TRACE(U8(P));
    std::wstring Url = PathToFileUrl(P);
    EXPECT_TRUE(StartsStr(L"file://", Url));
    EXPECT_EQ(Url.find(L' '), std::wstring::npos);
    std::wstring Back;
    ASSERT_TRUE(FileUrlToPath(Url, Back));
    EXPECT_EQ(Back, P);
  }
  EXPECT_EQ(PathToFileUrl(L"C:\\a b.mp3"), L"file:///C:/a%20b.mp3");
  // A relative path and a stream address are not turned into URLs and come back as given.
  EXPECT_EQ(PathToFileUrl(L"relative\\a.mp3"), L"relative\\a.mp3");
  EXPECT_EQ(PathToFileUrl(L"http://x/a b"), L"http://x/a b");
}

// The first non-blank line decides the type, even after blank lines or a UTF-8 byte-order mark and
// whatever the extension says. Only when that line tells nothing does the extension decide: XML
// with an unknown root is ptUnk as .xml but ptXSPF as .xspf, and empty bytes give ptUnk.
TEST(PlaylistFormats, DetectionByFirstLineThenExtension) {
  struct Case {
    const char* Bytes;
    const wchar_t* Name;
    TQZPlaylistType Expected;
  } Cases[] = {
      {"\r\n  \r\n#EXTM3U\r\na.mp3\r\n", L"list.txt", ptM3U},
      {"\xEF\xBB\xBF#EXTM3U\r\n", L"x", ptM3U},
      {"<ASX version=\"3.0\">", L"x.txt", ptASX},
      {"MPCPLAYLIST\r\n", L"x", ptMPCPL},
      {"[Playlist]\r\nFile1=a", L"x", ptPLS},
      {"<?wpl version=\"1.0\"?><smil/>", L"x", ptWPL},
      {"<?zpl version=\"2.0\"?>", L"x", ptWPL},
      {"<?xml version=\"1.0\"?><playlist version=\"1\"/>", L"x.xml", ptXSPF},
      {"<?xml version=\"1.0\"?><plist><dict/></plist>", L"Library.xml", ptiTunesXML},
      {"<?xml version=\"1.0\"?><other/>", L"x.xml", ptUnk},
      {"<?xml version=\"1.0\"?><other/>", L"x.xspf", ptXSPF},
      {"just a line", L"x.LAP", ptLAP},
      {"just a line", L"x.wax", ptASX},
      {"just a line", L"x.bsl", ptM3U},
      {"just a line", L"x.m3u8", ptM3U},
      {"just a line", L"x.zpl", ptWPL},
      {"just a line", L"x.mpcpl", ptMPCPL},
      {"just a line", L"x.pls", ptPLS},
      {"just a line", L"x.mp3", ptUnk},
      {"", L"x", ptUnk},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    EXPECT_EQ(DetectPlaylistContent(C.Bytes, C.Name), C.Expected);
  }
}

// A tagged item gets "#EXTINF:seconds,Artist - Title". An artist of only spaces leaves " - Only
// Title". Empty tags fall back to the file name with length 0, and the untagged stream gets no
// EXTINF line at all.
TEST(PlaylistFormats, ExtendedM3UTitles) {
  std::vector<TPlaylistWriteItem> Items = {
      Item(L"C:\\a.mp3", L"a.mp3", true, L"Artist", L"Title", {}, 125),
      Item(L"C:\\b.mp3", L"b.mp3", true, std::wstring(2, L' '), L"Only Title", {}, 3),
      Item(L"C:\\c.mp3", L"c.mp3", true), Item(L"http://x/live", L"http://x/live")};
  // In this call the output opens with #EXTM3U and carries EXTINF lines, with CRLF after every
  // line and no byte-order mark.
  EXPECT_EQ(BuildM3U(Items, true, false, true),
            "#EXTM3U\r\n#EXTINF:125,Artist - Title\r\nC:\\a.mp3\r\n#EXTINF:3, - Only Title\r\nC:\\b.mp3\r\n"
            "#EXTINF:0,c.mp3\r\nC:\\c.mp3\r\nhttp://x/live\r\n");
  // With the last two flags swapped, the bytes start with a UTF-8 byte-order mark and hold only
  // the paths, with no header or EXTINF lines.
  EXPECT_EQ(BuildM3U(Items, true, true, false),
            "\xEF\xBB\xBF"
            "C:\\a.mp3\r\nC:\\b.mp3\r\nC:\\c.mp3\r\nhttp://x/live\r\n");
}

// The UTF-8 list has no byte-order mark and writes é as its UTF-8 bytes. The UTF-16 lists begin
// with their mark in their own byte order, and the ANSI list writes the ASCII name unchanged.
TEST(PlaylistFormats, SimpleListsCarryTheirByteOrderMark) {
  std::vector<std::wstring> Names = {L"a.mp3", L"\u00E9.mp3"};
  EXPECT_EQ(BuildSimpleList(Names, TEncoding::UTF8()), "a.mp3\r\n\xC3\xA9.mp3\r\n");
  // Only the mark and the first character are compared. The string is built with an explicit
  // length so that the embedded NUL byte does not cut it short.
  EXPECT_EQ(BuildSimpleList(Names, TEncoding::Unicode()).substr(0, 4), std::string("\xFF\xFE"
                                                                                   "a\0",
                                                                                   4));
  EXPECT_EQ(BuildSimpleList(Names, TEncoding::BigEndianUnicode()).substr(0, 4), std::string("\xFE\xFF\0a", 4));
  EXPECT_EQ(BuildSimpleList(Names, TEncoding::ANSI()).substr(0, 7), "a.mp3\r\n");
}

// A local path becomes a percent-encoded file URL, while a relative path stays as written. Text is
// XML-escaped, the duration is in milliseconds (61 s gives 61000), and an untagged item's title
// falls back to its file name.
TEST(PlaylistFormats, XspfDocument) {
  std::vector<TPlaylistWriteItem> Items = {
      Item(L"C:\\M\u00FCsic\\a b.mp3", L"a b.mp3", true, L"Art & Co", L"T<1>", L"Alb", 61),
      Item(L"rel\\c.ogg", L"c.ogg")};
  std::string X = BuildXSPF(L"My list", Items);
  for (const char* Part :
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">",
        "<title>My list</title>", "<location>file:///C:/M%C3%BCsic/a%20b.mp3</location>", "<title>T&lt;1&gt;</title>",
        "<creator>Art &amp; Co</creator>", "<album>Alb</album>", "<duration>61000</duration>",
        "<location>rel\\c.ogg</location>", "<title>c.ogg</title>"})
    EXPECT_NE(X.find(Part), std::string::npos) << Part << "\n" << X;
  // The track list must start on its own indented line.
  EXPECT_NE(X.find("\n  <trackList>"), std::string::npos);  // indented
  TPlaylistEntries Back = ReadXSPF(X);
  ASSERT_TRUE(Back.Accepted);
  ASSERT_EQ(Back.Entries.size(), 2u);
  // ReadXSPF gives back the file URL, and MakeAbsolutePath turns it into the original path; the
  // folder plays no part for an absolute URL.
  EXPECT_EQ(MakeAbsolutePath(L"C:\\l", Back.Entries[0]), Items[0].FilePath);
}

// An entry's text nested 200,000 elements deep (1.4 MB): gathering it must not take the stack;
// that entry is left out, the ordinary ones beside it are read.
TEST(PlaylistFormats, DeeplyNestedEntryTextIsLeftOut) {
  // This builds 200,000 opening tags around the name and as many closing ones, making a location
  // nested far deeper than recursion could safely follow.
  std::string Deep;
  for (int i = 0; i < 200000; ++i) Deep += "<b>";
  Deep += "x.mp3";
  for (int i = 0; i < 200000; ++i) Deep += "</b>";
  // The second track's location splits its text with an <i> element; the two pieces are joined as
  // "a.mp3", so shallow nesting is still gathered.
  const std::string Xspf = "<?xml version=\"1.0\"?><playlist><trackList><track><location>" + Deep +
                           "</location></track><track><location><i>a</i>.mp3</location></track></trackList></playlist>";
  TPlaylistEntries X = ReadXSPF(Xspf);
  EXPECT_TRUE(X.Accepted);
  EXPECT_EQ(X.Entries, std::vector<std::wstring>{L"a.mp3"});
  // The deep entry is counted in Skipped rather than failing the whole playlist.
  EXPECT_EQ(X.Skipped, 1);

  // The iTunes layout keeps each Location key three dicts deep; the second entry's key, split by
  // an <i> element, is still read as "Location".
  const std::string Head = "<?xml version=\"1.0\"?><plist><dict><dict><dict><key>Location</key><string>";
  TPlaylistEntries I = ReadiTunesXML(Head + Deep + "</string></dict><dict><key>Loc<i>ation</i></key><string>b.mp3" +
                                     "</string></dict></dict></dict></plist>");
  EXPECT_EQ(I.Entries, std::vector<std::wstring>{L"b.mp3"});
  EXPECT_EQ(I.Skipped, 1);
}

}  // namespace
