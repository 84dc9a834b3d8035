#pragma once
// The decisions of the viewer frame's shell and of its file list pane, as functions of plain
// facts: which open-with toolbar shows, what the interface language gives the hosted programs,
// what a media key does, how far the frame scales, which entry shows after a removal, and the
// dialog filters of the list files with the writer each save filter stands for. Portable (no
// <windows.h>): the frame gathers the facts and acts on the answers.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/frame/frmViewerIni.h"  // TQZOpenWithMode

// The open-with display: the host's override (Compact for an embedded viewer whose setting is
// Auto) against the setting.
TQZOpenWithMode GetOpenWithMode(TQZOpenWithMode Override, TQZOpenWithMode Ini);

// What an interface language hands the programs the viewer hosts: ExifTool's language (left as
// it is when SetExifTool is false) and SumatraPDF's "UiLanguage".
struct TViewerLanguage {
  bool SetExifTool = true;
  std::wstring ExifTool;
  std::wstring Sumatra;
};
TViewerLanguage ViewerLanguageFor(std::uint32_t LangID);

// What a media key (a WM_APPCOMMAND command) does in the viewer.
enum TViewerKeyAction { vkaNone, vkaPrev, vkaNext, vkaStop, vkaPlayPause, vkaPlay, vkaPause };
TViewerKeyAction ViewerKeyActionFor(int AppCommand, bool MediaMode);

// The percentage the frame's pictures scale to: the Windows text scale when it is not 100,
// else the interface font size against 9 points (100 when neither asks for scaling).
int ViewerScalePercent(int TextScale, int FontSize);
// Value x Percent / 100, rounded half away from zero (as MulDiv does).
int ScaleByPercent(int Value, int Percent);

// The removal of the selected entries of a list (Selected[i] for entry i) while entry Current is
// shown: the entry to show next when the shown one goes (-1 when it stays, or when nothing
// unselected is left), and the shown entry's index afterwards (-1 when it went).
struct TRemovalPlan {
  int NextToShow = -1;  // its index after the removal
  int CurrentAfter = -1;
};
TRemovalPlan PlanRemoval(const std::vector<bool>& Selected, int Current);

// The open dialog's filter for list files ("All supported playlist formats" first, "All Files"
// last) and the save dialog's, with the simple list's caption.
std::wstring PlaylistOpenFilter(const std::wstring& AllSupported, const std::wstring& AllFiles);
std::wstring PlaylistSaveFilter(const std::wstring& SimpleList);

// The writer of a save filter (1-based, as the dialog gives it).
enum TPlaylistSaveKind {
  pskNone,
  pskM3U8,        // UTF-8, no mark, extended, ".m3u8" forced
  pskM3U8BOM,     // UTF-8 with its mark
  pskM3U,         // ANSI
  pskXSPF,        // ".xspf" forced
  pskSimpleANSI,  // one name per line, as typed
  pskSimpleUTF8,
  pskSimpleUTF16LE,
  pskSimpleUTF16BE
};
TPlaylistSaveKind PlaylistSaveKindOf(int FilterIndex);
// The name the writer of Kind gives the file typed as Path (extension forced for M3U and XSPF).
std::wstring PlaylistSaveTarget(TPlaylistSaveKind Kind, const std::wstring& Path);
