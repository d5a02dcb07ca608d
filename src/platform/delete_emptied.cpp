#include "platform/delete_emptied.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk_flush.h"
#include "platform/file_system_type.h"
#include "platform/name_codec.h"
#include "platform/parent_folder.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

int UnlinkEmptied(int dir, const char* name, int fd, bool empty) {
  struct stat st, now;
  if (::fstat(fd, &st) != 0 || ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return ESTALE;
  if (empty && S_ISREG(st.st_mode) && st.st_nlink == 1 && OnExt(dir) && ::ftruncate(fd, 0) == 0) (void)::fsync(fd);
  if (::unlinkat(dir, name, 0) != 0) return errno;
  SyncFolder(dir);
  return 0;
}

int DeleteFileEmptied(const QString& path) {
  if (IsNetworkName(path)) return ERROR_BAD_NETPATH;
  QByteArray name;
  const int dir = OpenFolderOf(EncodeFileName(path), name);
  if (dir < 0) return errno == ENOENT ? 0 : WinErrorFromErrno(errno);
  struct stat st;
  int e = ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  // Only a regular file is opened; a file this process may not write loses its name as it is.
  const int fd = e == 0 && S_ISREG(st.st_mode)
                     ? ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                     : -1;
  // The renames that took the file here reach the disk before it is emptied.
  if (fd >= 0) e = SyncFolderChecked(dir);
  if (e == 0) e = fd >= 0 ? UnlinkEmptied(dir, name.constData(), fd, true)
                          : (::unlinkat(dir, name.constData(), 0) == 0 ? 0 : errno);
  if (fd >= 0) ::close(fd);
  ::close(dir);
  return e == 0 || e == ENOENT ? 0 : WinErrorFromErrno(e);
}
