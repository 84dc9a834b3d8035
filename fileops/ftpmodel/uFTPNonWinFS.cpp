/*
 * Drives an FTP site through the archive reader and writer interfaces. TFTPNonWinFS opens a
 * connection with a site's settings, lists a remote folder into the shared item lists and answers
 * the panel's column and folder queries. Downloads and changes to the site each run on a worker
 * made by NewWorker, which has its own connection to the same folder. That worker binds its reader
 * and writer callbacks to a TFTPRunContext for the run's length and drops its connection when the
 * run ends. On the main thread, a lost connection is reopened once if the user agrees. A server
 * certificate is accepted when it matches a fingerprint kept in the settings file or one trusted
 * until ForgetFTPCertificatesTrustedOnce runs, and only the main thread asks the user about any
 * other.
 */
#include "fileops/ftpmodel/uFTPNonWinFS.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "fileops/nonwinfs/uTrdNonFS.h"
#include "fileops/sevenzip/uArchivePaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/list/uNonWinFSModels.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinDateTime.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"

using namespace lib7z;

namespace {

// What the reader's and writer's callbacks are handed as their sender during a worker's run.
struct TFTPRunContext {
  // The location whose MayWriteDownload decides, file by file, whether a download may be written.
  TFTPNonWinFS* Location;
  // The worker's run: progress counters, questions to the user and calls onto the main thread all
  // go through it.
  TNonFSRun* Run;
  std::wstring Destination;     // downloads: the local folder, with a trailing "\"
  std::int64_t DoneBefore = 0;  // bytes of the items finished before the current one
  bool ItemFailed = false;      // the reader or writer reported an item it could not handle
};

// Only a non-null BSTR gives text, and any other variant type gives an empty string; the length
// comes from SysStringLen, so embedded null characters are kept.
std::wstring PropString(const TPropVariant& V) {
  const PROPVARIANT& p = V.Value();
  return p.vt == VT_BSTR && p.bstrVal ? std::wstring(p.bstrVal, SysStringLen(p.bstrVal)) : std::wstring();
}

// Confirmation callback: the question is put to the user through the run, and the run's answer is
// returned to the reader or writer as the result.
std::uint32_t RunConfirm(void* Sender, TBtnTypes Buttons, TDlgType Type, const std::wstring& Text,
                         const std::wstring&) {
  auto* c = static_cast<TFTPRunContext*>(Sender);
  // Every question but the reconnection (a confirmation) and an upload's clash (which offers
  // "No to all") follows an item that failed: the run is then not a success.
  if (Type == dtError || (Type == dtWarning && !(Buttons & Btn(btNoToAll)))) c->ItemFailed = true;
  // The detail text the reader passes is dropped, and the run gets an empty one.
  return c->Run->Ask(Buttons, Type, Text, std::wstring()).Result;
}

void RunLog(void* Sender, const std::wstring& Line, TStrings* Log) {
  // The panel's log belongs to the main thread.
  if (!Log) return;
  // The line is added through the run's main-thread call rather than from the worker thread
  // itself.
  static_cast<TFTPRunContext*>(Sender)->Run->RunOnMainThread([&] { Log->Add(Line); });
}

// Handles three kinds of report. Total starts a download's next file of Value bytes, a negative
// Value ends an upload's item, and any other Value is the current file's bytes so far. Example:
// files of 100 and 50 bytes; when the second starts, DoneBefore becomes 100, and a later Value of
// 20 shows 120 done.
HRESULT RunProgress(void* Sender, bool Total, std::int64_t Value) {
  auto* c = static_cast<TFTPRunContext*>(Sender);
  TNonFSRun& r = *c->Run;
  if (Total) {
    // A download's next file, of Value bytes.
    c->DoneBefore += r.CurFileVolDone;
    r.CurFileVolToHandle = Value;
    r.CurFileVolDone = 0;
    ++r.NbFilesDone;
  } else if (Value < 0) {
    // An upload's item is over.
    c->DoneBefore += r.CurFileVolDone;
    r.CurFileVolDone = 0;
    ++r.NbFilesDone;
  } else {
    r.CurFileVolDone = Value;
  }
  // Finished items plus the current one, so each file's bytes count once even though
  // CurFileVolDone restarts at 0 for every file.
  r.VolTotalDone = c->DoneBefore + r.CurFileVolDone;
  r.UpdateProgress();
  // E_ABORT makes the reader or writer stop once the user has cancelled the run.
  return r.Cancelled() ? E_ABORT : S_OK;
}

// Makes Folder (and the folders above it) below Destination; raises an Exception that says why
// it cannot be made.
void MakeDownloadFolder(const std::wstring& Destination, const std::wstring& Folder) {
  // An existing folder needs nothing; otherwise ForceDirectories makes the whole chain, and only
  // if that fails does the search for a reason follow.
  if (DirectoryExists(Folder) || ForceDirectories(Folder)) return;
  // Read at once, before the walk below, which may change the thread's last error. The walk trims
  // one level at a time, from Folder up to but not including Destination, and reports the first
  // existing file it finds.
  const DWORD err = GetLastError();
  // A file where a folder of the path should be (a server listing a file and a folder of one
  // name) is the usual reason.
  for (std::wstring p = ExcludeTrailingPathDelimiter(Folder); p.size() > Destination.size();
       p = ExcludeTrailingPathDelimiter(ExtractFilePath(p)))
    if (FileExists(p)) throw Exception(L"a file named \"" + ExtractFileName(p) + L"\" is where its folder would be");
  // When no file is in the way, the system's own message is used; a zero error code becomes "path
  // not found", so the text is never empty.
  throw Exception(SysErrorMessage(err ? err : ERROR_PATH_NOT_FOUND));
}

// Destination-stream callback. A name starting with '*' asks only for a folder and gets nullptr
// back; any other name gets a temporary-file target under Destination, or nullptr when
// MayWriteDownload refuses. Example: Destination "C:\dl\" and "*sub\x" make the folder
// "C:\dl\sub\x".
TStream* RunDestStream(void* Sender, const std::wstring& FileName, bool) {
  auto* c = static_cast<TFTPRunContext*>(Sender);
  const bool folderOnly = !FileName.empty() && FileName[0] == L'*';
  std::wstring target = c->Destination + (folderOnly ? FileName.substr(1) : FileName);
  // The joined path is checked before anything is made: past the system's limit its length
  // wraps, and the file would land outside the target (beside it, or at the drive's root).
  if (!JoinedPathFits(target)) throw Exception(SysErrorMessage(ERROR_FILENAME_EXCED_RANGE));
  if (folderOnly) {
    MakeDownloadFolder(c->Destination, target);
    return nullptr;
  }
  // The run shows the remote-relative name and its local target as the current file.
  c->Run->CurFilenameFrom = FileName;
  c->Run->CurFilenameTo = target;
  // The file's parent folders are made before its stream is opened, so a nested item can land even
  // when no separate folder entry came first.
  MakeDownloadFolder(c->Destination, ExtractFilePath(target));
  // A file cannot replace a folder that is already at the target path; the exception gives that
  // reason for this item.
  if (DirectoryExists(target)) throw Exception(L"a folder of that name is there");
  return c->Location->MayWriteDownload(*c->Run, target) ? new TFTPTempFileTarget(target) : nullptr;
}

// Source-stream callback for uploads. It opens the local file for reading while denying others
// write access and sets the run's current name and size; a file that cannot be opened gives E_FAIL
// with InStream left null.
HRESULT RunSourceStream(void* Sender, const std::wstring& FileName, TStream*& InStream) {
  auto* c = static_cast<TFTPRunContext*>(Sender);
  InStream = nullptr;
  try {
    auto s = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    c->Run->CurFilenameFrom = FileName;
    c->Run->CurFileVolToHandle = s->GetSize();
    c->Run->CurFileVolDone = 0;
    // The stream leaves the unique_ptr only after the run's fields are set, so a throw before this
    // point frees it.
    InStream = s.release();
    return S_OK;
  } catch (const Exception&) {
    return E_FAIL;
  }
}

// Password callback. It starts from the last known user name and answers "user\npassword"; if
// there is no login handler, or the user cancels, it gives E_ABORT.
HRESULT AskLogin(void* Sender, std::wstring& Answer) {
  auto* l = static_cast<TFTPNonWinFS*>(Sender);
  std::wstring user = l->LastSettings().UserName, password;
  if (!FTPLocationUI().Login || !FTPLocationUI().Login(l->SiteText(), user, password)) return E_ABORT;
  Answer = user + L"\n" + password;
  return S_OK;
}

// The parent of a remote folder ("/" for the root and its children).
std::wstring ParentDir(const std::wstring& Dir) {
  // Trailing slashes are dropped first, then everything from the last slash: "/a/b/" gives "/a",
  // "/a" gives "/" (slash at 0) and "a" gives "/" (no slash at all).
  std::wstring d = Dir;
  while (d.size() > 1 && d.back() == L'/') d.pop_back();
  const std::size_t k = d.rfind(L'/');
  return k == std::wstring::npos || k == 0 ? std::wstring(L"/") : d.substr(0, k);
}

}  // namespace

// Built once on first use with the application's dialogs. It is returned by reference so its
// handlers can be swapped, and every caller in this file checks that a handler is set before
// calling it.
TFTPLocationUI& FTPLocationUI() {
  static TFTPLocationUI UI = [] {
    TFTPLocationUI u;
    u.Login = AskFTPLogin;
    u.ShowError = [](const std::wstring& Text) { ShowTaskMessageBox(Text, MB_ICONHAND); };
    u.TrustCertificate = AskFTPCertificate;
    // Every result except No counts as agreement to reconnect.
    u.ConfirmReconnect = [] {
      return ShowTaskMessageRemembered(L"List_FTPConfirmReconnect", GetLangConstant(L"QZListConfirmReconnectFTP"),
                                       GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, tiQuestion) != tdrNo;
    };
    return u;
  }();
  return UI;
}

namespace {

// The settings-file section in which "host:port" keys map to fingerprints that are always trusted.
constexpr wchar_t CertificatesSection[] = L"FTPCertificates";

// The certificates trusted for this run only: "host:port" -> fingerprint.
std::mutex TrustedOnceLock;
// Local static, so the map exists before its first use; workers' connections check certificates
// too, so every access here is made under TrustedOnceLock.
std::map<std::wstring, std::wstring>& TrustedOnce() {
  static std::map<std::wstring, std::wstring> m;
  return m;
}

// An empty result means no kept fingerprint: there is no settings file, no entry, or a file that
// could not be read.
std::wstring KeptFingerprint(const std::wstring& Key) {
  if (CurrentSettingsFile.empty()) return {};
  try {
    TMemIniFile ini(CurrentSettingsFile);
    return ini.ReadString(CertificatesSection, Key, L"");
  } catch (const Exception&) {
    return {};
  }
}

}  // namespace

// Trust goes by exact fingerprint for each lower-cased "host:port", checked first against the
// settings file and then against the once-trusted map before anyone is asked; a certificate
// without a fingerprint is never trusted.
bool TrustFTPCertificate(const TSSLPeerCertificate& C, const std::wstring& Host, const std::wstring& Port) {
  if (C.Fingerprint.empty()) return false;
  const std::wstring site = LowerCase(Host) + L":" + Port;
  const std::wstring kept = KeptFingerprint(site);
  if (kept == C.Fingerprint) return true;
  std::wstring once;
  {
    std::lock_guard<std::mutex> g(TrustedOnceLock);
    auto it = TrustedOnce().find(site);
    if (it != TrustedOnce().end()) once = it->second;
  }
  if (once == C.Fingerprint) return true;
  // Only the main thread asks: a worker's connection meets the certificate its site was opened
  // with, and any other is refused there.
  if (!TThread::IsMainThread() || !FTPLocationUI().TrustCertificate) return false;
  // Changed means another fingerprint was trusted for this site before, so the dialog says the
  // certificate changed rather than that it is not trusted.
  const bool changed = !kept.empty() || !once.empty();
  const TFTPCertificateAnswer a = FTPLocationUI().TrustCertificate(site, C, changed);
  if (a == TFTPCertificateAnswer::Refuse) return false;
  {
    std::lock_guard<std::mutex> g(TrustedOnceLock);
    // Both Once and Always keep the fingerprint in the once-trusted map; a later, different one
    // for the same site replaces it there.
    TrustedOnce()[site] = C.Fingerprint;
  }
  // Always is also written to the settings file, when there is one, so KeptFingerprint finds it
  // from then on.
  if (a == TFTPCertificateAnswer::Always && !CurrentSettingsFile.empty())
    WriteIniStringRetrying(CurrentSettingsFile, CertificatesSection, site, C.Fingerprint);
  return true;
}

// Clears only the once-trusted map; fingerprints kept in the settings file stay.
void ForgetFTPCertificatesTrustedOnce() {
  std::lock_guard<std::mutex> g(TrustedOnceLock);
  TrustedOnce().clear();
}

TFTPNonWinFS::TFTPNonWinFS() {
  FDelimiter = L"/";
  FNonWinFSType = nwtFTP;
  FPluginName = L"QZ-FTP";
  FRefreshNeedsReopening = false;
}

// The connection, if still open, is closed and logged out.
TFTPNonWinFS::~TFTPNonWinFS() { CloseNonWinFS(); }

void TFTPNonWinFS::OpenNonWinFS(const std::wstring&) {
  // A site is opened with its settings (OpenNonWinFSFTP), never as a file.
  throw Exception(GetLangConstant(L"QZUnexpectedError"));
}

// Close's exceptions are swallowed so closing always completes; after Open with ForWriting,
// InArchive is a reference taken on OutArchive's object, and both are released here.
void TFTPNonWinFS::CloseNonWinFS() {
  if (InArchive) {
    try {
      InArchive->Close();  // logs out
    } catch (const std::exception&) {
    }
  }
  InArchive.reset();
  OutArchive.reset();
}

// Drops the connection's cached listings so they are not reused; does nothing when there is no
// connection.
void TFTPNonWinFS::ClearListingCache() {
  if (InArchive) InArchive->FTPClearCache();
}

// Opens for reading and lists the server's starting folder.
bool TFTPNonWinFS::OpenNonWinFSFTP(TFTPSettings& recFTP, TStrings* Log) { return Open(recFTP, Log, false, true); }

// Opens with a writer as well, and also lists the starting folder.
bool TFTPNonWinFS::OpenNonWinFSFTPOut(TFTPSettings& recFTP, TStrings* Log) { return Open(recFTP, Log, true, true); }

// Closes any earlier connection first. ForWriting makes a writer and reads through it too;
// ListStart lists the server's starting folder, and workers and reconnections pass false. Returns
// false with FLastErrorMsg holding the server's error (also logged and shown) or left empty when
// the user cancels the login.
bool TFTPNonWinFS::Open(TFTPSettings& recFTP, TStrings* Log, bool ForWriting, bool ListStart) {
  CloseNonWinFS();
  FLongNonFSPath = FShortNonFSPath = CurrentFileDealingWith = FTPConnectionName(recFTP);
  if (ForWriting) {
    OutArchive = CreateFTPOutArchive(SevenZipLibraryPath());
    InArchive = TakeReference<I7zInArchive>(OutArchive.get());
  } else {
    InArchive = CreateFTPInArchive(SevenZipLibraryPath());
  }
  FLastRecFTP = recFTP;  // the login prompt starts from the user name known so far
  InArchive->SetPasswordCallback(this, AskLogin);
  // Only a reader of the FTP type takes the certificate check, which is TrustFTPCertificate.
  if (TFTPInArchive* r = Reader()) r->SetCertificateCallback(TrustFTPCertificate);
  // A password already held, such as the one a worker copies from its parent location, is given
  // before connecting.
  if (!Password.empty()) InArchive->SetPassword(Password);
  SetCapsForType(atUnk);
  FLog = Log;
  bool ok = false;
  try {
    TStrings* log = Log;
    ok = InArchive->OpenFTP(recFTP, log);
  } catch (const EFTPError& e) {
    // Refused or unreachable: said, logged, and not tried again.
    FLastErrorMsg = e.Message();
    if (FLog) FLog->Add(FLastErrorMsg);
    if (FTPLocationUI().ShowError) FTPLocationUI().ShowError(FLastErrorMsg);
    CloseNonWinFS();
    return false;
  }
  if (!ok) {
    // The user gave up at the login prompt: nothing was sent in the user's name.
    FLastErrorMsg.clear();
    CloseNonWinFS();
    return false;
  }
  // recFTP goes to OpenFTP non-const, so the copy is taken again after it returns; reconnections
  // and new workers open with this one.
  FLastRecFTP = recFTP;
  FLongNonFSPath = FShortNonFSPath = CurrentFileDealingWith = FTPConnectionName(recFTP);
  FPluginName = L"QZ-FTP";
  if (!ListStart) return true;
  try {
    // Lists the server's starting folder; if that fails, the connection is closed, so Open never
    // leaves a site half-opened.
    SetPath(InArchive->FTPCurrentDir());
  } catch (const std::exception& e) {
    FLastErrorMsg = MessageOf(e);
    if (FLog) FLog->Add(FLastErrorMsg);
    if (FTPLocationUI().ShowError) FTPLocationUI().ShowError(FLastErrorMsg);
    CloseNonWinFS();
    return false;
  }
  return true;
}

template <class F>
bool TFTPNonWinFS::WithReconnect(F Step) {
  // Runs Step, and if the connection is lost, reopens with the last settings and runs Step once
  // more. A second loss, a worker thread, a missing handler or a refusal rethrows. Returns Step's
  // result.
  for (int attempt = 0;; ++attempt) {
    // No connection (closed, or a reopen that failed) counts as a lost one.
    if (!InArchive) throw EFTPConnectionLost(GetLangConstant(L"QZListConfirmReconnectFTP"));
    try {
      return Step();
    } catch (const EFTPConnectionLost&) {
      // Asked on the main thread only (a worker asks through its run), and once: a connection
      // that drops again at once is not chased in a loop.
      if (attempt > 0 || !TThread::IsMainThread() || !FTPLocationUI().ConfirmReconnect ||
          !FTPLocationUI().ConfirmReconnect())
        throw;
      TFTPSettings rec = FLastRecFTP;
      // The records shown stay as they are until a listing replaces them.
      if (!Open(rec, FLog, static_cast<bool>(OutArchive), false)) throw;
    }
  }
}

// On the first try, ".." uses the server's Back; a fresh connection has no earlier folder, so a
// retry lists the parent worked out beforehand instead. Example: in "/a/b", a retry lists "/a".
bool TFTPNonWinFS::ChangeDirOrReconnect(const std::wstring& ADir) {
  // ".." after a new login is the parent of the folder this connection was in.
  const std::wstring Parent = ParentDir(FCurrentDir);
  int calls = 0;
  return WithReconnect([&] {
    std::wstring now;
    const bool up = ADir == L"..", again = calls++ > 0;
    const bool ok = up && !again ? InArchive->Back(now) : InArchive->FTPListPath(up ? Parent : ADir, now);
    // The new folder is the one the call reported, or the server's current folder when the call
    // reports none.
    if (ok) FCurrentDir = now.empty() ? InArchive->FTPCurrentDir() : now;
    return ok;
  });
}

// Empty when no line was left out; otherwise a singular or plural note with the count.
std::wstring TFTPNonWinFS::LeftOutNote() const {
  if (FLeftOutLines <= 0) return {};
  return FLeftOutLines == 1
             ? L"1 line of the listing left out (no format reads it)"
             : IntToStr(static_cast<int64>(FLeftOutLines)) + L" lines of the listing left out (no format reads them)";
}

// Lists a remote folder into the items: it checks that the folder exists, changes into it and then
// builds one record per listed entry. Any failure throws EFTPError with its reason.
void TFTPNonWinFS::SetPath(const std::wstring& AValue) {
  if (!InArchive) throw EFTPError(GetLangConstant(L"QZListErrListing"));
  // ".." is kept as it stands and skips the existence check; ChangeDirOrReconnect works it out.
  const std::wstring Value = AValue == L".." ? AValue : AddRootDelimiter(AValue);
  if (Value != L".." && !WithReconnect([&] { return InArchive->FTPPathExists(Value); })) {
    FLastErrorMsg = InArchive->GetLastResult();
    if (FLastErrorMsg.empty()) FLastErrorMsg = GetLangConstant(L"QZListErrListing");
    throw EFTPError(FLastErrorMsg);
  }
  if (!ChangeDirOrReconnect(Value)) {
    FLastErrorMsg = GetLangConstant(L"QZListErrListing");
    // And why: a data connection refused, a listing cut, the server's reply.
    if (auto* a = dynamic_cast<TFTPInArchive*>(InArchive.get())) {
      const std::wstring why = a->FailureText();
      if (!why.empty()) FLastErrorMsg += L"\r\n" + why;
    }
    throw EFTPError(FLastErrorMsg);
  }
  // The old items are dropped only after the change succeeded, so a failed change leaves the
  // previous listing in place.
  ClearItems();
  // FByIndex has one slot per reader position, null for an entry that failed to read, so
  // downloads, renames and deletes can map records back to the reader's indices.
  FByIndex.clear();
  FLeftOutLines = Reader() ? Reader()->FTPLeftOutLines() : 0;
  // Stays 10 unless some entry fails to read; one such failure makes the whole listing throw after
  // the loop.
  int status = 10;
  const std::uint32_t n = InArchive->GetNumberOfItems();
  for (std::uint32_t i = 0; i < n; ++i) {
    try {
      std::wstring full = RemoveEndPathDelim(PropString(InArchive->GetItemProp(i, kpidPath)));
      const std::wstring name = PropString(InArchive->GetItemProp(i, kpidName));
      const std::wstring perm = PropString(InArchive->GetItemProp(i, 25));
      const TPropVariant attr = InArchive->GetItemProp(i, kpidAttrib);
      const TPropVariant size = InArchive->GetItemProp(i, kpidSize);
      const TPropVariant time = InArchive->GetItemProp(i, kpidMTime);
      PArcQZItem r = AddRecord(std::move(full));
      r->DisplayName = name;
      // cFileName is cut to MAX_PATH characters, while DisplayName keeps the full name.
      r->FileData.cFileName = name.substr(0, MAX_PATH);
      // An entry with no 32-bit attribute value counts as a plain file.
      r->FileData.dwFileAttributes = attr.Value().vt == VT_UI4 ? attr.Value().ulVal : FILE_ATTRIBUTE_NORMAL;
      r->IsFolder = (r->FileData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // A link is a ".lnk" name, in any case, or an entry whose permission text starts with 'l' or
      // 'L'.
      r->IsLink = UpperCase(ExtractFileExt(name)) == L".LNK" || (!perm.empty() && (perm[0] == L'l' || perm[0] == L'L'));
      TFSItemExt& x = r->Ext();
      x.LVAttrs = perm;
      // A size that is not a 64-bit value becomes 0; the packed and unpacked sizes are always the
      // same.
      x.UnpSize = x.PackSize = size.Value().vt == VT_UI8 ? static_cast<std::int64_t>(size.Value().uhVal.QuadPart) : 0;
      if (time.Value().vt == VT_FILETIME) {
        x.FileTime = time.Value().filetime;
      }
      r->FileData.ftLastWriteTime = x.FileTime;
      if (r->IsFolder) {
        r->LVSize = LVSizeFolder;
        r->DirSizeComputed = true;  // sizes of remote folders are not summed
      } else {
        r->LVSize = x.UnpSize;
        // Split into 32-bit halves, e.g. 5 GiB = 0x140000000 gives a low half of 0x40000000 and a
        // high half of 0x1.
        r->FileData.nFileSizeLow = static_cast<DWORD>(x.UnpSize);
        r->FileData.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(x.UnpSize) >> 32);
      }
      FByIndex.push_back(r);
    } catch (const std::exception&) {
      status = static_cast<int>(E_UNEXPECTED);
      FByIndex.push_back(nullptr);
    }
  }
  if (status != 10) {
    FLastErrorMsg = GetPackerErrorText(status);
    if (FLastErrorMsg.empty()) FLastErrorMsg = GetLangConstant(L"QZListErrListing");
    throw EFTPError(FLastErrorMsg);
  }
  FLastErrorMsg.clear();
  // FPath comes from FCurrentDir, the folder the server reported, with a trailing delimiter, not
  // from the requested Value.
  FPath = AddEndPathDelim(FCurrentDir);
  DisplayedArcQZNonWinFSList.clear();
  // Every record is shown, and the selection, focus and bold marks are cleared.
  for (PArcQZItem r : FullArcQZNonWinFSList) {
    r->Selected = r->Focused = r->Bolded = false;
    DisplayedArcQZNonWinFSList.push_back(r);
  }
  FItemCount = static_cast<int>(DisplayedArcQZNonWinFSList.size());
}

// Five columns: name, size, type, date and attributes; the list model's ColumnIsSize and
// ColumnIsDate depend on indices 1 and 3.
void TFTPNonWinFS::GetHeaders(THeaderCol& HeaderCol) {
  static const wchar_t* const Names[5] = {L"QZListColName", L"QZListColSize", L"QZListColType", L"QZListColDate",
                                          L"QZListColAttrs"};
  static const TNonFSAlignment Align[5] = {TNonFSAlignment::taLeftJustify, TNonFSAlignment::taRightJustify,
                                           TNonFSAlignment::taLeftJustify, TNonFSAlignment::taRightJustify,
                                           TNonFSAlignment::taLeftJustify};
  static const int Widths[5] = {120, 50, 120, 50, 120};
  HeaderCol.clear();
  for (int i = 0; i < 5; ++i) HeaderCol.push_back({GetLangConstant(Names[i]), Align[i], Widths[i]});
}

std::wstring TFTPNonWinFS::GetItemText(PArcQZItem Item, int ColumnIndex) {
  switch (ColumnIndex) {
    case 0: return Item->DisplayName;
    case 1:
      // Folders show an empty size.
      return Item->IsFolder ? std::wstring() : ConvertSizeToString(static_cast<double>(Item->UnpSize()), SizeDisp);
    case 2:
      // The type name is looked up once per item and then cached.
      if (!Item->GotTypeName) {
        GetFileTypeName(ExtractFileExt(Item->DisplayName), Item->FileData.dwFileAttributes, Item->Ext().TypeName);
        Item->GotTypeName = true;
      }
      return Item->TypeName();
    case 3: {
      std::wstring text = LocalDateTimeText(Item->FileTime());
      // A date that cannot be shown throws rather than giving an empty cell.
      if (text.empty()) throw Exception(L"Invalid date");
      return text;
    }
    case 4: return Item->LVAttrs();
    default: return {};
  }
}

// ---------------------------------------------------------------------------------------------
// Folder tests and sub-folders (the current folder is listed again afterwards)

bool TFTPNonWinFS::EnumerateSubFolders(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool,
                                       TStringList*& ItemList) {
  const std::wstring back = FPath;
  struct TGoBack {
    TFTPNonWinFS* L;
    std::wstring Dir;
    // The destructor goes back to the earlier folder however the function ends, early return or
    // throw, and swallows its own errors so it never throws.
    ~TGoBack() {
      try {
        L->ChangeDirOrReconnect(Dir);
      } catch (...) {
      }
    }
  } goBack{this, back};
  if (!ChangeDirOrReconnect(RootPath)) return false;
  // When the caller passes no list, one is made and handed back through the reference.
  if (!ItemList) ItemList = new TStringList();
  ItemList->Clear();
  ItemList->SetSorted(false);
  ItemList->SetCaseSensitive(false);
  const std::uint32_t n = InArchive->GetNumberOfItems();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (OnlyFolder && !InArchive->GetItemIsFolder(i)) continue;
    // Names are added with their trailing delimiter removed; a sorted list is sorted only once
    // everything is added.
    ItemList->Add(RemoveEndPathDelim(InArchive->GetItemPath(i)));
  }
  if (Sorted) ItemList->Sort();
  return true;
}

// The relative path is joined to the current folder and tested as an absolute one.
bool TFTPNonWinFS::FolderIsSubfolderOfThisPath(const std::wstring& RelativePath) {
  return FolderIsSubfolderOfThisArc(AddEndPathDelim(FCurrentDir) + RemoveEndPathDelim(RelativePath));
}

// Tests by changing into the folder and back to FPath; any failure, including a lost connection,
// gives false.
bool TFTPNonWinFS::FolderIsSubfolderOfThisArc(const std::wstring& AbsolutePath) {
  if (!InArchive) return false;
  try {
    if (!ChangeDirOrReconnect(RemoveEndPathDelim(AbsolutePath))) return false;
    ChangeDirOrReconnect(FPath);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Operations: started on the main thread, each on a worker with a connection of its own

std::unique_ptr<TFTPNonWinFS> TFTPNonWinFS::NewWorker(bool ForWriting) {
  // A fresh location with its own connection, opened with the last settings and the password but
  // without listing the starting folder; it then lists the panel's folder so its items can be
  // found by full path.
  auto w = std::make_unique<TFTPNonWinFS>();
  w->Password = Password;
  TFTPSettings rec = FLastRecFTP;
  if (!w->Open(rec, FLog, ForWriting, false)) {
    // The worker's error is copied here so it is reported from the panel's own location.
    FLastErrorMsg = w->GetLastErrorMsg();
    return nullptr;
  }
  try {
    w->SetPath(FPath);
  } catch (const std::exception& e) {
    FLastErrorMsg = MessageOf(e);
    return nullptr;
  }
  return w;
}

bool TFTPNonWinFS::StartWorker(std::unique_ptr<TFTPNonWinFS> Worker, TThreadOperation Operation,
                               const wchar_t* TitleConstant, const TStringList* Sources,
                               const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                               const std::wstring& RootDir, TAction* ActionToEnd, bool BackGround,
                               bool NoConfirmCollision, bool Modifies) {
  // A worker that failed to open arrives as null, and FLastErrorMsg already says why.
  if (!Worker) return false;
  if (!NonFSProgressFactory) {
    FLastErrorMsg = GetLangConstant(L"QZUnexpectedError");
    return false;
  }
  std::function<void()> action;
  if (ActionToEnd) action = [ActionToEnd] { ActionToEnd->Execute(); };
  ++ThreadRunningCount;
  // What this connection listed before the change would show the site as it was.
  if (Modifies) ClearListingCache();
  // Counts foreground runs only while StartNonFSWorker is running; a run that ends inside that
  // call sees a non-zero count, so OperationThreadTerminate does not call OnSiteChanged for it.
  struct TWaiting {
    int& Runs;
    const bool On;
    ~TWaiting() {
      if (On) --Runs;
    }
  } Waiting{FForegroundRuns, !BackGround};
  // Raised after the guard exists, and the guard lowers it only when On, which matches this
  // increment.
  if (!BackGround) ++FForegroundRuns;
  return StartNonFSWorker(*this, std::move(Worker), Operation, TitleConstant, Sources, ContainerPath, dstFullPath,
                          RootDir, BackGround, NoConfirmCollision, std::move(action));
}

// A download leaves the cache and the panel alone; any other run clears the cache and, unless a
// foreground start is still under way, tells the owner the site changed.
void TFTPNonWinFS::OperationThreadTerminate(TNonFSRun& Sender) {
  TArcSevenZipNonWinFS::OperationThreadTerminate(Sender);
  if (Sender.Operation == opExtract) return;  // a download changes nothing on the site
  ClearListingCache();
  if (FForegroundRuns == 0 && OnSiteChanged) OnSiteChanged();
}

bool TFTPNonWinFS::GetFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath,
                            const std::wstring& dstFullPath, const std::wstring& NonFSRootDir, const std::wstring&,
                            TAction* ActionToEnd, bool BackGround, bool NoConfirmCollision) {
  // A download only reads, so its worker has no writer and the listing cache is kept.
  return StartWorker(NewWorker(false), opExtract, L"QZOpsTrdDownload", srcFullPaths, ContainerPath, dstFullPath,
                     NonFSRootDir, ActionToEnd, BackGround, NoConfirmCollision, false);
}

bool TFTPNonWinFS::PutFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath,
                            const std::wstring& dstFullPath, const std::wstring&, TAction* ActionToEnd,
                            bool BackGround) {
  // An upload needs a writer and goes into the current folder, with the cache cleared when the run
  // starts.
  return StartWorker(NewWorker(true), opAddToExisting, L"QZOpsTrdUpload", srcFullPaths, ContainerPath, dstFullPath,
                     FPath, ActionToEnd, BackGround, false, true);
}

bool TFTPNonWinFS::RenameItem(PArcQZItem Item, const std::wstring& NewFullPath, TAction* ActionToEnd, bool) {
  if (!Item) return false;
  TStringList src;
  src.Add(Item->FullPath);
  // One item per rename, always run in the foreground.
  return StartWorker(NewWorker(true), opRenameItems, L"QZOpsTrdRename", &src, CurrentFileDealingWith, NewFullPath,
                     FPath, ActionToEnd, false, false, true);
}

// Null entries are skipped; the run has no action to end and always runs in the foreground.
bool TFTPNonWinFS::DeleteItems(const std::vector<PArcQZItem>& srcArcItem, const std::wstring&, TAction*, bool) {
  TStringList src;
  for (PArcQZItem r : srcArcItem)
    if (r) src.Add(r->FullPath);
  return StartWorker(NewWorker(true), opDeleteItems, L"QZOpsTrdKill", &src, CurrentFileDealingWith, std::wstring(),
                     FPath, nullptr, false, false, true);
}

bool TFTPNonWinFS::CreateDir(const std::wstring& NewDirName, TAction* ActionToEnd, bool BackGround) {
  TStringList src;
  src.Add(NewDirName);
  // The new folder's name is the only source; no container, destination or root is passed.
  return StartWorker(NewWorker(true), opCreateDir, L"QZOpsTrdCreateDir", &src, std::wstring(), std::wstring(),
                     std::wstring(), ActionToEnd, BackGround, false, true);
}

// ---------------------------------------------------------------------------------------------
// The worker's side

struct TFTPNonWinFS::TBoundRun {
  TFTPRunContext Ctx;
  TFTPNonWinFS* L;
  TBoundRun(TFTPNonWinFS* Location, TNonFSRun& Run, const std::wstring& Destination)
      : Ctx{Location, &Run, Destination}, L(Location) {
    // Binding in the constructor and unbinding in the destructor keep the callbacks to one scope,
    // so they never outlive Ctx.
    L->BindToRun(Run, &Ctx);
  }
  ~TBoundRun() { L->UnbindFromRun(); }
  TBoundRun(const TBoundRun&) = delete;
  TBoundRun& operator=(const TBoundRun&) = delete;
};

// Each callback gets Context as its sender; the source-stream callback is set only when there is a
// writer.
void TFTPNonWinFS::BindToRun(TNonFSRun&, void* Context) {
  InArchive->SetFTPConfirmActionCallback(Context, RunConfirm);
  InArchive->SetFTPLogCallback(Context, RunLog);
  InArchive->SetProgressCallback(Context, RunProgress);
  InArchive->SetGetDestStreamCallBack(Context, RunDestStream);
  if (OutArchive) OutArchive->SetGetSrcClassicStreamCallBack(Context, RunSourceStream);
}

void TFTPNonWinFS::UnbindFromRun() {
  if (!InArchive) return;
  // The worker's connection ends with its run, its logout logged through the run (the log is
  // the main thread's).
  try {
    // Closing before the callbacks are cleared lets the logout lines still reach the run's log.
    InArchive->Close();
  } catch (const std::exception&) {
  }
  InArchive->SetFTPConfirmActionCallback(nullptr, nullptr);
  InArchive->SetFTPLogCallback(nullptr, nullptr);
  InArchive->SetProgressCallback(nullptr, nullptr);
  InArchive->SetGetDestStreamCallBack(nullptr, nullptr);
  if (OutArchive) OutArchive->SetGetSrcClassicStreamCallBack(nullptr, nullptr);
  InArchive.reset();
  OutArchive.reset();
}

// Downloads follow the same overwrite rule as any existing target, through MayWriteExisting.
bool TFTPNonWinFS::MayWriteDownload(TNonFSRun& Sender, std::wstring& Target) {
  return MayWriteExisting(Sender, Target);
}

void TFTPNonWinFS::DoGetFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring&,
                              const std::wstring& dstFullPath, const std::wstring&) {
  if (!InArchive) {
    Sender.LastOperOnError = true;
    return;
  }
  // Made absolute with exactly one trailing delimiter, since RunDestStream joins item names
  // directly onto it.
  const std::wstring Destination = IncludeTrailingPathDelimiter(ExpandFileName(dstFullPath));
  std::vector<std::uint32_t> positions;
  Sender.VolTotalToDo = 0;
  // Positions in the worker's own listing, matched by exact FullPath; a null SrcFullPaths
  // downloads every listed item.
  for (std::uint32_t i = 0; i < FByIndex.size(); ++i) {
    PArcQZItem r = FByIndex[i];
    if (!r) continue;
    bool wanted = !SrcFullPaths;
    for (int k = 0; SrcFullPaths && !wanted && k < SrcFullPaths->Count(); ++k)
      wanted = SrcFullPaths->Strings(k) == r->FullPath;
    if (!wanted) continue;
    positions.push_back(i);
    // Only files add to the total bytes to do.
    if (!r->IsFolder) Sender.VolTotalToDo += r->UnpSize();
  }
  // Items the panel showed that this connection's fresh listing no longer holds (deleted or
  // renamed on the server since): not downloaded, and said so by name.
  std::wstring missing;
  for (int k = 0; SrcFullPaths && k < SrcFullPaths->Count(); ++k) {
    const std::wstring& wanted = SrcFullPaths->Strings(k);
    bool found = false;
    for (PArcQZItem r : FByIndex) found = found || (r && r->FullPath == wanted);
    if (!found)
      missing += ShownFTPName(wanted) +
                 L": the server no longer lists it (deleted or renamed since the panel's "
                 L"listing)\r\n";
  }
  Sender.NbFilesToHandle = static_cast<std::int64_t>(positions.size());
  Sender.NbFilesDone = 0;
  // The destination is made before the reader starts writing into it.
  ForceDirectories(Destination);
  TBoundRun bound(this, Sender, Destination);
  try {
    if (!positions.empty())
      InArchive->ExtractItems(positions.data(), static_cast<std::uint32_t>(positions.size()), false, &bound.Ctx,
                              nullptr);
  } catch (const Exception& e) {
    Sender.LastOperOnError = true;
    FLastErrorMsg = e.Message();
    // The failure is marked and kept in FLastErrorMsg, then rethrown to the run.
    throw;
  }
  // A cancelled run ends in an exception carrying the packer's error text.
  if (Sender.Cancelled()) {
    Sender.LastOperOnError = true;
    FLastErrorMsg = GetPackerErrorText(21);
    throw Exception(FLastErrorMsg);
  }
  // Missing items make the run an error, and the user is told only after everything that could be
  // downloaded has been.
  if (!missing.empty()) {
    Sender.LastOperOnError = true;
    Sender.Ask(Btn(btOK), dtWarning, missing, std::wstring());
  }
  if (bound.Ctx.ItemFailed) Sender.LastOperOnError = true;
}

void TFTPNonWinFS::DoPutFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring&,
                              const std::wstring&) {
  // An upload is an add without folder creation.
  DoAddItems(Sender, SrcFullPaths, false);
}

// Uploads local files and folders, or makes remote folders when CreateFolders is set, into
// Sender's destination. An empty source list or a missing writer beeps and marks an error.
void TFTPNonWinFS::DoAddItems(TNonFSRun& Sender, const TStringList* SrcFullPaths, bool CreateFolders) {
  if (!SrcFullPaths || SrcFullPaths->Count() == 0 || !OutArchive) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  TBoundRun bound(this, Sender, std::wstring());

  // The destination as a folder of the site: the site's name goes, "\" (a panel's way of
  // joining) becomes "/".
  std::wstring dest = Sender.adstFullPath;
  if (!Sender.aContainerPath.empty()) {
    // Every occurrence of the container path is removed, e.g. "site\dir\sub" with container "site"
    // becomes "\dir\sub" and then "/dir/sub".
    for (std::size_t k; (k = dest.find(Sender.aContainerPath)) != std::wstring::npos;)
      dest.erase(k, Sender.aContainerPath.size());
  }
  std::replace(dest.begin(), dest.end(), L'\\', L'/');
  // With an empty destination, items go into the current folder; otherwise the worker lists that
  // folder first, which throws if it is missing.
  if (!dest.empty()) SetPath(dest);

  T7zBatchList batch;
  for (int i = 0; i < SrcFullPaths->Count(); ++i) {
    const std::wstring src = SrcFullPaths->Strings(i);
    if (CreateFolders) {
      // Each source is passed as both the local and the packed path.
      OutArchive->CreateFolderTree(src, src, batch);
    } else if (DirectoryExists(src)) {
      // A local folder goes in with all its contents, packed under its own name.
      OutArchive->AddFilesToCustomBatchList(src, ExtractFileName(ExcludeTrailingPathDelimiter(src)), L"*.*", true,
                                            batch);
    } else {
      OutArchive->AddFileToCustomBatchList(src, ExtractFileName(src), batch);
    }
  }
  bool onlyFolderExisted = false;
  // When creating folders, the last batch entry is checked on the site; if it exists, the user is
  // told and it is dropped, and with nothing left the writer is not called.
  if (CreateFolders && !batch.empty() && batch.back()) {
    std::wstring packed = batch.back()->PackedPath;
    std::replace(packed.begin(), packed.end(), L'\\', L'/');
    if (PathExists(AddEndPathDelim(FCurrentDir) + packed)) {
      Sender.dmAnyMessage = GetLangConstant(L"QZOpsTrdConfirmDirExists") + L"\r\n" + ExtractFileName(packed);
      Sender.DisplayMessage(msgSimpleMessageOK, packed, std::wstring());
      batch.pop_back();
      onlyFolderExisted = batch.empty();
    }
  }
  bool failed = false;
  // A run cancelled before this point skips the writer without counting as an error.
  if (!Sender.Cancelled() && !onlyFolderExisted) {
    Sender.NbFilesToHandle = static_cast<std::int64_t>(batch.size());
    Sender.NbFilesDone = 0;
    Sender.VolTotalToDo = OutArchive->VolumeFileInBatchCust(batch);
    Sender.VolTotalDone = 0;
    // The last source's name is shown as the current target.
    Sender.CurFilenameTo = ExtractFileName(SrcFullPaths->Strings(SrcFullPaths->Count() - 1));
    try {
      OutArchive->AddItems(nullptr, static_cast<std::uint32_t>(batch.size()), batch);
      // Cleared so the worker's later listings are not those from before the upload.
      OutArchive->FTPClearCache();
      if (bound.Ctx.ItemFailed) Sender.LastOperOnError = true;
    } catch (const Exception& e) {
      failed = true;
      if (FLog) Sender.RunOnMainThread([&] { FLog->Add(e.Message()); });
    }
  }
  if (failed) {
    Sender.LastOperOnError = true;
    std::wstring log;
    // The log's text is read on the main thread and shown as the detail of the error.
    if (FLog) Sender.RunOnMainThread([&] { log = FLog->Text(); });
    Sender.Ask(Btn(btOK), dtError, GetLangConstant(L"QZOpsTrdErrViewLog"), log);
  }
}

void TFTPNonWinFS::DoRenameItem(TNonFSRun& Sender, const std::wstring& ItemPath, const std::wstring& NewFullPath) {
  // Empty paths, a new name equal to the old one when case is ignored, or no writer beep and mark
  // an error.
  if (ItemPath.empty() || NewFullPath.empty() || AnsiSameText(ItemPath, NewFullPath) || !OutArchive) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  // The collision is looked for by the whole remote path: a name alone would find a clash only
  // in the root, and a server may replace the other file without a word.
  const std::wstring target =
      !NewFullPath.empty() && NewFullPath[0] == L'/' ? NewFullPath : AddEndPathDelim(FCurrentDir) + NewFullPath;
  // A relative new name is joined to the current folder ("b.txt" in "/a" gives "/a/b.txt"), and
  // the current listing is searched for it first.
  PArcQZItem existing = nullptr;
  for (PArcQZItem r : FullArcQZNonWinFSList)
    if (r->FullPath == target) existing = r;
  bool existingFile = existing && !existing->IsFolder;
  // When it is not in the current listing, the target's own folder is asked on the server, unless
  // that folder is the current one (compared ignoring case); e.g. "/x/y.txt" asks "/x" for
  // "y.txt".
  if (!existing) {
    // A target in another folder: that folder's own listing.
    const std::size_t k = target.rfind(L'/');
    const std::wstring folder = k == std::wstring::npos || k == 0 ? std::wstring(L"/") : target.substr(0, k);
    if (!AnsiSameText(AddEndPathDelim(folder), AddEndPathDelim(FCurrentDir)) &&
        OutArchive->FTPFileExists(UTF8Encode(folder), target.substr(k + 1)))
      existingFile = true;
  }
  // A folder at the target is refused outright; a file there is replaced only after a Yes.
  if (existing && existing->IsFolder) {
    Sender.Ask(Btn(btOK), dtError, GetLangConstantFmt(L"QZOpsTrdErrCreateFileCollision", {NewFullPath}),
               std::wstring());
    Sender.LastOperOnError = true;
    return;
  }
  if (existingFile && Sender.Ask(Btn(btYes) | Btn(btNo), dtConfirmation,
                                 GetLangConstantFmt(L"QZOpsTrdErrCreateCollision", {NewFullPath}), std::wstring())
                              .Result != dmmrYes) {
    Sender.LastOperOnError = true;
    return;
  }
  TBoundRun bound(this, Sender, std::wstring());
  // One slot per listed position, filled only for the item being renamed; every other slot stays
  // null.
  T7zBatchList batch(FByIndex.size());
  for (std::size_t i = 0; i < FByIndex.size(); ++i) {
    PArcQZItem r = FByIndex[i];
    if (!r || !AnsiSameText(r->FullPath, ItemPath)) continue;
    auto b = std::make_unique<T7zBatchItem>();
    b->SourceMode = smStream;
    b->Attributes = r->FileData.dwFileAttributes;
    b->CreationTime = b->LastWriteTime = r->FileTime();
    b->IsFolder = r->IsFolder;
    b->size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, r->UnpSize()));
    b->Modification = 2;
    b->PackedPath = NewFullPath;
    batch[i] = std::move(b);
  }
  Sender.NbFilesToHandle = static_cast<std::int64_t>(batch.size());
  Sender.VolTotalToDo = OutArchive->VolumeFileInBatchCust(batch);
  Sender.CurFilenameTo = NewFullPath;
  try {
    OutArchive->RenameItem(nullptr, static_cast<std::uint32_t>(batch.size()), batch);
    if (bound.Ctx.ItemFailed) Sender.LastOperOnError = true;
  } catch (const Exception&) {
    Sender.LastOperOnError = true;
  }
  // Any failure, whether reported by a callback or thrown, ends the run with a general error.
  if (Sender.LastOperOnError) throw Exception(GetLangConstant(L"QZUnexpectedError"));
}

void TFTPNonWinFS::DoDeleteItems(TNonFSRun& Sender, const TStringList* SrcFullPaths) {
  if (!SrcFullPaths || SrcFullPaths->Count() == 0 || !OutArchive) {
    Sender.LastOperOnError = true;
    MessageBeep(0);
    return;
  }
  TBoundRun bound(this, Sender, std::wstring());
  // One entry per listed position, in order, each with IndexBeforeDelete set; selected items get
  // Modification 0, every other item 4, and null positions keep 4 with no path.
  T7zBatchList batch;
  for (std::size_t i = 0; i < FByIndex.size(); ++i) {
    PArcQZItem r = FByIndex[i];
    auto b = std::make_unique<T7zBatchItem>();
    b->IndexBeforeDelete = static_cast<std::uint32_t>(i);
    b->Modification = 4;
    if (r) {
      b->IsFolder = r->IsFolder;
      b->PackedPath = r->FullPath;
      b->FileName = r->DisplayName;
      for (int k = 0; k < SrcFullPaths->Count(); ++k)
        if (SrcFullPaths->Strings(k) == r->FullPath) b->Modification = 0;
    }
    batch.push_back(std::move(b));
  }
  Sender.NbFilesToHandle = static_cast<std::int64_t>(batch.size());
  Sender.VolTotalToDo = OutArchive->VolumeFileInBatchCust(batch);
  try {
    OutArchive->DeleteItems(nullptr, static_cast<std::uint32_t>(batch.size()), batch);
    if (bound.Ctx.ItemFailed) Sender.LastOperOnError = true;
  } catch (const Exception&) {
    Sender.LastOperOnError = true;
  }
  // As with renames, any failure ends the run with a general error.
  if (Sender.LastOperOnError) throw Exception(GetLangConstant(L"QZUnexpectedError"));
}
