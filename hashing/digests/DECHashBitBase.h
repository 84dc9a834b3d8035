#pragma once
// Digests that can take a final partial byte (the SHA-3 line).
#include "hashing/digests/DECHashAuthentication.h"

class TDECHashBit : public TDECHashExtended {
 public:
  std::uint8_t FinalByteLength() const { return FFinalByteLength; }
  // 0 to 7 valid low-order bits of the final byte; above 7 raises.
  void SetFinalByteLength(std::uint8_t Value) {
    if (Value > 7) throw EDECHashException(L"Final byte length too big (" + std::to_wstring(Value) + L") must be 0..7");
    FFinalByteLength = Value;
  }
};
