// ExifTool's answers over any bytes: the parser never crashes, every group list starts with its
// category's name, every tag line has a key and holds no raw line break or tab (they are
// escaped), each key is found again; the framer finds an answer however the bytes are cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewer/metadata/ExifToolAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view Bytes(reinterpret_cast<const char*>(data), size);
  TETGroupLists G = ParseExifToolJson(Bytes);
  for (int c = 0; c < ETGroupCount; ++c) {
    if (!G[c]) continue;
    const auto& L = *G[c];
    if (L.empty() || L[0] != ETGroupName(static_cast<TETGroupCategories>(c))) std::abort();
    for (size_t i = 1; i < L.size(); ++i) {
      if (L[i].find_first_of(L"\r\n\t\b\f") != std::wstring::npos) std::abort();
      TDescValNum R = ParseExifRecordLine(L[i]);
      if (!R.Exists || !FindExifRecord(L, R.InternalName).Exists) std::abort();
    }
  }
  (void)SplitAnswerLines(Bytes);
  std::string Framed = std::string(Bytes) + "\n{ready5}\n";
  TExifAnswerFramer F(5);
  size_t Half = Framed.size() / 2;
  bool Done = F.Feed(std::string_view(Framed).substr(0, Half));
  if (!Done && !F.Feed(std::string_view(Framed).substr(Half))) std::abort();
  return 0;
}
