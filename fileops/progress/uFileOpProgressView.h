#pragma once
// What the progress window shows for one push of an operation thread: the two bars, the caption
// and the label texts, with the once-a-second rule for labels and the speed sample taken at most
// once a second. Kept apart from the window so that the arithmetic can be tested without one.
//
// Sizes show as "<size in automatic units> (<bytes> B)"; recycle, delete and shortcut runs count
// items, so their volume, speed and time labels show "--". Speed is in KB/s over the last sample
// period; the remaining time is hours, minutes and seconds (hours are not wrapped after a day).
#include <cstdint>
#include <string>

#include "fileops/engine/IFileOpProgress.h"

// KB/s of VolumeDone bytes in TimeElapsed_ms; 0 for no time or an overflowing product.
std::int64_t CalcTransfertDebit(std::int64_t TimeElapsed_ms, std::int64_t VolumeDone);
// "1.5 MB (1,572,864 B)".
std::wstring ProgressSizeText(std::int64_t Bytes);
// Milliseconds as "hh:nn:ss".
std::wstring ProgressTimeText(std::int64_t Ms);

// Kept by the window between pushes.
struct TProgressViewState {
  std::uint64_t tickLastUpdate = 0;  // 0: the next push refreshes the labels
  std::uint64_t LastCalcDebitTime = 0;
  std::int64_t LastCalcDebitVolume = 0;
};

struct TProgressView {
  int GgGenerale = -1, GgParFichier = -1;  // -1: leave the bar as it is
  bool Labels = false;                     // false: only the bars change
  std::wstring ItemsToDo, ItemsDone, From, To;
  bool Volumes = false;  // the volume labels below carry texts
  std::wstring Caption, VolToDo, VolDone, CurSize;
  bool Speed = false;  // a new speed sample: AvgSpeed (and RemainTime when not empty)
  std::wstring AvgSpeed, RemainTime;
};

// The view of Info at time Now (milliseconds of a monotonic clock); updates State.
TProgressView ComputeProgressView(const TFileOpProgressInfo& Info, std::uint64_t Now, TProgressViewState& State);
