#pragma once
// What the metadata pane does with a file's answer, without windows: the map to ask for when
// the answer holds a GPS position (the numbers normalised, the tile, the addresses), and the
// pane's lines as clipboard text. No <windows.h>.
#include <optional>
#include <string>
#include <vector>

#include "viewer/metadata/ExifToolAnswer.h"
#include "viewer/metadata/MapProviders.h"

struct TMetadataMapPlan {
  std::wstring Lat, Lon;  // normalised decimal degrees
  int Provider = 0, Zoom = 0;
  TMapTile Tile;
  TMapRequest Request;  // the image's address and the web map's (the image's hint)
  bool Tiled = false;
  bool ForceDarkMode = false;  // the provider has no dark style of its own and the dark skin is on
};

// The map for the Location group's GPSLatitude and GPSLongitude (their numbers when ExifTool
// gives them); none when either is missing or the position is one no map can show. ExifTool's
// combined position is signed (south and west negative); should only the raw tag be there, its
// reference tag ("S", "W") gives the sign.
std::optional<TMetadataMapPlan> PlanMetadataMap(const TDescValNum& Latitude, const TDescValNum& Longitude, int Provider,
                                                bool DarkSkin, int ViewW, int ViewH, const std::wstring& APIKey,
                                                const TDescValNum& LatitudeRef = {},
                                                const TDescValNum& LongitudeRef = {});

// "Copy all" / "Copy selected line": name + ": " + value + CR LF per line, or name + ":" + CR LF
// when the value is "-" (a group header).
std::wstring MetadataCopyText(const std::vector<std::wstring>& Lines);
