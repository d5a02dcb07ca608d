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

  // The latest moment (NetClockMs) by which every wait of this connection
  // (connect, handshake, read, write) must end, whatever its own time-out;
  // a wait that would pass it throws ENetTimeout. 0 = none. Kept across
  // Close; set it through TNetDeadline.
  void SetDeadline(int64_t at) { deadline_ = at; }
  int64_t Deadline() const { return deadline_; }

  // 0 = wait without limit.
  void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
  int ReadTimeout() const { return readTimeoutMs_; }
  void SetWriteTimeout(int ms) { writeTimeoutMs_ = ms; }

  void Write(const char* data, qsizetype size);
  void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
  // Reads up to Size bytes (buffered bytes first); 0 means the peer closed.
  qsizetype ReadSome(char* buf, qsizetype size);
  // One line ended by LF, without CR LF. Throws ENetConnClosed when the stream
  // ends first, ENetError for a line longer than MaxLine, ENetTimeout past the
  // deadline.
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
  // TimeoutMs narrowed to what is left of the deadline (0 = no limit at all);
  // throws ENetTimeout when the deadline has passed.
  int WaitLimit(int timeoutMs, bool forWrite) const;

  int fd_ = -1;  // changed under fdMutex_; read freely by the owning thread
  std::mutex fdMutex_;
  ssl_st_ptr ssl_ = nullptr;
  QByteArray buffer_;  // bytes read past the last line
  bool eof_ = false;  // the peer ended the stream
  int readTimeoutMs_ = 0;
  int writeTimeoutMs_ = 0;
  int64_t deadline_ = 0;
};

// Milliseconds of the monotonic clock that deadlines are measured on.
int64_t NetClockMs();
// The deadline Ms from now; 0 (none) for Ms <= 0.
int64_t NetDeadlineIn(int ms);

// Narrows a connection's deadline to At (0: leaves it as it is) for the life
// of the object, and puts the wider one back after. Nests: an inner one never
// extends an outer one.
class TNetDeadline {
 public:
  TNetDeadline(TNetConnection& conn, int64_t at);
  ~TNetDeadline() { conn_.SetDeadline(outer_); }
  TNetDeadline(const TNetDeadline&) = delete;
  TNetDeadline& operator=(const TNetDeadline&) = delete;
  // Narrows the outer deadline to At instead.
  void Reset(int64_t at);

 private:
  TNetConnection& conn_;
  int64_t outer_;
};

// The deadline of a data transfer: every kNetProgressBytes must move within
// Ms, so a peer that drips its data ends as one that sends nothing. Ms <= 0:
// no deadline of its own.
inline constexpr int64_t kNetProgressBytes = 65536;
class TTransferDeadline {
 public:
  TTransferDeadline(TNetConnection& conn, int ms) : ms_(ms), deadline_(conn, NetDeadlineIn(ms)) {}
  // Counts Bytes moved; a full share starts the next period.
  void Moved(int64_t bytes);
  // A new full period (a wait that is no part of the data, such as the peer's close).
  void Restart() { deadline_.Reset(NetDeadlineIn(ms_)); moved_ = 0; }

 private:
  int ms_;
  int64_t moved_ = 0;
  TNetDeadline deadline_;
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
