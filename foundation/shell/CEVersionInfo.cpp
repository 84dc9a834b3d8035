/*
 * Reads a file's version resource once, in the constructor, and fills the string properties from
 * the first language and code page listed in its translation table; SplitVersion then cuts
 * FileVersion into four parts.
 */
#include "foundation/shell/CEVersionInfo.h"

#include <windows.h>

#include <cstdio>
#include <vector>

// Each early return leaves every property empty: no resource, a failed read, or a translation
// table shorter than one entry.
TCEVersionInfo::TCEVersionInfo(const std::wstring& FileName) {
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeW(FileName.c_str(), &dummy);
  if (size == 0) return;
  std::vector<BYTE> buf(size);
  if (!GetFileVersionInfoW(FileName.c_str(), 0, size, buf.data())) return;
  struct LangCP {
    WORD Lang, CP;
  }* trans = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(buf.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&trans), &len) ||
      len < sizeof(LangCP))
    return;
  wchar_t prefix[64];
  swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", trans->Lang, trans->CP);
  auto query = [&](const wchar_t* key) -> std::wstring {
    std::wstring path = std::wstring(prefix) + key;
    wchar_t* value = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(buf.data(), path.c_str(), reinterpret_cast<void**>(&value), &n) || !value) return {};
    // n counts the value's characters together with its terminator, so trailing NULs are stripped
    // before the text is kept.
    std::wstring s(value, n);
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    return s;
  };
  CompanyName = query(L"CompanyName");
  FileDescription = query(L"FileDescription");
  FileVersion = query(L"FileVersion");
  Internalname = query(L"InternalName");
  LegalCopyright = query(L"LegalCopyright");
  LegalTradeMarks = query(L"LegalTradeMarks");
  OriginalFilename = query(L"OriginalFilename");
  ProductName = query(L"ProductName");
  ProductVersion = query(L"ProductVersion");
  Comments = query(L"Comments");
  PrivateBuild = query(L"PrivateBuild");
  SpecialBuild = query(L"SpecialBuild");
  if (!FileVersion.empty()) SplitVersion(FileVersion, MajorVersion, MinorVersion, Release, Build);
}

void TCEVersionInfo::SplitVersion(const std::wstring& Version, std::wstring& Major, std::wstring& Minor,
                                  std::wstring& Release, std::wstring& Build) {
  Major.clear();
  Minor.clear();
  Release.clear();
  Build.clear();
  const wchar_t sep = Version.find(L'.') != std::wstring::npos ? L'.' : L',';
  std::wstring* parts[4] = {&Major, &Minor, &Release, &Build};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t p = i < 3 ? Version.find(sep, start) : std::wstring::npos;
    if (p == std::wstring::npos) {
      *parts[i] = Version.substr(start);
      return;
    }
    *parts[i] = Version.substr(start, p - start);
    start = p + 1;
  }
}
