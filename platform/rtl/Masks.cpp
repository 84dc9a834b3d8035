// Portable: wildcard masks with sets (no Windows).
#include "platform/rtl/Masks.h"

namespace {

[[noreturn]] void Invalid(const std::wstring& mask, size_t pos) {
  throw EMaskException(L"'" + mask + L"' is an invalid mask at (" + IntToStr(static_cast<int64>(pos) + 1) + L")");
}

}  // namespace

TMask::TMask(const std::wstring& MaskValue) {
  const std::wstring& m = MaskValue;
  size_t i = 0;
  while (i < m.size()) {
    wchar_t c = m[i];
    if (c == L'*') {
      if (FItems.empty() || FItems.back().K != Item::AnyRun) FItems.push_back(Item(Item::AnyRun));
      ++i;
    } else if (c == L'?') {
      FItems.push_back(Item(Item::AnyChar));
      ++i;
    } else if (c == L'[') {
      const size_t start = i;
      Item it(Item::Set);
      ++i;
      if (i < m.size() && m[i] == L'!') {
        it.Negate = true;
        ++i;
      }
      bool closed = false;
      while (i < m.size()) {
        wchar_t lo = m[i];
        if (lo == L']') {
          closed = true;
          ++i;
          break;
        }
        ++i;
        wchar_t hi = lo;
        if (i < m.size() && m[i] == L'-') {
          if (i + 1 >= m.size() || m[i + 1] == L']') Invalid(m, i);
          hi = m[i + 1];
          i += 2;
        }
        lo = WideUpperChar(lo);
        hi = WideUpperChar(hi);
        if (hi < lo) std::swap(lo, hi);
        it.Ranges.emplace_back(lo, hi);
      }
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
  return p == np;
}

bool MatchesMask(const std::wstring& FileName, const std::wstring& Mask) { return TMask(Mask).Matches(FileName); }

bool IsValidMask(const std::wstring& Mask) {
  try {
    TMask m(Mask);
    return true;
  } catch (const EMaskException&) {
    return false;
  }
}
