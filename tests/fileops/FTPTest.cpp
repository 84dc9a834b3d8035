// The FTP client against the loopback peers of tests/peers/ftp_server.py (plain FTP, FEAT with
// MLSD, MS-DOS listings, explicit FTPS requiring TLS session reuse on data connections, the
// certificate cases, and vsftpd with implicit FTPS), and the tests of everyday work also against
// vsftpd, ProFTPD and Pure-FTPd as Debian ships them (tests/peers/ftp_real.py).
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "FTPTestAuthority.h"
#include "SevenZipRunTree.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/ftp/FTP.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::map<std::string, std::string> Ports(const char* Variable = "QZ_FTP_STATE") {
  std::map<std::string, std::string> m;
  const char* state = std::getenv(Variable);
  if (!state) return m;
  std::ifstream f(std::string(state) + "/ports");
  std::string line;
  while (std::getline(f, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

std::wstring Root() {
  const char* r = std::getenv("QZ_FTP_ROOT");
  return r ? qztest::UnixToWinePath(r) : std::wstring();
}

// What the callbacks saw and answer.
struct Session {
  std::vector<std::wstring> Questions;
  std::vector<std::uint32_t> Buttons;
  std::vector<TDlgMessModalResult> Answers;  // given in order; dmmrYes when none left
  std::wstring Target;                       // downloads go below it
  std::wstring Password;                     // answer of the password prompt
  int PasswordAsked = 0;
  std::int64_t AbortAfter = -1;  // progress answers "stop" once this many bytes went through
  std::vector<std::int32_t> ItemResults;
  std::vector<TSSLPeerCertificate> Certificates;  // the certificates that failed the check
  bool TrustCertificates = true;                  // the answer to them
};

std::uint32_t OnConfirm(void* s, TBtnTypes b, TDlgType, const std::wstring& Text, const std::wstring&) {
  auto* S = static_cast<Session*>(s);
  S->Questions.push_back(Text);
  S->Buttons.push_back(b);
  if (S->Answers.empty()) return dmmrYes;
  auto a = S->Answers.front();
  S->Answers.erase(S->Answers.begin());
  return a;
}

HRESULT OnPassword(void* s, std::wstring& Password) {
  auto* S = static_cast<Session*>(s);
  ++S->PasswordAsked;
  if (S->Password.empty()) return E_ABORT;
  Password = S->Password;
  return S_OK;
}

HRESULT OnProgress(void* s, bool Total, std::int64_t Value) {
  auto* S = static_cast<Session*>(s);
  if (!Total && Value < 0) S->ItemResults.push_back(static_cast<std::int32_t>(-Value - 1));
  if (!Total && S->AbortAfter >= 0 && Value > S->AbortAfter) return E_ABORT;
  return S_OK;
}

TStream* OnDest(void* s, const std::wstring& FileName, bool) {
  auto* S = static_cast<Session*>(s);
  if (!FileName.empty() && FileName[0] == L'*') {
    ForceDirectories(S->Target + L"\\" + FileName.substr(1));
    return nullptr;
  }
  std::wstring full = S->Target + L"\\" + FileName;
  ForceDirectories(ExtractFilePath(full));
  return new TFTPTempFileTarget(full);
}

HRESULT OnSource(void*, const std::wstring& FileName, TStream*& In) {
  In = new TFileStream(FileName, fmOpenRead | fmShareDenyNone);
  return S_OK;
}

class FTPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRunTreeSevenZip();
    ports = Ports();
    if (ports.empty()) GTEST_SKIP() << "no FTP peer (QZ_FTP_STATE)";
    session.Target = target.Path();
  }

  // The served folder as this machine names it, and a path below it as the server names it.
  std::wstring Root() const { return peer.empty() ? ::Root() : qztest::UnixToWinePath(Real("ROOT")); }
  std::wstring R(const std::wstring& Path) const {
    if (peer.empty()) return Path;
    std::wstring base = UTF8ToString(Real("BASE"));
    while (!base.empty() && base.back() == L'/') base.pop_back();
    return base + Path;
  }
  std::string Real(const std::string& Key) const {
    auto it = real.find(Key.empty() ? peer : peer + "_" + Key);
    return it == real.end() ? std::string() : it->second;
  }
  // The account that may write: qzuser on pyftpdlib, the server's own otherwise.
  std::wstring User() const { return peer.empty() ? L"qzuser" : UTF8ToString(Real("USER")); }

  TComPtr<TFTPOutArchive> Open(const std::string& Server, const std::wstring& User = L"qzuser",
                               const std::wstring& Pass = L"qzpass", bool Passive = true) {
    auto a = CreateFTPOutArchive(SevenZipLibraryPath());
    a->SetFTPConfirmActionCallback(&session, OnConfirm);
    a->SetPasswordCallback(&session, OnPassword);
    a->SetProgressCallback(&session, OnProgress);
    a->SetGetSrcClassicStreamCallBack(&session, OnSource);
    TrustAsTold(*a.get());
    TFTPSettings rec;
    rec.TargetHost = L"127.0.0.1";
    rec.TargetPort = UTF8ToString(ports[Server]);
    rec.UserName = User;
    rec.Password = Pass;
    if (!peer.empty()) {
      // A real server offers plain FTP and AUTH TLS on one port (ProFTPD implicit TLS on another).
      rec.TargetPort = UTF8ToString(Real(Server == "IMPLICIT" ? "IMPLICIT" : ""));
      if (User == L"qzuser") rec.UserName = this->User(), rec.Password = UTF8ToString(Real("PASS"));
    }
    rec.PassiveMode = Passive;
    rec.AutoTLS = Server.rfind("TLS", 0) == 0;
    rec.FullSSL = Server == "IMPLICIT";
    TStrings* l = &log;
    EXPECT_TRUE(a->OpenFTP(rec, l));
    return a;
  }

  void TrustAsTold(TFTPInArchive& A) {
    A.SetCertificateCallback([this](const TSSLPeerCertificate& C, const std::wstring&, const std::wstring&) {
      session.Certificates.push_back(C);
      return session.TrustCertificates;
    });
  }

  int CountLog(const std::wstring& Part) const {
    int n = 0;
    for (int i = 0; i < log.Count(); ++i) n += log[i].find(Part) != std::wstring::npos;
    return n;
  }

  std::map<std::wstring, std::uint32_t> Names(TFTPInArchive& A) {
    std::map<std::wstring, std::uint32_t> m;
    for (std::uint32_t i = 0; i < A.GetNumberOfItems(); ++i) m[A.GetItemName(i)] = i;
    return m;
  }

  void Download(TFTPInArchive& A, const std::vector<std::wstring>& Which) {
    auto names = Names(A);
    std::vector<std::uint32_t> idx;
    for (auto& w : Which) idx.push_back(names.at(w));
    A.SetGetDestStreamCallBack(&session, OnDest);
    A.ExtractItems(idx.data(), static_cast<std::uint32_t>(idx.size()), false, nullptr, nullptr);
  }

  std::map<std::string, std::string> ports;
  std::string peer;                         // empty: pyftpdlib; else VSFTPD, PROFTPD, PUREFTPD
  std::map<std::string, std::string> real;  // the ports file of the real servers
  Session session;
  qztest::TempDir target;
  TStringList log;
};

// The tests of everyday work, run against each server.
class FTPServerTest : public FTPTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    FTPTest::SetUp();
    if (IsSkipped()) return;
    peer = GetParam();
    if (peer == "PYFTPDLIB") {
      peer.clear();
      return;
    }
    real = Ports("QZ_FTP_REAL_STATE");
    if (Real("").empty()) GTEST_SKIP() << "no " << peer << " peer (QZ_FTP_REAL_STATE)";
  }
  int Listings() const { return CountLog(L" : LIST") + CountLog(L" : MLSD"); }
};

std::string ServerName(const ::testing::TestParamInfo<const char*>& I) { return I.param; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Servers, FTPServerTest, ::testing::Values("PYFTPDLIB", "VSFTPD", "PROFTPD", "PUREFTPD"),
                         ServerName);

TEST_P(FTPServerTest, LoginListCacheAndLog) {
  std::wstring site = Root() + L"\\cache";
  ForceDirectories(site + L"\\inner");
  qztest::WriteAll(site + L"\\one.txt", "1");
  // Anonymous where the server takes it (pyftpdlib, vsftpd), else the server's account.
  const bool anonymous = peer.empty() || User() == L"anonymous";
  const std::wstring user = anonymous ? L"anonymous" : User();
  {
    auto a = anonymous ? Open("PLAIN", L"anonymous", L"guest@") : Open("PLAIN");
    EXPECT_EQ(log[0], L"BEGIN QZ FTP LOG:");
    EXPECT_NE(log[1].find(L" : LOGIN attempt on 127.0.0.1"), std::wstring::npos);
    EXPECT_EQ(CountLog(L"PASS <hidden>"), 1);
    EXPECT_EQ(CountLog(L"guest@ "), 0);
    EXPECT_EQ(CountLog(L"qzpass"), 0);
    EXPECT_EQ(CountLog(L" : LOGIN SUCCEEDED"), 1);
    // The first line the client sent (after the server's greeting, one line or several).
    int first = 0;
    while (first < log.Count() && log[first].rfind(L">", 0) != 0) ++first;
    ASSERT_LT(first, log.Count());
    EXPECT_NE(log[first].rfind(L">" + user + L"@127.0.0.1 ", 0), std::wstring::npos);
    EXPECT_NE(a->ServerType().find(L"UNIX"), std::wstring::npos);
    EXPECT_EQ(a->Connection()->UseMLSDList, peer == "PUREFTPD");  // the one that names MLSD in FEAT

    std::wstring cur;
    ASSERT_TRUE(a->FTPListPath(R(L"/cache"), cur));
    EXPECT_EQ(cur, R(L"/cache/"));
    auto names = Names(*a.get());
    ASSERT_EQ(names.size(), 2u);
    std::uint32_t one = names.at(L"one.txt");
    EXPECT_EQ(a->GetItemPath(one), R(L"/cache/one.txt"));
    EXPECT_EQ(a->GetItemSize(one), 1);
    EXPECT_TRUE(a->GetItemIsFolder(names.at(L"inner")));
    EXPECT_EQ(a->GetItemProp(names.at(L"inner"), 9).Value().ulVal, 0x10u);
    EXPECT_EQ(a->GetItemProp(one, 9).Value().ulVal, 0x80u);
    EXPECT_EQ(a->GetItemProp(one, 12).Type(), VT_FILETIME);
    // The attributes as the server gives them: LIST's "ls" mode, or MLSD's "UNIX.mode" digits.
    EXPECT_EQ(std::wstring(a->GetItemProp(one, 25).Value().bstrVal).substr(0, 4),
              a->Connection()->UseMLSDList ? L"0664" : L"-rw-");
    EXPECT_THROW(a->GetItemProp(one, 8), Exception);

    // A folder entered twice on one connection is listed by the server once, until the cache goes.
    const int lists = Listings();
    ASSERT_TRUE(a->FTPListPath(R(L"/"), cur));
    ASSERT_TRUE(a->FTPListPath(R(L"/cache"), cur));
    EXPECT_EQ(Listings(), lists + 1);
    EXPECT_EQ(Names(*a.get()).size(), 2u);
    a->FTPClearCache();
    ASSERT_TRUE(a->FTPListPath(R(L"/cache/"), cur));
    EXPECT_EQ(Listings(), lists + 2);

    ASSERT_TRUE(a->Back(cur));
    EXPECT_EQ(cur, R(L"/"));
    EXPECT_TRUE(a->FTPPathExists(R(L"/cache/inner")));
    EXPECT_FALSE(a->FTPPathExists(R(L"/nowhere")));
    EXPECT_EQ(a->FTPCurrentDir(), R(L"/"));
    EXPECT_THROW(a->FTPListPath(R(L"/nowhere"), cur), EFTPError);
    a->Close();
  }
  EXPECT_NE(log[log.Count() - 1].find(L" : LOGOUT from " + user + L"@127.0.0.1"), std::wstring::npos);
}

TEST_F(FTPTest, RefusedLoginsAndPasswordPrompt) {
  auto a = CreateFTPOutArchive(SevenZipLibraryPath());
  a->SetPasswordCallback(&session, OnPassword);
  TFTPSettings rec;
  rec.TargetHost = L"127.0.0.1";
  rec.TargetPort = UTF8ToString(ports["PLAIN"]);
  rec.UserName = L"qzuser";
  rec.Password = L"wrong";
  TStrings* l = &log;
  try {
    a->OpenFTP(rec, l);
    ADD_FAILURE() << "a wrong password logged in";
  } catch (const EFTPError& e) {
    EXPECT_NE(e.Message().find(L"530"), std::wstring::npos) << e.what();
  }
  EXPECT_EQ(CountLog(L" : LOGIN FAILED!"), 1);

  // Nobody listening: a clear message, not a crash.
  rec.TargetPort = L"1";
  try {
    a->OpenFTP(rec, l);
    ADD_FAILURE();
  } catch (const EFTPError& e) {
    EXPECT_FALSE(e.Message().empty());
  }
  rec.TargetHost = L"  ";
  EXPECT_THROW(a->OpenFTP(rec, l), EFTPError);

  // A missing password is asked once; "user LF password" sets both; a refusal is no login.
  rec.TargetHost = L"127.0.0.1";
  rec.TargetPort = UTF8ToString(ports["PLAIN"]);
  rec.UserName = L"someone";
  rec.Password.clear();
  session.Password = L"qzuser\nqzpass";
  EXPECT_TRUE(a->OpenFTP(rec, l));
  EXPECT_EQ(session.PasswordAsked, 1);
  EXPECT_EQ(rec.UserName, L"qzuser");
  EXPECT_EQ(rec.Password, L"qzpass");
  rec.Password.clear();
  session.Password = L"qzpass";
  EXPECT_TRUE(a->OpenFTP(rec, l));
  EXPECT_EQ(rec.UserName, L"qzuser");
  session.Password.clear();
  rec.Password.clear();
  EXPECT_FALSE(a->OpenFTP(rec, l));
}

TEST_P(FTPServerTest, DownloadsFilesAndFoldersInBothModes) {
  std::wstring site = Root() + L"\\down";
  ForceDirectories(site + L"\\tree\\deep\\empty");
  qztest::WriteAll(site + L"\\top.bin", std::string(300000, 'x'));
  qztest::WriteAll(site + L"\\tree\\a.txt", "aaa");
  qztest::WriteAll(site + L"\\tree\\deep\\b.txt", "bbbb");
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    qztest::TempDir dest;
    session.Target = dest.Path();
    log.Clear();
    auto a = Open("PLAIN", L"qzuser", L"qzpass", passive);
    std::wstring cur;
    ASSERT_TRUE(a->FTPListPath(R(L"/down"), cur));
    Download(*a.get(), {L"top.bin", L"tree"});
    EXPECT_TRUE(session.Questions.empty());
    EXPECT_EQ(qztest::ReadAll(dest.Path() + L"\\top.bin"), std::string(300000, 'x'));
    EXPECT_EQ(qztest::ReadAll(dest.Path() + L"\\tree\\a.txt"), "aaa");
    EXPECT_EQ(qztest::ReadAll(dest.Path() + L"\\tree\\deep\\b.txt"), "bbbb");
    EXPECT_TRUE(DirectoryExists(dest.Path() + L"\\tree\\deep\\empty"));
    EXPECT_EQ(a->FTPCurrentDir(), R(L"/down/"));
    // Every listing and download on a data connection of the mode asked for.
    EXPECT_EQ(CountLog(passive ? L" : PASV" : L" : PORT 127,0,0,1,"), CountLog(L" : RETR") + Listings());
    EXPECT_EQ(CountLog(passive ? L" : PORT" : L" : PASV"), 0);
  }
}

TEST_F(FTPTest, BrokenTransfersHostileNamesAndAbort) {
  std::wstring site = Root() + L"\\broken";
  ForceDirectories(site);
  qztest::WriteAll(site + L"\\drop.bin", std::string(100000, 'd'));
  qztest::WriteAll(site + L"\\big.bin", std::string(4000000, 'b'));
  qztest::WriteAll(session.Target + L"\\drop.bin", "old");

  // The control connection dropped in the middle: the question names the item and only OK is
  // offered for the last one; the file at the target is left as it was, and no part remains.
  auto a = Open("PLAIN");
  std::wstring cur;
  ASSERT_TRUE(a->FTPListPath(L"/broken", cur));
  Download(*a.get(), {L"drop.bin"});
  ASSERT_EQ(session.Questions.size(), 1u);
  EXPECT_EQ(session.Buttons[0], Btn(btOK));
  EXPECT_NE(session.Questions[0].find(L"/broken/drop.bin"), std::wstring::npos);
  EXPECT_EQ(session.Questions[0].find(L"remaining items"), std::wstring::npos);
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\drop.bin"), "old");
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((session.Target + L"\\*.~qz*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  // The connection is gone: without a question to ask, the next operation says so.
  a->SetFTPConfirmActionCallback(nullptr, nullptr);
  EXPECT_THROW(a->FTPListPath(L"/broken", cur), EFTPConnectionLost);

  // With the question, Yes logs in again.
  a->SetFTPConfirmActionCallback(&session, OnConfirm);
  session.Questions.clear();
  ASSERT_TRUE(a->FTPListPath(L"/broken", cur));
  ASSERT_EQ(session.Questions.size(), 1u);
  EXPECT_NE(session.Questions[0].find(L"connection has been lost"), std::wstring::npos);

  // Stopped from the progress callback: "ABOR" logged, nothing under the target's name.
  session.Questions.clear();
  session.AbortAfter = 500000;
  Download(*a.get(), {L"big.bin", L"drop.bin"});
  EXPECT_EQ(CountLog(L" : ABOR"), 1);
  EXPECT_FALSE(FileExists(session.Target + L"\\big.bin"));
  EXPECT_TRUE(session.Questions.empty());
  session.AbortAfter = -1;

  // A name that would climb out of the target is refused; the other items arrive.
  ASSERT_TRUE(a->FTPListPath(L"/hostile", cur));
  EXPECT_EQ(a->GetNumberOfItems(), 2u);
  ASSERT_TRUE(a->FTPListPath(L"/", cur));
  session.Questions.clear();
  Download(*a.get(), {L"hostile"});
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\hostile\\fine.txt"), "fine");
  EXPECT_FALSE(FileExists(ExtractFilePath(ExcludeTrailingPathDelimiter(session.Target)) + L"evil.txt"));
  ASSERT_EQ(session.Questions.size(), 1u);
  EXPECT_NE(session.Questions[0].find(L"cannot be written below the target folder"), std::wstring::npos);
}

TEST_F(FTPTest, MLSDAndDOSListings) {
  std::wstring site = Root() + L"\\lists";
  ForceDirectories(site + L"\\folder");
  qztest::WriteAll(site + L"\\file.dat", "12345");
  for (const char* server : {"MLSD", "DOS"}) {
    SCOPED_TRACE(server);
    auto a = Open(server);
    EXPECT_EQ(a->Connection()->UseMLSDList, std::string(server) == "MLSD");
    std::wstring cur;
    ASSERT_TRUE(a->FTPListPath(L"/lists", cur));
    auto names = Names(*a.get());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(a->GetItemIsFolder(names.at(L"folder")));
    EXPECT_EQ(a->GetItemSize(names.at(L"file.dat")), 5);
    EXPECT_EQ(CountLog(std::string(server) == "MLSD" ? L" : MLSD" : L" : LIST"), 1);
  }
  // Names that are not UTF-8 are read in the ANSI code page.
  auto a = Open("DOS");
  std::wstring cur;
  ASSERT_TRUE(a->FTPListPath(L"/latin1", cur));
  ASSERT_EQ(a->GetNumberOfItems(), 1u);
  EXPECT_EQ(a->GetItemName(0), L"caf\xE9.txt");
}

TEST_P(FTPServerTest, UploadsWithCollisionQuestions) {
  std::wstring site = Root() + L"\\up";
  ForceDirectories(site + L"\\sub");
  qztest::WriteAll(site + L"\\one.txt", "server one");
  qztest::WriteAll(site + L"\\sub\\deep.txt", "server deep");
  qztest::TempDir src;
  for (const wchar_t* n : {L"one.txt", L"two.txt", L"three.txt", L"deep.txt"})
    qztest::WriteAll(src.Path() + L"\\" + n, "local");
  auto a = Open("PLAIN");
  std::wstring cur;
  ASSERT_TRUE(a->FTPListPath(R(L"/up"), cur));
  auto batch = [&](std::vector<std::pair<std::wstring, std::wstring>> Items) {
    T7zBatchList b;
    for (auto& [local, packed] : Items) {
      auto it = std::make_unique<T7zBatchItem>();
      it->FileName = src.Path() + L"\\" + local;
      it->PackedPath = packed;
      it->IsFolder = local.empty();
      b.push_back(std::move(it));
    }
    return b;
  };
  // The first exists and the answer is No: skipped, the two others arrive.
  session.Answers = {dmmrNo};
  auto b = batch({{L"one.txt", L"one.txt"}, {L"two.txt", L"two.txt"}, {L"three.txt", L"new\\three.txt"}});
  a->AddItems(nullptr, 3, b);
  ASSERT_EQ(session.Questions.size(), 1u);
  EXPECT_NE(session.Questions[0].find(L"one.txt\r\nalready exists!"), std::wstring::npos);
  EXPECT_EQ(qztest::ReadAll(site + L"\\one.txt"), "server one");
  EXPECT_EQ(qztest::ReadAll(site + L"\\two.txt"), "local");
  EXPECT_EQ(qztest::ReadAll(site + L"\\new\\three.txt"), "local");
  EXPECT_EQ(session.ItemResults, (std::vector<std::int32_t>{0, 0, 0}));

  // A file in a sub-folder that exists there is asked about too (not only at the top).
  session.Questions.clear();
  session.Answers = {dmmrNoToAll};
  b = batch({{L"deep.txt", L"sub/deep.txt"}, {L"one.txt", L"one.txt"}, {L"three.txt", L"four.txt"}});
  a->AddItems(nullptr, 3, b);
  ASSERT_EQ(session.Questions.size(), 1u);
  EXPECT_NE(session.Questions[0].find(L"sub/deep.txt"), std::wstring::npos);
  EXPECT_EQ(qztest::ReadAll(site + L"\\sub\\deep.txt"), "server deep");
  EXPECT_EQ(qztest::ReadAll(site + L"\\one.txt"), "server one");
  EXPECT_EQ(qztest::ReadAll(site + L"\\four.txt"), "local");

  // Cancel ends the upload at once.
  session.Questions.clear();
  session.ItemResults.clear();
  session.Answers = {dmmrCancel};
  b = batch({{L"one.txt", L"one.txt"}, {L"two.txt", L"five.txt"}});
  a->AddItems(nullptr, 2, b);
  EXPECT_FALSE(FileExists(site + L"\\five.txt"));
  EXPECT_EQ(CountLog(L" : Cancel operation"), 1);
  EXPECT_EQ(session.ItemResults, (std::vector<std::int32_t>{0}));

  // A folder item makes the folders.
  b = batch({{L"", L"made/here"}});
  a->AddItems(nullptr, 1, b);
  EXPECT_TRUE(DirectoryExists(site + L"\\made\\here"));
}

TEST_P(FTPServerTest, RenameAndDeleteTrees) {
  std::wstring site = Root() + L"\\edit";
  ForceDirectories(site + L"\\tree\\a\\b");
  qztest::WriteAll(site + L"\\tree\\x.txt", "x");
  qztest::WriteAll(site + L"\\tree\\a\\b\\y.txt", "y");
  qztest::WriteAll(site + L"\\name.txt", "n");
  qztest::WriteAll(site + L"\\gone.txt", "g");
  auto a = Open("PLAIN");
  std::wstring cur;
  ASSERT_TRUE(a->FTPListPath(R(L"/edit"), cur));
  auto names = Names(*a.get());
  // Rename into a folder that does not exist yet: the folder is made first.
  T7zBatchList b(a->GetNumberOfItems());
  b[names.at(L"name.txt")] = std::make_unique<T7zBatchItem>();
  b[names.at(L"name.txt")]->PackedPath = L"moved/renamed.txt";
  a->RenameItem(nullptr, static_cast<std::uint32_t>(b.size()), b);
  EXPECT_EQ(qztest::ReadAll(site + L"\\moved\\renamed.txt"), "n");
  EXPECT_TRUE(session.Questions.empty());

  // A tree the server will not remove as it is gets emptied first; a file goes with DELE.
  T7zBatchList d;
  for (auto [name, folder] : {std::pair{L"tree", true}, std::pair{L"gone.txt", false}}) {
    auto it = std::make_unique<T7zBatchItem>();
    it->FileName = name;
    it->PackedPath = name;
    it->IsFolder = folder;
    d.push_back(std::move(it));
  }
  a->DeleteItems(nullptr, 2, d);
  EXPECT_FALSE(DirectoryExists(site + L"\\tree"));
  EXPECT_FALSE(FileExists(site + L"\\gone.txt"));
  EXPECT_TRUE(session.Questions.empty());
  EXPECT_EQ(Names(*a.get()).count(L"tree"), 0u);

  // A failure asks whether to go on; No stops with result 10.
  T7zBatchList e;
  e.push_back(std::make_unique<T7zBatchItem>());
  e[0]->PackedPath = e[0]->FileName = L"missing.txt";
  session.Answers = {dmmrNo};
  session.ItemResults.clear();
  a->DeleteItems(nullptr, 1, e);
  ASSERT_EQ(session.Questions.size(), 1u);
  EXPECT_NE(session.Questions[0].find(L"550"), std::wstring::npos);
  EXPECT_EQ(session.ItemResults, (std::vector<std::int32_t>{10}));
}

TEST_P(FTPServerTest, ExplicitTLSWithSessionReuse) {
  std::wstring site = Root() + L"\\secure";
  ForceDirectories(site);
  qztest::WriteAll(site + L"\\s.txt", "secret");
  auto a = Open("TLS");
  EXPECT_EQ(CountLog(L" : AUTH TLS"), 1);
  EXPECT_EQ(CountLog(L" : PROT P"), 1);
  std::wstring cur;
  ASSERT_TRUE(a->FTPListPath(R(L"/secure"), cur));
  ASSERT_EQ(a->GetNumberOfItems(), 1u);
  Download(*a.get(), {L"s.txt"});
  EXPECT_TRUE(session.Questions.empty());
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\s.txt"), "secret");
  EXPECT_TRUE(a->Connection()->DSock.LastErrorDesc.empty());
  qztest::TempDir src;
  qztest::WriteAll(src.Path() + L"\\up.txt", "uploaded");
  T7zBatchList b;
  b.push_back(std::make_unique<T7zBatchItem>());
  b[0]->FileName = src.Path() + L"\\up.txt";
  b[0]->PackedPath = L"up.txt";
  a->AddItems(nullptr, 1, b);
  EXPECT_EQ(qztest::ReadAll(site + L"\\up.txt"), "uploaded");
  EXPECT_EQ(CountLog(L"522"), 0);
}

TEST_P(FTPServerTest, ResumesTransfers) {
  std::wstring site = Root() + L"\\resume";
  ForceDirectories(site);
  std::string data(200000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  qztest::WriteAll(site + L"\\r.bin", data);
  auto a = Open("PLAIN");
  TQZFTPSend* c = a->Connection();
  ASSERT_TRUE(c->CanResume);
  // A download that has the first part goes on from its end.
  auto* m = new TMemoryStream();
  std::unique_ptr<TStream> own(m);
  m->WriteBuffer(data.data(), 50000);
  TStream* s = m;
  ASSERT_TRUE(c->RetrieveFileStream(s, UTF8Encode(R(L"/resume/r.bin")), true));
  EXPECT_EQ(CountLog(L" : REST 50000"), 1);
  ASSERT_EQ(m->GetSize(), static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(m->Memory()), data.size()), data);
  // Without resuming, a memory stream starts empty.
  ASSERT_TRUE(c->RetrieveFileStream(s, UTF8Encode(R(L"/resume/r.bin")), false));
  EXPECT_EQ(m->GetSize(), static_cast<std::int64_t>(data.size()));
  // An upload that the server has in part sends only the rest.
  qztest::WriteAll(site + L"\\u.bin", data.substr(0, 120000));
  TStream* in = m;
  ASSERT_TRUE(c->StoreFileStream(in, UTF8Encode(R(L"/resume/u.bin")), true));
  EXPECT_EQ(CountLog(L" : REST 120000"), 1);
  EXPECT_EQ(qztest::ReadAll(site + L"\\u.bin"), data);
}

TEST_F(FTPTest, EachCertificateCaseIsCheckedAgainstTheSystemStoreAndTheServerName) {
  if (ports["TLSSELF"].empty()) GTEST_SKIP() << "no certificate cases";
  ForceDirectories(Root() + L"\\certs");
  struct Case {
    const char* Server;
    bool AuthorityTrusted;
    unsigned Problems;  // 0: no question
  };
  // clang-format off
  const Case Cases[] = {
      {"TLSSELF",    false, cpSelfSigned},
      {"TLSEXPIRED", false, cpUnknownIssuer | cpExpired},
      {"TLSNAME",    false, cpUnknownIssuer | cpNameMismatch},
      {"TLSCA",      false, cpUnknownIssuer},
      {"TLSSELF",    true,  cpSelfSigned},
      {"TLSEXPIRED", true,  cpExpired},
      {"TLSNAME",    true,  cpNameMismatch},
      {"TLSCA",      true,  0},
  };
  // clang-format on
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string(c.Server) + (c.AuthorityTrusted ? " with the authority trusted" : ""));
    std::unique_ptr<qztest::TTrustedFTPTestAuthority> authority;
    if (c.AuthorityTrusted) {
      authority = std::make_unique<qztest::TTrustedFTPTestAuthority>();
      ASSERT_TRUE(authority->Added());
    }
    session.Certificates.clear();
    log.Clear();
    auto a = Open(c.Server);
    std::wstring cur;
    EXPECT_TRUE(a->FTPListPath(L"/certs", cur));
    if (!c.Problems) {
      EXPECT_TRUE(session.Certificates.empty());
      EXPECT_TRUE(a->Connection()->Sock.SSLPeer().Trusted());
      continue;
    }
    ASSERT_EQ(session.Certificates.size(), 1u);
    const TSSLPeerCertificate& got = session.Certificates[0];
    EXPECT_EQ(got.Problems, c.Problems) << CertificateProblemsText(got);
    EXPECT_NE(got.Subject.find(c.Problems & cpNameMismatch ? L"CN=other.example" : L"CN=localhost"), std::wstring::npos)
        << got.Subject;
    EXPECT_NE(got.Issuer.find(c.Problems & cpSelfSigned ? L"CN=localhost" : L"FTP test authority"), std::wstring::npos)
        << got.Issuer;
    EXPECT_EQ(got.Fingerprint.size(), 95u) << got.Fingerprint;  // 32 pairs and 31 colons
    EXPECT_EQ(got.ValidTo.size(), 23u) << got.ValidTo;
    EXPECT_EQ(CountLog(L"CERTIFICATE ACCEPTED"), 1);
  }
}

TEST_F(FTPTest, ARefusedCertificateEndsTheLoginBeforeThePasswordIsSent) {
  if (ports["TLSSELF"].empty()) GTEST_SKIP() << "no certificate cases";
  for (bool withCallback : {true, false}) {
    SCOPED_TRACE(withCallback ? "refused by the callback" : "without a callback");
    log.Clear();
    auto a = CreateFTPOutArchive(SevenZipLibraryPath());
    session.TrustCertificates = false;
    if (withCallback) TrustAsTold(*a.get());
    TFTPSettings rec;
    rec.TargetHost = L"127.0.0.1";
    rec.TargetPort = UTF8ToString(ports["TLSSELF"]);
    rec.UserName = L"qzuser";
    rec.Password = L"qzpass";
    rec.AutoTLS = true;
    TStrings* l = &log;
    // Refused like a refused password prompt: false, no exception, the reason in the log.
    EXPECT_FALSE(a->OpenFTP(rec, l));
    EXPECT_EQ(CountLog(L"CERTIFICATE REFUSED"), 1);
    EXPECT_EQ(CountLog(L"LOGIN FAILED!"), 1);
    EXPECT_EQ(CountLog(L"self-signed"), 2);  // the certificate's line and the reason
    EXPECT_EQ(CountLog(L" : USER"), 0);
    EXPECT_EQ(CountLog(L" : PASS"), 0);
  }
}

TEST_F(FTPTest, ImplicitTLSAgainstARealServer) {
  if (ports["IMPLICIT"].empty()) GTEST_SKIP() << "no implicit FTPS peer (vsftpd)";
  // vsftpd: TLS from the first byte, anonymous, data connections resuming the session.
  auto a = Open("IMPLICIT", L"anonymous", L"guest");
  ASSERT_TRUE(a->Connection()->Sock.SSLActive());
  EXPECT_EQ(CountLog(L" : AUTH TLS"), 0);
  EXPECT_EQ(CountLog(L" : PROT P"), 1);
  ASSERT_EQ(session.Certificates.size(), 1u);
  EXPECT_EQ(session.Certificates[0].Problems, static_cast<unsigned>(cpSelfSigned));
  // Not run as root, the server cannot confine the session: its start folder is the served one's
  // real path.
  std::wstring start = a->FTPCurrentDir(), cur;
  if (start.empty() || start.back() != L'/') start += L'/';
  ASSERT_TRUE(a->FTPListPath(start + L"pub", cur)) << start;
  ASSERT_EQ(a->GetNumberOfItems(), 1u);
  EXPECT_EQ(a->GetItemName(0), L"implicit.txt");
  Download(*a.get(), {L"implicit.txt"});
  EXPECT_TRUE(session.Questions.empty());
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\implicit.txt"), "over implicit TLS");
}

// The folders each real server serves from the start: thousands of entries, awkward names, a
// link to a folder, a folder linking to itself, an empty file and a folder it may not write.
TEST_P(FTPServerTest, ServedFoldersAsUsersHaveThem) {
  if (peer.empty()) GTEST_SKIP() << "the served folders are made for the real servers";
  auto a = Open("PLAIN");
  std::wstring cur;
  ASSERT_TRUE(a->FTPListPath(R(L"/many"), cur));
  EXPECT_EQ(a->GetNumberOfItems(), 3000u);

  const std::wstring unicode = L"\u00e9t\u00e9 \u65e5\u672c.txt";
  const std::vector<std::wstring> odd = {L"with spaces.txt", L"-dash.txt", L"--double", L"[brackets] (and).txt",
                                         unicode};
  for (const wchar_t* folder : {L"/names", L"/linked"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(a->FTPListPath(R(folder), cur));
    auto names = Names(*a.get());
    for (auto& n : odd) EXPECT_EQ(names.count(n), 1u) << UTF8Encode(n);
    ASSERT_EQ(names.count(L"sub dir"), 1u);
    EXPECT_TRUE(a->GetItemIsFolder(names.at(L"sub dir")));
  }
  // At the top the link to a folder is a folder; the tree below it and the empty file arrive.
  ASSERT_TRUE(a->FTPListPath(R(L"/"), cur));
  auto top = Names(*a.get());
  ASSERT_EQ(top.count(L"linked"), 1u);
  EXPECT_TRUE(a->GetItemIsFolder(top.at(L"linked")));
  Download(*a.get(), {L"names", L"zero.bin"});
  EXPECT_TRUE(session.Questions.empty());
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\names\\" + unicode), UTF8Encode(unicode));
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\names\\-dash.txt"), "-dash.txt");
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\names\\sub dir\\inner.txt"), "inner");
  ASSERT_TRUE(FileExists(session.Target + L"\\zero.bin"));
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\zero.bin"), "");

  // A folder holding a link to itself: the download ends, with the file once.
  session.Questions.clear();
  Download(*a.get(), {L"loop"});
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\loop\\l.txt"), "l");
  EXPECT_FALSE(FileExists(session.Target + L"\\loop\\again\\again\\l.txt"));

  // A folder the server may not write into: the error is asked about, nothing is left there.
  qztest::TempDir src;
  qztest::WriteAll(src.Path() + L"\\new.txt", std::string(100000, 'n'));
  ASSERT_TRUE(a->FTPListPath(R(L"/readonly"), cur));
  T7zBatchList b;
  b.push_back(std::make_unique<T7zBatchItem>());
  b[0]->FileName = src.Path() + L"\\new.txt";
  b[0]->PackedPath = L"new.txt";
  session.Questions.clear();
  session.ItemResults.clear();
  session.Answers = {dmmrNo};
  a->AddItems(nullptr, 1, b);
  ASSERT_EQ(session.Questions.size(), 1u);
  EXPECT_NE(session.Questions[0].find(L"/readonly/new.txt"), std::wstring::npos) << UTF8Encode(session.Questions[0]);
  EXPECT_NE(session.Questions[0].find(L"55"), std::wstring::npos) << UTF8Encode(session.Questions[0]);
  EXPECT_EQ(session.ItemResults, (std::vector<std::int32_t>{10}));
  EXPECT_FALSE(FileExists(Root() + L"\\readonly\\new.txt"));
  EXPECT_EQ(qztest::ReadAll(Root() + L"\\readonly\\kept.txt"), "kept");
}

// ProFTPD with TLS from the first byte, as the vsftpd test above.
TEST_F(FTPTest, ImplicitTLSAgainstProFTPD) {
  real = Ports("QZ_FTP_REAL_STATE");
  peer = "PROFTPD";
  if (Real("IMPLICIT").empty()) GTEST_SKIP() << "no ProFTPD peer (QZ_FTP_REAL_STATE)";
  auto a = Open("IMPLICIT");
  ASSERT_TRUE(a->Connection()->Sock.SSLActive());
  EXPECT_EQ(CountLog(L" : AUTH TLS"), 0);
  std::wstring cur;
  ASSERT_TRUE(a->FTPListPath(R(L"/names/sub dir"), cur));
  Download(*a.get(), {L"inner.txt"});
  EXPECT_TRUE(session.Questions.empty());
  EXPECT_EQ(qztest::ReadAll(session.Target + L"\\inner.txt"), "inner");
}
