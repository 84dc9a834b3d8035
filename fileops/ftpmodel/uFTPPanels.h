#pragma once
// What the program and the tests reach of the FTP location and list model, without the archive
// layer's names (its alignment names are also the control layer's).
#include <functional>
#include <memory>
#include <string>

#include "models/list/uNonWinFSModels.h"

// A new FTP list model (what the controllers' FTP-model factory returns).
std::unique_ptr<TNonFSFTPFolderList> MakeFTPListModel();

// What the FTP locations ask of the user, on the main thread. Tests replace the members.
struct TFTPLocationUI {
  // The user name and password of Site (User filled with the name known so far); false when the
  // user gave up.
  std::function<bool(const std::wstring& Site, std::wstring& User, std::wstring& Password)> Login;
  // A refused login, a server that cannot be reached, a listing that failed: the reason.
  std::function<void(const std::wstring& Text)> ShowError;
  // The remembered "connection lost: reconnect?" question; true for Yes.
  std::function<bool()> ConfirmReconnect;
};
TFTPLocationUI& FTPLocationUI();

// The password dialog for a site (the default of TFTPLocationUI::Login).
bool AskFTPLogin(const std::wstring& Site, std::wstring& User, std::wstring& Password);

// Ends the control connection of an FTP model's site as a server would (for tests).
void DropFTPConnection(TNonFSFTPFolderList* Model);
