/*
 * Watches the audio endpoints for a change of the default multimedia playback device and forwards
 * only that change to a callback. The constructor creates the device enumerator and registers this
 * object. When registration fails, the enumerator is dropped, so Unregister skips it. Unregister
 * removes the registration and balances CoInitializeEx.
 */
#include "viewer/hosts/uAudioEndPointWatcher.h"

#include <objbase.h>

namespace {
const CLSID kMMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const IID kIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
}  // namespace

TAudioDevicesWatcher::TAudioDevicesWatcher(std::function<void()> OnDefaultDeviceChanged)
    : OnDefaultDeviceChangedEvent(std::move(OnDefaultDeviceChanged)) {
  // CoUninitialize runs later only if this call succeeded, which includes S_FALSE for a thread
  // already initialised.
  FComInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (SUCCEEDED(CoCreateInstance(kMMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER, kIMMDeviceEnumerator,
                                 reinterpret_cast<void**>(&FEnumerator))) &&
      FAILED(FEnumerator->RegisterEndpointNotificationCallback(this)))
    FEnumerator.reset();
}

void TAudioDevicesWatcher::Unregister() {
  if (FEnumerator) {
    FEnumerator->UnregisterEndpointNotificationCallback(this);
    FEnumerator.reset();
  }
  if (FComInitialised) CoUninitialize();
  FComInitialised = false;
}

HRESULT TAudioDevicesWatcher::OnDefaultDeviceChanged(EDataFlow Flow, ERole Role, LPCWSTR) {
  if (Flow == eRender && Role == eMultimedia && OnDefaultDeviceChangedEvent) OnDefaultDeviceChangedEvent();
  return S_OK;
}
