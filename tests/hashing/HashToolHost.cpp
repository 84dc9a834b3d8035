// A stand-in for the program's entry until the main window brings the mode switch: opens the hash
// tool's window as the main form, the way "-QZHash <path>" will, so the window can be started,
// used and pictured (tools/screenshot qz_hash_host.exe -QZHash <path> [--compute]). With
// "--compute" after the path a run starts as soon as the window shows.
#include <windows.h>

#include <cwchar>

#include "foundation/settings/QuazelbrookSetting.h"
#include "hashing/hashtool/frmHashes.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"

int main() {
  InitSettingsPaths();
  Application.SetTitle(L"Quazelbrook Hashes");
  TformHashes* Form = Application.CreateForm<TformHashes>();
  if (std::wcsstr(GetCommandLineW(), L" --compute")) {
    TNotifyEvent Shown = Form->OnShow;
    Form->OnShow = [Form, Shown](TObject* Sender) {
      if (Shown) Shown(Sender);
      TThread::ForceQueue(nullptr, [Form] { Form->btnComputeHashesClick(); });
    };
  }
  Application.Run();
  return 0;
}
