// What the models need of the file-operation layer: the FTP connection name, and the recording
// fakes that stand for the operation dialog and the archive and FTP models until they land.
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "models/NonWinFSFakes.h"

using namespace qztest;

TEST(NonWinFS, FTPConnectionName) {
  struct Case {
    bool AutoTLS, FullSSL;
    const wchar_t* User;
    const wchar_t* Expected;
  };
  const Case Cases[] = {
      {false, false, L"anonymous", L"ftp://anonymous@host.example"},
      {true, false, L"bob", L"ftps://bob@host.example"},
      // Implicit TLS is named like explicit TLS: "sftp://" addresses are refused as another protocol.
      {false, true, L"bob", L"ftps://bob@host.example"},
      {false, false, L"", L"ftp://host.example"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::wstring(C.Expected).size());
    TFTPSettings S;
    S.TargetHost = L"host.example";
    S.AutoTLS = C.AutoTLS;
    S.FullSSL = C.FullSSL;
    S.UserName = C.User;
    EXPECT_EQ(FTPConnectionName(S), C.Expected);
  }
  TFTPSettings Defaults;
  EXPECT_EQ(Defaults.TargetPort, L"21");
  EXPECT_EQ(Defaults.Timeout, 15000);
  EXPECT_TRUE(Defaults.PassiveMode);
}

// The fakes keep the contract the real classes keep: the dialog owns the PIDLs it is given and
// fires its events in order; the archive model opens only what its layer handles.
TEST(NonWinFS, FakesKeepTheContract) {
  auto* Dialog = new RecordingFileOpDialog();
  std::vector<std::wstring> Events;
  Dialog->OnFrmFileOpCreated = [&](TObject*) { Events.push_back(L"created"); };
  Dialog->OnFrmFileOpLaunched = [&](TObject*) { Events.push_back(L"launched"); };
  Dialog->OnFrmFileOpDestroyed = [&](TObject*) { Events.push_back(L"destroyed"); };
  PItemIDList Full = ILCreateFromPathW(L"C:\\windows");
  int I = Dialog->AddFOToList();
  Dialog->ListFOParams(I, nullptr, ILFindLastID(Full), Full, -1, true);
  Dialog->PIDLTarget = ILCreateFromPathW(L"C:\\");
  Dialog->Confirm = false;
  Dialog->Execute(true);
  EXPECT_EQ(Events, (std::vector<std::wstring>{L"created", L"destroyed"}));
  EXPECT_EQ(Dialog->Calls, (std::vector<std::wstring>{L"AddFOToList", L"ListFOParams 0 sort", L"Execute modal"}));
  delete Dialog;  // frees the entry's PIDL and the target

  TempDir Dir;
  WriteAll(Dir / L"a.zip", "PK");
  FakeArchiveModel Archive;
  Archive.Handles = {Dir / L"a.zip"};
  PItemIDList Zip = ILCreateFromPathW((Dir / L"a.zip").c_str());
  PItemIDList Folder = ILCreateFromPathW(Dir.Path().c_str());
  EXPECT_FALSE(Archive.DoYouHandleThisNonFSAndKeepHandler(Folder, false));
  EXPECT_FALSE(Archive.SetPath(Folder, nullptr, 0));
  EXPECT_TRUE(Archive.DoYouHandleThisNonFSAndKeepHandler(Zip, true));
  EXPECT_TRUE(Archive.SetPath(Zip, nullptr, 0));
  EXPECT_EQ(Archive.CurrentNonWinFSName, Dir / L"a.zip");
  EXPECT_TRUE(Archive.IsPathStillAvailable());
  EXPECT_TRUE(Archive.IsWindowsFS());  // InitFS's default; the real model turns it off
  bool Quit = false;
  Archive.INeedToQuit = [&](TObject* Sender) { Quit = Sender == &Archive; };
  Archive.LoseLocation();
  EXPECT_TRUE(Quit);
  ILFree(Zip);
  ILFree(Folder);

  FakeFTPModel FTP;
  FTP.Reachable = {L"127.0.0.1"};
  TStringList Log;
  TFTPSettings S;
  S.TargetHost = L"127.0.0.1";
  EXPECT_TRUE(FTP.SetPathFTP(S, &Log));
  EXPECT_EQ(FTP.CurrentNonWinFSName, L"ftp://anonymous@127.0.0.1");
  EXPECT_EQ(Log.Count(), 1);
  S.TargetHost = L"unreachable";
  EXPECT_FALSE(FTP.SetPathFTP(S, &Log));
}
