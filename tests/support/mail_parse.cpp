/*
 * Gets the structure of a mail by letting mail_parse.py print it as JSON, and reads single values
 * out of that JSON. ParseMail writes the message to a file for ParseMailFile, whose result goes to
 * MailHeader, while its "root" part is where MailSubPart, MailPartCount and MailPayload begin.
 */
#include "support/mail_parse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <stdexcept>

#include "support/temp_dir.h"

QJsonObject ParseMailFile(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VK_SOURCE_DIR "/tests/support/mail_parse.py"), path});
  // waitForFinished is also false when python3 could not be started, so that case throws here too.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("python3 could not parse the mail: " + p.readAllStandardError().toStdString());
  QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
  if (!doc.isObject()) throw std::runtime_error("mail_parse.py printed no JSON object");
  return doc.object();
}

QJsonObject ParseMail(const QByteArray& message) {
  TTempDir dir;
  return ParseMailFile(dir.write(QStringLiteral("mail.eml"), message));
}

QString MailHeader(const QJsonObject& parsed, const QString& name) {
  for (const QJsonValue& h : parsed[QStringLiteral("headers")].toArray()) {
    QJsonArray pair = h.toArray();
    if (pair[0].toString().compare(name, Qt::CaseInsensitive) == 0) return pair[1].toString();
  }
  return QString();
}

QByteArray MailPayload(const QJsonObject& part) {
  // Hexadecimal lets JSON carry bytes that are not valid text: "48690a" becomes "Hi" and a line
  // feed. A part without a payload gives an empty array.
  return QByteArray::fromHex(part[QStringLiteral("payload")].toString().toLatin1());
}

QJsonObject MailSubPart(const QJsonObject& parent, int i) {
  // The index is not checked here; it must be below MailPartCount.
  return parent[QStringLiteral("parts")].toArray()[i].toObject();
}

int MailPartCount(const QJsonObject& parent) { return int(parent[QStringLiteral("parts")].toArray().size()); }

QString JsonText(const QJsonObject& o, const char* key) { return o[QLatin1String(key)].toString(); }

// A value that is no array gives an empty list; an element that is no text becomes an empty string
// and keeps its place.
QStringList JsonStrings(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& s : v.toArray()) out << s.toString();
  return out;
}
