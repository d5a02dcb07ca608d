/*
 * Prepares an OpenSSL client context from the settings: protocol version, server verification,
 * trusted roots and an optional client certificate with its key. The constructor either finishes
 * completely or throws ENetTlsError with OpenSSL's own text. The key's password is fetched through
 * a callback, so it is asked for only when an encrypted key is being read.
 */
#include "engine/net/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>

#include "engine/core/prompter.h"
#include "engine/net/net_errors.h"
#include "foundation/translation.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"

namespace {
int PasswordCallback(char* buf, int size, int, void* user) {
  // The user pointer is the address of password_, set in the constructor; its type must match this
  // cast exactly. The result is a length without a closing NUL, and 0 means no password.
  auto* password = static_cast<std::function<QByteArray()>*>(user);
  if (!password || !*password) return 0;
  QByteArray pwd = (*password)();
  int n = std::min<int>(size, int(pwd.size()));
  std::memcpy(buf, pwd.constData(), size_t(n));
  return n;
}
}  // namespace

QString TakeTlsErrorText(const QString& fallback) {
  // Takes the oldest queued error, then empties the queue so that the rest cannot be reported for
  // a later, unrelated failure.
  unsigned long err = ERR_get_error();
  ERR_clear_error();
  if (!err) return fallback;
  char buf[256];
  ERR_error_string_n(err, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

TTlsContext::TTlsContext(const TTlsSettings& settings) : password_(settings.Password) {
  ERR_clear_error();
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ctx_) throw ENetTlsError(TakeTlsErrorText(QStringLiteral("Error creating SSL context.")));
  // TLS 1.2 only: older versions are unsafe, and with 1.3 servers that demand the
  // control connection's session on every data connection (vsftpd) fail after the
  // first transfer because 1.3 tickets are single-use.
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
  // A peer that closes without close_notify ends the stream; the protocol's own
  // replies tell whether a transfer was complete.
  SSL_CTX_set_options(ctx_, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_verify(ctx_, settings.VerifyServer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
  // The system's roots are loaded first; a root file given below is added to them and does not
  // replace them.
  if (settings.VerifyServer) SSL_CTX_set_default_verify_paths(ctx_);
  // Sessions are offered for reuse but not stored in the context, so resuming one needs a caller
  // that keeps it.
  SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_set_default_passwd_cb(ctx_, PasswordCallback);
  // OpenSSL keeps this address, so it must be set before the key file is read below and stay valid
  // as long as the context.
  SSL_CTX_set_default_passwd_cb_userdata(ctx_, &password_);
  // A constructor that throws gets no destructor call, so the context is freed here. The error
  // text is taken first, while the queue still holds the cause.
  auto fail = [this](const QString& text) {
    QString msg = TakeTlsErrorText(QString());
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    throw ENetTlsError(msg.isEmpty() ? text : text + QLatin1String(": ") + msg);
  };
  // A file that is named but does not exist is skipped; only one that exists and cannot be loaded
  // is an error.
  if (!settings.RootFile.isEmpty() && FileExists(settings.RootFile) &&
      SSL_CTX_load_verify_locations(ctx_, EncodeFileName(settings.RootFile).constData(), nullptr) != 1)
    fail(QStringLiteral("Could not load root certificate"));
  if (!settings.CertFile.isEmpty() && !settings.KeyFile.isEmpty() && FileExists(settings.CertFile) &&
      FileExists(settings.KeyFile)) {
    if (SSL_CTX_use_certificate_chain_file(ctx_, EncodeFileName(settings.CertFile).constData()) != 1)
      fail(QStringLiteral("Could not load certificate"));
    if (SSL_CTX_use_PrivateKey_file(ctx_, EncodeFileName(settings.KeyFile).constData(), SSL_FILETYPE_PEM) != 1)
      fail(QStringLiteral("Could not load private key"));
    if (SSL_CTX_check_private_key(ctx_) != 1) fail(QStringLiteral("Private key does not match the certificate"));
    hasClientCert_ = true;
  }
}

TTlsContext::~TTlsContext() {
  if (ctx_) SSL_CTX_free(ctx_);
}

bool TlsAvailable() {
  if (OPENSSL_init_ssl(0, nullptr) != 1) return false;
  // Creating a throwaway context shows that the library can really set up a client, beyond having
  // initialised.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    ERR_clear_error();
    return false;
  }
  SSL_CTX_free(ctx);
  return true;
}

QByteArray AskKeyPassword(Prompter* questions, const QString& keyFile, const QByteArray& known) {
  // A known password wins, and nobody is asked. Without a prompter the empty value goes back, the
  // same result as a cancelled prompt.
  if (!known.isEmpty() || !questions) return known;
  QString password;
  if (!questions->InputPassword(Tr("Client certificate"), Tr("Password of the key file") + u'\n' + keyFile, password))
    return {};
  return password.toUtf8();
}
