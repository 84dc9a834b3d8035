// The elevated worker's command file (written, checked, refused) and the worker's run over it on
// real files: only pending items are done, a source marked for deletion only loses its source,
// and a refused file touches nothing. Also the system path's fallback under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/CountingDesktop.h"
#include "common/TempDir.h"
#include "tests/fileops/CmdFileTestSupport.h"
#include "fileops/engine/IFileOpProgress.h"
#include "fileops/operations/libIFileOperation.h"
#include "fileops/operations/trdShellFileOperations.h"
#include "fileops/engine/uElevatedCmdFile.h"
#include "fileops/engine/uThreadWithDesktopAlert.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include <shlobj.h>
#include "platform/rtl/SysUtils.h"

namespace {

using qztest::ReadAll;
using qztest::TempDir;
using qztest::WriteAll;

// Records questions (answered OK) and the cancel flag.
class TRecordingProgress : public IFileOpProgress {
 public:
  std::vector<std::wstring> Asked;
  std::atomic<bool> Cancel{false};
  bool Elevated = false;
  std::function<void()> Action;
  bool Cancelled() const override { return Cancel.load(); }
  void SetCancel() override { Cancel = true; }
  void WaitWhilePaused() override {}
  bool IsFileLocked(const std::wstring&) override { return false; }
  void SetCurrentThread(TThreadWithDesktopAlert*) override {}
  void SetThreadRunning(bool) override {}
  void SetAskedForElevation() override { Elevated = true; }
  bool AskedForElevation() const override { return Elevated; }
  void SetTaskbarState(TFileOpTaskbarState) override {}
  void SetLastActionToExecute(std::function<void()> A) override { Action = std::move(A); }
  void ExecuteTerminatingAction() override {
    if (Action) Action();
  }
  void UpdateProgressDisplay(const TFileOpProgressInfo&) override {}
  TFileOpAnswer DisplayMessage(TBtnTypes, TDlgType, const std::wstring& Text, const std::wstring&,
                               const std::wstring&) override {
    Asked.push_back(Text);
    return {dmmrOK, {}};
  }
  TDlgMessModalResult ShowLockedFileDialog(const std::wstring&) override { return dmmrCancel; }
  bool ConfirmNukeOnDelete(const std::wstring&) override { return false; }
  bool ContinueDespiteLowDiskSpace() override { return false; }
  void* WindowHandle() const override { return nullptr; }
};

std::shared_ptr<TRecordingProgress> RunThread(TtrdShellFileOperations* T, std::shared_ptr<TRecordingProgress> P) {
  auto Done = T->DoneSignal();
  T->Start();
  EXPECT_TRUE(Done->WaitFor(120000)) << "the run did not end";
  return P;
}

std::shared_ptr<TRecordingProgress> RunCommandFile(const std::wstring& File) {
  auto P = std::make_shared<TRecordingProgress>();
  auto* T = new TtrdShellFileOperations(P);
  T->UseCmdFile = true;
  T->CmdFile = File;
  return RunThread(T, P);
}

using qztest::Exists;
using qztest::Item;

}  // namespace

// The file's exact form, and a round trip of ten items with every status.
TEST(ElevatedCmdFile, FormatAndRoundTrip) {
  std::vector<TOperationItem> Items{Item(L"C:\\Data\\a.txt", L"D:\\Backup\\Data\\a.txt", 1024, osPending)};
  EXPECT_EQ(FormatCommandFile(okMove, Items), L"1\r\nC:\\Data\\a.txt|D:\\Backup\\Data\\a.txt|1024|0\r\n1\r\n");
  const std::string B = EncodeCommandFile(L"0\r\n");
  EXPECT_EQ(B, std::string("\xFF\xFE"
                           "0\0\r\0\n\0",
                           8));

  Items.clear();
  for (int i = 0; i < 10; ++i)
    Items.push_back(Item(L"C:\\S\\f" + std::to_wstring(i) + L"é.txt", L"\\\\srv\\share\\f" + std::to_wstring(i),
                         i * 1000000000LL, static_cast<TOperationStatus>(i % OperationStatusCount)));
  std::wstring Text;
  ASSERT_TRUE(DecodeCommandFile(EncodeCommandFile(FormatCommandFile(okCopy, Items)), Text));
  TElevatedCommand C;
  ASSERT_TRUE(ParseCommandFile(Text, C));
  EXPECT_EQ(C.Kind, okCopy);
  ASSERT_EQ(C.Items.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(C.Items[i].SrcItem, Items[i].SrcItem);
    EXPECT_EQ(C.Items[i].DstItem, Items[i].DstItem);
    EXPECT_EQ(C.Items[i].Size, Items[i].Size);
    EXPECT_EQ(C.Items[i].OperationStatus, Items[i].OperationStatus);
  }
  // A deletion run has no destinations; its lines still carry one, so the file stays valid.
  std::vector<TOperationItem> Del{Item(L"C:\\x", L"", 0, osPending)};
  ASSERT_TRUE(ParseCommandFile(FormatCommandFile(okKill, Del), C));
  EXPECT_EQ(C.Kind, okKill);
}

// Every malformed text is refused as a whole.
TEST(ElevatedCmdFile, MalformedTextsRefused) {
  const wchar_t* Good = L"C:\\a.txt|D:\\a.txt|5|0\r\n";
  struct Case {
    const char* Why;
    std::wstring Text;
  };
  const Case Cases[] = {
      {"empty", L""},
      {"two lines", L"0\r\n0\r\n"},
      {"count says 5, four items", L"0\r\n" + std::wstring(Good) + Good + Good + Good + L"5\r\n"},
      {"count says 0 with an item", L"0\r\n" + std::wstring(Good) + L"0\r\n"},
      {"negative count", L"0\r\n" + std::wstring(Good) + L"-1\r\n"},
      {"kind 5", L"5\r\n" + std::wstring(Good) + L"1\r\n"},
      {"kind -1", L"-1\r\n" + std::wstring(Good) + L"1\r\n"},
      {"kind not a number", L"x\r\n" + std::wstring(Good) + L"1\r\n"},
      {"last line not ended", L"0\r\n" + std::wstring(Good) + L"1"},
      {"cut in an item", L"0\r\nC:\\a.txt|D:\\a"},
      {"empty destination", L"0\r\nC:\\a.txt||5|0\r\n1\r\n"},
      {"empty source", L"0\r\n|D:\\a.txt|5|0\r\n1\r\n"},
      {"status 7", L"0\r\nC:\\a.txt|D:\\a.txt|5|7\r\n1\r\n"},
      {"status empty", L"0\r\nC:\\a.txt|D:\\a.txt|5|\r\n1\r\n"},
      {"size abc", L"0\r\nC:\\a.txt|D:\\a.txt|abc|0\r\n1\r\n"},
      {"size -1", L"0\r\nC:\\a.txt|D:\\a.txt|-1|0\r\n1\r\n"},
      {"size beyond 64 bits", L"0\r\nC:\\a.txt|D:\\a.txt|99999999999999999999|0\r\n1\r\n"},
      {"five fields", L"0\r\nC:\\a.txt|D:\\a.txt|5|0|0\r\n1\r\n"},
      {"three fields", L"0\r\nC:\\a.txt|D:\\a.txt|5\r\n1\r\n"},
      {"relative source", L"0\r\na.txt|D:\\a.txt|5|0\r\n1\r\n"},
      {"relative destination of a copy", L"0\r\nC:\\a.txt|a.txt|5|0\r\n1\r\n"},
      {"drive-relative source", L"3\r\nC:a.txt|x|0|0\r\n1\r\n"},
      {"bare LF lines", L"0\nC:\\a.txt|D:\\a.txt|5|0\n1\n"},
  };
  for (const Case& C : Cases) {
    TElevatedCommand Out;
    Out.Kind = okRecycle;
    EXPECT_FALSE(ParseCommandFile(C.Text, Out)) << C.Why;
    EXPECT_EQ(Out.Kind, okRecycle) << C.Why;
    EXPECT_TRUE(Out.Items.empty()) << C.Why;
  }
  std::wstring T;
  EXPECT_FALSE(DecodeCommandFile(std::string("0\0\r\0\n\0", 6), T)) << "no byte-order mark";
  EXPECT_FALSE(DecodeCommandFile(std::string("\xFE\xFF\0"
                                             "0",
                                             4),
                                 T))
      << "big endian";
  EXPECT_FALSE(DecodeCommandFile(std::string("\xFF\xFE"
                                             "0",
                                             3),
                                 T))
      << "odd length";
  EXPECT_FALSE(DecodeCommandFile(std::string(MaxCommandFileBytes + 2, '\0'), T)) << "oversized";
}

// The worker copies only the pending files (the first two are done already) and, for a move,
// deletes only the source of an item whose copy exists.
TEST(ElevatedWorker, RunsOnlyPendingItems) {
  TempDir Dir;
  CreateDirectoryW((Dir / L"src").c_str(), nullptr);
  CreateDirectoryW((Dir / L"dst").c_str(), nullptr);
  std::vector<TOperationItem> Items;
  for (int i = 0; i < 10; ++i) {
    const std::wstring N = L"f" + std::to_wstring(i) + L".txt";
    WriteAll(Dir / (L"src\\" + N), "data" + std::to_string(i));
    Items.push_back(Item(Dir / (L"src\\" + N), Dir / (L"dst\\" + N), 5, i < 2 ? osDone : osPending));
  }
  const std::wstring File = Dir / L"QZO1.tmp";
  WriteAll(File, EncodeCommandFile(FormatCommandFile(okCopy, Items)));
  auto P = RunCommandFile(File);
  EXPECT_FALSE(Exists(File)) << "the command file is deleted once read";
  EXPECT_TRUE(P->Asked.empty());
  EXPECT_FALSE(P->Cancel.load());
  for (int i = 0; i < 10; ++i) {
    const std::wstring D = Dir / (L"dst\\f" + std::to_wstring(i) + L".txt");
    if (i < 2)
      EXPECT_FALSE(Exists(D)) << i;
    else
      EXPECT_EQ(ReadAll(D), "data" + std::to_string(i));
  }

  // A move: item 0 done, item 1 has its copy and only its source left, item 2 pending.
  TempDir M;
  CreateDirectoryW((M / L"dst").c_str(), nullptr);
  for (const wchar_t* N : {L"a", L"b", L"c"}) WriteAll(M / N, "x");
  WriteAll(M / L"dst\\b", "copied before");
  std::vector<TOperationItem> Mv{Item(M / L"a", M / L"dst\\a", 1, osDone),
                                 Item(M / L"b", M / L"dst\\b", 1, osElevateDelSrc),
                                 Item(M / L"c", M / L"dst\\c", 1, osPending)};
  WriteAll(M / L"cmd.tmp", EncodeCommandFile(FormatCommandFile(okMove, Mv)));
  RunCommandFile(M / L"cmd.tmp");
  EXPECT_TRUE(Exists(M / L"a")) << "a done item is left alone";
  EXPECT_FALSE(Exists(M / L"dst\\a"));
  EXPECT_FALSE(Exists(M / L"b"));
  EXPECT_EQ(ReadAll(M / L"dst\\b"), "copied before") << "only the source of b is deleted";
  EXPECT_FALSE(Exists(M / L"c"));
  EXPECT_EQ(ReadAll(M / L"dst\\c"), "x");
}

// A refused file: the question "QZErrOperFailedRetry" is asked, the run ends as failed, the file
// is gone and nothing named in it is touched.
TEST(ElevatedWorker, RefusedFileTouchesNothing) {
  TempDir Dir;
  WriteAll(Dir / L"a.txt", "keep");
  const std::wstring Src = Dir / L"a.txt";
  const std::string Valid =
      EncodeCommandFile(L"3\r\n" + Src + L"|" + Src + L"|4|0\r\n" + Src + L"|" + Src + L"|4|0\r\n2\r\n");
  const std::string Files[] = {
      EncodeCommandFile(L"3\r\n" + Src + L"|" + Src + L"|4|0\r\n" + Src + L"|" + Src + L"|4|9\r\n2\r\n"),
      EncodeCommandFile(L"3\r\n" + Src + L"|" + Src + L"|4|0\r\n3\r\n"),
      Valid.substr(0, Valid.size() - 6),  // cut short
      Valid.substr(2),                    // no byte-order mark
  };
  for (const std::string& F : Files) {
    WriteAll(Dir / L"cmd.tmp", F);
    auto P = RunCommandFile(Dir / L"cmd.tmp");
    ASSERT_EQ(P->Asked.size(), 1u);
    EXPECT_EQ(P->Asked[0], GetLangConstant(L"QZErrOperFailedRetry"));
    EXPECT_TRUE(P->Cancel.load());
    EXPECT_FALSE(Exists(Dir / L"cmd.tmp"));
    EXPECT_EQ(ReadAll(Src), "keep");
  }
  // A missing file is refused the same way.
  auto P = RunCommandFile(Dir / L"none.tmp");
  EXPECT_EQ(P->Asked.size(), 1u);
  EXPECT_EQ(ReadAll(Src), "keep");
}

// The hand-over: the command file holds the whole list with its statuses and the start gets the
// parameters; a start that fails removes the file.
TEST(ElevatedWorker, LaunchWritesFileAndChecksTheStart) {
  TempDir Dir;
  WriteAll(Dir / L"a", "x");
  std::vector<std::wstring> Started;
  std::wstring Contents;
  bool StartResult = true;
  auto Saved = TtrdShellFileOperations::StartElevated;
  TtrdShellFileOperations::ElevatedProgram = L"C:\\Q\\Quazelbrook.exe";
  TtrdShellFileOperations::StartElevated = [&](const std::wstring& Prog, const std::wstring& Params, HWND) {
    Started.push_back(Prog + L" " + Params);
    const size_t q = Params.find(L'"');
    const std::wstring File = Params.substr(q + 1, Params.find(L'"', q + 1) - q - 1);
    std::wstring T;
    DecodeCommandFile(ReadAll(File), T);
    Contents = T;
    return StartResult;
  };
  for (bool Ok : {true, false}) {
    StartResult = Ok;
    Started.clear();
    auto P = std::make_shared<TRecordingProgress>();
    struct TExposed : TtrdShellFileOperations {
      using TtrdShellFileOperations::TtrdShellFileOperations;
      std::vector<TOperationItem>& Items() { return arrFileList; }
    };
    auto* T = new TExposed(P);
    T->OperationKind = okMove;
    // The run as it stood when the third item asked for elevation.
    T->Items() = {Item(L"C:\\s\\1", L"D:\\d\\1", 10, osDone), Item(L"C:\\s\\2", L"D:\\d\\2", 20, osElevateDelSrc),
                  Item(L"C:\\s\\3", L"D:\\d\\3", 30, osPending)};
    bool Launched = TtrdShellFileOperations::LaunchElevatedWorkerFor(*T);
    delete T;
    EXPECT_EQ(Launched, Ok);
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0].rfind(L"C:\\Q\\Quazelbrook.exe -QZOperation \"", 0), 0u);
    EXPECT_NE(Started[0].find(L"\" \"0\" \"\""), std::wstring::npos);
    EXPECT_EQ(Contents, L"1\r\nC:\\s\\1|D:\\d\\1|10|3\r\nC:\\s\\2|D:\\d\\2|20|4\r\nC:\\s\\3|D:\\d\\3|30|0\r\n3\r\n");
    EXPECT_EQ(P->Asked.size(), Ok ? 0u : 1u) << "a failed start is reported";
    const size_t q = Started[0].find(L'"');
    const std::wstring File = Started[0].substr(q + 1, Started[0].find(L'"', q + 1) - q - 1);
    EXPECT_EQ(ExtractFileName(File).substr(0, 3), L"QZO");
    EXPECT_EQ(Exists(File), Ok) << "a failed start leaves no command file";
    DeleteFileW(File.c_str());
  }
  TtrdShellFileOperations::StartElevated = Saved;
  TtrdShellFileOperations::ElevatedProgram.clear();
}

// Wine's system file-operation object does nothing: with the setting on, the run falls back to
// the own engine and the files arrive.
TEST(SystemFileOperation, FallsBackToOwnEngine) {
  TempDir Dir;
  WriteAll(Dir / L"a.txt", "one");
  WriteAll(Dir / L"b.txt", "two");
  CreateDirectoryW((Dir / L"out").c_str(), nullptr);
  {
    TFileOperation Op;
    if (Op.InternalIFileOp()) {
      HRESULT hr = Op.AddCopyItemToQueue(Dir / L"a.txt", Dir / L"out", {});
      std::printf("system file operation: object made, CopyItem 0x%08lx\n", static_cast<unsigned long>(hr));
    } else {
      std::printf("system file operation: no object\n");
    }
    EXPECT_EQ(Op.OperationFlags(), static_cast<DWORD>(FOF_WANTNUKEWARNING | FOF_ALLOWUNDO | 0x40000));
  }
  auto P = std::make_shared<TRecordingProgress>();
  auto* T = new TtrdShellFileOperations(P);
  T->OperationKind = okCopy;
  T->ListPaths = {Dir / L"a.txt", Dir / L"b.txt"};
  T->DestPath = Dir / L"out";
  T->UseSystemForFileOperationsForVistaUp = true;
  RunThread(T, P);
  EXPECT_FALSE(P->Cancel.load());
  EXPECT_EQ(ReadAll(Dir / L"out\\a.txt"), "one");
  EXPECT_EQ(ReadAll(Dir / L"out\\b.txt"), "two");
}

// A bind context for a folder that does not exist yet describes it as a folder.
TEST(SystemFileOperation, BindDataForMissingFolder) {
  TempDir Dir;
  EXPECT_EQ(TFileOperation::DestinationBindCtx(Dir.Folder()), nullptr);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IBindCtx* Ctx = TFileOperation::DestinationBindCtx(Dir / L"not\\yet");
  ASSERT_NE(Ctx, nullptr);
  IUnknown* U = nullptr;
  ASSERT_EQ(Ctx->GetObjectParam(const_cast<LPOLESTR>(STR_FILE_SYS_BIND_DATA), &U), S_OK);
  IFileSystemBindData* B = nullptr;
  ASSERT_EQ(U->QueryInterface(IID_IFileSystemBindData, reinterpret_cast<void**>(&B)), S_OK);
  WIN32_FIND_DATAW fd{};
  EXPECT_EQ(B->GetFindData(&fd), S_OK);
  EXPECT_EQ(fd.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  B->Release();
  U->Release();
  Ctx->Release();
  CoUninitialize();
}

// The shell-drop path takes both of its lists: the items given as PIDLs and the file-system paths
// (relative ones against the run's folder), all as absolute PIDLs. A destination that does not
// exist cannot take a drop: the run ends as failed and nothing is touched.
// (Wine's drop target of a file-system folder answers a drop with success and copies nothing, so
// the drop itself is not checked here.)
TEST(ShellDrop, BothListsAndAMissingDestination) {
  TempDir Dir;
  CreateDirectoryW((Dir / L"one").c_str(), nullptr);
  CreateDirectoryW((Dir / L"two").c_str(), nullptr);
  WriteAll(Dir / L"one\\a.txt", "a");
  WriteAll(Dir / L"two\\b.txt", "b");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  InitPIDLGlobals();
  struct TExposed : TtrdShellFileOperations {
    using TtrdShellFileOperations::AllItemPIDLs;
    using TtrdShellFileOperations::TtrdShellFileOperations;
  };
  auto P = std::make_shared<TRecordingProgress>();
  auto* T = new TExposed(P);
  T->ListPaths = {L"a.txt"};
  T->SetCurDir(Dir / L"one");
  T->ListFullPIDLs.List.push_back(PathToPIDL(nullptr, Dir / L"two\\b.txt"));
  TIDListArray All = T->AllItemPIDLs();
  ASSERT_EQ(All.size(), 2u);
  wchar_t Buf[MAX_PATH] = {};
  SHGetPathFromIDListW(All[0], Buf);
  EXPECT_EQ(std::wstring(Buf), Dir / L"two\\b.txt");
  SHGetPathFromIDListW(All[1], Buf);
  EXPECT_EQ(std::wstring(Buf), Dir / L"one\\a.txt");
  for (PItemIDList& I : All) FreePIDL(I);

  T->OperationKind = okMove;
  T->UseSystemClipboard = true;
  T->DestPath = Dir / L"missing\\deeper";
  RunThread(T, P);
  EXPECT_TRUE(P->Cancel.load());
  EXPECT_EQ(ReadAll(Dir / L"one\\a.txt"), "a");
  EXPECT_EQ(ReadAll(Dir / L"two\\b.txt"), "b");
}

// Items whose parent is the desktop (the Computer folder, twice in one run, then a second run):
// the drop asks the desktop folder for their data object and gives back exactly the references it
// took, so the shared desktop folder keeps its own.
TEST(ShellDrop, DesktopItemsKeepTheDesktopReferences) {
  TempDir Dir;
  CreateDirectoryW((Dir / L"dest").c_str(), nullptr);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  InitPIDLGlobals();
  ASSERT_NE(DrivesPIDL, nullptr);
  {
    qztest::TCountingDesktop Desktop;
    const ULONG Before = Desktop.Count();
    for (int Run = 0; Run < 2; ++Run) {
      auto P = std::make_shared<TRecordingProgress>();
      auto* T = new TtrdShellFileOperations(P);
      T->ListFullPIDLs.List.push_back(ILClone(DrivesPIDL));
      T->ListFullPIDLs.List.push_back(ILClone(DrivesPIDL));
      T->OperationKind = okCopy;
      T->UseSystemClipboard = true;
      T->DestPath = Dir / L"dest";
      RunThread(T, P);
      EXPECT_EQ(Desktop.Count(), Before) << "run " << Run;
    }
  }
  std::wstring Name;
  GetDisplayNameOfChild(DesktopFolder, DrivesPIDL, SHGDN_NORMAL, Name);
  EXPECT_FALSE(Name.empty()) << "the desktop folder still answers";
}
