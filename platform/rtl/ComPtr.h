#pragma once
// TComPtr: holds one reference of a COM interface and releases it when it goes. Filled through
// operator& (the out parameter of QueryInterface, CoCreateInstance, BindToObject ...), which the
// holder must be empty for, or by adopting a reference already counted for it (the explicit
// constructor, reset). release() hands the reference on without releasing it: to a caller that
// receives an AddRef'd pointer, or to an out parameter. A copy shares the reference (AddRef), and
// Share() holds an interface only lent to the caller, so a borrowed pointer is kept by construction.
#include <memory>
#include <utility>

template <class T>
struct TComPtr {
  T* P = nullptr;
  TComPtr() = default;
  // Adopts a reference the caller already holds (no AddRef).
  explicit TComPtr(T* Adopted) : P(Adopted) {}
  TComPtr(const TComPtr& Other) : P(Other.P) {
    if (P) P->AddRef();
  }
  TComPtr& operator=(const TComPtr& Other) {
    if (this != std::addressof(Other)) {
      if (Other.P) Other.P->AddRef();
      reset(Other.P);
    }
    return *this;
  }
  // Holds Borrowed with a reference of its own (AddRef); the lender keeps its reference.
  [[nodiscard]] static TComPtr Share(T* Borrowed) {
    if (Borrowed) Borrowed->AddRef();
    return TComPtr(Borrowed);
  }
  TComPtr(TComPtr&& Other) noexcept : P(std::exchange(Other.P, nullptr)) {}
  TComPtr& operator=(TComPtr&& Other) noexcept {
    if (this != std::addressof(Other)) reset(std::exchange(Other.P, nullptr));
    return *this;
  }
  ~TComPtr() {
    if (P) P->Release();
  }
  T** operator&() { return &P; }
  T* operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }
  T* get() const { return P; }
  // The reference goes to the caller, the holder is empty.
  [[nodiscard]] T* release() { return std::exchange(P, nullptr); }
  // Releases the reference held and adopts Adopted (no AddRef).
  void reset(T* Adopted = nullptr) {
    T* Old = std::exchange(P, Adopted);
    if (Old) Old->Release();
  }
};
