#pragma once
// Reads a composed e-mail back with Python's email package (tests/support/mail_parse.py).
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The parsed message: "headers" ([name, decoded value] pairs), "max_line" (longest
// line in bytes), "bare_lf" (LF without CR) and "root", a part with "type", "charset",
// "cte", "disposition", "filename", "defects" and either "parts" or "payload"
// (decoded bytes as hexadecimal). Throws std::runtime_error when Python fails.
QJsonObject ParseMailFile(const QString& path);
QJsonObject ParseMail(const QByteArray& message);
// The decoded value of the first header Name (ignoring case); empty when absent.
QString MailHeader(const QJsonObject& parsed, const QString& name);
// The decoded payload of a leaf part.
QByteArray MailPayload(const QJsonObject& part);
// The I-th child of a multipart part, the number of its children, a text field of
// a part and a JSON array of texts.
QJsonObject MailSubPart(const QJsonObject& parent, int i);
int MailPartCount(const QJsonObject& parent);
QString JsonText(const QJsonObject& o, const char* key);
QStringList JsonStrings(const QJsonValue& v);
