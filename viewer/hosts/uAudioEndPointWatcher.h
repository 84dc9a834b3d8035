#pragma once
// Tells when the system's default playback device for multimedia changes. The system calls the
// watcher on a thread of its audio service: OnDefaultDeviceChangedEvent runs there, so it must
// only hand the news over (post a message) and never touch windows or free the watcher.
#include <windows.h>
#include <mmdeviceapi.h>

#include <functional>

#include "platform/rtl/ComObject.h"
#include "platform/rtl/ComPtr.h"

// Made with one reference, its maker's.
class TAudioDevicesWatcher final : public TComObject<IMMNotificationClient> {
 public:
  // Registers for the system's notifications (a watcher whose registration failed stays silent).
  // The event is given here, before the first notification can arrive.
  explicit TAudioDevicesWatcher(std::function<void()> OnDefaultDeviceChanged);
  // Unregisters; call before the last Release. No callback runs after it returns.
  void Unregister();

  const std::function<void()> OnDefaultDeviceChangedEvent;

  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow Flow, ERole Role, LPCWSTR DeviceId) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

 private:
  ~TAudioDevicesWatcher() override = default;
  TComPtr<IMMDeviceEnumerator> FEnumerator;
  bool FComInitialised = false;
};
