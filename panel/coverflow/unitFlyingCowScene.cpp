/*
 * Carries out the scene rules without any state of its own: targets come from each cover's
 * distance to the current index, StepItems eases the live values toward them once for every
 * millisecond that StepsDue hands out, InsertRecord and RemoveRecord keep the targets in step as
 * covers come and go, and the texture helpers turn a preview into power-of-two RGBA pixels with
 * inset coordinates. The caller passes the record vector into every call.
 */
#include "panel/coverflow/unitFlyingCowScene.h"

#include <algorithm>
#include <cmath>

namespace qzcover {

namespace {
// Example: with Current 3, cover 1 targets x = -4 turned kSideAngle, cover 5 targets x = 4 turned
// the other way, and cover 3 targets x = 0, unturned and lifted to 1.
void SetTarget(TCoverRecord& R, int i, int Current) {
  R.nx = 2.0f * static_cast<float>(i - Current);
  R.nr = i < Current ? kSideAngle : i > Current ? -kSideAngle : 0.0f;
  R.nz = i == Current ? 1.0f : 0.0f;
}
}  // namespace

void UpdateTargets(std::vector<TCoverRecord>& Items, int Current) {
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) SetTarget(Items[i], i, Current);
}

void StepItems(std::vector<TCoverRecord>& Items) {
  for (TCoverRecord& R : Items) {
    // A fixed 0.5 % per step: after 1000 steps (one second) about 0.7 % of the original gap is
    // left.
    R.x = 0.995f * R.x + 0.005f * R.nx;
    R.r = 0.995f * R.r + 0.005f * R.nr;
    R.z = 0.995f * R.z + 0.005f * R.nz;
  }
}

int StepsDue(std::uint32_t& Timer, std::uint32_t Now) {
  const std::uint32_t Elapsed = Now - Timer;  // wraps with the tick count
  // Example: Timer 1000, Now 1025 gives Elapsed 25, 16 steps, and Timer 1016, so 9 ms carry over.
  // Unsigned subtraction keeps this right across a tick-count wrap.
  if (Elapsed <= 9) return 0;
  const std::uint32_t Steps = Elapsed - 9;
  Timer += Steps;
  return static_cast<int>(Steps);
}

void InsertRecord(std::vector<TCoverRecord>& Items, int Index, int Current) {
  // Out-of-range indexes are clamped, so -1 inserts first and any index past the end appends.
  Index = std::clamp(Index, 0, static_cast<int>(Items.size()));
  const bool AtEnd = Index == static_cast<int>(Items.size());
  Items.insert(Items.begin() + Index, TCoverRecord{});
  // A cover added at the end moves no other: filling a folder stays linear in its size.
  if (AtEnd)
    SetTarget(Items[Index], Index, Current);
  else
    UpdateTargets(Items, Current);
  // The new cover starts at its target so that it does not glide in from x = 0.
  TCoverRecord& R = Items[Index];
  R.x = R.nx;
  R.r = R.nr;
  R.z = R.nz;
}

void RemoveRecord(std::vector<TCoverRecord>& Items, int Index, int Current) {
  // An out-of-range index is ignored. Removing the last cover shifts no other, so no targets
  // change.
  if (Index < 0 || Index >= static_cast<int>(Items.size())) return;
  const bool AtEnd = Index + 1 == static_cast<int>(Items.size());
  Items.erase(Items.begin() + Index);
  if (!AtEnd) UpdateTargets(Items, Current);
}

bool ArrivedInCentre(const std::vector<TCoverRecord>& Items, int Current, int Selected) {
  // Selected is the index already reported; comparing against it reports each arrival once.
  return Current != Selected && Current >= 0 && Current < static_cast<int>(Items.size()) &&
         std::fabs(Items[Current].x) < 0.1f;
}

namespace {
int PowerOfTwoAtLeast(int V) {
  int P = 1;
  while (P < V && P < (1 << 30)) P <<= 1;
  return P;
}
}  // namespace

TTextureGeometry TextureGeometry(int Width, int Height, int ImageSizeRef) {
  TTextureGeometry G;
  if (Width <= 0 || Height <= 0) return G;
  // Example: 50 x 40 with reference 100 gives w 0.5 and h 0.4. 200 x 100 gives w 2 and h 1 (the
  // aspect ratio).
  if (ImageSizeRef > 0 && Width < ImageSizeRef && Height < ImageSizeRef) {
    G.w = static_cast<float>(Width) / ImageSizeRef;
    G.h = static_cast<float>(Height) / ImageSizeRef;
  } else {
    G.w = static_cast<float>(Width) / Height;
    G.h = 1;
  }
  G.m = PowerOfTwoAtLeast(Width);
  G.n = PowerOfTwoAtLeast(Height);
  const float m = static_cast<float>(G.m), n = static_cast<float>(G.n);
  // Half-texel insets keep sampling inside the image. For 200 x 100 in 256 x 128: su ≈ 0.002, tu ≈
  // 0.779, sv ≈ 0.223, tv ≈ 0.996.
  G.su = 0.5f / m;
  G.tu = Width / m - 0.5f / m;
  G.sv = 1 - Height / n + 0.5f / n;
  G.tv = 1 - 0.5f / n;
  return G;
}

std::vector<std::uint8_t> TexturePixels(const std::uint8_t* Bits, int Width, int Height, bool Alpha, int m, int n) {
  // The 1 << 26 texel ceiling bounds the allocation at 256 MB.
  if (!Bits || Width <= 0 || Height <= 0 || m < Width || n < Height || static_cast<long long>(m) * n > (1LL << 26))
    return {};
  // Every byte starts at 255, so the padding outside the image is opaque white.
  std::vector<std::uint8_t> Out(static_cast<size_t>(m) * n * 4, 255);
  const int Bpp = Alpha ? 4 : 3;
  // DIB rows are padded to 4 bytes: 3 pixels at 3 bytes per pixel take 12 bytes, not 9.
  const size_t Stride = (static_cast<size_t>(Width) * Bpp + 3) & ~size_t{3};
  // GL's first row is the bottom one: the bitmap's bottom-up rows go to rows n - Height .. n - 1
  // (the top of the texture), matching the coordinates sv .. tv.
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* Src = Bits + Stride * y;
    std::uint8_t* Dst = Out.data() + (static_cast<size_t>(n - Height + y) * m) * 4;
    for (int x = 0; x < Width; ++x, Src += Bpp, Dst += 4) {
      // Blue-green-red source order is swapped into red-green-blue.
      Dst[0] = Src[2];
      Dst[1] = Src[1];
      Dst[2] = Src[0];
      Dst[3] = Alpha ? Src[3] : 255;
    }
  }
  return Out;
}

int EvictionCandidate(const std::vector<TCoverRecord>& Items, int Limit) {
  int WithTexture = 0, Oldest = -1;
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    if (!Items[i].texture.handle) continue;
    ++WithTexture;
    // A strict comparison keeps the first of equally old covers.
    if (Oldest < 0 || Items[i].texture.age > Items[Oldest].texture.age) Oldest = i;
  }
  return WithTexture > Limit ? Oldest : -1;
}

bool InDrawRange(double ScreenX, int ClientWidth) {
  // Example: an 800-pixel client draws covers whose screen x lies in [-400, 1200).
  return ScreenX >= -ClientWidth / 2.0 && ScreenX < 1.5 * ClientWidth;
}

std::vector<int> DrawOrder(int Count, int Current) {
  std::vector<int> Order;
  if (Count <= 0) return Order;
  if (Count == 1) return {0};
  Current = std::clamp(Current, 0, Count - 1);
  for (int i = 0; i < Current; ++i) Order.push_back(i);
  // Example: Count 5 and Current 2 give 0, 1, 4, 3, 2: each side from the outside in.
  for (int i = Count - 1; i > Current; --i) Order.push_back(i);
  Order.push_back(Current);
  return Order;
}

}  // namespace qzcover
