// FTP sites in the panels, against the loopback pyftpdlib peer of tests/peers: an address typed
// in a panel opens the site with its five columns; folders are entered and left; Back at the
// root asks to close the connection; F5 downloads and uploads on connections of their own with
// progress; a dropped connection offers to reconnect (the answer remembered); a refused login
// leaves the panel where it was with the reason shown and logged. Against the crafted server of
// tests/peers/ftp_hostile.py: over-long and odd names, cut transfers, link loops, a file gone
// since the listing and bad PASV replies end with each item not written named, and why.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/QuietProgress.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/archive/frmLVNonFSParts.h"
#include "fileops/archive/frmUnArchive.h"
#include "fileops/ftpmodel/uFTPPanels.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "models/list/clsColumnHeaders.h"
#include "panel/PanelNavSupport.h"
#include "panel/PanelTestSupport.h"
#include "platform/rtl/SysUtils.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"

namespace {

using namespace qzui_test;

std::string PeerPort(const std::string& Name, const char* StateVariable = "QZ_FTP_STATE") {
  const char* state = std::getenv(StateVariable);
  if (!state) return {};
  std::ifstream f(std::string(state) + "/ports");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(Name + "=", 0) == 0) return line.substr(Name.size() + 1);
  return {};
}

bool Exists(const std::wstring& Name) { return GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteFile(const std::wstring& Name, const std::string& Data) {
  ForceDirectories(ExtractFilePath(Name));
  std::ofstream(Name.c_str(), std::ios::binary) << Data;
}

std::string ReadFile(const std::wstring& Name) {
  std::ifstream f(Name.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A progress window that answers like the quiet one and counts what it is shown.
class TCountingProgress : public qztest::TQuietProgress {
 public:
  TCountingProgress(int* Pushes, std::vector<std::wstring>* Questions) : FPushes(Pushes), FQuestions(Questions) {}
  void UpdateProgressDisplay(const TFileOpProgressInfo&) override { ++*FPushes; }
  TFileOpAnswer DisplayMessage(TBtnTypes B, TDlgType T, const std::wstring& Text, const std::wstring& F,
                               const std::wstring& Log) override {
    FQuestions->push_back(Text);
    return qztest::TQuietProgress::DisplayMessage(B, T, Text, F, Log);
  }

 private:
  int* FPushes;
  std::vector<std::wstring>* FQuestions;
};

class FTPPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    Port = PeerPort("PLAIN");
    const char* Root = std::getenv("QZ_FTP_ROOT");
    if (Port.empty() || !Root) GTEST_SKIP() << "no FTP peer";
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    UseRunTreeSevenZip();
    // A folder of this test's own on the served root (other tests use the same peer).
    Remote = qztest::UnixToWinePath(Root) + L"\\panel";
    RemoveFolder(Remote);
    WriteFile(Remote + L"\\dir\\a.txt", "alpha");
    WriteFile(Remote + L"\\dir\\sub\\b.txt", "beta");
    Out = Dir.Folder() + L"\\out";
    CreateDirectoryW(Out.c_str(), nullptr);
    SavedSettings = CurrentSettingsFile;
    CurrentSettingsFile = Dir.Folder() + L"\\Quazelbrook.ini";
    DefaultArchiveModelFactory = [] { return MakeArchiveListModel(); };
    DefaultFTPModelFactory = [] { return MakeFTPListModel(); };
    SetArchiveProgressFactory([this] {
      return std::shared_ptr<IFileOpProgress>(std::make_shared<TCountingProgress>(&Pushes, &WorkerQuestions));
    });
    SavedUI = FTPLocationUI();
    FTPLocationUI().Login = [this](const std::wstring&, std::wstring& User, std::wstring& Password) {
      ++LoginsAsked;
      User = L"qzuser";
      Password = LoginPassword;
      return true;
    };
    // Every task dialog (errors, remembered questions) is recorded and answered from Answers.
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams&) {
      Asked.push_back(D.MainInstruction + L"|" + D.Content);
      int A = IDOK;
      if (!Answers.empty()) {
        A = Answers.front().first;
        if (Answers.front().second) D.VerificationChecked = -1;
        Answers.erase(Answers.begin());
      }
      return A;
    };
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    L = Host->Frame21;
    R = Host->Frame22;
    L->ChangePath(Out);
    R->ChangePath(Out);
    Pump();
  }
  void TearDown() override {
    ConfirmDialogOnShown = nullptr;
    TaskDialogExecutor = nullptr;
    Host.reset();
    Pump();
    if (!Port.empty()) {
      FTPLocationUI() = SavedUI;
      CurrentSettingsFile = SavedSettings;
    }
    DefaultArchiveModelFactory = nullptr;
    DefaultFTPModelFactory = nullptr;
    SetArchiveProgressFactory(nullptr);
  }
  static void RemoveFolder(const std::wstring& Folder) {
    std::wstring From = Folder + L'\0';
    SHFILEOPSTRUCTW Op{};
    Op.wFunc = FO_DELETE;
    Op.pFrom = From.c_str();
    Op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationW(&Op);
  }
  std::wstring Site() const { return L"ftp://qzuser@127.0.0.1:" + std::wstring(Port.begin(), Port.end()); }
  std::wstring Rows(TFrame2* F) {
    std::wstring S;
    for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
      S += (i ? L"," : L"") + F->MyFrmLVControler->ItemDisplayName(i);
    return S;
  }
  // The rows in name order (the list follows the panel's sort column and order).
  std::wstring Names(TFrame2* F) {
    std::vector<std::wstring> V;
    for (int i = 0; i < F->MyFrmLVControler->Count(); ++i) V.push_back(F->MyFrmLVControler->ItemDisplayName(i));
    std::sort(V.begin(), V.end());
    std::wstring S;
    for (const auto& N : V) S += (S.empty() ? L"" : L",") + N;
    return S;
  }
  std::wstring Cell(TFrame2* F, const std::wstring& Name, int Column) {
    TFrmLVControler* C = F->MyFrmLVControler;
    for (int i = 0; i < C->Count(); ++i)
      if (C->ItemDisplayName(i) == Name) {
        std::wstring T;
        C->GetNodeText(static_cast<unsigned>(i), Column, T, 0);
        return T;
      }
    return L"?";
  }
  bool OnSite(TFrame2* F) {
    return F->MyFrmLVControler->ModelInUseForNonWinFSFTP() &&
           F->MyFrmLVControler->ModelInUse() == F->MyFrmLVControler->ModelInUseForNonWinFSFTP();
  }
  void KeyOn(TFrame2* F, const std::wstring& Name, WORD Key) {
    if (!Name.empty()) {
      ASSERT_TRUE(F->MyFrmLVControler->SetFocusedByDisplayName(Name)) << "no row";
    }
    F->frmLVSyncsManager1->CurrentListView()->SetFocus();
    Pump();
    PressKey(Key);
    Pump();
  }
  int LogCount(TFrame2* F, const std::wstring& Text) {
    TStrings* Log = F->MyFrmLVControler->FTPLog();
    int N = 0;
    for (int i = 0; Log && i < Log->Count(); ++i)
      if (Log->Strings(i).find(Text) != std::wstring::npos) ++N;
    return N;
  }
  int AskedAbout(const std::wstring& Text) {
    int N = 0;
    for (const auto& A : Asked)
      if (A.find(Text) != std::wstring::npos) ++N;
    return N;
  }

  qztest::TempDir Dir;
  std::string Port;
  std::wstring Remote, Out, SavedSettings, LoginPassword = L"qzpass";
  TFTPLocationUI SavedUI;
  int LoginsAsked = 0, Pushes = 0;
  std::vector<std::wstring> Asked, WorkerQuestions;
  std::vector<std::pair<int, bool>> Answers;  // result, tick "Remember my choice"
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2 *L = nullptr, *R = nullptr;
};

TEST_F(FTPPanelTest, TypedAddressOpensTheSiteWithItsColumnsAndBackAtTheRootAsksToClose) {
  L->ChangePath(Site() + L"/panel/dir");
  Pump();
  ASSERT_TRUE(OnSite(L));
  EXPECT_EQ(LoginsAsked, 1);
  EXPECT_EQ(L->MyFrmLVControler->Path(), Site() + L"/panel/dir");
  EXPECT_EQ(Names(L), L"..,a.txt,sub");
  TQZColumnHeader* H = L->frmLVSyncsManager1->GetQZColumnHeaders();
  ASSERT_TRUE(H);
  std::wstring Titles;
  for (int i = 0; i < H->Count(); ++i) Titles += (i ? L"," : L"") + H->ColumnItem(i)->Name;
  EXPECT_EQ(Titles, L"Name,Size,Type,Date,Attributes");
  EXPECT_EQ(H->ColumnItem(0)->Width, 300);
  EXPECT_EQ(Cell(L, L"sub", 1), L"[folder]");
  EXPECT_FALSE(Cell(L, L"a.txt", 1).empty());
  EXPECT_FALSE(Cell(L, L"a.txt", 3).empty());
  EXPECT_EQ(Cell(L, L"a.txt", 4).substr(0, 1), L"-");  // the server's permission text
  EXPECT_EQ(LogCount(L, L"LOGIN SUCCEEDED"), 1);
  qztest::SavePanelShot(Host->Handle(), L"ftp_dir.png");

  // Enter goes in; Backspace comes back with the folder just left focused.
  KeyOn(L, L"sub", VK_RETURN);
  EXPECT_EQ(Names(L), L"..,b.txt");
  EXPECT_EQ(L->MyFrmLVControler->Path(), Site() + L"/panel/dir/sub");
  KeyOn(L, std::wstring(), VK_BACK);
  EXPECT_EQ(Names(L), L"..,a.txt,sub");
  ASSERT_TRUE(L->MyFrmLVControler->GetFocusedFSItem());
  EXPECT_EQ(L->MyFrmLVControler->GetFocusedFSItem()->DisplayName, L"sub");

  // A path with the site's name in another case is the same site, no second login.
  L->ChangePath(UpperCase(Site()) + L"/panel");
  EXPECT_EQ(Names(L), L"..,dir");
  EXPECT_EQ(LoginsAsked, 1);
  EXPECT_EQ(L->MyFrmLVControler->FTPModelCount(), 1);

  // Back at the root: Cancel stays, OK with "Remember my choice" closes; the next time the
  // remembered answer closes without asking.
  L->ChangePath(Site() + L"/");
  Answers = {{IDCANCEL, false}};
  L->MyFrmLVControler->Back();
  Pump();
  EXPECT_TRUE(OnSite(L));
  EXPECT_EQ(AskedAbout(L"close this connection"), 1);
  Answers = {{IDOK, true}};
  L->MyFrmLVControler->Back();
  Pump();
  EXPECT_FALSE(OnSite(L));
  EXPECT_EQ(L->MyFrmLVControler->FTPModelCount(), 0);
  EXPECT_EQ(L->MyFrmLVControler->Path(), Out);
  EXPECT_EQ(LogCount(L, L"LOGOUT from"), 1);
  EXPECT_EQ(LogCount(L, L"END QZ FTP LOG:"), 1);

  L->ChangePath(Site() + L"/");
  ASSERT_TRUE(OnSite(L));
  L->MyFrmLVControler->Back();
  Pump();
  EXPECT_FALSE(OnSite(L));
  EXPECT_EQ(AskedAbout(L"close this connection"), 2);
}

TEST_F(FTPPanelTest, RefusedLoginStaysWhereThePanelWasWithTheReasonShownAndLogged) {
  LoginPassword = L"wrong";
  L->ChangePath(Site() + L"/panel/dir");
  Pump();
  EXPECT_FALSE(OnSite(L));
  EXPECT_EQ(L->MyFrmLVControler->FTPModelCount(), 0);
  EXPECT_EQ(L->MyFrmLVControler->Path(), Out);
  // One try: the prompt once, one refusal shown, no loop.
  EXPECT_EQ(LoginsAsked, 1);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_NE(Asked[0].find(L"530"), std::wstring::npos) << Asked[0];
  EXPECT_EQ(LogCount(L, L"LOGIN FAILED"), 1);
  EXPECT_EQ(LogCount(L, L"530"), 2);  // the server's reply, and the reason under it

  // A folder that is not there: said, and the site stays on its start folder.
  LoginPassword = L"qzpass";
  L->ChangePath(Site() + L"/panel/dir");
  ASSERT_TRUE(OnSite(L));
  Asked.clear();
  L->ChangePath(Site() + L"/panel/none");
  EXPECT_TRUE(OnSite(L));
  EXPECT_EQ(Names(L), L"..,a.txt,sub");
  EXPECT_EQ(Asked.size(), 1u);
}

TEST_F(FTPPanelTest, F5DownloadsAndUploadsOnConnectionsOfTheirOwnWithProgress) {
  WriteFile(Out + L"\\up.txt", std::string(300000, 'u'));
  WriteFile(Out + L"\\tree\\in.txt", "inside");
  R->ChangePath(Out);
  L->ChangePath(Site() + L"/panel/dir");
  ASSERT_TRUE(OnSite(L));

  // Download: "Download from FTP" confirms the other panel's folder.
  std::wstring Caption;
  ConfirmDialogOnShown = [&](TCustomForm* D) {
    if (auto* X = dynamic_cast<TformExtractArchive*>(D)) {
      Caption = X->Caption();
      qztest::SavePanelShot(X->Handle(), L"ftp_download_dialog.png");
      X->cboPathAndHist->SetFocus();
      PressKey(VK_RETURN);
    }
  };
  ASSERT_TRUE(L->MyFrmLVControler->SetFocusedByDisplayName(L"a.txt"));
  L->MyFrmLVControler->SetItemSelected(L->MyFrmLVControler->GetFocusedItemIndex(), true);
  Pushes = 0;
  EXPECT_TRUE(L->MyFrmLVControler->QueryFileOpFromOuterFrame(R->MyFrmLVControler, opCopy, nullptr, nullptr, nullptr,
                                                             false, false, false));
  EXPECT_EQ(Caption, L"Download from FTP");
  EXPECT_EQ(ReadFile(Out + L"\\a.txt"), "alpha");
  EXPECT_GT(Pushes, 0);

  // Upload of a file and a folder from the local panel into the site's folder.
  ASSERT_TRUE(R->MyFrmLVControler->SetFocusedByDisplayName(L"up.txt"));
  R->MyFrmLVControler->SetItemSelected(R->MyFrmLVControler->GetFocusedItemIndex(), true);
  ASSERT_TRUE(R->MyFrmLVControler->SetFocusedByDisplayName(L"tree"));
  R->MyFrmLVControler->SetItemSelected(R->MyFrmLVControler->GetFocusedItemIndex(), true);
  Pushes = 0;
  EXPECT_TRUE(R->MyFrmLVControler->QueryFileOpFromOuterFrame(L->MyFrmLVControler, opCopy, nullptr, nullptr, nullptr,
                                                             false, false, false));
  EXPECT_EQ(ReadFile(Remote + L"\\dir\\up.txt"), std::string(300000, 'u'));
  EXPECT_EQ(ReadFile(Remote + L"\\dir\\tree\\in.txt"), "inside");
  EXPECT_GT(Pushes, 0);
  // The panel shows the site as it is now.
  EXPECT_EQ(Names(L), L"..,a.txt,sub,tree,up.txt");
  qztest::SavePanelShot(Host->Handle(), L"ftp_uploaded.png");

  // Each operation logged in on its own connection and logged out at its end; the panel's
  // connection stays.
  EXPECT_EQ(LogCount(L, L"LOGIN SUCCEEDED"), 3);
  EXPECT_EQ(LogCount(L, L"LOGOUT from"), 2);
  EXPECT_TRUE(OnSite(L));
}

// An upload that runs in the background (as F5 from the main window starts it) shows in the
// site's panel when it ends, and Refresh always asks the server: a file put there from outside
// shows after it, never the listing kept of the folder.
TEST_F(FTPPanelTest, ABackgroundUploadShowsWhenItEndsAndRefreshAsksTheServer) {
  WriteFile(Out + L"\\late.txt", "late");
  R->ChangePath(Out);
  L->ChangePath(Site() + L"/panel/dir");
  ASSERT_TRUE(OnSite(L));
  ASSERT_EQ(Names(L), L"..,a.txt,sub");
  ASSERT_TRUE(R->MyFrmLVControler->SetFocusedByDisplayName(L"late.txt"));
  R->MyFrmLVControler->SetItemSelected(R->MyFrmLVControler->GetFocusedItemIndex(), true);
  EXPECT_TRUE(R->MyFrmLVControler->QueryFileOpFromOuterFrame(L->MyFrmLVControler, opCopy, nullptr, nullptr, nullptr,
                                                             true, false, false));
  EXPECT_TRUE(PumpUntil([&] { return Names(L) == L"..,a.txt,late.txt,sub"; })) << UTF8Encode(Names(L));
  EXPECT_EQ(ReadFile(Remote + L"\\dir\\late.txt"), "late");
  // Changes from outside: a file added, another removed; Refresh (after its half-second throttle)
  // shows both.
  WriteFile(Remote + L"\\dir\\outside.txt", "o");
  DeleteFileW((Remote + L"\\dir\\a.txt").c_str());
  PumpFor(600);
  L->tbToolRefreshClick(nullptr, true);
  EXPECT_TRUE(PumpUntil([&] { return Names(L) == L"..,late.txt,outside.txt,sub"; })) << UTF8Encode(Names(L));
  EXPECT_TRUE(OnSite(L));
}

TEST_F(FTPPanelTest, RenamesLookForAClashByTheWholeRemotePathNewFoldersAndDeletions) {
  WriteFile(Remote + L"\\dir\\sub\\c.txt", "gamma");
  CreateDirectoryW((Remote + L"\\dir\\sub\\inner").c_str(), nullptr);
  L->ChangePath(Site() + L"/panel/dir/sub");
  ASSERT_TRUE(OnSite(L));
  TFrmLVControler* C = L->MyFrmLVControler;
  auto RenameTo = [&](const std::wstring& From, const std::wstring& To) {
    EXPECT_TRUE(C->SetFocusedByDisplayName(From));
    return C->RenameItem(static_cast<unsigned>(C->GetFocusedItemIndex()), To);
  };

  // Onto a file of this sub-folder: asked (the answer here is not Yes), both files stay.
  EXPECT_FALSE(RenameTo(L"c.txt", L"b.txt"));
  ASSERT_EQ(WorkerQuestions.size(), 1u);
  EXPECT_NE(WorkerQuestions[0].find(L"already exists"), std::wstring::npos);
  EXPECT_EQ(ReadFile(Remote + L"\\dir\\sub\\b.txt"), "beta");
  EXPECT_EQ(ReadFile(Remote + L"\\dir\\sub\\c.txt"), "gamma");
  // Onto a folder: refused with the folder message.
  EXPECT_FALSE(RenameTo(L"c.txt", L"inner"));
  ASSERT_EQ(WorkerQuestions.size(), 2u);
  EXPECT_NE(WorkerQuestions[1].find(L"folder already exists"), std::wstring::npos);
  EXPECT_TRUE(Exists(Remote + L"\\dir\\sub\\c.txt"));
  // A free name: renamed, and the list shows it.
  EXPECT_TRUE(RenameTo(L"c.txt", L"d.txt"));
  EXPECT_EQ(ReadFile(Remote + L"\\dir\\sub\\d.txt"), "gamma");
  EXPECT_FALSE(Exists(Remote + L"\\dir\\sub\\c.txt"));
  EXPECT_EQ(Names(L), L"..,b.txt,d.txt,inner");

  // A new folder, then the same name again: said, and nothing sent.
  WorkerQuestions.clear();
  EXPECT_TRUE(C->CreateNewDir(L"made"));
  EXPECT_TRUE(DirectoryExists(Remote + L"\\dir\\sub\\made"));
  EXPECT_EQ(Names(L), L"..,b.txt,d.txt,inner,made");
  C->CreateNewDir(L"made");
  ASSERT_EQ(WorkerQuestions.size(), 1u);
  EXPECT_NE(WorkerQuestions[0].find(L"already exists"), std::wstring::npos);

  // Deleting a file and a folder with its content, after the confirmation.
  WriteFile(Remote + L"\\dir\\sub\\inner\\deep.txt", "deep");
  L->ChangePath(Site() + L"/panel/dir/sub");
  for (const wchar_t* Name : {L"inner", L"d.txt"}) {
    ASSERT_TRUE(C->SetFocusedByDisplayName(Name));
    C->SetItemSelected(C->GetFocusedItemIndex(), true);
  }
  Answers = {{IDYES, false}};
  EXPECT_TRUE(C->QueryFileOpFromOuterFrame(C->FullPIDL(), opKill, nullptr, nullptr, nullptr, false, false, false));
  EXPECT_FALSE(Exists(Remote + L"\\dir\\sub\\inner"));
  EXPECT_FALSE(Exists(Remote + L"\\dir\\sub\\d.txt"));
  EXPECT_EQ(Names(L), L"..,b.txt,made");
}

TEST_F(FTPPanelTest, ADroppedConnectionOffersToReconnectAndTheAnswerIsRemembered) {
  L->ChangePath(Site() + L"/panel/dir");
  ASSERT_TRUE(OnSite(L));
  auto Drop = [&] { DropFTPConnection(L->MyFrmLVControler->ModelInUseForNonWinFSFTP()); };

  // Yes with "Remember my choice": a new login, and the folder opens.
  Drop();
  Answers = {{IDYES, true}};
  KeyOn(L, L"sub", VK_RETURN);
  EXPECT_EQ(AskedAbout(L"connection has been lost"), 1);
  EXPECT_EQ(Names(L), L"..,b.txt");
  EXPECT_EQ(LogCount(L, L"LOGIN SUCCEEDED"), 2);

  // Dropped again: reconnected without a question, also for "..".
  Drop();
  KeyOn(L, std::wstring(), VK_BACK);
  EXPECT_EQ(AskedAbout(L"connection has been lost"), 1);
  EXPECT_EQ(Names(L), L"..,a.txt,sub");
  EXPECT_EQ(LogCount(L, L"LOGIN SUCCEEDED"), 3);
}

TEST_F(FTPPanelTest, DecliningToReconnectLeavesTheSiteForThePreviousFolder) {
  L->ChangePath(Site() + L"/panel/dir");
  ASSERT_TRUE(OnSite(L));
  DropFTPConnection(L->MyFrmLVControler->ModelInUseForNonWinFSFTP());
  Answers = {{IDNO, false}};
  KeyOn(L, L"sub", VK_RETURN);
  EXPECT_EQ(AskedAbout(L"connection has been lost"), 1);
  EXPECT_FALSE(OnSite(L));
  EXPECT_EQ(L->MyFrmLVControler->FTPModelCount(), 0);
  EXPECT_EQ(L->MyFrmLVControler->Path(), Out);
}

// The crafted server (tests/peers/ftp_hostile.py): two servers over one tree, one listing with
// LIST and one with MLSD (with "unique" facts); both answer PWD with the path as typed.
class FTPHostileTest : public FTPPanelTest {
 protected:
  void SetUp() override {
    FTPPanelTest::SetUp();
    if (IsSkipped()) return;
    ListPort = PeerPort("LIST", "QZ_FTP_HOSTILE_STATE");
    MlsdPort = PeerPort("MLSD", "QZ_FTP_HOSTILE_STATE");
    if (ListPort.empty() || MlsdPort.empty() || !std::getenv("QZ_FTP_HOSTILE_ROOT"))
      GTEST_SKIP() << "no crafted FTP peer";
  }
  static std::wstring SiteOn(const std::string& P) {
    return L"ftp://qzuser@127.0.0.1:" + std::wstring(P.begin(), P.end());
  }
  // Selects Names in the left panel (on a site) and downloads them with the copy to the right
  // panel's folder (Out), confirming the download dialog: the run's result.
  bool Download(const std::vector<std::wstring>& Names) {
    ConfirmDialogOnShown = [](TCustomForm* D) {
      if (auto* X = dynamic_cast<TformExtractArchive*>(D)) {
        X->cboPathAndHist->SetFocus();
        PressKey(VK_RETURN);
      }
    };
    TFrmLVControler* C = L->MyFrmLVControler;
    for (int i = 0; i < C->Count(); ++i) C->SetItemSelected(i, false);
    for (const auto& N : Names) {
      EXPECT_TRUE(C->SetFocusedByDisplayName(N)) << "no row " << N.substr(0, 40);
      C->SetItemSelected(C->GetFocusedItemIndex(), true);
    }
    WorkerQuestions.clear();
    const bool Ok =
        C->QueryFileOpFromOuterFrame(R->MyFrmLVControler, opCopy, nullptr, nullptr, nullptr, false, false, false);
    ConfirmDialogOnShown = nullptr;
    return Ok;
  }
  std::wstring Questions() const {
    std::wstring All;
    for (const auto& Q : WorkerQuestions) All += Q + L"\n";
    return All;
  }
  // The names in Folder (files and folders, "." and ".." left out).
  static std::vector<std::wstring> Entries(const std::wstring& Folder) {
    std::vector<std::wstring> V;
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Folder + L"\\*").c_str(), &D);
    if (H == INVALID_HANDLE_VALUE) return V;
    do {
      std::wstring N = D.cFileName;
      if (N != L"." && N != L"..") V.push_back(N);
    } while (FindNextFileW(H, &D));
    FindClose(H);
    std::sort(V.begin(), V.end());
    return V;
  }
  std::string ListPort, MlsdPort;
};

TEST_F(FTPHostileTest, ANameTooLongForAPathIsRefusedBeforeAnythingIsMade) {
  L->ChangePath(SiteOn(ListPort) + L"/long");
  ASSERT_TRUE(OnSite(L));
  const std::wstring Long(32760, L'x');
  const std::wstring Root = Out.substr(0, 2);  // the drive's root ("C:"), where a wrapped path lands
  const auto RootBefore = Entries(Root), DirBefore = Entries(Dir.Folder());
  EXPECT_FALSE(Download({Long, L"ok.txt"}));
  // The other file came; nothing of the long name anywhere: not in the target, not beside it,
  // not at the drive's root.
  EXPECT_EQ(Entries(Out), std::vector<std::wstring>{L"ok.txt"});
  EXPECT_EQ(ReadFile(Out + L"\\ok.txt"), "ok");
  EXPECT_EQ(Entries(Dir.Folder()), DirBefore);
  EXPECT_EQ(Entries(Root), RootBefore);
  // Named (shortened, with its length) and why.
  const std::wstring Q = Questions();
  EXPECT_NE(Q.find(L"/long/xxxxxxxxxx"), std::wstring::npos) << Q.substr(0, 400);
  EXPECT_NE(Q.find(L"(32766 characters): the name is longer than the 255 characters"), std::wstring::npos)
      << Q.substr(0, 400);
}

TEST_F(FTPHostileTest, ATransferCutShortIsNotKeptAndIsNamed) {
  L->ChangePath(SiteOn(ListPort) + L"/cut");
  ASSERT_TRUE(OnSite(L));
  // Each cut transfer ends with "226" all the same: half the data then the data connection
  // closed, half then reset, and nothing at all, for files of 200,000 bytes.
  EXPECT_FALSE(Download({L"half.bin", L"reset.bin", L"none.bin", L"whole.bin"}));
  EXPECT_EQ(Entries(Out), std::vector<std::wstring>{L"whole.bin"});  // no temporary file left either
  EXPECT_EQ(ReadFile(Out + L"\\whole.bin"), std::string(200000, 'c'));
  const std::wstring Q = Questions();
  EXPECT_NE(Q.find(L"/cut/half.bin: the transfer ended after 100000 of the 200000 bytes"), std::wstring::npos) << Q;
  EXPECT_NE(Q.find(L"/cut/none.bin: the transfer ended after 0 of the 200000 bytes"), std::wstring::npos) << Q;
  // The reset is the reason given, not the "226" that came after it.
  EXPECT_NE(Q.find(L"/cut/reset.bin: "), std::wstring::npos) << Q;
  EXPECT_EQ(Q.find(L"/cut/reset.bin: 226"), std::wstring::npos) << Q;
}

TEST_F(FTPHostileTest, LinksBackToTheirOwnFolderAreNotWalkedAgain) {
  // "loop" holds "a.txt" and two links back to itself ("loop0 -> .", "loop1 -> /loop"). The LIST
  // server is known by the links' targets, the MLSD server by the "unique" fact; neither's PWD
  // resolves links. (After 300 visits the server refuses the folder, so a client that follows
  // the links for ever still ends.)
  for (const std::string* P : {&ListPort, &MlsdPort}) {
    SCOPED_TRACE(*P == ListPort ? "LIST" : "MLSD");
    RemoveFolder(Out + L"\\loop");
    L->ChangePath(SiteOn(*P) + L"/");
    ASSERT_TRUE(OnSite(L));
    EXPECT_TRUE(Download({L"loop"})) << Questions();
    EXPECT_EQ(ReadFile(Out + L"\\loop\\a.txt"), "a");
    EXPECT_EQ(Entries(Out + L"\\loop"), std::vector<std::wstring>{L"a.txt"});
    EXPECT_GE(LogCount(L, L"leads to a folder this download has entered already"), 2);
  }
}

TEST_F(FTPHostileTest, LinesNoFormatReadsAreCountedInTheStatusBar) {
  L->ChangePath(SiteOn(ListPort) + L"/oddlines");
  ASSERT_TRUE(OnSite(L));
  ASSERT_TRUE(L->MyFrmLVControler->SetFocusedByDisplayName(L"good.txt"));
  EXPECT_NE(L->stbLbl0->Caption().find(L"; 2 lines of the listing left out (no format reads them)"), std::wstring::npos)
      << UTF8Encode(L->stbLbl0->Caption());
  // A folder read whole says nothing of it.
  L->ChangePath(SiteOn(ListPort) + L"/loop");
  ASSERT_TRUE(OnSite(L));
  EXPECT_EQ(L->stbLbl0->Caption().find(L"left out"), std::wstring::npos) << UTF8Encode(L->stbLbl0->Caption());
}

TEST_F(FTPHostileTest, AFileDeletedSinceTheListingIsNamed) {
  const std::wstring Real = qztest::UnixToWinePath(std::getenv("QZ_FTP_HOSTILE_ROOT")) + L"\\real";
  WriteFile(Real + L"\\here.txt", "here");
  WriteFile(Real + L"\\gone.txt", "gone");
  L->ChangePath(SiteOn(ListPort) + L"/real");
  ASSERT_TRUE(OnSite(L));
  ASSERT_EQ(Names(L), L"..,gone.txt,here.txt");
  DeleteFileW((Real + L"\\gone.txt").c_str());
  EXPECT_FALSE(Download({L"gone.txt", L"here.txt"}));
  EXPECT_EQ(Entries(Out), std::vector<std::wstring>{L"here.txt"});
  EXPECT_NE(Questions().find(L"/real/gone.txt: the server no longer lists it"), std::wstring::npos) << Questions();
}

TEST_F(FTPHostileTest, ARefusedPASVReplySaysWhatTheServerAskedForAndWhy) {
  L->ChangePath(SiteOn(ListPort) + L"/");
  ASSERT_TRUE(OnSite(L));
  const std::pair<const wchar_t*, const wchar_t*> Cases[] = {
      {L"pasv-other", L"a data connection to 10.1.2.3 port 1029, an address other than the server's own (127.0.0.1)"},
      {L"pasv-port0", L"a data connection to 127.0.0.1 port 0, which is no port"},
      {L"pasv-zero", L"a data connection to 0.0.0.0 port 1029, which is no address to connect to"},
      {L"pasv-garbage", L"\"227 Entering Passive Mode, more or less\", which names no data address and port"},
  };
  for (const auto& [Folder, Why] : Cases) {
    SCOPED_TRACE(Folder);
    Asked.clear();
    L->ChangePath(SiteOn(ListPort) + L"/" + Folder);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_NE(Asked[0].find(L"A problem occured while listing content"), std::wstring::npos) << Asked[0];
    EXPECT_NE(Asked[0].find(L"The server answered PASV with \"227 "), std::wstring::npos) << Asked[0];
    EXPECT_NE(Asked[0].find(Why), std::wstring::npos) << Asked[0];
  }
}

TEST_F(FTPHostileTest, NamesWindowsCannotHoldAreEachNamedWithTheReason) {
  // "/names": "trail " and "dots.." (Windows would drop the end), " lead", a name of 250
  // characters, and a file "same" listed before a folder "same" that holds "in.txt".
  L->ChangePath(SiteOn(MlsdPort) + L"/");
  ASSERT_TRUE(OnSite(L));
  EXPECT_FALSE(Download({L"names"}));
  const std::wstring N250(250, L'n');
  EXPECT_EQ(ReadFile(Out + L"\\names\\ lead"), "lead");
  // Beyond MAX_PATH with the folder: read in the long form.
  EXPECT_EQ(ReadFile(L"\\\\?\\" + Out + L"\\names\\" + N250), "n250");
  EXPECT_EQ(ReadFile(Out + L"\\names\\same"), "file");
  EXPECT_EQ(Entries(Out + L"\\names"), (std::vector<std::wstring>{L" lead", N250, L"same"}));
  const std::wstring Q = Questions();
  for (const wchar_t* Item : {L"/names/trail : Windows drops a blank or a dot at the end of a name",
                              L"/names/dots..: Windows drops a blank or a dot at the end of a name",
                              L"/names/same/in.txt: a file named \"same\" is where its folder would be"})
    EXPECT_NE(Q.find(Item), std::wstring::npos) << Item << "\n" << Q;
}

}  // namespace
