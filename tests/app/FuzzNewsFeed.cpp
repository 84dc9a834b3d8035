// The news feed reader on any bytes: parsed or refused, never a crash; what it reads is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/update/RSSReader.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRSSFeedRec E;
  const bool Ok = ParseRSSFeed(std::string_view(reinterpret_cast<const char*>(data), size), E);
  if (!Ok && !E.empty()) std::abort();
  for (const auto& I : E)
    if (!IsValidUTF8(I.Title) || !IsValidUTF8(I.Link) || !IsValidUTF8(I.PubDate)) std::abort();
  return 0;
}
