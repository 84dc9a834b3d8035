#include "viewer/playlist/MMTagATLWrapper.h"

#include <windows.h>
#include <shellapi.h>

#include "foundation/thumbs/ImageExtract.h"
#include "platform/audiotags/AudioTagReader.h"
#include "platform/ui/Graphics.h"

namespace {

// The box a cover is kept in.
constexpr int kCoverSize = 600;

// A picture that takes a copy of Bitmap (the caller keeps and frees it).
std::unique_ptr<TPicture> PictureOfBitmap(HBITMAP Bitmap) {
  auto Pic = std::make_unique<TPicture>();
  Pic->Bitmap().AssignHandle(Bitmap);
  return Pic;
}

}  // namespace

TQZAudioFiles::TQZAudioFiles(const std::wstring& aFilePath) { SetFilepath(aFilePath); }

TQZAudioFiles::~TQZAudioFiles() = default;

void TQZAudioFiles::SetFilepath(const std::wstring& Value) {
  FPictures.clear();
  TAudioTagValues V;
  if (!ReadAudioTagsOfFile(Value, V)) return;
  FHasFileType = true;
  FFilepath = Value;
  FArtist = V.Artist;
  FAlbum = V.Album;
  FTitle = V.Title;
  FGenre = V.Genre;
  FTrack = V.Track;
  FYear = V.Year;
  FFileSize = V.FileSize;
  FDurationSec = V.DurationSec;
  FBitrate = V.Bitrate;
  FChannels = V.Channels;
  FSampleRate = V.SampleRate;

  if (!V.Picture.empty()) {
    int W = 0, H = 0;
    // A picture that does not decode (damaged, a format without decoder, or too large) is no
    // picture. Kept at the size it is drawn at, as the shell's thumbnail below: every list entry
    // keeps its own.
    if (HBITMAP Bmp = DecodeImageBytes(V.Picture.data(), V.Picture.size(), W, H, kCoverSize, kCoverSize)) {
      FPictures.push_back(PictureOfBitmap(Bmp));
      DeleteObject(Bmp);
    }
  }
  if (FPictures.empty()) {
    TThumbRequestFormats Thumb;
    Thumb.Width = kCoverSize;
    Thumb.Height = kCoverSize;
    Thumb.AllowIcon = true;
    if (ExtractThumbnailOfPath(Value, Thumb) && Thumb.HasBitmap()) FPictures.push_back(PictureOfBitmap(Thumb.Bitmap()));
  }
  if (FPictures.empty()) {
    // Where the shell makes no thumbnail (Wine's answers none), the type's icon stands in.
    SHFILEINFOW Info{};
    if (SHGetFileInfoW(Value.c_str(), 0, &Info, sizeof(Info), SHGFI_ICON | SHGFI_LARGEICON) && Info.hIcon) {
      auto Pic = std::make_unique<TPicture>();
      Pic->Icon().SetHandle(Info.hIcon, true);
      FPictures.push_back(std::move(Pic));
    }
  }
}

TPicture* TQZAudioFiles::GetPicture(int Index) const {
  if (Index < 0 || Index >= PictureCount()) return nullptr;
  return FPictures[static_cast<size_t>(Index)].get();
}
