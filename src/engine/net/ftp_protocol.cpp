#include "engine/net/ftp_protocol.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <QRegularExpression>

#include "engine/net/net_errors.h"
#include "engine/net/protocol_log.h"
#include "engine/net/tls_context.h"

class TFtpProtocol::TDataChannel {
 public:
  bool passive = true;
  std::unique_ptr<TNetConnection> conn;  // passive: connected before the command
  TNetListener listener;  // active: waits for the server
};

namespace {
// Turns on TCP keep-alive of the control connection for the life of a transfer.
class TKeepAliveScope {
 public:
  TKeepAliveScope(TNetConnection& conn, const TFtpKeepAlive& ka) : conn_(conn), on_(ka.UseKeepAlive) {
    if (on_) conn_.SetKeepAlive(true, ka.IdleTimeMS, ka.IntervalMS);
  }
  ~TKeepAliveScope() {
    if (on_) conn_.SetKeepAlive(false, 0, 0);
  }

 private:
  TNetConnection& conn_;
  bool on_;
};

QString ReplyText(const TNetReply& reply) {
  QString text = reply.Lines.join(QLatin1Char(' ')).trimmed();
  return text.isEmpty() ? QString::number(reply.Code) : text;
}
}  // namespace

TFtpProtocol::TFtpProtocol() = default;

TFtpProtocol::~TFtpProtocol() { control_.Close(); }

bool TFtpProtocol::Connected() { return control_.Connected(); }

void TFtpProtocol::Connect() {
  Disconnect(false);
  capabilities_.clear();
  greeting_ = TNetReply();
  lastReply_ = TNetReply();
  const bool tlsWanted = UseTLS != TFtpTlsMode::None;
  if (tlsWanted && !tls_) throw ENetTlsError(QStringLiteral("Error creating SSL session."));
  if (log_) log_->LogStatus(QStringLiteral("Connecting to %1:%2").arg(Host).arg(Port));
  try {
    control_.SetReadTimeout(ReadTimeout);
    control_.SetWriteTimeout(ReadTimeout);
    control_.Connect(Host, Port, IPVersion, ConnectTimeout);
    if (log_) log_->LogStatus(QStringLiteral("Connected."));
    if (UseTLS == TFtpTlsMode::Implicit) control_.StartTls(tls_->Handle(), Host);
    do greeting_ = ReadReply(control_, encoding_, log_);
    while (greeting_.Code == 120);
    lastReply_ = greeting_;
    if (greeting_.Code != 220) throw ENetReplyError(greeting_.Code, ReplyText(greeting_));
    if (UseTLS == TFtpTlsMode::Explicit || UseTLS == TFtpTlsMode::Required) {
      if (SendCmd(QStringLiteral("AUTH TLS")) == 234)
        control_.StartTls(tls_->Handle(), Host);
      else if (UseTLS == TFtpTlsMode::Required)
        throw ENetTlsError(QStringLiteral("The server does not support TLS."));
    }
    if (SendCmd(QStringLiteral("FEAT")) == 211)
      for (qsizetype i = 1; i + 1 < lastReply_.Lines.size(); ++i) {
        QString f = lastReply_.Lines[i].trimmed();
        if (!f.isEmpty()) capabilities_ << f;
      }
    if (UseHOST && IsExtSupported(QStringLiteral("HOST"))) SendCmd(QStringLiteral("HOST ") + Host);
    Login();
    if (control_.IsTls()) {
      SendCmd(QStringLiteral("PBSZ 0"), {200});
      SendCmd(dataProtection_ == TFtpDataProtection::Private ? QStringLiteral("PROT P") : QStringLiteral("PROT C"), {200});
    }
    SendCmd(QStringLiteral("TYPE I"), {200});
    AfterLogin();
  } catch (...) {
    control_.Close();
    throw;
  }
}

void TFtpProtocol::Login() {
  int code = SendCmd(QStringLiteral("USER ") + Username);
  if (code == 331) code = SendCmd(QStringLiteral("PASS ") + Password, {}, 5);
  if (code != 230 && code != 202) throw ENetReplyError(code, ReplyText(lastReply_));
}

void TFtpProtocol::AfterLogin() {
  if (OnAfterClientLogin) OnAfterClientLogin();
}

void TFtpProtocol::Disconnect(bool sendQuit) {
  if (!control_.IsOpen()) return;
  if (sendQuit && control_.Connected()) {
    try {
      control_.SetReadTimeout(ReadTimeout > 0 ? std::min(ReadTimeout, 5000) : 5000);
      SendCmd(QStringLiteral("QUIT"));
    } catch (const ENetError&) {
    }
  }
  control_.Close();
  if (log_) log_->LogStatus(QStringLiteral("Disconnected."));
}

void TFtpProtocol::SetDataPortProtection(TFtpDataProtection value) {
  if (value != dataProtection_ && control_.IsTls() && control_.IsOpen())
    SendCmd(value == TFtpDataProtection::Private ? QStringLiteral("PROT P") : QStringLiteral("PROT C"), {200});
  dataProtection_ = value;
}

int TFtpProtocol::SendCmd(const QString& cmd, std::initializer_list<int> allowed, qsizetype shownChars) {
  if (!control_.IsOpen()) throw ENetConnClosed();
  if (log_) log_->LogSent(cmd, shownChars);
  control_.Write(EncodeNetText(cmd, encoding_) + "\r\n");
  lastReply_ = ReadReply(control_, encoding_, log_);
  if (allowed.size() && std::find(allowed.begin(), allowed.end(), lastReply_.Code) == allowed.end())
    throw ENetReplyError(lastReply_.Code, ReplyText(lastReply_));
  return lastReply_.Code;
}

bool TFtpProtocol::IsExtSupported(const QString& name) const {
  for (const QString& f : capabilities_)
    if (f.compare(name, Qt::CaseInsensitive) == 0 || f.startsWith(name + QLatin1Char(' '), Qt::CaseInsensitive))
      return true;
  return false;
}

bool TFtpProtocol::UseExtensionDataPort() const {
  return IsExtSupported(QStringLiteral("EPSV")) || IsExtSupported(QStringLiteral("EPRT"));
}

std::unique_ptr<TFtpProtocol::TDataChannel> TFtpProtocol::OpenDataChannel() {
  auto ch = std::make_unique<TDataChannel>();
  ch->passive = Passive;
  const bool v6 = control_.Family() == AF_INET6;
  const bool ext = UsingExtDataPort || v6;
  if (Passive) {
    uint16_t port = 0;
    QString host;
    if (ext) {
      SendCmd(QStringLiteral("EPSV"), {229});
      if (!ParseEpsvReply(lastReply_.Lines.join(QLatin1Char(' ')), port))
        throw ENetReplyError(229, QStringLiteral("Invalid EPSV reply."));
    } else {
      SendCmd(QStringLiteral("PASV"), {227});
      if (!ParsePasvReply(lastReply_.Lines.join(QLatin1Char(' ')), host, port))
        throw ENetReplyError(227, QStringLiteral("Invalid PASV reply."));
    }
    // The data connection goes to the server we talk to, never to the address a
    // reply names: that would let a server direct us elsewhere.
    ch->conn = std::make_unique<TNetConnection>();
    ch->conn->Connect(control_.PeerAddress(), port, v6 ? TIpVersion::V6 : TIpVersion::V4,
                      ConnectTimeout > 0 ? ConnectTimeout : DataTimeout());
  } else {
    ch->listener.Listen(control_.LocalAddress());
    if (ext)
      SendCmd(QStringLiteral("EPRT ") + MakeEprtArgument(control_.LocalAddress(), v6, ch->listener.Port()), {200});
    else
      SendCmd(QStringLiteral("PORT ") + MakePortArgument(control_.LocalAddress(), ch->listener.Port()), {200});
  }
  return ch;
}

std::unique_ptr<TNetConnection> TFtpProtocol::StartTransfer(TDataChannel& channel, const QString& cmd) {
  int code = SendCmd(cmd);
  if (code != 125 && code != 150) throw ENetReplyError(code, ReplyText(lastReply_));
  std::unique_ptr<TNetConnection> data =
      channel.passive ? std::move(channel.conn) : channel.listener.Accept(ListenTimeout);
  channel.listener.Close();
  data->SetReadTimeout(DataTimeout());
  data->SetWriteTimeout(DataTimeout());
  if (control_.IsTls() && dataProtection_ == TFtpDataProtection::Private) {
    SSL_SESSION* session = control_.TakeSession();
    try {
      data->StartTls(tls_->Handle(), Host, session);
    } catch (...) {
      SSL_SESSION_free(session);
      throw;
    }
    SSL_SESSION_free(session);
  }
  return data;
}

void TFtpProtocol::FinishTransfer() {
  lastReply_ = ReadReply(control_, encoding_, log_);
  if (lastReply_.Code >= 400) throw ENetReplyError(lastReply_.Code, ReplyText(lastReply_));
}

void TFtpProtocol::RunTransfer(const QString& cmd, const std::function<void(TNetConnection&)>& body) {
  auto channel = OpenDataChannel();
  TKeepAliveScope keepAlive(control_, NATKeepAlive);
  std::unique_ptr<TNetConnection> data;
  try {
    data = StartTransfer(*channel, cmd);
    body(*data);
    // A TLS connection closed without close_notify makes OpenSSL drop the
    // session, which the next data connection must resume.
    data->Shutdown();
    data->Close();
    FinishTransfer();
  } catch (const ENetReplyError&) {
    throw;
  } catch (...) {
    // The server's view of a broken transfer is unknown: the next use starts
    // over with a new session instead of reading a stale reply.
    if (data) data->Close();
    control_.Close();
    throw;
  }
}

void TFtpProtocol::Put(TStream& source, const QString& destFile, bool append) {
  if (!append) source.SetPosition(0);
  const int64_t start = source.Position();
  const int64_t expected = start >= 0 ? source.Size() - start : -1;
  if (start < 0) throw ENetError(QStringLiteral("Could not read the source stream."));
  RunTransfer((append ? QStringLiteral("APPE ") : QStringLiteral("STOR ")) + destFile, [&](TNetConnection& data) {
    int64_t total = 0;
    char buf[65536];
    for (;;) {
      int64_t n = source.Read(buf, sizeof buf);
      if (n <= 0) break;
      data.Write(buf, qsizetype(n));
      total += n;
      if (OnWork) OnWork(TWorkMode::Write, total);
    }
    // A read error looks like the end of the stream: the count tells them apart.
    if (expected >= 0 && total != expected) throw ENetError(QStringLiteral("Could not read the source stream."));
    data.Shutdown();
    // Closing with unread bytes from the server (TLS records) would reset the
    // connection and could cut off data the server has not read yet: wait for its close.
    try {
      while (data.ReadSome(buf, sizeof buf) > 0) {
      }
    } catch (const ENetError&) {
      // The final reply tells whether the server got everything.
    }
  });
}

void TFtpProtocol::Get(const QString& sourceFile, TStream& dest) {
  RunTransfer(QStringLiteral("RETR ") + sourceFile, [&](TNetConnection& data) {
    int64_t total = 0;
    char buf[65536];
    for (;;) {
      qsizetype n = data.ReadSome(buf, sizeof buf);
      if (n == 0) break;
      if (dest.Write(buf, n) != n) throw ENetError(QStringLiteral("Could not write to the destination stream."));
      total += n;
      if (OnWork) OnWork(TWorkMode::Read, total);
    }
  });
}

void TFtpProtocol::List(QStringList& lines, bool& mlsd, const QString& spec) {
  lines.clear();
  mlsd = CanUseMLS();
  QString cmd = mlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST");
  if (!spec.isEmpty()) cmd += QLatin1Char(' ') + spec;
  QByteArray all;
  RunTransfer(cmd, [&](TNetConnection& data) {
    char buf[65536];
    for (;;) {
      qsizetype n = data.ReadSome(buf, sizeof buf);
      if (n == 0) break;
      all.append(buf, n);
    }
  });
  for (QByteArray line : all.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) lines << DecodeNetText(line, encoding_);
  }
}

void TFtpProtocol::ChangeDir(const QString& dir) { SendCmd(QStringLiteral("CWD ") + dir, {200, 250}); }

void TFtpProtocol::ChangeDirUp() { SendCmd(QStringLiteral("CDUP"), {200, 250}); }

QString TFtpProtocol::RetrieveCurrentDir() {
  SendCmd(QStringLiteral("PWD"), {257});
  return ParseQuotedDir(lastReply_.FirstLine());
}

void TFtpProtocol::MakeDir(const QString& dir) { SendCmd(QStringLiteral("MKD ") + dir, {257, 250}); }

void TFtpProtocol::RemoveDir(const QString& dir) { SendCmd(QStringLiteral("RMD ") + dir, {250}); }

void TFtpProtocol::Delete(const QString& fileName) { SendCmd(QStringLiteral("DELE ") + fileName, {200, 250}); }

void TFtpProtocol::Rename(const QString& oldName, const QString& newName) {
  SendCmd(QStringLiteral("RNFR ") + oldName, {350});
  SendCmd(QStringLiteral("RNTO ") + newName, {200, 250});
}

int64_t TFtpProtocol::Size(const QString& fileName) {
  if (SendCmd(QStringLiteral("SIZE ") + fileName) != 213) return -1;
  bool ok = false;
  int64_t size = lastReply_.FirstLine().trimmed().toLongLong(&ok);
  return ok ? size : -1;
}

bool ParsePasvReply(const QString& text, QString& host, uint16_t& port) {
  static const QRegularExpression re(QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
  auto m = re.match(text);
  if (!m.hasMatch()) return false;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = m.captured(i + 1).toInt();
    if (v[i] > 255) return false;
  }
  host = QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
  port = uint16_t(v[4] * 256 + v[5]);
  return port != 0;
}

bool ParseEpsvReply(const QString& text, uint16_t& port) {
  static const QRegularExpression re(QStringLiteral("\\(([!-~])\\1\\1(\\d{1,5})\\1\\)"));
  auto m = re.match(text);
  if (!m.hasMatch()) return false;
  int p = m.captured(2).toInt();
  if (p <= 0 || p > 65535) return false;
  port = uint16_t(p);
  return true;
}

QString MakePortArgument(const QString& ipv4, uint16_t port) {
  QString a = ipv4;
  a.replace(QLatin1Char('.'), QLatin1Char(','));
  return a + QStringLiteral(",%1,%2").arg(port >> 8).arg(port & 0xFF);
}

QString MakeEprtArgument(const QString& address, bool ipv6, uint16_t port) {
  return QStringLiteral("|%1|%2|%3|").arg(ipv6 ? 2 : 1).arg(address).arg(port);
}

QString ParseQuotedDir(const QString& text) {
  qsizetype i = text.indexOf(QLatin1Char('"'));
  if (i < 0) return {};
  QString out;
  for (++i; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('"')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        out += QLatin1Char('"');
        ++i;
      } else {
        return out;
      }
    } else {
      out += text[i];
    }
  }
  return out;
}
