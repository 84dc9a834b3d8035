#pragma once
// Wildcard masks with character sets, matched without regard to case: "*" any run, "?" one
// character, "[abc]", "[a-z]", "[!0-9]" one character in (or, with "!", not in) the set.
// Portable (Masks.cpp).
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

// "'<mask>' is an invalid mask at (<position>)": an unclosed set or a range without its end.
class EMaskException : public Exception {
 public:
  using Exception::Exception;
};

class TMask {
 public:
  explicit TMask(const std::wstring& MaskValue);  // EMaskException on a malformed mask
  bool Matches(const std::wstring& FileName) const;

 private:
  struct Item {
    enum Kind { Literal, AnyChar, AnyRun, Set };
    explicit Item(Kind AKind, wchar_t AC = 0) : K(AKind), C(AC) {}
    Kind K;
    wchar_t C;                                        // Literal, folded
    bool Negate = false;                              // Set
    std::vector<std::pair<wchar_t, wchar_t>> Ranges;  // Set, folded
  };
  std::vector<Item> FItems;
};

bool MatchesMask(const std::wstring& FileName, const std::wstring& Mask);
// True when Mask parses (TMask would not raise).
bool IsValidMask(const std::wstring& Mask);

// A ";"-separated list of masks (blanks around each trimmed, empty ones skipped), as the filter
// and selection rules take it: True when any mask matches. As users know from the system's own
// patterns, a mask ending in ".*" also takes a name without a dot ("*.*" takes every name). A
// malformed mask matches nothing.
bool MatchesMaskList(const std::wstring& FileName, const std::wstring& MaskList);
// True when every mask of the list parses.
bool IsValidMaskList(const std::wstring& MaskList);
