/*
 * Reads VirusTotal JSON answers into VTObject records, builds the multipart upload body with its
 * boundary, and carries reports back to the hash list's items and the run's counters.
 * PrepareVTLookup marks the items and collects their MD5 digests, which AddHashResource joins into
 * one comma-separated resource. After the request, ParseVTReports fills the records and
 * ApplyVTReports matches each one back to items by MD5 value. Missing or mistyped fields become 0
 * or empty, never an error.
 */
#include "hashing/hashtool/uVirusTotal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "platform/rtl/SysUtils.h"

namespace {

// Gives 0 for a missing key or a non-integer value (float, string) and clamps to ±0x7FFFFFFF, so
// 5000000000 becomes 2147483647 rather than wrapping.
int IntOf(const nlohmann::json& O, const char* Key) {
  auto It = O.find(Key);
  if (It == O.end()) return 0;
  if (It->is_number_integer() || It->is_number_unsigned()) {
    const long long V = It->get<long long>();
    return V > 0x7FFFFFFF ? 0x7FFFFFFF : V < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int>(V);
  }
  return 0;
}

std::string StringOf(const nlohmann::json& O, const char* Key) {
  auto It = O.find(Key);
  return It != O.end() && It->is_string() ? It->get<std::string>() : std::string();
}

// Pushes exactly one record per call, even for a non-object, so the report count equals the array
// length. Digest fields are read only when response_code is 1; verbose_msg and resource are read
// for any code.
void ParseVTObject(const nlohmann::json& O, std::vector<VTObject>& Reports) {
  VTObject R;
  if (O.is_object()) {
    R.response_code = IntOf(O, "response_code");
    if (R.response_code == 1) {
      R.sha256 = StringOf(O, "sha256");
      R.md5 = StringOf(O, "md5");
      R.total = IntOf(O, "total");
      R.positives = IntOf(O, "positives");
      R.permalink = StringOf(O, "permalink");
    }
    R.verbose_msg = StringOf(O, "verbose_msg");
    R.resource = StringOf(O, "resource");
  }
  Reports.push_back(std::move(R));
}

}  // namespace

// Function-local static returned by reference, so it can be reassigned at run time and every later
// request uses the new base.
std::wstring& VirusTotalApiBase() {
  static std::wstring S = L"https://www.virustotal.com";
  return S;
}

std::wstring& VirusTotalWebBase() {
  static std::wstring S = L"https://www.virustotal.com";
  return S;
}

std::wstring VirusTotalBuiltInKey() {
#ifdef QZ_VIRUSTOTAL_KEY
  return QZ_VIRUSTOTAL_KEY;
#else
  return std::wstring();
#endif
}

bool IsVirusTotalKey(const std::wstring& Key) {
  if (Key.size() != 64) return false;
  for (wchar_t C : Key) {
    // Folds ASCII upper case by adding 32, so 'A'-'F' pass. Other letters still fail the range
    // check below.
    const wchar_t L = (C >= L'A' && C <= L'Z') ? static_cast<wchar_t>(C + 32) : C;
    if (!((L >= L'0' && L <= L'9') || (L >= L'a' && L <= L'f'))) return false;
  }
  return true;
}

bool ParseVTReports(std::string_view Json, std::vector<VTObject>& Reports) {
  Reports.clear();
  // With exceptions disabled, malformed text yields a discarded value instead of throwing.
  const nlohmann::json J = nlohmann::json::parse(Json.begin(), Json.end(), nullptr, false);
  if (J.is_discarded()) return false;
  if (J.is_array())
    for (const auto& E : J) ParseVTObject(E, Reports);
  else
    ParseVTObject(J, Reports);
  return true;
}

void ParseVTScanAnswer(std::string_view Json, int& Code, std::string& Permalink, std::string& VerboseMsg) {
  const nlohmann::json J = nlohmann::json::parse(Json.begin(), Json.end(), nullptr, false);
  const bool Object = !J.is_discarded() && J.is_object();
  // A parsable answer that is not an object (array, number) is treated like unparsable text: code
  // 0 and empty strings.
  Code = Object ? IntOf(J, "response_code") : 0;
  Permalink = Object ? StringOf(J, "permalink") : std::string();
  VerboseMsg = Object ? StringOf(J, "verbose_msg") : std::string();
}

std::string VTBoundary(std::uint32_t Random) {
  char Hex[16];
  // The modulo keeps the value within 8 hex digits. For example, 0xFFFFFFFF % 2147483647 is 1,
  // giving "00000001".
  std::snprintf(Hex, sizeof Hex, "%08X", static_cast<unsigned>(Random % 2147483647u));
  return std::string(Hex) + "_Synapse_boundary";
}

std::string BuildVTScanBody(const std::string& Key, const std::string& FileNameUtf8, std::string_view Content,
                            const std::string& Boundary) {
  std::string B;
  // The 512 extra bytes cover the part headers; a long key or file name simply makes the string
  // grow.
  B.reserve(Content.size() + 512);
  B += "--" + Boundary + "\r\n";
  B += "content-disposition: form-data; name=\"apikey\"\r\n";
  B += "Content-Type: text/plain\r\n\r\n";
  B += Key + "\r\n";
  B += "--" + Boundary + "\r\n";
  B += "content-disposition: form-data; name=\"file\";\r\n";
  B += "\tfilename=\"" + FileNameUtf8 + "\"\r\n";
  B += "Content-Type: application/octet-string\r\n\r\n";
  B.append(Content.data(), Content.size());
  // The closing delimiter carries the trailing "--" that ends the multipart body.
  B += "\r\n--" + Boundary + "--\r\n";
  return B;
}

TVirusTotal::TVirusTotal() : vtAPIKey(VirusTotalBuiltInKey()) {}

void TVirusTotal::AddHashResource(const std::wstring& HashResource) {
  // No separator before the first digest. Duplicates are kept as they are added.
  if (!vtResource.empty()) vtResource += L",";
  vtResource += HashResource;
}

int VTIconOf(int Positives, int Total) {
  if (Positives <= 0) return vtiClean;
  // A report without scans has no share to speak of: its positives count in full.
  if (Total <= 0) return vtiManyPositives;
  // For example, 3 of 20 (0.15) gives few positives, while 5 of 20 (exactly 0.25) gives many.
  return static_cast<double>(Positives) / Total < 0.25 ? vtiFewPositives : vtiManyPositives;
}

std::vector<std::wstring> PrepareVTLookup(THashList& List, TVTCounters& Counters, const std::wstring& NoResponseText) {
  std::vector<std::wstring> Digests;
  for (auto& Item : List) {
    for (const THashResult& R : Item->Hashes) {
      // Each MD5 result counts as one submission. Counters are added to, not reset here.
      if (R.HashName == L"MD5 (128)") {
        Digests.push_back(R.HashValue);
        Item->VTResponseCode = -1;
        Item->VTColIcon = vtiNoAnswer;
        Item->VTColText = NoResponseText;
        ++Counters.iVTNbrSubmission;
      } else if (R.HashName == L"SHA-2 (256)") {
        // Holds the SHA-256 value as the item's link until a report's permalink replaces it.
        Item->VTPermalink = R.HashValue;
      }
    }
  }
  return Digests;
}

void ApplyVTReports(THashList& List, const std::vector<VTObject>& Reports, TVTCounters& Counters,
                    const TVTTexts& Texts) {
  for (const VTObject& Rep : Reports) {
    const std::wstring Resource = UTF8ToString(Rep.resource);
    // Reports without a resource cannot be matched to any item and are skipped.
    if (Resource.empty()) continue;
    // Every file with this digest gets the report (identical files share one).
    bool Counted = false;
    for (auto& Item : List) {
      const bool Match = std::any_of(Item->Hashes.begin(), Item->Hashes.end(), [&](const THashResult& R) {
        return R.HashName == L"MD5 (128)" && R.HashValue == Resource;
      });
      if (!Match) continue;
      Item->VTResponseCode = Rep.response_code;
      Item->VTPositives = Rep.positives;
      Item->VTTotal = Rep.total;
      Item->VTPermalink = UTF8ToString(Rep.permalink);
      Item->VTVerboseMsg = UTF8ToString(Rep.verbose_msg);
      Item->VTRetrieved = 1;
      // Positives and scans are counted once per report, however many identical files share it.
      if (!Counted) {
        Counters.iVTNbrPositive += Rep.positives;
        Counters.iVTNbrScans += Rep.total;
        Counted = true;
      }
      switch (Rep.response_code) {
        case -2:
          Item->VTColIcon = vtiQueued;
          Item->VTColText = Texts.Busy;
          break;
        case 0:
          Item->VTColIcon = vtiNoAnswer;
          Item->VTColText = Texts.Unknown;
          break;
        case 1:
          Item->VTColText = std::to_wstring(Rep.positives) + L"/" + std::to_wstring(Rep.total);
          Item->VTColIcon = VTIconOf(Rep.positives, Rep.total);
          ++Counters.iVTNbrReported;
          break;
        // Other codes leave the icon and text that PrepareVTLookup set.
        default: break;
      }
    }
  }
  // Submissions not answered with code 1 count as unknown.
  Counters.iVTNbrOfUnk = Counters.iVTNbrSubmission - Counters.iVTNbrReported;
}
