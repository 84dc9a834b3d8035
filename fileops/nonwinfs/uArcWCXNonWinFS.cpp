/*
 * Presents an archive plug-in library as a browsable file system: it lists an archive's entries
 * into item records and extracts a selection on a worker. The plug-in's OpenArchive, ReadHeader,
 * ProcessFile and CloseArchive are resolved from the library on demand. Listing opens the archive
 * in mode 0 and skips each header in turn. Extraction opens it in mode 1, registers a progress
 * callback, then pre-sizes each selected target before the plug-in writes it. The callback carries
 * no context, so one file-scope run pointer and a busy flag admit only one extraction at a time.
 * Paths cross the plug-in boundary as ANSI text, in short form where one exists.
 */
#include "fileops/nonwinfs/uArcWCXNonWinFS.h"

#include <algorithm>
#include <atomic>

#include "fileops/nonwinfs/uTrdNonFS.h"
#include "fileops/sevenzip/uArchivePaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"

namespace {

// The run of the one plug-in extraction (the callback has no context of its own).
std::atomic<TNonFSRun*> WCXRun{nullptr};
// Set by GetFiles through compare-exchange, and cleared when the worker's reopen fails or in
// OperationThreadTerminate.
std::atomic<bool> WCXBusy{false};

// Converts in two passes: the first call only measures the byte count, the second fills a string
// of that size. Empty input returns at once.
std::string Ansi(const std::wstring& S) {
  if (S.empty()) return {};
  const int N = WideCharToMultiByte(CP_ACP, 0, S.data(), static_cast<int>(S.size()), nullptr, 0, nullptr, nullptr);
  std::string R(static_cast<std::size_t>(N), '\0');
  WideCharToMultiByte(CP_ACP, 0, S.data(), static_cast<int>(S.size()), R.data(), N, nullptr, nullptr);
  return R;
}

// Stops at the first NUL or after Max bytes, whichever comes first, so a fixed header buffer with
// no terminator is still read within bounds.
std::wstring FromAnsi(const char* S, std::size_t Max) {
  std::size_t L = 0;
  while (L < Max && S[L]) ++L;
  if (!L) return {};
  const int N = MultiByteToWideChar(CP_ACP, 0, S, static_cast<int>(L), nullptr, 0);
  std::wstring R(static_cast<std::size_t>(N), L'\0');
  MultiByteToWideChar(CP_ACP, 0, S, static_cast<int>(L), R.data(), N);
  return R;
}

// A result of 0 (failure) or at least the buffer size (too small) falls back to the long path.
// GetShortPathNameW only resolves paths that already exist.
std::wstring ShortForm(const std::wstring& Long) {
  wchar_t Buf[MAX_PATH * 2];
  const DWORD N = GetShortPathNameW(Long.c_str(), Buf, MAX_PATH * 2);
  return N && N < MAX_PATH * 2 ? std::wstring(Buf, N) : Long;
}

// A packed DOS date and time (local) as a UTC file time; false for 0 or an invalid value.
bool DosTimeToUTC(int Dos, FILETIME& Out) {
  // A zero or negative value means no time was recorded, so the caller uses its fallback. The high
  // 16 bits carry the date and the low 16 bits the time.
  if (Dos <= 0) return false;
  FILETIME Local;
  if (!DosDateTimeToFileTime(static_cast<WORD>(static_cast<unsigned>(Dos) >> 16),
                             static_cast<WORD>(static_cast<unsigned>(Dos) & 0xFFFF), &Local))
    return false;
  // The packed value is local time, so it is shifted to UTC here.
  return LocalFileTimeToFileTime(&Local, &Out) != FALSE;
}

// Flags C0 control characters and DEL. An entry name containing any of them is refused before a
// target path is built.
bool HasControlCharacters(const std::wstring& S) {
  for (wchar_t C : S)
    if (C < 32 || C == 127) return true;
  return false;
}

// Progress callback that the plug-in calls during ProcessFile. It returns 0 once the run is
// cancelled and 1 otherwise. A non-negative Size is a byte count: it restarts the tally when the
// name differs from the current file and adds to it when the name matches. A Size from -1 to -100
// is a percentage, so -40 on a 5000-byte file sets done to 2000. Sizes below -100 only refresh the
// display.
int __stdcall WCXProcessDataProc(char* FileName, int Size) {
  TNonFSRun* Run = WCXRun.load();
  // Outside an extraction no run is registered, so processing simply continues.
  if (!Run) return 1;
  if (Run->Cancelled()) return 0;
  if (Size >= 0) {
    const std::wstring Name = FileName ? FromAnsi(FileName, MAX_PATH) : std::wstring();
    if (!SameText(Name, Run->CurFilenameFrom))
      Run->CurFileVolDone = Size;
    else
      Run->CurFileVolDone += Size;
  } else if (Size >= -100) {
    Run->CurFileVolDone = Run->CurFileVolToHandle * -Size / 100;
  }
  Run->UpdateProgress();
  return 1;
}

}  // namespace

// Marks the object as an archive-plug-in file system whose refresh requires reopening the archive.
TArcWCXNonWinFS::TArcWCXNonWinFS() {
  FNonWinFSType = nwtARCWCX;
  FRefreshNeedsReopening = true;
}

// The handle is closed before the library is freed, because CloseArchive lives inside that
// library.
TArcWCXNonWinFS::~TArcWCXNonWinFS() {
  if (hArcData && CloseArchive) CloseArchive(hArcData);
  hArcData = nullptr;
  Unload();
}

// Every entry point is cleared before FreeLibrary, so no pointer into the unloaded module remains
// callable.
void TArcWCXNonWinFS::Unload() {
  OpenArchive = nullptr;
  ReadHeader = nullptr;
  CloseArchive = nullptr;
  ProcessFile = nullptr;
  SetProcessDataProc = nullptr;
  GetPackerCaps = nullptr;
  CanYouHandleThisFile = nullptr;
  if (WCXHandle) FreeLibrary(WCXHandle);
  WCXHandle = nullptr;
}

// Loads the library on the first lookup and reuses the handle afterwards. Returns null when the
// load fails or the export is absent.
void* TArcWCXNonWinFS::GetPluginProc(const char* ProcName) {
  if (!WCXHandle) WCXHandle = LoadLibraryW(FNonFSPIPath.c_str());
  return WCXHandle ? reinterpret_cast<void*>(GetProcAddress(WCXHandle, ProcName)) : nullptr;
}

// Returns at once when the five required entry points are already resolved. If any is missing, the
// library is unloaded and the type disabled; capabilities are zeroed only when GetPackerCaps
// itself is absent.
bool TArcWCXNonWinFS::LoadPlugin() {
  if (OpenArchive && ReadHeader && CloseArchive && ProcessFile && GetPackerCaps) return true;
  OpenArchive = reinterpret_cast<TOpenArchive>(GetPluginProc("OpenArchive"));
  ReadHeader = reinterpret_cast<TReadHeader>(GetPluginProc("ReadHeader"));
  CloseArchive = reinterpret_cast<TCloseArchive>(GetPluginProc("CloseArchive"));
  ProcessFile = reinterpret_cast<TProcessFile>(GetPluginProc("ProcessFile"));
  GetPackerCaps = reinterpret_cast<TGetPackerCaps>(GetPluginProc("GetPackerCaps"));
  if (!OpenArchive || !ReadHeader || !CloseArchive || !ProcessFile || !GetPackerCaps) {
    if (!GetPackerCaps) FNonFSCaps = 0;
    Unload();
    FNonWinFSType = nwtNone;
    return false;
  }
  FNonFSCaps = GetPackerCaps();
  return true;
}

// On a null handle, OpenResult selects the message, with 15 used when the plug-in leaves it at
// zero. Name outlives the OpenArchive call because it is a local of this method.
HANDLE TArcWCXNonWinFS::OpenForMode(int Mode) {
  std::string Name = Ansi(FShortNonFSPath);
  tOpenArchiveData OAD{};
  OAD.ArcName = Name.data();
  OAD.OpenMode = Mode;
  HANDLE H = OpenArchive(&OAD);
  if (!H) {
    FLastErrorMsg = GetPackerErrorText(OAD.OpenResult ? OAD.OpenResult : 15);
    throw Exception(FLastErrorMsg + L"\r\n" + FLongNonFSPath);
  }
  return H;
}

// Loads the plug-in, drops any previous handle and items, then walks the headers, skipping each
// one with ProcessFile operation 0. The loop ends on the first nonzero code. Only 10 is treated as
// a normal end; any other code closes the handle and throws.
void TArcWCXNonWinFS::OpenNonWinFS(const std::wstring& NonWinFSPath) {
  if (!LoadPlugin()) {
    FLastErrorMsg = GetLangConstant(L"QZErrNonFSPluginUnsupported") + L"\r\n" + FNonFSPIPath;
    throw Exception(FLastErrorMsg);
  }
  CloseNonWinFS();
  ClearItems();
  // The plug-in's file name with its dots removed, so "zip.wcx" becomes "zipwcx".
  FPluginName = ReplaceStr(ExtractFileName(FNonFSPIPath), L".", L"");
  FLongNonFSPath = NonWinFSPath;
  FShortNonFSPath = ShortForm(NonWinFSPath);
  CurrentFileDealingWith = NonWinFSPath;
  const std::wstring BaseName = ChangeFileExt(ExtractFileName(NonWinFSPath), L"");
  FILETIME ArcTime{};
  WIN32_FILE_ATTRIBUTE_DATA Fad;
  // The archive's own write time becomes the fallback for entries without a valid DOS time. It
  // stays zero if the attribute query fails.
  if (GetFileAttributesExW(NonWinFSPath.c_str(), GetFileExInfoStandard, &Fad)) ArcTime = Fad.ftLastWriteTime;
  hArcData = OpenForMode(0);
  DeferIndex();
  int Code;
  for (;;) {
    tHeaderData H{};
    Code = ReadHeader(hArcData, &H);
    if (Code != 0) break;
    std::wstring Path = RemoveEndPathDelim(FromAnsi(H.FileName, sizeof(H.FileName)));
    while (!Path.empty() && (Path[0] == L'\\' || Path[0] == L'/')) Path.erase(0, 1);
    if (Path.empty()) Path = BaseName;
    const bool Folder = (H.FileAttr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    TArcDetails D;
    // Folders keep the default sizes.
    if (!Folder) {
      D.PackSize = H.PackSize;
      D.UnpSize = H.UnpSize;
    }
    D.FileCRC = H.FileCRC;
    D.UnpVer = H.UnpVer;
    D.HostOS = InternText(std::to_wstring(H.HostOS));
    D.Method = InternText(std::to_wstring(H.Method));
    if (!DosTimeToUTC(H.FileTime, D.FileTime)) D.FileTime = ArcTime;
    PArcQZItem R = AddEntryRecord(std::move(Path), D, Folder);
    R->FileData.dwFileAttributes = static_cast<DWORD>(H.FileAttr);
    Code = ProcessFile(hArcData, 0, nullptr, nullptr);
    if (Code != 0) break;
  }
  if (Code != 10) {
    FLastErrorMsg = GetPackerErrorText(Code);
    CloseArchive(hArcData);
    hArcData = nullptr;
    throw Exception(FLastErrorMsg + L"\r\n" + NonWinFSPath);
  }
  FLastErrorMsg.clear();
  TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
}

// Does nothing without a handle or a resolved CloseArchive. The handle is cleared before the
// result is checked, so a failed close is never repeated.
void TArcWCXNonWinFS::CloseNonWinFS() {
  if (!hArcData || !CloseArchive) return;
  const int Code = CloseArchive(hArcData);
  hArcData = nullptr;
  if (Code != 0) {
    FLastErrorMsg = GetPackerErrorText(Code);
    throw Exception(FLastErrorMsg);
  }
  FLastErrorMsg.clear();
}

// CanYouHandleThisFile is resolved on every call. If it is absent, the library is unloaded and the
// type disabled.
bool TArcWCXNonWinFS::CanYouHandleThis(const std::wstring& FilePath) {
  CanYouHandleThisFile = reinterpret_cast<TCanYouHandleThisFile>(GetPluginProc("CanYouHandleThisFile"));
  if (!CanYouHandleThisFile) {
    Unload();
    FNonWinFSType = nwtNone;
    return false;
  }
  std::string Name = Ansi(ShortForm(FilePath));
  return CanYouHandleThisFile(Name.data()) != FALSE;
}

bool TArcWCXNonWinFS::IsOperationThreadRunning() { return FRunning; }

// Extraction runs on a separate instance reopened on the same archive and plug-in. Returns false
// in three cases: with a message when no progress factory exists, with a beep while another
// extraction holds WCXBusy, or when the reopen fails. Otherwise returns the result of
// StartNonFSWorker.
bool TArcWCXNonWinFS::GetFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath,
                               const std::wstring& dstFullPath, const std::wstring& NonFSRootDir, const std::wstring&,
                               TAction* ActionToEnd, bool BackGround, bool NoConfirmCollision) {
  FLastErrorMsg.clear();
  if (!NonFSProgressFactory) {
    FLastErrorMsg = GetLangConstant(L"QZUnexpectedError");
    return false;
  }
  bool Free = false;
  // The flag becomes true only if it was false; otherwise another extraction is running.
  if (!WCXBusy.compare_exchange_strong(Free, true)) {
    MessageBeep(0);
    return false;
  }
  auto Worker = std::make_unique<TArcWCXNonWinFS>(FNonFSPIPath);
  Worker->Password = Password;
  try {
    Worker->OpenNonWinFS(FLongNonFSPath);
  } catch (const Exception& E) {
    WCXBusy = false;
    FLastErrorMsg = E.Message();
    return false;
  }
  std::function<void()> Action;
  if (ActionToEnd) Action = [ActionToEnd] { ActionToEnd->Execute(); };
  FRunning = true;
  return StartNonFSWorker(*this, std::move(Worker), opExtract, L"QZOpsTrdExtract", srcFullPaths, ContainerPath,
                          dstFullPath, NonFSRootDir, BackGround, NoConfirmCollision, std::move(Action));
}

// Clears both flags only after the base termination has run, so a new extraction can then start.
void TArcWCXNonWinFS::OperationThreadTerminate(TNonFSRun& Sender) {
  TArcBaseNonWinFS::OperationThreadTerminate(Sender);
  FRunning = false;
  WCXBusy = false;
}

// Runs on the worker. It closes the listing handle, builds the selection lists, reopens in mode 1
// and extracts each selected file in header order. Any nonzero code ends the loop; 21 is forced on
// cancellation and, not being 10, is reported as an error.
void TArcWCXNonWinFS::DoGetFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                                 const std::wstring& dstFullPath, const std::wstring& NonFSRootDir) {
  if (!LoadPlugin()) {
    Sender.LastOperOnError = true;
    throw Exception(GetLangConstant(L"QZErrNonFSPluginUnsupported"));
  }
  CloseNonWinFS();  // the listing's handle; extraction opens its own
  PrepareExtractLists(Sender, true, SrcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);
  const std::wstring Dst = ExcludeTrailingPathDelimiter(dstFullPath);
  hArcData = OpenForMode(1);
  SetProcessDataProc = reinterpret_cast<TSetProcessDataProc>(GetPluginProc("SetProcessDataProc"));
  // Without a progress hook the handle is closed before the library is unloaded, since
  // CloseArchive lives in it.
  if (!SetProcessDataProc) {
    CloseNonWinFS();
    Unload();
    FNonWinFSType = nwtNone;
    lFileList.clear();
    lFolderList.clear();
    return;
  }
  // Published before registration, so the callback finds the run from its first report. It is
  // reset after the loop.
  WCXRun = &Sender;
  SetProcessDataProc(hArcData, WCXProcessDataProc);
  int Code = 0;
  while (Code == 0) {
    tHeaderData H{};
    Code = ReadHeader(hArcData, &H);
    if (Code != 0) break;
    const std::wstring Name = RemoveEndPathDelim(FromAnsi(H.FileName, sizeof(H.FileName)));
    const bool Folder = (H.FileAttr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // binary_search requires lFileList to be sorted by std::wstring order. Names are compared
    // exactly, with case significant.
    if (Folder || !std::binary_search(lFileList.begin(), lFileList.end(), Name)) {
      Code = ProcessFile(hArcData, 0, nullptr, nullptr);
      continue;
    }
    std::wstring Target = HasControlCharacters(Name) ? std::wstring() : GetExtractDestPath(Name, Dst);
    if (Target.empty()) {
      // A name that leads outside the destination (or names a device, a stream ...).
      Sender.Refused.push_back(Name);
      Code = ProcessFile(hArcData, 0, nullptr, nullptr);
      continue;
    }
    CurrentFileDealingWith = Target;
    if (!MayWriteExisting(Sender, Target)) {
      // A declined overwrite skips the entry, unless the same answer cancelled the run.
      Code = Sender.Cancelled() ? 21 : ProcessFile(hArcData, 0, nullptr, nullptr);
    } else {
      Sender.CurFilenameTo = Target;
      Sender.CurFilenameFrom = Name;
      Sender.CurFileVolToHandle = H.UnpSize;
      Sender.CurFileVolDone = 0;
      bool Claimed = false;
      try {
        ForceDirectories(ExtractFilePath(Target));
        // The whole size is claimed first: a full disk shows before the plug-in writes.
        TFileStream F(Target, fmCreate);
        // A negative size is clamped to 0. The stream closes at the end of the try block, before
        // the plug-in opens the same file.
        F.SetSize(H.UnpSize > 0 ? H.UnpSize : 0);
        Claimed = true;
      } catch (const Exception& E) {
        Sender.dmAnyMessage = E.Message();
        // Cancel stops the whole run; any other answer skips this entry.
        if (Sender.DisplayMessage(msgError, Target, Dst).Result == dmmrCancel) {
          Sender.Cancel();
          Code = 21;
        } else {
          Code = ProcessFile(hArcData, 0, nullptr, nullptr);
        }
      }
      if (Claimed) {
        // The file now exists, so its short name can be resolved for the ANSI plug-in. Operation 2
        // extracts to that destination name.
        std::string To = Ansi(ShortForm(Target));
        Code = ProcessFile(hArcData, 2, nullptr, To.data());
        if (Code != 0) {
          // Nothing half-made stays: the pre-sized file goes (an existing file it replaced was
          // already given up by the user's answer).
          DeleteFileW(Target.c_str());
          Sender.Failed.push_back(Name + L": " + GetPackerErrorText(Code));
        } else {
          FILETIME T;
          // The time and attributes are applied only after a successful extraction. A zero
          // attribute value leaves the defaults in place.
          if (DosTimeToUTC(H.FileTime, T)) SetFolderTimes(Target, nullptr, nullptr, &T);
          if (H.FileAttr) SetFileAttributesW(Target.c_str(), static_cast<DWORD>(H.FileAttr));
        }
      }
    }
    // Counts declined, failed and extracted entries; refused and unselected entries continue
    // before reaching this line.
    ++Sender.NbFilesDone;
    Sender.VolTotalDone += H.UnpSize;
    if (Sender.Cancelled()) Code = 21;
  }
  WCXRun = nullptr;
  lFileList.clear();
  lFolderList.clear();
  try {
    // Close errors are swallowed so that the summary below still reports the run's outcome.
    CloseNonWinFS();
  } catch (const Exception&) {
  }
  // The message lists the plug-in error (when the code is not 10), then each failure, then a
  // heading and each refused name, one per line.
  if (Code != 10 || !Sender.Failed.empty() || !Sender.Refused.empty()) {
    Sender.LastOperOnError = true;
    FLastErrorMsg = Code != 10 ? GetPackerErrorText(Code) : std::wstring();
    for (const auto& F : Sender.Failed) FLastErrorMsg += (FLastErrorMsg.empty() ? L"" : L"\r\n") + F;
    if (!Sender.Refused.empty()) {
      FLastErrorMsg += (FLastErrorMsg.empty() ? L"" : L"\r\n") + GetLangConstant(L"QZArcErrRefusedEntries");
      for (const auto& R : Sender.Refused) FLastErrorMsg += L"\r\n" + R;
    }
    throw Exception(FLastErrorMsg);
  }
  FLastErrorMsg.clear();
}
