// Windows-only: TRegistry over the registry API.
#include <windows.h>

#include <shlwapi.h>

#include <cstring>

#include "platform/rtl/Registry.h"

namespace {

// Turns the header's opaque key type back into an HKEY.
HKEY H(TRegistryKey k) { return static_cast<HKEY>(k); }
// The WOW64 view flags. Every derived access right keeps just these bits of Access, so each open,
// create and delete looks at the same registry view.
const DWORD kViewBits = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// The message is the action followed by the quoted value name.
[[noreturn]] void Fail(const std::wstring& what, const std::wstring& name) {
  throw ERegistryException(what + L" \"" + name + L"\"");
}

}  // namespace

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}
TRegistry::TRegistry(std::uint32_t AAccess) : Access(AAccess) {}
TRegistry::~TRegistry() { CloseKey(); }

// A null RootKey means HKEY_CURRENT_USER.
TRegistryKey TRegistry::Root() const { return RootKey ? RootKey : static_cast<TRegistryKey>(HKEY_CURRENT_USER); }

void TRegistry::CloseKey() {
  if (FCurrentKey) RegCloseKey(H(FCurrentKey));
  FCurrentKey = nullptr;
  FCurrentPath.clear();
}

// Resolves Key against the current key, or against the root when Key starts with "\" or no key is
// open. Example: with "Software\X" open, "Y" opens "Software\X\Y" and "\A" opens "A" under the
// root. CurrentPath is only rebuilt from the text, so after a root-relative open it holds no root
// name.
bool TRegistry::Open(const std::wstring& Key, bool CanCreate, std::uint32_t Rights) {
  const bool relative = Key.empty() || Key[0] != L'\\';
  std::wstring sub = relative ? Key : Key.substr(1);
  HKEY base = (relative && FCurrentKey) ? H(FCurrentKey) : H(Root());
  std::wstring path = (relative && FCurrentKey && !FCurrentPath.empty())
                          ? (sub.empty() ? FCurrentPath : FCurrentPath + L"\\" + sub)
                          : sub;
  HKEY k = nullptr;
  LONG r;
  if (CanCreate)
    r = RegCreateKeyExW(base, sub.c_str(), 0, nullptr, 0, Rights, nullptr, &k, nullptr);
  else
    r = RegOpenKeyExW(base, sub.c_str(), 0, Rights, &k);
  FLastError = r;
  if (r != ERROR_SUCCESS) return false;
  // The old key is closed only after the new one opened. A failed open keeps the current key and
  // path and leaves the error in FLastError.
  CloseKey();
  FCurrentKey = k;
  FCurrentPath = path;
  return true;
}

bool TRegistry::OpenKey(const std::wstring& Key, bool CanCreate) { return Open(Key, CanCreate, Access); }

// Reads only, but keeps the view bits so a 64-bit view stays 64-bit.
bool TRegistry::OpenKeyReadOnly(const std::wstring& Key) { return Open(Key, false, KEY_READ | (Access & kViewBits)); }

// Changes neither the current key nor FLastError. A key that exists but refuses these rights
// (ERROR_ACCESS_DENIED) still counts as existing.
bool TRegistry::KeyExists(const std::wstring& Key) {
  const bool relative = Key.empty() || Key[0] != L'\\';
  HKEY base = (relative && FCurrentKey) ? H(FCurrentKey) : H(Root());
  HKEY k = nullptr;
  LONG r = RegOpenKeyExW(base, (relative ? Key : Key.substr(1)).c_str(), 0,
                         STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | (Access & kViewBits), &k);
  if (r == ERROR_SUCCESS) RegCloseKey(k);
  return r == ERROR_SUCCESS || r == ERROR_ACCESS_DENIED;
}

// Creates the key, or opens it when present, and closes it again; the current key is not changed.
bool TRegistry::CreateKey(const std::wstring& Key) {
  const bool relative = Key.empty() || Key[0] != L'\\';
  HKEY base = (relative && FCurrentKey) ? H(FCurrentKey) : H(Root());
  HKEY k = nullptr;
  LONG r = RegCreateKeyExW(base, (relative ? Key : Key.substr(1)).c_str(), 0, nullptr, 0,
                           KEY_WRITE | (Access & kViewBits), nullptr, &k, nullptr);
  FLastError = r;
  if (r == ERROR_SUCCESS) RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

bool TRegistry::DeleteKey(const std::wstring& Key) {
  const bool relative = Key.empty() || Key[0] != L'\\';
  // An empty name would resolve to the base key itself, so it is refused without touching
  // FLastError.
  if (Key.empty()) return false;  // never the current key itself through an empty name
  HKEY base = (relative && FCurrentKey) ? H(FCurrentKey) : H(Root());
  const std::wstring sub = relative ? Key : Key.substr(1);
  LONG r;
  if (Access & kViewBits) {
    // SHDeleteKey has no view; open the parent in the right view and delete the tree below.
    HKEY k = nullptr;
    r = RegOpenKeyExW(base, sub.c_str(), 0, KEY_ALL_ACCESS | (Access & kViewBits), &k);
    if (r == ERROR_SUCCESS) {
      // With a null subkey name, RegDeleteTreeW removes the values and subkeys of k but not k. The
      // emptied key is then removed in the chosen view.
      r = RegDeleteTreeW(k, nullptr);
      RegCloseKey(k);
      if (r == ERROR_SUCCESS) r = RegDeleteKeyExW(base, sub.c_str(), Access & kViewBits, 0);
    }
  } else {
    // SHDeleteKeyW removes the key and its whole subtree.
    r = SHDeleteKeyW(base, sub.c_str());
  }
  FLastError = r;
  return r == ERROR_SUCCESS;
}

// The first call only asks for the size. Each read then sizes the buffer from the last answer;
// when the value grew in between (ERROR_MORE_DATA), it retries with the new size, at most four
// times. With no key open it answers false and leaves FLastError alone.
bool TRegistry::QueryRaw(const std::wstring& Name, std::uint32_t& Type, std::vector<std::uint8_t>& Data) {
  if (!FCurrentKey) return false;
  DWORD type = 0, size = 0;
  LONG r = RegQueryValueExW(H(FCurrentKey), Name.c_str(), nullptr, &type, nullptr, &size);
  for (int tries = 0; r == ERROR_SUCCESS && tries < 4; ++tries) {
    Data.assign(size, 0);
    DWORD got = size;
    // A zero-length value passes no buffer and still succeeds with empty Data.
    r = RegQueryValueExW(H(FCurrentKey), Name.c_str(), nullptr, &type, Data.empty() ? nullptr : Data.data(), &got);
    if (r == ERROR_MORE_DATA) {  // the value grew meanwhile
      size = got;
      r = ERROR_SUCCESS;
      continue;
    }
    if (r == ERROR_SUCCESS) {
      Data.resize(got);
      Type = type;
      FLastError = 0;
      return true;
    }
  }
  FLastError = r;
  return false;
}

bool TRegistry::ValueExists(const std::wstring& Name) {
  return FCurrentKey &&
         RegQueryValueExW(H(FCurrentKey), Name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::wstring& Name) {
  if (!FCurrentKey) return false;
  FLastError = RegDeleteValueW(H(FCurrentKey), Name.c_str());
  return FLastError == ERROR_SUCCESS;
}

// A missing value, no open key, or any type not listed here gives rdUnknown.
TRegDataType TRegistry::GetDataType(const std::wstring& Name) {
  DWORD type = 0;
  if (!FCurrentKey || RegQueryValueExW(H(FCurrentKey), Name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return rdUnknown;
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_QWORD: return rdInt64;
    case REG_MULTI_SZ: return rdMultiString;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// The stored size in bytes, including any terminating NUL of a string.
std::int64_t TRegistry::GetDataSize(const std::wstring& Name) {
  DWORD size = 0;
  if (!FCurrentKey || RegQueryValueExW(H(FCurrentKey), Name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return -1;
  return size;
}

namespace {

// Sizes the name buffer from the longest name RegQueryInfoKeyW reports; the +2 leaves room for the
// NUL. If that query fails, maxLen stays 0 and the buffer grows on demand. A null key lists
// nothing.
template <class F>
void Enumerate(HKEY k, bool keys, F add) {
  if (!k) return;
  DWORD maxLen = 0;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, keys ? &maxLen : nullptr, nullptr, nullptr,
                   keys ? nullptr : &maxLen, nullptr, nullptr, nullptr);
  std::wstring buf(maxLen + 2, L'\0');
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(buf.size());
    LONG r = keys ? RegEnumKeyExW(k, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr)
                  : RegEnumValueW(k, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    // The buffer was too small. It grows, and --i makes the next pass ask for the same index
    // again.
    if (r == ERROR_MORE_DATA) {
      buf.assign(buf.size() * 2 + 256, L'\0');
      --i;
      continue;
    }
    // Stops at ERROR_NO_MORE_ITEMS and also at any other error, keeping the names found so far.
    if (r != ERROR_SUCCESS) break;
    add(std::wstring(buf.data(), len));
  }
}

}  // namespace

void TRegistry::GetKeyNames(TStrings& Strings) {
  Strings.BeginUpdate();
  // The list is cleared even when no key is open; it then stays empty.
  Strings.Clear();
  Enumerate(H(FCurrentKey), true, [&](const std::wstring& s) { Strings.Add(s); });
  Strings.EndUpdate();
}

void TRegistry::GetValueNames(TStrings& Strings) {
  Strings.BeginUpdate();
  Strings.Clear();
  Enumerate(H(FCurrentKey), false, [&](const std::wstring& s) { Strings.Add(s); });
  Strings.EndUpdate();
}

bool TRegistry::HasSubKeys() {
  DWORD n = 0;
  return FCurrentKey &&
         RegQueryInfoKeyW(H(FCurrentKey), nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS &&
         n > 0;
}

// Accepts REG_SZ and REG_EXPAND_SZ. An odd trailing byte is dropped by the division.
bool TRegistry::TryReadString(const std::wstring& Name, std::wstring& Value) {
  std::uint32_t type;
  std::vector<std::uint8_t> d;
  if (!QueryRaw(Name, type, d) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // Stored strings need not end with a NUL, and may hold one before their end.
  std::wstring s(reinterpret_cast<const wchar_t*>(d.data()), d.size() / sizeof(wchar_t));
  // Example: stored "ab\0c" reads as "ab".
  size_t z = s.find(L'\0');
  if (z != std::wstring::npos) s.resize(z);
  Value = std::move(s);
  return true;
}

bool TRegistry::TryReadInteger(const std::wstring& Name, int& Value) {
  std::uint32_t type;
  std::vector<std::uint8_t> d;
  // Only a REG_DWORD of exactly four bytes is accepted.
  if (!QueryRaw(Name, type, d) || type != REG_DWORD || d.size() != 4) return false;
  std::int32_t v;
  std::memcpy(&v, d.data(), 4);
  Value = v;
  return true;
}

std::wstring TRegistry::ReadString(const std::wstring& Name) {
  std::wstring v;
  if (!TryReadString(Name, v)) {
    // A missing value, or no open key, reads as empty; an existing value of another type raises.
    if (!ValueExists(Name)) return std::wstring();  // a missing string reads as empty
    Fail(L"Invalid data type for", Name);
  }
  return v;
}

int TRegistry::ReadInteger(const std::wstring& Name) {
  int v;
  // Unlike ReadString, a missing value raises here.
  if (!TryReadInteger(Name, v)) Fail(L"Invalid data type for", Name);
  return v;
}

int64 TRegistry::ReadInt64(const std::wstring& Name) {
  std::uint32_t type;
  std::vector<std::uint8_t> d;
  if (!QueryRaw(Name, type, d) || type != REG_QWORD || d.size() != 8) Fail(L"Invalid data type for", Name);
  int64 v;
  std::memcpy(&v, d.data(), 8);
  return v;
}

bool TRegistry::ReadBool(const std::wstring& Name) { return ReadInteger(Name) != 0; }

// Returns the bytes of a value of any type.
std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::wstring& Name) {
  std::uint32_t type;
  std::vector<std::uint8_t> d;
  if (!QueryRaw(Name, type, d)) Fail(L"Invalid data type for", Name);
  return d;
}

std::vector<std::wstring> TRegistry::ReadMultiString(const std::wstring& Name) {
  std::uint32_t type;
  std::vector<std::uint8_t> d;
  if (!QueryRaw(Name, type, d) || type != REG_MULTI_SZ) Fail(L"Invalid data type for", Name);
  std::wstring all(reinterpret_cast<const wchar_t*>(d.data()), d.size() / sizeof(wchar_t));
  std::vector<std::wstring> r;
  size_t start = 0;
  while (start < all.size()) {
    size_t z = all.find(L'\0', start);
    if (z == std::wstring::npos) z = all.size();
    // Stops at the first empty piece. Example: "a\0b\0\0" gives {"a","b"}.
    if (z == start) break;  // the empty string that ends the list
    r.push_back(all.substr(start, z - start));
    start = z + 1;
  }
  return r;
}

void TRegistry::Put(const std::wstring& Name, std::uint32_t Type, const void* Data, size_t Size) {
  // Writing needs an open key; a failed write also raises, with FLastError set.
  if (!FCurrentKey) Fail(L"No key open to write", Name);
  LONG r =
      RegSetValueExW(H(FCurrentKey), Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), static_cast<DWORD>(Size));
  FLastError = r;
  if (r != ERROR_SUCCESS) Fail(L"Failed to set data for", Name);
}

void TRegistry::WriteString(const std::wstring& Name, const std::wstring& Value) {
  // The size counts the terminating NUL: "ab" is 6 bytes.
  Put(Name, REG_SZ, Value.c_str(), (Value.size() + 1) * sizeof(wchar_t));
}
void TRegistry::WriteExpandString(const std::wstring& Name, const std::wstring& Value) {
  Put(Name, REG_EXPAND_SZ, Value.c_str(), (Value.size() + 1) * sizeof(wchar_t));
}
void TRegistry::WriteInteger(const std::wstring& Name, int Value) {
  std::int32_t v = Value;
  Put(Name, REG_DWORD, &v, 4);
}
void TRegistry::WriteInt64(const std::wstring& Name, int64 Value) { Put(Name, REG_QWORD, &Value, 8); }
void TRegistry::WriteBool(const std::wstring& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
void TRegistry::WriteBinaryData(const std::wstring& Name, const void* Buffer, size_t Size) {
  Put(Name, REG_BINARY, Buffer, Size);
}
void TRegistry::WriteMultiString(const std::wstring& Name, const std::vector<std::wstring>& Values) {
  std::wstring all;
  for (const auto& v : Values)
    if (!v.empty()) all += v + L'\0';  // an empty item would end the list early
  all += L'\0';
  Put(Name, REG_MULTI_SZ, all.data(), all.size() * sizeof(wchar_t));
}
