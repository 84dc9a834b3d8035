// The program's entry with mode windows that fail, started by the entry's tests: "-QZDiff" raises
// an exception of the program, "-QZDupFinder" a standard one, "-QZHash <x>" crashes (access
// violation). What the process ends with is what a failing start of the program ends with.
#include <windows.h>

#include <stdexcept>

#include "app/entry/ProgramMainBlock.h"
#include "platform/rtl/SysUtils.h"

int main() {
  InstallCrashExit();
  TQZModeRunners Runners;
  Runners[pmDiff] = []() -> int { throw EInOutError(L"The disk went away"); };
  Runners[pmDupFinder] = []() -> int { throw std::runtime_error("plain"); };
  Runners[pmHash] = []() -> int {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    return 0;
  };
  return ProgramMainBlock(GetCommandLineW(), Runners);
}
