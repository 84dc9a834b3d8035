// Tags, stream facts and pictures of any bytes, through the reader the first byte picks (by the
// extension it gives the stream) or, for 0, the reader the content picks: never a crash, and a
// picture is never larger than the cap.
#include <taglib/tbytevectorstream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/audiotags/AudioTagReader.h"

namespace {
const char* const kNames[] = {"",       "a.mp3", "a.ogg", "a.flac", "a.m4a", "a.wma", "a.wav", "a.aiff",
                              "a.opus", "a.spx", "a.oga", "a.ape",  "a.mpc", "a.wv",  "a.tta", "a.xm"};

class NamedStream : public TagLib::ByteVectorStream {
 public:
  NamedStream(const TagLib::ByteVector& Data, const char* Name) : TagLib::ByteVectorStream(Data), FName(Name) {}
  TagLib::FileName name() const override { return FName; }

 private:
  const char* FName;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* Name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  NamedStream S(TagLib::ByteVector(reinterpret_cast<const char*>(data + 1), static_cast<unsigned>(size - 1)), Name);
  TAudioTagValues V;
  if (ReadAudioTagsOfStream(S, V) && V.Picture.size() > MaxAudioPictureBytes) std::abort();
  return 0;
}
