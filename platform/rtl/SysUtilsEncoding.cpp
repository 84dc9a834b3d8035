// Portable: UTF-8 and UTF-16, code pages and TEncoding. Windows converts the code pages
// (under _WIN32); a native build knows Windows-1252 for the ANSI and OEM pages.
#include "platform/rtl/SysUtils.h"

#include <map>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

// ---------------------------------------------------------------------------------------------
// UTF-8 / UTF-16
// ---------------------------------------------------------------------------------------------

namespace {

// Values above 0xFFFF become a surrogate pair even where wchar_t is 32-bit. Example: U+1F600 gives
// 0xD83D 0xDE00. cp is expected to be at most 0x10FFFF.
void AppendUtf16(std::wstring& out, std::uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

// Decodes one sequence at s[i]; returns its length and sets cp, or 0 when the bytes are not
// valid UTF-8 (then one byte is to be skipped... or the whole maximal invalid prefix: we skip
// the lead byte and its continuation bytes that still fit the pattern, as WHATWG decoders do).
size_t DecodeUtf8At(std::string_view s, size_t i, std::uint32_t& cp, size_t& skip) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // Defaults to 1, so an invalid lead byte is dropped on its own.
  skip = 1;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t need;
  // lo and hi bound only the first continuation byte; the lead-specific limits below exclude
  // overlong forms, surrogates and code points above U+10FFFF.
  std::uint32_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    // Reached for 0x80..0xC1 and 0xF5..0xFF, which can never start a valid sequence.
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end of input fails, with skip covering the valid bytes read so
    // far.
    if (i + k >= s.size()) return 0;
    unsigned char d = b(i + k);
    std::uint32_t l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
    if (d < l || d > h) return 0;
    cp = (cp << 6) | (d & 0x3F);
    // skip grows with each accepted continuation. Example: E2 82 41 fails at 41 with skip 2, so
    // the caller emits one U+FFFD for E2 82 and then decodes 41 as 'A'.
    skip = k + 1;
  }
  return need + 1;
}

}  // namespace

std::string UTF8Encode(std::wstring_view S) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    std::uint32_t cp = static_cast<std::uint32_t>(S[i]) & 0xFFFFFFFFu;
    // Joins a high and a low surrogate: 0xD83D 0xDE00 gives 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(S[i + 1]) - 0xDC00);
      ++i;
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::wstring UTF8ToString(std::string_view S) {
  std::wstring out;
  out.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    std::uint32_t cp;
    size_t skip;
    size_t n = DecodeUtf8At(S, i, cp, skip);
    // Emits one U+FFFD for each maximal invalid prefix, as measured by skip.
    if (n == 0) {
      out += L'\xFFFD';
      i += skip;
    } else {
      AppendUtf16(out, cp);
      i += n;
    }
  }
  return out;
}

bool IsValidUTF8(std::string_view S) {
  size_t i = 0;
  while (i < S.size()) {
    std::uint32_t cp;
    size_t skip;
    size_t n = DecodeUtf8At(S, i, cp, skip);
    // Empty input counts as valid.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool TryUTF8ToString(std::string_view S, std::wstring& Dest) {
  // On failure Dest is left unchanged.
  if (!IsValidUTF8(S)) return false;
  Dest = UTF8ToString(S);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Code pages
// ---------------------------------------------------------------------------------------------

namespace {

#ifndef _WIN32
// Windows-1252 0x80..0x9F; 0 = unmapped.
const std::uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code pages 0, 1 and 1252 use the table; any other page maps each byte to the code unit of the
// same value.
bool NativeIs1252(unsigned cp) { return cp == 0 || cp == 1 || cp == 1252; }
#endif

}  // namespace

bool TryCodePageToString(std::string_view S, unsigned CodePage, std::wstring& Dest) {
  // Code page 65001 goes to the strict UTF-8 path ahead of the empty check.
  if (CodePage == 65001) return TryUTF8ToString(S, Dest);
  if (S.empty()) {
    Dest.clear();
    return true;
  }
#ifdef _WIN32
  // The first call only sizes the output; with MB_ERR_INVALID_CHARS it fails on bytes the page
  // cannot map, and Dest is then left unchanged.
  int n = MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, S.data(), static_cast<int>(S.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring r(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, S.data(), static_cast<int>(S.size()), r.data(), n);
  Dest = std::move(r);
  return true;
#else
  std::wstring r;
  r.reserve(S.size());
  for (unsigned char c : S) {
    // Only bytes 0x80..0x9F of the table-backed pages go through the table; every other byte is
    // widened as is.
    if (c >= 0x80 && c < 0xA0 && NativeIs1252(CodePage)) {
      if (!kCp1252High[c - 0x80]) return false;
      r += static_cast<wchar_t>(kCp1252High[c - 0x80]);
    } else {
      r += static_cast<wchar_t>(c);
    }
  }
  Dest = std::move(r);
  return true;
#endif
}

std::wstring CodePageToString(std::string_view S, unsigned CodePage) {
  if (CodePage == 65001) return UTF8ToString(S);
  if (S.empty()) return std::wstring();
#ifdef _WIN32
  int n = MultiByteToWideChar(CodePage, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  // The lenient path: if Windows refuses, the result is one U+FFFD per input byte.
  if (n <= 0) return std::wstring(S.size(), L'\xFFFD');
  std::wstring r(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CodePage, 0, S.data(), static_cast<int>(S.size()), r.data(), n);
  return r;
#else
  std::wstring r;
  r.reserve(S.size());
  for (unsigned char c : S) {
    if (c >= 0x80 && c < 0xA0 && NativeIs1252(CodePage))
      r += kCp1252High[c - 0x80] ? static_cast<wchar_t>(kCp1252High[c - 0x80]) : static_cast<wchar_t>(0xFFFD);
    else
      r += static_cast<wchar_t>(c);
  }
  return r;
#endif
}

std::string StringToCodePage(std::wstring_view S, unsigned CodePage) {
  if (CodePage == 65001) return UTF8Encode(S);
  if (S.empty()) return std::string();
#ifdef _WIN32
  int n = WideCharToMultiByte(CodePage, 0, S.data(), static_cast<int>(S.size()), nullptr, 0, nullptr, nullptr);
  // If Windows refuses, the result is one '?' per input code unit.
  if (n <= 0) return std::string(S.size(), '?');
  std::string r(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CodePage, 0, S.data(), static_cast<int>(S.size()), r.data(), n, nullptr, nullptr);
  return r;
#else
  std::string r;
  r.reserve(S.size());
  for (wchar_t w : S) {
    std::uint32_t c = static_cast<std::uint32_t>(w);
    char out = '?';
    // Below 0x80 and 0xA0..0xFF are copied for every page; other pages also copy 0x80..0x9F.
    // Anything from 0x100 up is searched for in the table.
    if (c < 0x80 || (c >= 0xA0 && c < 0x100) || (c < 0x100 && !NativeIs1252(CodePage))) {
      out = static_cast<char>(c);
    } else if (NativeIs1252(CodePage)) {
      // Reverse table lookup; an unmatched character stays '?'. The table's zero entries never
      // match, because c = 0 was already copied above.
      for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == c) out = static_cast<char>(0x80 + k);
    }
    r += out;
  }
  return r;
#endif
}

bool CanEncode(std::wstring_view S, unsigned CodePage) {
  // UTF-8 can carry any string whose surrogates are properly paired, so only a lone surrogate
  // fails.
  if (CodePage == 65001) {
    for (size_t i = 0; i < S.size(); ++i) {
      std::uint32_t c = static_cast<std::uint32_t>(S[i]);
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 >= S.size() || S[i + 1] < 0xDC00 || S[i + 1] > 0xDFFF) return false;
        ++i;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        return false;
      }
    }
    return true;
  }
  std::wstring back;
  // A round trip through the page: any character replaced by a substitute decodes to something
  // else and fails the comparison.
  return TryCodePageToString(StringToCodePage(S, CodePage), CodePage, back) && back == S;
}

// ---------------------------------------------------------------------------------------------
// TEncoding
// ---------------------------------------------------------------------------------------------

std::string TEncoding::GetPreamble() const {
  // Byte order marks for UTF-8, UTF-16LE (1200) and UTF-16BE (1201); other pages have none.
  switch (FCodePage) {
    case 65001: return "\xEF\xBB\xBF";
    case 1200: return "\xFF\xFE";
    case 1201: return "\xFE\xFF";
    default: return std::string();
  }
}

std::string TEncoding::GetBytes(std::wstring_view S) const {
  // 1200 writes the low byte first and 1201 the high byte first: U+0041 gives 41 00 or 00 41.
  if (FCodePage == 1200 || FCodePage == 1201) {
    std::string r;
    r.reserve(S.size() * 2);
    for (wchar_t w : S) {
      std::uint32_t c = static_cast<std::uint32_t>(w);
      if (c > 0xFFFF) {  // native builds with 32-bit wchar_t: write a surrogate pair
        std::wstring tmp;
        AppendUtf16(tmp, c);
        for (wchar_t x : tmp) {
          std::uint16_t u = static_cast<std::uint16_t>(x);
          if (FCodePage == 1200) {
            r += static_cast<char>(u & 0xFF);
            r += static_cast<char>(u >> 8);
          } else {
            r += static_cast<char>(u >> 8);
            r += static_cast<char>(u & 0xFF);
          }
        }
        continue;
      }
      std::uint16_t u = static_cast<std::uint16_t>(c);
      if (FCodePage == 1200) {
        r += static_cast<char>(u & 0xFF);
        r += static_cast<char>(u >> 8);
      } else {
        r += static_cast<char>(u >> 8);
        r += static_cast<char>(u & 0xFF);
      }
    }
    return r;
  }
  return StringToCodePage(S, FCodePage);
}

std::wstring TEncoding::GetString(std::string_view Bytes) const {
  if (FCodePage == 1200 || FCodePage == 1201) {
    std::wstring r;
    r.reserve(Bytes.size() / 2 + 1);
    // Bytes are read in pairs; an odd trailing byte becomes U+FFFD.
    size_t n = Bytes.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      unsigned char a = static_cast<unsigned char>(Bytes[2 * i]), b = static_cast<unsigned char>(Bytes[2 * i + 1]);
      r += static_cast<wchar_t>(FCodePage == 1200 ? (a | (b << 8)) : ((a << 8) | b));
    }
    if (Bytes.size() % 2) r += L'\xFFFD';
    return r;
  }
  return CodePageToString(Bytes, FCodePage);
}

const TEncoding* TEncoding::GetEncoding(unsigned CodePage) {
  // One instance per code page is created on first request under the mutex and never deleted, so
  // returned pointers stay valid and repeated calls return the same pointer.
  static std::mutex m;
  static std::map<unsigned, TEncoding*> all;
  std::lock_guard<std::mutex> lock(m);
  auto it = all.find(CodePage);
  if (it != all.end()) return it->second;
  TEncoding* e = new TEncoding(CodePage);  // shared for the life of the process
  all[CodePage] = e;
  return e;
}

const TEncoding* TEncoding::UTF8() {
  // The function-local static is initialized once, and C++ makes that initialization thread-safe.
  static const TEncoding* e = GetEncoding(65001);
  return e;
}
const TEncoding* TEncoding::Unicode() {
  static const TEncoding* e = GetEncoding(1200);
  return e;
}
const TEncoding* TEncoding::BigEndianUnicode() {
  static const TEncoding* e = GetEncoding(1201);
  return e;
}
const TEncoding* TEncoding::ANSI() {
  // On Windows, code page 0 is the system ANSI page (CP_ACP); native builds decode it with the
  // Windows-1252 table.
  static const TEncoding* e = GetEncoding(0);
  return e;
}

size_t TEncoding::GetBufferEncoding(std::string_view Buffer, const TEncoding*& AEncoding, const TEncoding* ADefault) {
  if (!AEncoding) {
    // Without a given encoding, the mark is detected in the order UTF-8, UTF-16LE, UTF-16BE; the
    // returned mark length lets the caller skip it.
    for (const TEncoding* e : {UTF8(), Unicode(), BigEndianUnicode()}) {
      std::string pre = e->GetPreamble();
      if (Buffer.substr(0, pre.size()) == pre) {
        AEncoding = e;
        return pre.size();
      }
    }
    // No mark found: falls back to ADefault, or Default() when ADefault is null, and nothing is
    // skipped.
    AEncoding = ADefault ? ADefault : Default();
    return 0;
  }
  std::string pre = AEncoding->GetPreamble();
  // With a given encoding, its mark is counted only if the buffer starts with it; encodings
  // without a preamble return 0.
  return (!pre.empty() && Buffer.substr(0, pre.size()) == pre) ? pre.size() : 0;
}
