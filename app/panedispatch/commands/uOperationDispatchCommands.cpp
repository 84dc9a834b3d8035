/*
 * Registers a main-window extension whose Attach gives each of the two panes' shell-folder models
 * a factory that builds a TformFileOp from an owner, an ini name and a section. A pane without a
 * controller or a model is skipped, so RegisterOperationDispatch must run before the window is
 * made.
 */
#include "app/panedispatch/commands/uOperationDispatchCommands.h"

#include "app/mainwindow/frmMain.h"
#include "fileops/operations/frmFileOp.h"
#include "models/controller/frmLVControler.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "panel/frame/frmLV.h"

namespace {

class TOperationDispatchExtension : public TMainWindowExtension {
 public:
  void Attach(TfrmMainGui& Window) override {
    for (TFrame2* F : {Window.Frame21, Window.Frame22})
      if (F && F->MyFrmLVControler && F->MyFrmLVControler->ModelInUseForThisFS())
        F->MyFrmLVControler->ModelInUseForThisFS()->FileOpDialogFactory =
            [](TComponent* Owner, const std::wstring& Ini, const std::wstring& Section) -> TFileOpDialog* {
          return new TformFileOp(Owner, Ini, Section);
        };
  }
};

}  // namespace

void RegisterOperationDispatch() {
  RegisterMainWindowExtension([](TfrmMainGui&) { return std::make_unique<TOperationDispatchExtension>(); });
}
