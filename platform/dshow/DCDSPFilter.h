#pragma once
// TDSPackDCDSPFilter: the audio tap of the player. It sits in the filter graph as a pass-through
// filter on the decoded sound (the system's sample grabber, offered PCM only, so the graph
// routes the audio through it when it builds the playback chain) and hands the sound that went
// by to the main thread every VisualInterval ms (OnVisualData), for the waveform and spectrum
// display. It is also the player's in-place DSP stage: the grabber hands each sample to us on
// the streaming thread before it passes that same sample downstream, so OnPCMData may change
// the sound the renderer plays (the pitch scaler does); the display keeps the sound as it came
// in. A seek shows as OnFlush, so that the stage drops what it had buffered.
#include <windows.h>

#include <dshow.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dshow/DCDSPAnalysers.h"
#include "platform/dshow/DSPack.h"
#include "platform/rtl/ComPtr.h"
#include "platform/ui/ExtCtrls.h"

struct ISampleGrabberCB;

class TDSPackDCDSPFilter : public TComponent {
 public:
  explicit TDSPackDCDSPFilter(TComponent* AOwner);
  ~TDSPackDCDSPFilter() override;
  std::wstring ClassName() const override { return L"TDSPackDCDSPFilter"; }

  // The graph the tap is put into (it is added at once, before the graph is built); nil takes
  // it out.
  TFilterGraph* FilterGraph() const { return FFilterGraph; }
  void SetFilterGraph(TFilterGraph* Value);
  // OnPCMData runs only while Enabled; visual data is handed over only while both are on.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool EnableVisualisation() const { return FVisual; }
  void SetEnableVisualisation(bool Value);
  unsigned VisualInterval() const;
  void SetVisualInterval(unsigned Ms);
  // The tap's input is connected: the graph routes its sound through it.
  bool Connected() const;
  // The format of the sound going by (known once connected).
  bool Format(TDCPCMFormat& Out) const;

  // On the main thread: the newest block of sound (at most about 100 ms of it), as it came in,
  // before OnPCMData changed it.
  std::function<void(const void* Buffer, size_t Size, const TDCPCMFormat& Format)> OnVisualData;
  // On the DirectShow streaming thread, inside the filter's lock: the sound about to go downstream,
  // which the handler may change in place (NewSize starts as Size; only NewSize <= Size is honoured).
  std::function<void(void* Buffer, size_t Size, size_t& NewSize, const TDCPCMFormat& Format)> OnPCMData;
  // On the streaming thread: the stream was flushed or became discontinuous (a seek).
  std::function<void()> OnFlush;

  struct TShared;  // between the streaming thread and this object

 private:
  void Tick();
  void Release();
  TFilterGraph* FFilterGraph = nullptr;
  TComPtr<IBaseFilter> FFilter;  // the grabber
  std::shared_ptr<TShared> FShared;
  TComPtr<ISampleGrabberCB> FCallback;  // the grabber's callback object
  TTimer* FTimer = nullptr;
  bool FEnabled = false;
  bool FVisual = false;
  std::vector<uint8_t> FBlock;
};
