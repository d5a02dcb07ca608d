#include "foundation/long_path.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/path_utils.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

// rename that fails with EEXIST instead of replacing; errno on failure.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
  int e = errno;
  if (e != EINVAL && e != ENOSYS) return e;
  // The file system lacks RENAME_NOREPLACE: a hard link fails on an existing name.
  struct stat st;
  if (::lstat(from.constData(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.constData(), to.constData()) != 0) return errno;
    if (::unlink(from.constData()) != 0) {
      e = errno;
      ::unlink(to.constData());
      return e;
    }
    return 0;
  }
  if (::lstat(to.constData(), &st) == 0) return EEXIST;
  return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

}  // namespace

QString ExtendedLengthPath(const QString& path) { return path; }

bool ForceDirectoriesXL(const QString& dir) {
  QString d = ExcludeTrailingPathDelimiter(ExtendedLengthPath(dir));
  if (d.isEmpty()) return false;
  if (DirectoryExists(d)) return true;
  QString parent = ExtractFileDir(d);
  if (parent != d && !parent.isEmpty() && !ForceDirectoriesXL(parent)) return false;
  if (::mkdir(EncodeFileName(d).constData(), 0777) == 0) return true;
  return errno == EEXIST && DirectoryExists(d);
}

int RemoveDirectoryXL(const QString& dir) {
  if (::rmdir(EncodeFileName(ExtendedLengthPath(dir)).constData()) == 0) return 0;
  return SetLastWinErrorFromErrno(true);
}

bool DirectoryExistsXL(const QString& dir, bool followLink) {
  struct stat st;
  return StatPath(ExtendedLengthPath(dir), st, followLink) == 0 && S_ISDIR(st.st_mode);
}

bool FileExistsXL(const QString& name, bool followLink) {
  struct stat st;
  return StatPath(ExtendedLengthPath(name), st, followLink) == 0 && !S_ISDIR(st.st_mode);
}

int RenameFileXL(const QString& oldName, const QString& newName) {
  int e = RenameNoReplace(EncodeFileName(ExtendedLengthPath(oldName)), EncodeFileName(ExtendedLengthPath(newName)));
  if (e == 0) return 0;
  SetLastWinError(e == EEXIST ? ERROR_ALREADY_EXISTS : WinErrorFromErrno(e));
  return GetLastWinError();
}
