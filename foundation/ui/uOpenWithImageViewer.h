#pragma once
// Opening an image in the Windows Photos app (Windows 11) or, through the small launcher program
// in "Resources\OpenImageApps", in a legacy photo viewer.
#include <windows.h>

#include <string>

extern std::wstring OpenImageViewerPath;
extern bool OpenImageViewerPresent;

// Sets the two globals for a program folder (with a trailing backslash); done once at start-up.
void InitOpenImageViewer(const std::wstring& ProgramFolder);

// The decision from the association of the file's type, for a version code.
bool ChooseImageViewerFor(const std::wstring& FriendlyAppName, const std::wstring& Publisher, std::uint8_t VersionCode,
                          bool& UsePhotosApp, bool& UseLegacyViewer);
bool ChooseImageViewer(const std::wstring& FileName, bool& UsePhotosApp, bool& UseLegacyViewer);
// False, with nothing started, when neither viewer applies.
bool OpenImageInPhotosApp(HWND Handle, const std::wstring& FileName);
