// The shell-folder model on real folders of the Wine prefix: listing (fast file-system path and
// the shell's enumerator), the ".." row, hidden items, sorting, lazy details, icons and thumbnails
// through the real request thread, tips, navigation and the typed-path fallbacks; shell links;
// new-item templates from registry keys written here.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ModelFakes.h"
#include "foundation/lang/DKLang.h"
#include "foundation/thumbs/ImageExtract.h"
#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/shellcmds/libShellLink.h"
#include "models/shellcmds/libShellNew.h"
#include "models/list/uGlobalModelRequests.h"
#include "tests/common/PrivateUserKey.h"
#include "tests/common/TempDir.h"

using qztest::FakeView;
using qztest::TempDir;

namespace {

void WriteFileBytes(const std::wstring& Name, const std::string& Bytes, DWORD Attrs = 0) {
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  DWORD W = 0;
  WriteFile(H, Bytes.data(), static_cast<DWORD>(Bytes.size()), &W, nullptr);
  CloseHandle(H);
  if (Attrs) SetFileAttributesW(Name.c_str(), Attrs);
}

// An 8x8 24-bit bitmap file: something the own decoders turn into a real thumbnail.
std::string SmallBmp() {
  const int W = 8, H = 8, Row = W * 3, ImageSize = Row * H;
  std::string B(54 + ImageSize, '\0');
  auto Put32 = [&](size_t At, std::uint32_t V) {
    for (int i = 0; i < 4; ++i) B[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
  };
  B[0] = 'B', B[1] = 'M';
  Put32(2, static_cast<std::uint32_t>(B.size()));
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, W);
  Put32(22, H);
  B[26] = 1, B[28] = 24;
  Put32(34, ImageSize);
  for (int i = 54; i < static_cast<int>(B.size()); ++i) B[i] = static_cast<char>(i * 7);
  return B;
}

template <class F>
bool PumpUntil(F Done, DWORD BoundMs = 60000) {
  auto Start = std::chrono::steady_clock::now();
  while (!Done()) {
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Msg);
    if (Done()) return true;
    if (std::chrono::steady_clock::now() - Start > std::chrono::milliseconds(BoundMs)) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

struct PIDLHolder {
  PItemIDList P = nullptr;
  explicit PIDLHolder(PItemIDList A) : P(A) {}
  ~PIDLHolder() { ILFree(P); }
};

std::wstring NoSlash(std::wstring S) {
  if (!S.empty() && S.back() == L'\\') S.pop_back();
  return S;
}

class ShellModel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  void SetUp() override {
    Dir = std::make_unique<TempDir>();
    CreateDirectoryW((*Dir / L"sub").c_str(), nullptr);
    CreateDirectoryW((*Dir / L"sub\\deeper").c_str(), nullptr);
    WriteFileBytes(*Dir / L"b.txt", std::string(1234, 'x'));
    WriteFileBytes(*Dir / L"a.dat", std::string(10, 'y'));
    WriteFileBytes(*Dir / L"hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
    M.InitFS(&View, nullptr);
    M.ShowError = [this](const std::wstring& T) { Errors.push_back(T); };
    M.Beep = [this] { ++Beeps; };
    SavedHidden = GlobalSettings::Files::ShowHiddenSystem;
  }
  void TearDown() override { GlobalSettings::Files::ShowHiddenSystem = SavedHidden; }
  std::wstring Names() const {
    std::wstring R;
    for (int i = 0; i < M.Count(); ++i) R += (i ? L"," : L"") + M.Items(i)->DisplayName;
    return R;
  }
  std::wstring Focused() {
    PFSItem F = M.GetFSItemFocused();
    return F ? F->DisplayName : L"<none>";
  }
  std::unique_ptr<TempDir> Dir;
  FakeView View;
  TIShellFolderList M;
  std::vector<std::wstring> Errors;
  int Beeps = 0;
  bool SavedHidden = false;
};

TEST_F(ShellModel, ListsAFolderWithTheUpRowHiddenRulesAndSortedByEitherPath) {
  struct Case {
    bool ThroughShell, ShowHidden;
    const wchar_t* Expected;
  } Cases[] = {
      {false, false, L"..,sub,a.dat,b.txt"},
      {false, true, L"..,sub,a.dat,b.txt,hidden.txt"},
      {true, false, L"..,sub,a.dat,b.txt"},
      {true, true, L"..,sub,a.dat,b.txt,hidden.txt"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "shell " << C.ThroughShell << " hidden " << C.ShowHidden);
    M.EnumFileSystemTroughShell = C.ThroughShell;
    M.bShowHiddenSystem = C.ShowHidden;
    EXPECT_TRUE(M.SetPath(Dir->Path(), false));
    EXPECT_EQ(Names(), C.Expected);
    EXPECT_EQ(View.ItemsCount, M.Count());
    EXPECT_EQ(NoSlash(M.Path), NoSlash(Dir->Path()));
    EXPECT_EQ(M.NbrOfFolders, 1);
    EXPECT_EQ(M.NbrOfFiles, C.ShowHidden ? 3 : 2);
    EXPECT_EQ(M.TotFileSize, 1244 + (C.ShowHidden ? 1 : 0));
    for (int i = 0; i < M.Count(); ++i) EXPECT_EQ(M.Items(i)->IndexInList, i);
    EXPECT_TRUE(Errors.empty());
  }
  PFSItem Up = M.Items(0);
  EXPECT_TRUE(Up->IsUpDir);
  EXPECT_EQ(Up->LVSize, LVSizeNone);
  std::wstring ParentName;
  GetPathDisplayName(NoSlash(Dir->Path()).substr(0, NoSlash(Dir->Path()).find_last_of(L'\\')), ParentName);
  EXPECT_EQ(Up->TypeName(), ParentName);
  EXPECT_EQ(Up->sInfoTip(), GetLangConstant(L"QZListParentFolder"));
  std::wstring Tip;
  M.GetHintText(0, Tip);
  EXPECT_EQ(Tip, GetLangConstant(L"QZListParentFolder") + L" (" + ParentName + L")");
  // The items carry what the lazy details need.
  PFSItem B = M.Items(3);
  EXPECT_EQ(B->FullPath, Dir->Path() + L"b.txt");
  EXPECT_TRUE(B->IsFileSystem);
  EXPECT_FALSE(B->IsFolder);
  EXPECT_TRUE(B->Empty);
  EXPECT_TRUE(M.Items(1)->IsFolder);
}

// Through the shell, a file-system folder's items carry the names and flags the shell gives them,
// though the shell is asked once per extension: names with hidden extensions (a class that never
// shows its extension, and the user's setting that hides them all), links, folders with dots,
// names that are all extension. Every row is checked against the shell asked for that row.
TEST_F(ShellModel, ThroughTheShellNamesAndFlagsAreTheShellsOwn) {
  auto SetKey = [](HKEY Root, const wchar_t* Name, const wchar_t* Value, DWORD Type, const void* Data, DWORD Size) {
    HKEY H = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Root, Name, 0, nullptr, 0, KEY_WRITE, nullptr, &H, nullptr), ERROR_SUCCESS);
    RegSetValueExW(H, Value, 0, Type, static_cast<const BYTE*>(Data), Size);
    RegCloseKey(H);
  };
  const wchar_t Class[] = L"QZT24.Hidden";
  SetKey(HKEY_CLASSES_ROOT, L".qzt24", L"", REG_SZ, Class, sizeof(Class));
  SetKey(HKEY_CLASSES_ROOT, Class, L"NeverShowExt", REG_SZ, L"", sizeof(wchar_t));
  const wchar_t* Advanced = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
  // HideFileExt is changed below: in this process's own user key, not in the one of the prefix
  // that the programs running beside this one read their shell names through.
  qztest::PrivateUserKey User;
  ASSERT_TRUE(User.Active());
  // Several files and folders of one extension in several spellings, so that the directory's
  // order (which the test cannot choose) puts entries of one extension but another kind next to
  // each other: the shell is asked per kind, and a kind found for the entry before must not be
  // taken for a folder, a name that is all extension, or another spelling.
  for (const wchar_t* N :
       {L"one.qzt24", L"two.QZT24", L".qzt24", L"three.qzt24.txt", L"n1.qzt24", L"n2.Qzt24", L"n3.qzt24"})
    WriteFileBytes(*Dir / N, "q");
  for (const wchar_t* N : {L"folder.qzt24", L"d1.qzt24", L"d2.QZT24"}) CreateDirectoryW((*Dir / N).c_str(), nullptr);
  PIDLHolder Sub(PathToPIDL(nullptr, *Dir / L"sub"));
  ASSERT_TRUE(CreateShellLinkToPIDL(Sub.P, L"", *Dir / L"to sub.lnk"));
  // Wine counts names beginning with a dot as hidden: ".qzt24" shows with the hidden items.
  struct Case {
    DWORD HideAll;
    bool ShowHidden;
    const wchar_t* Expected;
  } Cases[] = {
      {0, true,
       L"..,d1.qzt24,d2.QZT24,folder.qzt24,sub,.qzt24,a.dat,b.txt,hidden.txt,n1,n2,n3,one,three.qzt24.txt,to sub,"
       L"two"},
      {1, false, L"..,d1.qzt24,d2.QZT24,folder.qzt24,sub,a,b,n1,n2,n3,one,three.qzt24,to sub,two"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "HideFileExt " << C.HideAll);
    SetKey(HKEY_CURRENT_USER, Advanced, L"HideFileExt", REG_DWORD, &C.HideAll, sizeof(DWORD));
    M.EnumFileSystemTroughShell = true;
    M.bShowHiddenSystem = C.ShowHidden;
    ASSERT_TRUE(M.SetPath(Dir->Path(), false));
    std::wstring Shown;
    for (int i = 0; i < M.Count(); ++i) Shown += (i ? L"," : L"") + M.Items(i)->DisplayName;
    EXPECT_EQ(Shown, C.Expected);
    IShellFolder* F = M.Items(1)->ShellFolder;
    for (int i = 1; i < M.Count(); ++i) {
      PFSItem I = M.Items(i);
      SCOPED_TRACE(I->FullPath);
      std::wstring Own;
      GetDisplayNameOfChild(F, I->ID, SHGDN_INFOLDER, Own);
      EXPECT_EQ(I->DisplayName, Own);
      SFGAOF A = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_LINK | SFGAO_SHARE;
      PCUITEMID_CHILD Id = I->ID;
      ASSERT_TRUE(SUCCEEDED(F->GetAttributesOf(1, &Id, &A)));
      EXPECT_EQ(I->IsLink, (A & SFGAO_LINK) != 0);
      EXPECT_EQ(I->IsFolder, (A & SFGAO_FOLDER) != 0);
      EXPECT_EQ(I->IsShared, (A & SFGAO_SHARE) != 0);
      EXPECT_TRUE(I->IsFileSystem);
      EXPECT_EQ(I->FullPath, Dir->Path() + I->FileData.cFileName);
    }
    EXPECT_EQ(std::wstring(M.Items(M.Count() - 2)->FileData.cFileName), L"to sub.lnk");
    EXPECT_TRUE(M.Items(M.Count() - 2)->IsLink);
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L".qzt24");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, Class);
}

// A big folder's rows are sorted while the directory is read on; the order must be the one the
// sort after the listing gives, whatever the sort's switches.
TEST_F(ShellModel, BigFoldersSortedWhileListedKeepTheOrderOfTheSortAfterwards) {
  struct Probe : TIShellFolderList {
    bool MadeAhead() const { return FLastSortMadeAhead; }
  } P;
  FakeView PView;
  P.InitFS(&PView, nullptr);
  // Names whose orders differ by rule: digit runs, case, punctuation, accents, bare numbers;
  // folders among them.
  const wchar_t* Shapes[] = {L"file%d.txt",           L"FILE %d.Dat", L"a-b%d", L"~x%d",
                             L"\u00e9t\u00e9 %d.doc", L"%d",          L"z%d",   L"File%03d.txt"};
  const int Rows = 2600;
  for (int i = 0; i < Rows; ++i) {
    wchar_t Name[64];
    swprintf(Name, 64, Shapes[i % 8], i);
    if (i % 9 == 0)
      ASSERT_TRUE(CreateDirectoryW((*Dir / Name).c_str(), nullptr));
    else
      WriteFileBytes(*Dir / Name, std::string(static_cast<size_t>(i % 5), 'q'));
  }
  struct Case {
    bool FoldersFirst, Asc, Logical;
  } Cases[] = {
      {false, true, false}, {true, true, false}, {false, false, false}, {true, true, true}, {true, false, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "folders first " << C.FoldersFirst << " ascending " << C.Asc << " logical "
                                    << C.Logical);
    P.SetSortColumnIndex(0);
    P.SetSortFolders(C.FoldersFirst);
    P.SetSortOrderAsc(C.Asc);
    P.SetSortWithLogicalOrder(C.Logical);
    ASSERT_TRUE(P.SetPath(Dir->Path(), false));
    ASSERT_EQ(P.Count(), Rows + 4);  // and the fixture's own: "..", sub, a.dat, b.txt
    EXPECT_TRUE(P.MadeAhead());
    std::vector<PFSItem> Listed;
    for (int i = 0; i < P.Count(); ++i) {
      Listed.push_back(P.Items(i));
      EXPECT_EQ(P.Items(i)->IndexInList, i);
    }
    EXPECT_TRUE(Listed[0]->IsUpDir);
    P.SortList(0);
    EXPECT_FALSE(P.MadeAhead());
    int Differ = 0;
    for (int i = 0; i < P.Count(); ++i) Differ += P.Items(i) != Listed[static_cast<size_t>(i)];
    EXPECT_EQ(Differ, 0);
  }
  // A listing too small for a thread is sorted afterwards.
  ASSERT_TRUE(P.SetPath(*Dir / L"sub", false));
  EXPECT_FALSE(P.MadeAhead());
}

// A file-system folder opened by its id has its directory read from the moment the id is known,
// by a reader thread that makes even the first query: the rows are those the directory holds,
// whichever way the folder is opened, and a folder gone by the time it is listed climbs to its
// parent with nothing of the read left behind.
TEST_F(ShellModel, FoldersReadAheadListWhatTheirDirectoryHolds) {
  const int Files = 700;  // several queries: the reader runs on while the rows are made
  CreateDirectoryW((*Dir / L"big").c_str(), nullptr);
  for (int i = 0; i < Files; ++i)
    WriteFileBytes(*Dir / (L"big\\f " + std::to_wstring(i) + L".txt"), std::string(static_cast<size_t>(i % 3), 'z'),
                   i % 50 == 0 ? FILE_ATTRIBUTE_HIDDEN : 0);
  for (int i = 0; i < 5; ++i) CreateDirectoryW((*Dir / (L"big\\d" + std::to_wstring(i))).c_str(), nullptr);
  const int Hidden = Files / 50;
  PIDLHolder Big{PathToPIDL(nullptr, *Dir / L"big")};
  ASSERT_NE(Big.P, nullptr);
  struct Case {
    bool ByPIDL, ShowHidden;
  } Cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.ByPIDL ? "by id" : "by path") << " hidden " << C.ShowHidden);
    M.bShowHiddenSystem = C.ShowHidden;
    if (C.ByPIDL)
      ASSERT_TRUE(M.SetPath(Big.P, nullptr, 0));
    else
      ASSERT_TRUE(M.SetPath(*Dir / L"big", false));
    EXPECT_EQ(NoSlash(M.Path), *Dir / L"big");
    const int Listed = Files - (C.ShowHidden ? 0 : Hidden);
    ASSERT_EQ(M.Count(), 1 + 5 + Listed);
    EXPECT_EQ(M.NbrOfFolders, 5);
    EXPECT_EQ(M.NbrOfFiles, Listed);
    EXPECT_EQ(View.ItemsCount, M.Count());
    EXPECT_TRUE(M.Items(0)->IsUpDir);
    std::vector<bool> Seen(Files, false);
    for (int i = 6; i < M.Count(); ++i) {
      PFSItem Item = M.Items(i);
      const int N = _wtoi(Item->DisplayName.c_str() + 2);
      ASSERT_EQ(Item->DisplayName, L"f " + std::to_wstring(N) + L".txt");
      EXPECT_FALSE(Seen[static_cast<size_t>(N)]) << N;
      Seen[static_cast<size_t>(N)] = true;
      EXPECT_EQ(Item->FullPath, *Dir / (L"big\\" + Item->DisplayName));
      EXPECT_EQ(Item->FileData.nFileSizeLow, static_cast<DWORD>(N % 3));
      EXPECT_EQ(ILIsParent(Big.P, Item->FullID, TRUE), TRUE);
    }
  }
  // Gone before it is listed again: the read started for it finds nothing and the parent shows.
  M.bShowHiddenSystem = true;
  for (int i = 0; i < Files; ++i) {
    const std::wstring F = *Dir / (L"big\\f " + std::to_wstring(i) + L".txt");
    SetFileAttributesW(F.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(F.c_str()));
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(RemoveDirectoryW((*Dir / (L"big\\d" + std::to_wstring(i))).c_str()));
  ASSERT_TRUE(RemoveDirectoryW((*Dir / L"big").c_str()));
  ASSERT_TRUE(M.SetPath(Big.P, nullptr, 0));
  EXPECT_EQ(NoSlash(M.Path), NoSlash(Dir->Path()));
  EXPECT_EQ(Names(), L"..,sub,a.dat,b.txt,hidden.txt");
}

TEST_F(ShellModel, DetailsAreFilledOnlyForTheRowsAsked) {
  ASSERT_TRUE(M.SetPath(Dir->Path(), false));
  ASSERT_EQ(Names(), L"..,sub,a.dat,b.txt");
  M.InitFSItems(2, 2);
  EXPECT_TRUE(M.Items(1)->Empty);
  EXPECT_FALSE(M.Items(2)->Empty);
  EXPECT_TRUE(M.Items(3)->Empty);
  M.InitFSItems(0, 99);  // past the end is ignored
  struct Cell {
    int Row, Column;
    std::wstring Expected;  // empty: any non-empty text
  } Cells[] = {
      {0, 0, L".."},
      {0, 2, L"\x01"},  // no size for the ".." row
      {0, 3, GetLangConstant(L"QZListUpDirType")},
      {1, 0, L"sub"},
      {1, 2, GetLangConstant(L"QZListDirType")},
      {3, 0, L"b.txt"},
      {3, 2, FormatFileSize(0, 1234)},
      {3, 3, L""},
      {3, 4, L""},
      {3, 7, L""},
  };
  for (const Cell& C : Cells) {
    SCOPED_TRACE(testing::Message() << "row " << C.Row << " column " << C.Column);
    std::wstring Text = L"unchanged";
    M.ListviewGetText(static_cast<unsigned>(C.Row), C.Column, Text, 0);
    if (C.Expected == L"\x01")
      EXPECT_EQ(Text, L"");
    else if (C.Expected.empty())
      EXPECT_FALSE(Text.empty());
    else
      EXPECT_EQ(Text, C.Expected);
  }
  EXPECT_EQ(M.Items(3)->LVSize, 1234);
  EXPECT_EQ(M.Items(1)->LVSize, LVSizeFolder);
  EXPECT_TRUE(M.Items(3)->GotTypeName);
  // A file's tip: its name, type and size.
  std::wstring Tip;
  M.GetHintText(3, Tip);
  EXPECT_EQ(Tip.substr(0, 7), L"b.txt\r\n");
  EXPECT_NE(Tip.find(M.Items(3)->TypeName()), std::wstring::npos);
  EXPECT_EQ(M.Items(3)->sInfoTip(), Tip);
  M.LanguageHasChanged();
  EXPECT_TRUE(M.Items(3)->sInfoTip().empty());
  // Sorting by size puts the small file first; the focused item keeps its focus.
  M.SetFocusedItem(3, false);
  M.SortList(2);
  EXPECT_EQ(Names(), L"..,sub,a.dat,b.txt");
  M.SetSortOrderAsc(false);
  M.SortList(2);
  EXPECT_EQ(Names(), L"..,sub,b.txt,a.dat");
  EXPECT_EQ(Focused(), L"b.txt");
}

// The type names a window asks ahead for its first rows (on a thread of their own, while it paints
// its other parts) read exactly as the ones asked when the rows are drawn, for every kind: a
// described type, types the system does not describe (asked by item), no extension, plain and
// marked folders, programs; and only the rows asked for are asked about.
TEST_F(ShellModel, TypeNamesAskedAheadReadAsTheOnesAskedWhenDrawn) {
  for (const wchar_t* Name : {L"c.docx", L"d.zip", L"e.mp3", L"f", L"g.EXE", L"h.Txt", L"i.qzunknown"})
    WriteFileBytes(*Dir / Name, "x");
  CreateDirectoryW((*Dir / L"marked").c_str(), nullptr);
  SetFileAttributesW((*Dir / L"marked").c_str(), FILE_ATTRIBUTE_READONLY);
  auto TypeTexts = [](TIShellFolderList& Model) {
    Model.InitFSItems(0, Model.Count() - 1);
    std::vector<std::wstring> Texts;
    for (int i = 0; i < Model.Count(); ++i) {
      std::wstring T;
      Model.ListviewGetText(static_cast<unsigned>(i), 3, T, 0);
      Texts.push_back(Model.Items(i)->DisplayName + L": " + T);
    }
    return Texts;
  };
  ASSERT_TRUE(M.SetPath(Dir->Path(), false));
  const std::vector<std::wstring> Drawn = TypeTexts(M);
  ASSERT_EQ(Drawn.size(), 12u);  // "..", two folders, nine files (the hidden one not shown)
  for (int Last : {99, 4}) {
    SCOPED_TRACE(testing::Message() << "asked for rows 0-" << Last);
    TIShellFolderList Ahead;
    FakeView AheadView;
    Ahead.InitFS(&AheadView, nullptr);
    ASSERT_TRUE(Ahead.SetPath(Dir->Path(), false));
    Ahead.AskTypeNamesAhead(0, Last);
    EXPECT_EQ(TypeTexts(Ahead), Drawn);
  }
  // A new listing drops what was asked and not taken yet.
  TIShellFolderList Dropped;
  FakeView DroppedView;
  Dropped.InitFS(&DroppedView, nullptr);
  ASSERT_TRUE(Dropped.SetPath(Dir->Path(), false));
  Dropped.AskTypeNamesAhead(0, 99);
  ASSERT_TRUE(Dropped.SetPath(Dir->Path(), false));
  EXPECT_EQ(TypeTexts(Dropped), Drawn);
  SetFileAttributesW((*Dir / L"marked").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A big folder's listing asks the type names of the kinds it reads first while it reads on (at
// most kTypeNamesAheadKinds of them); its rows then read exactly as the same kinds' rows of a
// small folder, whose names are asked when drawn. Asking for rows afterwards asks only kinds not
// asked yet.
TEST_F(ShellModel, BigFolderListingAsksTheKindsItReadsFirst) {
  const std::vector<std::wstring> Kinds = {L".docx", L".zip", L".mp3", L".Txt", L".qzunknown", L""};
  TempDir Small, Big;
  for (size_t k = 0; k < Kinds.size(); ++k) WriteFileBytes(Small / (L"s" + std::to_wstring(k) + Kinds[k]), "x");
  // Every kind has more files than the listing reads after asking: each is among the first read.
  const int Files = TIShellFolderList::kTypeNamesAheadFrom + 44;
  for (int i = 0; i < Files; ++i)
    WriteFileBytes(Big / (L"b" + std::to_wstring(i) + Kinds[static_cast<size_t>(i) % Kinds.size()]), "x");
  auto TypeByKind = [](TIShellFolderList& Model) {
    Model.InitFSItems(0, Model.Count() - 1);
    std::map<std::wstring, std::set<std::wstring>> Texts;
    for (int i = 0; i < Model.Count(); ++i) {
      if (Model.Items(i)->IsUpDir) continue;
      std::wstring T;
      Model.ListviewGetText(static_cast<unsigned>(i), 3, T, 0);
      Texts[UpperCase(ExtractFileExt(Model.Items(i)->FileData.cFileName))].insert(T);
    }
    return Texts;
  };
  TIShellFolderList SmallModel;
  FakeView SmallView;
  SmallModel.InitFS(&SmallView, nullptr);
  ASSERT_TRUE(SmallModel.SetPath(Small.Path(), false));
  for (const std::wstring& K : Kinds) EXPECT_FALSE(SmallModel.TypeNameAskedAhead(UpperCase(K))) << "small folder";
  const auto Drawn = TypeByKind(SmallModel);
  ASSERT_EQ(Drawn.size(), Kinds.size());

  TIShellFolderList BigModel;
  FakeView BigView;
  BigModel.InitFS(&BigView, nullptr);
  ASSERT_TRUE(BigModel.SetPath(Big.Path(), false));
  ASSERT_EQ(BigModel.Count(), Files + 1);
  for (const std::wstring& K : Kinds) {
    if (!K.empty()) {
      EXPECT_TRUE(BigModel.TypeNameAskedAhead(UpperCase(K))) << UpperCase(K);
    }
  }
  BigModel.AskTypeNamesAhead(0, BigModel.Count() - 1);  // nothing left to ask: no new questions
  const auto Listed = TypeByKind(BigModel);
  EXPECT_EQ(Listed, Drawn);
  for (const auto& [Kind, Texts] : Listed) EXPECT_EQ(Texts.size(), 1u) << Kind;
}

// The thread's answers are the ones its questions get on the asking thread; a kind not asked is
// not answered, and leaving at once with questions still open stops the thread.
TEST(TypeNamesAhead, AnswersAsTheAskingThreadWouldAndStopsWhenLeft) {
  TempDir Dir;
  OleInitialize(nullptr);
  const std::vector<std::wstring> Names = {L"a.txt", L"b.docx", L"c.zip", L"d.qzunknown"};
  auto Asks = [&] {
    std::vector<TTypeNamesAhead::TAsk> R;
    for (const std::wstring& N : Names) {
      WriteFileBytes(Dir / N, "x");
      WIN32_FIND_DATAW Fd{};
      HANDLE H = FindFirstFileW((Dir / N).c_str(), &Fd);
      if (H != INVALID_HANDLE_VALUE) FindClose(H);
      R.push_back({N.substr(N.find(L'.')), Fd, TAbsolutePIDL(ILCreateFromPathW((Dir / N).c_str()))});
    }
    return R;
  };
  std::vector<std::wstring> Expected;
  for (const TTypeNamesAhead::TAsk& A : Asks()) Expected.push_back(TTypeNamesAhead::Answer(A));
  {
    TTypeNamesAhead Ahead(Asks());
    for (size_t i = Names.size(); i-- > 0;) {  // the last first: waits for the thread
      std::wstring Text;
      EXPECT_TRUE(Ahead.Take(Names[i].substr(Names[i].find(L'.')), Text));
      EXPECT_EQ(Text, Expected[i]) << testing::PrintToString(Names[i]);
    }
    std::wstring Text = L"unchanged";
    EXPECT_FALSE(Ahead.Take(L".PDF", Text));
    EXPECT_EQ(Text, L"unchanged");
  }
  for (int i = 0; i < 5; ++i) TTypeNamesAhead Left(Asks());
}

TEST_F(ShellModel, ShortNamesSpareRowZeroAndCompressedFilesTellTheirSizeOnDisk) {
  ASSERT_TRUE(M.SetPath(Dir->Path(), false));
  ASSERT_EQ(Names(), L"..,sub,a.dat,b.txt");
  M.InitFSItems(0, M.Count() - 1);
  M.Items(0)->SetAlternateFileName(L"UP~1");
  M.Items(3)->SetAlternateFileName(L"B~1.TXT");
  M.Items(2)->SetAlternateFileName(L" ");
  const bool Saved = GlobalSettings::Files::AlternateNames;
  struct Case {
    bool Alternate;
    unsigned Row;
    const wchar_t* Shown;
  } Cases[] = {{true, 0, L".."}, {true, 3, L"B~1.TXT"}, {true, 2, L"a.dat"}, {false, 3, L"b.txt"}};
  for (const Case& C : Cases) {
    GlobalSettings::Files::AlternateNames = C.Alternate;
    std::wstring Text;
    M.ListviewGetText(C.Row, 0, Text, 0);
    EXPECT_EQ(Text, C.Shown) << C.Row;
  }
  GlobalSettings::Files::AlternateNames = Saved;
  // A compressed file's tip ends with its size on disk.
  PFSItem B = M.Items(3);
  B->Ext().LVAttrs += L"C";
  B->Ext().sInfoTip.clear();
  std::wstring Tip;
  M.GetHintText(3, Tip);
  const std::wstring Line = L"\r\n" + GetLangConstantFmt(L"QZListCompressedHint", {FormatFileSize(5, 1234)});
  ASSERT_GE(Tip.size(), Line.size());
  EXPECT_EQ(Tip.substr(Tip.size() - Line.size()), Line);
  EXPECT_NE(Line.find(L"Compressed (Size on disk is "), std::wstring::npos);
}

TEST_F(ShellModel, NavigationFocusesWhereTheUserCameFrom) {
  // A file's PIDL shows its folder with the file focused.
  PIDLHolder File(PathToPIDL(nullptr, *Dir / L"b.txt"));
  ASSERT_NE(File.P, nullptr);
  M.SetPath(File.P, nullptr, 0);
  EXPECT_EQ(NoSlash(M.Path), NoSlash(Dir->Path()));
  EXPECT_EQ(Focused(), L"b.txt");
  // Into a folder and back: the folder just left is focused.
  M.SetFocusedItem(1, false);
  M.ListViewDblClick();
  EXPECT_EQ(M.Path, *Dir / L"sub");
  EXPECT_EQ(Names(), L"..,deeper");
  WORD Key = VK_BACK;
  M.ListViewKeyDown(Key, 0);
  EXPECT_EQ(NoSlash(M.Path), NoSlash(Dir->Path()));
  EXPECT_EQ(Focused(), L"sub");
  // Re-reading keeps the focus, on a row as on "..".
  M.ReReadSource();
  EXPECT_EQ(Focused(), L"sub");
  M.SetFocusedItem(0, false);
  M.ReReadSource();
  EXPECT_EQ(M.FocusedIndex, 0u);
  EXPECT_EQ(Focused(), L"..");
  // A typed file path does the same as its PIDL.
  M.SetPath(*Dir / L"a.dat", false);
  EXPECT_EQ(Focused(), L"a.dat");
  // Text after a NUL is ignored.
  M.SetPath(*Dir / L"sub" + std::wstring(1, L'\0') + L"junk", false);
  EXPECT_EQ(M.Path, *Dir / L"sub");
  // Nil is the computer folder; the desktop has no ".." row and Back there beeps.
  M.SetPath(nullptr, nullptr, 0);
  EXPECT_TRUE(ILIsEqual(M.FullPIDL, DrivesPIDL));
  ASSERT_GT(M.Count(), 0);
  EXPECT_TRUE(M.Items(0)->IsUpDir);
  // A drive root sits below the computer folder; the user's documents folder opens by its path.
  M.SetPath(L"C:\\", false);
  EXPECT_EQ(M.Path, L"C:\\");
  ASSERT_GT(M.Count(), 1);
  std::wstring ComputerName;
  GetPIDLDisplayName(DrivesPIDL, ComputerName);
  EXPECT_EQ(M.Items(0)->TypeName(), ComputerName);
  wchar_t Docs[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, Docs), S_OK);
  M.SetPath(Docs, false);
  EXPECT_EQ(NoSlash(M.Path), NoSlash(Docs));
  M.SetPath(DesktopPIDL, nullptr, 0);
  EXPECT_TRUE(M.FullPIDL && M.FullPIDL->mkid.cb == 0);
  for (int i = 0; i < M.Count(); ++i) EXPECT_FALSE(M.Items(i)->IsUpDir);
  M.Back();
  EXPECT_EQ(Beeps, 1);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(ShellModel, TypedPathsThatFailAreReportedOnceAndClimb) {
  struct Case {
    std::wstring Typed;
    bool Silent;
    std::wstring Lands;  // folder shown afterwards
    size_t Messages;
  } Cases[] = {
      {*Dir / L"missing\\deeper\\deepest", false, NoSlash(Dir->Path()), 1},
      {*Dir / L"missing\\deeper", true, NoSlash(Dir->Path()), 0},
      {*Dir / L"sub\\nothing", false, *Dir / L"sub", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::string(C.Typed.begin(), C.Typed.end()));
    Errors.clear();
    EXPECT_TRUE(M.SetPath(C.Typed, C.Silent));
    EXPECT_EQ(NoSlash(M.Path), C.Lands);
    EXPECT_EQ(Errors.size(), C.Messages);
    if (!Errors.empty()) {
      EXPECT_NE(Errors[0].find(C.Typed), std::wstring::npos);
    }
    EXPECT_GT(M.Count(), 0);
  }
}

TEST_F(ShellModel, AVanishedFolderFallsBackToItsParent) {
  M.SetPath(*Dir / L"sub\\deeper", false);
  ASSERT_EQ(M.Path, *Dir / L"sub\\deeper");
  EXPECT_TRUE(M.IsPathStillAvailable());
  ASSERT_TRUE(RemoveDirectoryW((*Dir / L"sub\\deeper").c_str()));
  EXPECT_FALSE(M.IsPathStillAvailable());
  M.ReReadSource();
  EXPECT_EQ(M.Path, *Dir / L"sub");
  EXPECT_EQ(Names(), L"..");
  // The model stays usable.
  M.Back();
  EXPECT_EQ(NoSlash(M.Path), NoSlash(Dir->Path()));
  EXPECT_EQ(Focused(), L"sub");
}

TEST_F(ShellModel, TypedSubfolderNamesAndTheSmallEnumerators) {
  CreateDirectoryW((*Dir / L"two words").c_str(), nullptr);
  M.SetPath(Dir->Path(), false);
  struct Case {
    std::wstring Typed, Matched;
    bool Relative;
  } Cases[] = {
      {L"sub", L"sub", true},
      {L"sub ", L"sub", true},
      {L"  sub", L"sub", true},
      {L" sub  ", L"sub", true},
      {L"two words", L"two words", true},
      {L"nope", L"nope", false},
      {L"b.txt", L"b.txt", false},
  };
  for (const Case& C : Cases) {
    std::wstring T = C.Typed;
    EXPECT_EQ(M.IsThisPathRelative(T), C.Relative) << std::string(C.Typed.begin(), C.Typed.end());
    EXPECT_EQ(T, C.Matched);
  }
  std::wstring Abs = *Dir / L"sub";
  EXPECT_TRUE(M.IsThisPathAbsolute(Abs));
  EXPECT_TRUE(M.HasSubFolder(*Dir / L"sub"));
  EXPECT_FALSE(M.HasSubFolder(*Dir / L"b.txt"));
  TStringList L;
  EXPECT_TRUE(M.EnumeratePath(*Dir / L"*", true, true, false, L));
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.Get(0), *Dir / L"sub");
  EXPECT_TRUE(M.EnumeratePath(*Dir / L"*", false, true, true, L));
  EXPECT_EQ(L.Count(), 5);
  PIDLHolder Root(PathToPIDL(nullptr, Dir->Path()));
  TIDListArray Folders;
  EXPECT_TRUE(M.EnumeratePIDL(Root.P, false, false, Folders));
  EXPECT_EQ(Folders.size(), 2u);
  for (PItemIDList& P : Folders) FreePIDL(P);
  PIDLHolder File(PathToPIDL(nullptr, *Dir / L"b.txt"));
  EXPECT_FALSE(M.EnumeratePIDL(File.P, false, false, Folders));
}

// Icons and thumbnails through the process's real request thread.
class ShellModelRequests : public ShellModel {
 protected:
  void SetUp() override {
    ShellModel::SetUp();
    M.Requests = &Requests;
    wchar_t Sys[MAX_PATH];
    GetSystemDirectoryW(Sys, MAX_PATH);
    CopyFileW((std::wstring(Sys) + L"\\notepad.exe").c_str(), (*Dir / L"prog.exe").c_str(), FALSE);
    WriteFileBytes(*Dir / L"pic.bmp", SmallBmp());
    SavedSize = GlobalSettings::Thumbnails::Size;
    GlobalSettings::Thumbnails::Size = 96;
  }
  void TearDown() override {
    M.ClearFSItems();
    Requests.Forget(&M);
    M.Requests = nullptr;  // the model (the base's) outlives Requests, and its end flushes them
    GlobalSettings::Thumbnails::Size = SavedSize;
    ShellModel::TearDown();
  }
  int SavedSize = 0;
  int Row(const std::wstring& Name) {
    for (int i = 0; i < M.Count(); ++i)
      if (M.Items(i)->DisplayName == Name) return i;
    return -1;
  }
  TGlobalModelRequests Requests;
};

TEST_F(ShellModelRequests, GenericIconsAtOnceOwnIconsFromTheRequestThread) {
  M.SetPath(Dir->Path(), false);
  const int Txt = Row(L"b.txt"), Exe = Row(L"prog.exe"), Sub = Row(L"sub");
  ASSERT_GE(Txt, 0);
  ASSERT_GE(Exe, 0);
  for (int R : {Txt, Exe, Sub}) M.CreateRightIcone(R);
  PFSItem T = M.Items(Txt), E = M.Items(Exe), S = M.Items(Sub);
  // A text file's generic icon is final; a program and a folder wait for their own.
  EXPECT_GE(T->ImageIndex, 0);
  EXPECT_FALSE(T->IconIsExtracting);
  EXPECT_EQ(T->OpenImageIndex, T->ImageIndex);
  EXPECT_TRUE(E->IconIsExtracting);
  EXPECT_TRUE(S->IconIsExtracting);
  ASSERT_TRUE(PumpUntil([&] { return !E->IconIsExtracting && !S->IconIsExtracting; }));
  EXPECT_GE(E->ImageIndex, 0);
  EXPECT_EQ(E->ClosedImageIndex, E->ImageIndex);
  EXPECT_GE(S->ImageIndex, 0);
  // A second ask sends nothing.
  M.CreateRightIcone(Exe);
  EXPECT_FALSE(E->IconIsExtracting);
}

TEST_F(ShellModelRequests, ThumbnailsArePicturesOrTheJumboIconForViewOnly) {
  M.SetPath(Dir->Path(), false);
  const int Pic = Row(L"pic.bmp"), Txt = Row(L"b.txt");
  ASSERT_GE(Pic, 0);
  EXPECT_FALSE(M.GenerateThumbnail(static_cast<unsigned>(Row(L"sub")), true));
  EXPECT_TRUE(M.GenerateThumbnail(static_cast<unsigned>(Pic), true));
  EXPECT_TRUE(M.GenerateThumbnail(static_cast<unsigned>(Txt), true));
  PFSItem P = M.Items(Pic), T = M.Items(Txt);
  EXPECT_EQ(P->ThumbExtractionStatus, tesExtracting);
  int Relayouts = 0;
  M.LargeReportView = true;
  M.RelayoutView = [&] { ++Relayouts; };
  ASSERT_TRUE(PumpUntil(
      [&] { return P->ThumbExtractionStatus == tesExtractedIfAny && T->ThumbExtractionStatus == tesExtractedIfAny; }));
  ASSERT_TRUE(P->ThumbRqstFrmt && P->ThumbRqstFrmt->HasBitmap());
  EXPECT_FALSE(P->ThumbIsForViewOnly);
  ASSERT_TRUE(T->ThumbRqstFrmt);
  // A text file has no picture: its jumbo icon stands in, for display only.
  EXPECT_TRUE(T->ThumbRqstFrmt->HasBitmap());
  EXPECT_TRUE(T->ThumbIsForViewOnly);
  EXPECT_EQ(T->ThumbRqstFrmt->Width, 96);
  EXPECT_EQ(Relayouts, 2);
  EXPECT_TRUE(M.GenerateThumbnail(static_cast<unsigned>(Pic), true));  // already done
}

TEST_F(ShellModelRequests, ResultsForAFolderLeftAreDropped) {
  M.SetPath(Dir->Path(), false);
  const int Exe = Row(L"prog.exe");
  M.CreateRightIcone(Exe);
  M.GenerateThumbnail(static_cast<unsigned>(Row(L"pic.bmp")), true);
  // Leaving the folder flushes both; the new folder's own request still arrives.
  M.SetPath(*Dir / L"sub", false);
  ASSERT_EQ(Names(), L"..,deeper");
  M.CreateRightIcone(1);
  PFSItem D = M.Items(1);
  ASSERT_TRUE(PumpUntil([&] { return !D->IconIsExtracting; }));
  EXPECT_TRUE(PumpUntil([&] { return GlobalThreadManager().RequestCount() == 0; }));
  EXPECT_GE(D->ImageIndex, 0);
  EXPECT_EQ(M.Count(), 2);
}

TEST_F(ShellModel, LinksAreCreatedReadAndOpened) {
  PIDLHolder Sub(PathToPIDL(nullptr, *Dir / L"sub"));
  const std::wstring LinkToSub = *Dir / L"to sub.lnk";
  EXPECT_TRUE(CreateShellLinkToPIDL(Sub.P, L"the sub folder", LinkToSub));
  PItemIDList Target = GetShellLinkTargetPIDL(LinkToSub);
  ASSERT_NE(Target, nullptr);
  EXPECT_TRUE(ILIsEqual(Target, Sub.P));
  ILFree(Target);
  EXPECT_EQ(GetShellLinkTargetPath(LinkToSub), *Dir / L"sub");
  // A link with arguments and an icon, made directly through the shell's link object.
  const std::wstring LinkToFile = *Dir / L"file.lnk";
  {
    IShellLinkW* L = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&L)),
        S_OK);
    L->SetPath((*Dir / L"b.txt").c_str());
    L->SetArguments(L"/x \"y z\"");
    L->SetIconLocation((*Dir / L"a.dat").c_str(), 3);
    L->SetDescription(L"described");
    IPersistFile* F = nullptr;
    L->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&F));
    ASSERT_EQ(F->Save(LinkToFile.c_str(), TRUE), S_OK);
    F->Release();
    L->Release();
  }
  TShellLinkInfo Info;
  ASSERT_TRUE(ReadShellLinkInfo(LinkToFile, Info));
  EXPECT_EQ(Info.PathName, *Dir / L"b.txt");
  EXPECT_EQ(Info.Arguments, L"/x \"y z\"");
  EXPECT_EQ(Info.IconLocation, *Dir / L"a.dat");
  EXPECT_EQ(Info.IconIndex, 3);
  EXPECT_EQ(Info.Description, L"described");
  ASSERT_NE(Info.PIDL.get(), nullptr);
  // Not a link; a location where nothing can be saved.
  TShellLinkInfo None;
  EXPECT_FALSE(ReadShellLinkInfo(*Dir / L"b.txt", None));
  EXPECT_EQ(GetShellLinkTargetPIDL(*Dir / L"b.txt"), nullptr);
  EXPECT_FALSE(CreateShellLinkToPIDL(Sub.P, L"", *Dir / L"no such folder\\x.lnk"));
  // Opening the link from the list shows the folder it points to.
  M.SetPath(Dir->Path(), false);
  ASSERT_TRUE(M.SetFocusedByFileName(L"to sub.lnk"));
  ASSERT_TRUE(M.GetFSItemFocused()->IsLink);
  M.ListViewDblClick();
  EXPECT_EQ(M.Path, *Dir / L"sub");
  PIDLHolder LinkPIDL(PathToPIDL(nullptr, LinkToSub));
  PIDLHolder Via(GetLinkTargetPIDLOfPIDL(LinkPIDL.P));
  ASSERT_NE(Via.P, nullptr);
  EXPECT_TRUE(ILIsEqual(Via.P, Sub.P));
}

// Registry keys of the test's own extensions under HKEY_CLASSES_ROOT, removed at the end.
class ShellNewTemplatesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  void SetUp() override {
    Template = Dir / L"template.src";
    WriteFileBytes(Template, "from template");
    Key(L".qzt19a\\ShellNew", L"NullFile", REG_SZ, L"");
    Key(L".qzt19b", L"", REG_SZ, L"QZT19B.Document");
    Key(L"QZT19B.Document", L"", REG_SZ, L"QZ Test Document");
    Key(L".qzt19b\\QZT19B.Document\\ShellNew", L"Data", REG_SZ, L"hello");
    Key(L".qzt19c\\ShellNew", L"Data", REG_SZ, L"");  // empty text: not offered
    const BYTE Bin[] = {1, 2, 0, 255};
    BinKey(L".qzt19d\\ShellNew", L"Data", Bin, sizeof(Bin));
    Key(L".qzt19e\\ShellNew", L"FileName", REG_SZ, L"\"" + Template + L"\"");
    Key(L".qzt19f\\ShellNew", L"Command", REG_SZ, L"notepad.exe /new %2");
    Key(L".qzt19g", L"", REG_SZ, L"");  // no ShellNew key
    UnloadShellNewTemplates();
    LoadShellNewTemplates();
  }
  void TearDown() override {
    for (const wchar_t* K :
         {L".qzt19a", L".qzt19b", L"QZT19B.Document", L".qzt19c", L".qzt19d", L".qzt19e", L".qzt19f", L".qzt19g"})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, K);
    UnloadShellNewTemplates();
  }
  void Key(const std::wstring& Name, const wchar_t* Value, DWORD Type, const std::wstring& Text) {
    HKEY H = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &H, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(H, Value, 0, Type, reinterpret_cast<const BYTE*>(Text.c_str()),
                   static_cast<DWORD>((Text.size() + (Text.empty() ? 0 : 1)) * sizeof(wchar_t)));
    RegCloseKey(H);
  }
  void BinKey(const std::wstring& Name, const wchar_t* Value, const BYTE* Data, DWORD Size) {
    HKEY H = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &H, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(H, Value, 0, REG_BINARY, Data, Size);
    RegCloseKey(H);
  }
  int Find(const std::wstring& Ext) {
    for (size_t i = 0; i < ShellNewTemplates.size(); ++i)
      if (ShellNewTemplates[i].Extension == Ext) return static_cast<int>(i);
    return -1;
  }
  static std::string Content(const std::wstring& Name) {
    std::string R;
    HANDLE H = CreateFileW(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (H == INVALID_HANDLE_VALUE) return "<missing>";
    char Buf[256];
    DWORD N = 0;
    while (ReadFile(H, Buf, sizeof(Buf), &N, nullptr) && N) R.append(Buf, N);
    CloseHandle(H);
    return R;
  }
  TempDir Dir;
  std::wstring Template;
};

TEST_F(ShellNewTemplatesTest, TheTableFollowsTheRegistry) {
  struct Case {
    const wchar_t* Ext;
    TCreationMode Mode;  // cmUnknown: not offered
  } Cases[] = {
      {L".qzt19a", cmNullFile}, {L".qzt19b", cmDataString}, {L".qzt19c", cmUnknown}, {L".qzt19d", cmDataData},
      {L".qzt19e", cmFileName}, {L".qzt19f", cmCommand},    {L".qzt19g", cmUnknown}, {L".lnk", cmUnknown},
  };
  for (const Case& C : Cases) {
    int I = Find(C.Ext);
    SCOPED_TRACE(testing::Message() << std::string(C.Ext, C.Ext + wcslen(C.Ext)));
    if (C.Mode == cmUnknown) {
      EXPECT_EQ(I, -1);
      continue;
    }
    ASSERT_GE(I, 0);
    EXPECT_EQ(ShellNewTemplates[static_cast<size_t>(I)].CreationMode, C.Mode);
  }
  const TFileNew& B = ShellNewTemplates[static_cast<size_t>(Find(L".qzt19b"))];
  EXPECT_EQ(B.FileType, L"QZ Test Document");
  EXPECT_EQ(B.RegistryKey, L".qzt19b\\QZT19B.Document\\ShellNew");
  EXPECT_EQ(ShellNewTemplates[static_cast<size_t>(Find(L".qzt19e"))].CreationMedium, Template);  // quotes gone
}

TEST_F(ShellNewTemplatesTest, ItemsAreCreatedUnderFreeNames) {
  const std::wstring F = Dir.Path();
  std::wstring P;
  CreateNewShellItem(nullptr, ShellNewTagFolder, F, P, L"");
  EXPECT_EQ(P, F + L"New Folder");
  CreateNewShellItem(nullptr, ShellNewTagFolder, F, P, L"");
  EXPECT_EQ(P, F + L"New Folder (2)");
  EXPECT_TRUE(DirectoryExists(P));
  CreateNewShellItem(nullptr, ShellNewTagFile, F, P, L"");
  EXPECT_EQ(P, F + L"New File");
  EXPECT_EQ(Content(P), "");
  const int B = Find(L".qzt19b");
  CreateNewShellItem(nullptr, B, F, P, L"");
  EXPECT_EQ(P, F + L"New QZ Test Document.qzt19b");
  CreateNewShellItem(nullptr, B, F, P, L"");
  EXPECT_EQ(P, F + L"New QZ Test Document (2).qzt19b");
  EXPECT_EQ(Content(P), "hello");
  CreateNewShellItem(nullptr, Find(L".qzt19d"), F, P, L"bin");
  EXPECT_EQ(P, F + L"bin.qzt19d");
  EXPECT_EQ(Content(P), std::string("\x01\x02\x00\xff", 4));
  CreateNewShellItem(nullptr, Find(L".qzt19e"), F, P, L"copy");
  EXPECT_EQ(Content(P), "from template");
  CreateNewShellItem(nullptr, Find(L".qzt19a"), F, P, L"empty");
  EXPECT_EQ(Content(P), "");
  // A file takes the name of a folder to be made too.
  WriteFileBytes(F + L"Taken", "x");
  EXPECT_EQ(FreeShellNewName(F, L"Taken", L""), F + L"Taken (2)");
}

TEST_F(ShellNewTemplatesTest, TemplateFilesAndCommands) {
  TempDir User, Common, WinShellNew;
  WriteFileBytes(Common / L"t.doc", "common");
  WriteFileBytes(WinShellNew / L"t.doc", "windows");
  WriteFileBytes(WinShellNew / L"w.doc", "windows only");
  const std::vector<std::wstring> Folders{User.Path(), Common.Path(), WinShellNew.Path()};
  EXPECT_EQ(FindShellNewTemplateSource(L"t.doc", Folders), Common / L"t.doc");
  EXPECT_EQ(FindShellNewTemplateSource(L"w.doc", Folders), WinShellNew / L"w.doc");
  EXPECT_EQ(FindShellNewTemplateSource(L"none.doc", Folders), L"");
  EXPECT_EQ(FindShellNewTemplateSource(Common / L"t.doc", {}), Common / L"t.doc");
  std::wstring Program, Params;
  ShellNewCommandParts(L"C:\\Tools\\make.exe /new %2 /into %2", L"C:\\Some Folder", Program, Params);
  EXPECT_EQ(Program, L"C:\\Tools\\make.exe");
  EXPECT_EQ(Params, L"/new \"C:\\Some Folder\" /into \"C:\\Some Folder\"");
}

}  // namespace
