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
#include "panel/navigation/uNavShellHooks.h"
#include "platform/rtl/Classes.h"
#include "common/GuiTest.h"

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

// The data object the shell gives for dragging one item, and its shell items as a drop reads
// them; the object is released with this.
struct ShellDrag {
  IDataObject* Data = nullptr;
  TDraggedItems Items;
  explicit ShellDrag(const std::wstring& Path) {
    PItemIDList P = PathToPIDL(nullptr, Path);
    IShellFolder* Parent = nullptr;
    PItemIDList Last = nullptr;
    if (P && SUCCEEDED(BindToParentFolder(P, nullptr, Parent, Last)) && Parent) {
      PCUITEMID_CHILD One[1] = {Last};
      Parent->GetUIObjectOf(nullptr, 1, One, IID_IDataObject, nullptr, reinterpret_cast<void**>(&Data));
      Parent->Release();
    }
    FreePIDL(P);
    Items.ReadFrom(Data);
  }
  ~ShellDrag() {
    if (Data) Data->Release();
  }
  ShellDrag(const ShellDrag&) = delete;
  ShellDrag& operator=(const ShellDrag&) = delete;
};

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
