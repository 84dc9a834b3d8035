/*
 * Turns the lines of an FTP directory listing into TFTPListRec entries. ParseLines tries the Masks
 * in order through ParseByMask, then the fixed recognizers of ParseOtherFormat, and joins VMS
 * entries that are split over two lines. ParseMLSDLines reads machine listings through
 * ParseMLSDLine instead. Both fill FItems from Lines and count in FSkipped the lines that no
 * reader took and that are not headers. Times are doubles counting days since 1899-12-30, with the
 * time of day as the fraction, built by FTPEncodeDateTime; 0 means none. MLSD and EPLF times pass
 * through UTCToLocal when it is set.
 */
#include "platform/net/ftplist.h"

#include <ctime>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares case-insensitively, for ASCII letters only. An empty Prefix never matches, so a month
// left empty in CustomMonthNames can never be taken for a month.
bool StartsNoCase(const std::string& S, std::size_t Pos, const std::string& Prefix) {
  if (Prefix.empty() || S.size() - Pos < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (Lower(S[Pos + i]) != Lower(Prefix[i])) return false;
  return true;
}

const char* const EnglishMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Month must be 1 to 12, and callers check this first. February has 29 days in leap years, so day
// 29 of month 2 is accepted for year 2000 but not for 1900.
int DaysInMonth(int y, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}

// Whether field letter c takes a run of itself as one field.
bool IsFieldLetter(char c) {
  switch (c) {
    case 'p':
    case 'S':
    case 'd':
    case 'D':
    case 'M':
    case 'Y':
    case 'H':
    case 'm':
    case 's':
    case 'T':
    case 'U':
    case 'a':
    case 'n':
    case 'N': return true;
    default: return false;
  }
}

// Strips every trailing CR and LF, so lines may come with or without their line ends.
std::string TrimLineEnd(std::string S) {
  while (!S.empty() && (S.back() == '\r' || S.back() == '\n')) S.pop_back();
  return S;
}

}  // namespace

// A return of 0 means the values form no valid date, for example a day past the end of its month.
// Example: year 1900, month 1, day 1 at 12:00 gives y=1899, so days=693135+474-18+4=693595; minus
// 693593 that is 2, plus 0.5 for noon, giving 2.5.
double FTPEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  // Dates before 1601 have no FILETIME: such a line is no valid listing line.
  if (Year < 1601 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month) || Hour < 0 ||
      Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
    return 0;
  // Days from 0001-01-01, then shifted to the 1899-12-30 epoch.
  long long y = Year - 1;
  long long days = y * 365 + y / 4 - y / 100 + y / 400;
  // Adds the whole months before Month, using this year's length of February.
  for (int m = 1; m < Month; ++m) days += DaysInMonth(Year, m);
  days += Day - 1;
  constexpr long long Epoch = 693593;  // days from 0001-01-01 to 1899-12-30
  return static_cast<double>(days - Epoch) + (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
}

// The first mask that matches wins. The two Unix owner masks each fail on the other's lines,
// because the size field then lands on a word or the month field lands on a number.
TFTPList::TFTPList() {
  Masks = {
      "pppppppppp$!!!S$T$D$U$n*",      // Unix, owner and group
      "pppppppppp$!!S$T$D$U$n*",       // Unix, owner only
      "pppppppppp$!!!S$Y-M-D$H:m$n*",  // Unix, ISO dates
      "pppppppppp$!!S$Y-M-D$H:m$n*",
      "M-D-Y$H:ma$d$n*",  // MS-DOS / IIS
      "M/D/Y$H:ma$d$n*",
      "Y-M-D$H:ma$d$n*",
  };
  // The local date is read once, here. Year-less Unix dates are placed relative to it, so an
  // object that lives long keeps the day it was constructed.
  std::time_t t = std::time(nullptr);
  std::tm tmv{};
#ifdef _WIN32
  localtime_s(&tmv, &t);
#else
  localtime_r(&t, &tmv);
#endif
  TodayYear = tmv.tm_year + 1900;
  TodayMonth = tmv.tm_mon + 1;
  TodayDay = tmv.tm_mday;
}

// The French mask is inserted in front, so ParseLines tries it before the defaults. The 'T' field
// tries CustomMonthNames after the English names.
void AddFrenchListingFormat(TFTPList& List) {
  List.Masks.insert(List.Masks.begin(), "pppppppppp $!!!S*$T*$DD$UUUUU$n*");
  // As listing lines bring them: the UTF-8 bytes of the accented letters, one byte a character.
  static const char* const months[12] = {"jan", "f\xC3\xA9v", "mar", "avr", "mai", "jui",
                                         "jul", "ao\xC3\xBB", "sep", "oct", "nov", "d\xC3\xA9\x63"};
  for (int i = 0; i < 12; ++i) List.CustomMonthNames[i] = months[i];
}

// FSkipped is not touched here; the next parse resets it.
void TFTPList::Clear() {
  Lines.clear();
  FItems.clear();
}

// Mask and Line are walked together. A run of a field letter reads one field, '$' skips blanks,
// '!' skips one non-blank word and the blanks after it, '*' skips any non-blank characters that
// directly follow, and any other character must match exactly. Rec is reset first, so on false it
// may hold partial values.
bool TFTPList::ParseByMask(const std::string& LineIn, const std::string& Mask, TFTPListRec& Rec) const {
  const std::string Line = TrimLineEnd(LineIn);
  Rec = TFTPListRec{};
  Rec.OriginalLine = Line;
  Rec.Mask = Mask;
  std::size_t i = 0, k = 0;
  const std::size_t n = Line.size();
  int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
  bool haveTime = false, pm = false, am = false, nameSet = false, sizeSet = false;

  // Reads from i up to the next blank. It returns empty when i already stands on a blank or at the
  // end.
  auto word = [&]() {
    std::size_t s = i;
    while (i < n && !IsBlank(Line[i])) ++i;
    return Line.substr(s, i - s);
  };
  // Reads at most MaxLen digits into V and tells whether any were read; the fields themselves
  // check what follows.
  auto digits = [&](std::size_t MaxLen, long long& V) {
    std::size_t s = i;
    V = 0;
    while (i < n && IsDigit(Line[i]) && i - s < MaxLen) V = V * 10 + (Line[i++] - '0');
    return i > s;
  };

  while (k < Mask.size()) {
    char c = Mask[k];
    if (IsFieldLetter(c)) {
      while (k < Mask.size() && Mask[k] == c) ++k;
      long long v = 0;
      switch (c) {
        case 'p': {
          std::string w = word();
          static const std::string kinds = "-dlbcpsD";
          // The permissions word must have at least 10 characters and start with a known entry
          // type; 'd' or 'D' marks a folder.
          if (w.size() < 10 || kinds.find(w[0]) == std::string::npos) return false;
          Rec.Permission = w;
          Rec.Directory = w[0] == 'd' || w[0] == 'D';
          break;
        }
        case 'S':
          if (!digits(18, v)) return false;
          // Past 18 digits, one more digit means the value would not fit, so the line is rejected
          // rather than truncated.
          if (i < n && IsDigit(Line[i])) return false;  // too long to be a size
          Rec.FileSize = v;
          sizeSet = true;
          break;
        case 'd': {
          // DOS listings show either "<DIR>", in any case, or the size in the same column.
          if (StartsNoCase(Line, i, "<DIR>")) {
            i += 5;
            Rec.Directory = true;
          } else {
            if (!digits(18, v)) return false;
            if (i < n && IsDigit(Line[i])) return false;
            Rec.FileSize = v;
            sizeSet = true;
          }
          break;
        }
        case 'D':
          if (!digits(2, v)) return false;
          day = static_cast<int>(v);
          break;
        case 'M':
          if (!digits(2, v)) return false;
          month = static_cast<int>(v);
          break;
        case 'Y': {
          std::size_t s = i;
          if (!digits(4, v)) return false;
          // Two-digit years pivot at 70: "99" becomes 1999 and "05" becomes 2005. Three-digit
          // years are rejected.
          if (i - s == 2)
            v += v < 70 ? 2000 : 1900;
          else if (i - s != 4)
            return false;
          year = static_cast<int>(v);
          break;
        }
        case 'H':
          if (!digits(2, v)) return false;
          hour = static_cast<int>(v);
          haveTime = true;
          break;
        case 'm':
          if (!digits(2, v)) return false;
          minute = static_cast<int>(v);
          break;
        case 's':
          if (!digits(2, v)) return false;
          second = static_cast<int>(v);
          break;
        case 'T': {
          std::size_t s = i;
          std::string w = word();
          if (w.empty()) return false;
          int found = -1;
          // The match is by prefix at the word's start, so "January" counts as month 1; the whole
          // word is consumed either way.
          for (int m = 0; m < 12 && found < 0; ++m)
            if (StartsNoCase(Line, s, EnglishMonths[m])) found = m;
          for (int m = 0; m < 12 && found < 0; ++m)
            if (StartsNoCase(Line, s, CustomMonthNames[m])) found = m;
          if (found < 0) return false;
          month = found + 1;
          break;
        }
        // The word is either a time or a year: "9:05" and "12:30" set the time and "2019" sets the
        // year. "123:4" and "12:" are rejected.
        case 'U': {
          std::string w = word();
          std::size_t colon = w.find(':');
          if (colon != std::string::npos) {
            if (colon == 0 || colon > 2 || w.size() - colon - 1 < 1 || w.size() - colon - 1 > 2) return false;
            for (std::size_t j = 0; j < w.size(); ++j)
              if (j != colon && !IsDigit(w[j])) return false;
            hour = std::stoi(w.substr(0, colon));
            minute = std::stoi(w.substr(colon + 1));
            haveTime = true;
          } else {
            if (w.size() != 4) return false;
            for (char ch : w)
              if (!IsDigit(ch)) return false;
            year = std::stoi(w);
          }
          break;
        }
        // The AM or PM marker is optional; without one the hour stays as read.
        case 'a':
          if (StartsNoCase(Line, i, "AM")) {
            am = true;
            i += 2;
          } else if (StartsNoCase(Line, i, "PM")) {
            pm = true;
            i += 2;
          }
          break;
        // 'n' takes the rest of the line, inner blanks included, so names with spaces survive; 'N'
        // takes only one word.
        case 'n': {
          std::string rest = Line.substr(i);
          i = n;
          if (rest.empty()) return false;
          Rec.FileName = rest;
          nameSet = true;
          break;
        }
        case 'N': {
          std::string w = word();
          if (w.empty()) return false;
          Rec.FileName = w;
          nameSet = true;
          break;
        }
        default: return false;
      }
      continue;
    }
    ++k;
    switch (c) {
      case '$':
        while (i < n && IsBlank(Line[i])) ++i;
        break;
      case '!':
        if (i >= n || IsBlank(Line[i])) return false;
        word();
        while (i < n && IsBlank(Line[i])) ++i;
        break;
      case '*': word(); break;
      default:
        if (i >= n || Line[i] != c) return false;
        ++i;
        break;
    }
  }
  while (i < n && IsBlank(Line[i])) ++i;
  // Only blanks may remain after the mask, and a mask without a name field never matches.
  if (i != n || !nameSet) return false;
  Rec.SizeGiven = sizeSet;

  // On the 12-hour clock, 1 PM becomes 13, 12 PM stays 12, and 12 AM becomes 0.
  if (pm && hour < 12) hour += 12;
  if (am && hour == 12) hour = 0;
  if (month > 0 && day > 0) {
    bool noYear = year < 0;
    // Example: with today at month 3, day 10, a date of month 3 day 11 stays this year. Month 3
    // day 12, or any later month, goes to the previous year.
    if (noYear) {
      year = TodayYear;
      // A date without a year that lies ahead of today (beyond a day of clock skew) is last year's.
      if (month > TodayMonth || (month == TodayMonth && day > TodayDay + 1)) --year;
    }
    Rec.FileTime = FTPEncodeDateTime(year, month, day, haveTime ? hour : 0, minute, second);
    // An impossible date, such as day 31 of month 4, fails the whole line, so the next mask gets
    // its chance.
    if (Rec.FileTime == 0) return false;
  }

  // A link is listed as "name -> target": the item is the name.
  if (!Rec.Permission.empty() && (Rec.Permission[0] == 'l')) {
    // The name is cut only at a " -> " that follows at least one character; a name starting with
    // it is kept whole.
    std::size_t arrow = Rec.FileName.find(" -> ");
    if (arrow != std::string::npos && arrow > 0) Rec.FileName.resize(arrow);
  }
  return true;
}

// Facts separated by ';' stand before the first space, and the name follows it. Fact names and
// type values compare case-insensitively, and facts without '=' are ignored. Entries of type cdir
// or pdir are rejected.
bool TFTPList::ParseMLSDLine(const std::string& LineIn, TFTPListRec& Rec) const {
  const std::string Line = TrimLineEnd(LineIn);
  Rec = TFTPListRec{};
  Rec.OriginalLine = Line;
  Rec.Mask = "MLSD";
  std::size_t sp = Line.find(' ');
  // Everything after the first space is the name, so names may contain spaces; at least one
  // character must follow that space.
  if (sp == std::string::npos || sp + 1 >= Line.size()) return false;
  Rec.FileName = Line.substr(sp + 1);
  std::string facts = Line.substr(0, sp);
  std::size_t p = 0;
  bool typeSeen = false;
  while (p < facts.size()) {
    std::size_t semi = facts.find(';', p);
    if (semi == std::string::npos) semi = facts.size();
    std::string fact = facts.substr(p, semi - p);
    p = semi + 1;
    std::size_t eq = fact.find('=');
    if (eq == std::string::npos) continue;
    std::string name, value = fact.substr(eq + 1);
    for (char ch : fact.substr(0, eq)) name += Lower(ch);
    std::string lv;
    for (char ch : value) lv += Lower(ch);
    if (name == "type") {
      typeSeen = true;
      if (lv == "cdir" || lv == "pdir") return false;
      Rec.Directory = lv == "dir";
      // A link: whether it leads to a folder is settled by the reader (the target's name, or
      // changing into it), not here.
      if (lv == "os.unix=symlink" || lv.rfind("os.unix=slink", 0) == 0) {
        Rec.Link = true;
        std::size_t colon = value.find(':');
        if (colon != std::string::npos) Rec.LinkTarget = value.substr(colon + 1);
      }
    } else if (name == "size" || name == "sizd") {
      long long v = 0;
      std::size_t j = 0;
      // At most 18 leading digits are read and any later characters are ignored. Only a "size"
      // fact sets FileSize and SizeGiven.
      for (; j < value.size() && j < 18 && IsDigit(value[j]); ++j) v = v * 10 + (value[j] - '0');
      if (j > 0 && name == "size") {
        Rec.FileSize = v;
        Rec.SizeGiven = true;
      }
    } else if (name == "modify") {
      // The value is read as YYYYMMDDHHMMSS from its first 14 characters, which must all be
      // digits; anything after them is ignored. An invalid date leaves FileTime at 0.
      if (value.size() >= 14) {
        bool ok = true;
        for (std::size_t j = 0; j < 14; ++j) ok = ok && IsDigit(value[j]);
        if (ok) {
          auto num = [&](std::size_t at, std::size_t len) { return std::stoi(value.substr(at, len)); };
          double t = FTPEncodeDateTime(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2));
          if (t != 0 && UTCToLocal) t = UTCToLocal(t);
          Rec.FileTime = t;
        }
      }
    } else if (name == "unique") {
      Rec.Unique = value;
    } else if (name == "perm" || name == "unix.mode") {
      // unix.mode always overrides perm, whichever comes first; perm is kept only while nothing
      // else is set.
      if (Rec.Permission.empty() || name == "unix.mode") Rec.Permission = value;
    }
  }
  (void)typeSeen;
  return !Rec.FileName.empty() && Rec.FileName != "." && Rec.FileName != "..";
}

namespace {

// The words of a line with where each starts.
struct TWord {
  std::string Text;
  std::size_t At;
};
// Splits on spaces and tabs and keeps each word's offset, so a name can later be cut from the line
// with its inner blanks.
std::vector<TWord> Words(const std::string& L) {
  std::vector<TWord> w;
  std::size_t i = 0;
  while (i < L.size()) {
    while (i < L.size() && IsBlank(L[i])) ++i;
    std::size_t s = i;
    while (i < L.size() && !IsBlank(L[i])) ++i;
    if (i > s) w.push_back({L.substr(s, i - s), s});
  }
  return w;
}

// The default maximum of 18 keeps Num within long long.
bool AllDigits(const std::string& S, std::size_t Min = 1, std::size_t Max = 18) {
  if (S.size() < Min || S.size() > Max) return false;
  for (char c : S)
    if (!IsDigit(c)) return false;
  return true;
}

// Does no checks; every caller passes a string that AllDigits accepted.
long long Num(const std::string& S) {
  long long v = 0;
  for (char c : S) v = v * 10 + (c - '0');
  return v;
}

// Only exactly three letters match, so "JAN" or "jan" but not "JANUARY". A return of 0 is no
// month, which FTPEncodeDateTime then rejects.
int MonthOf(const std::string& Name) {
  for (int m = 0; m < 12; ++m)
    if (Name.size() == 3 && StartsNoCase(Name, 0, EnglishMonths[m])) return m + 1;
  return 0;
}

// "A<sep>B<sep>C" of digits (each 1 to 4 long) into three numbers.
bool ThreeNumbers(const std::string& S, char Sep, int& A, int& B, int& C) {
  std::size_t p1 = S.find(Sep);
  if (p1 == std::string::npos) return false;
  std::size_t p2 = S.find(Sep, p1 + 1);
  if (p2 == std::string::npos) return false;
  std::string a = S.substr(0, p1), b = S.substr(p1 + 1, p2 - p1 - 1), c = S.substr(p2 + 1);
  // Example: "07-30-99" gives 7, 30 and 99, and "2003/05/21" gives 2003, 5 and 21.
  if (!AllDigits(a, 1, 4) || !AllDigits(b, 1, 4) || !AllDigits(c, 1, 4)) return false;
  A = static_cast<int>(Num(a));
  B = static_cast<int>(Num(b));
  C = static_cast<int>(Num(c));
  return true;
}

// Uses the same pivot at 70 as the mask 'Y' field, so two digits "01" give 2001.
int FullYear(int Y, std::size_t Digits) { return Digits == 2 ? Y + (Y < 70 ? 2000 : 1900) : Y; }

// "hh:mm" or "hh:mm:ss" (VMS adds ".cc" hundredths).
bool ClockTime(std::string S, int& H, int& M, int& Sec) {
  // Hundredths are cut off first, so "03:33:12.50" reads as 3, 33 and 12.
  std::size_t dot = S.find('.');
  if (dot != std::string::npos) S.resize(dot);
  int a = 0, b = 0, c = 0;
  if (ThreeNumbers(S, ':', a, b, c)) {
    H = a, M = b, Sec = c;
    return true;
  }
  // The two-part form needs a two-digit minute: "9:05" is read but "9:5" is not.
  std::size_t colon = S.find(':');
  if (colon == std::string::npos || !AllDigits(S.substr(0, colon), 1, 2) || !AllDigits(S.substr(colon + 1), 2, 2))
    return false;
  H = static_cast<int>(Num(S.substr(0, colon)));
  M = static_cast<int>(Num(S.substr(colon + 1)));
  Sec = 0;
  return true;
}

std::string RestFrom(const std::string& L, std::size_t At) {
  std::string r = L.substr(At);
  while (!r.empty() && IsBlank(r.back())) r.pop_back();
  return r;
}

}  // namespace

// Lines that are not entries and are not counted as skipped: blank lines, Unix "total N", and the
// VMS and z/OS headings and summaries.
bool TFTPList::IsListingHeader(const std::string& LineIn) {
  const std::string L = TrimLineEnd(LineIn);
  auto w = Words(L);
  if (w.empty()) return true;
  const std::string first = w[0].Text;
  if (w.size() == 2 && first == "total" && AllDigits(w[1].Text)) return true;  // Unix
  if (first == "Directory" && L.back() == ']') return true;                    // VMS
  if (first == "Total" && w.size() > 2 && w[1].Text == "of") return true;      // VMS
  if (w.size() >= 2 && first == "Volume" && w[1].Text == "Unit") return true;  // z/OS data sets
  if (w.size() >= 2 && first == "Name" && w[1].Text == "VV.MM") return true;   // z/OS members
  return false;
}

// Recognizers are tried in turn, and the first that reads the line returns. A line starting with
// '+' is only ever tried as EPLF. A recognizer whose shape tests fail falls through to the next,
// but one that reaches an invalid date rejects the line.
bool TFTPList::ParseOtherFormat(const std::string& LineIn, TFTPListRec& Rec) const {
  const std::string L = TrimLineEnd(LineIn);
  Rec = TFTPListRec{};
  Rec.OriginalLine = L;
  auto w = Words(L);
  if (w.empty()) return false;
  auto finish = [&](const char* Mask) {
    Rec.Mask = Mask;
    Rec.OriginalLine = L;
    return !Rec.FileName.empty();
  };

  // EPLF: "+facts,\tname" (m: Unix time, s: size, "/": a folder, i: an identity).
  if (L[0] == '+') {
    std::size_t tab = L.find('\t');
    if (tab == std::string::npos || tab + 1 >= L.size()) return false;
    std::string facts = L.substr(1, tab - 1);
    bool kind = false;
    std::size_t p = 0;
    while (p < facts.size()) {
      std::size_t comma = facts.find(',', p);
      if (comma == std::string::npos) comma = facts.size();
      std::string f = facts.substr(p, comma - p);
      p = comma + 1;
      // Unknown facts are ignored. Without "/" or "r" the entry is neither folder nor file, and
      // the line fails.
      if (f == "/") {
        Rec.Directory = kind = true;
      } else if (f == "r") {
        kind = true;
      } else if (f.size() > 1 && f[0] == 's' && AllDigits(f.substr(1))) {
        Rec.FileSize = Num(f.substr(1));
        Rec.SizeGiven = true;
      } else if (f.size() > 1 && f[0] == 'm' && AllDigits(f.substr(1), 1, 12)) {
        // Seconds since 1970 (UTC), up to the end of 9999: a later time is no date.
        const long long secs = Num(f.substr(1));
        if (secs > 253402300799LL) return false;
        // 25569 is what FTPEncodeDateTime gives for 1970-01-01, so m86400 becomes 25570.0.
        double t = 25569.0 + static_cast<double>(secs) / 86400.0;
        Rec.FileTime = UTCToLocal ? UTCToLocal(t) : t;
      } else if (f.size() > 1 && f[0] == 'i') {
        Rec.Unique = f.substr(1);
      }
    }
    if (!kind) return false;
    Rec.FileName = L.substr(tab + 1);
    return finish("EPLF");
  }

  // VMS: "NAME.EXT;1  213/216  29-JAN-1996 03:33:12  [OWNER]  (RWED,RWED,,)"; a folder is
  // "NAME.DIR;1"; sizes are 512-byte blocks.
  if (w.size() >= 4 && w[0].Text.find(';') != std::string::npos) {
    const std::string& n = w[0].Text;
    std::size_t semi = n.rfind(';');
    // Only the used blocks before '/' count: "213/216" gives 213 blocks, or 109056 bytes.
    std::string used = w[1].Text.substr(0, w[1].Text.find('/'));
    if (used.size() > 12) used.clear();  // no file has that many blocks: not a VMS line
    int d = 0, y = 0, h = 0, mi = 0, se = 0;
    std::string date = w[2].Text;
    std::size_t d1 = date.find('-'), d2 = date.rfind('-');
    // The version after ';' must have 1 to 5 digits, the day 1 to 2 and the year 4. The month is
    // the three-letter name between the dashes.
    if (semi > 0 && AllDigits(n.substr(semi + 1), 1, 5) && AllDigits(used) && d1 != std::string::npos && d2 > d1 &&
        AllDigits(date.substr(0, d1), 1, 2) && AllDigits(date.substr(d2 + 1), 4, 4) &&
        ClockTime(w[3].Text, h, mi, se)) {
      int month = MonthOf(date.substr(d1 + 1, d2 - d1 - 1));
      d = static_cast<int>(Num(date.substr(0, d1)));
      y = static_cast<int>(Num(date.substr(d2 + 1)));
      Rec.FileTime = FTPEncodeDateTime(y, month, d, h, mi, se);
      if (Rec.FileTime == 0) return false;
      Rec.FileName = n.substr(0, semi);
      // A name ending in ".DIR", in any case, is a folder. It is listed without that ending and
      // without a size.
      if (Rec.FileName.size() > 4 && StartsNoCase(Rec.FileName, Rec.FileName.size() - 4, ".DIR")) {
        Rec.FileName.resize(Rec.FileName.size() - 4);
        Rec.Directory = true;
      } else {
        Rec.FileSize = Num(used) * 512;
        Rec.SizeGiven = true;
      }
      return finish("VMS");
    }
  }

  // NetWare: "d [R----F--] supervisor  512  Jan 16 18:53  login".
  if (L.size() > 3 && (L[0] == 'd' || L[0] == '-') && L[1] == ' ' && L[2] == '[') {
    TFTPListRec r;
    // The line is parsed from '[' on. The mask skips the attributes and the owner, then reads
    // size, month, day, time or year, and name.
    if (ParseByMask(L.substr(2), "!$!$S$T$D$U$n*", r)) {
      Rec = r;
      // Brackets included: with ']' at offset 11, substr(2, 10) gives "[R----F--]".
      Rec.Permission = L.substr(2, L.find(']') == std::string::npos ? 0 : L.find(']') - 1);
      Rec.Directory = L[0] == 'd';
      if (Rec.Directory) Rec.SizeGiven = false, Rec.FileSize = 0;
      return finish("NetWare");
    }
  }

  // OS/2: "  2971     A          07-30-99   18:06  cscope.out" (or "DIR" among the attributes).
  if (w.size() >= 4 && AllDigits(w[0].Text)) {
    std::size_t k = 1;
    bool dir = false;
    // Up to four attribute words may follow the size, each one letter from A, R, H, S or the word
    // DIR.
    while (k < w.size() && k < 5) {
      const std::string& t = w[k].Text;
      if (t == "DIR")
        dir = true;
      else if (t.size() != 1 || t.find_first_of("ARHS") != 0)
        break;
      ++k;
    }
    int mo = 0, da = 0, ye = 0, h = 0, mi = 0, se = 0;
    // The date must be exactly 8 characters in month-day-year order, followed by a time and at
    // least one word of name.
    if (k + 2 < w.size() && w[k].Text.size() == 8 && ThreeNumbers(w[k].Text, '-', mo, da, ye) &&
        ClockTime(w[k + 1].Text, h, mi, se)) {
      Rec.FileTime = FTPEncodeDateTime(FullYear(ye, 2), mo, da, h, mi, se);
      if (Rec.FileTime == 0) return false;
      Rec.Directory = dir;
      if (!dir) {
        Rec.FileSize = Num(w[0].Text);
        Rec.SizeGiven = true;
      }
      Rec.FileName = RestFrom(L, w[k + 2].At);
      return finish("OS/2");
    }
  }

  // AS/400: "RHUBARB  12345 05/23/01 10:21:11 *FILE  RHUBARB" ("NAME/" and *DIR, *LIB, *FLR are
  // folders).
  if (w.size() >= 6 && AllDigits(w[1].Text) && w[4].Text.size() > 1 && w[4].Text[0] == '*') {
    int mo = 0, da = 0, ye = 0, h = 0, mi = 0, se = 0;
    if (ThreeNumbers(w[2].Text, '/', mo, da, ye) && ClockTime(w[3].Text, h, mi, se)) {
      const std::string& type = w[4].Text;
      // Whether the year has two or four digits is taken from the part after the last '/'.
      Rec.FileTime = FTPEncodeDateTime(FullYear(ye, w[2].Text.size() - w[2].Text.rfind('/') - 1), mo, da, h, mi, se);
      if (Rec.FileTime == 0) return false;
      Rec.FileName = RestFrom(L, w[5].At);
      Rec.Permission = type;
      Rec.Directory = type == "*DIR" || type == "*LIB" || type == "*FLR";
      // A trailing '/' marks a folder whatever the type word says.
      if (!Rec.FileName.empty() && Rec.FileName.back() == '/') {
        Rec.FileName.pop_back();
        Rec.Directory = true;
      }
      if (!Rec.Directory) {
        Rec.FileSize = Num(w[1].Text);
        Rec.SizeGiven = true;
      }
      return finish("AS/400");
    }
  }

  // z/OS data sets: "WYOSPT 3420   2003/05/21  1  200  FB  80  8000  PO  JOHN.PDS" (a
  // partitioned data set is a folder); "Migrated  NAME" and "Pseudo Directory  NAME" too.
  if (w.size() == 10) {
    int y = 0, mo = 0, da = 0;
    const std::string& org = w[8].Text;
    if ((ThreeNumbers(w[2].Text, '/', y, mo, da) && w[2].Text.size() == 10) || w[2].Text == "**NONE**") {
      if (w[2].Text != "**NONE**") {
        Rec.FileTime = FTPEncodeDateTime(y, mo, da, 0, 0, 0);
        if (Rec.FileTime == 0) return false;
      }
      Rec.Directory = org.rfind("PO", 0) == 0;
      Rec.Permission = org;
      Rec.FileName = w[9].Text;
      if (Rec.FileName.size() > 2 && Rec.FileName.front() == '\'' && Rec.FileName.back() == '\'')
        Rec.FileName = Rec.FileName.substr(1, Rec.FileName.size() - 2);
      return finish("z/OS");
    }
  }
  if (w.size() == 2 && w[0].Text == "Migrated") {
    Rec.FileName = w[1].Text;
    return finish("z/OS");
  }
  if (w.size() == 3 && w[0].Text == "Pseudo" && w[1].Text == "Directory") {
    Rec.FileName = w[2].Text;
    Rec.Directory = true;
    return finish("z/OS");
  }
  return false;
}

// Each line tries every mask in order, then the other formats, and the first reader wins. Entries
// named "." and ".." are read but dropped.
void TFTPList::ParseLines() {
  FItems.clear();
  FSkipped = 0;
  for (std::size_t li = 0; li < Lines.size(); ++li) {
    const std::string& l = Lines[li];
    TFTPListRec r;
    bool read = false;
    for (const std::string& m : Masks) {
      if (ParseByMask(l, m, r)) {
        read = true;
        break;
      }
    }
    if (!read) read = ParseOtherFormat(l, r);
    // VMS puts a long name on a line of its own and the rest of the entry on the next.
    if (!read && li + 1 < Lines.size()) {
      // A lone word containing ';' is joined with the next line. The pair is kept only if it reads
      // as VMS, and the next line is then consumed too.
      auto w = Words(TrimLineEnd(l));
      if (w.size() == 1 && w[0].Text.find(';') != std::string::npos &&
          ParseOtherFormat(w[0].Text + " " + TrimLineEnd(Lines[li + 1]), r) && r.Mask == "VMS") {
        read = true;
        ++li;
      }
    }
    if (!read) {
      if (!IsListingHeader(l)) ++FSkipped;
      continue;
    }
    if (r.FileName != "." && r.FileName != "..") FItems.push_back(std::move(r));
  }
}

// Only non-empty lines without any space count as skipped. Rejected entries such as cdir, pdir,
// "." or ".." are dropped without counting.
void TFTPList::ParseMLSDLines() {
  FItems.clear();
  FSkipped = 0;
  for (const std::string& l : Lines) {
    TFTPListRec r;
    if (ParseMLSDLine(l, r))
      FItems.push_back(std::move(r));
    else if (TrimLineEnd(l).find(' ') == std::string::npos && !TrimLineEnd(l).empty())
      ++FSkipped;  // no facts and name: not an MLSD line
  }
}
