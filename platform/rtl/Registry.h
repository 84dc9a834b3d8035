#pragma once
// Registry access. Keys and access rights are the Windows ones (HKEY_CURRENT_USER, KEY_READ,
// KEY_WOW64_64KEY ...), passed through opaque types so that this header needs no <windows.h>.
// Windows-only implementation (RegistryWin.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

using TRegistryKey = void*;  // an HKEY

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary, rdMultiString, rdInt64 };

class TRegistry {
 public:
  // Access: KEY_ALL_ACCESS by default; add KEY_WOW64_64KEY or KEY_WOW64_32KEY to pick a view.
  TRegistry();
  explicit TRegistry(std::uint32_t AAccess);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRegistryKey RootKey = nullptr;  // HKEY_CURRENT_USER when left null
  std::uint32_t Access;
  TRegistryKey CurrentKey() const { return FCurrentKey; }
  const std::wstring& CurrentPath() const { return FCurrentPath; }
  // Last Windows error of a failed call (0 after success).
  long LastError() const { return FLastError; }

  // Key is relative to the current key, or to RootKey when it starts with "\".
  bool OpenKey(const std::wstring& Key, bool CanCreate);
  bool OpenKeyReadOnly(const std::wstring& Key);  // KEY_READ in the same view
  void CloseKey();
  bool KeyExists(const std::wstring& Key);
  bool CreateKey(const std::wstring& Key);
  bool DeleteKey(const std::wstring& Key);  // with its subkeys
  bool ValueExists(const std::wstring& Name);
  bool DeleteValue(const std::wstring& Name);
  TRegDataType GetDataType(const std::wstring& Name);
  std::int64_t GetDataSize(const std::wstring& Name);  // -1 when absent
  void GetKeyNames(TStrings& Strings);
  void GetValueNames(TStrings& Strings);
  bool HasSubKeys();

  // Reads raise ERegistryException when the value is missing or of another type; the
  // Try forms answer false instead.
  std::wstring ReadString(const std::wstring& Name);  // REG_SZ or REG_EXPAND_SZ, unexpanded
  int ReadInteger(const std::wstring& Name);          // REG_DWORD
  int64 ReadInt64(const std::wstring& Name);          // REG_QWORD
  bool ReadBool(const std::wstring& Name);            // REG_DWORD != 0
  std::vector<std::uint8_t> ReadBinaryData(const std::wstring& Name);
  std::vector<std::wstring> ReadMultiString(const std::wstring& Name);
  bool TryReadString(const std::wstring& Name, std::wstring& Value);
  bool TryReadInteger(const std::wstring& Name, int& Value);

  void WriteString(const std::wstring& Name, const std::wstring& Value);
  void WriteExpandString(const std::wstring& Name, const std::wstring& Value);
  void WriteInteger(const std::wstring& Name, int Value);
  void WriteInt64(const std::wstring& Name, int64 Value);
  void WriteBool(const std::wstring& Name, bool Value);
  void WriteBinaryData(const std::wstring& Name, const void* Buffer, size_t Size);
  void WriteMultiString(const std::wstring& Name, const std::vector<std::wstring>& Values);

 private:
  TRegistryKey Root() const;
  bool Open(const std::wstring& Key, bool CanCreate, std::uint32_t Rights);
  bool QueryRaw(const std::wstring& Name, std::uint32_t& Type, std::vector<std::uint8_t>& Data);
  void Put(const std::wstring& Name, std::uint32_t Type, const void* Data, size_t Size);
  TRegistryKey FCurrentKey = nullptr;
  std::wstring FCurrentPath;
  long FLastError = 0;
};
