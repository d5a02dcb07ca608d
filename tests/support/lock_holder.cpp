/*
 * Has a python3 child take the lock, so that it belongs to a process other than the test's. The
 * constructor starts the script and keeps the one line it prints as the state, while the script
 * goes on to block on its standard input. Closing that input in the destructor ends the script,
 * and its descriptor and lock go with it.
 */
#include "support/lock_holder.h"

#include <QStringList>

namespace {
// The packed bytes follow struct flock of 64-bit Linux: type, whence, start, length and a pid,
// which must be 0 for an OFD lock.
const char kScript[] = R"(
import errno, fcntl, os, struct, sys
path, start, length, create, data = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == '1', sys.argv[5]
try:
    fd = os.open(os.fsencode(path), os.O_RDWR | (os.O_CREAT if create else 0), 0o666)
    if data:
        os.write(fd, bytes.fromhex(data))
    try:
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack('hhqqi4x', fcntl.F_WRLCK, os.SEEK_SET, start, length, 0))
        print('locked', flush=True)
    except OSError as e:
        print('held' if e.errno in (errno.EAGAIN, errno.EACCES) else 'error ' + str(e), flush=True)
except OSError as e:
    print('error ' + str(e), flush=True)
sys.stdin.read()
)";
}  // namespace

TLockHolder::TLockHolder(const QString& path, int64_t start, int64_t len, bool create, const QByteArray& data) {
  process_.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kScript), path, QString::number(start),
                  QString::number(len), create ? QStringLiteral("1") : QStringLiteral("0"),
                  QString::fromLatin1(data.toHex())});
  if (!process_.waitForStarted(30000)) {
    state_ = QStringLiteral("error: python3 did not start");
    return;
  }
  // Stops at a whole line, when the process ends, or after 30 s without new output; readLine may
  // then return nothing.
  while (!process_.canReadLine() && process_.waitForReadyRead(30000)) {
  }
  state_ = QString::fromUtf8(process_.readLine()).trimmed();
  if (state_.isEmpty()) state_ = QStringLiteral("error: no answer");
}

TLockHolder::~TLockHolder() {
  process_.closeWriteChannel();
  if (!process_.waitForFinished(30000)) process_.kill();
  process_.waitForFinished(1000);
}
