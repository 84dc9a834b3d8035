#pragma once
// The player's volume popup: a borderless form under the volume button with a mute button on
// top and a vertical bar whose top is loud (level = 100 - bar position). A press on the bar
// jumps the thumb there instead of paging towards it.
#include <functional>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TSpTBXToolbar;
class TSpTBXItem;
class TCustomImageList;

class TfrmPopupVolume : public TForm {
 public:
  explicit TfrmPopupVolume(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmPopupVolume"; }

  int VolumePercentLevel() const { return FVolumePercentLevel; }
  // 0 only mutes (no event, the bar stays); other values are kept within 0..100 and handled as a
  // move of the bar.
  void SetVolumePercentLevel(int Value);
  bool Muted() const { return FMuted; }
  void SetMuted(bool Value) { FMuted = Value; }
  // The mute button's picture (the player passes its volume button's list and image).
  void SetMuteImage(TCustomImageList* Images, int Index);
  // Shows the popup with its bottom-right corner's x at Right and its top at Top (screen).
  void PopupAt(int Right, int Top);
  // The bar position a press at Y selects (the thumb's middle goes there).
  int PositionForY(int Y) const;

  TNotifyEvent OnVolumeChange;
  TNotifyEvent OnMuteToggled;

  TPanel* pnlTop = nullptr;
  TPanel* pnlClient = nullptr;
  TSpTBXToolbar* tbMute = nullptr;
  TSpTBXItem* btnMuteVol = nullptr;
  TTrackBar* trckVolume = nullptr;
  TLabel* lblVol = nullptr;

  static constexpr int kThumbLength = 15;

 private:
  void BarMoved();
  void MuteClick();
  int FVolumePercentLevel = 50;
  bool FMuted = false;
  bool FSettingBar = false;
};
