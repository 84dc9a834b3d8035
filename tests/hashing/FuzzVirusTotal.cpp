// VirusTotal answers on any bytes: read or refused, never a crash; the look-up rules take any
// reports without failing and count consistently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hashing/hashtool/uVirusTotal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view In(reinterpret_cast<const char*>(data), size);
  std::vector<VTObject> R;
  if (!ParseVTReports(In, R) && !R.empty()) std::abort();
  int Code = 0;
  std::string Link, Msg;
  ParseVTScanAnswer(In, Code, Link, Msg);
  THashList L;
  for (const char* D : {"00", "01", "0A"}) {
    L.push_back(std::make_unique<THashInput>());
    L.back()->Hashes.push_back({L"MD5 (128)", std::wstring(D, D + 2)});
  }
  TVTCounters C;
  PrepareVTLookup(L, C, L"No response");
  ApplyVTReports(L, R, C, {L"Busy...", L"Unknown"});
  if (C.iVTNbrSubmission != 3 || C.iVTNbrReported > 3 * static_cast<int>(R.size()) + 3) std::abort();
  for (const auto& I : L)
    if (I->VTColIcon < 0 || I->VTColIcon > 4) std::abort();
  return 0;
}
