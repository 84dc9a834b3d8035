/*
 * Turns a metadata answer's GPS latitude and longitude into the map to request, and the pane's
 * name=value lines into clipboard text. PlanMetadataMap normalises each coordinate, signs it from
 * its reference tag, falls back to provider 0 for an unknown number, then takes the zoom, tile and
 * addresses from MapProviders.
 */
#include "viewer/metadata/MetadataMap.h"

#include <cwctype>

std::optional<TMetadataMapPlan> PlanMetadataMap(const TDescValNum& Latitude, const TDescValNum& Longitude, int Provider,
                                                bool DarkSkin, int ViewW, int ViewH, const std::wstring& APIKey,
                                                const TDescValNum& LatitudeRef, const TDescValNum& LongitudeRef) {
  if (!Latitude.Exists || !Longitude.Exists) return std::nullopt;
  // A "-" is added only when the reference starts with the negative letter in either case and the
  // number is not already negative, so "-33.5" with "S" stays "-33.5".
  auto Number = [](const TDescValNum& R, const TDescValNum& Ref, wchar_t Negative) {
    std::wstring N = NormalizeCoordinate(R.HasNumericValue ? R.NumericValue : R.Value);
    const std::wstring& RefText = Ref.HasNumericValue ? Ref.NumericValue : Ref.Value;
    if (Ref.Exists && !RefText.empty() && towupper(RefText[0]) == Negative && !N.empty() && N[0] != L'-') N = L"-" + N;
    return N;
  };
  TMetadataMapPlan P;
  P.Lat = Number(Latitude, LatitudeRef, L'S');
  P.Lon = Number(Longitude, LongitudeRef, L'W');
  P.Provider = Provider < 0 || Provider >= MapProviderCount ? 0 : Provider;
  const TMapProvider& M = MapProviders(P.Provider);
  P.Zoom = M.Zoom;
  auto Tile = LatLonToTile(P.Lat, P.Lon, P.Zoom);
  // LatLonToTile rejects text that is not a number or lies out of range, and no plan is made then.
  if (!Tile) return std::nullopt;
  P.Tile = *Tile;
  P.Request = BuildMapRequest(P.Provider, DarkSkin, P.Lat, P.Lon, P.Tile, ViewW, ViewH, APIKey);
  P.Tiled = M.IsTiled;
  P.ForceDarkMode = DarkSkin && !M.HasDarkStyle;
  return P;
}

std::wstring MetadataCopyText(const std::vector<std::wstring>& Lines) {
  std::wstring S;
  for (const std::wstring& L : Lines) {
    size_t eq = L.find(L'=');
    // A line without "=" becomes the name with an empty value, giving "Name: " plus CR LF.
    std::wstring Name = L.substr(0, eq), Value = eq == std::wstring::npos ? L"" : L.substr(eq + 1);
    S += Value == L"-" ? Name + L":\r\n" : Name + L": " + Value + L"\r\n";
  }
  return S;
}
