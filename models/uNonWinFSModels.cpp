/*
 * Builds an FTP connection's display name from its scheme, optional user name and target host.
 */
#include "models/uNonWinFSModels.h"

std::wstring FTPConnectionName(const TFTPSettings& Settings) {
  std::wstring Name = (Settings.AutoTLS || Settings.FullSSL) ? L"ftps://" : L"ftp://";
  if (!Settings.UserName.empty()) Name += Settings.UserName + L"@";
  return Name + Settings.TargetHost;
}
