// Casing for the Windows build: the system's own rules, so that compare results agree with what
// the user sees elsewhere in Windows.
#include <windows.h>

#include <vector>

#include "compare/engine/DiffCaseFolding.h"

namespace {

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void UpperCaseBySystem(std::wstring& text, std::size_t len) {
  std::vector<wchar_t> out(len);
  const int n = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, text.data(),
                              static_cast<int>(len), out.data(), static_cast<int>(len), nullptr, nullptr, 0);
  // Upper-casing maps code unit to code unit; keep the text as it was should the call fail.
  if (n == static_cast<int>(len)) text.replace(0, len, out.data(), len);
}

// The system maps each code unit of the basic plane on its own, so one call over all of them
// gives a table that answers for every line without a call per line. Built once per process.
struct UpperTable {
  std::vector<wchar_t> map;
  UpperTable() : map(0x10000) {
    std::wstring all;
    all.reserve(0x10000);
    for (unsigned u = 0; u < 0x10000; ++u)
      all.push_back(static_cast<wchar_t>(IsSurrogate(static_cast<wchar_t>(u)) ? 0 : u));
    std::wstring mapped = all;
    UpperCaseBySystem(mapped, mapped.size());
    for (unsigned u = 0; u < 0x10000; ++u)
      map[u] = IsSurrogate(static_cast<wchar_t>(u)) ? static_cast<wchar_t>(u) : mapped[u];
  }
};

const UpperTable& Upper() {
  static const UpperTable table;
  return table;
}

}  // namespace

wchar_t DiffCharLower(wchar_t c) {
  // CharLowerW takes a single character in the low word of its pointer argument.
  return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(
      CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<unsigned short>(c))))));
}

void DiffUpperCaseLinguistic(std::wstring& text, std::size_t len) {
  if (len > text.size()) len = text.size();
  if (len == 0) return;
  for (std::size_t i = 0; i < len; ++i)
    if (IsSurrogate(text[i])) {
      UpperCaseBySystem(text, len);  // characters beyond the basic plane: ask the system
      return;
    }
  const wchar_t* map = Upper().map.data();
  for (std::size_t i = 0; i < len; ++i) text[i] = map[static_cast<unsigned short>(text[i])];
}

const wchar_t* DiffUpperCaseTable() { return Upper().map.data(); }
