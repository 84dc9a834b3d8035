#pragma once
// The Windows Media Player control in a window of ours: a small OLE control site that makes the
// control, activates it in place in this control's window, keeps it sized to it and hands its
// events (open and play state, errors, mouse) on as std::function members. The player's
// properties are reached through its dual interfaces (IWMPPlayer4 and the objects it gives);
// OleCheck turns a failed call into an exception naming the call.
#include <windows.h>
#include <ole2.h>
#include <wmp.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/ComPtr.h"
#include "platform/ui/Controls.h"

// Interfaces of the control that the system headers lack.
struct IWMPControls3 : public IWMPControls2 {
  virtual HRESULT STDMETHODCALLTYPE get_audioLanguageCount(long* Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE getAudioLanguageID(long Index, long* LangID) = 0;
  virtual HRESULT STDMETHODCALLTYPE getAudioLanguageDescription(long Index, BSTR* Description) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_currentAudioLanguage(long* LangID) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_currentAudioLanguage(long LangID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_currentAudioLanguageIndex(long* Index) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_currentAudioLanguageIndex(long Index) = 0;
  virtual HRESULT STDMETHODCALLTYPE getLanguageName(long LangID, BSTR* Name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_currentPositionTimecode(BSTR* Timecode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_currentPositionTimecode(BSTR Timecode) = 0;
};
struct IWMPClosedCaption2 : public IWMPClosedCaption {
  virtual HRESULT STDMETHODCALLTYPE get_SAMILangCount(long* Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE getSAMILangName(long Index, BSTR* Name) = 0;
  virtual HRESULT STDMETHODCALLTYPE getSAMILangID(long Index, long* LangID) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SAMIStyleCount(long* Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE getSAMIStyleName(long Index, BSTR* Name) = 0;
};
extern const GUID IID_QZ_IWMPControls3;
extern const GUID IID_QZ_IWMPClosedCaption2;

// Raises Exception("Windows Media Player: <What>: <system text> (0x...)") for a failed HRESULT.
void OleCheck(HRESULT Hr, const wchar_t* What);
// A BSTR's text, the BSTR freed.
std::wstring TakeBStr(BSTR S);

class TWindowsMediaPlayer : public TCustomControl {
 public:
  explicit TWindowsMediaPlayer(TComponent* AOwner);
  ~TWindowsMediaPlayer() override;
  std::wstring ClassName() const override { return L"TWindowsMediaPlayer"; }

  // Makes the control and activates it in this window (which it needs: set the parent first).
  // Raises when the control cannot be made or activated.
  void CreateControl();
  IWMPPlayer4* Player() const { return FPlayer.P; }

  // The player's events: open state, play state, an error queued, clicks and mouse moves and
  // releases over the picture (button 1 left, 2 right; X, Y in the control's client space).
  std::function<void(long NewState)> OnOpenStateChange;
  std::function<void(long NewState)> OnPlayStateChange;
  std::function<void()> OnStatusChange;
  std::function<void()> OnError;
  std::function<void(short Button, short ShiftState, long X, long Y)> OnPlayerClick;
  std::function<void(short Button, short ShiftState, long X, long Y)> OnPlayerMouseMove;
  std::function<void(short Button, short ShiftState, long X, long Y)> OnPlayerMouseUp;

 protected:
  void Resize() override;

 private:
  class TSite;
  class TEvents;
  void Release();
  TComPtr<IWMPPlayer4> FPlayer;
  std::unique_ptr<TSite> FSite;
  std::unique_ptr<TEvents> FEvents;
  DWORD FCookie = 0;
};
