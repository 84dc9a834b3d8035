#pragma once
// The 29 algorithms of the hash tool by the names the known-answer fixture uses, and a runner
// that computes one digest as upper-case hexadecimal (CRCs with 4 or 8 digits).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hashing/DECCRC.h"
#include "hashing/DECFormat.h"
#include "hashing/DECHash.h"

namespace hashtest {

inline const std::vector<std::string>& AlgorithmNames() {
  static const std::vector<std::string> Names = {
      "CRC16", "CRC32", "Haval128", "Haval160", "Haval192", "Haval224", "Haval256", "MD2", "MD4", "MD5",
      "Panama", "RipeMD128", "RipeMD160", "RipeMD256", "RipeMD320", "Sapphire", "SHA1", "SHA256", "SHA384",
      "SHA512", "SHA3_256", "SHA3_384", "SHA3_512", "Snefru128", "Snefru256", "Square", "Tiger", "WhirlpoolT",
      "Whirlpool1"};
  return Names;
}

// nullptr for the two CRCs.
inline std::unique_ptr<TDECHash> MakeHash(const std::string& N) {
#define QZ_HASH(Name, Class) if (N == Name) return std::make_unique<Class>();
  QZ_HASH("Haval128", THash_Haval128) QZ_HASH("Haval160", THash_Haval160) QZ_HASH("Haval192", THash_Haval192)
  QZ_HASH("Haval224", THash_Haval224) QZ_HASH("Haval256", THash_Haval256) QZ_HASH("MD2", THash_MD2)
  QZ_HASH("MD4", THash_MD4) QZ_HASH("MD5", THash_MD5) QZ_HASH("Panama", THash_Panama)
  QZ_HASH("RipeMD128", THash_RipeMD128) QZ_HASH("RipeMD160", THash_RipeMD160)
  QZ_HASH("RipeMD256", THash_RipeMD256) QZ_HASH("RipeMD320", THash_RipeMD320)
  QZ_HASH("Sapphire", THash_Sapphire) QZ_HASH("SHA1", THash_SHA1) QZ_HASH("SHA256", THash_SHA256)
  QZ_HASH("SHA384", THash_SHA384) QZ_HASH("SHA512", THash_SHA512) QZ_HASH("SHA3_256", THash_SHA3_256)
  QZ_HASH("SHA3_384", THash_SHA3_384) QZ_HASH("SHA3_512", THash_SHA3_512)
  QZ_HASH("Snefru128", THash_Snefru128) QZ_HASH("Snefru256", THash_Snefru256) QZ_HASH("Square", THash_Square)
  QZ_HASH("Tiger", THash_Tiger) QZ_HASH("WhirlpoolT", THash_WhirlpoolT) QZ_HASH("Whirlpool1", THash_Whirlpool1)
#undef QZ_HASH
  return nullptr;
}

// Feed gives the data piece by piece to the callback it receives.
using TFeeder = std::function<void(const std::function<void(const std::uint8_t*, std::size_t)>&)>;

inline std::string HexOf(const std::string& Name, const TFeeder& Feed) {
  if (Name == "CRC16" || Name == "CRC32") {
    TCRCDef Def;
    CRCPreparePreset(Def, Name == "CRC16" ? 4 : 8);
    Feed([&](const std::uint8_t* P, std::size_t N) { CRCUpdate(Def, P, static_cast<std::uint32_t>(N)); });
    std::wstring W = CRCAsString(CRCFinish(Def), Def.Bits);
    return std::string(W.begin(), W.end());
  }
  std::unique_ptr<TDECHash> H = MakeHash(Name);
  H->Init();
  Feed([&](const std::uint8_t* P, std::size_t N) { H->Calc(P, static_cast<std::int32_t>(N)); });
  H->Done();
  std::wstring W = H->DigestAsString(TFormat_HEX::Class());
  return std::string(W.begin(), W.end());
}

inline std::string HexOf(const std::string& Name, const std::vector<std::uint8_t>& Data) {
  return HexOf(Name, [&](const auto& Sink) { Sink(Data.data(), Data.size()); });
}

}  // namespace hashtest
