#pragma once
// Previews of drawing files (".dwg"). The CAD program stores small preview pictures in an image
// data section of the file: a device-independent bitmap, a Windows metafile or a PNG picture.
// TDWGView reads the file's version string and the first preview that decodes, without any CAD
// library, and names the version in words. The thumbnail code fits that preview into its box.
//
// Nothing in the file is trusted: every offset and size is checked against the file's length
// before anything is read or allocated, so a corrupt or hostile file gives no preview, never a
// crash. The parser (ParseDWGPreviews, BuildDWGBitmapFile) is portable and fuzzed natively; the
// decoding into a bitmap is Windows-only (DWGViewWin.cpp).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry of the image data section that may hold a picture.
struct TDWGPreviewEntry {
  int Code = 0;  // 2 bitmap (no file header), 3 metafile, 6 PNG
  std::int64_t Start = 0;
  std::int64_t Size = 0;
};

// Reads Count bytes at Offset; false when they are not all there.
using TDWGReader = std::function<bool(std::int64_t Offset, void* Buffer, std::size_t Count)>;

// The version string and the picture entries worth trying, in file order (header entries,
// unknown codes and entries of 200 bytes or less are left out; so is any entry that does not
// lie wholly inside the file). False when the file is too short for its version and section
// offset (Version is then whatever could be read).
bool ParseDWGPreviews(const TDWGReader& Read, std::int64_t FileSize, std::string& Version,
                      std::vector<TDWGPreviewEntry>& Entries);
// A code 2 entry as a complete ".bmp" file in memory: a 14-byte file header ("BM", size + 14,
// pixel offset 54 + 4 x the colour-table entries), the 40-byte header, the colour table and the
// pixels. False when the header or the table is insane or does not fit in the entry.
bool BuildDWGBitmapFile(const TDWGReader& Read, const TDWGPreviewEntry& Entry, std::vector<std::uint8_t>& BitmapFile);
// "AutoCAD R2000" for "AC1015" ...; "AutoCAD" for versions outside the table.
std::wstring DWGVersionLabel(const std::string& Version);

// The preview of one drawing. Setting DWGFile reads it at once; Picture is a 32-bit DIB
// section (HBITMAP) owned by the view.
class TDWGView {
 public:
  TDWGView() = default;
  ~TDWGView();
  TDWGView(const TDWGView&) = delete;
  TDWGView& operator=(const TDWGView&) = delete;

  // Reads the file; a file that cannot be opened raises EFOpenError.
  void SetDWGFile(const std::wstring& Path);
  const std::wstring& DWGFile() const { return FDWGFile; }
  const std::string& DWGVersion() const { return FDWGVersion; }
  const std::wstring& VersionLabel() const { return FVersionLabel; }
  bool HasPreview() const { return FHasPreview; }
  void* Picture() const { return FPicture; }  // HBITMAP
  int PictureWidth() const { return FWidth; }
  int PictureHeight() const { return FHeight; }
  // The code of the entry that gave the picture (2, 3 or 6), 0 without one.
  int PictureCode() const { return FPictureCode; }

 private:
  void ClearPicture();
  std::wstring FDWGFile;
  std::string FDWGVersion;
  std::wstring FVersionLabel;
  bool FHasPreview = false;
  void* FPicture = nullptr;
  int FWidth = 0, FHeight = 0, FPictureCode = 0;
};
