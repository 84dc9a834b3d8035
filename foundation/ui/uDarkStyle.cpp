/*
 * Detects whether the running Windows build offers dark mode and keeps the result in globals that
 * every routine here shares: the build number, a support flag and the export table. The version is
 * read from ntdll, and the theme library's exports are looked up by ordinal. InitDarkModeSupport
 * runs once during static initialisation and may be run again later. It hands a lookup callback to
 * InitDarkModeSupportFor, which fills the table only when every required ordinal resolves. The
 * window, app and refresh routines then call whichever exports were found and skip the rest.
 */
#include "foundation/ui/uDarkStyle.h"

#include <dwmapi.h>

std::uint32_t WindowsBuildNumber = 0;
bool DarkModeSupported = false;
TDarkModeExports DarkModeExports;

namespace {
template <class T>
void Take(T& Slot, void* P) {
  Slot = reinterpret_cast<T>(P);
}
}  // namespace

void InitDarkModeSupportFor(std::uint32_t Major, std::uint32_t Minor, std::uint32_t Build,
                            const std::function<void*(int)>& Export) {
  // The table and the flag are cleared first, so a repeated call that fails leaves no pointer from
  // an earlier lookup.
  DarkModeExports = TDarkModeExports();
  DarkModeSupported = false;
  // Only the low 28 bits are kept. The gate below and DarkTitleBarAttribute compare against this
  // masked value.
  WindowsBuildNumber = Build & 0x0FFFFFFF;
  if (Major != 10 || Minor != 0 || WindowsBuildNumber < 17763 || !Export) return;
  // Every export must be there: an ordinal that exists alone may be some other routine.
  void* P104 = Export(104);
  void* P132 = Export(132);
  void* P133 = Export(133);
  void* P135 = Export(135);
  void* P136 = Export(136);
  void* P137 = Export(137);
  if (!(P104 && P132 && P133 && P135 && P137)) return;
  Take(DarkModeExports.RefreshImmersiveColorPolicyState, P104);
  DarkModeExports.ShouldAppsUseDarkMode = P132;
  Take(DarkModeExports.AllowDarkModeForWindow, P133);
  // Below build 18362, ordinal 135 fills both slots. SetAppDarkPreference tries
  // AllowDarkModeForApp first, so only later builds reach SetPreferredAppMode.
  if (WindowsBuildNumber < 18362) Take(DarkModeExports.AllowDarkModeForApp, P135);
  Take(DarkModeExports.SetPreferredAppMode, P135);
  Take(DarkModeExports.FlushMenuThemes, P136);
  DarkModeExports.IsDarkModeAllowedForWindow = P137;
  DarkModeSupported = true;
}

void InitDarkModeSupport() {
  using TGetVersion = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
  auto GetVersion =
      Ntdll ? reinterpret_cast<TGetVersion>(reinterpret_cast<void*>(GetProcAddress(Ntdll, "RtlGetNtVersionNumbers")))
            : nullptr;
  if (!GetVersion) {
    DarkModeSupported = false;
    return;
  }
  DWORD Major = 0, Minor = 0, Build = 0;
  GetVersion(&Major, &Minor, &Build);
  HMODULE Ux = nullptr;
  // The library is loaded only for builds that can pass the gate in InitDarkModeSupportFor.
  // Otherwise Export stays empty, and that call only records the build.
  if (Major == 10 && Minor == 0 && (Build & 0x0FFFFFFF) >= 17763)
    Ux = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::function<void*(int)> Export;
  if (Ux) Export = [Ux](int Ordinal) { return reinterpret_cast<void*>(GetProcAddress(Ux, MAKEINTRESOURCEA(Ordinal))); };
  InitDarkModeSupportFor(Major, Minor, Build, Export);
}

// For example, build 17134 gives 0, 18362 gives 19 and 19041 gives 20.
int DarkTitleBarAttribute(std::uint32_t Build) {
  if (Build < 17763) return 0;
  return Build < 18985 ? 19 : 20;
}

BOOL PermitDarkForWindow(HWND Window, bool Allow) {
  if (!DarkModeSupported || !DarkModeExports.AllowDarkModeForWindow) return FALSE;
  return DarkModeExports.AllowDarkModeForWindow(Window, Allow ? TRUE : FALSE);
}

void SetWindowDarkAttribute(HWND Window, BOOL Value) {
  int Attr = DarkTitleBarAttribute(WindowsBuildNumber);
  if (Attr != 0) {
    using TDwmSet = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    HMODULE Dwm = LoadLibraryW(L"dwmapi.dll");
    auto Set = Dwm ? reinterpret_cast<TDwmSet>(reinterpret_cast<void*>(GetProcAddress(Dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    if (Set) Set(Window, static_cast<DWORD>(Attr), &Value, sizeof(Value));
    RefreshMenuThemes();
  } else {
    // With no attribute number for the build, the value goes into a window property, stored as a
    // handle-sized integer.
    SetPropW(Window, L"UseImmersiveDarkModeColors", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(Value)));
  }
}

void SetAppDarkPreference(bool Dark) {
  if (DarkModeExports.AllowDarkModeForApp) {
    DarkModeExports.AllowDarkModeForApp(Dark ? TRUE : FALSE);
  } else if (DarkModeExports.SetPreferredAppMode) {
    const int Want = Dark ? 2 : 0;
    // At most ten calls, stopping as soon as one returns the requested mode.
    for (int i = 0; i < 10; ++i)
      if (DarkModeExports.SetPreferredAppMode(Want) == Want) break;
  } else {
    return;
  }
  // Both refreshes run only after one of the two preference exports was called.
  RefreshThemePolicy();
  RefreshMenuThemes();
}

void RefreshThemePolicy() {
  if (DarkModeExports.RefreshImmersiveColorPolicyState) DarkModeExports.RefreshImmersiveColorPolicyState();
}

void RefreshMenuThemes() {
  if (DarkModeExports.FlushMenuThemes) DarkModeExports.FlushMenuThemes();
}

namespace {
// Known from the start, like the build number.
const bool DarkModeInitialised = (InitDarkModeSupport(), true);
}  // namespace
