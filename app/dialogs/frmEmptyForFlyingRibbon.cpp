/*
 * Builds the borderless pop-up form that hosts a flying ribbon page: one skinned, bordered panel
 * fills it, and its window styles keep it off the task bar.
 */
#include "app/dialogs/frmEmptyForFlyingRibbon.h"

TfrmEmptyForFlyingRibbon::TfrmEmptyForFlyingRibbon(TComponent* AOwner, TCustomForm* MainForm) : TForm(AOwner) {
  SetName(L"frmEmptyForFlyingRibbon");
  SetBorderStyle(bsNone);
  SetBounds(0, 0, 600, 90);
  if (MainForm) Font().Assign(MainForm->Font());
  ThemedBody = new TSpTBXPanel(this);
  ThemedBody->SetName(L"ThemedBody");
  ThemedBody->SetParent(this);
  ThemedBody->SetAlign(alClient);
  ThemedBody->SetTBXStyleBackground(true);
  ThemedBody->SetBorders(true);
}

void TfrmEmptyForFlyingRibbon::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  // A pop-up: no task-bar button, no caption.
  Params.ExStyle |= WS_EX_TOOLWINDOW;
  // WS_EX_APPWINDOW would give the window a task-bar button despite WS_EX_TOOLWINDOW.
  Params.ExStyle &= ~WS_EX_APPWINDOW;
}
