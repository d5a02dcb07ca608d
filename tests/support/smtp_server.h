#pragma once
// An aiosmtpd server for the tests (tests/support/smtp_server.py), started on
// 127.0.0.1 with a free port and stopped by the destructor. A missing
// python3-aiosmtpd throws std::runtime_error that names the package.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QProcess;

class TSmtpTestServer {
 public:
  struct TOptions {
    QString Out;  // folder for the messages and events
    QString Cert, Key;  // STARTTLS with this certificate, or implicit TLS
    QString ClientCa;  // asks for a client certificate of this CA
    bool Implicit = false;
    QString User, Password;  // offers AUTH when set
    bool Cram = false;  // also offers CRAM-MD5 and CRAM-SHA1 (handled by the test server)
    QStringList Exclude;  // mechanisms not offered
    QStringList Refuse;  // recipients refused with 550
  };
  explicit TSmtpTestServer(const TOptions& options);
  ~TSmtpTestServer();
  TSmtpTestServer(const TSmtpTestServer&) = delete;
  TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

  uint16_t Port() const { return port_; }
  // Messages delivered so far.
  int MessageCount() const;
  // The N-th message (1-based) as received, and its envelope: "mail_from",
  // "rcpt_tos", "mail_options", "tls", "authenticated",
  // "client_cert" (the common name of the client certificate, if one was sent).
  QString MessageFile(int n) const;
  QJsonObject Envelope(int n) const;
  // The lines "MAIL <from> <options>", "RCPT <to>", "AUTH <mechanism> <user> ok|refused".
  QStringList Events() const;

 private:
  std::unique_ptr<QProcess> process_;
  QString out_;
  uint16_t port_ = 0;
};
