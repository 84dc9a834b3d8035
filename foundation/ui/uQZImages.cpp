#include "foundation/ui/uQZImages.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "foundation/ui/uTextScaleMonitor.h"
#include "platform/rtl/Handles.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Controls.h"

namespace {

const TQZImageDef Table[] = {
#define QZ_IMAGE(Name, Icon) {L## #Name, Icon},
#include "resources/images/QZImages.def"
#undef QZ_IMAGE
};
static_assert(sizeof(Table) / sizeof(Table[0]) == qziCount);
// Places other code gives by number.
static_assert(qziSortDown == 21 && qziSortUp == 22 && qziAdminInstance == 25 && qziParentFolder == 39);

// The strip resource: "QZIS", version 1, count, pixel size, raw size (all little-endian 32-bit),
// then the zlib stream of the BGRA rows.
struct TStripHeader {
  char Magic[4];
  std::uint32_t Version, Count, Px, RawSize;
};

// A 32-bit top-down bitmap of Width x Height and its pixels; null when it cannot be made.
HBITMAP NewPixels(int Width, int Height, std::uint8_t*& Pixels) {
  void* Bits = nullptr;
  HBITMAP Bmp = CreateDIB32(nullptr, Width, Height, &Bits);
  Pixels = static_cast<std::uint8_t*>(Bits);
  return Bmp;
}

}  // namespace

const TQZImageDef* QZImageTable() { return Table; }

int QZImageByName(const std::wstring& Name) {
  for (int i = 0; i < qziCount; ++i)
    if (Name == Table[i].Name) return i;
  return -1;
}

const std::vector<int>& QZImagePixelSizes() {
  // 16, 20, 24 and 32 px at 100, 125, 150 and 200 % (as the build renders them).
  static const std::vector<int> Sizes = [] {
    std::vector<int> S;
    for (int Base : {16, 20, 24, 32})
      for (int Scale : {100, 125, 150, 200}) S.push_back((Base * Scale + 50) / 100);
    std::sort(S.begin(), S.end());
    S.erase(std::unique(S.begin(), S.end()), S.end());
    return S;
  }();
  return Sizes;
}

bool LoadQZImageStrip(int Px, TQZImageStrip& Strip, std::wstring& Error, HMODULE Module) {
  Strip = TQZImageStrip{};
  if (!Module) Module = GetModuleHandleW(nullptr);
  std::wstring Name = L"QZIMG" + std::to_wstring(Px);
  HRSRC Res = FindResourceW(Module, Name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!Res) {
    Error = L"no resource " + Name;
    return false;
  }
  const DWORD Size = SizeofResource(Module, Res);
  HGLOBAL Data = LoadResource(Module, Res);
  const auto* Bytes = Data ? static_cast<const std::uint8_t*>(LockResource(Data)) : nullptr;
  TStripHeader H{};
  if (!Bytes || Size < sizeof H) {
    Error = Name + L" is truncated";
    return false;
  }
  std::memcpy(&H, Bytes, sizeof H);
  const std::uint64_t Expected = std::uint64_t{H.Count} * H.Px * H.Px * 4;
  if (std::memcmp(H.Magic, "QZIS", 4) != 0 || H.Version != 1 || H.Px != static_cast<std::uint32_t>(Px) ||
      H.RawSize != Expected || H.Count == 0 || H.Count > 100000) {
    Error = Name + L" has a wrong header";
    return false;
  }
  Strip.Pixels.resize(H.RawSize);
  uLongf Out = H.RawSize;
  if (uncompress(Strip.Pixels.data(), &Out, Bytes + sizeof H, Size - sizeof H) != Z_OK || Out != H.RawSize) {
    Strip.Pixels.clear();
    Error = Name + L" does not inflate to its size";
    return false;
  }
  Strip.Px = Px;
  Strip.Count = static_cast<int>(H.Count);
  return true;
}

TQZImageStrip QZImageStripFor(int Px, HMODULE Module) {
  TQZImageStrip Strip;
  std::wstring Error;
  if (Px <= 0) return Strip;
  const auto& Sizes = QZImagePixelSizes();
  if (std::find(Sizes.begin(), Sizes.end(), Px) != Sizes.end()) {
    LoadQZImageStrip(Px, Strip, Error, Module);
    return Strip;
  }
  // A size between the carried ones: averaged down from the next larger, so a line keeps its
  // weight instead of losing pixels.
  auto Larger = std::upper_bound(Sizes.begin(), Sizes.end(), Px);
  int From = Larger == Sizes.end() ? Sizes.back() : *Larger;
  TQZImageStrip Src;
  if (!LoadQZImageStrip(From, Src, Error, Module)) return Strip;
  Strip.Px = Px;
  Strip.Count = Src.Count;
  Strip.Pixels.assign(static_cast<size_t>(Src.Count) * Px * Px * 4, 0);
  for (int I = 0; I < Src.Count; ++I)
    for (int Y = 0; Y < Px; ++Y)
      for (int X = 0; X < Px; ++X) {
        // The source square that lands on this pixel, in 1/Px steps.
        const int X0 = X * From / Px, X1 = std::max(X0 + 1, (X + 1) * From / Px);
        const int Y0 = Y * From / Px, Y1 = std::max(Y0 + 1, (Y + 1) * From / Px);
        int Sum = 0, N = 0;
        for (int SY = Y0; SY < Y1 && SY < From; ++SY)
          for (int SX = X0; SX < X1 && SX < From; ++SX, ++N) Sum += Src.Alpha(I, SX, SY);
        Strip.Pixels[(static_cast<size_t>(Y) * Src.Count * Px + static_cast<size_t>(I) * Px + X) * 4 + 3] =
            static_cast<std::uint8_t>(N ? Sum / N : 0);
      }
  return Strip;
}

HBITMAP MakeQZImageBitmap(const TQZImageStrip& Strip, const std::vector<int>& Images, COLORREF Color) {
  const int Px = Strip.Px;
  const int N = static_cast<int>(Images.size());
  if (Px <= 0 || N == 0) return nullptr;
  std::uint8_t* Out = nullptr;
  HBITMAP Bmp = NewPixels(Px * N, Px, Out);
  if (!Bmp) return nullptr;
  const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
  for (int K = 0; K < N; ++K) {
    const int Src = Images[K];
    for (int Y = 0; Y < Px; ++Y)
      for (int X = 0; X < Px; ++X) {
        const int A = Src >= 0 && Src < Strip.Count ? Strip.Alpha(Src, X, Y) : 0;
        std::uint8_t* P = Out + (static_cast<size_t>(Y) * Px * N + static_cast<size_t>(K) * Px + X) * 4;
        P[0] = static_cast<std::uint8_t>(B * A / 255);
        P[1] = static_cast<std::uint8_t>(G * A / 255);
        P[2] = static_cast<std::uint8_t>(R * A / 255);
        P[3] = static_cast<std::uint8_t>(A);
      }
  }
  return Bmp;
}

HICON MakeQZBadgeIcon(int Image, int Px) {
  // The picture takes about three quarters of the square, at a size it is carried in (sharp).
  int Glyph = QZImagePixelSizes().front();
  for (int S : QZImagePixelSizes())
    if (S <= Px * 3 / 4) Glyph = S;
  const TQZImageStrip Strip = QZImageStripFor(Glyph);
  if (Strip.Count == 0 || Image < 0 || Image >= Strip.Count || Px <= 0) return nullptr;
  std::uint8_t* Out = nullptr;
  TGdiObject<HBITMAP> ColorBitmap(NewPixels(Px, Px, Out));
  if (!ColorBitmap) return nullptr;
  // The square: the blue of the program icon, its corners rounded by a sixth of the side.
  const int Radius = std::max(2, Px / 6);
  const int Inset = (Px - Strip.Px) / 2;
  for (int Y = 0; Y < Px; ++Y)
    for (int X = 0; X < Px; ++X) {
      const int DX = std::max({Radius - X, X - (Px - 1 - Radius), 0});
      const int DY = std::max({Radius - Y, Y - (Px - 1 - Radius), 0});
      const bool Inside = DX * DX + DY * DY <= Radius * Radius;
      const int GX = X - Inset, GY = Y - Inset;
      const int A = GX >= 0 && GY >= 0 && GX < Strip.Px && GY < Strip.Px ? Strip.Alpha(Image, GX, GY) : 0;
      std::uint8_t* P = Out + (static_cast<size_t>(Y) * Px + X) * 4;
      // White over blue (0x0F6CBD), premultiplied by the square's own coverage.
      P[0] = Inside ? static_cast<std::uint8_t>(0xBD + (255 - 0xBD) * A / 255) : 0;
      P[1] = Inside ? static_cast<std::uint8_t>(0x6C + (255 - 0x6C) * A / 255) : 0;
      P[2] = Inside ? static_cast<std::uint8_t>(0x0F + (255 - 0x0F) * A / 255) : 0;
      P[3] = Inside ? 255 : 0;
    }
  TGdiObject<HBITMAP> Mask(CreateBitmap(Px, Px, 1, 1, nullptr));
  ICONINFO II{};
  II.fIcon = TRUE;
  II.hbmColor = ColorBitmap.get();
  II.hbmMask = Mask.get();
  return CreateIconIndirect(&II);
}

COLORREF QZImageColor(bool Enabled) {
  return ColorToRGB(SkinTextColor(skncToolbarItem, Enabled ? sknsNormal : sknsDisabled));
}

int QZImageScreenPercent() {
  const int Text = TTextScaleMonitor::ReadTextScale();
  return MulDiv(SystemPPI(), 100, 96) * (Text > 0 ? Text : 100) / 100;
}

TQZProgramImages::TQZProgramImages(TComponent* AOwner, int BaseSize, std::vector<int> Images)
    : TImageList(AOwner), FBaseSize(BaseSize), FImages(std::move(Images)) {
  if (FImages.empty())
    for (int i = 0; i < qziCount; ++i) FImages.push_back(i);
  FDisabled = new TImageList(this);
  DisabledImages = FDisabled;
  SetSize(BaseSize, BaseSize);
  Refill();
  SkinManager().AddSkinNotification(this, [this] { Refill(); });
}

TQZProgramImages::~TQZProgramImages() {
  SkinManager().RemoveSkinNotification(this);
  DisabledImages = nullptr;
}

void TQZProgramImages::SetScalePercent(int Percent) {
  if (Percent <= 0 || Percent == FScalePercent) return;
  FScalePercent = Percent;
  Refill();
}

int TQZProgramImages::TableIndex(int Index) const {
  return Index >= 0 && Index < static_cast<int>(FImages.size()) ? FImages[Index] : -1;
}

namespace {
// The program's strips read so far, by size: every list of the program (each pane has its own)
// is filled from one inflated copy, and filled again at each change of skin.
const TQZImageStrip& ProgramStrip(int Px) {
  static std::map<int, TQZImageStrip> Strips;
  auto It = Strips.find(Px);
  if (It == Strips.end()) It = Strips.emplace(Px, QZImageStripFor(Px)).first;
  return It->second;
}
}  // namespace

void TQZProgramImages::Refill() {
  const int Px = std::max(1, MulDiv(FBaseSize, FScalePercent, 100));
  const TQZImageStrip& Strip = ProgramStrip(Px);
  for (TCustomImageList* L : {static_cast<TCustomImageList*>(this), static_cast<TCustomImageList*>(FDisabled)}) {
    L->SetSize(Px, Px);
    L->Clear();
  }
  if (Strip.Count == 0) return;  // a program without pictures shows none rather than stopping
  for (bool Enabled : {true, false}) {
    TGdiObject<HBITMAP> Bmp(MakeQZImageBitmap(Strip, FImages, QZImageColor(Enabled)));
    if (!Bmp) continue;
    (Enabled ? static_cast<TCustomImageList*>(this) : FDisabled)->AddStrip(Bmp.get());
  }
}
