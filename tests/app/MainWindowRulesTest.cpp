// The main window's rules without a window: column order, view style clamp, pane split, start
// modes, title, status hint and the events log's bound.
#include <gtest/gtest.h>

#include "app/mainwindow/rules/frmMainRules.h"

namespace {

TEST(MainWindowRules, ColumnOrderTakesWhatTheTextHas) {
  using P = std::vector<std::pair<int, int>>;
  struct Row {
    const wchar_t* Order;
    P Expected;
  } rows[] = {
      {L"0123456", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},  // column 7 left alone
      {L"2013", {{0, 2}, {1, 0}, {2, 1}, {3, 3}}},                             // a shorter text orders fewer
      {L"1x", {{0, 1}, {1, 1}}},                                               // not a digit: its own index
      {L"", {}},
      {L"012345678", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},  // 8 columns at most
  };
  for (const Row& r : rows)
    EXPECT_EQ(ColumnPositionsFromOrder(r.Order), r.Expected) << testing::PrintToString(std::wstring(r.Order));
}

TEST(MainWindowRules, StylesSplitAndStartModes) {
  for (auto [In, Out] : std::vector<std::pair<int, int>>{{0, 0}, {4, 4}, {5, 0}, {9, 0}, {-1, 0}, {3, 3}})
    EXPECT_EQ(ClampViewStyle(In), Out) << In;
  EXPECT_EQ(SplitterPercentOf(300, 700, 50), 30);
  EXPECT_EQ(SplitterPercentOf(0, 0, 37), 37);  // a window with no pane width keeps its share
  EXPECT_EQ(SplitterPercentOf(1, 2, 50), 33);
  EXPECT_EQ(SplitterPercentOf(2, 1, 50), 67);
  // A split made from a share gives that share back, whatever the width.
  for (int W = 201; W < 3000; W += 37)
    for (int P : {1, 33, 50, 67, 99}) {
      int L = SplitLeftWidth(W, W / 2, W - W / 2, W, 0, P);
      EXPECT_EQ(SplitterPercentOf(L, W - L, 0), P) << W << " " << P;
    }
  // Room for both panes: the share of their width; too narrow a main panel: of the window less
  // the centre docks.
  EXPECT_EQ(SplitLeftWidth(1000, 400, 600, 1010, 0, 50), 500);
  EXPECT_EQ(SplitLeftWidth(800, 400, 600, 810, 10, 50), 400);
  struct Mode {
    int Value;
    TStartFolderKind Kind;
  } modes[] = {{-1, sfkLastFolder}, {0, sfkFixedPath},   {5, sfkFixedPath},  {1, sfkSpecialCode},
               {2, sfkSpecialCode}, {3, sfkSpecialCode}, {7, sfkSpecialCode}};
  for (const Mode& m : modes) EXPECT_EQ(StartFolderKindOf(m.Value), m.Kind) << m.Value;
}

TEST(MainWindowRules, TitleAndHint) {
  EXPECT_EQ(MainWindowTitle(false, L"Portable", L"1.2.3"), L"Quazelbrook 1.2.3");
  EXPECT_EQ(MainWindowTitle(true, L"Portable", L"1.2.3"), L"Quazelbrook (Portable) 1.2.3");
  EXPECT_EQ(StatusHintText(L"Copy\r\nF5 & more"), L"Copy F5 && more");
  EXPECT_EQ(StatusHintText(L"a\rb\n"), L"a\rb\n");  // only the pair is a line break
}

TEST(MainWindowRules, EventsLogStartsOverPastItsBound) {
  TStringList Log;
  std::wstring Entry = L"date - Unexpected error\r\nmessage\r\nclass\r\n---";
  while (Log.Count() <= EventsLogMaxLines) AddEventsLogEntry(Log, Entry);
  EXPECT_EQ(Log.Count(), 1004);   // 251 entries of 4 lines: the one past 1,000 lines is still kept
  AddEventsLogEntry(Log, Entry);  // finds more than 1,000 lines: clears first
  EXPECT_EQ(Log.Count(), 4);
  EXPECT_EQ(Log[1], L"message");
}

TEST(MainWindowRules, ThemeAndLanguageNames) {
  using V = std::vector<std::wstring>;
  struct Case {
    V In, Menu, Options;
  } Cases[] = {
      {{L"Alien", L"Dark", L"Default", L"Eos"},
       {L"Dark", L"Alien", L"Default", L"Eos"},
       {L"Dark", L"Default", L"Alien", L"Eos"}},
      {{L"Alien", L"Default"}, {L"Alien", L"Default"}, {L"Default", L"Alien"}},
      {{L"eos", L"Eos", L"dark", L"Zed"}, {L"dark", L"eos", L"Eos", L"Zed"}, {L"dark", L"eos", L"Zed"}},
      {{}, {}, {}},
  };
  for (const Case& C : Cases) {
    V Menu = C.In;
    OrderThemeMenuNames(Menu);
    EXPECT_EQ(Menu, C.Menu);
    EXPECT_EQ(OptionsThemeNames(C.In), C.Options);
  }
  EXPECT_EQ(LanguageMenuCaption(true, L"C:\\Q\\Lang\\Fran\u00e7ais.lng", L"French"), L"Fran\u00e7ais");
  EXPECT_EQ(LanguageMenuCaption(true, L"Deutsch.v2.lng", L"German"), L"Deutsch.v2");
  EXPECT_EQ(LanguageMenuCaption(false, L"", L"English"), L"English");
}

}  // namespace
