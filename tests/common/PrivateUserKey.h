#pragma once
// The user's settings (HKEY_CURRENT_USER) belong to the whole Wine prefix, and the suite runs
// test programs side by side in one prefix: a test that turns a setting on for a moment turns it
// on for every program running then (a shell name losing its extension in another program's
// listing, a delete going past the Recycle Bin). A test that changes such a setting holds one of
// these: while it lives, HKEY_CURRENT_USER of this process alone is a fresh key of its own.
#include <windows.h>

#include <string>

namespace qztest {

class PrivateUserKey {
 public:
  PrivateUserKey()
      : FName(L"Software\\QuazelbrookTests\\User" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(GetTickCount64())) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, FName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &FKey, nullptr) ==
        ERROR_SUCCESS)
      FActive = RegOverridePredefKey(HKEY_CURRENT_USER, FKey) == ERROR_SUCCESS;
  }
  PrivateUserKey(const PrivateUserKey&) = delete;
  PrivateUserKey& operator=(const PrivateUserKey&) = delete;
  ~PrivateUserKey() {
    if (FActive) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (FKey) RegCloseKey(FKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, FName.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QuazelbrookTests");  // when no other test's key is left
  }
  // False when the key could not be put in place: the test must not go on to change a setting.
  bool Active() const { return FActive; }

 private:
  std::wstring FName;
  HKEY FKey = nullptr;
  bool FActive = false;
};

}  // namespace qztest
