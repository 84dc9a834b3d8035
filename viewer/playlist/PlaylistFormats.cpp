/*
 * Reads and writes playlists. DetectPlaylistContent picks a format from the first non-empty line
 * or from the extension, and ReadPlaylist sends the bytes to that format's reader. Each reader
 * decodes the bytes to lines or parses them as XML with pugixml, then passes every candidate
 * through AddEntry into a TPlaylistEntries. There, unreadable entries count as Skipped, those past
 * MaxPlaylistEntries count as Beyond, and a broken document sets Damaged. File URLs are converted
 * to paths and back, entries are resolved against the playlist's folder, and M3U, XSPF and plain
 * lists are built as bytes.
 */
#include "viewer/playlist/PlaylistFormats.h"

#include <pugixml.hpp>

#include <array>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr std::array<std::wstring_view, 29> kStreamProtocols = {
    L"bluray", L"cache", L"concat", L"crypto", L"data", L"file",  L"ftp",   L"hls+http", L"hls+file", L"http",
    L"https",  L"mms",   L"mmsh",   L"pipe",   L"rtmp", L"rtmpe", L"rtmps", L"rtmpt",    L"rtmpte",   L"rtmpts",
    L"sftp",   L"rtp",   L"rtsp",   L"sctp",   L"srtp", L"tcp",   L"tls",   L"udp",      L"unix"};

// Text that can name a file or an address: no control character, no character that did not
// decode, no half of a surrogate pair (a binary file read as a playlist gives such text).
bool UsableName(std::wstring_view S) {
  // Rejects tab, CR, LF and the other characters below space, DEL, and U+FFFD.
  for (wchar_t C : S)
    if (C < L' ' || C == 0x7F || C == 0xFFFD) return false;
  return CanEncode(S, 65001);  // no half of a surrogate pair
}

bool UsableEntry(const std::wstring& S) { return !S.empty() && UsableName(S); }

void AddEntry(TPlaylistEntries& R, std::wstring_view Raw) {
  // The usability test comes before the limit test, so an unusable entry past the limit counts as
  // Skipped, not Beyond.
  std::wstring S = Trim(Raw);
  if (!UsableEntry(S))
    ++R.Skipped;
  else if (R.Entries.size() >= MaxPlaylistEntries)
    ++R.Beyond;
  else
    R.Entries.push_back(std::move(S));
}

// The entry after the first Sep of Text ("File1=a.mp3", "2,filename,a.mp3"); a line without it
// is an entry that could not be read.
void AddEntryAfter(TPlaylistEntries& R, std::wstring_view Text, wchar_t Sep) {
  // Only the first separator splits: "File1=a=b.mp3" yields "a=b.mp3".
  size_t At = Text.find(Sep);
  if (At == std::wstring_view::npos)
    ++R.Skipped;
  else
    AddEntry(R, Text.substr(At + 1));
}

// A null pointer is read as an empty string.
std::wstring FromUtf8(const char* S) { return UTF8ToString(S ? S : ""); }

// ---- XML ------------------------------------------------------------------------------------

// Parses Bytes; a document with an error keeps what was read before it (Damaged then says so).
bool LoadXml(std::string_view Bytes, pugi::xml_document& Doc, bool& Damaged) {
  // encoding_auto lets pugixml take the encoding from a BOM or the declaration. A document with an
  // error still counts as loaded when a root element was read, so readers use what came before the
  // error.
  pugi::xml_parse_result R = Doc.load_buffer(Bytes.data(), Bytes.size(), pugi::parse_default, pugi::encoding_auto);
  Damaged = !R;
  return bool(Doc.document_element());
}

// Elements nested deeper than this under an entry's node are no playlist a program wrote; their
// text is not gathered (a hostile file nests hundreds of thousands of them).
constexpr int kMaxTextDepth = 64;

// The text of a node and of everything under it, walked without recursion. False when elements
// nest deeper than kMaxTextDepth below N (Text is then incomplete).
bool NodeText(const pugi::xml_node& N, std::string& Text) {
  // Example: <location>a<b>c</b>d</location> gives "acd". The walk appends "a", descends into b
  // (Depth 1), appends "c", climbs back to b (Depth 0), steps to "d", then runs out of siblings.
  // Childless elements, comments and processing instructions add nothing.
  Text.clear();
  pugi::xml_node C = N.first_child();
  int Depth = 0;
  while (C) {
    if (C.type() == pugi::node_pcdata || C.type() == pugi::node_cdata) {
      Text += C.value();
    } else if (C.type() == pugi::node_element && C.first_child()) {
      // The check comes before descending, so up to kMaxTextDepth element levels below N's
      // children are entered.
      if (Depth == kMaxTextDepth) return false;
      ++Depth;
      C = C.first_child();
      continue;
    }
    // The next node in document order, climbing back no higher than N's children.
    while (!C.next_sibling() && Depth > 0) {
      C = C.parent();
      --Depth;
    }
    C = C.next_sibling();
  }
  return true;
}

// Children of Parent named Name, level by level (the XPath "/a/b/c" over a parsed document).
std::vector<pugi::xml_node> NodesAt(const pugi::xml_document& Doc, std::initializer_list<const char*> Path) {
  // The walk starts at the document node so that the first name is matched against the root
  // element. Each step gathers the matching children of every node of the previous level, in
  // document order.
  std::vector<pugi::xml_node> Level{Doc};
  for (const char* Name : Path) {
    std::vector<pugi::xml_node> Next;
    for (const pugi::xml_node& N : Level)
      for (pugi::xml_node C : N.children(Name)) Next.push_back(C);
    Level.swap(Next);
    if (Level.empty()) break;
  }
  return Level;
}

bool HasNode(const pugi::xml_document& Doc, const char* Root) {
  pugi::xml_node E = Doc.document_element();
  // The root name is compared exactly, case included.
  return E && std::string_view(E.name()) == Root;
}

// ---- URLs -----------------------------------------------------------------------------------

int HexValue(wchar_t C) {
  if (C >= L'0' && C <= L'9') return C - L'0';
  if (C >= L'a' && C <= L'f') return C - L'a' + 10;
  if (C >= L'A' && C <= L'F') return C - L'A' + 10;
  return -1;
}

// Percent escapes as UTF-8 bytes; a run of escapes that is not valid UTF-8 keeps each byte's own
// value (what the older Latin-1 escaping of some players means).
std::wstring DecodePercent(std::wstring_view S) {
  std::wstring Out;
  size_t i = 0;
  while (i < S.size()) {
    // An escape needs two hex digits after "%". A lone "%", a "%4" at the end or "%zz" is copied
    // as it stands.
    if (S[i] == L'%' && i + 2 < S.size() && HexValue(S[i + 1]) >= 0 && HexValue(S[i + 2]) >= 0) {
      std::string Bytes;
      // Consecutive escapes are gathered into one byte run, so a character spread over several
      // escapes decodes whole. "%C3%A9" gives é from UTF-8, and a lone "%E9" is not valid UTF-8,
      // so it gives U+00E9.
      while (i + 2 < S.size() && S[i] == L'%' && HexValue(S[i + 1]) >= 0 && HexValue(S[i + 2]) >= 0) {
        Bytes += char(HexValue(S[i + 1]) * 16 + HexValue(S[i + 2]));
        i += 3;
      }
      std::wstring W;
      if (TryUTF8ToString(Bytes, W)) {
        Out += W;
      } else {
        for (unsigned char B : Bytes) Out += wchar_t(B);
      }
    } else {
      Out += S[i++];
    }
  }
  return Out;
}

bool IsDriveLetter(wchar_t C) { return (C >= L'a' && C <= L'z') || (C >= L'A' && C <= L'Z'); }

}  // namespace

bool IsMMProtocolPath(std::wstring_view Path) {
  size_t Colon = Path.find(L':');
  if (Colon == std::wstring_view::npos) return false;
  std::wstring_view Proto = Path.substr(0, Colon);
  for (std::wstring_view P : kStreamProtocols)
    if (P == Proto) return true;
  return false;
}

std::vector<std::wstring> PlaylistTextLines(std::string_view Bytes, bool DefaultUTF8) {
  const TEncoding* Enc = nullptr;
  // Skip is the length of a BOM found at the start. Without one, the default decides: UTF-8 or
  // ANSI.
  size_t Skip = TEncoding::GetBufferEncoding(Bytes, Enc, DefaultUTF8 ? TEncoding::UTF8() : TEncoding::ANSI());
  std::wstring Text = Enc->GetString(Bytes.substr(Skip));
  std::vector<std::wstring> Lines;
  size_t Start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    // CR, LF and CRLF each end a line, and CRLF counts once: "a\r\n\r\nb" gives "a", "" and "b".
    if (Text[i] == L'\r' || Text[i] == L'\n') {
      Lines.emplace_back(Text, Start, i - Start);
      if (Text[i] == L'\r' && i + 1 < Text.size() && Text[i + 1] == L'\n') ++i;
      Start = i + 1;
    }
  }
  // A last line without a terminator is kept. Text ending in a newline adds no empty line.
  if (Start < Text.size()) Lines.emplace_back(Text, Start);
  return Lines;
}

TQZPlaylistType DetectPlaylistContent(std::string_view Bytes, std::wstring_view FileName) {
  // The text is decoded as ANSI when there is no BOM, which is enough because every marker is
  // ASCII. Comparisons are on lower case, and "<asx " needs the space. An XML document whose root
  // is neither "playlist" nor "plist" falls through to the extension.
  for (const std::wstring& Line : PlaylistTextLines(Bytes, false)) {
    std::wstring L = LowerCase(Trim(Line));
    if (L.empty()) continue;
    if (StartsStr(L"<asx ", L)) return ptASX;
    if (StartsStr(L"#extm3u", L)) return ptM3U;
    if (StartsStr(L"mpcplaylist", L)) return ptMPCPL;
    if (StartsStr(L"[playlist]", L)) return ptPLS;
    if (StartsStr(L"<?wpl", L) || StartsStr(L"<?zpl", L)) return ptWPL;
    if (StartsStr(L"<?xml", L)) {
      pugi::xml_document Doc;
      bool Damaged = false;
      if (LoadXml(Bytes, Doc, Damaged)) {
        if (HasNode(Doc, "playlist")) return ptXSPF;
        if (HasNode(Doc, "plist")) return ptiTunesXML;
      }
    }
    break;  // only the first non-empty line tells
  }
  // Example: a file named "x.M3U8" whose first line matches no marker gives ".m3u8" and ptM3U.
  std::wstring Ext = LowerCase(ExtractFileExt(FileName));
  if (Ext == L".asx" || Ext == L".wax") return ptASX;
  if (Ext == L".bsl" || Ext == L".m3u" || Ext == L".m3u8") return ptM3U;
  if (Ext == L".mpcpl") return ptMPCPL;
  if (Ext == L".pls") return ptPLS;
  if (Ext == L".wpl" || Ext == L".zpl") return ptWPL;
  if (Ext == L".xspf") return ptXSPF;
  if (Ext == L".lap") return ptLAP;
  return ptUnk;
}

TPlaylistEntries ReadM3U(std::string_view Bytes, bool IsM3U8) {
  TPlaylistEntries R;
  R.Accepted = true;
  // IsM3U8 makes UTF-8 the default when there is no BOM. Otherwise ANSI is assumed.
  for (const std::wstring& Line : PlaylistTextLines(Bytes, IsM3U8)) {
    std::wstring T = Trim(Line);
    if (T.empty()) continue;
    // The first seven characters are upper-cased, so "#extinf:215,x" is also recognised and
    // dropped.
    std::wstring Head = UpperCase(T.substr(0, 7));
    if (Head == L"#EXTINF" || Head == L"#EXTM3U") continue;
    AddEntry(R, T);
  }
  return R;
}

TPlaylistEntries ReadPLS(std::string_view Bytes) {
  TPlaylistEntries R;
  R.Accepted = true;
  for (const std::wstring& Line : PlaylistTextLines(Bytes, false)) {
    std::wstring T = Trim(Line);
    // The "file" prefix matches in any case ("File1=", "FILE12="). Keys such as Title1 or
    // NumberOfEntries are ignored. A "file" line without "=" counts as Skipped.
    if (LowerCase(T.substr(0, 4)) == L"file") AddEntryAfter(R, T, L'=');
  }
  return R;
}

TPlaylistEntries ReadMPCPL(std::string_view Bytes) {
  TPlaylistEntries R;
  R.Accepted = true;
  std::vector<std::wstring> Lines = PlaylistTextLines(Bytes, false);
  // The header must match exactly after trimming. Otherwise nothing is read, but Accepted stays
  // true.
  if (Lines.empty() || Trim(Lines[0]) != L"MPCPLAYLIST") return R;
  for (size_t i = 1; i < Lines.size(); ++i) {
    // "2,filename,a.mp3" leaves "filename,a.mp3" after the first comma, and the entry is "a.mp3"
    // after the next one. Lines such as "2,type,0" are ignored.
    size_t C1 = Lines[i].find(L',');
    if (C1 == std::wstring::npos) continue;
    std::wstring Rest = Trim(std::wstring_view(Lines[i]).substr(C1 + 1));
    if (StartsStr(L"filename", LowerCase(Rest))) AddEntryAfter(R, Rest, L',');
  }
  return R;
}

TPlaylistEntries ReadLAP(std::string_view Bytes) {
  TPlaylistEntries R;
  R.Accepted = true;
  for (const std::wstring& Line : PlaylistTextLines(Bytes, false)) {
    std::wstring T = Trim(Line);
    // Lines starting with ">" are not entries.
    if (T.empty() || T[0] == L'>') continue;
    AddEntry(R, T);
  }
  return R;
}

TPlaylistEntries ReadASX(std::string_view Bytes) {
  TPlaylistEntries R;
  R.Accepted = true;
  bool InDoc = false, InEntry = false;
  for (const std::wstring& Line : PlaylistTextLines(Bytes, false)) {
    // Splitting on ">" puts each tag in a piece of its own, even when several share a line. Pieces
    // before the one holding "<asx" are ignored, and that piece itself is consumed.
    for (const std::wstring& Piece : SplitString(Trim(Line), L">")) {
      std::wstring Frag = Trim(Piece);
      std::wstring Low = LowerCase(Frag);
      if (!InDoc) {
        InDoc = Low.find(L"<asx") != std::wstring::npos;
        continue;
      }
      // A closing tag ends reading at once and leaves Damaged unset.
      if (Low.find(L"</asx") != std::wstring::npos) return R;
      if (Low.find(L"<entry") != std::wstring::npos) {
        InEntry = true;
      } else if (Low.find(L"</entry") != std::wstring::npos) {
        InEntry = false;
      } else if (InEntry && Low.find(L"<ref") != std::wstring::npos) {
        // <ref href = "address"/ : blanks, "=", blanks, a double quote, the address, a quote.
        size_t H = Low.find(L"href");
        // Without "href", i starts at the end and the entry counts as Skipped. "href" is searched
        // for in the lower-cased copy, but the address is cut from Frag, so its case is kept.
        size_t i = H == std::wstring::npos ? Frag.size() : H + 4;
        while (i < Frag.size() && Frag[i] <= L' ') ++i;
        bool Ok = i < Frag.size() && Frag[i] == L'=';
        if (Ok) {
          ++i;
          while (i < Frag.size() && Frag[i] <= L' ') ++i;
          Ok = i < Frag.size() && Frag[i] == L'"';
        }
        size_t End = Ok ? Frag.find(L'"', i + 1) : std::wstring::npos;
        if (End == std::wstring::npos) {
          ++R.Skipped;
          continue;
        }
        AddEntry(R, std::wstring_view(Frag).substr(i + 1, End - i - 1));
      }
    }
  }
  if (InDoc) R.Damaged = true;  // the document never closed
  return R;
}

TPlaylistEntries ReadWPL(std::string_view Bytes) {
  TPlaylistEntries R;
  pugi::xml_document Doc;
  // LoadXml sets Damaged even when reading stops here. Accepted stays false unless
  // smil/body/seq/media nodes exist.
  if (!LoadXml(Bytes, Doc, R.Damaged) || !HasNode(Doc, "smil")) return R;
  std::vector<pugi::xml_node> Media = NodesAt(Doc, {"smil", "body", "seq", "media"});
  R.Accepted = !Media.empty();
  // A media node without src gives an empty value, which AddEntry counts as Skipped.
  for (const pugi::xml_node& M : Media) AddEntry(R, FromUtf8(M.attribute("src").value()));
  return R;
}

TPlaylistEntries ReadXSPF(std::string_view Bytes) {
  TPlaylistEntries R;
  pugi::xml_document Doc;
  if (!LoadXml(Bytes, Doc, R.Damaged) || !HasNode(Doc, "playlist")) return R;
  std::vector<pugi::xml_node> Locations = NodesAt(Doc, {"playlist", "trackList", "track", "location"});
  R.Accepted = !Locations.empty();
  std::string Text;
  for (const pugi::xml_node& L : Locations) {
    // A location nested too deep counts as Skipped instead of giving partial text.
    if (NodeText(L, Text))
      AddEntry(R, UTF8ToString(Text));
    else
      ++R.Skipped;
  }
  return R;
}

TPlaylistEntries ReadiTunesXML(std::string_view Bytes) {
  TPlaylistEntries R;
  pugi::xml_document Doc;
  if (!LoadXml(Bytes, Doc, R.Damaged) || !HasNode(Doc, "plist")) return R;
  // A track is a dict of key/value pairs; its address is the <string> right after
  // <key>Location</key>.
  std::string Text;
  // Each dict at the third level under plist is taken as one track.
  for (const pugi::xml_node& Track : NodesAt(Doc, {"plist", "dict", "dict", "dict"})) {
    for (pugi::xml_node K = Track.child("key"); K; K = K.next_sibling("key")) {
      // The first key whose text is exactly "Location" decides, and the break after it gives at
      // most one entry per track. Non-element nodes between the key and its value are passed over.
      if (!NodeText(K, Text) || Text != "Location") continue;
      pugi::xml_node V = K.next_sibling();
      while (V && V.type() != pugi::node_element) V = V.next_sibling();
      if (V && std::string_view(V.name()) == "string" && NodeText(V, Text))
        AddEntry(R, UTF8ToString(Text));
      else
        ++R.Skipped;
      break;
    }
  }
  // Accepted only when at least one entry was read, unlike the WPL and XSPF readers, which accept
  // on the nodes alone.
  R.Accepted = !R.Entries.empty();
  return R;
}

TPlaylistEntries ReadPlaylist(TQZPlaylistType Type, std::string_view Bytes, std::wstring_view FileName) {
  switch (Type) {
    // An M3U is read as M3U8 by its extension, in any case.
    case ptM3U: return ReadM3U(Bytes, SameText(ExtractFileExt(FileName), L".m3u8"));
    case ptASX: return ReadASX(Bytes);
    case ptPLS: return ReadPLS(Bytes);
    case ptXSPF: return ReadXSPF(Bytes);
    case ptWPL: return ReadWPL(Bytes);
    case ptMPCPL: return ReadMPCPL(Bytes);
    case ptLAP: return ReadLAP(Bytes);
    case ptiTunesXML: return ReadiTunesXML(Bytes);
    case ptUnk: break;
  }
  // ptUnk gives an empty default result.
  return {};
}

bool FileUrlToPath(std::wstring_view Url, std::wstring& Path) {
  if (!StartsText(L"file:", Url)) return false;
  std::wstring_view S = Url.substr(5);
  std::wstring Host;
  if (StartsStr(L"//", S)) {
    S.remove_prefix(2);
    size_t Slash = S.find(L'/');
    Host = std::wstring(S.substr(0, Slash));
    // A host with no path after it leaves S empty.
    S = Slash == std::wstring_view::npos ? std::wstring_view() : S.substr(Slash);
    if (SameText(Host, L"localhost")) Host.clear();
  }
  std::wstring Rest = DecodePercent(S);
  for (wchar_t& C : Rest)
    if (C == L'/') C = L'\\';
  if (!Host.empty()) {
    std::wstring Unc = L"\\\\" + DecodePercent(Host) + Rest;
    if (!UsableName(Unc)) return false;
    Path = std::move(Unc);
    return true;
  }
  // "\C:\dir" or "\C|\dir" -> "C:\dir"
  if (Rest.size() >= 3 && Rest[0] == L'\\' && IsDriveLetter(Rest[1]) && (Rest[2] == L':' || Rest[2] == L'|')) {
    Rest.erase(0, 1);
    // "|" is accepted in place of the drive colon and is written back as ":".
    Rest[1] = L':';
  }
  // Escapes that decode to control characters name no file.
  if (Rest.empty() || !UsableName(Rest)) return false;
  Path = std::move(Rest);
  return true;
}

std::wstring PathToFileUrl(std::wstring_view Path) {
  // Only a drive path with a separator or a UNC path becomes a URL. Relative paths and addresses
  // are returned unchanged.
  bool Drive = Path.size() >= 3 && IsDriveLetter(Path[0]) && Path[1] == L':' && (Path[2] == L'\\' || Path[2] == L'/');
  bool Unc = Path.size() > 2 && Path[0] == L'\\' && Path[1] == L'\\';
  if (!Drive && !Unc) return std::wstring(Path);
  static constexpr std::string_view Keep = "-._~!$&'()*+,;=@/:";
  std::string Utf8 = UTF8Encode(Unc ? Path.substr(2) : Path);
  std::wstring Url = Unc ? L"file://" : L"file:///";
  for (unsigned char C : Utf8) {
    // The backslash is turned into "/" before the test, so it is kept, not escaped.
    if (C == '\\') C = '/';
    if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
        Keep.find(char(C)) != std::string_view::npos) {
      Url += wchar_t(C);
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      Url += L'%';
      Url += wchar_t(Hex[C >> 4]);
      Url += wchar_t(Hex[C & 15]);
    }
  }
  return Url;
}

std::wstring MakeAbsolutePath(std::wstring_view PlaylistFolder, std::wstring_view Entry) {
  std::wstring S = Trim(Entry);
  if (StartsText(L"file://", S)) {
    std::wstring P;
    // The XML escape of "&" is undone first, so an entry that still carries it names the file. A
    // URL that does not convert is left as it was.
    if (FileUrlToPath(ReplaceStr(S, L"&amp;", L"&"), P)) S = std::move(P);
  }
  // Stream addresses are returned untouched, never joined to the folder.
  if (S.empty() || IsMMProtocolPath(S)) return S;
  // Windows takes "/" for "\\" here too: "/music/a.mp3" is from the root, "//srv/share" a server.
  auto Separator = [](wchar_t C) { return C == L'\\' || C == L'/'; };
  if (Separator(S[0])) {
    if (S.size() > 1 && Separator(S[1])) return S;  // network path
    // From the root of the playlist's drive, or of its server share.
    return ExcludeTrailingPathDelimiter(ExtractFileDrive(PlaylistFolder)) + S;
  }
  // "C:\..." and "C:/..." are absolute; everything else is relative to the playlist.
  if (S.size() >= 3 && S[1] == L':' && (S[2] == L'\\' || S[2] == L'/')) return S;
  // Example: "D:\Lists" and "sub\a.mp3" give "D:\Lists\sub\a.mp3".
  return IncludeTrailingPathDelimiter(PlaylistFolder) + S;
}

std::wstring WithForcedExtension(std::wstring_view Path, std::wstring_view Ext) {
  std::wstring S(Path);
  // EndsText ignores case, so "list.M3U" with ".m3u" is left as it is.
  if (!EndsText(Ext, S)) S += Ext;
  return S;
}

std::string BuildM3U(const std::vector<TPlaylistWriteItem>& Items, bool AsUTF8, bool WithBOM, bool AsExtended) {
  std::wstring Text;
  if (AsExtended) Text += L"#EXTM3U\r\n";
  for (const TPlaylistWriteItem& It : Items) {
    // The title is "Artist - Title" when the trimmed artist is not blank, " - Title" when only a
    // title exists, and otherwise the file name. The artist is written untrimmed.
    if (AsExtended && It.HasTags) {
      std::wstring Title;
      if (!Trim(It.Artist).empty())
        Title = It.Artist + L" - " + It.Title;
      else if (!It.Title.empty())
        Title = L" - " + It.Title;
      else
        Title = It.Filename;
      Text += L"#EXTINF:" + std::to_wstring(It.DurationSec) + L"," + Title + L"\r\n";
    }
    Text += It.FilePath + L"\r\n";
  }
  // The ANSI form carries no BOM.
  if (!AsUTF8) return StringToAnsi(Text);
  return (WithBOM ? TEncoding::UTF8()->GetPreamble() : std::string()) + UTF8Encode(Text);
}

std::string BuildXSPF(std::wstring_view Title, const std::vector<TPlaylistWriteItem>& Items) {
  pugi::xml_document Doc;
  pugi::xml_node Decl = Doc.append_child(pugi::node_declaration);
  Decl.append_attribute("version") = "1.0";
  Decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node Root = Doc.append_child("playlist");
  Root.append_attribute("xmlns") = "http://xspf.org/ns/0/";
  Root.append_attribute("version") = "1";
  auto AddText = [](pugi::xml_node Parent, const char* Name, std::wstring_view Value) {
    // Values are stored as UTF-8 because the document is saved with encoding_utf8.
    Parent.append_child(Name).append_child(pugi::node_pcdata).set_value(UTF8Encode(Value).c_str());
  };
  AddText(Root, "title", Title);
  pugi::xml_node List = Root.append_child("trackList");
  for (const TPlaylistWriteItem& It : Items) {
    pugi::xml_node Track = List.append_child("track");
    // Relative paths pass through PathToFileUrl unchanged.
    AddText(Track, "location", PathToFileUrl(Trim(It.FilePath)));
    AddText(Track, "title", It.HasTags && !It.Title.empty() ? It.Title : It.Filename);
    if (It.HasTags && !It.Artist.empty()) AddText(Track, "creator", It.Artist);
    if (It.HasTags && !It.Album.empty()) AddText(Track, "album", It.Album);
    // Milliseconds; only a known length is worth writing.
    if (It.HasTags && It.DurationSec > 0) AddText(Track, "duration", std::to_wstring(int64(It.DurationSec) * 1000));
  }
  // The writer gathers pugixml's output into a string instead of a file.
  struct Writer : pugi::xml_writer {
    std::string Out;
    void write(const void* Data, size_t Size) override { Out.append(static_cast<const char*>(Data), Size); }
  } W;
  Doc.save(W, "  ", pugi::format_indent, pugi::encoding_utf8);
  return W.Out;
}

std::string BuildSimpleList(const std::vector<std::wstring>& Names, const TEncoding* Encoding) {
  std::wstring Text;
  for (const std::wstring& N : Names) Text += N + L"\r\n";
  // UTF-8 output gets no BOM. Any other encoding starts with its own preamble.
  std::string Out = Encoding == TEncoding::UTF8() ? std::string() : Encoding->GetPreamble();
  return Out + Encoding->GetBytes(Text);
}
