/*
 * Makes the update check's decisions from plain values. It works out whether a check is due from
 * the settings' day-count dates, reads the version page line by line into a TVersionPage, compares
 * dotted versions part by part, finds where a postponement ends, and reduces a page or address to
 * a file name. Each function uses only its arguments, the millisecond constant and the case-blind
 * search defined here.
 */
#include "app/update/uAutoUpdateRules.h"

#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace {

// One millisecond in days, the unit of the dates: half a day is 43,200,000 of them.
constexpr double OneMs = 1.0 / 86400000.0;

// Whole days between two dates, as the runtime counts them (a half millisecond of slack, so that a
// date computed as "now - 1" is one whole day away).
std::int64_t WholeDays(double A, double B) { return static_cast<std::int64_t>(std::fabs(A - B) + OneMs / 2); }

// The position of Needle in Hay from From on, without regard to case; npos when absent.
size_t FindNoCase(std::string_view Hay, std::string_view Needle, size_t From) {
  if (Needle.size() > Hay.size()) return std::string_view::npos;
  // The window i .. i + Needle.size() must stay inside Hay, so a From at or past the end just
  // finds nothing.
  for (size_t i = From; i + Needle.size() <= Hay.size(); ++i) {
    size_t k = 0;
    // Each byte goes through unsigned char, so bytes above 127 reach toupper as valid values.
    while (k < Needle.size() &&
           std::toupper(static_cast<unsigned char>(Hay[i + k])) == std::toupper(static_cast<unsigned char>(Needle[k])))
      ++k;
    if (k == Needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool UpdateCheckDue(double Now, double LastChecked, double DontAskBefore, int Frequency, bool Force) {
  if (Force) return true;
  // Compared to the millisecond, as the settings store them.
  if (!(std::llround(LastChecked / OneMs) < std::llround(Now / OneMs))) return false;
  // A postponement whose end is still ahead of Now stops the check.
  if (std::llround(DontAskBefore / OneMs) > std::llround(Now / OneMs)) return false;
  const std::int64_t Days = WholeDays(LastChecked, Now);
  switch (Frequency) {
    case ufDaily: return Days >= 1;
    // Due from 7 whole days on.
    case ufWeekly: return Days / 7 >= 1;
    // Monthly divides the raw difference by an average month of 30.4375 days. After 30 days this
    // gives 0.99, so no check is due; after 31 days it gives 1.02, so one is.
    case ufMonthly: return static_cast<std::int64_t>(std::fabs(Now - LastChecked) / 30.4375 + OneMs / 2) >= 1;
    case ufNever: return false;
    // An unknown frequency value checks every time.
    default: return true;
  }
}

TVersionPage ParseVersionPage(std::string_view Page) {
  TVersionPage P;
  struct {
    const char* Tag;
    std::string TVersionPage::*Field;
  } const Tags[] = {{"mxVersion", &TVersionPage::Version},
                    {"mxDownload", &TVersionPage::Download},
                    {"mxClientSideName", &TVersionPage::ClientFileName},
                    {"mxRedirection", &TVersionPage::Redirection},
                    {"mxRunParameters", &TVersionPage::RunParameters},
                    {"mxProduct", &TVersionPage::Product},
                    {"mxAuthor", &TVersionPage::Author},
                    {"mxEmail", &TVersionPage::Email}};
  // Lines end at '\n'. A '\r' stays in the line but lies after the value's closing quote.
  size_t Start = 0;
  while (Start < Page.size()) {
    size_t End = Page.find('\n', Start);
    if (End == std::string_view::npos) End = Page.size();
    std::string_view Line = Page.substr(Start, End - Start);
    Start = End + 1;
    // A later line with the same tag overwrites an earlier one. The META NAME text is matched with
    // its case, and only CONTENT is matched without.
    for (const auto& T : Tags) {
      const std::string Key = std::string("META NAME=\"") + T.Tag + "\"";
      const size_t At = Line.find(Key);
      if (At == std::string_view::npos) continue;
      const size_t C = FindNoCase(Line, "CONTENT=\"", At + Key.size());
      if (C == std::string_view::npos) continue;
      // 9 is the length of CONTENT=".
      const size_t From = C + 9;
      const size_t To = Line.find('"', From);
      if (To == std::string_view::npos) continue;  // a value without its end: a truncated page
      P.*T.Field = std::string(Line.substr(From, std::min<size_t>(To - From, 255)));
    }
  }
  return P;
}

int CompareVersions(std::string_view A, std::string_view B) {
  // Part takes the text up to the next dot, leaves the rest in S, and trims spaces and a trailing
  // '\r'.
  auto Part = [](std::string_view& S) -> long long {
    size_t Dot = S.find('.');
    std::string_view P = S.substr(0, Dot);
    S = Dot == std::string_view::npos ? std::string_view() : S.substr(Dot + 1);
    while (!P.empty() && P.front() == ' ') P.remove_prefix(1);
    while (!P.empty() && (P.back() == ' ' || P.back() == '\r')) P.remove_suffix(1);
    // More than 18 digits could overflow long long, so such a part counts 0, like an empty one.
    if (P.empty() || P.size() > 18) return 0;
    long long V = 0;
    for (char c : P) {
      if (c < '0' || c > '9') return 0;
      V = V * 10 + (c - '0');
    }
    return V;
  };
  // A side that runs out of parts gives 0 for each one missing, so "1.2" equals "1.2.0". For
  // "1.10" against "1.9", 10 > 9 makes A newer.
  while (!A.empty() || !B.empty()) {
    const long long X = Part(A), Y = Part(B);
    if (X != Y) return X > Y ? 1 : -1;
  }
  return 0;
}

double PostponedUntil(double Now, TPostpone Choice) {
  switch (Choice) {
    case ppNextDay: return Now + 1;
    case ppNextWeek: return Now + 7;
    case ppNextMonth: {
      // The time of day is kept apart and added back to the new date.
      const double Whole = std::floor(Now), Time = Now - Whole;
      int Y, M, D;
      DecodeDate(Whole, Y, M, D);
      // December rolls over to January of the next year.
      if (++M > 12) M = 1, ++Y;
      TDateTime R = 0;
      while (D > 28 && !TryEncodeDate(Y, M, D, R)) --D;  // 31 January -> end of February
      // For 31 January 2025, the loop fails at 31, 30 and 29 and stops at 28, which this line
      // encodes. In 2024 it stops at 29 with R already set, so this line is skipped.
      if (D <= 28) TryEncodeDate(Y, M, D, R);
      return R + Time;
    }
  }
  // A choice outside the three postpones nothing.
  return Now;
}

std::string UpdateFileName(std::string_view ClientFileName, std::string_view DownloadUrl) {
  std::string_view N = ClientFileName;
  if (N.empty()) {
    // Query and fragment are cut off first, so .../setup.exe?x=1 gives setup.exe.
    std::string_view U = DownloadUrl.substr(0, DownloadUrl.find_first_of("?#"));
    N = U.substr(U.find_last_of('/') == std::string_view::npos ? 0 : U.find_last_of('/') + 1);
  }
  // Only what follows the last '/', '\' or ':' remains, so ..\x.exe becomes x.exe.
  const size_t Sep = N.find_last_of("/\\:");
  if (Sep != std::string_view::npos) N = N.substr(Sep + 1);
  std::string R;
  // Control characters and the ones Windows forbids in names are dropped. Other bytes stay, UTF-8
  // included.
  for (char c : N)
    if (static_cast<unsigned char>(c) >= 32 && !std::strchr("<>\"|?*", c)) R += c;
  while (!R.empty() && (R.back() == '.' || R.back() == ' ')) R.pop_back();
  while (!R.empty() && (R.front() == '.' || R.front() == ' ')) R.erase(R.begin());
  // After the trimming at both ends, a name made only of dots or spaces, such as "..", comes back
  // empty.
  return R;
}
