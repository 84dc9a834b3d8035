// The navigation history: back and forward, trimming at 500 entries and 50 visited paths,
// duplicates without regard to case, path-only entries, menu lists and stale menu tags.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/navigation/clsQZHistorique.h"

namespace {

std::vector<std::wstring> Lines(const std::unique_ptr<TStringList>& L) {
  std::vector<std::wstring> R;
  if (L)
    for (int i = 0; i < L->Count(); ++i) R.push_back(L->Strings(i));
  return R;
}

std::vector<std::wstring> Entries(const THistorique& H) {
  std::vector<std::wstring> R;
  for (int i = 0; i < H.Count(); ++i) R.push_back(H.PathAt(i));
  return R;
}

// A table of moves on a history and what it holds after them.
TEST(History, BackForwardAndAdditionsAfterGoingBack) {
  // Steps: "+X" adds path X, "<" goes back, ">" goes forward.
  struct Case {
    std::vector<std::wstring> Steps;
    std::vector<std::wstring> Entries;
    int Current;
    bool Back, Forward;
  } Cases[] = {
      {{}, {}, -1, false, false},
      {{L"+A"}, {L"A"}, 0, false, false},
      {{L"+A", L"+B", L"+C"}, {L"A", L"B", L"C"}, 2, true, false},
      {{L"+A", L"+B", L"+C", L"<"}, {L"A", L"B", L"C"}, 1, true, true},
      {{L"+A", L"+B", L"+C", L"<", L"<"}, {L"A", L"B", L"C"}, 0, false, true},
      {{L"+A", L"+B", L"+C", L"<", L"<", L"<"}, {L"A", L"B", L"C"}, 0, false, true},  // no move
      {{L"+A", L"+B", L"+C", L"<", L"<", L"+D"}, {L"A", L"D"}, 1, true, false},
      {{L"+A", L"+B", L"+C", L"<", L"<", L">", L">", L">"}, {L"A", L"B", L"C"}, 2, true, false},
      {{L"+A", L"+B", L"<", L"+B"}, {L"A", L"B"}, 1, true, false},
      {{L"+A", L"+A"}, {L"A", L"A"}, 1, true, false},  // the back list keeps repeats
  };
  for (const auto& C : Cases) {
    std::wstring Trace;
    for (const auto& S : C.Steps) Trace += S + L" ";
    SCOPED_TRACE(testing::Message() << "steps: " << std::string(Trace.begin(), Trace.end()));
    THistorique H;
    for (const auto& S : C.Steps) {
      if (S[0] == L'+')
        H.AddPath(S.substr(1), nullptr);
      else if (S == L"<")
        H.GetPreviousPath();
      else
        H.GetNextPath();
    }
    EXPECT_EQ(Entries(H), C.Entries);
    EXPECT_EQ(H.CurrentIndex(), C.Current);
    EXPECT_EQ(H.CanGoBackward(), C.Back);
    EXPECT_EQ(H.CanGoForward(), C.Forward);
  }
}

TEST(History, ImpossibleMovesAnswerEmptyAndChangeNothing) {
  THistorique H;
  EXPECT_EQ(H.GetPreviousPath(), L"");
  EXPECT_EQ(H.GetNextID(), nullptr);
  H.AddPath(L"C:\\A", nullptr);
  EXPECT_EQ(H.GetPreviousID(), nullptr);
  EXPECT_EQ(H.GetNextPath(), L"");
  EXPECT_EQ(H.CurrentIndex(), 0);
}

TEST(History, KeepsTheNewest500EntriesWithTheirPositions) {
  THistorique H;
  for (int i = 1; i <= 501; ++i) H.AddPath(L"C:\\F" + std::to_wstring(i), nullptr);
  ASSERT_EQ(H.Count(), 500);
  EXPECT_EQ(H.PathAt(0), L"C:\\F2");
  EXPECT_EQ(H.CurrentIndex(), 499);
  EXPECT_EQ(H.PathAt(H.CurrentIndex()), L"C:\\F501");
  EXPECT_EQ(H.GetPreviousPath(), L"C:\\F500");
  std::wstring Last;
  for (int i = 0; i < 498; ++i) Last = H.GetPreviousPath();
  EXPECT_EQ(Last, L"C:\\F2");
  EXPECT_FALSE(H.CanGoBackward());
}

TEST(History, VisitedPathsKeepThe50NewestWithoutRegardToCaseAndBlanks) {
  THistorique H;
  for (int i = 1; i <= 60; ++i) H.AddPath(L"C:\\Dir" + std::to_wstring(i), nullptr);
  ASSERT_EQ(H.PathHistory().Count(), 50);
  EXPECT_EQ(H.PathHistory()[0], L"C:\\Dir60");
  EXPECT_EQ(H.PathHistory()[49], L"C:\\Dir11");
  // A revisit, in another case, neither moves nor doubles the path.
  H.AddPath(L"c:\\DIR20", nullptr);
  H.AddPath(L"   ", nullptr);
  H.AddPath(L"", nullptr);
  EXPECT_EQ(H.PathHistory().Count(), 50);
  EXPECT_EQ(H.PathHistory().IndexOf(L"C:\\Dir20"), 40);
  EXPECT_EQ(H.Count(), 63);  // every visit is still a back/forward entry

  std::unique_ptr<TStringList> All;
  H.GetHistoryItems(All);
  ASSERT_TRUE(All);
  ASSERT_EQ(All->Count(), 50);
  EXPECT_EQ(All->Strings(0), L"C:\\Dir11");  // sorted
  EXPECT_EQ(All->Strings(1), L"C:\\Dir12");
  // The list given is replaced, not added to.
  H.GetHistoryItems(All);
  EXPECT_EQ(All->Count(), 50);
}

TEST(History, MenuListsNameEntriesByPositionAndLeaveOutBlankPaths) {
  THistorique H;
  for (const wchar_t* P : {L"C:\\A", L"", L"C:\\100%", L"C:\\D", L"C:\\E", L"C:\\F"}) H.AddPath(P, nullptr);
  H.ChosenPathTagIndex(3);
  std::unique_ptr<TStringList> Prev, Next;
  H.GetPreviousItems(Prev);
  H.GetNextItems(Next);
  EXPECT_EQ(Lines(Prev), (std::vector<std::wstring>{L"C:\\100%%2", L"C:\\A%0"}));
  EXPECT_EQ(Lines(Next), (std::vector<std::wstring>{L"C:\\E%4", L"C:\\F%5"}));

  // Each entry leads back to its position, a "%" in the path notwithstanding.
  std::wstring Path;
  int Index = -1;
  ASSERT_TRUE(ParseHistoryItem(Prev->Strings(0), Path, Index));
  EXPECT_EQ(Path, L"C:\\100%");
  EXPECT_EQ(Index, 2);
  H.ChosenPathTagIndex(Index);
  EXPECT_EQ(H.PathAt(H.CurrentIndex()), L"C:\\100%");

  // At the ends the lists are neither made nor touched.
  H.ChosenPathTagIndex(0);
  std::unique_ptr<TStringList> None;
  H.GetPreviousItems(None);
  EXPECT_FALSE(None);
  auto Kept = std::make_unique<TStringList>();
  Kept->Add(L"old");
  H.ChosenPathTagIndex(5);
  H.GetNextItems(Kept);
  EXPECT_EQ(Lines(Kept), std::vector<std::wstring>{L"old"});
}

TEST(History, PreviousItemsNearestFirst) {
  THistorique H;
  for (const wchar_t* P : {L"P0", L"P1", L"P2", L"P3"}) H.AddPath(P, nullptr);
  std::unique_ptr<TStringList> Prev;
  H.GetPreviousItems(Prev);
  EXPECT_EQ(Lines(Prev), (std::vector<std::wstring>{L"P2%2", L"P1%1", L"P0%0"}));
}

TEST(History, StaleMenuTagsAreBroughtIntoTheList) {
  struct Case {
    int Count, Tag, Current;
  } Cases[] = {
      {0, 3, -1}, {0, -1, -1}, {4, 2, 2}, {4, 4, 3}, {4, 499, 3}, {4, -7, 0}, {1, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "count " << C.Count << " tag " << C.Tag);
    THistorique H;
    for (int i = 0; i < C.Count; ++i) H.AddPath(L"X" + std::to_wstring(i), nullptr);
    H.ChosenPathTagIndex(C.Tag);
    EXPECT_EQ(H.CurrentIndex(), C.Current);
    if (C.Count) {
      EXPECT_NO_THROW(H.GetNextPath());
    }
  }
}

TEST(History, ParseMenuItems) {
  struct Case {
    const wchar_t* Item;
    bool Ok;
    const wchar_t* Path;
    int Index;
  } Cases[] = {
      {L"C:\\Data%3", true, L"C:\\Data", 3},
      {L"C:\\50%off%12", true, L"C:\\50%off", 12},
      {L"%0", true, L"", 0},
      {L"C:\\Data", false, L"", -1},
      {L"C:\\Data%", false, L"", -1},
      {L"C:\\Data%x1", false, L"", -1},
      {L"C:\\Data%-1", false, L"", -1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "item " << std::wstring(C.Item).size());
    std::wstring Path;
    int Index = -1;
    EXPECT_EQ(ParseHistoryItem(C.Item, Path, Index), C.Ok);
    EXPECT_EQ(Path, C.Path);
    EXPECT_EQ(Index, C.Index);
  }
}

// PIDL entries: the history owns its copies, path-only entries give no PIDL, and the entries
// dropped from the forward list or the front free theirs (no leak or double free under Wine's
// heap checks, and the caller's PIDL stays valid).
TEST(History, PIDLEntriesAndPathOnlyEntries) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  PItemIDList Mine = ILCreateFromPathW(Temp);
  ASSERT_NE(Mine, nullptr);
  std::wstring Expected;
  GetPIDLParsingName(Mine, Expected);
  {
    THistorique H;
    H.AddPIDL(Mine);
    H.AddPath(L"C:\\archive.zip\\inner", nullptr);
    H.AddPIDL(Mine);
    ASSERT_EQ(H.Count(), 3);
    EXPECT_EQ(H.PathAt(0), Expected);
    EXPECT_NE(H.PIDLAt(0), Mine);
    EXPECT_TRUE(ILIsEqual(H.PIDLAt(0), Mine));
    // Back onto the path-only entry: the position moves, no PIDL comes.
    EXPECT_EQ(H.GetPreviousID(), nullptr);
    EXPECT_EQ(H.CurrentIndex(), 1);
    PItemIDList First = H.GetPreviousID();
    EXPECT_TRUE(First && ILIsEqual(First, Mine));
    H.AddPIDL(Mine);  // drops two forward entries, one with a PIDL
    EXPECT_EQ(H.Count(), 2);
    H.SetMaxItemsToKeep(0);
    H.AddPIDL(nullptr);  // trims to the newest entry
    EXPECT_EQ(H.Count(), 1);
  }
  std::wstring After;
  GetPIDLParsingName(Mine, After);
  EXPECT_EQ(After, Expected);
  ILFree(Mine);
  CoUninitialize();
}

}  // namespace
