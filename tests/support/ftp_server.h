#pragma once
// FTP servers for the tests, started on the loopback address and stopped (with
// everything they spawned) by the destructor. A missing server program throws
// std::runtime_error with a message that names the package.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QProcess;

// pyftpdlib driven by tests/support/ftp_server.py.
class TPyFtpServer {
 public:
  struct TOptions {
    QString Root;  // the user's home folder
    QString User = QStringLiteral("tester");
    QString Password = QStringLiteral("secret");
    QString Host = QStringLiteral("127.0.0.1");
    uint16_t Port = 0;  // 0: a free port
    QString Log;  // file that receives every command line the server reads
    QString Cert, Key;  // explicit TLS with this certificate
    QString ClientCa;  // require a client certificate of this CA
    QString StorReply;  // answer every STOR with this reply
    bool DropOnStor = false;  // close the session on every STOR
    bool DropOnRetr = false;
    bool CutRetr = false;  // send half of every download, then report success
    int Rate = 0;  // data bytes per second (plain servers only)
    QString DropBefore;  // close the session when this command arrives
    QString DropAfter;  // run this command, then close the session without a reply
    int DropTimes = -1;  // how often to drop (over all sessions); -1 always
    int DropSkip = 0;  // so many of the commands to drop pass first
    QString ListFault;  // the listings of ListFaultIn: "451", "huge" (40 MiB), "endless-reply"
    QString ListFaultIn;  // a folder's name; empty: every folder
    QString ListLines;  // a file of LIST lines: the listing of ListLinesIn, without MLSD
    QString ListLinesIn;
    bool SiteUtime = false;  // set times by SITE UTIME in place of MFMT
    QString CorruptUploads;  // "flip": change one byte of each upload, "grow": add one
    QString ListOptions;  // LIST with an option: "refuse" it, or list nothing ("empty")
    int StallStor = -1;  // after this many bytes of an upload the session stops answering
    int StallRetr = -1;  // after this many bytes of a download the session stops answering
    int StallTimes = -1;  // how many transfers stall (over all sessions); -1 all
    QString HoldStor;  // no upload data is read until this file exists
    int HoldAfter = 0;  // with HoldStor: this many uploads pass first
    QString Hold, HoldUntil;  // the command Hold is answered only once the file HoldUntil exists
    int CutStor = -1;  // keep only this many bytes of every upload, still reporting success
    bool NoSize = false;  // no SIZE command
    QString Perm;  // the user's pyftpdlib permissions (default: all)
    bool FoldCase = false;  // names compare regardless of case, as on a FAT disk
  };
  explicit TPyFtpServer(const TOptions& options);
  ~TPyFtpServer();
  TPyFtpServer(const TPyFtpServer&) = delete;
  TPyFtpServer& operator=(const TPyFtpServer&) = delete;

  uint16_t Port() const { return port_; }
  // Ends the server at once (SIGKILL), as a crash would.
  void Kill();

 private:
  std::unique_ptr<QProcess> process_;
  uint16_t port_ = 0;
};

// vsftpd with its own configuration: anonymous log-in (user "anonymous") into
// Root; uploads go to its sub-folder "up". Times are UTC, in listings and in
// "MDTM time name", which sets them. Root and WorkDir lie in one test folder.
class TVsftpdServer {
 public:
  struct TOptions {
    QString Root;  // anonymous root
    QString WorkDir;  // configuration, logs and the empty chroot folder go here
    QString Cert, Key;  // TLS required for log-in and data
    bool Implicit = false;
    bool RequireReuse = true;  // data connections must resume the control's TLS session
  };
  explicit TVsftpdServer(const TOptions& options);
  ~TVsftpdServer();
  TVsftpdServer(const TVsftpdServer&) = delete;
  TVsftpdServer& operator=(const TVsftpdServer&) = delete;

  uint16_t Port() const { return port_; }
  QString LogFile() const { return log_; }

 private:
  std::unique_ptr<QProcess> process_;
  uint16_t port_ = 0;
  QString log_;
};

// A self-signed certificate and unencrypted key (PEM) made by openssl in Dir:
// Dir/Name.crt and Dir/Name.key. A CommonName without blanks is its DNS
// alternative name too; "localhost" also stands for 127.0.0.1. With KeyPassword a copy of the key encrypted
// with it is written to Dir/Name.enc.key. Throws std::runtime_error on failure.
void MakeTestCertificate(const QString& dir, const QString& name, const QString& commonName,
                         const QString& keyPassword = QString());
// The certificate's MD5 fingerprint as openssl prints it (AB:CD:...).
QString CertificateMd5(const QString& certFile);
// A TCP port on 127.0.0.1 that was free a moment ago.
uint16_t PickFreePort();
// Something accepts connections on 127.0.0.1:Port.
bool IsPortListening(uint16_t port);
