#pragma once
// The cover flow's scene without any drawing: one record per cover with its position, rotation
// and lift and their targets, the easing that brings them there, the geometry of a cover's
// texture built from a preview, which texture goes when too many live, which covers are close
// enough to draw, and the order they are drawn in. The renderer (unitFlyingCow) runs these on
// its thread; nothing here needs Windows or OpenGL.
#include <cstdint>
#include <vector>

namespace qzcover {

struct TCoverTexture {
  unsigned handle = 0;                   // GL texture name, 0 = none
  float w = 0, h = 0;                    // half-width and half-height of the cover
  float su = 0, sv = 0, tu = 0, tv = 0;  // texture coordinates: lower-left (su, sv), upper-right (tu, tv)
  unsigned age = 0;                      // passes since the cover was last drawn
};

struct TCoverRecord {
  float x = 0, r = 0, z = 0;     // position, rotation about the vertical axis (radians), forward lift
  float nx = 0, nr = 0, nz = 0;  // their targets
  TCoverTexture texture;
};

// -65 degrees: the turn of the covers left of the current one (those right of it turn the other way).
constexpr float kSideAngle = -1.1344640f;
// At most this many textures live at once.
constexpr int kMaxTextures = 250;

// Targets for current index Current: x = 2 (i - c), turned away on either side, lifted in front.
void UpdateTargets(std::vector<TCoverRecord>& Items, int Current);
// One millisecond of easing: each value moves 0.5 % of the way to its target.
void StepItems(std::vector<TCoverRecord>& Items);
// The animation clock: the steps due at Now (ms) for a clock last at Timer, which advances one
// per step while more than 9 ms remain (so up to 9 ms carry over).
int StepsDue(std::uint32_t& Timer, std::uint32_t Now);
// A new cover at Index, placed at once at its target and without texture; targets recomputed.
void InsertRecord(std::vector<TCoverRecord>& Items, int Index, int Current);
// The cover at Index removed (the caller deletes its texture first); targets recomputed.
void RemoveRecord(std::vector<TCoverRecord>& Items, int Index, int Current);
// True when the current cover, not yet reported (Selected), has arrived within 0.1 of the centre.
bool ArrivedInCentre(const std::vector<TCoverRecord>& Items, int Current, int Selected);

// The size and texture coordinates of a cover from a Width x Height preview: the texture is the
// smallest power-of-two square-or-not m x n holding it; covers smaller than ImageSizeRef in both
// directions keep their size relative to it, larger ones are one unit high.
struct TTextureGeometry {
  int m = 1, n = 1;
  float w = 0, h = 0, su = 0, sv = 0, tu = 0, tv = 0;
};
TTextureGeometry TextureGeometry(int Width, int Height, int ImageSizeRef);
// The m x n RGBA texture (white and opaque where the image is not) from a bottom-up bitmap of
// 3 or 4 bytes per pixel (blue, green, red[, alpha]), rows padded to 4 bytes; the image fills
// the top Height rows. Empty when the sizes are not positive or the texture would not fit.
std::vector<std::uint8_t> TexturePixels(const std::uint8_t* Bits, int Width, int Height, bool Alpha, int m, int n);

// The cover whose texture goes when more than Limit hold one: the first with the greatest age;
// -1 when no more than Limit hold a texture.
int EvictionCandidate(const std::vector<TCoverRecord>& Items, int Limit = kMaxTextures);
// Covers are drawn only within one and a half window widths: [-W/2, 3W/2).
bool InDrawRange(double ScreenX, int ClientWidth);
// The drawing order: left of the current one from the first up, right of it from the last
// down, the current one last (on top).
std::vector<int> DrawOrder(int Count, int Current);

}  // namespace qzcover
