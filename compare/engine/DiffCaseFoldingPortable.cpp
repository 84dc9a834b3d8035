// Casing for native builds (fuzzing and tests on the build machine): the C library's rules.
#include <cwctype>

#include "compare/engine/DiffCaseFolding.h"

wchar_t DiffCharLower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c))); }

void DiffUpperCaseLinguistic(std::wstring& text, std::size_t len) {
  if (len > text.size()) len = text.size();
  for (std::size_t i = 0; i < len; ++i) {
    const std::wint_t u = std::towupper(static_cast<std::wint_t>(text[i]));
    if (u <= 0xFFFF) text[i] = static_cast<wchar_t>(u);
  }
}

const wchar_t* DiffUpperCaseTable() { return nullptr; }
