#pragma once
// TExtFtp: the backup's FTP client. On top of the plain protocol it adds
// explicit or implicit TLS with the program's client certificate and a check of
// the server certificate, a bounded connect retry, reconnection inside every
// transfer, the mapping of local names to names the server accepts, and
// uploads and downloads that end in one result code instead of raising.
// Failures are kept as the first error text (IndyError) and in the protocol log.
// Not thread-safe: one thread drives it at a time; only AbortTransfer may be
// called from another thread while a transfer runs.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "engine/net/ftp_file_list.h"
#include "engine/net/ftp_params.h"
#include "engine/net/ftp_protocol.h"
#include "engine/net/peer_certificate.h"
#include "engine/net/protocol_log.h"

enum class TFtpEncoding { feASCII, fe8Bit, feUtf8 };

// Asks the user to accept a server certificate that is not yet trusted.
using TConfirmPeerCert = std::function<bool(const TCerticateInfo& certInfo)>;
// Supplies the password of the client key file.
using TGetPassword = std::function<void(QString& password)>;

// Rounds of a retried operation: the first attempt and the retries after reconnects.
inline constexpr int kFtpMaxRounds = 5;

class TExtFtp : public TFtpProtocol {
 public:
  // Without TLS files: TLS still works, without a client certificate.
  TExtFtp();
  // Root, Cert and Key are file names in folder Path (ending with '/'); the
  // client certificate and key are used when both files exist. Pwd is the key's password.
  TExtFtp(const QString& path, const QString& root, const QString& cert, const QString& key, const QByteArray& pwd);
  ~TExtFtp() override;

  // Settings.
  void SetParams(const TFtpParams& ftpPar);
  void ForceEncoding(TFtpEncoding value, bool useOpts);
  // 0 plain; 1 TLS when the server offers it; 2 TLS required; 3 implicit TLS.
  void SetSecureTransfer(int value);
  bool CanUseTls() const { return fTLS; }
  TTextChange CaseMode() const { return CMode; }
  void SetCaseMode(TTextChange v) { CMode = v; }
  bool UseQuotes() const { return fQuotes; }
  void SetUseQuotes(bool v) { fQuotes = v; }
  const QString& ReplaceChars() const { return fRepl; }
  void SetReplaceChars(const QString& v) { fRepl = v; }
  bool UseOpts() const { return fUseOpts; }
  void SetUseOpts(bool v) { fUseOpts = v; }
  bool ForceUtf8() const { return fForceUtf8; }
  void SetForceUtf8(bool v) { fForceUtf8 = v; }
  bool UseExts() const { return fUseExts; }
  void SetUseExts(bool v) { fUseExts = v; }
  bool UseIPv6();
  void SetUseIPv6(bool v);
  void SetUseKeepAlive(bool v) { fUseKeepAlive = v; }
  TFtpEncoding Encoding() const { return fEncoding; }
  void SetEncoding(TFtpEncoding v);
  int VerifyPeerMode() const { return fVerifyPeerMode; }
  void SetVerifyPeerMode(int v) { fVerifyPeerMode = v; }
  const QString& PeerFingerprint() const { return fPeerFingerprint; }
  void SetPeerFingerprint(const QString& v) { fPeerFingerprint = v; }
  int TimeOffset() const { return fTimeOffset; }
  void SetTimeOffset(int v) { fTimeOffset = v; }
  // Folder for temporary files, stored with a trailing '/' (empty stays empty).
  const QString& TempDir() const { return fTmpDir; }
  void SetTempDir(const QString& v);
  QString Logname() const { return fIdLogFile.FileName(); }
  void SetLogname(const QString& v) { fIdLogFile.SetFileName(v); }
  void SetWriteLogFile(bool v) { fIdLogFile.SetActive(v); }
  TGetPassword OnSSLPassword;
  TConfirmPeerCert OnConfirmCert;

  // State.
  const TCerticateInfo& CertInfo() const { return fCertInfo; }
  const QString& Fingerprint() const { return fFingerPrint; }
  const QString& RemoteDir() const { return fDir; }
  const QString& CurrentDir() const { return fCurrentDir; }
  const QString& ChangeDirResponse() const { return FChangeDirResponse; }
  bool Utf8Feature() const { return fUTF8; }
  QString CapabilitiesString() const;
  QString ServerName() const;
  TFileList& FileList() { return FList; }
  bool ValidDirectoryListing() const { return fValidDirectoryListing; }
  void SetValidDirectoryListing(bool v) { fValidDirectoryListing = v; }
  int LastResponseCode() const { return LastCmdResultCode(); }
  QString LastResponseString() const;
  // "Reported error: " + the stored error, else "Last FTP response: " + the last
  // reply; clears the stored error.
  QString IndyError();
  // Stores Value (trimmed, line breaks removed) unless an error is stored already.
  void SetIndyError(const QString& value);

  // Names.
  QString ModifyName(const QString& fName) const;
  QString RetrieveName(const QString& fName) const;
  QString MakeQuotedPath(const QString& s) const;

  // Connection. DoConnect makes max(NRepeat, 1) attempts; Verify checks the
  // server certificate by VerifyPeerMode.
  bool DoConnect(int nRepeat, bool verify);
  bool ReConnect(const QString& dir, bool check, bool updateList);
  bool Connected() override;
  void AbortTransfer() { fAborted = true; }
  // Writes "Trying to reconnect - " + Text to the log as an error line.
  void LogReconnect(const QString& text);

  // Directory and listing operations that the connection needs.
  bool ReadCurrentDir(QString& dir);
  // Raises the ENetError family.
  void FtpChangeDir(const QString& dName);
  bool ChangeToDir(const QString& dName);
  bool GetFileList(TFileList& fileList);
  bool GetFileList() { return GetFileList(FList); }
  bool GetDirList(TDirectoryList& dirList);

  // Transfers; each returns 0 or a result code word with severity "error":
  // errCreate (empty destination name), errOpen (local source missing), errFtpRead,
  // errFtpWrite, errFtpConnect, errFtpClosed, errFtpData, errFtpTimeout.
  int CopyFile(const QString& sourceFile, const QString& destFile);
  int Flush(TStream& source, const QString& destFile, bool append);
  int Fill(const QString& sourceFile, TStream& dest);

 protected:
  void AfterLogin() override;

 private:
  void Init();
  void InitIOHandler();
  void GetEncoding();
  bool RefreshListing();
  bool VerifyCertificate();
  void PauseBeforeRetry();
  // One attempt of a transfer: 0, Failure, DataRefused (reply 425), or the codes of a
  // time-out and a lost connection, after which Retry is set.
  int RunAttempt(const std::function<void()>& transfer, int failure, int dataRefused, bool& retry);

  TFileList FList;
  TTextChange CMode = TTextChange::tcNone;
  bool fQuotes = false;
  bool fTLS = false;
  bool fUseOpts = false;
  bool fForceUtf8 = false;
  bool fUseIPv6 = false;
  bool fUseExts = false;
  bool fUTF8 = false;
  bool fUseKeepAlive = false;
  std::atomic<bool> fAborted{false};
  QString fDir;
  QString fCurrentDir;
  QString FChangeDirResponse;
  QString fRepl;
  QString fFingerPrint;
  TCerticateInfo fCertInfo;
  QByteArray fCertPwd;
  TFtpEncoding fEncoding = TFtpEncoding::feUtf8;
  TProtocolLog fIdLogFile;
  QString fPeerFingerprint;
  QString fRoot, fCert, fKey;
  QString fTmpDir;
  QString fIdError;
  int fVerifyPeerMode = 0;
  int fTimeOffset = 0;
  bool fValidDirectoryListing = false;
  bool ioHandlerReady_ = false;
  QStringList listing_;  // raw lines of the last listing
  bool listingMlsd_ = false;
};
