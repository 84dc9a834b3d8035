// The version page and the names derived from it: any bytes give tags of at most 255 characters,
// versions compare consistently, and a download's file name never leaves its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/update/uAutoUpdateRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view In(reinterpret_cast<const char*>(data), size);
  const TVersionPage P = ParseVersionPage(In);
  for (const std::string* F :
       {&P.Version, &P.Download, &P.ClientFileName, &P.Redirection, &P.RunParameters, &P.Product, &P.Author, &P.Email})
    if (F->size() > 255 || F->find('"') != std::string::npos) std::abort();
  const size_t Half = size / 2;
  const std::string_view A = In.substr(0, Half), B = In.substr(Half);
  if (CompareVersions(A, B) != -CompareVersions(B, A) || CompareVersions(A, A) != 0) std::abort();
  const std::string Name = UpdateFileName(P.ClientFileName, P.Download);
  if (Name.find_first_of("/\\:<>\"|?*") != std::string::npos || Name == "." || Name == "..") std::abort();
  if (!Name.empty() && (Name.front() == '.' || Name.back() == '.' || Name.back() == ' ')) std::abort();
  return 0;
}
