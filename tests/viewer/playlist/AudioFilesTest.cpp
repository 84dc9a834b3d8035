// The tags object of the player and the playlists: the embedded cover as a picture, the system's
// thumbnail for a known type without one, nothing for a type the library does not read, and
// damaged files that give no picture rather than a crash.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/MemoryGrowth.h"
#include "common/TestPaths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "viewer/playlist/MMTagATLWrapper.h"
#include "viewer/playlist/QZPlayListsMngr.h"

namespace {

std::wstring Audio(const std::wstring& Name) {
  const char* Root = std::getenv("QZ_AUDIO_FIXTURES");
  return (Root ? qztest::UnixToWinePath(Root) : std::wstring(L".")) + L"\\" + Name;
}

TEST(AudioFiles, EmbeddedCoversBecomeTheOnlyPicture) {
  struct Case {
    const wchar_t* File;
    int Width, Height;  // of the cover the fixture script embeds
    const wchar_t* Title;
  } Cases[] = {{L"with_cover.mp3", 8, 6, L"Mp3 Title"}, {L"tagged.flac", 5, 4, L"Flac Title"}};
  for (const Case& C : Cases) {
    TQZAudioFiles A(Audio(C.File));
    EXPECT_TRUE(A.HasFileType());
    EXPECT_EQ(A.Title(), C.Title);
    EXPECT_EQ(A.Filepath(), Audio(C.File));
    ASSERT_EQ(A.PictureCount(), 1);
    ASSERT_NE(A.GetPicture(0), nullptr);
    EXPECT_EQ(A.GetPicture(0)->Width(), C.Width);
    EXPECT_EQ(A.GetPicture(0)->Height(), C.Height);
    EXPECT_EQ(A.GetPicture(1), nullptr);
    EXPECT_EQ(A.GetPicture(-1), nullptr);
  }
}

TEST(AudioFiles, KnownTypesWithoutCoverTakeTheSystemThumbnailOrIcon) {
  // No picture in the file, or one over the size cap or cut short by a damaged frame: the
  // shell's thumbnail of the file stands in, or the type's icon (Wine makes no thumbnails).
  for (const wchar_t* Name : {L"no_cover.mp3", L"tagged.ogg", L"huge_cover.mp3", L"bad_frame_size.mp3"}) {
    SCOPED_TRACE(UTF8Encode(Name));
    TQZAudioFiles A(Audio(Name));
    EXPECT_TRUE(A.HasFileType());
    ASSERT_EQ(A.PictureCount(), 1);
    EXPECT_GT(A.GetPicture(0)->Width(), 1);
    EXPECT_EQ(A.GetPicture(1), nullptr);
  }
  TQZAudioFiles Huge(Audio(L"huge_cover.mp3"));
  EXPECT_EQ(Huge.Title(), L"Huge Cover");
}

// A cover of a few hundred kilobytes that declares 16,384 x 16,384 pixels is not decoded (every
// list entry keeps its tags and cover): the type's picture stands in, and memory stays bounded.
TEST(AudioFiles, ACoverDeclaringAHugePictureIsNotDecoded) {
  qztest::MemoryGrowth Memory;
  TQZAudioFiles A(Audio(L"bomb_cover.mp3"));
  const auto Growth = Memory.Stop("reading a cover of 16384 x 16384");
  EXPECT_LT(Growth, 256u << 20);
  EXPECT_EQ(A.Title(), L"Bomb Cover");
  ASSERT_EQ(A.PictureCount(), 1);
  EXPECT_LE(A.GetPicture(0)->Width(), 600);
}

TEST(AudioFiles, UnreadableFilesGiveEmptyTagsAndNoPicture) {
  for (const wchar_t* Name : {L"notes.txt", L"truncated.flac", L"missing.mp3"}) {
    TQZAudioFiles A(Audio(Name));
    EXPECT_FALSE(A.HasFileType());
    EXPECT_TRUE(A.Title().empty());
    EXPECT_EQ(A.DurationSec(), 0);
    EXPECT_EQ(A.PictureCount(), 0);
    EXPECT_EQ(A.GetPicture(0), nullptr);
  }
}

TEST(AudioFiles, ReadingAnotherFileReplacesThePictures) {
  TQZAudioFiles A(Audio(L"with_cover.mp3"));
  A.SetFilepath(Audio(L"tagged.flac"));
  ASSERT_EQ(A.PictureCount(), 1);
  EXPECT_EQ(A.GetPicture(0)->Width(), 5);
  // A file the library cannot read drops the pictures and keeps the rest.
  A.SetFilepath(Audio(L"notes.txt"));
  EXPECT_EQ(A.PictureCount(), 0);
  EXPECT_EQ(A.Title(), L"Flac Title");
  EXPECT_EQ(A.Filepath(), Audio(L"tagged.flac"));
}

TEST(AudioFiles, ThePlaylistLoadsTagsOnce) {
  TQZPlaylistManager M;
  M.AssignList(std::vector<std::wstring>{Audio(L"tagged.ogg"), Audio(L"bad_tag_size.mp3")});
  for (int i = 0; i < M.Count(); ++i) {
    EXPECT_TRUE(M.LoadTags(i));
    ASSERT_NE(M.PlayListItem(i)->AudioFile, nullptr);
  }
  const TQZAudioFiles* First = M.PlayListItem(0)->AudioFile.get();
  EXPECT_EQ(First->Artist(), L"Ogg Artist");
  EXPECT_EQ(First->Year(), L"2018");
  EXPECT_EQ(First->Track(), L"2");
  EXPECT_EQ(First->Genre(), L"Pop");
  EXPECT_EQ(First->Channels(), 1);
  EXPECT_EQ(First->SampleRate(), 8000);
  EXPECT_TRUE(M.LoadTags(0));
  EXPECT_EQ(M.PlayListItem(0)->AudioFile.get(), First);
}

}  // namespace
