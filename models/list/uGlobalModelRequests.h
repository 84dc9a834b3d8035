#pragma once
// TGlobalModelRequests: the request seam of the list models (uModelRequests.h) served by the
// process's real request manager, GlobalThreadManager(). Each model gets a hidden message window
// of its own, registered with the manager: requests name that window, so that flushing one model
// drops exactly its pending requests and undelivered results and no other model's. Results come
// back on the thread that made the adapter (the main thread) as WM_QZTHREADCALLBACK, are turned
// into a TModelRequestResult and handed to the model's WMCommonThreadCallback; the request is
// released exactly once whatever the model does with it.
#include <windows.h>

#include <map>

#include "models/list/uModelRequests.h"

class TCommonThreadRequest;

class TGlobalModelRequests : public TModelRequests {
 public:
  TGlobalModelRequests() = default;
  ~TGlobalModelRequests() override;
  TGlobalModelRequests(const TGlobalModelRequests&) = delete;
  TGlobalModelRequests& operator=(const TGlobalModelRequests&) = delete;

  void Send(const TModelRequest& Request) override;
  void Flush(TBaseFrmLVModel* Model) override;
  // Forgets a model that goes away (its window is unregistered and destroyed).
  void Forget(TBaseFrmLVModel* Model);
  // The window that receives Model's results (made on first use; nullptr when it cannot be made).
  HWND WindowOf(TBaseFrmLVModel* Model);

 private:
  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  static void Deliver(TBaseFrmLVModel* Model, TCommonThreadRequest* Request);
  std::map<TBaseFrmLVModel*, HWND> FWindows;
};
