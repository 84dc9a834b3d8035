#pragma once
// What the program and the tests reach of the FTP location and list model, without the archive
// layer's names (its alignment names are also the control layer's).
#include <functional>
#include <memory>
#include <string>

#include "models/list/uNonWinFSModels.h"
#include "platform/net/blcksock.h"

// A new FTP list model (what the controllers' FTP-model factory returns).
std::unique_ptr<TNonFSFTPFolderList> MakeFTPListModel();

// The answers to a server's certificate that failed the check: refused, trusted for this run of
// the program, or trusted for this host and port from now on (kept in the settings).
enum class TFTPCertificateAnswer { Refuse, Once, Always };

// What the FTP locations ask of the user, on the main thread. Tests replace the members.
struct TFTPLocationUI {
  // The user name and password of Site (User filled with the name known so far); false when the
  // user gave up.
  std::function<bool(const std::wstring& Site, std::wstring& User, std::wstring& Password)> Login;
  // A refused login, a server that cannot be reached, a listing that failed: the reason.
  std::function<void(const std::wstring& Text)> ShowError;
  // The remembered "connection lost: reconnect?" question; true for Yes.
  std::function<bool()> ConfirmReconnect;
  // A server's certificate that failed the check, for Site ("host:port"); Changed when another
  // certificate was trusted for the site before.
  std::function<TFTPCertificateAnswer(const std::wstring& Site, const TSSLPeerCertificate& Certificate, bool Changed)>
      TrustCertificate;
};
TFTPLocationUI& FTPLocationUI();

// The password dialog for a site (the default of TFTPLocationUI::Login).
bool AskFTPLogin(const std::wstring& Site, std::wstring& User, std::wstring& Password);
// The certificate question (the default of TFTPLocationUI::TrustCertificate): the certificate's
// subject, issuer, validity, fingerprint and why it failed, answered with "Trust this
// certificate" (its check box "Always trust ..." keeps the trust) or Cancel.
TFTPCertificateAnswer AskFTPCertificate(const std::wstring& Site, const TSSLPeerCertificate& Certificate, bool Changed);
// Whether a server's certificate is to be used: kept in the settings for Host and Port ([FTPCertificates],
// "host:port" = its SHA-256 fingerprint), trusted earlier in this run, or trusted now by the
// user (asked on the main thread only; elsewhere an unknown certificate is refused).
bool TrustFTPCertificate(const TSSLPeerCertificate& Certificate, const std::wstring& Host, const std::wstring& Port);
// Forgets the certificates trusted for this run only (for tests).
void ForgetFTPCertificatesTrustedOnce();

// Ends the control connection of an FTP model's site as a server would (for tests).
void DropFTPConnection(TNonFSFTPFolderList* Model);
