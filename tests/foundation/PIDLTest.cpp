// The PIDL toolkit and the known folders, against the shell of the Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <map>
#include <memory>
#include <vector>

#include "common/TempDir.h"
#include "foundation/shell/clsQZKnownFoldersManager.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/shell/libQZPIDLText.h"

namespace {

struct ComInit {
  ComInit() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
} comInit;

// A scratch folder with a few items, removed at the end.
class PidlFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    Scratch = std::make_unique<qztest::TempDir>();
    Dir = Scratch->Folder();
    CreateDirectoryW((Dir + L"\\Sub").c_str(), nullptr);
    Write(Dir + L"\\Notes.TXT", "hello");
    Write(Dir + L"\\plain", "x");
  }
  void TearDown() override { Scratch.reset(); }
  static void Write(const std::wstring& f, const char* s) {
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, s, static_cast<DWORD>(strlen(s)), &n, nullptr);
    CloseHandle(h);
  }
  std::unique_ptr<qztest::TempDir> Scratch;
  std::wstring Dir;
};

TEST(PIDLText, DesktopPIDLIsTwoZeroBytes) {
  ASSERT_NE(DesktopPIDL, nullptr);
  std::wstring t;
  PIDLToString(DesktopPIDL, t);
  EXPECT_EQ(t, L"#0#0");
  PItemIDList p = StringToPIDL(t);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ILGetSize(p), 2u);
  EXPECT_TRUE(ILIsEqual(p, DesktopPIDL));
  FreePIDL(p);
  EXPECT_EQ(p, nullptr);
}

TEST(PIDLText, DamagedTextGivesNil) {
  const wchar_t* bad[] = {
      L"",            // nothing stored
      L"abc",         // no "#" at all
      L"#",           // no number
      L"#0",          // one byte: no terminator
      L"#256#0#0",    // not a byte
      L"#-1#0",       // sign
      L"# 0#0",       // blank
      L"#00#0",       // leading zero: never written
      L"#0#0x",       // trailing garbage
      L"#0#0#0",      // bytes after the terminator
      L"#4#0#1#2",    // item without a terminator after it
      L"#9#0#1#0#0",  // item size runs past the end
      L"#1#0#0#0",    // item size below 2
      L"#99999999999999999999#0",
  };
  for (const wchar_t* t : bad) {
    PItemIDList p = StringToPIDL(t);
    EXPECT_EQ(p, nullptr) << testing::PrintToString(std::wstring(t));
    if (p) CoTaskMemFree(p);
  }
}

TEST(PIDLText, ChunksOf1024) {
  std::wstring text(2049, L'#');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(L'0' + i % 10);
  auto chunks = SplitPIDLTextChunks(text);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].size(), 1024u);
  EXPECT_EQ(chunks[1].size(), 1024u);
  EXPECT_EQ(chunks[2].size(), 1u);
  EXPECT_EQ(PIDLTextChunkKey(L"FullPIDL3", 2), L"FullPIDL3-2");
  std::map<int, std::wstring> ini;
  for (size_t j = 0; j < chunks.size(); ++j) ini[static_cast<int>(j) + 1] = chunks[j];
  ini[5] = L"left over from a longer value";
  int asked = 0;
  std::wstring joined = JoinPIDLTextChunks([&](int j) {
    asked = j;
    auto it = ini.find(j);
    return it == ini.end() ? std::wstring() : it->second;
  });
  EXPECT_EQ(joined, text);
  EXPECT_EQ(asked, 4);  // stops at the missing chunk 4
  EXPECT_TRUE(SplitPIDLTextChunks(L"").empty());
}

TEST(PIDLText, ChunksInAnIniFile) {
  PItemIDList p = PathToPIDL(nullptr, L"C:\\windows\\system32");
  ASSERT_NE(p, nullptr);
  std::wstring text;
  PIDLToString(p, text);
  while (text.size() < 2100) text += text;  // long enough for three chunks (content not a PIDL)
  TMemIniFile ini;
  WritePIDLTextChunks(ini, L"TabFolder1", L"FullPIDL0", text);
  EXPECT_EQ(ini.ReadString(L"TabFolder1", L"FullPIDL0-1", L"").size(), 1024u);
  EXPECT_TRUE(ini.ValueExists(L"TabFolder1", L"FullPIDL0-3"));
  EXPECT_EQ(ReadPIDLTextChunks(ini, L"TabFolder1", L"FullPIDL0"), text);
  EXPECT_EQ(ReadPIDLTextChunks(ini, L"TabFolder1", L"FullPIDL9"), L"");
  EXPECT_EQ(StringToPIDL(ReadPIDLTextChunks(ini, L"TabFolder1", L"FullPIDL9")), nullptr);  // nothing stored: nil
  FreePIDL(p);
}

TEST_F(PidlFolder, PathsToPIDLsAndBack) {
  const std::wstring paths[] = {L"C:\\windows", L"C:\\windows\\system32", Dir, Dir + L"\\Notes.TXT", Dir + L"\\Sub"};
  for (const auto& path : paths) {
    PItemIDList p = PathToPIDL(nullptr, path);
    ASSERT_NE(p, nullptr) << testing::PrintToString(path);
    std::wstring parsing;
    GetPIDLParsingName(p, parsing);
    EXPECT_TRUE(AnsiSameText(parsing, path)) << testing::PrintToString(parsing);

    // Text form, through chunks, and back.
    std::wstring text;
    PIDLToString(p, text);
    std::wstring rejoined;
    for (const auto& c : SplitPIDLTextChunks(text)) rejoined += c;
    PItemIDList q = StringToPIDL(rejoined);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(ILIsEqual(p, q));
    std::wstring parsing2;
    GetPIDLParsingName(q, parsing2);
    EXPECT_EQ(parsing2, parsing);
    FreePIDL(q);
    FreePIDL(p);
  }
  // The long-path prefix is removed before parsing.
  PItemIDList a = PathToPIDL(nullptr, L"\\\\?\\" + Dir);
  ASSERT_NE(a, nullptr);
  std::wstring n;
  GetPIDLParsingName(a, n);
  EXPECT_TRUE(AnsiSameText(n, Dir));
  FreePIDL(a);
  EXPECT_EQ(PathToPIDL(nullptr, L"Q:\\no\\such\\folder"), nullptr);
}

TEST_F(PidlFolder, NamesAttributesAndTypes) {
  PItemIDList file = PathToPIDL(nullptr, Dir + L"\\Notes.TXT");
  PItemIDList sub = PathToPIDL(nullptr, Dir + L"\\Sub");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(sub, nullptr);
  std::wstring name;
  GetPIDLDisplayName(file, name);
  EXPECT_TRUE(name == L"Notes.TXT" || name == L"Notes") << testing::PrintToString(name);
  GetPathDisplayName(Dir + L"\\Sub", name);
  EXPECT_EQ(name, L"Sub");

  EXPECT_TRUE(IsPIDLFolder(sub));
  EXPECT_FALSE(IsPIDLFolder(file));
  EXPECT_TRUE(IsPIDLFileSystem(file));
  EXPECT_FALSE(IsPIDLLink(file));
  EXPECT_TRUE(IsPIDLFolderNotFile(sub));
  EXPECT_TRUE(IsPIDLFileNotFolder(file));
  EXPECT_FALSE(IsPIDLOutsideFileSystem(file));
  EXPECT_TRUE(IsPIDLOutsideFileSystem(DrivesPIDL));

  IShellFolder* parent = nullptr;
  PItemIDList last = nullptr;
  ASSERT_TRUE(SUCCEEDED(BindToParentFolder(file, nullptr, parent, last)));
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(IsChildFileSystem(parent, last));
  EXPECT_FALSE(IsChildFolder(parent, last));
  EXPECT_TRUE(CanRenameChild(parent, last));

  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Dir + L"\\Notes.TXT").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  std::wstring type;
  GetTypeNameOfPIDL(parent, last, type, true, fd);
  EXPECT_EQ(type.rfind(L"[.txt]  ", 0), 0u) << testing::PrintToString(type);
  EXPECT_GT(type.size(), 8u);
  GetTypeNameOfPIDL(parent, last, type, false, fd);
  EXPECT_EQ(type.rfind(L" ", 0), 0u);
  parent->Release();

  ASSERT_TRUE(SUCCEEDED(BindToParentFolder(sub, nullptr, parent, last)));
  h = FindFirstFileW((Dir + L"\\Sub").c_str(), &fd);
  FindClose(h);
  GetTypeNameOfPIDL(parent, last, type, true, fd);
  EXPECT_EQ(type.rfind(L" ", 0), 0u) << testing::PrintToString(type);
  EXPECT_GT(type.size(), 1u);
  std::wstring date;
  GetModifiedDateText(fd, date);
  EXPECT_FALSE(date.empty());
  parent->Release();

  // An item the shell cannot name (no folder, no PIDL) gets the type of its extension, or of
  // any folder, as the file functions give it.
  std::wstring expected;
  GetTypeNameOfPIDL(nullptr, nullptr, type, true, fd);
  GetFileTypeName(L"", FILE_ATTRIBUTE_DIRECTORY, expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(type, expected);
  WIN32_FIND_DATAW nameOnly{};
  nameOnly.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  wcscpy(nameOnly.cFileName, L"Report.TXT");
  GetTypeNameOfPIDL(nullptr, nullptr, type, true, nameOnly);
  EXPECT_EQ(type.rfind(L"[.txt] ", 0), 0u) << testing::PrintToString(type);
  GetFileTypeName(L".TXT", FILE_ATTRIBUTE_ARCHIVE, expected);
  EXPECT_EQ(type, expected);

  EXPECT_GE(GetIconIndexOfPIDL(file), 0);
  EXPECT_GE(GetIconIndexOfPath(Dir + L"\\Sub"), 0);
  EXPECT_EQ(GetIconIndexOfPath(L"Q:\\nothing"), -1);
  // Wine gives no overlays: -1, or the shared overlay 0 when asked for.
  int ov = GetOverlayIndexOfPIDL(file, false);
  EXPECT_GE(ov, -1);
  if (ov == -1) {
    EXPECT_EQ(GetOverlayIndexOfPIDL(file, true), 0);
  }
  FreePIDL(file);
  FreePIDL(sub);
}

TEST(PIDLFindData, AttributeTextAndSizes) {
  EXPECT_EQ(AttributesToText(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ARCHIVE), L"HAC");
  EXPECT_EQ(AttributesToText(0x1u | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 |
                             0x2000 | 0x4000 | 0x80000 | 0x100000 | 0x400000 | 0x8000),
            L"RHSDAXNTPLCOIE(P)(U)(M)");
  WIN32_FIND_DATAW fd{};
  EXPECT_EQ(GetSizeFromFindData(fd, false), -2);
  EXPECT_EQ(GetSizeFromFindData(fd, true), 0);
  fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  EXPECT_EQ(GetSizeFromFindData(fd, false), -1);
  EXPECT_EQ(GetSizeFromFindData(fd, true), 0);
  fd.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  fd.nFileSizeHigh = 1;
  fd.nFileSizeLow = 5;
  EXPECT_EQ(GetSizeFromFindData(fd, false), 4294967301LL);
  std::wstring t;
  GetCreatedDateText(fd, t);  // zero time
  EXPECT_EQ(t, L"");
  FILETIME ft;
  LocalDateTimeToFileTime(ft, EncodeDateTime(2024, 2, 29, 13, 45, 10, 0));
  TDateTime back = FileTimeToLocalDateTime(ft);
  EXPECT_NEAR(back, EncodeDateTime(2024, 2, 29, 13, 45, 10, 0), 1e-8);
}

// The conversion keeps the zone's offset per quarter hour: it must give the system's own answer
// for every date, to the millisecond, the first time a quarter hour is met and after, on both
// sides of a quarter hour's edges and across a year (the daylight-saving changes of the zone the
// test runs in, if it has any).
TEST(PIDLDates, LocalTimeIsTheSystemsToTheMillisecond) {
  auto System = [](std::uint64_t Utc) -> TDateTime {
    const FILETIME F{static_cast<DWORD>(Utc), static_cast<DWORD>(Utc >> 32)};
    SYSTEMTIME U, L;
    if (!FileTimeToSystemTime(&F, &U) || !SystemTimeToTzSpecificLocalTime(nullptr, &U, &L)) return 0;
    return EncodeDate(L.wYear, L.wMonth, L.wDay) + EncodeTime(L.wHour, L.wMinute, L.wSecond, L.wMilliseconds);
  };
  FILETIME Start;
  LocalDateTimeToFileTime(Start, EncodeDateTime(2023, 1, 1, 0, 0, 0, 0));
  const std::uint64_t Base = (std::uint64_t(Start.dwHighDateTime) << 32) | Start.dwLowDateTime;
  const std::uint64_t Quarter = 15ull * 60 * 10000000, Ms = 10000;
  for (int Pass = 0; Pass < 2; ++Pass)
    for (std::uint64_t Q = 0; Q < 4 * 24 * 400; Q += 37) {  // about every nine hours for 400 days
      for (std::uint64_t Into : {std::uint64_t{0}, 1234 * Ms + 5, Quarter - Ms, Quarter - 1}) {
        const std::uint64_t Utc = Base + Q * Quarter + Into;
        const FILETIME F{static_cast<DWORD>(Utc), static_cast<DWORD>(Utc >> 32)};
        ASSERT_EQ(FileTimeToLocalDateTime(F), System(Utc)) << "quarter " << Q << " + " << Into << ", pass " << Pass;
      }
    }
  const FILETIME Zero{};
  EXPECT_EQ(FileTimeToLocalDateTime(Zero), 0);
}

TEST(PIDLGlobals, HeldPIDLsAreNeverFreed) {
  ASSERT_TRUE(PIDLGlobalsReady);
  ASSERT_NE(DesktopFolder, nullptr);
  ASSERT_NE(DrivesPIDL, nullptr);
  ASSERT_NE(ControlPanelPIDL, nullptr);
  ASSERT_NE(SystemFolderPIDL, nullptr);
  PItemIDList copy = DrivesPIDL;
  FreePIDL(copy);
  EXPECT_EQ(copy, nullptr);
  std::wstring n;
  GetPIDLDisplayName(DrivesPIDL, n);  // still valid
  EXPECT_FALSE(n.empty());
  InitPIDLGlobals();  // a second call changes nothing
  EXPECT_NE(DrivesPIDL, nullptr);
  std::wstring sys;
  GetPIDLParsingName(SystemFolderPIDL, sys);
  EXPECT_TRUE(AnsiSameText(sys, L"C:\\windows\\system32")) << testing::PrintToString(sys);
  PItemIDList nil = nullptr;
  FreePIDL(nil);
  EXPECT_EQ(nil, nullptr);
}

TEST_F(PidlFolder, LocationTests) {
  std::wstring gone = Dir + L"\\Gone";
  CreateDirectoryW(gone.c_str(), nullptr);
  PItemIDList p = PathToPIDL(nullptr, gone);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsPIDLPathAvailable(p));
  RemoveDirectoryW(gone.c_str());
  EXPECT_FALSE(IsPIDLPathAvailable(p));  // a drive path that no longer exists
  FreePIDL(p);
  std::wstring drives;
  GetPIDLParsingName(DrivesPIDL, drives);
  EXPECT_EQ(drives.rfind(L"::{", 0), 0u) << testing::PrintToString(drives);
  EXPECT_TRUE(IsPIDLPathAvailable(DrivesPIDL));
  EXPECT_FALSE(IsPIDLPathAvailable(nullptr));
  EXPECT_FALSE(IsPIDLOutsideFileSystem(nullptr));
}

TEST_F(PidlFolder, NoDropOnTheFolderThatHoldsTheItems) {
  PItemIDList folder = PathToPIDL(nullptr, Dir);
  PItemIDList item = PathToPIDL(nullptr, Dir + L"\\Notes.TXT");
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(item, nullptr);
  int effect = 7;
  GetDropEffectOnPIDL(nullptr, nullptr, 1, effect, POINT{0, 0}, 0, folder, item);
  EXPECT_EQ(effect, 0);
  // A target that is not a folder at all: no drop either.
  effect = 7;
  PItemIDList sub = PathToPIDL(nullptr, Dir + L"\\Sub");
  GetDropEffectOnPIDL(nullptr, nullptr, 1, effect, POINT{0, 0}, 0, nullptr, item);
  EXPECT_EQ(effect, 0);
  FreePIDL(sub);
  FreePIDL(item);
  FreePIDL(folder);
}

TEST(KnownFolders, ListedWithPathsAndNames) {
  auto all = TQZKnownFoldersManager::Instance().GetAllKnownFolders(true);
  ASSERT_FALSE(all.empty());
  bool documents = false, virtualFolder = false;
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& f = all[i];
    if (i > 0) {
      EXPECT_LE(AnsiCompareText(all[i - 1].DisplayName, f.DisplayName), 0);
    }
    if (IsEqualGUID(f.FolderID, FOLDERID_Documents)) {
      documents = true;
      EXPECT_NE(f.PIDL, nullptr);
      EXPECT_TRUE(EndsText(L"Documents", ExcludeTrailingPathDelimiter(f.Path))) << testing::PrintToString(f.Path);
      EXPECT_FALSE(f.DisplayName.empty());
      EXPECT_EQ(f.Category, 4);
    }
    if (f.PIDL && f.Path.rfind(L"shell:", 0) == 0) virtualFolder = true;
    if (!f.PIDL) {
      EXPECT_EQ(f.Path, L"");
      EXPECT_EQ(f.DisplayName, L"");
    }
  }
  EXPECT_TRUE(documents);
  EXPECT_TRUE(virtualFolder);
  for (const auto& f : TQZKnownFoldersManager::Instance().GetAllKnownFoldersByCategory(1, false))
    EXPECT_EQ(f.Category, 1);
}

TEST(KnownFolders, GuidPartsExpanded) {
  std::wstring docs;
  GetKnownFolderPath(FOLDERID_Documents, docs);
  ASSERT_FALSE(docs.empty());
  std::wstring r;
  ExpandKnownFolderGUIDs(L"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}\\Projects", r);
  EXPECT_EQ(r, docs + L"\\Projects");
  ExpandKnownFolderGUIDs(L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", r);
  EXPECT_EQ(r, L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
  ExpandKnownFolderGUIDs(L"{not-a-guid}\\x", r);
  EXPECT_EQ(r, L"{not-a-guid}\\x");
  ExpandKnownFolderGUIDs(L"C:\\plain\\path", r);
  EXPECT_EQ(r, L"C:\\plain\\path");
  // Empty parts are kept: a UNC path keeps its leading backslashes.
  ExpandKnownFolderGUIDsWith(L"\\\\server\\share\\{X}\\y", r, [](const std::wstring& part, std::wstring& p) {
    if (part != L"{X}") return false;
    p = L"Q";
    return true;
  });
  EXPECT_EQ(r, L"\\\\server\\share\\Q\\y");
}

// The type column asked by extension must read exactly as asked by item, for every child the
// shell lists in a folder: known and unknown types, case, double and leading dots, folders, and
// a type registered while the program runs. Where the answer by extension could differ, the
// function declines (and the item's own query is used).
TEST_F(PidlFolder, TypeByExtensionReadsAsTheItemsOwn) {
  // A type of our own, with and without a description, registered for this run only.
  const std::wstring Tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
  const std::wstring Described = L".qzd" + Tag, Bare = L".qzb" + Tag;
  const std::wstring ProgId = L"QZTest.Described" + Tag, BareId = L"QZTest.Bare" + Tag;
  auto SetDefault = [](const std::wstring& Key, const std::wstring& Value) {
    RegSetKeyValueW(HKEY_CLASSES_ROOT, Key.c_str(), nullptr, REG_SZ, Value.c_str(),
                    static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
  };
  const std::wstring Changed = L"QZTest.Changed" + Tag;
  struct Unregister {
    std::vector<std::wstring> Keys;
    ~Unregister() {
      for (const std::wstring& K : Keys) RegDeleteTreeW(HKEY_CLASSES_ROOT, K.c_str());
    }
  } Guard{{Described, ProgId, Bare, BareId, Changed}};
  SetDefault(Described, ProgId);
  SetDefault(ProgId, L"QZ Described Test Document");
  SetDefault(Bare, BareId);
  SetDefault(BareId, L"");
  struct Case {
    std::wstring Name;
    int ByExtension;  // 1 answered by extension, 0 declined, -1 as the prefix's registry has it
  } Cases[] = {
      {L"a.txt", 1},    {L"B.TXT", 1},       {L"c.TxT", 1},          {L"d.zip", -1},        {L"e.dll", -1},
      {L"f.ini", -1},   {L"g.bmp", -1},      {L"h.html", -1},        {L"i.HTM", -1},        {L"j.exe", -1},
      {L"k.jpg", -1},   {L"l.png", -1},      {L"m.pdf", -1},         {L"n.docx", -1},       {L"o.mp3", -1},
      {L"p.xlsx", -1},  {L"q.qzunknown", 0}, {L"noextension", 0},    {L"r.tar.gz", -1},     {L"s.TAR.GZ", -1},
      {L".bashrc", 0},  {L".hidden.txt", 1}, {L"with space.b c", 0}, {L"t" + Described, 1}, {L"U" + Described, 1},
      {L"v" + Bare, 0}, {L"folder.txt", 1},  {L"Folder2", 1},
  };
  for (const Case& C : Cases) {
    if (C.Name.rfind(L"folder", 0) == 0 || C.Name.rfind(L"Folder", 0) == 0)
      CreateDirectoryW((Dir + L"\\" + C.Name).c_str(), nullptr);
    else
      Write(Dir + L"\\" + C.Name, "x");
  }
  // The children as a listing gets them: enumerated by the folder's shell folder.
  PItemIDList Abs = PathToPIDL(nullptr, Dir);
  ASSERT_NE(Abs, nullptr);
  IShellFolder* Folder = nullptr;
  ASSERT_TRUE(
      SUCCEEDED(DesktopFolder->BindToObject(Abs, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder))));
  std::map<std::wstring, PItemIDList> Children;
  IEnumIDList* Enum = nullptr;
  ASSERT_TRUE(
      SUCCEEDED(Folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &Enum)));
  PITEMID_CHILD Child = nullptr;
  while (Enum->Next(1, &Child, nullptr) == S_OK) {
    STRRET Ret{};
    wchar_t Name[MAX_PATH] = {};
    if (SUCCEEDED(Folder->GetDisplayNameOf(Child, SHGDN_INFOLDER | SHGDN_FORPARSING, &Ret)))
      StrRetToBufW(&Ret, Child, Name, MAX_PATH);
    Children[Name] = Child;
  }
  Enum->Release();

  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Name));
    auto It = Children.find(C.Name);
    ASSERT_NE(It, Children.end());
    WIN32_FIND_DATAW Fd;
    HANDLE H = FindFirstFileW((Dir + L"\\" + C.Name).c_str(), &Fd);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    FindClose(H);
    for (bool WithExtension : {true, false}) {
      std::wstring ByItem, ByExt;
      GetTypeNameOfPIDL(Folder, It->second, ByItem, WithExtension, Fd);
      const bool Answered = GetTypeNameByExtension(Fd, ByExt, WithExtension);
      if (C.ByExtension >= 0) {
        EXPECT_EQ(Answered, C.ByExtension == 1);
      }
      if (Answered) {
        EXPECT_EQ(ByExt, ByItem);
      } else {
        EXPECT_TRUE(ByExt.empty());
      }
    }
  }
  // Nothing is kept between questions: a type changed while the program runs shows at once, as
  // the item's own query shows it.
  SetDefault(Changed, L"QZ Changed Test Document");
  SetDefault(Described, Changed);
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Dir + L"\\t" + Described).c_str(), &Fd);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  FindClose(H);
  std::wstring ByItem, ByExt;
  GetTypeNameOfPIDL(Folder, Children[L"t" + Described], ByItem, true, Fd);
  ASSERT_TRUE(GetTypeNameByExtension(Fd, ByExt, true));
  EXPECT_EQ(ByExt, ByItem);
  EXPECT_NE(ByExt.find(L"Changed"), std::wstring::npos) << testing::PrintToString(ByExt);

  for (auto& [Name, Id] : Children) CoTaskMemFree(Id);
  Folder->Release();
  ILFree(Abs);
}

}  // namespace
