/*
 * Each fake holds a reference to one call log owned by the test, which must outlive it. The shell
 * fake subclasses the real TIShellFolderList and forwards navigation only when Real is set. The
 * archive and FTP fakes answer from public flags and can drop their location through INeedToQuit.
 * OpLine and PIDLNames turn operation requests into single comparable lines, and the search link
 * stores the events it is handed so a test can fire them.
 */
#pragma once
// Recording fakes for the panel-controller tests. Every model writes what it is asked into one
// shared log ("shell text C:\x", "archive open C:\a.zip", "ftp connect ..."), so that a routing
// test reads as the list of calls a location caused. The shell model is the real one with its
// navigation calls recorded (and, with Real, carried out); the archive, FTP and search models
// are fakes with scripted answers.
#include <memory>
#include <string>
#include <vector>

#include "models/ModelFakes.h"
#include "models/controller/frmLVControler.h"
#include "platform/rtl/SysUtils.h"

namespace qztest {

using TCallLog = std::vector<std::wstring>;

// A null PIDL prints as "<nil>", so a log line always names something.
inline std::wstring PIDLName(PItemIDList P) {
  if (!P) return L"<nil>";
  std::wstring N;
  GetPIDLParsingName(P, N);
  return N;
}

// Only file-name parts, comma-separated with no trailing comma: PIDLs for C:\d\a.txt and
// C:\d\b.txt give "a.txt,b.txt".
inline std::wstring PIDLNames(const TIDListArray& A) {
  std::wstring R;
  for (PItemIDList P : A) R += (R.empty() ? L"" : L",") + ExtractFileName(PIDLName(P));
  return R;
}

// Op is printed as its enum number and cb tells whether the first callback was set, e.g. "shell
// launchsel op=2 target=d cb=1 silent=0".
inline std::wstring OpLine(const wchar_t* Who, TOperationBetweenFrames Op, PItemIDList Target, bool Callbacks,
                           bool Silent) {
  return std::wstring(Who) + L" op=" + std::to_wstring(Op) + L" target=" + ExtractFileName(PIDLName(Target)) + L" cb=" +
         (Callbacks ? L"1" : L"0") + L" silent=" + (Silent ? L"1" : L"0");
}

class RecordingShellModel : public TIShellFolderList {
 public:
  explicit RecordingShellModel(TCallLog& L) : Log(L) {}
  TCallLog& Log;
  bool Real = false;  // carry the navigation out (list real folders)

  bool SetPath(const std::wstring& V, bool S) override {
    Log.push_back(L"shell text " + V);
    // With Real false every path counts as reached without listing anything, so routing tests need
    // no real folders.
    return Real ? TIShellFolderList::SetPath(V, S) : true;
  }
  bool SetPath(PItemIDList P, PItemIDList Pre, int Sel) override {
    Log.push_back(L"shell pidl " + PIDLName(P));
    return Real ? TIShellFolderList::SetPath(P, Pre, Sel) : true;
  }
  void ListViewDblClick() override {
    PFSItem F = GetFSItemFocused();
    Log.push_back(L"shell dblclick " + (F ? F->DisplayName : std::wstring(L"<none>")));
  }
  void Back() override { Log.push_back(L"shell back"); }
  void ReReadSource() override { Log.push_back(L"shell reread"); }
  bool CreateNewDir(const std::wstring&, const std::wstring& Name) override {
    Log.push_back(L"shell mkdir " + Name);
    return true;
  }
  bool LaunchFileOperation(PItemIDList Target, TNotifyEvent C, TNotifyEvent, TNotifyEvent, TOperationBetweenFrames Op,
                           bool, bool Silent, bool Parent) override {
    Log.push_back(OpLine(L"shell launchsel", Op, Target, C != nullptr, Silent) + L" parent=" + (Parent ? L"1" : L"0"));
    return true;
  }
  // Thread results reaching this model are only logged and have no other effect.
  void WMCommonThreadCallback(TModelRequestResult&) override { Log.push_back(L"shell callback"); }
};

class RecordingArchiveModel : public FakeModelOf<TNonFSFolderList> {
 public:
  explicit RecordingArchiveModel(TCallLog& L) : Log(L) {}
  TCallLog& Log;
  std::vector<std::wstring> Handles;  // parsing names of the files its layer opens
  bool FailOpen = false, ThrowOnOpen = false;
  bool ExtractResult = true, ExtractWrites = true;
  bool Kept = false;

  // Case-insensitive match against Handles. A match sets Kept, which SetPath requires, so the
  // handle check must come first. Force changes only the log text.
  bool DoYouHandleThisNonFSAndKeepHandler(PItemIDList P, bool Force) override {
    std::wstring N = PIDLName(P);
    Log.push_back(L"archive handle " + N + (Force ? L" forced" : L""));
    for (const auto& H : Handles)
      if (AnsiSameText(H, N)) return Kept = true;
    return false;
  }
  bool SetPath(PItemIDList P, PItemIDList, int) override {
    Log.push_back(L"archive open " + PIDLName(P));
    // The throw and the false returns happen before FullPIDL changes, so a failed open keeps the
    // old location.
    if (ThrowOnOpen) throw Exception(L"damaged archive");
    if (FailOpen || !Kept) return false;
    // The old PIDL is freed and a clone stored, so the model owns its copy while P stays the
    // caller's.
    FreePIDL(FullPIDL);
    FullPIDL = ILClone(P);
    CurrentNonWinFSName = PIDLName(P);
    return true;
  }
  bool SetPath(const std::wstring& V, bool) override {
    Log.push_back(L"archive inner " + V);
    return true;
  }
  void ListViewDblClick() override { Log.push_back(L"archive dblclick"); }
  void Back() override { Log.push_back(L"archive back"); }
  void ReReadSource() override { Log.push_back(L"archive reread"); }
  void CloseFS() override { Log.push_back(L"archive close"); }
  // The location stays available only while the archive file exists, so a test can delete it to
  // make the model lose it.
  bool IsPathStillAvailable() override { return FileExists(CurrentNonWinFSName); }
  bool LaunchFileOperation(PItemIDList Target, TNotifyEvent C, TNotifyEvent, TNotifyEvent, const TIDListArray& Src,
                           TOperationBetweenFrames Op, TShiftState, bool, bool Silent) override {
    Log.push_back(OpLine(L"archive launch", Op, Target, C != nullptr, Silent) + L" src=" + PIDLNames(Src));
    return true;
  }
  bool LaunchFileOperation(PItemIDList Target, TNotifyEvent C, TNotifyEvent, TNotifyEvent, TOperationBetweenFrames Op,
                           bool, bool Silent, bool Parent) override {
    Log.push_back(OpLine(L"archive launchsel", Op, Target, C != nullptr, Silent) + L" parent=" +
                  (Parent ? L"1" : L"0"));
    return true;
  }
  void WMCommonThreadCallback(TModelRequestResult&) override { Log.push_back(L"archive callback"); }
  void CloseNonWinFSHandler() override {}
  // Serves both extraction overrides. When ExtractWrites is set it creates Dest + "x.txt", so Dest
  // must end with a separator. CREATE_NEW fails on an existing file and that is ignored; the
  // result is ExtractResult either way.
  bool Extract(const std::wstring& Dest) {
    Log.push_back(L"archive extract");
    if (ExtractWrites) {
      HANDLE H = CreateFileW((Dest + L"x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
    }
    return ExtractResult;
  }
  bool ExtractFilesSelected(const std::wstring& Dest, bool, bool, bool, bool) override { return Extract(Dest); }
  bool ExtractFSItem(PFSItem, const std::wstring& Dest, bool, bool, bool) override { return Extract(Dest); }
  bool ExtractItems(const TStringList&, const std::wstring&, bool, bool, bool) override { return false; }
  void LoseLocation() { INeedToQuit(this); }
};

// Connects to the hosts in Reachable; "raise.example" raises from inside the FTP layer.
class RecordingFTPModel : public FakeModelOf<TNonFSFTPFolderList> {
 public:
  RecordingFTPModel(TCallLog& L, const std::vector<std::wstring>& R) : Log(L), Reachable(R) {}
  TCallLog& Log;
  std::vector<std::wstring> Reachable;

  // Logs every setting, password included, and stores the log pointer before any outcome, so a
  // failed connect still keeps it.
  bool SetPathFTP(const TFTPSettings& S, TStrings* Log_) override {
    Log.push_back(L"ftp connect host=" + S.TargetHost + L" port=" + S.TargetPort + L" user=" + S.UserName + L" pass=" +
                  S.Password + L" dir=" + S.InitDir + L" tls=" + (S.AutoTLS ? L"1" : L"0"));
    lLog = Log_;
    // Throws after logging, so the attempt still shows in the log.
    if (S.TargetHost == L"raise.example") throw Exception(L"socket error");
    for (const auto& H : Reachable)
      if (H == S.TargetHost) {
        // Later reread and close lines print this name.
        CurrentNonWinFSName = FTPConnectionName(S);
        if (Log_) Log_->Add(L"2026-01-01 00:00:00 : connected");
        return true;
      }
    // Hosts not in Reachable fail without throwing.
    return false;
  }
  void ReReadSource() override { Log.push_back(L"ftp reread " + CurrentNonWinFSName); }
  void CloseFS() override { Log.push_back(L"ftp close " + CurrentNonWinFSName); }
  void ListViewDblClick() override { Log.push_back(L"ftp dblclick"); }
  bool LaunchFileOperation(PItemIDList Target, TNotifyEvent C, TNotifyEvent, TNotifyEvent, const TIDListArray& Src,
                           TOperationBetweenFrames Op, TShiftState, bool, bool Silent) override {
    Log.push_back(OpLine(L"ftp launch", Op, Target, C != nullptr, Silent) + L" src=" + PIDLNames(Src));
    return true;
  }
  bool LaunchFileOperation(PItemIDList Target, TNotifyEvent C, TNotifyEvent, TNotifyEvent, TOperationBetweenFrames Op,
                           bool, bool Silent, bool) override {
    Log.push_back(OpLine(L"ftp launchsel", Op, Target, C != nullptr, Silent));
    return true;
  }
  // This fake never claims a PIDL location; only SetPathFTP connects.
  bool DoYouHandleThisNonFSAndKeepHandler(PItemIDList, bool) override { return false; }
  bool SetPath(PItemIDList, PItemIDList, int) override { return false; }
  bool SetPath(const std::wstring&, bool) override { return true; }
  void CloseNonWinFSHandler() override {}
  bool ExtractFilesSelected(const std::wstring&, bool, bool, bool, bool) override { return false; }
  bool ExtractFSItem(PFSItem, const std::wstring&, bool, bool, bool) override { return false; }
  bool ExtractItems(const TStringList&, const std::wstring&, bool, bool, bool) override { return false; }
  void LoseConnection() { INeedToQuit(this); }
};

class RecordingSearchLink : public TSearchModelLink {
 public:
  explicit RecordingSearchLink(TCallLog& L) : Log(L) {}
  TCallLog& Log;
  FakeModel Search;
  // Empty until the controller sets them; a test then calls them as a running search would.
  TNotifyEvent NeedToQuit;
  TNotifyEvent Begin, Finish;

  // The search results live in the embedded FakeModel, which the test can inspect.
  TCommonFrmLVModel* Model() override { return &Search; }
  void SetNeedToQuit(TNotifyEvent E) override { NeedToQuit = std::move(E); }
  void SearchStart() override { Log.push_back(L"search start"); }
  void SearchAbort() override { Log.push_back(L"search abort"); }
  TComponent* FindFile() override { return nullptr; }
  void SetOnSearchBegin(TNotifyEvent E) override { Begin = std::move(E); }
  void SetOnSearchFinish(TNotifyEvent E) override { Finish = std::move(E); }
  void SetOnSearchOpenFolder(TSearchOpenFolderEvent) override {}
};

}  // namespace qztest
