#pragma once
// The media back-ends of the player. TBaseMMWrapper is what the player sees of each: open a
// medium into a control, play, pause, stop, seek, volume, speed, audio and subtitle streams, and
// full screen (done here, the same for every back-end). CreateMMWrapper picks, re-uses and frees
// the back-end objects, one per kind, so that only the one in use stays alive.
// TDirectShowMMWrapper plays through a DirectShow filter graph (the only back-end with a graph,
// into which the player puts its audio tap); TWMP9MMWrapper through the Windows Media Player
// control; TVLCMMWrapper through libVLC, loaded at run time.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/DSPack.h"
#include "platform/rtl/ComPtr.h"
#include "platform/ui/Controls.h"

class TFullScreenForm;
class TPopupMenu;
class TWindowsMediaPlayer;
class TPasLibVlcPlayer;
struct IBaseFilter;
struct IBasicVideo2;
struct IMFVideoDisplayControl;
struct IAMStreamSelect;

enum TMMSelection { mmselDS, mmselWMP9, mmselVLC };
// Display names of the kinds, in their order.
extern const wchar_t* const MMSelectionNames[3];
enum TMMState { mmsUninitialized, mmsStopped, mmsPaused, mmsPlaying };
enum TDetectedMediaType { dmtUnknown, dmtAudio, dmtVideo };

struct TTrackDescription {
  int ID = 0;
  std::wstring Name;
};

using TOnMediaFilterGraphChanged = std::function<void(TObject* Sender, TFilterGraph* FilterGraph)>;

class TBaseMMWrapper : public TObject {
 public:
  explicit TBaseMMWrapper(TMMSelection Kind);
  ~TBaseMMWrapper() override;
  std::wstring ClassName() const override { return L"TBaseMMWrapper"; }
  TMMSelection Kind() const { return FKind; }

  // Full screen: the destination control and the controls panel move into a form that covers
  // the main form's monitor; setting it True stays in that form's modal loop until full screen
  // ends (a key, or FullScreen := False).
  virtual void SetFullScreen(bool Value);
  virtual bool FullScreen() const { return FFullScreen; }
  // Checks the destination control (raises when it or its parent is missing), then opens; false
  // when the medium cannot be played (LastError says why).
  virtual bool OpenMedia(const std::wstring& Path, TWinControl* DestControl);
  virtual TMMState PlayState() = 0;
  virtual int64_t MediaPositionMSec() = 0;
  virtual void SetMediaPositionMSec(int64_t Value) = 0;
  virtual void SetMediaVolume10(int64_t Value) = 0;
  virtual void SetPopupMenu(TPopupMenu* Value) { FPopupMenu = Value; }
  virtual std::wstring CurrentMediaPath() { return FCurrentMediaPath; }
  // The graph the medium plays in: only the DirectShow back-end has one.
  virtual TFilterGraph* FilterGraph() { return FFilterGraph; }
  virtual std::wstring LastError() { return FLastError; }
  virtual HWND VideoHandle() = 0;
  virtual int AudioCurrent() = 0;
  virtual void SetAudioCurrent(int Value) = 0;
  virtual int SubtitleCurrent() = 0;
  virtual void SetSubtitleCurrent(int Value) = 0;
  // Video windows do not pass mouse moves on: the back-ends connect them here.
  virtual void FullScreenMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  virtual double SpeedRate() = 0;
  virtual void SetSpeedRate(double Value) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  // Fits the picture to the destination control; back-ends whose control does that itself keep this.
  virtual void AdjustAspectRatio() {}
  virtual void VisualisationShowHide(bool bShow) = 0;
  virtual std::wstring AudioDescription(int ItemIndex) = 0;
  virtual int AudioID(int ItemIndex) = 0;
  virtual std::wstring SubtitleDescription(int ItemIndex) = 0;
  virtual int SubtitleID(int ItemIndex) = 0;

  int64_t MediaDurationMSec() const { return FMediaDurationMSec; }
  bool HasVideo() const { return FHasVideo; }
  int64_t MediaVolume10() const { return FMediaVolume10; }
  bool CanSeek() const { return FCanSeek; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  TWinControl* PanelControl() const { return FPanelControl; }
  void SetPanelControl(TWinControl* Value);
  TWinControl* DestControl() const { return FDestControl; }
  const RECT& OriginalVideoRect() const { return FOriginalVideoRect; }
  int AudioCount() const { return FAudioCount; }
  int SubtitleCount() const { return FSubtitleCount; }
  TFullScreenForm* FullScreenForm() const { return FFullScreenForm; }
  // Why the last OpenMedia gave false when LastError does not say (a back-end that cannot start
  // at all leaves LastError as it was); what the factory reports for it.
  const std::wstring& OpenFailure() const { return FOpenFailure; }

  bool BlockScreenSaverInFullScreen = true;
  bool HideMouseCursorInFullScreen = false;
  TNotifyEvent OnMediaOpen, OnMediaError, OnMediaEnded, OnMediaMultiAudio, OnMediaSubsFound;
  TOnMediaFilterGraphChanged OnMediaFilterGraphChanged;
  TNotifyEvent OnMediaChangedFullscreenStatus;
  TNotifyEvent OnClick;

 protected:
  // A control this object points at is going away (the destination, the panel, a video window).
  virtual void ControlFreed(TComponent* Control);
  void Watch(TComponent* Control);
  // Ends full screen at once, for an object going away inside full screen's modal loop: the
  // controls go back now, the form closes and is freed when the loop returns.
  void AbandonFullScreen();

  int64_t FMediaDurationMSec = 0;
  bool FHasVideo = false;
  int64_t FMediaVolume10 = 0;
  std::wstring FLastError;
  std::wstring FCurrentMediaPath;
  TPopupMenu* FPopupMenu = nullptr;
  TWinControl* FDestControl = nullptr;
  TWinControl* FPanelControl = nullptr;
  bool FCanSeek = false;
  RECT FOriginalVideoRect{0, 0, 0, 0};
  int FAudioCount = 0, FSubtitleCount = 0;
  std::vector<TTrackDescription> FAudioDescription, FSubtitleDescription;
  TFilterGraph* FFilterGraph = nullptr;
  TFullScreenForm* FFullScreenForm = nullptr;
  bool FFullScreen = false;
  std::wstring FOpenFailure;
  // Cleared when the object goes: code after a modal loop or an event checks it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

 private:
  class TWatcher;
  // Where the destination control and the panel were before full screen.
  struct TPlace {
    TWinControl* Control = nullptr;
    TAlign Align = alNone;
    RECT Bounds{0, 0, 0, 0};
    HWND Parent = nullptr;
  };
  void LeavePlaces();
  TPlace FDestPlace, FPanelPlace;
  TMMSelection FKind;
  std::unique_ptr<TWatcher> FWatcher;
};

// One stream as IAMStreamSelect describes it, in the graph's filter order.
struct TStreamInfoEntry {
  GUID MajorType{};
  DWORD Flags = 0;  // non-zero: enabled
  LCID Locale = 0;
  std::wstring Name;
};
// The streams of one kind (0 audio, 2 subtitles) among all streams of the graph, numbered over
// all of them from 0; returns the number of the last enabled one of that kind (-1: none) and
// sets Enable to the entry to switch on (SelectIndex's, -1 when it is not of that kind).
int BuildStreamList(const std::vector<TStreamInfoEntry>& Streams, int Kind, int SelectIndex,
                    std::vector<TTrackDescription>& List, int& Enable);
// "US en" for locale 1033: the country's ISO 3166 code, a space, the language's ISO 639 code.
std::wstring StreamLocaleName(LCID Locale);
// The largest rectangle of the proportions of Video that fits Client, centred in it (Client
// itself for an empty video size).
RECT FitAspect(const RECT& Video, const RECT& Client);

class TDirectShowMMWrapper : public TBaseMMWrapper {
 public:
  TDirectShowMMWrapper();
  ~TDirectShowMMWrapper() override;
  std::wstring ClassName() const override { return L"TDirectShowMMWrapper"; }

  bool OpenMedia(const std::wstring& Path, TWinControl* DestControl) override;
  TMMState PlayState() override;
  int64_t MediaPositionMSec() override;
  void SetMediaPositionMSec(int64_t Value) override;
  void SetMediaVolume10(int64_t Value) override;
  void SetPopupMenu(TPopupMenu* Value) override;
  HWND VideoHandle() override;
  int AudioCurrent() override { return SelectStream(0, -1); }
  void SetAudioCurrent(int Value) override { SelectStream(0, Value); }
  int SubtitleCurrent() override { return SelectStream(2, -1); }
  void SetSubtitleCurrent(int Value) override { SelectStream(2, Value); }
  double SpeedRate() override;
  void SetSpeedRate(double Value) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Close() override;
  void AdjustAspectRatio() override;
  void VisualisationShowHide(bool) override {}
  std::wstring AudioDescription(int ItemIndex) override;
  int AudioID(int ItemIndex) override;
  std::wstring SubtitleDescription(int ItemIndex) override;
  int SubtitleID(int ItemIndex) override;

  TVideoWindow* VMRVideoWindow() const { return FVMRVideoWindow; }
  bool UsesEnhancedVideoRenderer() const { return static_cast<bool>(FEVRDisplayControl); }

 protected:
  void ControlFreed(TComponent* Control) override;

 private:
  bool TryEnhancedVideoRenderer();
  void ReleaseEVR();
  int SelectStream(int Kind, int SelectIndex);
  void GraphComplete();
  void GraphError(HRESULT Code);

  TVideoWindow* FVMRVideoWindow = nullptr;
  // Released after the graph has stopped (Close), the display control before its renderer.
  TComPtr<IBasicVideo2> FBasicVideo;
  TComPtr<IBaseFilter> FEVR;
  TComPtr<IMFVideoDisplayControl> FEVRDisplayControl;
};

// The message of an exception as the back-ends report it.
std::wstring MMExceptionText(const std::exception& E);

// The Windows Media Player control's playState as a player state.
TMMState WMPPlayStateToMMState(long State);
// The control's user-interface mode for its version text: "full" for version 12, else "none".
std::wstring WMPUiModeForVersion(const std::wstring& VersionInfo);

// The user's Media Player preferences that pick the control's visualisation for audio, set while
// the control is made and put back as they were when this goes, however that happens. Only
// values that exist with their own type are touched: one that is missing or of another type is
// neither set nor restored, and the key is never created.
class TWMPPreferencesSwap {
 public:
  TWMPPreferencesSwap();
  ~TWMPPreferencesSwap();
  TWMPPreferencesSwap(const TWMPPreferencesSwap&) = delete;
  TWMPPreferencesSwap& operator=(const TWMPPreferencesSwap&) = delete;
  bool KeyOpen() const { return FKey != nullptr; }

 private:
  struct TSaved {
    const wchar_t* Name;
    DWORD Type;
    std::vector<BYTE> Data;
  };
  HKEY FKey = nullptr;
  std::vector<TSaved> FSaved;
};

class TWMP9MMWrapper : public TBaseMMWrapper {
 public:
  TWMP9MMWrapper();
  ~TWMP9MMWrapper() override;
  std::wstring ClassName() const override { return L"TWMP9MMWrapper"; }

  bool OpenMedia(const std::wstring& Path, TWinControl* DestControl) override;
  TMMState PlayState() override;
  int64_t MediaPositionMSec() override;
  void SetMediaPositionMSec(int64_t Value) override;
  void SetMediaVolume10(int64_t Value) override;
  HWND VideoHandle() override { return nullptr; }
  int AudioCurrent() override;
  void SetAudioCurrent(int Value) override;
  int SubtitleCurrent() override;
  void SetSubtitleCurrent(int Value) override;
  double SpeedRate() override;
  void SetSpeedRate(double Value) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Close() override;
  void VisualisationShowHide(bool bShow) override;
  std::wstring AudioDescription(int ItemIndex) override;
  int AudioID(int ItemIndex) override;
  std::wstring SubtitleDescription(int ItemIndex) override;
  int SubtitleID(int ItemIndex) override;

  TWindowsMediaPlayer* WMP9() const { return FWMP9; }

 protected:
  void ControlFreed(TComponent* Control) override;

 private:
  void WMPOpenStateChange(long State);
  void WMPPlayStateChange(long State);
  void WMPError();
  TWindowsMediaPlayer* FWMP9 = nullptr;
};

class TVLCMMWrapper : public TBaseMMWrapper {
 public:
  TVLCMMWrapper();
  ~TVLCMMWrapper() override;
  std::wstring ClassName() const override { return L"TVLCMMWrapper"; }

  bool OpenMedia(const std::wstring& Path, TWinControl* DestControl) override;
  TMMState PlayState() override;
  int64_t MediaPositionMSec() override;
  void SetMediaPositionMSec(int64_t Value) override;
  void SetMediaVolume10(int64_t Value) override;
  HWND VideoHandle() override;
  int AudioCurrent() override;
  void SetAudioCurrent(int Value) override;
  int SubtitleCurrent() override;
  void SetSubtitleCurrent(int Value) override;
  double SpeedRate() override;
  void SetSpeedRate(double Value) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Close() override;
  void VisualisationShowHide(bool bShow) override;
  std::wstring AudioDescription(int ItemIndex) override;
  int AudioID(int ItemIndex) override;
  std::wstring SubtitleDescription(int ItemIndex) override;
  int SubtitleID(int ItemIndex) override;

  TPasLibVlcPlayer* VLCPlayer() const { return FVLCPlayer; }
  TDetectedMediaType DetectedMediaType() const { return FDetectedMediaType; }
  // How long Stop and Close wait at most for libVLC to leave the playing state.
  static constexpr int kStopWaitMs = 2000;

 protected:
  void ControlFreed(TComponent* Control) override;

 private:
  void DetectMediaType();
  void UpdateFacts();
  void TimeChanged();
  void WaitWhilePlaying();
  TPasLibVlcPlayer* FVLCPlayer = nullptr;
  bool FAlreadyOpen = false;
  TDetectedMediaType FDetectedMediaType = dmtUnknown;
};

// The factory. Values of Kind other than the three give nil.
TBaseMMWrapper* CreateMMWrapper(const std::wstring& Path, TWinControl* DestControl, TMMSelection Kind,
                                TNotifyEvent OnMediaOpen, TNotifyEvent OnMediaError, TNotifyEvent OnMediaEnded,
                                TNotifyEvent OnMediaMultiAudio, TNotifyEvent OnMediaSubsFound,
                                TOnMediaFilterGraphChanged OnMediaFilterGraphChanged);
// Why the factory's last call gave nil: the back-end's LastError (or its reason for not
// starting, or the exception it raised), kept since the object went with it.
const std::wstring& MMWrapperOpenError();
// The back-ends of Order (kinds 0 to 2) tried from position Used on, each through the factory,
// until one opens the medium; Used is left at that one's position. nil when none can: Error then
// says so once, with each back-end's reason on a line of its own: those that read the file and
// refused it first, in their order, then those that are not there (not built, not installed).
TBaseMMWrapper* CreateMMWrapperInOrder(const std::wstring& Path, TWinControl* DestControl,
                                       const std::vector<std::uint8_t>& Order, int& Used, std::wstring& Error,
                                       TNotifyEvent OnMediaOpen, TNotifyEvent OnMediaError, TNotifyEvent OnMediaEnded,
                                       TNotifyEvent OnMediaMultiAudio, TNotifyEvent OnMediaSubsFound,
                                       TOnMediaFilterGraphChanged OnMediaFilterGraphChanged);
// The back-end object of a kind that exists (nil when none).
TBaseMMWrapper* MMWrapperOfKind(TMMSelection Kind);
// How each kind's object is made; a kind with no maker makes nothing and the factory gives nil.
// All three are set from the start; tests put their own.
extern std::function<TBaseMMWrapper*()> MMWrapperMakers[3];
