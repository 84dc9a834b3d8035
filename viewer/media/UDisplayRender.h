#pragma once
// TDisplayRender: the player's small audio display. Five oscilloscope styles (render modes 0 to
// 4) draw the two channels' sample values, five spectrum styles (5 to 9) draw spectrum heights,
// into an off-screen 32-bit picture that the player copies to its image after each frame (one
// every 40 ms while media plays). Nothing is allocated per frame: the picture and the peak and
// bar arrays change size only with RendedRect.
//
// Peak and bar heights are kept as integers and never fall below 0, whatever the input (a byte
// store would wrap for pictures taller than 255 pixels and for inputs below 3).
#include <cstdint>
#include <random>
#include <vector>

#include <windows.h>

#include "platform/ui/Bitmap32.h"
#include "platform/ui/Graphics.h"

// One pair of channel values per column, already scaled to pixels: X the first channel, Y the
// second.
using TWaveData = std::vector<POINT>;
// One spectrum height in pixels per column.
using TFFTData = std::vector<int>;

class TDisplayRender {
 public:
  TDisplayRender();

  // Draws one frame: modes 0 to 4 from aWaveData, 5 to 99 from aFFTData (10 to 99 only age the
  // peaks and bars over a cleared picture); 100 and above do nothing.
  void Render(const TWaveData& aWaveData, const TFFTData& aFFTData);

  uint8_t RenderMode() const { return fDrawMode; }
  void SetRenderMode(uint8_t Value) { fDrawMode = Value; }
  const RECT& RendedRect() const { return FRendedRect; }
  // The area drawn for: the picture takes its size, the peak and bar arrays one entry per column
  // (entries kept, new ones 0).
  void SetRendedRect(const RECT& Value);

  // Colours as the user interface gives them; system colours are resolved when set. clNone is
  // taken only with AllowClNoneColor, otherwise the property's default stands in.
  TColor ColorBackground() const { return ToColor(FColorBackground); }
  void SetColorBackground(TColor Value) { Assign(FColorBackground, Value, clBtnFace); }
  TColor ColorChannelRight() const { return ToColor(FColorChannelRight); }
  void SetColorChannelRight(TColor Value) { Assign(FColorChannelRight, Value, clWindowText); }
  TColor ColorChannelLeft() const { return ToColor(FColorChannelLeft); }
  void SetColorChannelLeft(TColor Value) { Assign(FColorChannelLeft, Value, clGrayText); }
  TColor ColorChannelMiddel() const { return ToColor(FColorChannelMiddel); }
  void SetColorChannelMiddel(TColor Value) { Assign(FColorChannelMiddel, Value, clGrayText); }
  TColor ColorPeaks2And3() const { return ToColor(FColorPeaks2And3); }
  void SetColorPeaks2And3(TColor Value) { Assign(FColorPeaks2And3, Value, clBlue); }
  TColor ColorChannelDiff() const { return ToColor(FColorChannelDiff); }
  void SetColorChannelDiff(TColor Value) { Assign(FColorChannelDiff, Value, clWindowText); }
  bool AllowClNoneColor = false;

  // The random columns of the ring styles come from this generator (seeded at creation).
  void SeedRandom(uint32_t Seed) { FRandom.seed(Seed); }

  const std::vector<int>& Peaks() const { return FFTPeacks; }
  const std::vector<int>& FallOff() const { return FFTFallOff; }

  TBitmap32 PaletteBitmap;  // 5 x 80: the strip the bars are copied from
  TBitmap32 VideoBuffer;    // the rendered picture

 private:
  struct TColorValue {
    TColor32 C = 0;
    bool None = false;
  };
  static TColor ToColor(const TColorValue& V);
  void Assign(TColorValue& Target, TColor Value, TColor Default);
  void RenderWave(const TWaveData& W);
  void RenderSpectrum(const TFFTData& F);
  void Ring(const TWaveData& W, bool UseY, int Cx, int Cy, int Mul, int Add, TColor32 C);

  uint8_t fDrawMode = 0;
  std::vector<int> FFTPeacks;
  std::vector<int> FFTFallOff;
  RECT FRendedRect{0, 0, 0, 0};
  TColorValue FColorBackground, FColorChannelRight, FColorChannelLeft, FColorChannelMiddel, FColorPeaks2And3,
      FColorChannelDiff;
  // The picture's own pen: mode 5 draws its peak line with it, mode 9 sets it to the background.
  TColor32 FBufferPenColor = Color32(0xFF, 0xFF, 0xFF);
  std::mt19937 FRandom;
};
