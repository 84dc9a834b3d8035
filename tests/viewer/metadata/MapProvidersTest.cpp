// Maps of GPS positions: the tile arithmetic, the providers' addresses, the settings' clamps, the
// crop, and the tile requester against the loopback HTTPS peer (what is cached, what is not).
#include "viewer/metadata/ExifTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>
#include <sstream>

#include "common/HttpsPeer.h"
#include "common/TempDir.h"
#include "platform/rtl/IniFiles.h"
#include "viewer/metadata/MapProviders.h"
#include "viewer/metadata/MetadataMap.h"
#include "viewer/metadata/StaticMapRequester.h"
#include "common/MemoryGrowth.h"

namespace {

// Tile of a position at zoom 17: column = (2.2945 + 180) / 360 × 2^17 ≈ 66371.40, so the whole
// part is the column and the fraction is where the point lies in it. The same holds for the
// Mercator row.
TEST(MapTiles, PositionToTileAndPositionsNoMapCanShow) {
  auto T = LatLonToTile(L"48.8584", L"2.2945", 17);
  ASSERT_TRUE(T);
  EXPECT_EQ(T->Column, 66371);
  EXPECT_EQ(T->Row, 45091);
  EXPECT_NEAR(T->X, 66371.40, 0.01);
  EXPECT_NEAR(T->Y, 45091.49, 0.01);
  // Positions with no tile are rejected: latitudes past the Mercator limit (85.051129), longitudes
  // beyond 180, and text that is not a plain number, including an empty string, nan, an
  // overflowing exponent and a trailing hemisphere letter.
  for (auto [Lat, Lon] : {std::pair{L"86", L"0"},
                          {L"-90", L"0"},
                          {L"0", L"180.5"},
                          {L"abc", L"1"},
                          {L"", L"1"},
                          {L"nan", L"0"},
                          {L"1e999", L"0"},
                          {L"48.8584 N", L"2"}})
    EXPECT_FALSE(LatLonToTile(Lat, Lon, 13)) << Lat << L"," << Lon;
  // The east edge belongs to the last column, not to one past it.
  EXPECT_EQ(LatLonToTile(L"0", L"180", 13)->Column, 8191);
}

// The six decimals are cut, not rounded: 48,85841299 gives 48.858412, not 48.858413.
TEST(MapTiles, NormalizeCutsSixDecimalsAfterAPoint) {
  EXPECT_EQ(NormalizeCoordinate(L"48,85841299"), L"48.858412");
  EXPECT_EQ(NormalizeCoordinate(L"2.2945"), L"2.2945");
  EXPECT_EQ(NormalizeCoordinate(L"-0,5"), L"-0.5");
}

TEST(MapTiles, BoundsCacheAgeAndCrop) {
  // The arguments are zoom, column and row. Zoom 0 is the whole Mercator world; zoom 1, column 1,
  // row 0 is its north-east quarter.
  EXPECT_EQ(TileBoundsText(0, 0, 0), L"-85.051129,-180.000000,85.051129,180.000000");
  EXPECT_EQ(TileBoundsText(1, 1, 0), L"0.000000,0.000000,85.051129,180.000000");
  // The cache path is provider, column, row, then zoom as the file name.
  EXPECT_EQ(TileCacheRelativePath(0, 2, 3, 13), L"0\\2\\3\\13.png");
  // A cached tile is fresh up to one second short of 31 days and stale at 31 days exactly.
  EXPECT_TRUE(TileCacheFresh(30LL * 86400 + 86399));
  EXPECT_FALSE(TileCacheFresh(31LL * 86400));
  // A 100×80 view is centred on the point and pushed back inside the 256×256 image. At (128,128)
  // the left edge is 128 − 50 = 78 and the top is 128 − 40 = 88. At (255,250) the right edge stops
  // at 256, so the left edge is 156 and the top is 176.
  struct {
    int X, Y;
    TMapRect R;
  } Crops[] = {{0, 0, {0, 0, 100, 80}}, {128, 128, {78, 88, 178, 168}}, {255, 250, {156, 176, 256, 256}}};
  for (auto& c : Crops) {
    TMapRect R = CenteredCropRect(256, 256, 100, 80, c.X, c.Y);
    EXPECT_EQ(std::tie(R.Left, R.Top, R.Right, R.Bottom), std::tie(c.R.Left, c.R.Top, c.R.Right, c.R.Bottom)) << c.X;
  }
  // A view larger than the image is cut to the whole image rather than centred outside it.
  TMapRect W = CenteredCropRect(256, 256, 300, 300, 10, 10);  // a view larger than the image
  EXPECT_TRUE(W.Left == 0 && W.Top == 0 && W.Right == 256 && W.Bottom == 256);
  int X, Y;
  TMapTile T{66371.40, 45091.49, 66371, 45091};
  // On a tile the marker sits at the fractional part of the position: 0.40 × 256 = 102 across. A
  // static map has its point at the image centre, so 300×200 gives (150,100).
  MapMarkerPoint(true, T, 256, 256, X, Y);
  EXPECT_EQ(X, 40 * 256 / 100);
  EXPECT_EQ(Y, 49 * 256 / 100);
  MapMarkerPoint(false, T, 300, 200, X, Y);
  EXPECT_EQ(X, 150);
  EXPECT_EQ(Y, 100);
}

TEST(MapProviders, AddressesLightAndDark) {
  TMapTile T{2.5, 3.5, 2, 3};
  TMapRequest Osm = BuildMapRequest(0, true, L"48.8584", L"2.2945", T, 300, 200, L"");
  // Provider 0's address is its template up to the /QZ placeholder, followed by
  // zoom/column/row.png.
  EXPECT_EQ(Osm.Url, MapProviders(0).URLTemplate.substr(0, MapProviders(0).URLTemplate.find(L"/QZ")) + L"/13/2/3.png");
  EXPECT_NE(Osm.Link.find(L"mlat=48.8584&mlon=2.2945"), std::wstring::npos);
  // Provider 2 with dark set asks for the night style and carries the key.
  std::wstring Here = BuildMapRequest(2, true, L"1", L"2", T, 300, 200, L"KEY").Url;
  EXPECT_NE(Here.find(L"/v3/base/mc/13/2/3/png?size=256&style=explore.night&apiKey=KEY"), std::wstring::npos);
  EXPECT_NE(BuildMapRequest(3, true, L"1", L"2", T, 300, 200, L"K").Url.find(L"tilesetId=microsoft.base.darkgrey"),
            std::wstring::npos);
  // Provider 4 is a static map: the dark style arrives as style parameters, then the centre, zoom,
  // size and key.
  std::wstring Google = BuildMapRequest(4, true, L"48.8584", L"2.2945", T, 300, 200, L"G").Url;
  EXPECT_NE(Google.find(L"/maps/api/staticmap?style=element:geometry|color:0x242f3e&style=element:labels.text.stroke"),
            std::wstring::npos);
  EXPECT_NE(Google.find(L"style=feature:water|element:labels.text.stroke|color:0x17263c&center=48.8584,2.2945"
                        L"&zoom=13&scale=1&size=300x200&maptype=roadmap&key=G"),
            std::wstring::npos);
  // Provider 1 puts longitude before latitude and separates the size with a comma.
  std::wstring Yandex = BuildMapRequest(1, false, L"48.8584", L"2.2945", T, 300, 200, L"").Url;
  EXPECT_NE(Yandex.find(L"ll=2.2945,48.8584&size=300,200&z=13&l=map"), std::wstring::npos);
}

TEST(MapProviders, SettingsClampAndRoundTrip) {
  qztest::TempDir Dir;
  {
    std::ofstream f((Dir / L"s.ini").c_str());
    f << "[Maps]\nStaticMapsService=7\nStaticMapsZoom=20\nGoogleMaps=abc\n";
  }
  TMemIniFile Ini(Dir / L"s.ini");
  // Out-of-range values fall back: service 7 becomes 0 and zoom 20 becomes 12.
  ReloadMapSettings(&Ini);
  EXPECT_EQ(StaticMapsService, 0);
  EXPECT_EQ(StaticMapsZoom, 12);
  EXPECT_EQ(MapAPIKeys[4], L"abc");
  StaticMapsService = 4;
  SaveMapSettings(&Ini);
  TMemIniFile Again(Dir / L"s.ini");
  EXPECT_EQ(Again.ReadInteger(L"Maps", L"StaticMapsService", -1), 4);
  EXPECT_EQ(Again.ReadString(L"Maps", L"HEREMaps", L"missing"), L"");  // all five keys are written
  EXPECT_EQ(Again.ReadString(L"Maps", L"GoogleMaps", L""), L"abc");
  // The service is a global, so it is put back for the tests that follow.
  StaticMapsService = 0;
}

class MapRequester : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Peer.Running());
    // The endpoint is set first, so the address built next points at the loopback peer.
    SetMapProviderEndpoint(0, Peer.Url(L""));
    F.MapURL = BuildMapRequest(0, false, L"1", L"2", TMapTile{2.5, 3.5, 2, 3}, 256, 256, L"").Url;
    F.CacheFolder = Cache.Path() + L"MapTilesCache\\";
    F.Mercator = true;
    F.MercatorZoom = 13, F.MercatorColumn = 2, F.MercatorRow = 3;
    F.QZVersion = L"1.0";
  }
  // The endpoint is reset here, so no later test reaches the peer.
  void TearDown() override { SetMapProviderEndpoint(0, L""); }
  std::wstring TileFile() const { return F.CacheFolder + L"0\\2\\3\\13.png"; }
  bool Cached() const { return GetFileAttributesW(TileFile().c_str()) != INVALID_FILE_ATTRIBUTES; }
  // The peer's log is read as holding one line per request it received.
  int RequestCount() const {
    std::string L = Peer.Requests();
    return static_cast<int>(std::count(L.begin(), L.end(), '\n'));
  }
  qztest::HttpsPeer Peer;
  qztest::TempDir Cache;
  TMapFetch F;
  // The body starts with the 8-byte PNG signature, followed by a few bytes of text.
  const std::string Png = std::string("\x89PNG\r\n\x1A\n", 8) + "tile";
};

TEST_F(MapRequester, TileIsCachedOnceAndServedFromTheCache) {
  Peer.Route("GET /13/2/3.png", 200, Png, "image/png");
  std::string Img;
  EXPECT_EQ(FetchMapImage(F, Img), mfDownloaded);
  EXPECT_EQ(Img, Png);
  ASSERT_TRUE(Cached());
  Img.clear();
  EXPECT_EQ(FetchMapImage(F, Img), mfFromCache);
  EXPECT_EQ(Img, Png);
  // The second image came from the cache, so the peer has seen a single request.
  EXPECT_EQ(RequestCount(), 1);
  // 31 days old: deleted and fetched again.
  HANDLE h = CreateFileW(TileFile().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME Now;
  GetSystemTimeAsFileTime(&Now);
  ULARGE_INTEGER U{{Now.dwLowDateTime, Now.dwHighDateTime}};
  // FILETIME counts 100 ns units: 31 days is 31 × 86400 × 10^7.
  U.QuadPart -= 31ULL * 86400 * 10000000;
  FILETIME Old{U.LowPart, U.HighPart};
  // Only the last-write time is moved back, which is past the 30-day freshness.
  SetFileTime(h, nullptr, nullptr, &Old);
  CloseHandle(h);
  EXPECT_EQ(FetchMapImage(F, Img), mfDownloaded);
  EXPECT_EQ(RequestCount(), 2);
}

TEST_F(MapRequester, ErrorsAndNonImagesAreNeitherShownNorCached) {
  struct {
    int Status;
    std::string Body;
  } Cases[] = {{500, Png}, {429, "slow down"}, {200, "<html>rate limited</html>"}, {404, ""}};
  for (auto& c : Cases) {
    Peer.Route("GET /13/2/3.png", c.Status, c.Body, "image/png");
    std::string Img;
    EXPECT_EQ(FetchMapImage(F, Img), mfNone) << c.Status << " " << c.Body;
    EXPECT_FALSE(Cached()) << c.Status;
  }
  // A static map is shown but never cached.
  Peer.Route("GET /13/2/3.png", 200, Png, "image/png");
  // A non-Mercator fetch is a static map: it is downloaded but leaves no file in the cache.
  F.Mercator = false;
  std::string Img;
  EXPECT_EQ(FetchMapImage(F, Img), mfDownloaded);
  EXPECT_FALSE(Cached());
}

// A file of 1 GiB in the tile's place is no tile: it is not read (memory stays bounded), and the
// tile is fetched again in its place.
TEST_F(MapRequester, AHugeFileInTheCacheIsNoTile) {
  Peer.Route("GET /13/2/3.png", 200, Png, "image/png");
  std::string Img;
  ASSERT_EQ(FetchMapImage(F, Img), mfDownloaded);
  {
    // A PNG signature and then a gigabyte (sparse: nothing is written but its end).
    HANDLE h = CreateFileW(TileFile().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER Size;
    // 2^30 bytes; SetEndOfFile extends the file to that size without writing its body.
    Size.QuadPart = 1ll << 30;
    SetFilePointerEx(h, Size, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
  }
  qztest::MemoryGrowth Memory;
  Img.clear();
  EXPECT_EQ(FetchMapImage(F, Img), mfDownloaded);
  // Growth below 256 MiB shows the 1 GiB file was not read whole.
  EXPECT_LT(Memory.Stop("a tile cache file of 1 GiB"), 256u << 20);
  EXPECT_EQ(Img, Png);
  // The second request is the refetch that replaces the oversized file.
  EXPECT_EQ(RequestCount(), 2);
}

TEST_F(MapRequester, LateAnswerGivesNoMap) {
  // The peer holds its answer back longer than the 1000 ms timeout set below.
  Peer.RouteRaw("GET /13/2/3.png", "{\"status\": 200, \"delay\": 5, \"body\": \"late\"}");
  F.TimeoutMs = 1000;
  std::string Img;
  EXPECT_EQ(FetchMapImage(F, Img), mfNone);
  EXPECT_FALSE(Cached());
}

TEST(MetadataMap, PlanFromTheLocationTags) {
  auto Rec = [](const wchar_t* Value, const wchar_t* Num) {
    TDescValNum R;
    R.Exists = true;
    R.Value = Value;
    // A numeric value, when present, is what the plan reads, not the display text.
    if (Num) R.NumericValue = Num, R.HasNumericValue = true;
    return R;
  };
  auto P = PlanMetadataMap(Rec(L"48 51' 30\" N", L"48,85840012"), Rec(L"2.2945", nullptr), 0, true, 300, 200, L"");
  // An unsigned position with its references: south and west are negative (a signed one stays).
  auto SW = PlanMetadataMap(Rec(L"33 51' S", L"33.8568"), Rec(L"151 12' W", L"-151.2153"), 0, false, 300, 200, L"",
                            Rec(L"South", L"S"), Rec(L"West", L"W"));
  ASSERT_TRUE(SW);
  // The S reference makes the latitude negative. The longitude, already signed, stays negative and
  // is not flipped.
  EXPECT_EQ(SW->Lat, L"-33.8568");
  EXPECT_EQ(SW->Lon, L"-151.2153");
  ASSERT_TRUE(P);
  EXPECT_EQ(P->Lat, L"48.858400");  // decimal comma made a point, cut to six decimals
  EXPECT_EQ(P->Zoom, 13);
  EXPECT_TRUE(P->Tiled);
  // Provider 0 with dark asked for gives a forced dark mode instead of a dark style.
  EXPECT_TRUE(P->ForceDarkMode);  // OpenStreetMap has no dark style
  EXPECT_NE(P->Request.Link.find(L"mlat=48.858400&mlon=2.2945"), std::wstring::npos);
  // With no longitude, a latitude past the map, or an unreadable value, there is no plan.
  EXPECT_FALSE(PlanMetadataMap(Rec(L"1", L"1"), TDescValNum{}, 0, false, 300, 200, L""));      // no longitude
  EXPECT_FALSE(PlanMetadataMap(Rec(L"89", L"89"), Rec(L"2", L"2"), 0, false, 300, 200, L""));  // beyond the map
  EXPECT_FALSE(PlanMetadataMap(Rec(L"x", nullptr), Rec(L"2", L"2"), 0, false, 300, 200, L""));
}

// Tags are stripped and &copy; becomes ©, entries are joined with a comma, and entries without
// markup are dropped. Anything unusable gives © Microsoft.
TEST(MapAttribution, AzureCopyrightsJoinedElseMicrosoft) {
  struct {
    const char* Json;
    const wchar_t* Credit;
  } Cases[] = {
      {R"({"copyrights":["<a href='x'>&copy; 2024 TomTom</a>","<b>OSM</b>"]})", L"\u00A9 2024 TomTom, OSM"},
      {R"({"copyrights":["no markup", "<i>Only</i>"]})", L"Only"},
      {R"({"copyrights":[]})", L"\u00A9 Microsoft"},
      {R"({"copyrights":"x"})", L"\u00A9 Microsoft"},
      {"not json", L"\u00A9 Microsoft"},
      {"", L"\u00A9 Microsoft"},
  };
  for (auto& c : Cases) EXPECT_EQ(AzureAttributionFromJson(c.Json), c.Credit) << c.Json;
}

TEST_F(MapRequester, AzureAttributionAskedForTheTileEdges) {
  SetMapProviderEndpoint(3, Peer.Url(L""));
  MapAPIKeys[3] = L"K3";
  // The attribution lookup goes to provider 3's endpoint with its key set above.
  Peer.Route("GET /map/attribution", 200, R"({"copyrights":["<span>&copy; Test Maps</span>"]})", "application/json");
  EXPECT_EQ(GetAzureAttribution(2, 3), L"\u00A9 Test Maps");
  const std::string L = Peer.Requests();
  // The bounds are those of tile zoom 13, column 2, row 3.
  const std::wstring Bounds = TileBoundsText(13, 2, 3);
  EXPECT_NE(L.find("tilesetId=microsoft.base&zoom=13&bounds=" + std::string(Bounds.begin(), Bounds.end()) +
                   "&subscription-key=K3"),
            std::string::npos)
      << L;
  // A server error gives the fallback credit.
  Peer.Route("GET /map/attribution", 500, "", "text/plain");
  EXPECT_EQ(GetAzureAttribution(2, 3), L"\u00A9 Microsoft");
  // Both the endpoint and the key are global, so both are reset.
  SetMapProviderEndpoint(3, L"");
  MapAPIKeys[3].clear();
}

TEST(MetadataMap, CopyText) {
  // = becomes ": ", a heading's - value is dropped, indentation stays and each line ends in CRLF.
  EXPECT_EQ(MetadataCopyText({L"General=-", L"   File Name=a.jpg", L"   Empty="}),
            L"General:\r\n   File Name: a.jpg\r\n   Empty: \r\n");
}

// The whole way of a photo's map: exiftool reads the position, the tile comes from the loopback
// tile server and lands in the cache.
TEST_F(MapRequester, GpsPhotoMapFromTheLoopbackTileServer) {
  // CTest names the fixtures folder; without it the test stops here.
  const char* Root = std::getenv("QZ_METADATA_FIXTURES");
  ASSERT_TRUE(Root);
  TExifToolStayOpen ET;
  // exiftool is reached through Wine's Z: drive.
  ET.SetExifToolPath(L"Z:\\usr\\bin\\exiftool");
  ASSERT_TRUE(ET.GetExifInfo(qztest::UnixToWinePath(Root) + L"\\gps_rotated.jpg"));
  auto P = PlanMetadataMap(ET.GetExifInfoRecord(L"Location", L"GPSLatitude"),
                           ET.GetExifInfoRecord(L"Location", L"GPSLongitude"), 0, false, 300, 200, L"");
  ET.CloseExifTool();
  ASSERT_TRUE(P);
  // Zoom 13 is four levels under 17: 66371 / 16 = 4148 and 45091 / 16 = 2818, as whole parts.
  EXPECT_EQ(P->Tile.Column, 4148);  // 48.8584 N 2.2945 E at zoom 13
  EXPECT_EQ(P->Tile.Row, 2818);
  Peer.Route("GET /13/4148/2818.png", 200, Png, "image/png");
  F.MapURL = P->Request.Url;
  // The fetch's tile fields must match the plan, since they name the cache file checked below.
  F.MercatorColumn = P->Tile.Column, F.MercatorRow = P->Tile.Row, F.MercatorZoom = P->Zoom;
  std::string Img;
  EXPECT_EQ(FetchMapImage(F, Img), mfDownloaded);
  EXPECT_NE(GetFileAttributesW((F.CacheFolder + L"0\\4148\\2818\\13.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
