/*
 * Splits a command-line text into items and answers questions over them; each query splits the
 * whole text again, and CmdLineParams drops the first item, so parameter n is element n-1 of its
 * result.
 */
#include "app/entry/UHandleNonCMDParams.h"

#include "platform/rtl/SysUtils.h"

std::size_t ExtractCmdLineItem(std::wstring_view CmdLine, std::size_t Pos, std::wstring& Item) {
  const std::size_t N = CmdLine.size();
  Item.clear();
  for (;;) {
    while (Pos < N && CmdLine[Pos] >= 1 && CmdLine[Pos] <= 32) ++Pos;
    if (Pos + 1 < N && CmdLine[Pos] == L'"' && CmdLine[Pos + 1] == L'"')
      Pos += 2;
    else
      break;
  }
  while (Pos < N && CmdLine[Pos] > 32) {
    // A quoted run is copied with its blanks and without its quotes: a"b c"d reads as the single
    // item ab cd.
    if (CmdLine[Pos] == L'"') {
      ++Pos;
      while (Pos < N && CmdLine[Pos] != L'"') Item += CmdLine[Pos++];
      if (Pos < N) ++Pos;
    } else {
      Item += CmdLine[Pos++];
    }
  }
  return Pos;
}

std::vector<std::wstring> CmdLineParams(std::wstring_view CmdLine) {
  std::vector<std::wstring> R;
  std::wstring Item;
  std::size_t P = ExtractCmdLineItem(CmdLine, 0, Item);
  for (;;) {
    P = ExtractCmdLineItem(CmdLine, P, Item);
    // An empty item can only mean the end of the text, since empty quoted pairs are skipped before
    // every item.
    if (Item.empty()) break;
    R.push_back(Item);
  }
  return R;
}

int CmdLineParamCount(std::wstring_view CmdLine) { return static_cast<int>(CmdLineParams(CmdLine).size()); }

std::wstring CmdLineParamStr(int Index, std::wstring_view CmdLine) {
  if (Index == 0) return GetExeFileName();
  if (Index < 0) return std::wstring();
  std::vector<std::wstring> P = CmdLineParams(CmdLine);
  return Index <= static_cast<int>(P.size()) ? P[Index - 1] : std::wstring();
}

TPaneSwitches GetPaneSwitches(std::wstring_view CmdLine) {
  TPaneSwitches R;
  std::vector<std::wstring> P = CmdLineParams(CmdLine);
  auto Take = [&](std::size_t At) {
    if (At + 1 >= P.size()) return;
    if (SameText(P[At], L"-QZLeft"))
      R.Left = P[At + 1];
    else if (SameText(P[At], L"-QZRight"))
      R.Right = P[At + 1];
  };
  // The third argument counts only when it is a switch itself; Take ignores any other text there.
  if (P.empty() || !(SameText(P[0], L"-QZLeft") || SameText(P[0], L"-QZRight"))) return R;
  Take(0);
  Take(2);
  return R;
}
