#pragma once
// The certificate cases of the loopback FTPS peers (tests/peers/ftp_server.py --cert-cases): the
// peer's test authority put into the system's root store for one scope and taken out again.
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/TestPaths.h"

namespace qztest {

// A file of the FTP peer's state folder (QZ_FTP_STATE), as a Windows path.
inline std::wstring FTPStateFile(const std::wstring& Name) {
  const char* State = std::getenv("QZ_FTP_STATE");
  return State ? UnixToWinePath(State) + L"\\" + Name : std::wstring();
}

// The peer's authority ("ftpca.der") in the current user's root store while this object lives.
// The store keeps a certificate as a registry key named by its SHA-1 hash, and that key is what
// goes at the end (the store's own delete does not last under Wine).
class TTrustedFTPTestAuthority {
 public:
  TTrustedFTPTestAuthority() {
    std::ifstream F(FTPStateFile(L"ftpca.der").c_str(), std::ios::binary);
    const std::string Der((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
    if (Der.empty()) return;
    const auto* Data = reinterpret_cast<const BYTE*>(Der.data());
    const auto Size = static_cast<DWORD>(Der.size());
    PCCERT_CONTEXT C = CertCreateCertificateContext(X509_ASN_ENCODING, Data, Size);
    if (!C) return;
    BYTE Hash[20];
    DWORD HashSize = sizeof Hash;
    if (CertGetCertificateContextProperty(C, CERT_SHA1_HASH_PROP_ID, Hash, &HashSize)) {
      static const wchar_t Hex[] = L"0123456789ABCDEF";
      for (DWORD i = 0; i < HashSize; ++i) FKey += std::wstring{Hex[Hash[i] >> 4], Hex[Hash[i] & 15]};
    }
    CertFreeCertificateContext(C);
    FAdded = !FKey.empty() && CertAddEncodedCertificateToSystemStoreW(L"Root", Data, Size);
  }
  ~TTrustedFTPTestAuthority() {
    if (FAdded)
      RegDeleteKeyW(HKEY_CURRENT_USER,
                    (L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + FKey).c_str());
  }
  TTrustedFTPTestAuthority(const TTrustedFTPTestAuthority&) = delete;
  TTrustedFTPTestAuthority& operator=(const TTrustedFTPTestAuthority&) = delete;
  bool Added() const { return FAdded; }

 private:
  std::wstring FKey;
  bool FAdded = false;
};

}  // namespace qztest
