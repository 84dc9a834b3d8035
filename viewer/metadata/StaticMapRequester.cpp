#include "viewer/metadata/StaticMapRequester.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/QuazelbrookSetting.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/Classes.h"

namespace {

const wchar_t* const kProductSite = L"https://quazelbrook.example";

bool ReadFileBytes(const std::wstring& Path, std::string& Out) {
  std::ifstream f(Path.c_str(), std::ios::binary);
  if (!f) return false;
  std::stringstream s;
  s << f.rdbuf();
  Out = s.str();
  return true;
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
  if (F.Mercator) {
    TilePath = F.CacheFolder + TileCacheRelativePath(F.Provider, F.MercatorColumn, F.MercatorRow, F.MercatorZoom);
    long long Age = FileAgeSeconds(TilePath);
    if (Age >= 0) {
      if (TileCacheFresh(Age) && ReadFileBytes(TilePath, Image) && IsMapImage(Image)) return mfFromCache;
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
  if (F.Mercator) {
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
    if (FetchMapImage(F, *Image) != mfNone) TThread::Queue(nullptr, [Image, OnShow] { OnShow(*Image); });
  });
  T->Start();
}
