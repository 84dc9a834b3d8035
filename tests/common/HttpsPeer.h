#pragma once
// The loopback HTTPS server of the tests (tests/peers/https_peer.py), started for one test and
// ended with it. Its certificate comes from the prefix's test certificate authority (made once,
// kept in the prefix), which the test's Wine prefix is made to trust (it goes into the machine's
// root store), so the program's certificate checks stay on. BadUrl reaches the same server through a port with
// a certificate nobody trusts.
//
//   qztest::HttpsPeer Peer;
//   Peer.Route("GET /feed.xml", 200, Feed, "application/rss+xml");
//   HttpGet(Peer.Url("/feed.xml")) ...
//   Peer.Requests()   // what reached the server, one JSON line per request
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/TempDir.h"
#include "common/TestPaths.h"

namespace qztest {

class HttpsPeer {
 public:
  HttpsPeer() {
    typedef char*(CDECL * TUnixName)(const wchar_t*);
    auto UnixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const char* Src = std::getenv("QZ_SOURCE_DIR");
    if (!UnixName || !Src) return;
    const std::string State = UnixName(FDir.Folder().c_str());
    wchar_t Data[MAX_PATH];
    if (!GetEnvironmentVariableW(L"ProgramData", Data, MAX_PATH)) return;
    const std::wstring CaDir = std::wstring(Data) + L"\\QZTestCA";
    CreateDirectoryW(CaDir.c_str(), nullptr);
    const std::string Ca = UnixName(CaDir.c_str());
    std::string Cmd =
        "/usr/bin/python3 " + std::string(Src) + "/tests/peers/https_peer.py \"" + State + "\" \"" + Ca + "\"";
    std::wstring W(Cmd.begin(), Cmd.end());
    STARTUPINFOW Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    if (!CreateProcessW(nullptr, W.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) return;
    if (Pi.hThread) CloseHandle(Pi.hThread);
    if (Pi.hProcess) CloseHandle(Pi.hProcess);
    for (int i = 0; i < 300 && FPort.empty(); ++i) {
      Sleep(100);
      FPort = Read(L"port");
    }
    FBadPort = Read(L"badport");
    if (!FPort.empty()) Trust(FDir / L"ca.pem");
  }
  HttpsPeer(const HttpsPeer&) = delete;
  HttpsPeer& operator=(const HttpsPeer&) = delete;
  ~HttpsPeer() {
    if (FPort.empty()) return;
    Write(L"stop", "");
    for (int i = 0; i < 50 && GetFileAttributesW((FDir / L"port").c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  }

  bool Running() const { return !FPort.empty(); }
  std::wstring Url(const std::wstring& Path) const { return L"https://localhost:" + W(FPort) + Path; }
  std::wstring BadUrl(const std::wstring& Path) const { return L"https://localhost:" + W(FBadPort) + Path; }
  const TempDir& Dir() const { return FDir; }

  // One answer. Routes is rewritten whole: earlier routes of this test are kept.
  void Route(const std::string& MethodAndPath, int Status, const std::string& Body,
             const std::string& Type = "application/octet-stream", const std::string& Extra = std::string()) {
    const std::string File = "answer-" + std::to_string(++FAnswers) + ".bin";
    Write(std::wstring(File.begin(), File.end()), Body);
    FRoutes += std::string(FRoutes.empty() ? "" : ",\n") + "\"" + MethodAndPath +
               "\": {\"status\": " + std::to_string(Status) + ", \"file\": \"" + File + "\", \"type\": \"" + Type +
               "\"" + (Extra.empty() ? "" : ", " + Extra) + "}";
    Write(L"routes.json", "{" + FRoutes + "}");
  }
  // An answer given as the peer's route object (see https_peer.py: "signed", "tamper" ...).
  void RouteRaw(const std::string& MethodAndPath, const std::string& Object) {
    FRoutes += std::string(FRoutes.empty() ? "" : ",\n") + "\"" + MethodAndPath + "\": " + Object;
    Write(L"routes.json", "{" + FRoutes + "}");
  }
  // A file in the server's folder (for "file" and "signed" routes).
  void Put(const std::wstring& Name, const std::string& Data) { Write(Name, Data); }
  // What reached the server: one JSON line per request.
  std::string Requests() const { return Read(L"requests.log"); }
  // The body of request N (from 1).
  std::string Body(int N) const { return Read(L"body-" + std::to_wstring(N) + L".bin"); }

 private:
  static std::wstring W(const std::string& S) { return std::wstring(S.begin(), S.end()); }
  std::string Read(const std::wstring& Name) const {
    std::ifstream F((FDir / Name).c_str(), std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
  }
  void Write(const std::wstring& Name, const std::string& Text) {
    std::ofstream F((FDir / Name).c_str(), std::ios::binary | std::ios::trunc);
    F << Text;
  }
  // Into the machine's root store (once per prefix: a certificate already there is kept).
  void Trust(const std::wstring& PemPath) {
    std::ifstream F(PemPath.c_str(), std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    const std::string Pem = S.str();
    DWORD Size = 0;
    if (!CryptStringToBinaryA(Pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &Size, nullptr, nullptr)) return;
    std::string Der(Size, '\0');
    CryptStringToBinaryA(Pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(Der.data()), &Size, nullptr,
                         nullptr);
    HCERTSTORE Root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!Root) return;
    CertAddEncodedCertificateToStore(Root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(Der.data()), Size,
                                     CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(Root, 0);
  }

  TempDir FDir;
  std::string FPort, FBadPort, FRoutes;
  int FAnswers = 0;
};

}  // namespace qztest
