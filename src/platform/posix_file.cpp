#include "platform/posix_file.h"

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
