// Portable: wildcard masks with sets (no Windows).
#include "platform/rtl/Masks.h"

namespace {

// Always throws. The position in the message is 1-based, so a fault at index 0 is reported as
// "(1)".
[[noreturn]] void Invalid(const std::wstring& mask, size_t pos) {
  throw EMaskException(L"'" + mask + L"' is an invalid mask at (" + IntToStr(static_cast<int64>(pos) + 1) + L")");
}

}  // namespace

// Parses the mask once into items, left to right. Literal characters and set bounds are folded to
// upper case here, so Matches only has to fold the name's characters. Example: "a**[!0-9]" gives
// Literal A, one AnyRun, and a negated Set (0,9).
TMask::TMask(const std::wstring& MaskValue) {
  const std::wstring& m = MaskValue;
  size_t i = 0;
  while (i < m.size()) {
    wchar_t c = m[i];
    if (c == L'*') {
      // A run of "*" collapses into one AnyRun, because repeated stars match nothing more and
      // would only add backtracking points.
      if (FItems.empty() || FItems.back().K != Item::AnyRun) FItems.push_back(Item(Item::AnyRun));
      ++i;
    } else if (c == L'?') {
      FItems.push_back(Item(Item::AnyChar));
      ++i;
    } else if (c == L'[') {
      const size_t start = i;
      Item it(Item::Set);
      ++i;
      // "!" negates only right after "["; anywhere else in the set it is an ordinary member.
      if (i < m.size() && m[i] == L'!') {
        it.Negate = true;
        ++i;
      }
      bool closed = false;
      while (i < m.size()) {
        wchar_t lo = m[i];
        // A "]" in first place closes the set at once. So "[]" is an empty set that matches no
        // character, and "[!]" matches any one character.
        if (lo == L']') {
          closed = true;
          ++i;
          break;
        }
        ++i;
        wchar_t hi = lo;
        if (i < m.size() && m[i] == L'-') {
          // A "-" with nothing or "]" after it raises at the dash. Example: "[a-]" is reported at
          // (3).
          if (i + 1 >= m.size() || m[i + 1] == L']') Invalid(m, i);
          hi = m[i + 1];
          i += 2;
        }
        lo = WideUpperChar(lo);
        hi = WideUpperChar(hi);
        // Reversed ranges are accepted, so "[z-a]" is the same set as "[a-z]".
        if (hi < lo) std::swap(lo, hi);
        it.Ranges.emplace_back(lo, hi);
      }
      // An unclosed set is reported at its "[", not at the end of the mask.
      if (!closed) Invalid(m, start);
      FItems.push_back(std::move(it));
    } else {
      FItems.push_back(Item(Item::Literal, WideUpperChar(c)));
      ++i;
    }
  }
}

bool TMask::Matches(const std::wstring& FileName) const {
  // Iterative matching with one backtrack point for the last "*" (linear for typical masks,
  // never recursive, so hostile masks cannot exhaust the stack).
  size_t p = 0, s = 0;
  // SIZE_MAX means no "*" has been passed yet. Until one is, the first mismatch fails the whole
  // match.
  size_t starP = SIZE_MAX, starS = 0;
  const size_t np = FItems.size(), ns = FileName.size();
  auto one = [&](const Item& it, wchar_t ch) {
    const wchar_t f = WideUpperChar(ch);
    switch (it.K) {
      case Item::Literal: return it.C == f;
      case Item::AnyChar: return true;
      case Item::Set: {
        bool in = false;
        for (const auto& r : it.Ranges)
          if (f >= r.first && f <= r.second) {
            in = true;
            break;
          }
        return in != it.Negate;
      }
      default: return false;
    }
  };
  while (s < ns) {
    if (p < np && FItems[p].K == Item::AnyRun) {
      starP = p++;
      starS = s;
    } else if (p < np && one(FItems[p], FileName[s])) {
      ++p;
      ++s;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < np && FItems[p].K == Item::AnyRun) ++p;
  // Trailing stars match the empty rest. Any other item left over means the name ran out first.
  return p == np;
}

// Compiles the mask on every call; use MatchesMaskList to reuse a compiled list.
bool MatchesMask(const std::wstring& FileName, const std::wstring& Mask) { return TMask(Mask).Matches(FileName); }

bool IsValidMask(const std::wstring& Mask) {
  try {
    TMask m(Mask);
    return true;
  } catch (const EMaskException&) {
    return false;
  }
}

namespace {

struct TCompiledMaskList {
  std::wstring Text;
  std::vector<TMask> Masks;       // each mask as written
  std::vector<TMask> NoDotMasks;  // for masks ending in ".*": the mask without it
};

// The loop runs while start <= size, so the piece after the last ";" is still taken. Example: "a;
// ;b;" gives "a" and "b"; an empty list gives nothing.
std::vector<std::wstring> SplitMaskList(const std::wstring& MaskList) {
  std::vector<std::wstring> R;
  size_t start = 0;
  while (start <= MaskList.size()) {
    size_t end = MaskList.find(L';', start);
    if (end == std::wstring::npos) end = MaskList.size();
    std::wstring m = Trim(std::wstring_view(MaskList).substr(start, end - start));
    if (!m.empty()) R.push_back(std::move(m));
    start = end + 1;
  }
  return R;
}

// Listing a folder matches every name against the same list: compile it once per thread.
const TCompiledMaskList& CompiledMaskList(const std::wstring& MaskList) {
  // Each thread keeps only the last list it compiled. Switching between two lists recompiles on
  // each switch.
  thread_local TCompiledMaskList C;
  thread_local bool Ready = false;
  if (Ready && C.Text == MaskList) return C;
  C = TCompiledMaskList{};
  C.Text = MaskList;
  for (const std::wstring& m : SplitMaskList(MaskList)) {
    try {
      C.Masks.emplace_back(m);
      // "*.*" also stores "*", and "abc.*" also stores "abc". These are used only for names
      // without a dot.
      if (m.size() >= 2 && m.compare(m.size() - 2, 2, L".*") == 0) C.NoDotMasks.emplace_back(m.substr(0, m.size() - 2));
    } catch (const EMaskException&) {
      // A malformed mask matches nothing; the others still do.
    }
  }
  Ready = true;
  return C;
}

}  // namespace

bool MatchesMaskList(const std::wstring& FileName, const std::wstring& MaskList) {
  const TCompiledMaskList& C = CompiledMaskList(MaskList);
  for (const TMask& m : C.Masks)
    if (m.Matches(FileName)) return true;
  // Example: "README" matches "*.*" through the stored "*", while "a.b" never uses the stored
  // masks.
  if (FileName.find(L'.') == std::wstring::npos)
    for (const TMask& m : C.NoDotMasks)
      if (m.Matches(FileName)) return true;
  return false;
}

// An empty list, or one of only blanks and ";", is valid.
bool IsValidMaskList(const std::wstring& MaskList) {
  for (const std::wstring& m : SplitMaskList(MaskList))
    if (!IsValidMask(m)) return false;
  return true;
}
