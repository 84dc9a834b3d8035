// Portable: no <windows.h>. The case and letter tables come from the runtime library (which asks
// Windows on Windows and uses its own mapping natively) and from the C library's classification.
#include "panel/search/FindFileContent.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cwctype>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/streams/BufferedStreamReaderWide.h"
#include "platform/rtl/SysUtils.h"

TStringVariants TStringVariants::FromPhrase(const std::wstring& Phrase) {
  TStringVariants v;
  v.Unicode = Phrase;
  v.Utf8 = UTF8Encode(Phrase);
  v.AnsiExact = CanEncode(Phrase, 0);
  v.Ansi = v.AnsiExact ? StringToAnsi(Phrase) : std::string();
  return v;
}

namespace {

TSearchCharTables BuildSearchCharTables() {
  TSearchCharTables t;
  t.WideIdentity.resize(65536);
  t.WideLower.resize(65536);
  t.WideDelimiter.resize(65536);
  std::wstring all(65536, L'\0');
  for (unsigned u = 0; u < 65536; ++u) all[u] = static_cast<wchar_t>(u);
  const std::wstring lower = AnsiLowerCase(all);
  for (unsigned u = 0; u < 65536; ++u) {
    t.WideIdentity[u] = static_cast<std::uint16_t>(u);
    // Surrogates stay themselves: a case mapping of half a character means nothing.
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    t.WideLower[u] =
        surrogate || lower.size() != all.size() ? static_cast<std::uint16_t>(u) : static_cast<std::uint16_t>(lower[u]);
    t.WideDelimiter[u] = u == 0 || surrogate || !std::iswalnum(static_cast<wint_t>(u));
    if (t.WideLower[u] != u) t.WideLowerSources.emplace_back(t.WideLower[u], static_cast<std::uint16_t>(u));
  }
  std::sort(t.WideLowerSources.begin(), t.WideLowerSources.end());
  for (unsigned b = 0; b < 256; ++b) {
    t.ByteIdentity[b] = static_cast<std::uint8_t>(b);
    t.ByteLower[b] = static_cast<std::uint8_t>(b);
    t.ByteDelimiter[b] = 1;
    if (b == 0) continue;
    const char c = static_cast<char>(b);
    std::wstring w;
    if (!TryCodePageToString(std::string_view(&c, 1), 0, w) || w.size() != 1) continue;
    t.ByteDelimiter[b] = t.WideDelimiter[static_cast<std::uint16_t>(w[0])];
    const std::wstring lw(1, static_cast<wchar_t>(t.WideLower[static_cast<std::uint16_t>(w[0])]));
    std::string back;
    if (CanEncode(lw, 0) && (back = StringToAnsi(lw)).size() == 1) t.ByteLower[b] = static_cast<std::uint8_t>(back[0]);
  }
  return t;
}

constexpr size_t npos = static_cast<size_t>(-1);

// Reads up to Count bytes; a failed read raises (a file that cannot be read is never "no match").
size_t ReadSome(TStream& Stream, void* Buffer, size_t Count) {
  const int32_t n = Stream.Read(Buffer, static_cast<int32_t>(Count));
  if (n < 0) throw EReadError(L"Stream read error");
  return static_cast<size_t>(n);
}

#if defined(__SSE2__)
// The raw units whose fold is Folded: every one of them, or false when there are more than Max
// (the vector search below must never miss a unit that folds to the phrase's).
bool FoldSources(const std::uint8_t* Fold, std::uint8_t Folded, std::uint8_t* Out, size_t Max, size_t& Count) {
  Count = 0;
  for (unsigned b = 0; b < 256; ++b)
    if (Fold[b] == Folded) {
      if (Count == Max) return false;
      Out[Count++] = static_cast<std::uint8_t>(b);
    }
  return Count > 0;
}

bool FoldSources(const std::uint16_t* Fold, std::uint16_t Folded, std::uint16_t* Out, size_t Max, size_t& Count) {
  const TSearchCharTables& t = SearchCharTables();
  Count = 0;
  if (Fold[Folded] == Folded) Out[Count++] = Folded;
  if (Fold == t.WideIdentity.data()) return true;
  // Every other unit that folds to it (a lower-case table maps few units to anything but itself).
  auto range =
      std::equal_range(t.WideLowerSources.begin(), t.WideLowerSources.end(), std::make_pair(Folded, std::uint16_t{0}),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == Folded) continue;
    if (Count == Max) return false;
    Out[Count++] = it->second;
  }
  return Count > 0;
}

// How common a folded unit is in ordinary text, to pick the phrase's two least common units as
// the vector search's anchors: spaces and small letters are everywhere (and so are zero bytes
// where UTF-16 text is searched as bytes), other ASCII less so, the rest least.
int Commonness(unsigned U) {
  if (U == ' ' || (U >= 'a' && U <= 'z') || U == 0) return 2;
  return U < 0x80 ? 1 : 0;
}

#endif

// The folded phrase and its Horspool skips, keyed by the low byte of a folded unit (units that
// share a low byte take the smallest skip, which stays correct). Where the vector unit exists,
// the search instead compares 16 bytes at once against two anchor units of the phrase (every
// raw unit that folds to each) and checks the whole phrase only where both agree: most text then
// costs a few instructions per 16 bytes, as a plain memory scan does.
template <class Unit>
struct TFoldedPhrase {
  static constexpr size_t MaxSources = 4;
  std::vector<Unit> P;
  size_t Skip[256];
  bool Vector = false;
  size_t Off[2] = {0, 0};
  Unit Src[2][MaxSources] = {};
  size_t SrcCount[2] = {0, 0};

  TFoldedPhrase(const Unit* Src_, size_t N, const Unit* Fold) : P(N) {
    for (size_t i = 0; i < N; ++i) P[i] = Fold[Src_[i]];
    for (size_t& s : Skip) s = N;
    for (size_t i = 0; i + 1 < N; ++i) Skip[P[i] & 0xFF] = N - 1 - i;
#if defined(__SSE2__)
    // The two least common units (the later one on a tie, and never the same position twice).
    size_t a = N - 1, b = 0;
    for (size_t i = N; i-- > 0;)
      if (Commonness(P[i]) < Commonness(P[a])) a = i;
    b = a == 0 ? N - 1 : 0;
    for (size_t i = N; i-- > 0;)
      if (i != a && Commonness(P[i]) < Commonness(P[b])) b = i;
    Off[0] = a;
    Off[1] = N > 1 ? b : a;
    Vector = FoldSources(Fold, P[Off[0]], Src[0], MaxSources, SrcCount[0]) &&
             FoldSources(Fold, P[Off[1]], Src[1], MaxSources, SrcCount[1]);
#endif
  }

  bool MatchesAt(const Unit* A, size_t S, const Unit* Fold) const {
    for (size_t j = 0; j < P.size(); ++j)
      if (Fold[A[S + j]] != P[j]) return false;
    return true;
  }

  // First occurrence in A[From..Len), or npos.
  size_t Find(const Unit* A, size_t From, size_t Len, const Unit* Fold) const {
#if defined(__SSE2__)
    if (Vector) return FindVector(A, From, Len, Fold);
#endif
    const size_t n = P.size();
    const Unit last = P[n - 1];
    size_t s = From;
    while (s + n <= Len) {
      const Unit c = Fold[A[s + n - 1]];
      if (c == last) {
        size_t j = n - 1;
        while (j > 0 && Fold[A[s + j - 1]] == P[j - 1]) --j;
        if (j == 0) return s;
      }
      s += Skip[c & 0xFF];
    }
    return npos;
  }

#if defined(__SSE2__)
  static __m128i Splat(Unit U) {
    if constexpr (sizeof(Unit) == 1)
      return _mm_set1_epi8(static_cast<char>(U));
    else
      return _mm_set1_epi16(static_cast<short>(U));
  }
  static __m128i Equal(__m128i X, __m128i Y) {
    if constexpr (sizeof(Unit) == 1)
      return _mm_cmpeq_epi8(X, Y);
    else
      return _mm_cmpeq_epi16(X, Y);
  }
  __m128i AnyOf(int K, __m128i X) const {
    __m128i m = Equal(X, Splat(Src[K][0]));
    for (size_t i = 1; i < SrcCount[K]; ++i) m = _mm_or_si128(m, Equal(X, Splat(Src[K][i])));
    return m;
  }

  size_t FindVector(const Unit* A, size_t From, size_t Len, const Unit* Fold) const {
    constexpr size_t Lanes = 16 / sizeof(Unit);
    const size_t n = P.size();
    const size_t reach = std::max(Off[0], Off[1]) + Lanes;  // units a step loads past its start
    size_t s = From;
    for (; s + std::max(reach, n) <= Len; s += Lanes) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + s + Off[0]));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + s + Off[1]));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(AnyOf(0, x), AnyOf(1, y))));
      while (mask) {
        const size_t k = static_cast<size_t>(__builtin_ctz(mask)) / sizeof(Unit);
        if (s + k + n <= Len && MatchesAt(A, s + k, Fold)) return s + k;
        mask &= ~((sizeof(Unit) == 1 ? 1u : 3u) << (k * sizeof(Unit)));
      }
    }
    for (; s + n <= Len; ++s)
      if (MatchesAt(A, s, Fold)) return s;
    return npos;
  }
#endif
};

// A thread's read buffers, kept from file to file: a search reads thousands of files on several
// threads, and buffers this large, allocated and freed per file, are mapped and unmapped by the
// system each time (page faults and a process-wide lock), which cost more than the search itself.
template <class Unit, int Kind>
std::vector<Unit>& ThreadBuffer(size_t Size) {
  thread_local std::vector<Unit> Buffer;
  Buffer.resize(Size);
  return Buffer;
}

// One scan over a run of units delivered block by block. The last phrase-length units of a block
// stay in front of the next one, so an occurrence across the edge is seen whole and the unit
// after a match at the edge is known before it is judged. Align: an occurrence counts only where
// it starts at a multiple of it from the start of the run (UTF-16 searched as bytes: 2).
template <class Unit>
class TUnitScanner {
 public:
  TUnitScanner(const Unit* Phrase, size_t N, const Unit* Fold, const std::uint8_t* Delimiter, bool WholeWord,
               size_t BlockUnits, size_t Align = 1)
      : FPhrase(Phrase, N, Fold),
        FFold(Fold),
        FDelim(Delimiter),
        FWhole(WholeWord),
        FAlign(Align),
        FBuf(ThreadBuffer<Unit, 0>(N + BlockUnits + 4)) {}

  // Room for new units after the carried ones; Commit says how many were written.
  Unit* Tail() { return FBuf.data() + FLen; }
  size_t Room() const { return FBuf.size() - FLen; }
  void Commit(size_t Count) { FLen += Count; }

  // Searches what has been delivered; AtEnd: nothing follows.
  bool Search(bool AtEnd) {
    const size_t n = FPhrase.P.size();
    for (size_t pos = 0, p; (p = FPhrase.Find(FBuf.data(), pos, FLen, FFold)) != npos; pos = p + 1) {
      if ((FStart + p) % FAlign != 0) continue;
      if (!FWhole) return true;
      const Unit before = p > 0 ? FBuf[p - 1] : FPrev;
      if (!FDelim[before]) continue;
      if (p + n < FLen) {
        if (FDelim[FBuf[p + n]]) return true;
      } else if (AtEnd) {
        return true;
      } else {
        break;  // the unit after it comes with the next block; it stays in the carried units
      }
    }
    const size_t keep = std::min(FLen, n);
    if (FLen > keep) FPrev = FBuf[FLen - keep - 1];
    std::memmove(FBuf.data(), FBuf.data() + (FLen - keep), keep * sizeof(Unit));
    FStart += FLen - keep;
    FLen = keep;
    return false;
  }

 private:
  TFoldedPhrase<Unit> FPhrase;
  const Unit* FFold;
  const std::uint8_t* FDelim;
  bool FWhole;
  size_t FAlign;
  std::vector<Unit>& FBuf;
  size_t FLen = 0;
  std::uint64_t FStart = 0;  // units of the run before FBuf[0]
  Unit FPrev = 0;            // the unit before FBuf[0]; 0 (a delimiter) at the start of the file
};

bool Answer(bool Found, TContentSearchOptions Options) { return (Options & csoNegate) ? !Found : Found; }

size_t BlockBytes(const TScanControl& Control) {
  return static_cast<size_t>(std::max<std::int32_t>(Control.BlockSize, 16));
}

void CheckCancel(const TScanControl& Control) {
  if (Control.Cancel && Control.Cancel->load(std::memory_order_relaxed)) throw EAbort(L"Content search cancelled");
}

bool ScanBytes(TStream& Stream, const std::string& Phrase, TContentSearchOptions Options, const TScanControl& Control,
               size_t Align = 1) {
  const TSearchCharTables& t = SearchCharTables();
  const std::uint8_t* fold = (Options & csoCaseSensitive) ? t.ByteIdentity : t.ByteLower;
  TUnitScanner<std::uint8_t> scan(reinterpret_cast<const std::uint8_t*>(Phrase.data()), Phrase.size(), fold,
                                  t.ByteDelimiter, (Options & csoWholeWord) != 0, BlockBytes(Control), Align);
  for (;;) {
    CheckCancel(Control);
    const size_t got = ReadSome(Stream, scan.Tail(), std::min(scan.Room(), BlockBytes(Control)));
    scan.Commit(got);
    if (scan.Search(got == 0)) return true;
    if (got == 0) return false;
  }
}

// Wide scans share this: Decode turns the staged bytes into units and says how many bytes it
// left for the next round (an odd byte, a character cut by the block's end).
template <class Decode>
bool ScanWide(TStream& Stream, const std::wstring& Phrase, TContentSearchOptions Options, const TScanControl& Control,
              Decode&& DecodeBytes) {
  const TSearchCharTables& t = SearchCharTables();
  const std::uint16_t* fold = (Options & csoCaseSensitive) ? t.WideIdentity.data() : t.WideLower.data();
  std::vector<std::uint16_t> phrase(Phrase.begin(), Phrase.end());
  const size_t block = BlockBytes(Control);
  TUnitScanner<std::uint16_t> scan(phrase.data(), phrase.size(), fold, t.WideDelimiter.data(),
                                   (Options & csoWholeWord) != 0, block);
  std::vector<std::uint8_t>& staged = ThreadBuffer<std::uint8_t, 1>(block + 8);
  size_t pending = 0;
  for (;;) {
    CheckCancel(Control);
    const size_t got = ReadSome(Stream, staged.data() + pending, block);
    const bool atEnd = got == 0;
    const size_t total = pending + got;
    size_t units = 0;
    pending = DecodeBytes(staged.data(), total, atEnd, scan.Tail(), units);
    scan.Commit(units);
    if (pending) std::memmove(staged.data(), staged.data() + (total - pending), pending);
    if (scan.Search(atEnd)) return true;
    if (atEnd) return false;
  }
}

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD. Returns the bytes of a character cut short
// by the end of the block (none at the end of the file).
size_t DecodeUtf8(const std::uint8_t* S, size_t N, bool AtEnd, std::uint16_t* Out, size_t& Units) {
  size_t i = 0, o = 0;
  while (i < N) {
    const std::uint8_t b = S[i];
    if (b < 0x80) {
      Out[o++] = b;
      ++i;
      continue;
    }
    size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
      len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    bool ok = len != 0;
    size_t k = 1;
    for (; ok && k < len && i + k < N; ++k) {
      const std::uint8_t c = S[i + k];
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) ok = false;
    }
    if (ok && i + len > N) {
      if (!AtEnd) break;  // the rest of the character comes with the next block
      ok = false;
    }
    if (!ok) {
      Out[o++] = 0xFFFD;
      ++i;
      continue;
    }
    std::uint32_t cp = b & (0x7F >> len);
    for (k = 1; k < len; ++k) cp = (cp << 6) | (S[i + k] & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      Out[o++] = static_cast<std::uint16_t>(0xD800 + (cp >> 10));
      Out[o++] = static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      Out[o++] = static_cast<std::uint16_t>(cp);
    }
    i += len;
  }
  Units = o;
  return N - i;
}

// The rest of the stream, judged as the line reader judges text (TUtf8Judge).
bool WholeStreamIsUtf8(TStream& Stream, const TScanControl& Control) {
  TUtf8Judge Judge;
  std::vector<char> Block(BlockBytes(Control));
  for (;;) {
    CheckCancel(Control);
    const int32_t N = Stream.Read(Block.data(), static_cast<int32_t>(Block.size()));
    if (N <= 0) break;
    Judge.Add(Block.data(), static_cast<size_t>(N));
    if (Judge.Verdict(false) == TUtf8Judge::uvNotUtf8) return false;
  }
  return Judge.Verdict(true) == TUtf8Judge::uvUtf8;
}

}  // namespace

const TSearchCharTables& SearchCharTables() {
  static const TSearchCharTables tables = BuildSearchCharTables();
  return tables;
}

bool ScanAnsiStream(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options,
                    const TScanControl& Control) {
  if (Variants.Unicode.empty()) return Answer(true, Options);
  if (!Variants.AnsiExact || Variants.Ansi.empty()) return Answer(false, Options);
  return Answer(ScanBytes(Stream, Variants.Ansi, Options, Control), Options);
}

bool ScanUtf16Stream(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options, bool BigEndian,
                     const TScanControl& Control) {
  if (Variants.Unicode.empty()) return Answer(true, Options);
  if ((Options & csoCaseSensitive) && !(Options & csoWholeWord)) {
    // Units equal to the phrase's are its bytes in the file's order at an even offset: the same
    // question asked of the bytes as they were read, without turning them into units first.
    std::string bytes;
    for (const wchar_t c : Variants.Unicode) {
      const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
      bytes += BigEndian ? hi : lo;
      bytes += BigEndian ? lo : hi;
    }
    return Answer(ScanBytes(Stream, bytes, Options, Control, 2), Options);
  }
  const bool found = ScanWide(Stream, Variants.Unicode, Options, Control,
                              [BigEndian](const std::uint8_t* S, size_t N, bool, std::uint16_t* Out, size_t& Units) {
                                const size_t pairs = N / 2;
                                if constexpr (std::endian::native == std::endian::little) {
                                  if (!BigEndian) {
                                    std::memcpy(Out, S, pairs * 2);
                                    Units = pairs;
                                    return N - 2 * pairs;
                                  }
                                }
                                if (BigEndian) {
                                  for (size_t i = 0; i < pairs; ++i)
                                    Out[i] = static_cast<std::uint16_t>((S[2 * i] << 8) | S[2 * i + 1]);
                                } else {
                                  for (size_t i = 0; i < pairs; ++i)
                                    Out[i] = static_cast<std::uint16_t>(S[2 * i] | (S[2 * i + 1] << 8));
                                }
                                Units = pairs;
                                return N - 2 * pairs;  // an odd last byte waits (and is dropped at the end)
                              });
  return Answer(found, Options);
}

bool ScanUtf8Stream(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options,
                    const TScanControl& Control) {
  if (Variants.Unicode.empty()) return Answer(true, Options);
  // Byte for byte is the same question when neither case nor neighbours need the characters.
  if ((Options & csoCaseSensitive) && !(Options & csoWholeWord))
    return Answer(ScanBytes(Stream, Variants.Utf8, Options, Control), Options);
  return Answer(ScanWide(Stream, Variants.Unicode, Options, Control, DecodeUtf8), Options);
}

bool StreamContainsPhrase(TStream& Stream, const TStringVariants& Variants, TContentSearchOptions Options,
                          const TScanControl& Control) {
  const int64 start = Stream.GetPosition();
  std::uint8_t mark[3] = {0, 0, 0};
  const size_t got = ReadSome(Stream, mark, 3);
  if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    Stream.SetPosition(start + 2);
    return ScanUtf16Stream(Stream, Variants, Options, false, Control);
  }
  if (got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
    Stream.SetPosition(start + 2);
    return ScanUtf16Stream(Stream, Variants, Options, true, Control);
  }
  if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    return ScanUtf8Stream(Stream, Variants, Options, Control);
  Stream.SetPosition(start);
  // Without a mark a file is UTF-8 when all of it is, as every reader of text here judges it. A
  // phrase of ASCII alone has the same bytes either way; another one needs the judgement first.
  if (!TWideBufferedStreamReader::IsAsciiLine(Variants.Utf8.data(), Variants.Utf8.size()) &&
      WholeStreamIsUtf8(Stream, Control)) {
    Stream.SetPosition(start);
    return ScanUtf8Stream(Stream, Variants, Options, Control);
  }
  Stream.SetPosition(start);
  return ScanAnsiStream(Stream, Variants, Options, Control);
}

bool WildcardMatch(const std::wstring& Pattern, const std::wstring& Subject) {
  const std::uint16_t* low = SearchCharTables().WideLower.data();
  auto fold = [low](wchar_t c) { return low[static_cast<std::uint16_t>(c)]; };
  // Iterative form of "try each occurrence of the character after the star": remember the last
  // star and where the subject stood, and on a mismatch let the star eat one more character.
  size_t p = 0, s = 0, starP = npos, starS = 0;
  while (s < Subject.size()) {
    if (p < Pattern.size() && Pattern[p] == L'*') {
      while (p < Pattern.size() && (Pattern[p] == L'*' || Pattern[p] == L'?')) ++p;
      if (p == Pattern.size()) return true;
      starP = p;
      starS = s;
    } else if (p < Pattern.size() && (Pattern[p] == L'?' || fold(Pattern[p]) == fold(Subject[s]))) {
      ++p;
      ++s;
    } else if (starP != npos) {
      p = starP;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < Pattern.size() && (Pattern[p] == L'*' || Pattern[p] == L'?')) ++p;
  return p == Pattern.size();
}
