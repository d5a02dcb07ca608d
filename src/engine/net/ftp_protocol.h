#pragma once
// The plain FTP protocol client (RFC 959, 2228, 2389, 2428, 3659, 4217) that
// the backup's FTP client builds on: log-in with explicit or implicit TLS,
// commands and replies, passive and active data connections (PASV/EPSV,
// PORT/EPRT) with TLS session reuse, and transfers to and from streams.
// Raw operations raise the ENetError family; they never retry.
// Not thread-safe: one thread drives it at a time.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/net/ftp_proxy.h"
#include "engine/net/net_connection.h"
#include "engine/net/net_text.h"
#include "engine/net/reply_reader.h"
#include "foundation/stream.h"

class TProtocolLog;
class TTlsContext;

// The most bytes of one directory listing.
inline constexpr qsizetype kMaxListingBytes = qsizetype(32) << 20;

enum class TFtpTlsMode {
  None,
  Explicit,  // AUTH TLS when the server offers it, else plain text
  Required,  // AUTH TLS or no log-in at all
  Implicit,  // TLS from the first byte
};
enum class TFtpDataProtection { Clear, Private };
enum class TWorkMode { Read, Write };
// Bytes done in the running transfer, reported per buffer in the transferring thread.
using TWorkEvent = std::function<void(TWorkMode mode, int64_t count)>;

struct TFtpKeepAlive {
  bool UseKeepAlive = false;
  int IdleTimeMS = 30000;
  int IntervalMS = 10000;
};

class TFtpProtocol {
 public:
  TFtpProtocol();
  virtual ~TFtpProtocol();
  TFtpProtocol(const TFtpProtocol&) = delete;
  TFtpProtocol& operator=(const TFtpProtocol&) = delete;

  // Settings, read at Connect.
  QString Host;
  uint16_t Port = 21;
  QString Username;
  QString Password;
  bool Passive = true;
  bool UseHOST = true;  // send HOST when the server lists it
  bool UseMLIS = true;  // list with MLSD when the server lists MLST
  TIpVersion IPVersion = TIpVersion::V4;
  int ConnectTimeout = 0;  // ms; 0 = the system's limit
  // ms for a whole reply, and for data; 0 = without limit. A reply that does
  // not arrive in time closes the control connection.
  int ReadTimeout = 60000;
  int ListenTimeout = 60000;  // ms, waiting for an active data connection
  // ms for data (every kNetProgressBytes of a transfer); 0 = ReadTimeout.
  int TransferTimeout = 0;
  TFtpTlsMode UseTLS = TFtpTlsMode::None;
  TFtpKeepAlive NATKeepAlive;
  // The proxy to connect through; the default connects directly.
  TFtpProxySettings ProxySettings;
  // Use EPSV/EPRT (IPv6 connections always do).
  bool UsingExtDataPort = false;
  TWorkEvent OnWork;
  std::function<void()> OnAfterClientLogin;

  // TLS context of the TLS modes; without one every TLS mode fails to connect.
  void SetTlsContext(std::shared_ptr<TTlsContext> ctx) { tls_ = std::move(ctx); }
  // Protocol log (not owned; must outlive the client) or null.
  void SetLog(TProtocolLog* log) { log_ = log; }
  TProtocolLog* Log() const { return log_; }

  // Connects, negotiates TLS, logs in. Throws the ENetError family; the
  // connection is closed again on failure.
  void Connect();
  // Sends QUIT when SendQuit and still connected, then closes. Never throws.
  void Disconnect(bool sendQuit = true);
  virtual bool Connected();
  // Shuts the control connection and a running transfer's data connection
  // down under the thread that drives them, which then fails at once as on a
  // lost connection. The only call that may come from another thread; the
  // next Connect starts a fresh session.
  void Interrupt();
  // The control connection runs over TLS.
  bool TlsActive() const { return control_.IsTls(); }
  ssl_st_ptr ControlSsl() const { return control_.Ssl(); }

  TFtpDataProtection DataPortProtection() const { return dataProtection_; }
  // On a TLS connection a change is sent to the server (PROT).
  void SetDataPortProtection(TFtpDataProtection value);
  TNetTextEncoding DefStringEncoding() const { return encoding_; }
  void SetDefStringEncoding(TNetTextEncoding value) { encoding_ = value; }

  // Sends Cmd (logged with only ShownChars characters when >= 0) and reads the
  // reply. Raises ENetReplyError unless the code is in Allowed (empty: any code),
  // and ENetUnsafeText, sending nothing, for a line holding CR, LF or NUL (as
  // every operation below does for the names it is given).
  int SendCmd(const QString& cmd, std::initializer_list<int> allowed = {}, qsizetype shownChars = -1);
  const TNetReply& LastCmdResult() const { return lastReply_; }
  int LastCmdResultCode() const { return lastReply_.Code; }
  const TNetReply& Greeting() const { return greeting_; }
  // The feature lines of FEAT, trimmed ("UTF8", "MLST type*;size*;modify*;").
  const QStringList& Capabilities() const { return capabilities_; }
  // A feature line equals Name or starts with Name + " " (case-insensitive).
  bool IsExtSupported(const QString& name) const;
  bool CanUseUtf8() const { return IsExtSupported(QStringLiteral("UTF8")); }
  bool CanUseMLS() const { return UseMLIS && IsExtSupported(QStringLiteral("MLST")); }
  bool UseExtensionDataPort() const;

  // Uploads Source to DestFile: STOR from the stream's start, or APPE from its
  // current position. A source that fails to read or ends before its size
  // raises ENetSourceError once the transfer began.
  void Put(TStream& source, const QString& destFile, bool append);
  // Downloads SourceFile (RETR) into Dest at its current position.
  void Get(const QString& sourceFile, TStream& dest);
  // The bytes of SourceFile from Offset to its end (REST, then RETR); a
  // server that sends more than MaxBytes fails the transfer. The whole
  // exchange has a deadline of one data time-out per MiB of MaxBytes.
  QByteArray GetTail(const QString& sourceFile, int64_t offset, qsizetype maxBytes);
  // The raw lines of MLSD (when usable) or LIST; Mlsd tells which one ran. A
  // listing of more than kMaxListingBytes fails ("Listing too large").
  // LIST asks for hidden entries too ("LIST -a"); a server that refuses that,
  // or lists nothing for it, is asked with plain LIST for the rest of the session.
  void List(QStringList& lines, bool& mlsd, const QString& spec = QString());
  void ChangeDir(const QString& dir);
  void ChangeDirUp();
  QString RetrieveCurrentDir();
  void MakeDir(const QString& dir);
  void RemoveDir(const QString& dir);
  void Delete(const QString& fileName);
  void Rename(const QString& oldName, const QString& newName);
  // SIZE; -1 when the server does not tell.
  int64_t Size(const QString& fileName);

 protected:
  // Runs after a successful log-in; the default raises OnAfterClientLogin.
  virtual void AfterLogin();

 private:
  class TDataChannel;
  void ConnectControl();
  void ReadFeatures();
  void Login();
  // USER and PASS, and ACCT when the server asks for an account and one is given.
  void LogInAs(const QString& user, const QString& password, const std::optional<QString>& account = std::nullopt);
  // The log-in through the proxy of an FTP proxy form.
  void ProxyLogin();
  QByteArray ReadListing(const QString& cmd);
  std::unique_ptr<TDataChannel> OpenDataChannel();
  std::unique_ptr<TNetConnection> StartTransfer(TDataChannel& channel, const QString& cmd);
  void FinishTransfer();
  // Opens the data channel, sends Cmd, runs Body on the data connection and reads the final reply.
  void RunTransfer(const QString& cmd, const std::function<void(TNetConnection&)>& body);
  int DataTimeout() const { return TransferTimeout > 0 ? TransferTimeout : ReadTimeout; }

  TNetConnection control_;
  std::mutex transferMutex_;
  TNetConnection* transferData_ = nullptr;  // guarded by transferMutex_
  bool interrupted_ = false;                 // guarded by transferMutex_
  std::shared_ptr<TTlsContext> tls_;
  TProtocolLog* log_ = nullptr;
  TNetReply lastReply_;
  TNetReply greeting_;
  QStringList capabilities_;
  TFtpDataProtection dataProtection_ = TFtpDataProtection::Clear;
  TNetTextEncoding encoding_ = TNetTextEncoding::Utf8;
  bool listHiddenRefused_ = false;  // this session's server refuses "LIST -a"
};

// Parses the address part of replies to PASV ("227 ... (h1,h2,h3,h4,p1,p2)") and
// EPSV ("229 ... (|||port|)"); false when the text holds none.
bool ParsePasvReply(const QString& text, QString& host, uint16_t& port);
bool ParseEpsvReply(const QString& text, uint16_t& port);
// The argument of PORT ("h1,h2,h3,h4,p1,p2") and EPRT ("|1|addr|port|").
QString MakePortArgument(const QString& ipv4, uint16_t port);
QString MakeEprtArgument(const QString& address, bool ipv6, uint16_t port);
// The directory of a 257 reply text ("\"/a \"\"b\"\"\" is current" gives /a "b").
// Empty when the text holds no quoted name.
QString ParseQuotedDir(const QString& text);
