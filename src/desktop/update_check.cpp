/*
 * Finds out over HTTP whether a newer release exists and where it lies. A TUpdateCheckJob sends
 * one request in Start, ReplyFinished turns the answer into a status, and TryEnd hands the job to
 * Done once CanEnd agrees; GetDownloadInfo fetches the location file through FetchText. Requests
 * go through TExtHttp::Get, which aborts a reply that is too long or too slow. The reason for an
 * abort travels as a property on the reply, where ReplyError looks for it, so it must be set
 * before abort, which can emit finished at once.
 */
#include "desktop/update_check.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "engine/net/ftp_connection.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "foundation/program_identity.h"

bool IsOlderVersion(const QString& a, const QString& b, int levels) {
  const QStringList pa = a.split(u'.'), pb = b.split(u'.');
  auto level = [](const QStringList& parts, int i) {
    if (i >= parts.size()) return 0LL;
    bool ok = false;
    const long long v = parts[i].trimmed().toLongLong(&ok);
    return ok ? v : 0LL;
  };
  // The first level that differs decides, as a number: "7.9" is older than "7.10" because 9 < 10,
  // though text order says the opposite. With levels = 2, "7.1.3" and "7.1.4" count as equal.
  for (int i = 0; i < levels; ++i) {
    const long long x = level(pa, i), y = level(pb, i);
    if (x != y) return x < y;
  }
  return false;
}

// DayOfWeek starts at Sunday = 1: Sunday gives (1 + 5) % 7 + 1 = 7, Monday (2 + 5) % 7 + 1 = 1.
int IsoWeekDay(TDateTime day) { return (DayOfWeek(day) + 5) % 7 + 1; }

bool UpdateCheckDue(TDateTime today, int updateDay, TDateTime lastCheck, TDateTime& checkDay) {
  const double day = std::floor(today);
  const int wd = IsoWeekDay(day);
  // Whole days on both sides, so the hour of the last check does not matter.
  const double d = day - std::floor(lastCheck);
  if (!((wd == updateDay && d > 6) || d > 7)) return false;
  // On a Wednesday (3) with update day Monday (1) this goes back (3 - 1 + 7) % 7 = 2 days. Adding
  // 7 keeps the remainder from going negative when the update day comes later in the week.
  checkDay = day - ((wd - updateDay + 7) % 7);
  return true;
}

QStringList UpdateFileFields(const QByteArray& text) {
  QString folded;
  for (const QChar c : QString::fromUtf8(text)) {
    // CR LF gives one separator, because the LF is dropped below: "a\r\nb" becomes "a|b". Lines
    // ended by LF alone run together.
    if (c == u'\r') folded += u'|';
    else if (c.unicode() >= 32 && c.unicode() != 127) folded += c;
  }
  return folded.split(u'|');
}

bool LocationDownload(const QByteArray& text, const QString& base, QString& url, QString& name) {
  const QStringList fields = UpdateFileFields(text);
  QString b = base;
  name = fields.value(0).trimmed();
  if (fields.size() > 1 && !fields[1].trimmed().isEmpty()) {
    b = name;
    name = fields[1].trimmed();
  }
  url = b + name;
  // Cut only after url is built, so the address keeps its subfolders: "sub/x.deb" is fetched from
  // there but saved as "x.deb". Without a separator the index is -1 + 1 = 0 and the name stays
  // whole.
  name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
  return !name.isEmpty() && name != u"." && name != u"..";
}

// Any value but 1 means SHA256, here and in ChecksumName; the two must agree.
QString ChecksumUrl(const QString& url, int checkHash) {
  return ReplaceFileExt(url, checkHash == 1 ? QStringLiteral(".md5") : QStringLiteral(".sha256"));
}

QString ChecksumName(int checkHash) { return checkHash == 1 ? QStringLiteral("MD5") : QStringLiteral("SHA256"); }

void GetProxyParams(const TProxyParams& proxy, THttpProxyParams& params) {
  params.UseProxy = proxy.UseProxy;
  params.Server = proxy.Server;
  params.Username = proxy.Username;
  params.Password = proxy.Password;
  params.Port = proxy.Port;
}

void SetSSLParams(const QString& path, const QString& root, const QString& cert, const QString& key,
                  const QByteArray& certPwd, THttpSSLParams& params) {
  params.Path = path;
  params.Root = root;
  params.Cert = cert;
  params.Key = key;
  params.CertPwd = certPwd;
}

THttpSSLParams ProgramSSLParams() {
  THttpSSLParams params;
  SetSSLParams(AddTrailingDelimiter(ProgramDir), kFtpRootCertFile, kFtpClientCertFile, kFtpClientKeyFile,
               kFtpClientKeyPassword, params);
  return params;
}

TExtHttp::TExtHttp(const THttpProxyParams& proxy, const THttpSSLParams& ssl) {
  if (proxy.UseProxy && !proxy.Server.isEmpty()) {
    QNetworkProxy p(QNetworkProxy::HttpProxy, proxy.Server, quint16(proxy.Port));
    if (!proxy.Username.isEmpty() && !proxy.Password.isEmpty()) {
      p.setUser(proxy.Username);
      p.setPassword(proxy.Password);
    }
    manager_.setProxy(p);
  } else {
    // Set explicitly, or the manager would follow an application-wide proxy.
    manager_.setProxy(QNetworkProxy::NoProxy);
  }
  ssl_ = QSslConfiguration::defaultConfiguration();
  ssl_.setProtocol(QSsl::TlsV1_2OrLater);
  ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!ssl.Root.isEmpty() && FileExists(ssl.Path + ssl.Root)) {
    // Added to the system's authorities, not put in their place, so servers with publicly issued
    // certificates still verify.
    QList<QSslCertificate> cas = ssl_.caCertificates();
    cas += QSslCertificate::fromPath(ssl.Path + ssl.Root, QSsl::Pem);
    ssl_.setCaCertificates(cas);
  }
  const QString cert = ssl.Path + ssl.Cert, key = ssl.Path + ssl.Key;
  if (!ssl.Root.isEmpty() && !ssl.Cert.isEmpty() && !ssl.Key.isEmpty() && FileExists(ssl.Path + ssl.Root) &&
      FileExists(cert) && FileExists(key)) {
    const QList<QSslCertificate> own = QSslCertificate::fromPath(cert, QSsl::Pem);
    QFile keyFile(key);
    if (!own.isEmpty() && keyFile.open(QIODevice::ReadOnly)) {
      const QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, ssl.CertPwd);
      // A key that cannot be decoded with the password is null; requests then go out without a
      // client certificate.
      if (!privateKey.isNull()) {
        ssl_.setLocalCertificate(own.first());
        ssl_.setPrivateKey(privateKey);
      }
    }
  }
}

QNetworkReply* TExtHttp::Get(const QString& url, int timeoutMs, qint64 maxBytes, int deadlineMs) {
  QNetworkRequest request{QUrl(url)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(10);
  request.setSslConfiguration(ssl_);
  if (timeoutMs > 0) request.setTransferTimeout(timeoutMs);
  QNetworkReply* reply = manager_.get(request);
  if (maxBytes > 0) {
    // The buffer holds a few times the limit at most, and a longer body ends
    // the request as soon as it shows (announced or received).
    reply->setReadBufferSize(4 * maxBytes);
    // Without a length header announced is 0, so the received count alone decides. A redirect's
    // own body is not measured, as Qt goes on to the next address, and a finished reply is left as
    // it is.
    auto check = [reply, maxBytes](qint64 received) {
      const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const bool redirect = status >= 300 && status < 400;
      if (reply->isFinished() || redirect || (received <= maxBytes && announced <= maxBytes)) return;
      reply->setProperty("vkTooLong", true);
      reply->abort();
    };
    // The headers can end the request before any body arrives; the other two signals watch the
    // body as it grows.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check] { check(0); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [check](qint64 received, qint64) { check(received); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [check, reply] { check(reply->bytesAvailable()); });
  }
  if (deadlineMs > 0) {
    // A child of the reply, so it goes with it and cannot fire on a deleted one.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
      if (reply->isFinished()) return;
      reply->setProperty("vkDeadline", true);
      reply->abort();
    });
    deadline->start(deadlineMs);
  }
  return reply;
}

QString ReplyError(QNetworkReply* reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A status of 0 means that no HTTP answer came; the network error below then supplies the text.
  if (status != 0 && (status < 200 || status > 299))
    return QStringLiteral("HTTP %1 %2").arg(status).arg(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
  // Must come before the error code: abort leaves OperationCanceledError, which would otherwise
  // read as a time-out.
  if (reply->property("vkTooLong").toBool()) return Tr("The server's answer is too long");
  if (reply->error() == QNetworkReply::NoError) return QString();
  // Aborted by its transfer time-out, unless the user cancelled it.
  if (reply->error() == QNetworkReply::OperationCanceledError && !reply->property("vkCancelled").toBool())
    return Tr("Read timed out");
  return reply->errorString();
}

QByteArray FetchText(TExtHttp& http, const QString& url, int timeoutMs, QString& error) {
  error.clear();
  if (url.isEmpty()) {
    error = Tr("Invalid IP Address");
    return QByteArray();
  }
  std::unique_ptr<QNetworkReply> reply(http.Get(url, timeoutMs, kMaxUpdateText, kUpdateTextDeadlineMs));
  // A reply that has already finished emits no second signal, and the loop would never quit.
  if (!reply->isFinished()) {
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  error = ReplyError(reply.get());
  return error.isEmpty() ? reply->readAll() : QByteArray();
}

TUpdateCheckJob::TUpdateCheckJob(const QString& url, const QString& verName, const QString& version,
                                 const THttpProxyParams& proxy, const THttpSSLParams& ssl, int levels, bool showFault)
    : url_(url), verName_(verName), version_(version), levels_(levels), showFault_(showFault), http_(proxy, ssl) {
  result_.Version = version;
}

TUpdateCheckJob::~TUpdateCheckJob() {
  if (reply_) {
    // Disconnected first, since abort can emit finished and would call ReplyFinished on an object
    // being destroyed.
    reply_->disconnect(this);
    reply_->abort();
    delete reply_;
  }
}

void TUpdateCheckJob::Start() {
  if (url_.isEmpty()) {
    result_.ErrorMsg = Tr("Invalid IP Address");
    finished_ = true;
    // Deferred to the event loop, so Done does not run inside Start.
    QTimer::singleShot(0, this, [this] { TryEnd(); });
    return;
  }
  reply_ = http_.Get(url_ + verName_, kTimeoutMs, kMaxUpdateText, kUpdateTextDeadlineMs);
  connect(reply_, &QNetworkReply::finished, this, [this] { ReplyFinished(); });
}

void TUpdateCheckJob::Cancel() {
  // Both marks are set before abort, because ReplyFinished may run inside it: cancelled_ decides
  // the status, and the property keeps ReplyError from reporting a time-out.
  cancelled_ = true;
  if (reply_ && !reply_->isFinished()) {
    reply_->setProperty("vkCancelled", true);
    reply_->abort();
  }
}

void TUpdateCheckJob::ReplyFinished() {
  QNetworkReply* reply = reply_;
  // Cleared so that Cancel and the destructor no longer touch this reply; deleteLater because its
  // own signal is still being handled.
  reply_ = nullptr;
  reply->deleteLater();
  result_.ErrorMsg = ReplyError(reply);
  const QByteArray text = result_.ErrorMsg.isEmpty() ? reply->readAll() : QByteArray();
  const QString newest = UpdateFileFields(text).value(0).trimmed();
  // With no first field, after an error or from an empty file, the status stays usNoServer.
  if (!newest.isEmpty()) {
    if (IsOlderVersion(version_, newest, levels_)) {
      result_.Status = usAvail;
      result_.Version = newest;
    } else {
      result_.Status = usNotAvail;
    }
  }
  // Overrides the comparison, also when the answer had arrived in full before the cancel.
  if (cancelled_) result_.Status = usCancel;
  finished_ = true;
  TryEnd();
}

void TUpdateCheckJob::TryEnd() {
  if (ended_) return;
  if (CanEnd && !CanEnd()) {
    // The timer is bound to this, so deleting the job ends the polling.
    QTimer::singleShot(200, this, [this] { TryEnd(); });
    return;
  }
  // Set before Done, so a TryEnd reached from within it returns at once.
  ended_ = true;
  if (Done) Done(*this);
}

bool TUpdateCheckJob::GetDownloadInfo(QString& url, QString& name, const QString& altUrl) {
  name.clear();
  if (url_.isEmpty()) {
    result_.ErrorMsg = Tr("Invalid IP Address");
    return false;
  }
  // By default the location file lies beside the version file, "vk-linux-64.ver" giving
  // "vk-linux-64.loc". altUrl moves only this file; a bare file name in it is still joined to
  // url_.
  const QString locUrl = altUrl.isEmpty() ? ReplaceFileExt(url_ + verName_, QStringLiteral(".loc"))
                                          : ReplaceFileExt(altUrl, QStringLiteral(".loc"));
  QString error;
  // Runs an event loop until the answer is in, so other events are handled before this returns.
  const QByteArray text = FetchText(http_, locUrl, kTimeoutMs, error);
  if (!error.isEmpty()) result_.ErrorMsg = error;
  return !text.isEmpty() && LocationDownload(text, url_, url, name);
}
