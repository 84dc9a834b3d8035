// The launcher bar: its "AppBar" section (key order, chunks, separators, U+0001), the defaults
// from a "Send to" folder, the separator rules, the icon cache (digest names, orphans, damaged
// files), the icon location walk over registry fixtures, hints and drop parameters, the buttons on
// a real toolbar with their context menu, and the shared "QZFavorites.ini" with the favourites.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "AppShotsSupport.h"
#include "app/appbar/clsAppBar.h"
#include "app/appbar/uAppBarMenu.h"
#include "common/TempDir.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "models/shellcmds/libShellLink.h"
#include "panel/navigation/clsQZFavList.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "common/GuiTest.h"

namespace {

std::string ReadBytes(const std::wstring& Path) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return {};
  std::string S(GetFileSize(H, nullptr), '\0');
  DWORD N = 0;
  ReadFile(H, S.data(), static_cast<DWORD>(S.size()), &N, nullptr);
  CloseHandle(H);
  return S;
}

void WriteBytes(const std::wstring& Path, const std::string& Text) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD W = 0;
  WriteFile(H, Text.data(), static_cast<DWORD>(Text.size()), &W, nullptr);
  CloseHandle(H);
}

// The keys of a section in file order.
std::vector<std::wstring> KeysOf(const std::wstring& Ini, const std::wstring& Section) {
  TMemIniFile F(Ini);
  TStringList L;
  F.ReadSection(Section, L);
  std::vector<std::wstring> R;
  for (int i = 0; i < L.Count(); ++i) R.push_back(L.Strings(i));
  return R;
}

class AppBar : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  void SetUp() override {
    SavedUserData = UserDataFolder;
    UserDataFolder = Dir.Folder();
    IniPath = Dir / L"QZFavorites.ini";
    // A program of our own as the program entry (it holds an icon of the manifest's resources).
    wchar_t Self[MAX_PATH];
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    Exe = Dir / L"prog.exe";
    CopyFileW(Self, Exe.c_str(), FALSE);
    CreateDirectoryW((Dir / L"tools").c_str(), nullptr);
  }
  void TearDown() override {
    for (PItemIDList& P : Owned) FreePIDL(P);
    UserDataFolder = SavedUserData;
  }
  PItemIDList PIDL(const std::wstring& Path) {
    PItemIDList P = PathToPIDL(nullptr, Path);
    EXPECT_NE(P, nullptr) << testing::PrintToString(Path);
    Owned.push_back(P);
    return P;
  }
  std::unique_ptr<TAppBar> NewBar(TSpTBXToolbar* Toolbar = nullptr) {
    auto B = std::make_unique<TAppBar>(Toolbar);
    B->IniPath = IniPath;
    B->SendToFolder = Dir / L"sendto";  // empty unless a test fills it
    CreateDirectoryW(B->SendToFolder.c_str(), nullptr);
    return B;
  }
  qztest::TempDir Dir;
  std::wstring SavedUserData, IniPath, Exe;
  std::vector<PItemIDList> Owned;
};

TEST_F(AppBar, ProgramSeparatorFolderRoundTripInKeyOrder) {
  {
    auto B = NewBar();
    B->AppendAppToBar(PIDL(Exe), false);
    B->AppendAppToBar(nullptr, false);
    B->AppendAppToBar(PIDL(Dir / L"tools"), false);
    B->Items(0)->PersonalHint = L"a\r\nb";
    B->Items(0)->Parameters = L"-x";
    B->Items(0)->RunAs = true;
    B->SaveToIni();
  }
  const std::vector<std::wstring> Keys = KeysOf(IniPath, L"AppBar");
  std::vector<std::wstring> Entry0;
  for (const std::wstring& K : Keys)
    if (K.back() == L'0' || K.rfind(L"PIDL0-", 0) == 0) Entry0.push_back(K);
  ASSERT_FALSE(Entry0.empty());
  while (Entry0.front().rfind(L"PIDL0-", 0) == 0) Entry0.erase(Entry0.begin());
  const std::vector<std::wstring> Order = {L"IconFilePath0", L"SysIconID0", L"ShowCmd0",  L"FileOp0",
                                           L"Parameters0",   L"Hint0",      L"StartDir0", L"Path0",
                                           L"PersonalHint0", L"Clickable0", L"RunAs0",    L"IsExecutable0"};
  EXPECT_EQ(Entry0, Order);
  std::vector<std::wstring> Entry1;
  for (const std::wstring& K : Keys)
    if (K.back() == L'1' && K.find(L"PIDL1") == 0) Entry1.push_back(K);
  EXPECT_EQ(Entry1, std::vector<std::wstring>{L"PIDL1-1"});
  TMemIniFile F(IniPath);
  EXPECT_EQ(F.ReadString(L"AppBar", L"PIDL1-1", L""), L"#");
  EXPECT_FALSE(F.ValueExists(L"AppBar", L"Path1"));
  EXPECT_EQ(F.ReadString(L"AppBar", L"PersonalHint0", L""),
            L"a\x0001"
            L"b");
  EXPECT_EQ(F.ReadString(L"AppBar", L"RunAs0", L""), L"1");

  auto B = NewBar();
  B->LoadFromIni();
  ASSERT_EQ(B->Count(), 3);
  EXPECT_EQ(B->Items(0)->Path, Exe);
  EXPECT_EQ(B->Items(0)->PersonalHint, L"a\r\nb");
  EXPECT_EQ(B->Items(0)->Parameters, L"-x");
  EXPECT_TRUE(B->Items(1)->IsSeparator());
  EXPECT_EQ(B->Items(2)->Path, Dir / L"tools");
  EXPECT_TRUE(B->IsAlrearyInAppBar(PIDL(Dir / L"tools")));
  EXPECT_FALSE(B->IsAlrearyInAppBar(nullptr));
}

TEST_F(AppBar, LongPIDLTextIsChunkedAt1024AndReadBackWhole) {
  std::wstring Deep = Dir.Folder();
  while (Deep.size() < 200) {
    Deep += L"\\folder_with_a_long_name_" + std::to_wstring(Deep.size());
    CreateDirectoryW(Deep.c_str(), nullptr);
  }
  // One PIDL for both: its items carry the folders' dates, and on a busy
  // machine Temp can change between two lookups of the same path.
  const PItemIDList Long = PIDL(Deep);
  std::wstring Text;
  PIDLToString(Long, Text);
  ASSERT_GT(Text.size(), 2048u);  // three chunks at least
  {
    auto B = NewBar();
    B->AppendAppToBar(Long, false);
    B->SaveToIni();
  }
  TMemIniFile F(IniPath);
  const std::size_t Chunks = (Text.size() - 1) / 1024 + 1;
  for (std::size_t n = 1; n <= Chunks; ++n) {
    const std::wstring C = F.ReadString(L"AppBar", L"PIDL0-" + std::to_wstring(n), L"");
    EXPECT_EQ(C, Text.substr((n - 1) * 1024, 1024)) << n;
  }
  EXPECT_FALSE(F.ValueExists(L"AppBar", L"PIDL0-" + std::to_wstring(Chunks + 1)));
  auto B = NewBar();
  B->LoadFromIni();
  ASSERT_EQ(B->Count(), 1);
  EXPECT_EQ(B->Items(0)->Path, Deep);
}

TEST_F(AppBar, DamagedEntriesAndDoubledSeparatorsLoadAsTheRestAllows) {
  std::wstring T;
  PIDLToString(PIDL(Dir / L"tools"), T);
  const std::string Folder(T.begin(), T.end());
  WriteBytes(IniPath,
             "[Favorites]\r\nAlias0=keep\r\n[AppBar]\r\nPIDL0-1=#\r\nPIDL1-1=#\r\n"
             "PIDL2-1=#999#1#2\r\nPath2=broken\r\nPIDL3-1=" +
                 Folder +
                 "\r\nPIDL4-1=#\r\nPIDL5-1=#\r\n"
                 "PIDL7-1=" +
                 Folder + "\r\n");
  auto B = NewBar();
  B->LoadFromIni();
  // Leading separator, the folder (the damaged entry left out alone), one trailing separator; the
  // gap at 6 ends the list.
  ASSERT_EQ(B->Count(), 3);
  EXPECT_TRUE(B->Items(0)->IsSeparator());
  std::wstring Name;
  GetPIDLParsingName(B->Items(1)->FullPidl.get(), Name);
  EXPECT_EQ(Name, Dir / L"tools");
  EXPECT_TRUE(B->Items(1)->Clickable);
  EXPECT_EQ(B->Items(1)->ShowCmd, 1);
  EXPECT_TRUE(B->Items(2)->IsSeparator());
}

TEST_F(AppBar, SeparatorRules) {
  auto B = NewBar();
  B->AppendAppToBar(PIDL(Dir / L"tools"), false);
  B->InsertIntoBar(nullptr, 0);
  ASSERT_EQ(B->Count(), 2);
  EXPECT_TRUE(B->Items(0)->IsSeparator());
  B->InsertIntoBar(nullptr, 1);  // right after a separator
  EXPECT_EQ(B->Count(), 2);
  B->AppendAppToBar(nullptr, true);
  B->AppendAppToBar(nullptr, true);  // after a trailing separator
  EXPECT_EQ(B->Count(), 3);
  EXPECT_EQ(B->GetAppDir(1), Dir.Path());
  B->RemoveAppFromBar(0, true);
  EXPECT_EQ(B->Count(), 2);
  EXPECT_FALSE(B->Items(0)->IsSeparator());
}

TEST_F(AppBar, AnEmptyBarTakesTheSendToEntriesAndATrailingSeparator) {
  const std::wstring SendTo = Dir / L"sendto";
  CreateDirectoryW(SendTo.c_str(), nullptr);
  WriteBytes(SendTo + L"\\Mail.recipient.txt", "x");
  ASSERT_TRUE(CreateShellLinkToPIDL(PIDL(Dir / L"tools"), L"", SendTo + L"\\Tools.lnk"));
  WriteBytes(SendTo + L"\\hidden.txt", "x");
  SetFileAttributesW((SendTo + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  WriteBytes(IniPath, "[AppBar]\r\nPIDL1-1=#\r\n");  // no PIDL0-1: an empty bar
  auto B = NewBar();
  B->LoadFromIni();
  ASSERT_EQ(B->Count(), 3);
  int Lnk = B->Items(0)->Path.ends_with(L".lnk") ? 0 : 1, Txt = 1 - Lnk;
  EXPECT_TRUE(B->Items(Lnk)->Clickable);
  EXPECT_FALSE(B->Items(Txt)->Clickable);
  EXPECT_EQ(B->Items(Txt)->Path, SendTo + L"\\Mail.recipient.txt");
  // The name without its extension, wherever it stands.
  EXPECT_TRUE(B->Items(Txt)->Hint.ends_with(L" Mail.recipient")) << testing::PrintToString(B->Items(Txt)->Hint);
  EXPECT_EQ(B->Items(Txt)->PersonalHint, L".::Drop files on this item to execute the action::.");
  EXPECT_TRUE(B->Items(2)->IsSeparator());
  // Not saved until a save.
  EXPECT_EQ(KeysOf(IniPath, L"AppBar"), std::vector<std::wstring>{L"PIDL1-1"});
}

TEST_F(AppBar, IconCacheNamesOrphansAndDamagedFiles) {
  TRecAppBar R;
  R.Path = L"C:\\Tools\\app.exe";
  R.IconFilePath = L"C:\\Tools\\app.exe";
  EXPECT_EQ(GetIconCacheName(R), L"7F0CC05BD26BDD4F4FBA09AAD7B03C4B");
  const std::wstring Small = TAppBar::SmallCacheFolder(), Large = TAppBar::LargeCacheFolder();
  EXPECT_EQ(Small, Dir / L"Resources\\AppBarIcons\\Small\\");
  {
    auto B = NewBar();
    B->AppendAppToBar(PIDL(Exe), false);
    B->SaveToIni();
    // The program's icon is its own first one, cached under the digest of path and icon file.
    EXPECT_EQ(B->Items(0)->IconFilePath, Exe);
    EXPECT_EQ(B->Items(0)->SysIconID, 0);
    EXPECT_GT(B->Items(0)->LocalIconID, 0);
  }
  TRecAppBar Mine;
  Mine.Path = Exe;
  Mine.IconFilePath = Exe;
  const std::wstring Name = GetIconCacheName(Mine) + L".ico";
  ASSERT_TRUE(FileExists(Small + Name));
  ASSERT_TRUE(FileExists(Large + Name));
  // The cache files read back at their sizes.
  const int W = GetSystemMetrics(SM_CXSMICON);
  HICON L = static_cast<HICON>(LoadImageW(nullptr, (Large + Name).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(L, nullptr);
  ICONINFO Info{};
  GetIconInfo(L, &Info);
  BITMAP Bm{};
  GetObjectW(Info.hbmColor ? Info.hbmColor : Info.hbmMask, sizeof Bm, &Bm);
  EXPECT_EQ(Bm.bmWidth, 2 * W);
  if (Info.hbmColor) DeleteObject(Info.hbmColor);
  if (Info.hbmMask) DeleteObject(Info.hbmMask);
  DestroyIcon(L);

  // An orphan goes at the next load; a damaged cache file is made again.
  WriteBytes(Small + L"0123456789ABCDEF0123456789ABCDEF.ico", "x");
  WriteBytes(Large + L"0123456789ABCDEF0123456789ABCDEF.ico", "x");
  WriteBytes(Small + Name, "not an icon");
  {
    auto B = NewBar();
    B->LoadFromIni();
    ASSERT_EQ(B->Count(), 1);
    EXPECT_GT(B->Items(0)->LocalIconID, 0);
    EXPECT_EQ(B->ImageList()->Count(), B->ImageListLarge()->Count());
    EXPECT_FALSE(FileExists(Small + L"0123456789ABCDEF0123456789ABCDEF.ico"));
    EXPECT_FALSE(FileExists(Large + L"0123456789ABCDEF0123456789ABCDEF.ico"));
    EXPECT_NE(ReadBytes(Small + Name), "not an icon");
    EXPECT_TRUE(FileExists(Large + Name));
    // Removing with cache clearing deletes both files.
    B->RemoveAppFromBar(0, true);
    EXPECT_FALSE(FileExists(Small + Name));
    EXPECT_FALSE(FileExists(Large + Name));
  }
}

// Registry fixtures of the classes (written into HKCR) and of the user's choices, removed at the end.
class AppBarIcons : public AppBar {
 protected:
  void SetUp() override {
    AppBar::SetUp();
    Set(HKEY_CLASSES_ROOT, L".qzta", L"", L"QZTest.Doc");
    Set(HKEY_CLASSES_ROOT, L"QZTest.Doc\\DefaultIcon", L"", L"\"shell32.dll\",-4");
    Set(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.qztb", L"Application",
        L"qzapp.exe");
    Set(HKEY_CLASSES_ROOT, L"Applications\\qzapp.exe\\shell\\open\\command", L"",
        L"\"C:\\Prog Files\\qzapp.exe\" /x \"%1\"");
    Set(HKEY_CLASSES_ROOT, L".qztc", L"", L"QZTest.Old");
    Set(HKEY_CLASSES_ROOT, L"QZTest.Old", L"old default", L"QZTest.Older");
    Set(HKEY_CLASSES_ROOT, L"QZTest.Older\\defaultIcon", L"", L"C:\\icons\\older.dll,12");
  }
  void TearDown() override {
    for (const wchar_t* K :
         {L".qzta", L"QZTest.Doc", L"Applications\\qzapp.exe", L".qztc", L"QZTest.Old", L"QZTest.Older"})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, K);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.qztb");
    AppBar::TearDown();
  }
  static void Set(HKEY Root, const std::wstring& Key, const std::wstring& Name, const std::wstring& Value) {
    HKEY K = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Root, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &K, nullptr), ERROR_SUCCESS);
    RegSetValueExW(K, Name.empty() ? nullptr : Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                   static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(K);
  }
};

TEST_F(AppBarIcons, LocationWalk) {
  wchar_t Sys[MAX_PATH];
  GetSystemDirectoryW(Sys, MAX_PATH);
  CreateDirectoryW((Dir / L"withini").c_str(), nullptr);
  WriteBytes(Dir / L"withini\\desktop.ini", "[.ShellClassInfo]\r\nIconResource=C:\\lib\\pics.dll,7\r\n");
  struct {
    std::wstring File, IconPath;
    int Index;
  } Cases[] = {
      {L"doc.qzta", std::wstring(Sys) + L"\\shell32.dll", -4},  // ProgID's DefaultIcon, found in the system folder
      {L"doc.qztb", L"C:\\Prog Files\\qzapp.exe", 0},           // an application's command, cleaned
      {L"doc.qztc", L"C:\\icons\\older.dll", 12},               // the ProgID's "old default"
      {L"withini", L"C:\\lib\\pics.dll,7", 0},                  // desktop.ini: the text whole
      {L"prog.exe", Exe, 0},                                    // a program's own first icon
  };
  auto B = NewBar();
  for (const auto& C : Cases) {
    const std::wstring Path = Dir / C.File;
    if (!C.File.ends_with(L"withini") && !FileExists(Path)) WriteBytes(Path, "x");
    std::wstring IconPath;
    int Index = 99;
    HICON S = nullptr, L = nullptr;
    // Without a shell folder the item's own icon handler is not asked: the walk itself is tested.
    B->ResolveIconLocation(PIDL(Path), nullptr, IconPath, Index, S, L);
    EXPECT_TRUE(SameText(IconPath, C.IconPath))
        << testing::PrintToString(C.File) << " " << testing::PrintToString(IconPath);
    EXPECT_EQ(Index, C.Index) << testing::PrintToString(C.File);
    EXPECT_NE(S, nullptr) << testing::PrintToString(C.File);
    if (S) DestroyIcon(S);
    if (L) DestroyIcon(L);
  }
  // A plain folder: the folder icon location, looked up once per bar.
  std::wstring IconPath;
  int Index = 0;
  HICON S = nullptr, L = nullptr;
  B->ResolveIconLocation(PIDL(Dir / L"tools"), nullptr, IconPath, Index, S, L);
  EXPECT_FALSE(B->FolderIconPath.empty());
  if (S) DestroyIcon(S);
  if (L) DestroyIcon(L);
}

TEST(AppBarTexts, HintsParametersAndVerb) {
  auto Same = [](const std::wstring& T) { return T; };
  TRecAppBar File;
  File.Hint = L"Editor";
  File.Path = L"C:\\Tools\\ed.exe";
  File.Parameters = L"-n";
  File.StartDir = L"C:\\Tools\\";
  File.PersonalHint = L"mine";
  File.RunAs = true;
  EXPECT_EQ(AppBarHintText(File, L"", Same),
            L"Editor\r\nmine\r\n\r\nPath: C:\\Tools\\ed.exe\r\nParams: -n\r\nStart folder: C:\\Tools\\\r\n"
            L"Will run after a prompt to set other credentials (Run As command)");
  TRecAppBar Virtual;
  Virtual.Path = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
  EXPECT_EQ(AppBarHintText(Virtual, L"My Computer", Same), L"My Computer");

  struct {
    std::wstring Params;
    std::vector<std::wstring> Items;
    std::wstring Want;
  } Drops[] = {
      {L"-x", {L"C:\\a b.txt", L"C:\\c.txt"}, L"-x \"C:\\a b.txt\" \"C:\\c.txt\""},
      {L"  ", {L"C:\\a.txt"}, L" \"C:\\a.txt\""},
      {L"-y", {}, L"-y"},
  };
  for (const auto& D : Drops) EXPECT_EQ(AppBarDropParameters(D.Params, D.Items), D.Want);

  TRecAppBar R;
  R.FileOp = L"edit";
  EXPECT_EQ(AppBarVerb(R), L"edit");
  R.RunAs = true;
  EXPECT_EQ(AppBarVerb(R), L"Runas");
  std::wstring Loc = L"\"C:\\x.dll\",-12";
  int I = 0;
  SplitIconLocation(Loc, I);
  EXPECT_EQ(Loc, L"C:\\x.dll");
  EXPECT_EQ(I, -12);
}

TEST_F(AppBar, FavouritesAndBarKeepEachOthersSectionsAndAFailedReplaceKeepsTheFile) {
  TQZFavList Favs;
  Favs.OnAliasCollision = [](const std::wstring&) { return true; };
  Favs.AddFav(PIDL(Dir / L"tools"), L"c", L"Tools");
  auto B = NewBar();
  B->AppendAppToBar(PIDL(Exe), false);
  for (int Order = 0; Order < 2; ++Order) {
    DeleteFileW(IniPath.c_str());
    if (Order == 0) {
      Favs.SaveToIni(IniPath, L"Favorites");
      B->SaveToIni();
    } else {
      B->SaveToIni();
      Favs.SaveToIni(IniPath, L"Favorites");
    }
    TMemIniFile F(IniPath);
    EXPECT_EQ(F.ReadString(L"Favorites", L"Alias0", L""), L"Tools") << Order;
    EXPECT_EQ(F.ReadString(L"AppBar", L"Path0", L""), Exe) << Order;
  }
  // A replace that the system refuses (the file held open by a reader that shares no deletion)
  // leaves the old file whole and no temporary file behind.
  const std::string Before = ReadBytes(IniPath);
  HANDLE Reader = CreateFileW(IniPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
  B->AppendAppToBar(PIDL(Dir / L"tools"), false);
  B->SaveToIni();
  CloseHandle(Reader);
  EXPECT_EQ(ReadBytes(IniPath), Before);
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Dir / L"~qz*").c_str(), &Fd);
  EXPECT_EQ(H, INVALID_HANDLE_VALUE) << "left: " << testing::PrintToString(std::wstring(Fd.cFileName));
  if (H != INVALID_HANDLE_VALUE) FindClose(H);
}

class AppBarButtons : public AppBar {
 protected:
  void SetUp() override {
    AppBar::SetUp();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(100, 100, 500, 120);
    Dock = new TSpTBXDock(Form.get());
    Dock->SetParent(Form.get());
    Dock->SetPosition(dpTop);
    Toolbar = new TSpTBXToolbar(Form.get());
    Toolbar->SetName(L"tbAppBar");
    Toolbar->SetCaption(L"Application launcher");
    Toolbar->SetParent(Dock);
  }
  void TearDown() override {
    Bar.reset();
    Form.reset();
    AppBar::TearDown();
  }
  std::unique_ptr<TForm> Form;
  TSpTBXDock* Dock = nullptr;
  TSpTBXToolbar* Toolbar = nullptr;
  std::unique_ptr<TAppBar> Bar;
};

TEST_F(AppBarButtons, ButtonsClicksAndTheContextMenu) {
  WriteBytes(Dir / L"notes.txt", "x");
  Bar = NewBar(Toolbar);
  Bar->AppendAppToBar(PIDL(Exe), false);
  Bar->AppendAppToBar(nullptr, false);
  Bar->AppendAppToBar(PIDL(Dir / L"tools"), false);
  Bar->AppendAppToBar(PIDL(Dir / L"notes.txt"), false);
  Bar->Items(3)->RunAs = true;
  std::vector<std::wstring> Browsed;
  Bar->OnFolderToBrowse = [&](TObject*, PItemIDList F, PItemIDList Pre) {
    std::wstring N, P;
    GetPIDLParsingName(F, N);
    if (Pre) GetPIDLParsingName(Pre, P);
    Browsed.push_back(N + L"|" + P);
  };
  Bar->UpdateButtons();
  TTBCustomItem* Root = Toolbar->Items();
  ASSERT_EQ(Root->Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Root->Items(i)->Tag, 1) << i;
  EXPECT_TRUE(Root->Items(1)->IsSeparator());
  EXPECT_EQ(Root->Items(0)->Caption(), L"prog.exe");
  EXPECT_TRUE(Bar->Items(0)->IsExecutable);
  // A document is no program: it loses Run As at the rebuild.
  EXPECT_FALSE(Bar->Items(3)->IsExecutable);
  EXPECT_FALSE(Bar->Items(3)->RunAs);
  EXPECT_NE(Root->Items(2)->Hint().find(L"Path: " + Dir / L"tools"), std::wstring::npos);

  Bar->AppendAppToBar(nullptr, true);
  ASSERT_TRUE(qzui_test::ShowAndWait(*Form));
  // A real click on the folder's button opens it.
  const RECT R = Toolbar->ItemRect(Root->Items(2));
  qzui_test::Click(Toolbar, mbLeft, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return !Browsed.empty(); }));
  EXPECT_EQ(Browsed[0], Dir / L"tools|");

  TAppBarMenu Menu(Form.get(), nullptr);
  Bar->OnContextPopup = [&](TObject*, POINT P, bool& Handled) { Menu.TBXBarContextPopup(*Bar, P, Handled); };
  bool Handled = true;
  auto Over = [&](int Index) {
    const RECT Ri = Toolbar->ItemRect(Root->Items(Index));
    Menu.TBXBarContextPopup(*Bar, POINT{(Ri.left + Ri.right) / 2, (Ri.top + Ri.bottom) / 2}, Handled);
  };
  Over(1);
  EXPECT_FALSE(Handled);
  EXPECT_EQ(Menu.PopupAppBar->Tag, 1);
  EXPECT_FALSE(Menu.AppBarLaunch->Visible());
  EXPECT_FALSE(Menu.AppBarAddseparator->Visible());
  EXPECT_EQ(Menu.AppBarDeletebutton->Caption(), L"Remove separator");
  EXPECT_EQ(Toolbar->PopupMenu(), Menu.PopupAppBar);
  Over(0);
  EXPECT_TRUE(Menu.AppBarRunAs->Visible());
  EXPECT_EQ(Menu.AppBarGotoAppDir->Hint(), Exe);
  EXPECT_EQ(Menu.AppBarDeletebutton->Caption(), L"Remove button");
  EXPECT_TRUE(Menu.AppBarProperties->Enabled());
  Over(3);
  EXPECT_FALSE(Menu.AppBarRunAs->Visible());
  Menu.TBXBarContextPopup(*Bar, POINT{Toolbar->Width() - 2, 2}, Handled);
  EXPECT_EQ(Menu.PopupAppBar->Tag, -1);
  EXPECT_FALSE(Menu.AppBarDeletebutton->Visible());
  EXPECT_TRUE(Menu.AppBarAddseparator->Visible());

  // "Go to it" opens the entry's folder with the entry preselected; "Run As" on a folder browses
  // and leaves RunAs as it was; "Add separator" before an entry saves the bar.
  Over(2);
  Menu.AppBarGotoAppDirClick();
  ASSERT_EQ(Browsed.size(), 2u);
  EXPECT_EQ(Browsed[1], Dir.Folder() + L"|" + Dir / L"tools");
  Menu.AppBarRunAsClick();
  EXPECT_FALSE(Bar->Items(2)->RunAs);
  EXPECT_EQ(Browsed.size(), 3u);
  Over(0);
  Menu.AppBarAddseparatorClick();
  EXPECT_TRUE(Bar->Items(0)->IsSeparator());
  EXPECT_EQ(TMemIniFile(IniPath).ReadString(L"AppBar", L"PIDL0-1", L""), L"#");

  // A folder entry takes dropped items back to the caller.
  EXPECT_EQ(Bar->ExecuteAppWithParams(3, {}, 1, nullptr), Bar->Items(3)->FullPidl.get());
  const std::wstring Shots = AppShotsFolder();
  if (!Shots.empty()) qzui_test::SaveScreenshot(Form->Handle(), Shots + L"\\appbar.png");

  // A real right click on a button opens the menu for that button (pictured while it is open,
  // then closed with Esc).
  static std::wstring MenuShot;
  static bool MenuSeen;
  MenuShot = Shots.empty() ? std::wstring() : Shots + L"\\appbar_menu.png";
  MenuSeen = false;
  const UINT_PTR Timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    if (MenuSeen || !FindWindowW(L"#32768", nullptr)) return;
    MenuSeen = true;
    if (!MenuShot.empty()) qzui_test::SaveScreenshot(GetDesktopWindow(), MenuShot);
    // Raw input: the menu's own loop must read the key (the test's pumping would take it).
    INPUT Esc[2] = {};
    Esc[0].type = Esc[1].type = INPUT_KEYBOARD;
    Esc[0].ki.wVk = Esc[1].ki.wVk = VK_ESCAPE;
    Esc[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, Esc, sizeof(INPUT));
  });
  const RECT Rb = Toolbar->ItemRect(Root->Items(1));
  qzui_test::Click(Toolbar, mbRight, (Rb.left + Rb.right) / 2, (Rb.top + Rb.bottom) / 2);
  EXPECT_TRUE(qzui_test::PumpUntil([] { return MenuSeen; }));
  KillTimer(nullptr, Timer);
  qzui_test::Pump();
  EXPECT_EQ(Menu.PopupAppBar->Tag, 1);
  EXPECT_TRUE(Menu.AppBarLaunch->Visible());
}

}  // namespace

// A click on an entry that is not clickable (a "Send to" entry) gives it the focused panel's
// selection: a program whose parameters keep the drop handler out is started with the selected
// files after its own parameters; with nothing selected nothing starts.
TEST_F(AppBar, ASendToEntryIsStartedWithTheSelectedItems) {
  wchar_t Self[MAX_PATH];
  GetModuleFileNameW(nullptr, Self, MAX_PATH);
  const std::wstring Recorder = ExtractFilePath(Self) + L"qz_cmdline_recorder.exe";
  ASSERT_TRUE(FileExists(Recorder));
  const std::wstring Target = Dir / L"sendto-target.exe", Record = Dir / L"record.txt";
  ASSERT_TRUE(CopyFileW(Recorder.c_str(), Target.c_str(), FALSE));
  WriteBytes(Dir / L"one.txt", "1");
  WriteBytes(Dir / L"two words.txt", "2");
  SetEnvironmentVariableW(L"QZ_RECORD_TO", Record.c_str());
  auto Bar = NewBar();
  Bar->AppendAppToBar(PIDL(Target), false);
  Bar->Items(0)->Clickable = false;
  Bar->Items(0)->Parameters = L"-x";
  std::vector<std::wstring> Selected;
  Bar->OnAppBarNeedsSelectedFiles = [&](TObject*, TDropPIDLSource*& Source) {
    std::vector<LPCITEMIDLIST> Children;
    for (const std::wstring& F : Selected) Children.push_back(ILFindLastID(PIDL(F)));
    Source->SetPIDLs(PIDL(Dir.Folder()), Children);
  };
  Bar->ExecuteApp(0);  // nothing selected: a beep, nothing started
  qzui_test::PumpFor(300);
  EXPECT_FALSE(FileExists(Record));

  Selected = {Dir / L"one.txt", Dir / L"two words.txt"};
  Bar->ExecuteApp(0);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return FileExists(Record); }));
  const std::string Bytes = qztest::ReadAll(Record);
  const std::wstring Line(reinterpret_cast<const wchar_t*>(Bytes.data()), Bytes.size() / sizeof(wchar_t));
  const std::wstring Want = L"-x \"" + (Dir / L"one.txt") + L"\" \"" + (Dir / L"two words.txt") + L"\"";
  EXPECT_NE(Line.find(Want), std::wstring::npos) << testing::PrintToString(Line);
  SetEnvironmentVariableW(L"QZ_RECORD_TO", nullptr);
}

// A language switch while the bar shows rebuilds its hints in the new language at once.
TEST_F(AppBarButtons, ALanguageSwitchRetranslatesTheHints) {
  qztest::WriteAll(Dir / L"Test.lng",
                   "LANGID=1036\r\n[$CONSTANTS]\r\nfrmAppBarPath=Chemin :\r\nfrmAppBarParams=Param\xC3\xA8tres :\r\n");
  struct Restore {
    ~Restore() {
      SetCurrentLangID(0);
      ReloadBuiltInConstants();
    }
  } restore;
  SetDefaultLangID(0);
  SetCurrentLangID(0);
  ASSERT_TRUE(RegisterLangFile(Dir / L"Test.lng"));
  Bar = NewBar(Toolbar);
  Bar->AppendAppToBar(PIDL(Dir / L"tools"), false);
  Bar->UpdateButtons();
  TTBCustomItem* Item = Toolbar->Items()->Items(0);
  EXPECT_NE(Item->Hint().find(L"Path: " + Dir / L"tools"), std::wstring::npos);
  SetCurrentLangID(1036);
  EXPECT_EQ(Toolbar->Items()->Items(0), Item);  // the same button, its hint renewed
  EXPECT_NE(Item->Hint().find(L"Chemin : " + Dir / L"tools"), std::wstring::npos)
      << testing::PrintToString(Item->Hint());
  SetCurrentLangID(0);
  EXPECT_NE(Item->Hint().find(L"Path: "), std::wstring::npos);
}
