#pragma once
// The connection settings of an FTP site: filled by the panel controller from an address, read by
// the FTP client of the file-operation layer (which includes this header from below).
#include <string>

struct TFTPSettings {
  std::wstring TargetHost;
  std::wstring TargetPort = L"21";
  std::wstring InitDir;  // the address from the first "/" after the host; empty when none
  int Timeout = 15000;   // milliseconds
  std::wstring UserName = L"anonymous";
  std::wstring Password;
  bool PassiveMode = true;
  bool AutoTLS = false;  // "ftps://"
  bool FullSSL = false;
  // Carried for the FTP client, not used by the models.
  std::wstring IPInterface, Account, FWHost, FWPort, FWUsername, FWPassword;
  int FWMode = 0;
  bool ForceDefaultPort = false, ForceOldPort = false, BinaryMode = true;
};
