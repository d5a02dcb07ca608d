#pragma once
// A second process (python3) that opens a file and tries to take an OFD lock
// on a byte range, as another instance of the program would. It keeps the
// file open and the lock, if it got one, until the object goes.
#include <QProcess>
#include <QString>
#include <cstdint>

class TLockHolder {
 public:
  // Opens Path (created when Create) and asks for an exclusive lock on Len
  // bytes from Start; Data, when not empty, is written first.
  TLockHolder(const QString& path, int64_t start, int64_t len, bool create, const QByteArray& data = {});
  ~TLockHolder();
  TLockHolder(const TLockHolder&) = delete;
  TLockHolder& operator=(const TLockHolder&) = delete;

  // "locked" when the lock was taken, "held" when another open file holds it,
  // else the error the process reported.
  const QString& state() const { return state_; }

 private:
  QProcess process_;
  QString state_;
};
