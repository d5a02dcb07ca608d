#include "engine/net/net_connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "engine/net/net_errors.h"
#include "engine/net/tls_context.h"

namespace {
// OpenSSL writes to the socket with write(2): a peer that went away must give
// EPIPE, not end the process.
void IgnoreSigPipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction sa {};
      sa.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &sa, nullptr);
    }
  });
}

[[noreturn]] void ThrowSocketError(int err) {
  if (err == EPIPE || err == ECONNRESET) throw ENetSocketError(err, QStringLiteral("Connection reset by peer."));
  throw ENetSocketError(err, QStringLiteral("Socket error %1: %2").arg(err).arg(QString::fromLocal8Bit(strerror(err))));
}

// Waits for Events on Fd; false on time-out. TimeoutMs 0 waits without limit.
bool PollFd(int fd, short events, int timeoutMs, short* revents = nullptr) {
  const int64_t deadline = timeoutMs > 0 ? NetClockMs() + timeoutMs : 0;
  for (;;) {
    pollfd p{fd, events, 0};
    int wait = -1;
    if (timeoutMs > 0) wait = int(std::max<int64_t>(0, deadline - NetClockMs()));
    int r = ::poll(&p, 1, wait);
    if (r > 0) {
      if (revents) *revents = p.revents;
      return true;
    }
    if (r == 0) return false;
    if (errno != EINTR) ThrowSocketError(errno);
  }
}

QString SockAddrText(const sockaddr_storage& ss) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, buf, sizeof buf);
  else if (ss.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr, buf, sizeof buf);
  return QString::fromLatin1(buf);
}

bool IsNumericAddress(const QString& host) {
  QByteArray h = host.toLatin1();
  in6_addr a6;
  in_addr a4;
  return inet_pton(AF_INET, h.constData(), &a4) == 1 || inet_pton(AF_INET6, h.constData(), &a6) == 1;
}
}  // namespace

int64_t NetClockMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t NetDeadlineIn(int ms) { return ms > 0 ? NetClockMs() + ms : 0; }

namespace {
int64_t Narrower(int64_t outer, int64_t at) { return outer == 0 ? at : at == 0 ? outer : std::min(outer, at); }
}  // namespace

TNetDeadline::TNetDeadline(TNetConnection& conn, int64_t at) : conn_(conn), outer_(conn.Deadline()) {
  conn_.SetDeadline(Narrower(outer_, at));
}

void TNetDeadline::Reset(int64_t at) { conn_.SetDeadline(Narrower(outer_, at)); }

void TTransferDeadline::Moved(int64_t bytes) {
  moved_ += bytes;
  if (moved_ >= kNetProgressBytes) Restart();
}

TNetConnection::TNetConnection() { IgnoreSigPipe(); }

TNetConnection::~TNetConnection() { Close(); }

void TNetConnection::Connect(const QString& host, uint16_t port, TIpVersion ip, int timeoutMs) {
  Close();
  addrinfo hints{};
  hints.ai_family = ip == TIpVersion::V6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  QByteArray h = host.toUtf8();
  QByteArray service = QByteArray::number(port);
  int rc = getaddrinfo(h.constData(), service.constData(), &hints, &list);
  if (rc != 0 || !list)
    throw ENetSocketError(0, QStringLiteral("Could not resolve host %1: %2").arg(host, QString::fromLocal8Bit(gai_strerror(rc))));
  int lastErr = ECONNREFUSED;
  bool timedOut = false;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      try {
        if (!PollFd(fd, POLLOUT, WaitLimit(timeoutMs, false))) {
          timedOut = true;
          ::close(fd);
          continue;
        }
      } catch (...) {
        ::close(fd);
        freeaddrinfo(list);
        throw;
      }
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      r = err ? -1 : 0;
      errno = err;
    }
    if (r == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      {
        std::lock_guard lock(fdMutex_);
        fd_ = fd;
      }
      freeaddrinfo(list);
      return;
    }
    lastErr = errno;
    ::close(fd);
  }
  freeaddrinfo(list);
  if (timedOut) throw ENetTimeout(QStringLiteral("Connect timed out."));
  ThrowSocketError(lastErr);
}

void TNetConnection::Attach(int fd) {
  Close();
  std::lock_guard lock(fdMutex_);
  fd_ = fd;
}

void TNetConnection::Close() {
  if (ssl_) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  {
    std::lock_guard lock(fdMutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  buffer_.clear();
  eof_ = false;
}

bool TNetConnection::Connected() const {
  if (fd_ < 0 || eof_) return false;
  if (!buffer_.isEmpty() || (ssl_ && SSL_pending(ssl_) > 0)) return true;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r <= 0) return r == 0;
  if (p.revents & (POLLERR | POLLNVAL)) return false;
  char c;
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return true;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  return false;
}

int TNetConnection::WaitLimit(int timeoutMs, bool forWrite) const {
  if (deadline_ == 0) return timeoutMs;
  const int64_t left = deadline_ - NetClockMs();
  if (left <= 0) throw ENetTimeout(forWrite ? QStringLiteral("Write timed out.") : QStringLiteral("Read timed out."));
  return int(timeoutMs > 0 ? std::min<int64_t>(timeoutMs, left) : left);
}

void TNetConnection::WaitFor(short events, int timeoutMs, bool forWrite) {
  if (!PollFd(fd_, events, WaitLimit(timeoutMs, forWrite)))
    throw ENetTimeout(forWrite ? QStringLiteral("Write timed out.") : QStringLiteral("Read timed out."));
}

void TNetConnection::StartTls(ssl_ctx_st_ptr ctx, const QString& serverName, ssl_session_st_ptr session) {
  if (fd_ < 0) throw ENetConnClosed();
  ERR_clear_error();
  ssl_ = SSL_new(ctx);
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) throw ENetTlsError(TakeTlsErrorText(QStringLiteral("Error creating SSL session.")));
  const QByteArray name = serverName.toUtf8();
  const bool numeric = IsNumericAddress(serverName);
  if (!serverName.isEmpty() && !numeric) SSL_set_tlsext_host_name(ssl_, name.constData());
  // A context that checks the server's certificate checks its name too.
  const bool verify = (SSL_CTX_get_verify_mode(ctx) & SSL_VERIFY_PEER) != 0;
  if (verify && !(numeric ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.constData())
                          : SSL_set1_host(ssl_, name.constData())))
    throw ENetTlsError(TakeTlsErrorText(QStringLiteral("Error creating SSL session.")));
  if (session) SSL_set_session(ssl_, session);
  // The whole handshake, not each of its packets, within the read time-out.
  TNetDeadline handshake(*this, NetDeadlineIn(readTimeoutMs_));
  for (;;) {
    int r = SSL_connect(ssl_);
    if (r == 1) return;
    int err = SSL_get_error(ssl_, r);
    if (err == SSL_ERROR_WANT_READ)
      WaitFor(POLLIN, readTimeoutMs_, false);
    else if (err == SSL_ERROR_WANT_WRITE)
      WaitFor(POLLOUT, writeTimeoutMs_, true);
    else if (err == SSL_ERROR_SYSCALL && errno != 0 && ERR_peek_error() == 0)
      ThrowSocketError(errno);
    else if (const long result = SSL_get_verify_result(ssl_); verify && result != X509_V_OK) {
      ERR_clear_error();
      throw ENetTlsError(QStringLiteral("The server's certificate is not trusted: %1")
                             .arg(QString::fromUtf8(X509_verify_cert_error_string(result))));
    } else {
      throw ENetTlsError(TakeTlsErrorText(QStringLiteral("SSL negotiation failed.")));
    }
  }
}

ssl_session_st_ptr TNetConnection::TakeSession() const { return ssl_ ? SSL_get1_session(ssl_) : nullptr; }

bool TNetConnection::SessionReused() const { return ssl_ && SSL_session_reused(ssl_) == 1; }

void TNetConnection::Shutdown() {
  if (fd_ < 0) return;
  if (ssl_) {
    ERR_clear_error();
    for (int i = 0; i < 50; ++i) {
      int r = SSL_shutdown(ssl_);
      if (r >= 0) break;
      int err = SSL_get_error(ssl_, r);
      if (err != SSL_ERROR_WANT_WRITE || !PollFd(fd_, POLLOUT, 1000)) break;
    }
    ERR_clear_error();
  }
  ::shutdown(fd_, SHUT_WR);
}

void TNetConnection::Interrupt() {
  std::lock_guard lock(fdMutex_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TNetConnection::Write(const char* data, qsizetype size) {
  if (fd_ < 0) throw ENetConnClosed();
  qsizetype done = 0;
  while (done < size) {
    if (ssl_) {
      size_t n = 0;
      ERR_clear_error();
      int r = SSL_write_ex(ssl_, data + done, size_t(size - done), &n);
      if (r == 1) {
        done += qsizetype(n);
        continue;
      }
      int err = SSL_get_error(ssl_, r);
      if (err == SSL_ERROR_WANT_WRITE)
        WaitFor(POLLOUT, writeTimeoutMs_, true);
      else if (err == SSL_ERROR_WANT_READ)
        WaitFor(POLLIN, readTimeoutMs_, false);
      else if (err == SSL_ERROR_ZERO_RETURN)
        throw ENetConnClosed();
      else if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
        ThrowSocketError(errno ? errno : EPIPE);
      else
        throw ENetTlsError(TakeTlsErrorText(QStringLiteral("SSL write failed.")));
    } else {
      ssize_t n = ::send(fd_, data + done, size_t(size - done), MSG_NOSIGNAL);
      if (n > 0) {
        done += n;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        WaitFor(POLLOUT, writeTimeoutMs_, true);
      } else if (n < 0 && errno != EINTR) {
        ThrowSocketError(errno);
      }
    }
  }
}

qsizetype TNetConnection::RawRead(char* buf, qsizetype size) {
  if (fd_ < 0) throw ENetConnClosed();
  for (;;) {
    if (ssl_) {
      size_t n = 0;
      ERR_clear_error();
      int r = SSL_read_ex(ssl_, buf, size_t(size), &n);
      if (r == 1) return qsizetype(n);
      int err = SSL_get_error(ssl_, r);
      if (err == SSL_ERROR_WANT_READ)
        WaitFor(POLLIN, readTimeoutMs_, false);
      else if (err == SSL_ERROR_WANT_WRITE)
        WaitFor(POLLOUT, writeTimeoutMs_, true);
      else if (err == SSL_ERROR_ZERO_RETURN)
        return 0;
      else if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
        return errno ? (ThrowSocketError(errno), 0) : 0;
      else
        throw ENetTlsError(TakeTlsErrorText(QStringLiteral("SSL read failed.")));
    } else {
      ssize_t n = ::recv(fd_, buf, size_t(size), 0);
      if (n >= 0) return n;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        WaitFor(POLLIN, readTimeoutMs_, false);
      else if (errno != EINTR)
        ThrowSocketError(errno);
    }
  }
}

qsizetype TNetConnection::ReadSome(char* buf, qsizetype size) {
  if (!buffer_.isEmpty()) {
    qsizetype n = std::min(size, buffer_.size());
    memcpy(buf, buffer_.constData(), size_t(n));
    buffer_.remove(0, n);
    return n;
  }
  qsizetype n = RawRead(buf, size);
  if (n == 0) eof_ = true;
  return n;
}

QByteArray TNetConnection::ReadLine(qsizetype maxLine) {
  qsizetype searched = 0;
  for (;;) {
    qsizetype lf = buffer_.indexOf('\n', searched);
    if (lf >= 0) {
      QByteArray line = buffer_.left(lf);
      buffer_.remove(0, lf + 1);
      if (line.endsWith('\r')) line.chop(1);
      return line;
    }
    searched = buffer_.size();
    if (buffer_.size() > maxLine) throw ENetError(QStringLiteral("Reply line too long."));
    // Also a peer that never lets a read wait ends at the deadline.
    WaitLimit(0, false);
    char chunk[8192];
    qsizetype n = RawRead(chunk, sizeof chunk);
    if (n == 0) {
      // A partial line at the end of the stream is of no use.
      buffer_.clear();
      eof_ = true;
      throw ENetConnClosed();
    }
    buffer_.append(chunk, n);
  }
}

void TNetConnection::SetKeepAlive(bool on, int idleMs, int intervalMs) {
  if (fd_ < 0) return;
  int flag = on ? 1 : 0;
  setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &flag, sizeof flag);
  if (!on) return;
  int idle = std::max(1, idleMs / 1000);
  int interval = std::max(1, intervalMs / 1000);
  setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

QString TNetConnection::LocalAddress() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return SockAddrText(ss);
}

QString TNetConnection::PeerAddress() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return SockAddrText(ss);
}

int TNetConnection::Family() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return AF_UNSPEC;
  return ss.ss_family;
}

TNetListener::~TNetListener() { Close(); }

void TNetListener::Listen(const QString& localAddress) {
  Close();
  sockaddr_storage ss{};
  socklen_t len = 0;
  QByteArray a = localAddress.toLatin1();
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (inet_pton(AF_INET, a.constData(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    len = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, a.constData(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    len = sizeof(sockaddr_in6);
  } else {
    throw ENetSocketError(EINVAL, QStringLiteral("Invalid local address %1").arg(localAddress));
  }
  fd_ = ::socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) ThrowSocketError(errno);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd_, 1) != 0) {
    int err = errno;
    Close();
    ThrowSocketError(err);
  }
  len = sizeof ss;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
  port_ = ntohs(ss.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

std::unique_ptr<TNetConnection> TNetListener::Accept(int timeoutMs) {
  if (fd_ < 0) throw ENetConnClosed();
  for (;;) {
    if (!PollFd(fd_, POLLIN, timeoutMs)) throw ENetTimeout(QStringLiteral("Accept timed out."));
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      auto conn = std::make_unique<TNetConnection>();
      conn->Attach(fd);
      return conn;
    }
    if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) ThrowSocketError(errno);
  }
}

void TNetListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  port_ = 0;
}
