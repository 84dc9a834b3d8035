// The command-line reader on any text (a hand-over brings one from another process): it ends,
// never yields an empty item or a quote, and the items written back quoted read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/entry/UHandleNonCMDParams.h"
#include "platform/rtl/SysUtils.h"

// The reader's only Windows call; not reached through the functions used here.
std::wstring GetExeFileName() { return L"fuzz.exe"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = UTF8ToString(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<std::wstring> items = CmdLineParams(text);
  std::wstring again = L"prog";
  for (const std::wstring& item : items) {
    if (item.empty() || item.find(L'"') != std::wstring::npos) std::abort();
    again += L" \"" + item + L"\"";
  }
  if (CmdLineParams(again) != items) std::abort();
  if (CmdLineParamCount(text) != static_cast<int>(items.size())) std::abort();
  TPaneSwitches panes = GetPaneSwitches(text);
  (void)panes;
  return 0;
}
