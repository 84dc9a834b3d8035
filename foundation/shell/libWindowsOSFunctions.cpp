/*
 * Reads facts about the running Windows system and acts on windows and processes. Start-up runs
 * InitWindowsOSFunctions once, and it fills the globals below: the version code and name, the NT
 * flag, Explorer's compressed-colour setting and the WOW64 flag. DisableWow64Redirection and
 * RevertWow64Redirection depend on IsWow64 and resolve their kernel32 entry points lazily under a
 * lock. IsVolumeNukeOnDelete keeps a per-volume-root cache under its own lock, because worker
 * threads query it too.
 */
#include "foundation/shell/libWindowsOSFunctions.h"

#include <psapi.h>
#include <sddl.h>

#include <map>
#include <mutex>

#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

// An index into VersionNames; GetWindowsVersionCode updates it only when the version facts could
// be read.
std::uint8_t WindowsVersionCode = 0;
std::wstring WindowsVersionName;
bool IsWindowsNT = false;
bool IsWow64 = false;
// Stays true unless the registry value exists as a DWORD equal to 0.
bool ExplorerShowsCompressedColor = true;

namespace {

using TWow64Disable = BOOL(WINAPI*)(PVOID*);
using TWow64Revert = BOOL(WINAPI*)(PVOID);
TWow64Disable Wow64Disable = nullptr;
TWow64Revert Wow64Revert = nullptr;
// Set before the lookup, so a missing function is looked up only once and is not retried.
bool Wow64Resolved = false;
std::mutex Wow64ResolveLock;

void ResolveWow64Functions() {
  std::lock_guard<std::mutex> g(Wow64ResolveLock);
  if (Wow64Resolved) return;
  Wow64Resolved = true;
  HMODULE k = GetModuleHandleW(L"kernel32.dll");
  if (!k) return;
  Wow64Disable =
      reinterpret_cast<TWow64Disable>(reinterpret_cast<void*>(GetProcAddress(k, "Wow64DisableWow64FsRedirection")));
  Wow64Revert =
      reinterpret_cast<TWow64Revert>(reinterpret_cast<void*>(GetProcAddress(k, "Wow64RevertWow64FsRedirection")));
}

// Volume root -> policy. Deletions ask from worker threads too, hence the lock.
std::mutex VolumeCacheLock;
// Created on the first query under VolumeCacheLock and deleted by VolumeCacheOwner at static
// destruction.
std::map<std::wstring, TVolumeInfo>* VolumeInfoCache = nullptr;

struct TVolumeCacheOwner {
  ~TVolumeCacheOwner() {
    delete VolumeInfoCache;
    VolumeInfoCache = nullptr;
  }
} VolumeCacheOwner;

// The position of each name equals the code that WindowsVersionCodeFromFacts returns: 0 is unknown
// and 24 is an NT system without a more specific name.
const wchar_t* const VersionNames[] = {
    L"?",
    L"Windows 3.1",
    L"Windows 95 OSR 1",
    L"Windows 95 OSR 2",
    L"Windows 98 OSR 1",
    L"Windows 98 OSR 2",
    L"Windows Me",
    L"Windows 9x",
    L"Windows NT 3.5",
    L"Windows NT 4",
    L"Windows 2000",
    L"Windows XP",
    L"Windows Server 2003",
    L"Windows Server 2003 R2",
    L"Windows Vista",
    L"Windows Server 2008",
    L"Windows Server 2008 R2",
    L"Windows Seven",
    L"Windows Server 2012",
    L"Windows 8",
    L"Windows Server 2012 R2",
    L"Windows 8.1",
    L"Windows 10",
    L"Windows 11",
    L"Windows NT",
};

bool ReadVersionFacts(TOSVersionFacts& F) {
  OSVERSIONINFOEXW vi{};
  vi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Tries the extended structure first, then retries with the plain structure size; after that
  // fallback ProductType is 0, so 6.x systems take the non-workstation codes.
  bool ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&vi)) != FALSE;
  if (!ok) {
    vi = OSVERSIONINFOEXW{};
    vi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&vi)) != FALSE;
  }
#pragma GCC diagnostic pop
  if (!ok) return false;
  F.PlatformId = vi.dwPlatformId;
  F.Major = vi.dwMajorVersion;
  F.Minor = vi.dwMinorVersion;
  F.Build = vi.dwBuildNumber;
  F.ProductType = vi.wProductType;
  F.CSDVersion = vi.szCSDVersion;
  // This distinguishes code 13 from code 12 when the version is 5.2.
  F.ServerR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return true;
}

}  // namespace

// For example, PlatformId 2, Major 6, Minor 1 and ProductType 1 give 17 ("Windows Seven"), and
// Major 10 with Build 22000 or higher gives 23 ("Windows 11").
std::uint8_t WindowsVersionCodeFromFacts(const TOSVersionFacts& F) {
  const bool workstation = F.ProductType == 1;
  switch (F.PlatformId) {
    case 0: return 1;
    case 1: {
      // The second character of the service-pack text tells the OEM service releases apart.
      std::wstring sp = Trim(F.CSDVersion.size() >= 2 ? F.CSDVersion.substr(1, 1) : std::wstring());
      if (F.Minor == 0) return sp == L"B" ? 3 : 2;
      if (F.Minor == 10) return sp == L"A" ? 5 : 4;
      // Minor 90 yields 6 only for the single build value tested here; any other build gives 0.
      if (F.Minor == 90) return ((F.Build >> 16) == 0x045A && (F.Build & 0xFFFF) == 3000) ? 6 : 0;
      return 7;
    }
    case 2:
      switch (F.Major) {
        case 3: return 8;
        case 4: return 9;
        case 5:
          if (F.Minor == 0) return 10;
          if (F.Minor == 1) return 11;
          if (F.Minor == 2) return F.ServerR2 ? 13 : 12;
          // Any other 5.x minor falls back to the generic NT code.
          return 24;
        case 6:
          if (F.Minor == 0) return workstation ? 14 : 15;
          if (F.Minor == 1) return workstation ? 17 : 16;
          if (F.Minor == 2) return workstation ? 19 : 18;
          if (F.Minor == 3) return workstation ? 21 : 20;
          if (F.Minor == 4) return 22;
          return 24;
        case 10: return F.Build >= 22000 ? 23 : 22;
        case 11: return F.Minor == 0 ? 23 : 0;
        default: return 0;
      }
    default: return 0;
  }
}

std::wstring WindowsVersionNameOfCode(std::uint8_t Code) {
  // A code beyond the table gives "?", the same as code 0.
  if (Code >= sizeof(VersionNames) / sizeof(VersionNames[0])) return L"?";
  return VersionNames[Code];
}

std::uint8_t GetWindowsVersionCode() {
  TOSVersionFacts f;
  if (!ReadVersionFacts(f)) return 0;
  WindowsVersionCode = WindowsVersionCodeFromFacts(f);
  return WindowsVersionCode;
}

std::wstring GetWindowsVersionName() {
  WindowsVersionName = WindowsVersionNameOfCode(GetWindowsVersionCode());
  return WindowsVersionName;
}

bool IsRunningUnderWow64() {
  BOOL wow = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow)) return false;
  return wow != FALSE;
}

void* DisableWow64Redirection() {
  // Returns nullptr outside WOW64, when either entry point is missing, or when the call fails;
  // RevertWow64Redirection does nothing in the first two of those cases.
  if (!IsWow64) return nullptr;
  ResolveWow64Functions();
  if (!Wow64Disable || !Wow64Revert) return nullptr;
  PVOID old = nullptr;
  if (!Wow64Disable(&old)) return nullptr;
  return old;
}

void RevertWow64Redirection(void* Cookie) {
  if (!IsWow64) return;
  ResolveWow64Functions();
  if (!Wow64Disable || !Wow64Revert) return;
  // Unlike the disable call, a failed revert throws an Exception.
  if (!Wow64Revert(Cookie)) throw Exception(L"Can not revert 64 Bit Redirection, recommend restarting application");
}

std::wstring GetCurrentUserSidString() {
  wchar_t user[257];
  DWORD userLen = 257;
  if (!GetUserNameW(user, &userLen)) return std::wstring();
  DWORD sidSize = 0, domSize = 0;
  SID_NAME_USE use;
  // This first call passes no buffers and only reports the sizes it needs; if sidSize stays 0, the
  // account could not be resolved.
  LookupAccountNameW(nullptr, user, nullptr, &sidSize, nullptr, &domSize, &use);
  if (sidSize == 0) return std::wstring();
  std::vector<BYTE> sid(sidSize);
  std::wstring dom(domSize + 1, L'\0');
  if (!LookupAccountNameW(nullptr, user, sid.data(), &sidSize, dom.data(), &domSize, &use)) return std::wstring();
  LPWSTR text = nullptr;
  // The string that ConvertSidToStringSidW allocates is copied and then released with LocalFree.
  if (!ConvertSidToStringSidW(sid.data(), &text) || !text) return std::wstring();
  std::wstring r = text;
  LocalFree(text);
  return r;
}

bool ReadShowEncryptCompressedColor() {
  TRegKey key;
  // Reads the 64-bit registry view even from a 32-bit process; a missing key counts as true.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0,
                    KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return true;
  DWORD type = 0, value = 0, size = sizeof(value);
  LONG rc = RegQueryValueExW(key.get(), L"ShowEncryptCompressedColor", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                             &size);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return true;
  return value != 0;
}

// ES_CONTINUOUS keeps these requirements in force until AllowSystemSleep resets them with
// ES_CONTINUOUS alone.
void PreventSystemSleep() { SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED); }

void AllowSystemSleep() { SetThreadExecutionState(ES_CONTINUOUS); }

void FlashWindowCaption(HWND Window, unsigned Count) {
  FLASHWINFO fi{};
  fi.cbSize = sizeof(fi);
  fi.hwnd = Window;
  fi.dwFlags = FLASHW_CAPTION;
  fi.uCount = Count;
  // The caption flashes Count times, 100 ms apart.
  fi.dwTimeout = 100;
  FlashWindowEx(&fi);
}

// A window with no parent gives nullptr rather than itself; otherwise the last ancestor reached
// through GetParent is returned.
HWND GetTopLevelParent(HWND Window) {
  HWND p = GetParent(Window);
  if (!p) return nullptr;
  HWND top = p;
  while ((p = GetParent(top)) != nullptr) top = p;
  return top;
}

std::wstring GetProcessImagePath(DWORD ProcessID) {
  TKernelHandle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, ProcessID));
  if (!h) return std::wstring();
  wchar_t buf[MAX_PATH];
  // A null module handle asks for the main executable; the path is limited to MAX_PATH characters.
  DWORD n = GetModuleFileNameExW(h.get(), nullptr, buf, MAX_PATH);
  // The error is saved before the handle is closed, because closing it could overwrite the last
  // error; a failed open gives an empty string, but a failed query raises.
  DWORD err = GetLastError();
  h.reset();
  if (n == 0) RaiseLastOSError(err);
  return std::wstring(buf, n);
}

std::wstring GetProcessOwnerName(DWORD ProcessID) {
  TKernelHandle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessID));
  if (!h) return std::wstring();
  std::wstring r;
  TKernelHandle tok;
  if (OpenProcessToken(h.get(), TOKEN_QUERY, &tok)) {
    DWORD need = 0;
    // A size probe; a result of 0 means the token information is unavailable and the name stays
    // empty.
    GetTokenInformation(tok.get(), TokenUser, nullptr, 0, &need);
    if (need) {
      std::vector<BYTE> buf(need);
      if (GetTokenInformation(tok.get(), TokenUser, buf.data(), need, &need)) {
        auto* tu = reinterpret_cast<TOKEN_USER*>(buf.data());
        wchar_t name[256], dom[256];
        DWORD nl = 256, dl = 256;
        SID_NAME_USE use;
        // Gives "domain\name"; any failed step along the way leaves the result empty.
        if (LookupAccountSidW(nullptr, tu->User.Sid, name, &nl, dom, &dl, &use)) r = std::wstring(dom) + L"\\" + name;
      }
    }
  }
  return r;
}

namespace {
struct TFindMain {
  DWORD Pid;
  HWND Found;
};
// Returning FALSE stops EnumWindows at the first visible, unowned top-level window that belongs to
// the process.
BOOL CALLBACK FindMainProc(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<TFindMain*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == f->Pid && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == nullptr) {
    f->Found = w;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND FindProcessMainWindow(DWORD ProcessID) {
  TFindMain f{ProcessID, nullptr};
  EnumWindows(FindMainProc, reinterpret_cast<LPARAM>(&f));
  return f.Found;
}

bool ShowAndActivateWindow(HWND Window) {
  ShowWindow(Window, IsIconic(Window) ? SW_RESTORE : SW_SHOW);
  return SetForegroundWindow(Window) != FALSE;
}

bool BringProcessToFront(DWORD ProcessID) {
  HWND w = FindProcessMainWindow(ProcessID);
  if (!w) return false;
  if (ShowAndActivateWindow(w)) return true;
  // If the first activation is refused, the process is granted the right to take the foreground
  // and activation is tried once more.
  AllowSetForegroundWindow(ProcessID);
  return ShowAndActivateWindow(w);
}

bool TerminateProcessByID(DWORD ProcessID) {
  TKernelHandle h(OpenProcess(PROCESS_TERMINATE, FALSE, ProcessID));
  if (!h) return false;
  BOOL ok = TerminateProcess(h.get(), 0);
  DWORD err = GetLastError();
  h.reset();
  // Returns false only if the process cannot be opened; a failed termination raises the saved OS
  // error.
  if (!ok) RaiseLastOSError(err);
  return true;
}

// The answer is cached per drive root. On a miss, the volume flags are recorded first and then the
// BitBucket NukeOnDelete value is read from the registry; any exception, or finding neither piece
// of information, gives true.
bool IsVolumeNukeOnDelete(const std::wstring& Path) {
  try {
    std::wstring root = IncludeTrailingPathDelimiter(ExtractFileDrive(Path));
    std::lock_guard<std::mutex> g(VolumeCacheLock);
    if (!VolumeInfoCache) VolumeInfoCache = new std::map<std::wstring, TVolumeInfo>();
    auto it = VolumeInfoCache->find(root);
    if (it != VolumeInfoCache->end()) return it->second.NukeOnDelete;

    DWORD flags = 0;
    if (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
      TVolumeInfo vi;
      vi.VolumeRoot = root;
      vi.FSFlags = flags;
      (*VolumeInfoCache)[root] = vi;
    }
    wchar_t volName[MAX_PATH] = {0};
    if (GetVolumeNameForVolumeMountPointW(root.c_str(), volName, MAX_PATH)) {
      std::wstring vn = volName;
      // Only GUID volume names are used; substr(10) drops the leading "\\?\Volume", so the
      // registry key starts at the brace.
      if (vn.find(L"\\\\?\\Volume{") != std::wstring::npos && vn.size() > 10) {
        std::wstring key =
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\" + vn.substr(10);
        TRegKey k;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
          DWORD type = 0, value = 0, size = sizeof(value);
          if (RegQueryValueExW(k.get(), L"NukeOnDelete", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD) {
            // operator[] creates the entry when GetVolumeInformationW failed, so the registry
            // value is cached on its own.
            TVolumeInfo& vi = (*VolumeInfoCache)[root];
            vi.VolumeRoot = root;
            vi.NukeOnDelete = value == 1;
          }
        }
      }
    }
    it = VolumeInfoCache->find(root);
    // When both lookups fail there is no entry, so nothing is cached and the next call tries
    // again.
    if (it == VolumeInfoCache->end()) return true;
    return it->second.NukeOnDelete;
  } catch (...) {
    return true;
  }
}

void InitWindowsOSFunctions() {
  // Repeat calls do nothing, including the one made by OSFunctionsInit.
  static bool done = false;
  if (done) return;
  done = true;
  GetWindowsVersionName();
  OSVERSIONINFOW vi{};
  vi.dwOSVersionInfoSize = sizeof(vi);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // PlatformId 2 marks the NT family.
  IsWindowsNT = GetVersionExW(&vi) && vi.dwPlatformId == 2;
#pragma GCC diagnostic pop
  ExplorerShowsCompressedColor = ReadShowEncryptCompressedColor();
  IsWow64 = IsRunningUnderWow64();
}

namespace {
// Runs during static initialization, after the globals defined earlier in this file have been
// initialized.
struct TOSFunctionsInit {
  TOSFunctionsInit() { InitWindowsOSFunctions(); }
} OSFunctionsInit;
}  // namespace
