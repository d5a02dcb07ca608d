#include "platform/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk_flush.h"
#include "platform/file_lock.h"
#include "platform/leftover_temps.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/temp_names.h"
#include "platform/win_errors.h"

namespace {

// A named temporary file (Name receives it) in the folder Dir with the mode
// Mode, locked, for ext without a journal: there a new file's inode, its
// name and its data reach the disk in any order, and the check stops for a
// hand at a file with data but no name, or at a name whose inode was never
// written. So the file is made anonymous and flushed while empty, then
// named, the name flushed, and the file flushed once more: a power cut
// leaves at most a name of a file without links or an empty file without a
// name, which the check removes by itself, and data goes only into a file
// whose name is on the disk. -1 with errno; EOPNOTSUPP where the file
// system makes no anonymous files.
int CreateNamedAfterFlush(int dir, int flags, mode_t mode, QByteArray& name) {
  name.clear();
  const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | flags, mode);
  if (fd < 0) return -1;
  (void)LockWholeFile(fd);
  struct stat st;
  int e = ::fstat(fd, &st) == 0 ? SyncAll(fd) : errno;
  if (e == 0) e = LinkTempName(dir, fd, st, name);
  if (e == 0) e = SyncFolderChecked(dir);
  if (e == 0) e = SyncAll(fd);
  if (e == 0) return fd;
  if (!name.isEmpty()) ::unlinkat(dir, name.constData(), 0);
  name.clear();
  ::close(fd);
  errno = e;
  return -1;
}

}  // namespace

int CreateTemp(int dir, const QByteArray& purpose, int flags, mode_t anonymous, mode_t named, QByteArray& name,
               bool lockAnonymous, bool anonymousOk, bool flushFirst) {
  name.clear();
  SweepOrphanTemps();
  int fd = -1;
  if (!anonymousOk && flushFirst) {
    fd = CreateNamedAfterFlush(dir, flags, named, name);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
  if (anonymousOk) {
    fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | flags, anonymous);
  } else {
    errno = EOPNOTSUPP;
  }
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = NewTempName(purpose);
      fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | flags, named);
      if (fd < 0 && errno != EEXIST) break;
      if (fd < 0) continue;
      // A sweep may take the file for a leftover before it is locked: then
      // it is locked by the sweep, or gone by the time it is locked here.
      const bool locked = LockWholeFile(fd);
      if (!locked && errno != EAGAIN && errno != EACCES) return fd;  // no locks on this file system
      struct stat mine, now;
      if (locked) {
        if (::fstat(fd, &mine) != 0 || ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
          const int e = errno;
          ::close(fd);
          if (e == ENOENT) continue;
          name.clear();
          errno = e;
          return -1;
        }
        if (now.st_dev == mine.st_dev && now.st_ino == mine.st_ino) {
          // Unless it is removed at once, a killed run may leave it.
          if (purpose.isEmpty()) NoteTemp(dir, name, mine.st_dev, mine.st_ino);
          return fd;
        }
      }
      ::close(fd);
      fd = -1;
      errno = EEXIST;
    }
    name.clear();
    return -1;
  }
  if (fd >= 0 && lockAnonymous) (void)LockWholeFile(fd);
  return fd;
}

int CreatePrivateTempFile(const QString& dir, const QString& purpose) {
  QByteArray folder = EncodeFileName(dir);
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  // Only letters survive into the name, so that leftovers are recognised.
  QByteArray tag;
  for (QChar c : purpose.section(QLatin1Char('.'), 0, 0))
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) tag += char(c.unicode());
  const int dfd = OpenFolderAt(DecodeFileName(folder.isEmpty() ? QByteArray(".") : folder));
  if (dfd < 0) {
    SetLastWinErrorFromErrno();
    return -1;
  }
  QByteArray name;
  int fd = CreateTemp(dfd, tag, 0, 0600, 0600, name);
  if (fd < 0) SetLastWinErrorFromErrno();
  if (!name.isEmpty()) ::unlinkat(dfd, name.constData(), 0);
  ::close(dfd);
  return fd;
}
