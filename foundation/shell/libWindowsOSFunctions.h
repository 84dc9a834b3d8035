#pragma once
// What the program needs to know about the operating system and its processes: the OS version
// code, WOW64 and file-system redirection, the user's SID, a few Explorer settings, sleep
// prevention, window flashing, process helpers and the per-volume Recycle Bin policy.
#include <windows.h>

#include <cstdint>
#include <string>

// OS version codes compared by other parts (14 Vista, 17 Windows 7, 19 Windows 8, 21 Windows 8.1,
// 22 Windows 10, 23 Windows 11; 0 unknown).
extern std::uint8_t WindowsVersionCode;
extern std::wstring WindowsVersionName;
extern bool IsWindowsNT;
extern bool IsWow64;
extern bool ExplorerShowsCompressedColor;

struct TVolumeInfo {
  std::wstring VolumeRoot;  // with a trailing backslash
  std::uint32_t FSFlags = 0;
  bool NukeOnDelete = false;
};

// The facts of GetVersionExW that decide the version code, so that the table can be tested
// for any Windows without running on it.
struct TOSVersionFacts {
  std::uint32_t PlatformId = 0;
  std::uint32_t Major = 0;
  std::uint32_t Minor = 0;
  std::uint32_t Build = 0;
  std::uint8_t ProductType = 0;  // 1 workstation
  std::wstring CSDVersion;       // service-pack text
  bool ServerR2 = false;         // GetSystemMetrics(SM_SERVERR2) != 0
};
std::uint8_t WindowsVersionCodeFromFacts(const TOSVersionFacts& F);
// Display name of a version code ("?" for 0 and for codes outside the table).
std::wstring WindowsVersionNameOfCode(std::uint8_t Code);

std::uint8_t GetWindowsVersionCode();
std::wstring GetWindowsVersionName();
bool IsRunningUnderWow64();
// Turns file-system redirection off for the calling thread; returns the cookie for
// RevertWow64Redirection (0 when there is nothing to turn off).
void* DisableWow64Redirection();
// Raises Exception when the platform refuses to restore redirection.
void RevertWow64Redirection(void* Cookie);
std::wstring GetCurrentUserSidString();
bool ReadShowEncryptCompressedColor();
void PreventSystemSleep();
void AllowSystemSleep();
void FlashWindowCaption(HWND Window, unsigned Count);
HWND GetTopLevelParent(HWND Window);
// Empty when the process cannot be opened; EOSError when its module name cannot be read.
std::wstring GetProcessImagePath(DWORD ProcessID);
std::wstring GetProcessOwnerName(DWORD ProcessID);
HWND FindProcessMainWindow(DWORD ProcessID);
bool BringProcessToFront(DWORD ProcessID);
bool ShowAndActivateWindow(HWND Window);
// False when the process cannot be opened; EOSError when termination fails.
bool TerminateProcessByID(DWORD ProcessID);
// True when deleting on the volume of Path bypasses the Recycle Bin. The answer per volume is
// read once and kept for the life of the process. Safe to call from any thread.
bool IsVolumeNukeOnDelete(const std::wstring& Path);

// Sets the globals above; run once by the unit's start-up code (safe to call again).
void InitWindowsOSFunctions();
