#pragma once
// What the update check decides without the network: whether an automatic check is due, what the
// maker's version page says, whether its version is newer, and where a postponement ends. No
// Windows here, so the page reader is also fuzzed natively.
#include <string>
#include <string_view>

// [AutoUpdate] "Frequency".
enum TUpdateFrequency { ufDaily = 0, ufWeekly = 1, ufMonthly = 2, ufNever = 3 };

// Dates are day counts (the settings' date-time values). Force (the menu command) always checks;
// otherwise the last check must lie in the past, no postponement may run, and a whole period of
// the frequency must have passed since the last check.
bool UpdateCheckDue(double Now, double LastChecked, double DontAskBefore, int Frequency, bool Force);

// The tags of the version page: lines holding META NAME="mx..." and, further on, CONTENT="..."
// (the word in any case); a value is cut at 255 characters, and one without its closing quote
// (a truncated page) is not taken. Text is taken as bytes (the page is
// ASCII or UTF-8).
struct TVersionPage {
  std::string Version, Download, ClientFileName, Redirection, RunParameters, Product, Author, Email;
};
TVersionPage ParseVersionPage(std::string_view Page);

// Versions split at the dots and compared part by part as integers (a part that is not a number
// counts 0): > 0 when A is newer than B, < 0 when older, 0 when equal.
int CompareVersions(std::string_view A, std::string_view B);

// The end of a postponement chosen on the confirmation page.
enum TPostpone { ppNextDay, ppNextWeek, ppNextMonth };
double PostponedUntil(double Now, TPostpone Choice);

// The file name a download is saved under: the page's client-side name, else the download
// address's last segment, reduced to a plain name (no folders, no "..", no characters that a
// file name cannot hold); empty when nothing usable remains.
std::string UpdateFileName(std::string_view ClientFileName, std::string_view DownloadUrl);
