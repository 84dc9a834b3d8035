/*
 * Chooses, from the program Windows associates with an image file, whether to open it in the
 * Photos app or through the bundled launcher, and starts it. InitOpenImageViewer must run first:
 * while the launcher is absent, every chooser returns false with both flags cleared.
 * ChooseImageViewer reads the associated program's friendly name and publisher, and
 * OpenImageInPhotosApp acts on what ChooseImageViewerFor decides.
 */
#include "foundation/ui/uOpenWithImageViewer.h"

#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

std::wstring OpenImageViewerPath;
bool OpenImageViewerPresent = false;

void InitOpenImageViewer(const std::wstring& ProgramFolder) {
  OpenImageViewerPath = IncludeTrailingPathDelimiter(ProgramFolder) + L"Resources\\OpenImageApps\\OpenImageViewer.exe";
  OpenImageViewerPresent = FileExists(OpenImageViewerPath);
}

bool ChooseImageViewerFor(const std::wstring& FriendlyAppName, const std::wstring& Publisher, std::uint8_t VersionCode,
                          bool& UsePhotosApp, bool& UseLegacyViewer) {
  UsePhotosApp = UseLegacyViewer = false;
  if (!OpenImageViewerPresent) return false;
  // The app name must match exactly after lowercasing; the publisher only has to contain the word.
  std::wstring App = AnsiLowerCase(FriendlyAppName);
  auto Pub = [&](const wchar_t* X) { return ContainsText(Publisher, X); };
  // Microsoft's "photos" at version code 23 or above takes the Photos app; at 22 it falls to the
  // legacy branch.
  if (App == L"photos" && Pub(L"microsoft") && VersionCode >= 23) {
    UsePhotosApp = true;
  } else if ((App == L"photos" && Pub(L"microsoft")) || (App == L"photos legacy" && Pub(L"microsoft")) ||
             (App == L"pictureflect photo viewer" && Pub(L"pictureflect"))) {
    UseLegacyViewer = true;
  }
  return UsePhotosApp || UseLegacyViewer;
}

bool ChooseImageViewer(const std::wstring& FileName, bool& UsePhotosApp, bool& UseLegacyViewer) {
  UsePhotosApp = UseLegacyViewer = false;
  if (!OpenImageViewerPresent) return false;
  TAssociatedExececutable Info;
  Info.GetFriendlyAppName = true;
  Info.GetApp_Publisher = true;
  GetAssociatedExecutable(FileName, Info);
  return ChooseImageViewerFor(Info.FriendlyAppName, Info.App_Publisher, WindowsVersionCode, UsePhotosApp,
                              UseLegacyViewer);
}

bool OpenImageInPhotosApp(HWND, const std::wstring& FileName) {
  bool Photos = false, Legacy = false;
  if (!ChooseImageViewer(FileName, Photos, Legacy)) return false;
  // The Photos URI is quoted whole, while the launcher gets only the file name quoted and runs
  // hidden.
  if (Photos)
    ShellExecuteReporting(Application.Handle(), L"\"ms-photos:viewer?fileName=" + FileName + L"\"", L"", SW_SHOWNORMAL);
  else
    ShellExecuteReporting(Application.Handle(), OpenImageViewerPath, L"\"" + FileName + L"\"", SW_HIDE);
  return true;
}
