// Delimited and comma text: any text splits without a crash, and a list joined again splits
// back into the same items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: options; second: the delimiter; the rest: UTF-8 text.
  const bool strict = data[0] & 1;
  // The delimiter is a visible character other than the quote: blanks separate items anyway in
  // the loose mode, and a delimiter that is also the quote cannot be told apart from it.
  const wchar_t delim = static_cast<wchar_t>(data[1] > ' ' && data[1] < 0x7F && data[1] != '"' ? data[1] : '%');
  const std::wstring text = UTF8ToString(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  TStringList l;
  l.StrictDelimiter = strict;
  l.Delimiter = delim;
  l.SetDelimitedText(text);
  const std::wstring joined = l.DelimitedText();
  TStringList back;
  back.StrictDelimiter = strict;
  back.Delimiter = delim;
  back.SetDelimitedText(joined);
  if (!back.Equals(l)) {
    // Items that cannot survive a round trip by design: a NUL ends an item in strict mode.
    if (joined.find(L'\0') == std::wstring::npos) std::abort();
  }
  l.SetCommaText(text);
  back.SetCommaText(l.CommaText());
  if (!back.Equals(l)) std::abort();
  return 0;
}
