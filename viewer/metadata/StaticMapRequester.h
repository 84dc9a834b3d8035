#pragma once
// One map image for one file: from the tile cache when a fresh tile is there, else downloaded
// (and, for a tiled provider, cached). Only a 200 answer whose body is a PNG or JPEG is cached or
// shown: an error page or rate-limit notice must not be served from the cache for a month.
#include <windows.h>

#include <functional>
#include <string>

#include "viewer/metadata/MapProviders.h"

// The user data folder + "MapTilesCache\".
std::wstring GetMapTilesCacheFolder();

struct TMapFetch {
  std::wstring MapURL;
  std::wstring CacheFolder;  // with a trailing backslash; tiles only
  bool Mercator = false;     // tiled provider: cached
  int Provider = 0, MercatorZoom = 0, MercatorColumn = 0, MercatorRow = 0;
  std::wstring QZVersion;
  unsigned TimeoutMs = 30000;
};

enum TMapFetchResult { mfNone, mfFromCache, mfDownloaded };

// Blocking: run it on a thread. Image receives the picture's bytes.
TMapFetchResult FetchMapImage(const TMapFetch& F, std::string& Image);

// TStaticMapRequester: FetchMapImage on a thread of its own; OnShow runs on the main thread with
// the picture, or with nothing when none came (an error, not a picture, too late).
void StartStaticMapRequester(const TMapFetch& F, std::function<void(const std::string& Image)> OnShow);

// The attribution of an Azure Maps tile (provider 3) from its attribution service: the texts of
// the answer's "copyrights" joined with ", " ("&copy;" shown as "©"); "© Microsoft" when the
// request fails or gives nothing. Blocking (a short time-out).
std::wstring GetAzureAttribution(int Column, int Row);
// The same from an answer's JSON text.
std::wstring AzureAttributionFromJson(const std::string& Json);
