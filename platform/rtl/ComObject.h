#pragma once
// TComObject: the one implementation of IUnknown for the program's own COM objects. The class
// derives from the interfaces it lists and answers QueryInterface for each of them (IUnknown
// as the first), so that an object says once what it is instead of writing the IID chain,
// AddRef and Release by hand:
//
//   class TSink final : public TComObject<IDropTarget> { ... };              // lives on the heap
//   class TStream final : public TComObject<TComAlias<lib7z::IInStream,      // also answers for
//                                                     lib7z::ISequentialInStream>> { ... };
//
// Two lifetimes, as the objects need them:
// - TComObject: the count is atomic and the object deletes itself when it reaches zero. It
//   starts at the count the constructor is given (1 for an object its maker holds a reference
//   of, 0 for one handed straight to a caller that takes the first reference).
// - TComMember: an object that lives on the stack or as a member of another, whose owner decides
//   its life: the count is kept (for what it tells a debugger), Release never deletes.
//
// The IID of an interface comes from TComIid, which takes mingw's __uuidof; interfaces declared
// by the program (the 7-Zip library's) specialise TComIid with their own IID constants.
#include <windows.h>
#include <unknwn.h>

#include <atomic>

template <class I>
struct TComIid {
  static const IID& Get() { return __uuidof(I); }
};

// An entry of the list that answers for I and also for the IIDs of Also (interfaces I derives
// from and that the object gives out as I).
template <class I, class... Also>
struct TComAlias {};

// An entry of the list that the class derives from and that QueryInterface does not give out
// (an interface of the program's own, reached by a cast, whose IUnknown is the object's).
template <class I>
struct TComUnlisted {};

namespace qzcom {

template <class E>
struct TEntry {
  using Iface = E;
  static bool Matches(REFIID Id) { return IsEqualIID(Id, TComIid<E>::Get()); }
};
template <class I, class... Also>
struct TEntry<TComAlias<I, Also...>> {
  using Iface = I;
  static bool Matches(REFIID Id) {
    return IsEqualIID(Id, TComIid<I>::Get()) || (IsEqualIID(Id, TComIid<Also>::Get()) || ...);
  }
};
template <class I>
struct TEntry<TComUnlisted<I>> {
  using Iface = I;
  static bool Matches(REFIID) { return false; }
};

template <class First, class... Rest>
struct TFirst {
  using Type = First;
};

// The interfaces of the list and the lookup of an IID among them; the counting is the lifetime's.
template <class... E>
class TComInterfaces : public TEntry<E>::Iface... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Out) override {
    if (!Out) return E_POINTER;
    *Out = nullptr;
    if (IsEqualIID(Id, __uuidof(IUnknown)))
      *Out = static_cast<TUnknown*>(this);
    else
      (void)((TEntry<E>::Matches(Id) ? (*Out = static_cast<typename TEntry<E>::Iface*>(this), true) : false) || ...);
    if (!*Out) return E_NOINTERFACE;
    static_cast<TUnknown*>(this)->AddRef();  // the final overrider, whichever base it is reached by
    return S_OK;
  }

 protected:
  using TUnknown = typename TEntry<typename TFirst<E...>::Type>::Iface;
  TComInterfaces() = default;
  virtual ~TComInterfaces() = default;
  TComInterfaces(const TComInterfaces&) = delete;
  TComInterfaces& operator=(const TComInterfaces&) = delete;
};

}  // namespace qzcom

template <class... E>
class TComObject : public qzcom::TComInterfaces<E...> {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG N = --FRefs;
    if (N == 0) delete this;
    return N;
  }

 protected:
  explicit TComObject(ULONG InitialRefs = 1) : FRefs(InitialRefs) {}

 private:
  std::atomic<ULONG> FRefs;
};

template <class... E>
class TComMember : public qzcom::TComInterfaces<E...> {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override { return --FRefs; }  // the owner decides its life

 protected:
  TComMember() = default;

 private:
  std::atomic<ULONG> FRefs{1};
};
