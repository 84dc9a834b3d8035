// The Windows parts of QZCommons: files and the old-files cleaner.
#include <windows.h>

#include "foundation/common/QZCommons.h"
#include "platform/rtl/Handles.h"

const TEncoding* DetectFileEncoding(const std::wstring& FileName) {
  // fmShareDenyNone lets other processes keep the file open for writing while it is read; the
  // stream is closed when f leaves scope, and the shared encodings outlive it.
  TFileStream f(FileName, fmOpenRead | fmShareDenyNone);
  return DetectStreamEncoding(f);
}

TDeleteOldFilesThread::TDeleteOldFilesThread(const std::wstring& ARootFolder, const std::wstring& AExtension,
                                             int AgeInDays, bool Recursive, bool CreateSuspended)
    : FRootFolder(IncludeTrailingPathDelimiter(ARootFolder)),
      FExtension(AnsiLowerCase(AExtension)),
      FAgeInDays(AgeInDays),
      FRecursive(Recursive) {
  // The extension is lowercased, then given a leading dot when it has none: "TMP" becomes ".tmp".
  if (FExtension.empty() || FExtension[0] != L'.') FExtension.insert(FExtension.begin(), L'.');
  FreeOnTerminate = true;
  SetPriority(tpLowest);
  // With CreateSuspended the caller must start the thread itself.
  if (!CreateSuspended) Start();
}

void TDeleteOldFilesThread::Execute() {
  // DirectoryExists gets the path without its trailing delimiter; when the root is missing the
  // thread ends at once.
  if (DirectoryExists(ExcludeTrailingPathDelimiter(FRootFolder))) DeleteOldFilesIn(FRootFolder);
}

void TDeleteOldFilesThread::DeleteOldFilesIn(const std::wstring& Folder) {
  if (Terminated()) return;
  FILETIME nowFt;
  GetSystemTimeAsFileTime(&nowFt);
  ULARGE_INTEGER now;
  now.LowPart = nowFt.dwLowDateTime;
  now.HighPart = nowFt.dwHighDateTime;
  // 864000000000 is the count of 100-nanosecond FILETIME ticks in a day (86400 s times 10^7); 7
  // days give 6048000000000.
  const unsigned long long age = static_cast<unsigned long long>(FAgeInDays) * 864000000000ULL;
  // Clamped to 0 when the age reaches back before the FILETIME epoch; then no write time is below
  // the limit and nothing is deleted.
  const unsigned long long limit = now.QuadPart > age ? now.QuadPart - age : 0;
  WIN32_FIND_DATAW fd;
  TFindHandle h(FindFirstFileW((Folder + L"*" + FExtension).c_str(), &fd));
  if (h) {
    do {
      if (Terminated()) break;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      ULARGE_INTEGER w;
      w.LowPart = fd.ftLastWriteTime.dwLowDateTime;
      w.HighPart = fd.ftLastWriteTime.dwHighDateTime;
      // A file in use or protected stays; the next one is taken.
      if (w.QuadPart < limit) DeleteFileW((Folder + fd.cFileName).c_str());
    } while (FindNextFileW(h.get(), &fd));
  }
  // Subfolders are found by a second listing of every entry, since the extension pattern of the
  // first would skip folders that lack that extension.
  if (!FRecursive || Terminated()) return;
  h.reset(FindFirstFileW((Folder + L"*").c_str(), &fd));
  if (!h) return;
  do {
    std::wstring n = fd.cFileName;
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || n == L"." || n == L"..") continue;
    // The trailing backslash keeps the form the concatenations above expect for Folder.
    DeleteOldFilesIn(Folder + n + L"\\");
  } while (!Terminated() && FindNextFileW(h.get(), &fd));
}
