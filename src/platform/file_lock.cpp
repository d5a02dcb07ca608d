#include "platform/file_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/trusted_link.h"
#include "platform/win_errors.h"

namespace {

// One byte far beyond any log's end: appending never moves into it.
constexpr int64_t kAppendLockByte = INT64_MAX - 1;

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
        if (n == 0) break;
        got += n;
      }
      data.truncate(got);
    }
  }
  // Deleting under the lock: a creator's file is locked before it gets the name,
  // so the name still naming our inode means nobody holds what we remove.
  if (remove && code != kLockHeld && code != ERROR_FILE_NOT_FOUND) {
    struct stat now = {};
    if (::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      ::unlink(name.constData());
  }
  ::close(fd);
  if (code != 0) data.clear();
  return code;
}

namespace {

// Why the regular file St may not be appended to: 0 when it may.
int AppendRefusal(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ERROR_STOPPED_ON_SYMLINK;
  if (!S_ISREG(st.st_mode)) return ERROR_OPEN_FAILED;
  if (st.st_uid != ::geteuid()) return ERROR_NOT_OWNER;
  // A second name would let a file that only root may change pass as ours.
  if (st.st_nlink > 1) return ERROR_TOO_MANY_LINKS;
  return 0;
}

// The folder holding Path and its last part, every link on the way judged
// (TLinkRule); a link at the last part followed only with FollowLink.
std::unique_ptr<TPathAt> JudgedAt(const QString& path, bool followLink, int& code) {
  code = IsNetworkName(path) ? ERROR_BAD_NETPATH : 0;
  if (code) return nullptr;
  auto at = std::make_unique<TPathAt>(EncodeFileName(path),
                                      followLink ? TLinkRule::JudgedFollowLast : TLinkRule::Judged);
  code = at->Error();
  return code ? nullptr : std::move(at);
}

}  // namespace

int OpenAppendFile(const QString& path, unsigned mode, int& fd, bool followLink) {
  fd = -1;
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedAt(path, followLink, code);
  if (!way) return code;
  const TPathAt& at = *way;
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A name that changes between the look and the open is looked at again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    struct stat st;
    if (::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return WinErrorFromErrno(errno);
      // Made new: an exclusive creation never goes through a link.
      fd = ::openat(at.Dir(), at.Name(), flags | O_CREAT | O_EXCL, mode_t(mode));
      if (fd >= 0) return 0;
      if (errno == EEXIST) continue;
      return WinErrorFromErrno(errno);
    }
    if (int refused = AppendRefusal(st)) return refused;
    fd = ::openat(at.Dir(), at.Name(), flags);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno);
    }
    struct stat now;
    code = ::fstat(fd, &now) != 0 ? WinErrorFromErrno(errno) : AppendRefusal(now);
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
  return code == kLockHeld ? ERROR_SHARING_VIOLATION : code;
}

int RenameOrDeleteHeldFile(const QString& path, int held, const QString& newName) {
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedAt(path, false, code);
  if (!way) return code;
  struct stat mine, now;
  if (::fstat(held, &mine) != 0 || ::fstatat(way->Dir(), way->Name(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return WinErrorFromErrno(errno);
  if (now.st_dev != mine.st_dev || now.st_ino != mine.st_ino) return ERROR_FILE_NOT_FOUND;
  const QByteArray to = EncodeFileName(newName);
  const int failed = to.isEmpty() ? ::unlinkat(way->Dir(), way->Name(), 0)
                                  : RenameNoReplaceAt(way->Dir(), way->Name(), way->Dir(), to.constData());
  return failed ? WinErrorFromErrno(errno) : 0;
}

int CheckAppendUnheld(const QString& path, bool followLink) {
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedAt(path, followLink, code);
  if (!way) return code;
  const TPathAt& at = *way;
  const int fd = ::openat(at.Dir(), at.Name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno);
  struct stat st;
  code = ::fstat(fd, &st) != 0 ? WinErrorFromErrno(errno) : S_ISREG(st.st_mode) ? 0 : ERROR_OPEN_FAILED;
  if (code == 0) code = LockFileRange(fd, kAppendLockByte, 1, false);
  ::close(fd);  // releases the lock
  return code;
}

namespace {

// The folder Dir itself, opened (O_RDONLY) with every link on the way judged
// (TLinkRule); -1 with a Windows code in Code.
int OpenJudgedFolder(const QString& dir, int& code) {
  const std::unique_ptr<TPathAt> way = JudgedAt(dir, true, code);
  if (!way) return -1;
  const int fd = ::openat(way->Dir(), way->Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) code = errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK : WinErrorFromErrno(errno, true);
  return fd;
}

// Makes Prefix + six random characters in the open folder Dir (mode 0700);
// Name receives it. A Windows code.
int MakeUniqueDirAt(int dir, const QByteArray& prefix, QByteArray& name) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return WinErrorFromErrno(errno);
    name = prefix;
    for (const unsigned char r : random) name += kChars[r % (sizeof kChars - 1)];
    if (::mkdirat(dir, name.constData(), 0700) == 0) return 0;
    if (errno != EEXIST) return WinErrorFromErrno(errno, true);
  }
  return WinErrorFromErrno(EEXIST, true);
}

}  // namespace

int CreateUniqueDir(const QString& dir, const QString& prefix, QString& name) {
  int held = -1;
  const int code = CreateHeldUniqueDir(dir, prefix, name, held);
  if (held >= 0) ::close(held);
  return code;
}

int CreateHeldUniqueDir(const QString& dir, const QString& prefix, QString& name, int& fd) {
  fd = -1;
  // Dir + Prefix may end inside a folder name: the folder is the part up to its last "/".
  const QString whole = dir + prefix;
  const qsizetype slash = whole.lastIndexOf(u'/');
  const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : whole.left(slash);
  const QByteArray start = EncodeFileName(whole.mid(slash + 1));
  int code = 0;
  const int parent = OpenJudgedFolder(folder, code);
  if (parent < 0) return code;
  for (int attempt = 0; attempt < 10; ++attempt) {
    QByteArray made;
    if ((code = MakeUniqueDirAt(parent, start, made)) != 0) break;
    const int held = ::openat(parent, made.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) continue;  // removed by a sweep before we held it
    struct stat st = {};
    // A sweep may have taken it between its creation and the lock: then it is gone.
    if (::flock(held, LOCK_EX | LOCK_NB) == 0 && ::fstat(held, &st) == 0 && st.st_nlink > 0) {
      fd = held;
      name = (slash < 0 ? QString() : whole.left(slash + 1)) + DecodeFileName(made);
      break;
    }
    ::close(held);
    (void)::unlinkat(parent, made.constData(), AT_REMOVEDIR);
    code = ERROR_ACCESS_DENIED;
  }
  ::close(parent);
  return fd >= 0 ? 0 : code ? code : ERROR_ACCESS_DENIED;
}

void RemoveUnheldDirs(const QString& dir, const QString& prefix) {
  const QByteArray start = EncodeFileName(prefix);
  int code = 0;
  const int dfd = OpenJudgedFolder(dir, code);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(::dup(dfd));
  std::vector<QByteArray> names;
  while (d) {
    const struct dirent* e = ::readdir(d);
    if (!e) break;
    const QByteArray name(e->d_name);
    if (name.size() == start.size() + 6 && name.startsWith(start)) names.push_back(name);
  }
  if (d) ::closedir(d);
  for (const QByteArray& name : names) {
    const int held = ::openat(dfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) continue;
    if (::flock(held, LOCK_EX | LOCK_NB) == 0) {
      // Work folders hold files only.
      if (DIR* inner = ::fdopendir(::dup(held))) {
        std::vector<QByteArray> files;
        while (const struct dirent* e = ::readdir(inner))
          if (::strcmp(e->d_name, ".") != 0 && ::strcmp(e->d_name, "..") != 0) files.emplace_back(e->d_name);
        ::closedir(inner);
        for (const QByteArray& file : files) (void)::unlinkat(held, file.constData(), 0);
      }
      (void)::unlinkat(dfd, name.constData(), AT_REMOVEDIR);
    }
    ::close(held);
  }
  ::close(dfd);
}

void RemoveHeldDir(const QString& path, int held) {
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedAt(path, false, code);
  struct stat mine, now;
  if (way && ::fstat(held, &mine) == 0 && ::fstatat(way->Dir(), way->Name(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == mine.st_dev && now.st_ino == mine.st_ino)
    (void)::unlinkat(way->Dir(), way->Name(), AT_REMOVEDIR);
}

int ForceJudgedDirectories(const QString& dir, unsigned mode) {
  if (IsNetworkName(dir)) return ERROR_BAD_NETPATH;
  QByteArray p = EncodeFileName(dir);
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  if (p.isEmpty()) return ERROR_PATH_NOT_FOUND;
  auto way = std::make_unique<TPathAt>(p, TLinkRule::Judged);
  const qsizetype slash = p.lastIndexOf('/');
  if (way->Errno() == ENOENT && slash > 0) {
    if (const int code = ForceJudgedDirectories(DecodeFileName(p.left(slash)), mode)) return code;
    way = std::make_unique<TPathAt>(p, TLinkRule::Judged);
  }
  if (way->Error()) return way->Error();
  if (::mkdirat(way->Dir(), way->Name(), mode_t(mode)) == 0) return 0;
  if (errno != EEXIST) return WinErrorFromErrno(errno, true);
  // What is there must be a folder reached by the rule.
  int code = 0;
  const int fd = OpenJudgedFolder(dir, code);
  if (fd >= 0) ::close(fd);
  return code;
}

int EnsurePrivateDir(const QString& dir) {
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedAt(dir, false, code);
  if (!way) return code;
  if (::mkdirat(way->Dir(), way->Name(), 0700) != 0 && errno != EEXIST) return WinErrorFromErrno(errno, true);
  const int fd = ::openat(way->Dir(), way->Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : WinErrorFromErrno(errno, true);
  struct stat st = {};
  if (::fstat(fd, &st) != 0)
    code = WinErrorFromErrno(errno, true);
  else if (st.st_uid != ::geteuid())
    code = ERROR_ACCESS_DENIED;
  else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
    code = WinErrorFromErrno(errno, true);
  ::close(fd);
  return code;
}
