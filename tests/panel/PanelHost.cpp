// A stand-in for the program's main window until it lands: the two panels "Frame21" and
// "Frame22" in one window, their state read from the settings file at start and written back at
// close, so the panels can be used by hand and pictured (tools/screenshot qz_panel_host.exe).
#include <windows.h>

#include "foundation/QuazelbrookSetting.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "tests/panel/PanelHostForm.h"

int main() {
  OleInitialize(nullptr);
  InitSettingsPaths();
  Application.SetTitle(L"Quazelbrook panels");
  TPanelHostForm* Form = Application.CreateForm<TPanelHostForm>();
  Form->LoadPanes();
  Form->OnClose = [Form](TObject*, TCloseAction&) { Form->SavePanes(); };
  Application.Run();
  return 0;
}
