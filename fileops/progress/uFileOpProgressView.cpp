/*
 * Turns one progress push (TFileOpProgressInfo) into the bar values and texts of the progress
 * window. ComputeProgressView sets the two percentages on every call, but fills the labels only
 * when a second has passed since the last label refresh or the push forces one. Between calls it
 * keeps the refresh time and the last speed sample in the caller's TProgressViewState. The speed
 * is CalcTransfertDebit over the bytes done since the previous sample, and the remaining time
 * divides the bytes left by that speed. ProgressSizeText and ProgressTimeText do the formatting.
 */
#include "fileops/progress/uFileOpProgressView.h"

#include <limits>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/SysUtils.h"

namespace {
const wchar_t* const CountPattern = L"###,###,###,###,###,##0.#";
std::wstring Fmt(const wchar_t* Name, const std::wstring& Arg) { return GetLangConstantFmt(Name, {Arg}); }
}  // namespace

std::int64_t CalcTransfertDebit(std::int64_t TimeElapsed_ms, std::int64_t VolumeDone) {
  // With no elapsed time the result is 0 rather than a division by zero.
  if (TimeElapsed_ms <= 0) return 0;
  // VolumeDone is multiplied by 1000 before it is divided, so any value whose product would leave
  // the signed 64-bit range gives 0.
  if (VolumeDone > std::numeric_limits<std::int64_t>::max() / 1000 ||
      VolumeDone < std::numeric_limits<std::int64_t>::min() / 1000)
    return 0;
  // Bytes times 1000 over milliseconds gives bytes per second, and /1024 gives KB/s: 3,145,728
  // bytes in 1500 ms gives 3,145,728,000 / 1500 = 2,097,152 B/s, which is 2048.
  return VolumeDone * 1000 / TimeElapsed_ms / 1024;
}

std::wstring ProgressSizeText(std::int64_t Bytes) {
  return FormatFileSize(0x7F, static_cast<double>(Bytes)) + L" (" +
         FormatFloat(CountPattern, static_cast<double>(Bytes)) + L" " + GetLangConstant(L"QZUnitByte") + L")";
}

std::wstring ProgressTimeText(std::int64_t Ms) {
  if (Ms < 0) Ms = 0;
  const std::int64_t s = Ms / 1000;
  wchar_t buf[48];
  // Hours are not reduced modulo 24: 90,061,000 ms is 90,061 s, shown as 25:01:01.
  swprintf(buf, 48, L"%02lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
           static_cast<long long>(s % 60));
  return buf;
}

TProgressView ComputeProgressView(const TFileOpProgressInfo& I, std::uint64_t Now, TProgressViewState& St) {
  TProgressView V;
  // Both bars are set on every push, even between label refreshes. With no total a bar stays -1
  // and is left as it is; VolDone 50 of VolTotal 200 gives 25.
  if (I.VolTotal > 0) V.GgGenerale = static_cast<int>(I.VolDone * 100 / I.VolTotal);
  if (I.CurrentFileSize > 0) V.GgParFichier = static_cast<int>(I.CurrentFileProgress * 100 / I.CurrentFileSize);
  // The first push (tickLastUpdate 0) and forced pushes always pass this test. A push 800 ms after
  // the last refresh returns only the bars.
  if (!I.ForceFullRefresh && St.tickLastUpdate != 0 && Now - St.tickLastUpdate <= 1000) return V;

  V.Labels = true;
  V.ItemsToDo = Fmt(L"QZOpsTrdDlgItemsToDo", FormatFloat(CountPattern, static_cast<double>(I.NbTotFiles)));
  V.ItemsDone = Fmt(L"QZOpsTrdDlgItemsDone", FormatFloat(CountPattern, static_cast<double>(I.NbDoneFiles)));
  V.From = Fmt(L"QZOpsTrdDlgFrom", I.FichierSrcEnCours);
  V.To = Fmt(L"QZOpsTrdDlgTo", I.FichierDstEnCours);
  V.Volumes = true;
  // Nothing done yet means the run is still gathering its items, so the else branch shows the
  // gathering caption and zero texts.
  if (I.VolDone != 0) {
    V.Caption = I.sOperation + L" " + IntToStr(V.GgGenerale < 0 ? 0 : V.GgGenerale) + L"%";
    if (I.Kind == okRecycle || I.Kind == okKill || I.Kind == okCreateShortcut) {
      V.VolToDo = Fmt(L"QZOpsTrdDlgVolToDo", L"--");
      V.VolDone = Fmt(L"QZOpsTrdDlgVolDone", L"--");
      V.CurSize = Fmt(L"QZOpsTrdDlgCurSize", L"--");
      V.Speed = true;
      V.AvgSpeed = Fmt(L"QZOpsTrdDlgAvgSpeed", L"--");
      V.RemainTime = Fmt(L"QZOpsTrdDlgRemainTime", L"--");
    } else {
      V.VolToDo = Fmt(L"QZOpsTrdDlgVolToDo", ProgressSizeText(I.VolTotal));
      V.VolDone = Fmt(L"QZOpsTrdDlgVolDone", ProgressSizeText(I.VolDone));
      V.CurSize = Fmt(L"QZOpsTrdDlgCurSize", ProgressSizeText(I.VolCurFile));
      // The sample spans from the previous sample, or from the run's start tick for the first one,
      // and is taken only once a full second has gone. With since 10,000 and Now 10,600, no speed
      // is shown and the sample point stays where it was.
      const std::uint64_t since = St.LastCalcDebitTime ? St.LastCalcDebitTime : I.TickDebut;
      if (Now >= since + 1000) {
        const std::int64_t speed =
            CalcTransfertDebit(static_cast<std::int64_t>(Now - since), I.VolDone - St.LastCalcDebitVolume);
        V.Speed = true;
        V.AvgSpeed = Fmt(L"QZOpsTrdDlgAvgSpeed", FormatFloat(CountPattern, static_cast<double>(speed)));
        St.LastCalcDebitTime = Now;
        St.LastCalcDebitVolume = I.VolDone;
        // A speed under 1 KB/s leaves RemainTime empty. The bytes left divided by KB/s is passed
        // on as milliseconds: 10,240,000 bytes left at 1000 KB/s gives 10,240, shown as 00:00:10.
        if (speed >= 1)
          V.RemainTime = Fmt(L"QZOpsTrdDlgRemainTime", ProgressTimeText((I.VolTotal - I.VolDone) / speed));
      }
    }
  } else {
    V.Caption = GetLangConstant(L"QZOpsTrdDlgGather");
    V.VolToDo = Fmt(L"QZOpsTrdDlgVolToDo", ProgressSizeText(I.VolTotal));
    V.VolDone = Fmt(L"QZOpsTrdDlgVolDone", L"0");
    V.CurSize = Fmt(L"QZOpsTrdDlgCurSize", L"0");
    V.Speed = true;
    V.AvgSpeed = Fmt(L"QZOpsTrdDlgAvgSpeed", L"0");
    V.RemainTime = Fmt(L"QZOpsTrdDlgRemainTime", L"?");
  }
  // Only a label refresh moves the refresh time. Pushes that returned early leave it alone, so the
  // next second still counts from this refresh.
  St.tickLastUpdate = Now;
  return V;
}
