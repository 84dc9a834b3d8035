#include "viewer/metadata/StaticMapRequester.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Classes.h"

namespace {

const wchar_t* const kProductSite = L"https://quazelbrook.example";

// A tile is a few tens of kilobytes, a static map a few hundred: a cached file above this is no
// tile (a file put there by mistake, or damaged), and is not read.
constexpr long long kMaxCachedTileBytes = 4ll << 20;

bool ReadTileFile(const std::wstring& Path, std::string& Out) {
  try {
    TFileStream F(Path, fmOpenRead | fmShareDenyNone);
    const int64 Size = F.GetSize();
    if (Size <= 0 || Size > kMaxCachedTileBytes) return false;
    Out.resize(static_cast<size_t>(Size));
    F.ReadBuffer(Out.data(), Size);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The age of a file in seconds, or -1 when it is not there.
long long FileAgeSeconds(const std::wstring& Path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &d)) return -1;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  auto U = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (U(now) - U(d.ftLastWriteTime)) / 10000000;
}

void CreateFolders(const std::wstring& Path) {
  for (size_t p = Path.find(L'\\', 3); p != std::wstring::npos; p = Path.find(L'\\', p + 1))
    CreateDirectoryW(Path.substr(0, p).c_str(), nullptr);
}

}  // namespace

std::wstring GetMapTilesCacheFolder() {
  InitSettingsPaths();
  std::wstring U = UserDataFolder;
  if (!U.empty() && U.back() != L'\\') U += L'\\';
  return U + L"MapTilesCache\\";
}

TMapFetchResult FetchMapImage(const TMapFetch& F, std::string& Image) {
  std::wstring TilePath;
  const bool Cache = F.Mercator && !F.CacheFolder.empty();  // no user data folder: nothing cached
  if (Cache) {
    TilePath = F.CacheFolder + TileCacheRelativePath(F.Provider, F.MercatorColumn, F.MercatorRow, F.MercatorZoom);
    long long Age = FileAgeSeconds(TilePath);
    if (Age >= 0) {
      if (TileCacheFresh(Age) && ReadTileFile(TilePath, Image) && IsMapImage(Image)) return mfFromCache;
      DeleteFileW(TilePath.c_str());  // too old (or not a picture): fetched again
    }
  }
  THttpRequest R;
  R.Url = F.MapURL;
  R.Headers = {{L"User-Agent", L"Quazelbrook/" + F.QZVersion + L" (+" + kProductSite + L")"},
               {L"Referer", kProductSite}};
  R.MaxResponseBytes = 8u << 20;  // a map picture is small; a larger answer is no map
  R.TimeoutMs = F.TimeoutMs;
  THttpResponse A = HttpRequest(R);
  if (!A.Ok() || !IsMapImage(A.Body)) return mfNone;
  Image = std::move(A.Body);
  if (Cache) {
    CreateFolders(TilePath);
    std::ofstream o(TilePath.c_str(), std::ios::binary | std::ios::trunc);
    o.write(Image.data(), static_cast<std::streamsize>(Image.size()));  // a failure to cache is no failure to show
  }
  return mfDownloaded;
}

void StartStaticMapRequester(const TMapFetch& F, std::function<void(const std::string& Image)> OnShow) {
  // Queued with no thread, so that the thread's end (it frees itself) cannot drop the picture.
  TThread* T = TThread::CreateAnonymousThread([F, OnShow = std::move(OnShow)] {
    auto Image = std::make_shared<std::string>();
    if (FetchMapImage(F, *Image) == mfNone) Image->clear();
    TThread::Queue(nullptr, [Image, OnShow] { OnShow(*Image); });
  });
  T->Start();
}

std::wstring AzureAttributionFromJson(const std::string& Json) {
  std::wstring Result = L"\u00A9 Microsoft";
  bool First = true;
  try {
    auto J = nlohmann::json::parse(Json, nullptr, false);
    if (!J.is_object() || !J.contains("copyrights") || !J["copyrights"].is_array()) return Result;
    for (const auto& C : J["copyrights"]) {
      if (!C.is_string()) continue;
      std::string S = C.get<std::string>();
      // The text of the first element: between the first ">" and the first "</".
      size_t Gt = S.find('>'), End = S.find("</");
      if (Gt == std::string::npos || End == std::string::npos || End < Gt) continue;
      std::wstring T = UTF8ToString(S.substr(Gt + 1, End - Gt - 1));
      for (size_t p = 0; (p = T.find(L"&copy;", p)) != std::wstring::npos;) T.replace(p, 6, L"\u00A9");
      Result = First ? T : Result + L", " + T;
      First = false;
    }
  } catch (...) {
    // Whatever was read stands; a damaged answer changes nothing more.
  }
  return Result;
}

std::wstring GetAzureAttribution(int Column, int Row) {
  const TMapProvider& P = MapProviders(3);
  std::wstring Base = P.URLTemplate.substr(0, P.URLTemplate.find(L"/map/tile"));
  wchar_t Query[512];
  swprintf(Query, 512, L"?api-version=2024-04-01&tilesetId=%ls&zoom=%d&bounds=%ls&subscription-key=%ls",
           L"microsoft.base", P.Zoom, TileBoundsText(P.Zoom, Column, Row).c_str(), MapAPIKeys[3].c_str());
  THttpRequest R;
  R.Url = Base + L"/map/attribution" + Query;
  R.MaxResponseBytes = 1u << 20;
  R.TimeoutMs = 5000;  // on the window's thread
  THttpResponse A = HttpRequest(R);
  if (!A.Ok()) return AzureAttributionFromJson("");
  return AzureAttributionFromJson(A.Body);
}
