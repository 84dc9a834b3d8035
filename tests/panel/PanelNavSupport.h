#pragma once
// What the navigation-widget tests share: a host form, a model that enumerates what a test
// scripts (for text crumbs: archives and FTP sites), sub-folder trees in a scratch folder, and
// pictures saved to QZ_PANEL_SHOTS (a Unix path) when it is set, so a run leaves no files behind.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "models/ModelFakes.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/testing/GuiTest.h"

namespace qztest {

// Paths listed by EnumeratePath and answered by HasSubFolder, keyed by the folder's path.
class ScriptedFolderModel : public FakeModelOf<TCommonFrmLVModel> {
 public:
  std::map<std::wstring, std::vector<std::wstring>> Children;
  std::vector<std::wstring> Enumerated;
  bool EnumeratePath(const std::wstring& RootPath, bool, bool, bool, TStringList& ItemList) override {
    Enumerated.push_back(RootPath);
    ItemList.Clear();
    auto It = Children.find(RootPath);
    if (It == Children.end()) return false;
    for (const auto& C : It->second) ItemList.Add(C);
    return true;
  }
  bool HasSubFolder(const std::wstring& FullPath) override {
    auto It = Children.find(FullPath);
    return It != Children.end() && !It->second.empty();
  }
};

inline void MakeFolders(const std::wstring& Root, const std::vector<std::wstring>& Relative) {
  for (const auto& R : Relative) CreateDirectoryW((Root + L"\\" + R).c_str(), nullptr);
}

inline void SavePanelShot(HWND Window, const std::wstring& Name) {
  const char* V = std::getenv("QZ_PANEL_SHOTS");
  if (!V || !*V) return;
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  qzui_test::Pump();
  std::wstring Folder = UnixToWinePath(V);
  CreateDirectoryW(Folder.c_str(), nullptr);
  qzui_test::SaveScreenshot(Window, Folder + L"\\" + Name);
}

}  // namespace qztest
