// Files made from data dropped without shell items: a URL becomes a ".url" file, a data stream a
// file of its own. The names come from the drag source and are not trusted: only a plain file
// name inside the target folder is ever created, and nothing that exists is overwritten.
#include <shlwapi.h>

#include <algorithm>
#include <array>

#include "models/list/uBaseFrmLVModel.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr size_t MaxComponent = 255;
constexpr ULONG CopyBlock = 1048576;

bool IsReservedDeviceName(const std::wstring& Name) {
  // The device names are reserved with any extension ("CON.txt") and trailing blanks.
  std::wstring Base = TrimRight(Name.substr(0, Name.find(L'.')));
  Base = UpperCase(Base);
  static const std::array<const wchar_t*, 4> Plain = {L"CON", L"PRN", L"AUX", L"NUL"};
  for (const wchar_t* P : Plain)
    if (Base == P) return true;
  if (Base.size() == 4 && (Base.compare(0, 3, L"COM") == 0 || Base.compare(0, 3, L"LPT") == 0) && Base[3] >= L'1' &&
      Base[3] <= L'9')
    return true;
  return Base == L"CONIN$" || Base == L"CONOUT$";
}

void SplitExtension(const std::wstring& Name, std::wstring& Base, std::wstring& Ext) {
  size_t Dot = Name.rfind(L'.');
  if (Dot == std::wstring::npos || Dot == 0) {
    Base = Name;
    Ext.clear();
  } else {
    Base = Name.substr(0, Dot);
    Ext = Name.substr(Dot);
  }
}

// Name cut to MaxLen characters, its extension kept when that leaves room for a base.
std::wstring FitName(const std::wstring& Name, size_t MaxLen) {
  if (Name.size() <= MaxLen) return Name;
  std::wstring Base, Ext;
  SplitExtension(Name, Base, Ext);
  if (Ext.size() + 1 > MaxLen || Ext.size() > 32) return Name.substr(0, MaxLen);
  return Base.substr(0, MaxLen - Ext.size()) + Ext;
}

}  // namespace

std::wstring SafeDroppedFileName(const std::wstring& Name) {
  std::wstring R = Name;
  size_t Sep = R.find_last_of(L"\\/");
  if (Sep != std::wstring::npos) R = R.substr(Sep + 1);
  for (wchar_t& C : R)
    if (C < 32 || wcschr(L"<>:\"/\\|?*", C)) C = L'_';
  R = SanitizeFileName(R);
  // Windows drops trailing dots and blanks ("x." is "x"; ".." would be the parent).
  while (!R.empty() && (R.back() == L'.' || R.back() == L' ')) R.pop_back();
  if (R.empty() || IsReservedDeviceName(R)) return {};
  return FitName(R, MaxComponent);
}

HANDLE CreateFreeFile(const std::wstring& Folder, const std::wstring& Name, std::wstring& FileName) {
  const std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  std::wstring Base, Ext;
  SplitExtension(Name, Base, Ext);
  for (int N = 1; N < 10000; ++N) {
    std::wstring Candidate = N == 1 ? Name : Base + L" (" + std::to_wstring(N) + L")" + Ext;
    if (Dir.size() + Candidate.size() >= MAX_PATH) {
      if (Dir.size() + 1 + Ext.size() + 8 >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
      }
      Candidate = FitName(Candidate, MAX_PATH - 1 - Dir.size());
    }
    FileName = Dir + Candidate;
    HANDLE H = CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H != INVALID_HANDLE_VALUE) return H;
    DWORD E = GetLastError();
    if (E != ERROR_FILE_EXISTS && E != ERROR_ALREADY_EXISTS && E != ERROR_ACCESS_DENIED) return H;
    // Access denied: a folder (or a locked file) of that name; try the next name.
    if (E == ERROR_ACCESS_DENIED && GetFileAttributesW(FileName.c_str()) == INVALID_FILE_ATTRIBUTES) return H;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

std::unique_ptr<TStringList> TCommonFrmLVModel::DoDropDataNoPIDL(const TDroppedData& Target, PItemIDList TargetID) {
  std::wstring TargetPath;
  GetPIDLParsingName(TargetID, TargetPath);
  if (TargetPath.empty()) return nullptr;
  const int Streams = Target.StreamCount();
  const std::wstring URL = Streams == 0 ? Target.URL() : std::wstring();
  if (Streams == 0 && URL.empty()) return nullptr;

  auto Fail = [this](DWORD Error) {
    if (ShowError) ShowError(GetSystemErrorText(Error));
    return nullptr;
  };

  auto Result = std::make_unique<TStringList>();
  std::wstring FileName;
  TFileHandle H;
  if (Streams == 0) {
    std::wstring Name = Target.Title();
    if (Name.empty()) Name = URL.substr(0, 128);
    Name = SafeDroppedFileName(SanitizeFileName(Name) + L".url");
    if (Name.empty()) Name = L"_.url";
    H.reset(CreateFreeFile(TargetPath, Name, FileName));
    if (!H) return Fail(GetLastError());
    Result->Add(FileName);
    std::string Content = "[InternetShortcut]\r\nURL=" + StringToAnsi(URL) + "\r\n";
    DWORD Written = 0;
    bool Ok = WriteFile(H.get(), Content.data(), static_cast<DWORD>(Content.size()), &Written, nullptr) &&
              Written == Content.size();
    DWORD Error = Ok ? 0 : GetLastError();
    H.reset();
    if (!Ok) {
      DeleteFileW(FileName.c_str());
      return Fail(Error);
    }
    return Result;
  }

  // Only the first stream is saved. A name that cannot be used as it is (a device name, only
  // dots) gets a fresh temporary name in the target, as an unnamed stream does.
  std::wstring Name = Target.StreamName(0);
  std::wstring Safe = Name.empty() ? std::wstring() : SafeDroppedFileName(Name);
  if (!Safe.empty()) {
    H.reset(CreateFreeFile(TargetPath, Safe, FileName));
  } else {
    wchar_t Temp[MAX_PATH];
    if (!GetTempFileNameW(TargetPath.c_str(), L"QZ_", 0, Temp)) return Fail(GetLastError());
    FileName = Temp;
    H.reset(
        CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (!H) return Fail(GetLastError());
  Result->Add(FileName);

  DWORD Error = 0;
  if (TComPtr<IStream> Stream{Target.GetStream(0)}) {
    std::vector<char> Buffer(CopyBlock);
    for (;;) {
      ULONG Read = 0;
      HRESULT Hr = Stream->Read(Buffer.data(), CopyBlock, &Read);
      if (FAILED(Hr)) {
        Error = static_cast<DWORD>(Hr);
        break;
      }
      if (Read == 0) break;
      DWORD Written = 0;
      if (!WriteFile(H.get(), Buffer.data(), Read, &Written, nullptr) || Written != Read) {
        Error = GetLastError();
        break;
      }
      if (Hr == S_FALSE) break;
    }
  }
  H.reset();
  if (Error != 0) {
    // A partial copy is not the dropped data: remove it and say why.
    DeleteFileW(FileName.c_str());
    return Fail(Error);
  }
  return Result;
}
