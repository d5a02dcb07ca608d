/*
 * Opens files for appending by checking the name, opening it and checking again what was really
 * opened. OpenAppendFile does this relative to the folder that JudgedPathAt resolved, and
 * OpenAppendLocked adds the lock that marks a holder. CheckAppendUnheld probes the same lock byte,
 * and RenameOrDeleteHeldFile compares file identities before it touches the name. On success the
 * descriptor belongs to the caller; on failure it is closed and set to -1.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/file_lock.h"
#include "platform/judged_path.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"

namespace {

// One byte far beyond any log's end: appending never moves into it.
constexpr int64_t kAppendLockByte = INT64_MAX - 1;

// Why the regular file St may not be appended to: 0 when it may.
int AppendRefusal(const struct stat& st) {
  // Tested before the regular-file check, which would report a link with the wrong code.
  if (S_ISLNK(st.st_mode)) return ERROR_STOPPED_ON_SYMLINK;
  if (!S_ISREG(st.st_mode)) return ERROR_OPEN_FAILED;
  if (st.st_uid != ::geteuid()) return ERROR_NOT_OWNER;
  // A second name would let a file that only root may change pass as ours.
  if (st.st_nlink > 1) return ERROR_TOO_MANY_LINKS;
  return 0;
}

}  // namespace

int OpenAppendFile(const QString& path, unsigned mode, int& fd, bool followLink) {
  fd = -1;
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedPathAt(path, followLink, code);
  if (!way) return code;
  const TPathAt& at = *way;
  // O_NONBLOCK keeps the open from waiting on a pipe that took the name after the look, and
  // O_NOFOLLOW makes a link there fail with ELOOP.
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A name that changes between the look and the open is looked at again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    struct stat st;
    if (::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return WinErrorFromErrno(errno);
      // Made new: an exclusive creation never goes through a link.
      fd = ::openat(at.Dir(), at.Name(), flags | O_CREAT | O_EXCL, mode_t(mode));
      if (fd >= 0) return 0;
      // Someone else made the file since the look, so the next round judges it as an existing one.
      if (errno == EEXIST) continue;
      return WinErrorFromErrno(errno);
    }
    // Refusing before the open means that a device or pipe seen here is not opened at all.
    if (int refused = AppendRefusal(st)) return refused;
    fd = ::openat(at.Dir(), at.Name(), flags);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno);
    }
    struct stat now;
    // The descriptor is judged again because the name may have been given to another file in
    // between.
    code = ::fstat(fd, &now) != 0 ? WinErrorFromErrno(errno) : AppendRefusal(now);
    // -1 is an internal mark for a file other than the one looked at; it leads to another attempt
    // and is not returned.
    if (code == 0 && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) code = -1;
    if (code == 0) return 0;
    ::close(fd);
    fd = -1;
    if (code != -1) return code;
  }
  return ERROR_OPEN_FAILED;
}

int OpenAppendLocked(const QString& path, unsigned mode, int& fd, bool followLink) {
  if (int code = OpenAppendFile(path, mode, fd, followLink)) return code;
  const int code = LockFileRange(fd, kAppendLockByte, 1, true);
  if (code == 0) return 0;
  ::close(fd);
  fd = -1;
  // Only a lock held elsewhere becomes a sharing violation; other lock errors pass through
  // unchanged.
  return code == kLockHeld ? ERROR_SHARING_VIOLATION : code;
}

int RenameOrDeleteHeldFile(const QString& path, int held, const QString& newName) {
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedPathAt(path, false, code);
  if (!way) return code;
  struct stat mine, now;
  if (::fstat(held, &mine) != 0 || ::fstatat(way->Dir(), way->Name(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return WinErrorFromErrno(errno);
  // Device and inode together identify a file, so a log replaced under the same name is left
  // alone.
  if (now.st_dev != mine.st_dev || now.st_ino != mine.st_ino) return ERROR_FILE_NOT_FOUND;
  const QByteArray to = EncodeFileName(newName);
  const int failed = to.isEmpty() ? ::unlinkat(way->Dir(), way->Name(), 0)
                                  : RenameNoReplaceAt(way->Dir(), way->Name(), way->Dir(), to.constData());
  return failed ? WinErrorFromErrno(errno) : 0;
}

int CheckAppendUnheld(const QString& path, bool followLink) {
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedPathAt(path, followLink, code);
  if (!way) return code;
  const TPathAt& at = *way;
  const int fd = ::openat(at.Dir(), at.Name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno);
  struct stat st;
  code = ::fstat(fd, &st) != 0 ? WinErrorFromErrno(errno) : S_ISREG(st.st_mode) ? 0 : ERROR_OPEN_FAILED;
  // Must probe the byte OpenAppendLocked locks; kLockHeld goes to the caller as it is.
  if (code == 0) code = LockFileRange(fd, kAppendLockByte, 1, false);
  ::close(fd);  // releases the lock
  return code;
}
