// The floor of "the model with the details of every row": one raw pass of the folder (the
// large-fetch flag, as the raw enumeration), then for every row the same queries the model makes
// for its details, as a bare program makes them:
// - the type name from the shell, asked once per upper-case extension (and once for all folders),
//   as the model keeps it per extension within a listing;
// - the three dates converted to local time and formatted with the user's short date and long
//   time (FileTimeToLocalFileTime, FileTimeToSystemTime, GetDateFormatW, GetTimeFormatW);
// - the size from the find data and the attributes as letters.
// The rows are kept (names and texts), as the model keeps them. No PIDL, no sort, no project code.
#include "floor_listing.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <cwctype>
#include <unordered_map>
#include <vector>

namespace {

struct TRow {
  std::wstring Name, TypeName, Modified, Accessed, Created, Attrs;
  long long Size = -1;
};

void DateText(const FILETIME& Utc, std::wstring& Text) {
  Text.clear();
  if (Utc.dwLowDateTime == 0 && Utc.dwHighDateTime == 0) return;
  FILETIME Local;
  SYSTEMTIME S;
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToSystemTime(&Local, &S)) return;
  wchar_t Date[80], Time[80];
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &S, nullptr, Date, 80) ||
      !GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &S, nullptr, Time, 80))
    return;
  Text = Date;
  Text += L' ';
  Text += Time;
}

std::wstring AttrsText(DWORD A) {
  static const struct {
    DWORD Bit;
    const wchar_t* Letter;
  } Letters[] = {{FILE_ATTRIBUTE_READONLY, L"R"},  {FILE_ATTRIBUTE_HIDDEN, L"H"},     {FILE_ATTRIBUTE_SYSTEM, L"S"},
                 {FILE_ATTRIBUTE_DIRECTORY, L"D"}, {FILE_ATTRIBUTE_ARCHIVE, L"A"},    {FILE_ATTRIBUTE_NORMAL, L"N"},
                 {FILE_ATTRIBUTE_TEMPORARY, L"T"}, {FILE_ATTRIBUTE_COMPRESSED, L"C"}, {FILE_ATTRIBUTE_OFFLINE, L"O"},
                 {FILE_ATTRIBUTE_ENCRYPTED, L"E"}};
  std::wstring R;
  for (const auto& L : Letters)
    if (A & L.Bit) R += L.Letter;
  return R;
}

}  // namespace

int ListWithDetailsFloor(const std::wstring& Folder) {
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileExW((Folder + L"\\*").c_str(), FindExInfoBasic, &FD, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (H == INVALID_HANDLE_VALUE) return -1;
  std::vector<TRow> Rows;
  std::unordered_map<std::wstring, std::wstring> TypeNames;  // upper-case extension, or "\" for folders
  do {
    if (wcscmp(FD.cFileName, L".") == 0 || wcscmp(FD.cFileName, L"..") == 0) continue;
    TRow R;
    R.Name = FD.cFileName;
    const bool Dir = (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::wstring Key = L"\\";
    if (!Dir) {
      const wchar_t* Dot = wcsrchr(FD.cFileName, L'.');
      Key = Dot ? Dot : L"";
      for (wchar_t& C : Key) C = static_cast<wchar_t>(towupper(C));
    }
    auto It = TypeNames.find(Key);
    if (It == TypeNames.end()) {
      SHFILEINFOW Info{};
      SHGetFileInfoW(Dir ? L"folder" : FD.cFileName, FD.dwFileAttributes, &Info, sizeof(Info),
                     SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
      It = TypeNames.emplace(std::move(Key), Info.szTypeName).first;
    }
    R.TypeName = It->second;
    DateText(FD.ftLastWriteTime, R.Modified);
    DateText(FD.ftLastAccessTime, R.Accessed);
    DateText(FD.ftCreationTime, R.Created);
    if (!Dir)
      R.Size = static_cast<long long>((static_cast<unsigned long long>(FD.nFileSizeHigh) << 32) | FD.nFileSizeLow);
    R.Attrs = AttrsText(FD.dwFileAttributes);
    Rows.push_back(std::move(R));
  } while (FindNextFileW(H, &FD));
  FindClose(H);
  return static_cast<int>(Rows.size());
}
