// The panel's drag and drop: drops on the list, the breadcrumb bar, the tab bar and the side-pane
// buttons (which open their pane when a drag rests on them), the drop routines the folder tree
// and the drive bar call, and the list as a drag source. Shell items become file operations of
// the shell-folder model; data without shell items is saved as files into the target folder.
#include <utility>

#include "models/list/uDroppedDataObject.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/frame/clsQZTabFolder.h"
#include "panel/frame/frmLV.h"
#include "panel/navigation/frmShellTree.h"
#include "panel/navigation/uFramePanelDrives.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"

namespace {
// Maps exactly one effect to a file operation; a combination of effects, or none, gives opNone, so
// callers narrow the effect with SingleEffect first.
TOperationBetweenFrames OperationOfEffect(int Effect) {
  switch (Effect) {
    case DROPEFFECT_COPY: return opCopy;
    case DROPEFFECT_MOVE: return opMoveRename;
    case DROPEFFECT_LINK: return opLink;
    default: return opNone;
  }
}

// True only when both parsing names start with a drive letter and a colon and the letters match
// regardless of case. For example, "c:\a" and "C:\b" give true; UNC paths, virtual items and null
// PIDLs give false.
bool OnSameVolume(PItemIDList A, PItemIDList B) {
  std::wstring NA, NB;
  if (A) GetPIDLParsingName(A, NA);
  if (B) GetPIDLParsingName(B, NB);
  return NA.size() >= 2 && NB.size() >= 2 && NA[1] == L':' && NB[1] == L':' && towupper(NA[0]) == towupper(NB[0]);
}

// The one effect of a drop that offers several (the keys held choose).
int SingleEffect(int Effect, TShiftState Shift, PItemIDList Source, PItemIDList Target) {
  // Bits other than copy, move and link are dropped. If exactly one of the three remains, it is
  // returned unchanged; for none or several, ResolveDropEffect chooses from the held keys and
  // whether source and target share a drive letter. For example, COPY|MOVE gives 3, which is not a
  // single bit, so it is resolved.
  const int Bits = Effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
  if (Bits == DROPEFFECT_COPY || Bits == DROPEFFECT_MOVE || Bits == DROPEFFECT_LINK) return Bits;
  return ResolveDropEffect(Bits, Shift, OnSameVolume(Source, Target));
}

// The absolute PIDLs of the items a target holds, freed with Items.
void AbsoluteItems(const TDropComboTarget& T, TPIDLList& Items) {
  // Index 0 is skipped because it is not one of the dropped items: the handlers treat
  // AbsolutePIDL(1) as the first item and a PIDLCount() of 2 as a single item. Null PIDLs are left
  // out, and every PIDL pushed belongs to Items from then on.
  for (int i = 1; i < T.PIDLCount(); ++i)
    if (PItemIDList P = T.AbsolutePIDL(i)) Items.List.push_back(P);
}
}  // namespace

// Creates the drag source and the five drop targets and wires their handlers. Targets are
// registered right away unless DropTargetsOnIdle is set, in which case IdleCommands registers
// them.
void TFrame2::InitDropTargets() {
  DropFileSource1 = std::make_unique<TDropPIDLSource>();
  DropFileSource1->OnDrop = [this](TDropPIDLSource*, DWORD DragType, bool& Continue) {
    DropFileSource1Drop(this, static_cast<int>(DragType), Continue);
  };

  // The list.
  DropFileTarget1 = std::make_unique<TDropComboTarget>();
  DropFileTarget1->OnDragOver = [this](TDropComboTarget* T, TShiftState S, POINT P, int& Effect) {
    // DragOver stays true from the first drag-over on the list until a leave or a drop.
    DragOver = true;
    if (MyFrmLVControler) MyFrmLVControler->DoDragOver(T, S, P, Effect);
  };
  DropFileTarget1->OnLeave = [this](TDropComboTarget*) {
    DragOver = false;
    if (MyFrmLVControler) MyFrmLVControler->DoDragLeave();
  };
  DropFileTarget1->OnDrop = [this](TDropComboTarget* T, TShiftState S, POINT P, int& Effect) {
    // A drop that reports the crumb bar's window as its target gets the same point as the crumb
    // bar's free-area drop, so it goes to the shown folder and not to an item under the point.
    if (T->Target() == QZCrumbBar1->HandleValue()) P = POINT{-1, -1};
    if (MyFrmLVControler)
      MyFrmLVControler->DoDrop(
          T, S, P, Effect, DragDropFromThisApp, [this](TObject* X) { FileOpCreated(X); },
          [this](TObject* X) { FileOpLaunched(X); }, [this](TObject* X) { FileOpDestroyed(X); });
    // A drop ends the drag as a leave would, and the cursor is reset from whatever the drag
    // feedback set.
    DragOver = false;
    if (MyFrmLVControler) MyFrmLVControler->DoDragLeave();
    Screen.SetCursor(crDefault);
  };

  // The breadcrumb bar: a crumb with a PIDL takes the drop, its free area means this folder.
  DropEditPathTarget = std::make_unique<TDropComboTarget>();
  DropEditPathTarget->OnDragOver = [this](TDropComboTarget* T, TShiftState S, POINT P, int& Effect) {
    PItemIDList Hit = nullptr;
    std::wstring Path;
    qzcrumb::TCrumbItem* Item = nullptr;
    QZCrumbBar1->GetHitInfo(Hit, Path, Item);
    // The hit PIDL and the first item's PIDL are each owned by a TPIDL and freed when this branch
    // ends.
    if (TPIDL Crumb{Hit}) {
      TPIDL OwnedSource(T->AbsolutePIDL(1));
      const PItemIDList Source = OwnedSource.get();
      GetDropEffectOnPIDL(T->DataObject(), QZCrumbBar1->HandleValue(), T->PIDLCount(), Effect, P, S, Crumb.get(),
                          Source);
      // The crumb may offer several effects; reporting just one lets the feedback match what the
      // drop will do.
      Effect = Effect ? SingleEffect(Effect, S, Source, Crumb.get()) : 0;
    } else if (MyFrmLVControler) {
      // On the crumb bar's free area, the controller computes the effect for the current path.
      MyFrmLVControler->GetDropEffectOnPath(T, Effect, S, P);
    }
  };
  DropEditPathTarget->OnLeave = [this](TDropComboTarget*) { QZCrumbBar1->DragLeave(); };
  DropEditPathTarget->OnDrop = [this](TDropComboTarget* T, TShiftState S, POINT, int& Effect) {
    PItemIDList Hit = nullptr;
    std::wstring Path;
    qzcrumb::TCrumbItem* Item = nullptr;
    QZCrumbBar1->GetHitInfo(Hit, Path, Item);
    // Crumb owns the hit PIDL until release() hands it on. If no drop takes it, it is freed here.
    TPIDL Crumb(Hit);  // handed on to the drop, else freed here
    if (Item && Crumb) {
      // Fewer than two PIDLs means there are no shell items, so the data is saved as files into
      // the crumb's folder, which takes ownership of the PIDL.
      if (T->PIDLCount() < 2) {
        DropDataOnFolder(T->DataObject(), Crumb.release());
      } else {
        TPIDLList Items;
        AbsoluteItems(*T, Items);
        TPIDL OwnedSource(T->AbsolutePIDL(1));
        const PItemIDList Source = OwnedSource.get();
        // E is a copy, so the effects the source offered can be intersected with those the crumb
        // accepts.
        int E = Effect;
        GetDropEffectOnPIDL(T->DataObject(), QZCrumbBar1->HandleValue(), T->PIDLCount(), E, POINT{0, 0}, S, Crumb.get(),
                            Source);
        Effect = E ? SingleEffect(Effect & E, S, Source, Crumb.get()) : 0;
        // Ownership of the crumb PIDL passes only when an effect remains; the Items list stays
        // owned here and is freed after the call.
        if (Effect) DropItemsOnFolder(Crumb.release(), Items.List, Effect);
      }
    } else {
      // Crumb is freed before the fallback, including when a PIDL was hit but no crumb item was.
      Crumb.reset();
      if (MyFrmLVControler)
        MyFrmLVControler->DoDrop(
            T, S, POINT{-1, -1}, Effect, DragDropFromThisApp, [this](TObject* X) { FileOpCreated(X); },
            [this](TObject* X) { FileOpLaunched(X); }, [this](TObject* X) { FileOpDestroyed(X); });
    }
    QZCrumbBar1->DragLeave();
    // Rereads the list only if the drop set ChangeInFolder.
    RefreshListIfChangeInFolder();
  };

  // The side-pane buttons: a drag resting on one opens its pane.
  TreeSpbDropPIDLTarget = std::make_unique<TDropComboTarget>();
  // These targets get no drop handler: they only open a pane when a drag rests on their button.
  TreeSpbDropPIDLTarget->OnDragOver = [this](TDropComboTarget*, TShiftState, POINT, int& E) {
    PaneButtonDragOver(true, E);
  };
  TreeSpbDropPIDLTarget->OnLeave = [this](TDropComboTarget*) { PaneButtonLeave(true); };
  DrivesSpbDropPIDLTarget = std::make_unique<TDropComboTarget>();
  DrivesSpbDropPIDLTarget->OnDragOver = [this](TDropComboTarget*, TShiftState, POINT, int& E) {
    PaneButtonDragOver(false, E);
  };
  DrivesSpbDropPIDLTarget->OnLeave = [this](TDropComboTarget*) { PaneButtonLeave(false); };

  // The tab bar: a folder on the free area opens a tab, a drop on a tab goes into its folder.
  TabFolderDropPIDLTarget = std::make_unique<TDropComboTarget>();
  TabFolderDropPIDLTarget->OnDragOver = [this](TDropComboTarget* T, TShiftState S, POINT P, int& Effect) {
    const int Tab = TCFolderTabs->GetTabAtPos(P.x, P.y);
    TPIDL OwnedSource(T->AbsolutePIDL(1));
    const PItemIDList Source = OwnedSource.get();
    if (Tab < 0 || !TabFolder || !TabFolder->ValidIndex(Tab)) {
      // On the free area, only a single item that is a folder and not a file-like folder offers a
      // link, which stands for opening a tab; anything else is refused.
      Effect =
          T->PIDLCount() == 2 && Source && IsPIDLFolder(Source) && !IsPIDLFileNotFolder(Source) ? DROPEFFECT_LINK : 0;
    } else if (PItemIDList Folder = TabFolder->Items(Tab)->FullPIDL.get()) {
      GetDropEffectOnPIDL(T->DataObject(), TCFolderTabs->HandleValue(), T->PIDLCount(), Effect, P, S, Folder, Source);
      Effect = Effect ? SingleEffect(Effect, S, Source, Folder) : 0;
    } else {
      // A tab whose folder has no PIDL accepts nothing.
      Effect = 0;
    }
  };
  TabFolderDropPIDLTarget->OnDrop = [this](TDropComboTarget* T, TShiftState S, POINT P, int& Effect) {
    const int Tab = TCFolderTabs->GetTabAtPos(P.x, P.y);
    // Without tabs or a controller, nothing is taken.
    if (!TabFolder || !MyFrmLVControler) {
      Effect = 0;
      return;
    }
    if (Tab < 0 || !TabFolder->ValidIndex(Tab)) {
      Effect = 0;
      const bool One = T->PIDLCount() == 2;
      const std::wstring First = T->Files().empty() ? std::wstring() : T->Files()[0];
      // Checks the file system first: a missing name or a path without attributes is not counted
      // as a file, so the PIDL check below decides.
      const DWORD A = First.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(First.c_str());
      const bool IsFile = A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
      if (One && !IsFile) {
        TPIDL OwnedItem(T->AbsolutePIDL(1));
        const PItemIDList Item = OwnedItem.get();
        if (Item && !IsPIDLFileNotFolder(Item)) {
          Effect = DROPEFFECT_LINK;
          // The dropped folder is written into the last tab, together with the panel's current
          // sort column and order, view mode and thumbnail style.
          TabFolder->SetTabInfos(TabFolder->Count() - 1, Item, std::wstring(), std::wstring(), std::wstring(),
                                 columntosort, 0, MyFrmLVControler->SortOrderAsc(), static_cast<int>(ViewMode()),
                                 FViewStyleWithThumb, true, true, -1);
          if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
        }
      }
      return;
    }
    PItemIDList Folder = TabFolder->Items(Tab)->FullPIDL.get();
    TPIDL OwnedSource(T->AbsolutePIDL(1));
    const PItemIDList Source = OwnedSource.get();
    int E = Effect;
    if (Folder)
      GetDropEffectOnPIDL(T->DataObject(), TCFolderTabs->HandleValue(), T->PIDLCount(), E, P, S, Folder, Source);
    // The offered effects are intersected with those the tab's folder accepts, then narrowed to
    // one. With no folder, the effect is 0 and the drop ends.
    Effect = Folder && E ? SingleEffect(Effect & E, S, Source, Folder) : 0;
    if (!Folder) return;
    // Only shell items, file streams or a URL can be placed into a folder.
    if (T->PIDLCount() >= 2 || T->HasFileStreams() || !T->URL().empty()) {
      if (T->PIDLCount() <= 1) {
        // The tab keeps its own PIDL, so a clone is handed to DropDataOnFolder, which takes
        // ownership of it.
        DropDataOnFolder(T->DataObject(), ILClone(Folder));
      } else if (Effect) {
        TPIDLList Items;
        AbsoluteItems(*T, Items);
        if (TIShellFolderList* Shell = MyFrmLVControler->ModelInUseForThisFS())
          Shell->LaunchFileOperation(
              Folder, [this](TObject* X) { FileOpCreated(X); }, [this](TObject* X) { FileOpLaunched(X); },
              [this](TObject* X) { FileOpDestroyed(X); }, Items.List, OperationOfEffect(Effect), S, DragDropFromThisApp,
              false);
      }
    } else {
      Effect = 0;  // text alone has no place in a folder
    }
  };

  // The tree and the drive bar call the panel's routines.
  frmShellTree1->OnDropItems = [this](PItemIDList Target, const TIDListArray& Items, int Effect) {
    // The tree and the drive bar hand ownership of Target to these routines.
    DropItemsOnFolder(Target, Items, Effect);
  };
  frmShellTree1->OnDropDataNoPIDL = [this](IDataObject* Data, PItemIDList Target) { DropDataOnFolder(Data, Target); };
  FrmPanelDrive1->OnDropItems = [this](PItemIDList Target, const TIDListArray& Items, int Effect) {
    DropItemsOnFolder(Target, Items, Effect);
  };
  FrmPanelDrive1->OnDropDataNoPIDL = [this](IDataObject* Data, PItemIDList Target) { DropDataOnFolder(Data, Target); };
  if (!DropTargetsOnIdle) ReRegisterDropTargets();
}

void TFrame2::ReRegisterDropTargets() {
  // Does nothing before InitDropTargets has created the targets.
  if (!DropFileTarget1) return;
  auto Keep = [](TDropComboTarget* T, TWinControl* C) {
    if (!C || !C->HandleAllocated()) return;
    // A target is registered again only when its window differs from the control's current handle.
    // Repeated calls from the idle handler therefore do nothing until the current list view or a
    // control's handle changes. Controls without a handle are skipped.
    if (T->Target() != C->HandleValue()) T->Register(C->HandleValue());
  };
  Keep(DropFileTarget1.get(), frmLVSyncsManager1->CurrentListView());
  Keep(DropEditPathTarget.get(), QZCrumbBar1);
  Keep(TreeSpbDropPIDLTarget.get(), svTree->Button());
  Keep(DrivesSpbDropPIDLTarget.get(), svDrives->Button());
  Keep(TabFolderDropPIDLTarget.get(), TCFolderTabs);
}

void TFrame2::CloseDropTargets() {
  for (TDropComboTarget* T : {DropFileTarget1.get(), DropEditPathTarget.get(), TreeSpbDropPIDLTarget.get(),
                              DrivesSpbDropPIDLTarget.get(), TabFolderDropPIDLTarget.get()})
    if (T) T->Unregister();
  // The tree's and the drive bar's callbacks capture this panel, so they are cleared along with
  // the targets.
  frmShellTree1->OnDropItems = nullptr;
  frmShellTree1->OnDropDataNoPIDL = nullptr;
  FrmPanelDrive1->OnDropItems = nullptr;
  FrmPanelDrive1->OnDropDataNoPIDL = nullptr;
}

void TFrame2::PaneButtonDragOver(bool Tree, int& Effect) {
  TPanelSplitView* Pane = Tree ? svTree : svDrives;
  TPanel* Button = Pane->Button();
  // The button's Tag holds the hover state: 0 means idle and 1 means the timer is armed. Once the
  // pane is open or the timer is running, no new timer is set, and the drag shows copy only while
  // Tag is 1.
  if (Pane->Opened() || Button->Tag != 0) {
    Effect = Button->Tag == 1 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return;
  }
  // The first drag-over on a closed pane's button arms the hover timer; when it fires, the pane
  // opens. The hourglass shows while the drag waits.
  SetTimer(Handle(), Tree ? PanelTreeHoverTimerId : PanelDrivesHoverTimerId, PaneButtonHoverMs, nullptr);
  Button->Tag = 1;
  Screen.SetCursor(crHourGlass);
}

void TFrame2::PaneButtonLeave(bool Tree) {
  Screen.SetCursor(crDefault);
  (Tree ? svTree : svDrives)->Button()->Tag = 0;
  KillTimer(Handle(), Tree ? PanelTreeHoverTimerId : PanelDrivesHoverTimerId);
}

void TFrame2::DropItemsOnFolder(PItemIDList TargetPIDL, const TIDListArray& Items, int Effect) {
  // TargetPIDL is freed on return in every case; Items remain owned by the caller.
  TPIDL OwnedTarget(TargetPIDL);  // handed over by the caller
  TIShellFolderList* Shell = MyFrmLVControler ? MyFrmLVControler->ModelInUseForThisFS() : nullptr;
  if (Shell && TargetPIDL && !Items.empty()) {
    // The caller passes no key state, so the keys are read now. The first item decides the
    // same-volume test.
    Effect = SingleEffect(Effect, KeyboardStateToShiftState(), Items[0], TargetPIDL);
    Shell->LaunchFileOperation(
        TargetPIDL, [this](TObject* X) { FileOpCreated(X); }, [this](TObject* X) { FileOpLaunched(X); },
        [this](TObject* X) { FileOpDestroyed(X); }, Items, OperationOfEffect(Effect), 0, DragDropFromThisApp, false);
  }
}

void TFrame2::DropDataOnFolder(IDataObject* Data, PItemIDList TargetPIDL) {
  // TargetPIDL is freed on return, also when Data or the controller is missing.
  TPIDL OwnedTarget(TargetPIDL);  // handed over by the caller
  if (MyFrmLVControler && Data && TargetPIDL) {
    TDataObjectDroppedData Dropped(Data);
    MyFrmLVControler->DoDropDataNoPIDL(Dropped, TargetPIDL);
  }
}

void TFrame2::DropFileSource1Drop(TObject* Sender, int DragType, bool& ContinueDrop) {
  if (MyFrmLVControler) MyFrmLVControler->DoDragSourceOnDrop(Sender, DragType, ContinueDrop, DragDropFromThisApp);
}

void TFrame2::IdleCommands() {
  ReRegisterDropTargets();
  if (FPIDLToBrowseOnIdle) {
    // The queued PIDL is moved out before browsing, so the field is empty again and the same
    // folder is not browsed twice; it is freed after ChangePath.
    TPIDL P = std::move(FPIDLToBrowseOnIdle);
    ChangePath(P.get(), nullptr);
  }
}
