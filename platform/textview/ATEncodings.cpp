#include "platform/textview/ATEncodings.h"

#include <windows.h>

namespace {

const wchar_t kWestern[] = L"Western European";
const wchar_t kCentral[] = L"Central European";
const wchar_t kCyrillic[] = L"Cyrillic";
const wchar_t kBaltic[] = L"Baltic";
const wchar_t kGreek[] = L"Greek";
const wchar_t kTurkish[] = L"Turkish";
const wchar_t kHebrew[] = L"Hebrew";
const wchar_t kArabic[] = L"Arabic";
const wchar_t kAsian[] = L"East Asian";
const wchar_t kOther[] = L"Other";
const wchar_t kEbcdic[] = L"EBCDIC";

const std::vector<TATEncodingInfo> kTable = {
    {L"ANSI", 0, L""},
    {L"OEM", 1, L""},
    {L"UTF-8", 65001, L""},
    {L"Windows-1252", 1252, kWestern},
    {L"ISO-8859-1 (Latin-1)", 28591, kWestern},
    {L"ISO-8859-15 (Latin-9)", 28605, kWestern},
    {L"DOS-437 (United States)", 437, kWestern},
    {L"DOS-850 (Multilingual Latin I)", 850, kWestern},
    {L"DOS-858 (Multilingual Latin I + Euro)", 858, kWestern},
    {L"DOS-860 (Portuguese)", 860, kWestern},
    {L"DOS-861 (Icelandic)", 861, kWestern},
    {L"DOS-863 (French Canadian)", 863, kWestern},
    {L"DOS-865 (Nordic)", 865, kWestern},
    {L"Mac Roman", 10000, kWestern},
    {L"Mac Icelandic", 10079, kWestern},
    {L"US-ASCII", 20127, kWestern},
    {L"Windows-1250", 1250, kCentral},
    {L"ISO-8859-2 (Latin-2)", 28592, kCentral},
    {L"DOS-852 (Latin II)", 852, kCentral},
    {L"Mac Central European", 10029, kCentral},
    {L"Mac Croatian", 10082, kCentral},
    {L"Mac Romanian", 10010, kCentral},
    {L"Windows-1251", 1251, kCyrillic},
    {L"ISO-8859-5", 28595, kCyrillic},
    {L"KOI8-R", 20866, kCyrillic},
    {L"KOI8-U", 21866, kCyrillic},
    {L"DOS-866 (Russian)", 866, kCyrillic},
    {L"DOS-855 (Cyrillic)", 855, kCyrillic},
    {L"Mac Cyrillic", 10007, kCyrillic},
    {L"Mac Ukrainian", 10017, kCyrillic},
    {L"Windows-1257", 1257, kBaltic},
    {L"ISO-8859-4 (Latin-4)", 28594, kBaltic},
    {L"ISO-8859-13 (Latin-7)", 28603, kBaltic},
    {L"DOS-775 (Baltic)", 775, kBaltic},
    {L"Windows-1253", 1253, kGreek},
    {L"ISO-8859-7", 28597, kGreek},
    {L"DOS-737 (Greek)", 737, kGreek},
    {L"DOS-869 (Modern Greek)", 869, kGreek},
    {L"Mac Greek", 10006, kGreek},
    {L"Windows-1254", 1254, kTurkish},
    {L"ISO-8859-9 (Latin-5)", 28599, kTurkish},
    {L"DOS-857 (Turkish)", 857, kTurkish},
    {L"Mac Turkish", 10081, kTurkish},
    {L"Windows-1255", 1255, kHebrew},
    {L"ISO-8859-8 (visual)", 28598, kHebrew},
    {L"ISO-8859-8-I (logical)", 38598, kHebrew},
    {L"DOS-862 (Hebrew)", 862, kHebrew},
    {L"Mac Hebrew", 10005, kHebrew},
    {L"Windows-1256", 1256, kArabic},
    {L"ISO-8859-6", 28596, kArabic},
    {L"DOS-720 (Arabic)", 720, kArabic},
    {L"DOS-864 (Arabic)", 864, kArabic},
    {L"Mac Arabic", 10004, kArabic},
    {L"Shift-JIS (Japanese)", 932, kAsian},
    {L"EUC-JP (Japanese)", 20932, kAsian},
    {L"Mac Japanese", 10001, kAsian},
    {L"GBK (Chinese Simplified)", 936, kAsian},
    {L"GB18030 (Chinese Simplified)", 54936, kAsian},
    {L"GB2312 (Chinese Simplified)", 20936, kAsian},
    {L"Mac Chinese Simplified", 10008, kAsian},
    {L"Big5 (Chinese Traditional)", 950, kAsian},
    {L"Mac Chinese Traditional", 10002, kAsian},
    {L"Windows-949 (Korean)", 949, kAsian},
    {L"EUC-KR (Korean)", 51949, kAsian},
    {L"Johab (Korean)", 1361, kAsian},
    {L"Mac Korean", 10003, kAsian},
    {L"Windows-874 (Thai)", 874, kAsian},
    {L"Mac Thai", 10021, kAsian},
    {L"Windows-1258 (Vietnamese)", 1258, kAsian},
    {L"ISO-8859-3 (Latin-3)", 28593, kOther},
    {L"ISO-8859-10 (Latin-6)", 28600, kOther},
    {L"ISO-8859-14 (Latin-8)", 28604, kOther},
    {L"ISO-8859-16 (Latin-10)", 28606, kOther},
    {L"IBM EBCDIC US-Canada (037)", 37, kEbcdic},
    {L"IBM EBCDIC International (500)", 500, kEbcdic},
    {L"IBM EBCDIC Greek (875)", 875, kEbcdic},
    {L"IBM EBCDIC Turkish (1026)", 1026, kEbcdic},
    {L"IBM EBCDIC US-Canada Euro (1140)", 1140, kEbcdic},
    {L"IBM EBCDIC Germany Euro (1141)", 1141, kEbcdic},
    {L"IBM EBCDIC France Euro (1147)", 1147, kEbcdic},
    {L"IBM EBCDIC International Euro (1148)", 1148, kEbcdic},
};

}  // namespace

const std::vector<TATEncodingInfo>& ATEncodings() { return kTable; }

unsigned ATEncodingCodePage(int Index) {
  if (Index < 0 || Index >= static_cast<int>(kTable.size())) return GetACP();
  const unsigned Cp = kTable[Index].CodePage;
  if (Cp == 0) return GetACP();
  if (Cp == 1) return GetOEMCP();
  return Cp;
}

bool ATEncodingAvailable(int Index) { return IsValidCodePage(ATEncodingCodePage(Index)) != 0; }

int ATEncodingIndexOf(unsigned CodePage) {
  for (int i = 0; i < static_cast<int>(kTable.size()); ++i)
    if (kTable[i].CodePage == CodePage) return i;
  return -1;
}

std::wstring ATUnicodeName(bool BigEndian) {
  return BigEndian ? L"UTF-16 BE (Unicode big-endian)" : L"UTF-16 LE (Unicode little-endian)";
}
