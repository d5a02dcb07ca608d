#include "engine/net/ftp_protocol.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "engine/net/http_tunnel.h"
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

// Reads Data to its end, each read restarting the transfer time-out of
// TimeoutMs; a server that sends more than Limit bytes fails with TooMuch, so
// one that never ends cannot take all our memory. The bytes gather in pieces
// of a fixed size: a growing buffer would leave a trail of copies behind it
// on the way to the limit.
QByteArray ReadBounded(TNetConnection& data, int timeoutMs, qsizetype limit, const QString& tooMuch) {
  constexpr qsizetype kPiece = qsizetype(1) << 20;
  QByteArrayList pieces;
  qsizetype total = 0;
  TTransferDeadline deadline(data, timeoutMs);
  char buf[65536];
  for (;;) {
    const qsizetype n = data.ReadSome(buf, sizeof buf);
    if (n == 0) break;
    deadline.Moved(n);
    if (n > limit - total) throw ENetError(tooMuch);
    total += n;
    for (qsizetype done = 0; done < n;) {
      if (pieces.isEmpty() || pieces.last().size() == kPiece) {
        pieces.append(QByteArray());
        pieces.last().reserve(std::min(kPiece, limit));
      }
      const qsizetype part = std::min(n - done, kPiece - pieces.last().size());
      pieces.last().append(buf + done, part);
      done += part;
    }
  }
  QByteArray all;
  all.reserve(total);
  for (const QByteArray& piece : pieces) all += piece;
  return all;
}
}  // namespace

TFtpProtocol::TFtpProtocol() = default;

TFtpProtocol::~TFtpProtocol() { control_.Close(); }

bool TFtpProtocol::Connected() { return control_.Connected(); }

void TFtpProtocol::Connect() {
  Disconnect(false);
  {
    std::lock_guard lock(transferMutex_);
    interrupted_ = false;
  }
  capabilities_.clear();
  greeting_ = TNetReply();
  lastReply_ = TNetReply();
  listHiddenRefused_ = false;
  const bool tlsWanted = UseTLS != TFtpTlsMode::None;
  if (tlsWanted && !tls_) throw ENetTlsError(QStringLiteral("Error creating SSL session."));
  if (ProxySettings.ProxyType == TFtpProxyMode::fpcmCustomProxy) throw ENetError(FtpCustomProxyError());
  if (ProxySettings.ProxyType != TFtpProxyMode::fpcmNone && ProxySettings.Host.isEmpty())
    throw ENetError(QStringLiteral("No FTP proxy server is set."));
  // Before the log-in an FTP proxy answers for itself, not for the server.
  const bool ftpProxy = IsFtpProxyForm(ProxySettings.ProxyType);
  try {
    ConnectControl();
    if (UseTLS == TFtpTlsMode::Implicit) control_.StartTls(tls_->Handle(), Host);
    {
      // "120 ready soon" replies, however many, within one time-out.
      TNetDeadline greeting(control_, NetDeadlineIn(ReadTimeout));
      do greeting_ = ReadReply(control_, encoding_, log_);
      while (greeting_.Code == 120);
    }
    lastReply_ = greeting_;
    if (greeting_.Code != 220) throw ENetReplyError(greeting_.Code, ReplyText(greeting_));
    if (UseTLS == TFtpTlsMode::Explicit || UseTLS == TFtpTlsMode::Required) {
      if (SendCmd(QStringLiteral("AUTH TLS")) == 234)
        control_.StartTls(tls_->Handle(), Host);
      else if (UseTLS == TFtpTlsMode::Required)
        throw ENetTlsError(QStringLiteral("The server does not support TLS."));
    }
    if (!ftpProxy) {
      ReadFeatures();
      if (UseHOST && IsExtSupported(QStringLiteral("HOST"))) SendCmd(QStringLiteral("HOST ") + Host);
    }
    Login();
    if (ftpProxy) ReadFeatures();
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

void TFtpProtocol::ConnectControl() {
  control_.SetReadTimeout(ReadTimeout);
  control_.SetWriteTimeout(ReadTimeout);
  const TFtpProxySettings& proxy = ProxySettings;
  if (proxy.ProxyType == TFtpProxyMode::fpcmNone) {
    if (log_) log_->LogStatus(QStringLiteral("Connecting to %1:%2").arg(Host).arg(Port));
    control_.Connect(Host, Port, IPVersion, ConnectTimeout);
  } else {
    if (log_)
      log_->LogStatus(QStringLiteral("Connecting to %1:%2 through the proxy %3:%4").arg(Host).arg(Port).arg(proxy.Host).arg(proxy.Port));
    control_.Connect(proxy.Host, proxy.Port, IPVersion, ConnectTimeout);
    if (proxy.ProxyType == TFtpProxyMode::fpcmHttpProxyWithFtp)
      OpenHttpTunnel(control_, Host, Port, proxy.UserName, proxy.Password, log_);
  }
  if (log_) log_->LogStatus(QStringLiteral("Connected."));
}

void TFtpProtocol::ReadFeatures() {
  capabilities_.clear();
  if (SendCmd(QStringLiteral("FEAT")) == 211)
    for (qsizetype i = 1; i + 1 < lastReply_.Lines.size(); ++i) {
      QString f = lastReply_.Lines[i].trimmed();
      if (!f.isEmpty()) capabilities_ << f;
    }
}

void TFtpProtocol::Login() {
  if (IsFtpProxyForm(ProxySettings.ProxyType))
    ProxyLogin();
  else
    LogInAs(Username, Password);
}

void TFtpProtocol::LogInAs(const QString& user, const QString& password, const std::optional<QString>& account) {
  int code = SendCmd(QStringLiteral("USER ") + user);
  if (code == 331) code = SendCmd(QStringLiteral("PASS ") + password, {}, 5);
  if (code == 332 && account) code = SendCmd(QStringLiteral("ACCT ") + *account, {}, 5);
  if (code != 230 && code != 202) throw ENetReplyError(code, ReplyText(lastReply_));
}

void TFtpProtocol::ProxyLogin() {
  const TFtpProxySettings& proxy = ProxySettings;
  const QString target = FtpProxyTarget(Host, Port);
  const bool proxyUser = !proxy.UserName.isEmpty();
  // The forms that name the server in a command of their own log in to the
  // proxy first when it has a user.
  auto proxyLogIn = [&] {
    if (proxyUser) LogInAs(proxy.UserName, proxy.Password);
  };
  switch (proxy.ProxyType) {
    case TFtpProxyMode::fpcmUserSite:
      proxyLogIn();
      LogInAs(Username + QLatin1Char('@') + target, Password);
      break;
    case TFtpProxyMode::fpcmSite:
    case TFtpProxyMode::fpcmOpen: {
      proxyLogIn();
      const QString verb = proxy.ProxyType == TFtpProxyMode::fpcmSite ? QStringLiteral("SITE ") : QStringLiteral("OPEN ");
      const int code = SendCmd(verb + target);
      if (code < 200 || code > 299) throw ENetReplyError(code, ReplyText(lastReply_));
      LogInAs(Username, Password);
      break;
    }
    case TFtpProxyMode::fpcmUserPass:
      if (proxyUser)
        LogInAs(Username + QLatin1Char('@') + proxy.UserName + QLatin1Char('@') + target,
              Password + QLatin1Char('@') + proxy.Password);
      else
        LogInAs(Username + QLatin1Char('@') + target, Password);
      break;
    case TFtpProxyMode::fpcmTransparent:
      proxyLogIn();
      LogInAs(Username, Password);
      break;
    case TFtpProxyMode::fpcmUserHostFireWallID:
      LogInAs(Username + QLatin1Char('@') + target + (proxyUser ? QLatin1Char(' ') + proxy.UserName : QString()),
            Password, proxy.Password);
      break;
    case TFtpProxyMode::fpcmNovellBorder:
      if (proxyUser)
        LogInAs(proxy.UserName + QLatin1Char('$') + Username + QLatin1Char('$') + target,
              proxy.Password + QLatin1Char('$') + Password);
      else
        LogInAs(Username + QLatin1Char('$') + target, Password);
      break;
    default:
      throw ENetError(QStringLiteral("Unknown FTP proxy type."));
  }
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
  const QByteArray line = EncodeCommandLine(cmd, encoding_, shownChars);
  if (log_) log_->LogSent(cmd, shownChars);
  try {
    control_.Write(line + "\r\n");
    lastReply_ = ReadReply(control_, encoding_, log_);
  } catch (const ENetTimeout&) {
    // The rest of a late reply would pass as the reply to the next command.
    control_.Close();
    throw;
  }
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
  const bool http = ProxySettings.ProxyType == TFtpProxyMode::fpcmHttpProxyWithFtp;
  if (http && !Passive) throw ENetError(QStringLiteral("Active data connections cannot pass an HTTP proxy; use passive mode."));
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
    const TIpVersion ip = v6 ? TIpVersion::V6 : TIpVersion::V4;
    const int timeout = ConnectTimeout > 0 ? ConnectTimeout : DataTimeout();
    if (http) {
      // Through a tunnel of its own to the server's port.
      ch->conn->SetReadTimeout(DataTimeout());
      ch->conn->SetWriteTimeout(DataTimeout());
      ch->conn->Connect(control_.PeerAddress(), ProxySettings.Port, ip, timeout);
      OpenHttpTunnel(*ch->conn, Host, port, ProxySettings.UserName, ProxySettings.Password, log_);
    } else {
      ch->conn->Connect(control_.PeerAddress(), port, ip, timeout);
    }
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

void TFtpProtocol::Interrupt() {
  std::lock_guard lock(transferMutex_);
  interrupted_ = true;
  control_.Interrupt();
  if (transferData_) transferData_->Interrupt();
}

void TFtpProtocol::RunTransfer(const QString& cmd, const std::function<void(TNetConnection&)>& body) {
  // Refused before the data channel is asked for: the server sees nothing of it.
  EncodeCommandLine(cmd, encoding_);
  auto channel = OpenDataChannel();
  TKeepAliveScope keepAlive(control_, NATKeepAlive);
  std::unique_ptr<TNetConnection> data;
  // Interrupt reaches the data connection while it is registered here.
  struct TRegistration {
    TFtpProtocol& owner;
    ~TRegistration() {
      std::lock_guard lock(owner.transferMutex_);
      owner.transferData_ = nullptr;
    }
  } registration{*this};
  try {
    data = StartTransfer(*channel, cmd);
    {
      std::lock_guard lock(transferMutex_);
      transferData_ = data.get();
      if (interrupted_) data->Interrupt();
    }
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
    TTransferDeadline deadline(data, DataTimeout());
    int64_t total = 0;
    char buf[65536];
    for (;;) {
      int64_t n = source.Read(buf, sizeof buf);
      if (n < 0) throw ENetSourceError(QStringLiteral("Could not read the source stream."));
      if (n == 0) break;
      data.Write(buf, qsizetype(n));
      deadline.Moved(n);
      total += n;
      if (OnWork) OnWork(TWorkMode::Write, total);
    }
    // A source that ends before its size changed while it was read.
    if (expected >= 0 && total != expected) throw ENetSourceError(QStringLiteral("Could not read the source stream."));
    data.Shutdown();
    // Closing with unread bytes from the server (TLS records) would reset the
    // connection and could cut off data the server has not read yet: wait for
    // its close, for one time-out at most.
    deadline.Restart();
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
    TTransferDeadline deadline(data, DataTimeout());
    int64_t total = 0;
    char buf[65536];
    for (;;) {
      qsizetype n = data.ReadSome(buf, sizeof buf);
      if (n == 0) break;
      deadline.Moved(n);
      if (dest.Write(buf, n) != n) throw ENetError(QStringLiteral("Could not write to the destination stream."));
      total += n;
      if (OnWork) OnWork(TWorkMode::Read, total);
    }
  });
}

QByteArray TFtpProtocol::GetTail(const QString& sourceFile, int64_t offset, qsizetype maxBytes) {
  EncodeCommandLine(QStringLiteral("RETR ") + sourceFile, encoding_);
  if (offset > 0) SendCmd(QStringLiteral("REST ") + QString::number(offset), {350});
  QByteArray bytes;
  RunTransfer(QStringLiteral("RETR ") + sourceFile, [&](TNetConnection& data) {
    const int64_t periods = 1 + int64_t(maxBytes >> 20);
    TNetDeadline whole(data, DataTimeout() > 0 ? NetClockMs() + periods * DataTimeout() : 0);
    bytes = ReadBounded(data, DataTimeout(), maxBytes,
                        QStringLiteral("The server sent more than the %1 bytes asked for.").arg(maxBytes));
  });
  return bytes;
}

QByteArray TFtpProtocol::ReadListing(const QString& cmd) {
  QByteArray all;
  RunTransfer(cmd, [&](TNetConnection& data) {
    all = ReadBounded(data, DataTimeout(), kMaxListingBytes,
                      QStringLiteral("Listing too large: the server sent more than %1 MiB.").arg(kMaxListingBytes >> 20));
  });
  return all;
}

void TFtpProtocol::List(QStringList& lines, bool& mlsd, const QString& spec) {
  lines.clear();
  mlsd = CanUseMLS();
  const QString arg = spec.isEmpty() ? QString() : QLatin1Char(' ') + spec;
  QByteArray all;
  if (mlsd) {
    all = ReadListing(QStringLiteral("MLSD") + arg);
  } else if (listHiddenRefused_) {
    all = ReadListing(QStringLiteral("LIST") + arg);
  } else {
    // Plain LIST leaves out names that start with a dot.
    bool refused = false;
    try {
      all = ReadListing(QStringLiteral("LIST -a") + arg);
    } catch (const ENetReplyError& e) {
      if (e.Code() < 500 && e.Code() != 450) throw;
      refused = true;
    }
    // A server that takes "-a" for a name lists nothing for it.
    if (refused || all.trimmed().isEmpty()) {
      all = ReadListing(QStringLiteral("LIST") + arg);
      listHiddenRefused_ = refused || !all.trimmed().isEmpty();
    }
  }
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
  // Both names are checked before RNFR, so no rename is left half begun.
  EncodeCommandLine(QStringLiteral("RNTO ") + newName, encoding_);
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
