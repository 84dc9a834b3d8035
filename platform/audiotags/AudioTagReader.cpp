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

#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/rtl/Handles.h"
#else
#include <pthread.h>

#include "platform/rtl/SysUtils.h"
#endif

namespace {

// ---- nesting bounds --------------------------------------------------------------------------
// The library reads MP4 atoms and ID3v2 chapter frames by recursion, one call level per level of
// nesting and without a limit of its own: a file of 100,000 nested atoms ends the process on a
// full stack. Files are therefore looked over first (without recursion) and refused when their
// nesting passes these bounds, which are far above anything a program writes; the read itself
// runs on a thread whose stack holds the library at these bounds with a wide margin.
constexpr int kMaxAtomDepth = 64;
constexpr long kMaxChapterFrames = 10000;
constexpr std::size_t kReadStackBytes = 64u << 20;

const char* const kContainerAtoms[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                       "minf", "moof", "traf", "trak", "stsd"};

// Walks the atoms as the library's MP4 reader does (the same lengths, the same places where it
// gives up, the same "meta" and "stsd" headers) and tells whether containers nest deeper than
// the bound.
bool AtomNestingWithin(TagLib::IOStream& S) {
  const long End = S.length();
  std::vector<long> Ends;  // the end of each container being read, outermost first
  long Pos = 0;
  for (;;) {
    if (Ends.empty()) {
      if (Pos + 8 > End) return true;
    } else if (Pos >= Ends.back()) {
      Ends.pop_back();
      continue;
    }
    const long Offset = Pos;
    S.seek(Offset);
    const TagLib::ByteVector Header = S.readBlock(8);
    if (Header.size() != 8) return true;  // the reader stops here, at every level
    long Length = static_cast<long>(Header.toUInt(0, true));
    Pos = Offset + 8;
    if (Length == 0) {
      Length = End - Offset;
    } else if (Length == 1) {
      const TagLib::ByteVector Long = S.readBlock(8);
      const long long L = Long.size() == 8 ? Long.toLongLong(0, true) : 0;
      if (L > LONG_MAX) return true;
      Length = static_cast<long>(L);
      Pos += 8;
    }
    if (Length < 8) return true;
    const TagLib::ByteVector Name = Header.mid(4, 4);
    bool Container = false;
    for (const char* C : kContainerAtoms) Container = Container || Name == C;
    if (static_cast<long long>(Offset) + Length > LONG_MAX) return true;  // no position the reader reaches
    if (!Container) {
      Pos = Offset + Length;
      continue;
    }
    if (Name == "meta") {
      S.seek(Pos);
      const TagLib::ByteVector Next = S.readBlock(8).mid(4, 4);
      bool FullAtom = true;
      for (const char* C : {"hdlr", "ilst", "mhdr", "ctry", "lang"}) FullAtom = FullAtom && Next != C;
      if (FullAtom) Pos += 4;
    } else if (Name == "stsd") {
      Pos += 8;
    }
    Ends.push_back(Offset + Length);
    if (static_cast<int>(Ends.size()) > kMaxAtomDepth) return false;
  }
}

// "CHAP" and "CTOC" in the ID3v2 tag at Offset: every chapter frame names itself so (an
// unsynchronised tag only adds bytes after 0xFF), so their count bounds how deep they can nest.
bool ChapterFramesWithin(TagLib::IOStream& S, long Offset) {
  S.seek(Offset);
  const TagLib::ByteVector Head = S.readBlock(10);
  if (Head.size() != 10 || !Head.startsWith("ID3")) return true;
  long Size = 0;
  for (unsigned i = 6; i < 10; ++i) Size = (Size << 7) | (static_cast<unsigned char>(Head[i]) & 0x7F);
  long Count = 0;
  TagLib::ByteVector Carry;
  for (long Done = 0; Done < Size;) {
    const TagLib::ByteVector Block = S.readBlock(static_cast<unsigned long>(std::min<long>(Size - Done, 1 << 20)));
    if (Block.isEmpty()) break;
    Done += static_cast<long>(Block.size());
    TagLib::ByteVector Text = Carry;
    Text.append(Block);
    for (const char* Id : {"CHAP", "CTOC"})
      for (int At = Text.find(Id); At >= 0; At = Text.find(Id, static_cast<unsigned>(At) + 1))
        if (++Count > kMaxChapterFrames) return false;
    Carry = Text.size() > 3 ? Text.mid(Text.size() - 3) : Text;
  }
  return true;
}

// The frame header parse of the library's MPEG reader, next frame included: where its search
// for a tag that follows leading junk stops.
bool MpegFrameAt(TagLib::IOStream& S, long Offset) {
  S.seek(Offset);
  const TagLib::ByteVector D = S.readBlock(4);
  if (D.size() < 4) return false;
  const auto b1 = static_cast<unsigned char>(D[0]), b2 = static_cast<unsigned char>(D[1]),
             b3 = static_cast<unsigned char>(D[2]);
  if (b1 != 0xFF || b2 == 0xFF || (b2 & 0xE0) != 0xE0) return false;
  const int VersionBits = (b2 >> 3) & 3, LayerBits = (b2 >> 1) & 3;
  if (VersionBits == 1 || LayerBits == 0) return false;
  const int Version = VersionBits == 3 ? 0 : VersionBits == 2 ? 1 : 2;  // 1, 2, 2.5
  const int Layer = 4 - LayerBits;                                      // 1 .. 3
  static const int Bitrates[2][3][16] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
                                          {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
                                         {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
                                          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  static const int Rates[3][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {11025, 12000, 8000, 0}};
  static const int Samples[3][2] = {{384, 384}, {1152, 1152}, {1152, 576}};
  const int VersionIndex = Version == 0 ? 0 : 1;
  const int Bitrate = Bitrates[VersionIndex][Layer - 1][(b3 >> 4) & 0x0F];
  const int Rate = Rates[Version][(b3 >> 2) & 3];
  if (Bitrate == 0 || Rate == 0) return false;
  long Length = static_cast<long>(Samples[Layer - 1][VersionIndex]) * Bitrate * 125 / Rate;
  if (b3 & 0x02) Length += Layer == 1 ? 4 : 1;
  S.seek(Offset + Length);
  const TagLib::ByteVector N = S.readBlock(4);
  if (N.size() < 4) return false;
  const unsigned Mask = 0xFFFE0C00;
  return (D.toUInt(0, true) & Mask) == (N.toUInt(0, true) & Mask);
}

// The library's MPEG reader takes an ID3v2 tag that leading junk hides, up to the first frame;
// looked for in the first Limit bytes.
long ID3v2AfterJunk(TagLib::IOStream& S, long Limit) {
  const long End = std::min(S.length(), Limit);
  const long Block = 1 << 16;
  unsigned char Prev2 = 0, Prev1 = 0;
  for (long Pos = 0; Pos < End; Pos += Block) {
    S.seek(Pos);
    const TagLib::ByteVector B = S.readBlock(static_cast<unsigned long>(std::min(Block, End - Pos)));
    if (B.isEmpty()) return -1;
    for (unsigned i = 0; i < B.size(); ++i) {
      const auto C = static_cast<unsigned char>(B[i]);
      if (Prev1 == 0xFF && C != 0xFF && (C & 0xE0) == 0xE0 && MpegFrameAt(S, Pos + static_cast<long>(i) - 1)) return -1;
      if (Prev2 == 'I' && Prev1 == 'D' && C == '3') return Pos + static_cast<long>(i) - 2;
      Prev2 = Prev1;
      Prev1 = C;
    }
  }
  return -1;
}

// The extension the library picks its reader by (its own rule: after the last dot, upper case).
std::string ExtensionOf(const TagLib::FileName& Name) {
#ifdef _WIN32
  const TagLib::String S = Name.toString();
#else
  const TagLib::String S(Name);
#endif
  const int Dot = S.rfind(".");
  return Dot < 0 ? std::string() : S.substr(static_cast<unsigned>(Dot) + 1).upper().to8Bit(true);
}

// Whether the library's readers could follow nesting past the bounds in this file.
bool NestingWithinBounds(TagLib::IOStream& S, const std::string& Ext) {
  if (!S.isOpen()) return true;  // the library refuses it as well
  S.seek(0);
  const TagLib::ByteVector Head = S.readBlock(12);
  bool Ok = AtomNestingWithin(S);
  if (Ok && Head.startsWith("ID3")) Ok = ChapterFramesWithin(S, 0);
  // Tags in the chunks of WAV and AIFF files.
  const bool Riff = Head.startsWith("RIFF") || Head.startsWith("RIFX"), Form = Head.startsWith("FORM");
  if (Ok && (Riff || Form)) {
    const long End = S.length();
    for (long long Pos = 12; Ok && Pos + 8 <= End;) {
      S.seek(static_cast<long>(Pos));
      const TagLib::ByteVector C = S.readBlock(8);
      if (C.size() != 8) break;
      const long long Size = C.toUInt(4, !Head.startsWith("RIFF"));
      if (C.startsWith("ID3 ") || C.startsWith("id3 ")) Ok = ChapterFramesWithin(S, static_cast<long>(Pos + 8));
      Pos += 8 + Size + (Size & 1);
    }
  }
  // An MP3 (or a file whose type the content decides) whose tag follows leading junk.
  static const char* const kOtherTypes[] = {"OGG", "FLAC", "MPC", "WV",     "SPX", "OPUS", "TTA", "M4A",  "M4R", "M4B",
                                            "M4P", "MP4",  "3G2", "M4V",    "WMA", "ASF",  "AIF", "AIFF", "AFC", "AIFC",
                                            "WAV", "APE",  "MOD", "MODULE", "NST", "WOW",  "S3M", "IT",   "XM",  "OGA"};
  const bool Mpeg =
      std::none_of(std::begin(kOtherTypes), std::end(kOtherTypes), [&](const char* T) { return Ext == T; });
  if (Ok && Mpeg && !Head.startsWith("ID3")) {
    // By its content the library takes a file as MPEG only with a frame in its first 1,024 bytes,
    // and its search for the tag stops at the first frame.
    const long At = ID3v2AfterJunk(S, Ext == "MP3" ? LONG_MAX : 1024 + 2);
    if (At > 0) Ok = ChapterFramesWithin(S, At);
  }
  S.seek(0);
  return Ok;
}

// Runs Read on a thread of its own with a stack of kReadStackBytes; false when no such thread
// could be made.
bool OnLargeStack(const std::function<void()>& Read) {
#ifdef _WIN32
  struct TBody {
    static DWORD WINAPI Run(void* P) {
      (*static_cast<const std::function<void()>*>(P))();
      return 0;
    }
  };
  const TKernelHandle T(CreateThread(nullptr, kReadStackBytes, &TBody::Run, const_cast<std::function<void()>*>(&Read),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!T) return false;
  WaitForSingleObject(T.get(), INFINITE);
  return true;
#else
  struct TBody {
    static void* Run(void* P) {
      (*static_cast<const std::function<void()>*>(P))();
      return nullptr;
    }
  };
  pthread_attr_t A;
  if (pthread_attr_init(&A) != 0) return false;
  pthread_attr_setstacksize(&A, kReadStackBytes);
  pthread_t T;
  const bool Made = pthread_create(&T, &A, &TBody::Run, const_cast<std::function<void()>*>(&Read)) == 0;
  pthread_attr_destroy(&A);
  if (Made) pthread_join(T, nullptr);
  return Made;
#endif
}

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
  const std::string Ext = ExtensionOf(Name);
  {
    TagLib::FileStream Check(Name, true);
    if (!NestingWithinBounds(Check, Ext)) return false;
  }
  bool Ok = false;
  const bool Ran = OnLargeStack([&] {
    try {
      TagLib::FileRef Ref(Name, true, TagLib::AudioProperties::Average);
      Ok = ReadFrom(Ref, Values);
    } catch (const std::exception&) {
      Ok = false;  // out of memory on a damaged file: no tags
    }
  });
  return Ran && Ok;
}

bool ReadAudioTagsOfStream(TagLib::IOStream& Stream, TAudioTagValues& Values) {
  if (!NestingWithinBounds(Stream, ExtensionOf(Stream.name()))) return false;
  bool Ok = false;
  const bool Ran = OnLargeStack([&] {
    try {
      TagLib::FileRef Ref(&Stream, true, TagLib::AudioProperties::Average);
      Ok = ReadFrom(Ref, Values);
    } catch (const std::exception&) {
      Ok = false;
    }
  });
  return Ran && Ok;
}
