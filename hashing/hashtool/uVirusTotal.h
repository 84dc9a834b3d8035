#pragma once
// The hash tool's VirusTotal client (API version 2): the report request for the MD5 digests of a
// run and the upload of one file for scanning, and what the window makes of the reports (the
// status text and picture of each file, the run's counters). The request and upload bodies, the
// answer reader and the look-up rules are portable (fuzzed natively); the transfers go through
// the program's HTTP client (uVirusTotalWin.cpp).
//
//   TVirusTotal VT;                      // no key of its own: VT.APIKey() must be set
//   VT.SetAPIKey(Key);
//   for (...) VT.AddHashResource(Md5);
//   if (VT.Execute()) ApplyVTReports(List, VT.VirusTotalResponse.VTObjects, Counters);
//
// The key goes only into the requests, never into a log. Answers that are not JSON, or whose
// fields are missing or of another type, give no report (or zeros and empty texts), never a
// failure.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/digests/uHashAlgorithms.h"

struct VTObject {
  std::string sha256, md5;
  int total = 0, positives = 0, response_code = 0;
  std::string permalink, verbose_msg, resource;
};

struct VTResponse {
  std::vector<VTObject> VTObjects;
  int VTResponseCode = 0;  // the HTTP status of the last report request (0: it did not go through)
};

// The addresses of the API and of the web site (https); the tests point them at a loopback server.
std::wstring& VirusTotalApiBase();
std::wstring& VirusTotalWebBase();
// The key built into this build (empty: none, each user enters an own key).
std::wstring VirusTotalBuiltInKey();
// Whether Key has the form of a key: 64 characters "0"-"9", "a"-"f" (any letter case).
bool IsVirusTotalKey(const std::wstring& Key);

// The reports of a report answer: an array gives one per element, any other JSON value one; text
// that is not JSON none (false).
bool ParseVTReports(std::string_view Json, std::vector<VTObject>& Reports);
// The answer of an upload: "response_code", "permalink" and "verbose_msg" (missing: 0 and empty).
void ParseVTScanAnswer(std::string_view Json, int& Code, std::string& Permalink, std::string& VerboseMsg);
// The upload body: the key part and the file part, with Boundary.
std::string BuildVTScanBody(const std::string& Key, const std::string& FileNameUtf8, std::string_view Content,
                            const std::string& Boundary);
// 8 upper-case hexadecimal digits of Random (below 2147483647) and "_Synapse_boundary".
std::string VTBoundary(std::uint32_t Random);

using TProgressCallback = std::function<void(void* Sender, std::uint32_t Done, std::uint32_t TotalToDo)>;

class TVirusTotal {
 public:
  TVirusTotal();
  const std::wstring& APIKey() const { return vtAPIKey; }
  void SetAPIKey(const std::wstring& Key) { vtAPIKey = Key; }
  void AddHashResource(const std::wstring& HashResource);
  const std::wstring& Resources() const { return vtResource; }
  // The report request for the digests added; true only with HTTP status 200.
  bool Execute();
  // Uploads a file; the HTTP status, 400 when the file cannot be opened (nothing is sent).
  int SubmitFile(const std::wstring& FilePath, int& VTResponse_Code, std::string& VTPermalink,
                 std::string& VTVerboseMsg);
  TProgressCallback POSTProgressCallback;
  VTResponse VirusTotalResponse;
  // Why the last request did not go through (the HTTP client's text), empty when it did.
  std::wstring LastFailure;

 private:
  std::wstring vtResource;
  std::wstring vtAPIKey;
};

// The run's VirusTotal counters of the window.
struct TVTCounters {
  int iVTNbrSubmission = 0, iVTNbrReported = 0, iVTNbrPositive = 0, iVTNbrScans = 0, iVTNbrOfUnk = 0;
};

// Picture indexes of the VirusTotal image list.
enum TVTIcon { vtiManyPositives = 0, vtiClean = 1, vtiNoAnswer = 2, vtiFewPositives = 3, vtiQueued = 4 };

// Marks the items about to be asked for (code -1, "No response", picture 2) and returns their MD5
// digests in list order (an item without one is not asked for). SHA-256 digests are kept as the
// items' guessed report links. NoResponseText is the translated "No response".
std::vector<std::wstring> PrepareVTLookup(THashList& List, TVTCounters& Counters, const std::wstring& NoResponseText);
// Gives every report to each item whose MD5 digest is the report's resource, and counts.
struct TVTTexts {
  std::wstring Busy, Unknown;
};
void ApplyVTReports(THashList& List, const std::vector<VTObject>& Reports, TVTCounters& Counters,
                    const TVTTexts& Texts);
// The picture of a report with code 1.
int VTIconOf(int Positives, int Total);
