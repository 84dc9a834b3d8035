// FTP listings as a server sends them: the first byte picks LIST (even) or MLSD (odd), the rest is
// the listing. Whatever the bytes, parsing ends, every item has a name that is neither "." nor
// "..", sizes are not negative and dates are valid or 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/ftplist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool mlsd = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TFTPList L;
  AddFrenchListingFormat(L);
  L.TodayYear = 2024;
  L.TodayMonth = 2;
  L.TodayDay = 29;
  std::size_t p = 0;
  while (p <= text.size()) {
    std::size_t lf = text.find('\n', p);
    if (lf == std::string::npos) lf = text.size();
    L.Lines.push_back(text.substr(p, lf - p));
    p = lf + 1;
  }
  if (mlsd)
    L.ParseMLSDLines();
  else
    L.ParseLines();
  for (int i = 0; i < L.Count(); ++i) {
    const TFTPListRec& r = L.Items(i);
    if (r.FileName.empty() || r.FileName == "." || r.FileName == "..") __builtin_trap();
    if (r.FileSize < 0) __builtin_trap();
    // 0 (no date) or between 1601-01-01 and 9999-12-31: a date every FILETIME conversion takes.
    if (r.FileTime != 0 && (r.FileTime < -109205 || r.FileTime > 2958466)) __builtin_trap();
    if (r.Mask.empty()) __builtin_trap();
  }
  return 0;
}
