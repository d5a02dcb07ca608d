/*
 * Works out the client's side of a SASL exchange from its arguments alone, keeping no state
 * between steps. The caller counts the steps and does the base64 coding in both directions.
 */
#include "engine/net/sasl.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

QList<TSaslMechanism> DefaultSaslMechanisms() {
  return {TSaslMechanism::Login, TSaslMechanism::Plain, TSaslMechanism::CramMd5, TSaslMechanism::CramSha1};
}

QString SaslName(TSaslMechanism mechanism) {
  switch (mechanism) {
    case TSaslMechanism::Login: return QStringLiteral("LOGIN");
    case TSaslMechanism::Plain: return QStringLiteral("PLAIN");
    case TSaslMechanism::CramMd5: return QStringLiteral("CRAM-MD5");
    case TSaslMechanism::CramSha1: return QStringLiteral("CRAM-SHA1");
  }
  return QString();
}

QByteArray SaslAnswer(TSaslMechanism mechanism, int step, const QByteArray& challenge, const QString& user,
                      const QString& password) {
  switch (mechanism) {
    case TSaslMechanism::Login:
      return step == 0 ? user.toUtf8() : password.toUtf8();
    case TSaslMechanism::Plain:
      // The empty part before the first NUL is the authorization identity, left for the server to
      // derive. User "ann" with password "pw" gives 7 bytes.
      return '\0' + user.toUtf8() + '\0' + password.toUtf8();
    case TSaslMechanism::CramMd5:
    case TSaslMechanism::CramSha1: {
      auto algo = mechanism == TSaslMechanism::CramMd5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha1;
      // The hexadecimal digits are lower-case: 32 for MD5, 40 for SHA-1.
      return user.toUtf8() + ' ' + QMessageAuthenticationCode::hash(challenge, password.toUtf8(), algo).toHex();
    }
  }
  return QByteArray();
}
