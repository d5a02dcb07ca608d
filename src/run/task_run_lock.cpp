/*
 * Lets one run at a time hold a task file, by locking the first byte of a lock file that stands
 * for it. LockFileOf turns the task's path into the lock file's name, Acquire prepares the private
 * folders, opens that file and polls for the lock, and Release closes the descriptor. The open
 * descriptor in fd_ is the whole state: it is set only once the lock is taken.
 */
#include "run/task_run_lock.h"

#include <unistd.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "foundation/system_info.h"
#include "platform/append_file.h"
#include "platform/file_lock.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/private_folders.h"
#include "platform/win_errors.h"

namespace {

constexpr int kPollMs = 500;

}  // namespace

QString ProgramRuntimeDir() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && runtime.startsWith('/')) return DecodeFileName(runtime) + QStringLiteral("/vaultkeep");
  return GetTempDir() + QStringLiteral("vaultkeep-") + QString::number(geteuid()) + QStringLiteral("/run");
}

QString TTaskRunLock::LockFileOf(const QString& taskPath) {
  // The same file by any name (links, relative paths) is one task.
  const QFileInfo info(taskPath);
  // canonicalFilePath is empty for a file that does not exist; without the fallback every missing
  // task would get the key of the empty name and share one lock.
  const QString real = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
  const QByteArray key = QCryptographicHash::hash(EncodeFileName(real), QCryptographicHash::Sha256).toHex().left(32);
  return ProgramRuntimeDir() + QStringLiteral("/runs/") + QString::fromLatin1(key) + QStringLiteral(".lock");
}

int TTaskRunLock::Acquire(const QString& taskPath, int64_t waitMs, int64_t& waitedMs,
                          const std::function<void(int ms)>& pause) {
  // A lock this object already holds is given up first, so it never holds two, and a call that
  // fails leaves it holding none.
  Release();
  waitedMs = 0;
  const QString file = LockFileOf(taskPath);
  const QString dir = file.left(file.lastIndexOf(u'/'));
  if (!ForceDirectories(dir, 0700)) return ERROR_PATH_NOT_FOUND;
  if (const int code = EnsurePrivateDir(ProgramRuntimeDir()); code != 0) return code;
  if (const int code = EnsurePrivateDir(dir); code != 0) return code;
  // Opened once: a waiting run keeps it open and tries the lock again.
  int fd = -1;
  if (const int code = OpenAppendFile(file, 0600, fd); code != 0) return code;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const int code = LockFileRange(fd, 0, 1, true);
    if (code == 0) {
      fd_ = fd;
      return 0;
    }
    // A wait, however short, is one.
    waitedMs = std::max<int64_t>(clock.elapsed(), 1);
    // The lock is tried before the clock is checked, so a WaitMs of 0 means exactly one try, and
    // 1000 means tries at about 0, 500 and 1000 ms with the default pause. A code other than
    // kLockHeld ends the wait at once, since trying again is meant only for a lock in use.
    if (code != kLockHeld || clock.elapsed() >= waitMs) {
      ::close(fd);
      return code == kLockHeld ? ERROR_SHARING_VIOLATION : code;
    }
    if (pause)
      pause(kPollMs);
    else
      QThread::msleep(kPollMs);
    waitedMs = clock.elapsed();
  }
}

void TTaskRunLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
