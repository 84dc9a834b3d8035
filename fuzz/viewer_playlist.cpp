// One playlist format (QZ_PLAYLIST_FORMAT, set per harness) over any bytes: detection and the
// reader never crash, every entry they give is usable and made absolute against a drive folder
// and a network folder; the entries written as M3U8 read back the same, and as XSPF read back
// as many.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/rtl/SysUtils.h"
#include "viewer/playlist/PlaylistFormats.h"

namespace {
struct TFormatCase {
  TQZPlaylistType Type;
  const wchar_t* FileName;
};
constexpr TFormatCase kFormats[] = {{ptUnk, L""},          {ptM3U, L"a.m3u8"},  {ptASX, L"a.asx"},
                                    {ptPLS, L"a.pls"},     {ptXSPF, L"a.xspf"}, {ptWPL, L"a.wpl"},
                                    {ptMPCPL, L"a.mpcpl"}, {ptLAP, L"a.lap"},   {ptiTunesXML, L"a.xml"}};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TFormatCase& F = kFormats[QZ_PLAYLIST_FORMAT];
  std::string_view Bytes(reinterpret_cast<const char*>(data), size);
  (void)DetectPlaylistContent(Bytes, F.FileName);
  TPlaylistEntries R = ReadPlaylist(F.Type, Bytes, F.FileName);
  if (R.Skipped < 0) std::abort();

  std::vector<TPlaylistWriteItem> Items;
  for (const std::wstring& E : R.Entries) {
    if (E.empty() || Trim(E) != E) std::abort();
    (void)MakeAbsolutePath(L"\\\\server\\share\\lists", E);
    TPlaylistWriteItem It;
    It.FilePath = MakeAbsolutePath(L"C:\\lists", E);
    It.Filename = ExtractFileName(It.FilePath);
    // M3U has no way to write an entry that looks like one of its own directives.
    std::wstring Head = UpperCase(It.FilePath.substr(0, 7));
    if (Head != L"#EXTINF" && Head != L"#EXTM3U" && !It.FilePath.empty()) Items.push_back(It);
  }

  TPlaylistEntries M3U = ReadM3U(BuildM3U(Items, true, true, true), true);
  if (M3U.Entries.size() != Items.size()) {
    std::fprintf(stderr, "M3U round trip: %zu entries of %zu\n", M3U.Entries.size(), Items.size());
    std::abort();
  }
  for (size_t i = 0; i < Items.size(); ++i)
    if (M3U.Entries[i] != Trim(Items[i].FilePath)) {
      std::fprintf(stderr, "M3U round trip: %s != %s\n", UTF8Encode(M3U.Entries[i]).c_str(),
                   UTF8Encode(Items[i].FilePath).c_str());
      std::abort();
    }

  if (!Items.empty()) {
    TPlaylistEntries X = ReadXSPF(BuildXSPF(L"t", Items));
    if (!X.Accepted || X.Damaged || X.Entries.size() + size_t(X.Skipped) != Items.size()) std::abort();
  }
  return 0;
}
