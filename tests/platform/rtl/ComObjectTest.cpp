// The shared IUnknown: the IIDs an object answers for (with aliases and unlisted bases), the
// identity of IUnknown, and the two lifetimes (deleted at zero from the count it starts at, or
// counted without ever being deleted).
#include "platform/rtl/ComObject.h"

#include <gtest/gtest.h>
#include <oleidl.h>
#include <servprov.h>

namespace {

struct IBase : IUnknown {
  virtual int STDMETHODCALLTYPE Base() = 0;
};
struct IDerived : IBase {
  virtual int STDMETHODCALLTYPE Derived() = 0;
};
struct IHidden : IUnknown {
  virtual int STDMETHODCALLTYPE Hidden() = 0;
};
constexpr GUID IID_IBase{0x6b1c7a10, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID IID_IDerived{0x6b1c7a10, 0x1, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}};

}  // namespace

template <>
struct TComIid<IBase> {
  static const IID& Get() { return IID_IBase; }
};
template <>
struct TComIid<IDerived> {
  static const IID& Get() { return IID_IDerived; }
};

namespace {

int GDeleted = 0;

class TSample final
    : public TComObject<IOleWindow, IServiceProvider, TComAlias<IDerived, IBase>, TComUnlisted<IHidden>> {
 public:
  explicit TSample(ULONG Initial) : TComObject(Initial) {}
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* W) override {
    *W = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryService(REFGUID, REFIID Id, void** Out) override { return QueryInterface(Id, Out); }
  int STDMETHODCALLTYPE Base() override { return 1; }
  int STDMETHODCALLTYPE Derived() override { return 2; }
  int STDMETHODCALLTYPE Hidden() override { return 3; }

 private:
  ~TSample() override { ++GDeleted; }
};

class TMember final : public TComMember<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

TEST(ComObject, AnswersForItsListAndAliasesOnly) {
  auto* S = new TSample(1);
  IUnknown* Unknown = nullptr;
  ASSERT_EQ(S->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&Unknown)), S_OK);
  EXPECT_EQ(Unknown, static_cast<IUnknown*>(static_cast<IOleWindow*>(S)));  // the first entry
  Unknown->Release();

  struct TCase {
    const IID* Id;
    void* Expected;
  } Cases[] = {
      {&__uuidof(IOleWindow), static_cast<IOleWindow*>(S)},
      {&__uuidof(IServiceProvider), static_cast<IServiceProvider*>(S)},
      {&IID_IDerived, static_cast<IDerived*>(S)},
      {&IID_IBase, static_cast<IDerived*>(S)},  // answered as the interface that derives from it
      {&__uuidof(IDropTarget), nullptr},
  };
  for (const TCase& C : Cases) {
    void* Out = reinterpret_cast<void*>(1);
    const HRESULT R = S->QueryInterface(*C.Id, &Out);
    EXPECT_EQ(Out, C.Expected);
    EXPECT_EQ(R, C.Expected ? S_OK : E_NOINTERFACE);
    if (Out) static_cast<IUnknown*>(Out)->Release();
  }
  // The unlisted base shares the object's count; through a service query too.
  IHidden* H = S;
  EXPECT_EQ(H->AddRef(), 2u);
  EXPECT_EQ(H->Release(), 1u);
  IUnknown* ViaService = nullptr;
  EXPECT_EQ(S->QueryService(__uuidof(IUnknown), __uuidof(IUnknown), reinterpret_cast<void**>(&ViaService)), S_OK);
  ViaService->Release();
  EXPECT_EQ(S->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);

  GDeleted = 0;
  EXPECT_EQ(static_cast<IServiceProvider*>(S)->Release(), 0u);
  EXPECT_EQ(GDeleted, 1);
}

TEST(ComObject, LifetimesFromTheirFirstCount) {
  GDeleted = 0;
  auto* Zero = new TSample(0);  // handed to a caller that takes the first reference
  EXPECT_EQ(Zero->AddRef(), 1u);
  EXPECT_EQ(Zero->AddRef(), 2u);
  EXPECT_EQ(Zero->Release(), 1u);
  EXPECT_EQ(GDeleted, 0);
  EXPECT_EQ(Zero->Release(), 0u);
  EXPECT_EQ(GDeleted, 1);

  TMember M;  // on the stack: references come and go, the owner ends it
  IUnknown* U = nullptr;
  ASSERT_EQ(M.QueryInterface(__uuidof(IDropSource), reinterpret_cast<void**>(&U)), S_OK);
  EXPECT_EQ(U, static_cast<IDropSource*>(&M));
  U->Release();
  M.Release();  // even below its first count
  EXPECT_EQ(M.GiveFeedback(0), DRAGDROP_S_USEDEFAULTCURSORS);
}
