// Windows-only: reading and writing ini files.
#include <windows.h>

#include "platform/rtl/IniFiles.h"

namespace {

// The file's bytes; false when it does not exist. EFOpenError when it exists but cannot be read.
bool ReadFileBytes(const std::wstring& name, std::string& bytes) {
  const DWORD attrs = GetFileAttributesW(name.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return false;
  }
  TFileStream f(name, fmOpenRead | fmShareDenyWrite);
  const int64 size = f.GetSize();
  bytes.assign(static_cast<size_t>(size), '\0');
  if (size > 0) f.ReadBuffer(bytes.data(), size);
  return true;
}

}  // namespace

TMemIniFile::TMemIniFile(const std::wstring& AFileName) : TCustomIniFile(AFileName) { LoadFile(); }

TMemIniFile::TMemIniFile(const std::wstring& AFileName, const TEncoding* AEncoding) : TCustomIniFile(AFileName) {
  LoadFile();
  if (AEncoding) SetEncoding(AEncoding);
}

void TMemIniFile::LoadFile() {
  FSections.clear();
  FSectionIndex.clear();
  std::string bytes;
  if (!FFileName.empty() && ReadFileBytes(FFileName, bytes)) LoadFromBytes(bytes);
  FModified = false;
}

void TMemIniFile::Reload() { LoadFile(); }

void TMemIniFile::Rename(const std::wstring& AFileName, bool DoReload) {
  FFileName = AFileName;
  if (DoReload) LoadFile();
}

// The new content goes into a temporary file beside the old one, which it replaces in one move
// only once it is complete: a write that fails half-way (a full disk, a crash) leaves the old file
// whole instead of truncated, and a file shared by several writers never loses their sections.
void TMemIniFile::UpdateFile() {
  if (FFileName.empty()) return;
  const std::string bytes = SaveToBytes();
  std::wstring folder = FFileName;
  const std::size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
  wchar_t temp[MAX_PATH + 16];
  if (folder.size() >= MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"~qz", 0, temp))
    throw EFCreateError(L"Cannot create file \"" + FFileName + L"\". " + SysErrorMessage(GetLastError()));
  try {
    {
      TFileStream f(temp, fmCreate);
      f.WriteBuffer(bytes.data(), static_cast<int64>(bytes.size()));
      FlushFileBuffers(reinterpret_cast<HANDLE>(f.Handle()));
    }
    if (!MoveFileExW(temp, FFileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw EFCreateError(L"Cannot create file \"" + FFileName + L"\". " + SysErrorMessage(GetLastError()));
  } catch (...) {
    DeleteFileW(temp);
    throw;
  }
  FModified = false;
}

std::unique_ptr<TMemIniFile> TMemIniFile::CreateRetrying(const std::wstring& AFileName, unsigned TimeoutMS) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    try {
      return std::make_unique<TMemIniFile>(AFileName);
    } catch (const Exception&) {
      if (GetTickCount64() - start >= TimeoutMS) return nullptr;
      ::Sleep(100);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TIniFile: the file itself, read on every call and written on every change.

TMemIniFile& TIniFile::Current() {
  try {
    FCache = std::make_unique<TMemIniFile>(FFileName);
  } catch (const Exception&) {
    FCache = std::make_unique<TMemIniFile>();  // unreadable: reads as empty
  }
  return *FCache;
}

std::wstring TIniFile::ReadString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Default) {
  return Current().ReadString(Section, Ident, Default);
}

void TIniFile::ReadSection(const std::wstring& Section, TStrings& Strings) { Current().ReadSection(Section, Strings); }
void TIniFile::ReadSections(TStrings& Strings) { Current().ReadSections(Strings); }
void TIniFile::ReadSectionValues(const std::wstring& Section, TStrings& Strings) {
  Current().ReadSectionValues(Section, Strings);
}
bool TIniFile::ValueExists(const std::wstring& Section, const std::wstring& Ident) {
  return Current().ValueExists(Section, Ident);
}

namespace {

template <class F>
void ChangeFile(const std::wstring& name, F change) {
  try {
    TMemIniFile ini(name);
    change(ini);
    ini.UpdateFile();
  } catch (const Exception& e) {
    throw EIniFileException(L"Unable to write to " + name + L": " + e.Message());
  }
}

}  // namespace

void TIniFile::WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) {
  ChangeFile(FFileName, [&](TMemIniFile& ini) { ini.WriteString(Section, Ident, Value); });
}

void TIniFile::EraseSection(const std::wstring& Section) {
  ChangeFile(FFileName, [&](TMemIniFile& ini) { ini.EraseSection(Section); });
}

void TIniFile::DeleteKey(const std::wstring& Section, const std::wstring& Ident) {
  ChangeFile(FFileName, [&](TMemIniFile& ini) { ini.DeleteKey(Section, Ident); });
}
