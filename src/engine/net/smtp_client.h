#pragma once
// The plain SMTP protocol client (RFC 5321, 3207, 4954, 6152) that the mail
// sender builds on: EHLO or HELO, STARTTLS (optional or required) or implicit
// TLS, SASL authentication, and one message per Send with dot-stuffing.
// Raw operations raise the ENetError family. Not thread-safe.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "engine/net/net_connection.h"
#include "engine/net/reply_reader.h"
#include "engine/net/sasl.h"

class TProtocolLog;
class TTlsContext;

enum class TSmtpTlsMode {
  None,
  Explicit,  // STARTTLS when the server offers it, else plain text
  Required,  // STARTTLS or nothing is sent
  Implicit,  // TLS from the first byte
};

class TSmtpClient {
 public:
  TSmtpClient() = default;
  ~TSmtpClient();  // closes without QUIT
  TSmtpClient(const TSmtpClient&) = delete;
  TSmtpClient& operator=(const TSmtpClient&) = delete;

  // Settings, read at Connect.
  QString Host;
  uint16_t Port = 25;
  QString HeloName = QStringLiteral("Test");
  int ConnectTimeout = 30000;  // ms
  int ReadTimeout = 30000;  // ms, a whole reply, a write, each kNetProgressBytes of the message
  // ms from Connect to the end of Disconnect, without the time the message
  // data takes; 0 = no limit of its own.
  int SessionTimeout = 0;
  TSmtpTlsMode UseTLS = TSmtpTlsMode::None;

  std::function<void()> OnConnected;
  std::function<void()> OnDisconnected;
  // Progress of the message data: its total size, bytes done, the end.
  std::function<void(int64_t total)> OnWorkBegin;
  std::function<void(int64_t done)> OnWork;
  std::function<void()> OnWorkEnd;
  // A recipient the server refused; true goes on with the others. Unset: stop.
  std::function<bool(const QString& address, const TNetReply& reply)> OnFailedRecipient;

  // TLS context of the TLS modes; without one every TLS mode fails to connect.
  void SetTlsContext(std::shared_ptr<TTlsContext> ctx) { tls_ = std::move(ctx); }
  // Protocol log (not owned; must outlive the client) or null.
  void SetLog(TProtocolLog* log) { log_ = log; }

  // Connects, reads the greeting, says EHLO (HELO when the server refuses it)
  // and negotiates TLS by UseTLS. Closes again on failure.
  void Connect();
  // SASL with the first of Mechanisms that the server offers; a mechanism the
  // server then calls unknown (504) passes to the next. False when none is
  // offered or the server refuses the credentials. Secrets are masked in the log.
  bool Authenticate(const QString& user, const QString& password, const QList<TSaslMechanism>& mechanisms);
  // MAIL FROM, RCPT TO for each recipient, DATA with Message (CR LF lines,
  // dot-stuffed here). Throws ENetReplyError when no recipient was accepted.
  void Send(const QString& from, const QStringList& recipients, const QByteArray& message);
  // QUIT when still connected, then closes. Never throws.
  void Disconnect();

  bool Connected() const { return conn_.IsOpen(); }
  bool TlsActive() const { return conn_.IsTls(); }
  // The EHLO reply lines after the greeting line ("8BITMIME", "AUTH PLAIN LOGIN").
  const QStringList& Capabilities() const { return capabilities_; }
  bool HasCapability(const QString& name) const;
  // The mechanisms of the AUTH capability, upper-cased.
  QStringList AuthMechanisms() const;
  // The last reply read.
  const TNetReply& LastReply() const { return lastReply_; }

 private:
  TNetReply ReadReply();
  // Sends Cmd (logged with only ShownChars characters when >= 0) and reads the
  // reply; throws ENetReplyError when its code is not in Ok (empty: any code),
  // and ENetUnsafeText, sending nothing, for a line holding CR, LF or NUL.
  TNetReply SendCmd(const QString& cmd, std::initializer_list<int> ok, qsizetype shownChars = -1);
  void Greet();
  void StartTls();
  void WriteData(const QByteArray& message);
  void Close();

  TNetConnection conn_;
  int64_t sessionEnd_ = 0;  // NetClockMs; 0 = none
  std::shared_ptr<TTlsContext> tls_;
  TProtocolLog* log_ = nullptr;
  QStringList capabilities_;
  TNetReply lastReply_;
};

// Message with CR LF line ends only, a "." doubled at the start of every line,
// and ended by CR LF "." CR LF.
QByteArray DotStuff(const QByteArray& message);
