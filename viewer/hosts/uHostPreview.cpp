/*
 * Finds a file's preview handler or thumbnail provider through the shell associations and hosts
 * it. THostPreviewHandler::SetFilePath creates a hidden container window and a TPreviewSession
 * shared with a new thread. That thread creates, initialises and shows the handler, then runs a
 * message loop, while the control waits on the session's Loaded event answering only sent
 * messages. Resizes reach the thread as posted rects, and UnloadPreviewHandler posts WM_QUIT and
 * waits for the thread. A vectored exception filter turns a crash on that thread into a failed
 * session and ends only that thread.
 */
#include "viewer/hosts/uHostPreview.h"

#include <objbase.h>
#include <propsys.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <atomic>

#include "platform/rtl/ComPtr.h"
#include "platform/rtl/SysUtils.h"

// Both the load wait and the unload wait use this value. With 5000, a hanging handler holds the
// viewer up to about 5 seconds per wait.
DWORD PreviewHandlerWaitMs = 5000;

namespace {

const wchar_t* const kPreviewHandlerIID = L"{8895B1C6-B41F-4C1C-A562-0D564250836F}";
const wchar_t* const kThumbnailProviderIID = L"{E357FCCD-A995-4576-B01F-234630154E96}";
// The message is posted to the thread, not to a window, so the loop recognises it by a null hwnd.
// The poster allocates the RECT and the receiver frees it.
const UINT WM_QZ_PREVIEWRECT = WM_APP + 1;  // thread message: lParam a RECT* the thread frees

// Returns the class identifier string registered for the extension and interface. It returns an
// empty string for a name without an extension or a failed query.
std::wstring ShellExtensionFor(const std::wstring& FileName, const wchar_t* InterfaceID) {
  const std::wstring Ext = ExtractFileExt(FileName);
  if (Ext.empty()) return std::wstring();
  wchar_t Buf[260];
  DWORD Len = 260;
  if (FAILED(
          AssocQueryStringW(ASSOCF_INIT_DEFAULTTOSTAR, ASSOCSTR_SHELLEXTENSION, Ext.c_str(), InterfaceID, Buf, &Len)))
    return std::wstring();
  return Buf;
}

}  // namespace

std::wstring GetPreviewHandlerCLSID(const std::wstring& FileName) {
  return ShellExtensionFor(FileName, kPreviewHandlerIID);
}

std::wstring GetThumbnailProviderCLSID(const std::wstring& FileName) {
  return ShellExtensionFor(FileName, kThumbnailProviderIID);
}

bool GetPreviewType(const std::wstring& FileName, TPreviewType& PreviewType) {
  if (!GetPreviewHandlerCLSID(FileName).empty())
    PreviewType = ptPreviewHandler;
  else if (!GetThumbnailProviderCLSID(FileName).empty())
    PreviewType = ptThumbnail;
  else
    PreviewType = ptNone;
  return PreviewType != ptNone;
}

// ---------------------------------------------------------------------------------------------
// The handler's thread

enum TPreviewState { psPending, psLoaded, psFailed };

// Describes one load of one handler, shared by the control and the thread through shared_ptr so
// either side may finish first. Loaded is a manual-reset event; State and Error are meaningful
// only after it is set.
struct TPreviewSession {
  CLSID Clsid{};
  std::wstring Path;
  HWND Container = nullptr;
  RECT Rect{};
  HANDLE Loaded = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // the load has an outcome
  HANDLE Thread = nullptr;
  DWORD ThreadId = 0;
  std::atomic<int> State{psPending};
  std::wstring Error;  // written before Loaded is set
  // Only on the handler's thread:
  TComPtr<IPreviewHandler> Handler;
  TComPtr<IStream> Stream;

  ~TPreviewSession() {
    CloseHandle(Loaded);
    if (Thread) CloseHandle(Thread);
  }
  // Called at the end of LoadHandler on each path, and by LeaveCrashedHandler after a crash.
  void Finish(TPreviewState S, const std::wstring& Why) {
    Error = Why;
    State = S;
    SetEvent(Loaded);
  }
  // Asks the handler to let go of the file before dropping it and the stream. A second call does
  // nothing because both are null afterwards.
  void Unload() {
    if (Handler) Handler->Unload();
    Handler.reset();
    Stream.reset();
  }
};

namespace {

// The session of the handler's thread that is running, to leave it when the handler crashes.
thread_local std::shared_ptr<TPreviewSession>* tSession = nullptr;

void LeaveCrashedHandler() {
  // Nothing of the handler is called again: its objects stay as they are (leaked), its windows go
  // with the thread.
  TPreviewSession& S = **tSession;
  (void)S.Handler.release();
  (void)S.Stream.release();
  S.Finish(psFailed, L"The preview handler crashed.");
  // The thread's own shared reference is dropped here, as PreviewThread would do, because
  // ExitThread never returns to it.
  delete tSession;
  tSession = nullptr;
  ExitThread(1);
}

// Runs for every exception in the process but acts only on a thread with tSession set, which only
// PreviewThread sets, and only for the faults listed. Everything else continues the search.
LONG CALLBACK PreviewCrashFilter(EXCEPTION_POINTERS* E) {
  if (!tSession) return EXCEPTION_CONTINUE_SEARCH;
  switch (E->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT: break;
    default: return EXCEPTION_CONTINUE_SEARCH;
  }
    // Resume on the same stack, a little below the fault, in a function that ends the thread.
#ifdef _WIN64
  E->ContextRecord->Rsp = ((E->ContextRecord->Rsp - 512) & ~DWORD64(15)) - 8;
  E->ContextRecord->Rip = reinterpret_cast<DWORD64>(&LeaveCrashedHandler);
#else
  // The stack pointer moves 512 bytes below the fault, is aligned down to 16, then leaves a
  // return-address slot as at a function's entry. For example, Esp 0x1000 becomes 0xE00, then
  // 0xDFC.
  E->ContextRecord->Esp = ((E->ContextRecord->Esp - 512) & ~DWORD(15)) - 4;
  E->ContextRecord->Eip = reinterpret_cast<DWORD>(&LeaveCrashedHandler);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Creates the handler in or out of process, initialises it with the file, gives it the container
// and shows the preview. Every failure unloads what exists and finishes the session as psFailed
// with its reason.
void LoadHandler(TPreviewSession& S) {
  TComPtr<IUnknown> Obj;
  if (FAILED(CoCreateInstance(S.Clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&Obj))) ||
      FAILED(Obj->QueryInterface(IID_IPreviewHandler, reinterpret_cast<void**>(&S.Handler)))) {
    S.Handler.reset();
    return S.Finish(psFailed, L"The preview handler could not be created.");
  }
  // The first way of initialisation the handler offers wins.
  HRESULT Hr = E_NOINTERFACE;
  TComPtr<IInitializeWithFile> WithFile;
  TComPtr<IInitializeWithStream> WithStream;
  TComPtr<IInitializeWithItem> WithItem;
  if (SUCCEEDED(Obj->QueryInterface(IID_IInitializeWithFile, reinterpret_cast<void**>(&WithFile)))) {
    Hr = WithFile->Initialize(S.Path.c_str(), STGM_READ);
  } else if (SUCCEEDED(Obj->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&WithStream)))) {
    // The stream is kept in the session so it lives as long as the handler that was given it.
    // STGM_SHARE_DENY_NONE keeps others free to open the file.
    Hr = SHCreateStreamOnFileEx(S.Path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                                &S.Stream);
    if (SUCCEEDED(Hr)) Hr = WithStream->Initialize(S.Stream.get(), STGM_READ);
  } else if (SUCCEEDED(Obj->QueryInterface(IID_IInitializeWithItem, reinterpret_cast<void**>(&WithItem)))) {
    TComPtr<IShellItem> Item;
    Hr = SHCreateItemFromParsingName(S.Path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&Item));
    if (SUCCEEDED(Hr)) Hr = WithItem->Initialize(Item.P, STGM_READ);
  }
  // Hr is still E_NOINTERFACE when the object offers none of the three initialisation interfaces,
  // so that case fails here too.
  if (FAILED(Hr)) {
    S.Unload();
    return S.Finish(psFailed, L"The preview handler could not read the file.");
  }
  if (FAILED(S.Handler->SetWindow(S.Container, &S.Rect))) {
    S.Unload();
    return S.Finish(psFailed, L"The preview handler refused the window.");
  }
  // A failed DoPreview shows nothing: it is a failure, not a loaded preview.
  if (FAILED(S.Handler->DoPreview())) {
    S.Unload();
    return S.Finish(psFailed, L"The preview handler could not show the file.");
  }
  // The rect is passed again after DoPreview. The background is set to the same white that the
  // container class paints.
  S.Handler->SetRect(&S.Rect);
  TComPtr<IPreviewHandlerVisuals> Visuals;
  if (SUCCEEDED(S.Handler->QueryInterface(IID_IPreviewHandlerVisuals, reinterpret_cast<void**>(&Visuals))))
    Visuals->SetBackgroundColor(RGB(255, 255, 255));
  S.Finish(psLoaded, std::wstring());
}

// Runs one session. The parameter is a heap-allocated shared_ptr that the thread owns and deletes,
// and tSession lets the crash path delete it too. The message loop runs only for a loaded handler
// and ends on WM_QUIT; then the handler is unloaded on the thread that created it.
DWORD WINAPI PreviewThread(void* Param) {
  tSession = static_cast<std::shared_ptr<TPreviewSession>*>(Param);
  TPreviewSession& S = **tSession;
  MSG M;
  PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE);  // the queue, before anyone posts to it
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  LoadHandler(S);
  if (S.State == psLoaded) {
    while (GetMessageW(&M, nullptr, 0, 0) > 0) {
      // A resize request carries a RECT allocated by PlaceContainer, freed here whether or not a
      // handler is present.
      if (!M.hwnd && M.message == WM_QZ_PREVIEWRECT) {
        auto* R = reinterpret_cast<RECT*>(M.lParam);
        if (S.Handler) S.Handler->SetRect(R);
        delete R;
        continue;
      }
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    S.Unload();
  }
  CoUninitialize();
  // Drops the thread's reference; the session itself goes once the control's reference is gone
  // too.
  delete tSession;
  tSession = nullptr;
  return 0;
}

// Waits for a handle while answering only the messages sent to this thread: the handler's
// windows, children of ours, send to it while they are made and destroyed. Posted messages wait,
// so nothing of the viewer runs inside the wait.
bool WaitAnsweringSent(HANDLE H, DWORD LimitMs) {
  const ULONGLONG End = GetTickCount64() + LimitMs;
  for (;;) {
    const ULONGLONG Now = GetTickCount64();
    // The time left is recomputed each round, so answering sent messages never extends the limit.
    // For example, with End at 5000 and Now at 4990 the wait is 10 ms, and it is 0 once End has
    // passed.
    const DWORD Left = Now >= End ? 0 : static_cast<DWORD>(End - Now);
    const DWORD R = MsgWaitForMultipleObjects(1, &H, FALSE, Left, QS_SENDMESSAGE);
    if (R == WAIT_OBJECT_0) return true;
    // Any other result, a timeout or a failure, ends the wait with false.
    if (R != WAIT_OBJECT_0 + 1) return false;
    MSG M;
    // Peeking with PM_QS_SENDMESSAGE delivers pending sent messages and leaves posted ones queued.
    PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Registers the container class once, on first use, through a function-local static. The class
// paints white and uses DefWindowProcW.
const wchar_t* ContainerClass() {
  static const wchar_t* Name = [] {
    WNDCLASSW C{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = GetModuleHandleW(nullptr);
    C.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    C.lpszClassName = L"QZPreviewHandlerContainer";
    RegisterClassW(&C);
    return L"QZPreviewHandlerContainer";
  }();
  return Name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// THostPreviewHandler

THostPreviewHandler::THostPreviewHandler(TComponent* AOwner) : TCustomControl(AOwner) {
  // The process-wide filter is added once, first in the chain, when the first control is made, and
  // it stays installed.
  static const bool CrashFilter = AddVectoredExceptionHandler(1, PreviewCrashFilter) != nullptr;
  (void)CrashFilter;
}

THostPreviewHandler::~THostPreviewHandler() { UnloadPreviewHandler(); }

// Replaces any shown preview and loads the new one before returning, after an outcome or after
// PreviewHandlerWaitMs. HandleNeeded comes first because the container is a child of this
// control's window.
void THostPreviewHandler::SetFilePath(const std::wstring& Value) {
  HandleNeeded();
  FFilePath = Value;
  FLoaded = false;
  FLoadError.clear();
  UnloadPreviewHandler();
  FPreviewGUIDStr = GetPreviewHandlerCLSID(Value);
  // With no handler, FLoadError stays empty and Paint shows the no-preview text.
  if (FPreviewGUIDStr.empty()) return Invalidate();

  auto S = std::make_shared<TPreviewSession>();
  if (FAILED(CLSIDFromString(FPreviewGUIDStr.c_str(), &S->Clsid))) {
    FLoadError = L"The preview handler is registered with a bad class identifier.";
    return Invalidate();
  }
  S->Path = Value;
  S->Rect = ClientRect();
  // The container is created without WS_VISIBLE at the control's current client size. It is shown
  // only after a successful load.
  FContainer = CreateWindowExW(0, ContainerClass(), L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                               S->Rect.right, S->Rect.bottom, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  S->Container = FContainer;
  // The thread gets its own heap-held shared_ptr; if the thread cannot start, that copy is deleted
  // here instead.
  auto* Held = new std::shared_ptr<TPreviewSession>(S);
  S->Thread = CreateThread(nullptr, 0, PreviewThread, Held, 0, &S->ThreadId);
  if (!S->Thread) {
    delete Held;
    DestroyWindow(FContainer);
    FContainer = nullptr;
    FLoadError = L"The preview handler could not be started.";
    return Invalidate();
  }
  // The session is stored before the wait so every outcome can be cleaned up through
  // UnloadPreviewHandler.
  FFileStream = S;
  // A timeout, a failure and a crash all leave FLoaded false and the session unloaded below; only
  // FLoadError differs.
  if (!WaitAnsweringSent(S->Loaded, PreviewHandlerWaitMs)) {
    FLoadError = L"The preview handler did not answer in time.";
  } else if (S->State == psLoaded) {
    FLoaded = true;
    ShowWindow(FContainer, SW_SHOWNA);
  } else {
    FLoadError = S->Error;
  }
  if (!FLoaded) UnloadPreviewHandler();
  Invalidate();
}

// Takes the session out of the control first, so later calls return at once. It then asks the
// thread's loop to end and waits for the thread while answering sent messages. A thread already
// ended after a failed load makes the wait return immediately.
void THostPreviewHandler::UnloadPreviewHandler() {
  if (!FFileStream) return;
  std::shared_ptr<TPreviewSession> S = std::move(FFileStream);
  FFileStream.reset();
  PostThreadMessageW(S->ThreadId, WM_QUIT, 0, 0);
  if (WaitAnsweringSent(S->Thread, PreviewHandlerWaitMs)) {
    if (FContainer) DestroyWindow(FContainer);
  } else if (FContainer) {
    // The thread is stuck in the handler: destroying its windows would wait for it forever.
    // The container (ours) leaves the viewer with them, hidden, and is left behind.
    ShowWindow(FContainer, SW_HIDE);
    ::SetParent(FContainer, HWND_MESSAGE);
  }
  FContainer = nullptr;
}

void THostPreviewHandler::PlaceContainer() {
  if (!FContainer) return;
  const RECT R = ClientRect();
  MoveWindow(FContainer, 0, 0, R.right - R.left, R.bottom - R.top, TRUE);
  // The handler is resized on its own thread. When the post fails, the RECT copy is freed here;
  // otherwise the thread frees it.
  if (FLoaded && FFileStream) {
    auto* Copy = new RECT(R);
    if (!PostThreadMessageW(FFileStream->ThreadId, WM_QZ_PREVIEWRECT, 0, reinterpret_cast<LPARAM>(Copy))) delete Copy;
  }
}

void THostPreviewHandler::Resize() {
  TCustomControl::Resize();
  PlaceContainer();
}

void THostPreviewHandler::DestroyWnd() {
  // The handler's windows are children of this window: unload it while they can still go.
  FLoaded = false;
  UnloadPreviewHandler();
  TCustomControl::DestroyWnd();
}

void THostPreviewHandler::Paint() {
  RECT R = ClientRect();
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(R);
  if (!FLoaded) DrawNoPreview(Canvas(), R);
}

void DrawNoPreview(TCanvas& Canvas, RECT R) {
  SetBkMode(Canvas.Handle(), TRANSPARENT);
  Canvas.Font().SetColor(clWindowText);
  Canvas.DrawText(L"No preview available.", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---------------------------------------------------------------------------------------------
// THostThumbnail

THostThumbnail::THostThumbnail(TComponent* AOwner) : TImage(AOwner) {
  // With these settings the thumbnail is scaled to fit the control, keeping its proportions, and
  // centred.
  SetCenter(true);
  SetStretch(true);
  SetProportional(true);
}

// Asks for a thumbnail at the control's current size, with icons not accepted. On success, the
// bitmap handle is taken out of AThumb into the picture; IsLoaded reports the extraction's result.
void THostThumbnail::SetFilePath(const std::wstring& Value) {
  FFilePath = Value;
  AThumb.AllowIcon = false;
  AThumb.Width = Width();
  AThumb.Height = Height();
  AThumb.SetBitmap(nullptr);
  FLoaded = ExtractThumbnailOfPath(Value, AThumb);
  if (FLoaded && AThumb.HasBitmap()) Picture().Bitmap().AssignHandle(AThumb.TakeBitmap());
  Invalidate();
}
