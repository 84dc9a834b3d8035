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

}  // namespace
