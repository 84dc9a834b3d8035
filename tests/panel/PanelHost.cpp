// A stand-in for the program's main window until it lands: the two panels "Frame21" and
// "Frame22" in one window, their state read from the settings file at start and written back at
// close, so the panels can be used by hand and pictured (tools/screenshot qz_panel_host.exe).
#include <windows.h>

#include "fileops/archive/frmLVNonFSParts.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "tests/panel/PanelHostForm.h"

int main() {
  OleInitialize(nullptr);
  InitSettingsPaths();
  Application.SetTitle(L"Quazelbrook panels");
  // Archives open in the panels, their extractions show the progress form.
  DefaultArchiveModelFactory = [] { return MakeArchiveListModel(); };
  SetArchiveProgressFactory([] { return std::shared_ptr<IFileOpProgress>(TfrmFileOpProgr::Create()); });
  TPanelHostForm* Form = Application.CreateForm<TPanelHostForm>();
  Form->LoadPanes();
  Form->OnClose = [Form](TObject*, TCloseAction&) { Form->SavePanes(); };
  Application.Run();
  return 0;
}
