#pragma once
// The tags, stream facts and pictures of one audio file, as plain values for the player and the
// playlists. The tag library reads the file once (platform/audiotags) and the file is not kept
// open afterwards. Pictures are bitmaps: the first embedded picture decoded, or, for a file of a
// type the library knows that carries none, the system's thumbnail of the file at 600 x 600, or
// the type's icon where the shell makes no thumbnail.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPicture;

class TQZAudioFiles {
 public:
  // Reads aFilePath (see SetFilepath).
  explicit TQZAudioFiles(const std::wstring& aFilePath);
  ~TQZAudioFiles();
  TQZAudioFiles(const TQZAudioFiles&) = delete;
  TQZAudioFiles& operator=(const TQZAudioFiles&) = delete;

  // Reads a file: the pictures are dropped first; a file the library has no reader for leaves
  // the other values as they were. Failures of the library propagate as exceptions.
  void SetFilepath(const std::wstring& Value);
  const std::wstring& Filepath() const { return FFilepath; }

  int SampleRate() const { return FSampleRate; }
  int DurationSec() const { return FDurationSec; }
  const std::wstring& Year() const { return FYear; }
  const std::wstring& Genre() const { return FGenre; }
  int Channels() const { return FChannels; }
  const std::wstring& Track() const { return FTrack; }
  const std::wstring& Title() const { return FTitle; }
  int Bitrate() const { return FBitrate; }
  const std::wstring& Artist() const { return FArtist; }
  std::int64_t FileSize() const { return FFileSize; }
  const std::wstring& Album() const { return FAlbum; }
  // True once the library read a file of a type it knows.
  bool HasFileType() const { return FHasFileType; }

  // The picture at Index, nullptr outside the list.
  TPicture* GetPicture(int Index) const;
  int PictureCount() const { return static_cast<int>(FPictures.size()); }

 private:
  bool FHasFileType = false;
  int FSampleRate = 0;
  int FDurationSec = 0;
  std::wstring FYear;
  std::wstring FFilepath;
  std::wstring FGenre;
  int FChannels = 0;
  std::wstring FTrack;
  std::wstring FTitle;
  int FBitrate = 0;
  std::wstring FArtist;
  std::int64_t FFileSize = 0;
  std::wstring FAlbum;
  std::vector<std::unique_ptr<TPicture>> FPictures;
};
