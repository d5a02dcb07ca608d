/*
 * Finds the btrfs subvolume that holds a path, makes a read-only snapshot inside it and deletes
 * that snapshot again. CreateBtrfsSnapshot relies on BtrfsSubvolumeRoot for the folder to copy and
 * fills in the TBtrfsSnapshot that DeleteBtrfsSnapshot later takes. Both changes are ioctls on an
 * open folder that receive only a bare name.
 */
#include "platform/btrfs_snapshot.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/name_codec.h"
#include "platform/win_errors.h"

namespace {

// The inode number of every subvolume's root folder.
constexpr ino_t kSubvolumeRootInode = 256;

// Owns the descriptor and cannot be copied, so it is closed once. A failed open leaves -1, and
// errno must be read before another call changes it.
class TDirFd {
 public:
  explicit TDirFd(const QByteArray& path) : fd_(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~TDirFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDirFd(const TDirFd&) = delete;
  TDirFd& operator=(const TDirFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

QByteArray ParentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  // "/a/b" gives "/a"; "/a" and "/" both give "/".
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray WithoutTrailingSlash(QByteArray path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

QByteArray RandomSuffix() {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device rd;
  QByteArray out;
  // Ten characters out of 36 give about 3.7e15 names, so a clash with an existing entry is very
  // unlikely.
  for (int i = 0; i < 10; ++i) out.append(digits[rd() % 36]);
  return out;
}

}  // namespace

bool IsOnBtrfs(const QString& path) {
  struct statfs fs {};
  return ::statfs(EncodeFileName(path).constData(), &fs) == 0 && fs.f_type == BTRFS_SUPER_MAGIC;
}

QString BtrfsSubvolumeRoot(const QString& path) {
  if (!IsOnBtrfs(path)) return {};
  QByteArray dir = WithoutTrailingSlash(EncodeFileName(path));
  struct stat st {};
  if (::stat(dir.constData(), &st) != 0) return {};
  // A file can share the number 256 with a subvolume root, so the walk starts at its folder.
  if (!S_ISDIR(st.st_mode)) dir = ParentOf(dir);
  for (;;) {
    if (::stat(dir.constData(), &st) != 0) return {};
    if (st.st_ino == kSubvolumeRootInode) return DecodeFileName(dir);
    // The parent of "/" is "/" again; without this exit the loop would not end.
    if (dir == "/") return {};
    dir = ParentOf(dir);
  }
}

int CreateBtrfsSnapshot(const QString& path, const QString& prefix, TBtrfsSnapshot& snapshot) {
  snapshot = {};
  const QString root = BtrfsSubvolumeRoot(path);
  if (root.isEmpty()) return ERROR_NOT_SUPPORTED;
  const QByteArray rootBytes = EncodeFileName(root);
  TDirFd source(rootBytes);
  if (source.get() < 0) return WinErrorFromErrno(errno, true);
  const QByteArray name = EncodeFileName(prefix) + RandomSuffix();
  btrfs_ioctl_vol_args_v2 args {};
  // An equal length is refused too: the name needs a zero byte after it, which the zeroed args
  // supply.
  if (size_t(name.size()) >= sizeof(args.name)) return ERROR_FILENAME_EXCED_RANGE;
  args.fd = source.get();
  args.flags = BTRFS_SUBVOL_RDONLY;
  std::memcpy(args.name, name.constData(), size_t(name.size()));
  // The snapshot lives inside the subvolume it copies; the copy does not hold itself.
  if (::ioctl(source.get(), BTRFS_IOC_SNAP_CREATE_V2, &args) != 0) return WinErrorFromErrno(errno, true);
  // Filled in only after success, so deleting after a failed create finds an empty path and does
  // nothing.
  snapshot.SubvolumeRoot = root;
  // For the root "/" the slash is dropped first, giving "/name" and not "//name".
  snapshot.SnapshotPath = DecodeFileName((rootBytes == "/" ? QByteArray() : rootBytes) + '/' + name);
  return 0;
}

int DeleteBtrfsSnapshot(const TBtrfsSnapshot& snapshot) {
  if (snapshot.SnapshotPath.isEmpty()) return 0;
  const QByteArray path = EncodeFileName(snapshot.SnapshotPath);
  const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
  // The kernel removes the snapshot by its name within the parent folder, so the parent is opened
  // and not the snapshot.
  TDirFd parent(ParentOf(path));
  if (parent.get() < 0) return WinErrorFromErrno(errno, true);
  btrfs_ioctl_vol_args args {};
  if (size_t(name.size()) >= sizeof(args.name)) return ERROR_FILENAME_EXCED_RANGE;
  std::memcpy(args.name, name.constData(), size_t(name.size()));
  if (::ioctl(parent.get(), BTRFS_IOC_SNAP_DESTROY, &args) != 0) return WinErrorFromErrno(errno, true);
  return 0;
}
