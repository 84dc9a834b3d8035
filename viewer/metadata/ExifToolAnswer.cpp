/*
 * Turns ExifTool's stay-open output into tag lines. TExifAnswerFramer cuts the byte stream at the
 * current request's ready line. ParseExifToolJson repairs the UTF-8 and walks the JSON with
 * TAnswerSax, which files one line per tag under its category. ParseExifRecordLine and
 * FindExifRecord read such a line back. kGroupNames serves both as the set of JSON keys matched
 * and as the first line of each group list.
 */
#include "viewer/metadata/ExifToolAnswer.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "platform/rtl/SysUtils.h"

namespace {

// Indexed by TETGroupCategories, so its order must follow the enum's order exactly.
const wchar_t* const kGroupNames[ETGroupCount] = {L"Audio",    L"Author", L"Camera",   L"Device", L"Document",
                                                  L"ExifTool", L"Image",  L"Location", L"Other",  L"Preview",
                                                  L"Printing", L"Time",   L"Unknown",  L"Video"};

// Invalid UTF-8 sequences become U+FFFD, so that one bad byte in a tag costs that character only.
std::string RepairUtf8(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    unsigned char c = static_cast<unsigned char>(S[i]);
    // The length comes from the lead byte: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4; a
    // continuation byte, or 0xF8 and above, gives 0 and is replaced.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= S.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(S[i + k]) & 0xC0) == 0x80;
    if (ok && n > 1) {
      // The mask 0xFF >> (n + 1) keeps the lead byte's payload bits; for C3 A9 this gives (0x03 <<
      // 6) | 0x29 = 0xE9.
      unsigned cp = c & (0xFF >> (n + 1));
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(S[i + k]) & 0x3F);
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
      static const unsigned kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      Out.append(S.substr(i, n));
      i += n;
    } else {
      // Only the first byte of a bad sequence is consumed, so the overlong C0 80 becomes two
      // replacement characters.
      Out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return Out;
}

std::wstring Escape(const std::string& Utf8) {
  std::wstring W = UTF8ToString(Utf8), Out;
  Out.reserve(W.size());
  for (wchar_t c : W) {
    switch (c) {
      case L'\b': Out += L"\\b"; break;
      case L'\f': Out += L"\\f"; break;
      case L'\n': Out += L"\\n"; break;
      case L'\r': Out += L"\\r"; break;
      case L'\t': Out += L"\\t"; break;
      default: Out += c;
    }
  }
  return Out;
}

using json = nlohmann::json;

// Walks the answer as events, so that everything before a syntax error is kept.
class TAnswerSax : public nlohmann::json_sax<json> {
 public:
  // Levels are 1 for the top array, 2 for its one object keyed by category, 3 for a category keyed
  // by tag name, 4 for a tag with members desc, val and num, and 5 for an array value. Lines go
  // straight into G, so a walk stopped early keeps those already written.
  explicit TAnswerSax(TETGroupLists& Groups) : G(Groups) {}

  bool null() override { return Scalar("null"); }
  bool boolean(bool v) override { return Scalar(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Scalar(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Scalar(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& s) override { return Scalar(s); }
  bool string(string_t& v) override { return Scalar(v); }
  bool binary(binary_t&) override { return Scalar(""); }

  bool start_object(std::size_t) override {
    ++Depth;
    if (Depth == 2) {
      // The answer's one object; a second element means this is not an answer for one file.
      if (++TopElements > 1) return Reject();
      if (!TopIsArray) return Reject();
    }
    if (Depth == 4 && Cat) TagOpen = true, Desc.clear(), Val.clear(), Num.clear(), HasVal = HasNum = false;
    return true;
  }
  bool end_object() override {
    if (Depth == 4 && TagOpen && Cat) {
      auto& L = *G[*Cat];
      // A line is written only when its tag object closes, so a tag cut off by a syntax error is
      // lost; key FNumber with desc "F Number", val 2.8 and num 2.8 gives FNumber=F
      // Number=2.8=2.8.
      std::wstring Line = Escape(TagKey) + L"=" + Escape(Desc) + L"=" + Escape(Val);
      if (HasNum) Line += L"=" + Escape(Num);
      L.push_back(std::move(Line));
      TagOpen = false;
    }
    if (Depth == 3) Cat.reset();
    --Depth;
    return true;
  }
  bool start_array(std::size_t) override {
    ++Depth;
    if (Depth == 1) TopIsArray = true;
    if (Depth == 5) ArrayValue = true, ArrayText.clear();
    return Depth != 1 || TopIsArray;
  }
  bool end_array() override {
    // An array inside a member becomes one scalar with its items joined by ", ", so [1,2,3] gives
    // "1, 2, 3"; Depth is lowered first so that Scalar files the text at depth 4.
    if (Depth == 5 && ArrayValue) {
      ArrayValue = false;
      --Depth;
      return Scalar(ArrayText);
    }
    --Depth;
    return true;
  }
  bool key(string_t& k) override {
    if (Depth == 2) {
      // An unknown category leaves Cat empty, so its tags are skipped; a repeated category key
      // appends to the list already made.
      Cat = ETGroupByName(UTF8ToString(k));
      if (Cat && !G[*Cat]) G[*Cat].emplace(std::vector<std::wstring>{kGroupNames[*Cat]});
    } else if (Depth == 3) {
      TagKey = k;
    } else if (Depth == 4) {
      Member = k;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;  // keep what was read so far
  }

 private:
  bool Scalar(const std::string& v) {
    if (ArrayValue && Depth == 5) {
      if (!ArrayText.empty()) ArrayText += ", ";
      ArrayText += v;
      return true;
    }
    if (Depth != 4 || !TagOpen) return true;
    if (Member == "desc")
      Desc = v;
    else if (Member == "val")
      Val = v, HasVal = true;
    else if (Member == "num")
      Num = v, HasNum = true;
    return true;
  }
  bool Reject() {
    // This also clears lists already filled, so an answer that is not for one file yields no
    // groups.
    for (auto& g : G) g.reset();
    return false;
  }

  TETGroupLists& G;
  int Depth = 0, TopElements = 0;
  bool TopIsArray = false, TagOpen = false, HasVal = false, HasNum = false, ArrayValue = false;
  std::optional<TETGroupCategories> Cat;
  std::string TagKey, Member, Desc, Val, Num, ArrayText;
};

}  // namespace

const wchar_t* ETGroupName(TETGroupCategories Cat) { return kGroupNames[Cat]; }

std::optional<TETGroupCategories> ETGroupByName(std::wstring_view Name) {
  for (int i = 0; i < ETGroupCount; ++i)
    if (Name == kGroupNames[i]) return static_cast<TETGroupCategories>(i);
  return std::nullopt;
}

TETGroupLists ParseExifToolJson(std::string_view Json) {
  TETGroupLists G;
  std::string Text = RepairUtf8(Json);
  TAnswerSax Sax(G);
  // Parsing is not strict, so text after the top value is not an error; G is returned whatever
  // sax_parse reports.
  json::sax_parse(Text, &Sax, nlohmann::detail::input_format_t::json, false);
  return G;
}

// "ISO=ISO Speed=100=100" gives key ISO, description "ISO Speed", and value and number 100. A line
// with no '=' leaves Exists false, while "Key=Desc" sets Exists and leaves every other field
// empty.
TDescValNum ParseExifRecordLine(std::wstring_view L) {
  TDescValNum R;
  size_t eq = L.find(L'=');
  if (eq == std::wstring_view::npos) return R;
  R.InternalName = std::wstring(L.substr(0, eq));
  R.Exists = true;
  std::wstring_view Rest = L.substr(eq + 1);
  size_t d = Rest.find(L'=');
  if (d == std::wstring_view::npos) return R;
  R.Description = std::wstring(Rest.substr(0, d));
  std::wstring_view Rem = Rest.substr(d + 1);
  size_t v = Rem.find(L'=');
  if (v == std::wstring_view::npos) {
    R.Value = std::wstring(Rem);
  } else {
    R.Value = std::wstring(Rem.substr(0, v));
    R.NumericValue = std::wstring(Rem.substr(v + 1));
    R.HasNumericValue = true;
  }
  return R;
}

TDescValNum FindExifRecord(const std::vector<std::wstring>& Lines, std::wstring_view Key) {
  // The search starts at 1 because the first line is the category name, not a tag.
  for (size_t i = 1; i < Lines.size(); ++i) {
    const std::wstring& L = Lines[i];
    size_t eq = L.find(L'=');
    if (eq != std::wstring::npos && std::wstring_view(L).substr(0, eq) == Key) return ParseExifRecordLine(L);
  }
  return {};
}

bool TExifAnswerFramer::Feed(std::string_view Bytes) {
  FBuffer.append(Bytes);
  // Only whole lines can be ready marks. Each byte is looked at once: the scan goes on where the
  // last one stopped (an answer of many MB arrives in thousands of reads).
  for (size_t nl; (nl = FBuffer.find('\n', FScanned)) != std::string::npos;) {
    const size_t LineStart = FLineStart;
    FLineStart = FScanned = nl + 1;
    std::string_view Line(FBuffer.data() + LineStart, nl - LineStart);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    // The shortest mark ("{ready" plus one digit plus "}") has 8 bytes; "{ready12}" gives Num
    // "12".
    if (Line.size() < 8 || Line.substr(0, 6) != "{ready" || Line.back() != '}') continue;
    std::string_view Num = Line.substr(6, Line.size() - 7);
    if (Num.empty() || Num.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // A number too large for a request number is no mark of ours (ExifTool echoes what it got).
    unsigned Seq = 0;
    const auto [End, Err] = std::from_chars(Num.data(), Num.data() + Num.size(), Seq);
    if (Err != std::errc() || End != Num.data() + Num.size()) continue;
    if (Seq == FSeq) {
      // Bytes after the mark stay buffered for the next feed.
      FAnswer = FBuffer.substr(0, LineStart);
      FBuffer.erase(0, nl + 1);
      FLineStart = FScanned = 0;  // what follows the mark is looked at on the next feed
      return true;
    }
    // A mark with any other number, a larger one included, is dropped together with all the text
    // before it.
    FBuffer.erase(0, nl + 1);  // a late answer of an earlier request
    FLineStart = FScanned = 0;
  }
  FScanned = FBuffer.size();
  return false;
}

// "a\r\n\nb\n" gives "a", "", "b", because a final line end adds no empty line.
std::vector<std::wstring> SplitAnswerLines(std::string_view Text) {
  std::vector<std::wstring> Lines;
  size_t p = 0;
  while (p < Text.size()) {
    size_t nl = Text.find('\n', p);
    size_t end = nl == std::string_view::npos ? Text.size() : nl;
    std::string_view L = Text.substr(p, end - p);
    if (!L.empty() && L.back() == '\r') L.remove_suffix(1);
    Lines.push_back(UTF8ToString(RepairUtf8(L)));
    p = end + 1;
  }
  return Lines;
}
