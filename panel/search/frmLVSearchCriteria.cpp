// The search sheet's criteria and saved-search files.
#include "panel/search/frmLVSearchCriteria.h"

#include <algorithm>
#include <climits>

namespace {

// Section names of the saved-search file; SaveSearchCriteria erases all five before it writes, so
// nothing left over from an earlier search stays in them.
const wchar_t kFiles[] = L"Criteria.Files";
const wchar_t kContent[] = L"Criteria.Content";
const wchar_t kTime[] = L"Criteria.TimeStamp";
const wchar_t kSize[] = L"Criteria.Size";
const wchar_t kAttrs[] = L"Criteria.Attributes";

// Ties a check box of the sheet to its key under Criteria.Attributes and to the index that
// SetAttribute takes.
struct TAttrDef {
  TSearchAttrBox Box;
  const wchar_t* Key;
  int Index;  // TAttributesCriteria property
};
// In the order of the file.
const TAttrDef kAttrDefs[] = {
    {sabArchive, L"Archive", TAttributesCriteria::Archive},
    {sabReadOnly, L"Readonly", TAttributesCriteria::Readonly},
    {sabHidden, L"Hidden", TAttributesCriteria::Hidden},
    {sabSystem, L"System", TAttributesCriteria::System},
    {sabDirectory, L"Directory", TAttributesCriteria::Directory},
    {sabCompressed, L"Compressed", TAttributesCriteria::Compressed},
    {sabEncrypted, L"Encrypted", TAttributesCriteria::Encrypted},
    {sabOffline, L"Offline", TAttributesCriteria::Offline},
    {sabReparsePoint, L"ReparsePoint", TAttributesCriteria::ReparsePoint},
    {sabSparseFile, L"SparseFile", TAttributesCriteria::SparseFile},
    {sabTemporary, L"Temporary", TAttributesCriteria::Temporary},
    {sabDevice, L"Device", TAttributesCriteria::Device},
    {sabNormal, L"Normal", TAttributesCriteria::Normal},
    {sabVirtual, L"Virtual", TAttributesCriteria::Virtual},
    {sabNotContentIndexed, L"NotContentIndexed", TAttributesCriteria::NotContentIndexed},
};

// Row is a member pointer to one date row of the sheet; Flag is the key that marks the row as
// checked, and After and Before are key prefixes that get "D" for the date and "T" for the time,
// as in "ModifiedAfterD".
struct TRowDef {
  TSearchDateRow TSearchSheetState::*Row;
  const wchar_t *Flag, *After, *Before;
};
// Reset, Save and Load walk the rows in this order.
const TRowDef kRowDefs[] = {
    {&TSearchSheetState::Mod, L"Mod", L"ModifiedAfter", L"ModifiedBefore"},
    {&TSearchSheetState::Acc, L"Acc", L"AccessedAfter", L"AccessedBefore"},
    {&TSearchSheetState::Creat, L"Creat", L"CreatedAfter", L"CreatedBefore"},
};

// Takes digits and letters of either case; -1 for anything else, which HexTextToBytes treats as a
// failure.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Pads to two digits: 7 gives "07", 12 stays "12".
std::wstring TwoDigits(int V) { return (V < 10 ? std::wstring(L"0") : std::wstring()) + IntToStr(V); }

// Writes year-month-day with a two-digit month and day, the form ReadDate parses back.
std::wstring DateText(TDateTime D) {
  int y = 0, m = 0, d = 0;
  DecodeDate(D, y, m, d);
  return IntToStr(y) + L"-" + TwoDigits(m) + L"-" + TwoDigits(d);
}

std::wstring TimeText(TDateTime T) {
  // Whole seconds of the time of day, without the rounding carrying into the next day.
  int64 Secs = Round(TimeOf(T) * 86400.0);
  // Near midnight the rounding can reach a full day: 0.999999 of a day is 86399.91 seconds,
  // rounded to 86400, kept at 86399, written "23:59:59".
  if (Secs >= 86400) Secs = 86399;
  return TwoDigits(static_cast<int>(Secs / 3600)) + L":" + TwoDigits(static_cast<int>(Secs / 60 % 60)) + L":" +
         TwoDigits(static_cast<int>(Secs % 60));
}

// Fixed-width numbers separated by Sep: "2024-03-10", "13:45:00".
bool ParseTriple(const std::wstring& S, wchar_t Sep, int& A, int& B, int& C) {
  // p2 is the second separator; when there is no first one, p2 is npos as well and the text is
  // rejected.
  const std::wstring T = Trim(S);
  const size_t p1 = T.find(Sep), p2 = p1 == std::wstring::npos ? p1 : T.find(Sep, p1 + 1);
  if (p2 == std::wstring::npos) return false;
  // Each part must be 1 to 4 digits with no sign or space, so a fourth part such as "1-2-3-4"
  // leaves "3-4" in C and fails here.
  auto Num = [](const std::wstring& Part, int& Out) {
    if (Part.empty() || Part.size() > 4) return false;
    for (wchar_t c : Part)
      if (c < L'0' || c > L'9') return false;
    Out = static_cast<int>(StrToIntDef(Part, -1));
    return Out >= 0;
  };
  return Num(T.substr(0, p1), A) && Num(T.substr(p1 + 1, p2 - p1 - 1), B) && Num(T.substr(p2 + 1), C);
}

// Falls back to Default when the key is missing, malformed or not a real date (month 13, or day 31
// in a 30-day month), since TryEncodeDate must succeed too.
TDateTime ReadDate(TCustomIniFile& Ini, const std::wstring& Key, TDateTime Default) {
  int y, m, d;
  TDateTime R;
  if (ParseTriple(Ini.ReadString(kTime, Key, std::wstring()), L'-', y, m, d) && TryEncodeDate(y, m, d, R)) return R;
  return Default;
}

// Returns a fraction of a day: "12:00:00" is 43200 / 86400 = 0.5.
TDateTime ReadTime(TCustomIniFile& Ini, const std::wstring& Key, TDateTime Default) {
  int h, n, s;
  if (ParseTriple(Ini.ReadString(kTime, Key, std::wstring()), L':', h, n, s) && h < 24 && n < 60 && s < 60)
    return (h * 3600 + n * 60 + s) / 86400.0;
  return Default;
}

// The same day Months calendar months away, the day kept within the target month's length.
TDateTime AddMonths(TDateTime D, int Months) {
  int y = 0, m = 0, d = 0;
  DecodeDate(D, y, m, d);
  // Counts months from year 0 so the year carries: January (m 1) minus one month gives Total =
  // y*12 - 1, so y - 1 and m = 12.
  int Total = y * 12 + (m - 1) + Months;
  y = Total / 12;
  m = Total % 12 + 1;
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: divisible by 4 but not by 100, unless by 400.
  const bool Leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int Last = Days[m - 1] + (m == 2 && Leap ? 1 : 0);
  TDateTime R = 0;
  // The 31st moved to a 30-day month becomes the 30th, and to February the 28th or 29th; the time
  // of day of D is then added back.
  TryEncodeDate(y, m, std::min(d, Last), R);
  return R + TimeOf(D);
}

// A three-state box: checked requires the attribute, unchecked requires it clear, grayed (or any
// other value) ignores it.
TFileAttributeStatus StatusOfBox(std::uint8_t State) {
  return State == sasChecked ? fsSet : State == sasUnchecked ? fsUnset : fsIgnore;
}

}  // namespace

// With ShowSystemAndHidden false, Hidden and System start unchecked, so hidden and system entries
// are left out of a search by default.
void SetDefaultSearchAttributes(TSearchSheetState& S, bool ShowSystemAndHidden) {
  S.Attrs.fill(sasGrayed);
  if (!ShowSystemAndHidden) S.Attrs[sabHidden] = S.Attrs[sabSystem] = sasUnchecked;
}

void ResetSearchSheetCriteria(TSearchSheetState& S, TDateTime Now, bool ShowSystemAndHidden) {
  S.Depth = sdkUnlimited;
  S.CaseSensitive = S.WholeWord = S.Negate = false;
  S.DateKind = sdkIgnoreDates;
  for (const TRowDef& R : kRowDefs) {
    TSearchDateRow& Row = S.*(R.Row);
    Row.Checked = false;
    // The rows start at today's date and the current time, used once a row is checked.
    Row.DateFrom = Row.DateTo = DateOf(Now);
    Row.TimeFrom = Row.TimeTo = TimeOf(Now);
  }
  S.SizeDontCare = true;
  S.SizeNum1 = S.SizeNum2 = 0;
  S.SizeUnit1 = S.SizeUnit2 = 0;
  SetDefaultSearchAttributes(S, ShowSystemAndHidden);
}

// Spaces anywhere are dropped, so "4 1 42" reads as two bytes; an odd count of digits or a non-hex
// character fails and leaves Bytes as it was.
bool HexTextToBytes(const std::wstring& Text, std::string& Bytes) {
  std::wstring T;
  for (wchar_t c : Text)
    if (c != L' ') T += c;
  if (T.size() % 2) return false;
  std::string Out;
  for (size_t i = 0; i < T.size(); i += 2) {
    const int Hi = HexDigit(T[i]), Lo = HexDigit(T[i + 1]);
    if (Hi < 0 || Lo < 0) return false;
    Out += static_cast<char>(Hi * 16 + Lo);
  }
  Bytes = std::move(Out);
  return true;
}

// Returns false only for a hexadecimal phrase that does not parse; that check comes before any
// write, so C is then unchanged.
bool SearchSheetToCriteria(const TSearchSheetState& S, TDateTime Today, TSearchCriteria& C) {
  std::wstring Phrase = S.Phrase;
  if (S.Hexadecimal) {
    std::string Bytes;
    if (!HexTextToBytes(S.Phrase, Bytes)) return false;
    Phrase = AnsiToString(Bytes);
  }
  C.Files.SetFileName(S.Masks);
  C.Files.SetLocation(S.Folders);
  // With sdkUnlimited MaxLevel is 0, no limit; any other depth passes CustomDepth, with negatives
  // raised to 0.
  C.Files.SetSubfolders(S.Depth != sdkOnlySelected);
  C.Files.SetMinLevel(0);
  C.Files.SetMaxLevel(S.Depth == sdkUnlimited ? 0 : static_cast<std::uint16_t>(std::max(0, S.CustomDepth)));
  C.Content.SetPhrase(Phrase);
  C.Content.Options =
      (S.CaseSensitive ? csoCaseSensitive : 0) | (S.WholeWord ? csoWholeWord : 0) | (S.Negate ? csoNegate : 0);
  // Cleared first so that bounds of an earlier run do not stay; the relative kinds set only
  // ModifiedAfter, a week and a year as 7 and 365 days, a month by calendar through AddMonths.
  C.TimeStamp.Clear();
  switch (S.DateKind) {
    case sdkLastWeek: C.TimeStamp.ModifiedAfter = DateOf(Today) - 7; break;
    case sdkLastMonth: C.TimeStamp.ModifiedAfter = AddMonths(DateOf(Today), -1); break;
    case sdkLastYear: C.TimeStamp.ModifiedAfter = DateOf(Today) - 365; break;
    case sdkSpecifyDate: {
      // An unchecked row keeps both bounds at 0, no bound; a checked one joins date and time into
      // one moment, and with a time of midnight the bound is a whole number, which DateTimeInRange
      // compares by date alone.
      auto Bounds = [](const TSearchDateRow& R, TDateTime& After, TDateTime& Before) {
        if (!R.Checked) return;
        After = DateOf(R.DateFrom) + TimeOf(R.TimeFrom);
        Before = DateOf(R.DateTo) + TimeOf(R.TimeTo);
      };
      Bounds(S.Mod, C.TimeStamp.ModifiedAfter, C.TimeStamp.ModifiedBefore);
      Bounds(S.Acc, C.TimeStamp.AccessedAfter, C.TimeStamp.AccessedBefore);
      Bounds(S.Creat, C.TimeStamp.CreatedAfter, C.TimeStamp.CreatedBefore);
      break;
    }
    default: break;
  }
  if (S.SizeDontCare) {
    C.Size.Min = C.Size.Max = 0;
  } else {
    // Unit counts steps of 1024: 5 with unit 2 gives 5 * 1024 * 1024 = 5242880 bytes; a unit of 0
    // or below, such as the -1 that LoadSearchCriteria reads for a missing key, leaves plain
    // bytes.
    auto Bytes = [](double N, int Unit) {
      int64 V = Round(N);
      for (int i = 0; i < Unit; ++i) V *= 1024;
      return V;
    };
    C.Size.Min = Bytes(S.SizeNum1, S.SizeUnit1);
    C.Size.Max = Bytes(S.SizeNum2, S.SizeUnit2);
  }
  for (const TAttrDef& A : kAttrDefs) C.Attributes.SetAttribute(A.Index, StatusOfBox(S.Attrs[A.Box]));
  // Overrides the Directory box: with a phrase only entries that are not folders can match.
  if (!Phrase.empty()) C.Attributes.SetAttribute(TAttributesCriteria::Directory, fsUnset);
  return true;
}

// Keeps only entries that exist as a folder or a file, joins them with ";" and then removes every
// double quote; an empty or all-missing list gives an empty text.
std::wstring JoinSearchBaseDirs(const TStringList& BaseDir) {
  std::wstring Out;
  for (int i = 0; i < BaseDir.Count(); ++i) {
    const std::wstring& P = BaseDir.Strings(i);
    if (!DirectoryExists(P) && !FileExists(P)) continue;
    if (!Out.empty()) Out += L";";
    Out += P;
  }
  return StringReplace(Out, L"\"", L"", rfReplaceAll);
}

void SaveSearchCriteria(TCustomIniFile& Ini, const TSearchSheetState& S) {
  for (const wchar_t* Sec : {kFiles, kContent, kTime, kSize, kAttrs}) Ini.EraseSection(Sec);
  Ini.WriteString(kFiles, L"Filename", S.Masks);
  Ini.WriteString(kFiles, L"Location", S.Folders);
  // MaxLevel 0 stands for unlimited and 1 for the selected folders only; LoadSearchCriteria maps
  // these back.
  Ini.WriteInteger(kFiles, L"MaxLevel", S.Depth == sdkUnlimited ? 0 : S.Depth == sdkOnlySelected ? 1 : S.CustomDepth);
  Ini.WriteString(kContent, L"Phrase", S.Phrase);
  Ini.WriteBool(kContent, L"Options.CaseSensitive", S.CaseSensitive);
  Ini.WriteBool(kContent, L"Options.WholeWord", S.WholeWord);
  Ini.WriteBool(kContent, L"Options.Negate", S.Negate);
  // A specified date writes no Type, only its checked rows; LoadSearchCriteria reads any Type
  // other than week, month or year as a specified date.
  switch (S.DateKind) {
    case sdkLastWeek: Ini.WriteString(kTime, L"Type", L"week"); break;
    case sdkLastMonth: Ini.WriteString(kTime, L"Type", L"month"); break;
    case sdkLastYear: Ini.WriteString(kTime, L"Type", L"year"); break;
    case sdkSpecifyDate:
      for (const TRowDef& R : kRowDefs) {
        const TSearchDateRow& Row = S.*(R.Row);
        if (!Row.Checked) continue;
        Ini.WriteBool(kTime, R.Flag, true);
        Ini.WriteString(kTime, std::wstring(R.After) + L"D", DateText(Row.DateFrom));
        Ini.WriteString(kTime, std::wstring(R.After) + L"T", TimeText(Row.TimeFrom));
        Ini.WriteString(kTime, std::wstring(R.Before) + L"D", DateText(Row.DateTo));
        Ini.WriteString(kTime, std::wstring(R.Before) + L"T", TimeText(Row.TimeTo));
      }
      break;
    default: break;
  }
  Ini.WriteBool(kSize, L"DontCare", S.SizeDontCare);
  if (!S.SizeDontCare) {
    // The keys are 32-bit: larger numbers are kept at the limit rather than wrapped.
    auto Clamp32 = [](double N) {
      const int64 V = Round(N);
      return static_cast<int>(std::min<int64>(std::max<int64>(V, INT32_MIN), INT32_MAX));
    };
    Ini.WriteInteger(kSize, L"Min", Clamp32(S.SizeNum1));
    Ini.WriteInteger(kSize, L"Max", Clamp32(S.SizeNum2));
    // Units are kept as the sheet's unit numbers, the exponent that SearchSheetToCriteria applies
    // to 1024.
    Ini.WriteInteger(kSize, L"MinUnit", S.SizeUnit1);
    Ini.WriteInteger(kSize, L"MaxUnit", S.SizeUnit2);
  }
  // Each box is stored as its state number, which LoadSearchCriteria reads back.
  for (const TAttrDef& A : kAttrDefs) Ini.WriteInteger(kAttrs, A.Key, S.Attrs[A.Box]);
}

void LoadSearchCriteria(TCustomIniFile& Ini, TSearchSheetState& S, TDateTime Today, TDateTime Now) {
  S.Masks = Ini.ReadString(kFiles, L"Filename", std::wstring());
  S.Folders = Ini.ReadString(kFiles, L"Location", std::wstring());
  // A missing key gives 0, unlimited; any value other than 0 or 1 is a custom depth kept within 1
  // to 1000, so -5 gives 1 and 5000 gives 1000.
  const int Level = Ini.ReadInteger(kFiles, L"MaxLevel", 0);
  if (Level == 0) {
    S.Depth = sdkUnlimited;
  } else if (Level == 1) {
    S.Depth = sdkOnlySelected;
  } else {
    S.Depth = sdkCustom;
    S.CustomDepth = std::min(1000, std::max(1, Level));
  }
  S.Phrase = Ini.ReadString(kContent, L"Phrase", std::wstring());
  S.CaseSensitive = Ini.ReadBool(kContent, L"Options.CaseSensitive", false);
  S.WholeWord = Ini.ReadBool(kContent, L"Options.WholeWord", false);
  S.Negate = Ini.ReadBool(kContent, L"Options.Negate", false);
  const std::wstring Type = Ini.ReadString(kTime, L"Type", std::wstring());
  if (Type == L"week") {
    S.DateKind = sdkLastWeek;
  } else if (Type == L"month") {
    S.DateKind = sdkLastMonth;
  } else if (Type == L"year") {
    S.DateKind = sdkLastYear;
  } else {
    // Any other Type, a missing one included, means dates given row by row.
    S.DateKind = sdkSpecifyDate;
    for (const TRowDef& R : kRowDefs) {
      TSearchDateRow& Row = S.*(R.Row);
      // A row whose key is missing or false keeps its state.
      if (!Ini.ReadBool(kTime, R.Flag, false)) continue;
      Row.Checked = true;
      Row.DateFrom = ReadDate(Ini, std::wstring(R.After) + L"D", DateOf(Today));
      Row.TimeFrom = ReadTime(Ini, std::wstring(R.After) + L"T", TimeOf(Now));
      Row.DateTo = ReadDate(Ini, std::wstring(R.Before) + L"D", DateOf(Today));
      Row.TimeTo = ReadTime(Ini, std::wstring(R.Before) + L"T", TimeOf(Now));
    }
  }
  // Sizes are read only when DontCare is false; a missing unit reads as -1, which
  // SearchSheetToCriteria treats as plain bytes.
  S.SizeDontCare = Ini.ReadBool(kSize, L"DontCare", true);
  if (!S.SizeDontCare) {
    S.SizeNum1 = Ini.ReadInteger(kSize, L"Min", 0);
    S.SizeNum2 = Ini.ReadInteger(kSize, L"Max", 0);
    S.SizeUnit1 = Ini.ReadInteger(kSize, L"MinUnit", -1);
    S.SizeUnit2 = Ini.ReadInteger(kSize, L"MaxUnit", -1);
  }
  // A missing key gives Hidden and System unchecked and the rest grayed, as
  // SetDefaultSearchAttributes does without ShowSystemAndHidden; a stored value outside 0 to 2
  // becomes grayed.
  for (const TAttrDef& A : kAttrDefs) {
    const bool HiddenOrSystem = A.Box == sabHidden || A.Box == sabSystem;
    const int V = Ini.ReadInteger(kAttrs, A.Key, HiddenOrSystem ? sasUnchecked : sasGrayed);
    S.Attrs[A.Box] = static_cast<std::uint8_t>(V >= 0 && V <= 2 ? V : sasGrayed);
  }
}
