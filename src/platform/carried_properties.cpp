#include "platform/carried_properties.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/disk_flush.h"
#include "platform/name_codec.h"
#include "platform/open_entry.h"
#include "platform/path_at.h"
#include "platform/win_errors.h"

namespace {

// Copies one extended attribute of the entry Old onto Fd; an errno, 0 also when Old has none.
int CopyXattrTo(const TOpenEntry& old, const char* attr, int fd) {
  ssize_t len = ::getxattr(old.Path(), attr, nullptr, 0);
  if (len < 0) return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
  std::vector<char> value(size_t(len) + 1);
  len = ::getxattr(old.Path(), attr, value.data(), value.size());
  if (len < 0) return errno == ENODATA ? 0 : errno;
  if (::fsetxattr(fd, attr, value.data(), size_t(len), 0) != 0) return errno;
  return 0;
}

// The effective user. A run never changes it; a forked child may (it drops
// privileges before it works), so a fork forgets it.
uid_t EffectiveUid() {
  static std::atomic<long long> cached{-1};
  static const bool registered = ::pthread_atfork(nullptr, nullptr, [] { cached.store(-1); }) == 0;
  (void)registered;
  long long uid = cached.load(std::memory_order_relaxed);
  if (uid < 0) {
    uid = ::geteuid();
    cached.store(uid, std::memory_order_relaxed);
  }
  return uid_t(uid);
}

}  // namespace

bool NoOwnersHere(int e) { return e == EPERM || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS; }

int TakeOver(const TOpenEntry& old, int fd, unsigned keep, bool narrow) {
  const struct stat& st = old.Stat();
  if (!old.IsOpen() || !S_ISREG(st.st_mode)) return 0;
  struct stat mine;
  if (::fstat(fd, &mine) != 0) return errno;
  if (st.st_uid != EffectiveUid() && st.st_uid != mine.st_uid) return 0;
  // chown clears set-id bits, so it goes first.
  if ((keep & rkOwner) && ::fchown(fd, st.st_uid, st.st_gid) != 0 && !NoOwnersHere(errno)) return errno;
  if (keep & rkAcl) {
    // An old file without an ACL leaves none that the folder's default gave the new one.
    const char* acl = "system.posix_acl_access";
    if (::getxattr(old.Path(), acl, nullptr, 0) < 0 && errno == ENODATA) {
      if (::fremovexattr(fd, acl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) return errno;
    } else if (int e = CopyXattrTo(old, acl, fd)) {
      return e;
    }
  }
  // The mode after the ACL: it keeps the set-id and sticky bits the ACL has
  // no room for, and narrows the ACL's mask with the group bits.
  if (keep & rkMode) {
    const mode_t mode = narrow ? st.st_mode & mine.st_mode & 0777 : st.st_mode & 07777;
    if (::fchmod(fd, mode) != 0 && !NoOwnersHere(errno)) return errno;
  }
  if (keep & rkXattrs) {
    ssize_t len = ::listxattr(old.Path(), nullptr, 0);
    if (len < 0) return errno == EOPNOTSUPP ? 0 : errno;
    std::vector<char> names(size_t(len) + 1);
    len = ::listxattr(old.Path(), names.data(), names.size());
    if (len < 0) return errno;
    for (ssize_t i = 0; i < len;) {
      const QByteArray name(names.data() + i);
      i += name.size() + 1;
      if (!name.startsWith("user.")) continue;
      if (int e = CopyXattrTo(old, name.constData(), fd)) return e;
    }
  }
  return 0;
}

int TakeOverProperties(const QString& old, const QString& fresh, unsigned keep) {
  int fd;
  {
    TPathAt target(fresh);
    if (target.Error()) return target.Error();
    fd = ::openat(target.Dir(), target.Name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) return WinErrorFromErrno(errno);
  const TOpenEntry source(old);
  int e = TakeOver(source, fd, keep, true);
  if (e == 0) e = SyncData(fd);
  ::close(fd);
  return e != 0 ? WinErrorFromErrno(e) : 0;
}

mode_t OriginBits(unsigned mode, long long gid, gid_t fileGid) {
  mode_t bits = (mode_t(mode) & 0777) | S_IRUSR | S_IWUSR;
  // Group bits meant for another group would open the copy to this one: its
  // group gets no more than everyone.
  if (gid < 0 || fileGid != gid_t(gid)) bits &= ~mode_t(S_IRWXG) | mode_t((bits & S_IRWXO) << 3);
  return bits;
}

int ApplyOrigin(int fd, unsigned mode, long long uid, long long gid, dev_t& dev, ino_t& ino) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  dev = st.st_dev;
  ino = st.st_ino;
  const bool root = EffectiveUid() == 0;
  // Root gives the copy the source's owner and group; anyone else may still
  // take a group they belong to.
  const uid_t u = root && uid >= 0 ? uid_t(uid) : st.st_uid;
  const gid_t g = gid >= 0 ? gid_t(gid) : st.st_gid;
  if (u != st.st_uid || g != st.st_gid) {
    if (::fchown(fd, u == st.st_uid ? uid_t(-1) : u, g == st.st_gid ? gid_t(-1) : g) == 0) {
      st.st_uid = u;
      st.st_gid = g;
      st.st_mode &= ~mode_t(S_ISUID | S_ISGID);  // chown clears them
    } else if (!NoOwnersHere(errno)) {
      return errno;
    }
  }
  const mode_t bits = OriginBits(mode, gid, st.st_gid);
  if ((st.st_mode & 07777) != bits && ::fchmod(fd, bits) != 0 && !NoOwnersHere(errno)) return errno;
  return 0;
}
