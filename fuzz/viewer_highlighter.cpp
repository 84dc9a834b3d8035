// Highlighter files: any bytes either load or are refused whole; what loads stays inside
// Scintilla's tables, and every colour read is written back as text that reads the same colour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "viewer/scintilla/SciPropertyLoader.h"

namespace {

void SameColorBack(TColor C) {
  TColor again;
  if (!SciStringToColor(SciColorToString(C), again) || again != C) std::abort();
}

void CheckStyle(const TSciStyleDef& S) {
  if (S.Fore) SameColorBack(*S.Fore);
  if (S.Back) SameColorBack(*S.Back);
  if (S.Case && (*S.Case < 0 || *S.Case > 2)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSciLanguageList list;
  TSciPropertyLoader loader(list);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    loader.Load(bytes, L"fuzz.ini");
  } catch (const EHighlighterFileError&) {
    if (!list.Languages.empty() || !list.Extensions.empty()) std::abort();  // refused whole
    return 0;
  }
  CheckStyle(list.Defaults.Style);
  for (const TSciLanguage& L : list.Languages) {
    for (const auto& [n, s] : L.Styles) {
      if (n < 0 || n > 255) std::abort();
      CheckStyle(s);
    }
    for (const auto& [n, k] : L.Keywords)
      if (n < 0 || n > 8) std::abort();
  }
  for (const auto& [name, m] : list.Defaults.Markers)
    if (m.Alpha < 0 || m.Alpha > 256 || m.MarkerType < -1 || m.MarkerType > 25) std::abort();
  (void)list.LanguagesForFile(L"C:\\folder\\name.ext");
  return 0;
}
