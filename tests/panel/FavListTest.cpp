// The favourites list: defaults, the "Favorites" section round trip, damaged and gapped files,
// alias collisions, sorting and hints. Real PIDLs of folders in a scratch folder.
#include <gtest/gtest.h>

#include "common/CountingDesktop.h"
#include "common/TempDir.h"
#include "panel/navigation/clsQZFavList.h"
#include "platform/rtl/IniFiles.h"

namespace {

// Each test gets its own scratch folder in Dir; Folder makes subfolders in it and records their
// PIDLs in Owned, which TearDown frees.
class FavList : public testing::Test {
 protected:
  // OLE and the PIDL globals are set up once for the suite, before any test makes, compares or
  // prints a PIDL such as DesktopPIDL or DrivesPIDL.
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  // The PIDL returned stays in Owned and is freed in TearDown, so tests hand it to the list
  // without freeing it themselves; CreateDirectoryW failing on an existing folder is harmless
  // here.
  PItemIDList Folder(const std::wstring& Name) {
    CreateDirectoryW((Dir / Name).c_str(), nullptr);
    PItemIDList P = PathToPIDL(nullptr, Dir / Name);
    // ASSERT_* cannot be used in a function that returns a value, so a missing PIDL is only
    // recorded and the null is still returned and kept.
    EXPECT_NE(P, nullptr) << "no PIDL for " << testing::PrintToString(Name);
    Owned.push_back(P);
    return P;
  }
  // CREATE_ALWAYS replaces the fixture's QZFavorites.ini with exactly these bytes, so callers
  // write their own "\r\n" line ends and section headers.
  void WriteIni(const std::string& Text) {
    HANDLE H = CreateFileW((Dir / L"QZFavorites.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD W = 0;
    WriteFile(H, Text.data(), static_cast<DWORD>(Text.size()), &W, nullptr);
    CloseHandle(H);
  }
  // Each wide character is converted to a char on its own, so the text comes out exact only for
  // characters that fit in a char.
  std::string PIDLText(PItemIDList P) {
    std::wstring T;
    PIDLToString(P, T);
    return std::string(T.begin(), T.end());
  }
  void TearDown() override {
    for (PItemIDList& P : Owned) FreePIDL(P);
  }
  qztest::TempDir Dir;
  std::vector<PItemIDList> Owned;
};

// A favourite among the desktop's own children (the Computer folder) has the shared desktop folder
// for its parent, which the shell lends: the favourite gives back only the reference it took.
TEST_F(FavList, AFavouriteOnTheDesktopGivesBackOnlyTheDesktopReferenceItTook) {
  // Held() is read after each step to count the desktop references the favourite keeps; the inner
  // block makes the list's destructor run before the last check.
  qztest::TCountingDesktop Desktop;
  {
    TQZFavList L;
    L.AddFav(DrivesPIDL, std::wstring(), L"Computer");
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(Desktop.Held(), 1);
    L.DeleteFavItem(0);
    EXPECT_EQ(Desktop.Held(), 0);
    // Added again and left for the destructor, which must give back this second reference too.
    L.AddFav(DrivesPIDL, std::wstring(), L"Computer");
  }
  EXPECT_EQ(Desktop.Held(), 0);
}

TEST_F(FavList, MissingFileGivesTheDefaultsAndAnEmptySectionGivesNothing) {
  TQZFavList L;
  // The scratch folder has no ini yet, so loading falls back to five defaults, the desktop first.
  L.LoadFromIni(Dir / L"QZFavorites.ini", L"Favorites");
  ASSERT_EQ(L.Count(), 5);
  std::wstring Desktop;
  GetPIDLDisplayName(DesktopPIDL, Desktop);
  EXPECT_EQ(L.GetAlias(0), Desktop);
  for (int i = 0; i < L.Count(); ++i) {
    EXPECT_FALSE(L.GetAlias(i).empty()) << i;
    EXPECT_EQ(L.GetAlias(i), L.GetDisplayName(i)) << i;
  }
  // Not written back until a save.
  EXPECT_EQ(GetFileAttributesW((Dir / L"QZFavorites.ini").c_str()), INVALID_FILE_ATTRIBUTES);

  // A section header with no keys is a present but empty list: loading gives zero entries, not the
  // defaults, and with no key saying otherwise the list stays visible.
  WriteIni("[AppBar]\r\nX=1\r\n[Favorites]\r\n");
  L.LoadFromIni(Dir / L"QZFavorites.ini", L"Favorites");
  EXPECT_EQ(L.Count(), 0);
  EXPECT_TRUE(L.Visible);
}

TEST_F(FavList, RoundTripKeepsOrderAliasCommentAndLongPIDLs) {
  // A deep path makes a PIDL text well above 1,024 characters, so it is cut into several keys.
  std::wstring Deep = L"deep";
  for (int i = 0; i < 4; ++i) Deep += L"\\level_with_a_long_folder_name_" + std::to_wstring(i);
  // CreateDirectoryW makes one level at a time, so each ancestor of Deep is made in turn from the
  // first backslash on; the last level is left to Folder.
  for (size_t p = 0; (p = Deep.find(L'\\', p + 1)) != std::wstring::npos;)
    CreateDirectoryW((Dir / Deep.substr(0, p)).c_str(), nullptr);
  TQZFavList L;
  // The padded alias comes back as "One", and the empty alias of the third entry comes back as the
  // folder's name, "three".
  L.AddFav(Folder(L"one"), L"first comment", L"  One  ");
  L.AddFav(Folder(Deep), L"", L"Deep");
  L.AddFav(Folder(L"three"), L"c3", L"");
  L.Visible = false;
  const std::wstring Ini = Dir / L"QZFavorites.ini";
  // The AppBar key written beforehand must survive the save, so saving touches only its own
  // section.
  WriteIni("[AppBar]\r\nButton0=keep me\r\n");
  L.SaveToIni(Ini, L"Favorites");

  TMemIniFile F(Ini);
  EXPECT_EQ(F.ReadString(L"AppBar", L"Button0", L""), L"keep me");
  // Long PIDL texts are split over keys PIDL<n>-1, PIDL<n>-2, ... of 1,024 characters each: entry
  // 1 needs at least two, entry 0 fits in one.
  EXPECT_FALSE(F.ReadString(L"Favorites", L"PIDL1-2", L"").empty());
  EXPECT_EQ(F.ReadString(L"Favorites", L"PIDL1-1", L"").size(), 1024u);
  EXPECT_TRUE(F.ReadString(L"Favorites", L"PIDL0-2", L"").empty());

  TQZFavList R;
  // Any call to the collision prompt fails the test, since loading must never ask.
  R.OnAliasCollision = [](const std::wstring&) -> bool {
    ADD_FAILURE() << "asked during load";
    return false;
  };
  R.LoadFromIni(Ini, L"Favorites");
  ASSERT_EQ(R.Count(), 3);
  EXPECT_FALSE(R.Visible);
  const wchar_t* Aliases[] = {L"One", L"Deep", L"three"};
  const wchar_t* Comments[] = {L"first comment", L"", L"c3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(R.GetAlias(i), Aliases[i]) << i;
    EXPECT_EQ(R.GetComment(i), Comments[i]) << i;
    EXPECT_EQ(R.GetPath(i), L.GetPath(i)) << i;
    PItemIDList A = L.GetPIDL(i), B = R.GetPIDL(i);
    // GetPIDL hands out a PIDL that the caller frees, for both lists alike.
    EXPECT_TRUE(ILIsEqual(A, B)) << i;
    FreePIDL(A);
    FreePIDL(B);
  }
  // The hint is alias, " - ", comment, then the folder's path in parentheses.
  EXPECT_EQ(R.GetHint(0), L"One - first comment (" + Dir / L"one" + L")");
  // Out-of-range indexes give an empty hint and a null PIDL rather than failing.
  EXPECT_EQ(R.GetHint(7), L"");
  EXPECT_EQ(R.GetPIDL(-1), nullptr);
}

TEST_F(FavList, LoadingStopsAtAGapSkipsDamagedTextAndKeepsDuplicateAliases) {
  const std::string One = PIDLText(Folder(L"one")), Two = PIDLText(Folder(L"two"));
  // Each case is a hand-written section body and the aliases expected after loading: numbering
  // that skips an index ends the list there, an entry whose PIDL text does not parse is dropped
  // while later ones still load, and aliases differing only in case both load without asking.
  struct Case {
    const char* What;
    std::string Section;
    std::vector<std::wstring> Aliases;
  } Cases[] = {
      {"gap after 0", "PIDL0-1=" + One + "\r\nAlias0=A\r\nPIDL2-1=" + Two + "\r\nAlias2=C\r\n", {L"A"}},
      {"damaged entry skipped", "PIDL0-1=#999#12\r\nAlias0=bad\r\nPIDL1-1=" + Two + "\r\nAlias1=B\r\n", {L"B"}},
      {"duplicate aliases both kept",
       "PIDL0-1=" + One + "\r\nAlias0=Same\r\nPIDL1-1=" + Two + "\r\nAlias1=same\r\n",
       {L"Same", L"same"}},
  };
  for (const Case& C : Cases) {
    WriteIni("[Favorites]\r\n" + C.Section);
    TQZFavList L;
    L.OnAliasCollision = [](const std::wstring&) -> bool {
      ADD_FAILURE() << "asked during load";
      return false;
    };
    L.LoadFromIni(Dir / L"QZFavorites.ini", L"Favorites");
    ASSERT_EQ(L.Count(), static_cast<int>(C.Aliases.size())) << C.What;
    for (int i = 0; i < L.Count(); ++i) EXPECT_EQ(L.GetAlias(i), C.Aliases[i]) << C.What;
  }
}

TEST_F(FavList, AliasCollisionAsksIgnoringCaseAndEditsKeepRules) {
  TQZFavList L;
  std::vector<std::wstring> Asked;
  bool Answer = false;
  // Each alias asked about is recorded and answered with Answer: false keeps the existing entry,
  // true replaces it.
  L.OnAliasCollision = [&](const std::wstring& A) {
    Asked.push_back(A);
    return Answer;
  };
  L.AddFav(Folder(L"a"), L"c1", L"Work");
  // "WORK" collides with "Work" ignoring case; the answer false drops the new entry and the first
  // keeps its comment.
  L.AddFav(Folder(L"b"), L"c2", L"WORK");
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], L"WORK");
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetComment(0), L"c1");

  Answer = true;
  // With true the entry is replaced in place: the count stays at one and comment and path become
  // the new one's.
  L.AddFav(Folder(L"c"), L"c3", L"work");
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetComment(0), L"c3");
  EXPECT_EQ(L.GetPath(0), Dir / L"c");

  // An empty alias is not stored, the name "work" from the replacing add stays, while an empty
  // comment is stored as empty.
  L.SetAlias(0, L"");
  EXPECT_EQ(L.GetAlias(0), L"work");
  L.SetComment(0, L"");
  EXPECT_EQ(L.GetComment(0), L"");

  L.DeleteFavItem(Dir / L"c");
  EXPECT_EQ(L.Count(), 0);
  // Deleting a path that has no favourite leaves the list as it is.
  L.DeleteFavItem(Dir / L"no such folder");
}

TEST_F(FavList, SortIgnoresCaseInBothOrders) {
  TQZFavList L;
  L.AddFav(Folder(L"x"), L"", L"b");
  L.AddFav(Folder(L"y"), L"", L"A");
  L.AddFav(Folder(L"z"), L"", L"C");
  // Both orders ignore case, so "b" sorts between "A" and "C".
  L.SetSortOrder(soDescending);
  L.SortList();
  EXPECT_EQ(L.GetAlias(0) + L.GetAlias(1) + L.GetAlias(2), L"CbA");
  L.SetSortOrder(soAscending);
  L.SortList();
  EXPECT_EQ(L.GetAlias(0) + L.GetAlias(1) + L.GetAlias(2), L"AbC");
  // A separately made PIDL of the same folder finds the entry; the caller keeps and frees its own
  // copy.
  PItemIDList P = PathToPIDL(nullptr, Dir / L"x");
  L.DeleteFavItem(P);
  FreePIDL(P);
  EXPECT_EQ(L.GetAlias(0) + L.GetAlias(1), L"AC");
}

}  // namespace
