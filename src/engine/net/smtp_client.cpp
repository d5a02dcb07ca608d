/*
 * Drives an SMTP session over one connection in a fixed order: Connect, Authenticate where wanted,
 * Send, Disconnect. SendCmd writes a command and waits for its reply, so no command runs ahead of
 * an answer. Greet fills capabilities_, which then decide on STARTTLS, the AUTH mechanism and
 * 8BITMIME. Connect sets sessionEnd_, which bounds commands and replies, and WriteData moves it on
 * by the time the message data took.
 */
#include "engine/net/smtp_client.h"
#include <algorithm>

#include "engine/net/mime_encoding.h"
#include "engine/net/net_errors.h"
#include "engine/net/net_text.h"
#include "engine/net/protocol_log.h"
#include "engine/net/tls_context.h"

namespace {
constexpr qsizetype kChunk = 32 * 1024;
constexpr int kMaxSaslSteps = 8;

bool CodeIn(int code, std::initializer_list<int> ok) {
  if (ok.size() == 0) return true;
  for (int c : ok)
    if (c == code) return true;
  return false;
}
}  // namespace

QByteArray DotStuff(const QByteArray& message) {
  // Lone CR or LF become CR LF: a server must never see a line end we did not mean.
  const QByteArray text = CanonicalLineBreaks(message);
  QByteArray out;
  // The 5 covers a missing final line end (2) and the closing ".\r\n" (3); the 64th part is a
  // guess at the doubled dots, and more of them only cost a reallocation.
  out.reserve(text.size() + text.size() / 64 + 5);
  // The first byte counts as a line start too: ".a" becomes "..a\r\n.\r\n". An empty message gives
  // just ".\r\n".
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  if (!text.isEmpty() && !text.endsWith("\r\n")) out += "\r\n";
  return out + ".\r\n";
}

// Closes the connection directly rather than through Close(), so OnDisconnected is not called and
// nothing is logged during destruction.
TSmtpClient::~TSmtpClient() { conn_.Close(); }

bool TSmtpClient::HasCapability(const QString& name) const {
  for (const QString& line : capabilities_) {
    // Only the first word is compared, so "SIZE 1000" answers to "SIZE".
    QString word = line.section(QLatin1Char(' '), 0, 0);
    if (word.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QStringList TSmtpClient::AuthMechanisms() const {
  QStringList out;
  for (const QString& line : capabilities_) {
    // "AUTH LOGIN PLAIN"; old servers also say "AUTH=LOGIN PLAIN".
    if (!line.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive) || line.size() < 5 ||
        (line[4] != u' ' && line[4] != u'='))
      continue;
    for (const QString& m : line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      if (!out.contains(m.toUpper())) out << m.toUpper();
  }
  return out;
}

TNetReply TSmtpClient::ReadReply() {
  TNetDeadline session(conn_, sessionEnd_);
  // Assigned only after a complete reply; when reading throws, lastReply_ still holds the one
  // before.
  lastReply_ = ::ReadReply(conn_, TNetTextEncoding::Utf8, log_);
  return lastReply_;
}

TNetReply TSmtpClient::SendCmd(const QString& cmd, std::initializer_list<int> ok, qsizetype shownChars) {
  // Encoding comes first because it throws on an unsafe line, which then reaches neither the log
  // nor the server.
  const QByteArray line = EncodeCommandLine(cmd, TNetTextEncoding::Utf8, shownChars);
  if (log_) log_->LogSent(cmd, shownChars);
  {
    TNetDeadline session(conn_, sessionEnd_);
    conn_.Write(line + "\r\n");
  }
  TNetReply reply = ReadReply();
  if (!CodeIn(reply.Code, ok)) throw ENetReplyError(reply.Code, reply.Summary());
  return reply;
}

void TSmtpClient::Greet() {
  // Any code is accepted here, so that a refused EHLO leads to HELO instead of an exception.
  TNetReply reply = SendCmd(QStringLiteral("EHLO ") + HeloName, {});
  if (reply.Code == 250) {
    capabilities_ = reply.Lines.mid(1);
    return;
  }
  // A server greeted with HELO announces no extensions; a list left from an earlier EHLO would
  // make later steps use STARTTLS, AUTH or 8BITMIME wrongly.
  capabilities_.clear();
  SendCmd(QStringLiteral("HELO ") + HeloName, {250});
}

void TSmtpClient::StartTls() {
  if (!tls_) throw ENetTlsError(QStringLiteral("Error creating SSL session."));
  conn_.StartTls(tls_->Handle(), Host);
  if (log_) log_->LogStatus(QStringLiteral("TLS negotiated."));
}

void TSmtpClient::Connect() {
  Close();
  capabilities_.clear();
  // A server that drips its replies must not hold the sender past the session's end.
  sessionEnd_ = NetDeadlineIn(SessionTimeout);
  TNetDeadline session(conn_, sessionEnd_);
  try {
    // Checked before connecting, so a missing context fails without any network traffic.
    if (UseTLS != TSmtpTlsMode::None && !tls_) throw ENetTlsError(QStringLiteral("Error creating SSL session."));
    if (log_) log_->LogStatus(QStringLiteral("Connecting to %1:%2.").arg(Host).arg(Port));
    conn_.Connect(Host, Port, TIpVersion::V4, ConnectTimeout);
    conn_.SetReadTimeout(ReadTimeout);
    conn_.SetWriteTimeout(ReadTimeout);
    if (OnConnected) OnConnected();
    // With implicit TLS the server sends its greeting inside the encrypted stream, so the
    // handshake must come before the first read.
    if (UseTLS == TSmtpTlsMode::Implicit) StartTls();
    TNetReply greeting = ReadReply();
    if (greeting.Code != 220) throw ENetReplyError(greeting.Code, greeting.Summary());
    Greet();
    if (UseTLS == TSmtpTlsMode::Explicit || UseTLS == TSmtpTlsMode::Required) {
      if (!HasCapability(QStringLiteral("STARTTLS"))) {
        if (UseTLS == TSmtpTlsMode::Required)
          throw ENetTlsError(QStringLiteral("The server does not offer TLS (STARTTLS)."));
      } else {
        TNetReply reply = SendCmd(QStringLiteral("STARTTLS"), {});
        if (reply.Code == 220) {
          StartTls();
          // What the server announced in plain text no longer counts after the handshake. The
          // second EHLO replaces the list, and servers often offer AUTH only now.
          Greet();
        } else if (UseTLS == TSmtpTlsMode::Required) {
          throw ENetReplyError(reply.Code, reply.Summary());
        }
      }
    }
  } catch (...) {
    Close();
    throw;
  }
}

bool TSmtpClient::Authenticate(const QString& user, const QString& password, const QList<TSaslMechanism>& mechanisms) {
  const QStringList offered = AuthMechanisms();
  for (TSaslMechanism m : mechanisms) {
    if (!offered.contains(SaslName(m))) continue;
    // The mechanism is named without an initial response, so even PLAIN waits for a 334. LOGIN
    // runs as 334, user, 334, password, 235; the loop ends at the first code other than 334.
    TNetReply reply = SendCmd(QStringLiteral("AUTH ") + SaslName(m), {});
    for (int step = 0; reply.Code == 334 && step < kMaxSaslSteps; ++step) {
      QByteArray challenge = QByteArray::fromBase64(reply.FirstLine().trimmed().toLatin1());
      QByteArray answer = SaslAnswer(m, step, challenge, user, password).toBase64();
      // Zero shown characters keep the answer, which may hold the password, out of the log.
      reply = SendCmd(QString::fromLatin1(answer), {}, 0);
    }
    if (reply.Code == 334) reply = SendCmd(QStringLiteral("*"), {});  // cancel an endless exchange
    if (reply.Code == 235) return true;
    // Only 504 moves on to the next mechanism; another refusal ends the attempt, so the same
    // credentials are not tried again by other means.
    if (reply.Code != 504) return false;
  }
  return false;
}

void TSmtpClient::Send(const QString& from, const QStringList& recipients, const QByteArray& message) {
  QString mailFrom = QStringLiteral("MAIL FROM:<%1>").arg(from);
  if (HasCapability(QStringLiteral("8BITMIME"))) mailFrom += QStringLiteral(" BODY=8BITMIME");
  SendCmd(mailFrom, {250});
  int accepted = 0;
  for (const QString& to : recipients) {
    TNetReply reply = SendCmd(QStringLiteral("RCPT TO:<%1>").arg(to), {});
    // 251 means the server will forward the mail for a user elsewhere, which counts as accepted.
    if (reply.Code == 250 || reply.Code == 251) {
      ++accepted;
      continue;
    }
    if (!OnFailedRecipient || !OnFailedRecipient(to, reply)) throw ENetReplyError(reply.Code, reply.Summary());
  }
  // Reached with an empty recipient list as well. RSET drops the sender already given, so the
  // connection can take another message.
  if (accepted == 0) {
    SendCmd(QStringLiteral("RSET"), {});
    throw ENetReplyError(0, QStringLiteral("No recipient was accepted; the mail was not sent."));
  }
  SendCmd(QStringLiteral("DATA"), {354});
  WriteData(message);
  // The 354 only invited the data; the server takes on the message with this second reply.
  TNetReply reply = ReadReply();
  if (reply.Code != 250) throw ENetReplyError(reply.Code, reply.Summary());
}

void TSmtpClient::WriteData(const QByteArray& message) {
  const QByteArray data = DotStuff(message);
  // The size is that of the dot-stuffed data, so the last OnWork value equals the total announced
  // here.
  if (OnWorkBegin) OnWorkBegin(data.size());
  // The message takes the time it needs while it moves: the session's end
  // moves on by that time.
  const int64_t start = NetClockMs();
  {
    TTransferDeadline deadline(conn_, ReadTimeout);
    for (qsizetype done = 0; done < data.size();) {
      // The last piece may be shorter: 70000 bytes go as 32768, 32768 and 4464.
      qsizetype n = std::min(kChunk, data.size() - done);
      conn_.Write(data.constData() + done, n);
      deadline.Moved(n);
      done += n;
      if (OnWork) OnWork(done);
    }
  }
  // With the end at 60000 and a transfer lasting 40000 ms, the new end is 100000. Zero must stay
  // zero, or "no limit" would turn into a moment already past.
  if (sessionEnd_ != 0) sessionEnd_ += NetClockMs() - start;
  if (OnWorkEnd) OnWorkEnd();
  if (log_) log_->LogStatus(QStringLiteral("Message of %1 bytes sent.").arg(data.size()));
}

void TSmtpClient::Disconnect() {
  if (conn_.IsOpen()) {
    try {
      // QUIT is a courtesy: its reply code is ignored, and a network error must not keep the
      // connection from being closed below.
      SendCmd(QStringLiteral("QUIT"), {});
    } catch (const ENetError&) {
    }
  }
  Close();
}

void TSmtpClient::Close() {
  // Makes repeated calls harmless and lets OnDisconnected run once per opened connection.
  if (!conn_.IsOpen()) return;
  conn_.Shutdown();
  conn_.Close();
  if (log_) log_->LogStatus(QStringLiteral("Disconnected."));
  if (OnDisconnected) OnDisconnected();
}
