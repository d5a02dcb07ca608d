#pragma once
// A proxy for the FTP tests (tests/support/ftp_proxy.py) on 127.0.0.1 and a free
// port, stopped by the destructor. It accepts one FTP proxy log-in form, or
// HTTP CONNECT, relays to servers on 127.0.0.1 only (control and passive data),
// and appends every line the client sends to Log.
#include <QString>

#include <cstdint>
#include <memory>

class QProcess;

class TFtpTestProxy {
 public:
  struct TOptions {
    // "user-site", "site", "open", "user-pass", "transparent", "user-host-fwid", "novell" or "http".
    QString Form;
    QString User, Password;  // the proxy's own log-in; empty User: none
    uint16_t UpstreamPort = 0;  // the server of the transparent form
    QString Log;
  };
  explicit TFtpTestProxy(const TOptions& options);
  ~TFtpTestProxy();
  TFtpTestProxy(const TFtpTestProxy&) = delete;
  TFtpTestProxy& operator=(const TFtpTestProxy&) = delete;

  uint16_t Port() const { return port_; }

 private:
  std::unique_ptr<QProcess> process_;
  uint16_t port_ = 0;
};
