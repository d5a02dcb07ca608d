#include "engine/net/peer_certificate.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ctime>

#include "foundation/file_time.h"

namespace {
QString Md5Fingerprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (X509_digest(cert, EVP_md5(), md, &n) != 1) return {};
  QString out;
  for (unsigned int i = 0; i < n; ++i) {
    if (i) out += QLatin1Char(':');
    out += QStringLiteral("%1").arg(md[i], 2, 16, QLatin1Char('0')).toUpper();
  }
  return out;
}

QString SerialText(X509* cert) {
  BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(cert), nullptr);
  if (!bn) return {};
  char* hex = BN_bn2hex(bn);
  QString out = hex ? QString::fromLatin1(hex) : QString();
  OPENSSL_free(hex);
  BN_free(bn);
  return out;
}

TDateTime AsnTimeToLocal(const ASN1_TIME* t) {
  struct tm tm {};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  FILETIME ft = UnixTimespecToFileTime(int64_t(timegm(&tm)), 0);
  TDateTime dt = 0;
  return FileTimeToLocalDateTime(ft, dt) ? dt : 0;
}
}  // namespace

int SerialNumberFromHex(const QString& text) {
  QString s = text;
  s.remove(QLatin1Char(':'));
  while (s.size() > 1 && s.startsWith(QLatin1Char('0'))) s.remove(0, 1);
  if (s.isEmpty() || s.size() > 8) return 0;
  bool ok = false;
  uint v = s.toUInt(&ok, 16);
  return ok ? int(v) : 0;
}

bool ReadPeerCertificate(ssl_st_ptr ssl, TCerticateInfo& info) {
  X509* cert = ssl ? SSL_get1_peer_certificate(ssl) : nullptr;
  if (!cert) return false;
  info.Version = int(X509_get_version(cert)) + 1;
  info.SerialNumber = SerialNumberFromHex(SerialText(cert));
  char* issuer = X509_NAME_oneline(X509_get_issuer_name(cert), nullptr, 0);
  info.Issuer = issuer ? QString::fromUtf8(issuer) : QString();
  OPENSSL_free(issuer);
  info.Fingerprint = Md5Fingerprint(cert);
  info.ValidUntil = AsnTimeToLocal(X509_get0_notAfter(cert));
  X509_free(cert);
  return true;
}
