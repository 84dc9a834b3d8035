// The controller's models and the routing of locations to them (see frmLVControler.h); the
// forwarded operations are in frmLVControlerOps.cpp.
#include "models/controller/frmLVControler.h"

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/Scopes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// Inner paths of an archive are cut at this length, as the archive layer's names are.
constexpr size_t MaxInnerPath = 260;

// OpenSSL's two libraries beside the program.
bool TLSLibrariesBesideProgram() {
  wchar_t Buf[MAX_PATH]{};
  DWORD N = GetModuleFileNameW(nullptr, Buf, MAX_PATH);
  // A count of MAX_PATH means the module path was cut off, so the check fails instead of looking
  // in a wrong folder.
  if (N == 0 || N >= MAX_PATH) return false;
  std::wstring Folder = ExtractFilePath(std::wstring(Buf, N));
#ifdef _WIN64
  const wchar_t *Ssl = L"libssl-3-x64.dll", *Crypto = L"libcrypto-3-x64.dll";
#else
  const wchar_t *Ssl = L"libssl-3.dll", *Crypto = L"libcrypto-3.dll";
#endif
  return FileExists(Folder + Ssl) && FileExists(Folder + Crypto);
}

bool AllDigits(const std::wstring& S) {
  // Empty text is not a number, so in host: the bare colon is not taken as a port separator.
  if (S.empty()) return false;
  for (wchar_t C : S)
    if (C < L'0' || C > L'9') return false;
  return true;
}

}  // namespace

// Walks up from Path until FileExists holds, then sets Pos to that prefix's length plus one, the
// start of the part inside it. For C:\a\b.zip\dir\f with b.zip present, Pos is 11 and the rest is
// dir\f.
bool FindExistingFileInPath(const std::wstring& Path, int& Pos) {
  std::wstring Text = Path;
  while (!FileExists(Text)) {
    std::wstring Folder = ExtractFileDir(Text);
    // When the parent is the same text, the walk can climb no further and nothing existed.
    if (AnsiSameText(Folder, Text)) return false;
    Text = Folder;
  }
  Pos = static_cast<int>(Text.size()) + 1;
  return true;
}

TFTPSettings ParseFTPAddress(const std::wstring& Address) {
  TFTPSettings R;
  // Schemes are found in the lowered copy but cut from Address, so user, password and host keep
  // their case.
  const std::wstring Lower = LowerCase(Address);
  std::wstring Host;
  size_t At = Lower.find(L"ftps://");
  if (At != std::wstring::npos) {
    R.AutoTLS = true;
    Host = Address.substr(At + 7, MaxInnerPath);
  } else if ((At = Lower.find(L"ftp://")) != std::wstring::npos) {
    Host = Address.substr(At + 6, MaxInnerPath);
  } else {
    Host = Address.substr(0, MaxInnerPath);
  }
  // Order matters: the user part ends at the first "@", the password may hold "/".
  size_t Sep = Host.find(L'@');
  // A leading @ is not a separator. For bob:pa/ss@host/pub, the user is bob, the password is
  // pa/ss, and host/pub is split below.
  if (Sep != std::wstring::npos && Sep >= 1) {
    std::wstring User = Host.substr(0, Sep);
    Host.erase(0, Sep + 1);
    size_t Colon = User.find(L':');
    // Likewise, a leading colon keeps the whole text as the user name.
    if (Colon != std::wstring::npos && Colon >= 1) {
      R.Password = User.substr(Colon + 1);
      User.erase(Colon);
    }
    R.UserName = User;
  }
  Sep = Host.find(L'/');
  if (Sep != std::wstring::npos && Sep >= 1) {
    R.InitDir = Host.substr(Sep);
    Host.erase(Sep);
  }
  // A port typed after the host is the port to connect to ("[v6]:port" for an IPv6 literal).
  size_t Colon = Host.rfind(L':');
  size_t Bracket = Host.rfind(L']');
  // host:21 gives port 21, and [::1]:21 gives port 21 with host [::1]. In [::1] the last colon is
  // before the bracket, and ::1 has two colons without brackets, so neither gets a port.
  if (Colon != std::wstring::npos && Colon >= 1 && (Bracket == std::wstring::npos || Bracket < Colon) &&
      (Bracket != std::wstring::npos || Host.find(L':') == Colon) && AllDigits(Host.substr(Colon + 1))) {
    R.TargetPort = Host.substr(Colon + 1);
    Host.erase(Colon);
  }
  R.TargetHost = Host;
  return R;
}

// Used by the constructor when the given models bring no archive or FTP factory.
std::function<std::unique_ptr<TNonFSFolderList>()> DefaultArchiveModelFactory;
std::function<std::unique_ptr<TNonFSFTPFolderList>()> DefaultFTPModelFactory;

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TFrmLVControler::TFrmLVControler(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator,
                                 TControlerModels Models)
    : FLVSyncsManager(LVSyncsManager), FThreadCallbackDestinator(ThreadCallbackDestinator), FModels(std::move(Models)) {
  Beep = [] { MessageBeep(MB_OK); };
  TLSLibrariesLoaded = TLSLibrariesBesideProgram;
  // The shell model always exists; it is where FModel starts and the last fallback of the routing
  // below.
  FShellModel = FModels.ShellModel ? FModels.ShellModel() : std::make_unique<TIShellFolderList>();
  if (FModels.Requests) FShellModel->Requests = FModels.Requests;
  FShellModel->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
  FModel = FShellModel.get();
  // The archive model is made once here. The FTP factory is only kept, because SetPathFTP makes a
  // model for each connection.
  if (!FModels.ArchiveModel) FModels.ArchiveModel = DefaultArchiveModelFactory;
  if (!FModels.FTPModel) FModels.FTPModel = DefaultFTPModelFactory;
  if (FModels.ArchiveModel) FNonFSModel = FModels.ArchiveModel();
  if (FNonFSModel) {
    FNonFSModel->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    FNonFSModel->INeedToQuit = [this](TObject* Sender) { NonFSNeedToQuit(Sender); };
  }
}

TFrmLVControler::~TFrmLVControler() {
  // FModel is cleared first so it never points at a model being freed. The shell model is closed
  // last.
  FModel = nullptr;
  if (FNonFSModel) {
    FNonFSModel->CloseFS();
    FNonFSModel.reset();
  }
  for (auto& M : FarrNonFSModelFTP) {
    M->CloseFS();
    M.reset();
  }
  FarrNonFSModelFTP.clear();
  // Retired models were closed when they were retired, so here they are only freed.
  FRetiredFTPModels.clear();
  if (FSearchModel) {
    FSearchModel->Model()->CloseFS();
    FSearchModel.reset();
  }
  FShellModel->CloseFS();
  FShellModel.reset();
}

// Frees the models parked by NonFSNeedToQuit. Called at the start of UpdateModelForThisPath and
// SetPathFTP.
void TFrmLVControler::FreeRetiredModels() { FRetiredFTPModels.clear(); }

TNonFSFTPFolderList* TFrmLVControler::ModelInUseForNonWinFSFTP() const {
  if (FCurrentFTPIdx < 0 || FCurrentFTPIdx >= FTPModelCount()) return nullptr;
  return FTPModel(FCurrentFTPIdx);
}

bool TFrmLVControler::IsFTPModel(const TBaseFrmLVModel* Model) const {
  for (const auto& M : FarrNonFSModelFTP)
    if (M.get() == Model) return true;
  return false;
}

bool TFrmLVControler::IsSearchModel(const TBaseFrmLVModel* Model) const {
  return FSearchModel && FSearchModel->Model() == Model;
}

template <class F>
void TFrmLVControler::WithHourglass(F Work) {
  struct TCursorGuard {
    // Saved is taken by its initializer before the constructor body sets the hourglass. The
    // destructor restores it even when Work throws.
    TCursor Saved = Screen.Cursor();
    TCursorGuard() { Screen.SetCursor(crHourGlass); }
    ~TCursorGuard() { Screen.SetCursor(Saved); }
    TCursorGuard(const TCursorGuard&) = delete;
    TCursorGuard& operator=(const TCursorGuard&) = delete;
  } Guard;
  Work();
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TFrmLVControler::SetPath(const std::wstring& Value, bool /*Silent*/) {
  WithHourglass([&] {
    // Variables first: ".." must climb the folder a variable names, not remove the variable.
    // An FTP address is left alone: "%" there is an escape or part of a password.
    const std::wstring Lower = LowerCase(Value);
    const bool FTP = Lower.find(L"ftp://") != std::wstring::npos || Lower.find(L"ftps://") != std::wstring::npos;
    std::wstring Text = !FTP && Value.find(L'%') != std::wstring::npos ? ExpandEnvironmentPath(Value) : Value;
    Text = ResolveDotSegments(Text);
    TUpdateScope Update(FLVSyncsManager);
    UpdateModelForThisPath(0, Text.data(), ptWideString, true);
  });
}

void TFrmLVControler::SetPath(PItemIDList aFullID, PItemIDList PreselectedPIDL, int SelectPosition) {
  WithHourglass([&] {
    {
      TUpdateScope Update(FLVSyncsManager);
      UpdateModelForThisPath(0, aFullID, ptItemIDList, true);
    }
    // Focus goes to whichever model routing left current, archive or shell. A given
    // PreselectedPIDL then overrides SelectPosition.
    FModel->SetFocusedItem(SelectPosition, false);
    if (PreselectedPIDL) FModel->SetFocusedByPidl(PreselectedPIDL);
  });
}

void TFrmLVControler::EnterOrDblClickPressed(int ItemIndex) {
  PFSItem Item = FModel->GetFSItem(ItemIndex);
  if (!Item) return;
  if (Item->IsUpDir) {
    Back();
    return;
  }
  // Focus moves to the item first, since the non-shell branch calls ListViewDblClick, which takes
  // no index.
  if (FModel->GetFSItemFocused() != Item) FModel->SetFocusedItem(ItemIndex, false);
  TUpdateScope Update(FLVSyncsManager);
  UpdateModelForThisPath(ItemIndex, FModel, ptModelObject, true);
}

void TFrmLVControler::KeyDown(WORD& Key, TShiftState /*Shift*/) {
  if (Key == VK_BACK) {
    Back();
  } else if (Key == VK_RETURN) {
    PFSItem Focused = FModel->GetFSItemFocused();
    if (!Focused) return;
    // Enter acts on the focused row through its IndexInList.
    if (Focused->IsUpDir)
      Back();
    else
      EnterOrDblClickPressed(Focused->IndexInList);
  }
}

void TFrmLVControler::Back() { FModel->Back(); }

void TFrmLVControler::ForceInArchive() {
  // Set only from the shell model; the next RoutePIDL clears it.
  if (FModel == FShellModel.get()) FForceInArchive = true;
}

// ---------------------------------------------------------------------------------------------
// Routing

void TFrmLVControler::UpdateModelForThisPath(int ItemIndex, void* FullPathPointer, PointerType PType,
                                             bool /*GoToPath*/) {
  FreeRetiredModels();
  switch (PType) {
    case ptModelObject: {
      if (FModel != FShellModel.get()) {
        FModel->ListViewDblClick();
        return;
      }
      PFSItem Item = FShellModel->GetFSItem(ItemIndex);
      if (!Item || !Item->FullID) return;
      // A copy is passed because RoutePIDL takes ownership, while the item keeps its own FullID.
      RoutePIDL(ILClone(Item->FullID), ptModelObject, std::wstring());
      return;
    }
    case ptItemIDList:
      RoutePIDL(FullPathPointer ? ILClone(static_cast<PItemIDList>(FullPathPointer)) : nullptr, ptItemIDList,
                std::wstring());
      return;
    case ptWideString:
      // A null pointer becomes empty text, which RouteText treats as a single backslash.
      RouteText(FullPathPointer ? std::wstring(static_cast<const wchar_t*>(FullPathPointer)) : std::wstring());
      return;
  }
}

void TFrmLVControler::RouteText(const std::wstring& Value) {
  std::wstring Text = Value.empty() ? std::wstring(L"\\") : Value;
  if (Text == L"..") {
    FModel->Back();
    return;
  }
  std::wstring Typed = Text;
  // The current model gets the first say, as a relative path and then as an absolute one. Typed is
  // copied again so the second test starts from the typed text.
  if (FModel->IsThisPathRelative(Typed)) {
    FModel->SetPath(Typed, false);
    return;
  }
  Typed = Text;
  if (FModel->IsThisPathAbsolute(Typed)) {
    FModel->SetPath(Typed, false);
    return;
  }
  const std::wstring Lower = LowerCase(Text);
  // Only text that no model claimed is checked for an FTP address.
  if (Lower.find(L"ftp://") != std::wstring::npos || Lower.find(L"ftps://") != std::wstring::npos) {
    RouteFTP(Text);
    return;
  }
  std::wstring Inner;
  int Pos = 0;
  // A path that runs past an existing file is split there: the file becomes Text, and the rest (up
  // to 260 characters) becomes the inner path opened after it.
  if (FindExistingFileInPath(Text, Pos)) {
    if (static_cast<size_t>(Pos) < Text.size()) Inner = Text.substr(static_cast<size_t>(Pos), MaxInnerPath);
    Text.erase(static_cast<size_t>(Pos) - 1);
  }
  // A network path skips the existence test. A local path must already be full, left unchanged by
  // ExpandFileName, and must exist.
  const bool Network = Text.rfind(L"\\\\", 0) == 0;
  if (Network || (AnsiSameText(ExpandFileName(Text), Text) && (DirectoryExists(Text) || FileExists(Text)))) {
    try {
      // If PathToPIDL throws, the message names the path and FModel is left unchanged.
      RoutePIDL(PathToPIDL(Application.Handle(), Text), ptWideString, Inner);
    } catch (const std::exception&) {
      ShowTaskMessageDlg(GetLangConstantFmt(L"QZListCannotBrowseCaption", {Text}),
                         GetLangConstant(L"QZListCannotBrowseTitle"), cbOK, tiError);
      if (Beep) Beep();
    }
    return;
  }
  // Anything else, such as a relative or missing path, goes to the shell model as text.
  FModel = FShellModel.get();
  FShellModel->SetPath(Text, true);
}

void TFrmLVControler::RoutePIDL(PItemIDList PIDL, PointerType PType, const std::wstring& InnerPath) {
  // Owned releases the PIDL on every return path, the early ones included.
  TPIDL Owned(PIDL);
  std::wstring Name;
  if (PIDL) GetPIDLParsingName(PIDL, Name);
  const bool Force = FForceInArchive;
  // The force flag is spent here, so it applies to this one route whatever the outcome.
  FForceInArchive = false;

  // Only a PIDL whose parsing name is an existing file is offered to the archive model.
  if (FNonFSModel && PIDL && !Name.empty() && FileExists(Name)) {
    bool Handled = false;
    try {
      Handled = FNonFSModel->DoYouHandleThisNonFSAndKeepHandler(PIDL, Force);
    } catch (const std::exception&) {
      Handled = false;
    }
    if (Handled) {
      TBaseFrmLVModel* Previous = FModel;
      // The archive listing filters the same attributes as the shell listing.
      FNonFSModel->FilterAttrs = FShellModel->FilterAttrs;
      FModel = FNonFSModel.get();
      bool Opened = false;
      try {
        Opened = FNonFSModel->SetPath(PIDL, nullptr, 0);
      } catch (const std::exception&) {
        Opened = false;
      }
      if (Opened) {
        // An inner path from RouteText is opened once the archive itself is open.
        if (!InnerPath.empty()) FNonFSModel->SetPath(InnerPath, true);
        return;
      }
      if (Force) {
        // Nothing else is tried; the panel keeps showing what it showed.
        FModel = Previous;
        return;
      }
    } else if (Force) {
      // Forced but not an archive: the route ends with nothing changed.
      return;
    }
  }

  // When nothing else took the route, a row route goes to the shell model's own double-click, and
  // a PIDL or text route to SetPath with that PIDL.
  FModel = FShellModel.get();
  if (PType == ptModelObject)
    FShellModel->ListViewDblClick();
  else
    FShellModel->SetPath(PIDL, PIDL, 0);
}

// ---------------------------------------------------------------------------------------------
// FTP

void TFrmLVControler::RouteFTP(const std::wstring& Text) {
  const std::wstring Lower = LowerCase(Text);
  if (Lower.find(L"sftp://") != std::wstring::npos) {
    ShowTaskMessageBox(GetLangConstant(L"QZListSFTPunsupp"), MB_ICONHAND);
    FModel->ReReadSource();
    return;
  }
  if (Lower.find(L"ftps://") != std::wstring::npos && !(TLSLibrariesLoaded && TLSLibrariesLoaded())) {
    ShowTaskMessageBox(GetLangConstant(L"QZListFTPSMissingSSLTLS"), MB_ICONHAND);
    FModel->ReReadSource();
    return;
  }
  // An open connection is reused only for the same host: the name must be followed by the
  // path or by nothing ("ftp://anonymous@host" is not "ftp://anonymous@hostile.example").
  for (int i = 0; i < FTPModelCount(); ++i) {
    const std::wstring Name = LowerCase(FTPModel(i)->CurrentNonWinFSName);
    if (Name.empty() || Lower.compare(0, Name.size(), Name) != 0) continue;
    if (Lower.size() > Name.size() && Lower[Name.size()] != L'/') continue;
    FModel = FTPModel(i);
    FCurrentFTPIdx = i;
    FModel->ReReadSource();
    return;
  }
  TFTPSettings Rec = ParseFTPAddress(Text);
  if (FFTPLog) FFTPLog->Clear();
  // Kept only when the current model is not an FTP model, so a chain of connections returns to the
  // last non-FTP model.
  if (!IsFTPModel(FModel)) FLastModelBeforeFTP = FModel;
  // If SetPathFTP throws, the panel stays on its current model, which is re-read.
  try {
    SetPathFTP(Rec, FFTPLog);
  } catch (const std::exception&) {
    try {
      FModel->ReReadSource();
    } catch (const std::exception&) {
      // The panel keeps what it shows; the failure was the connection's.
    }
  }
}

bool TFrmLVControler::SetPathFTP(const TFTPSettings& recFTP, TStrings* Log) {
  FreeRetiredModels();
  // Opening a connection from an FTP panel asks whether to close that one; answering No keeps it
  // open beside the new one.
  if (IsFTPModel(FModel)) {
    int Answer = ShowTaskMessageRemembered(L"List_ConfirmCloseFTP", GetLangConstant(L"QZListConfirmCloseFTP"),
                                           GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, tiQuestion);
    if (Answer == tdrYes) {
      const int Index = FCurrentFTPIdx;
      if (OnFTPConnectAction) OnFTPConnectAction(this, FTPModel(Index)->CurrentNonWinFSName, Index, ftpcaDisconnect);
      RemoveFTPModel(Index);  // also leaves the model: the panel never points at a freed one
      FCurrentFTPIdx = -1;
    }
  }
  if (!FModels.FTPModel) {
    ShowTaskMessageBox(GetLangConstant(L"QZListErrNotSupported"), MB_ICONHAND);
    ReReadSource();
    return false;
  }
  std::unique_ptr<TNonFSFTPFolderList> Model = FModels.FTPModel();
  // Each connection gets its own model, wired to NonFSNeedToQuit like the archive model.
  Model->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
  Model->INeedToQuit = [this](TObject* Sender) { NonFSNeedToQuit(Sender); };
  Model->SetAlternativeView(FAlternativeView);
  // The new list sorts as the panel's other lists do.
  Model->SetSortFolders(FFolderMustBeSorted);
  Model->SetSortWithLogicalOrder(FSortWithLogicalOrder);
  Model->SetSortOrderAsc(FSortOrderAsc);
  Model->SetSortColumnIndex(FSortColumn);
  Model->SetImageSortAscIdx(FImageSortAscIdx);
  Model->SetImageSortDescIdx(FImageSortDescIdx);
  bool Connected = false;
  try {
    Connected = Model->SetPathFTP(recFTP, Log);
  } catch (const std::exception&) {
    Connected = false;
  }
  // The failed model is freed without being stored, and the model now shown is re-read.
  if (!Connected) {
    Model.reset();
    ReReadSource();
    return false;
  }
  FarrNonFSModelFTP.push_back(std::move(Model));
  FCurrentFTPIdx = FTPModelCount() - 1;
  FModel = FarrNonFSModelFTP.back().get();
  if (OnFTPConnectAction)
    OnFTPConnectAction(this, FarrNonFSModelFTP.back()->CurrentNonWinFSName, FCurrentFTPIdx, ftpcaConnect);
  return true;
}

// Indexes above the removed one move down. With models 0, 1 and 2 and 2 current, removing 1 makes
// the current index 1.
void TFrmLVControler::RemoveFTPModel(int Index) {
  if (Index < 0 || Index >= FTPModelCount()) return;
  TNonFSFTPFolderList* Model = FTPModel(Index);
  // A panel that showed this model goes back to the model used before FTP, or to the shell model.
  if (FModel == Model) FModel = FLastModelBeforeFTP ? FLastModelBeforeFTP : FShellModel.get();
  if (FCurrentFTPIdx == Index)
    FCurrentFTPIdx = -1;
  else if (FCurrentFTPIdx > Index)
    --FCurrentFTPIdx;
  Model->CloseFS();
  FarrNonFSModelFTP.erase(FarrNonFSModelFTP.begin() + Index);
}

// Sender is matched against the FTP models, then the archive model. Any other sender is taken as
// the search model.
void TFrmLVControler::NonFSNeedToQuit(TObject* Sender) {
  for (int i = 0; i < FTPModelCount(); ++i) {
    TNonFSFTPFolderList* Model = FTPModel(i);
    if (Model != Sender) continue;
    if (OnFTPConnectAction) OnFTPConnectAction(this, Model->CurrentNonWinFSName, i, ftpcaDisconnect);
    const bool WasCurrent = FModel == Model;
    if (WasCurrent) FModel = nullptr;
    if (FCurrentFTPIdx == i)
      FCurrentFTPIdx = -1;
    else if (FCurrentFTPIdx > i)
      --FCurrentFTPIdx;
    // The model is inside its own call: closed now, freed when that call is over.
    Model->CloseFS();
    // Parked in FRetiredFTPModels instead of freed; FreeRetiredModels frees it at the next route
    // or connection.
    FRetiredFTPModels.push_back(std::move(FarrNonFSModelFTP[static_cast<size_t>(i)]));
    FarrNonFSModelFTP.erase(FarrNonFSModelFTP.begin() + i);
    if (WasCurrent) {
      FModel = FLastModelBeforeFTP ? FLastModelBeforeFTP : FShellModel.get();
      FModel->ReReadSource();
    }
    return;
  }
  if (FNonFSModel && Sender == FNonFSModel.get()) {
    // If the archive is on show, the shell model browses the archive file's own PIDL. The archive
    // model is closed but kept for the next archive.
    if (FModel == FNonFSModel.get()) {
      FModel = FShellModel.get();
      TPIDL Archive(FNonFSModel->FullPIDL ? ILClone(FNonFSModel->FullPIDL) : nullptr);
      FShellModel->SetPath(Archive.get(), nullptr, 0);
    }
    FNonFSModel->CloseFS();
    return;
  }
  // The search model: the shell model shows its folder again.
  FModel = FShellModel.get();
  // The shell model is handed a copy of its own FullPIDL, which Own releases after the call.
  TPIDL Own(FShellModel->FullPIDL ? ILClone(FShellModel->FullPIDL) : nullptr);
  FShellModel->SetPath(Own.get(), nullptr, 0);
}

void TFrmLVControler::ReReadSource() {
  WithHourglass([&] {
    // An archive that is gone sends the panel to the shell model at the archive's name.
    if (FNonFSModel && FModel == FNonFSModel.get() && !FNonFSModel->IsPathStillAvailable()) {
      const std::wstring Archive = FNonFSModel->CurrentNonWinFSName;
      FModel = FShellModel.get();
      FShellModel->SetPath(Archive, true);
      return;
    }
    FModel->ReReadSource();
  });
}
