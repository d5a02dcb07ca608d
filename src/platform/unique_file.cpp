#include "platform/unique_file.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <random>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

namespace {
QByteArray RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 gen{std::random_device{}()};
  QByteArray s(6, '0');
  for (char& c : s) c = kChars[gen() % (sizeof kChars - 1)];
  return s;
}
}  // namespace

int CreateUniqueFile(const QString& dir, const QString& prefix, unsigned mode, bool writeThrough, QString& name) {
  const QByteArray base = EncodeFileName(dir + prefix);
  int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
  if (writeThrough) flags |= O_DSYNC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray path = base + RandomSuffix();
    int fd = ::open(path.constData(), flags, mode);
    if (fd >= 0) {
      name = DecodeFileName(path);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  SetLastWinErrorFromErrno();
  return -1;
}

int RenameReplacing(const QString& from, const QString& to) {
  if (::rename(EncodeFileName(from).constData(), EncodeFileName(to).constData()) == 0) return 0;
  return WinErrorFromErrno(errno);
}
