#pragma once
// A stand-in for the main window until it lands: a form with the two panels "Frame21" (left)
// and "Frame22" (right), wired as the main window wires them, whose folders, view modes, sort
// and tree panes are read from the settings file at start and written back at close.
#include <windows.h>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/frame/frmLV.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TPanelHostForm : public TForm {
 public:
  explicit TPanelHostForm(TComponent* AOwner) : TForm(AOwner) {
    InitPIDLGlobals();
    UpdateFileFolderTexts();  // the size units of the status bars
    SetCaption(L"Quazelbrook panels");
    SetBounds(20, 20, 1100, 640);
    Frame21 = MakeFrame(L"Frame21", alLeft);
    auto* Split = new TSplitter(this);
    Split->SetParent(this);
    Split->SetAlign(alLeft);
    Split->SetLeft(Frame21->Width());
    Frame22 = MakeFrame(L"Frame22", alClient);
    OnResize = [this](TObject*) { Frame21->SetWidth(ClientWidth() / 2); };
    Application.OnIdle = [this](TObject* S, bool& Done) {
      Frame21->OnIdle(S, Done);
      Frame22->OnIdle(S, Done);
    };
  }
  ~TPanelHostForm() override { Application.OnIdle = nullptr; }

  // Reads the settings file and shows each pane's folder.
  void LoadPanes() {
    LoadSettings(SettingsFileName);
    Frame21->ApplyPaneSettings(GlobalSettings::LeftPane, GlobalSettings::RootPaths::CheminLV1);
    Frame22->ApplyPaneSettings(GlobalSettings::RightPane, GlobalSettings::RootPaths::CheminLV2);
  }
  // Writes the panes' state to the settings file.
  void SavePanes() {
    Frame21->StorePaneSettings(GlobalSettings::LeftPane, GlobalSettings::RootPaths::CheminLV1);
    Frame22->StorePaneSettings(GlobalSettings::RightPane, GlobalSettings::RootPaths::CheminLV2);
    SaveSettings(SettingsFileName, sgLeftPane | sgRightPane | sgRootPaths);
  }

  TFrame2* Frame21;
  TFrame2* Frame22;

 private:
  TFrame2* MakeFrame(const wchar_t* Name, TAlign Align) {
    auto* F = new TFrame2(this);
    F->SetName(Name);
    F->SetParent(this);
    F->SetWidth(545);
    F->SetAlign(Align);
    F->DragDropFromThisApp = false;
    F->LVInit();
    return F;
  }
};
