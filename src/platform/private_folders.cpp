#include "platform/private_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/judged_path.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/win_errors.h"

namespace {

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
    // Only this user's: another user's folder of the name is no leftover of ours.
    struct stat st;
    if (::fstat(held, &st) == 0 && st.st_uid == ::geteuid() && ::flock(held, LOCK_EX | LOCK_NB) == 0) {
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
  const std::unique_ptr<TPathAt> way = JudgedPathAt(path, false, code);
  struct stat mine, now;
  if (way && ::fstat(held, &mine) == 0 && ::fstatat(way->Dir(), way->Name(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == mine.st_dev && now.st_ino == mine.st_ino)
    (void)::unlinkat(way->Dir(), way->Name(), AT_REMOVEDIR);
}

int EnsurePrivateDir(const QString& dir) {
  int code = 0;
  const std::unique_ptr<TPathAt> way = JudgedPathAt(dir, false, code);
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
