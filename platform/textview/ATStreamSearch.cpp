/*
 * Implements the stream search. SetText or SetBytes turn the phrase into units as they lie in the
 * file, each with an alternative unit for its other case, and BuildSkip fills the Horspool shift
 * table from both. Scan walks one buffer of units, tests the last unit first, checks word
 * boundaries when asked and reports starts through a callback. Find drives Scan over overlapping
 * blocks read from a TATByteSource, forward or backward; FindAll runs it once over a buffer in
 * memory. Both return nothing until a non-empty phrase has been set.
 */
#include "platform/textview/ATStreamSearch.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/rtl/SysUtils.h"

std::size_t TATMemorySource::ReadAt(std::int64_t Pos, void* Buffer, std::size_t Count) {
  // A position at or past the end reads nothing; otherwise N clamps Count to the bytes after Pos.
  if (Pos < 0 || Pos >= Size()) return 0;
  const std::size_t N = std::min<std::size_t>(Count, FData.size() - static_cast<std::size_t>(Pos));
  std::memcpy(Buffer, FData.data() + Pos, N);
  return N;
}

bool ATIsWordChar(std::uint32_t C) {
  if (C < 0x80) return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_';
  if (C >= 0xD800 && C <= 0xDFFF) return true;  // a half of a pair: part of a character beyond the BMP
  // Code points beyond the BMP, as decoded from UTF-8, count as word characters without a lookup.
  if (C > 0xFFFF) return true;
  // Other non-ASCII units follow the C library's classification under the current locale.
  return std::iswalnum(static_cast<wint_t>(C)) != 0;
}

namespace {

// Returns the upper case of C, or its lower case when upper-casing leaves it unchanged; a
// character with no other case comes back as itself, and a mapping that changes length comes back
// longer, which the callers reject.
std::wstring OtherCase(wchar_t C) {
  const std::wstring S(1, C);
  std::wstring U = AnsiUpperCase(S);
  if (U != S) return U;
  return AnsiLowerCase(S);
}

// Decodes the UTF-8 character that starts at P (at most N bytes); 0xFFFD for an invalid one.
std::uint32_t DecodeUtf8(const std::uint8_t* P, std::size_t N) {
  // No bytes left, a continuation byte as lead, a length running past N or a bad continuation byte
  // all give 0xFFFD.
  if (!N) return 0xFFFD;
  const std::uint8_t B = P[0];
  if (B < 0x80) return B;
  int Len = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 0;
  if (!Len || static_cast<std::size_t>(Len) > N) return 0xFFFD;
  // 0x7F >> Len masks the lead's payload bits. Example: E2 82 AC gives Len 3 and C 0x02, then
  // 0x82, then 0x20AC.
  std::uint32_t C = B & (0x7F >> Len);
  for (int i = 1; i < Len; ++i) {
    if ((P[i] & 0xC0) != 0x80) return 0xFFFD;
    C = (C << 6) | (P[i] & 0x3F);
  }
  return C;
}

}  // namespace

bool TATStreamSearch::SetText(const std::wstring& Phrase, TATSearchCharset Charset, unsigned CodePage,
                              bool CaseSensitive, bool WholeWords) {
  FPattern.clear();
  FAlt.clear();
  FCharset = Charset;
  FWholeWords = WholeWords;
  FBigEndian = Charset == scUtf16BE;
  FUnit = (Charset == scUtf16LE || Charset == scUtf16BE) ? 2 : 1;
  // An empty phrase leaves an empty pattern, which Find and FindAll treat as nothing to find.
  if (Phrase.empty()) return false;
  if (FUnit == 2) {
    for (wchar_t C : Phrase) {
      FPattern.push_back(static_cast<std::uint16_t>(C));
      std::wstring O = CaseSensitive ? std::wstring() : OtherCase(C);
      // A case partner is used only when it is a single UTF-16 unit; otherwise the unit is its own
      // alternative and matches only as written.
      FAlt.push_back(O.size() == 1 ? static_cast<std::uint16_t>(O[0]) : static_cast<std::uint16_t>(C));
    }
  } else {
    const unsigned Cp = Charset == scUtf8 ? 65001 : CodePage;
    // A phrase the code page cannot encode is refused outright rather than searched for as
    // substituted bytes.
    if (Cp != 65001 && !CanEncode(Phrase, Cp)) return false;
    for (std::size_t i = 0; i < Phrase.size(); ++i) {
      // A pair of surrogates is one character of four UTF-8 bytes.
      const std::size_t N = (i + 1 < Phrase.size() && Phrase[i] >= 0xD800 && Phrase[i] <= 0xDBFF) ? 2 : 1;
      const std::wstring Ch = Phrase.substr(i, N);
      // N is 2 only for a high surrogate followed by another unit; i then steps past the second
      // unit.
      i += N - 1;
      const std::string Bytes = StringToCodePage(Ch, Cp);
      std::string AltBytes;
      // Surrogate pairs get no case alternative.
      if (!CaseSensitive && N == 1) {
        const std::wstring O = OtherCase(Ch[0]);
        if (O != Ch && CanEncode(O, Cp)) AltBytes = StringToCodePage(O, Cp);
      }
      if (AltBytes.size() != Bytes.size()) AltBytes = Bytes;  // cases of unequal length match exactly
      for (std::size_t k = 0; k < Bytes.size(); ++k) {
        // Bytes of a character and of its other case are paired position by position. Example,
        // UTF-8 'a': pattern 0x61 with alternative 0x41.
        FPattern.push_back(static_cast<std::uint8_t>(Bytes[k]));
        FAlt.push_back(static_cast<std::uint8_t>(AltBytes[k]));
      }
    }
    if (Charset == scCodePage && WholeWords) {
      // For whole words in a code page, each byte value is decoded alone once and marked a word
      // byte when it yields exactly one word character.
      FWordByte.assign(256, 0);
      for (int B = 0; B < 256; ++B) {
        const std::string One(1, static_cast<char>(B));
        const std::wstring W = CodePageToString(One, Cp);
        FWordByte[B] = W.size() == 1 && ATIsWordChar(static_cast<std::uint16_t>(W[0])) ? 1 : 0;
      }
    }
  }
  BuildSkip();
  return true;
}

bool TATStreamSearch::SetBytes(const std::string& Bytes) {
  FPattern.clear();
  FAlt.clear();
  FCharset = scCodePage;
  FUnit = 1;
  FBigEndian = false;
  FWholeWords = false;
  for (char C : Bytes) {
    FPattern.push_back(static_cast<std::uint8_t>(C));
    FAlt.push_back(static_cast<std::uint8_t>(C));
  }
  if (FPattern.empty()) return false;
  BuildSkip();
  return true;
}

void TATStreamSearch::BuildSkip() {
  const std::size_t M = FPattern.size();
  // A byte absent from the first M-1 units shifts the full length; a present one shifts by its
  // distance from the last unit. Example: "abcb" (M 4): a 3, b 2, c 1, others 4.
  for (auto& S : FSkip) S = M;
  for (std::size_t k = 0; k + 1 < M; ++k) {
    FSkip[FPattern[k] & 0xFF] = M - 1 - k;
    // As k rises the shifts shrink, so when units share a table slot (both cases, or UTF-16 units
    // with one low byte) the smaller shift wins and no match is skipped.
    FSkip[FAlt[k] & 0xFF] = M - 1 - k;
  }
}

std::uint32_t TATStreamSearch::UnitAt(const std::uint8_t* Data, std::size_t Index) const {
  if (FUnit == 1) return Data[Index];
  const std::uint8_t* P = Data + Index * 2;
  // The byte order decides which byte is high: LE bytes 41 00 and BE bytes 00 41 both give 0x0041.
  return FBigEndian ? (static_cast<std::uint32_t>(P[0]) << 8) | P[1] : (static_cast<std::uint32_t>(P[1]) << 8) | P[0];
}

bool TATStreamSearch::WordBoundaryOK(const std::uint8_t* Data, std::size_t Count, std::size_t Index) const {
  const std::size_t End = Index + FPattern.size();  // in units
  if (FUnit == 2) {
    if (Index > 0 && ATIsWordChar(UnitAt(Data, Index - 1))) return false;
    if (End < Count && ATIsWordChar(UnitAt(Data, End))) return false;
    return true;
  }
  if (FCharset == scUtf8) {
    if (Index > 0) {
      // Steps back over up to three continuation bytes to the lead of the character before the
      // match, and decodes no further than Index.
      std::size_t S = Index - 1;
      int Back = 0;
      while (S > 0 && Back < 3 && (Data[S] & 0xC0) == 0x80) --S, ++Back;
      if (ATIsWordChar(DecodeUtf8(Data + S, Index - S))) return false;
    }
    // The character after the match is decoded from the bytes that remain in the buffer.
    if (End < Count && ATIsWordChar(DecodeUtf8(Data + End, Count - End))) return false;
    return true;
  }
  // Single-byte code pages judge the neighbouring bytes through FWordByte, built by SetText.
  if (Index > 0 && FWordByte[Data[Index - 1]]) return false;
  if (End < Count && FWordByte[Data[End]]) return false;
  return true;
}

void TATStreamSearch::Scan(const std::uint8_t* Data, std::size_t Count, std::int64_t Base, std::size_t Lo,
                           std::size_t Hi, const std::function<bool(std::size_t Index)>& Hit) const {
  (void)Base;
  const std::size_t M = FPattern.size();
  // Fewer units than the phrase: nothing can match.
  if (!M || Count < M) return;
  // Hi is capped so each tested start leaves room for M units. Example: Count 10, M 3: starts up
  // to index 7.
  Hi = std::min(Hi, Count - M + 1);
  const std::uint32_t* P = FPattern.data();
  const std::uint32_t* A = FAlt.data();
  std::size_t I = Lo;
  if (FUnit == 1) {
    // The common case, kept free of the unit decoding.
    while (I < Hi) {
      const std::uint8_t Last = Data[I + M - 1];
      // Both cases are tried on the window's last unit, and only on a hit are the others compared
      // from the front.
      if (Last == P[M - 1] || Last == A[M - 1]) {
        std::size_t K = 0;
        while (K + 1 < M) {
          const std::uint8_t U = Data[I + K];
          if (U != P[K] && U != A[K]) break;
          ++K;
        }
        // K reaching M-1 means units 0..M-2 matched; the last one already did.
        if (K + 1 >= M && (!FWholeWords || WordBoundaryOK(Data, Count, I)))
          if (!Hit(I)) return;
      }
      // The shift comes from the window's last unit whether or not a match was found there.
      I += FSkip[Last];
    }
    return;
  }
  while (I < Hi) {
    const std::uint32_t Last = UnitAt(Data, I + M - 1);
    if (Last == P[M - 1] || Last == A[M - 1]) {
      std::size_t K = 0;
      while (K + 1 < M) {
        const std::uint32_t U = UnitAt(Data, I + K);
        if (U != P[K] && U != A[K]) break;
        ++K;
      }
      if (K + 1 >= M && (!FWholeWords || WordBoundaryOK(Data, Count, I)))
        if (!Hit(I)) return;
    }
    // Only the low byte of a UTF-16 unit selects the shift, as BuildSkip stored it.
    I += FSkip[Last & 0xFF];
  }
}

void TATStreamSearch::FindAll(const std::uint8_t* Data, std::size_t Size, std::int64_t Base,
                              const std::function<void(std::int64_t, std::int64_t)>& OnMatch) const {
  if (FPattern.empty()) return;
  // UTF-16 units are counted from even file offsets.
  std::size_t Skew = (FUnit == 2 && (Base & 1)) ? 1 : 0;
  // When Base is odd the first byte is skipped. Example: Base 101, Size 10: Skew 1, 4 units from
  // offset 102.
  const std::size_t Count = (Size - std::min(Size, Skew)) / FUnit;
  const std::int64_t Len = static_cast<std::int64_t>(PatternBytes());
  Scan(Data + Skew, Count, Base + static_cast<std::int64_t>(Skew), 0, Count, [&](std::size_t I) {
    // The unit index is turned back into a file offset, adding the skipped byte.
    OnMatch(Base + static_cast<std::int64_t>(Skew + I * FUnit), Len);
    return true;
  });
}

bool TATStreamSearch::Find(TATByteSource& Source, std::int64_t From, bool Backward, std::int64_t& Start,
                           std::int64_t& Length) {
  FCancelled = false;
  if (FPattern.empty()) return false;
  const std::int64_t Size = Source.Size();
  const std::int64_t PatLen = static_cast<std::int64_t>(PatternBytes());
  const std::int64_t Unit = static_cast<std::int64_t>(FUnit);
  // Context kept around a block: one character before a match and the phrase plus one character
  // after its start (4 bytes covers a UTF-8 character and a UTF-16 unit).
  const std::int64_t Before = FWholeWords ? 4 : 0;
  const std::int64_t After = PatLen + (FWholeWords ? 4 : 0);
  // Blocks are made even and at least 2 bytes so UTF-16 block edges stay on even offsets. Example:
  // BlockSize 7 gives 6.
  const std::int64_t Block = std::max<std::int64_t>(static_cast<std::int64_t>(BlockSize) & ~std::int64_t(1), 2);
  std::vector<std::uint8_t> Buf;

  // Reads [Lo - Before, Hi + After) and scans for starts in [Lo, Hi); Lo is even.
  auto ScanRange = [&](std::int64_t Lo, std::int64_t Hi, bool Last, std::int64_t& Found) -> bool {
    // RLo backs off for the character before a match and is rounded down to even for UTF-16; RHi
    // reaches past Hi so a match starting just before Hi is read whole.
    const std::int64_t RLo = std::max<std::int64_t>(0, Lo - Before) & ~std::int64_t(Unit - 1);
    const std::int64_t RHi = std::min(Size, Hi + After);
    // Too little left in the source to hold the phrase.
    if (RHi - RLo < PatLen) return false;
    Buf.resize(static_cast<std::size_t>(RHi - RLo));
    const std::size_t Got = Source.ReadAt(RLo, Buf.data(), Buf.size());
    // The read may come back short if the file shrank; only the whole units read are scanned.
    const std::size_t Count = Got / FUnit;
    const std::size_t IdxLo = static_cast<std::size_t>((Lo - RLo) / Unit);
    // IdxHi rounds up, so an odd Hi still admits the unit that starts just before it.
    const std::size_t IdxHi = static_cast<std::size_t>((Hi - RLo + Unit - 1) / Unit);
    bool Any = false;
    Scan(Buf.data(), Count, RLo, IdxLo, IdxHi, [&](std::size_t I) {
      // Forward (Last false) stops Scan at the first hit; backward lets it run on, so Found ends
      // as the block's last hit.
      Found = RLo + static_cast<std::int64_t>(I) * Unit;
      Any = true;
      return Last;  // backward: keep the last one of the block
    });
    return Any;
  };

  if (!Backward) {
    std::int64_t Pos = std::max<std::int64_t>(0, From);
    // UTF-16 forward searches round From up to even: 5 becomes 6.
    if (Unit == 2) Pos = (Pos + 1) & ~std::int64_t(1);
    while (Pos + PatLen <= Size) {
      if (OnBlock) OnBlock(Pos);
      // A cancel reports no match and sets FCancelled for Cancelled().
      if (Cancel && Cancel->load()) return FCancelled = true, false;
      const std::int64_t Hi = std::min(Size, Pos + Block);
      std::int64_t Found = -1;
      if (ScanRange(Pos, Hi, false, Found)) {
        Start = Found;
        Length = PatLen;
        return true;
      }
      // The next block starts where this one's start range ended; bytes read past Hi already
      // covered matches that straddle the edge.
      Pos = Hi;
    }
    return false;
  }
  // From is the exclusive end of the first backward block, so a match starting at From is not
  // found.
  std::int64_t Hi = std::min(From, Size);
  while (Hi > 0) {
    if (OnBlock) OnBlock(Hi);
    if (Cancel && Cancel->load()) return FCancelled = true, false;
    // Example: Hi 10, Block 4: blocks [6,10), [2,6), then [0,2).
    std::int64_t Lo = std::max<std::int64_t>(0, Hi - Block);
    if (Unit == 2) Lo &= ~std::int64_t(1);
    std::int64_t Found = -1;
    if (ScanRange(Lo, Hi, true, Found)) {
      Start = Found;
      Length = PatLen;
      return true;
    }
    // Stops after the block that begins at 0.
    Hi = Lo;
  }
  return false;
}
