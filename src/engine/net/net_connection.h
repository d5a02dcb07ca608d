#pragma once
// One TCP connection with time-outs, optionally wrapped in TLS, and a listener
// for connections the peer opens to us. Any protocol (FTP control and data,
// SMTP) builds on these. Failures raise the ENetError family (net_errors.h).
// Not thread-safe: one thread drives a connection at a time.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

using ssl_st_ptr = struct ssl_st*;
using ssl_ctx_st_ptr = struct ssl_ctx_st*;
using ssl_session_st_ptr = struct ssl_session_st*;

enum class TIpVersion { V4, V6 };

class TNetConnection {
 public:
  TNetConnection();
  ~TNetConnection();  // closes without a TLS shutdown
  TNetConnection(const TNetConnection&) = delete;
  TNetConnection& operator=(const TNetConnection&) = delete;

  // Resolves Host for the IP version and connects within TimeoutMs (0 = the
  // system's limit). Throws ENetSocketError, ENetTimeout.
  void Connect(const QString& host, uint16_t port, TIpVersion ip, int timeoutMs);
  // Takes over a connected socket (from TNetListener).
  void Attach(int fd);
  // Closes the socket; never throws.
  void Close();
  // Open, and the peer has not closed its side (nothing is consumed).
  bool Connected() const;
  bool IsOpen() const { return fd_ >= 0; }

  // Client handshake on the open connection; Session, when given, is offered
  // for reuse. ServerName goes into SNI unless it is an address. Throws ENetTlsError,
  // ENetTimeout, ENetSocketError.
  void StartTls(ssl_ctx_st_ptr ctx, const QString& serverName, ssl_session_st_ptr session = nullptr);
  bool IsTls() const { return ssl_ != nullptr; }
  ssl_st_ptr Ssl() const { return ssl_; }
  // The current session (a new reference the caller frees with SSL_SESSION_free), or null.
  ssl_session_st_ptr TakeSession() const;
  bool SessionReused() const;
  // Sends close_notify (TLS) and ends our direction; never throws.
  void Shutdown();
  // Ends both directions at the socket, so that a read or write blocked in
  // another thread returns at once (as a closed connection). The only call
  // that may come from another thread; never throws.
  void Interrupt();

  // 0 = wait without limit.
  void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
  int ReadTimeout() const { return readTimeoutMs_; }
  void SetWriteTimeout(int ms) { writeTimeoutMs_ = ms; }

  void Write(const char* data, qsizetype size);
  void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
  // Reads up to Size bytes (buffered bytes first); 0 means the peer closed.
  qsizetype ReadSome(char* buf, qsizetype size);
  // One line ended by LF, without CR LF. Throws ENetConnClosed when the stream
  // ends first, ENetError for a line longer than MaxLine.
  QByteArray ReadLine(qsizetype maxLine = 65536);

  // TCP keep-alive probes after IdleMs without traffic, every IntervalMs.
  void SetKeepAlive(bool on, int idleMs, int intervalMs);

  // Numeric addresses of the two ends; AF_INET or AF_INET6 for the family.
  QString LocalAddress() const;
  QString PeerAddress() const;
  int Family() const;

 private:
  qsizetype RawRead(char* buf, qsizetype size);
  void WaitFor(short events, int timeoutMs, bool forWrite);

  int fd_ = -1;  // changed under fdMutex_; read freely by the owning thread
  std::mutex fdMutex_;
  ssl_st_ptr ssl_ = nullptr;
  QByteArray buffer_;  // bytes read past the last line
  bool eof_ = false;  // the peer ended the stream
  int readTimeoutMs_ = 0;
  int writeTimeoutMs_ = 0;
};

// A listening socket for one incoming connection (active FTP data connections).
class TNetListener {
 public:
  TNetListener() = default;
  ~TNetListener();
  TNetListener(const TNetListener&) = delete;
  TNetListener& operator=(const TNetListener&) = delete;

  // Binds to a free port of the numeric LocalAddress. Throws ENetSocketError.
  void Listen(const QString& localAddress);
  uint16_t Port() const { return port_; }
  // Waits up to TimeoutMs (0 = without limit). Throws ENetTimeout, ENetSocketError.
  std::unique_ptr<TNetConnection> Accept(int timeoutMs);
  void Close();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
