#pragma once
// The maps of GPS positions, without windows: the five map providers and their address
// templates, the "Maps" settings, the tile arithmetic (position to tile, tile edges), the tile
// cache's layout and age rule, and the crop of a map around its marker. No <windows.h>.
#include <optional>
#include <string>

class TCustomIniFile;

struct TMapProvider {
  std::wstring Name;
  bool NeedsAPIKey;
  std::wstring IniKey, URLTemplate, URLTemplateDark, LinkTemplate;
  int Zoom;
  bool IsTiled, HasDarkStyle;
  std::wstring Attribution, AttributionLink;
};
constexpr int MapProviderCount = 5;
// The table (index = provider number). The endpoints are those of SetMapProviderEndpoint.
const TMapProvider& MapProviders(int Index);
// Points a provider at another server (the tests' loopback peer); "" restores its own.
void SetMapProviderEndpoint(int Index, const std::wstring& BaseUrl);

// Settings (section "Maps"), loaded once per process.
extern int StaticMapsService;
extern std::wstring MapAPIKeys[MapProviderCount];
extern int StaticMapsZoom;
void LoadMapSettings(TCustomIniFile* Ini);
void SaveMapSettings(TCustomIniFile* Ini);
// Reads them again, whatever was loaded (tests).
void ReloadMapSettings(TCustomIniFile* Ini);

// "," becomes "." and the text is cut six characters after the first "." (cut, not rounded).
std::wstring NormalizeCoordinate(std::wstring Coordinate);

struct TMapTile {
  double X = 0, Y = 0;  // fractional tile coordinates of the position
  int Column = 0, Row = 0;
};
// The tile of a position at Zoom; none for a position no map can show (not a number, latitude
// beyond the Mercator limit of about ±85.0511°, longitude outside ±180°).
std::optional<TMapTile> LatLonToTile(const std::wstring& Lat, const std::wstring& Lon, int Zoom);

struct TMapRequest {
  std::wstring Url, Link;  // the image's address and the web map's
};
// The addresses for a position: the dark template when Dark, the placeholders filled in.
TMapRequest BuildMapRequest(int Provider, bool Dark, const std::wstring& Lat, const std::wstring& Lon,
                            const TMapTile& Tile, int ViewW, int ViewH, const std::wstring& APIKey);

// "© <year> HERE".
std::wstring GetHEREAttribution(int Year);
// South, west, north, east of a tile, "%.6f,%.6f,%.6f,%.6f" with "." as separator.
std::wstring TileBoundsText(int Zoom, int Column, int Row);

// The tile's file below the cache folder: "<provider>\<column>\<row>\<zoom>.png".
std::wstring TileCacheRelativePath(int Provider, int Column, int Row, int Zoom);
// A cached tile is used while it is less than 31 whole days old.
bool TileCacheFresh(long long AgeSeconds);
// Whether a download is a picture worth caching and showing: PNG or JPEG by its first bytes.
bool IsMapImage(const std::string& Body);

struct TMapRect {
  int Left, Top, Right, Bottom;
};
// The part of an image of ImgW x ImgH of the view's size centred on (X, Y), kept inside the image.
TMapRect CenteredCropRect(int ImgW, int ImgH, int ViewW, int ViewH, int X, int Y);
// Where the marker goes in a tile (1 % steps of its fractional position), or the centre of a static map.
void MapMarkerPoint(bool Tiled, const TMapTile& Tile, int ImgW, int ImgH, int& X, int& Y);
