#pragma once
// The rules both ends of a viewer process agree on, without windows: the command lines that start
// a viewer ("-QZViewer" in a window of its own, "-QZViewerIPC" driven by a main window), the
// search parameters handed to it, and where a viewer of a group opened together goes on screen.
//
// The "-QZViewer" order is one for every caller: the path, then optionally the tile position
// "i/n" (window i of n opened together). The viewer takes its skin from the settings, never from
// the command line.
#include <string>
#include <vector>

// Messages a host posts to a viewer's main window.
constexpr unsigned WM_VIEWERSKIN = 0x0400 + 500;      // asks "skin"
constexpr unsigned WM_FILECHANGED = 0x0400 + 501;     // asks "filename" (embedded only)
constexpr unsigned WM_VIEWERACTIVATE = 0x0400 + 502;  // reload check
constexpr unsigned WM_VIEWERLANGUAGE = 0x0400 + 503;  // wParam: the language identifier
// A property a viewer kept over its host sets on its main window while the user has clicked into
// it: without it, a foreground the viewer holds was taken by the viewer itself (showing, loading a
// file), and the host takes it back so that its window keeps the keyboard.
constexpr const wchar_t* kViewerUserActivatedProp = L"QZViewerUserActivated";

// The arguments of a viewer in its own window: -QZViewer "path" [i/n].
std::wstring ViewerArguments(const std::wstring& Path, const std::wstring& Position = L"");
// "-QZViewerIPC <-1|0> <server> <id> <1|0>" after the program's quoted path.
std::wstring ViewerIPCCommandLine(const std::wstring& Exe, bool DeleteFilesOnExit, const std::wstring& ServerName,
                                  const std::wstring& ID, bool Embedded);

// What a viewer's arguments (the switch first, the program's name left out) ask for.
enum TViewerStart { vsInvalid, vsStandalone, vsIPC };
struct TViewerArgs {
  TViewerStart Kind = vsInvalid;
  std::wstring Path;               // vsStandalone: the path, "\\?\"-prefixed when it is long
  std::wstring Position;           // vsStandalone: the tile position text, empty when absent
  bool DeleteFilesOnExit = false;  // vsIPC
  std::wstring ServerName, ID;     // vsIPC
  bool Embedded = false;           // vsIPC: argument 5 is "1"
};
// The counts only: "-QZViewer" needs a path; "-QZViewerIPC" exactly 5 or 8 arguments. Whether the
// path exists is the caller's test.
TViewerArgs ParseViewerArgs(const std::vector<std::wstring>& Params);
// A path of 260 characters or more gets the "\\?\" prefix (unless it has it).
std::wstring LongPathPrefixed(const std::wstring& Path);

// The search parameters (as the host's last search gives them): three flags (case-sensitive, whole word, hexadecimal:
// "1" each) then the expression. Valid only with an expression.
struct TViewerSearchParams {
  bool Valid = false, CaseSensitive = false, WholeWord = false, Hexa = false;
  std::wstring Content;
};
TViewerSearchParams ParseViewerSearchParams(const std::wstring& Text);

// The tile position "i/n": true with 0 < i <= n.
bool ParseTilePosition(const std::wstring& Text, int& I, int& N);
struct TTileRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// Window i's cell of a grid of n on the work area (rows and columns with the least waste, then
// nearest the area's ratio); false when the position is not valid or a cell would be smaller
// than 400 x 300.
bool GetTileRect(const std::wstring& Position, const TTileRect& WorkArea, TTileRect& Cell);
