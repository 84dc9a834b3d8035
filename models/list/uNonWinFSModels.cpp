#include "models/list/uNonWinFSModels.h"

std::wstring FTPConnectionName(const TFTPSettings& Settings) {
  std::wstring Name = (Settings.AutoTLS || Settings.FullSSL) ? L"ftps://" : L"ftp://";
  if (!Settings.UserName.empty()) Name += Settings.UserName + L"@";
  Name += Settings.TargetHost;
  // Two servers on one host are two connections.
  if (!Settings.TargetPort.empty() && Settings.TargetPort != L"21") Name += L":" + Settings.TargetPort;
  return Name;
}
