#pragma once
// The encodings the text view offers for its byte modes: a name, the code page and the group its
// menu puts it in. Index 0 is the system's ANSI code page, 1 its OEM code page; the two UTF-16
// byte orders of the Unicode modes are not in the table (the view's Unicode mode has its own
// byte-order switch).
#include <string>
#include <vector>

struct TATEncodingInfo {
  const wchar_t* Name;
  unsigned CodePage;     // 0 = ANSI, 1 = OEM (the system's)
  const wchar_t* Group;  // empty: straight in the menu
  bool Oem = false;      // an OEM (DOS) code page: drawn in the view's OEM font
};

const std::vector<TATEncodingInfo>& ATEncodings();
// The code page to give the system's conversions (ANSI and OEM resolved).
unsigned ATEncodingCodePage(int Index);
// Whether the system can convert that code page.
bool ATEncodingAvailable(int Index);
// The index of a code page in the table, -1 when it is not there.
int ATEncodingIndexOf(unsigned CodePage);
// The names of the two UTF-16 byte orders.
std::wstring ATUnicodeName(bool BigEndian);
