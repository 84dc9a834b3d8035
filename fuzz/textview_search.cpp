// The text view's stream search: for any data, phrase of ASCII letters, option set and block
// size, the matches found step by step forward and step by step backward are exactly those of a
// plain check of every position (the reference knows nothing of blocks, carried context or skip
// tables). Single-byte text, UTF-16 LE and raw bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATStreamSearch.h"

namespace {

std::uint32_t Fold(std::uint32_t U, bool CaseSens) { return (!CaseSens && U >= 'A' && U <= 'Z') ? U + 32 : U; }

bool WordByte(std::uint8_t B) {
  const std::wstring W = CodePageToString(std::string(1, static_cast<char>(B)), 1252);
  return W.size() == 1 && ATIsWordChar(static_cast<std::uint16_t>(W[0]));
}

std::vector<std::int64_t> Reference(const std::string& Data, const std::wstring& Phrase, int Kind, bool CaseSens,
                                    bool Whole) {
  std::vector<std::int64_t> R;
  const std::size_t Unit = Kind == 1 ? 2 : 1;
  const std::size_t Count = Data.size() / Unit, M = Phrase.size();
  auto At = [&](std::size_t I) -> std::uint32_t {
    if (Unit == 1) return static_cast<std::uint8_t>(Data[I]);
    return static_cast<std::uint8_t>(Data[2 * I]) | (static_cast<std::uint8_t>(Data[2 * I + 1]) << 8);
  };
  for (std::size_t P = 0; P + M <= Count; ++P) {
    std::size_t K = 0;
    while (K < M && (Kind == 2 ? At(P + K) == static_cast<std::uint32_t>(Phrase[K])
                               : Fold(At(P + K), CaseSens) == Fold(Phrase[K], CaseSens)))
      ++K;
    if (K < M) continue;
    if (Whole && Kind != 2) {
      auto IsWord = [&](std::size_t I) {
        return Unit == 1 ? WordByte(static_cast<std::uint8_t>(At(I))) : ATIsWordChar(At(I));
      };
      if ((P > 0 && IsWord(P - 1)) || (P + M < Count && IsWord(P + M))) continue;
    }
    R.push_back(static_cast<std::int64_t>(P * Unit));
  }
  return R;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 3) return 0;
  const int Kind = Bytes[0] % 3;  // 0: code page, 1: UTF-16 LE, 2: raw bytes
  const bool CaseSens = Bytes[0] & 4, Whole = Bytes[0] & 8;
  const std::size_t Block = 2 + (Bytes[1] % 32) * 2;
  const std::size_t PLen = 1 + Bytes[2] % 6;
  if (Size < 3 + PLen) return 0;
  std::wstring Phrase;
  for (std::size_t i = 0; i < PLen; ++i) Phrase += static_cast<wchar_t>("aAbB_ 1."[Bytes[3 + i] % 8]);
  const std::string Data(reinterpret_cast<const char*>(Bytes + 3 + PLen), Size - 3 - PLen);

  TATStreamSearch S;
  S.BlockSize = Block;
  bool Ok;
  if (Kind == 2)
    Ok = S.SetBytes(std::string(Phrase.begin(), Phrase.end()));
  else
    Ok = S.SetText(Phrase, Kind == 1 ? scUtf16LE : scCodePage, 1252, CaseSens, Whole);
  if (!Ok) abort();
  const std::vector<std::int64_t> Want = Reference(Data, Phrase, Kind, CaseSens, Whole);
  TATMemorySource Src(Data);
  std::vector<std::int64_t> Fwd, Back;
  std::int64_t Start = 0, Len = 0, From = 0;
  while (S.Find(Src, From, false, Start, Len)) {
    if (Len != static_cast<std::int64_t>(PLen * (Kind == 1 ? 2 : 1))) abort();
    Fwd.push_back(Start);
    From = Start + 1;
  }
  From = static_cast<std::int64_t>(Data.size());
  while (S.Find(Src, From, true, Start, Len)) {
    Back.insert(Back.begin(), Start);
    From = Start;
  }
  if (Fwd != Want || Back != Want) abort();
  return 0;
}
