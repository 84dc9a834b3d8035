#include "platform/audiotags/AudioTagReader.h"

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <taglib/aifffile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <memory>

#ifndef _WIN32
#include "platform/rtl/SysUtils.h"
#endif

namespace {

void TakePicture(const TagLib::ByteVector& Data, const TagLib::String& Mime, TAudioTagValues& Values) {
  if (Data.isEmpty() || Data.size() > MaxAudioPictureBytes) return;
  Values.Picture.assign(Data.data(), Data.size());
  Values.PictureMime = Mime.to8Bit(true);
}

bool PictureOfID3v2(TagLib::ID3v2::Tag* Tag, TAudioTagValues& Values) {
  if (!Tag) return false;
  for (TagLib::ID3v2::Frame* F : Tag->frameList("APIC")) {
    auto* Pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(F);
    if (Pic && !Pic->picture().isEmpty()) {
      TakePicture(Pic->picture(), Pic->mimeType(), Values);
      return true;
    }
  }
  return false;
}

bool PictureOfXiph(TagLib::Ogg::XiphComment* Tag, TAudioTagValues& Values) {
  if (!Tag) return false;
  for (TagLib::FLAC::Picture* Pic : Tag->pictureList()) {
    if (!Pic->data().isEmpty()) {
      TakePicture(Pic->data(), Pic->mimeType(), Values);
      return true;
    }
  }
  return false;
}

// The first picture, from whichever tag of the format carries pictures.
void FirstPicture(TagLib::File* File, TAudioTagValues& Values) {
  if (auto* Mpeg = dynamic_cast<TagLib::MPEG::File*>(File)) {
    PictureOfID3v2(Mpeg->ID3v2Tag(false), Values);
  } else if (auto* Flac = dynamic_cast<TagLib::FLAC::File*>(File)) {
    for (TagLib::FLAC::Picture* Pic : Flac->pictureList()) {
      if (!Pic->data().isEmpty()) {
        TakePicture(Pic->data(), Pic->mimeType(), Values);
        return;
      }
    }
    if (!PictureOfXiph(Flac->xiphComment(false), Values)) PictureOfID3v2(Flac->ID3v2Tag(false), Values);
  } else if (auto* Mp4 = dynamic_cast<TagLib::MP4::File*>(File)) {
    TagLib::MP4::Tag* Tag = Mp4->tag();
    if (Tag && Tag->contains("covr")) {
      for (const TagLib::MP4::CoverArt& Art : Tag->item("covr").toCoverArtList()) {
        if (Art.data().isEmpty()) continue;
        TakePicture(Art.data(), Art.format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg", Values);
        return;
      }
    }
  } else if (auto* Asf = dynamic_cast<TagLib::ASF::File*>(File)) {
    TagLib::ASF::Tag* Tag = Asf->tag();
    if (Tag && Tag->contains("WM/Picture")) {
      for (const TagLib::ASF::Attribute& A : Tag->attribute("WM/Picture")) {
        TagLib::ASF::Picture Pic = A.toPicture();
        if (Pic.isValid() && !Pic.picture().isEmpty()) {
          TakePicture(Pic.picture(), Pic.mimeType(), Values);
          return;
        }
      }
    }
  } else if (auto* Wav = dynamic_cast<TagLib::RIFF::WAV::File*>(File)) {
    if (Wav->hasID3v2Tag()) PictureOfID3v2(Wav->ID3v2Tag(), Values);
  } else if (auto* Aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(File)) {
    if (Aiff->hasID3v2Tag()) PictureOfID3v2(Aiff->tag(), Values);
  } else {
    // Ogg Vorbis, Opus, Speex and FLAC-in-Ogg keep pictures in their Xiph comment.
    PictureOfXiph(dynamic_cast<TagLib::Ogg::XiphComment*>(File->tag()), Values);
  }
}

std::wstring NumberOrEmpty(unsigned N) { return N ? std::to_wstring(N) : std::wstring(); }

bool ReadFrom(TagLib::FileRef& Ref, TAudioTagValues& Values) {
  if (Ref.isNull()) return false;
  TagLib::File* File = Ref.file();
  TAudioTagValues V;
  if (TagLib::Tag* Tag = File->tag()) {
    V.Title = Tag->title().toWString();
    V.Artist = Tag->artist().toWString();
    V.Album = Tag->album().toWString();
    V.Genre = Tag->genre().toWString();
    V.Track = NumberOrEmpty(Tag->track());
    V.Year = NumberOrEmpty(Tag->year());
  }
  if (TagLib::AudioProperties* P = File->audioProperties()) {
    // Damaged headers give negative figures; unknown is 0.
    V.DurationSec = std::max(0, P->lengthInSeconds());
    V.Bitrate = std::max(0, P->bitrate());
    V.SampleRate = std::max(0, P->sampleRate());
    V.Channels = std::max(0, P->channels());
  }
  V.FileSize = File->length();
  FirstPicture(File, V);
  Values = std::move(V);
  return true;
}

}  // namespace

bool ReadAudioTagsOfFile(const std::wstring& Path, TAudioTagValues& Values) {
#ifdef _WIN32
  TagLib::FileName Name(Path.c_str());
#else
  const std::string Utf8 = UTF8Encode(Path);
  TagLib::FileName Name(Utf8.c_str());
#endif
  TagLib::FileRef Ref(Name, true, TagLib::AudioProperties::Average);
  return ReadFrom(Ref, Values);
}

bool ReadAudioTagsOfStream(TagLib::IOStream& Stream, TAudioTagValues& Values) {
  TagLib::FileRef Ref(&Stream, true, TagLib::AudioProperties::Average);
  return ReadFrom(Ref, Values);
}
