#pragma once
// The player's arithmetic and decisions, apart from its windows: the speed menu and the pitch
// that keeps the sound at normal pitch, seeking, the seek bar's unit and a click on it, the time
// label, the oscilloscope's columns, and what happens when a medium ends. No Windows header here:
// the rules build and test anywhere.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace player {

// The timer period, which is also one seek bar step.
constexpr int kTimerMs = 150;
constexpr int kSeekBackMs = 15000, kSeekForwardMs = 30000;
// The speeds of the speed menu, in percent.
constexpr int kSpeedPercents[8] = {25, 50, 75, 100, 125, 150, 175, 200};
// What the time label shows for a duration the back-end cannot tell.
inline const wchar_t kUnknownTime[] = L"--:--:--";

// "0.25x", "1x", "1.5x": the speed in the pattern "0.##x" with the locale's decimal separator.
std::wstring SpeedCaption(int Percent, const TFormatSettings& FS);
// The pitch scaler's pitch for a speed: 1000 / speed, rounded half to even (1.5x -> 667).
int PitchForSpeed(double Speed);
// The audio goes through the pitch scaler only while the speed is not normal.
bool PitchScalerActive(double Speed);
// The speed item to mark after asking the back-end for Asked when it reports Reported: the asked
// one when it took it, else the one of the reported speed (-1 when no item has that speed).
int SpeedItemToMark(double Asked, double Reported);

// The seek bar's maximum for a duration (one step per timer period; 0 for an unknown duration).
int SeekBarMax(int64_t DurationMs);
// Where a seek button goes (the back-end deals with places outside the medium).
int64_t SeekTarget(int64_t PositionMs, bool Forward);
// The bar position a left click at X selects on a bar Width pixels wide: the thumb's half
// (7 pixels) off each end, rounded half to even, kept within Min..Max.
int SeekBarClickPosition(int X, int Width, int Min, int Max);

// "hh:nn:ss" with total hours (25 hours: "25:00:00"); a negative time is unknown.
std::wstring FormatMediaTime(int64_t Ms);
// "position -- duration"; a duration of 0 or less is unknown, and so is the position then.
std::wstring MediaTimeLabel(int64_t PositionMs, int64_t DurationMs);

// The oscilloscope's columns from the analysers: Step through NumSamples values per column,
// values divided down to the image height.
struct TColumnScale {
  int Step = 1, Divisor = 1;
};
TColumnScale ScaleColumns(int NumSamples, int MaxY, int ImageWidth, int ImageHeight);
struct TWavePoint {
  int X = 0, Y = 0;
};
// One pair per column: channel 0 in X, channel 1 in Y (X - 5 for one channel).
std::vector<TWavePoint> WaveColumns(const std::vector<std::vector<int>>& Data, int MaxY, int NumSamples, int ImageWidth,
                                    int ImageHeight);
// One height per column, kept within 5 .. ImageHeight - 10.
std::vector<int> SpectrumColumns(const std::vector<int>& Data, int MaxY, int ImageWidth, int ImageHeight);

// What the player does when the back-end says the medium ended.
struct TMediumEnded {
  bool Replay = false;  // play the same medium again, nothing else
  bool LeaveFullScreen = false;
  bool Stop = false;
  bool AskNext = false;             // OnMediaEnded to the host
  bool ReturnToFullScreen = false;  // post 1124, so the next medium plays full screen
};
TMediumEnded MediumEndedDecision(bool HostListens, int PlaylistCount, bool RepeatList, bool FullScreen,
                                 int64_t DurationMs, bool HasBackEnd);

}  // namespace player
