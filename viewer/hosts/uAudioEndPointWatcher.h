#pragma once
// Tells when the system's default playback device for multimedia changes. The system calls the
// watcher on a thread of its audio service: OnDefaultDeviceChangedEvent runs there, so it must
// only hand the news over (post a message) and never touch windows or free the watcher.
#include <windows.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <functional>

class TAudioDevicesWatcher : public IMMNotificationClient {
 public:
  // Registers for the system's notifications (a watcher whose registration failed stays silent).
  // The event is given here, before the first notification can arrive.
  explicit TAudioDevicesWatcher(std::function<void()> OnDefaultDeviceChanged);
  // Unregisters; call before the last Release. No callback runs after it returns.
  void Unregister();

  const std::function<void()> OnDefaultDeviceChangedEvent;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Riid, void** Out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow Flow, ERole Role, LPCWSTR DeviceId) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

 private:
  virtual ~TAudioDevicesWatcher() = default;
  std::atomic<ULONG> FRefs{1};
  IMMDeviceEnumerator* FEnumerator = nullptr;
  bool FComInitialised = false;
};
