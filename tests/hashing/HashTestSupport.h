#pragma once
// The tests' view of the algorithm table of hashing/digests/uHashAlgorithms.h: the algorithms by the
// short names the known-answer fixture uses, and a runner that computes one digest as upper-case
// hexadecimal (CRCs with 4 or 8 digits).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hashing/digests/DECHash.h"
#include "hashing/digests/uHashAlgorithms.h"

namespace hashtest {

inline const std::vector<std::string>& AlgorithmNames() {
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> N;
    for (const THashAlgorithmInfo* A : HashAlgorithmsInResultOrder()) N.push_back(A->ShortName);
    return N;
  }();
  return Names;
}

// nullptr for the two CRCs.
inline std::unique_ptr<TDECHash> MakeHash(const std::string& N) {
  const THashAlgorithmInfo* A = FindHashAlgorithm(N);
  return A && A->Make ? A->Make() : nullptr;
}

// Feed gives the data piece by piece to the callback it receives.
using TFeeder = std::function<void(const std::function<void(const std::uint8_t*, std::size_t)>&)>;

inline std::string HexOf(const std::string& Name, const TFeeder& Feed) {
  THashDigester D(*FindHashAlgorithm(Name));
  Feed([&](const std::uint8_t* P, std::size_t N) { D.Update(P, N); });
  std::wstring W = D.Finish();
  return std::string(W.begin(), W.end());
}

inline std::string HexOf(const std::string& Name, const std::vector<std::uint8_t>& Data) {
  return HexOf(Name, [&](const auto& Sink) { Sink(Data.data(), Data.size()); });
}

}  // namespace hashtest
