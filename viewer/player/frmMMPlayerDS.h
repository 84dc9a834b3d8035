#pragma once
// TfrmMMPlayer: the viewer's audio and video player. It plays one playlist entry at a time
// through one media back-end (DirectShow, Windows Media Player or libVLC, chosen by its host
// through MMFramework), with the transport toolbar, the seek bar and time, the track tags and
// cover, volume, speed, stream and visualisation menus, full screen and, on DirectShow, an
// oscilloscope or spectrum of the sound and a pitch scaler that keeps normal pitch at other
// speeds. It knows no file list: previous, next, ended and failed go to the host as events.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/DCDSPAnalysers.h"
#include "platform/dshow/DCDSPFilter.h"
#include "platform/dshow/DCDSPPitch.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "viewer/media/UDisplayRender.h"
#include "viewer/media/clsMMWrappers.h"
#include "viewer/player/frmPopupVol.h"
#include "viewer/playlist/QZPlayListsMngr.h"

class TfrmBeatDrop;
class TSpTBXDock;
class TSpTBXToolbar;
class TTBCustomItem;
class TSpTBXItem;
class TSpTBXSubmenuItem;
class TSpTBXPopupMenu;
class TImageList;

enum TVisualType { vtNone, vtAlbumCover, vtAudioVisualizer };

// Sent to the player's own window: go (back) to full screen.
constexpr UINT WM_PLAYER_FULLSCREEN = WM_USER + 100;  // 1124

// The one volume popup of the process (made by the player).
extern TfrmPopupVolume* frmPopupVolume;

class TfrmMMPlayer : public TFrame {
 public:
  explicit TfrmMMPlayer(TComponent* AOwner);
  ~TfrmMMPlayer() override;
  std::wstring ClassName() const override { return L"TfrmMMPlayer"; }

  bool Open(PQZPlaylistItem PlaylistItem);
  void Close(bool FreeBeatDrop);
  void Play();
  void Pause();
  void Stop(bool FreeBeatDrop);
  void PlayFullScreen();
  void PlayNormalScreen();
  void SetWaveFFTRendererColors(TColor ColorBackground, TColor ColorChannelRight, TColor ColorChannelLeft,
                                TColor ColorChannelMiddel, TColor ColorPeaks2And3, TColor ColorChannelDiff,
                                bool AllowClNone);

  double SpeedRate() const { return FSpeedRate; }
  void SetSpeedRate(double Value);
  TVisualType AudioVisualType() const { return FAudioVisualType; }
  void SetAudioVisualType(TVisualType Value);
  bool AudioVisBeatDropShowPresetName() const { return FAudioVisBeatDropShowPresetName; }
  void SetAudioVisBeatDropShowPresetName(bool Value);
  const std::wstring& BeatDropPath() const { return FBeatDropPath; }
  void SetBeatDropPath(const std::wstring& Value);
  HANDLE JobHandle() const { return FJobHandle; }
  void SetJobHandle(HANDLE Value) { FJobHandle = Value; }
  int OscilloRenderMode() const { return FoscilloRM; }
  void SetOscilloRenderMode(int Value);
  TCustomForm* OwnerForm() const { return FOwnerForm; }
  void SetOwnerForm(TCustomForm* Value) { FOwnerForm = Value; }
  bool BlockScreenSaverInFullscr() const { return FBlckScrsvrFullscr; }
  void SetBlockScreenSaverInFullscr(bool Value) { FBlckScrsvrFullscr = Value; }
  bool HideMouseCursorInFullScr() const { return FHideMouseCurFullscr; }
  void SetHideMouseCursorInFullScr(bool Value) { FHideMouseCurFullscr = Value; }
  std::wstring MMFrameworkFriendlyName() const;
  TMMState PlaybackState() const;
  bool PlayingFullScreen() const;
  bool IsPlaying() const { return FIsPlaying; }
  bool IsPaused() const { return FIsPaused; }
  bool IsStopped() const { return FIsStopped; }
  TBaseMMWrapper* MMWrapper() const { return FMMWrapper; }

  TNotifyEvent OnMediaOpen, OnMediaEnded, OnMediaError;
  // The user changed the repeat, the picture for audio or the preset title.
  TNotifyEvent OnAudioOptionsChanged;
  TNotifyEvent MMNeedPrevFile, MMNeedNextFile;

  PQZPlaylistItem CurrentPLItem = nullptr;
  int64_t CurrentMediaDuration = 0;
  std::wstring LastError;
  TMMSelection MMFramework = mmselDS;
  // When not empty, Open tries these back-ends from position MMFrameworkUsed on until one opens
  // the medium (MMFrameworkUsed is left at it); LastError then names every one's reason.
  std::vector<std::uint8_t> MMFrameworkOrder;
  int MMFrameworkUsed = 0;
  bool RepeatList = false;

  // The tags shown again (the language changed).
  void ShowTrackTags();
  // One timer tick now (tests and the open handler).
  void TimerTick();

  // Components (names as the translation and the tests know them).
  TPanel* pnlView = nullptr;
  TImage* ImgNoCoverArt = nullptr;
  TPanel* PnlVideoOut = nullptr;
  TImage* ImgAlbumCoverVis = nullptr;
  TfrmBeatDrop* frmBeatDrop = nullptr;
  TPanel* pnlControls = nullptr;
  TPanel* pnlTags = nullptr;
  TPanel* pnlCtrlVol = nullptr;
  TPanel* pnlOscillo = nullptr;
  TImage* imgOscilloscope = nullptr;
  TImage* ImgAlbumCover = nullptr;
  TLabel* lblTrackArtistTitle = nullptr;
  TTrackBar* SpTBXTrackBarMM = nullptr;
  TLabel* lblTrackAlbum = nullptr;
  TLabel* lblTrackTime = nullptr;
  TTimer* TimerMM = nullptr;
  TSpTBXToolbar* tbCtrls = nullptr;
  TImageList* ImageList = nullptr;
  TSpTBXItem *TBXItPlay = nullptr, *TBXItPause = nullptr, *TBXItStop = nullptr, *TBXItStepBackw = nullptr,
             *TBXItStepForw = nullptr, *itRepeat = nullptr, *itXXSecsMinus = nullptr, *itXXSecsPlus = nullptr,
             *itVolume = nullptr, *TBXItFullScr = nullptr;
  TSpTBXSubmenuItem *itSpeedRateMenu = nullptr, *ItAudioList = nullptr, *itSubtitles = nullptr, *itVisList = nullptr,
                    *TBXItFramework = nullptr;
  TSpTBXItem* itSpeedRate[8] = {};
  TSpTBXItem *itAudioVisNone = nullptr, *itAudioVisCovertArt = nullptr, *itAudioVisShow = nullptr,
             *itBeatDropNextPresetSoftCut = nullptr, *itBeatDropNextPresetHardCut = nullptr,
             *itBeatDropPreviousPreset = nullptr, *itBeatDropShowHidePresetTitle = nullptr;
  TSpTBXPopupMenu* PopupMMedia = nullptr;
  TSpTBXItem *mmPlay = nullptr, *mmPause = nullptr, *mmStop = nullptr, *mmStepForth = nullptr, *mmStepBack = nullptr,
             *mmXXSecsMinus = nullptr, *mmXXSecsPlus = nullptr, *mmFullScreen = nullptr;
  TSpTBXSubmenuItem *mmAudio = nullptr, *mmSubtitles = nullptr;

  TDSPackDCDSPFilter* DSPackDCDSPFilter = nullptr;
  TDCWaveform DCWaveform;
  TDCSpectrum DCSpectrum1;
  TDCPitchScale DCPitchScale;

  // Handlers that tests reach as a user would through the items.
  void PauseToggle();
  void SeekBarMouseDown(int X);
  void SeekBarMouseUp();
  void SpeedItemClick(TTBCustomItem* Item);
  void VisualisationItemClick(TTBCustomItem* Item);
  void VolumeButtonClick(TObject* Sender);
  void VolumeChanged();
  void MuteToggled();
  void FrameworkItemClick(TTBCustomItem* Item);
  void OscilloscopeClick();
  // Before a menu shows: the marks and states it takes then.
  void AudioListPopup();
  void SubtitlesPopup();
  void FrameworksPopup();
  void VisListPopup();
  void ContextMenuPopup();
  // The buffers handed to the pitch scaler so far (tests).
  int PitchBuffersProcessed() const { return FPitchBuffers.load(); }

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  void Resize() override;

 private:
  void BuildToolbar();
  void BuildContextMenu();
  void MediaOpened(TObject* Sender);
  void MediaFailed(TObject* Sender);
  void MediaEnded(TObject* Sender);
  void AudioStreamsFound(TObject* Sender);
  void SubtitleStreamsFound(TObject* Sender);
  void FilterGraphChanged(TObject* Sender, TFilterGraph* Graph);
  void FullScreenStatusChanged(TObject* Sender);
  void BeatDropFailed(TObject* Sender);
  void UpdateVisualisation(TBaseMMWrapper* W);
  void HideVisualiser();
  void ShowVisualiser();
  void FillStreamMenu(TBaseMMWrapper* W, bool Audio);
  void VisualData(const void* Buffer, size_t Size, const TDCPCMFormat& Format);
  void WaveformData(const std::vector<std::vector<int>>& Data, int MinY, int MaxY, int NumSamples, int Channels);
  void SpectrumData(const std::vector<int>& Data, int MinY, int MaxY);
  void DrawRenderer();
  void OscilloResize();
  void ClearOscilloscope();
  void SeekBy(bool Forward);
  void StepTrack(bool Next);
  void MarkSpeedItem();
  void UpdateTransportButtons();
  void DisableAll();
  TTBCustomItem* AddItem(TTBCustomItem* Parent, TSpTBXItem*& Field, const wchar_t* Name, const wchar_t* Caption,
                         const wchar_t* Hint, int Image);

  TWaveData wd;
  TFFTData fd;
  std::unique_ptr<TDisplayRender> dr;
  int FoscilloRM = 0;
  TCustomForm* FOwnerForm = nullptr;
  HWND FCurrVideoHandle = nullptr;
  TBaseMMWrapper* FMMWrapper = nullptr;
  bool FPosUpdatedByTimer = false;
  bool FBlckScrsvrFullscr = true, FHideMouseCurFullscr = true;
  std::wstring FBeatDropPath;
  HANDLE FJobHandle = nullptr;
  TVisualType FAudioVisualType = vtAudioVisualizer;
  bool FAudioVisBeatDropShowPresetName = false;
  double FSpeedRate = 1;
  bool FIsStopped = false, FIsPlaying = false, FIsPaused = false;
  bool FSeekBarDown = false;
  bool FHasCover = false;
  // The speed the streaming thread reads (the back-end's, mirrored on the main thread).
  std::atomic<double> FStreamSpeed{1.0};
  std::atomic<int> FPitchBuffers{0};
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
