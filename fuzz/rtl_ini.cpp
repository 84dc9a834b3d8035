// Ini reader: any bytes load without a crash, and what is written back reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/IniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemIniFile ini;
  ini.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  TStringList sections, keys;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    ini.ReadSection(sections[i], keys);
    for (int k = 0; k < keys.Count(); ++k) (void)ini.ReadInteger(sections[i], keys[k], 0);
  }
  ini.WriteString(L"Fuzz", L"Key", L"v\r\nx");
  const std::string saved = ini.SaveToBytes();
  TMemIniFile again;
  again.LoadFromBytes(saved);
  if (again.GetText() != ini.GetText()) std::abort();  // the written form is stable
  return 0;
}
