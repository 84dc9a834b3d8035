// Portable: Round and Trunc, float formatting and parsing (FloatToStr, FormatFloat patterns,
// StrToFloat) and Format, whose %f, %e, %g, %n and %m share the float formatting.
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------------------------
// Floating point: decimal digits, rounding, formatting, parsing
// ---------------------------------------------------------------------------------------------

namespace {

// Value = 0.Digits * 10^Exponent; Digits without trailing zeros ("" for zero).
struct FloatRec {
  // Set from the sign bit for finite values, but ToFloatRec clears it again for zero, so -0.0
  // formats without a minus sign; for infinity it follows the sign of the value.
  bool Negative = false;
  // Position of the decimal point relative to Digits: 123.45 is Digits "12345" with Exponent 3,
  // and 0.0012 is Digits "12" with Exponent -2.
  int Exponent = 0;
  std::string Digits;
  bool Special = false;  // NaN or infinity
  // Every formatter returns this text as it stands, in place of digits, when Special is set.
  std::wstring SpecialText;
};

// Precision is the number of significant digits taken from snprintf, which also does that
// rounding. Tracing 1234.5: "%.14e" gives "1.23450000000000e+03", the digits collapse to "12345"
// and the exponent becomes 3 + 1 = 4, i.e. 0.12345 * 10^4.
FloatRec ToFloatRec(double v, int precision = 15) {
  FloatRec r;
  if (std::isnan(v)) {
    r.Special = true;
    r.SpecialText = L"NAN";
    return r;
  }
  if (std::isinf(v)) {
    r.Special = true;
    r.SpecialText = v < 0 ? L"-INF" : L"INF";
    r.Negative = v < 0;
    return r;
  }
  r.Negative = std::signbit(v);
  // Zero is kept as empty Digits with Exponent 0; the other functions treat empty Digits as zero.
  if (v == 0) {
    r.Negative = false;
    return r;
  }
  // Holds both the "%.0f" text of a whole number below 9.2e18 and the "%e" text of any precision
  // used here.
  char buf[400];
  const double a = std::fabs(v);
  // "%.0f" prints such whole numbers exactly, so no digits are lost to the 15-digit precision;
  // 2e15 prints as "2000000000000000", giving Exponent 16 and Digits "2". The precision argument
  // plays no part in this branch.
  if (a >= 1e15 && a < 9.2e18 && a == std::floor(a)) {
    // Whole numbers beyond 15 digits (byte counts of big files) keep all their digits.
    std::snprintf(buf, sizeof buf, "%.0f", a);
    r.Digits = buf;
    r.Exponent = static_cast<int>(r.Digits.size());
    while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
    return r;
  }
  // "%.*e" with precision - 1 gives one digit before the point and precision - 1 after it, so
  // precision significant digits in all.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);
  // d.ddddde±XX
  std::string digits;
  const char* p = buf;
  // Keeps only the digits of the mantissa, skipping the '.', and stops at the 'e'.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  // atoi reads the signed exponent that follows the 'e', such as "+03" or "-05".
  int e = std::atoi(p + 1);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  r.Digits = digits;
  // The "%e" exponent belongs to the d.ddd form, while FloatRec uses 0.dddd, so the point moves
  // one place.
  r.Exponent = e + 1;
  return r;
}

// Rounds half away from zero so that at most `decimals` digits follow the decimal point.
void RoundRec(FloatRec& r, int decimals) {
  // Keep is how many leading digits survive. For Digits "12345" with Exponent 1 (1.2345): decimals
  // 2 gives keep 3 and the dropped digit '4', so the result is "123", i.e. 1.23; decimals 3 gives
  // keep 4 and the dropped digit '5' rounds up to "1235".
  int keep = r.Exponent + decimals;
  // Already few enough digits: there is nothing to round.
  if (keep >= static_cast<int>(r.Digits.size())) return;
  // The first digit lies at least two places past the cut, so the value rounds to zero: 0.06 with
  // 0 decimals has Exponent -1 and keep -1. Negative is left as it is, so callers test
  // Digits.empty() before they print a sign.
  if (keep < 0) {
    r.Digits.clear();
    r.Exponent = 0;
    return;
  }
  // Only the first dropped digit decides, and the digits hold the magnitude alone, so negative
  // values round away from zero just as positive ones do.
  bool up = r.Digits[static_cast<size_t>(keep)] >= '5';
  r.Digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    // The carry turns trailing 9s into 0s. With "999" and Exponent 1 (9.99) at 1 decimal, all the
    // kept 9s carry, a '1' is inserted and Exponent becomes 2, which trims to "1", i.e. 10.
    while (i >= 0 && r.Digits[static_cast<size_t>(i)] == '9') {
      r.Digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      r.Digits.insert(r.Digits.begin(), '1');
      r.Exponent++;
    } else
      r.Digits[static_cast<size_t>(i)]++;
  }
  while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
  // Keeps zero in the one form (empty, Exponent 0) that the other functions expect.
  if (r.Digits.empty()) r.Exponent = 0;
}

// Rounds to `sig` significant digits.
void RoundRecSig(FloatRec& r, int sig) {
  // Turns a count of significant digits into a count of decimals: for Digits "123456" with
  // Exponent 2 and sig 3, RoundRec runs with 1 decimal and gives "123" (12.3).
  if (static_cast<int>(r.Digits.size()) > sig) RoundRec(r, sig - r.Exponent);
}

// Positions past the stored digits stand for the trailing zeros that were stripped, and negative
// positions for the zeros between the point and the first digit.
char DigitAt(const FloatRec& r, int idx) {  // idx into Digits, '0' beyond
  return (idx >= 0 && idx < static_cast<int>(r.Digits.size())) ? r.Digits[static_cast<size_t>(idx)] : '0';
}

// Integer part digits (at least "0" when minDigits >= 1).
std::wstring IntPart(const FloatRec& r) {
  // Gives an empty string when Exponent <= 0, i.e. for values below 1, and callers then supply "0"
  // themselves. Integer digits past the stored ones are filled with '0' by DigitAt.
  std::wstring s;
  for (int i = 0; i < r.Exponent; ++i) s += static_cast<wchar_t>(DigitAt(r, i));
  return s;
}

// A separator of zero turns grouping off. A separator goes after each digit that still has a
// nonzero multiple of 3 digits to its right: "1234567" becomes "1,234,567".
std::wstring GroupThousands(const std::wstring& digits, wchar_t sep) {
  if (!sep) return digits;
  std::wstring r;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    r += digits[i];
    size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) r += sep;
  }
  return r;
}

// Takes r by value, so rounding here never changes the caller's record. For 0.001 (Digits "1",
// Exponent -2) with 3 decimals, the fraction reads DigitAt at -2, -1 and 0, giving "0.001".
std::wstring FixedText(FloatRec r, int decimals, bool thousands, const TFormatSettings& FS) {
  if (r.Special) return r.SpecialText;
  RoundRec(r, decimals);
  std::wstring ip = IntPart(r);
  if (ip.empty()) ip = L"0";
  if (thousands) ip = GroupThousands(ip, FS.ThousandSeparator);
  // Tests the sign after rounding, so -0.004 at 2 decimals prints "0.00", not "-0.00".
  std::wstring s = (r.Negative && !r.Digits.empty()) ? L"-" : L"";
  s += ip;
  if (decimals > 0) {
    s += FS.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) s += static_cast<wchar_t>(DigitAt(r, r.Exponent + i));
  }
  return s;
}

// Writes one integer digit, precision - 1 fraction digits and a zero-padded exponent. 1234.5 with
// precision 3, expDigits 3 and forceSign rounds to "123" with Exponent 4 and prints "1.23E+003".
std::wstring ExpText(FloatRec r, int precision, int expDigits, bool forceSign, const TFormatSettings& FS) {
  if (r.Special) return r.SpecialText;
  if (precision < 1) precision = 1;
  RoundRecSig(r, precision);
  std::wstring s = r.Negative ? L"-" : L"";
  s += static_cast<wchar_t>(DigitAt(r, 0));
  if (precision > 1) {
    s += FS.DecimalSeparator;
    for (int i = 1; i < precision; ++i) s += static_cast<wchar_t>(DigitAt(r, i));
  }
  // Zero has no digits and gets exponent 0, so it prints as "0.00...E+000".
  int e = r.Digits.empty() ? 0 : r.Exponent - 1;
  s += L'E';
  if (e < 0)
    s += L'-';
  else if (forceSign)
    s += L'+';
  std::wstring ed = UIntToStr(static_cast<uint64>(e < 0 ? -e : e));
  while (static_cast<int>(ed.size()) < expDigits) ed.insert(ed.begin(), L'0');
  return s + ed;
}

// General format: shortest of fixed and scientific, trailing zeros removed.
std::wstring GeneralText(FloatRec r, int precision, const TFormatSettings& FS) {
  if (r.Special) return r.SpecialText;
  // Precision outside 1..18 falls back to 15 significant digits.
  if (precision < 1 || precision > 18) precision = 15;
  RoundRecSig(r, precision);
  if (r.Digits.empty()) return L"0";
  std::wstring s = r.Negative ? L"-" : L"";
  int nd = static_cast<int>(r.Digits.size());
  // Switches to scientific form when the integer part needs more than precision digits or the
  // value is below 0.0001: 1e20 (Exponent 21) gives "1E20", and 0.00001 (Exponent -4) gives
  // "1E-5".
  if (r.Exponent > precision || r.Exponent < -3) {
    s += static_cast<wchar_t>(r.Digits[0]);
    if (nd > 1) {
      s += FS.DecimalSeparator;
      for (int i = 1; i < nd; ++i) s += static_cast<wchar_t>(r.Digits[static_cast<size_t>(i)]);
    }
    int e = r.Exponent - 1;
    s += L'E';
    if (e < 0) s += L'-';
    s += UIntToStr(static_cast<uint64>(e < 0 ? -e : e));
    return s;
  }
  // Values below 1: 0.0001 has Exponent -3, so the loop adds three zeros after "0." and then the
  // digit, giving "0.0001".
  if (r.Exponent <= 0) {
    s += L'0';
    s += FS.DecimalSeparator;
    for (int i = r.Exponent; i < 0; ++i) s += L'0';
    for (char c : r.Digits) s += static_cast<wchar_t>(c);
    return s;
  }
  // DigitAt fills the integer zeros that were stripped: 1200 is Digits "12" with Exponent 4 and
  // prints as "1200".
  for (int i = 0; i < r.Exponent; ++i) s += static_cast<wchar_t>(DigitAt(r, i));
  if (nd > r.Exponent) {
    s += FS.DecimalSeparator;
    for (int i = r.Exponent; i < nd; ++i) s += static_cast<wchar_t>(r.Digits[static_cast<size_t>(i)]);
  }
  return s;
}

}  // namespace

// nearbyint rounds ties to even in the default mode, so Round(2.5) is 2 and Round(3.5) is 4. NaN
// gives 0.
int64 Round(double X) {
  if (std::isnan(X)) return 0;
  double r = std::nearbyint(X);  // default rounding mode: to nearest, ties to even
  // Casting a double at or beyond 2^63 to int64 is undefined behaviour, so out-of-range results
  // are clamped to the int64 limits first.
  if (r >= 9.2233720368547758e18) return INT64_MAX;
  if (r <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64>(r);
}

int64 Trunc(double X) {
  if (std::isnan(X)) return 0;
  if (X >= 9.2233720368547758e18) return INT64_MAX;
  if (X <= -9.2233720368547758e18) return INT64_MIN;
  // The cast truncates toward zero: Trunc(-2.7) is -2.
  return static_cast<int64>(X);
}

// Computes Number * Numerator / Denominator with a 64-bit product, so the product cannot overflow.
// The quotient is rounded half away from zero by adding or subtracting half the denominator: (5,
// 3, 2) gives (15 + 1) / 2 = 8, and (-5, 3, 2) gives (-15 - 1) / 2 = -8.
int MulDivInt(int Number, int Numerator, int Denominator) {
  if (Denominator == 0) return -1;
  long long p = static_cast<long long>(Number) * Numerator;
  long long half = Denominator / 2;
  long long r;
  if ((Number < 0) == (Numerator < 0))
    r = (p + half) / Denominator;
  else
    r = (p - half) / Denominator;
  // Results outside ±2147483647 give -1, the same value as a zero denominator, and -1 can also be
  // a real result.
  if (r > 2147483647LL || r < -2147483647LL) return -1;
  return static_cast<int>(r);
}

std::wstring FloatToStr(double Value) { return FloatToStr(Value, FormatSettings); }
// General format at 15 significant digits, through the same path as Format's %g.
std::wstring FloatToStr(double Value, const TFormatSettings& FS) { return GeneralText(ToFloatRec(Value), 15, FS); }

namespace {

struct Section {
  std::wstring_view Text;
};

// Splits a FormatFloat pattern into its ";" sections (quotes respected).
std::vector<std::wstring_view> FloatSections(std::wstring_view f) {
  // A quote character opens a span that runs to the same character again, so a ';' inside quotes
  // stays in its section. The result always has at least one section, which may be empty.
  std::vector<std::wstring_view> secs;
  size_t start = 0;
  wchar_t q = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    wchar_t c = f[i];
    if (q) {
      if (c == q) q = 0;
      continue;
    }
    if (c == L'"' || c == L'\'')
      q = c;
    else if (c == L';') {
      secs.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  secs.push_back(f.substr(start));
  return secs;
}

// Works in two passes over the pattern: the first counts placeholders and flags, and the second
// writes literals, the sign, the digits and the exponent in pattern order.
std::wstring ApplyFloatSection(std::wstring_view f, FloatRec r, bool withSign, const TFormatSettings& FS) {
  // Survey the pattern.
  int intPlaces = 0, intZeros = 0, decPlaces = 0, decZeros = 0;  // decZeros = position of last '0'
  bool seenPoint = false, thousands = false, sci = false, sciSign = false;
  int sciDigits = 0;
  // Integer placeholders from the first '0' onward count as forced digits: "#,#00" gives intPlaces
  // 4 and intZeros 2, so at least two integer digits are printed.
  bool firstZeroSeen = false;
  {
    wchar_t q = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      wchar_t c = f[i];
      if (q) {
        if (c == q) q = 0;
        continue;
      }
      if (c == L'"' || c == L'\'') {
        q = c;
        continue;
      }
      // Once an exponent marker has been seen, the later '0's belong to the exponent and are not
      // counted as digit placeholders.
      if (sci) continue;
      switch (c) {
        case L'0':
        case L'#':
          if (!seenPoint) {
            ++intPlaces;
            if (c == L'0') firstZeroSeen = true;
            if (firstZeroSeen) ++intZeros;
          } else {
            ++decPlaces;
            if (c == L'0') decZeros = decPlaces;
          }
          break;
        case L'.': seenPoint = true; break;
        case L',':
          if (!seenPoint) thousands = true;
          break;
        case L'E':
        case L'e':
          // 'E' or 'e' marks an exponent only when '+' or '-' follows it; otherwise it is copied
          // as literal text.
          if (i + 1 < f.size() && (f[i + 1] == L'+' || f[i + 1] == L'-')) {
            sci = true;
            sciSign = f[i + 1] == L'+';
            size_t k = i + 2;
            while (k < f.size() && f[k] == L'0') {
              ++sciDigits;
              ++k;
            }
          }
          break;
        default: break;
      }
    }
  }
  if (intPlaces + decPlaces == 0) {
    // No placeholders: the pattern is literal text.
    std::wstring out;
    wchar_t q = 0;
    for (wchar_t c : f) {
      if (q) {
        if (c == q)
          q = 0;
        else
          out += c;
        continue;
      }
      if (c == L'"' || c == L'\'') {
        q = c;
        continue;
      }
      out += c;
    }
    return out;
  }

  std::wstring intDigits, fracDigits, expText;
  // Scientific: lead integer digits take their share of the significant digits. "0.00E+00" with
  // 1234.5 rounds to "123" with Exponent 4, so the exponent is 3 and the output is "1.23E+03".
  if (sci) {
    int lead = intPlaces > 0 ? intPlaces : 1;
    RoundRecSig(r, lead + decPlaces);
    int e = r.Digits.empty() ? 0 : r.Exponent - lead;
    for (int i = 0; i < lead; ++i) intDigits += static_cast<wchar_t>(DigitAt(r, i));
    // Strips surplus leading zeros past the forced '0' count, which only happens when the rounded
    // value has fewer digits than lead, such as zero.
    while (intDigits.size() > 1 && intDigits[0] == L'0' && static_cast<int>(intDigits.size()) > intZeros)
      intDigits.erase(0, 1);
    for (int i = 0; i < decPlaces; ++i) fracDigits += static_cast<wchar_t>(DigitAt(r, lead + i));
    std::wstring ed = UIntToStr(static_cast<uint64>(e < 0 ? -e : e));
    while (static_cast<int>(ed.size()) < sciDigits) ed.insert(ed.begin(), L'0');
    expText = (e < 0) ? L"-" + ed : (sciSign ? L"+" + ed : ed);
  } else {
    // Fixed: "#,##0.0#" with 1234.567 rounds to 2 decimals, giving "1,234.57". With 1234.5 the
    // fraction "50" loses its optional trailing zero and prints as "1,234.5".
    RoundRec(r, decPlaces);
    intDigits = IntPart(r);
    while (static_cast<int>(intDigits.size()) < intZeros) intDigits.insert(intDigits.begin(), L'0');
    for (int i = 0; i < decPlaces; ++i) fracDigits += static_cast<wchar_t>(DigitAt(r, r.Exponent + i));
  }
  // Optional ('#') fraction digits beyond the last '0' are dropped when they are zero.
  while (static_cast<int>(fracDigits.size()) > decZeros && !fracDigits.empty() && fracDigits.back() == L'0')
    fracDigits.pop_back();
  if (thousands && !sci) intDigits = GroupThousands(intDigits, FS.ThousandSeparator);

  std::wstring out;
  // The sign is written only when the caller asked for it and the value did not round to zero. The
  // negative section is passed withSign false, so it prints no automatic minus.
  if (withSign && r.Negative && !r.Digits.empty()) out += L'-';
  bool intDone = false, pointDone = false;
  size_t fracIdx = 0;
  wchar_t q = 0;
  // The whole integer digit string is written at the first integer placeholder or at the point,
  // and the later integer placeholders write nothing. Commas are dropped, and any other unquoted
  // character is copied.
  for (size_t i = 0; i < f.size(); ++i) {
    wchar_t c = f[i];
    if (q) {
      if (c == q)
        q = 0;
      else
        out += c;
      continue;
    }
    if (c == L'"' || c == L'\'') {
      q = c;
      continue;
    }
    // Writes the marker and the prepared exponent text, then skips the sign character and the
    // exponent's '0' placeholders in the pattern.
    if ((c == L'E' || c == L'e') && sci && i + 1 < f.size() && (f[i + 1] == L'+' || f[i + 1] == L'-')) {
      if (!intDone) {
        out += intDigits;
        intDone = true;
      }
      out += c;
      out += expText;
      i += 1;
      while (i + 1 < f.size() && f[i + 1] == L'0') ++i;
      continue;
    }
    switch (c) {
      case L'0':
      case L'#':
        if (!pointDone) {
          if (!intDone) {
            out += intDigits;
            intDone = true;
          }
        } else if (fracIdx < fracDigits.size()) {
          out += fracDigits[fracIdx++];
        }
        break;
      case L',': break;
      case L'.':
        if (!intDone) {
          out += intDigits;
          intDone = true;
        }
        pointDone = true;
        // The separator appears only if some fraction digits survive: "0.##" with 3 prints "3".
        // "#.##" with 0.5 prints ".5", because no forced integer digit exists.
        if (!fracDigits.empty()) out += FS.DecimalSeparator;
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::wstring FormatFloat(std::wstring_view Format, double Value) { return FormatFloat(Format, Value, FormatSettings); }

std::wstring FormatFloat(std::wstring_view Format, double Value, const TFormatSettings& FS) {
  // An empty pattern gives the general 15-digit format.
  if (Format.empty()) return FloatToStr(Value, FS);
  FloatRec r = ToFloatRec(Value);
  if (r.Special) return r.SpecialText;
  auto secs = FloatSections(Format);
  // Which section: positive (or only), negative, zero. An empty section falls back to the first.
  auto isZeroAfter = [&](std::wstring_view sec) {
    FloatRec t = r;
    int dec = 0;
    bool pt = false;
    wchar_t q = 0;
    for (wchar_t c : sec) {
      if (q) {
        if (c == q) q = 0;
        continue;
      }
      if (c == L'"' || c == L'\'') {
        q = c;
        continue;
      }
      if (c == L'.')
        pt = true;
      else if (pt && (c == L'0' || c == L'#'))
        ++dec;
      else if (c == L'E' || c == L'e')
        return t.Digits.empty();
    }
    RoundRec(t, dec);
    return t.Digits.empty();
  };
  std::wstring_view sec = secs[0];
  bool withSign = true;
  // The zero test always uses the first section's decimals. With "0.00;-0.00;zero", the value
  // 0.004 rounds to nothing and prints "zero".
  if (r.Digits.empty() || isZeroAfter(secs[0])) {
    if (secs.size() >= 3 && !secs[2].empty()) return ApplyFloatSection(secs[2], FloatRec(), false, FS);
    // Without a zero section the sign is cleared, so -0.004 with "0.00" prints "0.00".
    r.Negative = false;
  } else if (r.Negative && secs.size() >= 2 && !secs[1].empty()) {
    // The negative section must supply its own sign or brackets, because the automatic minus is
    // turned off.
    sec = secs[1];
    withSign = false;
  }
  return ApplyFloatSection(sec, r, withSign, FS);
}

namespace {

// Builds an ASCII copy, with either accepted separator turned into '.'. It accepts an optional
// sign, digits with at most one decimal separator, and an optional exponent that must have digits.
// Thousands separators, trailing text and words such as "NAN" fail. With ',' as separator, "
// -1,5E3 " becomes "-1.5e3", i.e. -1500.
bool ParseFloat(std::wstring_view S, double& Value, wchar_t dec1, wchar_t dec2) {
  std::wstring t = Trim(S);
  if (t.empty()) return false;
  std::string a;
  size_t i = 0;
  if (t[i] == L'+' || t[i] == L'-') a += static_cast<char>(t[i++]);
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    wchar_t c = t[i];
    if (c >= L'0' && c <= L'9') {
      a += static_cast<char>(c);
      digits = true;
    } else if (!point && (c == dec1 || c == dec2)) {
      a += '.';
      point = true;
    } else
      break;
  }
  // A sign or a separator alone, such as "+" or ".", is rejected.
  if (!digits) return false;
  if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
    a += 'e';
    ++i;
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) a += static_cast<char>(t[i++]);
    bool ed = false;
    for (; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i) {
      a += static_cast<char>(t[i]);
      ed = true;
    }
    if (!ed) return false;
  }
  if (i != t.size()) return false;
  // strtod with the "C" decimal point: the text was normalised above.
  char* end = nullptr;
  double v = std::strtod(a.c_str(), &end);
  if (!end || *end) return false;
  // A value too large for a double, such as "1e999", turns into infinity in strtod and is rejected
  // rather than stored.
  if (std::isinf(v)) return false;
  Value = v;
  return true;
}

}  // namespace

bool TryStrToFloat(std::wstring_view S, double& Value) { return TryStrToFloat(S, Value, FormatSettings); }
bool TryStrToFloat(std::wstring_view S, double& Value, const TFormatSettings& FS) {
  // The same separator is passed twice, so only FS.DecimalSeparator counts as a decimal point.
  return ParseFloat(S, Value, FS.DecimalSeparator, FS.DecimalSeparator);
}
// Accepts '.' or ',' as the decimal point; neither is taken as a thousands separator.
bool TryStrToFloatAnySep(std::wstring_view S, double& Value) { return ParseFloat(S, Value, L'.', L','); }
double StrToFloat(std::wstring_view S) {
  double v;
  // Uses the global FormatSettings and throws EConvertError, whose message quotes the input text,
  // when parsing fails.
  if (!TryStrToFloat(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid floating point value");
  return v;
}
double StrToFloatDef(std::wstring_view S, double Default) { return StrToFloatDef(S, Default, FormatSettings); }
double StrToFloatDef(std::wstring_view S, double Default, const TFormatSettings& FS) {
  double v;
  // Falls back to Default on any parse failure, including out-of-range values.
  return TryStrToFloat(S, v, FS) ? v : Default;
}

// ---------------------------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------------------------

int64 TVarRec::AsInt() const {
  switch (FKind) {
    case vkInt: return FInt;
    // An unsigned value above INT64_MAX wraps to a negative number in this cast.
    case vkUInt: return static_cast<int64>(FUInt);
    default: throw EConvertError(L"Format: argument is not an integer");
  }
}
uint64 TVarRec::AsUInt() const {
  switch (FKind) {
    // A negative signed value comes back as its two's-complement bit pattern.
    case vkInt: return static_cast<uint64>(FInt);
    case vkUInt: return FUInt;
    default: throw EConvertError(L"Format: argument is not an integer");
  }
}
double TVarRec::AsFloat() const {
  switch (FKind) {
    case vkFloat: return FFloat;
    case vkInt: return static_cast<double>(FInt);
    case vkUInt: return static_cast<double>(FUInt);
    default: throw EConvertError(L"Format: argument is not a number");
  }
}
std::wstring TVarRec::AsString() const {
  switch (FKind) {
    case vkString: return FStr;
    default: throw EConvertError(L"Format: argument is not a string");
  }
}

std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args) {
  return Format(Fmt, Args, FormatSettings);
}

// Parses Delphi-style specifiers of the form %[index:][-][width][.prec]type. next is the index of
// the argument to consume, and any error throws the EConvertError built by bad().
std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args, const TFormatSettings& FS) {
  const TVarRec* args = Args.begin();
  size_t nargs = Args.size();
  size_t next = 0;
  std::wstring out;
  auto bad = [&]() -> EConvertError {
    return EConvertError(L"Format '" + std::wstring(Fmt) + L"' invalid or incompatible with argument");
  };
  auto takeArg = [&]() -> const TVarRec& {
    // Asking for more arguments than were passed throws, whether for a value or for a '*' width.
    if (next >= nargs) throw bad();
    return args[next++];
  };
  for (size_t i = 0; i < Fmt.size(); ++i) {
    wchar_t c = Fmt[i];
    if (c != L'%') {
      out += c;
      continue;
    }
    // A lone '%' at the end of the pattern is an error.
    if (++i >= Fmt.size()) throw bad();
    if (Fmt[i] == L'%') {
      out += L'%';
      continue;
    }
    // '*' takes the number from the next argument; a digit run is capped at 100000, so huge widths
    // cannot overflow.
    auto readNum = [&](int& v) -> bool {
      if (i < Fmt.size() && Fmt[i] == L'*') {
        v = static_cast<int>(takeArg().AsInt());
        ++i;
        return true;
      }
      bool any = false;
      v = 0;
      while (i < Fmt.size() && Fmt[i] >= L'0' && Fmt[i] <= L'9') {
        v = std::min(v * 10 + (Fmt[i] - L'0'), 100000);
        ++i;
        any = true;
      }
      return any;
    };
    int n = 0;
    bool haveNum = readNum(n);
    // A number followed by ':' is a 0-based argument index, and the arguments after it continue
    // from there: "%1:s %0:s" with "a","b" gives "b a".
    if (haveNum && i < Fmt.size() && Fmt[i] == L':') {
      next = static_cast<size_t>(n);
      ++i;
      haveNum = false;
    }
    bool left = false;
    if (i < Fmt.size() && Fmt[i] == L'-') {
      left = true;
      ++i;
    }
    int width = -1, prec = -1;
    // When the first number was not an index it is the width, as in "%5d"; otherwise the width is
    // read after the optional '-'.
    if (!haveNum) {
      if (readNum(n)) width = n;
    } else
      width = n;
    if (i < Fmt.size() && Fmt[i] == L'.') {
      ++i;
      // A '.' with no digits means precision 0.
      if (!readNum(prec)) prec = 0;
    }
    if (i >= Fmt.size()) throw bad();
    wchar_t t = static_cast<wchar_t>(UpCase(Fmt[i]));
    std::wstring piece;
    // The argument is taken before the type is checked, so an unknown type still uses up an
    // argument before it throws.
    const TVarRec& a = takeArg();
    switch (t) {
      case L'D': {
        if (a.VKind() == TVarRec::vkFloat || a.VKind() == TVarRec::vkString) throw bad();
        int64 v = a.VKind() == TVarRec::vkUInt ? static_cast<int64>(a.AsUInt()) : a.AsInt();
        // Negating in uint64 gives the magnitude even for INT64_MIN. Precision pads that magnitude
        // with zeros after the sign: "%.4d" with -7 gives "-0007".
        std::wstring d = v < 0 ? UIntToStr(0 - static_cast<uint64>(v)) : UIntToStr(static_cast<uint64>(v));
        if (prec > 0 && static_cast<int>(d.size()) < prec) d.insert(0, static_cast<size_t>(prec) - d.size(), L'0');
        piece = (v < 0 ? L"-" : L"") + d;
        break;
      }
      case L'U': {
        if (a.VKind() == TVarRec::vkFloat || a.VKind() == TVarRec::vkString) throw bad();
        std::wstring d =
            a.VKind() == TVarRec::vkInt ? UIntToStr(static_cast<std::uint32_t>(a.AsInt())) : UIntToStr(a.AsUInt());
        if (prec > 0 && static_cast<int>(d.size()) < prec) d.insert(0, static_cast<size_t>(prec) - d.size(), L'0');
        piece = d;
        break;
      }
      case L'X': {
        if (a.VKind() == TVarRec::vkFloat || a.VKind() == TVarRec::vkString) throw bad();
        uint64 v = a.AsUInt();
        // Signed values in 32-bit range print as their 32-bit pattern (-1 gives "FFFFFFFF").
        // Precision is the minimum number of hex digits.
        if (a.VKind() == TVarRec::vkInt && a.AsInt() >= INT32_MIN && a.AsInt() <= INT32_MAX)
          v = static_cast<std::uint32_t>(a.AsInt());
        piece = IntToHex(v, prec > 0 ? prec : 1);
        break;
      }
      case L'S': {
        piece = a.AsString();
        // For strings, precision is the maximum length.
        if (prec >= 0 && static_cast<int>(piece.size()) > prec) piece.resize(static_cast<size_t>(prec));
        break;
      }
      // F, N and M default to 2 decimals. N and M also group thousands, and M is formatted exactly
      // like N here.
      case L'F': piece = FixedText(ToFloatRec(a.AsFloat()), prec < 0 ? 2 : prec, false, FS); break;
      case L'N': piece = FixedText(ToFloatRec(a.AsFloat()), prec < 0 ? 2 : prec, true, FS); break;
      case L'M': piece = FixedText(ToFloatRec(a.AsFloat()), prec < 0 ? 2 : prec, true, FS); break;
      // Defaults to 15 significant digits, always with a signed exponent of at least 3 digits:
      // "%.3e" with 1234.5 gives "1.23E+003".
      case L'E': piece = ExpText(ToFloatRec(a.AsFloat()), prec < 0 ? 15 : prec, 3, true, FS); break;
      case L'G': piece = GeneralText(ToFloatRec(a.AsFloat()), prec < 0 ? 15 : prec, FS); break;
      case L'P': {
        // Pointers are printed in hex, padded to two digits per byte of a pointer.
        piece = IntToHex(reinterpret_cast<uintptr_t>(a.AsPointer()), static_cast<int>(sizeof(void*) * 2));
        break;
      }
      default: throw bad();
    }
    // Width pads with spaces, on the right for '-' and on the left otherwise, and never truncates.
    if (width > 0 && static_cast<int>(piece.size()) < width) {
      size_t pad = static_cast<size_t>(width) - piece.size();
      if (left)
        piece.append(pad, L' ');
      else
        piece.insert(0, pad, L' ');
    }
    out += piece;
  }
  return out;
}
