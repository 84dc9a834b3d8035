// The player in the viewer frame, in real windows over generated sound: a playlist plays through
// and passes over the entries that cannot be played; the seek bar, the seek buttons, the speed
// with its pitch scaler, the volume popup, the visualisation modes and the media keys act on the
// back-end that plays (DirectShow: under Wine the Media Player control does not start and there
// is no libVLC, so the order of back-ends ends there).
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/IniFiles.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "viewer/frame/ViewerFrameFixture.h"
#include "viewer/hosts/frmBeatDrop.h"
#include "viewer/player/PlayerDisplay.h"
#include "viewer/player/frmMMPlayerDS.h"

namespace {

// A WAV file of a sine, mono 16-bit at 8 kHz.
std::string Wav(double Seconds, double Hz = 440) {
  const int Rate = 8000;
  const uint32_t Frames = static_cast<uint32_t>(Seconds * Rate);
  std::string S;
  auto U32 = [&S](uint32_t V) { S.append(reinterpret_cast<const char*>(&V), 4); };
  auto U16 = [&S](uint16_t V) { S.append(reinterpret_cast<const char*>(&V), 2); };
  S += "RIFF";
  U32(36 + Frames * 2);
  S += "WAVEfmt ";
  U32(16);
  U16(1);
  U16(1);
  U32(Rate);
  U32(Rate * 2);
  U16(2);
  U16(16);
  S += "data";
  U32(Frames * 2);
  for (uint32_t i = 0; i < Frames; ++i)
    U16(static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * 3.14159265358979 * Hz * i / Rate))));
  return S;
}

// A file named .wav whose header is broken after its first bytes: nothing can play it.
std::string DamagedWav() {
  std::string S = Wav(1.0);
  for (size_t i = 8; i < 44; ++i) S[i] = static_cast<char>(0xA5 ^ i);
  return S;
}

// Wine's filter graph takes every rate and goes on at normal speed, reporting 1: this DirectShow
// back-end reports the rate it was given, as a graph that plays faster does. The sound still
// goes through the real graph and the player's audio tap.
class TRateTakingDirectShow : public TDirectShowMMWrapper {
 public:
  double SpeedRate() override { return FRate; }
  void SetSpeedRate(double Value) override {
    TDirectShowMMWrapper::SetSpeedRate(Value);
    FRate = Value;
  }

 private:
  double FRate = 1;
};

// A DirectShow back-end whose medium has two audio and two subtitle tracks, as a film may have
// (Wine's graph exposes no stream choice): what the player asks of the tracks and which it picks.
class TTwoTrackDirectShow : public TDirectShowMMWrapper {
 public:
  void AnnounceTracks() {
    FAudioCount = 2;
    FSubtitleCount = 2;
    if (OnMediaMultiAudio) OnMediaMultiAudio(this);
    if (OnMediaSubsFound) OnMediaSubsFound(this);
  }
  int AudioCurrent() override { return FAudio; }
  void SetAudioCurrent(int Value) override { FAudio = Value; }
  int SubtitleCurrent() override { return FSubtitle; }
  void SetSubtitleCurrent(int Value) override { FSubtitle = Value; }
  // The first track of each kind is named, the second not (the player numbers it by its id).
  std::wstring AudioDescription(int ItemIndex) override { return ItemIndex == 0 ? L" English " : L""; }
  int AudioID(int ItemIndex) override { return 10 + ItemIndex; }
  std::wstring SubtitleDescription(int ItemIndex) override { return ItemIndex == 0 ? L"Deutsch" : L"  "; }
  int SubtitleID(int ItemIndex) override { return 20 + ItemIndex; }

 private:
  int FAudio = 10, FSubtitle = 20;
};

class PlayerFrameTest : public TViewerFrameFixture {
 protected:
  void SetUp() override {
    MakeFrame(L"Player", 900, [](TFrmViewer& F) { F.SetDisplayFactory(vdkPlayer, PlayerDisplayFactory()); });
  }
  void TearDown() override {
    if (frmPopupVolume) frmPopupVolume->Hide();
    TViewerFrameFixture::TearDown();
    for (int K = 0; K < 3; ++K) delete MMWrapperOfKind(static_cast<TMMSelection>(K));
    if (SavedMaker) MMWrapperMakers[mmselDS] = SavedMaker;
  }
  // The DirectShow back-end the player makes is a W from here on (put back in TearDown).
  template <class W>
  void UseDirectShow() {
    SavedMaker = MMWrapperMakers[mmselDS];
    MMWrapperMakers[mmselDS] = [] { return new W(); };
  }
  std::function<TBaseMMWrapper*()> SavedMaker;
  TfrmMMPlayer* Player() { return PlayerOfDisplay(Frame->Display(vdkPlayer)); }
  TBaseMMWrapper* Back() { return Player() ? Player()->MMWrapper() : nullptr; }
  bool WaitPlaying() {
    return qzui_test::PumpUntil([this] { return Back() && Back()->PlayState() == mmsPlaying; }, 60000);
  }
  int64_t Position() { return Back() ? Back()->MediaPositionMSec() : -1; }
  // A real click on a toolbar item of the player.
  void ClickItem(TTBCustomItem* Item) {
    TSpTBXToolbar* Bar = Player()->tbCtrls;
    const RECT R = Bar->ItemRect(Item);
    qzui_test::Click(Bar, mbLeft, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
    qzui_test::Pump();
  }
  void MediaKey(WORD Vk) {
    // A key goes to the window in front. Under Wine the display's word on the focus comes in
    // later than the call that moved it, and a late one can leave the front to no window for a
    // moment: the key is pressed once the form is in front.
    SetForegroundWindow(Form->Handle());
    EXPECT_TRUE(qzui_test::PumpUntil([this] {
      if (GetForegroundWindow() != Form->Handle()) SetForegroundWindow(Form->Handle());
      return GetForegroundWindow() == Form->Handle();
    })) << "in front: "
        << GetForegroundWindow();
    qzui_test::PressKey(Vk);
    qzui_test::Pump();
  }
};

TEST_F(PlayerFrameTest, APlaylistPlaysThroughPassingOverEntriesThatCannotBePlayed) {
  const std::wstring A = File(L"1 first.wav", Wav(2.0)), Damaged = File(L"2 damaged.wav", DamagedWav()),
                     Missing = Dir.File(L"3 missing.wav"), B = File(L"4 last.wav", Wav(30.0));
  // Read before any message is handled: the first entry's end comes as a message, and on a busy
  // machine its two seconds can be over before a first pump returns.
  auto* L = new TStringList();
  for (const auto& P : {A, Damaged, Missing, B}) L->Add(P);
  ASSERT_TRUE(Frame->OpenFileList(L, false, true));
  ASSERT_EQ(Frame->CurrentMode(), vQZmodeVideo);
  EXPECT_EQ(Player()->lblTrackArtistTitle->Caption(), L"1 first.wav");
  EXPECT_EQ(Player()->MMFrameworkFriendlyName(), L"DShow");
  // The first ends after two seconds; the damaged and the missing entries are passed over.
  ASSERT_TRUE(qzui_test::PumpUntil([this] { return Frame->CurrentIndex() == 3; }, 60000)) << Frame->CurrentIndex();
  ASSERT_TRUE(WaitPlaying());
  EXPECT_EQ(Frame->FilePlaying(), B);
  EXPECT_EQ(Player()->lblTrackArtistTitle->Caption(), L"4 last.wav");
  EXPECT_FALSE(Frame->FileList().PlayListItem(0)->Unplayable);
  EXPECT_TRUE(Frame->FileList().PlayListItem(1)->Unplayable);
  EXPECT_TRUE(Frame->FileList().PlayListItem(2)->Unplayable);
  EXPECT_FALSE(Frame->FileList().PlayListItem(3)->Unplayable);
  EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : std::string(Messages[0].begin(), Messages[0].end()));
  // The time shows the duration of the medium.
  EXPECT_NE(Player()->lblTrackTime->Caption().find(L" -- 00:00:30"), std::wstring::npos)
      << std::string(Player()->lblTrackTime->Caption().begin(), Player()->lblTrackTime->Caption().end());
  qzui_test::SaveScreenshot(Form->Handle(), Dir.File(L"player.png"));
}

// Opening a list follows the same rule as playing on: bad entries at its start are marked and
// passed over without a word; a list where nothing plays says so once and shows nothing.
TEST_F(PlayerFrameTest, OpeningAListStartsAtItsFirstEntryThatPlays) {
  const std::wstring Good = File(L"good.wav", Wav(30.0)), Damaged = File(L"damaged.wav", DamagedWav()),
                     Missing = Dir.File(L"missing.wav");
  const std::wstring M3U = File(L"bad first.m3u", "damaged.wav\r\ngood.wav\r\n"),
                     AllBadM3U = File(L"all bad.m3u", "missing.wav\r\ndamaged.wav\r\n");
  struct TCase {
    const char* Name;
    std::vector<std::wstring> Paths;
    int Plays;  // the entry that plays, -1 for none
    int Bad;    // the entries marked, from the first
  } Cases[] = {
      {"files, first missing", {Missing, Good}, 1, 1},
      {"files, first damaged", {Damaged, Good}, 1, 1},
      {"m3u, first damaged", {M3U}, 1, 1},
      {"files, missing then damaged", {Missing, Damaged, Good}, 2, 2},
      {"files, every entry bad", {Missing, Damaged}, -1, 2},
      {"m3u, every entry bad", {AllBadM3U}, -1, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Messages.clear();
    Open(C.Paths);
    if (C.Plays >= 0) {
      ASSERT_TRUE(qzui_test::PumpUntil([&] { return Frame->CurrentIndex() == C.Plays; }, 60000))
          << Frame->CurrentIndex();
      ASSERT_TRUE(WaitPlaying());
      EXPECT_EQ(Frame->CurrentMode(), vQZmodeVideo);
      EXPECT_EQ(Frame->FilePlaying(), Good);
      EXPECT_TRUE(Frame->Display(vdkPlayer)->Control()->Visible());
    } else {
      // A damaged entry may fail only once it has opened: the message comes when the last one has.
      ASSERT_TRUE(qzui_test::PumpUntil([&] { return !Messages.empty(); }, 60000));
      qzui_test::PumpFor(1500);
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_NE(Messages[0].find(L"No entry of the list can be played"), std::wstring::npos);
      EXPECT_EQ(Frame->CurrentIndex(), -1);
      EXPECT_TRUE(Frame->FilePlaying().empty());
      EXPECT_NE(Frame->CurrentMode(), vQZmodeBinary);
      EXPECT_FALSE(Frame->Display(vdkPlayer)->Control()->Visible());
    }
    for (int I = 0; I < Frame->FileList().Count(); ++I)
      EXPECT_EQ(Frame->FileList().PlayListItem(I)->Unplayable, I < C.Bad) << I;
    if (C.Plays >= 0) {
      EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : std::string(Messages[0].begin(), Messages[0].end()));
    }
  }
  // One file alone keeps its own message, and is not marked as a list entry.
  Messages.clear();
  EXPECT_FALSE(Open({Missing}));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(Missing), std::wstring::npos);
  EXPECT_FALSE(Frame->FileList().PlayListItem(0)->Unplayable);
}

TEST_F(PlayerFrameTest, SeekBarSeekButtonsSpeedAndVolumeActOnTheBackEnd) {
  UseDirectShow<TRateTakingDirectShow>();
  const std::wstring A = File(L"long.wav", Wav(120.0));
  ASSERT_TRUE(Open({A}));
  ASSERT_TRUE(WaitPlaying());
  TfrmMMPlayer* P = Player();
  ASSERT_TRUE(P->SpTBXTrackBarMM->Enabled());
  EXPECT_EQ(P->SpTBXTrackBarMM->Max(), 120000 / 150);

  // A click on the bar jumps there: at three quarters of the track, about 90 s.
  TTrackBar* Bar = P->SpTBXTrackBarMM;
  qzui_test::Click(Bar, mbLeft, 7 + (Bar->Width() - 14) * 3 / 4, Bar->Height() / 2);
  ASSERT_TRUE(qzui_test::PumpUntil([this] { return Position() > 80000; })) << Position();
  EXPECT_LT(Position(), 100000);
  // -15 s and +30 s from where it is.
  int64_t Before = Position();
  ClickItem(P->itXXSecsMinus);
  EXPECT_LT(Position(), Before - 10000);
  Before = Position();
  ClickItem(P->itXXSecsPlus);
  EXPECT_GT(Position(), Before + 25000);

  // 1.5x: the back-end plays faster and the pitch scaler gets 1000 / 1.5.
  P->itSpeedRate[5]->Click();
  qzui_test::Pump();
  EXPECT_DOUBLE_EQ(Back()->SpeedRate(), 1.5);
  EXPECT_EQ(P->DCPitchScale.Pitch(0), 667);
  EXPECT_EQ(P->DCPitchScale.Quality(0), 4);
  EXPECT_EQ(P->itSpeedRateMenu->Caption(), L"1.5x");
  EXPECT_TRUE(P->itSpeedRate[5]->Checked());
  const int Start = P->PitchBuffersProcessed();
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return P->PitchBuffersProcessed() > Start + 3; }, 30000));
  EXPECT_TRUE(P->DCPitchScale.Enabled());
  // 1x: the sound passes the scaler by.
  P->itSpeedRate[3]->Click();
  qzui_test::Pump();
  EXPECT_DOUBLE_EQ(Back()->SpeedRate(), 1.0);
  EXPECT_EQ(P->itSpeedRateMenu->Caption(), L"1x");
  qzui_test::PumpFor(500);
  const int AtNormal = P->PitchBuffersProcessed();
  qzui_test::PumpFor(1000);
  EXPECT_EQ(P->PitchBuffersProcessed(), AtNormal);
  EXPECT_FALSE(P->DCPitchScale.Enabled());

  // The volume popup: opened by its button, its level and mute go to the back-end.
  ClickItem(P->itVolume);
  ASSERT_TRUE(qzui_test::PumpUntil([] { return frmPopupVolume->Visible(); }));
  frmPopupVolume->SetVolumePercentLevel(80);
  EXPECT_EQ(Back()->MediaVolume10(), 8);
  // A press on the bar's top quarter: loud.
  qzui_test::Click(frmPopupVolume->trckVolume, mbLeft, frmPopupVolume->trckVolume->Width() / 2, 20);
  ASSERT_TRUE(qzui_test::PumpUntil([] { return frmPopupVolume->VolumePercentLevel() >= 80; }));
  const int64_t Level = frmPopupVolume->VolumePercentLevel() / 10;
  EXPECT_EQ(Back()->MediaVolume10(), Level);
  const RECT MuteRect = frmPopupVolume->tbMute->ItemRect(frmPopupVolume->btnMuteVol);
  qzui_test::Click(frmPopupVolume->tbMute, mbLeft, (MuteRect.left + MuteRect.right) / 2,
                   (MuteRect.top + MuteRect.bottom) / 2);
  ASSERT_TRUE(qzui_test::PumpUntil([] { return frmPopupVolume->Muted(); }));
  EXPECT_EQ(Back()->MediaVolume10(), 0);
  EXPECT_EQ(P->itVolume->ImageIndex(), 9);
  qzui_test::Click(frmPopupVolume->tbMute, mbLeft, (MuteRect.left + MuteRect.right) / 2,
                   (MuteRect.top + MuteRect.bottom) / 2);
  ASSERT_TRUE(qzui_test::PumpUntil([] { return !frmPopupVolume->Muted(); }));
  EXPECT_EQ(Back()->MediaVolume10(), Level);
  EXPECT_EQ(P->itVolume->ImageIndex(), 10);
}

TEST_F(PlayerFrameTest, VisualisationModesAndMediaKeys) {
  const std::wstring A = File(L"tone.wav", Wav(120.0));
  ASSERT_TRUE(Open({A}));
  ASSERT_TRUE(WaitPlaying());
  TfrmMMPlayer* P = Player();
  // DirectShow: the oscilloscope is shown and drawn from the sound.
  EXPECT_TRUE(P->pnlOscillo->Visible());
  EXPECT_TRUE(P->itVisList->Enabled());
  P->itAudioVisCovertArt->Click();
  qzui_test::Pump();
  EXPECT_EQ(P->AudioVisualType(), vtAlbumCover);
  EXPECT_TRUE(P->ImgAlbumCoverVis->Visible());
  // A file without a cover shows the player's own picture (opaque, not the black behind it).
  ASSERT_FALSE(P->ImgAlbumCoverVis->Picture().Bitmap().Empty());
  TBitmap& Cover = P->ImgAlbumCoverVis->Picture().Bitmap();
  EXPECT_NE(static_cast<uint32_t*>(Cover.ScanLine(2))[2] & 0xFFFFFF, 0u);
  EXPECT_FALSE(P->frmBeatDrop->Visible());
  EXPECT_FALSE(P->itBeatDropNextPresetSoftCut->Enabled());
  P->itAudioVisNone->Click();
  qzui_test::Pump();
  EXPECT_EQ(P->AudioVisualType(), vtNone);
  EXPECT_FALSE(P->ImgAlbumCoverVis->Visible());
  EXPECT_TRUE(P->itAudioVisNone->Checked());
  // The visualiser: shown on DirectShow; its program is not here, so the player falls back to
  // the album picture.
  P->itAudioVisShow->Click();
  ASSERT_TRUE(qzui_test::PumpUntil([P] { return P->AudioVisualType() == vtAlbumCover; }));
  EXPECT_TRUE(P->itAudioVisCovertArt->Checked());
  EXPECT_TRUE(P->ImgAlbumCoverVis->Visible());
  P->VisListPopup();
  EXPECT_TRUE(P->itBeatDropPreviousPreset->Visible());

  // Media keys as a user presses them: play/pause pauses and plays, stop stops.
  MediaKey(VK_MEDIA_PLAY_PAUSE);
  ASSERT_TRUE(qzui_test::PumpUntil([this] { return Back()->PlayState() == mmsPaused; })) << Back()->PlayState();
  const int64_t Paused = Position();
  qzui_test::PumpFor(600);
  EXPECT_EQ(Position(), Paused);
  MediaKey(VK_MEDIA_PLAY_PAUSE);
  ASSERT_TRUE(qzui_test::PumpUntil([this] { return Back()->PlayState() == mmsPlaying; })) << Back()->PlayState();
  MediaKey(VK_MEDIA_STOP);
  ASSERT_TRUE(qzui_test::PumpUntil([this] { return Back()->PlayState() == mmsStopped; })) << Back()->PlayState();
  EXPECT_TRUE(P->IsStopped());
}

TEST_F(PlayerFrameTest, ARefusedSpeedStaysMarkedAndMenusFollowTheBackEnd) {
  const std::wstring A = File(L"tone.wav", Wav(5.0));
  ASSERT_TRUE(Open({A}));
  ASSERT_TRUE(WaitPlaying());
  TfrmMMPlayer* P = Player();
  // Wine's graph reports normal speed whatever it is given: the menu shows what plays.
  P->itSpeedRate[5]->Click();
  qzui_test::Pump();
  EXPECT_EQ(P->itSpeedRateMenu->Caption(), L"1x");
  EXPECT_TRUE(P->itSpeedRate[3]->Checked());
  EXPECT_FALSE(P->itSpeedRate[5]->Checked());
  EXPECT_EQ(P->DCPitchScale.Pitch(0), 1000);
  // The frameworks menu marks the back-end in use and names it.
  P->FrameworksPopup();
  ASSERT_EQ(P->TBXItFramework->Count(), 3);
  EXPECT_TRUE(P->TBXItFramework->Items(0)->Checked());
  EXPECT_EQ(P->TBXItFramework->Caption(), L"DShow");
  // The context menu follows the toolbar.
  P->ContextMenuPopup();
  EXPECT_TRUE(P->mmStop->Enabled());
  EXPECT_TRUE(P->mmXXSecsPlus->Enabled());
  EXPECT_FALSE(P->mmFullScreen->Checked());
}

// The track menus: one item per track of the medium, named by the track or numbered by its id
// ("Audio stream 11"), the one playing marked, a click picks the track on the back-end.
TEST_F(PlayerFrameTest, TrackMenusListTheTracksAndPickOne) {
  UseDirectShow<TTwoTrackDirectShow>();
  const std::wstring A = File(L"film.wav", Wav(5.0));
  ASSERT_TRUE(Open({A}));
  ASSERT_TRUE(WaitPlaying());
  TfrmMMPlayer* P = Player();
  auto* Back2 = dynamic_cast<TTwoTrackDirectShow*>(Back());
  ASSERT_NE(Back2, nullptr);
  Back2->AnnounceTracks();
  struct TCase {
    TSpTBXSubmenuItem* Menu;
    std::vector<std::wstring> Captions;
    std::function<void()> Popup;
    std::function<int()> Current;
    int Second;
  };
  const TCase Cases[] = {
      {P->ItAudioList,
       {L"English", L"Audio stream 11"},
       [P] { P->AudioListPopup(); },
       [Back2] { return Back2->AudioCurrent(); },
       11},
      {P->itSubtitles,
       {L"Deutsch", L"Subtitle stream 21"},
       [P] { P->SubtitlesPopup(); },
       [Back2] { return Back2->SubtitleCurrent(); },
       21},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF8Encode(C.Captions[1]));
    ASSERT_EQ(C.Menu->Count(), 2);
    EXPECT_TRUE(C.Menu->Enabled());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(C.Menu->Items(i)->Caption(), C.Captions[static_cast<size_t>(i)]);
    C.Popup();
    EXPECT_TRUE(C.Menu->Items(0)->Checked());
    EXPECT_FALSE(C.Menu->Items(1)->Checked());
    C.Menu->Items(1)->Click();
    EXPECT_EQ(C.Current(), C.Second);
    C.Popup();
    EXPECT_FALSE(C.Menu->Items(0)->Checked());
    EXPECT_TRUE(C.Menu->Items(1)->Checked());
  }
  EXPECT_TRUE(P->mmAudio->Enabled());
  EXPECT_TRUE(P->mmSubtitles->Enabled());
}

}  // namespace

// What the user sets in the player (repeat, the picture for audio, the preset title) holds for
// the next tracks, drives the list's wrap and is saved with the viewer's settings.
TEST_F(PlayerFrameTest, AudioOptionsHoldAcrossTracksDriveTheWrapAndAreSaved) {
  const std::wstring Ini = File(L"Quazelbrook.ini", "[QuickView]\r\nRepeatMultimediaPlaylist=1\r\n");
  Frame->LoadFromIni(Ini, L"QuickView");
  const std::wstring A = File(L"1 a.wav", Wav(60.0)), B = File(L"2 b.wav", Wav(60.0));
  ASSERT_TRUE(Open({A, B}));
  ASSERT_TRUE(WaitPlaying());
  TfrmMMPlayer* P = Player();
  EXPECT_TRUE(P->RepeatList);  // from the settings
  P->itRepeat->Click();
  // The preset title's item is enabled while the visualiser shows; its program is not here.
  P->itBeatDropShowHidePresetTitle->SetEnabled(true);
  P->itBeatDropShowHidePresetTitle->Click();
  P->itAudioVisCovertArt->Click();
  qzui_test::Pump();
  ASSERT_FALSE(P->RepeatList);
  Frame->TBXItNextClick(nullptr);
  ASSERT_TRUE(WaitPlaying());
  EXPECT_EQ(Frame->CurrentIndex(), 1);
  // The next track keeps them.
  EXPECT_FALSE(P->RepeatList);
  EXPECT_FALSE(P->itRepeat->Checked());
  EXPECT_EQ(P->AudioVisualType(), vtAlbumCover);
  EXPECT_TRUE(P->AudioVisBeatDropShowPresetName());
  // Repeat off: the list does not wrap past its end; on again, it does.
  Frame->TBXItNextClick(nullptr);
  qzui_test::Pump();
  EXPECT_EQ(Frame->CurrentIndex(), 1);
  P->itRepeat->Click();
  Frame->TBXItNextClick(nullptr);
  ASSERT_TRUE(WaitPlaying());
  EXPECT_EQ(Frame->CurrentIndex(), 0);
  P->itRepeat->Click();
  Frame->SaveToIni(L"QuickView");
  TMemIniFile Back(Ini);
  EXPECT_FALSE(Back.ReadBool(L"QuickView", L"RepeatMultimediaPlaylist", true));
  EXPECT_EQ(Back.ReadInteger(L"QuickView", L"MMAudioVisualType", -1), 1);
  EXPECT_TRUE(Back.ReadBool(L"QuickView", L"MMAudioVisShowPresetName", false));
}

// A damaged file alone that no back-end plays: the one message names every back-end's reason,
// those that read the file before the one that is not installed (libVLC, not here).
TEST_F(PlayerFrameTest, AFileNoBackEndPlaysNamesEveryBackEndsReason) {
  Messages.clear();
  Open({File(L"damaged.mp3", "ID3\x03" + std::string(2000, '\x5A'))});
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return !Messages.empty(); }, 60000));
  ASSERT_EQ(Messages.size(), 1u);
  const std::wstring& M = Messages[0];
  const size_t DS = M.find(L"DShow: "), WMP = M.find(L"WMP: "), VLC = M.find(L"VLC: ");
  ASSERT_NE(DS, std::wstring::npos) << UTF8Encode(M);
  ASSERT_NE(WMP, std::wstring::npos) << UTF8Encode(M);
  ASSERT_NE(VLC, std::wstring::npos) << UTF8Encode(M);
  EXPECT_GT(VLC, DS);  // the missing libVLC last
  EXPECT_GT(VLC, WMP);
  EXPECT_NE(M.find(L"damaged.mp3"), std::wstring::npos);
}
