#pragma once
// The program's command-line reader over any command-line text: the text of this process, or the
// one a second start handed over. Items are split at blanks; a double-quoted run belongs to the
// item it touches and may hold blanks; there is no escape for a quote (two quotes in a row close
// one run and open the next) and an empty quoted pair before an item is dropped. The same rules
// read the program's own arguments, so that both ends of a hand-over agree on them.
// Portable (no <windows.h>): only GetExeFileName needs Windows.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reads the item that starts at or after Pos (blanks and empty quoted pairs skipped first) into
// Item, without its quotes; returns the position just after it. At the end of the text Item is
// empty and the result is CmdLine.size().
std::size_t ExtractCmdLineItem(std::wstring_view CmdLine, std::size_t Pos, std::wstring& Item);
// The number of items after the first one (the program path as typed).
int CmdLineParamCount(std::wstring_view CmdLine);
// Index 0: this process's own executable (GetExeFileName), whatever the text says. Index n >= 1:
// the n-th item after the first, or an empty text when there are fewer.
std::wstring CmdLineParamStr(int Index, std::wstring_view CmdLine);
// Items 1..CmdLineParamCount: the arguments after the program path.
std::vector<std::wstring> CmdLineParams(std::wstring_view CmdLine);
// The full path of the running executable.
std::wstring GetExeFileName();

// The pane folders a command line asks for: "-QZLeft" or "-QZRight" (any case) as the first
// argument with its folder after it, and optionally the other switch (or the same one again, which
// then wins) as the third argument with its folder. Anything else asks for nothing; a switch that
// is the last argument sets nothing.
struct TPaneSwitches {
  std::wstring Left, Right;
};
TPaneSwitches GetPaneSwitches(std::wstring_view CmdLine);
