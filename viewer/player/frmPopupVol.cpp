/*
 * Builds the volume popup in code: a top panel with a one-button toolbar for mute, and a client
 * panel with a level label under a vertical 0..100 trackbar. Every change of the bar ends in
 * BarMoved. This covers a drag, a jump from a left press and a call to SetVolumePercentLevel.
 * BarMoved turns the position into a level, updates the label and raises OnVolumeChange. The form
 * hides itself when it loses activation, so PopupAt must make it the active window.
 */
#include "viewer/player/frmPopupVol.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"

TfrmPopupVolume::TfrmPopupVolume(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmPopupVolume");
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetClientSize(42, 162);

  pnlTop = new TPanel(this);
  pnlTop->SetName(L"pnlTop");
  pnlTop->SetParent(this);
  pnlTop->SetAlign(alTop);
  pnlTop->SetHeight(28);
  pnlTop->SetBevelOuter(bvNone);
  pnlTop->SetShowCaption(false);
  tbMute = new TSpTBXToolbar(this);
  tbMute->SetName(L"tbMute");
  tbMute->SetParent(pnlTop);
  tbMute->SetAlign(alClient);
  btnMuteVol = new TSpTBXItem(this);
  btnMuteVol->SetName(L"btnMuteVol");
  btnMuteVol->SetHint(L"Mute");
  btnMuteVol->SetDisplayMode(nbdmImageAndText);
  btnMuteVol->OnClick = [this](TObject*) { MuteClick(); };
  tbMute->Items()->Add(btnMuteVol);

  pnlClient = new TPanel(this);
  pnlClient->SetName(L"pnlClient");
  pnlClient->SetParent(this);
  pnlClient->SetAlign(alClient);
  pnlClient->SetBevelOuter(bvNone);
  pnlClient->SetShowCaption(false);
  lblVol = new TLabel(this);
  lblVol->SetName(L"lblVol");
  lblVol->SetParent(pnlClient);
  lblVol->SetAutoSize(false);
  lblVol->SetAlign(alBottom);
  lblVol->SetHeight(18);
  lblVol->SetAlignment(taCenter);
  lblVol->SetCaption(L"50");
  trckVolume = new TTrackBar(this);
  trckVolume->SetName(L"trckVolume");
  trckVolume->SetParent(pnlClient);
  trckVolume->SetOrientation(trVertical);
  trckVolume->SetAlign(alClient);
  trckVolume->SetRange(0, 100);
  trckVolume->SetPageSize(10);
  trckVolume->SetFrequency(10);
  // This is set before OnChange is assigned, so building the form raises no OnVolumeChange.
  // Position 50 matches the default level 50 (100 - 50) and the label's "50".
  trckVolume->SetPosition(50);
  trckVolume->OnChange = [this](TObject*) {
    // FSettingBar stops a move made by SetVolumePercentLevel from running BarMoved here, so that
    // call runs it exactly once itself.
    if (!FSettingBar) BarMoved();
  };
  trckVolume->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, int, int Y) {
    if (B == mbLeft) trckVolume->SetPosition(PositionForY(Y));
  };
  // Leaving the popup closes it, as a drop-down does.
  OnDeactivate = [this](TObject*) { Hide(); };
}

int TfrmPopupVolume::PositionForY(int Y) const {
  const int Room = std::max(1, trckVolume->Height() - kThumbLength);
  // Example: a bar 144 high gives a Room of 129. A press at Y 80 gives P = 73 and position
  // MulDiv(73, 100, 129) = 57, since MulDiv rounds, which is level 43. Presses beyond either end
  // of the travel are clamped to that end.
  const int P = std::clamp(Y - kThumbLength / 2, 0, Room);
  return MulDiv(P, trckVolume->Max() - trckVolume->Min(), Room) + trckVolume->Min();
}

void TfrmPopupVolume::BarMoved() {
  FVolumePercentLevel = 100 - trckVolume->Position();
  lblVol->SetCaption(IntToStr(FVolumePercentLevel));
  if (OnVolumeChange) OnVolumeChange(this);
}

void TfrmPopupVolume::SetVolumePercentLevel(int Value) {
  if (Value == 0) {
    FMuted = true;
    return;
  }
  FVolumePercentLevel = std::clamp(Value, 0, 100);
  FSettingBar = true;
  trckVolume->SetPosition(100 - FVolumePercentLevel);
  FSettingBar = false;
  BarMoved();
}

void TfrmPopupVolume::MuteClick() {
  FMuted = !FMuted;
  if (OnMuteToggled) OnMuteToggled(this);
}

void TfrmPopupVolume::SetMuteImage(TCustomImageList* Images, int Index) {
  tbMute->SetImages(Images);
  btnMuteVol->SetImageIndex(Index);
}

void TfrmPopupVolume::PopupAt(int Right, int Top) {
  SetBounds(Right - Width(), Top, Width(), Height());
  Show();
  // Making it the foreground window activates it, so a later click elsewhere deactivates it and
  // the OnDeactivate handler hides it.
  if (HandleAllocated()) SetForegroundWindow(Handle());
}
