#pragma once
// Strings, conversions, exceptions, number and date formatting: the runtime services the rest of
// the program leans on. Portable header: no <windows.h>, so parsers and engines that include it
// also build natively (fuzzing, benchmarks). Text is UTF-16 in std::wstring; 8-bit text is
// std::string with its encoding named by the function that produces or takes it.
//
// Strings follow the conventions users and stored files see: Pos/Copy are 1-based, UpperCase,
// LowerCase, SameText and CompareText fold ASCII only, the Ansi* variants fold every letter.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// <shlwapi.h> defines StrToInt as a macro for its own routine; here it names ours. Include the
// Windows headers first (the precompiled header does) so that this takes effect.
#ifdef StrToInt
#undef StrToInt
#endif

using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TDateTime = double;  // days since 1899-12-30, fraction = time of day

// ---------------------------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------------------------

class Exception : public std::exception {
 public:
  explicit Exception(std::wstring Msg = std::wstring());
  const std::wstring& Message() const noexcept { return FMessage; }
  void SetMessage(const std::wstring& Msg);
  // UTF-8 form of the message, for std::exception users (gtest, logs).
  const char* what() const noexcept override { return FWhat.c_str(); }

 private:
  std::wstring FMessage;
  std::string FWhat;
};

// Silent exception: aborts an operation without a message to the user.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};
class EArgumentException : public Exception {
 public:
  using Exception::Exception;
};
class EListError : public Exception {
 public:
  using Exception::Exception;
};
class EStringListError : public EListError {
 public:
  using EListError::EListError;
};
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};
class EEncodingError : public Exception {
 public:
  using Exception::Exception;
};
class ENotSupportedException : public Exception {
 public:
  using Exception::Exception;
};
class EThread : public Exception {
 public:
  using Exception::Exception;
};
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// Failure of a Windows call; ErrorCode is the GetLastError value.
class EOSError : public Exception {
 public:
  explicit EOSError(std::wstring Msg = std::wstring(), std::uint32_t Code = 0)
      : Exception(std::move(Msg)), ErrorCode(Code) {}
  std::uint32_t ErrorCode;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFileStreamError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};
class EFOpenError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};
class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

// Raises EAbort.
[[noreturn]] void Abort();
// Text of a Windows error code (FormatMessage on Windows; "System error N" elsewhere).
std::wstring SysErrorMessage(std::uint32_t ErrorCode);
// Raises EOSError for GetLastError() (or for ErrorCode when given).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(std::uint32_t ErrorCode);

// ---------------------------------------------------------------------------------------------
// Unicode conversions
// ---------------------------------------------------------------------------------------------

// UTF-16 -> UTF-8. A lone surrogate becomes U+FFFD.
std::string UTF8Encode(std::wstring_view S);
// UTF-8 -> UTF-16. Invalid sequences (bad lead or continuation bytes, overlong forms, surrogates,
// values above U+10FFFF, truncated tails) become one U+FFFD each; nothing is dropped silently.
std::wstring UTF8ToString(std::string_view S);
// Strict form: false (and Dest untouched) when S is not valid UTF-8.
bool TryUTF8ToString(std::string_view S, std::wstring& Dest);
bool IsValidUTF8(std::string_view S);

// Code-page conversions. CodePage 0 = the ANSI code page (CP_ACP), 1 = OEM (CP_OEMCP),
// 65001 = UTF-8. On Windows these use MultiByteToWideChar/WideCharToMultiByte; native builds
// know UTF-8 and Windows-1252 (used for 0, 1 and 1252) and map other code pages as Latin-1.
std::wstring CodePageToString(std::string_view S, unsigned CodePage);
std::string StringToCodePage(std::wstring_view S, unsigned CodePage);
// Strict decoding: false when a byte has no mapping in CodePage (or the UTF-8 is invalid).
bool TryCodePageToString(std::string_view S, unsigned CodePage, std::wstring& Dest);
// True when every character of S survives a round trip through CodePage.
bool CanEncode(std::wstring_view S, unsigned CodePage);
inline std::wstring AnsiToString(std::string_view S) { return CodePageToString(S, 0); }
inline std::string StringToAnsi(std::wstring_view S) { return StringToCodePage(S, 0); }
inline std::wstring OemToString(std::string_view S) { return CodePageToString(S, 1); }
inline std::string StringToOem(std::wstring_view S) { return StringToCodePage(S, 1); }

// ---------------------------------------------------------------------------------------------
// String helpers
// ---------------------------------------------------------------------------------------------

std::wstring Trim(std::wstring_view S);  // strips chars <= ' ' at both ends
std::wstring TrimLeft(std::wstring_view S);
std::wstring TrimRight(std::wstring_view S);
std::wstring UpperCase(std::wstring_view S);  // ASCII letters only
std::wstring LowerCase(std::wstring_view S);
std::wstring AnsiUpperCase(std::wstring_view S);  // every letter (simple case mapping)
std::wstring AnsiLowerCase(std::wstring_view S);
wchar_t UpCase(wchar_t C);                                 // ASCII
wchar_t WideUpperChar(wchar_t C);                          // simple Unicode case mapping, ordinal
int CompareStr(std::wstring_view A, std::wstring_view B);  // ordinal; <0, 0, >0
bool SameStr(std::wstring_view A, std::wstring_view B);
int CompareText(std::wstring_view A, std::wstring_view B);  // ASCII case-insensitive
bool SameText(std::wstring_view A, std::wstring_view B);
// Case-insensitive for every letter. Ordinal (after folding), so the result is the same on every
// machine; the user-locale collation lives with the models that sort names.
int AnsiCompareText(std::wstring_view A, std::wstring_view B);
bool AnsiSameText(std::wstring_view A, std::wstring_view B);
int AnsiCompareStr(std::wstring_view A, std::wstring_view B);
bool AnsiSameStr(std::wstring_view A, std::wstring_view B);

// 1-based position of Sub in S from Offset (1-based), 0 when absent.
size_t Pos(std::wstring_view Sub, std::wstring_view S, size_t Offset = 1);
inline size_t PosEx(std::wstring_view Sub, std::wstring_view S, size_t Offset = 1) { return Pos(Sub, S, Offset); }
size_t Pos(wchar_t C, std::wstring_view S, size_t Offset = 1);
// Case-insensitive (every letter) 1-based search.
size_t PosText(std::wstring_view Sub, std::wstring_view S, size_t Offset = 1);
// Copy(S, Index, Count): 1-based and clamped (Index < 1 counts from 1, Count beyond the end stops there).
std::wstring Copy(std::wstring_view S, int64 Index, int64 Count = INT64_MAX);
size_t LastDelimiter(std::wstring_view Delimiters, std::wstring_view S);  // 1-based, 0 = none

bool StartsStr(std::wstring_view SubText, std::wstring_view Text);
bool EndsStr(std::wstring_view SubText, std::wstring_view Text);
bool StartsText(std::wstring_view SubText, std::wstring_view Text);  // every letter folded
bool EndsText(std::wstring_view SubText, std::wstring_view Text);
bool ContainsStr(std::wstring_view Text, std::wstring_view SubText);
bool ContainsText(std::wstring_view Text, std::wstring_view SubText);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::wstring StringReplace(std::wstring_view S, std::wstring_view OldPattern, std::wstring_view NewPattern,
                           unsigned Flags);
// All occurrences, case respected. (For the case-insensitive form use StringReplace with
// rfIgnoreCase: <commdlg.h> takes the name ReplaceText for a macro.)
std::wstring ReplaceStr(std::wstring_view S, std::wstring_view From, std::wstring_view To);
// Splits at every occurrence of any of Delimiters; empty parts are kept.
std::vector<std::wstring> SplitString(std::wstring_view S, std::wstring_view Delimiters);
std::wstring StringOfChar(wchar_t C, int64 Count);
std::wstring QuotedStr(std::wstring_view S);  // 'it''s'
std::wstring AnsiQuotedStr(std::wstring_view S, wchar_t Quote);
// Reads a quoted string starting at S[Pos] (0-based, must be Quote); doubled quotes inside become
// one. Pos is advanced past the closing quote (or to the end when it is missing).
std::wstring AnsiExtractQuotedStr(std::wstring_view S, size_t& Pos, wchar_t Quote);
std::wstring AnsiDequotedStr(std::wstring_view S, wchar_t Quote);

// ---------------------------------------------------------------------------------------------
// Paths: "\" and, for the drive, ":" delimit names (FTP and archive paths have their own helpers)
// ---------------------------------------------------------------------------------------------

inline constexpr wchar_t PathDelim = L'\\';
inline constexpr wchar_t DriveDelim = L':';
inline constexpr wchar_t PathSep = L';';

std::wstring IncludeTrailingPathDelimiter(std::wstring_view S);
std::wstring ExcludeTrailingPathDelimiter(std::wstring_view S);
inline std::wstring IncludeTrailingBackslash(std::wstring_view S) { return IncludeTrailingPathDelimiter(S); }
inline std::wstring ExcludeTrailingBackslash(std::wstring_view S) { return ExcludeTrailingPathDelimiter(S); }
bool IsPathDelimiter(std::wstring_view S, size_t Index);   // Index 1-based
std::wstring ExtractFilePath(std::wstring_view FileName);  // up to and including the last "\" or ":"
std::wstring ExtractFileDir(std::wstring_view FileName);   // the same without the trailing "\" (unless root)
std::wstring ExtractFileName(std::wstring_view FileName);
std::wstring ExtractFileExt(std::wstring_view FileName);    // ".txt", "" when none
std::wstring ExtractFileDrive(std::wstring_view FileName);  // "C:" or "\\server\share"
std::wstring ChangeFileExt(std::wstring_view FileName, std::wstring_view Extension);

// Files and folders (Windows-only implementation, SysUtilsWin.cpp). DeleteFile is left to the
// Windows API of that name (<windows.h> makes it a macro).
bool FileExists(const std::wstring& FileName);        // an existing file, not a folder
bool DirectoryExists(const std::wstring& Directory);  // an existing folder
bool ForceDirectories(const std::wstring& Dir);       // creates all missing levels; true when it exists after
bool CreateDir(const std::wstring& Dir);
bool RemoveDir(const std::wstring& Dir);
bool RenameFile(const std::wstring& OldName, const std::wstring& NewName);
std::wstring ExpandFileName(const std::wstring& FileName);  // full path (GetFullPathNameW)

// ---------------------------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------------------------

std::wstring IntToStr(int64 Value);
std::wstring UIntToStr(uint64 Value);
std::wstring IntToHex(uint64 Value, int Digits);  // upper case, at least Digits digits
// Accepts leading blanks, a sign, decimal digits or hex after "$", "0x" or "0X"; nothing after.
bool TryStrToInt(std::wstring_view S, int& Value);
bool TryStrToInt64(std::wstring_view S, int64& Value);
int StrToInt(std::wstring_view S);  // EConvertError "'S' is not a valid integer value"
int64 StrToInt64(std::wstring_view S);
int StrToIntDef(std::wstring_view S, int Default);
int64 StrToInt64Def(std::wstring_view S, int64 Default);
std::wstring BoolToStr(bool B, bool UseBoolStrs = false);  // "-1"/"0", or "True"/"False"
bool TryStrToBool(std::wstring_view S, bool& Value);       // "0" false, other numbers true, True/False
bool StrToBoolDef(std::wstring_view S, bool Default);

// ---------------------------------------------------------------------------------------------
// Locale-dependent formatting
// ---------------------------------------------------------------------------------------------

struct TFormatSettings {
  wchar_t DecimalSeparator = L'.';
  wchar_t ThousandSeparator = L',';
  wchar_t DateSeparator = L'/';
  wchar_t TimeSeparator = L':';
  std::wstring ShortDateFormat = L"M/d/yyyy";
  std::wstring LongDateFormat = L"dddd, MMMM d, yyyy";
  std::wstring ShortTimeFormat = L"h:mm AMPM";
  std::wstring LongTimeFormat = L"h:mm:ss AMPM";
  std::wstring TimeAMString = L"AM";
  std::wstring TimePMString = L"PM";
  std::wstring ShortMonthNames[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                      L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  std::wstring LongMonthNames[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                     L"July",    L"August",   L"September", L"October", L"November", L"December"};
  std::wstring ShortDayNames[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
  std::wstring LongDayNames[7] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};

  // Fixed settings, independent of the machine (en-US shapes, "." and ",").
  static TFormatSettings Invariant();
  // The settings of a Windows locale (LOCALE_USER_DEFAULT when Locale is 0 or on native builds:
  // Invariant()).
  static TFormatSettings Create(std::uint32_t Locale = 0);
};

// The user's settings, read from the user locale at start-up. Tests pin it.
extern TFormatSettings FormatSettings;

// Format: %[index:][-][width][.prec]type with d u x s f g e n m p and %%.
// Arguments are given as a list: Format(L"%s has %d items", {Name, Count}).
class TVarRec {
 public:
  enum Kind { vkInt, vkUInt, vkFloat, vkString, vkPointer };
  TVarRec(int V) : FKind(vkInt), FInt(V) {}
  TVarRec(long V) : FKind(vkInt), FInt(V) {}
  TVarRec(long long V) : FKind(vkInt), FInt(V) {}
  TVarRec(unsigned V) : FKind(vkUInt), FUInt(V) {}
  TVarRec(unsigned long V) : FKind(vkUInt), FUInt(V) {}
  TVarRec(unsigned long long V) : FKind(vkUInt), FUInt(V) {}
  TVarRec(double V) : FKind(vkFloat), FFloat(V) {}
  TVarRec(const wchar_t* V) : FKind(vkString), FStr(V ? V : L"") {}
  TVarRec(const std::wstring& V) : FKind(vkString), FStr(V) {}
  TVarRec(std::wstring_view V) : FKind(vkString), FStr(V) {}
  TVarRec(const void* V) : FKind(vkPointer), FPtr(V) {}
  Kind VKind() const { return FKind; }
  int64 AsInt() const;
  uint64 AsUInt() const;
  double AsFloat() const;
  std::wstring AsString() const;
  const void* AsPointer() const { return FPtr; }

 private:
  Kind FKind;
  int64 FInt = 0;
  uint64 FUInt = 0;
  double FFloat = 0;
  std::wstring FStr;
  const void* FPtr = nullptr;
};
// Raises EConvertError for a bad format or a missing/mismatched argument.
std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args);
std::wstring Format(std::wstring_view Fmt, std::initializer_list<TVarRec> Args, const TFormatSettings& FS);

// Round to the nearest integer, ties to even (Round(2.5) = 2, Round(3.5) = 4).
int64 Round(double X);
int64 Trunc(double X);
// Windows' MulDiv: (a*b)/c rounded half away from zero, -1 when c is 0 or the result overflows.
// On Windows the API itself is used (same name, declared by <windows.h>).
int MulDivInt(int Number, int Numerator, int Denominator);
#ifndef _WIN32
inline int MulDiv(int Number, int Numerator, int Denominator) { return MulDivInt(Number, Numerator, Denominator); }
#endif

// FormatFloat patterns: "0", "#", ".", ",", "E+"/"E-", literal text in quotes, ";" sections.
std::wstring FormatFloat(std::wstring_view Format, double Value);
std::wstring FormatFloat(std::wstring_view Format, double Value, const TFormatSettings& FS);
// Shortest text that reads back to the same value (up to 15 significant digits), "." or the
// user's separator.
std::wstring FloatToStr(double Value);
std::wstring FloatToStr(double Value, const TFormatSettings& FS);
// Accepts the separator of FS; ReadFloatAny also accepts "." and "," alike (stored day counts).
bool TryStrToFloat(std::wstring_view S, double& Value);
bool TryStrToFloat(std::wstring_view S, double& Value, const TFormatSettings& FS);
double StrToFloat(std::wstring_view S);  // EConvertError "'S' is not a valid floating point value"
double StrToFloatDef(std::wstring_view S, double Default);
double StrToFloatDef(std::wstring_view S, double Default, const TFormatSettings& FS);
bool TryStrToFloatAnySep(std::wstring_view S, double& Value);

// ---------------------------------------------------------------------------------------------
// Dates (TDateTime: days since 1899-12-30; negative values count back, time is |fraction|)
// ---------------------------------------------------------------------------------------------

struct TDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MilliSecond = 0, DayOfWeek = 0;  // 1 = Sunday
};

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
TDateTime EncodeDate(int Year, int Month, int Day);  // EConvertError on an invalid date
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);
// A TDateTime is valid from 0001-01-01 to 9999-12-31 23:59:59.999. TryFloatToDateTime says
// whether a number (read from a file, say) is one; DecodeDateTime and everything that decodes or
// converts a TDateTime (DateOf, TimeOf, FormatDateTime, the FILETIME and Unix conversions) raise
// EConvertError "'D' is not a valid date and time" outside that range and for NaN.
bool TryFloatToDateTime(double Value, TDateTime& Result);
void DecodeDate(TDateTime D, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec);
TDateParts DecodeDateTime(TDateTime D);
int DayOfWeek(TDateTime D);  // 1 = Sunday
TDateTime DateOf(TDateTime D);
TDateTime TimeOf(TDateTime D);
// 100-ns ticks since 1601-01-01 (FILETIME as a number) <-> TDateTime, no time-zone change.
TDateTime FileTimeTicksToDateTime(uint64 Ticks);
uint64 DateTimeToFileTimeTicks(TDateTime D);
// Unix seconds (UTC) <-> TDateTime (UTC).
TDateTime UnixToDateTime(int64 Seconds);
int64 DateTimeToUnix(TDateTime D);
TDateTime Now();  // local time
TDateTime Date();
TDateTime Time();
TDateTime NowUTC();

// FormatDateTime: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// t tt c am/pm a/p ampm / : "text" 'text'; "m" after "h" means minutes.
std::wstring FormatDateTime(std::wstring_view Format, TDateTime D);
std::wstring FormatDateTime(std::wstring_view Format, TDateTime D, const TFormatSettings& FS);
std::wstring DateToStr(TDateTime D);
std::wstring TimeToStr(TDateTime D);
std::wstring DateTimeToStr(TDateTime D);

// ---------------------------------------------------------------------------------------------
// Encodings of text files (TStringList and ini files load and save with them)
// ---------------------------------------------------------------------------------------------

// One text encoding: UTF-8 (65001), UTF-16LE (1200), UTF-16BE (1201) or a Windows code page.
// Instances are shared and never freed; compare them by pointer or by CodePage().
class TEncoding {
 public:
  unsigned CodePage() const { return FCodePage; }
  bool IsUnicode() const { return FCodePage == 65001 || FCodePage == 1200 || FCodePage == 1201; }
  // Byte-order mark written before the text (empty for code pages).
  std::string GetPreamble() const;
  std::string GetBytes(std::wstring_view S) const;
  // Invalid input becomes U+FFFD (UTF-8), an odd trailing byte of UTF-16 is dropped with one
  // U+FFFD in its place.
  std::wstring GetString(std::string_view Bytes) const;

  static const TEncoding* UTF8();
  static const TEncoding* Unicode();           // UTF-16LE
  static const TEncoding* BigEndianUnicode();  // UTF-16BE
  static const TEncoding* ANSI();              // the ANSI code page
  static const TEncoding* Default() { return ANSI(); }
  static const TEncoding* GetEncoding(unsigned CodePage);
  // Recognises a byte-order mark at the start of Buffer. When AEncoding is null it is set to the
  // encoding of the mark (or to ADefault when there is none); returns the length of the mark
  // found for AEncoding (0 when the buffer does not start with it).
  static size_t GetBufferEncoding(std::string_view Buffer, const TEncoding*& AEncoding,
                                  const TEncoding* ADefault = nullptr);

 private:
  explicit TEncoding(unsigned CP) : FCodePage(CP) {}
  unsigned FCodePage;
};
