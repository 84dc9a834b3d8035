/*
 * Holds the single table of the 29 algorithms, the lookups over it, and THashDigester, which runs
 * one algorithm over a message. Each row carries its display and settings data together with
 * either a factory for a TDECHash subclass or, for the two CRCs, where Make is null, a CRC preset.
 * The digester chooses its path once, in the constructor, from whether Make is set: Init, Calc and
 * Done on the TDECHash path, or CRCPreparePreset, CRCUpdate and CRCFinish on the CRC path. Finish
 * restarts the state, so one object can hash message after message.
 */
#include "hashing/digests/uHashAlgorithms.h"

#include <algorithm>

#include "hashing/digests/DECFormat.h"
#include "hashing/digests/DECHash.h"

namespace {

// Gives each row a plain function pointer that builds a new digest of class T. The digester calls
// Init itself.
template <class T>
std::unique_ptr<TDECHash> Make() {
  return std::make_unique<T>();
}

// clang-format off
const std::array<THashAlgorithmInfo, HashAlgorithmCount> Table = {{
  {0, L"CRC (16)", L"CRC16", true, L"chkCRC16", L"16", L"CRC", 1, "CRC16", 4, nullptr},
  {1, L"CRC (32)", L"CRC32", false, L"chkCRC32", L"32", L"CRC", 2, "CRC32", 8, nullptr},
  {2, L"Haval (128)", L"Haval128", false, L"chkHaval128", L"128", L"Haval", 3, "Haval128", 0, Make<THash_Haval128>},
  {3, L"Haval (160)", L"Haval160", false, L"chkHaval160", L"160", L"Haval", 4, "Haval160", 0, Make<THash_Haval160>},
  {4, L"Haval (192)", L"Haval192", false, L"chkHaval192", L"192", L"Haval", 5, "Haval192", 0, Make<THash_Haval192>},
  {5, L"Haval (224)", L"Haval224", false, L"chkHaval224", L"224", L"Haval", 6, "Haval224", 0, Make<THash_Haval224>},
  {6, L"Haval (256)", L"Haval256", false, L"chkHaval256", L"256", L"Haval", 7, "Haval256", 0, Make<THash_Haval256>},
  {7, L"MD2 (128)", L"MD2", false, L"chkMD2", L"2 - 128", L"MD", 8, "MD2", 0, Make<THash_MD2>},
  {8, L"MD4 (128)", L"MD4", false, L"chkMD4", L"4 - 128", L"MD", 9, "MD4", 0, Make<THash_MD4>},
  {9, L"MD5 (128)", L"MD5", true, L"chkMD5", L"5 - 128", L"MD", 10, "MD5", 0, Make<THash_MD5>},
  {10, L"Ripe MD (128)", L"RipeMD128", false, L"chkRipeMD128", L"128", L"Ripe MD", 12, "RipeMD128", 0, Make<THash_RipeMD128>},
  {11, L"Ripe MD (160)", L"RipeMD160", false, L"chkRipeMD160", L"160", L"Ripe MD", 13, "RipeMD160", 0, Make<THash_RipeMD160>},
  {12, L"Ripe MD (256)", L"RipeMD256", false, L"chkRipeMD256", L"256", L"Ripe MD", 14, "RipeMD256", 0, Make<THash_RipeMD256>},
  {13, L"Ripe MD (320)", L"RipeMD320", false, L"chkRipeMD320", L"320", L"Ripe MD", 15, "RipeMD320", 0, Make<THash_RipeMD320>},
  {14, L"SHA-1 (160)", L"SHA1", true, L"chkSHA1", L"160", L"SHA-1", 17, "SHA1", 0, Make<THash_SHA1>},
  {15, L"SHA-2 (256)", L"SHA256", true, L"chkSHA256", L"256", L"SHA-2", 18, "SHA256", 0, Make<THash_SHA256>},
  {16, L"SHA-2 (384)", L"SHA384", false, L"chkSHA384", L"384", L"SHA-2", 19, "SHA384", 0, Make<THash_SHA384>},
  {17, L"SHA-2 (512)", L"SHA512", true, L"chkSHA512", L"512", L"SHA-2", 20, "SHA512", 0, Make<THash_SHA512>},
  {18, L"SHA-3 (256)", L"SHA3_256", true, L"chkSHA3_256", L"256", L"SHA-3", 21, "SHA3_256", 0, Make<THash_SHA3_256>},
  {19, L"SHA-3 (384)", L"SHA3_384", false, L"chkSHA3_384", L"384", L"SHA-3", 22, "SHA3_384", 0, Make<THash_SHA3_384>},
  {20, L"SHA-3 (512)", L"SHA3_512", true, L"chkSHA3_512", L"512", L"SHA-3", 23, "SHA3_512", 0, Make<THash_SHA3_512>},
  {21, L"Tiger (128)", L"Tiger", false, L"chkTiger", L"128", L"Tiger", 27, "Tiger", 0, Make<THash_Tiger>},
  {22, L"Panama (256)", L"Panama", false, L"chkPanama", L"256", L"Panama", 11, "Panama", 0, Make<THash_Panama>},
  {23, L"Whirlpool (512)", L"Whirlpool", false, L"chkWhirlpool", L"512", L"Whirlpool", 28, "WhirlpoolT", 0, Make<THash_WhirlpoolT>},
  {24, L"Whirlpool1 (512)", L"Whirlpool1", false, L"chkWhirlpool1", L" 1 - 512", L"Whirlpool", 29, "Whirlpool1", 0, Make<THash_Whirlpool1>},
  {25, L"Square (128)", L"Square", false, L"chkSquare", L"Square", L"Square", 26, "Square", 0, Make<THash_Square>},
  {26, L"Snefru (128)", L"Snefru128", false, L"chkSnefru128", L"128", L"Snefru", 24, "Snefru128", 0, Make<THash_Snefru128>},
  {27, L"Snefru (256)", L"Snefru256", false, L"chkSnefru256", L"256", L"Snefru", 25, "Snefru256", 0, Make<THash_Snefru256>},
  {28, L"Sapphire (128)", L"Sapphire", false, L"chkSapphire", L"128", L"Sapphire", 16, "Sapphire", 0, Make<THash_Sapphire>},
}};
// clang-format on

}  // namespace

// The rows are declared with Index equal to their position, so this is index order.
const std::array<THashAlgorithmInfo, HashAlgorithmCount>& HashAlgorithms() { return Table; }

const std::array<const THashAlgorithmInfo*, HashAlgorithmCount>& HashAlgorithmsInResultOrder() {
  // Built once, on the first call, by placing each row at ResultPosition - 1. This needs
  // ResultPosition to run through 1..29 with no repeats. For example, Panama (index 22, position
  // 11) lands in O[10].
  static const std::array<const THashAlgorithmInfo*, HashAlgorithmCount> Order = [] {
    std::array<const THashAlgorithmInfo*, HashAlgorithmCount> O{};
    for (const THashAlgorithmInfo& A : Table) O[A.ResultPosition - 1] = &A;
    return O;
  }();
  return Order;
}

// A linear scan with an exact, case-sensitive compare. "WhirlpoolT" finds row 23, but "Whirlpool"
// finds nothing, because the short name differs from the column caption.
const THashAlgorithmInfo* FindHashAlgorithm(std::string_view ShortName) {
  for (const THashAlgorithmInfo& A : Table)
    if (ShortName == A.ShortName) return &A;
  return nullptr;
}

// The same scan over the wide column captions, such as "SHA-2 (256)".
const THashAlgorithmInfo* FindHashAlgorithmByColumn(std::wstring_view ColumnName) {
  for (const THashAlgorithmInfo& A : Table)
    if (ColumnName == A.ColumnName) return &A;
  return nullptr;
}

// FInfo is a reference, so Info must outlive the digester; the table rows do. For the CRC rows
// FHash stays empty, and every later call takes the CRC path.
THashDigester::THashDigester(const THashAlgorithmInfo& Info) : FInfo(Info) {
  if (FInfo.Make) FHash = FInfo.Make();
  Start();
}

void THashDigester::Start() {
  if (FHash)
    FHash->Init();
  else
    CRCPreparePreset(FCRC, FInfo.CRCPreset);
}

void THashDigester::Update(const std::uint8_t* Data, std::size_t Size) {
  // Calc and CRCUpdate take 32-bit sizes.
  constexpr std::size_t Step = std::size_t(1) << 30;
  // Feeds pieces of at most 2^30 bytes, which fit both the signed Calc size and the unsigned CRC
  // size. For example, 3 GiB goes in as three 1 GiB calls, and a Size of 0 makes no call at all.
  while (Size > 0) {
    std::size_t N = std::min(Size, Step);
    if (FHash)
      FHash->Calc(Data, static_cast<std::int32_t>(N));
    else
      CRCUpdate(FCRC, Data, static_cast<std::uint32_t>(N));
    Data += N;
    Size -= N;
  }
}

std::wstring THashDigester::Finish() {
  std::wstring Result;
  if (FHash) {
    // The digest is read only after Done has run on the accumulated state.
    FHash->Done();
    Result = FHash->DigestAsString(TFormat_HEX::Class());
  } else {
    // Bits decides how many hexadecimal digits the CRC value is padded to.
    Result = CRCAsString(CRCFinish(FCRC), FCRC.Bits);
  }
  // Start runs only after the result has been taken, because it reinitializes the very state the
  // result was read from.
  Start();
  return Result;
}

// A one-shot digester. The restart inside Finish is simply discarded along with the object.
std::wstring HashOfBuffer(const THashAlgorithmInfo& Info, const void* Data, std::size_t Size) {
  THashDigester D(Info);
  D.Update(static_cast<const std::uint8_t*>(Data), Size);
  return D.Finish();
}
