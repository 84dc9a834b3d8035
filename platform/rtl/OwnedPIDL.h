#pragma once
// TPIDLOwner: the one owner of an item id list (a PIDL) that the shell allocated with the COM
// allocator; it frees the list when it goes. Moves, never copies. get() lends the list, release()
// hands it to a callee that takes it over, reset() frees the list held and takes another, and
// operator& is the out parameter of the shell's calls that return a new list (the holder is
// emptied first). The way of freeing is a parameter: TAbsolutePIDL frees with the COM allocator
// (what ILFree does); the shell layer adds one that leaves its held special-folder lists alone.
#include <windows.h>
#include <objbase.h>
#include <shtypes.h>

#include <memory>
#include <utility>
#include <vector>

// Frees an item id list the way ILFree does.
struct TCoTaskMemFreePIDL {
  void operator()(LPITEMIDLIST P) const noexcept { CoTaskMemFree(P); }
};

template <class TFree>
class TPIDLOwner {
 public:
  TPIDLOwner() = default;
  // Takes over P (nullptr is an empty owner).
  explicit TPIDLOwner(LPITEMIDLIST P) noexcept : FP(P) {}
  TPIDLOwner(const TPIDLOwner&) = delete;
  TPIDLOwner& operator=(const TPIDLOwner&) = delete;
  TPIDLOwner(TPIDLOwner&& Other) noexcept : FP(std::exchange(Other.FP, nullptr)) {}
  TPIDLOwner& operator=(TPIDLOwner&& Other) noexcept {
    if (this != std::addressof(Other)) reset(std::exchange(Other.FP, nullptr));
    return *this;
  }
  ~TPIDLOwner() { reset(); }

  LPITEMIDLIST get() const noexcept { return FP; }
  explicit operator bool() const noexcept { return FP != nullptr; }
  // The list goes to the caller, who frees it or hands it on; the owner is empty.
  [[nodiscard]] LPITEMIDLIST release() noexcept { return std::exchange(FP, nullptr); }
  // Frees the list held (unless it is P itself) and takes over P.
  void reset(LPITEMIDLIST P = nullptr) noexcept {
    LPITEMIDLIST Old = std::exchange(FP, P);
    if (Old && Old != P) TFree{}(Old);
  }
  // For an out parameter (SHParseDisplayName, SHGetIDListFromObject ...): frees what is held first.
  LPITEMIDLIST* operator&() noexcept {
    reset();
    return &FP;
  }

 private:
  LPITEMIDLIST FP = nullptr;
};

// The owner of a list of item id lists, each freed when the owner goes; List lends them to calls
// that take a plain vector.
template <class TFree>
struct TPIDLListOwner {
  std::vector<LPITEMIDLIST> List;
  TPIDLListOwner() = default;
  TPIDLListOwner(const TPIDLListOwner&) = delete;
  TPIDLListOwner& operator=(const TPIDLListOwner&) = delete;
  ~TPIDLListOwner() {
    for (LPITEMIDLIST P : List)
      if (P) TFree{}(P);
  }
};

using TAbsolutePIDL = TPIDLOwner<TCoTaskMemFreePIDL>;
