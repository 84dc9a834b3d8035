#pragma once
// TComPtr: holds one reference of a COM interface and releases it when it goes. Filled through
// operator& (the out parameter of QueryInterface, CoCreateInstance, BindToObject ...), which the
// holder must be empty for.
template <class T>
struct TComPtr {
  T* P = nullptr;
  TComPtr() = default;
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  ~TComPtr() {
    if (P) P->Release();
  }
  T** operator&() { return &P; }
  T* operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }
};
