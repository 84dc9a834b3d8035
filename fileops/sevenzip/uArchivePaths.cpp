#include "fileops/sevenzip/uArchivePaths.h"

#include <string_view>
#include <vector>

namespace {

wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsDeviceName(const std::wstring& segment) {
  // The device is named by the part before the first dot, trailing blanks ignored.
  std::wstring base = segment.substr(0, segment.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (auto& c : base) c = Upper(c);
  static const wchar_t* const fixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
  for (const wchar_t* d : fixed)
    if (base == d) return true;
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
    wchar_t n = base[3];
    // COM0/LPT0 and the superscript digits are devices too.
    if ((n >= L'0' && n <= L'9') || n == 0xB9 || n == 0xB2 || n == 0xB3) return true;
  }
  return false;
}

bool BadChar(wchar_t c) {
  // Control characters of both ranges (C0 with DEL, and C1): no name of a file we write holds them.
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == L'<' || c == L'>' || c == L'"' || c == L'|' ||
         c == L'?' || c == L'*' || c == L':';
}

}  // namespace

std::wstring LongPathForm(const std::wstring& Path) {
  if (Path.compare(0, 2, L"\\\\") == 0) return Path;
  if (Path.size() >= 248) return L"\\\\?\\" + Path;
  // A drive path with a name that ends in a dot or a blank ("." and ".." are not names).
  if (Path.size() < 3 || Path[1] != L':' || Path[2] != L'\\') return Path;
  std::size_t start = 3;
  while (start < Path.size()) {
    std::size_t end = Path.find(L'\\', start);
    if (end == std::wstring::npos) end = Path.size();
    const std::wstring_view name(Path.data() + start, end - start);
    if (!name.empty() && name != L"." && name != L".." && (name.back() == L'.' || name.back() == L' '))
      return L"\\\\?\\" + Path;
    start = end + 1;
  }
  return Path;
}

bool SafeItemPath(const std::wstring& ItemPath, std::wstring& Relative) {
  Relative.clear();
  if (ItemPath.empty() || ItemPath[0] == L'\\' || ItemPath[0] == L'/') return false;
  std::vector<std::wstring> parts;
  std::wstring seg;
  auto flush = [&]() -> bool {
    if (seg.empty() || seg == L".") {
      seg.clear();
      return true;
    }
    for (wchar_t c : seg)
      if (BadChar(c)) return false;
    // Windows drops trailing dots and blanks: ".. " and "..." are "..", " " is nothing.
    std::wstring trimmed = seg;
    while (!trimmed.empty() && (trimmed.back() == L'.' || trimmed.back() == L' ')) trimmed.pop_back();
    if (trimmed.empty()) return false;
    if (IsDeviceName(seg)) return false;
    parts.push_back(seg);
    seg.clear();
    return true;
  };
  for (wchar_t c : ItemPath) {
    if (c == L'\\' || c == L'/') {
      if (!flush()) return false;
    } else {
      seg += c;
    }
  }
  if (!flush() || parts.empty()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) Relative += L'\\';
    Relative += parts[i];
  }
  return true;
}

bool JoinedPathFits(const std::wstring& Path) {
  // "\\?\UNC\" and a temporary name ("~qz" + 8 hex digits + ".tmp") beside the last name.
  constexpr std::size_t MaxPath = 32767 - 8 - 16;
  if (Path.empty() || Path.size() > MaxPath) return false;
  std::size_t run = 0;
  for (wchar_t c : Path) {
    if (c == L'\\' || c == L'/') {
      run = 0;
    } else if (++run > 255) {
      return false;
    }
  }
  return true;
}
