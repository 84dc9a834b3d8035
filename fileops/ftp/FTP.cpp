/*
 * Connects the program's archive interface to an FTP server. TQZFTPSend adds stream downloads and
 * uploads with resume to the FTP client. TFTPInArchive logs in (OpenFTP), lists folders through
 * ListRaw, which keeps each raw listing in a temporary cache file, and exposes the listed entries
 * as archive items. It downloads them by walking folders and asking its destination-stream
 * callback for each local file. TFTPOutArchive uploads, renames and deletes on the server,
 * clearing the listing cache first. The classes share FTPObj, the current folder in server bytes
 * (FCurrentDirUTF8), the current listing FItems, the abort flag FProcessAborted and the failures
 * noted for the current entry.
 */
#include "fileops/ftp/FTP.h"

#include <algorithm>

#include "fileops/sevenzip/uArchivePaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/common/QZCommons.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinDateTime.h"

using namespace lib7z;

namespace {

std::string U8(const std::wstring& S) { return UTF8Encode(S); }

// Only ASCII letters change; the bytes of UTF-8 sequences are left alone.
std::string UpperASCII(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

std::string LowerASCII(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

// Every byte up to the space counts as blank, control characters included.
std::string TrimASCII(const std::string& S) {
  std::size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

// An empty string becomes "/".
std::string WithSlash(const std::string& S) { return (!S.empty() && S.back() == '/') ? S : S + "/"; }
std::wstring WithSlash(const std::wstring& S) { return (!S.empty() && S.back() == L'/') ? S : S + L"/"; }

TPropVariant BstrProp(const std::wstring& S) {
  TPropVariant v;
  v.Value().vt = VT_BSTR;
  v.Value().bstrVal = SysAllocStringLen(S.data(), static_cast<UINT>(S.size()));
  // A failed allocation is thrown rather than returned as a null string.
  if (!v.Value().bstrVal) throw Exception(L"Out of memory");
  return v;
}

std::wstring TimeStamp() { return FormatDateTime(L"yyyy-mm-dd hh:nn:ss", Now()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts and listing rules
// ---------------------------------------------------------------------------------------------

std::wstring DecodeFTPText(const std::string& Bytes) {
  std::wstring w;
  // Valid UTF-8 wins; anything else is read in the system's ANSI code page.
  if (TryUTF8ToString(Bytes, w)) return w;
  return AnsiToString(Bytes);
}

// The tests run in order, and the first that fails gives the reason; an empty result means the
// name may be written.
std::wstring FTPItemNameRefusal(const std::wstring& Name) {
  if (Name.empty() || Name == L"." || Name == L".." || Name.find_first_of(L"/\\") != std::wstring::npos)
    return L"the name holds a path and cannot be written below the target folder";
  if (Name.back() == L' ' || Name.back() == L'.')
    return L"Windows drops a blank or a dot at the end of a name, so the file would get another name";
  if (Name.size() > 255) return L"the name is longer than the 255 characters a file name may have";
  std::wstring rel;
  // SafeItemPath must accept the name and give it back unchanged; if it changes the name, the
  // local file would get another name.
  if (!SafeItemPath(Name, rel) || rel != Name)
    return L"the name cannot be written below the target folder (a device name, or a character Windows does not "
           L"allow in a name)";
  return {};
}

bool SafeFTPItemName(const std::wstring& Name) { return FTPItemNameRefusal(Name).empty(); }

std::wstring ShownFTPName(const std::wstring& Name) {
  // Example: a 300-character name shows as its first 60 characters, an ellipsis, its last 40, then
  // " (300 characters)".
  if (Name.size() <= 120) return Name;
  return Name.substr(0, 60) + L"\u2026" + Name.substr(Name.size() - 40) + L" (" +
         IntToStr(static_cast<int64>(Name.size())) + L" characters)";
}

int ApplyFTPListingRules(std::vector<TFTPListRec>& Items, const std::string& ServerType) {
  static const char* const fileMarkers[] = {".gz",    ".exe",  ".txt", ".tar",  "copying",
                                            "readme", ".diff", ".log", ".html", ".htm"};
  // A target counts as a file when its lower-case text contains any marker anywhere, so
  // "README.md" matches "readme".
  auto looksLikeFile = [&](const std::string& Target) {
    const std::string t = LowerASCII(Target);
    bool file = false;
    for (const char* m : fileMarkers) file = file || t.find(m) != std::string::npos;
    return file;
  };
  for (TFTPListRec& r : Items) {
    // An MLSD link: a folder to enter unless its target (or, without one, its name) looks like a file.
    if (r.Link) {
      r.Directory = !looksLikeFile(r.LinkTarget.empty() ? r.FileName : r.LinkTarget);
      continue;
    }
    // Other entries count as links only when the permission text starts with 'l' or 'L' and the
    // line holds "->". Such a link is made a folder unless its target looks like a file; otherwise
    // its parsed Directory is kept.
    if (UpperASCII(r.Permission).rfind("L", 0) != 0) continue;
    std::size_t arrow = r.OriginalLine.find("->");
    if (arrow == std::string::npos) continue;
    if (!looksLikeFile(r.OriginalLine.substr(arrow))) r.Directory = true;
  }
  // The first item of a Unix server's listing is dropped when its line starts with "total".
  if (!Items.empty() && UpperASCII(ServerType).find("UNIX") != std::string::npos &&
      LowerASCII(Items.front().OriginalLine).rfind("total", 0) == 0)
    Items.erase(Items.begin());
  // Format vote: the items of the mask that parsed the most lines stay (the first met on a tie).
  std::vector<std::pair<std::string, int>> counts;
  // Mask names the listing format that parsed each line; counts keeps masks in the order first
  // met, which the tie rule needs.
  for (const TFTPListRec& r : Items) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](auto& c) { return c.first == r.Mask; });
    if (it == counts.end())
      counts.emplace_back(r.Mask, 1);
    else
      ++it->second;
  }
  const std::size_t before = Items.size();
  // With a single mask nothing is voted out. Example: 10 items of one mask and 2 of another remove
  // those 2. The winner is compared in lower case, so masks that differ only in case survive
  // together.
  if (counts.size() > 1) {
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
      if (it->second > best->second) best = it;
    const std::string winner = LowerASCII(best->first);
    Items.erase(
        std::remove_if(Items.begin(), Items.end(), [&](const TFTPListRec& r) { return LowerASCII(r.Mask) != winner; }),
        Items.end());
  }
  // The result counts the dropped "total" line and the voted-out items.
  return static_cast<int>(before - Items.size());
}

bool FeatOffersMLSD(const std::vector<std::string>& Lines) {
  bool endPassed = false;
  // Walks the reply from its end: "211 End" comes first, then the feature lines, and the "211-"
  // opening line ends the walk. Lines are cut to 255 characters. Example: "211-Features", " MLSD",
  // " SIZE", "211 End" gives true.
  for (auto it = Lines.rbegin(); it != Lines.rend(); ++it) {
    std::string text = UpperASCII(it->substr(0, 255));
    if (endPassed && TrimASCII(text) == "MLSD") return true;
    if (text.rfind("211 END", 0) == 0) endPassed = true;
    if (text.rfind("211-", 0) == 0) break;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TQZFTPSend
// ---------------------------------------------------------------------------------------------

bool TQZFTPSend::RetrieveFileStream(TStream*& outStream, const std::string& FileName, bool Restore) {
  // The stream and the name are needed before the data connection is opened.
  if (!outStream || FileName.empty()) return false;
  if (!DataSocket()) return false;
  bool resume = Restore && CanResume;
  // The reply class is the code divided by 100: 200 gives 2.
  if (FTPCommand(BinaryMode ? "TYPE I" : "TYPE A") / 100 != 2) return false;
  if (resume) {
    // Resuming appends: the stream's present size is the offset sent with REST, which needs a 3xx
    // reply.
    std::int64_t pos = outStream->Seek(0, soEnd);
    if (FTPCommand("REST " + std::to_string(pos)) / 100 != 3) return false;
  } else if (auto* m = dynamic_cast<TMemoryStream*>(outStream)) {
    // Without resume a memory stream is emptied, so bytes from an earlier attempt are not kept.
    m->Clear();
  }
  if (!StartTransfer("RETR " + FileName)) return false;
  bool ok = DataRead(*outStream);
  // The stream is rewound for the caller even when the transfer failed.
  outStream->Seek(0, soBeginning);
  return ok;
}

bool TQZFTPSend::StoreFileStream(TStream*& InStream, const std::string& FileName, bool Restore) {
  if (FileName.empty() || !InStream) return false;
  std::int64_t restart = 0;
  if (Restore && CanResume) {
    // The file's present size on the server is where the upload resumes; a negative size starts at
    // 0.
    restart = FileSize(FileName);
    if (restart < 0) restart = 0;
  }
  return PutStream("STOR " + FileName, *InStream, restart);
}

bool TQZFTPSend::PutStream(const std::string& Command, TStream& Stream, std::int64_t RestartAt) {
  if (!DataSocket()) return false;
  if (FTPCommand(BinaryMode ? "TYPE I" : "TYPE A") / 100 != 2) return false;
  // A restart offset is ignored when the client cannot resume.
  if (!CanResume) RestartAt = 0;
  std::int64_t size = Stream.GetSize();
  // When a non-empty stream is already whole on the server, nothing is sent, and the data sockets
  // are closed.
  if (size > 0 && size == RestartAt) {
    DSock.CloseSocket();
    FListener.CloseSocket();
    return true;
  }
  // A server copy larger than the local stream cannot be continued, so the file is written again
  // from 0.
  if (RestartAt > size) RestartAt = 0;
  // Example: size 1000 with RestartAt 400 sends ALLO 600 and REST 400, then sends the stream from
  // byte 400. The ALLO reply is not checked.
  FTPCommand("ALLO " + std::to_string(size - RestartAt));
  if (CanResume && FTPCommand("REST " + std::to_string(RestartAt)) / 100 != 3) return false;
  Stream.Seek(RestartAt, soBeginning);
  if (!StartTransfer(Command)) return false;
  return DataWrite(Stream);
}

// ---------------------------------------------------------------------------------------------
// TFTPTempFileTarget
// ---------------------------------------------------------------------------------------------

// The system's own form of the name ("a\\b" is "a\b"): the file takes it through its handle,
// where no such tidying is done.
TFTPTempFileTarget::TFTPTempFileTarget(const std::wstring& FinalName) : FFinalName(ExpandFileName(FinalName)) {
  // The temporary file lies in the destination's own folder, so Commit can give it the final name
  // there; its name comes back in FTempName.
  FHandle.reset(CreateOwnTempFile(LongPathForm(ExtractFilePath(FFinalName)), FTempName, GENERIC_READ | GENERIC_WRITE));
  if (!FHandle) throw Exception(SysErrorMessage(GetLastError()));
  FFile = std::make_unique<THandleStream>(FHandle.get());
}

TFTPTempFileTarget::~TFTPTempFileTarget() {
  // The stream goes before the handle it wraps.
  FFile.reset();
  // Still marked unless Commit named it: closing removes it.
  FHandle.reset();
}

void TFTPTempFileTarget::Commit() {
  // On failure the error is saved before DirectoryExists can change it; an error of 0 is reported
  // as a write fault.
  if (!KeepOwnTempFile(FHandle.get(), LongPathForm(FFinalName), true)) {
    const DWORD err = GetLastError();
    if (DirectoryExists(LongPathForm(FFinalName))) throw Exception(L"a folder of that name is there");
    throw Exception(SysErrorMessage(err ? err : ERROR_WRITE_FAULT));
  }
}

// ---------------------------------------------------------------------------------------------
// TFTPInArchive
// ---------------------------------------------------------------------------------------------

TFTPInArchive::TFTPInArchive(const std::wstring& lib) : T7zInArchive(lib, nullptr) {}

// Close logs out over the network, and its exceptions are dropped, since a destructor must not
// throw.
TFTPInArchive::~TFTPInArchive() {
  try {
    Close();
  } catch (...) {
  }
}

void TFTPInArchive::Log(const std::wstring& Line) {
  // The log callback takes precedence over the list; with neither, the line is lost.
  if (FFTPLogSender && FFTPLogCallback)
    FFTPLogCallback(FFTPLogSender, Line, FLog);
  else if (FLog)
    FLog->Add(Line);
}

void TFTPInArchive::LogEvent(const std::wstring& Text) { Log(TimeStamp() + L" : " + Text); }

void TFTPInArchive::OnClientStatus(bool Response, const std::string& Value) {
  std::wstring text = DecodeFTPText(Value);
  // A sent command holding "PASS" is logged masked; replies are logged as they came.
  if (!Response && Value.find("PASS") != std::string::npos) text = L"PASS <hidden>";
  // '<' marks a server reply and '>' a command sent.
  Log(std::wstring(Response ? L"<" : L">") + FLogWho + L" " + TimeStamp() + L" : " + text);
}

void TFTPInArchive::OnDataStatus(THookSocketReason Reason, std::int64_t Value) {
  std::int64_t total;
  // Bytes read and bytes written are summed separately, per file, since DownloadFile and AddItems
  // reset both counters.
  if (Reason == HR_ReadCount)
    total = SizeIn += Value;
  else
    total = SizeOut += Value;
  // A progress answer other than S_OK aborts the transfer once; the Aborted test keeps later data
  // events from sending ABOR again.
  if (FTPObj && !FTPObj->Aborted() && Progress(false, total) != S_OK) {
    Log(L">" + FLogWho + L" " + TimeStamp() + L" : ABOR");
    FTPObj->Abort();
    // A transfer the user stopped ends the whole operation, not only this item.
    FProcessAborted = true;
  }
}

HRESULT TFTPInArchive::Progress(bool Total, std::int64_t Value) {
  return FProgressCallback ? FProgressCallback(FProgressSender, Total, Value) : S_OK;
}

void TFTPInArchive::ReportItemResult(std::int32_t Result) {
  // As the reader reports an entry's result: the negated result less one.
  if (FProgressCallback) FProgressCallback(FProgressSender, false, -(static_cast<std::int64_t>(Result) + 1));
}

std::uint32_t TFTPInArchive::Confirm(TBtnTypes Buttons, TDlgType Type, const std::wstring& Text) {
  // Without a callback nothing is asked and the answer is dmmrNone.
  if (!FFTPConfirmActionCallback) return dmmrNone;
  return FFTPConfirmActionCallback(FFTPConfirmActionSender, Buttons, Type, Text, std::wstring());
}

std::wstring TFTPInArchive::FailureText() const {
  if (!FTPObj) return L"Not connected";
  std::wstring why = FTPObj->LastErrorText();
  // An error reply (400 and up), or an empty client error text, shows the server's reply;
  // otherwise the client's own error text is given.
  if (FTPObj->ResultCode >= 400 || why.empty()) return DecodeFTPText(FTPObj->ResultString);
  return why;
}

bool TFTPInArchive::OpenFTP(TFTPSettings& recFTP, TStrings*& Log) {
  if (FTPObj) {
    // Any previous connection object is released before a new one is made.
    FTPObj.reset();
  }
  if (Trim(recFTP.TargetHost).empty()) throw EFTPError(L"No server specified");
  FTPObj = std::make_unique<TQZFTPSend>();
  // The extra listing format is registered before any listing is parsed.
  AddFrenchListingFormat(FTPObj->FtpList);
  // The converter never throws: a time that cannot be converted is kept as given.
  FTPObj->FtpList.UTCToLocal = [](double t) {
    try {
      FILETIME ft{};
      // t is UTC: the local time of the same instant.
      SYSTEMTIME st = DateTimeToSystemTime(t);
      if (!SystemTimeToFileTime(&st, &ft)) return t;
      return FileTimeToDateTimeLocal(ft);
    } catch (...) {
      return t;
    }
  };
  // A host written "name:port" (not an IPv6 address) carries its port.
  std::wstring host = Trim(recFTP.TargetHost), port = recFTP.TargetPort;
  // Example: "srv:2121" gives host srv and port 2121. "::1" has two colons and stays whole, and a
  // trailing ':' is ignored.
  std::size_t colon = host.rfind(L':');
  if (colon != std::wstring::npos && host.find(L':') == colon && colon + 1 < host.size()) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  FTPObj->TargetHost = U8(host);
  // With no port given anywhere, 21 is used.
  FTPObj->TargetPort = U8(port.empty() ? L"21" : port);
  // If either credential is missing, the password callback is asked; a refused prompt ends the
  // login quietly with false.
  if (recFTP.UserName.empty() || recFTP.Password.empty()) {
    std::wstring answer;
    if (!FPasswordCallback || FPasswordCallback(FPasswordSender, answer) != S_OK) return false;
    // The answer is the user, LF, then the password (a CR before the LF is dropped), with the
    // password cut to 260 characters. Without an LF the answer is the password alone and the user
    // name stays.
    std::size_t lf = answer.find(L'\n');
    if (lf != std::wstring::npos) {
      std::wstring user = answer.substr(0, lf);
      if (!user.empty() && user.back() == L'\r') user.pop_back();
      recFTP.UserName = user;
      recFTP.Password = answer.substr(lf + 1, 260);
    } else {
      recFTP.Password = answer;
    }
  }
  FTPObj->UserName = U8(recFTP.UserName);
  FTPObj->Password = U8(recFTP.Password);
  // A timeout of 0 or less becomes 15000.
  FTPObj->Timeout = recFTP.Timeout > 0 ? recFTP.Timeout : 15000;
  FTPObj->DSock.SendMaxChunk = 512;
  FTPObj->FullSSL = recFTP.FullSSL;
  FTPObj->AutoTLS = recFTP.AutoTLS;
  FTPObj->PassiveMode = recFTP.PassiveMode;
  // The log names the connection by the settings being tried.
  FLogWho = recFTP.UserName + L"@" + recFTP.TargetHost;
  FTPObj->OnStatus = [this](bool Response, const std::string& Value) { OnClientStatus(Response, Value); };
  FTPObj->DSock.OnStatus = [this](THookSocketReason Reason, std::int64_t Value) { OnDataStatus(Reason, Value); };
  // The host and port are captured by value. Each untrusted certificate is logged with its
  // problems and fingerprint, and it is accepted only when a certificate callback exists and says
  // yes.
  FTPObj->OnCertificate = [this, host, port](const TSSLPeerCertificate& C) {
    LogEvent(L"CERTIFICATE NOT TRUSTED (" + CertificateProblemsText(C) + L"): " + C.Subject + L"; SHA-256 " +
             C.Fingerprint);
    const bool ok = FCertificateCallback && FCertificateCallback(C, host, port.empty() ? L"21" : port);
    LogEvent(ok ? L"CERTIFICATE ACCEPTED" : L"CERTIFICATE REFUSED");
    return ok;
  };
  // TLS without its library fails before any connection; the log is set first, so the failure
  // lands in it.
  if (recFTP.AutoTLS || recFTP.FullSSL) {
    std::wstring why;
    if (!SSLLibrary(&why)) {
      this->FLog = Log;
      LogEvent(L"LOGIN FAILED!");
      throw EFTPError(L"FTPS is not available: " + why);
    }
  }
  FLog = Log;
  this->Log(L"BEGIN QZ FTP LOG:");
  LogEvent(L"LOGIN attempt on " + recFTP.TargetHost);
  if (!FTPObj->Login()) {
    LogEvent(L"LOGIN FAILED!");
    // A certificate the user (or the caller) did not accept: said in the log, nothing more to
    // show, as when the password prompt is refused.
    if (FTPObj->CertificateRefused()) {
      LogEvent(FTPObj->LastErrorText());
      return false;
    }
    std::wstring reply = DecodeFTPText(FTPObj->ResultString);
    std::wstring why = FTPObj->LastErrorText();
    // The client's error text is added when it differs from a non-error reply, so a dropped
    // connection is explained.
    if (!why.empty() && FTPObj->ResultCode < 400 && why != reply) reply = reply.empty() ? why : reply + L"\r\n" + why;
    throw EFTPError(reply.empty() ? L"LOGIN FAILED" : reply);
  }
  LogEvent(L"LOGIN SUCCEEDED");
  // A 500 reply to SYST leaves the server type empty; that type drives the "total" rule of
  // ApplyFTPListingRules.
  FFTPType = FTPObj->FTPCommand("SYST") == 500 ? std::string() : FTPObj->ResultString;
  FTPObj->FTPCommand("FEAT");
  // FEAT is always asked, but it only switches MLSD on, and only from a 2xx reply.
  if (!FTPObj->UseMLSDList && FTPObj->ResultCode / 100 == 2) FTPObj->UseMLSDList = FeatOffersMLSD(FTPObj->FullResult);
  FCurrentDirUTF8 = FTPObj->GetCurrentDir();
  FCurrentDir = DecodeFTPText(FCurrentDirUTF8);
  // The settings are saved after any prompt has filled them (recFTP is the caller's own), so
  // CheckConnection reconnects without asking again.
  FSaveRecFTP = recFTP;
  // The cache list is made once and outlives reconnections.
  if (!FCachePaths) FCachePaths = std::make_unique<TStringList>();
  return true;
}

bool TFTPInArchive::CheckConnection(const std::string& Dir) {
  // A NOOP that succeeds means the connection is alive.
  if (FTPObj && FTPObj->NoOp()) return true;
  // With no way to ask, a lost connection throws instead of reconnecting silently.
  if (!FFTPConfirmActionCallback) throw EFTPConnectionLost(L"The connection to the server has been lost");
  if (Confirm(Btn(btYes) | Btn(btNo), dtConfirmation, GetLangConstant(L"QZListConfirmReconnectFTP")) != dmmrYes)
    return false;
  TFTPSettings rec = FSaveRecFTP;
  TStrings* log = FLog;
  // After reconnecting, the client returns to Dir, or to the last folder listed.
  std::string dir = Dir.empty() ? FCurrentDirUTF8 : Dir;
  bool ok = false;
  try {
    // OpenFTP's exceptions are logged and count as a refusal.
    ok = OpenFTP(rec, log);
  } catch (const Exception& e) {
    LogEvent(e.Message());
    return false;
  }
  if (ok && !dir.empty()) FTPObj->ChangeWorkingDir(dir);
  return ok;
}

bool TFTPInArchive::ListRaw(const std::string& PathIn, std::wstring& NewCurrentDir) {
  std::string path = PathIn;
  std::wstring folder;
  // An empty path lists the current folder. folder is the cache key and always ends in '/'.
  if (path.empty()) {
    folder = WithSlash(DecodeFTPText(FTPObj->GetCurrentDir()));
  } else {
    path = WithSlash(path);
    folder = DecodeFTPText(path);
  }
  if (!FCachePaths) FCachePaths = std::make_unique<TStringList>();
  // Cache entries are "file|folder". A folder matches case-insensitively on its first 260
  // characters, and only while its file still exists.
  auto cacheFileOf = [&](const std::wstring& F) -> std::wstring {
    for (int i = 0; i < FCachePaths->Count(); ++i) {
      std::wstring line = FCachePaths->Get(i);
      std::size_t bar = line.find(L'|');
      if (bar == std::wstring::npos) continue;
      if (AnsiSameText(line.substr(bar + 1), F.substr(0, 260)) && FileExists(line.substr(0, bar)))
        return line.substr(0, bar);
    }
    return {};
  };
  bool listed = false, fromCache = false;
  std::wstring cached = cacheFileOf(folder);
  if (!cached.empty()) {
    try {
      TMemoryStream m;
      m.LoadFromFile(cached);
      std::string text(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.GetSize()));
      std::vector<std::string> lines;
      std::size_t p = 0;
      // The file is split on LF, dropping a CR before it: first the folder line, then the raw
      // listing lines.
      while (p < text.size()) {
        std::size_t lf = text.find('\n', p);
        if (lf == std::string::npos) lf = text.size();
        std::string l = text.substr(p, lf - p);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        p = lf + 1;
      }
      std::string enter = path.empty() ? U8(folder) : path;
      // The cache is used only when its first line names this folder and the server still enters
      // it; a file named "QZM..." holds MLSD lines.
      if (!lines.empty() && AnsiSameText(AnsiToString(lines[0]), folder) && FTPObj->ChangeWorkingDir(enter)) {
        FTPObj->FtpList.Clear();
        FTPObj->FtpList.Lines.assign(lines.begin() + 1, lines.end());
        if (ExtractFileName(cached).rfind(L"QZM", 0) == 0)
          FTPObj->FtpList.ParseMLSDLines();
        else
          FTPObj->FtpList.ParseLines();
        // On a cache hit, the path as typed, not the server's own name, becomes the current
        // folder.
        FCurrentDirUTF8 = enter;
        FCurrentDir = folder;
        listed = fromCache = true;
      }
    } catch (const Exception&) {
    }
  }
  // On a cache miss, or when the cache file could not be read, the folder is listed live. The
  // folder is entered first, and a failure throws with the server's reply. Then the client's
  // current folder gives the folder's own name.
  if (!fromCache) {
    if (!path.empty() && !FTPObj->ChangeWorkingDir(path)) throw EFTPError(FailureText());
    FTPObj->FtpList.Clear();
    FCurrentDirUTF8 = WithSlash(FTPObj->GetCurrentDir());
    FCurrentDir = DecodeFTPText(FCurrentDirUTF8);
    listed = FTPObj->List("", false);
  }
  NewCurrentDir = FCurrentDir;
  // Every listing replaces FItems, so callers that walk it across listings take a copy.
  FItems = FTPObj->FtpList.ItemList();
  // FLeftOutLines adds the lines the parser skipped to the items the listing rules removed.
  FLeftOutLines = FTPObj->FtpList.Skipped() + ApplyFTPListingRules(FItems, FFTPType);
  // Only a live listing of a folder not yet cached is written. A write failure deletes the partial
  // file and adds no entry.
  if (listed && !fromCache && cacheFileOf(FCurrentDir).empty()) {
    // The prefix records which parser must read the file back.
    std::wstring file = GetUniqueTempFileName(GetTempFolder(), FTPObj->UseMLSDList ? L"QZM" : L"QZF");
    try {
      std::string text = StringToAnsi(FCurrentDir) + "\r\n";
      for (const std::string& l : FTPObj->FtpList.Lines) text += l + "\r\n";
      TFileStream f(file, fmCreate);
      f.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
      FCachePaths->Add(file + L"|" + FCurrentDir.substr(0, 260));
    } catch (const Exception&) {
      DeleteFileW(file.c_str());
    }
  }
  return listed;
}

bool TFTPInArchive::FTPListPath(const std::wstring& Path, std::wstring& NewCurrentDir) {
  if (!FTPObj) throw EFTPError(L"Not connected");
  // The connection is checked, and possibly restored, before listing.
  if (!CheckConnection()) return false;
  std::string path;
  if (!Path.empty()) {
    // Percent escapes are decoded, and the result taken as UTF-8 bytes, as sent.
    path = DecodePercentEscapes(U8(Path), '%');
  }
  return ListRaw(path, NewCurrentDir);
}

bool TFTPInArchive::FTPPathExists(const std::wstring& Path) {
  if (!FTPObj) return false;
  if (!CheckConnection()) return false;
  // Existence is tested by entering the folder, after which the client goes back; FItems is not
  // touched.
  bool ok = FTPObj->ChangeWorkingDir(U8(Path));
  if (ok) FTPObj->ChangeWorkingDir(FCurrentDirUTF8.empty() ? U8(FCurrentDir) : FCurrentDirUTF8);
  return ok;
}

void TFTPInArchive::FTPClearCache() {
  if (!FCachePaths) return;
  for (int i = 0; i < FCachePaths->Count(); ++i) {
    std::wstring line = FCachePaths->Get(i);
    // The file part is everything before '|'.
    std::wstring file = line.substr(0, line.find(L'|'));
    if (FileExists(file)) DeleteFileW(file.c_str());
  }
  FCachePaths->Clear();
}

bool TFTPInArchive::Back(std::wstring& NewCurrentDir) {
  NewCurrentDir.clear();
  if (!FTPObj || !CheckConnection()) return false;
  // If the move to the parent fails, the listing stays as it was.
  if (!FTPObj->ChangeToParentDir()) return false;
  return ListRaw(WithSlash(FTPObj->GetCurrentDir()), NewCurrentDir);
}

std::wstring TFTPInArchive::GetLastResult() { return FTPObj ? DecodeFTPText(FTPObj->ResultString) : std::wstring(); }

void TFTPInArchive::SetFTPLogCallback(void* sender, T7zFTPLogCallback callback) {
  FFTPLogSender = sender;
  FFTPLogCallback = callback;
}

void TFTPInArchive::SetFTPConfirmActionCallback(void* Sender, T7zFTPConfirmAction callback) {
  FFTPConfirmActionSender = Sender;
  FFTPConfirmActionCallback = callback;
}

void TFTPInArchive::SetGetDestStreamCallBack(void* Sender, T7zGetResultingArchiveStreamCallBack callback) {
  FDestStreamSender = Sender;
  FDestStreamCallBack = callback;
}

std::uint32_t TFTPInArchive::GetNumberOfItems() { return static_cast<std::uint32_t>(FItems.size()); }

TPropVariant TFTPInArchive::GetItemProp(std::uint32_t Item, PROPID prop) {
  // Indexes refer to FItems, the last listing.
  if (Item >= FItems.size()) throw Exception(L"No item " + IntToStr(Item) + L" in the listing");
  const TFTPListRec& r = FItems[Item];
  TPropVariant v;
  switch (prop) {
    // The path is built from the raw bytes of the folder and the name, then decoded once.
    case kpidPath: return BstrProp(DecodeFTPText(WithSlash(FCurrentDirUTF8) + r.FileName));
    case kpidName: return BstrProp(DecodeFTPText(r.FileName));
    case kpidIsDir:
      v.Value().vt = VT_BOOL;
      v.Value().boolVal = r.Directory ? VARIANT_TRUE : VARIANT_FALSE;
      return v;
    case kpidSize:
      v.Value().vt = VT_UI8;
      v.Value().uhVal.QuadPart = static_cast<ULONGLONG>(r.FileSize);
      return v;
    case kpidAttrib:
      v.Value().vt = VT_UI4;
      // FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL.
      v.Value().ulVal = r.Directory ? 0x10 : 0x80;
      return v;
    case kpidMTime:
      v.Value().vt = VT_FILETIME;
      // Listing times are taken as UTC here.
      v.Value().filetime = DateTimeToFileTimeUTC(r.FileTime);
      return v;
    // Gives the raw permission text.
    case 25: return BstrProp(DecodeFTPText(r.Permission));
    // Any other id is an error, not an empty value.
    default: throw Exception(L"An unknown attribute is queried");
  }
}

void TFTPInArchive::GetItemProps(std::uint32_t Item, const PROPID* Ids, PROPVARIANT* Values, std::size_t Count) {
  for (std::size_t i = 0; i < Count; ++i) {
    TPropVariant v = GetItemProp(Item, Ids[i]);
    // Each slot is initialised, then given its own copy; if GetItemProp throws, the earlier slots
    // stay filled.
    PropVariantInit(&Values[i]);
    PropVariantCopy(&Values[i], &v.Value());
  }
}

std::wstring TFTPInArchive::GetItemPath(std::uint32_t Index) {
  TPropVariant v = GetItemProp(Index, kpidPath);
  return v.Value().bstrVal ? std::wstring(v.Value().bstrVal, SysStringLen(v.Value().bstrVal)) : std::wstring();
}

std::wstring TFTPInArchive::GetItemName(std::uint32_t Index) {
  TPropVariant v = GetItemProp(Index, kpidName);
  return v.Value().bstrVal ? std::wstring(v.Value().bstrVal, SysStringLen(v.Value().bstrVal)) : std::wstring();
}

std::int64_t TFTPInArchive::GetItemSize(std::uint32_t Index) {
  if (Index >= FItems.size()) throw Exception(L"No item " + IntToStr(Index) + L" in the listing");
  return FItems[Index].FileSize;
}

bool TFTPInArchive::GetItemIsFolder(std::uint32_t Index) {
  if (Index >= FItems.size()) throw Exception(L"No item " + IntToStr(Index) + L" in the listing");
  return FItems[Index].Directory;
}

bool TFTPInArchive::FTPFileExists(const std::string& Path, const std::wstring& FileName) {
  if (!FTPObj) return false;
  bool found = false;
  // The folder to return to is saved first, since another path may be entered.
  std::string back = FCurrentDirUTF8;
  // A fresh listing: the cache may be older than the uploads of this run.
  if ((Path.empty() || Path == "." || FTPObj->ChangeWorkingDir(Path)) && FTPObj->List("", false)) {
    std::vector<TFTPListRec> items = FTPObj->FtpList.ItemList();
    ApplyFTPListingRules(items, FFTPType);
    // The name match ignores case. FItems is left as it was; only the client's list changes.
    for (const TFTPListRec& r : items) found = found || AnsiSameText(DecodeFTPText(r.FileName), FileName);
  }
  // The client goes back even when the listing failed.
  if (!back.empty()) FTPObj->ChangeWorkingDir(back);
  return found;
}

void TFTPInArchive::NoteFailure(const std::string& Entry, const std::wstring& Why) {
  // Long names are shortened both in the log and in the list that ExtractItems shows.
  const std::wstring line = ShownFTPName(DecodeFTPText(Entry)) + L": " + Why;
  LogEvent(L"Not written: " + line);
  FFailures.push_back(line);
}

namespace {

// The size a listing line gives for the file itself (a link's line gives its own length), or -1.
std::int64_t ListedSizeOf(const TFTPListRec& R) {
  // A Unix-style link line gives the link's own length, so -1 makes DownloadFile ask the server
  // instead.
  const bool link =
      R.Link || (R.Mask != "MLSD" && !R.Permission.empty() && (R.Permission[0] == 'l' || R.Permission[0] == 'L'));
  return R.SizeGiven && !link ? R.FileSize : -1;
}

// A server path with "." and ".." resolved, "/" first and last.
std::string ResolvedServerPath(const std::string& Path) {
  std::vector<std::string> parts;
  std::size_t p = 0;
  // Example: "/a/b/../c/." gives "/a/c/"; a ".." at the top stays at "/".
  while (p <= Path.size()) {
    std::size_t slash = Path.find('/', p);
    if (slash == std::string::npos) slash = Path.size();
    std::string seg = Path.substr(p, slash - p);
    p = slash + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(seg);
    }
  }
  std::string out = "/";
  for (const std::string& s : parts) out += s + "/";
  return out;
}

}  // namespace

std::vector<std::string> TFTPInArchive::FolderKeys(const TFTPListRec& R, const std::string& Parent) {
  std::vector<std::string> keys;
  // The "u:" and "p:" prefixes keep a unique fact from ever equalling a path.
  if (!R.Unique.empty()) keys.push_back("u:" + R.Unique);
  const bool link = R.Mask != "MLSD" && !R.Permission.empty() && (R.Permission[0] == 'l' || R.Permission[0] == 'L');
  const std::size_t arrow = link ? R.OriginalLine.find(" -> ") : std::string::npos;
  if (arrow != std::string::npos || !R.LinkTarget.empty()) {
    const std::string target = R.Link ? R.LinkTarget : R.OriginalLine.substr(arrow + 4);
    // A relative target is resolved against the folder the link lies in: "../data" under "/pub/"
    // gives "p:/data/".
    if (!target.empty())
      keys.push_back("p:" + ResolvedServerPath(target[0] == '/' ? target : WithSlash(Parent) + target));
  }
  return keys;
}

bool TFTPInArchive::DownloadFile(const std::string& Entry, std::int64_t ListedSize) {
  // A leading '*' marks an empty folder to be made locally, with no file to fetch.
  const bool folderOnly = !Entry.empty() && Entry[0] == '*';
  const std::string remote = folderOnly ? Entry.substr(1) : Entry;
  std::string rel = folderOnly ? "*" + Entry.substr(std::min(Entry.size(), FOriginOfOperation.size() + 1))
                               : Entry.substr(std::min(Entry.size(), FOriginOfOperation.size()));
  std::wstring local = DecodeFTPText(rel);
  std::replace(local.begin(), local.end(), L'/', L'\\');
  // The progress counters count this file only.
  SizeIn = SizeOut = 0;
  // Each name below the download's folder must be a safe local name.
  std::wstring check = folderOnly ? local.substr(1) : local, relative;
  if (!SafeItemPath(check, relative) || relative != check) {
    NoteFailure(remote, L"the server's name cannot be written below the target folder");
    return false;
  }
  if (!CheckConnection()) {
    FProcessAborted = true;
    NoteFailure(remote, L"the connection to the server was lost");
    return false;
  }
  // Without a destination callback nothing is written, and the item counts as done.
  if (!FDestStreamCallBack) return true;
  TStream* s = nullptr;
  try {
    s = FDestStreamCallBack(FDestStreamSender, local, true);
  } catch (const Exception& e) {
    // The destination refused the item (a path too long, a folder in the way, ...).
    NoteFailure(remote, e.Message());
    return false;
  }
  // A null stream means the destination skipped the item.
  if (!s) return true;
  // The stream is owned here and freed on every return below, whether committed or not.
  std::unique_ptr<TStream> owned(s);
  // A folder needs nothing more once the destination has made it.
  if (folderOnly) return true;
  // A "226" proves nothing: a server that lost its file half-way, or whose data connection was
  // cut, still says it. The file is whole when the bytes that came are the size the server gave.
  const std::int64_t expected = ListedSize >= 0 ? ListedSize : FTPObj->FileSize(remote);
  if (!FTPObj->RetrieveFileStream(s, Entry, false)) {
    NoteFailure(remote, FailureText());
    return false;
  }
  // RetrieveFileStream rewinds the stream, so seeking to its end gives the bytes received.
  // Example: 600 of 1000 listed bytes is a failure, and the target is not committed.
  const std::int64_t got = s->Seek(0, soEnd);
  if (expected >= 0 && got != expected) {
    NoteFailure(remote, L"the transfer ended after " + IntToStr(got) + L" of the " + IntToStr(expected) +
                            L" bytes the server gave for it; the file was not kept");
    return false;
  }
  // Only a download target has a final name to take; other streams are complete as written.
  if (auto* t = dynamic_cast<TFTPDownloadTarget*>(s)) {
    try {
      t->Commit();
    } catch (const Exception& e) {
      NoteFailure(remote, e.Message());
      return false;
    }
  }
  return true;
}

bool TFTPInArchive::DownloadFolder(const std::string& Path, int Depth, const std::vector<std::string>& Keys) {
  const std::string base = WithSlash(Path);
  auto again = [&] {
    // Not a failure: what the folder holds was (or is being) downloaded under its first name.
    LogEvent(L"Not walked again: " + ShownFTPName(DecodeFTPText(base)) +
             L" leads to a folder this download has entered already");
    return true;
  };
  try {
    // The depth limit stops a chain of folders that the keys do not catch.
    if (Depth > 64) {
      NoteFailure(base, L"folders nested more than 64 deep are not downloaded");
      return false;
    }
    // A folder is known by what the server says it is (its "unique" fact, the target of the link
    // leading to it, the path PWD gives once inside), not by the path typed to reach it: a link
    // back to a folder being downloaded would else be walked for ever.
    for (const std::string& k : Keys)
      if (FVisited.count(k)) return again();
    std::wstring dummy;
    if (!ListRaw(Path, dummy)) {
      NoteFailure(base, FailureText());
      return false;
    }
    // Inserting the server's own name for the folder fails when it was entered before under
    // another path, and the walk stops there.
    if (!FVisited.insert("p:" + WithSlash(FCurrentDirUTF8)).second) return again();
    // The keys it was reached by are recorded only once the folder has really been entered.
    FVisited.insert(Keys.begin(), Keys.end());
    // Deeper calls replace FItems and the current folder, so both are copied first.
    const std::vector<TFTPListRec> items = FItems;
    const std::string here = FCurrentDirUTF8;
    // An empty folder is passed on as a '*' entry, without its trailing '/', so the destination
    // makes it.
    if (items.empty()) return DownloadFile("*" + base.substr(0, base.size() - 1));
    bool ok = true;
    for (const TFTPListRec& r : items) {
      // A stopped transfer or a lost connection ends the walk at the next item.
      if (FProcessAborted) return false;
      const std::wstring why = FTPItemNameRefusal(DecodeFTPText(r.FileName));
      if (!why.empty()) {
        // Refused and named; the other items of the folder still come.
        NoteFailure(base + r.FileName, why);
        ok = false;
        continue;
      }
      if (r.Directory) {
        // The recursion runs before ok is tested, so one failure does not skip the later items.
        ok = DownloadFolder(base + r.FileName, Depth + 1, FolderKeys(r, here)) && ok;
      } else {
        // A progress answer other than S_OK stops the folder.
        if (Progress(true, r.FileSize) != S_OK) return false;
        ok = DownloadFile(base + r.FileName, ListedSizeOf(r)) && ok;
      }
    }
    return ok;
  } catch (const Exception& e) {
    // An exception, for example from a listing, ends this folder only and is noted as its failure.
    NoteFailure(base, e.Message());
    return false;
  }
}

void TFTPInArchive::ExtractItems(PCardArray items, std::uint32_t count, bool /*test*/, void* sender,
                                 T7zGetStreamCallBack callback) {
  FExtractSender = sender;
  FExtractCallBack = callback;
  FProcessAborted = false;
  FVisited.clear();
  // Guard clears the callbacks on every exit, exceptions included, so they are never called after
  // the operation.
  struct Guard {
    TFTPInArchive* A;
    ~Guard() {
      A->FExtractSender = nullptr;
      A->FExtractCallBack = nullptr;
      A->FDestStreamSender = nullptr;
      A->FDestStreamCallBack = nullptr;
    }
  } guard{this};
  if (!FTPObj) throw EFTPError(L"Not connected");
  // Every local name is taken relative to this folder.
  FOriginOfOperation = WithSlash(FCurrentDirUTF8);
  struct TWork {
    std::string Path;  // on the server
    bool Folder;
    std::int64_t Size, ListedSize;
    std::vector<std::string> Keys;
  };
  std::vector<TWork> work;
  // The work list is built before any download, since folder downloads replace FItems; indexes
  // beyond the listing are skipped.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (items[i] >= FItems.size()) continue;
    const TFTPListRec& r = FItems[items[i]];
    work.push_back({FOriginOfOperation + r.FileName, r.Directory, r.FileSize, ListedSizeOf(r),
                    r.Directory ? FolderKeys(r, FOriginOfOperation) : std::vector<std::string>()});
  }
  for (std::size_t i = 0; i < work.size(); ++i) {
    const TWork& w = work[i];
    // Failures are collected per entry, so the question lists only this entry's.
    FFailures.clear();
    bool ok;
    const std::wstring why = FTPItemNameRefusal(DecodeFTPText(w.Path.substr(FOriginOfOperation.size())));
    if (!why.empty()) {
      NoteFailure(w.Path, why);
      ok = false;
    } else if (w.Folder) {
      ok = DownloadFolder(w.Path, 0, w.Keys);
    } else {
      // A progress answer other than S_OK stops the run before this file.
      if (Progress(true, w.Size) != S_OK) break;
      ok = DownloadFile(w.Path, w.ListedSize);
    }
    // An abort (a stopped transfer or a lost connection) ends the run without a question.
    if (FProcessAborted) break;
    // No question is asked once the user has answered Yes to all, or when there is no callback.
    if (!ok && FConfirmFileMissingOrForbidden != dmmrYesToAll && FFTPConfirmActionCallback) {
      // The last entry gets OK only, since nothing is left to continue with.
      bool last = i + 1 == work.size();
      // Every item of this entry that was not written, each with its reason.
      std::wstring text;
      // When nothing was noted, the client's last failure and the entry's name are shown instead.
      if (FFailures.empty()) text = FailureText() + L"\r\n" + ShownFTPName(DecodeFTPText(w.Path)) + L"\r\n";
      // At most 20 failures are listed; the count of the rest points to the log.
      constexpr std::size_t Shown = 20;
      for (std::size_t k = 0; k < FFailures.size() && k < Shown; ++k) text += FFailures[k] + L"\r\n";
      if (FFailures.size() > Shown)
        text += L"and " + IntToStr(static_cast<int64>(FFailures.size() - Shown)) + L" more (see the log)\r\n";
      if (!last) text += L"\r\n" + GetLangConstant(L"QZListConfirmContinueFTPafterErr");
      auto answer = static_cast<TDlgMessModalResult>(
          Confirm(last ? Btn(btOK) : Btn(btYes) | Btn(btNo) | Btn(btYesToAll), dtWarning, text));
      // No stops the remaining entries; Yes to all is kept in a member and holds for later calls
      // too.
      if (answer == dmmrNo) break;
      if (answer == dmmrYesToAll) FConfirmFileMissingOrForbidden = dmmrYesToAll;
    }
  }
  // Back in the folder the download started from, with its listing.
  if (FTPObj && FCurrentDirUTF8 != FOriginOfOperation) {
    std::wstring dummy;
    try {
      ListRaw(FOriginOfOperation, dummy);
    } catch (const Exception&) {
    }
  }
}

void TFTPInArchive::Close() {
  if (FTPObj) {
    // The name is kept for the log line written after the logout.
    const std::wstring who = FLogWho;
    bool ok = false;
    try {
      // Logout errors are swallowed, so the cache and the base archive are still closed.
      ok = FTPObj->Logout();
    } catch (...) {
    }
    LogEvent(ok ? L"LOGOUT from " + who : std::wstring(L"LOGOUT FAILED!"));
    FTPObj.reset();
  }
  // The cached listing files are deleted along with the connection.
  FTPClearCache();
  FCachePaths.reset();
  FItems.clear();
  T7zInArchive::Close();
}

// ---------------------------------------------------------------------------------------------
// TFTPOutArchive
// ---------------------------------------------------------------------------------------------

TFTPOutArchive::TFTPOutArchive(const std::wstring& lib) : TFTPInArchive(lib), My7zOutArchive(CreateOutArchive(lib)) {}

TFTPOutArchive::~TFTPOutArchive() = default;

void TFTPOutArchive::AddFilesToCustomBatchList(const std::wstring& Dir, const std::wstring& aPackedPath,
                                               const std::wstring& Willcards, bool recurse, T7zBatchList& BatchList) {
  // These calls pass on to the inner output archive; without it they do nothing or give 0.
  if (My7zOutArchive) My7zOutArchive->AddFilesToCustomBatchList(Dir, aPackedPath, Willcards, recurse, BatchList);
}

void TFTPOutArchive::AddFileToCustomBatchList(const std::wstring& Filename, const std::wstring& aPackedPath,
                                              T7zBatchList& BatchList) {
  if (My7zOutArchive) My7zOutArchive->AddFileToCustomBatchList(Filename, aPackedPath, BatchList);
}

void TFTPOutArchive::CreateFolderTree(const std::wstring& NewDirTree, const std::wstring& aPackedPath,
                                      T7zBatchList& BatchList) {
  if (My7zOutArchive) My7zOutArchive->CreateFolderTree(NewDirTree, aPackedPath, BatchList);
}

std::int64_t TFTPOutArchive::VolumeFileInBatchCust(const T7zBatchList& BatchList) {
  return My7zOutArchive ? My7zOutArchive->VolumeFileInBatchCust(BatchList) : 0;
}

void TFTPOutArchive::SetGetSrcClassicStreamCallBack(void* Sender, T7zGetSrcClassicStreamCallBack Callback) {
  FGetSrcClassicStreamSender = Sender;
  FGetSrcClassicStreamCallBack = Callback;
}

bool TFTPOutArchive::ForceFTPDirs(const std::string& PathIn, const std::string& Base) {
  std::string path = PathIn;
  // Leading and trailing '/' are dropped, and the path is taken relative to Base.
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.back() == '/') path.pop_back();
  bool ok = true;
  // With an empty Base, the path is relative to the current folder and the client stays in its
  // last part.
  if (!Base.empty()) FTPObj->ChangeWorkingDir(Base);
  std::size_t p = 0;
  while (p <= path.size() && !path.empty()) {
    std::size_t slash = path.find('/', p);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(p, slash - p);
    p = slash + 1;
    if (seg.empty()) continue;
    // Each part is entered, or made and then entered. A failed part makes the result false, but
    // the following parts are still tried. Example: "a/b" under "/up/" enters /up/, then a, then
    // b, and goes back to /up/.
    if (!FTPObj->ChangeWorkingDir(seg) && !(FTPObj->CreateDir(seg) && FTPObj->ChangeWorkingDir(seg))) ok = false;
    // The last part ends the loop.
    if (slash == path.size()) break;
  }
  if (!Base.empty()) FTPObj->ChangeWorkingDir(Base);
  return ok;
}

void TFTPOutArchive::AskContinue(const std::wstring& Where) {
  if (!FFTPConfirmActionCallback) return;
  std::wstring text =
      FailureText() + L"\r\n" + Where + L"\r\n\r\n" + GetLangConstant(L"QZListConfirmContinueFTPafterErr");
  // No sets the abort flag; without a callback the run goes on.
  if (Confirm(Btn(btYes) | Btn(btNo), dtError, text) == dmmrNo) FProcessAborted = true;
}

void TFTPOutArchive::AddItems(std::unique_ptr<TStream> /*Stream*/, std::uint32_t /*NbrItems*/,
                              T7zBatchList& BatchItems) {
  if (!FTPObj) throw EFTPError(L"Not connected");
  // Listings cached before this change would show the site as it was.
  FTPClearCache();
  // Uploads are binary, whatever mode was set before.
  FTPObj->BinaryMode = true;
  FTPObj->DirectFile = false;
  FProcessAborted = false;
  // collision holds the latest answer: Yes to all stops the checks, and No to all skips existing
  // files without asking.
  TDlgMessModalResult collision = dmmrYes;
  const std::string base = FCurrentDirUTF8;
  for (auto& slot : BatchItems) {
    if (!slot) continue;
    T7zBatchItem& item = *slot;
    std::string packed = U8(item.PackedPath);
    // Packed paths use '\'; the server gets '/'.
    std::replace(packed.begin(), packed.end(), '\\', '/');
    const std::wstring where = DecodeFTPText(WithSlash(base) + packed);
    if (item.IsFolder) {
      if (!ForceFTPDirs(packed, base)) AskContinue(where);
    } else {
      bool go = true;
      std::size_t slash = packed.rfind('/');
      std::string folder = slash == std::string::npos ? std::string() : packed.substr(0, slash);
      std::string name = slash == std::string::npos ? packed : packed.substr(slash + 1);
      // The item's folder is made below base before its file is sent; a failure asks whether to go
      // on.
      if (!folder.empty() && !ForceFTPDirs(folder, base)) {
        AskContinue(where);
        go = !FProcessAborted;
      }
      if (go && collision != dmmrYesToAll) {
        // The item's own remote folder is where a file of the same name would be replaced.
        bool exists = FTPFileExists(folder.empty() ? std::string(".") : WithSlash(base) + folder, DecodeFTPText(name));
        if (exists && collision != dmmrNoToAll) {
          collision = static_cast<TDlgMessModalResult>(
              Confirm(Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll), dtWarning,
                      GetLangConstantFmt(L"QZOpsTrdErrCreateCollision", {DecodeFTPText(packed)})));
          // Cancel returns at once, with the abort flag cleared.
          if (collision == dmmrCancel) {
            LogEvent(GetLangConstant(L"QZOpsTrdErrDiskFullCancelTitle"));
            FProcessAborted = false;
            ReportItemResult(0);
            return;
          }
        }
        // Without a question (no callback) an existing file is replaced, as a new one is written.
        if (exists && FFTPConfirmActionCallback) go = collision == dmmrYes || collision == dmmrYesToAll;
      }
      if (go) {
        TStream* src = nullptr;
        // A missing source callback counts as a failed source.
        HRESULT hr = FGetSrcClassicStreamCallBack
                         ? FGetSrcClassicStreamCallBack(FGetSrcClassicStreamSender, item.FileName, src)
                         : E_FAIL;
        std::unique_ptr<TStream> owned(src);
        SizeIn = SizeOut = 0;
        // The connection check returns to base, which packed is relative to; the upload is sent
        // without resume.
        bool ok = SUCCEEDED(hr) && src && CheckConnection(base) && FTPObj->StoreFileStream(src, packed, false);
        // A failure asks whether to go on, unless the run has already stopped.
        if (!ok && !FProcessAborted) AskContinue(where);
      }
    }
    // A stop reports 10 for the item and ends the batch; otherwise each item reports 0.
    if (FProcessAborted) {
      ReportItemResult(10);
      return;
    }
    ReportItemResult(0);
  }
}

void TFTPOutArchive::RenameItem(std::unique_ptr<TStream> /*Stream*/, std::uint32_t /*NbrItems*/,
                                T7zBatchList& BatchItems) {
  if (!FTPObj) throw EFTPError(L"Not connected");
  // Listings cached before this change would show the site as it was.
  FTPClearCache();
  // Batch items are paired with listing entries by position: item i renames FItems entry i, and
  // extra entries on either side are ignored.
  const std::vector<TFTPListRec> listing = FItems;
  for (std::size_t i = 0; i < BatchItems.size() && i < listing.size(); ++i) {
    if (!BatchItems[i]) continue;
    std::string target = U8(BatchItems[i]->PackedPath);
    std::replace(target.begin(), target.end(), '\\', '/');
    // For a target holding '/', its first folder is made below the current folder; deeper folders
    // are not made.
    std::size_t slash = target.find('/');
    if (slash != std::string::npos) ForceFTPDirs(target.substr(0, slash), FCurrentDirUTF8);
    if (!CheckConnection() || !FTPObj->RenameFile(listing[i].FileName, target)) {
      // A failure is shown with OK only, and the next item follows.
      if (FFTPConfirmActionCallback)
        Confirm(Btn(btOK), dtError,
                FailureText() + L"\r\n" + WithSlash(FCurrentDir) + DecodeFTPText(listing[i].FileName) + L".");
    }
    ReportItemResult(0);
  }
}

void TFTPOutArchive::DeleteItems(std::unique_ptr<TStream> /*Stream*/, std::uint32_t /*NbrItems*/,
                                 T7zBatchList& BatchItems) {
  if (!FTPObj) throw EFTPError(L"Not connected");
  // Listings cached before this change would show the site as it was.
  FTPClearCache();
  const std::string remembered = FCurrentDirUTF8;
  FProcessAborted = false;
  std::wstring dummy;
  for (auto& slot : BatchItems) {
    // Empty slots and items whose Modification has the 4 bit set are passed over.
    if (!slot || (slot->Modification & 4) != 0) continue;
    std::string packed = U8(slot->PackedPath);
    std::replace(packed.begin(), packed.end(), '\\', '/');
    bool ok;
    if (slot->IsFolder) {
      // A folder is removed by its name under the remembered folder; a file by its packed path.
      ok = RemoveFTPFolder(WithSlash(remembered), U8(slot->FileName));
    } else {
      ok = CheckConnection(remembered) && FTPObj->DeleteFile(packed);
    }
    if (!ok) AskContinue(DecodeFTPText(packed));
    // A stop lists the remembered folder again before returning, as the normal end does, so FItems
    // shows what is left.
    if (FProcessAborted) {
      ReportItemResult(10);
      try {
        ListRaw(remembered, dummy);
      } catch (const Exception&) {
      }
      return;
    }
    ReportItemResult(0);
  }
  try {
    ListRaw(remembered, dummy);
  } catch (const Exception&) {
  }
}

bool TFTPOutArchive::RemoveFTPFolder(const std::string& Parent, const std::string& Name) {
  // FVisited is shared with downloads and cleared for each removal; Entries counts across the
  // whole tree.
  FVisited.clear();
  int entries = 0;
  return RemoveFolderTree(Parent, Name, 0, entries);
}

bool TFTPOutArchive::RemoveFolderTree(const std::string& Parent, const std::string& Name, int Depth, int& Entries) {
  const std::string full = WithSlash(Parent) + Name;
  // An empty folder, a file or a link can go at once; only otherwise is the folder listed.
  if (FTPObj->DeleteDir(full) || FTPObj->DeleteFile(full)) return true;
  // Beyond MaxDepth or MaxEntries the folder is left in place and reported as not removed.
  if (Depth >= MaxDepth || Entries >= MaxEntries) return false;
  if (!FTPObj->ChangeWorkingDir(full)) return false;
  // A folder met again (a link walked into it) is not emptied twice.
  std::string here = FTPObj->GetCurrentDir();
  // The server's own name for the folder identifies it, so a folder met again is not walked twice.
  if (!FVisited.insert(here.empty() ? full : here).second) return false;
  if (!FTPObj->List("", false)) return false;
  struct Entry {
    std::string Name;
    bool Folder, Link;
  };
  // The entries are copied out, since deleting and recursing change the client's list.
  std::vector<Entry> list;
  for (const TFTPListRec& r : FTPObj->FtpList.ItemList()) {
    // A link is known by the MLSD flag or an 'l' permission, and is never treated as a folder.
    bool link = r.Link || (!r.Permission.empty() && (r.Permission[0] == 'l' || r.Permission[0] == 'L'));
    list.push_back({r.FileName, r.Directory && !link, link});
  }
  for (const Entry& e : list) {
    // A lost connection that is not restored stops the emptying.
    if (!CheckConnection(full)) break;
    if (++Entries > MaxEntries) break;
    // Names holding '/' and dot names would reach outside the folder, so they are skipped.
    if (e.Name.find('/') != std::string::npos || e.Name == "." || e.Name == "..") continue;
    const std::string child = WithSlash(full) + e.Name;
    // Links are removed themselves, never followed.
    if (!e.Folder && FTPObj->DeleteFile(child)) continue;
    // A subfolder's result is not checked; the final removal tells whether the tree went.
    if (e.Folder) RemoveFolderTree(full, e.Name, Depth + 1, Entries);
  }
  // The client leaves the folder before removing it.
  FTPObj->ChangeWorkingDir(Parent);
  return FTPObj->DeleteDir(full);
}

// ---------------------------------------------------------------------------------------------

TComPtr<I7zInArchive> CreateFTPInArchive(const std::wstring& Lib) {
  return TakeReference(static_cast<I7zInArchive*>(new TFTPInArchive(Lib)));
}

TComPtr<TFTPOutArchive> CreateFTPOutArchive(const std::wstring& Lib) { return TakeReference(new TFTPOutArchive(Lib)); }
