#pragma once
// The DirectShow pieces the player is built on: TFilterGraph (one filter graph manager with its
// control, seeking, audio and event interfaces; the graph's events arrive on the main thread as
// events of this object) and TVideoWindow (a black control whose window the graph's video
// renderer is put into). Everything runs on the thread that made the object, which pumps
// messages; no call waits on the graph without a bound.
#include <windows.h>

#include <dshow.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/ComPtr.h"
#include "platform/ui/Controls.h"

// The format block and the object of a media type that DirectShow filled in for the caller
// (GetConnectedMediaType), freed; the record is left empty.
void FreeMediaType(AM_MEDIA_TYPE& Mt);

// A media type that DirectShow allocated whole (IMediaSample::GetMediaType, IAMStreamSelect::Info):
// the record, its format block and its object are freed when the owner goes. operator& is the out
// parameter of the call (the owner is emptied first).
class TOwnedMediaType {
 public:
  TOwnedMediaType() = default;
  TOwnedMediaType(const TOwnedMediaType&) = delete;
  TOwnedMediaType& operator=(const TOwnedMediaType&) = delete;
  ~TOwnedMediaType() { reset(); }
  AM_MEDIA_TYPE* get() const noexcept { return FP; }
  AM_MEDIA_TYPE* operator->() const noexcept { return FP; }
  explicit operator bool() const noexcept { return FP != nullptr; }
  void reset() noexcept;
  AM_MEDIA_TYPE** operator&() noexcept {
    reset();
    return &FP;
  }

 private:
  AM_MEDIA_TYPE* FP = nullptr;
};

enum TGraphState { gsUninitialized, gsStopped, gsPaused, gsPlaying };

class TFilterGraph : public TComponent {
 public:
  explicit TFilterGraph(TComponent* AOwner);
  ~TFilterGraph() override;
  std::wstring ClassName() const override { return L"TFilterGraph"; }

  // Shown in the running object table while active, so graph-editing tools can open it.
  bool GraphEdit = false;
  // Volume given on a linear scale of 0 to 10000 (else in hundredths of a decibel, -10000 to 0).
  bool LinearVolume = true;

  // Active: the filter graph manager exists. Activating makes it (false when the system has
  // none); deactivating stops and releases it with every filter.
  bool Active() const { return FGraph.P != nullptr; }
  bool SetActive(bool Value);
  // Removes every filter from the graph.
  void ClearGraph();
  // Builds the graph that plays the file. The result of the graph manager.
  HRESULT RenderFile(const std::wstring& FileName);

  bool Play();
  bool Pause();
  bool Stop();
  TGraphState State() const;

  // Milliseconds; 0 without graph or when the graph cannot say.
  int64_t PositionMSec() const;
  bool SetPositionMSec(int64_t Value);
  int64_t DurationMSec() const;
  // See LinearVolume.
  int Volume() const;
  bool SetVolume(int Value);
  // Playback rate, 1 for normal; 1 without graph.
  double Rate() const;
  bool SetRate(double Value);

  HRESULT QueryInterface(REFIID Iid, void** Out) const;
  HRESULT AddFilter(IBaseFilter* Filter, const std::wstring& Name);
  HRESULT RemoveFilter(IBaseFilter* Filter);
  // Calls Fn for every filter of the graph (each held for the call).
  void EnumFilters(const std::function<void(IBaseFilter*)>& Fn) const;
  IGraphBuilder* Graph() const { return FGraph.P; }

  // The medium played to its end.
  TNotifyEvent OnGraphComplete;
  // The graph stopped on an error of its own (a damaged stream, a lost device): its code.
  std::function<void(HRESULT Code)> OnGraphError;

  // Linear volume (0..10000) and hundredths of a decibel (-10000..0), both ways: the linear
  // scale is the amplitude's, 0 being silence.
  static int LinearToDecibels(int Linear);
  static int DecibelsToLinear(int Decibels);

 private:
  static LRESULT CALLBACK EventWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  void HandleEvents();
  void AddToRot();
  void RemoveFromRot();

  TComPtr<IGraphBuilder> FGraph;
  TComPtr<IMediaControl> FControl;
  TComPtr<IMediaEventEx> FEvents;
  TComPtr<IMediaSeeking> FSeeking;
  TComPtr<IBasicAudio> FAudio;
  HWND FEventWnd = nullptr;
  DWORD FRotCookie = 0;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  bool FComInit = false;
};

// A control that shows the graph's video: the renderer's window is made a child of it, sized to
// it, and its mouse and key messages come to this control (so a click or a move on the picture
// reaches OnClick and OnMouseMove).
class TVideoWindow : public TCustomControl {
 public:
  explicit TVideoWindow(TComponent* AOwner);
  ~TVideoWindow() override;
  std::wstring ClassName() const override { return L"TVideoWindow"; }

  TFilterGraph* FilterGraph() const { return FFilterGraph; }
  void SetFilterGraph(TFilterGraph* Value);
  // Puts the graph's video renderer into this control; false when the graph shows no video.
  bool BindRenderer();
  void UnbindRenderer();
  bool Bound() const { return FVideo.P != nullptr; }

 protected:
  void Resize() override;

 private:
  TFilterGraph* FFilterGraph = nullptr;
  TComPtr<IVideoWindow> FVideo;
};
