#include "platform/posix_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

bool IsNetworkName(const QString& path) {
  return path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive);
}

bool IsNetworkName(const QByteArray& path) {
  return path.startsWith("//") || path.left(6).compare("smb://", Qt::CaseInsensitive) == 0;
}

int StatPath(const QString& path, struct stat& st, bool followLinks) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  QByteArray p = EncodeFileName(path);
  int r = followLinks ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st);
  return r == 0 ? 0 : WinErrorFromErrno(errno);
}

bool PathExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && StatPath(path, st, false) == 0;
}

bool FileExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && StatPath(path, st, true) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& path) {
  struct stat st;
  return !path.isEmpty() && StatPath(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const QString& dir, unsigned mode) {
  if (IsNetworkName(dir)) {
    SetLastWinError(ERROR_BAD_NETPATH);
    return false;
  }
  QByteArray p = EncodeFileName(dir);
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  if (p.isEmpty()) {
    SetLastWinError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  struct stat st;
  if (::stat(p.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    SetLastWinError(ERROR_ALREADY_EXISTS);
    return false;
  }
  qsizetype slash = p.lastIndexOf('/');
  if (slash > 0 && !ForceDirectories(DecodeFileName(p.left(slash)), mode)) return false;
  if (::mkdir(p.constData(), mode_t(mode)) != 0 && errno != EEXIST) {
    SetLastWinErrorFromErrno(true);
    return false;
  }
  return DirectoryExists(dir);
}

int DeleteFilePath(const QString& path) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  return ::unlink(EncodeFileName(path).constData()) == 0 ? 0 : WinErrorFromErrno(errno);
}

int RemoveDirectoryPath(const QString& dir) {
  if (IsNetworkName(dir)) return ERROR_BAD_NETPATH;
  return ::rmdir(EncodeFileName(dir).constData()) == 0 ? 0 : WinErrorFromErrno(errno, true);
}

QString GetCurrentDir() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return {};
  QString dir = DecodeFileName(cwd);
  free(cwd);
  return dir;
}

int ReadSmallFile(const QString& path, QByteArray& data, qsizetype maxSize) {
  data.clear();
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return WinErrorFromErrno(errno);
  // A regular file's size spares the growing copies (it may still change).
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= maxSize)
    data.reserve(qsizetype(st.st_size));
  char buf[16384];
  int rc = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = WinErrorFromErrno(errno);
    if (n <= 0) break;
    if (data.size() + n > maxSize) {
      rc = ERROR_FILE_TOO_LARGE;
      break;
    }
    data.append(buf, n);
  }
  ::close(fd);
  if (rc != 0) data.clear();
  return rc;
}

QString GetProgramFilePath() {
  QByteArray buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), size_t(buf.size()));
  if (n <= 0 || n >= buf.size()) return QString();
  buf.truncate(n);
  // A replaced or deleted program file shows this suffix; the name before it is the one we ran as.
  if (buf.endsWith(" (deleted)")) buf.chop(10);
  return DecodeFileName(buf);
}

int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
  if (IsNetworkName(from) || IsNetworkName(to)) {
    errno = ENONET;
    return -1;
  }
  if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st;
  if (::lstat(from.constData(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    // A hard link fails on an existing name. File systems without hard links
    // (FAT through FUSE) go on to the check below.
    if (::link(from.constData(), to.constData()) != 0) {
      if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) return -1;
      if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
      }
      return ::rename(from.constData(), to.constData());
    }
    if (::unlink(from.constData()) != 0) {
      int e = errno;
      ::unlink(to.constData());
      errno = e;
      return -1;
    }
    return 0;
  }
  if (::lstat(to.constData(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.constData(), to.constData());
}
