#include "platform/file_system_type.h"

#include <sys/vfs.h>

#include <cerrno>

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
