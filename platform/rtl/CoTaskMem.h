#pragma once
// TCoTaskMem: the one owner of a block the COM allocator handed out (a string from
// SHGetKnownFolderPath, IShellItem::GetDisplayName, StrRetToStrW, a media type's format block ...);
// it frees the block with CoTaskMemFree when it goes. Moves, never copies. operator& is the out
// parameter of the call that allocates (the holder is emptied first); release() hands the block on.
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <string>
#include <utility>

template <class T>
class TCoTaskMem {
 public:
  TCoTaskMem() = default;
  // Takes over P (nullptr is an empty owner).
  explicit TCoTaskMem(T* P) noexcept : FP(P) {}
  TCoTaskMem(const TCoTaskMem&) = delete;
  TCoTaskMem& operator=(const TCoTaskMem&) = delete;
  TCoTaskMem(TCoTaskMem&& Other) noexcept : FP(std::exchange(Other.FP, nullptr)) {}
  TCoTaskMem& operator=(TCoTaskMem&& Other) noexcept {
    if (this != std::addressof(Other)) reset(std::exchange(Other.FP, nullptr));
    return *this;
  }
  ~TCoTaskMem() { reset(); }

  T* get() const noexcept { return FP; }
  T* operator->() const noexcept { return FP; }
  explicit operator bool() const noexcept { return FP != nullptr; }
  [[nodiscard]] T* release() noexcept { return std::exchange(FP, nullptr); }
  void reset(T* P = nullptr) noexcept {
    T* Old = std::exchange(FP, P);
    if (Old && Old != P) CoTaskMemFree(Old);
  }
  T** operator&() noexcept {
    reset();
    return &FP;
  }

 private:
  T* FP = nullptr;
};

using TCoTaskString = TCoTaskMem<wchar_t>;

// The text of a string the COM allocator handed out, the string freed; nullptr reads as "".
inline std::wstring TakeCoTaskString(wchar_t* S) {
  TCoTaskString Owner(S);
  return S ? std::wstring(S) : std::wstring();
}
