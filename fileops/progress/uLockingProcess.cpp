/*
 * Finds the processes that hold a file open and keeps each one as a TLockingProcessInfo inside
 * TLockingProcess. QueryLockers asks the Restart Manager first; when that fails or names nobody,
 * it reads the system's handle table. A hook set in LockerQueryHook replaces both queries. Each
 * query fills a vector of TLockerRecord, which QueryLockers turns into entries carrying the
 * application type in words; IsLocked is true exactly when entries remain. The image path and
 * owner of a holder are looked up on first read and then kept.
 */
#include "fileops/progress/uLockingProcess.h"

#include <objbase.h>
#include <restartmanager.h>
#include <winternl.h>

#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

// Empty by default. When set, QueryLockers calls it instead of both the Restart Manager query and
// the handle-table query.
std::function<std::vector<TLockerRecord>(const std::wstring&)> LockerQueryHook;

namespace {

// SystemExtendedHandleInformation: every handle of every process.
constexpr ULONG SystemExtendedHandleInformationClass = 64;
// Layout of one entry of the extended handle information. The returned buffer is read through this
// struct, so the field order and sizes decide where each value is found.
struct THandleEntryEx {
  PVOID Object;
  ULONG_PTR UniqueProcessId;
  ULONG_PTR HandleValue;
  ULONG GrantedAccess;
  USHORT CreatorBackTraceIndex;
  USHORT ObjectTypeIndex;
  ULONG HandleAttributes;
  ULONG Reserved;
};
struct THandleTableEx {
  ULONG_PTR NumberOfHandles;
  ULONG_PTR Reserved;
  // Declared with one element only: the real count is NumberOfHandles, and the entries beyond the
  // first are read further into the returned buffer.
  THandleEntryEx Handles[1];
};
using TNtQuerySystemInformation = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr NTSTATUS StatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

// Only disk files are compared. GetFileType sorts out pipes and other handle kinds before any file
// information is asked of them.
bool FileIdentity(HANDLE File, BY_HANDLE_FILE_INFORMATION& Info) {
  return GetFileType(File) == FILE_TYPE_DISK && GetFileInformationByHandle(File, &Info) != 0;
}

std::wstring FinalPath(HANDLE File) {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetFinalPathNameByHandleW(File, buf, static_cast<DWORD>(std::size(buf)), 0);
  // A result of 0 means failure, and a result that does not fit the buffer is the size the call
  // would need; both give an empty path.
  return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

std::wstring LockerAppTypeText(unsigned AppType) {
  switch (AppType) {
    case 1: return L"Main Window";
    case 2: return L"Other Window";
    case 3: return L"Service";
    case 4: return L"Windows Explorer";
    case 5: return L"Console";
    default: return L"Unknown";
  }
}

bool QueryLockersRestartManager(const std::wstring& Path, std::vector<TLockerRecord>& Out) {
  Out.clear();
  GUID g;
  // Each session needs a key, and a fresh GUID in text form gives a new one for every query.
  if (FAILED(CoCreateGuid(&g))) return false;
  wchar_t key[CCH_RM_SESSION_KEY + 40] = {};
  StringFromGUID2(g, key, static_cast<int>(std::size(key)));
  key[CCH_RM_SESSION_KEY] = 0;  // the key buffer holds at most this many characters
  DWORD session = 0;
  if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) return false;
  bool ok = false;
  LPCWSTR files[] = {Path.c_str()};
  if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    UINT needed = 0, count = 0;
    DWORD reasons = 0;
    // The first call passes no buffer. ERROR_SUCCESS then means nobody holds the file, and
    // ERROR_MORE_DATA reports the number of entries needed.
    DWORD r = RmGetList(session, &needed, &count, nullptr, &reasons);
    if (r == ERROR_SUCCESS) {
      ok = true;  // nobody
    } else if (r == ERROR_MORE_DATA) {
      // If the list grows between the two calls, the second call fails as well, ok stays false and
      // the query reports failure.
      std::vector<RM_PROCESS_INFO> infos(needed);
      count = needed;
      if (RmGetList(session, &needed, &count, infos.data(), &reasons) == ERROR_SUCCESS) {
        ok = true;
        for (UINT i = 0; i < count && i < infos.size(); ++i) {
          TLockerRecord rec;
          rec.ProcessId = infos[i].Process.dwProcessId;
          // The name is terminated at the last position of its array in case the system filled it
          // to the end.
          infos[i].strAppName[CCH_RM_MAX_APP_NAME] = 0;
          rec.AppName = infos[i].strAppName;
          rec.AppType = static_cast<unsigned>(infos[i].ApplicationType);
          rec.Restartable = infos[i].bRestartable != 0;
          Out.push_back(std::move(rec));
        }
      }
    }
  }
  // The session is ended on every path that started it, whether the list was read or not.
  RmEndSession(session);
  return ok;
}

bool QueryLockersHandleTable(const std::wstring& Path, std::vector<TLockerRecord>& Out) {
  Out.clear();
  // The file itself, opened without access so that no sharing mode stands in the way.
  BY_HANDLE_FILE_INFORMATION target{};
  // Holders are matched by volume serial and file index when these can be read, else by final
  // path. With neither there is nothing to compare against, and the query fails.
  bool byId = false;
  std::wstring targetPath;
  if (const TFileHandle self(CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      self) {
    byId = GetFileInformationByHandle(self.get(), &target) != 0;
    targetPath = FinalPath(self.get());
  }
  if (!byId && targetPath.empty()) return false;

  auto query = reinterpret_cast<TNtQuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return false;
  // The table starts in a 1 MiB buffer. On each length mismatch the buffer grows to at least
  // double, and to at least 64 KiB past the reported size, for up to 8 tries, because handles can
  // be opened between tries.
  std::vector<unsigned char> buf(1 << 20);
  NTSTATUS st;
  ULONG len = 0;
  for (int i = 0; i < 8; ++i) {
    st = query(SystemExtendedHandleInformationClass, buf.data(), static_cast<ULONG>(buf.size()), &len);
    if (st != StatusInfoLengthMismatch) break;
    buf.resize(std::max<size_t>(buf.size() * 2, len + 65536));
  }
  // Any status other than success, including a mismatch on the eighth try, gives up.
  if (st != 0) return false;
  const auto* table = reinterpret_cast<const THandleTableEx*>(buf.data());
  const DWORD own = GetCurrentProcessId();
  DWORD openPid = 0;
  TKernelHandle proc;
  // One process handle is kept open across entries and is reopened only when the process
  // identifier differs from the previous entry's.
  for (ULONG_PTR i = 0; i < table->NumberOfHandles; ++i) {
    const THandleEntryEx& e = table->Handles[i];
    const DWORD pid = static_cast<DWORD>(e.UniqueProcessId);
    // Identifier 0 and this process are left out.
    if (pid == own || pid == 0) continue;
    bool known = false;
    // A process already recorded is not examined again, so each holder appears once however many
    // handles it has on the file.
    for (const TLockerRecord& r : Out) known = known || r.ProcessId == pid;
    if (known) continue;
    if (pid != openPid) {
      proc.reset(OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
      openPid = pid;
    }
    // A process that cannot be opened for handle duplication is passed over.
    if (!proc) continue;
    TKernelHandle dup;
    // The handle is duplicated into this process so that its file information can be read; a
    // handle that cannot be duplicated is skipped.
    if (!DuplicateHandle(proc.get(), reinterpret_cast<HANDLE>(e.HandleValue), GetCurrentProcess(), &dup, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      continue;
    BY_HANDLE_FILE_INFORMATION info{};
    bool same = false;
    if (FileIdentity(dup.get(), info)) {
      same = byId ? info.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
                        info.nFileIndexHigh == target.nFileIndexHigh && info.nFileIndexLow == target.nFileIndexLow
                  : SameText(FinalPath(dup.get()), targetPath);
    }
    // The duplicate is closed before the record is built, so no extra handle on the file stays
    // open while the scan goes on.
    dup.reset();
    if (!same) continue;
    TLockerRecord rec;
    rec.ProcessId = pid;
    try {
      rec.AppName = ExtractFileName(GetProcessImagePath(pid));
    } catch (...) {
      // A process whose image cannot be read is named by its identifier alone.
    }
    // No Restart Manager type is known here. A process with a main window gets type 1, shown as
    // Main Window; any other gets 0, shown as Unknown.
    rec.AppType = FindProcessMainWindow(pid) ? 1 : 0;
    Out.push_back(std::move(rec));
  }
  // True even when nobody was found, since the table itself was read.
  return true;
}

// ---------------------------------------------------------------------------------------------

TLockingProcessInfo::TLockingProcessInfo(DWORD AProcId, const std::wstring& AProcName, const std::wstring& AAppType,
                                         const std::wstring& AFilePath, bool ARestartable)
    : FProcessId(AProcId),
      FProcessName(AProcName),
      FIsRestartable(ARestartable),
      FApplicationType(AAppType),
      FFilePath(AFilePath) {}

const std::wstring& TLockingProcessInfo::ProcessPath() {
  // Failure leaves the path empty, so a process that could not be opened is asked again on each
  // read.
  if (FExePath.empty()) {
    try {
      FExePath = GetProcessImagePath(FProcessId);
    } catch (...) {
      FExePath.clear();
    }
  }
  return FExePath;
}

const std::wstring& TLockingProcessInfo::ProcessUser() {
  if (FExeUser.empty()) FExeUser = GetProcessOwnerName(FProcessId);
  return FExeUser;
}

void TLockingProcessInfo::BringProcessToFront() { ::BringProcessToFront(FProcessId); }

// Any exception from the termination helper is turned into false.
bool TLockingProcessInfo::KillProcess() {
  try {
    return TerminateProcessByID(FProcessId);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------

TLockingProcess::TLockingProcess(const std::wstring& FilePath, TComponent* OwnerForm)
    : FFilePath(FilePath), FOwnerForm(OwnerForm) {
  // Both constructors query at once, so IsLocked and LockingProcesses are already filled when
  // construction returns.
  QueryLockers();
}

TLockingProcess::TLockingProcess(PItemIDList PIDL, TComponent* OwnerForm) : FOwnerForm(OwnerForm) {
  // When the parsing name comes back empty, QueryLockers reports the item as not locked.
  GetPIDLParsingName(PIDL, FFilePath);
  QueryLockers();
}

void TLockingProcess::QueryLockers() {
  // The state is reset first, so a repeated query after a holder was ended reports only what holds
  // the file now.
  FIsLocked = false;
  FLockingProcesses.clear();
  // No path, or a path that no longer exists, means not locked.
  if (FFilePath.empty() || GetFileAttributesW(FFilePath.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  std::vector<TLockerRecord> found;
  // A Restart Manager answer that names someone is kept. On failure or an empty list the
  // handle-table query runs; it clears the list first, so its result, even an empty one, is final.
  if (LockerQueryHook) {
    found = LockerQueryHook(FFilePath);
  } else if (!QueryLockersRestartManager(FFilePath, found) || found.empty()) {
    // Nobody named: the Restart Manager may not know (or not be able to tell); the handle table
    // is asked before the answer "nobody" is believed.
    QueryLockersHandleTable(FFilePath, found);
  }
  for (const TLockerRecord& r : found)
    FLockingProcesses.push_back(std::make_unique<TLockingProcessInfo>(
        r.ProcessId, r.AppName, LockerAppTypeText(r.AppType), FFilePath, r.Restartable));
  // FIsLocked follows the entries that were built, whichever query supplied them.
  FIsLocked = !FLockingProcesses.empty();
}
