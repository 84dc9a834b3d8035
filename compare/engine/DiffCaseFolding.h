#pragma once
// The one place where the difference engines and the line keys meet the system's casing rules.
// The Windows build links DiffCaseFoldingWin.cpp (the user's locale, as the rest of the program);
// native builds (fuzzing) link DiffCaseFoldingPortable.cpp instead. Nothing here includes
// <windows.h>.
#include <string>

// The system's lower case of one UTF-16 code unit taken alone (CharLowerW on a single character).
wchar_t DiffCharLower(wchar_t c);

// Upper-cases the first len code units of text in place with the user's default locale and
// linguistic casing; the length never changes.
void DiffUpperCaseLinguistic(std::wstring& text, std::size_t len);

// The same mapping for single code units of the basic plane outside the surrogates, as a table
// of 65,536 entries; null where no table is kept (DiffUpperCaseLinguistic then answers).
const wchar_t* DiffUpperCaseTable();
