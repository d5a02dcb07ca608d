#include "platform/posix_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

int StatPath(const QString& path, struct stat& st, bool followLinks) {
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

int CreateDirectoryPath(const QString& path, unsigned mode) {
  QByteArray p = EncodeFileName(path);
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  if (p.isEmpty()) return ERROR_PATH_NOT_FOUND;
  // Find the deepest existing ancestor, then create downwards.
  qsizetype end = p.size();
  struct stat st;
  while (::stat(p.left(end).constData(), &st) != 0) {
    if (errno != ENOENT) return WinErrorFromErrno(errno, true);
    end = p.lastIndexOf('/', end - 1);
    if (end <= 0) {
      end = 0;
      break;
    }
  }
  if (end > 0 && !S_ISDIR(st.st_mode)) return end == p.size() ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND;
  while (end < p.size()) {
    qsizetype next = p.indexOf('/', end + 1);
    if (next < 0) next = p.size();
    if (::mkdir(p.left(next).constData(), mode) != 0 && errno != EEXIST) return WinErrorFromErrno(errno, true);
    end = next;
  }
  return ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ERROR_ALREADY_EXISTS;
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
