// The owners of Win32 resources: each frees what it holds exactly once (when it goes, on reset,
// before an out parameter is filled, when moved over), and never what it handed on or what was
// moved out of it; the selection puts the old object back; a COM apartment is undone only when it
// was entered; a copied TComPtr shares its reference.
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One kind of owner under test: how to make a live value and whether a value is still live.
template <class TOwner>
struct TKind {
  const char* Name;
  std::function<typename TOwner::TValue()> Make;
  std::function<bool(typename TOwner::TValue)> Live;
};

template <class TOwner>
void CheckOwner(const TKind<TOwner>& K) {
  SCOPED_TRACE(K.Name);
  using TValue = typename TOwner::TValue;
  {  // freed when the owner goes
    TValue V = K.Make();
    ASSERT_TRUE(K.Live(V));
    {
      TOwner O(V);
      EXPECT_TRUE(static_cast<bool>(O));
      EXPECT_EQ(O.get(), V);
    }
    EXPECT_FALSE(K.Live(V));
  }
  {  // release hands it on unfreed; the owner is empty
    TValue V = K.Make();
    {
      TOwner O(V);
      TValue Out = O.release();
      EXPECT_EQ(Out, V);
      EXPECT_FALSE(static_cast<bool>(O));
    }
    EXPECT_TRUE(K.Live(V));
    TOwner Again(V);  // freed here
  }
  {  // reset frees the old and takes the new; resetting to itself keeps it
    TValue A = K.Make(), B = K.Make();
    TOwner O(A);
    O.reset(A);
    EXPECT_TRUE(K.Live(A));
    O.reset(B);
    EXPECT_FALSE(K.Live(A));
    EXPECT_TRUE(K.Live(B));
    O.reset();
    EXPECT_FALSE(K.Live(B));
    EXPECT_FALSE(static_cast<bool>(O));
  }
  {  // a move carries it, the moved-over value is freed, the moved-from owner frees nothing
    TValue A = K.Make(), B = K.Make();
    TOwner From(A), To(B);
    To = std::move(From);
    EXPECT_FALSE(K.Live(B));
    EXPECT_EQ(To.get(), A);
    EXPECT_FALSE(static_cast<bool>(From));
    TOwner Moved(std::move(To));
    EXPECT_TRUE(K.Live(A));
    Moved.reset();
    EXPECT_FALSE(K.Live(A));
  }
  {  // the out parameter frees what is held first
    TValue A = K.Make();
    TOwner O(A);
    TValue* Out = &O;
    EXPECT_FALSE(K.Live(A));
    *Out = K.Make();
    EXPECT_TRUE(K.Live(O.get()));
  }
}

bool HandleLive(HANDLE H) {
  DWORD Flags = 0;
  return GetHandleInformation(H, &Flags) != 0;
}

std::wstring TempFolder() {
  wchar_t Buf[MAX_PATH];
  GetTempPathW(MAX_PATH, Buf);
  return Buf;
}

}  // namespace

TEST(Handles, EachKindFreesOnceAndOnlyWhatItHolds) {
  CheckOwner(TKind<TKernelHandle>{"event", [] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }, HandleLive});
  const std::wstring File = TempFolder() + L"qz_handles_test.tmp";
  CheckOwner(TKind<TFileHandle>{"file",
                                [&] {
                                  return CreateFileW(File.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                                },
                                HandleLive});
  DeleteFileW(File.c_str());
  CheckOwner(TKind<TRegKey>{"registry key",
                            [] {
                              HKEY K = nullptr;
                              RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &K);
                              return K;
                            },
                            [](HKEY K) {
                              return RegQueryInfoKeyW(K, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
                            }});
  CheckOwner(TKind<TGdiObject<HBRUSH>>{"brush", [] { return CreateSolidBrush(RGB(1, 2, 3)); },
                                       [](HBRUSH B) { return GetObjectType(B) == OBJ_BRUSH; }});
}

TEST(Handles, EmptyValuesAreNeverFreed) {
  // The empty value of each kind is what its calls return on failure: an owner of it is empty.
  TFileHandle File(CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(static_cast<bool>(File));
  EXPECT_EQ(File.get(), INVALID_HANDLE_VALUE);
  TKernelHandle Event;
  EXPECT_EQ(Event.get(), nullptr);
  WIN32_FIND_DATAW Data;
  TFindHandle Find(FindFirstFileW(L"Z:\\no\\such\\folder\\*", &Data));
  EXPECT_FALSE(static_cast<bool>(Find));
  // A search that found something is held until the owner goes.
  TFindHandle Found(FindFirstFileW((TempFolder() + L"*").c_str(), &Data));
  ASSERT_TRUE(static_cast<bool>(Found));
  EXPECT_NE(FindNextFileW(Found.get(), &Data), 0);
  TModule None(LoadLibraryW(L"qz_no_such_library.dll"));
  EXPECT_FALSE(static_cast<bool>(None));
  TModule Kernel(LoadLibraryW(L"kernel32.dll"));  // one more count on a loaded module, given back
  EXPECT_NE(GetProcAddress(Kernel.get(), "GetTickCount"), nullptr);
}

TEST(Handles, SelectionPutsTheOldObjectBack) {
  TWindowDC Screen(nullptr);
  ASSERT_TRUE(static_cast<bool>(Screen));
  HDC DC = CreateCompatibleDC(Screen.get());
  const HGDIOBJ Before = GetCurrentObject(DC, OBJ_BRUSH);
  {
    TGdiObject<HBRUSH> Brush(CreateSolidBrush(RGB(9, 8, 7)));
    {
      TSelectObject Selected(DC, Brush.get());
      EXPECT_TRUE(static_cast<bool>(Selected));
      EXPECT_EQ(Selected.old(), Before);
      EXPECT_EQ(GetCurrentObject(DC, OBJ_BRUSH), Brush.get());
      TSelectObject Moved(std::move(Selected));  // restores once, from where it moved to
      EXPECT_FALSE(static_cast<bool>(Selected));
    }
    EXPECT_EQ(GetCurrentObject(DC, OBJ_BRUSH), Before);
    TSelectObject Nothing(DC, nullptr);  // a null object selects nothing and restores nothing
    EXPECT_FALSE(static_cast<bool>(Nothing));
    EXPECT_EQ(GetCurrentObject(DC, OBJ_BRUSH), Before);
  }
  DeleteDC(DC);
}

TEST(Handles, ComApartmentIsUndoneOnlyWhenEntered) {
  {
    TComApartment Sta;
    ASSERT_TRUE(static_cast<bool>(Sta));
    {
      TComApartment Again;  // S_FALSE: counted, so undone too
      EXPECT_EQ(Again.result(), S_FALSE);
      TComApartment Other(COINIT_MULTITHREADED);  // refused: nothing to undo
      EXPECT_EQ(Other.result(), RPC_E_CHANGED_MODE);
      EXPECT_FALSE(static_cast<bool>(Other));
    }
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);  // still entered
    CoUninitialize();
  }
  // Left entirely: the thread may now enter the other model.
  const HRESULT R = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(R, S_OK);
  if (SUCCEEDED(R)) CoUninitialize();
}

namespace {

struct TCounted : IUnknown {
  ULONG Count = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** Out) override {
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Count; }
  ULONG STDMETHODCALLTYPE Release() override { return --Count; }
};

}  // namespace

TEST(Handles, ComPtrCopiesShareTheReference) {
  TCounted Object;  // the lender's reference: Count 1
  {
    TComPtr<IUnknown> Held = TComPtr<IUnknown>::Share(&Object);
    EXPECT_EQ(Object.Count, 2u);
    TComPtr<IUnknown> Copy(Held);
    EXPECT_EQ(Object.Count, 3u);
    TComPtr<IUnknown> Assigned;
    Assigned = Copy;
    EXPECT_EQ(Object.Count, 4u);
    Assigned = Held;  // the same object: one reference given back, one taken
    EXPECT_EQ(Object.Count, 4u);
    Assigned = Assigned;
    EXPECT_EQ(Object.Count, 4u);
    TComPtr<IUnknown> Moved(std::move(Copy));  // a move takes no reference
    EXPECT_EQ(Object.Count, 4u);
    EXPECT_EQ(TComPtr<IUnknown>::Share(nullptr).get(), nullptr);
  }
  EXPECT_EQ(Object.Count, 1u);
}
