// The main window's viewer processes: F3 opens the selection in a viewer of its own, Shift+F3 in
// the "Preview" sheet of the other side, where the viewer follows the focused item of the pane
// until Escape closes it or the user leaves the sheet. The processes are the manager's
// (TQZListerManager); the window hosts them, tells them when it is activated or resized, hands
// them the media keys, and closes those showing a file that is about to be renamed or deleted.
#include "app/mainwindow/frmMain.h"

#include "app/entry/ProgramMainBlock.h"

#include "foundation/common/QZCommons.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/QZHintWindow.h"
#include "models/controller/frmLVControler.h"
#include "models/list/uBaseFrmLVModel.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "viewer/ipc/QZListerManager.h"
#include "foundation/common/ViewerIPCRules.h"

namespace {

// Items of a model that is not the file system are temporary copies the viewer deletes.
bool PaneShowsCopies(TFrame2* Pane) {
  TFrmLVControler* C = Pane ? Pane->MyFrmLVControler : nullptr;
  return C && C->ModelInUse() && !C->ModelInUse()->IsWindowsFS();
}

void CopyLastSearch(TFrame2* Pane) {
  LastSearchText = Pane->LastValidSearchExpression;
  LastSearchWholeWord = Pane->LastValidSearchWholeWord;
  LastSearchCaseSensitive = Pane->LastValidSearchCaseSensitive;
  LastSearchHex = Pane->LastValidSearchHexa;
}

}  // namespace

TQZListerManager& TfrmMainGui::Viewers() {
  TQZListerManager& M = GetListerManager();
  if (!M.OnQuerySkin) M.OnQuerySkin = [] { return SkinManager().CurrentSkinName(); };
  if (!M.OnLog) M.OnLog = [this](const std::wstring& Text) { LogEntryMessage(Text); };
  return M;
}

void TfrmMainGui::ActQuickViewOutExecute() {
  TFrame2* F = FocusedPane();
  if (TFrame2::InfoTip() && Frame21) Frame21->HideInfoTip();
  if (IsPaneOfThisWindow(F)) {
    try {
      std::unique_ptr<TStringList> Files = F->ReturnFileSelectedArray(true, true, false);
      if (!Files || Files->Count() == 0) return;
      CopyLastSearch(F);
      TQZListerManager& M = Viewers();
      M.CreateNewQZLister(Files.get(), false, PaneShowsCopies(F), nullptr, GetLastSearchParams());
      if (!M.OnProcessTerminate) M.OnProcessTerminate = [this](TObject* S) { ViewerProcessTerminated(S); };
    } catch (const std::exception& E) {
      // A viewer that cannot be started is told in the log; the window goes on.
      LogEntryMessage(UTF8ToString(E.what()));
    }
  }
  ViewerProcessTerminated(this);
}

void TfrmMainGui::ActQuickViewExecute(TObject* Sender) {
  TFrame2* F = FocusedPane();
  if (!IsPaneOfThisWindow(F)) return;
  if (TFrame2::InfoTip()) F->HideInfoTip();
  FLastFocusedCtrlBeforeQuickView = Screen.ActiveControl();
  std::unique_ptr<TStringList> Files = F->ReturnFileSelectedArray(true, true, true);
  if (!Files || Files->Count() == 0) return;
  if (Files->Count() == 1 && ExtractFileName(Files->Strings(0)) == L"..") return;
  const bool FocusedLeft = PCLeft->ContainsControl(F);
  TSpTBXTabSheet* Host;
  if (Sender == LVisual || Sender == RVisual) {
    Host = static_cast<TSpTBXTabSheet*>(Sender);
    if ((Host == LVisual) == FocusedLeft) {
      // The preview was opened on the focused pane's own side: the other pane takes the focus.
      TFrame2* Other = FocusedLeft ? Frame22 : Frame21;
      FocusPaneList(Other);
    }
  } else {
    Host = FocusedLeft ? RVisual : LVisual;
    TSpTBXTabControl* Side = FocusedLeft ? PcRight : PCLeft;
    if (Side->ActiveTabIndex() != 1) {
      Side->SetActiveTabIndex(1);  // showing the sheet runs this action again with it
      return;
    }
  }
  CopyLastSearch(F);
  TQZListerManager& M = Viewers();
  // The viewer follows its sheet's size.
  for (TSpTBXTabSheet* Sheet : {LVisual, RVisual})
    if (!Sheet->OnResize) Sheet->OnResize = [this, Sheet](TObject*) { Viewers().ResizeHandle(Sheet->Handle()); };
  try {
    if (M.ContainsChild(Host)) {
      M.EmbeddedChangeFile(Host, Files->Strings(0), PaneShowsCopies(F));
    } else {
      M.CreateNewQZLister(Files.get(), false, PaneShowsCopies(F), Host, GetLastSearchParams());
      if (!M.OnEmbeddedProcessTerminate)
        M.OnEmbeddedProcessTerminate = [this](TObject* S) { EmbeddedViewerTerminated(S); };
      if (!M.OnEmbeddedProcessCloseQuery)
        M.OnEmbeddedProcessCloseQuery = [this](TObject* S) { CloseEmbeddedViewer(dynamic_cast<TWinControl*>(S)); };
    }
  } catch (const std::exception& E) {
    LogEntryMessage(UTF8ToString(E.what()));
    return;
  }
  SetTimer(Handle(), QuickViewFocusTimerId, 700, nullptr);
  if (FocusedLeft)
    EmbeddedViewFilePathLeft = F->QueryFocusedFilePath(false);
  else
    EmbeddedViewFilePathRight = F->QueryFocusedFilePath(false);
}

void TfrmMainGui::FollowEmbeddedViewer(TFrame2* Pane) {
  // The preview repeats the quick view only for another item than the one it shows.
  const std::wstring Now = Pane->QueryFocusedFilePath(false);
  const std::wstring& Shown = PCLeft->ContainsControl(Pane) ? EmbeddedViewFilePathLeft : EmbeddedViewFilePathRight;
  if (Now == Shown) return;
  TFrame2* Was = FrmLVFocused;
  FrmLVFocused = Pane;
  ForEachExtension([this](TMainWindowExtension& E) { E.QuickView(this); });
  if (IsPaneOfThisWindow(Was)) FrmLVFocused = Was;
}

void TfrmMainGui::CloseEmbeddedViewer(TWinControl* Host) {
  if (!Host) return;
  if (ListerManagerExists() && Viewers().ContainsChild(Host)) Viewers().EmbeddedChangeFile(Host, std::wstring(), false);
  if (Host == RVisual && PcRight->ActivePage() == RVisual) {
    PcRight->SetActiveTabIndex(0);
    EmbeddedViewFilePathLeft.clear();
  } else if (Host == LVisual && PCLeft->ActivePage() == LVisual) {
    PCLeft->SetActiveTabIndex(0);
    EmbeddedViewFilePathRight.clear();
  }
}

void TfrmMainGui::EmbeddedViewerTerminated(TObject*) {
  if (FDestroying) return;
  if (PcRight->ActivePage() == RVisual) {
    PcRight->SetActiveTabIndex(0);
    FocusPaneList(Frame21);
    EmbeddedViewFilePathLeft.clear();
  } else if (PCLeft->ActivePage() == LVisual) {
    PCLeft->SetActiveTabIndex(0);
    FocusPaneList(Frame22);
    EmbeddedViewFilePathRight.clear();
  }
}

void TfrmMainGui::ViewerProcessTerminated(TObject*) {
  if (FDestroying) return;
  ForEachExtension([](TMainWindowExtension& E) { E.ViewersChanged(); });
}

bool TfrmMainGui::EscapeClosesPreview(TFrame2* F) {
  const bool FocusedLeft = PCLeft->ContainsControl(F);
  TSpTBXTabSheet* Opposite = FocusedLeft ? RVisual : LVisual;
  const bool OppositeShowing = FocusedLeft ? PcRight->ActivePage() == RVisual : PCLeft->ActivePage() == LVisual;
  if (F->FSearchMode) {
    if (!OppositeShowing) return false;  // the search sheet closes instead
    CloseEmbeddedViewer(Opposite);
    return true;
  }
  if (PcRight->ActivePage() != RVisual && PCLeft->ActivePage() != LVisual) return false;
  CloseEmbeddedViewer(Opposite);
  return true;
}

void TfrmMainGui::CloseViewersOf(TFrame2* Pane, bool AllSelected) {
  if (!Pane || !ListerManagerExists()) return;
  std::unique_ptr<TStringList> Items = Pane->ReturnFileSelectedArray(true, false, !AllSelected);
  for (int i = 0; Items && i < Items->Count(); ++i) Viewers().DeleteProcess(Items->Strings(i), true);
}

bool TfrmMainGui::ForwardMediaKey(WPARAM W, LPARAM L) {
  const int Command = GetAppCommandFromLParam(static_cast<std::intptr_t>(L));
  if (!((Command >= 11 && Command <= 14) || Command == 46 || Command == 47) || !ListerManagerExists()) return false;
  MSG M{};
  M.message = WM_APPCOMMAND;
  M.wParam = W;
  M.lParam = L;
  if (PCLeft->ActivePage() == LVisual)
    Viewers().PostMessageToProcessByHost(M, LVisual);
  else if (PcRight->ActivePage() == RVisual)
    Viewers().PostMessageToProcessByHost(M, RVisual);
  else
    return false;
  return true;
}

void TfrmMainGui::TellEmbeddedViewersActivated() {
  if (!ListerManagerExists()) return;
  if (PcRight->ActivePage() == RVisual && Viewers().ContainsChild(RVisual)) Viewers().EmbeddedOnActivate(RVisual);
  if (PCLeft->ActivePage() == LVisual && Viewers().ContainsChild(LVisual)) Viewers().EmbeddedOnActivate(LVisual);
}

void TfrmMainGui::PlaceEmbeddedViewers() {
  if (!ListerManagerExists() || !LVisual || !RVisual) return;
  for (TSpTBXTabSheet* Sheet : {LVisual, RVisual})
    if (Sheet->HandleAllocated()) Viewers().ResizeHandle(Sheet->Handle());
}
