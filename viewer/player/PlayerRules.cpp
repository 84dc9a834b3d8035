/*
 * Pure player arithmetic: speed captions and pitch, seek-bar steps and click positions, time
 * labels, scaling of analyser data into oscilloscope columns, and the end-of-medium decision. The
 * window code feeds in numbers and acts on the results.
 */
#include "viewer/player/PlayerRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace player {

// Percent 150 gives 1.5 and "1.5x"; 25 gives "0.25x"; 100 gives "1x".
std::wstring SpeedCaption(int Percent, const TFormatSettings& FS) { return FormatFloat(L"0.##x", Percent / 100.0, FS); }

int PitchForSpeed(double Speed) {
  // A speed of zero or less gets the pitch of normal speed. For example, 0.5 gives 2000 and 1.5
  // gives 666.67, rounded to 667.
  if (Speed <= 0) return 1000;
  return static_cast<int>(Round(1000.0 / Speed));
}

// The comparison is exact: any speed that is not exactly 1.0 turns the scaler on.
bool PitchScalerActive(double Speed) { return Speed != 1.0; }

int SpeedItemToMark(double Asked, double Reported) {
  const double Shown = Asked == Reported ? Asked : Reported;
  // The speed is rounded to whole percent and looked up in kSpeedPercents. 1.5 gives 150 and item
  // 5; 1.1 gives 110, which matches no item, so -1.
  const int64 Pct = Round(Shown * 100);
  for (int i = 0; i < 8; ++i)
    if (kSpeedPercents[i] == Pct) return i;
  return -1;
}

int SeekBarMax(int64_t DurationMs) {
  if (DurationMs <= 0) return 0;
  // 60000 ms gives 400 steps of 150 ms. Very long durations are capped at the largest int.
  return static_cast<int>(std::min<int64_t>(DurationMs / kTimerMs, 0x7fffffff));
}

int64_t SeekTarget(int64_t PositionMs, bool Forward) {
  return Forward ? PositionMs + kSeekForwardMs : PositionMs - kSeekBackMs;
}

int SeekBarClickPosition(int X, int Width, int Min, int Max) {
  // A bar 14 pixels wide or less has no track between the thumb halves, and this also avoids
  // dividing by zero or a negative width.
  if (Width <= 14) return Min;
  // For example, X 107 on a bar 214 wide with range 0..400 gives 100/200 × 400 = 200. Clicks
  // inside the 7-pixel ends fall outside the range and are clamped.
  const double P = static_cast<double>(X - 7) / (Width - 14) * (Max - Min) + Min;
  return static_cast<int>(std::clamp<int64>(Round(P), Min, Max));
}

std::wstring FormatMediaTime(int64_t Ms) {
  if (Ms < 0) return kUnknownTime;
  const int64_t S = Ms / 1000;
  wchar_t Buf[40];
  // 3725000 ms is 3725 s, shown as "01:02:05". The hours are not wrapped at 24.
  std::swprintf(Buf, 40, L"%02lld:%02lld:%02lld", static_cast<long long>(S / 3600), static_cast<long long>(S / 60 % 60),
                static_cast<long long>(S % 60));
  return Buf;
}

std::wstring MediaTimeLabel(int64_t PositionMs, int64_t DurationMs) {
  if (DurationMs <= 0)
    return std::wstring(PositionMs > 0 ? FormatMediaTime(PositionMs) : kUnknownTime) + L" -- " + kUnknownTime;
  return FormatMediaTime(std::max<int64_t>(0, PositionMs)) + L" -- " + FormatMediaTime(DurationMs);
}

TColumnScale ScaleColumns(int NumSamples, int MaxY, int ImageWidth, int ImageHeight) {
  TColumnScale C;
  // Step samples per column and Divisor for height. For example, 430 samples on 180 columns give
  // step 2, and MaxY 255 on 60 pixels gives divisor 4. Both are at least 1.
  C.Step = std::max(1, ImageWidth > 0 ? NumSamples / ImageWidth : 1);
  C.Divisor = std::max(1, ImageHeight > 0 ? MaxY / ImageHeight : 1);
  return C;
}

std::vector<TWavePoint> WaveColumns(const std::vector<std::vector<int>>& Data, int MaxY, int NumSamples, int ImageWidth,
                                    int ImageHeight) {
  // Every column starts as (0, 0). Columns past the end of channel 0's data stay that way.
  std::vector<TWavePoint> Out(static_cast<size_t>(std::max(0, ImageWidth)));
  if (Data.empty()) return Out;
  const TColumnScale C = ScaleColumns(NumSamples, MaxY, ImageWidth, ImageHeight);
  for (int i = 0; i < ImageWidth; ++i) {
    const size_t At = static_cast<size_t>(i) * C.Step;
    if (At >= Data[0].size()) break;
    Out[i].X = Data[0][At] / C.Divisor;
    Out[i].Y = Data.size() >= 2 && At < Data[1].size() ? Data[1][At] / C.Divisor : Out[i].X - 5;
  }
  return Out;
}

std::vector<int> SpectrumColumns(const std::vector<int>& Data, int MaxY, int ImageWidth, int ImageHeight) {
  // Columns start at the floor height 5. Columns the data does not reach keep it.
  std::vector<int> Out(static_cast<size_t>(std::max(0, ImageWidth)), 5);
  const TColumnScale C = ScaleColumns(static_cast<int>(Data.size()), MaxY, ImageWidth, ImageHeight);
  for (int i = 0; i < ImageWidth; ++i) {
    const size_t At = static_cast<size_t>(i) * C.Step;
    if (At >= Data.size()) break;
    // Heights are clamped to 5 .. ImageHeight - 10. On an image under 15 pixels high the outer max
    // leaves 5.
    Out[i] = std::max(5, std::min(Data[At] / C.Divisor, ImageHeight - 10));
  }
  return Out;
}

TMediumEnded MediumEndedDecision(bool HostListens, int PlaylistCount, bool RepeatList, bool FullScreen,
                                 int64_t DurationMs, bool HasBackEnd) {
  TMediumEnded D;
  // When the host does not listen, every field stays false and the player does nothing.
  if (!HostListens) return D;
  // A playlist of fewer than two entries with repeat on replays the medium, and nothing else is
  // done.
  if (PlaylistCount < 2 && RepeatList) {
    D.Replay = true;
    return D;
  }
  D.LeaveFullScreen = FullScreen;
  D.Stop = true;
  // A duration of 0 means nothing is asked of the host. Any other value, negative ones too, asks
  // for the next medium.
  D.AskNext = DurationMs != 0;
  D.ReturnToFullScreen = FullScreen && HasBackEnd;
  return D;
}

}  // namespace player
