// The tag reader over TagLib with files made by Debian's tools: what each format gives, the first
// picture byte for byte, and damaged or hostile files that must give what can be read and never
// crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "platform/audiotags/AudioTagReader.h"

namespace {

std::wstring Audio(const std::wstring& Name) {
  const char* Root = std::getenv("QZ_AUDIO_FIXTURES");
  return (Root ? qztest::UnixToWinePath(Root) : std::wstring(L".")) + L"\\" + Name;
}

std::string Bytes(const std::wstring& Path) { return qztest::ReadAll(Path); }

struct TagCase {
  const wchar_t* File;
  const wchar_t *Title, *Artist, *Album, *Year, *Track, *Genre;
  const wchar_t* Cover;  // the picture's source file, or null for none
  const char* Mime;
};

TEST(AudioTagReader, ReadsTagsFactsAndTheFirstPictureOfEachFormat) {
  const TagCase Cases[] = {
      {L"with_cover.mp3", L"Mp3 Title", L"Mp3 Artist", L"Mp3 Album", L"2021", L"7", L"Rock", L"cover.jpg",
       "image/jpeg"},
      {L"no_cover.mp3", L"Mp3 Title", L"Mp3 Artist", L"Mp3 Album", L"2021", L"7", L"Rock", nullptr, ""},
      {L"title_only.mp3", L"Only Title", L"", L"", L"", L"", L"", nullptr, ""},
      {L"tagged.flac", L"Flac Title", L"Flac Artist", L"Flac Album", L"2019", L"4", L"Jazz", L"cover.png", "image/png"},
      {L"tagged.ogg", L"Ogg Title", L"Ogg Artist", L"Ogg Album", L"2018", L"2", L"Pop", nullptr, ""},
  };
  for (const TagCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << std::string(C.File, C.File + wcslen(C.File)));
    TAudioTagValues V;
    ASSERT_TRUE(ReadAudioTagsOfFile(Audio(C.File), V));
    EXPECT_EQ(V.Title, C.Title);
    EXPECT_EQ(V.Artist, C.Artist);
    EXPECT_EQ(V.Album, C.Album);
    EXPECT_EQ(V.Year, C.Year);
    EXPECT_EQ(V.Track, C.Track);
    EXPECT_EQ(V.Genre, C.Genre);
    EXPECT_EQ(V.DurationSec, 2);  // the tone lasts 2 s
    EXPECT_EQ(V.SampleRate, 8000);
    EXPECT_EQ(V.Channels, 1);
    EXPECT_GT(V.Bitrate, 0);
    EXPECT_EQ(V.FileSize, static_cast<std::int64_t>(Bytes(Audio(C.File)).size()));
    if (C.Cover) {
      EXPECT_EQ(V.Picture, Bytes(Audio(C.Cover)));
      EXPECT_EQ(V.PictureMime, C.Mime);
    } else {
      EXPECT_TRUE(V.Picture.empty());
    }
  }
}

TEST(AudioTagReader, FilesWithoutReaderLeaveTheValuesAlone) {
  for (const wchar_t* Name : {L"notes.txt", L"cover.jpg", L"does_not_exist.mp3", L"truncated.flac"}) {
    SCOPED_TRACE(::testing::Message() << std::string(Name, Name + wcslen(Name)));
    TAudioTagValues V;
    V.Title = L"kept";
    EXPECT_FALSE(ReadAudioTagsOfFile(Audio(Name), V));
    EXPECT_EQ(V.Title, L"kept");
  }
}

TEST(AudioTagReader, DamagedTagBlocksGiveWhatCanBeRead) {
  // A picture frame whose size runs past the file: the tags before it still count, the
  // picture does not.
  TAudioTagValues Frame;
  ASSERT_TRUE(ReadAudioTagsOfFile(Audio(L"bad_frame_size.mp3"), Frame));
  EXPECT_EQ(Frame.Title, L"Mp3 Title");
  EXPECT_TRUE(Frame.Picture.empty());
  // A tag header claiming 256 MB: no crash, no huge allocation, whatever is read is bounded.
  TAudioTagValues Tag;
  ReadAudioTagsOfFile(Audio(L"bad_tag_size.mp3"), Tag);
  EXPECT_LE(Tag.Picture.size(), MaxAudioPictureBytes);
}

TEST(AudioTagReader, PicturesOverTheCapAreLeftOut) {
  TAudioTagValues V;
  ASSERT_TRUE(ReadAudioTagsOfFile(Audio(L"huge_cover.mp3"), V));
  EXPECT_EQ(V.Title, L"Huge Cover");
  EXPECT_TRUE(V.Picture.empty());
  EXPECT_EQ(V.DurationSec, 2);
}

// ---- nesting ---------------------------------------------------------------------------------

std::string Syncsafe(size_t N) {
  return {static_cast<char>((N >> 21) & 0x7F), static_cast<char>((N >> 14) & 0x7F), static_cast<char>((N >> 7) & 0x7F),
          static_cast<char>(N & 0x7F)};
}
std::string Id3Frame(const std::string& Id, const std::string& Payload) {
  return Id + Syncsafe(Payload.size()) + std::string(2, '\0') + Payload;
}
// Depth chapter frames, each the only embedded frame of the one around it (28 bytes a level).
std::string NestedChapters(int Depth) {
  std::string F;
  for (size_t Left = static_cast<size_t>(Depth); Left > 0; --Left)
    F += "CHAP" + Syncsafe(28 * Left - 10) + std::string(2, '\0') + std::string("c\0", 2) + std::string(16, '\0');
  return F;
}
// An ID3v2.4 tag of the frames with the title "Chapters".
std::string Id3Tag(const std::string& Frames) {
  const std::string Body = Frames + Id3Frame("TIT2", std::string("\3Chapters", 9));
  return "ID3" + std::string("\4\0\0", 3) + Syncsafe(Body.size()) + Body;
}
std::string BigEndian(size_t N) {
  return {static_cast<char>(N >> 24), static_cast<char>(N >> 16), static_cast<char>(N >> 8), static_cast<char>(N)};
}
// Depth "moov" atoms, each holding the next, around an empty "free" atom.
std::string NestedAtoms(int Depth) {
  std::string A = BigEndian(20) + "ftypM4A " + std::string(8, '\0');
  for (size_t Left = static_cast<size_t>(Depth); Left > 0; --Left) A += BigEndian(8 * Left + 8) + "moov";
  return A + BigEndian(8) + "free";
}
std::string Wave(const std::string& Id3Chunk) {
  std::string Fmt = "fmt " + std::string("\x10\0\0\0\1\0\1\0\x40\x1F\0\0\x80\x3E\0\0\2\0\x10\0", 20);
  std::string Data = "data" + std::string("\4\0\0\0\0\0\0\0", 8);
  std::string Id3 = "ID3 ";
  for (int i = 0; i < 4; ++i) Id3 += static_cast<char>((Id3Chunk.size() >> (8 * i)) & 0xFF);
  Id3 += Id3Chunk + (Id3Chunk.size() % 2 ? std::string(1, '\0') : "");
  std::string Body = "WAVE" + Fmt + Data + Id3;
  std::string Size;
  for (int i = 0; i < 4; ++i) Size += static_cast<char>((Body.size() >> (8 * i)) & 0xFF);
  return "RIFF" + Size + Body;
}

// Files nested past what the tag library can follow on any stack (100,000 atoms, 50,000 chapter
// frames: 1.4 MB) are refused, wherever the tag sits; nesting within the bounds (9,000 chapter
// frames, more than the stack of a plain thread holds) is read as any tag.
TEST(AudioTagReader, DeeplyNestedAtomsAndChapterFramesNeverTakeTheStack) {
  qztest::TempDir Dir;
  const std::string Mp3 = Bytes(Audio(L"no_cover.mp3"));
  ASSERT_FALSE(Mp3.empty());
  struct Row {
    const wchar_t* Name;
    std::string Data;
    bool Read;
  } Rows[] = {
      {L"deep_chapters.mp3", Id3Tag(NestedChapters(50000)) + Mp3, false},
      {L"deep_chapters_after_junk.mp3", std::string(300, 'j') + Id3Tag(NestedChapters(50000)) + Mp3, false},
      {L"deep_chapters.wav", Wave(Id3Tag(NestedChapters(50000))), false},
      {L"deep_atoms.m4a", NestedAtoms(100000), false},
      {L"deep_atoms_by_content.dat", NestedAtoms(100000), false},
      {L"chapters_within_bounds.mp3", Id3Tag(NestedChapters(9000)) + Mp3, true},
      {L"few_chapters.mp3", Id3Tag(NestedChapters(3) + NestedChapters(2)) + Mp3, true},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(::testing::Message() << std::string(R.Name, R.Name + wcslen(R.Name)));
    qztest::WriteAll(Dir / R.Name, R.Data);
    TAudioTagValues V;
    V.Title = L"kept";
    EXPECT_EQ(ReadAudioTagsOfFile(Dir / R.Name, V), R.Read);
    EXPECT_EQ(V.Title, R.Read ? L"Chapters" : L"kept");
  }
}

}  // namespace
