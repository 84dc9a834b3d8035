#pragma once
// Item paths of archives turned into file paths below a target folder. An archive is outside
// data: its item names can climb out of the target ("..\..\x"), name another drive or root
// ("C:\x", "\x", "\\server\x"), a device ("CON", "COM1.txt") or an alternate data stream
// ("a.txt:s"). Pure text rules, no Windows headers.
#include <string>

// True with Relative = the segments joined by "\" ("." and empty segments dropped) when the
// item path names something strictly inside the target folder; false when it must be refused.
bool SafeItemPath(const std::wstring& ItemPath, std::wstring& Relative);

// An absolute path in the "\\?\" form when it is too long for the plain form (248 characters
// and more: the limit of folder names, a little below that of file names), or when a name in it
// ends in a dot or a blank (the plain form drops those, so "dir.\x.txt" would make "dir" and
// then not find "dir."); else unchanged.
std::wstring LongPathForm(const std::wstring& Path);

// Whether an absolute path (an entry's target joined to its path below it) can be created as it
// stands: every name of 255 characters at most, and the whole short enough that the system's
// form of it, and of a temporary file beside it, stays within the 32,767 characters a path may
// have (beyond that the length wraps and the path names something else).
bool JoinedPathFits(const std::wstring& Path);
