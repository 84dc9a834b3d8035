// Language files and constants streams: any bytes parse or fail with the layer's own errors,
// never a crash; a parsed file written in the canonical form parses again; the escapes undo
// each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/lang/DKLang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream s;
  if (size) s.WriteBuffer(data, static_cast<int64>(size));

  TDKLang_CompTranslations t;
  bool parsed = true;
  try {
    t.Text_LoadFromStream(s, false);
  } catch (const Exception&) {
    parsed = false;
  }
  if (parsed) {
    TMemoryStream out;
    t.Text_SaveToStream(out, true, false);
    TDKLang_CompTranslations u;
    try {
      u.Text_LoadFromStream(out, false);
    } catch (const Exception&) {
      std::abort();  // what we write must read back
    }
    if (u.Constants().Count() != t.Constants().Count() || u.Count() != t.Count()) std::abort();
  }

  TDKLang_Constants c;
  s.SetPosition(0);
  try {
    c.LoadFromStream(s);
  } catch (const Exception&) {
  }

  // Text without line breaks survives escaping and unescaping exactly.
  std::wstring w;
  for (size_t i = 0; i + 1 < size; i += 2) {
    wchar_t ch = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (ch != L'\r' && ch != L'\n') w += ch;
  }
  if (UnescapeLangText(EscapeLangText(w)) != w) std::abort();
  return 0;
}
