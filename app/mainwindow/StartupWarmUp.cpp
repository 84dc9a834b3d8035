#include "app/mainwindow/StartupWarmUp.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

TStartupWarmUp::TStartupWarmUp() : FThread([] { WarmShellIcons(); }) {}

TStartupWarmUp::~TStartupWarmUp() { Wait(); }

void TStartupWarmUp::Wait() {
  if (FThread.joinable()) FThread.join();
}

void TStartupWarmUp::WarmShellIcons() {
  // The shell's objects want an apartment on the thread that uses them; this one has its own.
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHFILEINFOW Info{};
  // The small system image list (as the panes' image list asks for it: through a drive's root),
  // which sets the list up.
  SHGetFileInfoW(L"C:\\", 0, &Info, sizeof(Info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  // The Desktop's icon: the first crumb of every bar and a button of the drive bar.
  PIDLIST_ABSOLUTE Desktop = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &Desktop)) && Desktop) {
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(Desktop), 0, &Info, sizeof(Info),
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    CoTaskMemFree(Desktop);
  }
  if (SUCCEEDED(Com)) CoUninitialize();
}
