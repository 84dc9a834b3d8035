// The panel controller on real folders of the Wine prefix, with the real shell model (its
// navigation recorded) and recording fakes of the archive, FTP and search models: which model a
// typed path, a PIDL or an activated row reaches, the FTP connections it opens, reuses and drops,
// the settings it pushes, and the operations it hands to the models between two panels.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlerFakes.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "panel/search/frmSearchFSLink.h"
#include "tests/common/TempDir.h"

using namespace qztest;

namespace {

void WriteSmallFile(const std::wstring& Name, const char* Text) {
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  DWORD W = 0;
  WriteFile(H, Text, static_cast<DWORD>(strlen(Text)), &W, nullptr);
  CloseHandle(H);
}

std::wstring Replace(std::wstring S, const std::wstring& From, const std::wstring& To) {
  if (From.empty()) return S;
  for (size_t P = 0; (P = S.find(From, P)) != std::wstring::npos; P += To.size()) S.replace(P, From.size(), To);
  return S;
}

class Controler : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  void SetUp() override {
    Dir = std::make_unique<TempDir>();
    D = Dir->Folder();
    CreateDirectoryW((*Dir / L"a").c_str(), nullptr);
    CreateDirectoryW((*Dir / L"sub").c_str(), nullptr);
    WriteSmallFile(*Dir / L"a\\b.zip", "PK");
    WriteSmallFile(*Dir / L"c.zip", "PK");
    WriteSmallFile(*Dir / L"doc.txt", "doc");
    SavedExecutor = TaskDialogExecutor;
    SavedBeep = TaskMessageBeep;
    TaskDialogExecutor = [this](TTaskDialog& Dlg, const TTaskDialogParams&) {
      Log.push_back(L"msg " + Dlg.Content);
      return Answer;
    };
    TaskMessageBeep = [](UINT) {};
  }
  void TearDown() override {
    TaskDialogExecutor = SavedExecutor;
    TaskMessageBeep = SavedBeep;
  }

  std::unique_ptr<TFrmLVControler> Make() {
    TControlerModels M;
    M.ShellModel = [this] {
      auto S = std::make_unique<RecordingShellModel>(Log);
      Shell = S.get();
      return std::unique_ptr<TIShellFolderList>(std::move(S));
    };
    M.ArchiveModel = [this] {
      auto A = std::make_unique<RecordingArchiveModel>(Log);
      A->Handles = {D + L"\\a\\b.zip", D + L"\\c.zip"};
      Archive = A.get();
      return std::unique_ptr<TNonFSFolderList>(std::move(A));
    };
    M.FTPModel = [this] {
      auto F = std::make_unique<RecordingFTPModel>(Log, Reachable);
      return std::unique_ptr<TNonFSFTPFolderList>(std::move(F));
    };
    M.SearchModel = [this] {
      ++SearchModelsMade;
      auto S = std::make_unique<RecordingSearchLink>(Log);
      Search = S.get();
      return std::unique_ptr<TSearchModelLink>(std::move(S));
    };
    M.ExtractFromVirtual = ExtractFromVirtual;
    Views.push_back(std::make_unique<FakeView>());
    auto C = std::make_unique<TFrmLVControler>(Views.back().get(), nullptr, std::move(M));
    C->Beep = [this] { Log.push_back(L"beep"); };
    C->TLSLibrariesLoaded = [this] { return TLS; };
    C->SetFTPLog(&FTPLog);
    C->OnFTPConnectAction = [this](TObject*, const std::wstring& Name, int Index, FTPConnectionAction A) {
      Log.push_back(std::wstring(A == ftpcaConnect ? L"event connect " : L"event disconnect ") + Name + L" " +
                    std::to_wstring(Index));
    };
    return C;
  }
  // Lists the scratch folder for real in the shell model; the log starts empty.
  void OpenDir(TFrmLVControler& C, const std::wstring& Sub = L"") {
    Shell->Real = true;
    C.SetPath(Sub.empty() ? D : D + L"\\" + Sub, false);
    Shell->Real = false;
    Log.clear();
  }
  std::wstring Current(const TFrmLVControler& C) const {
    const TBaseFrmLVModel* M = C.ModelInUse();
    if (M == C.ModelInUseForThisFS()) return L"shell";
    if (M == C.ModelInUseForNonWinFS()) return L"archive";
    for (int i = 0; i < C.FTPModelCount(); ++i)
      if (M == C.FTPModel(i)) return L"ftp " + std::to_wstring(i);
    if (Search && M == Search->Model()) return L"search";
    return L"?";
  }
  std::wstring Calls() const {
    std::wstring R;
    for (const auto& L : Log) R += (R.empty() ? L"" : L" | ") + Replace(L, D, L"<D>");
    return R;
  }
  int IndexOf(TFrmLVControler& C, const std::wstring& Name) {
    for (int i = 0; i < C.Count(); ++i)
      if (C.ItemDisplayName(i) == Name) return i;
    ADD_FAILURE() << "no row " << testing::PrintToString(Name);
    return -1;
  }
  std::wstring Connections(const TFrmLVControler& C) const {
    std::wstring R;
    for (int i = 0; i < C.FTPModelCount(); ++i) R += (i ? L"," : L"") + C.FTPModel(i)->CurrentNonWinFSName;
    return R;
  }

  std::unique_ptr<TempDir> Dir;
  std::wstring D;                                // the scratch folder without its trailing backslash
  std::vector<std::unique_ptr<FakeView>> Views;  // one per panel
  TCallLog Log;
  TStringList FTPLog;
  RecordingShellModel* Shell = nullptr;
  RecordingArchiveModel* Archive = nullptr;
  RecordingSearchLink* Search = nullptr;
  int SearchModelsMade = 0;
  std::vector<std::wstring> Reachable{L"127.0.0.1", L"host", L"hostile.example", L"Host.Example", L"third"};
  bool TLS = true;
  int Answer = tdrYes;
  decltype(TControlerModels::ExtractFromVirtual) ExtractFromVirtual;
  decltype(TaskDialogExecutor) SavedExecutor;
  decltype(TaskMessageBeep) SavedBeep;
};

}  // namespace

TEST(ControlerUnit, FindExistingFileInPathStopsAtTheFirstFile) {
  TempDir Dir;
  CreateDirectoryW((Dir / L"a").c_str(), nullptr);
  WriteSmallFile(Dir / L"a\\b.zip", "PK");
  const std::wstring D = Dir.Folder();
  struct Case {
    std::wstring Path;
    bool Found;
    int Pos;
  };
  const int Zip = static_cast<int>((D + L"\\a\\b.zip").size()) + 1;
  const Case Cases[] = {
      {D + L"\\a\\b.zip\\dir\\sub", true, Zip},
      {D + L"\\a\\b.zip", true, Zip},
      {D + L"\\a\\b.zip\\", true, Zip},
      {D + L"\\a\\nothing\\x", false, 0},  // a folder is not a file
      {L"C:\\", false, 0},
      {L"", false, 0},
      {L"relative\\name", false, 0},
  };
  for (const Case& C : Cases) {
    int Pos = 0;
    EXPECT_EQ(FindExistingFileInPath(C.Path, Pos), C.Found) << testing::PrintToString(C.Path);
    EXPECT_EQ(Pos, C.Pos) << testing::PrintToString(C.Path);
  }
}

TEST(ControlerUnit, FTPAddressesBecomeConnectionSettings) {
  struct Case {
    const wchar_t* Address;
    const wchar_t *Host, *Port, *User, *Password, *InitDir;
    bool TLS;
  };
  const Case Cases[] = {
      {L"ftp://user:pass@127.0.0.1:2121/dir/", L"127.0.0.1", L"2121", L"user", L"pass", L"/dir/", false},
      {L"ftp://host", L"host", L"21", L"anonymous", L"", L"", false},
      {L"FTP://Host.Example/pub", L"Host.Example", L"21", L"anonymous", L"", L"/pub", false},
      {L"ftps://bob@secure.example/", L"secure.example", L"21", L"bob", L"", L"/", true},
      // the first "@" ends the user part; a "/" in the password stays in the password
      {L"ftp://u:p/w@h/x@y", L"h", L"21", L"u", L"p/w", L"/x@y", false},
      {L"ftp://@host/", L"@host", L"21", L"anonymous", L"", L"/", false},
      {L"ftp://[::1]:990/", L"[::1]", L"990", L"anonymous", L"", L"/", false},
      {L"ftp://host:abc/", L"host:abc", L"21", L"anonymous", L"", L"/", false},
      {L"  ftp://lead.example", L"lead.example", L"21", L"anonymous", L"", L"", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.Address)));
    TFTPSettings S = ParseFTPAddress(C.Address);
    EXPECT_EQ(S.TargetHost, C.Host);
    EXPECT_EQ(S.TargetPort, C.Port);
    EXPECT_EQ(S.UserName, C.User);
    EXPECT_EQ(S.Password, C.Password);
    EXPECT_EQ(S.InitDir, C.InitDir);
    EXPECT_EQ(S.AutoTLS, C.TLS);
    EXPECT_FALSE(S.FullSSL);
    EXPECT_EQ(S.Timeout, 15000);
    EXPECT_TRUE(S.PassiveMode);
  }
}

TEST_F(Controler, TypedPathsReachTheModelThatHandlesThem) {
  wchar_t Profile[MAX_PATH]{};
  ASSERT_GT(ExpandEnvironmentStringsW(L"%USERPROFILE%", Profile, MAX_PATH), 0u);
  SetEnvironmentVariableW(L"QZ_CTL_DIR", D.c_str());
  struct Case {
    const wchar_t* In;
    const wchar_t* Calls;  // "*" at the end: only the start is compared
    const wchar_t* Current;
    bool TLS;
  };
  const Case Cases[] = {
      {L"<D>\\sub", L"shell text <D>\\sub", L"shell", true},
      {L"sub", L"shell text sub", L"shell", true},  // relative to the listed folder
      {L"..", L"shell back", L"shell", true},
      {L"", L"shell text \\", L"shell", true},
      {L"<D>\\a\\b.zip\\dir\\sub",
       L"archive handle <D>\\a\\b.zip | archive open <D>\\a\\b.zip | archive inner dir\\sub", L"archive", true},
      {L"<D>\\a\\b.zip", L"archive handle <D>\\a\\b.zip | archive open <D>\\a\\b.zip", L"archive", true},
      // a document is not an archive: its PIDL goes to the shell model, the inner part is dropped
      {L"<D>\\doc.txt\\x", L"archive handle <D>\\doc.txt | shell pidl <D>\\doc.txt", L"shell", true},
      {L"%QZ_CTL_DIR%\\sub\\..\\a\\b.zip", L"archive handle <D>\\a\\b.zip | archive open <D>\\a\\b.zip", L"archive",
       true},
      {L"%USERPROFILE%\\x", L"shell text <U>\\x", L"shell", true},
      {L"C:\\qz\\no\\such\\folder", L"shell text C:\\qz\\no\\such\\folder", L"shell", true},
      {L"shell:Personal", L"shell text shell:Personal", L"shell", true},
      {L"\\\\qz-no-server\\share", L"shell pidl *", L"shell", true},  // always through a PIDL
      {L"ftp://user:pass@127.0.0.1:2121/dir/",
       L"ftp connect host=127.0.0.1 port=2121 user=user pass=pass dir=/dir/ tls=0 | "
       L"event connect ftp://user@127.0.0.1:2121 0",
       L"ftp 0", true},
      {L"ftp://u:%QZ_CTL_DIR%@host/",
       L"ftp connect host=host port=21 user=u pass=%QZ_CTL_DIR% dir=/ tls=0 | event connect ftp://u@host 0", L"ftp 0",
       true},
      {L"FTP://Host.Example/pub",
       L"ftp connect host=Host.Example port=21 user=anonymous pass= dir=/pub tls=0 | "
       L"event connect ftp://anonymous@Host.Example 0",
       L"ftp 0", true},
      {L"ftps://127.0.0.1/",
       L"ftp connect host=127.0.0.1 port=21 user=anonymous pass= dir=/ tls=1 | event connect "
       L"ftps://anonymous@127.0.0.1 0",
       L"ftp 0", true},
      {L"sftp://127.0.0.1/x", L"msg SFTP is not supported at the moment | shell reread", L"shell", true},
      {L"ftps://127.0.0.1/",
       L"msg FTPS needs libeay32.dll and ssleay32.dll\r\nThose dll have not been found. | shell reread", L"shell",
       false},
      // a failed login and an error raised by the FTP layer leave no model behind
      {L"ftp://nobody.example/",
       L"ftp connect host=nobody.example port=21 user=anonymous pass= dir=/ tls=0 | shell reread", L"shell", true},
      {L"ftp://raise.example/",
       L"ftp connect host=raise.example port=21 user=anonymous pass= dir=/ tls=0 | shell reread", L"shell", true},
  };
  for (const Case& Row : Cases) {
    const std::wstring In = Replace(Row.In, L"<D>", D);
    SCOPED_TRACE(testing::PrintToString(In));
    auto C = Make();
    OpenDir(*C);
    TLS = Row.TLS;
    C->SetPath(In, false);
    std::wstring Expected = Replace(Row.Calls, L"<U>", Profile);
    if (!Expected.empty() && Expected.back() == L'*') {
      Expected.pop_back();
      EXPECT_EQ(Calls().substr(0, Expected.size()), Expected) << testing::PrintToString(Calls());
    } else {
      EXPECT_EQ(Calls(), Expected);
    }
    EXPECT_EQ(Current(*C), Row.Current);
    EXPECT_EQ(C->FTPModelCount(), std::wstring(Row.Current).rfind(L"ftp", 0) == 0 ? 1 : 0);
    Log.clear();
    C.reset();
  }
  SetEnvironmentVariableW(L"QZ_CTL_DIR", nullptr);
}

// The program's own OpenSSL libraries sit beside it in the run tree: "ftps://" is offered.
TEST(ControlerUnit, TLSIsFoundBesideTheProgram) {
  FakeView V;
  TFrmLVControler C(&V, nullptr);
  EXPECT_TRUE(C.TLSLibrariesLoaded());
}

TEST_F(Controler, PIDLsAndActivatedRowsTakeTheSameBranch) {
  auto C = Make();
  OpenDir(*C);
  // A PIDL: a folder goes to the shell model as location and preselection; a file its archive
  // layer opens goes to the archive model.
  PItemIDList Sub = ILCreateFromPathW((D + L"\\sub").c_str());
  PItemIDList Zip = ILCreateFromPathW((D + L"\\c.zip").c_str());
  C->SetPath(Sub, nullptr, 0);
  EXPECT_EQ(Calls(), L"shell pidl <D>\\sub");
  Log.clear();
  C->SetPath(Zip, nullptr, 0);
  EXPECT_EQ(Calls(), L"archive handle <D>\\c.zip | archive open <D>\\c.zip");
  EXPECT_EQ(Current(*C), L"archive");
  ILFree(Sub);
  ILFree(Zip);

  // Rows: the one activated is focused first; ".." goes back; an archive opens in the archive
  // model; inside the archive the archive model handles the activation itself.
  C = Make();
  OpenDir(*C);
  C->EnterOrDblClickPressed(IndexOf(*C, L"sub"));
  EXPECT_EQ(Calls(), L"shell dblclick sub");
  Log.clear();
  C->EnterOrDblClickPressed(IndexOf(*C, L".."));
  EXPECT_EQ(Calls(), L"shell back");
  Log.clear();
  C->EnterOrDblClickPressed(IndexOf(*C, L"doc.txt"));
  EXPECT_EQ(Calls(), L"archive handle <D>\\doc.txt | shell dblclick doc.txt");
  Log.clear();
  C->SetFocusedItem(IndexOf(*C, L"c.zip"));
  WORD Key = VK_RETURN;
  C->KeyDown(Key, 0);
  EXPECT_EQ(Calls(), L"archive handle <D>\\c.zip | archive open <D>\\c.zip");
  EXPECT_EQ(Key, VK_RETURN);
  Log.clear();
  Archive->AddItem(L"inner.txt");
  C->EnterOrDblClickPressed(0);
  C->EnterOrDblClickPressed(7);  // no such row: nothing
  Key = VK_BACK;
  C->KeyDown(Key, 0);
  EXPECT_EQ(Calls(), L"archive dblclick | archive back");
}

TEST_F(Controler, OpeningInsideAFileIsForcedOnceAndNeverFallsBack) {
  auto C = Make();
  OpenDir(*C);
  const int Doc = IndexOf(*C, L"doc.txt");
  // Forced, the archive layer declines the document: nothing else happens.
  C->ForceInArchive();
  C->EnterOrDblClickPressed(Doc);
  EXPECT_EQ(Calls(), L"archive handle <D>\\doc.txt forced");
  EXPECT_EQ(Current(*C), L"shell");
  Log.clear();
  // The flag was used up.
  C->EnterOrDblClickPressed(Doc);
  EXPECT_EQ(Calls(), L"archive handle <D>\\doc.txt | shell dblclick doc.txt");
  Log.clear();

  // An archive that cannot be opened: the shell model opens the file, unless forced.
  Archive->ThrowOnOpen = true;
  const int Zip = IndexOf(*C, L"c.zip");
  C->EnterOrDblClickPressed(Zip);
  EXPECT_EQ(Calls(), L"archive handle <D>\\c.zip | archive open <D>\\c.zip | shell dblclick c.zip");
  EXPECT_EQ(Current(*C), L"shell");
  Log.clear();
  C->ForceInArchive();
  C->EnterOrDblClickPressed(Zip);
  EXPECT_EQ(Calls(), L"archive handle <D>\\c.zip forced | archive open <D>\\c.zip");
  EXPECT_EQ(Current(*C), L"shell");

  // ForceInArchive is only taken while the shell model is current.
  Archive->ThrowOnOpen = false;
  C->SetPath(D + L"\\c.zip", false);
  C->ForceInArchive();
  Log.clear();
  C->SetPath(D + L"\\doc.txt\\x", false);
  EXPECT_EQ(Calls(), L"archive handle <D>\\doc.txt | shell pidl <D>\\doc.txt");
}

TEST_F(Controler, AnArchiveThatGoesAwayHandsThePanelBack) {
  auto C = Make();
  OpenDir(*C);
  TFilterAttributes F;
  F.CurFilterFN = L"*.txt";
  F.bFilterOnFN = true;
  C->SetFilterAttrs(F);
  C->SetPath(D + L"\\c.zip", false);
  ASSERT_EQ(Current(*C), L"archive");
  // The archive is listed with the filter the folder had.
  EXPECT_EQ(Archive->FilterAttrs.CurFilterFN, L"*.txt");
  EXPECT_TRUE(C->FilterAttrs().bFilterOnFN);
  Log.clear();
  Archive->LoseLocation();
  EXPECT_EQ(Calls(), L"shell pidl <D>\\c.zip | archive close");
  EXPECT_EQ(Current(*C), L"shell");

  C->SetPath(D + L"\\a\\b.zip", false);
  ASSERT_EQ(Current(*C), L"archive");
  Log.clear();
  C->ReReadSource();
  EXPECT_EQ(Calls(), L"archive reread");
  ASSERT_TRUE(DeleteFileW((D + L"\\a\\b.zip").c_str()));
  Log.clear();
  C->ReReadSource();
  EXPECT_EQ(Calls(), L"shell text <D>\\a\\b.zip");
  EXPECT_EQ(Current(*C), L"shell");
}

TEST_F(Controler, FTPConnectionsAreReusedOnlyForTheSameServer) {
  const std::wstring CloseQuestion =
      L"msg Do you want to close this connection?\r\nIf no, it will stay available from the drive panel | ";
  auto C = Make();
  OpenDir(*C);
  C->SetPath(L"ftp://anonymous@host/", false);
  EXPECT_EQ(Connections(*C), L"ftp://anonymous@host");
  EXPECT_EQ(FTPLog.Count(), 1);
  C->SetPath(D, false);  // a local folder: the connection stays listed
  EXPECT_EQ(Current(*C), L"shell");
  EXPECT_EQ(C->CurrentFTPIdx(), 0);
  Log.clear();

  C->SetPath(L"ftp://anonymous@host/pub", false);
  EXPECT_EQ(Calls(), L"ftp reread ftp://anonymous@host");
  EXPECT_EQ(Current(*C), L"ftp 0");
  Log.clear();

  // Another host that begins like this one is another server; the user keeps the first one.
  Answer = tdrNo;
  C->SetPath(L"ftp://anonymous@hostile.example/", false);
  EXPECT_EQ(Calls(), CloseQuestion +
                         L"ftp connect host=hostile.example port=21 user=anonymous pass= dir=/ tls=0 | "
                         L"event connect ftp://anonymous@hostile.example 1");
  EXPECT_EQ(Connections(*C), L"ftp://anonymous@host,ftp://anonymous@hostile.example");
  EXPECT_EQ(Current(*C), L"ftp 1");
  Log.clear();

  // A password never matches an open connection; this time the user closes the current one.
  Answer = tdrYes;
  C->SetPath(L"ftp://anonymous:secret@host/", false);
  EXPECT_EQ(Calls(),
            CloseQuestion +
                L"event disconnect ftp://anonymous@hostile.example 1 | ftp close ftp://anonymous@hostile.example | "
                L"ftp connect host=host port=21 user=anonymous pass=secret dir=/ tls=0 | "
                L"event connect ftp://anonymous@host 1");
  EXPECT_EQ(Connections(*C), L"ftp://anonymous@host,ftp://anonymous@host");
  Log.clear();

  // Closing the current connection and then failing to log in: the panel goes back to what it
  // showed before the FTP sites, never to the model just freed.
  C->SetPath(L"ftp://nobody.example/", false);
  EXPECT_EQ(Calls(), CloseQuestion +
                         L"event disconnect ftp://anonymous@host 1 | ftp close ftp://anonymous@host | "
                         L"ftp connect host=nobody.example port=21 user=anonymous pass= dir=/ tls=0 | shell reread");
  EXPECT_EQ(Current(*C), L"shell");
  EXPECT_EQ(C->CurrentFTPIdx(), -1);
  EXPECT_EQ(C->ModelInUseForNonWinFSFTP(), nullptr);
  EXPECT_EQ(C->FTPModelCount(), 1);
}

TEST_F(Controler, DroppedConnectionsLeaveTheListInOrder) {
  auto C = Make();
  OpenDir(*C);
  Answer = tdrNo;
  for (const wchar_t* A : {L"ftp://host/", L"ftp://hostile.example/", L"ftp://third/"}) C->SetPath(A, false);
  ASSERT_EQ(Connections(*C), L"ftp://anonymous@host,ftp://anonymous@hostile.example,ftp://anonymous@third");
  ASSERT_EQ(C->CurrentFTPIdx(), 2);
  // A connection in the background drops: the panel stays where it is.
  Log.clear();
  static_cast<RecordingFTPModel*>(C->FTPModel(0))->LoseConnection();
  EXPECT_EQ(Calls(), L"event disconnect ftp://anonymous@host 0 | ftp close ftp://anonymous@host");
  EXPECT_EQ(Connections(*C), L"ftp://anonymous@hostile.example,ftp://anonymous@third");
  EXPECT_EQ(C->CurrentFTPIdx(), 1);
  EXPECT_EQ(Current(*C), L"ftp 1");
  // The one shown drops: back to the folder shown before the FTP sites.
  Log.clear();
  static_cast<RecordingFTPModel*>(C->FTPModel(1))->LoseConnection();
  EXPECT_EQ(Calls(), L"event disconnect ftp://anonymous@third 1 | ftp close ftp://anonymous@third | shell reread");
  EXPECT_EQ(Current(*C), L"shell");
  EXPECT_EQ(C->CurrentFTPIdx(), -1);

  // Removing the middle one of three keeps the order of the others.
  for (const wchar_t* A : {L"ftp://host/", L"ftp://third/"}) C->SetPath(A, false);
  ASSERT_EQ(Connections(*C), L"ftp://anonymous@hostile.example,ftp://anonymous@host,ftp://anonymous@third");
  C->RemoveFTPModel(1);
  C->RemoveFTPModel(5);
  C->RemoveFTPModel(-1);
  EXPECT_EQ(Connections(*C), L"ftp://anonymous@hostile.example,ftp://anonymous@third");
  EXPECT_EQ(C->CurrentFTPIdx(), 1);
  EXPECT_EQ(Current(*C), L"ftp 1");
  C->SetPath(L"ftp://anonymous@hostile.example/", false);
  EXPECT_EQ(Current(*C), L"ftp 0");
  EXPECT_EQ(C->FTPModelCount(), 2);
}

TEST_F(Controler, SettingsReachTheModelsThePanelSaysTheyDo) {
  auto C = Make();
  OpenDir(*C);
  C->SetImageSortAscIdx(11);
  C->SetPath(L"ftp://host/", false);
  C->SetPath(D + L"\\c.zip", false);
  ASSERT_EQ(Current(*C), L"archive");
  TBaseFrmLVModel* FTP = C->FTPModel(0);

  // Hidden items and the shell enumeration: the current model only.
  C->SetShowHiddenAndSystem(true);
  C->SetUseShellNameSpacesIfPossible(true);
  EXPECT_TRUE(Archive->bShowHiddenSystem && Archive->EnumFileSystemTroughShell);
  EXPECT_FALSE(Shell->bShowHiddenSystem || Shell->EnumFileSystemTroughShell);
  EXPECT_FALSE(FTP->bShowHiddenSystem);
  EXPECT_TRUE(C->ShowHiddenAndSystem() && C->UseShellNameSpacesIfPossible());

  C->SearchFrameShow();
  TBaseFrmLVModel* S = Search->Model();
  EXPECT_EQ(S->ImageSortAscIdx(), 11);  // copied when made
  C->SetFolderMustBeSorted(false);
  C->SetSortWithLogicalOrder(false);
  C->SetSortOrderAsc(true);
  C->SetSortColumn(3);
  C->SetImageSortAscIdx(21);
  C->SetImageSortDescIdx(22);
  for (TBaseFrmLVModel* M : {static_cast<TBaseFrmLVModel*>(Shell), static_cast<TBaseFrmLVModel*>(Archive), FTP}) {
    EXPECT_FALSE(M->SortFolders());
    EXPECT_FALSE(M->SortWithLogicalOrder());
    EXPECT_TRUE(M->SortOrderAsc());
    EXPECT_EQ(M->SortColumnIndex(), 3);
    EXPECT_EQ(M->ImageSortAscIdx(), 21);
    EXPECT_EQ(M->ImageSortDescIdx(), 22);
  }
  // Search results are always sorted folders first and in logical order.
  EXPECT_TRUE(S->SortFolders());
  EXPECT_TRUE(S->SortWithLogicalOrder());
  EXPECT_TRUE(S->SortOrderAsc());
  EXPECT_EQ(S->SortColumnIndex(), 3);
  EXPECT_EQ(S->ImageSortAscIdx(), 11);
  EXPECT_EQ(C->SortColumn(), 3);

  // A connection opened later sorts like the others.
  RecordingAltView View2;
  C->SetAlternativeView(&View2);
  C->SetPath(L"ftp://hostile.example/", false);
  TBaseFrmLVModel* FTP2 = C->FTPModel(1);
  EXPECT_TRUE(FTP2->SortOrderAsc());
  EXPECT_FALSE(FTP2->SortFolders());
  EXPECT_EQ(FTP2->SortColumnIndex(), 3);
  EXPECT_EQ(FTP2->ImageSortDescIdx(), 22);
  EXPECT_EQ(FTP2->AlternativeView(), &View2);
}

TEST_F(Controler, TheAlternativeViewFollowsThePanel) {
  auto C = Make();
  OpenDir(*C);
  RecordingAltView V;
  C->SetAlternativeView(&V);
  EXPECT_EQ(Calls(), L"shell reread");  // refilled so that the view shows the list
  EXPECT_EQ(V.ParentLV(), C.get());
  EXPECT_EQ(Shell->AlternativeView(), &V);
  EXPECT_EQ(Archive->AlternativeView(), &V);
  const int Doc = IndexOf(*C, L"doc.txt");
  V.OnFocusedItemChanged(&V, Doc);
  EXPECT_EQ(C->GetFocusedItemIndex(), Doc);
  Log.clear();
  C->SetAlternativeView(nullptr);
  EXPECT_EQ(Shell->AlternativeView(), nullptr);
  EXPECT_EQ(Calls(), L"");
}

TEST_F(Controler, OperationsBetweenPanelsGoToTheModelThatCanDoThem) {
  auto Left = Make();
  RecordingArchiveModel* LeftArchive = Archive;
  OpenDir(*Left);
  auto Right = Make();
  OpenDir(*Right, L"sub");
  const TNotifyEvent Cb = [](TObject*) {};

  // File system to an FTP site: the FTP model copies this panel's selection into its folder.
  Right->SetPath(L"ftp://host/", false);
  Left->SetItemSelected(IndexOf(*Left, L"doc.txt"), true);
  Log.clear();
  EXPECT_TRUE(Left->QueryFileOpFromOuterFrame(Right.get(), opCopy, Cb, Cb, Cb, false, false, false));
  EXPECT_TRUE(Left->QueryFileOpFromOuterFrame(Right.get(), opMoveRename, Cb, Cb, Cb, true, true, false));
  EXPECT_TRUE(Left->QueryFileOpFromOuterFrame(Right.get(), opCopy, Cb, Cb, Cb, false, false, true));
  EXPECT_EQ(Calls(),
            L"ftp launch op=1 target=<nil> cb=1 silent=0 src=doc.txt | "
            L"ftp launch op=2 target=<nil> cb=0 silent=1 src=doc.txt | "
            L"ftp launch op=1 target=<nil> cb=1 silent=0 src=" +
                ExtractFileName(D));
  // Nothing selected: the focused row, never "..".
  Left->DeselectAll();
  Left->SetFocusedItem(IndexOf(*Left, L"c.zip"));
  Log.clear();
  Left->QueryFileOpFromOuterFrame(Right.get(), opCopy, Cb, Cb, Cb, false, false, false);
  Left->SetFocusedItem(IndexOf(*Left, L".."));
  Left->QueryFileOpFromOuterFrame(Right.get(), opCopy, Cb, Cb, Cb, false, false, false);
  EXPECT_EQ(Calls(),
            L"ftp launch op=1 target=<nil> cb=1 silent=0 src=c.zip | "
            L"ftp launch op=1 target=<nil> cb=1 silent=0 src=");

  // File system to file system: this panel's model, with the other panel's folder.
  Right->SetPath(D + L"\\sub", false);
  Log.clear();
  EXPECT_TRUE(Left->QueryFileOpFromOuterFrame(Right.get(), opRecycle, Cb, Cb, Cb, false, false, false));
  EXPECT_EQ(Calls(), L"shell launchsel op=3 target=sub cb=1 silent=0 parent=0");

  // From an archive: the archive model does the work; deleting there asks first.
  Left->SetPath(D + L"\\c.zip", false);
  ASSERT_EQ(Left->ModelInUse(), LeftArchive);
  Log.clear();
  EXPECT_TRUE(Left->QueryFileOpFromOuterFrame(Right.get(), opCopy, Cb, Cb, Cb, false, true, false));
  Answer = tdrNo;
  EXPECT_FALSE(Left->QueryFileOpFromOuterFrame(Right.get(), opKill, Cb, Cb, Cb, false, false, false));
  Answer = tdrYes;
  EXPECT_TRUE(Left->QueryFileOpFromOuterFrame(Right.get(), opRecycle, Cb, Cb, Cb, false, false, false));
  EXPECT_EQ(Calls(),
            L"archive launchsel op=1 target=sub cb=0 silent=1 parent=0 | "
            L"msg Are you sure you want to delete? | "
            L"msg Are you sure you want to delete? | "
            L"archive launchsel op=3 target=sub cb=1 silent=0 parent=0");
}

// The request's end is told once for every request that reached a model, to whichever model did
// the work; a deletion declined at its question reaches none and tells nobody.
TEST_F(Controler, ARequestTellsItsEndOnceWhateverModelRunsIt) {
  auto Left = Make();
  RecordingArchiveModel* LeftArchive = Archive;
  OpenDir(*Left);
  auto Right = Make();
  OpenDir(*Right, L"sub");
  Left->SetItemSelected(IndexOf(*Left, L"doc.txt"), true);
  int Ended = 0;
  auto Req = [&](TOperationBetweenFrames Kind) {
    TOperationRequest R;
    R.Kind = Kind;
    R.Options.BackGround = false;
    R.OnEnded = [&Ended] { ++Ended; };
    return R;
  };
  Log.clear();
  EXPECT_TRUE(Left->QueryFileOp(Req(opCopy), Right.get()));
  EXPECT_EQ(Ended, 1);
  std::wstring Seen = Calls();
  Right->SetPath(L"ftp://host/", false);
  Log.clear();
  EXPECT_TRUE(Left->QueryFileOp(Req(opCopy), Right.get()));
  EXPECT_EQ(Ended, 2);
  Seen += L" | " + Calls();
  Right->SetPath(D + L"\\sub", false);
  Left->SetPath(D + L"\\c.zip", false);
  ASSERT_EQ(Left->ModelInUse(), LeftArchive);
  Log.clear();
  Answer = tdrNo;
  EXPECT_FALSE(Left->QueryFileOp(Req(opKill), Right.get()));
  EXPECT_EQ(Ended, 2);
  Answer = tdrYes;
  EXPECT_TRUE(Left->QueryFileOp(Req(opKill), Right.get()));
  EXPECT_EQ(Ended, 3);
  Seen += L" | " + Calls();
  EXPECT_EQ(Seen,
            L"shell launchsel op=1 target=sub cb=0 silent=0 parent=0 | "
            L"ftp launch op=1 target=<nil> cb=0 silent=0 src=doc.txt | "
            L"msg Are you sure you want to delete? | "
            L"msg Are you sure you want to delete? | "
            L"archive launchsel op=4 target=sub cb=0 silent=0 parent=0");
}

TEST_F(Controler, ArchivesAreMadeAndOpenedFromTheFileSystemOnly) {
  auto C = Make();
  OpenDir(*C);
  PItemIDList Target = ILCreateFromPathW((D + L"\\sub").c_str());
  C->SetItemSelected(IndexOf(*C, L"doc.txt"), true);
  C->SetItemSelected(IndexOf(*C, L".."), true);
  EXPECT_TRUE(C->UnArchiveSelected(Target, false, true));
  EXPECT_TRUE(C->DoArchiveSelected(Target, true, false, true));
  TStringList Paths;
  Paths.Add(D + L"\\a");
  Paths.Add(D + L"\\doc.txt");
  EXPECT_TRUE(C->DoArchiveSelected(Target, Paths, false, false));
  EXPECT_EQ(Calls(),
            L"archive launch op=7 target=sub cb=0 silent=1 src=doc.txt | "
            L"archive launch op=6 target=sub cb=0 silent=0 src=" +
                ExtractFileName(D) + L" | archive launch op=6 target=sub cb=0 silent=0 src=a,doc.txt");

  C->SetPath(D + L"\\c.zip", false);
  try {
    C->UnArchiveSelected(Target, false, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(),
              L"Unarchive is not supported from inside a non-shell file system.\r\n"
              L"Please use Copy first to repatriate the item into a regular folder.");
  }
  EXPECT_THROW(C->DoArchiveSelected(Target, false, false, false), Exception);
  C->SetPath(L"ftp://host/", false);
  Log.clear();
  EXPECT_FALSE(C->UnArchiveSelected(Target, false, false));
  EXPECT_EQ(Calls(), L"beep");
  ILFree(Target);
}

TEST_F(Controler, TheSearchSheetIsMadeOnceAndGuarded) {
  auto C = Make();
  OpenDir(*C);
  try {
    C->SearchFrameStart();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Find requests can not be used outside the Search module");
  }
  EXPECT_THROW(C->SetOnSearchBegin(nullptr), Exception);
  EXPECT_THROW(C->SearchFrameQuit(), Exception);
  EXPECT_THROW(C->SearchFindFile(), Exception);
  C->SearchFrameShow();
  C->SearchFrameShow();
  EXPECT_EQ(SearchModelsMade, 1);
  EXPECT_EQ(Current(*C), L"search");
  C->SearchFrameStart();
  C->SearchFrameAbort();
  C->SearchFrameQuit();
  int Begun = 0;
  C->SetOnSearchBegin([&](TObject*) { ++Begun; });
  Search->Begin(nullptr);
  EXPECT_EQ(Begun, 1);
  EXPECT_EQ(Calls(), L"search start | search abort");

  Log.clear();
  Search->NeedToQuit(Search->Model());
  EXPECT_EQ(Calls(), L"shell pidl <D>");
  EXPECT_EQ(Current(*C), L"shell");
  EXPECT_THROW(C->SearchFrameStart(), Exception);

  // Background results reach the shell (or search) model only.
  TModelRequestResult R;
  Log.clear();
  C->WMCommonThreadCallback(R);
  C->SetPath(D + L"\\c.zip", false);
  C->WMCommonThreadCallback(R);
  EXPECT_EQ(Calls(), L"shell callback | archive handle <D>\\c.zip | archive open <D>\\c.zip");
}

// The real search-results model through its link: what a search sheet plugs in.
TEST_F(Controler, TheSearchResultsModelPlugsIn) {
  TFrmSearchFSLink* Link = nullptr;
  TControlerModels M;
  M.SearchModel = [&] {
    auto L = std::make_unique<TFrmSearchFSLink>();
    Link = L.get();
    return std::unique_ptr<TSearchModelLink>(std::move(L));
  };
  FakeView V;
  TFrmLVControler C(&V, nullptr, std::move(M));
  C.SetImageSortDescIdx(4);
  C.SearchFrameShow();
  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(C.ModelInUse(), Link->SearchFS());
  EXPECT_EQ(C.SearchFindFile(), Link->SearchFS()->FindFileObject());
  EXPECT_EQ(Link->SearchFS()->ImageSortDescIdx(), 4);
  C.SetFolderMustBeSorted(false);
  EXPECT_TRUE(Link->SearchFS()->SortFolders());
  int Finished = 0;
  C.SetOnSearchFinish([&](TObject*) { ++Finished; });
  Link->SearchFS()->OnSearchFinish(nullptr);
  EXPECT_EQ(Finished, 1);
  Link->SearchFS()->FINeedToQuit(Link->SearchFS());
  EXPECT_EQ(C.ModelInUse(), C.ModelInUseForThisFS());
}

TEST_F(Controler, ForwardedOperationsFollowTheCurrentModel) {
  auto C = Make();
  OpenDir(*C);
  // The ".." row is a parent of everything: the folder the child lies in is found instead.
  PItemIDList Child = ILCreateFromPathW((D + L"\\a\\b.zip").c_str());
  EXPECT_TRUE(C->SetFocusedByParenthood(Child));
  EXPECT_EQ(C->ItemDisplayName(C->GetFocusedItemIndex()), L"a");
  ILFree(Child);
  EXPECT_EQ(C->Path(), Shell->Path);

  C->SetPath(D + L"\\c.zip", false);
  Archive->AddItem(L"..");
  Archive->AddItem(L"inner.txt", 5);
  Archive->Path = L"c.zip\\";
  Views.back()->ItemsCount = 2;  // what the archive's listing tells the view
  Views.back()->Focused = -1;
  EXPECT_EQ(C->Count(), 2);
  EXPECT_EQ(C->Path(), L"c.zip\\");
  EXPECT_EQ(C->GetFocusedItemIndex(), -1);
  EXPECT_EQ(C->ItemDisplayName(1), L"inner.txt");
  EXPECT_TRUE(C->ItemIsUpDirDotDot(0));
  EXPECT_EQ(C->ItemDisplayName(9), L"");
  EXPECT_FALSE(C->ItemExist(9));
  C->SetItemSelected(9, true);  // no row: nothing
  C->SetFocusedItem(1);
  EXPECT_EQ(C->GetFocusedItemIndex(), 1);
  EXPECT_TRUE(C->GetItemFocused(1));
  C->SelectAll(false);
  EXPECT_TRUE(C->GetItemSelected(1));
  EXPECT_FALSE(C->GetItemSelected(0));
  TFilterAttributes F;
  F.CurFilterFN = L"*.txt";
  C->SetFilterAttrs(F);
  EXPECT_EQ(Archive->FilterAttrs.CurFilterFN, L"*.txt");
  EXPECT_EQ(Shell->FilterAttrs.CurFilterFN, L"");
  Archive->CalcDirSizeContinue = true;
  C->AbortCalcDirSize();
  EXPECT_FALSE(Archive->CalcDirSizeContinue);

  // A new folder with an absolute path is made on disk whatever the panel shows.
  Log.clear();
  EXPECT_TRUE(C->CreateNewDir(L"D:\\new"));
  EXPECT_TRUE(C->CreateNewDir(L"\\\\srv\\share\\new"));
  EXPECT_FALSE(C->CreateNewDir(L"relative"));  // the archive model's own answer
  EXPECT_EQ(Calls(), L"shell mkdir D:\\new | shell mkdir \\\\srv\\share\\new");
}

TEST_F(Controler, RealFilesForItemsLeaveNoEmptyFolderBehind) {
  TempDir Temp;
  wchar_t OldTmp[MAX_PATH]{}, OldTemp[MAX_PATH]{};
  GetEnvironmentVariableW(L"TMP", OldTmp, MAX_PATH);
  GetEnvironmentVariableW(L"TEMP", OldTemp, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", Temp.Path().c_str());
  SetEnvironmentVariableW(L"TEMP", Temp.Path().c_str());
  FinalizeFileFolderFcts();
  const std::wstring Made = Temp.Path() + L"QZTmp\\";

  ExtractFromVirtual = [](TCommonFrmLVModel*, PFSItem, const std::wstring&, bool) {
    auto L = std::make_unique<TStringList>();
    L->Add(L"C:\\somewhere\\f.txt");
    return L;
  };
  auto C = Make();
  OpenDir(*C);
  auto Names = C->ForceSelectionToRealShellAndReturnList(false, false, false);
  ASSERT_TRUE(Names);
  EXPECT_EQ(Names->Text(), L"f.txt\r\n");
  EXPECT_FALSE(DirectoryExists(Made + L"Tmp0"));  // nothing was copied there

  C->SetPath(D + L"\\c.zip", false);
  auto Files = C->ForceSelectionToRealShellAndReturnList(true, false, false);
  ASSERT_TRUE(Files);
  EXPECT_EQ(Files->Text(), Made + L"Tmp0\\x.txt\r\n");
  EXPECT_TRUE(FileExists(Made + L"Tmp0\\x.txt"));

  // Nothing extracted: no list and no folder; with AllowPartial an empty list and no folder.
  Archive->ExtractResult = false;
  Archive->ExtractWrites = false;
  EXPECT_EQ(C->ForceSelectionToRealShellAndReturnList(true, false, false), nullptr);
  auto None = C->ForceSelectionToRealShellAndReturnList(true, true, false);
  ASSERT_TRUE(None);
  EXPECT_EQ(None->Count(), 0);
  auto Left = ListFolder(Made, L"*", lfoFolders, nullptr, nullptr, true, false, true);
  EXPECT_EQ(Left->Text(), L"Tmp0\r\n");
  EXPECT_EQ(C->ForceFSItemToRealShellAndReturnList(nullptr, true, true, false), nullptr);

  C.reset();
  SetEnvironmentVariableW(L"TMP", OldTmp);
  SetEnvironmentVariableW(L"TEMP", OldTemp);
  FinalizeFileFolderFcts();
}
