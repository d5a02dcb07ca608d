#pragma once
// The client side of the SASL mechanisms the mail sender offers, in the order
// it prefers them. Pure functions; user names and passwords go as UTF-8.
#include <QByteArray>
#include <QList>
#include <QString>

enum class TSaslMechanism { Login, Plain, CramMd5, CramSha1 };

// LOGIN, PLAIN, CRAM-MD5, CRAM-SHA1: the first of these that a server offers is used.
QList<TSaslMechanism> DefaultSaslMechanisms();
// The name in the server's AUTH list ("CRAM-MD5").
QString SaslName(TSaslMechanism mechanism);

// The answer to the Step-th challenge (0-based, already decoded from base64),
// to be sent in base64. LOGIN answers the user, then the password; PLAIN answers
// NUL user NUL password; CRAM-* answer user, a space and the hexadecimal HMAC of
// the challenge keyed with the password.
QByteArray SaslAnswer(TSaslMechanism mechanism, int step, const QByteArray& challenge, const QString& user,
                      const QString& password);
