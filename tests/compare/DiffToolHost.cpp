// A stand-in for the program's entry until it brings the mode switch: runs the compare mode as
// "-QZDiff A B [Skin]" will, so the window can be started, used and pictured
// (tools/screenshot qz_diff_host.exe a.txt b.txt [Skin]).
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "compare/windows/uFormDiffs.h"
#include "foundation/settings/QuazelbrookSetting.h"

int main() {
  InitSettingsPaths();
  std::vector<std::wstring> args;
  int n = 0;
  if (LPWSTR* a = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; ++i) args.push_back(a[i]);
    LocalFree(a);
  }
  return RunCompareMode(args);
}
