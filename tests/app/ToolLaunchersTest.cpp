// The tool launchers: which two items "compare" takes from the panes, the command lines of every
// tool, the hash list file, the command prompt's folder, and the temporary folders of a compare
// of archive contents. Panes are fakes; processes are recorded, not started.
#include <gtest/gtest.h>

#include <map>

#include "app/launch/uToolLaunchers.h"
#include "common/TempDir.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/SysUtils.h"

using namespace GlobalSettings;

namespace {

// A row of a fake pane. The TFSItem is held through a unique_ptr, so the pointer that
// SelectedItems and FocusedItem hand out keeps its address when Rows grows and moves its elements.
struct TRow {
  std::wstring Path;
  bool Folder = false, Selected = false;
  std::unique_ptr<TFSItem> Item = std::make_unique<TFSItem>();
};

// A pane of fixed rows and canned answers. Tests set the public fields directly, and the launchers
// see only what the ILaunchPane overrides return. ExtractListTo records the folder it is given and
// reports ExtractOK.
class TFakePane : public ILaunchPane {
 public:
  std::vector<TRow> Rows;
  // Index into Rows of the focused row. -1, or any index outside Rows, means no focus, and
  // FocusedItem then returns an empty item.
  int Focus = -1;
  bool Virtual = false, Archive = false, ExtractOK = true;
  std::wstring Folder = L"C:\\pane";
  std::vector<std::wstring> Real;       // what ForceFSItemToReal gives
  std::vector<std::wstring> Selection;  // what ForceSelectionToReal gives
  std::vector<std::wstring> Extracted;  // folders ExtractListTo was given

  // Appends a row and returns the pane, so rows chain as P.Add(a).Add(b). The folder flag goes
  // into both the row and its TFSItem.
  TFakePane& Add(const std::wstring& Path, bool Selected = false, bool Folder = false) {
    TRow R;
    R.Path = Path, R.Selected = Selected, R.Folder = Folder;
    R.Item->IsFolder = Folder;
    Rows.push_back(std::move(R));
    return *this;
  }
  std::vector<TLaunchItem> SelectedItems() override {
    std::vector<TLaunchItem> L;
    for (auto& R : Rows)
      if (R.Selected) L.push_back({R.Path, R.Item.get()});
    return L;
  }
  TLaunchItem FocusedItem() override {
    if (Focus < 0 || Focus >= static_cast<int>(Rows.size())) return {};
    return {Rows[Focus].Path, Rows[Focus].Item.get()};
  }
  int FocusedIndex() override { return Focus; }
  void SetFocusedIndex(int Index) override { Focus = Index; }
  // Matches on the file name only and ignores case, so R:\same.txt finds L:\same.txt. A miss
  // leaves no focus, which is why the "no name match" case expects the other pane's old focus to
  // come back.
  bool SetFocusedByFileName(const std::wstring& Name) override {
    for (size_t i = 0; i < Rows.size(); ++i)
      if (SameText(ExtractFileName(Rows[i].Path), Name)) return Focus = static_cast<int>(i), true;
    Focus = -1;  // as a list does when the look-up clears its focus
    return false;
  }
  void SetIgnoreKeyboardPressWhenFocusChanges(bool) override {}
  std::vector<std::wstring> ForceFSItemToReal(PFSItem) override { return Real; }
  // With FocusedFileOnly the answer is the focused row's path alone, or nothing without focus.
  // Otherwise it is the canned Selection, whatever the rows hold.
  std::vector<std::wstring> ForceSelectionToReal(bool, bool FocusedFileOnly) override {
    if (!FocusedFileOnly) return Selection;
    return Focus >= 0 ? std::vector<std::wstring>{Rows[Focus].Path} : std::vector<std::wstring>{};
  }
  bool IsVirtualShellFolder() override { return Virtual; }
  bool IsArchiveOrFTP() override { return Archive; }
  bool ExtractListTo(const std::wstring& F) override {
    Extracted.push_back(F);
    return ExtractOK;
  }
  std::wstring Path() override { return Folder; }
  std::wstring FolderPath() override { return Folder; }
  // A folder row, or no focus, gives false, so ActEdit on a folder row starts nothing.
  bool FocusedIsEditableFile() override { return Focus >= 0 && !Rows[Focus].Folder; }
};

// One recorded start. Verb and Folder stay empty for starts through Start, which takes neither.
struct TCall {
  std::wstring Verb, File, Params, Folder;
};

// Launchers whose processes and messages are recorded.
struct TRecorded {
  // Exe is the path that every start of the program itself names, so tests compare File against
  // it.
  TToolLaunchers L;
  std::vector<TCall> Calls;
  std::vector<std::wstring> Messages;
  TRecorded() {
    L.Exe = L"C:\\qz\\Quazelbrook.exe";
    // Start and StartVerb record the call and return 42 instead of starting a process.
    L.Start = [this](HWND, const std::wstring& F, const std::wstring& P) {
      Calls.push_back({L"", F, P, L""});
      return INT_PTR(42);
    };
    L.StartVerb = [this](HWND, const std::wstring& V, const std::wstring& F, const std::wstring& P,
                         const std::wstring& D) {
      Calls.push_back({V, F, P, D});
      return INT_PTR(42);
    };
    L.Message = [this](const std::wstring& T, UINT) { Messages.push_back(T); };
    // A global that sends compares to the program's own -QZDiff window.
    // ExternalCompareToolParameters turns it off and sets it back to true before its checks.
    GlobalSettings::Comparison::UseInternalDiffTool = true;
  }
};

}  // namespace

// Each row: what the left and right panes hold and which is focused; the pair compare takes.
TEST(ToolLaunchers, CompareTakesTheRightPairAndPutsTheLeftItemFirst) {
  // FocusRight says which side holds the focus. LeftFocus and RightFocus are row indices, and
  // First and Second are the paths expected in A and B.
  struct Case {
    const char* What;
    bool FocusRight;
    std::vector<std::pair<std::wstring, bool>> Left, Right;  // (path, selected)
    int LeftFocus, RightFocus;
    std::wstring First, Second;
  };
  const Case Cases[] = {
      {"two selected in the focused pane keep their order",
       true,
       {{L"L:\\a", false}},
       {{L"R:\\x", true}, {L"R:\\y", true}},
       0,
       0,
       L"R:\\x",
       L"R:\\y"},
      {"one each side, right focused: left first",
       true,
       {{L"L:\\a", true}},
       {{L"R:\\x", true}},
       0,
       0,
       L"L:\\a",
       L"R:\\x"},
      {"one each side, left focused", false, {{L"L:\\a", true}}, {{L"R:\\x", true}}, 0, 0, L"L:\\a", L"R:\\x"},
      {"one in the right, nothing left, left focused: same name on the left",
       false,
       {{L"L:\\other", false}, {L"L:\\same.txt", false}},
       {{L"R:\\same.txt", true}},
       0,
       0,
       L"L:\\same.txt",
       L"R:\\same.txt"},
      {"one in the right, right focused, same name on the left",
       true,
       {{L"L:\\other", false}, {L"L:\\same.txt", false}},
       {{L"R:\\same.txt", true}},
       0,
       0,
       L"L:\\same.txt",
       L"R:\\same.txt"},
      {"no name match: the other pane's focus is put back",
       false,
       {{L"L:\\a", true}},
       {{L"R:\\p", false}, {L"R:\\q", false}},
       0,
       1,
       L"L:\\a",
       L"R:\\q"},
      {"nothing selected: the focused items",
       true,
       {{L"L:\\a", false}, {L"L:\\b", false}},
       {{L"R:\\x", false}},
       1,
       0,
       L"L:\\b",
       L"R:\\x"},
      {"two selected in the opposite pane",
       false,
       {{L"L:\\a", false}},
       {{L"R:\\x", true}, {L"R:\\y", true}},
       0,
       0,
       L"R:\\x",
       L"R:\\y"},
  };
  // Fresh panes for each case, since a pick may move a pane's focus.
  for (const auto& C : Cases) {
    TFakePane Left, Right;
    for (auto& [P, S] : C.Left) Left.Add(P, S);
    for (auto& [P, S] : C.Right) Right.Add(P, S);
    Left.Focus = C.LeftFocus, Right.Focus = C.RightFocus;
    // TLaunchPanes holds the focused pane first and the other second, and FocusRight tells which
    // of them is the right one. So with FocusRight the right pane goes first, yet when the pair
    // spans both panes the left item must come out as A.
    TLaunchPanes Panes{C.FocusRight ? &Right : &Left, C.FocusRight ? &Left : &Right, C.FocusRight};
    TLaunchItem A, B;
    // In the "no name match" case, the left a is selected and the right pane has nothing selected,
    // with focus on row 1 (q). The right pane holds no row named a, so B must be q, the row
    // focused before any look-up.
    PickDiffPair(Panes, A, B);
    EXPECT_EQ(A.Path, C.First) << C.What;
    EXPECT_EQ(B.Path, C.Second) << C.What;
  }
}

TEST(ToolLaunchers, CompareRefusesBadPairsAndMakesArchiveItemsReal) {
  qztest::TempDir T;
  // The files are created empty and Sub is a real folder, so the disk itself shows that one side
  // is a file and the other a folder.
  const std::wstring FileA = T / L"a.txt", FileB = T / L"b.txt", Sub = T.Folder() + L"\\sub";
  for (auto& F : {FileA, FileB})
    CloseHandle(CreateFileW(F.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  CreateDirectoryW(Sub.c_str(), nullptr);
  {  // nothing to compare
    TRecorded R;
    TFakePane L, Rt;
    // Both panes are empty: with no item on either side, the select-two-items message is shown and
    // nothing starts.
    R.L.actDiff({&L, &Rt, false});
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0], GetLangConstant(L"QZDiffErrSelect2ItemsToCompare"));
    EXPECT_TRUE(R.Calls.empty());
  }
  {  // a file against a folder
    TRecorded R;
    TFakePane L, Rt;
    L.Add(FileA, true);
    Rt.Add(Sub, true, true);
    R.L.actDiff({&L, &Rt, false});
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0], GetLangConstant(L"QZDiffErrNotSameType"));
    EXPECT_TRUE(R.Calls.empty());
  }
  {  // an archive item is extracted by its own pane; the real path is compared
    TRecorded R;
    TFakePane L, Rt;
    L.Add(FileA, true);
    Rt.Add(L"C:\\x.zip\\inner.txt", true);
    Rt.Real = {FileB};
    // The focused right pane holds the archive item and its Real answer is FileB. FileA, from the
    // left, still comes first in -QZDiff.
    R.L.actDiff({&Rt, &L, true});
    ASSERT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(R.Calls[0].File, L"C:\\qz\\Quazelbrook.exe");
    EXPECT_EQ(R.Calls[0].Params, L"-QZDiff \"" + FileA + L"\" \"" + FileB + L"\"");
  }
  {  // extraction that does not give exactly one file ends the action
    TRecorded R;
    TFakePane L, Rt;
    L.Add(FileA, true);
    Rt.Add(L"C:\\x.zip\\inner.txt", true);
    // Rt.Real is left empty, so making the archive item real gives zero files.
    R.L.actDiff({&L, &Rt, false});
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0], GetLangConstant(L"QZOpsEndError"));
    EXPECT_TRUE(R.Calls.empty());
  }
}

TEST(ToolLaunchers, ExternalCompareToolParameters) {
  struct Case {
    std::wstring Params, Expected;
  } Cases[] = {
      {L"%1 %2", L"\"A\" \"B\""},
      {L"", L" \"A\" \"B\""},
      {L"-r %2 -l %1", L"-r \"B\" -l \"A\""},
      {L"/only %1", L"/only \"A\" \"B\""},
      {L"%1 %1 %2", L"\"A\" \"A\" \"B\""},
  };
  // %1 and %2 each become the quoted path, every time they occur. Where one is missing, its quoted
  // path is appended after a space: "/only %1" gives /only "A" "B", and an empty string gives a
  // leading space.
  for (const auto& C : Cases) EXPECT_EQ(ExternalDiffParams(C.Params, L"A", L"B"), C.Expected) << C.Params;

  qztest::TempDir T;
  const std::wstring Tool = T / L"difftool.exe";
  // The tool only has to exist on disk. It is never run, since starts are recorded.
  CloseHandle(CreateFileW(Tool.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  TRecorded R;
  GlobalSettings::Comparison::UseInternalDiffTool = false;
  GlobalSettings::Comparison::PathOfExternalDiffTool = Tool;
  GlobalSettings::Comparison::ParamsOfExternalDiffTool = L"--left %1 --right %2";
  // The tool is found, so it is started with the configured parameters.
  R.L.LaunchComparison(L"C:\\a", L"C:\\b");
  // A tool that does not exist: the compare window.
  GlobalSettings::Comparison::PathOfExternalDiffTool = T / L"missing.exe";
  R.L.LaunchComparison(L"C:\\a", L"C:\\b");
  GlobalSettings::Comparison::UseInternalDiffTool = true;
  // The first call goes to the existing tool; the second goes to the program itself, since the
  // missing tool cannot be used.
  ASSERT_EQ(R.Calls.size(), 2u);
  EXPECT_EQ(R.Calls[0].File, Tool);
  EXPECT_EQ(R.Calls[0].Params, L"--left \"C:\\a\" --right \"C:\\b\"");
  EXPECT_EQ(R.Calls[1].File, L"C:\\qz\\Quazelbrook.exe");
  EXPECT_EQ(R.Calls[1].Params, L"-QZDiff \"C:\\a\" \"C:\\b\"");
}

TEST(ToolLaunchers, HashDupFinderNewInstanceEditAndCommandLines) {
  qztest::TempDir T;
  const std::wstring List = T / L"QZHash.lst";
  {  // one folder: the folder itself
    TRecorded R;
    TFakePane P;
    P.Selection = {L"C:\\some folder"};
    // No HashListFile is set: a single folder needs no list file.
    R.L.actHash({&P, nullptr, false});
    ASSERT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(R.Calls[0].Params, L"-QZHash \"C:\\some folder\"");
  }
  {  // three files: the list file, UTF-16 LE with its mark, CR LF after each line
    TRecorded R;
    R.L.HashListFile = List;
    TFakePane P;
    // The third name holds a non-ASCII letter, so the check below sees UTF-16 units rather than
    // the bytes of a narrow encoding.
    P.Selection = {L"C:\\a.txt", L"C:\\b c.txt", L"C:\\\u00e9.bin"};
    R.L.actHash({&P, nullptr, false});
    ASSERT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(R.Calls[0].Params, L"-QZHash \"" + List + L"\"");
    HANDLE H = CreateFileW(List.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    char Buf[512];
    DWORD Got = 0;
    ReadFile(H, Buf, sizeof(Buf), &Got, nullptr);
    CloseHandle(H);
    const std::wstring Expected = L"\uFEFFC:\\a.txt\r\nC:\\b c.txt\r\nC:\\\u00e9.bin\r\n";
    // Two bytes per UTF-16 unit: the mark, the three paths, and one CR LF after each line, the
    // last included.
    ASSERT_EQ(Got, Expected.size() * 2);
    EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(Buf), Got / 2), Expected);
  }
  {  // nothing selected and nothing focused
    TRecorded R;
    TFakePane P;
    R.L.actHash({&P, nullptr, false});
    EXPECT_EQ(R.Messages, std::vector<std::wstring>{GetLangConstant(L"QZErrNoItemSelected")});
    EXPECT_TRUE(R.Calls.empty());
  }
  {  // the duplicate finder: the pane's folder, refused on a virtual folder
    TRecorded R;
    TFakePane P;
    P.Folder = L"D:\\photos";
    R.L.actDupFinder({&P, nullptr, false});
    P.Virtual = true;
    // The same launchers are used, so the second call adds only the refusal to Messages while
    // Calls keeps the first start alone.
    R.L.actDupFinder({&P, nullptr, false});
    ASSERT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(R.Calls[0].Params, L"-QZDupFinder \"D:\\photos\"");
    EXPECT_EQ(R.Messages, std::vector<std::wstring>{GetLangConstant(L"QZDiffErrVirtualFolder")});
  }
  {  // a new main window: "-New" alone, unquoted
    TRecorded R;
    R.L.actNewInstance(false);
    R.L.actNewInstance(true);
    ASSERT_EQ(R.Calls.size(), 2u);
    EXPECT_EQ(R.Calls[0].Verb, L"open");
    EXPECT_EQ(R.Calls[1].Verb, L"runas");
    EXPECT_EQ(R.Calls[0].Params, L"-New");
    EXPECT_EQ(R.Calls[0].File, L"C:\\qz\\Quazelbrook.exe");
  }
  {  // the editor works in the pane's folder; folders are not edited
    TRecorded R;
    // EditFiles is a global list of patterns and commands. It is saved here and put back at the
    // end.
    const auto Saved = EditFiles;
    EditFiles = {{L"*.*", L"C:\\editor.exe -n %1"}};
    TFakePane P;
    P.Folder = T.Path();
    P.Add(T / L"note.txt").Add(T / L"sub", false, true);
    P.Focus = 0;
    // Focus 0 is note.txt. The command matched by the pattern splits into the program and its
    // parameters, %1 becomes the quoted file path, and the start runs in the pane's folder.
    R.L.ActEdit({&P, nullptr, false});
    P.Focus = 1;
    // Focus 1 is the sub folder, so nothing starts.
    R.L.ActEdit({&P, nullptr, false});
    ASSERT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(R.Calls[0].Folder, T.Folder());
    EXPECT_EQ(R.Calls[0].File, L"C:\\editor.exe");
    EXPECT_EQ(R.Calls[0].Params, L"-n \"" + (T / L"note.txt") + L"\"");
    EditFiles = Saved;
  }
  {  // the command prompt climbs out of a deleted folder
    TRecorded R;
    TFakePane P;
    // Neither gone nor deeper is created, so the prompt's folder must climb two levels to
    // T.Folder(), the nearest one that exists.
    P.Folder = T.Folder() + L"\\gone\\deeper";
    R.L.ActCmdLine({&P, nullptr, false}, true);
    ASSERT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(R.Calls[0].Verb, L"runas");
    EXPECT_EQ(R.Calls[0].File, L"cmd.exe");
    EXPECT_EQ(R.Calls[0].Folder, T.Folder());
  }
}

TEST(ToolLaunchers, CommandPromptFolder) {
  const std::map<std::wstring, bool> Exists = {{L"C:\\", true}, {L"C:\\a", true}};
  auto Dir = [&](const std::wstring& S) { return Exists.count(S) > 0; };
  struct Case {
    std::wstring In, Out;
  } Cases[] = {
      {L"C:\\a", L"C:\\a"},
      {L"C:\\a\\b\\c", L"C:\\a"},
      {L"C:\\x", L"C:\\"},
      {L"Q:\\x\\y", L""},
      {L"::{21EC2020-3AEA-1069-A2DD-08002B30309D}", L""},
      {L"", L""},
  };
  // A folder that does not exist climbs to its nearest existing parent: C:\a\b\c gives C:\a, and
  // C:\x gives C:\. When no parent exists, as for Q:\x\y, a path with no drive or an empty path,
  // the result is empty.
  for (const auto& C : Cases) EXPECT_EQ(CmdLineFolder(C.In, Dir), C.Out) << C.In;
}

// Comparing an archive pane extracts its list into a temporary folder, which goes when the
// compare process ends (and, at the latest, with the launchers).
TEST(ToolLaunchers, CompareOfArchiveContentsRemovesItsTemporaryFolder) {
  TRecorded R;
  // A manual-reset event plays the compare process. The launchers wait on the handle StartWatched
  // returns and take its signal as the process's end.
  HANDLE Ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::wstring> Params;
  R.L.StartWatched = [&](HWND, const std::wstring&, const std::wstring& P) -> HANDLE {
    Params.push_back(P);
    HANDLE Copy = nullptr;
    // Each start gets its own duplicate, so the launchers can close what they are given while
    // Ended stays open for this test.
    DuplicateHandle(GetCurrentProcess(), Ended, GetCurrentProcess(), &Copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return Copy;
  };
  TFakePane Archive, Plain;
  Archive.Archive = true;
  Plain.Folder = L"C:\\plain";
  R.L.actDiffPaths({&Plain, &Archive, true});  // focused right: the archive (left) comes first
  ASSERT_EQ(Archive.Extracted.size(), 1u);
  // The folder the archive pane was told to extract into is the temporary folder that must go.
  const std::wstring Tmp = Archive.Extracted[0];
  ASSERT_TRUE(DirectoryExists(ExcludeTrailingPathDelimiter(Tmp)));
  ASSERT_EQ(Params.size(), 1u);
  EXPECT_EQ(Params[0], L"-QZDiff \"" + Tmp + L"\" \"C:\\plain\"");
  EXPECT_EQ(R.L.PendingTempFolders().size(), 1u);
  SetEvent(Ended);
  // The folder goes only after the end is seen, so the test polls for up to about 10 s (2000 × 5
  // ms).
  for (int i = 0; i < 2000 && !R.L.PendingTempFolders().empty(); ++i) Sleep(5);
  EXPECT_TRUE(R.L.PendingTempFolders().empty());
  EXPECT_FALSE(DirectoryExists(ExcludeTrailingPathDelimiter(Tmp)));

  {  // a process that never ends: the folder goes with the launchers
    ResetEvent(Ended);
    std::wstring Tmp2;
    {
      TRecorded R2;
      // The copied lambda still captures Ended and Params by reference. This start therefore
      // appends to the same Params and waits on the same event, now reset.
      R2.L.StartWatched = R.L.StartWatched;
      TFakePane A2;
      A2.Archive = true;
      R2.L.actDiffPaths({&A2, &Plain, false});
      ASSERT_EQ(A2.Extracted.size(), 1u);
      Tmp2 = A2.Extracted[0];
      ASSERT_TRUE(DirectoryExists(ExcludeTrailingPathDelimiter(Tmp2)));
    }
    EXPECT_FALSE(DirectoryExists(ExcludeTrailingPathDelimiter(Tmp2)));
  }
  // Signals any wait still pending on a duplicate before the event is closed.
  SetEvent(Ended);
  CloseHandle(Ended);
  // Virtual folders are refused.
  Plain.Virtual = true;
  // The plain pane is now virtual, so the compare is refused with a message.
  R.L.actDiffPaths({&Plain, &Archive, false});
  EXPECT_EQ(R.Messages, std::vector<std::wstring>{GetLangConstant(L"QZDiffErrVirtualFolder")});
}
