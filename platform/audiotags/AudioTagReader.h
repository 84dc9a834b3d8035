#pragma once
// Tags, stream facts and the first embedded picture of an audio file, read through TagLib and
// handed back as plain values, so that nothing keeps the audio file open after the read (the
// player and the file panels may want to rename or delete it). Portable (Windows only for the
// reading thread): the fuzz harness reads from memory exactly as the program reads from disk.
//
// The library follows nested MP4 atoms and ID3v2 chapter frames by recursion: a file nested past
// fixed bounds (far above what programs write) is refused as "unknown type" before the library
// sees it, and the library reads on a thread with a stack that holds it at those bounds.
//
// The library picks the reader: by the file name's extension first, then by the content.
// A type it does not handle, a file it cannot open and a file none of its readers accepts all
// answer "unknown type"; damaged tag blocks inside an accepted file give what could be read.
#include <cstddef>
#include <cstdint>
#include <string>

namespace TagLib {
class IOStream;
}

struct TAudioTagValues {
  std::wstring Title, Artist, Album, Genre, Track, Year;  // Track and Year empty when not set
  int SampleRate = 0;
  int DurationSec = 0;
  int Bitrate = 0;  // kb/s, as the library reports it
  int Channels = 0;
  std::int64_t FileSize = 0;
  // The first embedded picture, still encoded (JPEG, PNG ...), and its MIME type when the tag
  // names one; empty when there is none or it is larger than MaxAudioPictureBytes.
  std::string Picture;
  std::string PictureMime;
};

// Embedded pictures above this size are not taken: a cover is a few hundred KB, and a damaged
// or hostile size field must not make the viewer hold (or decode) hundreds of MB.
inline constexpr std::size_t MaxAudioPictureBytes = 16u * 1024u * 1024u;

// Reads Path. False when the library knows no reader for the file (Values untouched).
bool ReadAudioTagsOfFile(const std::wstring& Path, TAudioTagValues& Values);
// The same over a stream (its name, when it has one, gives the extension).
bool ReadAudioTagsOfStream(TagLib::IOStream& Stream, TAudioTagValues& Values);
