// The rules both ends of a viewer process share: its command lines, the search parameters and
// the tile grid of viewers opened together.
#include <gtest/gtest.h>

#include "foundation/common/ViewerIPCRules.h"

namespace {

// Each row pairs a command line with the start kind it yields; IPC and invalid starts leave Path
// and Position empty. The switch matches in any case, and an IPC start takes either four or seven
// values after it.
TEST(ViewerIPCRules, ArgumentsOfBothStarts) {
  struct Row {
    std::vector<std::wstring> Params;
    TViewerStart Kind;
    std::wstring Path, Position;
  } Rows[] = {
      {{L"-QZViewer", L"C:\\a.txt"}, vsStandalone, L"C:\\a.txt", L""},
      {{L"-qzviewer", L"C:\\a.txt", L"2/3"}, vsStandalone, L"C:\\a.txt", L"2/3"},
      {{L"-QZViewer"}, vsInvalid, L"", L""},
      {{L"-QZViewer", L""}, vsInvalid, L"", L""},
      {{L"-QZViewerIPC", L"-1", L"QZ_66", L"4.5-1", L"1"}, vsIPC, L"", L""},
      {{L"-QZViewerIPC", L"0", L"QZ_66", L"4.5-1", L"0", L"7", L"8", L"9"}, vsIPC, L"", L""},
      {{L"-QZViewerIPC", L"0", L"QZ_66", L"4.5-1", L"0", L"7"}, vsInvalid, L"", L""},  // 6 arguments
      {{L"-QZViewerIPC", L"0", L"QZ_66", L"4.5-1"}, vsInvalid, L"", L""},
      {{L"-QZDiff", L"a", L"b"}, vsInvalid, L"", L""},
  };
  for (const Row& R : Rows) {
    // Names the failing row's arguments in the message, since all rows share one set of checks.
    SCOPED_TRACE(testing::PrintToString(R.Params));
    TViewerArgs A = ParseViewerArgs(R.Params);
    EXPECT_EQ(A.Kind, R.Kind);
    EXPECT_EQ(A.Path, R.Path);
    EXPECT_EQ(A.Position, R.Position);
  }
  // The IPC values come in order: delete flag (-1 on, 0 off), server name, ID, embedded flag (1
  // on).
  TViewerArgs A = ParseViewerArgs({L"-QZViewerIPC", L"-1", L"QZ_66", L"4.5-1", L"1"});
  EXPECT_TRUE(A.DeleteFilesOnExit);
  EXPECT_EQ(A.ServerName, L"QZ_66");
  EXPECT_EQ(A.ID, L"4.5-1");
  EXPECT_TRUE(A.Embedded);
  // The delete flag is read from its own argument, whatever the ID holds.
  EXPECT_FALSE(ParseViewerArgs({L"-QZViewerIPC", L"0", L"QZ_66", L"x", L"0"}).DeleteFilesOnExit);

  // A long path gets the prefix once.
  const std::wstring Long = L"C:\\" + std::wstring(300, L'a');
  EXPECT_EQ(ParseViewerArgs({L"-QZViewer", Long}).Path, L"\\\\?\\" + Long);
  EXPECT_EQ(LongPathPrefixed(L"\\\\?\\" + Long), L"\\\\?\\" + Long);
  EXPECT_EQ(LongPathPrefixed(std::wstring(259, L'b')), std::wstring(259, L'b'));
}

// What the callers write is what the viewer reads back: the path quoted, the position after it.
TEST(ViewerIPCRules, CommandLinesReadBackAsWritten) {
  // The path is quoted even without spaces, and the position follows it unquoted. In the IPC line
  // only the program path is quoted, and the two flags become -1/0 and 1/0.
  EXPECT_EQ(ViewerArguments(L"C:\\my files\\a.txt"), L"-QZViewer \"C:\\my files\\a.txt\"");
  EXPECT_EQ(ViewerArguments(L"C:\\a.txt", L"3/4"), L"-QZViewer \"C:\\a.txt\" 3/4");
  EXPECT_EQ(ViewerIPCCommandLine(L"C:\\Q\\Quazelbrook.exe", true, L"QZ_131", L"46000.5-3", true),
            L"\"C:\\Q\\Quazelbrook.exe\" -QZViewerIPC -1 QZ_131 46000.5-3 1");
  EXPECT_EQ(ViewerIPCCommandLine(L"q.exe", false, L"QZ_1", L"x", false), L"\"q.exe\" -QZViewerIPC 0 QZ_1 x 0");
}

// The first three characters are the case, whole-word and hex flags, each on only as '1'.
// Everything from the fourth character on, a leading space included, is the search text. Without
// text the parameters are invalid.
TEST(ViewerIPCRules, SearchParameters) {
  struct Row {
    const wchar_t* Text;
    bool Valid, Case, Word, Hexa;
    const wchar_t* Content;
  } Rows[] = {
      {L"000", false, false, false, false, L""},  // no expression
      {L"", false, false, false, false, L""},
      {L"100needle", true, true, false, false, L"needle"},
      {L"011 two words", true, false, true, true, L" two words"},
      {L"x1y41", true, false, true, false, L"41"},  // any other flag character is off
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(R.Text)));
    TViewerSearchParams P = ParseViewerSearchParams(R.Text);
    EXPECT_EQ(P.Valid, R.Valid);
    EXPECT_EQ(P.CaseSensitive, R.Case);
    EXPECT_EQ(P.WholeWord, R.Word);
    EXPECT_EQ(P.Hexa, R.Hexa);
    EXPECT_EQ(P.Content, R.Content);
  }
}

// A position is "index/count", and spaces are allowed. Cells run row by row from the area's
// corner: 2/2 on an area 1280 wide starting at 100 begins at 100 + 640 = 740. A zero, too large,
// non-numeric or slashless index gives no cell.
TEST(ViewerIPCRules, TileCells) {
  const TTileRect FullHD{0, 0, 1920, 1080};
  struct Row {
    const wchar_t* Position;
    TTileRect Area;
    bool Has;
    TTileRect Cell;
  } Rows[] = {
      {L"3/4", FullHD, true, {0, 540, 960, 1080}},  // 2 x 2, bottom left
      {L"1/1", FullHD, true, {0, 0, 1920, 1080}},
      {L" 2 / 3 ", FullHD, true, {640, 0, 1280, 1080}},              // 1 row of 3 beats 2 x 2 (less waste)
      {L"2/2", {100, 50, 1380, 1074}, true, {740, 50, 1380, 1074}},  // side by side, from the area's corner
      {L"9/9", {0, 0, 1366, 728}, false, {}},                        // 3 x 3 cells of 455 x 242: too low
      {L"5/4", FullHD, false, {}},
      {L"0/3", FullHD, false, {}},
      {L"x/3", FullHD, false, {}},
      {L"3", FullHD, false, {}},
      {L"", FullHD, false, {}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(R.Position)));
    TTileRect Cell;
    // ASSERT stops at the first wrong verdict; the cell's edges are compared only when a cell is
    // expected.
    ASSERT_EQ(GetTileRect(R.Position, R.Area, Cell), R.Has);
    if (!R.Has) continue;
    EXPECT_EQ(Cell.Left, R.Cell.Left);
    EXPECT_EQ(Cell.Top, R.Cell.Top);
    EXPECT_EQ(Cell.Right, R.Cell.Right);
    EXPECT_EQ(Cell.Bottom, R.Cell.Bottom);
  }
}

}  // namespace
