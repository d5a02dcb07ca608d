/*
 * Takes and drops byte-range locks on open descriptors, and builds on them a way to publish a file
 * already locked and a way to read one that nobody holds. The lock calls all go through one fcntl
 * wrapper that never waits. The creator's exclusive lock and the reader's shared lock must cover
 * the same leading length, since their conflict is what tells a held file from an abandoned one.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/name_codec.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"

namespace {

// A len of 0 reaches to the end of the file however far it grows. The zeroed struct matters: OFD
// lock commands demand l_pid 0.
int SetLock(int fd, short type, int64_t start, int64_t len) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(start);
  fl.l_len = off_t(len);
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return kLockHeld;
  return WinErrorFromErrno(errno);
}

// A short write just advances p and continues; on failure, the part already written stays in the
// file.
int WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return WinErrorFromErrno(errno);
    }
    p += n;
    left -= n;
  }
  return 0;
}

}  // namespace

int LockFileRange(int fd, int64_t start, int64_t len, bool exclusive) {
  return SetLock(fd, exclusive ? F_WRLCK : F_RDLCK, start, len);
}

bool LockWholeFile(int fd) { return SetLock(fd, F_WRLCK, 0, 0) == 0; }

int UnlockFileRange(int fd, int64_t start, int64_t len) { return SetLock(fd, F_UNLCK, start, len); }

int CreateLockedFile(const QString& path, const QByteArray& data, int64_t lockLen, int& fd) {
  fd = -1;
  TReplaceFile file;
  if (int code = file.Open(path, false)) return code;
  // The duplicate shares the open file and so its lock, and outlives the guard.
  const int held = file.DupHandle();
  if (held < 0) return GetLastWinError();
  // Drops any lock on the whole file first, so that afterwards only the first lockLen bytes are
  // held. The name does not exist until Commit.
  int code = UnlockFileRange(held, 0, 0);
  if (code == 0) code = LockFileRange(held, 0, lockLen, true);
  if (code == 0) code = WriteAll(held, data);
  if (code == 0) code = file.Commit();
  if (code != 0) {
    ::close(held);
    return code;
  }
  fd = held;
  return 0;
}

int ReadUnheldFile(const QString& path, int64_t lockLen, qsizetype maxSize, bool remove, QByteArray& data,
                   int64_t& mtimeSecs) {
  data.clear();
  mtimeSecs = 0;
  const QByteArray name = EncodeFileName(path);
  // A pipe at the name is never waited on: it is no regular file (below).
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return WinErrorFromErrno(errno);
  int code = LockFileRange(fd, 0, lockLen, false);
  struct stat st = {};
  if (code == 0 && ::fstat(fd, &st) != 0) code = WinErrorFromErrno(errno);
  if (code == 0 && st.st_nlink == 0) code = ERROR_FILE_NOT_FOUND;  // removed by another reader meanwhile
  if (code == 0) {
    mtimeSecs = st.st_mtim.tv_sec;
    if (!S_ISREG(st.st_mode)) {
      code = ERROR_ACCESS_DENIED;
    } else if (st.st_size > maxSize) {
      code = ERROR_FILE_TOO_LARGE;
    } else {
      data.resize(qsizetype(st.st_size));
      qsizetype got = 0;
      while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          code = WinErrorFromErrno(errno);
          break;
        }
        // The file shrank after fstat: with 100 bytes expected and 60 read, data is cut to 60 and
        // the call still succeeds.
        if (n == 0) break;
        got += n;
      }
      data.truncate(got);
    }
  }
  // Deleting under the lock: a creator's file is locked before it gets the name,
  // so the name still naming our inode means nobody holds what we remove.
  if (remove && code != kLockHeld && code != ERROR_FILE_NOT_FOUND) {
    // Reached after a failed read or an oversized file too, so removal does not depend on getting
    // the data.
    struct stat now = {};
    if (::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      ::unlink(name.constData());
  }
  ::close(fd);
  // mtimeSecs keeps its value here, even for a file that was too large.
  if (code != 0) data.clear();
  return code;
}
