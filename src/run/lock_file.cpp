/*
 * Marks a folder as in use by a locked file that holds a text in UTF-16. CreateLockFile keeps the
 * descriptor in the global LockFileHandle until ReleaseLockFile unlocks, closes and deletes the
 * file, while ReadLockFile looks at a file left behind or held by another run. Name and handle are
 * shared globals, so one lock at a time can be tracked.
 */
#include "run/lock_file.h"

#include <QByteArray>

#include "foundation/stream.h"
#include "platform/file_lock.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

QString LockFileName;
int LockFileHandle = -1;

namespace {
constexpr int64_t kLockedBytes = 10;
// A task name is short; a larger file is not ours to read.
constexpr qsizetype kMaxLockFileSize = 64 * 1024;

QString LockFilePath(const QString& dir) { return dir + QString::fromUtf16(kLockFileName); }

// Writes the low byte first whatever the byte order of the machine; "A" becomes 41 00.
QByteArray Utf16Le(const QString& text) {
  QByteArray data;
  data.reserve(text.size() * 2);
  for (QChar c : text) {
    data.append(char(c.unicode() & 0xFF));
    data.append(char(c.unicode() >> 8));
  }
  return data;
}

QString FromUtf16Le(const QByteArray& data) {
  QString text;
  text.reserve(data.size() / 2);
  // An odd last byte is ignored.
  for (qsizetype i = 0; i + 1 < data.size(); i += 2)
    text.append(QChar(char16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8)));
  return text;
}
}  // namespace

bool CreateLockFile(const QString& dir, const QString& text) {
  // The name is set even when creation fails, so only the handle tells whether the lock is held.
  LockFileName = LockFilePath(dir);
  if (PathExists(LockFileName)) return false;
  int fd = -1;
  if (CreateLockedFile(LockFileName, Utf16Le(text), kLockedBytes, fd) != 0) return false;
  LockFileHandle = fd;
  return true;
}

void ReleaseLockFile() {
  if (LockFileHandle >= 0) {
    // Unlocking needs the open descriptor, so it comes before Close.
    UnlockFileRange(LockFileHandle, 0, kLockedBytes);
    THandleStream(LockFileHandle).Close();
    LockFileHandle = -1;
    // Only a file we held is ours to delete.
    if (!LockFileName.isEmpty()) DeleteFilePath(LockFileName);
  }
}

bool ReadLockFile(const QString& dir, QString& text, TDateTime& time, bool* running) {
  text.clear();
  time = Now();
  if (running) *running = false;
  LockFileName = LockFilePath(dir);
  LockFileHandle = -1;
  if (!PathExists(LockFileName)) return false;
  QByteArray data;
  int64_t mtime = 0;
  const int code = ReadUnheldFile(LockFileName, kLockedBytes, kMaxLockFileSize, true, data, mtime);
  if (code == kLockHeld) {
    if (running) *running = true;
    return false;
  }
  if (code != 0) return false;
  // TDateTime counts days, so the seconds are divided by 86400: 43200 adds half a day.
  time = kUnixEpochDateTime + double(mtime) / 86400.0;
  text = FromUtf16Le(data);
  return true;
}

bool LockFileExists(const QString& dir) { return PathExists(LockFilePath(dir)); }
