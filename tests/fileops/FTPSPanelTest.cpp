// FTPS sites in the panels against the loopback peers with certificates made for each case: a
// certificate that fails the check (self-signed, expired, for another name, from an unknown
// authority) asks the question with the certificate's details and why; Cancel leaves the panel
// where it was and logs why; trusting once holds for this run, "always" keeps the fingerprint in
// the settings for the host and port; a changed certificate asks again and says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/GuiTest.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/FTPTestAuthority.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/ftpmodel/uFTPPanels.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "panel/PanelNavSupport.h"
#include "panel/PanelTestSupport.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "tests/panel/PanelHostForm.h"

namespace {

using namespace qzui_test;

std::wstring CasePort(const std::string& Name) {
  const char* state = std::getenv("QZ_FTP_STATE");
  if (!state) return {};
  std::ifstream f(std::string(state) + "/ports");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(Name + "=", 0) == 0) return UTF8ToString(line.substr(Name.size() + 1));
  return {};
}

class FTPSPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    if (CasePort("TLSSELF").empty()) GTEST_SKIP() << "no FTPS certificate cases";
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    UseRunTreeSevenZip();
    const char* Root = std::getenv("QZ_FTP_ROOT");
    ASSERT_TRUE(Root);
    ForceDirectories(qztest::UnixToWinePath(Root) + L"\\certs\\inside");
    Out = Dir.Folder() + L"\\out";
    CreateDirectoryW(Out.c_str(), nullptr);
    SavedSettings = CurrentSettingsFile;
    CurrentSettingsFile = Dir.Folder() + L"\\Quazelbrook.ini";
    DefaultFTPModelFactory = [] { return MakeFTPListModel(); };
    ForgetFTPCertificatesTrustedOnce();
    SavedUI = FTPLocationUI();
    FTPLocationUI().Login = [](const std::wstring&, std::wstring& User, std::wstring& Password) {
      User = L"qzuser";
      Password = L"qzpass";
      return true;
    };
    // Every task dialog is recorded and answered from Answers (Cancel when none is left).
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams& P) {
      Asked.push_back(D.MainInstruction + L"|" + D.Content);
      Buttons.push_back(D.CustomButtons + L"|" + D.VerificationText + L"|" + std::to_wstring(P.DefaultButton));
      int A = tdrCancel;
      if (!Answers.empty()) {
        A = Answers.front().first;
        D.VerificationChecked = Answers.front().second ? -1 : 0;
        Answers.erase(Answers.begin());
      }
      return A;
    };
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    L = Host->Frame21;
    L->ChangePath(Out);
    Pump();
  }
  void TearDown() override {
    TaskDialogExecutor = nullptr;
    Host.reset();
    Pump();
    if (!CasePort("TLSSELF").empty()) {
      DeleteFileW(qztest::FTPStateFile(L"use-alt-cert").c_str());
      FTPLocationUI() = SavedUI;
      CurrentSettingsFile = SavedSettings;
      ForgetFTPCertificatesTrustedOnce();
    }
    DefaultFTPModelFactory = nullptr;
  }

  static std::wstring Site(const std::string& Case) { return L"ftps://qzuser@127.0.0.1:" + CasePort(Case); }
  bool OnSite() {
    TFrmLVControler* C = L->MyFrmLVControler;
    return C->ModelInUseForNonWinFSFTP() && C->ModelInUse() == C->ModelInUseForNonWinFSFTP();
  }
  // Opens Case's site on a new connection: the panel first leaves every site it has open.
  void Open(const std::string& Case) {
    L->ChangePath(Out);
    Pump();
    while (L->MyFrmLVControler->FTPModelCount() > 0) L->MyFrmLVControler->RemoveFTPModel(0);
    Asked.clear();
    Buttons.clear();
    L->ChangePath(Site(Case) + L"/certs");
    Pump();
  }
  int LogCount(const std::wstring& Text) {
    TStrings* Log = L->MyFrmLVControler->FTPLog();
    int N = 0;
    for (int i = 0; Log && i < Log->Count(); ++i)
      if (Log->Strings(i).find(Text) != std::wstring::npos) ++N;
    return N;
  }
  std::wstring Kept(const std::string& Case) {
    TMemIniFile Ini(CurrentSettingsFile);
    return Ini.ReadString(L"FTPCertificates", L"127.0.0.1:" + CasePort(Case), L"");
  }
  bool HasRow(const std::wstring& Name) {
    for (int i = 0; i < L->MyFrmLVControler->Count(); ++i)
      if (L->MyFrmLVControler->ItemDisplayName(i) == Name) return true;
    return false;
  }
  static bool Has(const std::wstring& Text, const std::wstring& Part) { return Text.find(Part) != std::wstring::npos; }

  qztest::TempDir Dir;
  std::wstring Out, SavedSettings;
  TFTPLocationUI SavedUI;
  std::vector<std::wstring> Asked, Buttons;
  std::vector<std::pair<int, bool>> Answers;  // result, tick "Always trust this certificate"
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* L = nullptr;
};

TEST_F(FTPSPanelTest, EachCertificateThatFailsTheCheckAsksWithItsDetailsAndCancelStaysWhereThePanelWas) {
  qztest::TTrustedFTPTestAuthority Authority;
  ASSERT_TRUE(Authority.Added());
  struct Case {
    const char* Server;
    const wchar_t* Reason;
    const wchar_t* Subject;
  };
  const Case Cases[] = {
      {"TLSSELF", L"The certificate is self-signed", L"CN=localhost"},
      {"TLSEXPIRED", L"The certificate has expired", L"CN=localhost"},
      {"TLSNAME", L"The certificate was issued for another name than 127.0.0.1", L"CN=other.example"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Server);
    Open(c.Server);
    EXPECT_FALSE(OnSite());
    EXPECT_EQ(L->MyFrmLVControler->Path(), Out);
    // The question alone: no error box follows the user's Cancel.
    ASSERT_EQ(Asked.size(), 1u);
    const std::wstring& Q = Asked[0];
    EXPECT_TRUE(Has(Q, L"The server's certificate cannot be verified|")) << Q;
    EXPECT_TRUE(Has(Q, L"Server: 127.0.0.1:" + CasePort(c.Server))) << Q;
    EXPECT_TRUE(Has(Q, c.Reason)) << Q;
    EXPECT_TRUE(Has(Q, std::wstring(L"Subject: ") + L"CN=")) << Q;
    EXPECT_TRUE(Has(Q, c.Subject)) << Q;
    EXPECT_TRUE(Has(Q, L"Issuer: ")) << Q;
    EXPECT_TRUE(Has(Q, L"Valid from 20")) << Q;
    EXPECT_TRUE(Has(Q, L"SHA-256 fingerprint: ")) << Q;
    EXPECT_EQ(Buttons[0], L"Trust this certificate|Always trust this certificate for 127.0.0.1:" + CasePort(c.Server) +
                              L"|" + std::to_wstring(tdrCancel));
    EXPECT_EQ(LogCount(L"CERTIFICATE REFUSED"), 1);
    EXPECT_EQ(LogCount(L"The server's certificate was not accepted"), 1);
    EXPECT_EQ(LogCount(L" : USER"), 0);
  }

  // Issued by an authority the system trusts, for this name and in its dates: no question.
  Open("TLSCA");
  EXPECT_TRUE(OnSite());
  EXPECT_TRUE(Asked.empty());
  EXPECT_EQ(LogCount(L"LOGIN SUCCEEDED"), 1);
}

TEST_F(FTPSPanelTest, AnUnknownAuthorityIsSaidAndTrustingOnceOpensTheSite) {
  // The same certificate as above, its authority not in the store now.
  Answers = {{tdrFirstCustom, false}};
  Open("TLSCA");
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(Has(Asked[0], L"issued by an authority this computer does not trust")) << Asked[0];
  EXPECT_TRUE(Has(Asked[0], L"FTP test authority")) << Asked[0];
  EXPECT_TRUE(OnSite());
  EXPECT_TRUE(HasRow(L"inside"));
  EXPECT_EQ(LogCount(L"CERTIFICATE ACCEPTED"), 1);
  // Once is for this run and this site: not kept in the settings.
  EXPECT_EQ(Kept("TLSCA"), L"");
}

TEST_F(FTPSPanelTest, TrustOnceAlwaysAndAChangedCertificate) {
  // Once: the next connection of this run to the site does not ask.
  Answers = {{tdrFirstCustom, false}};
  Open("TLSSELF");
  ASSERT_TRUE(OnSite());
  EXPECT_EQ(Asked.size(), 1u);
  Open("TLSSELF");
  EXPECT_TRUE(OnSite());
  EXPECT_TRUE(Asked.empty());
  EXPECT_EQ(Kept("TLSSELF"), L"");

  // A new run asks again; "Always" keeps the fingerprint for the host and port.
  ForgetFTPCertificatesTrustedOnce();
  Answers = {{tdrFirstCustom, true}};
  Open("TLSSELF");
  ASSERT_TRUE(OnSite());
  ASSERT_EQ(Asked.size(), 1u);
  const std::wstring Q = Asked[0];
  const std::wstring Fingerprint = Kept("TLSSELF");
  EXPECT_EQ(Fingerprint.size(), 95u) << Fingerprint;
  EXPECT_TRUE(Has(Q, L"SHA-256 fingerprint: " + Fingerprint)) << Q;
  ForgetFTPCertificatesTrustedOnce();
  Open("TLSSELF");
  EXPECT_TRUE(OnSite());
  EXPECT_TRUE(Asked.empty());

  // The server shows another certificate: asked again, saying it changed; Cancel keeps the
  // panel where it was and the kept trust as it was.
  std::ofstream(qztest::FTPStateFile(L"use-alt-cert").c_str()) << "1";
  Open("TLSSELF");
  EXPECT_FALSE(OnSite());
  EXPECT_EQ(L->MyFrmLVControler->Path(), Out);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(Has(Asked[0], L"The certificate of this server has changed since you chose to trust it|")) << Asked[0];
  EXPECT_FALSE(Has(Asked[0], Fingerprint)) << Asked[0];
  EXPECT_EQ(LogCount(L"CERTIFICATE REFUSED"), 1);
  EXPECT_EQ(Kept("TLSSELF"), Fingerprint);

  // Trusted always, the new certificate takes the old one's place.
  Answers = {{tdrFirstCustom, true}};
  Open("TLSSELF");
  EXPECT_TRUE(OnSite());
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_NE(Kept("TLSSELF"), Fingerprint);
  EXPECT_EQ(Kept("TLSSELF").size(), 95u);
  // The first certificate again (the server went back): changed once more, so asked.
  DeleteFileW(qztest::FTPStateFile(L"use-alt-cert").c_str());
  ForgetFTPCertificatesTrustedOnce();
  Open("TLSSELF");
  EXPECT_FALSE(OnSite());
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_TRUE(Has(Asked[0], L"has changed")) << Asked[0];
}

}  // namespace
