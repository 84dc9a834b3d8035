#pragma once
// The playlist formats without the files: recognising a format, reading the entries out of a
// playlist's bytes, making them absolute against the playlist's folder, and writing M3U, XSPF
// and simple lists into bytes. Portable (no <windows.h>): the fuzz harnesses feed the readers
// directly, and the manager (QZPlayListsMngr) only adds the files and the tags around them.
//
// Readers never open the entries (they are names only) and never give up on a damaged file:
// they return what they could read, count what they had to leave out, and say when the file
// broke off (an XML document with an error keeps the part read before it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TEncoding;

enum TQZPlaylistType { ptUnk, ptM3U, ptASX, ptPLS, ptXSPF, ptWPL, ptMPCPL, ptLAP, ptiTunesXML };

// Playlist files larger than this are not read (a playlist of a million entries is far below it;
// a wrong file picked by mistake must not take the viewer's memory).
inline constexpr std::int64_t MaxPlaylistFileSize = 128ll * 1024 * 1024;

// At most this many entries are loaded from one playlist (every entry is a list row with its
// path held twice, and the player looks for the next one it can play through all of them): far
// more than any playlist a person keeps, and a file of millions costs a bounded amount of memory.
inline constexpr std::size_t MaxPlaylistEntries = 100000;

struct TPlaylistEntries {
  bool Accepted = false;              // the loader's answer (see the format's reader)
  std::vector<std::wstring> Entries;  // as found in the file, trimmed, not yet made absolute
  int Skipped = 0;                    // entries found but left out (empty, unreadable, malformed)
  int Beyond = 0;                     // usable entries left out past MaxPlaylistEntries
  bool Damaged = false;               // the file is malformed past some point: what follows it is lost
};

// A stream address: a protocol of the known list (case-sensitive) before the first ":".
bool IsMMProtocolPath(std::wstring_view Path);

// The bytes of a text playlist as lines: a byte-order mark decides the encoding, else UTF-8
// when DefaultUTF8, else the ANSI code page. Lines end at CR LF, LF or CR.
std::vector<std::wstring> PlaylistTextLines(std::string_view Bytes, bool DefaultUTF8);

// The format of a playlist: its first non-empty line, else the extension of FileName.
TQZPlaylistType DetectPlaylistContent(std::string_view Bytes, std::wstring_view FileName);

// One reader per format. The text readers (M3U, PLS, MPCPL, LAP, ASX) accept every file; WPL and
// XSPF accept a document with the format's nodes, iTunes XML one with at least one entry.
// M3U: IsM3U8 reads a file without byte-order mark as UTF-8 (else as ANSI).
TPlaylistEntries ReadM3U(std::string_view Bytes, bool IsM3U8);
TPlaylistEntries ReadPLS(std::string_view Bytes);
TPlaylistEntries ReadMPCPL(std::string_view Bytes);
TPlaylistEntries ReadLAP(std::string_view Bytes);
TPlaylistEntries ReadASX(std::string_view Bytes);
TPlaylistEntries ReadWPL(std::string_view Bytes);
TPlaylistEntries ReadXSPF(std::string_view Bytes);
TPlaylistEntries ReadiTunesXML(std::string_view Bytes);
TPlaylistEntries ReadPlaylist(TQZPlaylistType Type, std::string_view Bytes, std::wstring_view FileName);

// An entry made absolute against the playlist's folder: "file://" URLs become paths, a path from
// the root ("\music") takes the folder's drive (or server share), other relative entries the
// folder itself; absolute paths, network paths and stream addresses stay as they are.
std::wstring MakeAbsolutePath(std::wstring_view PlaylistFolder, std::wstring_view Entry);

// "file:" URLs and paths. FileUrlToPath: "file:///C:/a%20b.mp3" -> "C:\a b.mp3",
// "file://server/share/x" -> "\\server\share\x"; escapes are UTF-8 bytes (a byte that is not part
// of valid UTF-8 keeps its own value). False when Url is no file URL.
bool FileUrlToPath(std::wstring_view Url, std::wstring& Path);
// The inverse for drive and network paths (UTF-8 escapes for everything but letters, digits
// and "-._~!$&'()*+,;=@/:"); anything else is returned unchanged.
std::wstring PathToFileUrl(std::wstring_view Path);

// Path with Ext appended unless it already ends with it (case-insensitive).
std::wstring WithForcedExtension(std::wstring_view Path, std::wstring_view Ext);

// What the writers need of an entry and of its tags.
struct TPlaylistWriteItem {
  std::wstring FilePath;
  std::wstring Filename;
  bool HasTags = false;
  std::wstring Artist, Title, Album, Track;
  int DurationSec = 0;
};

// "#EXTM3U" and "#EXTINF:<seconds>,<title>" lines when AsExtended; UTF-8 (with a byte-order mark
// when WithBOM) or the ANSI code page; CR LF after every line.
std::string BuildM3U(const std::vector<TPlaylistWriteItem>& Items, bool AsUTF8, bool WithBOM, bool AsExtended);
// An XSPF version 1 document, indented, in UTF-8.
std::string BuildXSPF(std::wstring_view Title, const std::vector<TPlaylistWriteItem>& Items);
// One name per line in Encoding, with its byte-order mark (none for UTF-8).
std::string BuildSimpleList(const std::vector<std::wstring>& Names, const TEncoding* Encoding);
