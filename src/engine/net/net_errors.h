#pragma once
// The exception family of the network layer. Protocol clients raise these from
// their raw operations; the components above catch them and keep the message.
#include <QString>

#include <stdexcept>

class ENetError : public std::runtime_error {
 public:
  explicit ENetError(const QString& message);
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// The socket failed: resolve, connect, send or receive. Code is the errno (0 when none).
class ENetSocketError : public ENetError {
 public:
  ENetSocketError(int code, const QString& message);
  int Code() const { return code_; }

 private:
  int code_;
};

// The peer closed the connection.
class ENetConnClosed : public ENetError {
 public:
  ENetConnClosed();
};

// The peer did not answer or take data within the time-out.
class ENetTimeout : public ENetError {
 public:
  explicit ENetTimeout(const QString& message = QStringLiteral("Read timed out."));
};

// TLS could not be set up or broke down.
class ENetTlsError : public ENetError {
 public:
  using ENetError::ENetError;
};

// The server answered with a reply the command does not accept.
class ENetReplyError : public ENetError {
 public:
  ENetReplyError(int code, const QString& message);
  int Code() const { return code_; }

 private:
  int code_;
};

// A command line held CR, LF or NUL and was not sent: it would have ended the
// command early and let the rest pass as a command of its own.
class ENetUnsafeText : public ENetError {
 public:
  using ENetError::ENetError;
};

// An upload's source could not be read to its end; the server may hold what was sent.
class ENetSourceError : public ENetError {
 public:
  using ENetError::ENetError;
};

// True for failures after which a reconnect may help: socket errors and a closed connection.
bool IsConnectionError(const ENetError& e);
