#pragma once
// One owner per kind of Win32 resource, each freeing what it holds when it goes, in the way of
// TComPtr, TCoTaskMem and TPIDLOwner: moves, never copies; get() lends the value, release() hands
// it on unfreed, reset() frees what is held and takes another, and operator& is the out parameter
// of a call that returns a new one (what is held is freed first).
//
//   TKernelHandle   an event, mutex, process, thread, token ... (empty: null)
//   TFileHandle     a file from CreateFileW, a snapshot ... (empty: INVALID_HANDLE_VALUE)
//   TFindHandle     a search from FindFirstFileW/FindFirstFileExW (FindClose)
//   TRegKey         a registry key (RegCloseKey)
//   TModule         a library from LoadLibraryW (FreeLibrary)
//   TGdiObject<T>   a font, brush, pen, bitmap, region (DeleteObject)
//   TSelectObject   an object selected into a DC; puts the old one back when it goes
//   TWindowDC       a DC from GetDC/GetWindowDC (ReleaseDC to its window)
//   TComApartment   CoInitializeEx on this thread, undone only when it succeeded
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <utility>

// The owner of one value of a kind described by TTraits: TTraits::TValue, TTraits::Empty() and
// TTraits::Free(TValue), which is only ever called on a value that is not Empty().
template <class TTraits>
class TResourceOwner {
 public:
  using TValue = typename TTraits::TValue;
  TResourceOwner() noexcept = default;
  // Takes over V (the empty value is an empty owner).
  explicit TResourceOwner(TValue V) noexcept : FV(V) {}
  TResourceOwner(const TResourceOwner&) = delete;
  TResourceOwner& operator=(const TResourceOwner&) = delete;
  TResourceOwner(TResourceOwner&& Other) noexcept : FV(std::exchange(Other.FV, TTraits::Empty())) {}
  TResourceOwner& operator=(TResourceOwner&& Other) noexcept {
    if (this != std::addressof(Other)) reset(std::exchange(Other.FV, TTraits::Empty()));
    return *this;
  }
  ~TResourceOwner() { reset(); }

  TValue get() const noexcept { return FV; }
  explicit operator bool() const noexcept { return FV != TTraits::Empty(); }
  // The value goes to the caller, who frees it or hands it on; the owner is empty.
  [[nodiscard]] TValue release() noexcept { return std::exchange(FV, TTraits::Empty()); }
  // Frees the value held (unless it is V itself) and takes over V.
  void reset(TValue V = TTraits::Empty()) noexcept {
    TValue Old = std::exchange(FV, V);
    if (Old != TTraits::Empty() && Old != V) TTraits::Free(Old);
  }
  // For an out parameter: frees what is held first.
  TValue* operator&() noexcept {
    reset();
    return &FV;
  }

 private:
  TValue FV = TTraits::Empty();
};

// A kernel handle; which value means "none" differs between the calls that return one.
enum class THandleEmpty { Null, InvalidValue };

template <THandleEmpty E>
struct THandleTraits {
  using TValue = HANDLE;
  static TValue Empty() noexcept { return E == THandleEmpty::Null ? nullptr : INVALID_HANDLE_VALUE; }
  static void Free(TValue V) noexcept { CloseHandle(V); }
};

template <THandleEmpty E>
using THandleOwner = TResourceOwner<THandleTraits<E>>;
using TKernelHandle = THandleOwner<THandleEmpty::Null>;
using TFileHandle = THandleOwner<THandleEmpty::InvalidValue>;

struct TFindHandleTraits {
  using TValue = HANDLE;
  static TValue Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static void Free(TValue V) noexcept { FindClose(V); }
};
using TFindHandle = TResourceOwner<TFindHandleTraits>;

struct TRegKeyTraits {
  using TValue = HKEY;
  static TValue Empty() noexcept { return nullptr; }
  static void Free(TValue V) noexcept { RegCloseKey(V); }
};
using TRegKey = TResourceOwner<TRegKeyTraits>;

struct TModuleTraits {
  using TValue = HMODULE;
  static TValue Empty() noexcept { return nullptr; }
  static void Free(TValue V) noexcept { FreeLibrary(V); }
};
using TModule = TResourceOwner<TModuleTraits>;

template <class T>
struct TGdiObjectTraits {
  using TValue = T;
  static TValue Empty() noexcept { return nullptr; }
  static void Free(TValue V) noexcept { DeleteObject(V); }
};
template <class T = HGDIOBJ>
using TGdiObject = TResourceOwner<TGdiObjectTraits<T>>;

// Selects an object into a DC and puts back the one it replaced when it goes (before the object
// itself may be deleted: declare the TGdiObject first). A null object selects nothing.
class TSelectObject {
 public:
  TSelectObject() noexcept = default;
  TSelectObject(HDC DC, HGDIOBJ Object) noexcept {
    if (DC && Object) {
      FOld = SelectObject(DC, Object);
      if (FOld && FOld != HGDI_ERROR)
        FDC = DC;
      else
        FOld = nullptr;
    }
  }
  TSelectObject(const TSelectObject&) = delete;
  TSelectObject& operator=(const TSelectObject&) = delete;
  TSelectObject(TSelectObject&& Other) noexcept
      : FDC(std::exchange(Other.FDC, nullptr)), FOld(std::exchange(Other.FOld, nullptr)) {}
  TSelectObject& operator=(TSelectObject&& Other) noexcept {
    if (this != std::addressof(Other)) {
      reset();
      FDC = std::exchange(Other.FDC, nullptr);
      FOld = std::exchange(Other.FOld, nullptr);
    }
    return *this;
  }
  ~TSelectObject() { reset(); }

  // The object the selection replaced (null when nothing was selected).
  HGDIOBJ old() const noexcept { return FOld; }
  explicit operator bool() const noexcept { return FDC != nullptr; }
  // Puts the old object back now.
  void reset() noexcept {
    if (FDC) SelectObject(FDC, FOld);
    FDC = nullptr;
    FOld = nullptr;
  }

 private:
  HDC FDC = nullptr;
  HGDIOBJ FOld = nullptr;
};

// A DC of a window (or of the screen: a null window) from GetDC, released to that window.
class TWindowDC {
 public:
  TWindowDC() noexcept = default;
  explicit TWindowDC(HWND Window) noexcept : FWindow(Window), FDC(GetDC(Window)) {}
  // Takes over DC, which GetDC or GetWindowDC returned for Window.
  TWindowDC(HWND Window, HDC DC) noexcept : FWindow(Window), FDC(DC) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  TWindowDC(TWindowDC&& Other) noexcept
      : FWindow(std::exchange(Other.FWindow, nullptr)), FDC(std::exchange(Other.FDC, nullptr)) {}
  TWindowDC& operator=(TWindowDC&& Other) noexcept {
    if (this != std::addressof(Other)) {
      reset();
      FWindow = std::exchange(Other.FWindow, nullptr);
      FDC = std::exchange(Other.FDC, nullptr);
    }
    return *this;
  }
  ~TWindowDC() { reset(); }

  HDC get() const noexcept { return FDC; }
  explicit operator bool() const noexcept { return FDC != nullptr; }
  void reset() noexcept {
    if (FDC) ReleaseDC(FWindow, FDC);
    FWindow = nullptr;
    FDC = nullptr;
  }

 private:
  HWND FWindow = nullptr;
  HDC FDC = nullptr;
};

// COM on this thread for the owner's lifetime. CoUninitialize balances only a call that
// succeeded (S_OK or S_FALSE); a thread already in the other apartment model is left as it is,
// and result() tells the caller so.
class TComApartment {
 public:
  explicit TComApartment(DWORD Model = COINIT_APARTMENTTHREADED) noexcept : FResult(CoInitializeEx(nullptr, Model)) {}
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;
  ~TComApartment() {
    if (SUCCEEDED(FResult)) CoUninitialize();
  }
  HRESULT result() const noexcept { return FResult; }
  explicit operator bool() const noexcept { return SUCCEEDED(FResult); }

 private:
  HRESULT FResult;
};
