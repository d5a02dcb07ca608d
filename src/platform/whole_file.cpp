#include "platform/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

namespace {

int LastError() { return WinErrorFromErrno(errno); }

bool WriteAll(int fd, const char* p, qsizetype n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, size_t(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= w;
  }
  return true;
}

// The real file behind Path when it is a symbolic link that resolves; else Path.
QByteArray ResolveTarget(const QByteArray& path) {
  struct stat st;
  if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.constData(), nullptr);
  if (!real) return path;
  QByteArray out(real);
  ::free(real);
  return out;
}

// Creates a new file "<dir>/.<name>.XXXXXX" with a random suffix; the umask
// applies as for any new file. Returns the descriptor or -1 (errno set).
int CreateTempBeside(const QByteArray& target, QByteArray& tempName) {
  qsizetype slash = target.lastIndexOf('/');
  QByteArray dir = slash >= 0 ? target.left(slash + 1) : QByteArray();
  QByteArray name = target.mid(slash + 1);
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray suffix(6, '0');
    for (char& c : suffix) c = kDigits[QRandomGenerator::global()->bounded(36)];
    tempName = dir + '.' + name + '.' + suffix;
    int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

int ReadFileBytes(const QString& path, QByteArray& data) {
  data.clear();
  int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return WinErrorFromErrno(EISDIR);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = LastError();
      ::close(fd);
      data.clear();
      return code;
    }
    if (n == 0) break;
    data.append(buf, n);
  }
  ::close(fd);
  return 0;
}

int ReplaceFileBytes(const QString& path, const QByteArray& data) {
  if (path.isEmpty()) return 2;
  QByteArray target = ResolveTarget(EncodeFileName(path));
  QByteArray tempName;
  int fd = CreateTempBeside(target, tempName);
  if (fd < 0) return LastError();

  int code = 0;
  struct stat old;
  if (::stat(target.constData(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) code = WinErrorFromErrno(EISDIR, true);
    else if (::geteuid() == 0) (void)::fchown(fd, old.st_uid, old.st_gid);
    if (code == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) code = LastError();
  }
  if (code == 0 && !WriteAll(fd, data.constData(), data.size())) code = LastError();
  if (code == 0 && ::fsync(fd) != 0) code = LastError();
  if (::close(fd) != 0 && code == 0) code = LastError();
  if (code == 0 && ::rename(tempName.constData(), target.constData()) != 0) code = LastError();
  if (code != 0) {
    ::unlink(tempName.constData());
    return code;
  }
  // Make the rename itself durable; a failure here no longer loses data.
  qsizetype slash = target.lastIndexOf('/');
  QByteArray dir = slash > 0 ? target.left(slash) : QByteArray(slash == 0 ? "/" : ".");
  int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}
