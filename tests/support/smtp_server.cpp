#include "support/smtp_server.h"

#include <unistd.h>

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <stdexcept>

#include "support/temp_dir.h"

namespace {
const char* kPython = "/usr/bin/python3";
}  // namespace

TSmtpTestServer::TSmtpTestServer(const TOptions& o) : out_(o.Out) {
  if (access(kPython, X_OK) != 0 || RunShell(QStringLiteral("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null")) != 0)
    throw std::runtime_error("python3-aiosmtpd is needed (scripts/setup installs it)");
  QStringList args{QStringLiteral(VK_SOURCE_DIR "/tests/support/smtp_server.py"), QStringLiteral("--out"), o.Out};
  if (!o.Cert.isEmpty()) args << QStringLiteral("--cert") << o.Cert << QStringLiteral("--key") << o.Key;
  if (!o.ClientCa.isEmpty()) args << QStringLiteral("--client-ca") << o.ClientCa;
  if (o.Implicit) args << QStringLiteral("--implicit");
  if (!o.User.isEmpty()) args << QStringLiteral("--user") << o.User << QStringLiteral("--password") << o.Password;
  if (o.Cram) args << QStringLiteral("--cram");
  for (const QString& m : o.Exclude) args << QStringLiteral("--exclude") << m;
  for (const QString& r : o.Refuse) args << QStringLiteral("--refuse") << r;
  process_ = std::make_unique<QProcess>();
  process_->start(QString::fromLatin1(kPython), args);
  if (!process_->waitForStarted(5000)) throw std::runtime_error("could not start python3");
  QByteArray out;
  for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
    process_->waitForReadyRead(100);
    out += process_->readAllStandardOutput();
    if (process_->state() == QProcess::NotRunning) break;
  }
  if (!out.startsWith("PORT ")) {
    QByteArray err = process_->readAllStandardError();
    process_->kill();
    process_->waitForFinished(5000);
    throw std::runtime_error("aiosmtpd did not start: " + err.toStdString());
  }
  port_ = uint16_t(out.mid(5).trimmed().toUInt());
}

TSmtpTestServer::~TSmtpTestServer() {
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

int TSmtpTestServer::MessageCount() const {
  return int(QDir(out_).entryList({QStringLiteral("msg-*.eml")}, QDir::Files).size());
}

QString TSmtpTestServer::MessageFile(int n) const { return out_ + QStringLiteral("/msg-%1.eml").arg(n); }

QJsonObject TSmtpTestServer::Envelope(int n) const {
  return QJsonDocument::fromJson(ReadWholeFile(out_ + QStringLiteral("/msg-%1.json").arg(n))).object();
}

QStringList TSmtpTestServer::Events() const {
  QString text = QString::fromUtf8(ReadWholeFile(out_ + QStringLiteral("/events.txt")));
  return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
