/*
 * Adds the main window's copy, move and delete keys, and gives each pane's shell-folder model the
 * operation confirmation dialog. RegisterOperationDispatch registers a factory that makes one
 * TOperationDispatchExtension per window. Attach then sets the dialog factory on the panes and
 * adds an action list of six shortcut actions. Copy and move go through
 * QueryOperationBetweenFrames, towards the opposite pane or back into the same pane. Delete goes
 * straight to the focused pane's controller. In both cases a focused folder tree makes the folder
 * shown the source.
 */
#include "app/panedispatch/uOperationDispatchCommands.h"

#include "app/mainwindow/frmMain.h"
#include "app/panedispatch/uOperationBetweenFrames.h"
#include "fileops/dialogs/frmFileOp.h"
#include "models/frmLVControler.h"
#include "models/frmLVShellModel.h"
#include "panel/frmLV.h"
#include "panel/frmShellTree.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"

namespace {

class TOperationDispatchExtension : public TMainWindowExtension {
 public:
  // Runs once per window; the window is kept for the handlers, which read the focused and opposite
  // panes each time a key is pressed.
  void Attach(TfrmMainGui& Window) override {
    FWindow = &Window;
    // Only panes that exist and have a model in use at this moment get the factory; each dialog it
    // makes is a TformFileOp with the given owner, settings file and section.
    for (TFrame2* F : {Window.Frame21, Window.Frame22})
      if (F && F->MyFrmLVControler && F->MyFrmLVControler->ModelInUseForThisFS())
        F->MyFrmLVControler->ModelInUseForThisFS()->FileOpDialogFactory =
            [](TComponent* Owner, const std::wstring& Ini, const std::wstring& Section) -> TFileOpDialog* {
          return new TformFileOp(Owner, Ini, Section);
        };
    auto* Actions = new TActionList(&Window);
    Actions->SetName(L"alOperationDispatch");
    // Unshifted keys work towards the opposite pane, Shift keys within the focused pane; F8
    // recycles and Shift+F8 kills.
    Actions->AddAction(L"Copy", [this](TObject*) { Between(opCopy, false); }, ShortCut(VK_F5, 0));
    Actions->AddAction(L"Move", [this](TObject*) { Between(opMoveRename, false); }, ShortCut(VK_F6, 0));
    Actions->AddAction(L"Copy here", [this](TObject*) { Between(opCopy, true); }, ShortCut(VK_F5, ssShift));
    Actions->AddAction(L"Move here", [this](TObject*) { Between(opMoveRename, true); }, ShortCut(VK_F6, ssShift));
    Actions->AddAction(L"Delete", [this](TObject*) { Delete(opRecycle); }, ShortCut(VK_F8, 0));
    Actions->AddAction(L"Delete for good", [this](TObject*) { Delete(opKill); }, ShortCut(VK_F8, ssShift));
  }

 private:
  // The source pane's folder tree has the keyboard focus: its folder is the source.
  static bool TreeFocused(TFrame2* Pane) {
    HWND Focus = GetFocus();
    // The focus may also sit in a child window of the tree, not only on the tree itself.
    return Pane && Pane->frmShellTree1 && Pane->frmShellTree1->HandleAllocated() && Focus &&
           (Focus == Pane->frmShellTree1->Handle() || IsChild(Pane->frmShellTree1->Handle(), Focus));
  }
  void Between(TOperationBetweenFrames Op, bool SamePane) {
    TFrame2* Source = FWindow->FocusedPaneOrLeft();
    // Source and Target may be the same frame here, which the route chooser accepts.
    TFrame2* Target = SamePane ? Source : FWindow->GetOppositeFrame();
    QueryOperationBetweenFrames(Source, Target, Op, TreeFocused(Source));
  }
  void Delete(TOperationBetweenFrames Op) {
    TFrame2* Pane = FWindow->FocusedPaneOrLeft();
    if (!Pane || !Pane->MyFrmLVControler) return;
    // A deletion has no destination pane, so the pane's controller is passed as its own target;
    // when the dialog ends, RefocusPaneAfterDialog gives the focus back to the pane's list.
    Pane->MyFrmLVControler->QueryFileOpFromOuterFrame(Pane->MyFrmLVControler, Op, nullptr, nullptr,
                                                      RefocusPaneAfterDialog(Pane), true, false, TreeFocused(Pane));
  }

  TfrmMainGui* FWindow = nullptr;
};

}  // namespace

void RegisterOperationDispatch() {
  RegisterMainWindowExtension([](TfrmMainGui&) { return std::make_unique<TOperationDispatchExtension>(); });
}
