#pragma once
// The class library's stream exceptions: a file that cannot be opened, read or
// written. Each carries the Windows code of the failure (0 when there is none).
#include <QString>
#include <stdexcept>

class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const QString& message, int errorCode = 0)
      : std::runtime_error(message.toStdString()), errorCode_(errorCode) {}
  QString Message() const { return QString::fromUtf8(what()); }
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
