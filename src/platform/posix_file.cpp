#include "platform/posix_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

bool ForceDirectories(const QString& dir, unsigned mode) {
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
  return ::unlink(EncodeFileName(path).constData()) == 0 ? 0 : WinErrorFromErrno(errno);
}

int RemoveDirectoryPath(const QString& dir) {
  return ::rmdir(EncodeFileName(dir).constData()) == 0 ? 0 : WinErrorFromErrno(errno, true);
}

QString GetCurrentDir() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return {};
  QString dir = DecodeFileName(cwd);
  free(cwd);
  return dir;
}
