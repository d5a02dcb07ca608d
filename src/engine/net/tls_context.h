#pragma once
// An OpenSSL client context for the network clients: TLS 1.2, the
// client certificate and key only when both files exist, their password from a
// callback. Unless VerifyServer, server certificates are not rejected during
// the handshake: the protocol client reads the peer certificate afterwards and
// decides itself.
// Immutable after construction; usable by one connection at a time per thread.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

using ssl_ctx_st_ptr = struct ssl_ctx_st*;

struct TTlsSettings {
  QString RootFile;  // trusted root certificates (PEM); used when the file exists
  QString CertFile;  // client certificate (PEM)
  QString KeyFile;  // its private key (PEM), possibly encrypted
  std::function<QByteArray()> Password;  // password of the key file
  // The handshake fails unless the server's certificate chains to the
  // system's trusted roots or RootFile and names the host connected to.
  bool VerifyServer = false;
};

class Prompter;

// The password of the client key file KeyFile: Known, or when that is empty
// the answer to a question through Questions (null: nobody is asked; empty
// when cancelled).
QByteArray AskKeyPassword(Prompter* questions, const QString& keyFile, const QByteArray& known);

class TTlsContext {
 public:
  // Throws ENetTlsError when OpenSSL cannot make a context or a present
  // certificate or key file does not load (a wrong key password included).
  explicit TTlsContext(const TTlsSettings& settings = {});
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

  ssl_ctx_st_ptr Handle() const { return ctx_; }
  bool HasClientCertificate() const { return hasClientCert_; }

 private:
  ssl_ctx_st_ptr ctx_ = nullptr;
  bool hasClientCert_ = false;
  std::function<QByteArray()> password_;
};

// True when OpenSSL initialises and can make a client context.
bool TlsAvailable();

// The text of the oldest queued OpenSSL error, or Fallback when the queue is empty.
// Clears the queue.
QString TakeTlsErrorText(const QString& fallback);
