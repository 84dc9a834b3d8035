#include "app/commands/frmMainTools.h"

#include <functional>

#include "app/launch/formCreateItem.h"
#include "app/launch/uFilterActions.h"
#include "app/mainwindow/frmMain.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "panel/frame/frmLV.h"

namespace {

using TToolRun = std::function<void(TMainTools& T, const TLaunchPanes& P, TfrmMainGui& W)>;

const std::map<std::wstring, TToolRun>& ToolTable() {
  static const std::map<std::wstring, TToolRun> Table = {
      {L"actDiff", [](TMainTools& T, const TLaunchPanes& P, TfrmMainGui&) { T.Launchers().actDiff(P); }},
      {L"actDiffPaths", [](TMainTools& T, const TLaunchPanes& P, TfrmMainGui&) { T.Launchers().actDiffPaths(P); }},
      {L"actHash", [](TMainTools& T, const TLaunchPanes& P, TfrmMainGui&) { T.Launchers().actHash(P); }},
      {L"actDupFinder", [](TMainTools& T, const TLaunchPanes& P, TfrmMainGui&) { T.Launchers().actDupFinder(P); }},
      {L"actNewInstance",
       [](TMainTools& T, const TLaunchPanes&, TfrmMainGui&) { T.Launchers().actNewInstance(false); }},
      {L"actNewInstanceAdmin",
       [](TMainTools& T, const TLaunchPanes&, TfrmMainGui&) { T.Launchers().actNewInstance(true); }},
      {L"ActEdit", [](TMainTools& T, const TLaunchPanes& P, TfrmMainGui&) { T.Launchers().ActEdit(P); }},
      {L"ActCmdLine", [](TMainTools& T, const TLaunchPanes& P, TfrmMainGui&) { T.Launchers().ActCmdLine(P, false); }},
      {L"ActCmdLineAdmin",
       [](TMainTools& T, const TLaunchPanes& P, TfrmMainGui&) { T.Launchers().ActCmdLine(P, true); }},
      {L"ActMakeDir", [](TMainTools& T, const TLaunchPanes&,
                         TfrmMainGui& W) { QueryShellNew(W.FrmLVFocused, -2, W.GetOppositeFrame(), T.Launchers()); }},
      {L"actFilterSetting",
       [](TMainTools&, const TLaunchPanes&, TfrmMainGui& W) {
         ShowFilterDialog(fuFilterList, W.FrmLVFocused, W.Frame21, W.Frame22);
       }},
      {L"actFilterSelection", [](TMainTools&, const TLaunchPanes&,
                                 TfrmMainGui& W) { ShowFilterDialog(fuSelect, W.FrmLVFocused, W.Frame21, W.Frame22); }},
      {L"actFilterDeselection",
       [](TMainTools&, const TLaunchPanes&, TfrmMainGui& W) {
         ShowFilterDialog(fuDeselect, W.FrmLVFocused, W.Frame21, W.Frame22);
       }},
  };
  return Table;
}

}  // namespace

TMainTools::TMainTools(TfrmMainGui& Window) : FWindow(Window) {
  FLaunchers.MainWnd = Window.Handle();
  FLaunchers.AppWnd = Application.Handle();
  // Every pane's "New" menu opens the create-item dialog on its own folder.
  for (TFrame2* F : {Window.Frame21, Window.Frame22}) {
    if (!F) continue;
    F->OnQueryShellNew = [this](TObject* Sender, int Index) {
      auto* Frame = dynamic_cast<TFrame2*>(Sender);
      QueryShellNew(Frame, Index, Frame == FWindow.FrmLVFocused ? FWindow.GetOppositeFrame() : FWindow.FrmLVFocused,
                    FLaunchers);
    };
    // The crumb bar's filter button edits the filter of its pane (it has taken the focus).
    F->DirIsFilteredButtonClick = [this](TObject*) { Run(L"actFilterSetting"); };
  }
}

bool TMainTools::Handles(const std::wstring& ActionName) const { return ToolTable().count(ActionName) > 0; }

void TMainTools::Run(const std::wstring& ActionName) {
  auto It = ToolTable().find(ActionName);
  if (It != ToolTable().end()) It->second(*this, Panes(), FWindow);
}

ILaunchPane* TMainTools::PaneOf(TFrame2* Frame) {
  if (!Frame) return nullptr;
  auto& P = FPanes[Frame];
  if (!P) P = std::make_unique<TFrameLaunchPane>(Frame);
  return P.get();
}

bool TMainTools::IsRightSide(TFrame2* Frame) const {
  for (TControl* C = Frame; C; C = C->Parent())
    if (C == static_cast<TControl*>(FWindow.PcRight)) return true;
  return false;
}

TLaunchPanes TMainTools::Panes() {
  TLaunchPanes P;
  P.Focused = PaneOf(FWindow.FrmLVFocused);
  P.Opposite = PaneOf(FWindow.GetOppositeFrame());
  P.FocusedIsRight = FWindow.FrmLVFocused && IsRightSide(FWindow.FrmLVFocused);
  return P;
}
