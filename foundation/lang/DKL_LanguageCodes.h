#pragma once
// The Windows cultures (neutral and specific) with their codes and names, in order of the
// English culture name: what gives languages their names in menus. Portable.
#include <cstdint>
#include <string>

struct TLangRec {
  std::uint32_t lcid = 0;
  const wchar_t* cultureCode = L"";  // "af-ZA"
  const wchar_t* cultureName = L"";  // English culture name
  const wchar_t* langName = L"";     // English language name
  const wchar_t* nativeLangName = L"";
};

// The row with that lcid, or an empty record.
TLangRec FindLangRecByLCID(std::uint32_t LCID);
// The English language name, or the LCID in decimal when there is no row.
std::wstring GetLangNameByLCID(std::uint32_t LCID);
// The culture code up to its first "-" ("af" for "af-ZA"), or the LCID in decimal.
std::wstring GetLangCultureCode(std::uint32_t LCID);
int LangCodesCount();
const TLangRec& LangCodesRow(int Index);
