// Portable: builds natively as well as for Windows. The few lines that ask Windows (error
// texts, code pages, the user locale, the clock) are under _WIN32.
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

// ---------------------------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------------------------

Exception::Exception(std::wstring Msg) : FMessage(std::move(Msg)), FWhat(UTF8Encode(FMessage)) {}

void Exception::SetMessage(const std::wstring& Msg) {
  FMessage = Msg;
  FWhat = UTF8Encode(Msg);
}

void Abort() { throw EAbort(L"Operation aborted"); }

std::wstring SysErrorMessage(std::uint32_t ErrorCode) {
#ifdef _WIN32
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, ErrorCode, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring r;
  if (n && buf) r.assign(buf, n);
  if (buf) LocalFree(buf);
  while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L' ' || r.back() == L'.'))
    r.pop_back();
  if (!r.empty()) return r;
#endif
  return L"System error " + IntToStr(ErrorCode);
}

void RaiseLastOSError(std::uint32_t ErrorCode) {
  if (ErrorCode != 0)
    throw EOSError(L"System Error.  Code: " + IntToStr(ErrorCode) + L".\r\n" + SysErrorMessage(ErrorCode),
                   ErrorCode);
  throw EOSError(L"A call to an OS function failed", 0);
}

void RaiseLastOSError() {
#ifdef _WIN32
  RaiseLastOSError(GetLastError());
#else
  RaiseLastOSError(0);
#endif
}

// ---------------------------------------------------------------------------------------------
// UTF-8 / UTF-16
// ---------------------------------------------------------------------------------------------

namespace {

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
  skip = 1;
  if (c < 0x80) { cp = c; return 1; }
  size_t need;
  std::uint32_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) {
    need = 2; cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;       // overlong
    if (c == 0xED) hi = 0x9F;       // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3; cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;       // overlong
    if (c == 0xF4) hi = 0x8F;       // above U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char d = b(i + k);
    std::uint32_t l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
    if (d < l || d > h) return 0;
    cp = (cp << 6) | (d & 0x3F);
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
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool TryUTF8ToString(std::string_view S, std::wstring& Dest) {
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
const std::uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

bool NativeIs1252(unsigned cp) { return cp == 0 || cp == 1 || cp == 1252; }
#endif

}  // namespace

bool TryCodePageToString(std::string_view S, unsigned CodePage, std::wstring& Dest) {
  if (CodePage == 65001) return TryUTF8ToString(S, Dest);
  if (S.empty()) { Dest.clear(); return true; }
#ifdef _WIN32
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
    if (c < 0x80 || (c >= 0xA0 && c < 0x100) || (c < 0x100 && !NativeIs1252(CodePage))) {
      out = static_cast<char>(c);
    } else if (NativeIs1252(CodePage)) {
      for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == c) out = static_cast<char>(0x80 + k);
    }
    r += out;
  }
  return r;
#endif
}

bool CanEncode(std::wstring_view S, unsigned CodePage) {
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
  return TryCodePageToString(StringToCodePage(S, CodePage), CodePage, back) && back == S;
}

// ---------------------------------------------------------------------------------------------
// Case and comparison
// ---------------------------------------------------------------------------------------------

wchar_t UpCase(wchar_t C) { return (C >= L'a' && C <= L'z') ? static_cast<wchar_t>(C - 32) : C; }

static wchar_t LoCase(wchar_t C) { return (C >= L'A' && C <= L'Z') ? static_cast<wchar_t>(C + 32) : C; }

wchar_t WideUpperChar(wchar_t C) {
  std::uint32_t c = static_cast<std::uint32_t>(C);
  if (c < 0x80) return UpCase(C);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);
  if (c == 0xFF) return static_cast<wchar_t>(0x178);
  if (c == 0xB5) return static_cast<wchar_t>(0x39C);
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return L'I';
    if (c == 0x17F) return L'S';
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
      return (c & 1) ? C : static_cast<wchar_t>(c - 1);
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return C;
    return (c & 1) ? static_cast<wchar_t>(c - 1) : C;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<wchar_t>(c - 0x20);
  if (c == 0x3C2) return static_cast<wchar_t>(0x3A3);
  if (c == 0x3AC) return static_cast<wchar_t>(0x386);
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<wchar_t>(c - 0x25);
  if (c == 0x3CC) return static_cast<wchar_t>(0x38C);
  if (c == 0x3CD || c == 0x3CE) return static_cast<wchar_t>(c - 0x3F);
  if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? static_cast<wchar_t>(c - 1) : C;
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? C : static_cast<wchar_t>(c - 1);
  if (c == 0x4CF) return static_cast<wchar_t>(0x4C0);
  if (c >= 0x1E00 && c <= 0x1EFF && c != 0x1E9E && !(c >= 0x1E96 && c <= 0x1E9F))
    return (c & 1) ? static_cast<wchar_t>(c - 1) : C;
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<wchar_t>(c - 0x20);
  return C;
}

std::wstring UpperCase(std::wstring_view S) {
  std::wstring r(S);
  for (auto& c : r) c = UpCase(c);
  return r;
}

std::wstring LowerCase(std::wstring_view S) {
  std::wstring r(S);
  for (auto& c : r) c = LoCase(c);
  return r;
}

std::wstring AnsiUpperCase(std::wstring_view S) {
  std::wstring r(S);
#ifdef _WIN32
  if (!r.empty()) CharUpperBuffW(r.data(), static_cast<DWORD>(r.size()));
#else
  for (auto& c : r) c = WideUpperChar(c);
#endif
  return r;
}

std::wstring AnsiLowerCase(std::wstring_view S) {
  std::wstring r(S);
#ifdef _WIN32
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
#else
  // Inverse of the simple upper mapping for the ranges it covers.
  for (auto& c : r) {
    std::uint32_t u = static_cast<std::uint32_t>(c);
    if (u < 0x80) { c = LoCase(c); continue; }
    for (std::uint32_t cand : {u + 0x20, u + 1, u + 0x50, u + 0x25, u + 0x3F}) {
      if (cand != u && WideUpperChar(static_cast<wchar_t>(cand)) == c) { c = static_cast<wchar_t>(cand); break; }
    }
  }
#endif
  return r;
}

namespace {
template <class F>
int CompareFolded(std::wstring_view A, std::wstring_view B, F fold) {
  size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t a = static_cast<std::uint32_t>(fold(A[i])), b = static_cast<std::uint32_t>(fold(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}
}  // namespace

int CompareStr(std::wstring_view A, std::wstring_view B) {
  return CompareFolded(A, B, [](wchar_t c) { return c; });
}
bool SameStr(std::wstring_view A, std::wstring_view B) { return A == B; }
int CompareText(std::wstring_view A, std::wstring_view B) { return CompareFolded(A, B, UpCase); }
bool SameText(std::wstring_view A, std::wstring_view B) { return A.size() == B.size() && CompareText(A, B) == 0; }
int AnsiCompareText(std::wstring_view A, std::wstring_view B) { return CompareFolded(A, B, WideUpperChar); }
bool AnsiSameText(std::wstring_view A, std::wstring_view B) {
  return A.size() == B.size() && AnsiCompareText(A, B) == 0;
}
int AnsiCompareStr(std::wstring_view A, std::wstring_view B) { return CompareStr(A, B); }
bool AnsiSameStr(std::wstring_view A, std::wstring_view B) { return A == B; }

// ---------------------------------------------------------------------------------------------
// Searching and trimming
// ---------------------------------------------------------------------------------------------

size_t Pos(std::wstring_view Sub, std::wstring_view S, size_t Offset) {
  if (Sub.empty() || Offset < 1 || Offset > S.size()) return 0;
  size_t p = S.find(Sub, Offset - 1);
  return p == std::wstring_view::npos ? 0 : p + 1;
}

size_t Pos(wchar_t C, std::wstring_view S, size_t Offset) {
  if (Offset < 1 || Offset > S.size()) return 0;
  size_t p = S.find(C, Offset - 1);
  return p == std::wstring_view::npos ? 0 : p + 1;
}

size_t PosText(std::wstring_view Sub, std::wstring_view S, size_t Offset) {
  if (Sub.empty() || Offset < 1 || Offset > S.size() || Sub.size() > S.size()) return 0;
  for (size_t i = Offset - 1; i + Sub.size() <= S.size(); ++i) {
    if (AnsiCompareText(S.substr(i, Sub.size()), Sub) == 0) return i + 1;
  }
  return 0;
}

std::wstring Copy(std::wstring_view S, int64 Index, int64 Count) {
  if (Index < 1) Index = 1;
  if (Count <= 0 || Index > static_cast<int64>(S.size())) return std::wstring();
  size_t start = static_cast<size_t>(Index - 1);
  size_t n = static_cast<size_t>(std::min<int64>(Count, static_cast<int64>(S.size() - start)));
  return std::wstring(S.substr(start, n));
}

size_t LastDelimiter(std::wstring_view Delimiters, std::wstring_view S) {
  size_t p = S.find_last_of(Delimiters);
  return p == std::wstring_view::npos ? 0 : p + 1;
}

bool StartsStr(std::wstring_view SubText, std::wstring_view Text) {
  return Text.size() >= SubText.size() && Text.substr(0, SubText.size()) == SubText;
}
bool EndsStr(std::wstring_view SubText, std::wstring_view Text) {
  return Text.size() >= SubText.size() && Text.substr(Text.size() - SubText.size()) == SubText;
}
bool StartsText(std::wstring_view SubText, std::wstring_view Text) {
  return Text.size() >= SubText.size() && AnsiSameText(Text.substr(0, SubText.size()), SubText);
}
bool EndsText(std::wstring_view SubText, std::wstring_view Text) {
  return Text.size() >= SubText.size() && AnsiSameText(Text.substr(Text.size() - SubText.size()), SubText);
}
bool ContainsStr(std::wstring_view Text, std::wstring_view SubText) {
  return SubText.empty() || Text.find(SubText) != std::wstring_view::npos;
}
bool ContainsText(std::wstring_view Text, std::wstring_view SubText) {
  return SubText.empty() || PosText(SubText, Text) != 0;
}

std::wstring Trim(std::wstring_view S) {
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= L' ') ++b;
  while (e > b && S[e - 1] <= L' ') --e;
  return std::wstring(S.substr(b, e - b));
}
std::wstring TrimLeft(std::wstring_view S) {
  size_t b = 0;
  while (b < S.size() && S[b] <= L' ') ++b;
  return std::wstring(S.substr(b));
}
std::wstring TrimRight(std::wstring_view S) {
  size_t e = S.size();
  while (e > 0 && S[e - 1] <= L' ') --e;
  return std::wstring(S.substr(0, e));
}

std::wstring StringReplace(std::wstring_view S, std::wstring_view OldPattern, std::wstring_view NewPattern,
                           unsigned Flags) {
  if (OldPattern.empty()) return std::wstring(S);
  std::wstring r;
  size_t i = 0;
  bool ic = (Flags & rfIgnoreCase) != 0;
  while (i < S.size()) {
    size_t p;
    if (ic) {
      size_t q = PosText(OldPattern, S, i + 1);
      p = q ? q - 1 : std::wstring_view::npos;
    } else {
      p = S.find(OldPattern, i);
    }
    if (p == std::wstring_view::npos) break;
    r.append(S.substr(i, p - i));
    r.append(NewPattern);
    i = p + OldPattern.size();
    if (!(Flags & rfReplaceAll)) break;
  }
  r.append(S.substr(std::min(i, S.size())));
  return r;
}

std::wstring ReplaceStr(std::wstring_view S, std::wstring_view From, std::wstring_view To) {
  return StringReplace(S, From, To, rfReplaceAll);
}

std::vector<std::wstring> SplitString(std::wstring_view S, std::wstring_view Delimiters) {
  std::vector<std::wstring> r;
  size_t start = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    if (Delimiters.find(S[i]) != std::wstring_view::npos) {
      r.emplace_back(S.substr(start, i - start));
      start = i + 1;
    }
  }
  if (!S.empty()) r.emplace_back(S.substr(start));
  return r;
}

std::wstring StringOfChar(wchar_t C, int64 Count) {
  return Count > 0 ? std::wstring(static_cast<size_t>(Count), C) : std::wstring();
}

std::wstring AnsiQuotedStr(std::wstring_view S, wchar_t Quote) {
  std::wstring r(1, Quote);
  for (wchar_t c : S) {
    r += c;
    if (c == Quote) r += c;
  }
  r += Quote;
  return r;
}
std::wstring QuotedStr(std::wstring_view S) { return AnsiQuotedStr(S, L'\''); }

std::wstring AnsiExtractQuotedStr(std::wstring_view S, size_t& P, wchar_t Quote) {
  std::wstring r;
  if (P >= S.size() || S[P] != Quote) return r;
  ++P;
  while (P < S.size()) {
    if (S[P] == Quote) {
      if (P + 1 < S.size() && S[P + 1] == Quote) {
        r += Quote;
        P += 2;
        continue;
      }
      ++P;
      return r;
    }
    r += S[P++];
  }
  return r;
}

std::wstring AnsiDequotedStr(std::wstring_view S, wchar_t Quote) {
  if (S.empty() || S[0] != Quote) return std::wstring(S);
  size_t p = 0;
  std::wstring r = AnsiExtractQuotedStr(S, p, Quote);
  // Not a proper quoted string (no closing quote, or text after it): leave it as it is.
  if (p != S.size() || S.size() < 2 || S.back() != Quote) return std::wstring(S);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------

static const std::wstring_view kPathDelims = L"\\:";

bool IsPathDelimiter(std::wstring_view S, size_t Index) {
  return Index >= 1 && Index <= S.size() && S[Index - 1] == PathDelim;
}

std::wstring IncludeTrailingPathDelimiter(std::wstring_view S) {
  std::wstring r(S);
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

std::wstring ExcludeTrailingPathDelimiter(std::wstring_view S) {
  std::wstring r(S);
  if (!r.empty() && r.back() == PathDelim) r.pop_back();
  return r;
}

std::wstring ExtractFilePath(std::wstring_view FileName) {
  return std::wstring(FileName.substr(0, LastDelimiter(kPathDelims, FileName)));
}

std::wstring ExtractFileDir(std::wstring_view FileName) {
  size_t i = LastDelimiter(kPathDelims, FileName);
  if (i > 1 && FileName[i - 1] == PathDelim && kPathDelims.find(FileName[i - 2]) == std::wstring_view::npos) --i;
  return std::wstring(FileName.substr(0, i));
}

std::wstring ExtractFileName(std::wstring_view FileName) {
  return std::wstring(FileName.substr(LastDelimiter(kPathDelims, FileName)));
}

std::wstring ExtractFileExt(std::wstring_view FileName) {
  size_t i = LastDelimiter(L".\\:", FileName);
  if (i > 0 && FileName[i - 1] == L'.') return std::wstring(FileName.substr(i - 1));
  return std::wstring();
}

std::wstring ChangeFileExt(std::wstring_view FileName, std::wstring_view Extension) {
  size_t i = LastDelimiter(L".\\:", FileName);
  if (i == 0 || FileName[i - 1] != L'.') i = FileName.size() + 1;
  return std::wstring(FileName.substr(0, i - 1)) + std::wstring(Extension);
}

std::wstring ExtractFileDrive(std::wstring_view FileName) {
  if (FileName.size() >= 2 && FileName[1] == DriveDelim) return std::wstring(FileName.substr(0, 2));
  if (FileName.size() >= 2 && FileName[0] == PathDelim && FileName[1] == PathDelim) {
    size_t n = 0, i = 2;
    while (i < FileName.size()) {
      if (FileName[i] == PathDelim && ++n == 2) break;
      ++i;
    }
    return std::wstring(FileName.substr(0, i));
  }
  return std::wstring();
}

// ---------------------------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------------------------

std::wstring IntToStr(int64 Value) {
  if (Value < 0) return L"-" + UIntToStr(0 - static_cast<uint64>(Value));
  return UIntToStr(static_cast<uint64>(Value));
}

std::wstring UIntToStr(uint64 Value) {
  wchar_t buf[24];
  int i = 23;
  buf[i] = 0;
  do {
    buf[--i] = static_cast<wchar_t>(L'0' + Value % 10);
    Value /= 10;
  } while (Value);
  return std::wstring(buf + i);
}

std::wstring IntToHex(uint64 Value, int Digits) {
  static const wchar_t hex[] = L"0123456789ABCDEF";
  std::wstring r;
  do {
    r.insert(r.begin(), hex[Value & 15]);
    Value >>= 4;
  } while (Value);
  if (static_cast<int>(r.size()) < Digits) r.insert(0, static_cast<size_t>(Digits) - r.size(), L'0');
  return r;
}

bool TryStrToInt64(std::wstring_view S, int64& Value) {
  size_t i = 0;
  while (i < S.size() && S[i] == L' ') ++i;
  bool neg = false;
  if (i < S.size() && (S[i] == L'-' || S[i] == L'+')) neg = S[i++] == L'-';
  bool hex = false;
  if (i < S.size() && S[i] == L'$') { hex = true; ++i; }
  else if (i + 1 < S.size() && S[i] == L'0' && (S[i + 1] == L'x' || S[i + 1] == L'X')) { hex = true; i += 2; }
  if (i >= S.size()) return false;
  uint64 v = 0;
  const uint64 limit = neg ? static_cast<uint64>(INT64_MAX) + 1 : (hex ? UINT64_MAX : static_cast<uint64>(INT64_MAX));
  for (; i < S.size(); ++i) {
    wchar_t c = S[i];
    unsigned d;
    if (c >= L'0' && c <= L'9') d = static_cast<unsigned>(c - L'0');
    else if (hex && c >= L'a' && c <= L'f') d = static_cast<unsigned>(c - L'a' + 10);
    else if (hex && c >= L'A' && c <= L'F') d = static_cast<unsigned>(c - L'A' + 10);
    else return false;
    unsigned base = hex ? 16 : 10;
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  Value = neg ? static_cast<int64>(0 - v) : static_cast<int64>(v);
  return true;
}

bool TryStrToInt(std::wstring_view S, int& Value) {
  int64 v;
  if (!TryStrToInt64(S, v)) return false;
  // Hex literals may name the full 32-bit pattern ("$FFFFFFFF" = -1), as stored colours do.
  bool hex = S.find(L'$') != std::wstring_view::npos || S.find(L'x') != std::wstring_view::npos ||
             S.find(L'X') != std::wstring_view::npos;
  if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {
    Value = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int>(v);
  return true;
}

int StrToInt(std::wstring_view S) {
  int v;
  if (!TryStrToInt(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid integer value");
  return v;
}
int64 StrToInt64(std::wstring_view S) {
  int64 v;
  if (!TryStrToInt64(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid integer value");
  return v;
}
int StrToIntDef(std::wstring_view S, int Default) {
  int v;
  return TryStrToInt(S, v) ? v : Default;
}
int64 StrToInt64Def(std::wstring_view S, int64 Default) {
  int64 v;
  return TryStrToInt64(S, v) ? v : Default;
}

std::wstring BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return B ? L"True" : L"False";
  return B ? L"-1" : L"0";
}

bool TryStrToBool(std::wstring_view S, bool& Value) {
  std::wstring t = Trim(S);
  if (SameText(t, L"True")) { Value = true; return true; }
  if (SameText(t, L"False")) { Value = false; return true; }
  double d;
  if (TryStrToFloatAnySep(t, d)) { Value = d != 0; return true; }
  return false;
}

bool StrToBoolDef(std::wstring_view S, bool Default) {
  bool b;
  return TryStrToBool(S, b) ? b : Default;
}

// ---------------------------------------------------------------------------------------------
// Floating point: decimal digits, rounding, formatting, parsing
// ---------------------------------------------------------------------------------------------

namespace {

// Value = 0.Digits * 10^Exponent; Digits without trailing zeros ("" for zero).
struct FloatRec {
  bool Negative = false;
  int Exponent = 0;
  std::string Digits;
  bool Special = false;  // NaN or infinity
  std::wstring SpecialText;
};

FloatRec ToFloatRec(double v, int precision = 15) {
  FloatRec r;
  if (std::isnan(v)) { r.Special = true; r.SpecialText = L"NAN"; return r; }
  if (std::isinf(v)) { r.Special = true; r.SpecialText = v < 0 ? L"-INF" : L"INF"; r.Negative = v < 0; return r; }
  r.Negative = std::signbit(v);
  if (v == 0) { r.Negative = false; return r; }
  char buf[400];
  const double a = std::fabs(v);
  if (a >= 1e15 && a < 9.2e18 && a == std::floor(a)) {
    // Whole numbers beyond 15 digits (byte counts of big files) keep all their digits.
    std::snprintf(buf, sizeof buf, "%.0f", a);
    r.Digits = buf;
    r.Exponent = static_cast<int>(r.Digits.size());
    while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
    return r;
  }
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);
  // d.ddddde±XX
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int e = std::atoi(p + 1);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  r.Digits = digits;
  r.Exponent = e + 1;
  return r;
}

// Rounds half away from zero so that at most `decimals` digits follow the decimal point.
void RoundRec(FloatRec& r, int decimals) {
  int keep = r.Exponent + decimals;
  if (keep >= static_cast<int>(r.Digits.size())) return;
  if (keep < 0) { r.Digits.clear(); r.Exponent = 0; return; }
  bool up = r.Digits[static_cast<size_t>(keep)] >= '5';
  r.Digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && r.Digits[static_cast<size_t>(i)] == '9') { r.Digits[static_cast<size_t>(i)] = '0'; --i; }
    if (i < 0) { r.Digits.insert(r.Digits.begin(), '1'); r.Exponent++; }
    else r.Digits[static_cast<size_t>(i)]++;
  }
  while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
  if (r.Digits.empty()) r.Exponent = 0;
}

// Rounds to `sig` significant digits.
void RoundRecSig(FloatRec& r, int sig) {
  if (static_cast<int>(r.Digits.size()) > sig) RoundRec(r, sig - r.Exponent);
}

char DigitAt(const FloatRec& r, int idx) {  // idx into Digits, '0' beyond
  return (idx >= 0 && idx < static_cast<int>(r.Digits.size())) ? r.Digits[static_cast<size_t>(idx)] : '0';
}

// Integer part digits (at least "0" when minDigits >= 1).
std::wstring IntPart(const FloatRec& r) {
  std::wstring s;
  for (int i = 0; i < r.Exponent; ++i) s += static_cast<wchar_t>(DigitAt(r, i));
  return s;
}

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

std::wstring FixedText(FloatRec r, int decimals, bool thousands, const TFormatSettings& FS) {
  if (r.Special) return r.SpecialText;
  RoundRec(r, decimals);
  std::wstring ip = IntPart(r);
  if (ip.empty()) ip = L"0";
  if (thousands) ip = GroupThousands(ip, FS.ThousandSeparator);
  std::wstring s = (r.Negative && !r.Digits.empty()) ? L"-" : L"";
  s += ip;
  if (decimals > 0) {
    s += FS.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) s += static_cast<wchar_t>(DigitAt(r, r.Exponent + i));
  }
  return s;
}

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
  int e = r.Digits.empty() ? 0 : r.Exponent - 1;
  s += L'E';
  if (e < 0) s += L'-';
  else if (forceSign) s += L'+';
  std::wstring ed = UIntToStr(static_cast<uint64>(e < 0 ? -e : e));
  while (static_cast<int>(ed.size()) < expDigits) ed.insert(ed.begin(), L'0');
  return s + ed;
}

// General format: shortest of fixed and scientific, trailing zeros removed.
std::wstring GeneralText(FloatRec r, int precision, const TFormatSettings& FS) {
  if (r.Special) return r.SpecialText;
  if (precision < 1 || precision > 18) precision = 15;
  RoundRecSig(r, precision);
  if (r.Digits.empty()) return L"0";
  std::wstring s = r.Negative ? L"-" : L"";
  int nd = static_cast<int>(r.Digits.size());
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
  if (r.Exponent <= 0) {
    s += L'0';
    s += FS.DecimalSeparator;
    for (int i = r.Exponent; i < 0; ++i) s += L'0';
    for (char c : r.Digits) s += static_cast<wchar_t>(c);
    return s;
  }
  for (int i = 0; i < r.Exponent; ++i) s += static_cast<wchar_t>(DigitAt(r, i));
  if (nd > r.Exponent) {
    s += FS.DecimalSeparator;
    for (int i = r.Exponent; i < nd; ++i) s += static_cast<wchar_t>(r.Digits[static_cast<size_t>(i)]);
  }
  return s;
}

}  // namespace

int64 Round(double X) {
  if (std::isnan(X)) return 0;
  double r = std::nearbyint(X);  // default rounding mode: to nearest, ties to even
  if (r >= 9.2233720368547758e18) return INT64_MAX;
  if (r <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64>(r);
}

int64 Trunc(double X) {
  if (std::isnan(X)) return 0;
  if (X >= 9.2233720368547758e18) return INT64_MAX;
  if (X <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64>(X);
}

int MulDivInt(int Number, int Numerator, int Denominator) {
  if (Denominator == 0) return -1;
  long long p = static_cast<long long>(Number) * Numerator;
  long long half = Denominator / 2;
  long long r;
  if ((Number < 0) == (Numerator < 0))
    r = (p + half) / Denominator;
  else
    r = (p - half) / Denominator;
  if (r > 2147483647LL || r < -2147483647LL) return -1;
  return static_cast<int>(r);
}

std::wstring FloatToStr(double Value) { return FloatToStr(Value, FormatSettings); }
std::wstring FloatToStr(double Value, const TFormatSettings& FS) {
  return GeneralText(ToFloatRec(Value), 15, FS);
}

namespace {

struct Section {
  std::wstring_view Text;
};

// Splits a FormatFloat pattern into its ";" sections (quotes respected).
std::vector<std::wstring_view> FloatSections(std::wstring_view f) {
  std::vector<std::wstring_view> secs;
  size_t start = 0;
  wchar_t q = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    wchar_t c = f[i];
    if (q) { if (c == q) q = 0; continue; }
    if (c == L'"' || c == L'\'') q = c;
    else if (c == L';') { secs.push_back(f.substr(start, i - start)); start = i + 1; }
  }
  secs.push_back(f.substr(start));
  return secs;
}

std::wstring ApplyFloatSection(std::wstring_view f, FloatRec r, bool withSign, const TFormatSettings& FS) {
  // Survey the pattern.
  int intPlaces = 0, intZeros = 0, decPlaces = 0, decZeros = 0;  // decZeros = position of last '0'
  bool seenPoint = false, thousands = false, sci = false, sciSign = false;
  int sciDigits = 0;
  bool firstZeroSeen = false;
  {
    wchar_t q = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      wchar_t c = f[i];
      if (q) { if (c == q) q = 0; continue; }
      if (c == L'"' || c == L'\'') { q = c; continue; }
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
        case L'.':
          seenPoint = true;
          break;
        case L',':
          if (!seenPoint) thousands = true;
          break;
        case L'E':
        case L'e':
          if (i + 1 < f.size() && (f[i + 1] == L'+' || f[i + 1] == L'-')) {
            sci = true;
            sciSign = f[i + 1] == L'+';
            size_t k = i + 2;
            while (k < f.size() && f[k] == L'0') { ++sciDigits; ++k; }
          }
          break;
        default:
          break;
      }
    }
  }
  if (intPlaces + decPlaces == 0) {
    // No placeholders: the pattern is literal text.
    std::wstring out;
    wchar_t q = 0;
    for (wchar_t c : f) {
      if (q) { if (c == q) q = 0; else out += c; continue; }
      if (c == L'"' || c == L'\'') { q = c; continue; }
      out += c;
    }
    return out;
  }

  std::wstring intDigits, fracDigits, expText;
  if (sci) {
    int lead = intPlaces > 0 ? intPlaces : 1;
    RoundRecSig(r, lead + decPlaces);
    int e = r.Digits.empty() ? 0 : r.Exponent - lead;
    for (int i = 0; i < lead; ++i) intDigits += static_cast<wchar_t>(DigitAt(r, i));
    while (intDigits.size() > 1 && intDigits[0] == L'0' && static_cast<int>(intDigits.size()) > intZeros)
      intDigits.erase(0, 1);
    for (int i = 0; i < decPlaces; ++i) fracDigits += static_cast<wchar_t>(DigitAt(r, lead + i));
    std::wstring ed = UIntToStr(static_cast<uint64>(e < 0 ? -e : e));
    while (static_cast<int>(ed.size()) < sciDigits) ed.insert(ed.begin(), L'0');
    expText = (e < 0) ? L"-" + ed : (sciSign ? L"+" + ed : ed);
  } else {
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
  if (withSign && r.Negative && !r.Digits.empty()) out += L'-';
  bool intDone = false, pointDone = false;
  size_t fracIdx = 0;
  wchar_t q = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    wchar_t c = f[i];
    if (q) { if (c == q) q = 0; else out += c; continue; }
    if (c == L'"' || c == L'\'') { q = c; continue; }
    if ((c == L'E' || c == L'e') && sci && i + 1 < f.size() && (f[i + 1] == L'+' || f[i + 1] == L'-')) {
      if (!intDone) { out += intDigits; intDone = true; }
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
          if (!intDone) { out += intDigits; intDone = true; }
        } else if (fracIdx < fracDigits.size()) {
          out += fracDigits[fracIdx++];
        }
        break;
      case L',':
        break;
      case L'.':
        if (!intDone) { out += intDigits; intDone = true; }
        pointDone = true;
        if (!fracDigits.empty()) out += FS.DecimalSeparator;
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::wstring FormatFloat(std::wstring_view Format, double Value) { return FormatFloat(Format, Value, FormatSettings); }

std::wstring FormatFloat(std::wstring_view Format, double Value, const TFormatSettings& FS) {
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
      if (q) { if (c == q) q = 0; continue; }
      if (c == L'"' || c == L'\'') { q = c; continue; }
      if (c == L'.') pt = true;
      else if (pt && (c == L'0' || c == L'#')) ++dec;
      else if (c == L'E' || c == L'e') return t.Digits.empty();
    }
    RoundRec(t, dec);
    return t.Digits.empty();
  };
  std::wstring_view sec = secs[0];
  bool withSign = true;
  if (r.Digits.empty() || isZeroAfter(secs[0])) {
    if (secs.size() >= 3 && !secs[2].empty()) return ApplyFloatSection(secs[2], FloatRec(), false, FS);
    r.Negative = false;
  } else if (r.Negative && secs.size() >= 2 && !secs[1].empty()) {
    sec = secs[1];
    withSign = false;
  }
  return ApplyFloatSection(sec, r, withSign, FS);
}

namespace {

bool ParseFloat(std::wstring_view S, double& Value, wchar_t dec1, wchar_t dec2) {
  std::wstring t = Trim(S);
  if (t.empty()) return false;
  std::string a;
  size_t i = 0;
  if (t[i] == L'+' || t[i] == L'-') a += static_cast<char>(t[i++]);
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    wchar_t c = t[i];
    if (c >= L'0' && c <= L'9') { a += static_cast<char>(c); digits = true; }
    else if (!point && (c == dec1 || c == dec2)) { a += '.'; point = true; }
    else break;
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
    a += 'e';
    ++i;
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) a += static_cast<char>(t[i++]);
    bool ed = false;
    for (; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i) { a += static_cast<char>(t[i]); ed = true; }
    if (!ed) return false;
  }
  if (i != t.size()) return false;
  // strtod with the "C" decimal point: the text was normalised above.
  char* end = nullptr;
  double v = std::strtod(a.c_str(), &end);
  if (!end || *end) return false;
  if (std::isinf(v)) return false;
  Value = v;
  return true;
}

}  // namespace

bool TryStrToFloat(std::wstring_view S, double& Value) { return TryStrToFloat(S, Value, FormatSettings); }
bool TryStrToFloat(std::wstring_view S, double& Value, const TFormatSettings& FS) {
  return ParseFloat(S, Value, FS.DecimalSeparator, FS.DecimalSeparator);
}
bool TryStrToFloatAnySep(std::wstring_view S, double& Value) { return ParseFloat(S, Value, L'.', L','); }
double StrToFloat(std::wstring_view S) {
  double v;
  if (!TryStrToFloat(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid floating point value");
  return v;
}
double StrToFloatDef(std::wstring_view S, double Default) { return StrToFloatDef(S, Default, FormatSettings); }
double StrToFloatDef(std::wstring_view S, double Default, const TFormatSettings& FS) {
  double v;
  return TryStrToFloat(S, v, FS) ? v : Default;
}

// ---------------------------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------------------------

int64 TVarRec::AsInt() const {
  switch (FKind) {
    case vkInt: return FInt;
    case vkUInt: return static_cast<int64>(FUInt);
    default: throw EConvertError(L"Format: argument is not an integer");
  }
}
uint64 TVarRec::AsUInt() const {
  switch (FKind) {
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

std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args, const TFormatSettings& FS) {
  const TVarRec* args = Args.begin();
  size_t nargs = Args.size();
  size_t next = 0;
  std::wstring out;
  auto bad = [&]() -> EConvertError { return EConvertError(L"Format '" + std::wstring(Fmt) + L"' invalid or incompatible with argument"); };
  auto takeArg = [&]() -> const TVarRec& {
    if (next >= nargs) throw bad();
    return args[next++];
  };
  for (size_t i = 0; i < Fmt.size(); ++i) {
    wchar_t c = Fmt[i];
    if (c != L'%') { out += c; continue; }
    if (++i >= Fmt.size()) throw bad();
    if (Fmt[i] == L'%') { out += L'%'; continue; }
    auto readNum = [&](int& v) -> bool {
      if (i < Fmt.size() && Fmt[i] == L'*') { v = static_cast<int>(takeArg().AsInt()); ++i; return true; }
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
    if (haveNum && i < Fmt.size() && Fmt[i] == L':') {
      next = static_cast<size_t>(n);
      ++i;
      haveNum = false;
    }
    bool left = false;
    if (i < Fmt.size() && Fmt[i] == L'-') { left = true; ++i; }
    int width = -1, prec = -1;
    if (!haveNum) { if (readNum(n)) width = n; }
    else width = n;
    if (i < Fmt.size() && Fmt[i] == L'.') { ++i; if (!readNum(prec)) prec = 0; }
    if (i >= Fmt.size()) throw bad();
    wchar_t t = static_cast<wchar_t>(UpCase(Fmt[i]));
    std::wstring piece;
    const TVarRec& a = takeArg();
    switch (t) {
      case L'D': {
        if (a.VKind() == TVarRec::vkFloat || a.VKind() == TVarRec::vkString) throw bad();
        int64 v = a.VKind() == TVarRec::vkUInt ? static_cast<int64>(a.AsUInt()) : a.AsInt();
        std::wstring d = v < 0 ? UIntToStr(0 - static_cast<uint64>(v)) : UIntToStr(static_cast<uint64>(v));
        if (prec > 0 && static_cast<int>(d.size()) < prec) d.insert(0, static_cast<size_t>(prec) - d.size(), L'0');
        piece = (v < 0 ? L"-" : L"") + d;
        break;
      }
      case L'U': {
        if (a.VKind() == TVarRec::vkFloat || a.VKind() == TVarRec::vkString) throw bad();
        std::wstring d = a.VKind() == TVarRec::vkInt ? UIntToStr(static_cast<std::uint32_t>(a.AsInt())) : UIntToStr(a.AsUInt());
        if (prec > 0 && static_cast<int>(d.size()) < prec) d.insert(0, static_cast<size_t>(prec) - d.size(), L'0');
        piece = d;
        break;
      }
      case L'X': {
        if (a.VKind() == TVarRec::vkFloat || a.VKind() == TVarRec::vkString) throw bad();
        uint64 v = a.AsUInt();
        if (a.VKind() == TVarRec::vkInt && a.AsInt() >= INT32_MIN && a.AsInt() <= INT32_MAX)
          v = static_cast<std::uint32_t>(a.AsInt());
        piece = IntToHex(v, prec > 0 ? prec : 1);
        break;
      }
      case L'S': {
        piece = a.AsString();
        if (prec >= 0 && static_cast<int>(piece.size()) > prec) piece.resize(static_cast<size_t>(prec));
        break;
      }
      case L'F': piece = FixedText(ToFloatRec(a.AsFloat()), prec < 0 ? 2 : prec, false, FS); break;
      case L'N': piece = FixedText(ToFloatRec(a.AsFloat()), prec < 0 ? 2 : prec, true, FS); break;
      case L'M': piece = FixedText(ToFloatRec(a.AsFloat()), prec < 0 ? 2 : prec, true, FS); break;
      case L'E': piece = ExpText(ToFloatRec(a.AsFloat()), prec < 0 ? 15 : prec, 3, true, FS); break;
      case L'G': piece = GeneralText(ToFloatRec(a.AsFloat()), prec < 0 ? 15 : prec, FS); break;
      case L'P': {
        piece = IntToHex(reinterpret_cast<uintptr_t>(a.AsPointer()), static_cast<int>(sizeof(void*) * 2));
        break;
      }
      default:
        throw bad();
    }
    if (width > 0 && static_cast<int>(piece.size()) < width) {
      size_t pad = static_cast<size_t>(width) - piece.size();
      if (left) piece.append(pad, L' ');
      else piece.insert(0, pad, L' ');
    }
    out += piece;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Locale settings
// ---------------------------------------------------------------------------------------------

TFormatSettings TFormatSettings::Invariant() { return TFormatSettings(); }

#ifdef _WIN32
namespace {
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
    if (q) { r += c; if (c == q) q = 0; continue; }
    if (c == L'\'' || c == L'"') { q = c; r += c; continue; }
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

TFormatSettings FormatSettings = TFormatSettings::Create();

// ---------------------------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int64 kMSecsPerDay = 86400000;

// Days from 1899-12-30 for a proleptic Gregorian date (Y-M-D valid).
int64 DaysFromCivil(int64 y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64>(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

void CivilFromDays(int64 z, int& y, int& m, int& d) {
  z -= 25569;
  z += 719468;
  const int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64 yy = static_cast<int64>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// The day parts of 0001-01-01 and of the day after 9999-12-31.
constexpr double kFirstDay = -693593.0;
constexpr double kDayAfterLast = 2958466.0;

// True for a day count within the years 1..9999 (false for NaN too).
bool InDateRange(double D) { return D > kFirstDay - 1 && D < kDayAfterLast; }

// TDateTime <-> milliseconds on a linear scale from 1899-12-30 00:00. Before that date the day
// part of a TDateTime counts back while its fraction still counts the time of day forward.
// A value outside the years 1..9999 (a damaged file, a stray number) raises instead of
// overflowing the integer scale.
int64 ToLinearMs(TDateTime D) {
  if (!InDateRange(D))
    throw EConvertError(L"'" + FloatToStr(D, TFormatSettings::Invariant()) + L"' is not a valid date and time");
  double day = std::trunc(D);
  double frac = std::fabs(D - day);
  int64 ms = static_cast<int64>(day) * kMSecsPerDay + static_cast<int64>(std::llround(frac * kMSecsPerDay));
  // The last millisecond of 9999-12-31 must not round over into a year 10000.
  constexpr int64 kEnd = static_cast<int64>(kDayAfterLast) * kMSecsPerDay;
  return ms < kEnd ? ms : kEnd - 1;
}

TDateTime FromLinearMs(int64 ms) {
  int64 day = ms / kMSecsPerDay;
  int64 rem = ms % kMSecsPerDay;
  if (rem < 0) { rem += kMSecsPerDay; --day; }
  double t = static_cast<double>(rem) / kMSecsPerDay;
  return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

void SplitLinear(int64 ms, int64& day, int64& msOfDay) {
  day = ms / kMSecsPerDay;
  msOfDay = ms % kMSecsPerDay;
  if (msOfDay < 0) { msOfDay += kMSecsPerDay; --day; }
}

}  // namespace

bool IsLeapYear(int Year) { return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0)); }

int DaysInAMonth(int Year, int Month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return days[Month - 1] + ((Month == 2 && IsLeapYear(Year)) ? 1 : 0);
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  Date = static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)));
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999) return false;
  Time = static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime d;
  if (!TryEncodeDate(Year, Month, Day, d)) throw EConvertError(L"Invalid argument to date encode");
  return d;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime t;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, t)) throw EConvertError(L"Invalid argument to time encode");
  return t;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  TDateTime d = EncodeDate(Year, Month, Day);
  TDateTime t = EncodeTime(Hour, Min, Sec, MSec);
  return d >= 0 ? d + t : d - t;
}

bool TryFloatToDateTime(double Value, TDateTime& Result) {
  if (!InDateRange(Value)) return false;
  Result = Value;
  return true;
}

TDateParts DecodeDateTime(TDateTime D) {
  TDateParts p;
  int64 day, ms;
  SplitLinear(ToLinearMs(D), day, ms);
  CivilFromDays(day, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  int64 w = (day + 6) % 7;  // 1899-12-30 was a Saturday
  if (w < 0) w += 7;
  p.DayOfWeek = static_cast<int>(w) + 1;
  return p;
}

void DecodeDate(TDateTime D, int& Year, int& Month, int& Day) {
  TDateParts p = DecodeDateTime(D);
  Year = p.Year;
  Month = p.Month;
  Day = p.Day;
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec) {
  TDateParts p = DecodeDateTime(D);
  Hour = p.Hour;
  Min = p.Minute;
  Sec = p.Second;
  MSec = p.MilliSecond;
}

int DayOfWeek(TDateTime D) { return DecodeDateTime(D).DayOfWeek; }

TDateTime DateOf(TDateTime D) {
  int64 day, ms;
  SplitLinear(ToLinearMs(D), day, ms);
  return static_cast<double>(day);
}

TDateTime TimeOf(TDateTime D) {
  int64 day, ms;
  SplitLinear(ToLinearMs(D), day, ms);
  return static_cast<double>(ms) / kMSecsPerDay;
}

// 1601-01-01 is 109205 days before 1899-12-30.
static constexpr int64 kFileTimeEpochMs = 109205LL * kMSecsPerDay;

TDateTime FileTimeTicksToDateTime(uint64 Ticks) {
  return FromLinearMs(static_cast<int64>(Ticks / 10000) - kFileTimeEpochMs);
}

uint64 DateTimeToFileTimeTicks(TDateTime D) {
  int64 ms = ToLinearMs(D) + kFileTimeEpochMs;
  return ms < 0 ? 0 : static_cast<uint64>(ms) * 10000;
}

TDateTime UnixToDateTime(int64 Seconds) { return FromLinearMs((Seconds + 25569LL * 86400) * 1000); }

int64 DateTimeToUnix(TDateTime D) {
  int64 ms = ToLinearMs(D) - 25569LL * kMSecsPerDay;
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TDateTime Now() {
#ifdef _WIN32
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
#else
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  std::time_t t = ts.tv_sec;
  std::tm tmv{};
  localtime_r(&t, &tmv);
  return EncodeDateTime(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                        std::min(tmv.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1000000));
#endif
}

TDateTime NowUTC() {
#ifdef _WIN32
  SYSTEMTIME st;
  GetSystemTime(&st);
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
#else
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return FromLinearMs((static_cast<int64>(ts.tv_sec) + 25569LL * 86400) * 1000 + ts.tv_nsec / 1000000);
#endif
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

std::wstring FormatDateTime(std::wstring_view Format, TDateTime D) { return FormatDateTime(Format, D, FormatSettings); }

namespace {

std::wstring Pad(int v, int width) {
  std::wstring s = IntToStr(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), L'0');
  return s;
}

void FormatDT(std::wstring& out, std::wstring_view f, const TDateParts& p, const TFormatSettings& FS, int depth) {
  if (depth > 2) return;
  // Is there an AM/PM marker? Then hours use a 12-hour clock.
  bool twelve = false;
  {
    wchar_t q = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      wchar_t c = f[i];
      if (q) { if (c == q) q = 0; continue; }
      if (c == L'"' || c == L'\'') { q = c; continue; }
      if ((c == L'a' || c == L'A') &&
          (AnsiSameText(f.substr(i, 5), L"am/pm") || AnsiSameText(f.substr(i, 3), L"a/p") ||
           AnsiSameText(f.substr(i, 4), L"ampm")))
        twelve = true;
    }
  }
  wchar_t lastToken = 0;
  size_t i = 0;
  while (i < f.size()) {
    wchar_t c = f[i];
    wchar_t u = UpCase(c);
    size_t run = 1;
    while (i + run < f.size() && UpCase(f[i + run]) == u) ++run;
    if (c == L'"' || c == L'\'') {
      size_t e = f.find(c, i + 1);
      if (e == std::wstring_view::npos) e = f.size();
      out.append(f.substr(i + 1, e - i - 1));
      i = std::min(e + 1, f.size());
      continue;
    }
    switch (u) {
      case L'Y':
        out += run <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
        i += run;
        break;
      case L'M': {
        if ((lastToken == L'H') && run <= 2) {
          out += run == 1 ? IntToStr(p.Minute) : Pad(p.Minute, 2);
          i += run;
          break;
        }
        if (run == 1) out += IntToStr(p.Month);
        else if (run == 2) out += Pad(p.Month, 2);
        else if (run == 3) out += FS.ShortMonthNames[p.Month - 1];
        else out += FS.LongMonthNames[p.Month - 1];
        i += std::min<size_t>(run, 4);
        break;
      }
      case L'D':
        if (run == 1) out += IntToStr(p.Day);
        else if (run == 2) out += Pad(p.Day, 2);
        else if (run == 3) out += FS.ShortDayNames[p.DayOfWeek - 1];
        else if (run == 4) out += FS.LongDayNames[p.DayOfWeek - 1];
        else if (run == 5) FormatDT(out, FS.ShortDateFormat, p, FS, depth + 1);
        else FormatDT(out, FS.LongDateFormat, p, FS, depth + 1);
        i += std::min<size_t>(run, 6);
        break;
      case L'H': {
        int h = p.Hour;
        if (twelve) { h %= 12; if (h == 0) h = 12; }
        out += run == 1 ? IntToStr(h) : Pad(h, 2);
        i += std::min<size_t>(run, 2);
        break;
      }
      case L'N':
        out += run == 1 ? IntToStr(p.Minute) : Pad(p.Minute, 2);
        i += std::min<size_t>(run, 2);
        break;
      case L'S':
        out += run == 1 ? IntToStr(p.Second) : Pad(p.Second, 2);
        i += std::min<size_t>(run, 2);
        break;
      case L'Z':
        out += run < 3 ? IntToStr(p.MilliSecond) : Pad(p.MilliSecond, 3);
        i += std::min<size_t>(run, 3);
        break;
      case L'T':
        FormatDT(out, run == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, p, FS, depth + 1);
        i += std::min<size_t>(run, 2);
        break;
      case L'C':
        FormatDT(out, FS.ShortDateFormat, p, FS, depth + 1);
        if (p.Hour || p.Minute || p.Second || p.MilliSecond) {
          out += L' ';
          FormatDT(out, FS.LongTimeFormat, p, FS, depth + 1);
        }
        i += 1;
        break;
      case L'A':
        if (AnsiSameText(f.substr(i, 5), L"am/pm")) {
          std::wstring m = p.Hour < 12 ? L"am" : L"pm";
          if (f[i] == L'A') m = UpperCase(m);
          out += m;
          i += 5;
        } else if (AnsiSameText(f.substr(i, 3), L"a/p")) {
          std::wstring m = p.Hour < 12 ? L"a" : L"p";
          if (f[i] == L'A') m = UpperCase(m);
          out += m;
          i += 3;
        } else if (AnsiSameText(f.substr(i, 4), L"ampm")) {
          out += p.Hour < 12 ? FS.TimeAMString : FS.TimePMString;
          i += 4;
        } else {
          out += c;
          i += 1;
        }
        break;
      case L'/':
        if (FS.DateSeparator) out += FS.DateSeparator;
        i += 1;
        break;
      case L':':
        if (FS.TimeSeparator) out += FS.TimeSeparator;
        i += 1;
        break;
      default:
        out += c;
        i += 1;
        continue;
    }
    if (u == L'H' || u == L'Y' || u == L'M' || u == L'D' || u == L'N' || u == L'S' || u == L'Z') lastToken = u;
  }
}

}  // namespace

std::wstring FormatDateTime(std::wstring_view Format, TDateTime D, const TFormatSettings& FS) {
  std::wstring out;
  FormatDT(out, Format.empty() ? std::wstring_view(L"c") : Format, DecodeDateTime(D), FS, 0);
  return out;
}

std::wstring DateToStr(TDateTime D) { return FormatDateTime(L"ddddd", D); }
std::wstring TimeToStr(TDateTime D) { return FormatDateTime(L"tt", D); }
std::wstring DateTimeToStr(TDateTime D) { return FormatDateTime(L"c", D); }

// ---------------------------------------------------------------------------------------------
// TEncoding
// ---------------------------------------------------------------------------------------------

std::string TEncoding::GetPreamble() const {
  switch (FCodePage) {
    case 65001: return "\xEF\xBB\xBF";
    case 1200: return "\xFF\xFE";
    case 1201: return "\xFE\xFF";
    default: return std::string();
  }
}

std::string TEncoding::GetBytes(std::wstring_view S) const {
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
          if (FCodePage == 1200) { r += static_cast<char>(u & 0xFF); r += static_cast<char>(u >> 8); }
          else { r += static_cast<char>(u >> 8); r += static_cast<char>(u & 0xFF); }
        }
        continue;
      }
      std::uint16_t u = static_cast<std::uint16_t>(c);
      if (FCodePage == 1200) { r += static_cast<char>(u & 0xFF); r += static_cast<char>(u >> 8); }
      else { r += static_cast<char>(u >> 8); r += static_cast<char>(u & 0xFF); }
    }
    return r;
  }
  return StringToCodePage(S, FCodePage);
}

std::wstring TEncoding::GetString(std::string_view Bytes) const {
  if (FCodePage == 1200 || FCodePage == 1201) {
    std::wstring r;
    r.reserve(Bytes.size() / 2 + 1);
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
  static std::mutex m;
  static std::map<unsigned, TEncoding*> all;
  std::lock_guard<std::mutex> lock(m);
  auto it = all.find(CodePage);
  if (it != all.end()) return it->second;
  TEncoding* e = new TEncoding(CodePage);  // shared for the life of the process
  all[CodePage] = e;
  return e;
}

const TEncoding* TEncoding::UTF8() { static const TEncoding* e = GetEncoding(65001); return e; }
const TEncoding* TEncoding::Unicode() { static const TEncoding* e = GetEncoding(1200); return e; }
const TEncoding* TEncoding::BigEndianUnicode() { static const TEncoding* e = GetEncoding(1201); return e; }
const TEncoding* TEncoding::ANSI() { static const TEncoding* e = GetEncoding(0); return e; }

size_t TEncoding::GetBufferEncoding(std::string_view Buffer, const TEncoding*& AEncoding, const TEncoding* ADefault) {
  if (!AEncoding) {
    for (const TEncoding* e : {UTF8(), Unicode(), BigEndianUnicode()}) {
      std::string pre = e->GetPreamble();
      if (Buffer.substr(0, pre.size()) == pre) {
        AEncoding = e;
        return pre.size();
      }
    }
    AEncoding = ADefault ? ADefault : Default();
    return 0;
  }
  std::string pre = AEncoding->GetPreamble();
  return (!pre.empty() && Buffer.substr(0, pre.size()) == pre) ? pre.size() : 0;
}
