/*
 * Keeps one hidden message-only window per model, made on the model's first Send, and uses it as
 * the address to which the request manager delivers results. Send builds the request object that
 * matches the id, puts a clone of the PIDL into it and queues it under that window. WndProc later
 * receives the finished request, reads the model pointer stored in the window's user data, and
 * Deliver copies the result into a TModelRequestResult for the model's callback. Flush and Forget
 * work through the same map from model to window, and the destructor forgets every model still in
 * it.
 */
#include "models/list/uGlobalModelRequests.h"

#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/requests/uOnlineStorageStatus.h"
#include "models/list/uBaseFrmLVModel.h"

namespace {

const wchar_t* const WindowClassName = L"TQZModelRequestsWindow";

bool RegisterWindowClass() {
  static bool Registered = false;
  if (Registered) return true;
  WNDCLASSW C{};
  C.lpfnWndProc = DefWindowProcW;
  C.hInstance = GetModuleHandleW(nullptr);
  C.lpszClassName = WindowClassName;
  // A class that is already registered under this name also counts as success; a failure leaves
  // Registered false, so the next call tries again.
  Registered = RegisterClassW(&C) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return Registered;
}

}  // namespace

// Forget erases the entry it is given, so the loop ends with the map empty, each window
// unregistered and destroyed.
TGlobalModelRequests::~TGlobalModelRequests() {
  while (!FWindows.empty()) Forget(FWindows.begin()->first);
}

HWND TGlobalModelRequests::WindowOf(TBaseFrmLVModel* Model) {
  if (auto It = FWindows.find(Model); It != FWindows.end()) return It->second;
  if (!RegisterWindowClass()) return nullptr;
  // HWND_MESSAGE makes a message-only window, which is never shown and only receives the messages
  // sent or posted to it.
  HWND W = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  if (!W) return nullptr;
  // The model pointer is stored before the procedure is swapped in, so WndProc always finds it;
  // until the swap the class procedure is DefWindowProcW.
  SetWindowLongPtrW(W, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Model));
  SetWindowLongPtrW(W, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TGlobalModelRequests::WndProc));
  // Registered with the manager so that requests naming this window can be delivered to it and
  // flushed by it.
  GlobalThreadManager().RegisterControl(W);
  FWindows[Model] = W;
  return W;
}

void TGlobalModelRequests::Send(const TModelRequest& R) {
  if (!R.Model || !R.PIDL) return;
  HWND W = WindowOf(R.Model);
  if (!W) return;
  TPIDLThreadRequest* Q = nullptr;
  switch (R.Id) {
    case rqShellIcon: Q = new TShellIconThreadRequest; break;
    case rqThumbnail: {
      auto* T = new TThumbnailThreadRequest;
      T->Formats.Width = R.ThumbWidth;
      T->Formats.Height = R.ThumbHeight;
      T->Formats.AllowIcon = R.AllowIcon;
      Q = T;
      break;
    }
    case rqOnlineStatus: Q = new TOnlineStatusThreadRequest; break;
    // An unknown id returns before anything is allocated.
    default: return;
  }
  Q->ID = static_cast<std::uint32_t>(R.Id);
  Q->Priority = static_cast<TCommonThreadPriority>(R.Priority);
  Q->Window = W;
  Q->Item = R.Item;
  // Tag carries the index hint, which Deliver reads back into IndexHint.
  Q->Tag = R.IndexHint;
  // The request holds its own clone, so the caller may free its PIDL as soon as Send returns.
  Q->SetPIDL(ILClone(R.PIDL));
  GlobalThreadManager().AddRequest(Q, true);
}

void TGlobalModelRequests::Flush(TBaseFrmLVModel* Model) {
  if (auto It = FWindows.find(Model); It != FWindows.end())
    GlobalThreadManager().FlushMessageCache(It->second, 0, nullptr);
}

void TGlobalModelRequests::Forget(TBaseFrmLVModel* Model) {
  auto It = FWindows.find(Model);
  if (It == FWindows.end()) return;
  GlobalThreadManager().UnRegisterControl(It->second);
  DestroyWindow(It->second);
  FWindows.erase(It);
}

void TGlobalModelRequests::Deliver(TBaseFrmLVModel* Model, TCommonThreadRequest* Request) {
  // A request that does not derive from TPIDLThreadRequest, or a window without a model, is
  // ignored; WndProc still releases the request.
  auto* P = dynamic_cast<TPIDLThreadRequest*>(Request);
  if (!Model || !P) return;
  TModelRequestResult Result;
  Result.Id = static_cast<int>(Request->ID);
  Result.Item = static_cast<PFSItem>(Request->Item);
  Result.IndexHint = static_cast<int>(Request->Tag);
  Result.PIDL = P->PIDL();
  if (auto* Icon = dynamic_cast<TShellIconThreadRequest*>(Request)) {
    Result.ImageIndex = Icon->ImageIndex();
  } else if (auto* Thumb = dynamic_cast<TThumbnailThreadRequest*>(Request)) {
    Result.HasPicture = Thumb->Formats.HasBitmap();
    // Only a thumbnail that received a bitmap gets a holder; AllowIcon is copied before TakeFrom
    // fills the holder from the request's formats.
    if (Result.HasPicture) {
      Result.Thumbnail = std::make_shared<TThumbRequestFormats>();
      Result.Thumbnail->AllowIcon = Thumb->Formats.AllowIcon;
      Result.Thumbnail->TakeFrom(Thumb->Formats);
    }
  } else if (auto* Online = dynamic_cast<TOnlineStatusThreadRequest*>(Request)) {
    Result.OnlineStatus = static_cast<std::uint8_t>(Online->OnlineStorageStatus());
  }
  Model->WMCommonThreadCallback(Result);
}

LRESULT CALLBACK TGlobalModelRequests::WndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg != WM_QZTHREADCALLBACK) return DefWindowProcW(Wnd, Msg, wParam, lParam);
  TWMThreadRequest M = TWMThreadRequest::From(Msg, wParam, lParam);
  if (!M.Request) return 0;
  // This is the pointer that WindowOf stored when it made the window.
  auto* Model = reinterpret_cast<TBaseFrmLVModel*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // No exception may cross the window procedure; a result that cannot be applied is dropped.
  try {
    Deliver(Model, M.Request);
  } catch (...) {
    // dropped, as said above: the next request of the model brings the item again
  }
  // Reached whether Deliver returned or threw, so each request delivered here is released once.
  M.Request->Release();
  return 0;
}
