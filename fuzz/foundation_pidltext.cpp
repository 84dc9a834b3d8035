// PIDL texts from settings files: damaged text is refused, accepted text describes a
// well-formed item id list and is exactly what the writer makes of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/shell/libQZPIDLText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i < size; ++i) text += static_cast<wchar_t>(data[i]);
  std::vector<std::uint8_t> bytes;
  if (ParsePIDLText(text, bytes)) {
    if (!IsWellFormedIDList(bytes.data(), bytes.size())) std::abort();
    if (PIDLBytesToText(bytes.data(), bytes.size()) != text) std::abort();
  } else if (!bytes.empty()) {
    std::abort();
  }
  // Raw bytes: a well-formed list survives the text form.
  if (IsWellFormedIDList(data, size)) {
    std::vector<std::uint8_t> back;
    if (!ParsePIDLText(PIDLBytesToText(data, size), back)) std::abort();
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
  }
  // Chunks of 1,024 characters join back to the text.
  auto chunks = SplitPIDLTextChunks(text);
  size_t k = 0;
  std::wstring joined = JoinPIDLTextChunks([&](int) { return k < chunks.size() ? chunks[k++] : std::wstring(); });
  if (joined != text) std::abort();
  return 0;
}
