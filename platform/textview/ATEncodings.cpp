/*
 * Lists the encodings a user can pick for the byte modes of the text view and maps a list index to
 * the Windows code page used to decode. Each table entry holds a display name, a code page and a
 * group label. ATEncodingCodePage turns an index into a real code page each time it is called, so
 * the two placeholder entries follow the running system's ANSI and OEM pages. ATEncodingAvailable
 * asks Windows whether that page is installed, and ATEncodingIndexOf maps a code page back to its
 * index. The UTF-16 modes have no entry in the table; ATUnicodeName names them.
 */
#include "platform/textview/ATEncodings.h"

#include <windows.h>

namespace {

// Group labels, each written once and shared by every entry of its group; the first three entries
// have an empty label and belong to no group.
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
const wchar_t kIndian[] = L"Indian (ISCII)";
const wchar_t kEbcdic[] = L"EBCDIC";

// The position of an entry is its index (the view's TextEncoding), so inserting or moving an entry
// changes which encoding an index kept from before selects. Code page 0 stands for the system ANSI
// page and 1 for the OEM page (ATEncodingCodePage resolves them); the fourth value is given as
// true only on the OEM entry and the DOS pages.
const std::vector<TATEncodingInfo> kTable = {
    {L"ANSI", 0, L""},
    {L"OEM", 1, L"", true},
    {L"UTF-8", 65001, L""},
    {L"Windows-1252", 1252, kWestern},
    {L"ISO-8859-1 (Latin-1)", 28591, kWestern},
    {L"ISO-8859-15 (Latin-9)", 28605, kWestern},
    {L"DOS-437 (United States)", 437, kWestern, true},
    {L"DOS-850 (Multilingual Latin I)", 850, kWestern, true},
    {L"DOS-858 (Multilingual Latin I + Euro)", 858, kWestern, true},
    {L"DOS-860 (Portuguese)", 860, kWestern, true},
    {L"DOS-861 (Icelandic)", 861, kWestern, true},
    {L"DOS-863 (French Canadian)", 863, kWestern, true},
    {L"DOS-865 (Nordic)", 865, kWestern, true},
    {L"Mac Roman", 10000, kWestern},
    {L"Mac Icelandic", 10079, kWestern},
    {L"US-ASCII", 20127, kWestern},
    {L"IA5 IRV (International Alphabet 5)", 20105, kWestern},
    {L"IA5 German", 20106, kWestern},
    {L"IA5 Swedish", 20107, kWestern},
    {L"IA5 Norwegian", 20108, kWestern},
    {L"Windows-1250", 1250, kCentral},
    {L"ISO-8859-2 (Latin-2)", 28592, kCentral},
    {L"DOS-852 (Latin II)", 852, kCentral, true},
    {L"Mac Central European", 10029, kCentral},
    {L"Mac Croatian", 10082, kCentral},
    {L"Mac Romanian", 10010, kCentral},
    {L"Windows-1251", 1251, kCyrillic},
    {L"ISO-8859-5", 28595, kCyrillic},
    {L"KOI8-R", 20866, kCyrillic},
    {L"KOI8-U", 21866, kCyrillic},
    {L"DOS-866 (Russian)", 866, kCyrillic, true},
    {L"DOS-855 (Cyrillic)", 855, kCyrillic, true},
    {L"Mac Cyrillic", 10007, kCyrillic},
    {L"Mac Ukrainian", 10017, kCyrillic},
    {L"Windows-1257", 1257, kBaltic},
    {L"ISO-8859-4 (Latin-4)", 28594, kBaltic},
    {L"ISO-8859-13 (Latin-7)", 28603, kBaltic},
    {L"DOS-775 (Baltic)", 775, kBaltic, true},
    {L"Windows-1253", 1253, kGreek},
    {L"ISO-8859-7", 28597, kGreek},
    {L"DOS-737 (Greek)", 737, kGreek, true},
    {L"DOS-869 (Modern Greek)", 869, kGreek, true},
    {L"Mac Greek", 10006, kGreek},
    {L"Windows-1254", 1254, kTurkish},
    {L"ISO-8859-9 (Latin-5)", 28599, kTurkish},
    {L"DOS-857 (Turkish)", 857, kTurkish, true},
    {L"Mac Turkish", 10081, kTurkish},
    {L"Windows-1255", 1255, kHebrew},
    {L"ISO-8859-8 (visual)", 28598, kHebrew},
    {L"ISO-8859-8-I (logical)", 38598, kHebrew},
    {L"DOS-862 (Hebrew)", 862, kHebrew, true},
    {L"Mac Hebrew", 10005, kHebrew},
    {L"Windows-1256", 1256, kArabic},
    {L"ISO-8859-6", 28596, kArabic},
    {L"DOS-720 (Arabic)", 720, kArabic, true},
    {L"DOS-864 (Arabic)", 864, kArabic, true},
    {L"Mac Arabic", 10004, kArabic},
    {L"ASMO-708 (Arabic)", 708, kArabic},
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
    {L"EUC-JP (Japanese, 51932)", 51932, kAsian},
    {L"EUC-CN (Chinese Simplified)", 51936, kAsian},
    {L"CNS (Chinese Traditional, Taiwan)", 20000, kAsian},
    {L"TCA (Chinese Traditional, Taiwan)", 20001, kAsian},
    {L"Eten (Chinese Traditional, Taiwan)", 20002, kAsian},
    {L"IBM5550 (Chinese Traditional, Taiwan)", 20003, kAsian},
    {L"TeleText (Chinese Traditional, Taiwan)", 20004, kAsian},
    {L"Wang (Chinese Traditional, Taiwan)", 20005, kAsian},
    {L"Wansung (Korean)", 20949, kAsian},
    {L"ISO-8859-3 (Latin-3)", 28593, kOther},
    {L"ISO-8859-10 (Latin-6)", 28600, kOther},
    {L"ISO-8859-14 (Latin-8)", 28604, kOther},
    {L"ISO-8859-16 (Latin-10)", 28606, kOther},
    {L"ISO 6937 (Non-Spacing Accent)", 20269, kOther},
    {L"T.61", 20261, kOther},
    {L"Europa 3", 29001, kOther},
    {L"ISCII Devanagari", 57002, kIndian},
    {L"ISCII Bengali", 57003, kIndian},
    {L"ISCII Tamil", 57004, kIndian},
    {L"ISCII Telugu", 57005, kIndian},
    {L"ISCII Assamese", 57006, kIndian},
    {L"ISCII Oriya", 57007, kIndian},
    {L"ISCII Kannada", 57008, kIndian},
    {L"ISCII Malayalam", 57009, kIndian},
    {L"ISCII Gujarati", 57010, kIndian},
    {L"ISCII Punjabi", 57011, kIndian},
    {L"IBM EBCDIC US-Canada (037)", 37, kEbcdic},
    {L"IBM EBCDIC International (500)", 500, kEbcdic},
    {L"IBM EBCDIC Greek (875)", 875, kEbcdic},
    {L"IBM EBCDIC Turkish (1026)", 1026, kEbcdic},
    {L"IBM EBCDIC US-Canada Euro (1140)", 1140, kEbcdic},
    {L"IBM EBCDIC Germany Euro (1141)", 1141, kEbcdic},
    {L"IBM EBCDIC France Euro (1147)", 1147, kEbcdic},
    {L"IBM EBCDIC International Euro (1148)", 1148, kEbcdic},
    {L"IBM EBCDIC Denmark-Norway Euro (1142)", 1142, kEbcdic},
    {L"IBM EBCDIC Finland-Sweden Euro (1143)", 1143, kEbcdic},
    {L"IBM EBCDIC Italy Euro (1144)", 1144, kEbcdic},
    {L"IBM EBCDIC Latin America-Spain Euro (1145)", 1145, kEbcdic},
    {L"IBM EBCDIC United Kingdom Euro (1146)", 1146, kEbcdic},
    {L"IBM EBCDIC Icelandic Euro (1149)", 1149, kEbcdic},
    {L"IBM EBCDIC Latin-1 Open System (1047)", 1047, kEbcdic},
    {L"IBM EBCDIC Latin-1 Open System Euro (20924)", 20924, kEbcdic},
    {L"IBM EBCDIC Multilingual Latin-2 (870)", 870, kEbcdic},
    {L"IBM EBCDIC Cyrillic Serbian-Bulgarian (1025)", 1025, kEbcdic},
    {L"IBM EBCDIC Cyrillic Russian (20880)", 20880, kEbcdic},
    {L"IBM EBCDIC Cyrillic Serbian-Bulgarian (21025)", 21025, kEbcdic},
    {L"IBM EBCDIC Germany (20273)", 20273, kEbcdic},
    {L"IBM EBCDIC Denmark-Norway (20277)", 20277, kEbcdic},
    {L"IBM EBCDIC Finland-Sweden (20278)", 20278, kEbcdic},
    {L"IBM EBCDIC Italy (20280)", 20280, kEbcdic},
    {L"IBM EBCDIC Latin America-Spain (20284)", 20284, kEbcdic},
    {L"IBM EBCDIC United Kingdom (20285)", 20285, kEbcdic},
    {L"IBM EBCDIC France (20297)", 20297, kEbcdic},
    {L"IBM EBCDIC Icelandic (20871)", 20871, kEbcdic},
    {L"IBM EBCDIC Greek (20423)", 20423, kEbcdic},
    {L"IBM EBCDIC Hebrew (20424)", 20424, kEbcdic},
    {L"IBM EBCDIC Turkish (20905)", 20905, kEbcdic},
};

}  // namespace

// Returns the table itself; the reference stays valid for the whole run because the table is a
// namespace-scope object.
const std::vector<TATEncodingInfo>& ATEncodings() { return kTable; }

unsigned ATEncodingCodePage(int Index) {
  // An index out of range, including the -1 that ATEncodingIndexOf returns for an unknown page,
  // falls back to the ANSI page instead of failing, so any int yields a usable code page.
  if (Index < 0 || Index >= static_cast<int>(kTable.size())) return GetACP();
  const unsigned Cp = kTable[Index].CodePage;
  // The placeholders are resolved on every call. For example, index 0 returns whatever GetACP
  // reports (1252 on a Western system) and index 1 returns GetOEMCP's page (437 or 866, say); any
  // other entry returns its stored page unchanged.
  if (Cp == 0) return GetACP();
  if (Cp == 1) return GetOEMCP();
  return Cp;
}

// Tests the resolved page, so the placeholders and out-of-range indexes check the system's own
// page. IsValidCodePage returns a nonzero BOOL for an installed page, and comparing with 0 turns
// that into bool.
bool ATEncodingAvailable(int Index) { return IsValidCodePage(ATEncodingCodePage(Index)) != 0; }

// Linear scan that returns the first entry whose stored code page matches, or -1 when none does.
// It compares the stored value, not the resolved one: looking up 1252 finds the Windows-1252 entry
// even where that is also the ANSI page, and only 0 or 1 find the ANSI or OEM entry.
int ATEncodingIndexOf(unsigned CodePage) {
  for (int i = 0; i < static_cast<int>(kTable.size()); ++i)
    if (kTable[i].CodePage == CodePage) return i;
  return -1;
}

// Display names for the two UTF-16 modes, which have no table entry; BigEndian picks which byte
// order is named.
std::wstring ATUnicodeName(bool BigEndian) {
  return BigEndian ? L"UTF-16 BE (Unicode big-endian)" : L"UTF-16 LE (Unicode little-endian)";
}
