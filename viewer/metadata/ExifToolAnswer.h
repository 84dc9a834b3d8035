#pragma once
// What ExifTool's stay-open answers mean, without the process: the framing of one answer by its
// sequence number, the JSON of "-g2 -json -l" turned into one list of lines per tag category, and
// one tag line read back. No <windows.h>: the fuzz harness and the parser tests build it natively.
//
// A group list's first line is the category name; each tag is "key=description=value[=number]"
// with backspace, form feed, line feed, carriage return and tab written as "\b" "\f" "\n" "\r" "\t".
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum TETGroupCategories {
  CatAudio,
  CatAuthor,
  CatCamera,
  CatDevice,
  CatDocument,
  CatExifTool,
  CatImage,
  CatLocation,
  CatOther,
  CatPreview,
  CatPrinting,
  CatTime,
  CatUnknown,
  CatVideo,
};
constexpr int ETGroupCount = 14;
using TETGroupCategoriesArray = std::vector<TETGroupCategories>;

// The category's name in ExifTool's answer ("Audio" ... "Video").
const wchar_t* ETGroupName(TETGroupCategories Cat);
// The category of an exact (case-sensitive) name; none for any other member.
std::optional<TETGroupCategories> ETGroupByName(std::wstring_view Name);

struct TDescValNum {
  std::wstring InternalName, Description, Value, NumericValue;
  bool Exists = false;
  bool HasNumericValue = false;
};

// One list of lines per category; an empty optional where the answer had no such group.
using TETGroupLists = std::array<std::optional<std::vector<std::wstring>>, ETGroupCount>;

// Parses the JSON text of one answer. Only an array whose single element is an object is used.
// Output that is truncated, malformed or not UTF-8 still gives every tag read before the fault:
// bytes that are not UTF-8 become U+FFFD and a syntax error ends the walk, not the answer.
TETGroupLists ParseExifToolJson(std::string_view Json);

// One tag line read back: the rest after the key split at its first "=" into description and
// remainder, the remainder at its first "=" into value and number.
TDescValNum ParseExifRecordLine(std::wstring_view Line);
// The tag Key of one group list (the first line with that key); Exists false when none.
TDescValNum FindExifRecord(const std::vector<std::wstring>& Lines, std::wstring_view Key);

// The end of answer number Seq in the collected output: "{ready<Seq>}" on a line of its own.
// Answers of older requests ahead of it (a request that timed out and answered late) are dropped.
class TExifAnswerFramer {
 public:
  explicit TExifAnswerFramer(unsigned Seq) : FSeq(Seq) {}
  // Appends bytes; true once answer Seq is complete (then Answer() holds its text, without the
  // ready mark and its line end).
  bool Feed(std::string_view Bytes);
  const std::string& Answer() const { return FAnswer; }

 private:
  unsigned FSeq;
  std::string FBuffer, FAnswer;
  size_t FLineStart = 0;  // where the line not yet ended starts
  size_t FScanned = 0;    // bytes of FBuffer already searched for a line end
};

// The lines of an answer split at LF or CR LF (a Unix ExifTool ends lines with LF).
std::vector<std::wstring> SplitAnswerLines(std::string_view Text);
