/*
 * Holds the table of five map providers, each a set of URL templates with QZ placeholders, and the
 * map settings kept in the ini file's Maps section. A location goes from text to numbers in
 * NormalizeCoordinate and LatLonToTile, into a URL in BuildMapRequest, and back onto the picture
 * through CenteredCropRect and MapMarkerPoint. TileCacheRelativePath and TileCacheFresh name and
 * age the cached tiles. SetMapProviderEndpoint changes a provider's base URL, and MapProviders
 * picks it up on its next call.
 */
#include "viewer/metadata/MapProviders.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/IniFiles.h"

namespace {

const wchar_t* const kDefaultEndpoints[MapProviderCount] = {
    L"https://tile.openstreetmap.org", L"https://static-maps.yandex.ru", L"https://maps.hereapi.com",
    L"https://atlas.microsoft.com", L"https://maps.googleapis.com"};
const wchar_t* const kLinkEndpoints[MapProviderCount] = {L"https://www.openstreetmap.org", L"https://yandex.com",
                                                         L"https://wego.here.com", L"https://www.bing.com",
                                                         L"https://www.google.com"};
// These are base overrides set by SetMapProviderEndpoint; an empty one means the default from
// kDefaultEndpoints at the same index is used.
std::wstring Endpoints[MapProviderCount];

// Each row becomes "style=feature:F|element:E|color:C", or "style=element:E|color:C" when its
// feature is empty, and rows are joined by "&". The result goes before the shared query in the
// last provider's dark template.
std::wstring GoogleDarkStyles() {
  static const wchar_t* const Rules[18][3] = {{L"", L"geometry", L"0x242f3e"},
                                              {L"", L"labels.text.stroke", L"0x242f3e"},
                                              {L"", L"labels.text.fill", L"0x746855"},
                                              {L"administrative.locality", L"labels.text.fill", L"0xd59563"},
                                              {L"poi", L"labels.text.fill", L"0xd59563"},
                                              {L"poi.park", L"geometry", L"0x263c3f"},
                                              {L"poi.park", L"labels.text.fill", L"0x6b9a76"},
                                              {L"road", L"geometry", L"0x38414e"},
                                              {L"road", L"geometry.stroke", L"0x212a37"},
                                              {L"road", L"labels.text.fill", L"0x9ca5b3"},
                                              {L"road.highway", L"geometry", L"0x746855"},
                                              {L"road.highway", L"geometry.stroke", L"0x1f2835"},
                                              {L"road.highway", L"labels.text.fill", L"0xf3d19c"},
                                              {L"transit", L"geometry", L"0x2f3948"},
                                              {L"transit.station", L"labels.text.fill", L"0xd59563"},
                                              {L"water", L"geometry", L"0x17263c"},
                                              {L"water", L"labels.text.fill", L"0x515c6d"},
                                              {L"water", L"labels.text.stroke", L"0x17263c"}};
  std::wstring S;
  for (auto& R : Rules) {
    if (!S.empty()) S += L"&";
    S += L"style=";
    if (*R[0]) S += std::wstring(L"feature:") + R[0] + L"|";
    S += std::wstring(L"element:") + R[1] + L"|color:" + R[2];
  }
  return S;
}

std::wstring& ReplaceAll(std::wstring& S, const std::wstring& What, const std::wstring& With) {
  // The search resumes after the inserted text, so a replacement that contains What is not
  // replaced again.
  for (size_t p = 0; (p = S.find(What, p)) != std::wstring::npos; p += With.size()) S.replace(p, What.size(), With);
  return S;
}

// Set by the first ReloadMapSettings even when the ini is null, so LoadMapSettings reads the
// settings at most once.
bool Loaded = false;

}  // namespace

int StaticMapsService = 0;
std::wstring MapAPIKeys[MapProviderCount];
int StaticMapsZoom = 12;

const TMapProvider& MapProviders(int i) {
  // All five entries are rebuilt on every call, so an endpoint set since the last call is used,
  // and a reference kept from an earlier call sees the new contents. An index out of range gives
  // entry 0.
  static TMapProvider T[MapProviderCount];
  auto E = [](int k) { return Endpoints[k].empty() ? std::wstring(kDefaultEndpoints[k]) : Endpoints[k]; };
  const std::wstring Osm = L"/QZMapZoom/QZMercatorColumn/QZMercatorRow.png";
  const std::wstring Yandex = L"/1.x/?lang=en_US&ll=QZGPSLon,QZGPSLat&size=QZMapW,QZMapH&z=QZMapZoom&l=map";
  const std::wstring Here = L"/v3/base/mc/QZMapZoom/QZMercatorColumn/QZMercatorRow/png?size=256&apiKey=QZMapAPIKey";
  const std::wstring HereDark =
      L"/v3/base/mc/QZMapZoom/QZMercatorColumn/QZMercatorRow/png?size=256&style=explore.night&apiKey=QZMapAPIKey";
  const std::wstring Bing =
      L"/map/tile?api-version=2.1&tilesetId=microsoft.base.road&zoom=QZMapZoom&x=QZMercatorColumn&y=QZMercatorRow"
      L"&format=png&subscription-key=QZMapAPIKey";
  std::wstring BingDark = Bing;
  ReplaceAll(BingDark, L"microsoft.base.road", L"microsoft.base.darkgrey");
  const std::wstring GoogleQuery =
      L"center=QZGPSLat,QZGPSLon&zoom=QZMapZoom&scale=1&size=QZMapWxQZMapH&maptype=roadmap&key=QZMapAPIKey"
      L"&format=png&visual_refresh=true";
  T[0] = {L"OpenStreetMap",
          false,
          L"OpenStreetMaps",
          E(0) + Osm,
          E(0) + Osm,
          std::wstring(kLinkEndpoints[0]) + L"/?mlat=QZGPSLat&mlon=QZGPSLon#map=15/QZGPSLat/QZGPSLon",
          13,
          true,
          false,
          L"\u00A9 OpenStreetMap",
          L"https://www.openstreetmap.org/copyright"};
  T[1] = {L"Yandex.Maps",
          false,
          L"YandexMaps",
          E(1) + Yandex,
          E(1) + Yandex,
          std::wstring(kLinkEndpoints[1]) + L"/maps/?ll=QZGPSLon%2CQZGPSLat&text=QZGPSLat%2CQZGPSLon&z=15&l=map",
          13,
          false,
          false,
          L"",
          L""};
  T[2] = {L"HERE Maps",
          true,
          L"HEREMaps",
          E(2) + Here,
          E(2) + HereDark,
          std::wstring(kLinkEndpoints[2]) + L"/location/?map=QZGPSLat,QZGPSLon,15,normal",
          13,
          true,
          true,
          L"",
          L"https://legal.here.com/us-en/terms/here-end-user-terms"};
  T[3] = {L"Bing Maps (via Azure Maps)",
          true,
          L"BingMaps",
          E(3) + Bing,
          E(3) + BingDark,
          std::wstring(kLinkEndpoints[3]) + L"/maps?cp=QZGPSLat~QZGPSLon&lvl=15&where1=QZGPSLat,QZGPSLon",
          13,
          true,
          true,
          L"",
          L""};
  T[4] = {L"Google Maps",
          true,
          L"GoogleMaps",
          E(4) + L"/maps/api/staticmap?" + GoogleQuery,
          E(4) + L"/maps/api/staticmap?" + GoogleDarkStyles() + L"&" + GoogleQuery,
          std::wstring(kLinkEndpoints[4]) + L"/maps/search/QZGPSLat,QZGPSLon/@QZGPSLat,QZGPSLon,15z",
          13,
          false,
          true,
          L"",
          L""};
  return T[i < 0 || i >= MapProviderCount ? 0 : i];
}

void SetMapProviderEndpoint(int Index, const std::wstring& BaseUrl) {
  if (Index >= 0 && Index < MapProviderCount) Endpoints[Index] = BaseUrl;
}

void ReloadMapSettings(TCustomIniFile* Ini) {
  Loaded = true;
  if (!Ini) return;
  StaticMapsService = Ini->ReadInteger(L"Maps", L"StaticMapsService", 0);
  // A service out of range falls back to 0, and a zoom outside 0..17 falls back to 12.
  if (StaticMapsService < 0 || StaticMapsService >= MapProviderCount) StaticMapsService = 0;
  for (int i = 0; i < MapProviderCount; ++i) MapAPIKeys[i] = Ini->ReadString(L"Maps", MapProviders(i).IniKey, L"");
  StaticMapsZoom = Ini->ReadInteger(L"Maps", L"StaticMapsZoom", 12);
  if (StaticMapsZoom < 0 || StaticMapsZoom > 17) StaticMapsZoom = 12;
}

void LoadMapSettings(TCustomIniFile* Ini) {
  if (!Loaded) ReloadMapSettings(Ini);
}

void SaveMapSettings(TCustomIniFile* Ini) {
  if (!Ini) return;
  Ini->WriteInteger(L"Maps", L"StaticMapsService", StaticMapsService);
  for (int i = 0; i < MapProviderCount; ++i) Ini->WriteString(L"Maps", MapProviders(i).IniKey, MapAPIKeys[i]);
  Ini->WriteInteger(L"Maps", L"StaticMapsZoom", StaticMapsZoom);
  Ini->UpdateFile();
}

// A decimal comma becomes a point, and the text is cut (not rounded) to six digits after it, so
// "48,1234567891" gives "48.123456".
std::wstring NormalizeCoordinate(std::wstring C) {
  for (wchar_t& c : C)
    if (c == L',') c = L'.';
  size_t dot = C.find(L'.');
  if (dot != std::wstring::npos && C.size() > dot + 7) C.resize(dot + 7);
  return C;
}

std::optional<TMapTile> LatLonToTile(const std::wstring& LatText, const std::wstring& LonText, int Zoom) {
  auto Parse = [](const std::wstring& S, double& V) {
    if (S.empty()) return false;
    wchar_t* End = nullptr;
    V = std::wcstod(S.c_str(), &End);  // "." whatever the locale: the C locale is never changed
    // The whole text must be a finite number, so "48.1x" or "inf" fails.
    return End && *End == 0 && std::isfinite(V);
  };
  double Lat, Lon;
  if (!Parse(LatText, Lat) || !Parse(LonText, Lon)) return std::nullopt;
  // ±85.0511 is where the Mercator square ends; outside that range, or at a zoom past 22, there is
  // no tile.
  if (Lat < -85.0511 || Lat > 85.0511 || Lon < -180 || Lon > 180 || Zoom < 0 || Zoom > 22) return std::nullopt;
  const double Pi = 3.14159265358979323846;
  // At zoom 1 (n = 2) with latitude 0 and longitude 0, X = 2 * 180 / 360 = 1 and Y = 2 * (1 -
  // log(1) / π) / 2 = 1, giving column 1 and row 1; the fractional parts of X and Y later place
  // the marker.
  double n = std::ldexp(1.0, Zoom), r = Lat * Pi / 180;
  TMapTile T;
  T.X = n * (Lon + 180) / 360;
  T.Y = n * (1 - std::log(std::tan(r) + 1 / std::cos(r)) / Pi) / 2;
  // The east edge (180°) belongs to the last tile.
  T.Column = std::min(static_cast<int>(T.X), static_cast<int>(n) - 1);
  T.Row = std::min(static_cast<int>(T.Y), static_cast<int>(n) - 1);
  return T;
}

TMapRequest BuildMapRequest(int Provider, bool Dark, const std::wstring& Lat, const std::wstring& Lon,
                            const TMapTile& Tile, int ViewW, int ViewH, const std::wstring& APIKey) {
  const TMapProvider& P = MapProviders(Provider);
  // Tile must have been computed at P.Zoom, the zoom written into the URL, for column and row to
  // name the right tile.
  TMapRequest R{Dark ? P.URLTemplateDark : P.URLTemplate, P.LinkTemplate};
  ReplaceAll(R.Url, L"QZGPSLat", Lat);
  ReplaceAll(R.Url, L"QZGPSLon", Lon);
  ReplaceAll(R.Url, L"QZMercatorColumn", std::to_wstring(Tile.Column));
  ReplaceAll(R.Url, L"QZMercatorRow", std::to_wstring(Tile.Row));
  ReplaceAll(R.Url, L"QZMapW", std::to_wstring(ViewW));
  ReplaceAll(R.Url, L"QZMapH", std::to_wstring(ViewH));
  ReplaceAll(R.Url, L"QZMapZoom", std::to_wstring(P.Zoom));
  ReplaceAll(R.Url, L"QZMapAPIKey", APIKey);
  ReplaceAll(R.Link, L"QZGPSLat", Lat);
  ReplaceAll(R.Link, L"QZGPSLon", Lon);
  ReplaceAll(R.Link, L"QZMapZoom", L"17");
  return R;
}

std::wstring GetHEREAttribution(int Year) { return L"\u00A9 " + std::to_wstring(Year) + L" HERE"; }

// This is the inverse of LatLonToTile for a tile's corners, written as south,west,north,east; zoom
// 0, column 0, row 0 gives "-85.051129,-180.000000,85.051129,180.000000".
std::wstring TileBoundsText(int Zoom, int Column, int Row) {
  const double Pi = 3.14159265358979323846;
  double n = std::ldexp(1.0, Zoom);
  double West = Column / n * 360 - 180, East = (Column + 1) / n * 360 - 180;
  double North = std::atan(std::sinh(Pi * (1 - 2 * Row / n))) * 180 / Pi;
  double South = std::atan(std::sinh(Pi * (1 - 2 * (Row + 1) / n))) * 180 / Pi;
  char B[128];
  std::snprintf(B, sizeof B, "%.6f,%.6f,%.6f,%.6f", South, West, North, East);  // C locale: "."
  return std::wstring(B, B + std::char_traits<char>::length(B));
}

// The parts are provider, column, row, then zoom as the file name; provider 0, column 4390, row
// 2854 and zoom 13 give "0\4390\2854\13.png".
std::wstring TileCacheRelativePath(int Provider, int Column, int Row, int Zoom) {
  return std::to_wstring(Provider) + L"\\" + std::to_wstring(Column) + L"\\" + std::to_wstring(Row) + L"\\" +
         std::to_wstring(Zoom) + L".png";
}

// Age is counted in whole days by integer division, so 2678399 seconds is 30 days and fresh while
// 2678400 is 31 days and stale; a negative age counts as fresh.
bool TileCacheFresh(long long AgeSeconds) { return AgeSeconds / 86400 < 31; }

// Only the leading signature bytes are tested, and input shorter than a signature never matches.
bool IsMapImage(const std::string& B) {
  return (B.size() >= 8 && B.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) ||
         (B.size() >= 3 && B.compare(0, 3, "\xFF\xD8\xFF") == 0);
}

TMapRect CenteredCropRect(int ImgW, int ImgH, int ViewW, int ViewH, int X, int Y) {
  // The view is centred on P but kept inside the image: with image 1000, view 300 and P 900, A =
  // 750 is pulled back to 700, giving 700..1000. A view as large as the image takes all of it.
  auto Axis = [](int Img, int View, int P, int& A, int& B) {
    if (View >= Img) {
      A = 0, B = Img;
      return;
    }
    A = P - View / 2;
    if (A < 0) A = 0;
    if (A + View > Img) A = Img - View;
    B = A + View;
  };
  TMapRect R;
  Axis(ImgW, ViewW, X, R.Left, R.Right);
  Axis(ImgH, ViewH, Y, R.Top, R.Bottom);
  return R;
}

void MapMarkerPoint(bool Tiled, const TMapTile& T, int ImgW, int ImgH, int& X, int& Y) {
  // Without tiles the marker is the image centre. Otherwise it is the position inside the tile in
  // whole percent, scaled to the image: X 4390.375 gives 37.5, rounded to 38, and 38 * 256 / 100 =
  // 97 for a 256-pixel image.
  if (!Tiled) {
    X = ImgW / 2, Y = ImgH / 2;
    return;
  }
  // Round as the runtime does: ties to even.
  X = static_cast<int>(std::nearbyint((T.X - std::floor(T.X)) * 100)) * ImgW / 100;
  Y = static_cast<int>(std::nearbyint((T.Y - std::floor(T.Y)) * 100)) * ImgH / 100;
}
