// The player's rules without windows: speed captions and the pitch that keeps normal pitch, the
// speed marked after a back-end answered, seeking and the seek bar, the time label (total hours,
// unknown durations), the oscilloscope's columns, and what a medium's end leads to.
#include <gtest/gtest.h>

#include "viewer/player/PlayerRules.h"

using namespace player;

TEST(PlayerRules, SpeedCaptionsTakeTheLocaleSeparator) {
  TFormatSettings Dot, Comma;
  Comma.DecimalSeparator = L',';
  const struct {
    int Percent;
    const wchar_t* WithDot;
    const wchar_t* WithComma;
  } Rows[] = {{25, L"0.25x", L"0,25x"},  {50, L"0.5x", L"0,5x"},  {75, L"0.75x", L"0,75x"},  {100, L"1x", L"1x"},
              {125, L"1.25x", L"1,25x"}, {150, L"1.5x", L"1,5x"}, {175, L"1.75x", L"1,75x"}, {200, L"2x", L"2x"}};
  for (const auto& R : Rows) {
    EXPECT_EQ(SpeedCaption(R.Percent, Dot), R.WithDot) << R.Percent;
    EXPECT_EQ(SpeedCaption(R.Percent, Comma), R.WithComma) << R.Percent;
  }
}

TEST(PlayerRules, PitchKeepsNormalPitchAndIsBypassedAtNormalSpeed) {
  const struct {
    double Speed;
    int Pitch;
    bool Active;
  } Rows[] = {{0.25, 4000, true},
              {0.5, 2000, true},
              {0.75, 1333, true},
              {1.0, 1000, false},
              {1.25, 800, true},
              {1.5, 667, true},
              {1.75, 571, true},
              {2.0, 500, true},
              // 1000 / 1.6 = 625 exactly; 1000 / 0.8 = 1250 exactly; halves go to even: 1000 / 2.5 ...
              {1.6, 625, true},
              {0.8, 1250, true}};
  for (const auto& R : Rows) {
    EXPECT_EQ(PitchForSpeed(R.Speed), R.Pitch) << R.Speed;
    EXPECT_EQ(PitchScalerActive(R.Speed), R.Active) << R.Speed;
  }
}

TEST(PlayerRules, ARefusedSpeedMarksTheSpeedTheBackEndReports) {
  EXPECT_EQ(SpeedItemToMark(1.5, 1.5), 5);
  EXPECT_EQ(SpeedItemToMark(2.0, 1.0), 3);   // refused: still 1x
  EXPECT_EQ(SpeedItemToMark(0.25, 0.5), 1);  // clamped by the back-end
  EXPECT_EQ(SpeedItemToMark(1.5, 1.1), -1);  // a speed the menu does not have
}

TEST(PlayerRules, SeekingAndTheSeekBar) {
  EXPECT_EQ(SeekTarget(60000, false), 45000);
  EXPECT_EQ(SeekTarget(60000, true), 90000);
  EXPECT_EQ(SeekTarget(5000, false), -10000);  // the back-end keeps it inside the medium
  EXPECT_EQ(SeekBarMax(10000), 66);
  EXPECT_EQ(SeekBarMax(0), 0);
  EXPECT_EQ(SeekBarMax(-1), 0);
  // A click on a bar 214 pixels wide with 0..200: the thumb's half off each end.
  const struct {
    int X, Width, Min, Max, Expected;
  } Rows[] = {{7, 214, 0, 200, 0}, {207, 214, 0, 200, 200}, {107, 214, 0, 200, 100},
              {0, 214, 0, 200, 0}, {214, 214, 0, 200, 200},  // outside the track: the ends
              {8, 214, 0, 1, 0},   {107, 214, 0, 1, 0},      // 0.5 rounds to even
              {108, 214, 0, 1, 1}, {107, 214, 10, 11, 10},   // 10.5 -> 10
              {57, 114, 0, 3, 2},  {7, 14, 0, 100, 0}};      // 1.5 -> 2; a bar too narrow
  for (const auto& R : Rows)
    EXPECT_EQ(SeekBarClickPosition(R.X, R.Width, R.Min, R.Max), R.Expected) << R.X << " of " << R.Width;
}

TEST(PlayerRules, TimesShowTotalHoursAndUnknownDurations) {
  const struct {
    long long Ms;
    const wchar_t* Text;
  } Rows[] = {{0, L"00:00:00"},        {999, L"00:00:00"},        {61000, L"00:01:01"},
              {3599999, L"00:59:59"},  {3600000, L"01:00:00"},    {86399000, L"23:59:59"},
              {90000000, L"25:00:00"}, {360000000, L"100:00:00"}, {-1, L"--:--:--"}};
  for (const auto& R : Rows) EXPECT_EQ(FormatMediaTime(R.Ms), R.Text) << R.Ms;
  EXPECT_EQ(MediaTimeLabel(61000, 90000000), L"00:01:01 -- 25:00:00");
  EXPECT_EQ(MediaTimeLabel(61000, 0), L"00:01:01 -- --:--:--");
  EXPECT_EQ(MediaTimeLabel(0, -5), L"--:--:-- -- --:--:--");
  EXPECT_EQ(MediaTimeLabel(-20, 5000), L"00:00:00 -- 00:00:05");
}

TEST(PlayerRules, OscilloscopeColumns) {
  // 215 samples per channel in 0..255 onto an image 100 x 60: every 2nd sample, divided by 4.
  std::vector<std::vector<int>> Data(2, std::vector<int>(215));
  for (int i = 0; i < 215; ++i) {
    Data[0][i] = i;
    Data[1][i] = 255 - i;
  }
  const auto W = WaveColumns(Data, 255, 215, 100, 60);
  ASSERT_EQ(W.size(), 100u);
  EXPECT_EQ(W[0].X, 0);
  EXPECT_EQ(W[0].Y, 63);
  EXPECT_EQ(W[10].X, 5);  // sample 20 / 4
  EXPECT_EQ(W[99].X, 198 / 4);
  // One channel: Y follows X 5 lower.
  const auto Mono = WaveColumns({Data[0]}, 255, 215, 100, 60);
  EXPECT_EQ(Mono[10].Y, Mono[10].X - 5);
  // An image wider than the samples: step 1, columns past the data stay 0.
  const auto Wide = WaveColumns(Data, 255, 215, 300, 300);
  EXPECT_EQ(Wide[214].X, 214);
  EXPECT_EQ(Wide[250].X, 0);
  // Spectrum heights are held within 5 .. height - 10.
  const std::vector<int> Spec = {0, 20, 255, 100};
  const auto S = SpectrumColumns(Spec, 255, 4, 60);
  EXPECT_EQ(S, (std::vector<int>{5, 5, 50, 25}));
  EXPECT_EQ(SpectrumColumns({255}, 255, 1, 12), (std::vector<int>{5}));  // 5 wins over 12 - 10
}

TEST(PlayerRules, WhatTheEndOfAMediumLeadsTo) {
  const struct {
    const char* Case;
    bool Listens;
    int Count;
    bool Repeat, Full;
    long long Duration;
    bool Replay, Leave, Stop, Next, Back;
  } Rows[] = {
      {"nobody listens", false, 3, false, false, 1000, false, false, false, false, false},
      {"one entry, repeat: play it again", true, 1, true, false, 1000, true, false, false, false, false},
      {"one entry, no repeat", true, 1, false, false, 1000, false, false, true, true, false},
      {"playlist, repeat: the host's next", true, 3, true, false, 1000, false, false, true, true, false},
      {"full screen: out, next, back in", true, 3, false, true, 1000, false, true, true, true, true},
      {"no duration: no next", true, 3, false, false, 0, false, false, true, false, false},
  };
  for (const auto& R : Rows) {
    const auto D = MediumEndedDecision(R.Listens, R.Count, R.Repeat, R.Full, R.Duration, true);
    EXPECT_EQ(D.Replay, R.Replay) << R.Case;
    EXPECT_EQ(D.LeaveFullScreen, R.Leave) << R.Case;
    EXPECT_EQ(D.Stop, R.Stop) << R.Case;
    EXPECT_EQ(D.AskNext, R.Next) << R.Case;
    EXPECT_EQ(D.ReturnToFullScreen, R.Back) << R.Case;
  }
}
