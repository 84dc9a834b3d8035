/*
 * Writes the registry entries under HKEY_CLASSES_ROOT that make the test preview handler DLL known
 * to COM and the shell. For each kind 1 to 5 it writes the DLL path as InprocServer32, Apartment
 * threading, and an extension .qzpvN whose preview handler entry names that class. SetClassesValue
 * also serves tests that add further extensions.
 */
#pragma once
// Registers our test preview handler DLL (qz_test_prevhandler.dll beside the test) in the test's
// Wine prefix: its five classes, and an extension ".qzpv<kind>" for each.
#include <windows.h>

#include <string>

namespace qztest {

inline const wchar_t* const kPreviewHandlerKey = L"{8895B1C6-B41F-4C1C-A562-0D564250836F}";
inline const wchar_t* const kThumbnailProviderKey = L"{E357FCCD-A995-4576-B01F-234630154E96}";

// Only a single digit fits the format: Kind 1 to 9. For example, 5 gives ...-000000000005}.
inline std::wstring TestPreviewClsid(int Kind) {
  return L"{5A7E0000-0000-4000-8000-00000000000" + std::to_wstring(Kind) + L"}";
}

// A null Name sets the key's default value, and the size counts the terminating zero. The function
// returns false if either the key or the value cannot be written.
inline bool SetClassesValue(const std::wstring& Key, const std::wstring& Value, const wchar_t* Name = nullptr) {
  HKEY K;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &K, nullptr)) return false;
  const bool Ok = !RegSetValueExW(K, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                                  static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(K);
  return Ok;
}

inline bool RegisterTestPreviewHandlers() {
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  std::wstring Dll = Exe;
  // The DLL is looked for in the folder of the running test program.
  Dll = Dll.substr(0, Dll.rfind(L'\\') + 1) + L"qz_test_prevhandler.dll";
  bool Ok = true;
  for (int Kind = 1; Kind <= 5; ++Kind) {
    const std::wstring Server = L"CLSID\\" + TestPreviewClsid(Kind) + L"\\InprocServer32";
    // Because && short-circuits, no further writes happen after the first failure, and Ok stays
    // false.
    Ok =
        Ok && SetClassesValue(Server, Dll) && SetClassesValue(Server, L"Apartment", L"ThreadingModel") &&
        SetClassesValue(L".qzpv" + std::to_wstring(Kind) + L"\\ShellEx\\" + kPreviewHandlerKey, TestPreviewClsid(Kind));
  }
  return Ok;
}

}  // namespace qztest
