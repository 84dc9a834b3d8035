// A preview handler of our own for the host's tests, registered by the tests in their Wine prefix
// (Wine has none). One DLL, one class per behaviour, told apart by the last byte of the class
// identifier {5A7E0000-0000-4000-8000-0000000000NN}:
//   01 initialises with a file or a stream and shows "file:<path>" or "stream:<first line>";
//   02 initialises with a stream only, the same way;
//   03 refuses the window; 04 hangs in DoPreview until the event "QZTestPreviewRelease" is set;
//   05 crashes in DoPreview.
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shobjidl.h>

#include <atomic>
#include <string>

namespace {

// Counts live handler objects; DllCanUnloadNow answers S_FALSE while any remain.
std::atomic<long> gObjects{0};
// Set on process attach and used as the instance of the STATIC windows the handlers create.
HINSTANCE gModule = nullptr;

// Each CreateInstance makes a new object whose kind, taken from its factory, decides how it
// initialises, refuses, hangs or crashes.
class TTestHandler : public IPreviewHandler, public IInitializeWithFile, public IInitializeWithStream {
 public:
  explicit TTestHandler(int Kind) : FKind(Kind) { ++gObjects; }
  // Destroys the window in case the host released the object without calling Unload.
  virtual ~TTestHandler() {
    if (FWindow) DestroyWindow(FWindow);
    --gObjects;
  }
  // IUnknown and IPreviewHandler give the same pointer, keeping COM identity. Kind 2 refuses
  // IInitializeWithFile, which forces a host onto the stream; every other kind offers both.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Riid, void** Out) override {
    if (Riid == IID_IUnknown || Riid == IID_IPreviewHandler)
      *Out = static_cast<IPreviewHandler*>(this);
    else if (Riid == IID_IInitializeWithFile && FKind != 2)
      *Out = static_cast<IInitializeWithFile*>(this);
    else if (Riid == IID_IInitializeWithStream)
      *Out = static_cast<IInitializeWithStream*>(this);
    else {
      *Out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  // Returns the local count, since the object may already be deleted.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG R = --FRefs;
    if (!R) delete this;
    return R;
  }
  HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR Path, DWORD) override {
    FText = std::wstring(L"file:") + Path;
    return S_OK;
  }
  // A single Read of at most 63 bytes, keeping the text up to the first '\n' (all of it if there
  // is none). Each byte is widened on its own, so "streamed text\nmore\n" becomes "stream:streamed
  // text". Reading nothing gives "stream:".
  HRESULT STDMETHODCALLTYPE Initialize(IStream* Stream, DWORD) override {
    char Buf[64] = {};
    ULONG Read = 0;
    Stream->Read(Buf, sizeof Buf - 1, &Read);
    std::string Line(Buf, Read);
    Line = Line.substr(0, Line.find('\n'));
    FText = L"stream:" + std::wstring(Line.begin(), Line.end());
    return S_OK;
  }
  // Kind 3 fails here, so a host never reaches DoPreview. Otherwise the parent and the rectangle
  // are stored for the window made later; R must not be null.
  HRESULT STDMETHODCALLTYPE SetWindow(HWND Parent, const RECT* R) override {
    if (FKind == 3) return E_FAIL;
    FParent = Parent;
    FRect = *R;
    return S_OK;
  }
  // Before DoPreview only the rectangle is stored; once the window exists it is moved as well.
  HRESULT STDMETHODCALLTYPE SetRect(const RECT* R) override {
    FRect = *R;
    if (FWindow) MoveWindow(FWindow, R->left, R->top, R->right - R->left, R->bottom - R->top, TRUE);
    return S_OK;
  }
  // Kind 4 blocks for up to 60 s on the named manual-reset event and then fails. Kind 5 writes
  // through null. Every other kind creates a visible STATIC child captioned with FText, in the
  // stored rectangle.
  HRESULT STDMETHODCALLTYPE DoPreview() override {
    if (FKind == 4) {
      HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, L"QZTestPreviewRelease");
      WaitForSingleObject(Release, 60000);
      CloseHandle(Release);
      return E_FAIL;
    }
    if (FKind == 5) *static_cast<volatile int*>(nullptr) = 1;
    FWindow = CreateWindowExW(0, L"STATIC", FText.c_str(), WS_CHILD | WS_VISIBLE, FRect.left, FRect.top,
                              FRect.right - FRect.left, FRect.bottom - FRect.top, FParent, nullptr, gModule, nullptr);
    return FWindow ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Unload() override {
    // Clearing FWindow keeps the destructor from destroying the window a second time.
    if (FWindow) DestroyWindow(FWindow);
    FWindow = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE QueryFocus(HWND* Out) override {
    *Out = GetFocus();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

 private:
  // Starts at 1, the reference held by whoever constructed the object.
  std::atomic<ULONG> FRefs{1};
  int FKind;
  std::wstring FText;
  HWND FParent = nullptr, FWindow = nullptr;
  RECT FRect{};
};

// The factories are static objects and are not reference-counted: AddRef and Release return fixed
// numbers and never delete.
class TFactory : public IClassFactory {
 public:
  explicit TFactory(int Kind) : FKind(Kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Riid, void** Out) override {
    if (Riid != IID_IUnknown && Riid != IID_IClassFactory) {
      *Out = nullptr;
      return E_NOINTERFACE;
    }
    *Out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* Outer, REFIID Riid, void** Out) override {
    if (Outer) return CLASS_E_NOAGGREGATION;
    // The new object holds 1 reference. A successful QueryInterface adds one and Release drops the
    // creator's, so the caller ends up with the only reference; on failure the object is deleted.
    auto* H = new TTestHandler(FKind);
    const HRESULT Hr = H->QueryInterface(Riid, Out);
    H->Release();
    return Hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  int FKind;
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, void*) {
  if (Reason == DLL_PROCESS_ATTACH) gModule = Instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID Clsid, REFIID Riid, void** Out) {
  // One factory per kind, living as long as the DLL does; Factories[Kind - 1] serves the matching
  // class.
  static TFactory Factories[] = {TFactory(1), TFactory(2), TFactory(3), TFactory(4), TFactory(5)};
  CLSID Base;
  CLSIDFromString(L"{5A7E0000-0000-4000-8000-000000000000}", &Base);
  // The requested last byte is copied into the base, so the equality holds only when every other
  // byte matches the base. For example, a last byte of 5 selects Factories[4], while 0 or 6 is
  // refused.
  const int Kind = Clsid.Data4[7];
  Base.Data4[7] = Clsid.Data4[7];
  if (Base != Clsid || Kind < 1 || Kind > 5) return CLASS_E_CLASSNOTAVAILABLE;
  return Factories[Kind - 1].QueryInterface(Riid, Out);
}

// S_OK only when no handler object remains alive.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return gObjects ? S_FALSE : S_OK; }
