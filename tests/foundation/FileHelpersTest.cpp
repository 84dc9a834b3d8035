// File and folder helpers: size display, path and rename-mask rules, types and associations,
// temporary folders, folder listings, file comparison, and the file categories.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uFileCategoryManager.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/StdCtrls.h"
#include "common/TempDir.h"

namespace {

// The test's scratch folder, with the file helpers these tests share.
class Scratch {
 public:
  Scratch() : Path(FDir.Folder()) {}
  std::wstring operator()(const std::wstring& Rel) const { return Path + L"\\" + Rel; }
  void Write(const std::wstring& Rel, const std::string& Data, DWORD Attr = FILE_ATTRIBUTE_NORMAL) const {
    HANDLE H = CreateFileW((*this)(Rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, Attr, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    DWORD N = 0;
    if (!Data.empty()) WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &N, nullptr);
    CloseHandle(H);
  }
  void Dir(const std::wstring& Rel) const { CreateDirectoryW((*this)(Rel).c_str(), nullptr); }

 private:
  qztest::TempDir FDir;

 public:
  const std::wstring Path;  // without the trailing backslash
};

std::vector<std::wstring> Lines(const TStringList& L) { return L.ToStringArray(); }

class FileHelpers : public testing::Test {
 protected:
  void SetUp() override {
    Saved = FormatSettings;
    FormatSettings.DecimalSeparator = L'.';
    FormatSettings.ThousandSeparator = L',';
    UpdateFileFolderTexts();
  }
  void TearDown() override { FormatSettings = Saved; }
  TFormatSettings Saved;
};

TEST_F(FileHelpers, FormatFileSize) {
  const double KB = 1024.0, TB = KB * KB * KB * KB;
  struct Case {
    int Mode;
    double Size;
    const wchar_t* Text;
  } cases[] = {
      {0, 0, L"0 B"},
      {0, 1234567, L"1,234,567 B"},
      {1, 512, L"0.5 KB"},
      {1, 1536, L"1.5 KB"},
      {2, 1048576, L"1 MB"},
      {3, 3 * KB * KB * KB, L"3 GB"},
      {4, TB / 2, L"0.5 TB"},
      {0x80 | 1, 2048, L"2 KB"},  // only the low 7 bits count
      // automatic units: a new unit only when strictly above 1024
      {255, 0, L"0 B"},
      {255, 1024, L"1,024 B"},
      {255, 1025, L"1 KB"},
      {255, 1536, L"1.5 KB"},
      {5, 1048576, L"1,024 KB"},
      {5, 1048577, L"1 MB"},
      {5, TB * KB, L"1,024 TB"},
      {5, TB * KB * 3, L"3 PB"},
      {5, TB * KB * KB * 5, L"5,120 PB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFileSize(static_cast<std::uint8_t>(c.Mode), c.Size), c.Text) << c.Mode << " " << c.Size;
  // The user's separators are used.
  FormatSettings.DecimalSeparator = L',';
  FormatSettings.ThousandSeparator = L'.';
  EXPECT_EQ(FormatFileSize(0, 1234567), L"1.234.567 B");
  EXPECT_EQ(FormatFileSize(9, 1536), L"1,5 KB");
  // Until the texts are loaded the units are empty (the main window loads them).
  FinalizeFileFolderFcts();
  EXPECT_EQ(FormatFileSize(0, 5), L"5 ");
}

TEST_F(FileHelpers, PathRules) {
  struct Dot {
    const wchar_t* In;
    const wchar_t* Out;
  } dots[] = {
      {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
      {L"a/b/../../..", L".."},
      {L"C:\\a\\b", L"C:\\a\\b"},
      {L"  ", L""},
      {L"../x/./y", L"../x/y"},
      {L"a\\..\\..\\b", L"..\\b"},
      // ".." never climbs above the drive or the share
      {L"C:\\a\\..\\..\\..\\Windows", L"C:\\Windows"},
      {L"C:\\..", L"C:\\"},
      {L"\\\\srv\\share\\..\\..\\x", L"\\\\srv\\share\\x"},
      {L"\\a\\..\\..\\b", L"\\b"},
  };
  for (const auto& d : dots) EXPECT_EQ(ResolveDotSegments(d.In), d.Out) << d.In;

  EXPECT_EQ(ReplaceInvalidFileNameChars(L"C:a:b?", L'_'), L"C:a_b_");
  EXPECT_EQ(ReplaceInvalidFileNameChars(L"x\"*/<>|\\y", L'-'), L"x------\\y");
  EXPECT_EQ(SanitizeFileName(L"a*b?c\\d/e:f"), L"a_b_c_d_e_f");
  EXPECT_TRUE(IsAbsolutePath(L"C:\\x"));
  EXPECT_TRUE(IsAbsolutePath(L"\\\\srv\\s"));
  EXPECT_FALSE(IsAbsolutePath(L"C:x"));
  EXPECT_FALSE(IsAbsolutePath(L"x\\y"));
  EXPECT_FALSE(IsAbsolutePath(L""));
  SetEnvironmentVariableW(L"QZ_TEST_VAR", L"C:\\Stuff");
  EXPECT_EQ(ExpandEnvironmentPath(L" %QZ_TEST_VAR%\\a "), L"C:\\Stuff\\a");
  EXPECT_EQ(ExpandEnvironmentPath(L" plain "), L"plain");
}

TEST_F(FileHelpers, RenameMask) {
  struct Case {
    const wchar_t* Src;
    const wchar_t* Mask;
    const wchar_t* Out;
  } cases[] = {
      {L"C:\\in\\report.txt", L"C:\\out\\*.bak", L"C:\\out\\report.bak"},
      {L"C:\\in\\report.txt", L"C:\\out\\*.*", L"C:\\out\\report.txt"},
      {L"C:\\in\\ab.txt",
       L"C:\\x\\??"
       L"?-*.*",
       L"C:\\x\\ab-ab.txt"},
      {L"C:\\in\\ab", L"C:\\x\\????.*", L"C:\\x\\ab"},      // surplus "?" dropped, no extension
      {L"C:\\in\\.txt", L"C:\\x\\?a*.*", L"C:\\x\\a.txt"},  // empty name: every "?" goes
      {L"C:\\in\\data.tar", L"C:\\x\\*_old.zip", L"C:\\x\\data_old.zip"},
      // a mask without a folder keeps the source's folder (not the root of the drive)
      {L"C:\\in\\report.txt", L"*.bak", L"C:\\in\\report.bak"},
      // the name part cannot lead out of the mask's folder
      {L"C:\\in\\report.txt", L"C:\\out\\../*.bak", L"C:\\out\\..\\report.bak"},
      {L"C:\\in\\report.txt", L"C:\\out\\..", L"C:\\out\\report.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyRenameMask(c.Src, c.Mask), c.Out) << c.Src << " " << c.Mask;
}

TEST_F(FileHelpers, TypesAndAssociations) {
  std::wstring T;
  GetFileTypeName(L".TXT", 0, T);
  EXPECT_EQ(T.rfind(L"[.txt] ", 0), 0u) << T;
  EXPECT_GT(T.size(), 7u);
  GetFileTypeName(L"txt", 0, T);
  EXPECT_EQ(T.rfind(L"[.txt] ", 0), 0u) << T;
  GetFileTypeName(L"", 0, T);  // the pseudo name: no bracket
  EXPECT_NE(T.rfind(L"[", 0), 0u);
  GetFileTypeName(L"whatever", FILE_ATTRIBUTE_DIRECTORY, T);
  EXPECT_FALSE(T.empty());
  EXPECT_NE(T.find(L"older"), std::wstring::npos) << T;

  EXPECT_GE(GetSysIconIndexOfName(L"txt", false, 0), 0);
  EXPECT_GE(GetSysIconIndexOfName(L"", false, FILE_ATTRIBUTE_DIRECTORY), 0);
  // The index is the one of the icon the system makes for the same question.
  struct IconCase {
    const wchar_t* Name;
    bool Open;
    DWORD Attributes;
    const wchar_t* Query;
    DWORD QueryAttributes;
    UINT Extra;
  };
  wchar_t Windows[MAX_PATH]{};
  GetWindowsDirectoryW(Windows, MAX_PATH);
  const IconCase Icons[] = {
      {L".txt", false, 0, L".txt", FILE_ATTRIBUTE_NORMAL, 0},
      {L"exe", false, 0, L".exe", FILE_ATTRIBUTE_NORMAL, 0},
      {L".lnk", false, 0, L".lnk", FILE_ATTRIBUTE_NORMAL, SHGFI_LINKOVERLAY},
      {L"", false, FILE_ATTRIBUTE_DIRECTORY, Windows, FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"", true, FILE_ATTRIBUTE_DIRECTORY, Windows, FILE_ATTRIBUTE_DIRECTORY, SHGFI_OPENICON},
  };
  for (const IconCase& C : Icons) {
    SHFILEINFOW Info{};
    ASSERT_NE(SHGetFileInfoW(C.Query, C.QueryAttributes, &Info, sizeof(Info),
                             SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | C.Extra),
              0u);
    if (Info.hIcon) DestroyIcon(Info.hIcon);
    EXPECT_EQ(GetSysIconIndexOfName(C.Name, C.Open, C.Attributes), Info.iIcon) << C.Name << " open " << C.Open;
  }

  TAssociatedExececutable A;
  A.ExecutablePath = L"stale";
  A.GetFriendlyAppName = true;
  GetAssociatedExecutable(L"C:\\x\\readme.txt", A);
  EXPECT_NE(AnsiLowerCase(A.ExecutablePath).find(L"notepad"), std::wstring::npos) << A.ExecutablePath;
  GetAssociatedExecutable(L"C:\\x\\file.qzunknownext", A);
  EXPECT_TRUE(A.ExecutablePath.empty());
  EXPECT_TRUE(A.FriendlyAppName.empty());

  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  wchar_t Sys[MAX_PATH];
  GetSystemDirectoryW(Sys, MAX_PATH);
  EXPECT_FALSE(GetFileDescription(std::wstring(Sys) + L"\\notepad.exe").empty());
  EXPECT_EQ(GetFileDescription(Exe), ExtractFileName(Exe));  // no version resource: the name
}

TEST_F(FileHelpers, TemporaryFolders) {
  wchar_t OldTmp[MAX_PATH] = {}, OldTemp[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", OldTmp, MAX_PATH);
  GetEnvironmentVariableW(L"TEMP", OldTemp, MAX_PATH);
  Scratch S;
  S.Write(L"blocker", "x");
  // A temp folder below a file cannot hold "QZTmp": the plain temp folder comes back, and the
  // next call tries again.
  std::wstring Bad = S(L"blocker\\t\\");
  SetEnvironmentVariableW(L"TMP", Bad.c_str());
  SetEnvironmentVariableW(L"TEMP", Bad.c_str());
  FinalizeFileFolderFcts();
  EXPECT_EQ(GetTempFolder(), Bad);
  EXPECT_EQ(GetAppTempFolder(), Bad);
  EXPECT_TRUE(AppTempFolderCache.empty());
  EXPECT_EQ(CreateUniqueTempFolder(), L"");  // gives up instead of counting forever

  std::wstring Good = S(L"t\\");
  CreateDirectoryW(S(L"t").c_str(), nullptr);
  SetEnvironmentVariableW(L"TMP", Good.c_str());
  SetEnvironmentVariableW(L"TEMP", Good.c_str());
  EXPECT_EQ(GetAppTempFolder(), Good + L"QZTmp\\");
  EXPECT_EQ(CreateUniqueTempFolder(), Good + L"QZTmp\\Tmp0");
  EXPECT_EQ(CreateUniqueTempFolder(), Good + L"QZTmp\\Tmp1");
  std::wstring F = GetUniqueTempFileName(Good, L"qz");
  EXPECT_TRUE(FileExists(F)) << F;
  std::wstring G = GetUniqueTempFileName(S(L"missing"), L"qz");
  EXPECT_TRUE(IsAbsolutePath(G)) << G;  // the fallback is never a relative name
  EXPECT_EQ(G.rfind(Good + L"QZTmp\\qz", 0), 0u) << G;

  EXPECT_EQ(CheckOrCreateFolder(S(L"t")), 1);
  EXPECT_EQ(CheckOrCreateFolder(S(L"blocker")), 2);
  EXPECT_EQ(CheckOrCreateFolder(S(L"new\\deep")), 0);
  EXPECT_TRUE(DirectoryExists(S(L"new\\deep")));
  EXPECT_EQ(CheckOrCreateFolder(S(L"blocker\\sub")), 3);

  SetEnvironmentVariableW(L"TMP", OldTmp);
  SetEnvironmentVariableW(L"TEMP", OldTemp);
  FinalizeFileFolderFcts();
}

TEST_F(FileHelpers, ListFolder) {
  Scratch S;
  S.Dir(L"beta");
  S.Dir(L"Alpha");
  S.Dir(L"Alpha\\deep");
  S.Write(L"zeta.txt", "z");
  S.Write(L"Apple.TXT", "a");
  S.Write(L"doc.md", "m");
  S.Write(L"hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  S.Write(L"Alpha\\one.txt", "1");
  S.Write(L"Alpha\\deep\\two.txt", "22");
  S.Write(L"beta\\three.md", "3");

  auto L = ListFolder(S.Path, L"*", lfoFolders, nullptr, nullptr, false, false, true);
  EXPECT_EQ(Lines(*L), (std::vector<std::wstring>{L"Alpha", L"beta", L"Apple.TXT", L"doc.md", L"zeta.txt"}));
  L = ListFolder(S.Path, L"*.txt", 0, nullptr, nullptr, true, false, true);
  EXPECT_EQ(Lines(*L), (std::vector<std::wstring>{L"Apple.TXT", L"hidden.txt", L"zeta.txt"}));
  L = ListFolder(S.Path + L"\\", L"*", lfoFolders, nullptr, nullptr, false, true, false);
  EXPECT_EQ(Lines(*L), (std::vector<std::wstring>{S(L"Alpha"), S(L"beta")}));
  // The callback sees the counts and can stop the scan.
  int Calls = 0;
  L = ListFolder(
      S.Path, L"*", lfoFolders,
      [&](void* Owner, const std::wstring& F, int, bool& Abort, int) {
        EXPECT_EQ(Owner, &Calls);
        EXPECT_EQ(F, S.Path);
        if (++Calls == 2) Abort = true;
      },
      &Calls, true, false, true);
  EXPECT_EQ(Calls, 2);
  EXPECT_EQ(L->Count(), 2);

  // Recursive: "*.txt" still enters every sub-folder.
  auto R = ListFilesRecursive(S.Path, L"*.txt", false, nullptr, nullptr, false, true);
  EXPECT_EQ(Lines(*R), (std::vector<std::wstring>{S(L"Alpha\\deep\\two.txt"), S(L"Alpha\\one.txt"), S(L"Apple.TXT"),
                                                  S(L"zeta.txt")}));
  R = ListFilesRecursive(S.Path, L"*", true, nullptr, nullptr, true, false);
  EXPECT_EQ(Lines(*R), (std::vector<std::wstring>{S(L"Alpha"), S(L"Alpha\\deep"), S(L"beta")}));
  // An abort ends the walk after the folder in hand.
  std::vector<std::wstring> Seen;
  R = ListFilesRecursive(
      S.Path, L"*.*", false,
      [&](void*, const std::wstring& F, int Nd, bool& Abort, int Nf) {
        if (Nd == 0 && Nf == 0) Seen.push_back(F);
        if (F == S.Path) Abort = true;
      },
      nullptr, false, true);
  EXPECT_EQ(Seen, std::vector<std::wstring>{S.Path});

  EXPECT_EQ(GetFileSizeByName(S(L"Alpha\\deep\\two.txt"), false), 2);
  EXPECT_EQ(GetFileSizeByName(S(L"Alpha"), false), -1);
  EXPECT_EQ(GetFileSizeByName(S(L"nothing"), false), -1);
  EXPECT_EQ(GetFileSizeByName(S(L"nothing"), true), 0);
  int64 Total = 0, Free = 0;
  EXPECT_TRUE(GetDiskSizeAndFree(S.Path, Total, Free));
  EXPECT_GT(Total, 0);
  EXPECT_GE(GetDiskFreeBytes(S.Path), 0);
  EXPECT_TRUE(IsDriveReady(L'C'));
  EXPECT_FALSE(IsReparsePoint(S(L"Alpha")));
  EXPECT_FALSE(HasHardLinks(S(L"zeta.txt")));
}

// Makes Link a directory link to Target: a symbolic link, else a junction. False when the file
// system refuses both, with Why telling what each attempt gave.
bool MakeFolderLink(const std::wstring& Link, const std::wstring& Target, std::string& Why) {
  auto IsLink = [&] {
    DWORD A = GetFileAttributesW(Link.c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) &&
           GetFileAttributesW((Link + L"\\marker.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  if (CreateSymbolicLinkW(Link.c_str(), Target.c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      IsLink())
    return true;
  Why = "symbolic link: error " + std::to_string(GetLastError()) + ", exists " +
        std::to_string(GetFileAttributesW(Link.c_str()) != INVALID_FILE_ATTRIBUTES);
  // A junction: an empty folder with a mount-point reparse point.
  RemoveDirectoryW(Link.c_str());
  if (!CreateDirectoryW(Link.c_str(), nullptr)) return false;
  HANDLE H = CreateFileW(Link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  const std::wstring Sub = L"\\??\\" + Target;
  const USHORT SubBytes = static_cast<USHORT>(Sub.size() * sizeof(wchar_t));
  const USHORT PrintBytes = static_cast<USHORT>(Target.size() * sizeof(wchar_t));
  std::vector<BYTE> Buf(8 + 8 + SubBytes + 2 + PrintBytes + 2);
  auto Put16 = [&](size_t At, USHORT V) { std::memcpy(&Buf[At], &V, 2); };
  const DWORD Tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&Buf[0], &Tag, 4);
  Put16(4, static_cast<USHORT>(Buf.size() - 8));  // ReparseDataLength
  Put16(8, 0);                                    // SubstituteNameOffset
  Put16(10, SubBytes);
  Put16(12, static_cast<USHORT>(SubBytes + 2));  // PrintNameOffset
  Put16(14, PrintBytes);
  std::memcpy(&Buf[16], Sub.c_str(), SubBytes);
  std::memcpy(&Buf[16 + SubBytes + 2], Target.c_str(), PrintBytes);
  DWORD N = 0;
  BOOL Ok =
      DeviceIoControl(H, FSCTL_SET_REPARSE_POINT, Buf.data(), static_cast<DWORD>(Buf.size()), nullptr, 0, &N, nullptr);
  Why += "; junction: error " + std::to_string(Ok ? 0 : GetLastError());
  CloseHandle(H);
  return Ok && IsLink();
}

TEST_F(FileHelpers, ListFilesRecursiveEntersALinkLoopOnce) {
  Scratch S;
  S.Write(L"marker.txt", "m");
  S.Dir(L"loop");
  S.Write(L"loop\\inner.txt", "i");
  // loop\back leads to the top again: without a guard the walk would go round until the paths
  // grow too long.
  std::string Why;
  if (!MakeFolderLink(S(L"loop\\back"), S.Path, Why))
    GTEST_SKIP() << "this system makes neither directory symbolic links nor junctions (" << Why << ")";
  auto R = ListFilesRecursive(S.Path, L"*", true, nullptr, nullptr, false, true);
  EXPECT_EQ(Lines(*R),
            (std::vector<std::wstring>{S(L"loop"), S(L"loop\\back"), S(L"loop\\inner.txt"), S(L"marker.txt")}));
  // Remove the link itself, not what it leads to.
  if (!RemoveDirectoryW(S(L"loop\\back").c_str())) DeleteFileW(S(L"loop\\back").c_str());
  ASSERT_EQ(GetFileAttributesW(S(L"loop\\back").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(S(L"marker.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A named pipe whose server drops every client as soon as it connects: it opens like a file,
// and every read from it then fails. Every instance listens (an overlapped connect is pending)
// before the constructor returns, so any order of opens finds one; a thread drops each client
// that connects.
class DroppingPipe {
 public:
  explicit DroppingPipe(int Clients)
      : Name(L"\\\\?\\pipe\\qz_files_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++Seq)),
        Ends(Clients) {
    Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    AllDropped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (End& E : Ends) {
      E.Pipe = CreateNamedPipeW(Name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                static_cast<DWORD>(Clients), 0, 0, 0, nullptr);
      E.Ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (E.Pipe == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "CreateNamedPipeW failed: " << GetLastError();
        continue;
      }
      if (!ConnectNamedPipe(E.Pipe, &E.Ov)) {
        DWORD Err = GetLastError();
        if (Err == ERROR_PIPE_CONNECTED)
          SetEvent(E.Ov.hEvent);
        else if (Err != ERROR_IO_PENDING)
          ADD_FAILURE() << "ConnectNamedPipe failed: " << Err;
      }
    }
    Server = std::thread([this] {
      std::vector<HANDLE> Waits{Stop};
      for (End& E : Ends) Waits.push_back(E.Ov.hEvent);
      int Left = static_cast<int>(Ends.size());
      while (Left > 0) {
        DWORD W = WaitForMultipleObjects(static_cast<DWORD>(Waits.size()), Waits.data(), FALSE, INFINITE);
        if (W <= WAIT_OBJECT_0 || W >= WAIT_OBJECT_0 + Waits.size()) return;  // stopped, or a failed wait
        End& E = Ends[W - WAIT_OBJECT_0 - 1];
        ResetEvent(E.Ov.hEvent);
        E.Connected = true;
        DisconnectNamedPipe(E.Pipe);
        ++DroppedCount;
        --Left;
      }
      SetEvent(AllDropped);
    });
  }
  ~DroppingPipe() {
    SetEvent(Stop);
    Server.join();
    for (End& E : Ends) {
      if (E.Pipe != INVALID_HANDLE_VALUE) {
        if (!E.Connected) {  // the connect still pending: cancelled and waited for before its OVERLAPPED goes
          CancelIo(E.Pipe);
          DWORD N;
          GetOverlappedResult(E.Pipe, &E.Ov, &N, TRUE);
        }
        CloseHandle(E.Pipe);
      }
      CloseHandle(E.Ov.hEvent);
    }
    CloseHandle(Stop);
    CloseHandle(AllDropped);
  }
  // The clients dropped, once every instance has had its client (or a minute has passed: a
  // client that never came is a failure, not a hang).
  int Dropped() {
    WaitForSingleObject(AllDropped, 60000);
    return DroppedCount;
  }
  const std::wstring Name;

 private:
  struct End {
    HANDLE Pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED Ov{};
    bool Connected = false;
  };
  std::vector<End> Ends;
  HANDLE Stop = nullptr;
  HANDLE AllDropped = nullptr;
  std::thread Server;
  std::atomic<int> DroppedCount{0};
  static inline int Seq = 0;
};

TEST_F(FileHelpers, FilesAreIdentical) {
  Scratch S;
  std::string Big(2 * 1048576 + 100, 'q');
  std::string BigLastDiff = Big;
  BigLastDiff.back() = 'r';
  S.Write(L"a", Big);
  S.Write(L"b", Big);
  S.Write(L"c", BigLastDiff);
  S.Write(L"d", Big.substr(0, 1048576));
  S.Write(L"e", "");
  S.Write(L"f", "");
  EXPECT_TRUE(FilesAreIdentical(S(L"a"), S(L"b")));
  EXPECT_TRUE(FilesAreIdentical(S(L"e"), S(L"f")));
  EXPECT_FALSE(FilesAreIdentical(S(L"a"), S(L"c")));  // differs in the last block
  EXPECT_FALSE(FilesAreIdentical(S(L"a"), S(L"d")));  // shorter: runs out at a block boundary
  EXPECT_FALSE(FilesAreIdentical(S(L"d"), S(L"a")));
  EXPECT_FALSE(FilesAreIdentical(S(L"e"), S(L"a")));
  // Files that cannot be read are never identical.
  EXPECT_FALSE(FilesAreIdentical(S(L"missing"), S(L"missing")));
  EXPECT_FALSE(FilesAreIdentical(S.Path, S.Path));
  // Files that open but whose reads fail are not "identical" either, even though no byte seen
  // differs. (A byte range locked through another handle would do on Windows, but Wine lets the
  // reads through.)
  {
    DroppingPipe P(1);
    EXPECT_FALSE(FilesAreIdentical(S(L"e"), P.Name));  // empty beside failing: still not identical
    EXPECT_EQ(P.Dropped(), 1);
  }
  {
    DroppingPipe P(1);
    EXPECT_FALSE(FilesAreIdentical(P.Name, S(L"e")));
    EXPECT_EQ(P.Dropped(), 1);
  }
  {
    DroppingPipe P(2);
    EXPECT_FALSE(FilesAreIdentical(P.Name, P.Name));
    EXPECT_EQ(P.Dropped(), 2);
  }
}

TEST_F(FileHelpers, ShellFileOperation) {
  Scratch S;
  S.Write(L"one.txt", "1");
  S.Dir(L"dest");
  EXPECT_TRUE(ShellFileOperation(S(L"one.txt"), S(L"dest"), FO_COPY, FOF_SILENT | FOF_NOCONFIRMATION));
  EXPECT_TRUE(FileExists(S(L"dest\\one.txt")));
  EXPECT_TRUE(ShellFileOperation(S(L"dest\\one.txt"), L"", FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION));
  EXPECT_FALSE(FileExists(S(L"dest\\one.txt")));
  EXPECT_FALSE(
      ShellFileOperation(S(L"absent.txt"), S(L"dest"), FO_COPY, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI));
}

TEST_F(FileHelpers, NamesVolumesAndText) {
  Scratch S;
  S.Write(L"A Long Name.text", "12345");
  std::wstring F = S(L"A Long Name.text");
  EXPECT_EQ(AnsiLowerCase(GetLongFileName(GetShortFileName(F))), AnsiLowerCase(F));
  EXPECT_EQ(GetLongFileName(S(L"missing.x")), S(L"missing.x"));
  EXPECT_EQ(GetShortFileName(S(L"missing.x")), S(L"missing.x"));
  EXPECT_EQ(GetCompressedSize(F), 5u);
  EXPECT_EQ(GetCompressedSize(S(L"missing.x")), 4294967295ULL);
  EXPECT_EQ(GetNetworkDriveRemoteName(L'Q'), L"");
  EXPECT_FALSE(IsJunction(F));
  EXPECT_FALSE(IsSymbolicLink(F));
  EXPECT_FALSE(IsReparsePoint(S(L"missing.x")));
  EXPECT_FALSE(GetSystemErrorText(ERROR_FILE_NOT_FOUND).empty());
  // The 8.3 policy: the registry's answer, else the volume's; a volume that cannot be asked
  // raises with the call's name in front.
  try {
    (void)ShortNamesEnabledFor(F);
  } catch (const EOSError& E) {
    std::wstring M = E.Message();
    EXPECT_TRUE(StartsStr(L"DeviceIoControl: ", M) || StartsStr(L"CreateFile: ", M)) << E.what();
  }
  std::wstring VolPath, VolName;
  EXPECT_TRUE(GetVolumePathAndName(F, VolPath, VolName));
  EXPECT_FALSE(VolPath.empty());

  HDC DC = GetDC(nullptr);
  std::wstring R;
  EXPECT_FALSE(MinimizeTextToWidth(DC, L"", 100, R, false));
  EXPECT_FALSE(MinimizeTextToWidth(DC, L"abc", 0, R, false));
  EXPECT_FALSE(MinimizeTextToWidth(nullptr, L"abc", 10, R, false));
  const std::wstring Long = L"C:\\a very long folder name\\another very long folder name\\file.txt";
  ASSERT_TRUE(MinimizeTextToWidth(DC, Long, 120, R, false));
  EXPECT_NE(R.find(L"..."), std::wstring::npos) << R;
  EXPECT_LT(R.size(), Long.size());
  ReleaseDC(nullptr, DC);
}

// ---- File categories ---------------------------------------------------------------------

class Categories : public testing::Test {
 protected:
  void SetUp() override { ResetFileCategories(); }
  void TearDown() override { ResetFileCategories(); }
};

TEST_F(Categories, DefaultsAreWrittenAtOnce) {
  Scratch S;
  S.Write(L"q.ini", "[General]\r\nx=1\r\n");
  auto& M = TFileCategoryManager::Instance();
  TMemIniFile Ini(S(L"q.ini"));
  M.LoadFromIni(&Ini);
  ASSERT_EQ(M.Count(), 11);
  TMemIniFile Back(S(L"q.ini"));
  EXPECT_EQ(Back.ReadInteger(L"DefaultMaskCategories", L"Count", 0), 11);
  EXPECT_EQ(Back.ReadString(L"DefaultMaskCategories", L"Name_6", L""), L"3D & CAD");
  EXPECT_EQ(Back.ReadString(L"DefaultMaskCategories", L"Extensions_10", L""), L"*.*");
  EXPECT_EQ(M.GetCategory(0)->Name(), L"Images");
  EXPECT_THROW(M.GetCategory(11), EArgumentException);
  EXPECT_THROW(M.GetCategory(-1), EArgumentException);

  EXPECT_EQ(M.FindCategoryForFile(L"PHOTO.JPG")->Name(), L"Images");
  EXPECT_EQ(M.FindCategoryForFile(L"clip.webm")->Name(), L"Videos");
  EXPECT_EQ(M.FindCategoryForFile(L"noext")->Name(), L"All");  // "*.*" takes names without a dot
  M.Clear();
  M.AddDefaultCategory(L"Text", L" *.TXT ; ;*.md");
  EXPECT_EQ(M.GetCategory(0)->MasksText(), L"*.txt;*.md");
  EXPECT_EQ(M.FindCategoryForFile(L"x.bin"), nullptr);
  M.AddDefaultCategory(L"Pics", L"*.png");
  EXPECT_EQ(M.BuildFilterString(), L"Text|*.txt;*.md|Pics|*.png");

  // Stored categories come back as stored; a negative count gives none and writes nothing.
  TMemIniFile Mem;
  Mem.WriteInteger(L"DefaultMaskCategories", L"Count", 1);
  Mem.WriteString(L"DefaultMaskCategories", L"Name_0", L"Mine");
  Mem.WriteString(L"DefaultMaskCategories", L"Extensions_0", L"*.A;;*.b ");
  M.LoadFromIni(&Mem);
  ASSERT_EQ(M.Count(), 1);
  EXPECT_EQ(M.GetCategory(0)->MasksText(), L"*.a;*.b");
  Mem.WriteInteger(L"DefaultMaskCategories", L"Count", -3);
  M.LoadFromIni(&Mem);
  EXPECT_EQ(M.Count(), 0);
  EXPECT_EQ(Mem.ReadInteger(L"DefaultMaskCategories", L"Count", 0), -3);
}

TEST_F(Categories, HistoryAndCombo) {
  Scratch S;
  S.Write(L"q.ini", "[Files]\r\nFilterString=*.log%\"my file*\"\r\n");
  TComboBox Combo(nullptr);
  InitMaskComboBox(&Combo, L"  " + S(L"q.ini") + L" ", false);
  // The old history moved to its new key.
  ASSERT_TRUE(UserMaskHistory);
  EXPECT_EQ(Lines(*UserMaskHistory), (std::vector<std::wstring>{L"*.log", L"my file*"}));
  {
    TMemIniFile Ini(S(L"q.ini"));
    EXPECT_FALSE(Ini.ValueExists(L"Files", L"FilterString"));
    EXPECT_EQ(Ini.ReadString(L"DefaultMaskCategories", L"UserFilterString", L""), L"*.log%\"my file*\"");
  }
  ASSERT_EQ(Combo.Items().Count(), 13);
  EXPECT_EQ(Combo.Items().Get(0), L"[Images] *.jpg;*.jpeg;*.png;*.gif;*.bmp;*.tif;*.tiff;*.ico;*.webp;*.heic;*.raw");
  EXPECT_EQ(Combo.Items().Get(11), L"*.log");

  const std::wstring Images = L"*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.tif;*.tiff;*.ico;*.webp;*.heic;*.raw";
  RefreshMaskComboBox(&Combo, Images);  // a category's own masks: not history
  EXPECT_EQ(UserMaskHistory->Count(), 2);
  RefreshMaskComboBox(&Combo, AnsiUpperCase(Images));  // other letter case: recorded
  EXPECT_EQ(UserMaskHistory->Count(), 3);
  RefreshMaskComboBox(&Combo, L" *.LOG ");  // equal without case: moved to the top
  EXPECT_EQ(Lines(*UserMaskHistory), (std::vector<std::wstring>{L"*.LOG", AnsiUpperCase(Images), L"my file*"}));
  for (int i = 0; i < 45; ++i) RefreshMaskComboBox(&Combo, L"*.m" + std::to_wstring(i));
  EXPECT_EQ(UserMaskHistory->Count(), 40);
  EXPECT_EQ(UserMaskHistory->Get(0), L"*.m44");
  EXPECT_EQ(UserMaskHistory->Get(39), L"*.m5");
  EXPECT_EQ(Combo.Items().Count(), 51);
  {
    TMemIniFile Ini(S(L"q.ini"));
    TStringList Stored;
    Stored.Delimiter = L'%';
    Stored.SetDelimitedText(Ini.ReadString(L"DefaultMaskCategories", L"UserFilterString", L""));
    EXPECT_EQ(Stored.Count(), 40);
    EXPECT_EQ(Stored.Get(0), L"*.m44");
  }
  std::wstring Masks;
  EXPECT_TRUE(ResolveMaskComboEntry(&Combo, L"[images] " + Images, Masks));
  EXPECT_EQ(Masks, Images);
  EXPECT_FALSE(ResolveMaskComboEntry(&Combo, L"*.zz", Masks));
  EXPECT_EQ(Masks, L"*.zz");
  // Choosing a category line puts its masks in its place.
  Combo.SetItemIndex(1);
  MaskComboSelect(&Combo);
  EXPECT_EQ(Combo.Items().Get(1), L"*.mp4;*.mkv;*.avi;*.mov;*.flv;*.wmv;*.mpeg;*.mpg;*.m4v;*.ts;*.webm");
  EXPECT_EQ(Combo.ItemIndex(), 1);
  // Without a reload the next combo reuses the history in memory.
  TComboBox Other(nullptr);
  InitMaskComboBox(&Other, S(L"q.ini"), false);
  EXPECT_EQ(Other.Items().Count(), 51);
}

}  // namespace
