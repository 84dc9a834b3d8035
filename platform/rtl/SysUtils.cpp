// Portable: exceptions, system error texts and the locale's format settings. The rest of
// SysUtils.h lives beside this file by area: SysUtilsStrings.cpp, SysUtilsEncoding.cpp,
// SysUtilsFloat.cpp and SysUtilsDateTime.cpp. Windows is asked (error texts, the user locale)
// under _WIN32.
#include "platform/rtl/SysUtils.h"

#ifdef _WIN32
#include <windows.h>
#endif

// ---------------------------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------------------------

Exception::Exception(std::wstring Msg) : FMessage(std::move(Msg)), FWhat(UTF8Encode(FMessage)) {}

// Keeps FWhat, the UTF-8 copy that what() returns, in step with the wide message; assigning
// FMessage alone would leave what() stale.
void Exception::SetMessage(const std::wstring& Msg) {
  FMessage = Msg;
  FWhat = UTF8Encode(Msg);
}

void Abort() { throw EAbort(L"Operation aborted"); }

// FormatMessageW allocates the buffer itself, hence the address of buf cast to wchar_t*; trailing
// CR, LF, spaces and periods are then stripped, and when no text remains (or off Windows) the
// result is "System error N".
std::wstring SysErrorMessage(std::uint32_t ErrorCode) {
#ifdef _WIN32
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, ErrorCode, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring r;
  if (n && buf) r.assign(buf, n);
  if (buf) LocalFree(buf);
  while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L' ' || r.back() == L'.')) r.pop_back();
  if (!r.empty()) return r;
#endif
  return L"System error " + IntToStr(ErrorCode);
}

// Code 0 has no system text to add, so a generic message is raised; otherwise the text is e.g.
// "System Error.  Code: 5." then CRLF then the system text for 5.
void RaiseLastOSError(std::uint32_t ErrorCode) {
  if (ErrorCode != 0)
    throw EOSError(L"System Error.  Code: " + IntToStr(ErrorCode) + L".\r\n" + SysErrorMessage(ErrorCode), ErrorCode);
  throw EOSError(L"A call to an OS function failed", 0);
}

// Off Windows there is no last-error value, so code 0 and its generic message are raised.
void RaiseLastOSError() {
#ifdef _WIN32
  RaiseLastOSError(GetLastError());
#else
  RaiseLastOSError(0);
#endif
}

// ---------------------------------------------------------------------------------------------
// Locale settings
// ---------------------------------------------------------------------------------------------

TFormatSettings TFormatSettings::Invariant() { return TFormatSettings(); }

#ifdef _WIN32
namespace {
// GetLocaleInfoW's count includes the terminating null, so n <= 1 (failure or an empty value)
// returns def and otherwise n - 1 characters are kept.
std::wstring LocaleString(LCID lcid, LCTYPE type, const wchar_t* def) {
  wchar_t buf[128];
  int n = GetLocaleInfoW(lcid, type, buf, 128);
  if (n <= 1) return def;
  return std::wstring(buf, static_cast<size_t>(n - 1));
}
// Windows date/time pictures use "tt" for the AM/PM marker and "H" for 24-hour clocks; ours use
// "AMPM" and "h" (24 hours unless AMPM is present).
std::wstring FromWindowsPicture(const std::wstring& p) {
  std::wstring r;
  wchar_t q = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    wchar_t c = p[i];
    // Inside a quoted literal every character is copied unchanged until the matching quote closes
    // it.
    if (q) {
      r += c;
      if (c == q) q = 0;
      continue;
    }
    if (c == L'\'' || c == L'"') {
      q = c;
      r += c;
      continue;
    }
    // A run of t's collapses to one marker: "h:mm:ss tt" becomes "h:mm:ss AMPM", and "HH:mm"
    // becomes "hh:mm".
    if (c == L't') {
      while (i + 1 < p.size() && p[i + 1] == L't') ++i;
      r += L"AMPM";
    } else if (c == L'H') {
      r += L'h';
    } else {
      r += c;
    }
  }
  return r;
}
}  // namespace
#endif

TFormatSettings TFormatSettings::Create(std::uint32_t Locale) {
  TFormatSettings fs;
#ifdef _WIN32
  LCID lcid = Locale ? Locale : LOCALE_USER_DEFAULT;
  // Takes the first character of the locale string, or def when the locale gives nothing.
  auto ch = [&](LCTYPE t, wchar_t def) {
    std::wstring s = LocaleString(lcid, t, L"");
    return s.empty() ? def : s[0];
  };
  fs.DecimalSeparator = ch(LOCALE_SDECIMAL, L'.');
  fs.ThousandSeparator = ch(LOCALE_STHOUSAND, L',');
  fs.DateSeparator = ch(LOCALE_SDATE, L'/');
  fs.TimeSeparator = ch(LOCALE_STIME, L':');
  fs.ShortDateFormat = FromWindowsPicture(LocaleString(lcid, LOCALE_SSHORTDATE, L"M/d/yyyy"));
  fs.LongDateFormat = FromWindowsPicture(LocaleString(lcid, LOCALE_SLONGDATE, L"dddd, MMMM d, yyyy"));
  std::wstring tf = FromWindowsPicture(LocaleString(lcid, LOCALE_STIMEFORMAT, L"h:mm:ss tt"));
  fs.LongTimeFormat = tf;
  // Short time: the long one without its seconds field.
  std::wstring st = tf;
  // Drops the first run of s's and one time separator just before it: "h:mm:ss AMPM" finds s at 5,
  // the run ends at 7, the ':' at 4 joins, giving "h:mm AMPM".
  size_t sp = st.find(L's');
  if (sp != std::wstring::npos) {
    size_t b = sp, e = sp;
    while (e < st.size() && st[e] == L's') ++e;
    if (b > 0 && st[b - 1] == fs.TimeSeparator) --b;
    st.erase(b, e - b);
  }
  fs.ShortTimeFormat = st;
  fs.TimeAMString = LocaleString(lcid, LOCALE_S1159, L"AM");
  fs.TimePMString = LocaleString(lcid, LOCALE_S2359, L"PM");
  for (int m = 0; m < 12; ++m) {
    // The fallbacks are the English names already in fs, so a failed lookup keeps them.
    fs.ShortMonthNames[m] = LocaleString(lcid, LOCALE_SABBREVMONTHNAME1 + m, fs.ShortMonthNames[m].c_str());
    fs.LongMonthNames[m] = LocaleString(lcid, LOCALE_SMONTHNAME1 + m, fs.LongMonthNames[m].c_str());
  }
  for (int d = 0; d < 7; ++d) {
    // Windows counts Monday first (LOCALE_SDAYNAME1), ours Sunday first.
    int w = (d + 6) % 7;
    fs.ShortDayNames[d] = LocaleString(lcid, LOCALE_SABBREVDAYNAME1 + w, fs.ShortDayNames[d].c_str());
    fs.LongDayNames[d] = LocaleString(lcid, LOCALE_SDAYNAME1 + w, fs.LongDayNames[d].c_str());
  }
#else
  (void)Locale;
#endif
  return fs;
}

// Built during static initialization, so it reflects the user locale at start-up only.
TFormatSettings FormatSettings = TFormatSettings::Create();
