// The transfers of the VirusTotal client, over the program's HTTP client.
#include <windows.h>

#include <algorithm>
#include <random>

#include "hashing/hashtool/uVirusTotal.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

namespace {
// The digests and the key are hexadecimal (and commas): sent as they are.
constexpr std::uint64_t MaxAnswerBytes = 4u << 20;
}  // namespace

bool TVirusTotal::Execute() {
  LastFailure.clear();
  THttpRequest R;
  // The key and the comma-joined digests go into the query string.
  R.Url = VirusTotalApiBase() + L"/vtapi/v2/file/report?apikey=" + vtAPIKey + L"&resource=" + vtResource;
  R.MaxResponseBytes = MaxAnswerBytes;
  THttpResponse A = HttpRequest(R);
  if (A.Failure != hfNone) {
    VirusTotalResponse.VTResponseCode = 0;
    LastFailure = HttpFailureText(A);
    return false;
  }
  VirusTotalResponse.VTResponseCode = A.Status;
  // Only a 200 status replaces VTObjects; any other status leaves the earlier reports in place.
  if (A.Status != 200) return false;
  VirusTotalResponse.VTObjects.clear();
  // The parse result is ignored: a non-JSON body still returns true, with no reports.
  ParseVTReports(A.Body, VirusTotalResponse.VTObjects);
  return true;
}

int TVirusTotal::SubmitFile(const std::wstring& FilePath, int& VTResponse_Code, std::string& VTPermalink,
                            std::string& VTVerboseMsg) {
  VTResponse_Code = 0;
  VTPermalink.clear();
  VTVerboseMsg.clear();
  LastFailure.clear();
  // Read and write sharing let a file that another process holds open still be uploaded.
  TFileHandle H(CreateFileW(FilePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!H) return 400;
  std::string Content;
  LARGE_INTEGER Size{};
  // Files above 0x7FFFFFFF bytes are not read and give 400. An empty file skips the loop and
  // uploads empty content.
  bool Read = GetFileSizeEx(H.get(), &Size) && Size.QuadPart <= 0x7FFFFFFF;
  if (Read) {
    Content.resize(static_cast<size_t>(Size.QuadPart));
    DWORD Done = 0;
    size_t At = 0;
    while (Read && At < Content.size()) {
      const DWORD Want = static_cast<DWORD>(std::min<size_t>(Content.size() - At, 1u << 20));
      // Reads 1 MiB at a time. A zero-byte read before the end (the file shrank) fails the whole
      // upload.
      Read = ReadFile(H.get(), Content.data() + At, Want, &Done, nullptr) && Done > 0;
      At += Done;
    }
  }
  // Closes the file before the transfer so it is not held open while sending.
  H.reset();
  if (!Read) return 400;
  std::random_device Rd;
  const std::string Boundary = VTBoundary(static_cast<std::uint32_t>(Rd()));
  const std::wstring Name = ExtractFileName(FilePath);
  THttpRequest R;
  R.Method = L"POST";
  R.Url = VirusTotalApiBase() + L"/vtapi/v2/file/scan";
  R.Headers.push_back({L"Content-Type", L"multipart/form-data; boundary=" + UTF8ToString(Boundary)});
  R.Body = BuildVTScanBody(UTF8Encode(vtAPIKey), UTF8Encode(Name), Content, Boundary);
  R.MaxResponseBytes = MaxAnswerBytes;
  R.TimeoutMs = 120000;
  if (POSTProgressCallback) {
    const auto Total = static_cast<std::uint32_t>(Content.size());
    // Head is every body byte besides the file content. For example, content 1000 and body 1400
    // give Head 400, so Done 900 reports 500 of 1000.
    const std::uint64_t Head = R.Body.size() - Content.size();
    R.OnSendProgress = [this, Total, Head](std::uint64_t Done, std::uint64_t) {
      const std::uint64_t File = Done > Head ? std::min<std::uint64_t>(Done - Head, Total) : 0;
      POSTProgressCallback(this, static_cast<std::uint32_t>(File), Total);
    };
  }
  THttpResponse A = HttpRequest(R);
  if (A.Failure != hfNone) {
    LastFailure = HttpFailureText(A);
    // On a transport failure the outputs stay cleared and LastFailure holds the reason.
    return 0;
  }
  // An empty body leaves code 0 and empty texts; the HTTP status is returned whatever it is.
  if (!A.Body.empty()) ParseVTScanAnswer(A.Body, VTResponse_Code, VTPermalink, VTVerboseMsg);
  return A.Status;
}
