// The back-ends' rules that need no medium: the stream lists numbered over every stream of the
// graph, stream names from locales, the video fitted into its control, the controls panel's
// place in full screen, the kinds' names.
#include <gtest/gtest.h>

#include <windows.h>

#include "viewer/media/FullScreenFormUnit.h"
#include "viewer/media/clsMMWrappers.h"

namespace {

const GUID kAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kVideo = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kText = {0x73747874, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kSubtitle = {0xE487EB08, 0x6B26, 0x4BE9, {0x9D, 0xD3, 0x99, 0x34, 0x34, 0xD3, 0x13, 0xFD}};

}  // namespace

TEST(StreamList, NumbersRunOverAllStreamsOfAllFilters) {
  // A splitter with video, two audio streams and a subtitle, then a decoder with one audio
  // stream of its own.
  const std::vector<TStreamInfoEntry> Streams = {
      {kVideo, 1, 0, L"Video"},  {kAudio, 0, 0, L"Commentary"}, {kAudio, 1, 1033, L""},
      {kSubtitle, 0, 1031, L""}, {kAudio, 0, 0, L""},           {kText, 1, 0, L"Signs"},
  };
  std::vector<TTrackDescription> List;
  int Enable = 0;
  EXPECT_EQ(BuildStreamList(Streams, 0, -1, List, Enable), 2);
  EXPECT_EQ(Enable, -1);
  ASSERT_EQ(List.size(), 3u);
  const int AudioIds[] = {1, 2, 4};
  const std::wstring AudioNames[] = {L"Commentary", L"US en", L""};
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(List[I].ID, AudioIds[I]) << I;
    EXPECT_EQ(List[I].Name, AudioNames[I]) << I;
  }
  // Selecting by number switches on that stream only when it is of the kind asked for.
  BuildStreamList(Streams, 0, 4, List, Enable);
  EXPECT_EQ(Enable, 4);
  BuildStreamList(Streams, 0, 3, List, Enable);
  EXPECT_EQ(Enable, -1);

  EXPECT_EQ(BuildStreamList(Streams, 2, 3, List, Enable), 5);
  EXPECT_EQ(Enable, 3);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0].ID, 3);
  EXPECT_EQ(List[0].Name, L"DE de");
  EXPECT_EQ(List[1].Name, L"Signs");

  EXPECT_EQ(BuildStreamList({}, 0, 0, List, Enable), -1);
  EXPECT_TRUE(List.empty());
}

TEST(StreamList, LocaleNames) {
  EXPECT_EQ(StreamLocaleName(1033), L"US en");
  EXPECT_EQ(StreamLocaleName(1036), L"FR fr");
  EXPECT_EQ(StreamLocaleName(2057), L"GB en");
}

TEST(MediaGeometry, VideoFitsCentredInItsControl) {
  const struct {
    RECT Video, Client, Want;
  } Cases[] = {
      {{0, 0, 1920, 1080}, {0, 0, 800, 600}, {0, 75, 800, 525}},
      {{0, 0, 640, 480}, {0, 0, 1600, 900}, {200, 0, 1400, 900}},
      {{0, 0, 320, 240}, {0, 0, 320, 240}, {0, 0, 320, 240}},
      {{0, 0, 0, 0}, {0, 0, 300, 200}, {0, 0, 300, 200}},
      {{0, 0, 100, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& C : Cases) {
    const RECT R = FitAspect(C.Video, C.Client);
    EXPECT_EQ(R.left, C.Want.left);
    EXPECT_EQ(R.top, C.Want.top);
    EXPECT_EQ(R.right, C.Want.right);
    EXPECT_EQ(R.bottom, C.Want.bottom);
  }
}

TEST(MediaGeometry, ControlsPanelInFullScreen) {
  const RECT R = FullScreenPanelBounds(1920, 1080, 130);
  EXPECT_EQ(R.left, 480);
  EXPECT_EQ(R.top, 950);
  EXPECT_EQ(R.right - R.left, 960);
  EXPECT_EQ(R.bottom - R.top, 130);
  const RECT S = FullScreenPanelBounds(1281, 1024, 40);
  EXPECT_EQ(S.left, 320);
  EXPECT_EQ(S.right - S.left, 640);
}

TEST(MediaKinds, DisplayNames) {
  EXPECT_STREQ(MMSelectionNames[mmselDS], L"DShow");
  EXPECT_STREQ(MMSelectionNames[mmselWMP9], L"WMP");
  EXPECT_STREQ(MMSelectionNames[mmselVLC], L"VLC");
}

TEST(WindowsMediaPlayerRules, PlayStatesAndUserInterfaceMode) {
  // The control's play states 0 to 11, and values it does not have.
  const TMMState Want[] = {mmsUninitialized, mmsStopped, mmsPaused,  mmsPlaying, mmsPlaying, mmsPlaying,
                           mmsPlaying,       mmsStopped, mmsStopped, mmsStopped, mmsStopped, mmsPlaying};
  for (long S = 0; S < 12; ++S) EXPECT_EQ(WMPPlayStateToMMState(S), Want[S]) << "state " << S;
  for (long S : {-1L, 12L, 1000L}) EXPECT_EQ(WMPPlayStateToMMState(S), mmsUninitialized) << "state " << S;
  const struct {
    const wchar_t* Version;
    const wchar_t* Mode;
  } Modes[] = {{L"12.0.7601.16982", L"full"}, {L"12", L"full"}, {L"11.0.6002.18311", L"none"},
               {L"9.0.0.4503", L"none"},      {L"1", L"none"},  {L"", L"none"}};
  for (const auto& M : Modes) EXPECT_EQ(WMPUiModeForVersion(M.Version), M.Mode) << std::wstring(M.Version).size();
}
