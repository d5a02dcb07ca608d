/*
 * Turns the options into a command line for the Python script and reads the results back from the
 * files in the out folder. The query methods go to the disk on each call, so they show what has
 * been written by then and cache nothing.
 */
#include "support/smtp_server.h"

#include <QDir>
#include <QJsonDocument>

#include "support/python_server.h"
#include "support/temp_dir.h"

TSmtpTestServer::TSmtpTestServer(const TOptions& o) : out_(o.Out) {
  RequirePythonModules(QStringLiteral("aiosmtpd"), "python3-aiosmtpd is needed (scripts/setup installs it)");
  QStringList args{QStringLiteral(VK_SOURCE_DIR "/tests/support/smtp_server.py"), QStringLiteral("--out"), o.Out};
  if (!o.Cert.isEmpty()) args << QStringLiteral("--cert") << o.Cert << QStringLiteral("--key") << o.Key;
  if (!o.ClientCa.isEmpty()) args << QStringLiteral("--client-ca") << o.ClientCa;
  if (o.Implicit) args << QStringLiteral("--implicit");
  if (!o.User.isEmpty()) args << QStringLiteral("--user") << o.User << QStringLiteral("--password") << o.Password;
  if (o.Cram) args << QStringLiteral("--cram");
  for (const QString& m : o.Exclude) args << QStringLiteral("--exclude") << m;
  for (const QString& r : o.Refuse) args << QStringLiteral("--refuse") << r;
  // Returns once the script has reported its port, which lands in port_.
  process_ = StartPythonServer(args, "aiosmtpd", port_);
}

TSmtpTestServer::~TSmtpTestServer() { StopProcess(process_); }

int TSmtpTestServer::MessageCount() const {
  return int(QDir(out_).entryList({QStringLiteral("msg-*.eml")}, QDir::Files).size());
}

QString TSmtpTestServer::MessageFile(int n) const { return out_ + QStringLiteral("/msg-%1.eml").arg(n); }

// A missing or unparsable file gives an empty object, not an error.
QJsonObject TSmtpTestServer::Envelope(int n) const {
  return QJsonDocument::fromJson(ReadWholeFile(out_ + QStringLiteral("/msg-%1.json").arg(n))).object();
}

QStringList TSmtpTestServer::Events() const {
  QString text = QString::fromUtf8(ReadWholeFile(out_ + QStringLiteral("/events.txt")));
  return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
