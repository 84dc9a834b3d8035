#pragma once
// Dark window frames and dark common controls on Windows 10 and 11, through the theme library's
// undocumented exports (by ordinal) and the window manager's dark title-bar attribute. Where
// they are missing (older Windows, Wine) dark mode is unsupported and nothing is called.
#include <windows.h>

#include <cstdint>
#include <functional>

extern std::uint32_t WindowsBuildNumber;
extern bool DarkModeSupported;

// The theme library's exports the program relies on.
struct TDarkModeExports {
  void(WINAPI* RefreshImmersiveColorPolicyState)() = nullptr;  // 104
  void* ShouldAppsUseDarkMode = nullptr;                       // 132 (must be present)
  BOOL(WINAPI* AllowDarkModeForWindow)(HWND, BOOL) = nullptr;  // 133
  BOOL(WINAPI* AllowDarkModeForApp)(BOOL) = nullptr;           // 135 before build 18362
  int(WINAPI* SetPreferredAppMode)(int) = nullptr;             // 135
  void(WINAPI* FlushMenuThemes)() = nullptr;                   // 136
  void* IsDarkModeAllowedForWindow = nullptr;                  // 137 (must be present)
};
extern TDarkModeExports DarkModeExports;

// Reads the build and looks up the exports; again after a resume from sleep.
void InitDarkModeSupport();
// The same for given version numbers, with Export giving the address of an ordinal of the theme
// library (null when absent, or when the library cannot be loaded: Export null).
void InitDarkModeSupportFor(std::uint32_t Major, std::uint32_t Minor, std::uint32_t Build,
                            const std::function<void*(int Ordinal)>& Export);
// The title-bar attribute of a build: 0 (window property) below 17763, 19 below 18985, else 20.
int DarkTitleBarAttribute(std::uint32_t Build);

BOOL PermitDarkForWindow(HWND Window, bool Allow);
void SetWindowDarkAttribute(HWND Window, BOOL Value);
void SetAppDarkPreference(bool Dark);
void RefreshThemePolicy();
void RefreshMenuThemes();
