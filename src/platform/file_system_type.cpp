#include "platform/file_system_type.h"

#include <dirent.h>
#include <limits.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/block_device.h"
#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"

namespace {

bool StatFs(const QString& path, struct statfs& sf) {
  TPathAt at(path);
  return at.Error() == 0 && ::statfs(at.Path(), &sf) == 0;
}

QString ParentFolder(const QString& path) {
  const qsizetype i = path.lastIndexOf(QLatin1Char('/'));
  return i <= 0 ? QStringLiteral("/") : path.left(i);
}

}  // namespace

bool QueryFileSystemType(const QString& path, TFileSystemType& type) {
  type = TFileSystemType{};
  if (!path.startsWith(QLatin1Char('/'))) return false;
  const QString normal = NormalizeMountPath(path);
  if (normal.isEmpty()) return false;
  const TMountTable table = ReadMountTable();
  const qsizetype m = FindMountOf(table, normal);
  // Walk up to the nearest existing folder, never past the mount point: a
  // missing folder of an unmounted medium must not report the parent's volume.
  struct statfs sf;
  QString p = normal;
  while (!StatFs(p, sf)) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    if (p == QLatin1String("/") || (m >= 0 && p == table[m].MountPoint)) return false;
    p = ParentFolder(p);
  }
  type.Magic = uint64_t(sf.f_type);
  if (m >= 0) {
    type.MountType = table[m].FsType;
    if (type.Magic == FsMagicFuse) {
      TVolumeProbe probe;
      if (ProbeVolume(table[m].Source, probe)) type.DeviceType = probe.Type;
    }
  }
  return true;
}

bool TakesParallelWrites(int fd) {
  struct statfs sf;
  if (::fstatfs(fd, &sf) != 0) return false;
  switch (uint64_t(sf.f_type)) {
    case FsMagicExt:
    case FsMagicXfs:
    case FsMagicBtrfs:
    case FsMagicTmpfs:
    case FsMagicF2fs:
    case FsMagicMsdos:
    case FsMagicExfat:
    case FsMagicNtfs:
    case FsMagicNtfs3:
      return true;
    default:
      return false;
  }
}

bool MountOrdersNamesAfterData(uint64_t magic, const TMountEntry& mount, const TSystemTables& tables) {
  // Nothing on tmpfs outlives a power cut: there is no order to keep.
  if (magic == FsMagicXfs || magic == FsMagicTmpfs) return true;
  // ext2 shares the magic, and ext4 may run without a journal.
  if (magic != FsMagicExt || (mount.FsType != QLatin1String("ext3") && mount.FsType != QLatin1String("ext4")))
    return false;
  const QStringList options = mount.Options.split(QLatin1Char(','));
  if (options.contains(QLatin1String("data=writeback")) || options.contains(QLatin1String("nobarrier")) ||
      options.contains(QLatin1String("barrier=0")))
    return false;
  // A journal in use has an entry "<device>-<inode>" under /proc/fs/jbd2.
  const QByteArray link = EncodeFileName(tables.Sysfs + QStringLiteral("/dev/block/%1:%2").arg(mount.Major).arg(mount.Minor));
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
  if (n <= 0) return false;
  QByteArray device(target, n);
  device = device.mid(device.lastIndexOf('/') + 1) + '-';
  DIR* d = ::opendir(EncodeFileName(tables.Proc + QStringLiteral("/fs/jbd2")).constData());
  if (!d) return false;
  bool journal = false;
  while (struct dirent* e = ::readdir(d))
    if (QByteArray(e->d_name).startsWith(device)) journal = true;
  ::closedir(d);
  return journal;
}

bool OrdersNamesAfterData(int fd) {
  // A mount's id that is never given to another (Linux 6.8); the short id
  // and the device number come back with the next mount.
  constexpr unsigned kUniqueMountId = 0x4000;  // STATX_MNT_ID_UNIQUE
  struct statx sx;
  struct statfs sf;
  if (::statx(fd, "", AT_EMPTY_PATH, kUniqueMountId, &sx) != 0) return false;
  const bool keep = sx.stx_mask & kUniqueMountId;
  static std::mutex mutex;
  // Never destroyed: a worker may ask while the process ends.
  static auto* known = new std::map<uint64_t, bool>;
  std::unique_lock lock(mutex);
  if (keep)
    if (auto it = known->find(sx.stx_mnt_id); it != known->end()) return it->second;
  lock.unlock();
  // The type, only for a mount not seen yet: every file placed asks.
  if (::fstatfs(fd, &sf) != 0) return false;
  bool ordered = false;
  if (uint64_t(sf.f_type) == FsMagicXfs || uint64_t(sf.f_type) == FsMagicTmpfs) {
    ordered = true;
  } else if (uint64_t(sf.f_type) == FsMagicExt) {
    for (const TMountEntry& m : ReadMountTable())
      if (m.Major == sx.stx_dev_major && m.Minor == sx.stx_dev_minor) {
        ordered = MountOrdersNamesAfterData(uint64_t(sf.f_type), m, SystemTables());
        break;
      }
  }
  lock.lock();
  if (keep) known->emplace(sx.stx_mnt_id, ordered);
  return ordered;
}

uint64_t FsMagicOf(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 ? uint64_t(fs.f_type) : 0;
}

bool OnExt(int fd) { return FsMagicOf(fd) == FsMagicExt; }
