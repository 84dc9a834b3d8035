// The shell-folder model's refresh of only the entries a folder watcher named: on a real folder
// of a few thousand entries, a table of outside changes (added, removed, modified in size, time
// and attributes, renamed, a folder, hidden entries, names that sort first, last and in the
// middle, a case-only rename, a mix) is applied, the model refreshed with the changed names, and
// its rows compared row for row with a second model over the same folder that read it whole
// (order, names, paths, sizes, times, attributes, the column texts with type and dates, ids,
// selection, focus and the folder's figures), under several sort orders and with hidden items
// shown and not. Where only a full listing can be sure (a desktop.ini, names voided by a new
// listing) the model reads the folder whole.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "ModelFakes.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "tests/common/TempDir.h"

using qztest::Day;
using qztest::FakeView;
using qztest::TempDir;

namespace {

void Write(const std::wstring& Name, size_t Size, DWORD Attrs = 0) {
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE) << GetLastError();
  std::string Data(Size, 'q');
  DWORD W = 0;
  WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &W, nullptr);
  CloseHandle(H);
  if (Attrs) SetFileAttributesW(Name.c_str(), Attrs);
}

std::wstring Base(int I) {
  wchar_t N[32];
  swprintf(N, 32, L"file %04d.txt", I);
  return N;
}

// One row as a user sees it, and what the model keeps of it.
std::wstring Describe(TIShellFolderList& M, int I) {
  PFSItem It = M.Items(I);
  std::wstring R = It->DisplayName + L"|" + It->FileData.cFileName + L"|" + It->FullPath;
  R += L"|attrs " + std::to_wstring(It->FileData.dwFileAttributes);
  R += L"|size " + std::to_wstring(It->FileData.nFileSizeLow) + L"," + std::to_wstring(It->FileData.nFileSizeHigh);
  R += L"|write " + std::to_wstring(It->FileData.ftLastWriteTime.dwLowDateTime) + L"," +
       std::to_wstring(It->FileData.ftLastWriteTime.dwHighDateTime);
  R += L"|create " + std::to_wstring(It->FileData.ftCreationTime.dwLowDateTime);
  R += std::wstring(L"|") + (It->IsFolder ? L"folder" : L"file") + (It->IsLink ? L" link" : L"") +
       (It->IsFileSystem ? L" fs" : L"") + (It->IsUpDir ? L" up" : L"") + (It->Selected ? L" selected" : L"") +
       (It->Focused ? L" focused" : L"") + L"|index " + std::to_wstring(It->IndexInList);
  // A folder's access time moves on whenever anything reads the folder (the first read of a new
  // folder sets it, whichever listing comes first): its column and its id, which carries it, are
  // left out for folders, and so for the ".." row. The same holds for a desktop.ini: a listing
  // reads it for the names it gives, and the first read after it was written moves its access
  // time, so the second listing can see a later second than the first one did.
  const bool AccessMoves = It->IsFolder || It->IsUpDir || _wcsicmp(It->FileData.cFileName.c_str(), L"desktop.ini") == 0;
  for (int Col = 0; Col <= 7; ++Col) {
    std::wstring T;
    if (Col != 5 || !AccessMoves) M.ListviewGetText(static_cast<unsigned>(I), Col, T, 0);
    R += L"|" + T;
  }
  if (It->ID && !AccessMoves) {
    R += L"|id";
    const BYTE* B = reinterpret_cast<const BYTE*>(It->ID);
    for (USHORT k = 0; k < It->ID->mkid.cb; ++k) R += L" " + std::to_wstring(B[k]);
  }
  return R;
}

struct Change {
  const char* What;
  // Makes the change on the disk (Tag keeps the names of one run apart) and gives the names a
  // watcher reports for it.
  std::function<std::vector<std::wstring>(TempDir& D, const std::wstring& Tag, int Off)> Make;
  std::function<std::wstring(const std::wstring& Tag, int Off)> Focus;  // the row focused before
  // Full: only a full listing can be trusted; UnlessShellNames: unless the shell names the items.
  enum { Full, Incremental, UnlessShellNames } Refresh;
};

class ShellRefresh : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) Write(Dir / Base(i), static_cast<size_t>(i % 113) * 7);
    for (int i = 0; i < 30; ++i) CreateDirectoryW((Dir / (L"dir " + std::to_wstring(100 + i))).c_str(), nullptr);
    for (int i = 0; i < 10; ++i) Write(Dir / (L"hid " + std::to_wstring(i) + L".txt"), 5, FILE_ATTRIBUTE_HIDDEN);
    M.InitFS(&MView, nullptr);
    M.ChangedEntriesLookUpMs = 600000;  // however slow the machine, the names decide the road
    R.InitFS(&RView, nullptr);
  }
  void Settle(TIShellFolderList& X, bool Hidden, int Column, bool Asc, bool FoldersFirst) {
    X.bShowHiddenSystem = Hidden;
    X.SetSortColumnIndex(Column);
    X.SetSortOrderAsc(Asc);
    X.SetSortFolders(FoldersFirst);
    ASSERT_TRUE(X.SetPath(Dir.Path(), false));
    X.SortList(Column);
  }
  // The same selection and focus in both models.
  void Mark(TIShellFolderList& X, const std::wstring& Focus, int Off) {
    X.DeselectAll();
    for (int i = 0; i < X.Count(); ++i) {
      const std::wstring& N = X.Items(i)->FileData.cFileName;
      if (N == Base(100 + Off) || N == Base(200 + Off) || N == Base(500 + Off) || N == Base(50))
        X.Items(i)->Selected = true;
    }
    if (!X.SetFocusedByFileName(Focus)) X.SetFocusedItem(3, false);
  }
  // The first row that differs, or "" when both models show the same rows.
  std::wstring FirstDifference() {
    if (M.Count() != R.Count()) return L"counts " + std::to_wstring(M.Count()) + L" / " + std::to_wstring(R.Count());
    // Before anything fills them: which rows have their details, and the selection's figures
    // (which count only those).
    for (int i = 0; i < M.Count(); ++i)
      if (M.Items(i)->Empty != R.Items(i)->Empty) return L"details filled differ at row " + std::to_wstring(i);
    int64 SM[6], SR[6];
    M.ReturnSelectionStats(SM[0], SM[1], SM[2], SM[3], SM[4], SM[5]);
    R.ReturnSelectionStats(SR[0], SR[1], SR[2], SR[3], SR[4], SR[5]);
    for (int k = 0; k < 6; ++k)
      if (SM[k] != SR[k]) return L"selection figure " + std::to_wstring(k);
    M.InitFSItems(0, M.Count() - 1);
    R.InitFSItems(0, R.Count() - 1);
    for (int i = 0; i < M.Count(); ++i) {
      std::wstring A = Describe(M, i), B = Describe(R, i);
      if (A != B) return L"row " + std::to_wstring(i) + L"\n  refreshed: " + A + L"\n  listed:    " + B;
    }
    PFSItem FM = M.GetFSItemFocused(), FR = R.GetFSItemFocused();
    if ((FM ? FM->IndexInList : -1) != (FR ? FR->IndexInList : -1)) return L"focus";
    if (M.NbrOfFiles != R.NbrOfFiles || M.NbrOfFolders != R.NbrOfFolders || M.TotFileSize != R.TotFileSize ||
        MView.ItemsCount != RView.ItemsCount)
      return L"figures";
    return L"";
  }
  // A row marked before a refresh is still there: the refresh kept it.
  bool Kept() {
    bool K = false;
    for (int i = 0; i < M.Count(); ++i)
      if (M.Items(i)->OpenImageIndex == kMark) {
        K = true;
        M.Items(i)->OpenImageIndex = -1;
      }
    return K;
  }
  static constexpr int kMark = -777;
  static constexpr int kFiles = 1000;  // the changes touch names up to 940; each row costs its details twice per change
  TempDir Dir;
  FakeView MView, RView;
  TIShellFolderList M, R;  // refreshed by names / read whole
};

// One sort and view setting per test, so that the settings can run side by side.
struct Setting {
  bool Hidden;
  int Column;
  bool Asc, FoldersFirst, ShellNames;
};
constexpr Setting kSettings[] = {{false, 0, true, true, false},
                                 {true, 3, true, true, false},
                                 {false, 2, false, false, false},
                                 {true, 4, false, true, true},
                                 {false, 0, false, true, true}};

class ShellRefreshNamed : public ShellRefresh, public testing::WithParamInterface<int> {};

TEST_P(ShellRefreshNamed, NamedChangesGiveTheRowsOfAFullListing) {
  auto P = [](TempDir& D, const std::wstring& N) { return D / N; };
  const Change Changes[] = {
      {"a file that sorts first",
       [&](TempDir& D, const std::wstring& T, int) -> std::vector<std::wstring> {
         Write(P(D, L"!" + T + L" first.txt"), 3);
         return {L"!" + T + L" first.txt"};
       },
       [](const std::wstring&, int O) { return Base(500 + O); }, Change::Incremental},
      {"a file that sorts last",
       [&](TempDir& D, const std::wstring& T, int) -> std::vector<std::wstring> {
         Write(P(D, L"zzz " + T + L".txt"), 2000);
         return {L"zzz " + T + L".txt"};
       },
       [](const std::wstring&, int O) { return Base(500 + O); }, Change::Incremental},
      {"a file that sorts in the middle",
       [&](TempDir& D, const std::wstring& T, int) -> std::vector<std::wstring> {
         Write(P(D, L"file 1500" + T + L".txt"), 77);
         return {L"file 1500" + T + L".txt"};
       },
       [](const std::wstring&, int O) { return Base(500 + O); }, Change::Incremental},
      {"the focused, selected file removed",
       [&](TempDir& D, const std::wstring&, int O) -> std::vector<std::wstring> {
         EXPECT_TRUE(DeleteFileW(P(D, Base(100 + O)).c_str()));
         return {Base(100 + O)};
       },
       [](const std::wstring&, int O) { return Base(100 + O); }, Change::Incremental},
      {"the focused, selected file grown",
       [&](TempDir& D, const std::wstring&, int O) -> std::vector<std::wstring> {
         Write(P(D, Base(200 + O)), 5000);
         return {Base(200 + O)};
       },
       [](const std::wstring&, int O) { return Base(200 + O); }, Change::Incremental},
      {"a file's time changed",
       [&](TempDir& D, const std::wstring&, int O) -> std::vector<std::wstring> {
         HANDLE H =
             CreateFileW(P(D, Base(300 + O)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         const FILETIME T = Day(40 + O);
         EXPECT_TRUE(SetFileTime(H, nullptr, nullptr, &T));
         CloseHandle(H);
         return {Base(300 + O)};
       },
       [](const std::wstring&, int O) { return Base(300 + O); }, Change::Incremental},
      {"a file made read-only",
       [&](TempDir& D, const std::wstring&, int O) -> std::vector<std::wstring> {
         SetFileAttributesW(P(D, Base(400 + O)).c_str(), FILE_ATTRIBUTE_READONLY);
         return {Base(400 + O)};
       },
       [](const std::wstring&, int O) { return Base(400 + O); }, Change::Incremental},
      {"the focused, selected file renamed",
       [&](TempDir& D, const std::wstring& T, int O) -> std::vector<std::wstring> {
         EXPECT_TRUE(MoveFileW(P(D, Base(500 + O)).c_str(), P(D, L"renamed " + T + L".txt").c_str()));
         return {Base(500 + O), L"renamed " + T + L".txt"};
       },
       [](const std::wstring&, int O) { return Base(500 + O); }, Change::Incremental},
      {"a folder added",
       [&](TempDir& D, const std::wstring& T, int) -> std::vector<std::wstring> {
         EXPECT_TRUE(CreateDirectoryW(P(D, L"New folder " + T).c_str(), nullptr));
         return {L"New folder " + T};
       },
       [](const std::wstring&, int) { return Base(50); }, Change::Incremental},
      {"a hidden file added",
       [&](TempDir& D, const std::wstring& T, int) -> std::vector<std::wstring> {
         Write(P(D, L"hidden new " + T + L".txt"), 9, FILE_ATTRIBUTE_HIDDEN);
         return {L"hidden new " + T + L".txt"};
       },
       [](const std::wstring&, int) { return Base(50); }, Change::Incremental},
      {"a file made hidden",
       [&](TempDir& D, const std::wstring&, int O) -> std::vector<std::wstring> {
         SetFileAttributesW(P(D, Base(600 + O)).c_str(), FILE_ATTRIBUTE_HIDDEN);
         return {Base(600 + O)};
       },
       [](const std::wstring&, int O) { return Base(600 + O); }, Change::Incremental},
      {"a rename in letter case only",
       [&](TempDir& D, const std::wstring&, int O) -> std::vector<std::wstring> {
         std::wstring Upper = Base(700 + O);
         CharUpperBuffW(Upper.data(), static_cast<DWORD>(Upper.size()));
         EXPECT_TRUE(MoveFileW(P(D, Base(700 + O)).c_str(), P(D, Upper).c_str()));
         return {Base(700 + O), Upper};
       },
       [](const std::wstring&, int O) { return Base(700 + O); }, Change::Incremental},
      {"a mix: added, removed, grown, renamed, a folder removed",
       [&](TempDir& D, const std::wstring& T, int O) -> std::vector<std::wstring> {
         Write(P(D, L"mix a " + T + L".txt"), 1);
         Write(P(D, L"mix b " + T + L".dat"), 100000);
         EXPECT_TRUE(DeleteFileW(P(D, Base(800 + O)).c_str()));
         EXPECT_TRUE(DeleteFileW(P(D, Base(801 + O)).c_str()));
         Write(P(D, Base(802 + O)), 1);
         EXPECT_TRUE(MoveFileW(P(D, Base(803 + O)).c_str(), P(D, L"mix r " + T + L".txt").c_str()));
         EXPECT_TRUE(RemoveDirectoryW(P(D, L"dir " + std::to_wstring(100 + O / 10)).c_str()));
         return {L"mix a " + T + L".txt", L"mix b " + T + L".dat",
                 Base(800 + O),           Base(801 + O),
                 Base(802 + O),           Base(803 + O),
                 L"mix r " + T + L".txt", L"dir " + std::to_wstring(100 + O / 10)};
       },
       [](const std::wstring&, int O) { return Base(802 + O); }, Change::Incremental},
      {"a name reported twice and one with nothing changed",
       [&](TempDir& D, const std::wstring& T, int O) -> std::vector<std::wstring> {
         Write(P(D, L"twice " + T + L".txt"), 4);
         return {L"twice " + T + L".txt", Base(900 + O), L"twice " + T + L".txt"};
       },
       [](const std::wstring&, int O) { return Base(900 + O); }, Change::Incremental},
      {"a desktop.ini added (it may rename the items)",
       [&](TempDir& D, const std::wstring&, int) -> std::vector<std::wstring> {
         Write(P(D, L"desktop.ini"), 10);
         return {L"desktop.ini"};
       },
       [](const std::wstring&, int) { return Base(50); }, Change::Full},
      {"a file added beside the desktop.ini (which may name it)",
       [&](TempDir& D, const std::wstring& T, int) -> std::vector<std::wstring> {
         Write(P(D, L"beside ini " + T + L".txt"), 3);
         return {L"beside ini " + T + L".txt"};
       },
       [](const std::wstring&, int) { return Base(50); }, Change::UnlessShellNames},
      {"the desktop.ini removed",
       [&](TempDir& D, const std::wstring&, int) -> std::vector<std::wstring> {
         EXPECT_TRUE(DeleteFileW(P(D, L"desktop.ini").c_str()));
         return {L"desktop.ini"};
       },
       [](const std::wstring&, int) { return Base(50); }, Change::Full},
  };
  {
    const int Run = GetParam();
    const Setting& S = kSettings[Run];
    const std::wstring Tag = L"r" + std::to_wstring(Run);
    const int Off = Run * 10;
    M.EnumFileSystemTroughShell = R.EnumFileSystemTroughShell = S.ShellNames;
    Settle(M, S.Hidden, S.Column, S.Asc, S.FoldersFirst);
    Settle(R, S.Hidden, S.Column, S.Asc, S.FoldersFirst);
    for (const Change& C : Changes) {
      SCOPED_TRACE(testing::Message() << C.What << ", hidden shown " << S.Hidden << ", column " << S.Column
                                      << ", ascending " << S.Asc << ", folders first " << S.FoldersFirst
                                      << ", names by the shell " << S.ShellNames);
      const std::wstring Focus = C.Focus(Tag, Off);
      Mark(M, Focus, Off);
      Mark(R, Focus, Off);
      ASSERT_EQ(FirstDifference(), L"");
      // A row the change does not touch: kept by a refresh of the names, made anew by a listing.
      // It is marked (a new item may well take the address of a freed one).
      bool Found = false;
      for (int i = 0; i < M.Count(); ++i)
        if (M.Items(i)->FileData.cFileName == Base(kFiles - 1 - Off)) {
          M.Items(i)->OpenImageIndex = kMark;
          Found = true;
        }
      ASSERT_TRUE(Found);
      std::vector<std::wstring> Names = C.Make(Dir, Tag, Off);
      M.SetChangedEntries(Names);
      M.ReReadSource();
      R.ReReadSource();
      EXPECT_EQ(FirstDifference(), L"");
      EXPECT_EQ(Kept(), C.Refresh == Change::Incremental || (C.Refresh == Change::UnlessShellNames && !S.ShellNames));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ShellRefreshNamed, testing::Range(0, static_cast<int>(std::size(kSettings))));

TEST_F(ShellRefresh, NamesAreVoidAfterANewListingAndUsedOnce) {
  Settle(M, false, 0, true, true);
  Settle(R, false, 0, true, true);
  Write(Dir / L"late.txt", 1);
  M.SetChangedEntries({L"late.txt"});
  ASSERT_TRUE(M.SetPath(Dir.Path(), false));  // a listing in between: the names tell nothing now
  M.Items(5)->OpenImageIndex = kMark;
  M.ReReadSource();
  EXPECT_FALSE(Kept());
  Write(Dir / L"later.txt", 1);
  M.SetChangedEntries({L"later.txt"});
  M.Items(5)->OpenImageIndex = kMark;
  M.ReReadSource();
  EXPECT_TRUE(Kept());
  // The names are used once: without new ones the folder is read whole.
  Mark(M, Base(50), 0);
  Mark(R, Base(50), 0);
  M.Items(5)->OpenImageIndex = kMark;
  M.ReReadSource();
  EXPECT_FALSE(Kept());
  R.ReReadSource();
  EXPECT_EQ(FirstDifference(), L"");
}

}  // namespace
