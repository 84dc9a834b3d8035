/*
 * TfrmMMPlayer, the media player frame, builds its panels, toolbar, context menu and timer in
 * code. Open closes what played before, makes a back-end wrapper for one framework or for an
 * ordered list, and binds the wrapper's events (opened, failed, ended, streams found, filter graph
 * changed) to the frame. A 150 ms timer polls position, duration and state to refresh the seek
 * bar, time label and buttons, and writes the speed that the audio tap's thread reads. With a
 * filter graph, the tap's PCM goes through the pitch scaler, and its visual data feeds the
 * spectrum and waveform analysers, which dr renders into the oscilloscope image. The arithmetic
 * and decisions come from player::.
 */
#include "viewer/player/frmMMPlayerDS.h"

#include <float.h>

#include <algorithm>
#include <cmath>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/ui/uQZImages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "viewer/hosts/frmBeatDrop.h"
#include "viewer/player/PlayerRules.h"

// One volume popup serves every player frame. The first frame creates it, each constructor binds
// its events to itself, and the destructor unbinds them and hides it.
TfrmPopupVolume* frmPopupVolume = nullptr;

namespace {

// The player's pictures, in the order of its image list; the frameworks submenu finds its
// pictures by these names (case-insensitive).
struct TPlayerImage {
  // Name is what ImageNamed matches. Table is the program's picture id placed at this position of
  // the image list.
  const wchar_t* Name;
  int Table;
};
// The position of an entry is its image index in ImageList, so the enum below must follow this
// order. The three framework entries are reached by name.
const TPlayerImage kImages[] = {
    {L"Item1", qziPlayerPlay},
    {L"Item2", qziPlayerPause},
    {L"Item3", qziPlayerStop},
    {L"Item4", qziPlayerPrevious},
    {L"Item5", qziPlayerNext},
    {L"Item6", qziPlayerRepeat},
    {L"Item7", qziPlayerSeekBack},
    {L"Item8", qziPlayerSeekForward},
    {L"Item9", qziPlayerSpeed},
    {L"Item10", qziPlayerMuted},
    {L"Item11", qziPlayerVolume},
    {L"Item12", qziPlayerFullScreen},
    {L"DShow", qziPlayerVideo},
    {L"WMP", qziPlayerVideo},
    {L"VLC", qziPlayerVideo},
    {L"Item16", qziPlayerAudioStreams},
    {L"arrow-circle-225-left", qziPlayerSubtitles},
    {L"arrow-circle", qziPlayerVisualisation},
    {L"control-double", qziPlayerVideo},
};
// imgAudio is set to 15 because entries 12 to 14 are the framework pictures, which have no enum
// name.
enum {
  imgPlay = 0,
  imgPause,
  imgStop,
  imgPrev,
  imgNext,
  imgRepeat,
  imgBack,
  imgForward,
  imgSpeed,
  imgMuted,
  imgVolume,
  imgFullScreen,
  imgAudio = 15,
  imgSubtitles,
  imgVisualisation,
  imgFrameworks
};

int ImageNamed(const std::wstring& Name) {
  // The search is linear and case-insensitive. -1 leaves an item without a picture.
  for (size_t i = 0; i < std::size(kImages); ++i)
    if (SameText(kImages[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

TSpTBXSeparatorItem* Spacer(TComponent* Owner, TTBCustomItem* Parent) {
  auto* S = new TSpTBXSeparatorItem(Owner);
  Parent->Add(S);
  return S;
}

// Floating-point exceptions masked while the analysers run: a denormal or an overflow in a
// spectrum must not stop the program.
struct TMaskedFPU {
  // Saved is read in the member initializer, before the constructor masks anything; _controlfp(0,
  // 0) reads the control word without changing it. The destructor puts back only the
  // exception-mask bits, also when leaving through an exception.
  unsigned Saved = _controlfp(0, 0);
  TMaskedFPU() { _controlfp(_MCW_EM, _MCW_EM); }
  ~TMaskedFPU() { _controlfp(Saved, _MCW_EM); }
};

}  // namespace

TTBCustomItem* TfrmMMPlayer::AddItem(TTBCustomItem* Parent, TSpTBXItem*& Field, const wchar_t* Name,
                                     const wchar_t* Caption, const wchar_t* Hint, int Image) {
  // Field is set through the reference, and the item comes back as a TTBCustomItem so a caller can
  // assign OnClick in the same statement.
  Field = new TSpTBXItem(this);
  Field->SetName(Name);
  // Empty texts are left as they are (an empty literal copied trips a false warning of the
  // compiler's bounds check).
  if (*Caption) Field->SetCaption(Caption);
  if (*Hint) Field->SetHint(Hint);
  Field->SetImageIndex(Image);
  Parent->Add(Field);
  return Field;
}

TfrmMMPlayer::TfrmMMPlayer(TComponent* AOwner) : TFrame(AOwner) {
  SetName(L"frmMMPlayer");
  SetBounds(0, 0, 640, 400);
  // The image list holds the Table ids in kImages order at 16 pixels, so the img constants index
  // it directly.
  ImageList = new TQZProgramImages(this, 16, [] {
    std::vector<int> V;
    for (const auto& I : kImages) V.push_back(I.Table);
    return V;
  }());

  pnlControls = new TPanel(this);
  pnlControls->SetName(L"pnlControls");
  pnlControls->SetParent(this);
  pnlControls->SetAlign(alBottom);
  // The controls panel takes 112 pixels at the bottom, and the view panel fills what is left.
  pnlControls->SetHeight(112);
  pnlControls->SetBevelOuter(bvNone);
  pnlControls->SetShowCaption(false);

  pnlView = new TPanel(this);
  pnlView->SetName(L"pnlView");
  pnlView->SetParent(this);
  pnlView->SetAlign(alClient);
  pnlView->SetBevelOuter(bvNone);
  pnlView->SetShowCaption(false);
  pnlView->SetColor(clBlack);
  ImgNoCoverArt = new TImage(this);
  ImgNoCoverArt->SetName(L"ImgNoCoverArt");
  ImgNoCoverArt->SetParent(pnlView);
  ImgNoCoverArt->SetAlign(alClient);
  ImgNoCoverArt->SetVisible(false);
  ImgNoCoverArt->SetCenter(true);
  ImgNoCoverArt->SetProportional(true);
  ImgNoCoverArt->SetStretch(true);
  {
    // A music note on dark grey: the picture of a medium without a cover.
    TBitmap& B = ImgNoCoverArt->Picture().Bitmap();
    B.SetPixelFormat(pf32bit);
    B.SetSize(256, 256);
    B.Canvas().Brush().SetColor(static_cast<TColor>(RGB(48, 48, 48)));
    const RECT R{0, 0, 256, 256};
    B.Canvas().FillRect(R);
    const TQZImageStrip S = QZImageStripFor(192);
    // The note is drawn only when the 192-pixel strip has that picture. Otherwise the placeholder
    // stays plain grey.
    if (S.Count > qziPlayerAudioStreams) {
      HBITMAP Note = MakeQZImageBitmap(S, {qziPlayerAudioStreams}, RGB(150, 150, 150));
      HDC Src = CreateCompatibleDC(nullptr);
      HGDIOBJ Old = SelectObject(Src, Note);
      const BLENDFUNCTION Bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      // At 192 pixels, placed at (32, 32), the note sits in the middle of the 256-pixel square.
      // AC_SRC_ALPHA blends with the note's own per-pixel alpha.
      AlphaBlend(B.Canvas().Handle(), 32, 32, 192, 192, Src, 0, 0, 192, 192, Bf);
      SelectObject(Src, Old);
      DeleteDC(Src);
      DeleteObject(Note);
    }
    // GDI leaves the alpha bytes at 0: the picture is opaque.
    for (int y = 0; y < B.Height(); ++y) {
      auto* Row = static_cast<uint32_t*>(B.ScanLine(y));
      for (int x = 0; x < B.Width(); ++x) Row[x] |= 0xFF000000u;
    }
  }
  PnlVideoOut = new TPanel(this);
  PnlVideoOut->SetName(L"PnlVideoOut");
  PnlVideoOut->SetParent(pnlView);
  PnlVideoOut->SetAlign(alClient);
  PnlVideoOut->SetBevelOuter(bvNone);
  PnlVideoOut->SetShowCaption(false);
  PnlVideoOut->SetColor(clBlack);
  PnlVideoOut->SetCursor(crHandPoint);
  // A click on the video panel pauses while playing and plays while paused. Other states are
  // ignored by PauseToggle.
  PnlVideoOut->OnClick = [this](TObject*) { PauseToggle(); };
  // Resizing the video panel runs the frame's Resize: aspect ratio and oscilloscope sizes.
  PnlVideoOut->OnResize = [this](TObject*) { Resize(); };
  ImgAlbumCoverVis = new TImage(this);
  ImgAlbumCoverVis->SetName(L"ImgAlbumCoverVis");
  ImgAlbumCoverVis->SetParent(PnlVideoOut);
  ImgAlbumCoverVis->SetAlign(alClient);
  ImgAlbumCoverVis->SetCenter(true);
  ImgAlbumCoverVis->SetProportional(true);
  ImgAlbumCoverVis->SetStretch(true);
  ImgAlbumCoverVis->SetVisible(false);
  ImgAlbumCoverVis->SetColor(clBlack);
  ImgAlbumCoverVis->OnClick = [this](TObject*) { PauseToggle(); };
  frmBeatDrop = new TfrmBeatDrop(this);
  frmBeatDrop->SetName(L"frmBeatDrop");
  frmBeatDrop->SetParent(PnlVideoOut);
  frmBeatDrop->SetAlign(alClient);
  frmBeatDrop->SetColor(clBlack);
  frmBeatDrop->SetVisible(false);

  pnlCtrlVol = new TPanel(this);
  pnlCtrlVol->SetName(L"pnlCtrlVol");
  pnlCtrlVol->SetParent(pnlControls);
  pnlCtrlVol->SetAlign(alBottom);
  pnlCtrlVol->SetHeight(30);
  pnlCtrlVol->SetBevelOuter(bvNone);
  pnlCtrlVol->SetShowCaption(false);
  pnlCtrlVol->SetConstraints(TSizeConstraints{160, 0, 0, 0});
  pnlOscillo = new TPanel(this);
  pnlOscillo->SetName(L"pnlOscillo");
  pnlOscillo->SetParent(pnlControls);
  pnlOscillo->SetAlign(alRight);
  pnlOscillo->SetWidth(180);
  pnlOscillo->SetBevelOuter(bvNone);
  pnlOscillo->SetShowCaption(false);
  pnlOscillo->SetVisible(false);
  imgOscilloscope = new TImage(this);
  imgOscilloscope->SetName(L"imgOscilloscope");
  imgOscilloscope->SetParent(pnlOscillo);
  imgOscilloscope->SetAlign(alClient);
  imgOscilloscope->SetHint(L"Click on the visualization to change mode.");
  imgOscilloscope->SetShowHint(true);
  imgOscilloscope->OnClick = [this](TObject*) { OscilloscopeClick(); };
  imgOscilloscope->OnResize = [this](TObject*) { OscilloResize(); };
  pnlTags = new TPanel(this);
  pnlTags->SetName(L"pnlTags");
  pnlTags->SetParent(pnlControls);
  pnlTags->SetAlign(alClient);
  pnlTags->SetBevelOuter(bvNone);
  pnlTags->SetShowCaption(false);
  // Setting the width to the height keeps the cover square as the tags panel changes height.
  pnlTags->OnResize = [this](TObject*) { ImgAlbumCover->SetWidth(ImgAlbumCover->Height()); };
  ImgAlbumCover = new TImage(this);
  ImgAlbumCover->SetName(L"ImgAlbumCover");
  ImgAlbumCover->SetParent(pnlTags);
  ImgAlbumCover->SetAlign(alLeft);
  ImgAlbumCover->SetWidth(82);
  ImgAlbumCover->SetCenter(true);
  ImgAlbumCover->SetProportional(true);
  ImgAlbumCover->SetStretch(true);
  // The texts beside the cover, top to bottom: each is put at the bottom of those before it.
  auto* pnlTagsText = new TPanel(this);
  pnlTagsText->SetName(L"pnlTagsText");
  pnlTagsText->SetParent(pnlTags);
  pnlTagsText->SetAlign(alClient);
  pnlTagsText->SetBevelOuter(bvNone);
  pnlTagsText->SetShowCaption(false);
  auto Line = [pnlTagsText](TControl* C, int H) {
    C->SetParent(pnlTagsText);
    C->SetAlign(alTop);
    C->SetHeight(H);
    // Top 10000 sends each new alTop control below all the others, so the lines stack in creation
    // order.
    C->SetTop(10000);
  };
  lblTrackArtistTitle = new TLabel(this);
  lblTrackArtistTitle->SetName(L"lblTrackArtistTitle");
  lblTrackArtistTitle->SetAutoSize(false);
  lblTrackArtistTitle->SetAlignment(taCenter);
  lblTrackArtistTitle->Font().SetStyle(fsBold);
  Line(lblTrackArtistTitle, 20);
  SpTBXTrackBarMM = new TTrackBar(this);
  SpTBXTrackBarMM->SetName(L"SpTBXTrackBarMM");
  SpTBXTrackBarMM->SetHint(L"Use this track bar to navigate into the track");
  SpTBXTrackBarMM->SetShowHint(true);
  SpTBXTrackBarMM->SetTickStyle(tsNone);
  // The range stays 0..0 until MediaOpened sets a maximum from the duration.
  SpTBXTrackBarMM->SetRange(0, 0);
  Line(SpTBXTrackBarMM, 26);
  SpTBXTrackBarMM->OnChange = [this](TObject*) {
    // Changes the timer makes, under FPosUpdatedByTimer, are ignored, so only user moves seek.
    // Position 400 seeks to 400 × 150 = 60000 ms.
    if (FPosUpdatedByTimer || !FMMWrapper) return;
    FMMWrapper->SetMediaPositionMSec(static_cast<int64_t>(SpTBXTrackBarMM->Position()) * player::kTimerMs);
  };
  // A left press jumps to the clicked point instead of paging. The release lets the timer move the
  // thumb again.
  SpTBXTrackBarMM->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, int X, int) {
    if (B == mbLeft) SeekBarMouseDown(X);
  };
  SpTBXTrackBarMM->OnMouseUp = [this](TObject*, TMouseButton B, TShiftState, int, int) {
    if (B == mbLeft) SeekBarMouseUp();
  };
  lblTrackAlbum = new TLabel(this);
  lblTrackAlbum->SetName(L"lblTrackAlbum");
  lblTrackAlbum->SetAutoSize(false);
  lblTrackAlbum->SetAlignment(taCenter);
  Line(lblTrackAlbum, 18);
  lblTrackTime = new TLabel(this);
  lblTrackTime->SetName(L"lblTrackTime");
  lblTrackTime->SetAutoSize(false);
  lblTrackTime->SetAlignment(taCenter);
  Line(lblTrackTime, 18);

  TimerMM = new TTimer(this);
  TimerMM->SetInterval(player::kTimerMs);
  TimerMM->SetEnabled(false);
  TimerMM->OnTimer = [this](TObject*) { TimerTick(); };

  BuildToolbar();
  BuildContextMenu();
  PnlVideoOut->SetPopupMenu(PopupMMedia);

  lblTrackArtistTitle->SetCaption(std::wstring());
  lblTrackAlbum->SetCaption(std::wstring());
  lblTrackTime->SetCaption(std::wstring());
  SpTBXTrackBarMM->SetEnabled(false);

  dr = std::make_unique<TDisplayRender>();
  dr->SetRenderMode(0);
  DSPackDCDSPFilter = new TDSPackDCDSPFilter(this);
  DSPackDCDSPFilter->SetVisualInterval(40);
  DSPackDCDSPFilter->SetEnableVisualisation(true);
  // SetVisualInterval(40) sets how often the tap hands visual data to VisualData, which feeds the
  // analysers.
  DSPackDCDSPFilter->OnVisualData = [this](const void* B, size_t S, const TDCPCMFormat& F) { VisualData(B, S, F); };
  // The streaming thread, inside the tap's lock: only the speed is read and the scaler run.
  DSPackDCDSPFilter->OnPCMData = [this](void* Buffer, size_t Size, size_t& NewSize, const TDCPCMFormat& Format) {
    // Only the atomic FStreamSpeed is read on this thread; the UI writes it in TimerTick and
    // SetSpeedRate. NewSize = Size keeps the buffer the same length after scaling.
    if (player::PitchScalerActive(FStreamSpeed.load())) {
      DCPitchScale.SetEnabled(true);
      NewSize = Size;
      DCPitchScale.Process(Buffer, Size, Format);
      ++FPitchBuffers;
    } else {
      DCPitchScale.SetEnabled(false);
    }
  };
  // Flushing drops samples the scaler holds, so no old audio follows a flush of the stream.
  DSPackDCDSPFilter->OnFlush = [this] { DCPitchScale.Flush(); };
  // These analyser ranges and the sample count apply until Open resets them to 0..255 and the
  // image width.
  DCSpectrum1.MaxY = 70;
  DCSpectrum1.MinY = 5;
  DCSpectrum1.OnSpectrumData = [this](const std::vector<int>& D, int MinY, int MaxY) { SpectrumData(D, MinY, MaxY); };
  DCWaveform.MaxY = 70;
  DCWaveform.MinY = 5;
  DCWaveform.NumSamples = 215;
  DCWaveform.SampleSkip = 4;
  DCWaveform.OnWaveformData = [this](const std::vector<std::vector<int>>& D, int MinY, int MaxY, int N, int Ch) {
    WaveformData(D, MinY, MaxY, N, Ch);
  };
  // The FFT size is 2048 and the sample size 8192. Channels are not separated.
  DCPitchScale.SetFFTSize(2048);
  DCPitchScale.SeperateChannels = false;
  DCPitchScale.SetEnabled(false);
  DCPitchScale.SampleSize = 8192;

  if (!frmPopupVolume) frmPopupVolume = new TfrmPopupVolume(nullptr);
  frmPopupVolume->OnVolumeChange = [this](TObject*) { VolumeChanged(); };
  frmPopupVolume->OnMuteToggled = [this](TObject*) { MuteToggled(); };
  // 50 percent becomes back-end volume 5 on the 0..10 scale that SetMediaVolume10 is given.
  frmPopupVolume->SetVolumePercentLevel(50);

  ClearOscilloscope();
  // One radio item per framework kind 0..2, with the kind in Tag and the picture found by name.
  // Clicking one reopens the current medium through FrameworkItemClick.
  for (int K = 0; K < 3; ++K) {
    auto* It = new TSpTBXItem(this);
    It->SetName(std::wstring(L"itFramework") + MMSelectionNames[K]);
    It->SetCaption(MMSelectionNames[K]);
    It->Tag = K;
    It->SetRadioItem(true);
    It->SetGroupIndex(1);
    It->SetImageIndex(ImageNamed(MMSelectionNames[K]));
    It->OnClick = [this](TObject* S) { FrameworkItemClick(static_cast<TTBCustomItem*>(S)); };
    TBXItFramework->Add(It);
  }
  FSpeedRate = 1;
  TFormatSettings FS;
  FS.DecimalSeparator = FormatSettings.DecimalSeparator;
  // Each speed caption comes from its Tag in percent with the locale's decimal separator, for
  // example 25 gives "0.25x".
  for (auto* It : itSpeedRate) It->SetCaption(player::SpeedCaption(static_cast<int>(It->Tag), FS));
  MarkSpeedItem();
  // The frame starts with only playlist navigation, frameworks, volume and repeat enabled.
  DisableAll();
}

TfrmMMPlayer::~TfrmMMPlayer() {
  *FAlive = false;
  // Closing the back-end may throw, and nothing may leave the destructor.
  try {
    Close(true);
    if (FMMWrapper) {
      FMMWrapper->Close();
      delete FMMWrapper;
      FMMWrapper = nullptr;
    }
  } catch (...) {
  }
  if (frmPopupVolume) {
    // The shared popup outlives this frame, so its events are unbound to keep it from calling into
    // a destroyed frame.
    frmPopupVolume->OnVolumeChange = nullptr;
    frmPopupVolume->OnMuteToggled = nullptr;
    frmPopupVolume->Hide();
  }
}

void TfrmMMPlayer::BuildToolbar() {
  auto* Dock = new TSpTBXDock(this);
  Dock->SetName(L"dkCtrls");
  Dock->SetParent(pnlCtrlVol);
  Dock->SetPosition(dpTop);
  tbCtrls = new TSpTBXToolbar(this);
  tbCtrls->SetName(L"tbCtrls");
  tbCtrls->SetCaption(L"Player");
  tbCtrls->SetImages(ImageList);
  tbCtrls->SetParent(Dock);
  TTBCustomItem* R = tbCtrls->Items();
  AddItem(R, TBXItPlay, L"TBXItPlay", L"Play", L"Play the track", imgPlay)->OnClick = [this](TObject*) { Play(); };
  AddItem(R, TBXItPause, L"TBXItPause", L"Pause", L"Pause the playback", imgPause)->OnClick = [this](TObject*) {
    Pause();
  };
  AddItem(R, TBXItStop, L"TBXItStop", L"Stop", L"Stop the playback", imgStop)->OnClick = [this](TObject*) {
    Stop(true);
  };
  AddItem(R, TBXItStepBackw, L"TBXItStepBackw", L"Previous", L"Jump to previous track in the playlist", imgPrev)
      ->OnClick = [this](TObject*) { StepTrack(false); };
  AddItem(R, TBXItStepForw, L"TBXItStepForw", L"Next", L"Jump to following track in the playlist", imgNext)->OnClick =
      [this](TObject*) { StepTrack(true); };
  AddItem(R, itRepeat, L"itRepeat", L"Repeat", L"Infinite repeat of the playlist", imgRepeat);
  // With AutoCheck the item keeps its own checked state, and the handler copies it into RepeatList
  // before telling the host.
  itRepeat->AutoCheck = true;
  itRepeat->OnClick = [this](TObject*) {
    RepeatList = itRepeat->Checked();
    if (OnAudioOptionsChanged) OnAudioOptionsChanged(this);
  };
  Spacer(this, R);
  // The captions match kSeekBackMs and kSeekForwardMs (15 s back, 30 s forward).
  AddItem(R, itXXSecsMinus, L"itXXSecsMinus", L"15s", L"", imgBack)->OnClick = [this](TObject*) { SeekBy(false); };
  itXXSecsMinus->SetDisplayMode(nbdmImageAndText);
  AddItem(R, itXXSecsPlus, L"itXXSecsPlus", L"30s", L"", imgForward)->OnClick = [this](TObject*) { SeekBy(true); };
  itXXSecsPlus->SetDisplayMode(nbdmImageAndText);
  itSpeedRateMenu = new TSpTBXSubmenuItem(this);
  itSpeedRateMenu->SetName(L"itSpeedRateMenu");
  itSpeedRateMenu->SetImageIndex(imgSpeed);
  itSpeedRateMenu->SetDisplayMode(nbdmImageAndText);
  R->Add(itSpeedRateMenu);
  static const wchar_t* SpeedNames[8] = {L"itSpeedRate025", L"itSpeedRate050", L"itSpeedRate075", L"itSpeedRate100",
                                         L"itSpeedRate125", L"itSpeedRate150", L"itSpeedRate175", L"itSpeedRate200"};
  for (int i = 0; i < 8; ++i) {
    AddItem(itSpeedRateMenu, itSpeedRate[i], SpeedNames[i], L"", L"", -1);
    // Tag holds the speed in percent, which SpeedItemClick divides by 100 and MarkSpeedItem
    // matches.
    itSpeedRate[i]->Tag = player::kSpeedPercents[i];
    itSpeedRate[i]->SetRadioItem(true);
    itSpeedRate[i]->SetGroupIndex(1);
    itSpeedRate[i]->OnClick = [this](TObject* S) { SpeedItemClick(static_cast<TTBCustomItem*>(S)); };
  }
  // Item 3, 100 percent, is marked at first, matching FSpeedRate 1.
  itSpeedRate[3]->SetChecked(true);
  Spacer(this, R);
  AddItem(R, itVolume, L"itVolume", L"", L"", imgVolume)->OnClick = [this](TObject* S) { VolumeButtonClick(S); };
  Spacer(this, R);
  AddItem(R, TBXItFullScr, L"TBXItFullScr", L"Fullscreen", L"Toggle fullscreen mode", imgFullScreen)->OnClick =
      [this](TObject*) {
        if (PlayingFullScreen())
          PlayNormalScreen();
        else
          PlayFullScreen();
      };
  Spacer(this, R);
  auto Sub = [this, R](TSpTBXSubmenuItem*& F, const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint,
                       int Image) {
    F = new TSpTBXSubmenuItem(this);
    F->SetName(Name);
    F->SetCaption(Caption);
    F->SetHint(Hint);
    F->SetImageIndex(Image);
    F->SetDisplayMode(nbdmImageAndText);
    R->Add(F);
  };
  Sub(ItAudioList, L"ItAudioList", L"Audio", L"List of audio streams in the media", imgAudio);
  ItAudioList->SetDisplayMode(nbdmDefault);
  // Opening the audio list marks the stream the back-end plays now. Subtitles work the same way
  // below.
  ItAudioList->OnPopup = [this](TTBCustomItem*, bool) { AudioListPopup(); };
  Sub(itSubtitles, L"itSubtitles", L"Subtitles", L"List of subtitle streams in the media", imgSubtitles);
  itSubtitles->SetDisplayMode(nbdmDefault);
  itSubtitles->OnPopup = [this](TTBCustomItem*, bool) { SubtitlesPopup(); };
  Spacer(this, R);
  Sub(itVisList, L"itVisList", L"Visualization", L"list of visualization effects for audio tracks", imgVisualisation);
  itVisList->SetDisplayMode(nbdmDefault);
  itVisList->OnPopup = [this](TTBCustomItem*, bool) { VisListPopup(); };
  auto VisItem = [this](TSpTBXItem*& F, const wchar_t* Name, const wchar_t* Caption) {
    AddItem(itVisList, F, Name, Caption, L"", -1);
    F->SetRadioItem(true);
    F->SetGroupIndex(1);
    // The choice is applied first and the host told after, so what the host reads through
    // AudioOptions is already the new type.
    F->OnClick = [this](TObject* S) {
      VisualisationItemClick(static_cast<TTBCustomItem*>(S));
      if (OnAudioOptionsChanged) OnAudioOptionsChanged(this);
    };
  };
  VisItem(itAudioVisNone, L"itAudioVisNone", L"No visualisation");
  VisItem(itAudioVisCovertArt, L"itAudioVisCovertArt", L"Album picture");
  VisItem(itAudioVisShow, L"itAudioVisShow", L"Audio visualisation (random)");
  // The random visualiser is the default choice until SetAudioVisualType says otherwise.
  itAudioVisShow->SetChecked(true);
  itVisList->Add(new TSpTBXSeparatorItem(this));
  AddItem(itVisList, itBeatDropNextPresetSoftCut, L"itBeatDropNextPresetSoftCut", L"Next preset (soft cut)", L"", -1)
      ->OnClick = [this](TObject*) {
    // The preset commands act only while the visualiser's frame is shown.
    if (frmBeatDrop->Visible()) frmBeatDrop->PresetNextSoftCut();
  };
  AddItem(itVisList, itBeatDropNextPresetHardCut, L"itBeatDropNextPresetHardCut", L"Next preset (hard cut)", L"", -1)
      ->OnClick = [this](TObject*) {
    if (frmBeatDrop->Visible()) frmBeatDrop->PresetNextHardCut();
  };
  AddItem(itVisList, itBeatDropPreviousPreset, L"itBeatDropPreviousPreset", L"Previous preset", L"", -1)->OnClick =
      [this](TObject*) {
        if (frmBeatDrop->Visible()) frmBeatDrop->PresetPrevious();
      };
  AddItem(itVisList, itBeatDropShowHidePresetTitle, L"itBeatDropShowHidePresetTitle", L"Show/Hide preset title", L"",
          -1);
  itBeatDropShowHidePresetTitle->AutoCheck = true;
  itBeatDropShowHidePresetTitle->OnClick = [this](TObject*) {
    SetAudioVisBeatDropShowPresetName(itBeatDropShowHidePresetTitle->Checked());
    if (OnAudioOptionsChanged) OnAudioOptionsChanged(this);
  };
  Sub(TBXItFramework, L"TBXItFramework", L"Frameworks",
      L"Choose between the backend multimedia frameworks available (DirectShow, Windows Media Player and optionally "
      L"Videolan VLC)",
      imgFrameworks);
  // Opening the submenu marks the framework that is selected now.
  TBXItFramework->OnPopup = [this](TTBCustomItem*, bool) { FrameworksPopup(); };
}

void TfrmMMPlayer::BuildContextMenu() {
  PopupMMedia = new TSpTBXPopupMenu(this);
  PopupMMedia->SetName(L"PopupMMedia");
  PopupMMedia->SetImages(ImageList);
  PopupMMedia->OnPopup = [this](TObject*) { ContextMenuPopup(); };
  TTBCustomItem* R = PopupMMedia->Items();
  AddItem(R, mmPlay, L"mmPlay", L"Play", L"", imgPlay)->OnClick = [this](TObject*) { Play(); };
  AddItem(R, mmPause, L"mmPause", L"Pause", L"", imgPause)->OnClick = [this](TObject*) { Pause(); };
  AddItem(R, mmStop, L"mmStop", L"Stop", L"", imgStop)->OnClick = [this](TObject*) { Stop(true); };
  AddItem(R, mmStepForth, L"mmStepForth", L"Next track", L"", imgNext)->OnClick = [this](TObject*) { StepTrack(true); };
  AddItem(R, mmStepBack, L"mmStepBack", L"Previous track", L"", imgPrev)->OnClick = [this](TObject*) {
    StepTrack(false);
  };
  R->Add(new TSpTBXSeparatorItem(this));
  AddItem(R, mmXXSecsMinus, L"mmXXSecsMinus", L"-15s", L"", imgBack)->OnClick = [this](TObject*) { SeekBy(false); };
  AddItem(R, mmXXSecsPlus, L"mmXXSecsPlus", L"+30s", L"", imgForward)->OnClick = [this](TObject*) { SeekBy(true); };
  R->Add(new TSpTBXSeparatorItem(this));
  AddItem(R, mmFullScreen, L"mmFullScreen", L"FullScreen", L"", imgFullScreen)->OnClick = [this](TObject*) {
    // Without a back-end the full-screen item does nothing.
    if (!FMMWrapper) return;
    if (PlayingFullScreen())
      PlayNormalScreen();
    else
      PlayFullScreen();
  };
  R->Add(new TSpTBXSeparatorItem(this));
  // Both stream submenus start disabled. FillStreamMenu enables each one once the back-end reports
  // streams.
  for (auto [F, Name, Caption, Img] : {std::tuple{&mmAudio, L"mmAudio", L"Audio", int(imgAudio)},
                                       std::tuple{&mmSubtitles, L"mmSubtitles", L"Subtitles", int(imgSubtitles)}}) {
    *F = new TSpTBXSubmenuItem(this);
    (*F)->SetName(Name);
    (*F)->SetCaption(Caption);
    (*F)->SetImageIndex(Img);
    (*F)->SetEnabled(false);
    R->Add(*F);
  }
  // The context menu's stream lists show the toolbar's, item for item.
  auto Mirror = [this](TSpTBXSubmenuItem* Target, TSpTBXSubmenuItem* Source) {
    // The source's own popup handler runs first, so its checks show the current stream. Then the
    // target is rebuilt from it at every popup, with each copy's click forwarded to the source
    // item, so switching streams stays in one handler.
    Target->OnPopup = [this, Target, Source](TTBCustomItem*, bool) {
      if (Source->OnPopup) Source->OnPopup(Source, true);
      Target->Clear();
      for (int i = 0; i < Source->Count(); ++i) {
        TTBCustomItem* S = Source->Items(i);
        auto* It = new TSpTBXItem(this);
        It->SetCaption(S->Caption());
        It->Tag = S->Tag;
        It->SetRadioItem(true);
        It->SetChecked(S->Checked());
        It->OnClick = [S](TObject*) { S->Click(); };
        Target->Add(It);
      }
    };
  };
  Mirror(mmAudio, ItAudioList);
  Mirror(mmSubtitles, itSubtitles);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

bool TfrmMMPlayer::Open(PQZPlaylistItem Item) {
  // Closing keeps a running visualiser (false). A null item or empty path returns true with
  // nothing opened. A local file that does not exist returns false with LastError empty.
  LastError.clear();
  Close(false);
  if (!Item || Item->FilePath.empty()) return true;
  try {
    // Protocol addresses skip the existence check, since no file backs them.
    if (!Item->IsMMProtocol && !FileExists(Item->FilePath)) return false;
    CurrentPLItem = Item;
    // Tags and cover are shown before the back-end opens, so MediaOpened already knows whether a
    // cover exists.
    ShowTrackTags();
    for (TTBCustomItem* I : {static_cast<TTBCustomItem*>(TBXItFullScr), static_cast<TTBCustomItem*>(TBXItPlay),
                             static_cast<TTBCustomItem*>(TBXItPause), static_cast<TTBCustomItem*>(TBXItStop),
                             static_cast<TTBCustomItem*>(ItAudioList), static_cast<TTBCustomItem*>(itSubtitles),
                             static_cast<TTBCustomItem*>(mmAudio), static_cast<TTBCustomItem*>(mmSubtitles)})
      I->SetEnabled(false);
    SpTBXTrackBarMM->SetEnabled(false);
    TimerMM->SetEnabled(false);
    itRepeat->SetChecked(RepeatList);
    FPosUpdatedByTimer = false;
    // The factory may free the back-end held so far (another kind than the one asked for).
    FMMWrapper = nullptr;

    // Every back-end event is bound to this frame's handlers, which take the wrapper from the
    // sender.
    TNotifyEvent Opened = [this](TObject*S) { MediaOpened(S); }, Failed = [this](TObject*S) { MediaFailed(S); },
                 Ended = [this](TObject*S) { MediaEnded(S); }, Audio = [this](TObject*S) { AudioStreamsFound(S); },
                 Subs = [this](TObject*S) { SubtitleStreamsFound(S); };
    TOnMediaFilterGraphChanged Graph = [this](TObject* S, TFilterGraph* G) { FilterGraphChanged(S, G); };
    TBaseMMWrapper* W = nullptr;
    // A single framework, MMFramework, is used only while MMFrameworkOrder is empty. Otherwise the
    // order is tried starting at MMFrameworkUsed, and MMFramework becomes the entry
    // MMFrameworkUsed names after the call, even when nothing opened.
    if (MMFrameworkOrder.empty()) {
      W = CreateMMWrapper(Item->FilePath, PnlVideoOut, MMFramework, Opened, Failed, Ended, Audio, Subs, Graph);
      // An error MediaFailed may have set during creation is kept. The generic text is used only
      // when there is none.
      if (!W && LastError.empty()) LastError = MMWrapperOpenError();
    } else {
      std::wstring Error;
      W = CreateMMWrapperInOrder(Item->FilePath, PnlVideoOut, MMFrameworkOrder, MMFrameworkUsed, Error, Opened, Failed,
                                 Ended, Audio, Subs, Graph);
      MMFramework = static_cast<TMMSelection>(MMFrameworkOrder[static_cast<std::size_t>(MMFrameworkUsed)]);
      if (!W && LastError.empty()) LastError = Error;
    }
    FMMWrapper = W;
    if (!W) return false;
    // The audio tap runs only for a back-end with a filter graph. Close turns it off again.
    if (W->FilterGraph()) {
      DSPackDCDSPFilter->SetEnabled(true);
      DSPackDCDSPFilter->SetEnableVisualisation(true);
    }
    // The wrapper gets the controls panel and the context menu, and takes over the frame's
    // full-screen options.
    W->SetPanelControl(pnlControls);
    W->SetPopupMenu(PopupMMedia);
    W->BlockScreenSaverInFullScreen = FBlckScrsvrFullscr;
    W->HideMouseCursorInFullScreen = FHideMouseCurFullscr;
    W->OnMediaChangedFullscreenStatus = [this](TObject* S) { FullScreenStatusChanged(S); };
    W->OnClick = [this](TObject*) { PauseToggle(); };
    frmBeatDrop->OnBeatDropClicked = [this](TObject*) { PauseToggle(); };
    frmBeatDrop->OnBeatDropFailed = [this](TObject* S) { BeatDropFailed(S); };

    // The stored visual type and title setting are applied again to the new back-end.
    SetAudioVisualType(FAudioVisualType);
    SetAudioVisBeatDropShowPresetName(FAudioVisBeatDropShowPresetName);
    // Close freed the renderer. It is made again before OscilloResize, which does nothing without
    // it.
    if (!dr) dr = std::make_unique<TDisplayRender>();
    OscilloResize();
    dr->SetRenderMode(static_cast<uint8_t>(FoscilloRM));
    // With the tap's data the analysers scale to 0..255, one sample per pixel of the
    // oscilloscope's width.
    DCWaveform.NumSamples = std::max(1, imgOscilloscope->Width());
    DCWaveform.MaxY = 255;
    DCWaveform.MinY = 0;
    DCSpectrum1.MaxY = 255;
    DCSpectrum1.MinY = 0;
    dr->SetRendedRect(RECT{0, 0, imgOscilloscope->Width(), imgOscilloscope->Height()});
    ClearOscilloscope();
    // The stored speed goes to the new back-end, which may refuse it. SetSpeedRate then keeps what
    // it reports.
    SetSpeedRate(FSpeedRate);
    return true;
  } catch (const std::exception& E) {
    // Any standard exception during opening becomes LastError and a false result.
    LastError = MMExceptionText(E);
    return false;
  }
}

void TfrmMMPlayer::Close(bool FreeBeatDrop) {
  // The timer stops first so TimerTick does not poll a back-end being closed. The tap stops next,
  // then Stop leaves full screen.
  TimerMM->SetEnabled(false);
  DSPackDCDSPFilter->SetEnabled(false);
  DSPackDCDSPFilter->SetEnableVisualisation(false);
  Stop(FreeBeatDrop);
  // The wrapper is closed but kept. Open clears FMMWrapper before the factory runs.
  if (FMMWrapper) FMMWrapper->Close();
  AllowSystemSleep();
  dr.reset();
  ClearOscilloscope();
  CurrentPLItem = nullptr;
  lblTrackArtistTitle->SetCaption(std::wstring());
  lblTrackAlbum->SetCaption(std::wstring());
  lblTrackTime->SetCaption(std::wstring());
  DisableAll();
}

void TfrmMMPlayer::DisableAll() {
  // Only the toolbar's top-level items are disabled; items inside submenus keep their state.
  std::function<void(TTBCustomItem*)> Off = [&](TTBCustomItem* P) {
    for (int i = 0; i < P->Count(); ++i) P->Items(i)->SetEnabled(false);
  };
  Off(tbCtrls->Items());
  SpTBXTrackBarMM->SetEnabled(false);
  // These stay usable without a medium: playlist steps, the frameworks menu, volume and repeat.
  for (TTBCustomItem* I : {static_cast<TTBCustomItem*>(TBXItStepBackw), static_cast<TTBCustomItem*>(TBXItStepForw),
                           static_cast<TTBCustomItem*>(TBXItFramework), static_cast<TTBCustomItem*>(itVolume),
                           static_cast<TTBCustomItem*>(itRepeat)})
    I->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Back-end events
// ---------------------------------------------------------------------------------------------

void TfrmMMPlayer::MediaOpened(TObject* Sender) {
  auto* W = dynamic_cast<TBaseMMWrapper*>(Sender);
  // Events from a sender that is not a wrapper are ignored.
  if (!W) return;
  for (TTBCustomItem* I : {static_cast<TTBCustomItem*>(TBXItPlay), static_cast<TTBCustomItem*>(TBXItPause),
                           static_cast<TTBCustomItem*>(TBXItStop), static_cast<TTBCustomItem*>(TBXItFullScr)})
    I->SetEnabled(true);
  UpdateVisualisation(W);
  // Audio without a real cover shows the player's placeholder, both beside the tags and in the
  // view.
  if (!W->HasVideo() && !FHasCover) {
    ImgAlbumCover->Picture().Bitmap().Assign(ImgNoCoverArt->Picture().Bitmap());
    ImgAlbumCover->Invalidate();
    ImgAlbumCoverVis->Picture().Bitmap().Assign(ImgNoCoverArt->Picture().Bitmap());
    ImgAlbumCoverVis->Invalidate();
  }
  CurrentMediaDuration = W->MediaDurationMSec();
  // The reset is done under the guard so the seek bar's OnChange does not seek.
  FPosUpdatedByTimer = true;
  SpTBXTrackBarMM->SetPosition(0);
  FPosUpdatedByTimer = false;
  SpTBXTrackBarMM->SetEnabled(W->CanSeek());
  // Seeking is offered only if the back-end can seek. For example, 60000 ms gives a maximum of
  // 400.
  SpTBXTrackBarMM->SetMax(player::SeekBarMax(CurrentMediaDuration));
  itXXSecsMinus->SetEnabled(W->CanSeek());
  itXXSecsPlus->SetEnabled(W->CanSeek());
  itSpeedRateMenu->SetEnabled(true);
  // The popup's percent becomes the back-end's 0..10 scale: 73 percent gives 7.
  W->SetMediaVolume10(frmPopupVolume->VolumePercentLevel() / 10);
  // The back-end that opened is the one the factory hands back (DirectShow opens before it
  // returns, while the previous back-end may already be gone).
  FMMWrapper = W;
  // One tick right away fills the time label and buttons before the first timer period ends.
  TimerTick();
  TimerMM->SetEnabled(true);
  if (OnMediaOpen) OnMediaOpen(this);
}

void TfrmMMPlayer::MediaFailed(TObject* Sender) {
  auto* W = dynamic_cast<TBaseMMWrapper*>(Sender);
  // The wrapper's error replaces LastError only when it has text, so an earlier message is not
  // wiped.
  if (W && !W->LastError().empty()) LastError = W->LastError();
  if (OnMediaError) OnMediaError(this);
}

void TfrmMMPlayer::MediaEnded(TObject*) {
  // Without a next-file handler the end of a medium is ignored.
  if (!MMNeedNextFile) return;
  const TQZPlaylistManager* L = GetPlaylistManager();
  // The playlist size is 0 without a playlist manager, and the wrapper pointer counts as true when
  // one exists.
  const player::TMediumEnded D = player::MediumEndedDecision(true, L ? L->Count() : 0, RepeatList, PlayingFullScreen(),
                                                             CurrentMediaDuration, FMMWrapper);
  if (D.Replay) {
    // Replay rewinds to 0 and plays, so a single medium loops without asking the host.
    if (FMMWrapper) FMMWrapper->SetMediaPositionMSec(0);
    Play();
    return;
  }
  if (D.LeaveFullScreen) PlayNormalScreen();
  if (D.Stop) Stop(false);
  // The host's callback may open another file or destroy this frame, so the shared flag is copied
  // first and checked before any member is touched.
  auto Alive = FAlive;
  if (D.AskNext && OnMediaEnded) OnMediaEnded(this);
  if (!*Alive) return;
  // The request is posted rather than done here, so full screen starts after the host has opened
  // the next medium. WndProc handles it.
  if (D.ReturnToFullScreen && FMMWrapper && HandleAllocated()) PostMessageW(Handle(), WM_PLAYER_FULLSCREEN, 0, 0);
}

void TfrmMMPlayer::FillStreamMenu(TBaseMMWrapper* W, bool Audio) {
  const int Count = Audio ? W->AudioCount() : W->SubtitleCount();
  // With no streams the menu is left as Open left it, disabled.
  if (Count < 1) return;
  TSpTBXSubmenuItem* Menu = Audio ? ItAudioList : itSubtitles;
  Menu->Clear();
  for (int i = 0; i < Count; ++i) {
    auto* It = new TSpTBXItem(this);
    // Tag holds the back-end's stream ID, not the menu position. An empty description gets a
    // localised caption with that ID.
    It->Tag = Audio ? W->AudioID(i) : W->SubtitleID(i);
    std::wstring Caption = Trim(Audio ? W->AudioDescription(i) : W->SubtitleDescription(i));
    if (Caption.empty())
      Caption = GetLangConstantFmt(Audio ? L"QZViewMMAudioNum" : L"QZViewMMSubtitleNum",
                                   {IntToStr(static_cast<int>(It->Tag))});
    It->SetCaption(Caption);
    It->SetRadioItem(true);
    // Separate radio groups (2 for audio, 3 for subtitles) keep the two lists' checks apart.
    It->SetGroupIndex(Audio ? 2 : 3);
    It->OnClick = [this, Audio](TObject* S) {
      // The stream is set on the back-end current at the time of the click, and nothing happens
      // without one.
      if (!FMMWrapper) return;
      const int Id = static_cast<int>(static_cast<TTBCustomItem*>(S)->Tag);
      if (Audio)
        FMMWrapper->SetAudioCurrent(Id);
      else
        FMMWrapper->SetSubtitleCurrent(Id);
    };
    Menu->Add(It);
  }
  Menu->SetEnabled(true);
  (Audio ? mmAudio : mmSubtitles)->SetEnabled(true);
}

void TfrmMMPlayer::AudioStreamsFound(TObject* Sender) {
  if (auto* W = dynamic_cast<TBaseMMWrapper*>(Sender)) FillStreamMenu(W, true);
}
void TfrmMMPlayer::SubtitleStreamsFound(TObject* Sender) {
  if (auto* W = dynamic_cast<TBaseMMWrapper*>(Sender)) FillStreamMenu(W, false);
}

void TfrmMMPlayer::AudioListPopup() {
  if (!FMMWrapper) return;
  const int Cur = FMMWrapper->AudioCurrent();
  // The item whose ID equals the current stream's ID is checked, and every other one is cleared.
  for (int i = 0; i < ItAudioList->Count(); ++i) ItAudioList->Items(i)->SetChecked(ItAudioList->Items(i)->Tag == Cur);
}
void TfrmMMPlayer::SubtitlesPopup() {
  if (!FMMWrapper) return;
  const int Cur = FMMWrapper->SubtitleCurrent();
  for (int i = 0; i < itSubtitles->Count(); ++i) itSubtitles->Items(i)->SetChecked(itSubtitles->Items(i)->Tag == Cur);
}

// The audio tap is moved to each new filter graph the back-end reports.
void TfrmMMPlayer::FilterGraphChanged(TObject*, TFilterGraph* Graph) { DSPackDCDSPFilter->SetFilterGraph(Graph); }

// The frameworks menu is hidden in full screen, where FrameworkItemClick refuses anyway.
void TfrmMMPlayer::FullScreenStatusChanged(TObject*) { TBXItFramework->SetVisible(!PlayingFullScreen()); }

// Clicking the album-picture item runs its OnClick, so the switch goes through
// VisualisationItemClick and the host is told.
void TfrmMMPlayer::BeatDropFailed(TObject*) { itAudioVisCovertArt->Click(); }

// ---------------------------------------------------------------------------------------------
// Timer, transport, seeking
// ---------------------------------------------------------------------------------------------

void TfrmMMPlayer::TimerTick() {
  // The back-end is read once, so this tick works on the same wrapper throughout.
  TBaseMMWrapper* W = FMMWrapper;
  if (!W) return;
  // The system is kept awake while the timer runs. Pause, Stop and Close allow sleep again.
  PreventSystemSleep();
  // The duration may become known or change while playing, so the seek bar's maximum follows it.
  if (W->MediaDurationMSec() != CurrentMediaDuration) {
    CurrentMediaDuration = W->MediaDurationMSec();
    SpTBXTrackBarMM->SetMax(player::SeekBarMax(CurrentMediaDuration));
  }
  if (W->HasVideo() != TBXItFullScr->Enabled()) UpdateVisualisation(W);
  const int64_t Pos = W->MediaPositionMSec();
  lblTrackTime->SetCaption(player::MediaTimeLabel(Pos, CurrentMediaDuration));
  // While the user holds the seek bar, the timer does not move the thumb. Position 45000 ms gives
  // step 300.
  if (!FSeekBarDown) {
    FPosUpdatedByTimer = true;
    SpTBXTrackBarMM->SetPosition(static_cast<int>(std::max<int64_t>(0, Pos) / player::kTimerMs));
    FPosUpdatedByTimer = false;
  }
  UpdateTransportButtons();
  TBXItFramework->SetEnabled(TBXItFramework->Count() > 0);
  TBXItFramework->SetCaption(MMFrameworkFriendlyName());
  // The speed shown follows what the back-end plays at (the streaming thread reads it).
  FStreamSpeed = W->FilterGraph() ? W->SpeedRate() : 1.0;
}

void TfrmMMPlayer::UpdateTransportButtons() {
  const TMMState S = PlaybackState();
  // Play shows when stopped, paused or uninitialized, and Pause only while playing. A state that
  // is none of these hides both.
  TBXItPlay->SetVisible(S == mmsStopped || S == mmsPaused || S == mmsUninitialized);
  TBXItPause->SetVisible(S == mmsPlaying);
  mmPlay->SetVisible(TBXItPlay->Visible());
  mmPause->SetVisible(TBXItPause->Visible());
}

void TfrmMMPlayer::Play() {
  if (FMMWrapper) {
    // The timer starts before playback so position updates begin with it.
    TimerMM->SetEnabled(true);
    FMMWrapper->Play();
  }
  // A visible visualiser is opened again, and the flags change even when there is no back-end.
  if (frmBeatDrop->Visible()) frmBeatDrop->open(FBeatDropPath, nullptr);
  FIsPlaying = true;
  FIsPaused = FIsStopped = false;
  UpdateTransportButtons();
}

void TfrmMMPlayer::Pause() {
  if (FMMWrapper) {
    FMMWrapper->Pause();
    TimerMM->SetEnabled(false);
    // With the timer stopped, one tick shows the position where playback paused and updates the
    // buttons.
    TimerTick();
    AllowSystemSleep();
  }
  FIsPaused = true;
  FIsPlaying = FIsStopped = false;
}

void TfrmMMPlayer::Stop(bool FreeBeatDrop) {
  // Stop always leaves full screen first.
  PlayNormalScreen();
  if (FMMWrapper) {
    FMMWrapper->Stop();
    TimerMM->SetEnabled(false);
    TimerTick();
    AllowSystemSleep();
  }
  // Only a stop that asks for it closes the visualiser. Open and MediaEnded keep it running.
  if (FreeBeatDrop && frmBeatDrop->Visible()) frmBeatDrop->Close();
  FIsStopped = true;
  FIsPlaying = FIsPaused = false;
}

void TfrmMMPlayer::PauseToggle() {
  switch (PlaybackState()) {
    case mmsPlaying: Pause(); break;
    case mmsPaused: Play(); break;
    default: break;
  }
}

void TfrmMMPlayer::StepTrack(bool Next) {
  // Full-screen playback is stopped, which leaves full screen, before the host is asked for
  // another file.
  if (PlayingFullScreen()) Stop(false);
  const TNotifyEvent& E = Next ? MMNeedNextFile : MMNeedPrevFile;
  if (E) E(this);
}

void TfrmMMPlayer::SeekBy(bool Forward) {
  if (!FMMWrapper) return;
  // The target may lie before 0 or past the end, and the back-end deals with it. The tick shows
  // the new position at once.
  FMMWrapper->SetMediaPositionMSec(player::SeekTarget(FMMWrapper->MediaPositionMSec(), Forward));
  TimerTick();
}

void TfrmMMPlayer::SeekBarMouseDown(int X) {
  if (!FMMWrapper || !SpTBXTrackBarMM->Enabled()) return;
  // The timer stops so it cannot move the thumb back. The position set here is not under the
  // guard, so OnChange seeks to it. For example, X 57 on a bar 214 wide gives a quarter of the
  // range.
  TimerMM->SetEnabled(false);
  FSeekBarDown = true;
  SpTBXTrackBarMM->SetPosition(
      player::SeekBarClickPosition(X, SpTBXTrackBarMM->Width(), SpTBXTrackBarMM->Min(), SpTBXTrackBarMM->Max()));
}

void TfrmMMPlayer::SeekBarMouseUp() {
  FSeekBarDown = false;
  // The timer restarts only when the back-end is playing; a paused medium stays still.
  if (FMMWrapper && FMMWrapper->PlayState() == mmsPlaying) TimerMM->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Context menu, volume, speed, frameworks
// ---------------------------------------------------------------------------------------------

void TfrmMMPlayer::ContextMenuPopup() {
  const std::pair<TTBCustomItem*, TTBCustomItem*> Twins[] = {{mmPlay, TBXItPlay},
                                                             {mmPause, TBXItPause},
                                                             {mmStop, TBXItStop},
                                                             {mmStepForth, TBXItStepForw},
                                                             {mmStepBack, TBXItStepBackw},
                                                             {mmFullScreen, TBXItFullScr},
                                                             {mmXXSecsMinus, itXXSecsMinus},
                                                             {mmXXSecsPlus, itXXSecsPlus}};
  // Each context item follows its toolbar twin's enabled state, and all are off without a
  // back-end.
  for (auto [Item, Twin] : Twins) Item->SetEnabled(FMMWrapper && Twin->Enabled());
  mmFullScreen->SetChecked(FMMWrapper && PlayingFullScreen());
}

void TfrmMMPlayer::VolumeButtonClick(TObject* Sender) {
  frmPopupVolume->Font().Assign(Font());
  TCustomImageList* Images = tbCtrls->Images();
  frmPopupVolume->SetMuteImage(Images, itVolume->ImageIndex());
  POINT P{};
  if (Sender == itVolume && tbCtrls->HandleAllocated()) {
    const RECT R = tbCtrls->ItemRect(itVolume);
    P = {R.right, R.bottom};
    ::ClientToScreen(tbCtrls->Handle(), &P);
    P.y -= frmPopupVolume->Height();
    frmPopupVolume->PopupAt(P.x, P.y - (R.bottom - R.top));
  } else {
    // Without the button, for a call from elsewhere, the popup is placed from the frame's centre.
    P = {Width() / 2, Height() / 2};
    if (HandleAllocated()) ::ClientToScreen(Handle(), &P);
    frmPopupVolume->PopupAt(P.x + frmPopupVolume->Width() / 2, P.y - frmPopupVolume->Height() / 2);
  }
}

void TfrmMMPlayer::VolumeChanged() {
  // The percent becomes the back-end's 0..10 scale, the same division used at open.
  if (FMMWrapper) FMMWrapper->SetMediaVolume10(frmPopupVolume->VolumePercentLevel() / 10);
}

void TfrmMMPlayer::MuteToggled() {
  if (!FMMWrapper) return;
  const int Img = frmPopupVolume->Muted() ? imgMuted : imgVolume;
  // Muting sends volume 0, and unmuting sends the popup's level again. The picture changes in the
  // popup and on the toolbar.
  FMMWrapper->SetMediaVolume10(frmPopupVolume->Muted() ? 0 : frmPopupVolume->VolumePercentLevel() / 10);
  frmPopupVolume->btnMuteVol->SetImageIndex(Img);
  itVolume->SetImageIndex(Img);
}

void TfrmMMPlayer::SetSpeedRate(double Value) {
  // Without a back-end the speed is only stored, and the next Open applies it.
  if (!FMMWrapper) {
    FSpeedRate = Value;
    return;
  }
  FMMWrapper->SetSpeedRate(Value);
  const double Got = FMMWrapper->SpeedRate();
  // The pitch scaler is tuned only when the back-end took the speed exactly and has a filter
  // graph. For example, 1.5 gives pitch 667 at quality 4. A refused speed leaves FSpeedRate at
  // what the back-end reports.
  if (Got == Value) {
    FSpeedRate = Value;
    if (FMMWrapper->FilterGraph()) {
      DCPitchScale.SetPitch(0, player::PitchForSpeed(Value));
      DCPitchScale.SetQuality(0, 4);
    }
  } else {
    FSpeedRate = Got;
  }
  // The streaming thread reads this value. Without a filter graph it stays 1.0, which keeps the
  // scaler off.
  FStreamSpeed = FMMWrapper->FilterGraph() ? Got : 1.0;
  MarkSpeedItem();
}

void TfrmMMPlayer::SpeedItemClick(TTBCustomItem* Item) {
  if (!FMMWrapper) return;
  // Tag 75 gives speed 0.75. Clicks do nothing without a back-end.
  SetSpeedRate(static_cast<double>(Item->Tag) / 100);
}

void TfrmMMPlayer::MarkSpeedItem() {
  // An unlisted speed, for example 1.1, unchecks every item and puts "1.1x" as the menu's caption.
  const int I = player::SpeedItemToMark(FSpeedRate, FSpeedRate);
  if (I >= 0) {
    itSpeedRate[I]->SetChecked(true);
    itSpeedRateMenu->SetCaption(itSpeedRate[I]->Caption());
  } else {
    for (auto* It : itSpeedRate) It->SetChecked(false);
    TFormatSettings FS;
    FS.DecimalSeparator = FormatSettings.DecimalSeparator;
    itSpeedRateMenu->SetCaption(FormatFloat(L"0.##x", FSpeedRate, FS));
  }
}

void TfrmMMPlayer::FrameworksPopup() {
  for (int i = 0; i < TBXItFramework->Count(); ++i)
    TBXItFramework->Items(i)->SetChecked(TBXItFramework->Items(i)->Tag == MMFramework);
}

void TfrmMMPlayer::FrameworkItemClick(TTBCustomItem* Item) {
  if (PlayingFullScreen()) return;
  // The new kind is used by Open only while MMFrameworkOrder is empty. The current item is opened
  // again from the start.
  MMFramework = static_cast<TMMSelection>(Item->Tag);
  Item->SetChecked(true);
  if (CurrentPLItem) Open(CurrentPLItem);
}

std::wstring TfrmMMPlayer::MMFrameworkFriendlyName() const {
  if (!FMMWrapper) return std::wstring();
  // The name is empty while nothing is open, so the toolbar's caption is blank then.
  return MMSelectionNames[MMFramework];
}

TMMState TfrmMMPlayer::PlaybackState() const { return FMMWrapper ? FMMWrapper->PlayState() : mmsUninitialized; }

bool TfrmMMPlayer::PlayingFullScreen() const { return FMMWrapper && FMMWrapper->FullScreen(); }

// ---------------------------------------------------------------------------------------------
// Visualisation
// ---------------------------------------------------------------------------------------------

void TfrmMMPlayer::UpdateVisualisation(TBaseMMWrapper* W) {
  if (!W) return;
  // The visualisation menu is offered only for audio.
  itVisList->SetEnabled(!W->HasVideo());
  // The visualiser needs the tap's filter graph, audio only, and the visualiser type. The
  // oscilloscope shows whenever there is a filter graph.
  const bool ShowBeatDrop = W->FilterGraph() && !W->HasVideo() && FAudioVisualType == vtAudioVisualizer;
  frmBeatDrop->SetVisible(ShowBeatDrop);
  W->VisualisationShowHide(W->HasVideo() || FAudioVisualType == vtAudioVisualizer);
  pnlOscillo->SetVisible(W->FilterGraph() != nullptr);
  ImgAlbumCoverVis->SetVisible(!W->HasVideo() && FAudioVisualType == vtAlbumCover);
  if (ShowBeatDrop) {
    if (frmBeatDrop->HandleAllocated()) BringWindowToTop(frmBeatDrop->Handle());
    // A visualiser that cannot start (not installed) leaves the album picture.
    if (!frmBeatDrop->BeatDropLoaded() && !frmBeatDrop->open(FBeatDropPath, FJobHandle)) BeatDropFailed(nullptr);
  } else if (frmBeatDrop->BeatDropLoaded()) {
    frmBeatDrop->Close();
  }
}

void TfrmMMPlayer::HideVisualiser() {
  // The back-end's own visualisation is hidden too, but only for audio; video keeps its window.
  frmBeatDrop->Close();
  frmBeatDrop->SetVisible(false);
  if (FMMWrapper && !FMMWrapper->HasVideo()) FMMWrapper->VisualisationShowHide(false);
}

void TfrmMMPlayer::ShowVisualiser() {
  if (!FMMWrapper) return;
  // With a filter graph the frame's visualiser is shown and started. Without one, the back-end's
  // own visualisation is shown instead.
  if (FMMWrapper->FilterGraph()) {
    if (!frmBeatDrop->Visible()) {
      frmBeatDrop->SetVisible(true);
      if (!frmBeatDrop->open(FBeatDropPath, FJobHandle)) BeatDropFailed(nullptr);
    }
  } else {
    FMMWrapper->VisualisationShowHide(true);
  }
}

void TfrmMMPlayer::VisualisationItemClick(TTBCustomItem* Item) {
  // With video or without a back-end the click is ignored. SetAudioVisualType then only marks its
  // item.
  if (!FMMWrapper || FMMWrapper->HasVideo()) return;
  const bool Vis = Item == itAudioVisShow;
  // The preset commands are enabled only for the visualiser choice.
  for (TTBCustomItem* P :
       {static_cast<TTBCustomItem*>(itBeatDropNextPresetSoftCut),
        static_cast<TTBCustomItem*>(itBeatDropNextPresetHardCut), static_cast<TTBCustomItem*>(itBeatDropPreviousPreset),
        static_cast<TTBCustomItem*>(itBeatDropShowHidePresetTitle)})
    P->SetEnabled(Vis);
  ImgAlbumCoverVis->SetVisible(Item == itAudioVisCovertArt);
  Item->SetChecked(true);
  if (Item == itAudioVisNone) {
    FAudioVisualType = vtNone;
    HideVisualiser();
  } else if (Item == itAudioVisCovertArt) {
    FAudioVisualType = vtAlbumCover;
    HideVisualiser();
    if (ImgAlbumCoverVis->HandleAllocated()) BringWindowToTop(ImgAlbumCoverVis->Handle());
  } else if (Vis) {
    FAudioVisualType = vtAudioVisualizer;
    ShowVisualiser();
  }
}

void TfrmMMPlayer::VisListPopup() {
  // The preset commands appear only when there is a filter graph, the only case where the frame's
  // visualiser can run.
  const bool DS = FMMWrapper && FMMWrapper->FilterGraph();
  for (TTBCustomItem* P :
       {static_cast<TTBCustomItem*>(itBeatDropNextPresetSoftCut),
        static_cast<TTBCustomItem*>(itBeatDropNextPresetHardCut), static_cast<TTBCustomItem*>(itBeatDropPreviousPreset),
        static_cast<TTBCustomItem*>(itBeatDropShowHidePresetTitle)})
    P->SetVisible(DS);
}

void TfrmMMPlayer::SetAudioVisualType(TVisualType Value) {
  // The type is stored before anything else, so a later Open or UpdateVisualisation applies it
  // even when it cannot be applied now.
  FAudioVisualType = Value;
  TSpTBXItem* It = Value == vtNone ? itAudioVisNone : Value == vtAlbumCover ? itAudioVisCovertArt : itAudioVisShow;
  if (FMMWrapper && !FMMWrapper->HasVideo())
    VisualisationItemClick(It);
  else
    It->SetChecked(true);
}

void TfrmMMPlayer::SetAudioVisBeatDropShowPresetName(bool Value) {
  FAudioVisBeatDropShowPresetName = Value;
  itBeatDropShowHidePresetTitle->SetChecked(Value);
  // The visualiser's title can only be toggled, so it is toggled only when it is running and
  // differs from Value.
  if (frmBeatDrop->BeatDropLoaded() && frmBeatDrop->PresetNameShowing() != Value) frmBeatDrop->PresetShowHideTitle();
}

void TfrmMMPlayer::SetBeatDropPath(const std::wstring& Value) {
  FBeatDropPath = Value;
  frmBeatDrop->SetBeatDropPath(Value);
}

// ---------------------------------------------------------------------------------------------
// The oscilloscope
// ---------------------------------------------------------------------------------------------

void TfrmMMPlayer::SetOscilloRenderMode(int Value) {
  // Modes outside 0..9 become 0. WaveformData draws modes 0 to 4 and SpectrumData modes 5 to 9.
  FoscilloRM = Value > 9 || Value < 0 ? 0 : Value;
  if (dr) dr->SetRenderMode(static_cast<uint8_t>(FoscilloRM));
}

void TfrmMMPlayer::OscilloscopeClick() {
  if (!dr) return;
  // Each click moves to the next mode, with 9 wrapping to 0.
  FoscilloRM = dr->RenderMode() >= 9 ? 0 : dr->RenderMode() + 1;
  dr->SetRenderMode(static_cast<uint8_t>(FoscilloRM));
}

void TfrmMMPlayer::OscilloResize() {
  if (!dr) return;
  // Sizes are at least 1. The waveform takes one sample per pixel column, and both buffers get one
  // entry per column.
  const int W = std::max(1, imgOscilloscope->Width()), H = std::max(1, imgOscilloscope->Height());
  imgOscilloscope->Picture().Bitmap().SetSize(W, H);
  DCWaveform.NumSamples = W;
  dr->SetRendedRect(RECT{0, 0, W, H});
  wd.assign(static_cast<size_t>(W), POINT{0, 0});
  fd.assign(static_cast<size_t>(W), 0);
}

void TfrmMMPlayer::ClearOscilloscope() {
  const int W = std::max(1, imgOscilloscope->Width()), H = std::max(1, imgOscilloscope->Height());
  TBitmap& B = imgOscilloscope->Picture().Bitmap();
  B.SetSize(W, H);
  // The background is the renderer's. With no renderer or clNone, the button face colour is used.
  TColor C = dr ? dr->ColorBackground() : clBtnFace;
  if (C == clNone) C = clBtnFace;
  B.Canvas().Brush().SetColor(C);
  B.Canvas().FillRect(RECT{0, 0, W, H});
  imgOscilloscope->Invalidate();
}

void TfrmMMPlayer::SetWaveFFTRendererColors(TColor Back, TColor Right, TColor Left, TColor Middle, TColor Peaks,
                                            TColor Diff, bool AllowClNone) {
  // Without a renderer, for example after Close, the colours are not applied.
  if (!dr) return;
  dr->AllowClNoneColor = AllowClNone;
  dr->SetColorBackground(Back);
  dr->SetColorChannelRight(Right);
  dr->SetColorChannelLeft(Left);
  dr->SetColorChannelMiddel(Middle);
  dr->SetColorPeaks2And3(Peaks);
  dr->SetColorChannelDiff(Diff);
  ClearOscilloscope();
}

void TfrmMMPlayer::VisualData(const void* Buffer, size_t Size, const TDCPCMFormat& Format) {
  // Data is analysed only while the frame's parent is visible and the back-end has a filter graph.
  if (!Parent() || !Parent()->Visible() || !FMMWrapper || !FMMWrapper->FilterGraph()) return;
  {
    TMaskedFPU Masked;
    try {
      // The FPU exceptions stay masked for both analysers. An exception from the spectrum is
      // swallowed, and one from the waveform is not.
      DCSpectrum1.Process(Buffer, Size, Format);
    } catch (...) {
    }
    DCWaveform.Process(Buffer, Size, Format);
  }
  const HWND V = FMMWrapper->VideoHandle();
  // When the back-end's video window changes while playing windowed, playback is paused and
  // resumed once, and the new handle is remembered.
  if (V != FCurrVideoHandle && !FMMWrapper->FullScreen() && FMMWrapper->HasVideo() &&
      FMMWrapper->PlayState() == mmsPlaying) {
    Pause();
    Play();
    FCurrVideoHandle = V;
  }
}

void TfrmMMPlayer::WaveformData(const std::vector<std::vector<int>>& Data, int, int MaxY, int NumSamples, int) {
  // Waveforms are drawn only in modes 0 to 4. Channel 1 goes into each point's y.
  if (!dr || FoscilloRM > 4) return;
  const int W = imgOscilloscope->Width(), H = imgOscilloscope->Height();
  const auto Cols = player::WaveColumns(Data, MaxY, NumSamples, W, H);
  wd.resize(Cols.size());
  for (size_t i = 0; i < Cols.size(); ++i) wd[i] = POINT{Cols[i].X, Cols[i].Y};
  DrawRenderer();
}

void TfrmMMPlayer::SpectrumData(const std::vector<int>& Data, int, int MaxY) {
  // Spectra are drawn only in modes 5 to 9.
  if (!dr || FoscilloRM < 5 || FoscilloRM > 9) return;
  fd = player::SpectrumColumns(Data, MaxY, imgOscilloscope->Width(), imgOscilloscope->Height());
  DrawRenderer();
}

void TfrmMMPlayer::DrawRenderer() {
  dr->Render(wd, fd);
  const TBitmap32& Src = dr->VideoBuffer;
  TBitmap& B = imgOscilloscope->Picture().Bitmap();
  // Only the area the bitmap and the render buffer share is copied. The top byte of each pixel is
  // cleared.
  const int W = std::min(B.Width(), Src.Width()), H = std::min(B.Height(), Src.Height());
  if (B.PixelFormat() != pf32bit) B.SetPixelFormat(pf32bit);
  for (int y = 0; y < H; ++y) {
    auto* Row = static_cast<uint32_t*>(B.ScanLine(y));
    for (int x = 0; x < W; ++x) Row[x] = Src.Pixel(x, y) & 0x00FFFFFF;
  }
  imgOscilloscope->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Full screen, tags, layout, messages
// ---------------------------------------------------------------------------------------------

void TfrmMMPlayer::PlayFullScreen() {
  // Full screen is asked for only when not already on.
  if (FMMWrapper && !FMMWrapper->FullScreen()) FMMWrapper->SetFullScreen(true);
}

void TfrmMMPlayer::PlayNormalScreen() {
  if (!FMMWrapper) return;
  if (FMMWrapper->FullScreen()) FMMWrapper->SetFullScreen(false);
  // The owner form is activated again even when the player was not in full screen.
  if (FOwnerForm && FOwnerForm->HandleAllocated()) SetActiveWindow(FOwnerForm->Handle());
}

void TfrmMMPlayer::ShowTrackTags() {
  FHasCover = false;
  if (!CurrentPLItem) return;
  TQZPlaylistManager* L = GetPlaylistManager();
  const int Index = L ? L->IndexOfItem(CurrentPLItem) : -1;
  // Tags are loaded only for an entry of the playlist. A failure returns with both labels and the
  // cover left as they were.
  if (Index >= 0 && !L->LoadTags(Index)) return;
  std::wstring Title, Album;
  const TQZAudioFiles* Tags = CurrentPLItem->AudioFile.get();
  if (Tags) {
    if (!Tags->Title().empty()) Title = Tags->Title();
    // The title is "artist -- title" only when both exist. An artist alone is not shown, and with
    // no title the file name stands in.
    if (!Tags->Title().empty() && !Tags->Artist().empty()) Title = Tags->Artist() + L" -- " + Tags->Title();
    if (!Tags->Album().empty()) Album = GetLangConstantFmt(L"QZViewMMAlbum", {Tags->Album()});
  }
  if (Title.empty()) Title = CurrentPLItem->Filename;
  lblTrackArtistTitle->SetCaption(Title);
  lblTrackAlbum->SetCaption(Album);
  // A picture that is no bitmap (the type's icon standing in for a cover) counts as none: the
  // player's own picture is shown then.
  TPicture* P = Tags && Tags->PictureCount() > 0 ? Tags->GetPicture(0) : nullptr;
  FHasCover = P && P->HasBitmap();
  if (FHasCover) {
    ImgAlbumCover->Picture().Bitmap().Assign(P->Bitmap());
    ImgAlbumCoverVis->Picture().Bitmap().Assign(P->Bitmap());
  } else {
    ImgAlbumCover->Picture().Clear();
    ImgAlbumCoverVis->Picture().Clear();
  }
  ImgAlbumCover->Invalidate();
  ImgAlbumCoverVis->Invalidate();
}

void TfrmMMPlayer::Resize() {
  TFrame::Resize();
  // pnlTags is the marker that the constructor has built the controls. Resizes before that are
  // ignored.
  if (!pnlTags) return;
  if (FMMWrapper) FMMWrapper->AdjustAspectRatio();
  DCWaveform.NumSamples = std::max(1, imgOscilloscope->Width());
  OscilloResize();
}

bool TfrmMMPlayer::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // WM_PLAYER_FULLSCREEN is the message MediaEnded posts. It brings the next medium to full screen
  // once the host has opened it.
  if (Msg == WM_PLAYER_FULLSCREEN) {
    PlayFullScreen();
    Result = 0;
    return true;
  }
  return TFrame::WndProc(Msg, W, L, Result);
}
