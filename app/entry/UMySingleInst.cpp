/*
 * Plugs the version-named single-instance class into the factory that GetSingleInst uses on its
 * first call.
 */
#include "app/entry/UMySingleInst.h"

#include "app/entry/UHandleNonCMDParams.h"
#include "foundation/shell/CEVersionInfo.h"

void TMySingleInst::GetWindowClassName(std::wstring& Name) {
  Name = L"Quazelbrook." + TCEVersionInfo(GetExeFileName()).ProductVersion;
}

void RegisterMySingleInst() {
  RegisterSingleInstClass([] { return std::make_unique<TMySingleInst>(); });
}
