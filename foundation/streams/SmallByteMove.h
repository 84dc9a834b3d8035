#pragma once
// Copy of a few bytes between buffers that may overlap (the reader moves the unread tail of its
// block to the front before refilling).
#include <cstring>

inline void SmallByteMove(const void* Source, void* Dest, int Count) {
  if (Count > 0) std::memmove(Dest, Source, static_cast<std::size_t>(Count));
}
