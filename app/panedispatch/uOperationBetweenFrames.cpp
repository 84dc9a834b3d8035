#include "app/panedispatch/uOperationBetweenFrames.h"

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/controller/frmLVControler.h"
#include "models/views/frmLVSyncs.h"
#include "models/list/uNonWinFSModels.h"
#include "panel/frame/frmLV.h"
#include "platform/ui/Forms.h"

TOperationDispatchServices TOperationDispatchServices::Defaults() {
  TOperationDispatchServices S;
  S.Message = [](const std::wstring& Text, UINT Flags) { return ShowTaskMessageBox(Text, Flags); };
  S.Beep = [] { MessageBeep(0); };
  S.CreateTempFolder = [] { return CreateUniqueTempFolder(); };
  S.FocusMainWindow = [] {
    if (TCustomForm* Main = Application.MainForm())
      if (ControlCanFocus(Main)) Main->SetFocus();
  };
  return S;
}

namespace {

constexpr UINT YesNo = MB_YESNO | MB_ICONQUESTION;                         // 0x24
constexpr UINT OkCancel = MB_OKCANCEL | MB_ICONQUESTION;                   // 0x21
constexpr FILEOP_FLAGS SilentNoConfirm = FOF_SILENT | FOF_NOCONFIRMATION;  // 0x14

bool AskYesNo(const TOperationDispatchServices& S, const wchar_t* Name, IOperationPane& Target) {
  return S.Message(GetLangConstantFmt(Name, {Target.PathText()}), YesNo) != IDNO;
}

bool AskOkCancel(const TOperationDispatchServices& S, const wchar_t* Name, IOperationPane& Target) {
  return S.Message(GetLangConstantFmt(Name, {Target.PathText()}), OkCancel) == IDOK;
}

void ShowError(const TOperationDispatchServices& S, const wchar_t* Name) {
  S.Message(GetLangConstant(Name), MB_ICONERROR);
}

void DeletePath(const std::wstring& Path) { ShellFileOperation(Path, std::wstring(), FO_DELETE, SilentNoConfirm); }

// The temporary folder of one route: made at the start, removed (with its PIDL) when the route
// ends, whatever way it ends.
class TTempFolder {
 public:
  explicit TTempFolder(const TOperationDispatchServices& S) {
    FPath = S.CreateTempFolder ? S.CreateTempFolder() : std::wstring();
    if (!FPath.empty()) FPIDL.reset(PathToPIDL(nullptr, FPath));
  }
  ~TTempFolder() {
    FPIDL.reset();
    if (!FPath.empty()) DeletePath(FPath);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  bool Ready() const { return static_cast<bool>(FPIDL); }
  PItemIDList PIDL() const { return FPIDL.get(); }
  // The folder's entries (full paths, folders first); hidden and system ones only when the
  // source pane shows them.
  std::unique_ptr<TStringList> List(bool IncludeHidden) const {
    return ListFolder(FPath, L"*", lfoFolders, nullptr, nullptr, IncludeHidden, true, true);
  }

 private:
  std::wstring FPath;
  TPIDL FPIDL;
};

// TMP: the folder or the error message.
std::unique_ptr<TTempFolder> MakeTemp(const TOperationDispatchServices& S) {
  auto T = std::make_unique<TTempFolder>(S);
  if (!T->Ready()) {
    ShowError(S, L"QZOpsMngrErrTmpFolderFailed");
    return nullptr;
  }
  return T;
}

// LIST: the listing, or the named error when it is missing or empty.
std::unique_ptr<TStringList> ListOrError(const TTempFolder& T, IOperationPane& Source,
                                         const TOperationDispatchServices& S, const wchar_t* Error) {
  std::unique_ptr<TStringList> L = T.List(Source.ShowSystemAndHidden());
  if (!L || L->Count() == 0) {
    ShowError(S, Error);
    return nullptr;
  }
  return L;
}

// The selection of an archive or FTP pane, extracted into the temporary folder (foreground).
bool Extract(IOperationPane& Source, const TTempFolder& T) {
  return Source.QueryFileOpToPIDL(T.PIDL(), opCopy, false, true, false);
}

// TMP, the selection of an archive or FTP pane extracted into it, then LIST: false (after the
// message) when any step failed. The listing goes before the folder.
struct TExtracted {
  std::unique_ptr<TTempFolder> Temp;
  std::unique_ptr<TStringList> List;
};
bool ExtractSelection(IOperationPane& Source, const TOperationDispatchServices& S, TExtracted& X) {
  X.Temp = MakeTemp(S);
  if (!X.Temp || !Extract(Source, *X.Temp)) return false;
  X.List = ListOrError(*X.Temp, Source, S, L"QZOpsMngrErrUnArcFailed");
  return X.List != nullptr;
}

// The deletion that completes a move out of an archive or FTP site: only what really arrived.
// Named entries go by name (the selection may have changed while the copy ran); the selection
// only when the copy succeeded and the pane says all of it arrived without naming what.
bool KillTransferred(IOperationPane& Source, bool BackGround, bool CopySucceeded) {
  std::vector<std::wstring> Done = Source.LastTransferredItems();
  if (!Done.empty()) return Source.KillItems(Done, BackGround);
  if (CopySucceeded && Source.LastTransferComplete())
    return Source.QueryFileOpToPane(Source, opKill, BackGround, false, false);
  return false;
}

}  // namespace

bool DoOperationFS2FS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                      bool SrcIsParentFolder, const TOperationDispatchServices&) {
  switch (Operation) {
    case opCopy:
    case opMoveRename:
    case opLink: return Source.QueryFileOpToPane(Target, Operation, true, false, SrcIsParentFolder);
    case opArchive: return Source.DoArchiveSelected(Target.FullPIDL(), true, false, SrcIsParentFolder);
    case opUnarchive: return Source.UnArchiveSelected(Target.FullPIDL(), true, false);
    default: return false;
  }
}

bool DoOperationFS2NonFS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                         bool SrcIsParentFolder, const TOperationDispatchServices& S) {
  switch (Operation) {
    case opCopy:
    case opMoveRename: {
      if (!AskYesNo(S, Operation == opCopy ? L"QZOpsMngrCopyFS2NonFS" : L"QZOpsMngrNoMove2NonFS", Target)) return false;
      // A move stays a move request: the archive or FTP model takes it as a copy (it only puts
      // files), which is what the user agreed to.
      return Source.QueryFileOpToPane(Target, Operation, Operation == opCopy, Operation == opMoveRename,
                                      SrcIsParentFolder);
    }
    case opArchive: {
      if (!Target.CanCreateDir()) {
        ShowError(S, L"QZErrNonFSReadOnly");
        return false;
      }
      if (!AskYesNo(S, L"QZOpsMngrArcFS2NonFS", Target)) return false;
      std::unique_ptr<TTempFolder> T = MakeTemp(S);
      if (!T) return false;
      if (!Source.DoArchiveSelected(T->PIDL(), false, false, SrcIsParentFolder)) return false;
      std::unique_ptr<TStringList> L = ListOrError(*T, Source, S, L"QZOpsMngrErrTmpArcFailed");
      if (!L) return false;
      return Target.DoArchiveItems(Target.FullPIDL(), *L, false, false);
    }
    case opUnarchive: {
      if (!AskYesNo(S, L"QZOpsMngrUnarcFS2NonFS", Target)) return false;
      std::unique_ptr<TTempFolder> T = MakeTemp(S);
      if (!T) return false;
      if (!Source.UnArchiveSelected(T->PIDL(), false, false)) return false;
      std::unique_ptr<TStringList> L = T->List(Source.ShowSystemAndHidden());
      // Nothing came out of the archives: there is nothing to add.
      if (!L || L->Count() == 0) return false;
      bool R = Target.DoArchiveItems(Target.FullPIDL(), *L, false, false);
      if (R) Target.RefreshListIfChangeInFolder();
      return R;
    }
    default: S.Beep(); return false;
  }
}

bool DoOperationNonFS2FS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                         const TOperationDispatchServices& S) {
  switch (Operation) {
    case opCopy:
    case opMoveRename: {
      bool R = Source.QueryFileOpToPane(Target, opCopy, Operation == opCopy, false, false);
      // A copy that failed in part still moves what arrived whole; the rest stays.
      if (Operation == opMoveRename) {
        const bool Killed = KillTransferred(Source, true, R);
        R = R && Killed;
      }
      return R;
    }
    case opArchive:
    case opUnarchive: {
      if (!AskOkCancel(S, Operation == opArchive ? L"QZOpsMngrArcNonFS2FS" : L"QZOpsMngrUnarcNonFS2FS", Target))
        return false;
      TExtracted X;
      if (!ExtractSelection(Source, S, X)) return false;
      TStringList* L = X.List.get();
      if (Operation == opArchive) {
        bool R = Source.DoArchiveItems(Target.FullPIDL(), *L, false, false);
        Target.RefreshListIfChangeInFolder();
        return R;
      }
      bool R = Target.UnArchiveItems(Target.FullPIDL(), *L, false, false);
      if (R) Target.RefreshListIfChangeInFolder();
      return R;
    }
    default: S.Beep(); return false;
  }
}

bool DoOperationNonFS2NonFS(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                            const TOperationDispatchServices& S) {
  switch (Operation) {
    case opCopy:
    case opMoveRename: {
      if (!AskOkCancel(S, Operation == opCopy ? L"QZOpsMngrCopyNonFS2NonFS" : L"QZOpsMngrNoMove2NonFS", Target))
        return false;
      TExtracted X;
      if (!ExtractSelection(Source, S, X)) return false;
      bool R = Target.DoArchiveItems(Target.FullPIDL(), *X.List, false, false);
      if (Operation == opMoveRename && R) R = KillTransferred(Source, false, true);
      if (R) Target.RefreshListIfChangeInFolder();
      return R;
    }
    case opArchive: {
      if (!AskOkCancel(S, L"QZOpsMngrArcNonFS2NonFS", Target)) return false;
      if (Target.IsItemRenamable(0) && !Target.CanCreateDir() && Target.NbrOfFiles() > 0) {
        ShowError(S, L"QZErrArcOnlyOneFile");
        return false;
      }
      TExtracted X;
      if (!ExtractSelection(Source, S, X)) return false;
      TTempFolder* T = X.Temp.get();
      TStringList* L = X.List.get();
      bool R = Source.DoArchiveItems(T->PIDL(), *L, false, false);
      if (R) {
        for (int i = 0; i < L->Count(); ++i) DeletePath((*L)[i]);
        std::unique_ptr<TStringList> Archive = ListOrError(*T, Source, S, L"QZOpsMngrErrUnArcFailed");
        R = Archive && Target.DoArchiveItems(Target.FullPIDL(), *Archive, false, false);
      }
      Target.RefreshListIfChangeInFolder();
      return R;
    }
    case opUnarchive: {
      if (!AskOkCancel(S, L"QZOpsMngrUnarcNonFS2NonFS", Target)) return false;
      TExtracted X;
      if (!ExtractSelection(Source, S, X)) return false;
      TTempFolder* T = X.Temp.get();
      TStringList* L = X.List.get();
      if (!Target.UnArchiveItems(T->PIDL(), *L, false, false)) return false;
      for (int i = 0; i < L->Count(); ++i) DeletePath((*L)[i]);
      std::unique_ptr<TStringList> Output = ListOrError(*T, Source, S, L"QZOpsMngrErrUnArcFailed");
      if (!Output) return false;
      bool R = Target.DoArchiveItems(Target.FullPIDL(), *Output, false, false);
      Target.RefreshListIfChangeInFolder();
      return R;
    }
    default: S.Beep(); return false;
  }
}

void QueryOperationBetweenFrames(IOperationPane& Source, IOperationPane& Target, TOperationBetweenFrames Operation,
                                 bool SrcIsParentFolder, const TOperationDispatchServices& Services) {
  const bool S = Source.IsWindowsFS();
  const bool T = Target.IsWindowsFS();
  if (S && T) {
    DoOperationFS2FS(Source, Target, Operation, SrcIsParentFolder, Services);
    return;
  }
  if (S)
    DoOperationFS2NonFS(Source, Target, Operation, SrcIsParentFolder, Services);
  else if (T)
    DoOperationNonFS2FS(Source, Target, Operation, Services);
  else
    DoOperationNonFS2NonFS(Source, Target, Operation, Services);
  if (Services.FocusMainWindow) Services.FocusMainWindow();
}

// ---------------------------------------------------------------------------------------------
// The panel frame

namespace {
TFrmLVControler* Ctrl(TFrame2* F) { return F ? F->MyFrmLVControler : nullptr; }
}  // namespace

bool TFrame2OperationPane::IsWindowsFS() {
  TFrmLVControler* C = Ctrl(FFrame);
  return C && C->ModelInUse() && C->ModelInUse()->IsWindowsFS();
}
std::wstring TFrame2OperationPane::PathText() { return FFrame->FPath; }
PItemIDList TFrame2OperationPane::FullPIDL() { return FFrame->FullPIDL(); }
bool TFrame2OperationPane::ShowSystemAndHidden() { return FFrame->ShowSystemAndHidden(); }
bool TFrame2OperationPane::CanCreateDir() { return Ctrl(FFrame) && Ctrl(FFrame)->CanCreateDir(); }
bool TFrame2OperationPane::IsItemRenamable(unsigned ItemIndex) {
  TFrmLVControler* C = Ctrl(FFrame);
  return C && C->ModelInUse() && C->ModelInUse()->IsItemRenamable(ItemIndex);
}
unsigned TFrame2OperationPane::NbrOfFiles() { return Ctrl(FFrame) ? Ctrl(FFrame)->NbrOfFiles() : 0; }

// The panel's own request: the main window hears of the dialog (its keys are off while it shows),
// the launched operation takes the panel's selection with it (saved and cleared, so the next key
// does not act on it again), and the panel is read again when the run ends. The route's own end
// of the dialog follows the panel's; the target pane is read again too.
TOperationRequest TFrame2OperationPane::Request(TOperationBetweenFrames Operation, TFrame2* TargetPane, bool BackGround,
                                                bool PartOfSerie, bool SrcIsParentFolder) {
  TOperationRequest R = FFrame->OperationRequest(Operation);
  R.Options.BackGround = BackGround;
  R.Options.PartOfSerie = PartOfSerie;
  R.Options.SrcIsParentFolder = SrcIsParentFolder;
  if (OnFileOpDestroyed)
    R.OnDialogDestroyed = [Pane = std::move(R.OnDialogDestroyed), Then = OnFileOpDestroyed](TObject* S) {
      Pane(S);
      Then(S);
    };
  if (TargetPane && TargetPane != FFrame) {
    TOperationRequest T = TargetPane->OperationRequest(Operation);
    if (R.OnEnded && T.OnEnded)
      R.OnEnded = [Source = std::move(R.OnEnded), Target = std::move(T.OnEnded)] {
        Source();
        Target();
      };
    else if (T.OnEnded)
      R.OnEnded = std::move(T.OnEnded);
  }
  return R;
}

bool TFrame2OperationPane::QueryFileOpToPane(IOperationPane& Target, TOperationBetweenFrames Operation, bool BackGround,
                                             bool PartOfSerie, bool SrcIsParentFolder) {
  auto* T = dynamic_cast<TFrame2OperationPane*>(&Target);
  if (!Ctrl(FFrame) || !T || !Ctrl(T->FFrame)) return false;
  return FFrame->QueryFileOp(Request(Operation, T->FFrame, BackGround, PartOfSerie, SrcIsParentFolder),
                             Ctrl(T->FFrame));
}
bool TFrame2OperationPane::QueryFileOpToPIDL(PItemIDList Target, TOperationBetweenFrames Operation, bool BackGround,
                                             bool PartOfSerie, bool SrcIsParentFolder) {
  if (!Ctrl(FFrame)) return false;
  TOperationRequest R = Request(Operation, nullptr, BackGround, PartOfSerie, SrcIsParentFolder);
  R.TargetPIDL = Target;
  return FFrame->QueryFileOp(std::move(R));
}
bool TFrame2OperationPane::DoArchiveSelected(PItemIDList Target, bool BackGround, bool PartOfSerie,
                                             bool SrcIsParentFolder) {
  return Ctrl(FFrame) && Ctrl(FFrame)->DoArchiveSelected(Target, BackGround, PartOfSerie, SrcIsParentFolder);
}
bool TFrame2OperationPane::DoArchiveItems(PItemIDList Target, const TStringList& Items, bool BackGround,
                                          bool PartOfSerie) {
  return Ctrl(FFrame) && Ctrl(FFrame)->DoArchiveSelected(Target, Items, BackGround, PartOfSerie);
}
bool TFrame2OperationPane::UnArchiveSelected(PItemIDList Target, bool BackGround, bool PartOfSerie) {
  return Ctrl(FFrame) && Ctrl(FFrame)->UnArchiveSelected(Target, BackGround, PartOfSerie);
}
bool TFrame2OperationPane::UnArchiveItems(PItemIDList Target, const TStringList& Items, bool BackGround,
                                          bool PartOfSerie) {
  return Ctrl(FFrame) && Ctrl(FFrame)->UnArchiveSelected(Target, Items, BackGround, PartOfSerie);
}
void TFrame2OperationPane::RefreshListIfChangeInFolder() { FFrame->RefreshListIfChangeInFolder(); }

namespace {
// The archive or FTP model the frame shows, or null.
TNonFSFolderList* NonFSModelOf(TFrame2* F) {
  TFrmLVControler* C = Ctrl(F);
  return C ? dynamic_cast<TNonFSFolderList*>(C->ModelInUse()) : nullptr;
}
}  // namespace

bool TFrame2OperationPane::LastTransferComplete() {
  TNonFSFolderList* M = NonFSModelOf(FFrame);
  return M && M->LastTransferComplete();
}
std::vector<std::wstring> TFrame2OperationPane::LastTransferredItems() {
  TNonFSFolderList* M = NonFSModelOf(FFrame);
  return M ? M->LastTransferredItems() : std::vector<std::wstring>();
}
bool TFrame2OperationPane::KillItems(const std::vector<std::wstring>& Items, bool BackGround) {
  TNonFSFolderList* M = NonFSModelOf(FFrame);
  if (!M || Items.empty()) return false;
  M->RestrictNextDeletion(Items);
  const bool R = QueryFileOpToPane(*this, opKill, BackGround, false, false);
  // Declined: the restriction must not outlive this request and narrow a later Del.
  if (NonFSModelOf(FFrame) == M) M->RestrictNextDeletion({});
  return R;
}

TNotifyEvent RefocusPaneAfterDialog(TFrame2* Pane) {
  return [Pane](TObject*) {
    TWinControl* List = Pane && Pane->frmLVSyncsManager1 ? Pane->frmLVSyncsManager1->CurrentListView() : nullptr;
    if (!List || !List->HandleAllocated()) return;
    // After the dialog has gone and its owner is active again: the owner's own restore of the
    // focus would otherwise come last. The pane may be gone by then (its window closed at once),
    // so the list is found again by its window, never through the pane.
    HWND Wnd = List->Handle();
    TThread::ForceQueue(nullptr, [Wnd] {
      auto* L = dynamic_cast<TWinControl*>(FindControl(Wnd));
      if (L && ControlCanFocus(L)) L->SetFocus();
    });
  };
}

void QueryOperationBetweenFrames(TFrame2* Source, TFrame2* Target, TOperationBetweenFrames Operation,
                                 bool SrcIsParentFolder) {
  if (!Source || !Target) return;
  TFrame2OperationPane S(Source);
  S.OnFileOpDestroyed = RefocusPaneAfterDialog(Source);
  TFrame2OperationPane T(Target);
  // The Shift variants name one frame twice: one pane object serves both sides.
  if (Source == Target)
    QueryOperationBetweenFrames(S, S, Operation, SrcIsParentFolder);
  else
    QueryOperationBetweenFrames(S, T, Operation, SrcIsParentFolder);
}
