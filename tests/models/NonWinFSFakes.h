/*
 * Recording fakes for the file-operation layer. RecordingFileOpDialog keeps each entry's folder
 * interface and PIDLs, logs its calls, and on Execute fires its created, launched and destroyed
 * events in that order, skipping launched when Confirm is false. FakeArchiveModel opens only paths
 * listed in Handles: DoYouHandleThisNonFSAndKeepHandler must succeed before SetPath with a PIDL
 * accepts it, and CloseNonWinFSHandler resets that. FakeFTPModel connects only to hosts in
 * Reachable and names the connection with FTPConnectionName. Extraction calls are logged and
 * succeed in the archive fake; in the FTP fake they return false.
 */
#pragma once
// Recording fakes of what the models need of the file-operation layer: the operation dialog
// (entries, settings and the events in their order) and the archive and FTP models with
// scripted answers. The real classes replace them; callers are tested against these.
#include <string>
#include <vector>

#include "models/ModelFakes.h"
#include "models/list/uNonWinFSModels.h"

namespace qztest {

class RecordingFileOpDialog : public TFileOpDialog {
 public:
  struct Entry {
    // ParentSF holds a reference taken in ListFOParams and FullPIDL is freed with the entry;
    // SimplePIDL is only stored.
    IShellFolder* ParentSF = nullptr;
    PItemIDList SimplePIDL = nullptr, FullPIDL = nullptr;
    int ImageIdx = 0;
    bool Sort = false;
  };
  std::vector<Entry> Entries;
  std::vector<std::wstring> Calls;  // "AddFOToList", "ListFOParams 0", "Execute modal" ...
  HIMAGELIST SmallImages = nullptr;
  bool Details = false;
  std::wstring CurrentDirectory;
  bool Confirm = true;  // Execute: the user confirms (fires Launched) or cancels

  ~RecordingFileOpDialog() override {
    // Releases each entry's folder reference and full PIDL, then the PIDLTarget the caller
    // assigned.
    for (Entry& E : Entries) {
      if (E.ParentSF) E.ParentSF->Release();
      ILFree(E.FullPIDL);
    }
    ILFree(PIDLTarget);
  }
  int AddFOToList() override {
    Calls.push_back(L"AddFOToList");
    Entries.emplace_back();
    // Index of the new empty entry, 0 for the first.
    return static_cast<int>(Entries.size()) - 1;
  }
  void ListFOParams(int Index, IShellFolder* ParentSF, PItemIDList aSimplePIDL, PItemIDList aFullPIDL, int ImageIdx,
                    bool Sort) override {
    Calls.push_back(L"ListFOParams " + std::to_wstring(Index) + (Sort ? L" sort" : L""));
    // at throws std::out_of_range for an index AddFOToList never returned.
    Entry& E = Entries.at(static_cast<size_t>(Index));
    // Releases what an earlier call stored at this index before overwriting, so repeated calls on
    // one index hold one reference and one PIDL.
    if (E.ParentSF) E.ParentSF->Release();
    ILFree(E.FullPIDL);
    E = Entry{ParentSF, aSimplePIDL, aFullPIDL, ImageIdx, Sort};
    // The entry keeps its own reference, given back on overwrite or in the destructor.
    if (ParentSF) ParentSF->AddRef();
  }
  void SetLVSmImageListHandle(HIMAGELIST Value) override { SmallImages = Value; }
  void SetShowDetails(bool Value) override { Details = Value; }
  void SetCurrentDirectory(const std::wstring& Value) override { CurrentDirectory = Value; }
  int Execute(bool Modal) override {
    Calls.push_back(Modal ? L"Execute modal" : L"Execute background");
    // Created always fires first and destroyed last; launched fires between them only when Confirm
    // is set, and any unset event is skipped.
    if (OnFrmFileOpCreated) OnFrmFileOpCreated(nullptr);
    if (Confirm && OnFrmFileOpLaunched) OnFrmFileOpLaunched(nullptr);
    if (OnFrmFileOpDestroyed) OnFrmFileOpDestroyed(nullptr);
    // IDOK when confirmed, IDCANCEL otherwise.
    return Confirm ? IDOK : IDCANCEL;
  }
};

// An archive model whose archive layer accepts the files named in Handles.
class FakeArchiveModel : public FakeModelOf<TNonFSFolderList> {
 public:
  std::vector<std::wstring> Handles;  // parsing names of the files it opens
  std::vector<std::wstring> Calls;
  bool HandlerKept = false;

  // Compares the PIDL's parsing name with each entry of Handles; a match sets HandlerKept and
  // returns true. Every call is logged, with " forced" when bForceInArchive is set.
  bool DoYouHandleThisNonFSAndKeepHandler(PItemIDList NonFSFullPIDL, bool bForceInArchive) override {
    std::wstring Name;
    GetPIDLParsingName(NonFSFullPIDL, Name);
    Calls.push_back(L"Handle " + Name + (bForceInArchive ? L" forced" : L""));
    for (const auto& H : Handles)
      if (H == Name) return HandlerKept = true;
    return false;
  }
  bool SetPath(PItemIDList aFullID, PItemIDList, int) override {
    // Refuses any PIDL until a handle call has succeeded, so tests must ask
    // DoYouHandleThisNonFSAndKeepHandler first.
    if (!HandlerKept) return false;
    // Frees the previous FullPIDL before storing a clone of the new one.
    FreePIDL(FullPIDL);
    FullPIDL = ILClone(aFullID);
    GetPIDLParsingName(aFullID, CurrentNonWinFSName);
    Calls.push_back(L"SetPath " + CurrentNonWinFSName);
    return true;
  }
  bool SetPath(const std::wstring& Value, bool) override {
    Calls.push_back(L"SetPath inner " + Value);
    // The inner path is stored without any check and always accepted.
    FInternalPath = Value;
    return true;
  }
  bool IsPathStillAvailable() override {
    // Available while the file named by CurrentNonWinFSName still exists on disk.
    return GetFileAttributesW(CurrentNonWinFSName.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void CloseNonWinFSHandler() override {
    Calls.push_back(L"CloseNonWinFSHandler");
    HandlerKept = false;
  }
  bool ExtractFilesSelected(const std::wstring& Dest, bool, bool, bool, bool) override {
    Calls.push_back(L"ExtractFilesSelected " + Dest);
    return true;
  }
  bool ExtractFSItem(PFSItem Item, const std::wstring& Dest, bool, bool, bool) override {
    Calls.push_back(L"ExtractFSItem " + Item->FullPath + L" " + Dest);
    return true;
  }
  bool ExtractItems(const TStringList& Paths, const std::wstring& Dest, bool, bool, bool) override {
    Calls.push_back(L"ExtractItems " + std::to_wstring(Paths.Count()) + L" " + Dest);
    return true;
  }
  // The location went away: the model asks to be left.
  void LoseLocation() {
    // Fires INeedToQuit with the model as sender; nothing happens while it is unset.
    if (INeedToQuit) INeedToQuit(this);
  }
};

// An FTP model whose connection succeeds for the hosts in Reachable.
class FakeFTPModel : public FakeModelOf<TNonFSFTPFolderList> {
 public:
  std::vector<std::wstring> Reachable;
  bool SetPathFTP(const TFTPSettings& recFTP, TStrings* Log) override {
    // The log is stored even when the host turns out to be unreachable.
    lLog = Log;
    for (const auto& H : Reachable) {
      if (H != recFTP.TargetHost) continue;
      // The first matching host sets the name through FTPConnectionName, so tests can expect that
      // function's format.
      CurrentNonWinFSName = FTPConnectionName(recFTP);
      // One line per successful connection, so a test can count log entries.
      if (Log) Log->Add(L"2026-01-01 00:00:00 : connected to " + recFTP.TargetHost);
      return true;
    }
    // An unreachable host leaves CurrentNonWinFSName unchanged.
    return false;
  }
  bool DoYouHandleThisNonFSAndKeepHandler(PItemIDList, bool) override { return false; }
  bool SetPath(PItemIDList, PItemIDList, int) override { return false; }
  bool SetPath(const std::wstring& Value, bool) override {
    FInternalPath = Value;
    return true;
  }
  void CloseNonWinFSHandler() override {}
  bool ExtractFilesSelected(const std::wstring&, bool, bool, bool, bool) override { return false; }
  bool ExtractFSItem(PFSItem, const std::wstring&, bool, bool, bool) override { return false; }
  bool ExtractItems(const TStringList&, const std::wstring&, bool, bool, bool) override { return false; }
};

}  // namespace qztest
