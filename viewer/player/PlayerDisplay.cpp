/*
 * TPlayerDisplay adapts a TfrmMMPlayer frame to the viewer's IViewerDisplay and IViewerPlayer
 * interfaces. The factory's closure builds one inside each parent it is given. The constructor
 * wires the frame's events to the interface's callbacks. Open gives the frame the host's
 * visualiser path and job, looks for the file in the process's playlist or else builds an item of
 * its own, and passes in the back-end kind, reading back the one the frame settled on.
 * PlayerOfDisplay recovers the frame from a display made here.
 */
#include "viewer/player/PlayerDisplay.h"

#include "platform/rtl/SysUtils.h"
#include "viewer/frame/ViewerShellRules.h"
#include "viewer/player/frmMMPlayerDS.h"

namespace {

class TPlayerDisplay : public IViewerDisplay, public IViewerPlayer {
 public:
  TPlayerDisplay(TWinControl* Parent, std::function<std::wstring()> BeatDropPath, std::function<HANDLE()> Job)
      : FBeatDropPath(std::move(BeatDropPath)), FJob(std::move(Job)) {
    // The frame is created with the parent's owner as its owner. Nothing in this class deletes it.
    FPlayer = new TfrmMMPlayer(Parent->Owner());
    FPlayer->SetParent(Parent);
    FPlayer->SetAlign(alClient);
    FPlayer->SetOwnerForm(GetParentForm(Parent));
    // Each forwarder tests the interface callback when the event fires, so the host may assign or
    // clear callbacks after the display exists.
    FPlayer->OnMediaError = [this](TObject*) {
      if (OnMediaError) OnMediaError();
    };
    FPlayer->OnMediaEnded = [this](TObject*) {
      if (OnMediaEnded) OnMediaEnded();
    };
    FPlayer->MMNeedNextFile = [this](TObject*) {
      if (OnNeedNextFile) OnNeedNextFile();
    };
    FPlayer->MMNeedPrevFile = [this](TObject*) {
      if (OnNeedPrevFile) OnNeedPrevFile();
    };
    FPlayer->OnAudioOptionsChanged = [this](TObject*) {
      if (OnAudioOptionsChanged) OnAudioOptionsChanged();
    };
  }
  TControl* Control() override { return FPlayer; }
  IViewerPlayer* Player() override { return this; }

  bool Open(const std::wstring& FileName) override {
    // The path and the job are fetched again at every Open, so the host's current values apply to
    // each new file.
    if (FBeatDropPath) FPlayer->SetBeatDropPath(FBeatDropPath());
    if (FJob) FPlayer->SetJobHandle(FJob());
    // The entry of the process's playlist when the file is one of it (its tags are read once),
    // else an entry of our own.
    PQZPlaylistItem Item = nullptr;
    // The first playlist entry whose path is exactly equal wins, with a case-sensitive comparison.
    // The frame then works on the playlist's own entry, whose tags are already loaded.
    if (TQZPlaylistManager* L = GetPlaylistManager())
      for (int i = 0; i < L->Count() && !Item; ++i)
        if (L->PlayListItem(i)->FilePath == FileName) Item = L->PlayListItem(i);
    if (!Item) {
      // FOwnItem is reset at every Open that has no playlist entry, so the previous file's fields
      // do not carry over.
      FOwnItem = TQZPlayListItem{};
      FOwnItem.FilePath = FileName;
      FOwnItem.Filename = ExtractFileName(FileName);
      FOwnItem.IsMMProtocol = !FileName.empty() && !FileExists(FileName) && FileName.find(L"://") != std::wstring::npos;
      Item = &FOwnItem;
    }
    // The kind is read back after Open because the frame may change it while it tries its order of
    // frameworks. The next Open starts from the kind that was used.
    FPlayer->MMFramework = FKind;
    const bool Opened = FPlayer->Open(Item);
    FKind = FPlayer->MMFramework;
    if (!Opened) return false;
    // Success also needs a back-end wrapper to exist after the frame's Open.
    return FPlayer->MMWrapper() != nullptr;
  }
  void Close() override { FPlayer->Close(true); }
  std::wstring LastError() const override { return FPlayer->LastError; }
  bool MediaCommand(int Action) override {
    switch (Action) {
      case vkaStop: FPlayer->Stop(false); return true;
      case vkaPlay: FPlayer->Play(); return true;
      case vkaPause: FPlayer->Pause(); return true;
      case vkaPlayPause:
        // Play/pause toggles on the reported state: any state other than playing starts playback.
        if (FPlayer->PlaybackState() == mmsPlaying)
          FPlayer->Pause();
        else
          FPlayer->Play();
        return true;
      // Other actions return false so the caller can handle them elsewhere.
      default: return false;
    }
  }
  void SetWaveColors(const std::array<TColor, 6>& C) override {
    // The colour order is background, right channel, left channel, middle, peaks, difference.
    // false keeps clNone from being taken as a colour.
    FPlayer->SetWaveFFTRendererColors(C[0], C[1], C[2], C[3], C[4], C[5], false);
  }

  void SetMMFramework(int Kind) override {
    // Only kinds 0 to 2 are taken; any other value keeps the current kind. Clearing the order
    // makes the frame's Open use this single kind.
    if (Kind >= 0 && Kind <= 2) FKind = static_cast<TMMSelection>(Kind);
    FPlayer->MMFrameworkOrder.clear();
  }
  void SetMMFrameworkOrder(const std::vector<std::uint8_t>& Order, int From) override {
    FPlayer->MMFrameworkOrder = Order;
    FPlayer->MMFrameworkUsed = From;
    // The kind follows the order only when From indexes an entry that is at most 2. For example,
    // Order {2, 0} with From 1 sets kind 0.
    if (!Order.empty() && From >= 0 && From < static_cast<int>(Order.size()) &&
        Order[static_cast<std::size_t>(From)] <= 2)
      FKind = static_cast<TMMSelection>(Order[static_cast<std::size_t>(From)]);
  }
  int MMFrameworkUsed() const override { return FPlayer->MMFrameworkUsed; }
  void SetAudioOptions(int VisualType, bool ShowPresetName, bool Repeat) override {
    // The mapping is 0 for none, 1 for the album picture, and any other value for the visualiser.
    // AudioOptions maps back to 0, 1 and 2.
    FPlayer->SetAudioVisualType(VisualType == 0 ? vtNone : VisualType == 1 ? vtAlbumCover : vtAudioVisualizer);
    FPlayer->SetAudioVisBeatDropShowPresetName(ShowPresetName);
    FPlayer->RepeatList = Repeat;
  }
  void AudioOptions(int& VisualType, bool& ShowPresetName, bool& Repeat) const override {
    const TVisualType V = FPlayer->AudioVisualType();
    VisualType = V == vtNone ? 0 : V == vtAlbumCover ? 1 : 2;
    ShowPresetName = FPlayer->AudioVisBeatDropShowPresetName();
    Repeat = FPlayer->RepeatList;
  }
  void PausePlayback() override { FPlayer->Pause(); }
  bool PlayingFullScreen() override { return FPlayer->PlayingFullScreen(); }
  void LeaveFullScreen() override { FPlayer->PlayNormalScreen(); }

  TfrmMMPlayer* Frame() const { return FPlayer; }

 private:
  TfrmMMPlayer* FPlayer;
  std::function<std::wstring()> FBeatDropPath;
  std::function<HANDLE()> FJob;
  TMMSelection FKind = mmselDS;
  TQZPlayListItem FOwnItem;
};

}  // namespace

TViewerDisplayFactory PlayerDisplayFactory(std::function<std::wstring()> BeatDropPath,
                                           std::function<HANDLE()> JobHandle) {
  // The closure holds copies of both functions, so every display it makes asks the same host
  // sources.
  return [BeatDropPath, JobHandle](TWinControl* Parent) -> std::unique_ptr<IViewerDisplay> {
    return std::make_unique<TPlayerDisplay>(Parent, BeatDropPath, JobHandle);
  };
}

TfrmMMPlayer* PlayerOfDisplay(IViewerDisplay* Display) {
  // The cast gives null for a display of another type, so null comes back for it.
  auto* P = dynamic_cast<TPlayerDisplay*>(Display);
  return P ? P->Frame() : nullptr;
}
