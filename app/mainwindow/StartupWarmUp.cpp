#include "app/mainwindow/StartupWarmUp.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/OwnedPIDL.h"

namespace {

TStartupWarmUp* gRunning = nullptr;

// The small icon of a special folder, as the panes ask for it (by its PIDL).
void LookUpSpecialFolderIcon(int Folder) {
  TAbsolutePIDL PIDL;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, Folder, &PIDL)) && PIDL) {
    SHFILEINFOW Info{};
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(PIDL.get()), 0, &Info, sizeof(Info),
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  }
}

// First step: the small system image list (as the panes' image list asks for it: through a
// drive's root), which sets the list up, and the Desktop's icon, the first crumb of every bar and
// a button of the drive bar.
void LookUpListAndDesktopIcon() {
  SHFILEINFOW Info{};
  SHGetFileInfoW(L"C:\\", 0, &Info, sizeof(Info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  LookUpSpecialFolderIcon(CSIDL_DESKTOP);
}

// Second step: the icons of the panes' usual first folders' crumb bars: the Computer folder (the
// right pane's default) and the generic folder icon, asked as the bar and the lists ask for a
// plain folder's.
void LookUpFolderIcons() {
  LookUpSpecialFolderIcon(CSIDL_DRIVES);
  GetSysIconIndexOfName(std::wstring(), false, FILE_ATTRIBUTE_DIRECTORY);
}

// The shell's objects want an apartment on the thread that uses them; each thread has its own.
template <class Fn>
void InApartment(Fn Work) {
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  Work();
  if (SUCCEEDED(Com)) CoUninitialize();
}

}  // namespace

TStartupWarmUp::TStartupWarmUp() : FGoOn(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  HANDLE GoOnEvent = FGoOn;
  FThread = std::thread([GoOnEvent] {
    InApartment([GoOnEvent] {
      LookUpListAndDesktopIcon();
      if (GoOnEvent) WaitForSingleObject(GoOnEvent, INFINITE);
      LookUpFolderIcons();
    });
  });
  if (!gRunning) gRunning = this;
}

TStartupWarmUp::~TStartupWarmUp() {
  Wait();
  if (FGoOn) CloseHandle(FGoOn);
  if (gRunning == this) gRunning = nullptr;
}

void TStartupWarmUp::GoOn() {
  if (FGoOn) SetEvent(FGoOn);
}

void TStartupWarmUp::Wait() {
  GoOn();
  if (FThread.joinable()) FThread.join();
}

TStartupWarmUp* TStartupWarmUp::Running() { return gRunning; }

void TStartupWarmUp::WarmShellIcons() {
  InApartment([] {
    LookUpListAndDesktopIcon();
    LookUpFolderIcons();
  });
}
