/*
 * Maps a volume's file name to the first volume of its set, and builds the names of numbered
 * parts, from text alone. ExtensionDot finds the extension that both FirstVolumeCandidate and
 * GetPartNaming start from. PartFileName then spells each further part of a set that GetPartNaming
 * recognised.
 */
#include "fileops/sevenzip/uSevenZipVolumes.h"

namespace {

// Folds only ASCII capitals, so extension tests match ".ZIP" or ".Part2" but leave other letters
// as they are.
wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring LowerText(const std::wstring& s) {
  std::wstring r = s;
  for (auto& c : r) c = Lower(c);
  return r;
}

}  // namespace

std::size_t ExtensionDot(const std::wstring& FileName) {
  // Walks back from the end; a path delimiter or drive colon reached first means the dot belongs
  // to a folder, so "C:\a.b\file" gives npos.
  for (std::size_t i = FileName.size(); i-- > 0;) {
    wchar_t c = FileName[i];
    if (c == L'.') return i;
    if (c == L'\\' || c == L'/' || c == L':') break;
  }
  return std::wstring::npos;
}

std::wstring FirstVolumeCandidate(const std::wstring& FileName) {
  std::size_t dot = ExtensionDot(FileName);
  if (dot == std::wstring::npos) return {};
  const std::wstring e = LowerText(FileName.substr(dot));
  // The extension keeps its dot, so four characters is the shortest scheme; ".7z" or ".r" is
  // rejected here.
  if (e.size() < 4) return {};
  const std::wstring stem = FileName.substr(0, dot);
  const bool twoDigits = e.size() == 4 && Digit(e[2]) && Digit(e[3]);
  if (e != L".z01" && (e == L".zip" || (e[1] == L'z' && twoDigits))) return stem + L".z01";
  if (e != L".rar" && e[1] == L'r' && twoDigits) return stem + L".rar";
  if (e != L".001" && e.size() == 4 && Digit(e[1]) && twoDigits) return stem + L".001";
  if (e == L".rar") {
    // Only the file name counts: a folder named "x.part2" says nothing about the set.
    std::size_t nameStart = 0;
    for (std::size_t i = dot; i-- > 0;)
      if (stem[i] == L'\\' || stem[i] == L'/' || stem[i] == L':') {
        nameStart = i + 1;
        break;
      }
    const std::wstring low = LowerText(stem);
    // RAR sets name their volumes "name.partN.rar": the digit run that ends the name becomes 1
    // with the same width ("part03" -> "part01"; "part10" is not its own first volume).
    std::size_t at = std::wstring::npos;
    std::size_t p = low.rfind(L".part");
    if (p != std::wstring::npos && p >= nameStart) {
      std::size_t q = p + 5;
      while (q < low.size() && Digit(low[q])) ++q;
      // Only a digit run that reaches the end of the stem counts: "x.part3a.rar" gives no
      // candidate.
      if (q > p + 5 && q == low.size()) at = p;
    }
    if (at == std::wstring::npos) return {};
    std::size_t q = at + 5;
    while (q < low.size() && Digit(low[q])) ++q;
    // "x.part03" has q - at - 5 = 2 digits, giving "01" and so "x.part01.rar".
    std::wstring one(q - at - 5, L'0');
    one.back() = L'1';
    return FileName.substr(0, at + 5) + one + FileName.substr(q);
  }
  return {};
}

bool GetPartNaming(const std::wstring& ArcName, TPartNaming& Naming) {
  std::size_t dot = ExtensionDot(ArcName);
  if (dot == std::wstring::npos) return false;
  const std::wstring e = ArcName.substr(dot + 1);
  if (e != L"000" && e != L"001") return false;
  Naming.Stem = ArcName.substr(0, dot);
  // e is "000" or "001", so its last digit is the number of the given part.
  Naming.First = static_cast<unsigned>(e[2] - L'0');
  return true;
}

std::wstring PartFileName(const TPartNaming& Naming, unsigned Number) {
  std::wstring digits = std::to_wstring(Number);
  while (digits.size() < 3) digits.insert(digits.begin(), L'0');
  return Naming.Stem + L"." + digits;
}
