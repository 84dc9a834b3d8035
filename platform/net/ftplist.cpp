#include "platform/net/ftplist.h"

#include <ctime>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsNoCase(const std::string& S, std::size_t Pos, const std::string& Prefix) {
  if (Prefix.empty() || S.size() - Pos < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (Lower(S[Pos + i]) != Lower(Prefix[i])) return false;
  return true;
}

const char* const EnglishMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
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

std::string TrimLineEnd(std::string S) {
  while (!S.empty() && (S.back() == '\r' || S.back() == '\n')) S.pop_back();
  return S;
}

}  // namespace

double FTPEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  // Dates before 1601 have no FILETIME: such a line is no valid listing line.
  if (Year < 1601 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month) || Hour < 0 ||
      Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
    return 0;
  // Days from 0001-01-01, then shifted to the 1899-12-30 epoch.
  long long y = Year - 1;
  long long days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < Month; ++m) days += DaysInMonth(Year, m);
  days += Day - 1;
  constexpr long long Epoch = 693593;  // days from 0001-01-01 to 1899-12-30
  return static_cast<double>(days - Epoch) + (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
}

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

void AddFrenchListingFormat(TFTPList& List) {
  List.Masks.insert(List.Masks.begin(), "pppppppppp $!!!S*$T*$DD$UUUUU$n*");
  // As listing lines bring them: the UTF-8 bytes of the accented letters, one byte a character.
  static const char* const months[12] = {"jan", "f\xC3\xA9v", "mar", "avr", "mai", "jui",
                                         "jul", "ao\xC3\xBB", "sep", "oct", "nov", "d\xC3\xA9\x63"};
  for (int i = 0; i < 12; ++i) List.CustomMonthNames[i] = months[i];
}

void TFTPList::Clear() {
  Lines.clear();
  FItems.clear();
}

bool TFTPList::ParseByMask(const std::string& LineIn, const std::string& Mask, TFTPListRec& Rec) const {
  const std::string Line = TrimLineEnd(LineIn);
  Rec = TFTPListRec{};
  Rec.OriginalLine = Line;
  Rec.Mask = Mask;
  std::size_t i = 0, k = 0;
  const std::size_t n = Line.size();
  int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
  bool haveTime = false, pm = false, am = false, nameSet = false, sizeSet = false;

  auto word = [&]() {
    std::size_t s = i;
    while (i < n && !IsBlank(Line[i])) ++i;
    return Line.substr(s, i - s);
  };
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
          if (w.size() < 10 || kinds.find(w[0]) == std::string::npos) return false;
          Rec.Permission = w;
          Rec.Directory = w[0] == 'd' || w[0] == 'D';
          break;
        }
        case 'S':
          if (!digits(18, v)) return false;
          if (i < n && IsDigit(Line[i])) return false;  // too long to be a size
          Rec.FileSize = v;
          sizeSet = true;
          break;
        case 'd': {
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
          for (int m = 0; m < 12 && found < 0; ++m)
            if (StartsNoCase(Line, s, EnglishMonths[m])) found = m;
          for (int m = 0; m < 12 && found < 0; ++m)
            if (StartsNoCase(Line, s, CustomMonthNames[m])) found = m;
          if (found < 0) return false;
          month = found + 1;
          break;
        }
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
        case 'a':
          if (StartsNoCase(Line, i, "AM")) {
            am = true;
            i += 2;
          } else if (StartsNoCase(Line, i, "PM")) {
            pm = true;
            i += 2;
          }
          break;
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
  if (i != n || !nameSet) return false;
  Rec.SizeGiven = sizeSet;

  if (pm && hour < 12) hour += 12;
  if (am && hour == 12) hour = 0;
  if (month > 0 && day > 0) {
    bool noYear = year < 0;
    if (noYear) {
      year = TodayYear;
      // A date without a year that lies ahead of today (beyond a day of clock skew) is last year's.
      if (month > TodayMonth || (month == TodayMonth && day > TodayDay + 1)) --year;
    }
    Rec.FileTime = FTPEncodeDateTime(year, month, day, haveTime ? hour : 0, minute, second);
    if (Rec.FileTime == 0) return false;
  }

  // A link is listed as "name -> target": the item is the name.
  if (!Rec.Permission.empty() && (Rec.Permission[0] == 'l')) {
    std::size_t arrow = Rec.FileName.find(" -> ");
    if (arrow != std::string::npos && arrow > 0) Rec.FileName.resize(arrow);
  }
  return true;
}

bool TFTPList::ParseMLSDLine(const std::string& LineIn, TFTPListRec& Rec) const {
  const std::string Line = TrimLineEnd(LineIn);
  Rec = TFTPListRec{};
  Rec.OriginalLine = Line;
  Rec.Mask = "MLSD";
  std::size_t sp = Line.find(' ');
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
    } else if (name == "size" || name == "sizd") {
      long long v = 0;
      std::size_t j = 0;
      for (; j < value.size() && j < 18 && IsDigit(value[j]); ++j) v = v * 10 + (value[j] - '0');
      if (j > 0 && name == "size") {
        Rec.FileSize = v;
        Rec.SizeGiven = true;
      }
    } else if (name == "modify") {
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
      if (Rec.Permission.empty() || name == "unix.mode") Rec.Permission = value;
    }
  }
  (void)typeSeen;
  return !Rec.FileName.empty() && Rec.FileName != "." && Rec.FileName != "..";
}

void TFTPList::ParseLines() {
  FItems.clear();
  for (const std::string& l : Lines) {
    TFTPListRec r;
    for (const std::string& m : Masks) {
      if (ParseByMask(l, m, r)) {
        if (r.FileName != "." && r.FileName != "..") FItems.push_back(std::move(r));
        break;
      }
    }
  }
}

void TFTPList::ParseMLSDLines() {
  FItems.clear();
  for (const std::string& l : Lines) {
    TFTPListRec r;
    if (ParseMLSDLine(l, r)) FItems.push_back(std::move(r));
  }
}
