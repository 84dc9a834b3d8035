/*
 * Wraps Win32 image lists: either one of the shell's system image lists at small, large,
 * extra-large or jumbo size, or a private 32-bit list that it creates and destroys itself. The
 * shared system lists are built lazily, one per style, in Singletons and are reached through
 * SysImageList* and through GetSysImageListIcon and GetSysImageListBitmap, which redraw an icon on
 * white when the requested size is smaller than the list's. Instance methods map PIDLs or paths to
 * system icon indices, pull icons out of files with ExtractIconExW, and append icons or bitmaps to
 * lists. ElevationShieldGlyph builds the shield stock icon as a bitmap once and caches the result.
 */
#include "foundation/ui/clsQZImageList.h"

#include <commoncontrols.h>
#include <shellapi.h>

#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ImgList.h"

namespace {

// IImageList {46EB5926-582E-4017-9FDF-E8998DAA0950} (not in the import libraries).
const IID IIDImageList = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

// Pixel size per style; anything past extra-large, the jumbo style, gets 256.
int StyleSize(TImgListStyle S) {
  switch (S) {
    case ilsSmall: return 16;
    case ilsLarge: return 32;
    case ilsExtraLarge: return 48;
    default: return 256;
  }
}

// One lazily built system list per style, indexed by the style's value; they live until program
// exit.
std::unique_ptr<TQZImageList> Singletons[4];

// The first call for a style builds its system list and runs InitInstanceImageList on it.
TQZImageList& Singleton(TImgListStyle S) {
  auto& P = Singletons[S];
  if (!P) {
    P = std::make_unique<TQZImageList>(true, S);
    P->InitInstanceImageList();
  }
  return *P;
}

// Draws Icon at W x H on a white 32-bit bitmap (GDI scales it).
std::unique_ptr<TBitmap> DrawOnWhite(HICON Icon, int W, int H) {
  auto B = std::make_unique<TBitmap>(W, H, pf32bit);
  B->Canvas().Brush().SetColor(clWhite);
  B->Canvas().FillRect(RECT{0, 0, W, H});
  // COLORONCOLOR is the stretch mode used when the icon is scaled to W x H.
  SetStretchBltMode(B->Canvas().Handle(), COLORONCOLOR);
  DrawIconEx(B->Canvas().Handle(), 0, 0, Icon, W, H, 0, nullptr, DI_NORMAL);
  // An opaque picture: alpha 255 everywhere.
  for (int y = 0; y < H; ++y) {
    auto* Row = static_cast<std::uint8_t*>(B->ScanLine(y));
    for (int x = 0; x < W; ++x) Row[x * 4 + 3] = 255;
  }
  return B;
}

HICON SystemIcon(int Index, TImgListStyle Style, int& IconW, int& IconH, bool& SizeKnown) {
  // On a known version code below 14, jumbo requests are served from the extra-large list.
  if (Style == ilsJumbo && WindowsVersionCode != 0 && WindowsVersionCode < 14) Style = ilsExtraLarge;
  TQZImageList& L = Singleton(Style);
  // ImageList_GetIcon returns a new icon the caller must destroy; SizeKnown is false when there is
  // no list or its size query fails.
  HICON Icon = L.Handle() ? ImageList_GetIcon(L.Handle(), Index, ILD_TRANSPARENT) : nullptr;
  SizeKnown = L.Handle() && ImageList_GetIconSize(L.Handle(), &IconW, &IconH);
  return Icon;
}

}  // namespace

TQZImageList::TQZImageList(bool aSystem, TImgListStyle imgStyle) : FSystemImgList(aSystem), FImagelistStyle(imgStyle) {
  // On a known version code below 10, system lists above large fall back to the large list.
  if (aSystem && imgStyle > ilsLarge && WindowsVersionCode != 0 && WindowsVersionCode < 10) FImagelistStyle = ilsLarge;
  FWidth = FHeight = StyleSize(FImagelistStyle);
  if (aSystem) {
    if (FImagelistStyle <= ilsLarge) {
      SHFILEINFOW Info{};
      // With SHGFI_SYSICONINDEX the return value is the system image list's handle; the path only
      // gives the call something to look up.
      FHandle = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(
          L"C:\\", 0, &Info, sizeof(Info), SHGFI_SYSICONINDEX | (FImagelistStyle == ilsSmall ? SHGFI_SMALLICON : 0)));
    } else {
      // The IImageList pointer is used directly as an HIMAGELIST, the two being interchangeable.
      IImageList* L = nullptr;
      if (SUCCEEDED(SHGetImageList(FImagelistStyle == ilsExtraLarge ? SHIL_EXTRALARGE : SHIL_JUMBO, IIDImageList,
                                   reinterpret_cast<void**>(&L))))
        FHandle = reinterpret_cast<HIMAGELIST>(L);
    }
    int W = 0, H = 0;
    // The nominal size from StyleSize is replaced by the list's real icon size when it can be
    // read.
    if (FHandle && ImageList_GetIconSize(FHandle, &W, &H)) {
      FWidth = W;
      FHeight = H;
    }
  } else {
    // A private 32-bit list, starting empty and growing by 40 images at a time.
    FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32, 0, 40);
  }
}

TQZImageList::~TQZImageList() {
  // The system lists belong to the shell: never destroyed here.
  if (!FSystemImgList && FHandle) {
    Clear();
    ImageList_Destroy(FHandle);
  }
  FHandle = nullptr;
}

// Only for system lists: calls shell32's export at ordinal 660 with TRUE when it exists, and
// otherwise does nothing.
void TQZImageList::InitInstanceImageList() {
  if (!FSystemImgList) return;
  using TFileIconInit = BOOL(WINAPI*)(BOOL);
  HMODULE Shell = GetModuleHandleW(L"shell32.dll");
  if (!Shell) return;
  auto Init = reinterpret_cast<TFileIconInit>(reinterpret_cast<void*>(GetProcAddress(Shell, MAKEINTRESOURCEA(660))));
  if (Init) Init(TRUE);
}

void TQZImageList::Clear() {
  // Index -1 removes every image; system lists are never emptied.
  if (!FSystemImgList && FHandle) ImageList_Remove(FHandle, -1);
}

int TQZImageList::GetSystemIconIndex(LPITEMIDLIST FullID) {
  int I = GetIconIndexOfPIDL(FullID);
  return I < 0 ? -1 : I;
}

int TQZImageList::GetSystemIconIndex(const std::wstring& Path) {
  int I = GetIconIndexOfPath(Path);
  // Only a -1 from the path lookup falls back to the generic icon for the file's extension.
  if (I == -1) I = GetSysIconIndexOfName(ExtractFileExt(Path), false, FILE_ATTRIBUTE_NORMAL);
  return I;
}

// The path goes through the desktop folder's ParseDisplayName; a failure throws EOSError carrying
// the HRESULT instead of returning false.
bool TQZImageList::ExtractIcon(const std::wstring& Path, std::unique_ptr<TIcon>& Glyph) {
  TComPtr<IShellFolder> Desktop;
  HRESULT Hr = SHGetDesktopFolder(&Desktop);
  TAbsolutePIDL PIDL;
  if (SUCCEEDED(Hr)) {
    std::wstring P = Path;
    Hr = Desktop->ParseDisplayName(nullptr, nullptr, P.data(), nullptr, &PIDL, nullptr);
    // The desktop folder is released before the icon is extracted.
    Desktop.reset();
  }
  if (FAILED(Hr) || !PIDL)
    throw EOSError(L"ParseDisplayName: " + SysErrorMessage(static_cast<DWORD>(Hr)), static_cast<uint32_t>(Hr));
  return ExtractIcon(PIDL.get(), Glyph);
}

bool TQZImageList::ExtractIconCSIDL(int CSIDL, std::unique_ptr<TIcon>& Glyph) {
  TAbsolutePIDL PIDL;
  // False when the special folder has no location.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL, &PIDL)) || !PIDL) return false;
  return ExtractIcon(PIDL.get(), Glyph);
}

bool TQZImageList::ExtractIcon(LPITEMIDLIST FullID, std::unique_ptr<TIcon>& Glyph) {
  return ExtractIcon(GetSystemIconIndex(FullID), Glyph);
}

bool TQZImageList::ExtractIcon(int Index, std::unique_ptr<TIcon>& Glyph) {
  // Glyph gets the system icon at this list's size and style, redrawn smaller when needed; it is
  // null when the system list yields no icon.
  Glyph = GetSysImageListIcon(Index, FWidth, FHeight, FImagelistStyle);
  return true;
}

bool TQZImageList::ExtractHIcon(LPITEMIDLIST FullID, HICON& HIconSized) {
  if (!FSystemImgList) return false;
  // The returned icon is a new handle the caller must destroy.
  HIconSized = ImageList_GetIcon(FHandle, GetSystemIconIndex(FullID), ILD_TRANSPARENT);
  return true;
}

int TQZImageList::ExtractIconFromFile(const std::wstring& FromFile, int Index, TCustomImageList* ImgList) {
  // -1 for extra-large or jumbo styles and for a null target list.
  if (FImagelistStyle == ilsExtraLarge || FImagelistStyle == ilsJumbo || !ImgList) return -1;
  HICON Large = nullptr, Small = nullptr;
  // Asks for one large and one small icon at Index; this list's style picks which one is appended.
  if (ExtractIconExW(FromFile.c_str(), Index, &Large, &Small, 1) == 0 || (!Large && !Small)) return -1;
  HICON Use = FImagelistStyle == ilsSmall ? Small : Large;
  int R = Use ? ImageList_ReplaceIcon(ImgList->Handle(), -1, Use) : -1;
  // Both handles are destroyed, since ImageList_ReplaceIcon with -1 appends a copy.
  if (Large) DestroyIcon(Large);
  if (Small) DestroyIcon(Small);
  return R;
}

void TQZImageList::ExtractAllIconsFromFile(const std::wstring& FromFile, TCustomImageList* ImgList) {
  if (FImagelistStyle == ilsExtraLarge || FImagelistStyle == ilsJumbo || !ImgList) return;
  ImgList->Clear();
  // Index -1 with null outputs makes ExtractIconExW return the number of icons in the file.
  UINT N = ExtractIconExW(FromFile.c_str(), -1, nullptr, nullptr, 0);
  for (UINT i = 0; i < N; ++i) ExtractIconFromFile(FromFile, static_cast<int>(i), ImgList);
}

HICON TQZImageList::ExtractHIconFromFile(const std::wstring& FromFile, int Index) {
  // A temporary list of this list's size holds the icon; the returned handle is a new copy owned
  // by the caller.
  TImageList Temp(nullptr);
  Temp.SetSize(FWidth, FHeight);
  int I = ExtractIconFromFile(FromFile, Index, &Temp);
  return I < 0 ? nullptr : ImageList_GetIcon(Temp.Handle(), I, ILD_TRANSPARENT);
}

int TQZImageList::CopyFromSysToImgList(int Index, TCustomImageList* ImgList) {
  if (!FSystemImgList || !ImgList) return -1;
  HICON Icon = ImageList_GetIcon(FHandle, Index, ILD_TRANSPARENT);
  if (!Icon) return -1;
  int R = ImageList_ReplaceIcon(ImgList->Handle(), -1, Icon);
  DestroyIcon(Icon);
  return R;
}

int TQZImageList::CopyFromSysToImgList(const std::wstring& FilePathName, TCustomImageList* ImgList) {
  if (!FSystemImgList) return -1;
  int Index;
  {
    // The PIDL is freed at the end of this block, before the copy.
    TPIDL PIDL(PathToPIDL(nullptr, FilePathName));
    if (!PIDL) return -1;
    Index = GetSystemIconIndex(PIDL.get());
  }
  return CopyFromSysToImgList(Index, ImgList);
}

int TQZImageList::StretchCopyFromQZImgl(int SrcIndex, TQZImageList& Src) {
  // Taken from Src's style at this list's size and appended to this list.
  auto Icon = GetSysImageListIcon(SrcIndex, FWidth, FHeight, Src.ImagelistStyle());
  if (!Icon || Icon->Empty()) return -1;
  return ImageList_ReplaceIcon(FHandle, -1, Icon->Handle());
}

int TQZImageList::InsertGlyphInImgl(TBitmap& Glyph) {
  TBitmap B(FWidth, FHeight, pf32bit);
  B.Canvas().Brush().SetColor(clWindow);
  B.Canvas().FillRect(RECT{0, 0, FWidth, FHeight});
  // The glyph is centred on a clWindow background and added without a mask: a 16-pixel glyph in a
  // 32-pixel list is offset by 8.
  BitBlt(B.Canvas().Handle(), (FWidth - Glyph.Width()) / 2, (FHeight - Glyph.Height()) / 2, Glyph.Width(),
         Glyph.Height(), Glyph.Canvas().Handle(), 0, 0, SRCCOPY);
  return ImageList_Add(FHandle, B.Handle(), nullptr);
}

int TQZImageList::InsertGlyphInImgl(TIcon& Glyph) { return ImageList_ReplaceIcon(FHandle, -1, Glyph.Handle()); }

int TQZImageList::InsertGlyphInImgl(const std::wstring& aFileIconShortPath) {
  HICON H =
      static_cast<HICON>(LoadImageW(nullptr, aFileIconShortPath.c_str(), IMAGE_ICON, FWidth, FHeight, LR_LOADFROMFILE));
  if (!H) return -1;
  TIcon I;
  I.SetHandle(H, true);
  return InsertGlyphInImgl(I);
}

void TQZImageList::SetSize(int AWidth, int AHeight) {
  if (FSystemImgList) return;
  // ImageList_SetIconSize also removes every image; the size actually set is then read back.
  ImageList_SetIconSize(FHandle, AWidth, AHeight);
  int W = AWidth, H = AHeight;
  if (ImageList_GetIconSize(FHandle, &W, &H)) {
    FWidth = W;
    FHeight = H;
  }
}

TQZImageList& SysImageListSmall() { return Singleton(ilsSmall); }
TQZImageList& SysImageListLarge() { return Singleton(ilsLarge); }
TQZImageList& SysImageListExtraLarge() { return Singleton(ilsExtraLarge); }
TQZImageList& SysImageListJumbo() { return Singleton(ilsJumbo); }

std::unique_ptr<TIcon> GetSysImageListIcon(int Index, int Width, int Height, TImgListStyle Style) {
  int IW = 0, IH = 0;
  bool Known = false;
  HICON Icon = SystemIcon(Index, Style, IW, IH, Known);
  if (!Icon) return nullptr;
  auto R = std::make_unique<TIcon>();
  // The icon is kept as is when the list size is unknown or the request is at least that size: a
  // 48-pixel list asked for 32 is redrawn, asked for 64 returns the 48-pixel icon.
  if (!Known || (Height >= IH && Width >= IW)) {
    R->SetHandle(Icon, true);
    return R;
  }
  auto B = DrawOnWhite(Icon, Width, Height);
  DestroyIcon(Icon);
  TGdiObject<HBITMAP> Mask(CreateBitmap(Width, Height, 1, 1, nullptr));
  ICONINFO II{};
  II.fIcon = TRUE;
  II.hbmColor = B->Handle();
  II.hbmMask = Mask.get();
  // CreateIconIndirect copies both bitmaps, so B and Mask can go at return; a failure gives null.
  HICON Scaled = CreateIconIndirect(&II);
  if (!Scaled) return nullptr;
  R->SetHandle(Scaled, true);
  return R;
}

std::unique_ptr<TBitmap> GetSysImageListBitmap(int Index, int Width, int Height, TImgListStyle Style) {
  int IW = 0, IH = 0;
  bool Known = false;
  HICON Icon = SystemIcon(Index, Style, IW, IH, Known);
  if (!Icon) return nullptr;
  std::unique_ptr<TBitmap> B;
  if (!Known || (Height >= IH && Width >= IW)) {
    // An unknown size draws at 32 x 32.
    if (!Known) IW = IH = 32;
    B = DrawOnWhite(Icon, IW, IH);
  } else {
    B = DrawOnWhite(Icon, Width, Height);
  }
  DestroyIcon(Icon);
  return B;
}

// Height comes before Width in the parameters; the bitmap is not filled before the icon is drawn.
std::unique_ptr<TBitmap> IconToBitmap(TIcon& Icon, int Height, int Width) {
  auto B = std::make_unique<TBitmap>(Width, Height, pf32bit);
  B->Canvas().Brush().SetStyle(bsClear);
  DrawIconEx(B->Canvas().Handle(), 0, 0, Icon.Handle(), Width, Height, 0, nullptr, DI_NORMAL);
  return B;
}

TBitmap* ElevationShieldGlyph() {
  static std::unique_ptr<TBitmap> Glyph;
  static bool Tried = false;
  // Only the first call does any work; later calls return the cached bitmap or null.
  if (Tried) return Glyph.get();
  Tried = true;
  // A known version code below 14 yields null.
  if (WindowsVersionCode != 0 && WindowsVersionCode < 14) return nullptr;
  try {
    SHSTOCKICONINFO Info{};
    Info.cbSize = sizeof(Info);
    if (FAILED(SHGetStockIconInfo(SIID_SHIELD, SHGSI_ICON | SHGSI_SMALLICON, &Info)) || !Info.hIcon) return nullptr;
    int W = GetSystemMetrics(SM_CXSMICON), H = GetSystemMetrics(SM_CYSMICON);
    Glyph = std::make_unique<TBitmap>(W, H, pf32bit);
    Glyph->AlphaFormat = afDefined;
    DrawIconEx(Glyph->Canvas().Handle(), 0, 0, Info.hIcon, W, H, 0, nullptr, DI_NORMAL);
    DestroyIcon(Info.hIcon);
  } catch (...) {
    Glyph.reset();
  }
  return Glyph.get();
}
