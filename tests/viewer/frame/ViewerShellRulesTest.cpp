// The decisions of the viewer's shell and list pane: the open-with display, the languages handed
// to the hosted programs, the media keys, the scaling, the entry shown after a removal, and the
// list files' dialog filters with the writer each save filter stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/frame/ViewerShellRules.h"

namespace {

// Auto as the override always gives Full. Full or Compact as the override follows a Full or
// Compact setting, and an Auto setting then takes the override's own value.
TEST(ViewerShellRules, OpenWithModeFollowsTheOverrideTable) {
  struct Row {
    TQZOpenWithMode Override, Ini, Expected;
  } Rows[] = {
      {owmAuto, owmAuto, owmFull},    {owmAuto, owmFull, owmFull},       {owmAuto, owmCompact, owmFull},
      {owmFull, owmAuto, owmFull},    {owmFull, owmFull, owmFull},       {owmFull, owmCompact, owmCompact},
      {owmCompact, owmFull, owmFull}, {owmCompact, owmAuto, owmCompact}, {owmCompact, owmCompact, owmCompact},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(testing::Message() << "override " << int(R.Override) << ", setting " << int(R.Ini));
    EXPECT_EQ(GetOpenWithMode(R.Override, R.Ini), R.Expected);
  }
}

// Each id maps to a code for the metadata tool, used only when SetExifTool is true, and a code for
// the PDF program; the two can differ (ko and kr). An id not in the table, or 0, gives en for
// both.
TEST(ViewerShellRules, LanguagesOfTheHostedPrograms) {
  struct Row {
    std::uint32_t Id;
    bool SetExif;
    const wchar_t* Exif;
    const wchar_t* Sumatra;
  } Rows[] = {
      {1042, true, L"ko", L"kr"}, {1038, false, L"", L"hu"},     {1025, false, L"", L"ar"},
      {1029, true, L"cs", L"cz"}, {2052, true, L"zh_cn", L"cn"}, {1031, true, L"de", L"de"},
      {1060, false, L"", L"sl"},  {3082, true, L"en", L"en"},  // not in the table
      {0, true, L"en", L"en"},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Id);
    const TViewerLanguage L = ViewerLanguageFor(R.Id);
    EXPECT_EQ(L.SetExifTool, R.SetExif);
    // Where SetExifTool is false, the code is not compared because it is not handed on.
    if (R.SetExif) {
      EXPECT_EQ(L.ExifTool, R.Exif);
    }
    EXPECT_EQ(L.Sumatra, R.Sumatra);
  }
}

// Each command is looked up for text mode and for media mode. The four that move through the list
// act the same in both, the play, pause and stop commands act only in media mode, and unmapped
// ones such as 0 do nothing.
TEST(ViewerShellRules, MediaKeysMoveInEveryModeAndPlayOnlyInMedia) {
  struct Row {
    int Command;
    TViewerKeyAction Text, Media;
  } Rows[] = {
      {1, vkaPrev, vkaPrev},  {12, vkaPrev, vkaPrev},  {2, vkaNext, vkaNext},
      {11, vkaNext, vkaNext}, {13, vkaNone, vkaStop},  {14, vkaNone, vkaPlayPause},
      {46, vkaNone, vkaPlay}, {47, vkaNone, vkaPause}, {8, vkaNone, vkaNone},  // volume mute
      {0, vkaNone, vkaNone},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Command);
    EXPECT_EQ(ViewerKeyActionFor(R.Command, false), R.Text);
    EXPECT_EQ(ViewerKeyActionFor(R.Command, true), R.Media);
  }
}

// A text scale above 100 is used as it is. At 100 the interface font size against 9 decides: 12
// gives 133 from 133.3 and 10 gives 111 from 111.1, so the result is rounded.
TEST(ViewerShellRules, ScalingTakesTheTextScaleElseTheFontSize) {
  EXPECT_EQ(ViewerScalePercent(125, 9), 125);
  EXPECT_EQ(ViewerScalePercent(125, 12), 125);  // the text scale wins
  EXPECT_EQ(ViewerScalePercent(100, 9), 100);
  EXPECT_EQ(ViewerScalePercent(100, 12), 133);
  EXPECT_EQ(ViewerScalePercent(100, 10), 111);
  EXPECT_EQ(ViewerScalePercent(100, 14), 156);  // 155.6
  // 125 %: the 16-pixel pictures become 20, the 32-pixel 40, the map's 23 become 29 (28.75).
  EXPECT_EQ(ScaleByPercent(16, 125), 20);
  EXPECT_EQ(ScaleByPercent(32, 125), 40);
  EXPECT_EQ(ScaleByPercent(23, 125), 29);
  EXPECT_EQ(ScaleByPercent(23, 150), 35);  // 34.5: halves away from zero
  EXPECT_EQ(ScaleByPercent(16, 100), 16);
}

// NextToShow is an index into the list after removal and is -1 when the shown entry survives;
// CurrentAfter is the shown entry's new index and is -1 when it goes. In the third row entries 0,
// 3 and 4 remain, so entry 3, the next unselected one after the shown entry 1, is shown at index
// 1.
TEST(ViewerShellRules, RemovalPicksTheEntryToShowNext) {
  struct Row {
    const char* Name;
    std::vector<bool> Selected;
    int Current;
    int NextToShow, CurrentAfter;
  } Rows[] = {
      {"shown entry stays, nothing above goes", {false, false, true, false}, 1, -1, 1},
      {"entries above the shown one go", {true, true, false, false}, 2, -1, 0},
      {"shown entry goes: the next unselected after it", {false, true, true, false, false}, 1, 1, -1},
      {"shown and all after go: the nearest before", {false, false, true, true}, 2, 1, -1},
      {"everything goes", {true, true, true}, 1, -1, -1},
      {"the only entry goes", {true}, 0, -1, -1},
      {"nothing shown", {true, false}, -1, -1, -1},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    const TRemovalPlan P = PlanRemoval(R.Selected, R.Current);
    EXPECT_EQ(P.NextToShow, R.NextToShow);
    EXPECT_EQ(P.CurrentAfter, R.CurrentAfter);
  }
}

// Splits at every "|" and keeps empty parts, so a string with n bars gives n + 1 parts and an
// empty string gives one empty part.
std::vector<std::wstring> Split(const std::wstring& S) {
  std::vector<std::wstring> Parts;
  size_t From = 0;
  for (size_t At; (At = S.find(L'|', From)) != std::wstring::npos; From = At + 1)
    Parts.push_back(S.substr(From, At - From));
  Parts.push_back(S.substr(From));
  return Parts;
}

// The caller supplies only the first and last captions; the filter builds every other caption and
// all the patterns itself.
TEST(ViewerShellRules, DialogFiltersAndTheWritersOfTheSaveFilters) {
  const auto Open = Split(PlaylistOpenFilter(L"All supported playlist formats", L"All Files"));
  ASSERT_EQ(Open.size(), 18u);  // nine caption and pattern pairs
  EXPECT_EQ(Open[0], L"All supported playlist formats");
  EXPECT_EQ(Open[1], L"*.m3u;*.m3u8;*.bsl;*.asx;*.wax;*.wvx;*.wmx;*.lap;*.pls;*.mpcpl;*.wpl;*.zpl;*.xspf");
  EXPECT_EQ(Open[2], L"Playlist M3U");
  EXPECT_EQ(Open[6], L"Windows Media Player & Groove Playlist (WPL & ZPL)");
  EXPECT_EQ(Open[12], L"Media Player Classic Playlist(MPCPL)");
  EXPECT_EQ(Open[16], L"All Files");
  EXPECT_EQ(Open[17], L"*.*");

  // Only the base caption is passed; the other simple-list captions are expected to be that text
  // with UTF8, Unicode or Unicode Big Endian added.
  const auto Save = Split(PlaylistSaveFilter(L"Simple list"));
  ASSERT_EQ(Save.size(), 16u);  // eight filters, in the order of the writers
  const std::vector<std::wstring> Captions = {L"Unicode Playlist M3U8", L"Unicode Playlist M3U8 + BOM",
                                              L"Playlist M3U",          L"XML Shareable Playlist Format (XSPF)",
                                              L"Simple list",           L"Simple list UTF8",
                                              L"Simple list Unicode",   L"Simple list Unicode Big Endian"};
  for (size_t i = 0; i < Captions.size(); ++i) EXPECT_EQ(Save[i * 2], Captions[i]);

  // Filters count from 1 in caption order, and 0 and 9 give pskNone. Only M3U8, M3U and XSPF add
  // an extension, the same one for both M3U8 kinds; simple lists keep the name as typed.
  struct Row {
    int Filter;
    TPlaylistSaveKind Kind;
    const wchar_t* Target;  // for "C:\lists\mine"
  } Rows[] = {
      {1, pskM3U8, L"C:\\lists\\mine.m3u8"},     {2, pskM3U8BOM, L"C:\\lists\\mine.m3u8"},
      {3, pskM3U, L"C:\\lists\\mine.m3u"},       {4, pskXSPF, L"C:\\lists\\mine.xspf"},
      {5, pskSimpleANSI, L"C:\\lists\\mine"},    {6, pskSimpleUTF8, L"C:\\lists\\mine"},
      {7, pskSimpleUTF16LE, L"C:\\lists\\mine"}, {8, pskSimpleUTF16BE, L"C:\\lists\\mine"},
      {0, pskNone, L"C:\\lists\\mine"},          {9, pskNone, L"C:\\lists\\mine"},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Filter);
    EXPECT_EQ(PlaylistSaveKindOf(R.Filter), R.Kind);
    EXPECT_EQ(PlaylistSaveTarget(R.Kind, L"C:\\lists\\mine"), R.Target);
  }
  // An extension already there (in any case) is not doubled.
  EXPECT_EQ(PlaylistSaveTarget(pskM3U, L"C:\\a.M3U"), L"C:\\a.M3U");
}

}  // namespace
