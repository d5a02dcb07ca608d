#include "platform/volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>

#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"

namespace {

const char* const kRemoteTypes[] = {
    "nfs",  "nfs4",      "cifs",   "smb3",       "smbfs",           "ncpfs",       "9p",        "afs",
    "ceph", "glusterfs", "lustre", "davfs",      "fuse.sshfs",      "fuse.gvfsd-fuse", "fuse.rclone", "fuse.s3fs",
    "fuse.glusterfs", "fuse.ceph",
};

// ":LABEL:" or ":LABEL:/rest"; Label and Rest receive the parts.
bool SplitLabelPath(const QString& path, QString& label, QString& rest) {
  if (!path.startsWith(QLatin1Char(':'))) return false;
  qsizetype close = path.indexOf(QLatin1Char(':'), 1);
  if (close <= 1 || (close + 1 < path.size() && path[close + 1] != QLatin1Char('/'))) return false;
  label = path.mid(1, close - 1);
  rest = path.mid(close + 1);
  return true;
}

struct TDrive {
  int Kind = DRIVE_NO_ROOT_DIR;
  bool Mounted = false;
  TMountEntry Mount;
  QString Path;  // the normalised path on the mounted volume
};

int ClassifyMount(const TMountEntry& m) {
  if (IsNetworkFsType(m.FsType)) return DRIVE_REMOTE;
  if (m.FsType == QLatin1String("tmpfs") || m.FsType == QLatin1String("ramfs")) return DRIVE_RAMDISK;
  if (m.FsType == QLatin1String("iso9660")) return DRIVE_CDROM;
  TBlockDeviceInfo info;
  if (QueryBlockDevice(m, info)) {
    if (info.Optical) return DRIVE_CDROM;
    if (info.Removable || info.Usb) return DRIVE_REMOVABLE;
  }
  return DRIVE_FIXED;
}

TDrive LocateDrive(const QString& path) {
  TDrive d;
  if (IsNetworkName(path)) {
    d.Kind = DRIVE_REMOTE;
    return d;
  }
  QString label, rest, p = path;
  if (SplitLabelPath(path, label, rest)) {
    QString root = FindDriveByLabel(label);
    if (root.isEmpty()) return d;
    p = root + rest;
  }
  p = NormalizeMountPath(p);
  if (p.isEmpty()) return d;
  TMountTable table = ReadMountTable();
  if (std::none_of(table.cbegin(), table.cend(), [](const TMountEntry& e) { return e.MountPoint == u"/"; })) {
    // A root that is no mount point of its own (a chroot, some containers) is
    // not listed: the paths on it are on the root's file system.
    struct stat st;
    if (::stat("/", &st) == 0) table.append({QStringLiteral("/"), QStringLiteral("/"), QString(), QString(),
                                             ::major(st.st_dev), ::minor(st.st_dev), QString()});
  }
  qsizetype i = FindMountOf(table, p);
  if (i < 0) return d;
  const TMountEntry& m = table[i];
  // A planned mount point that holds the path but is not mounted: the medium is absent.
  for (const TMountEntry& f : ReadPlannedMounts())
    if (f.MountPoint.size() > m.MountPoint.size() && IsMountPrefix(f.MountPoint, p)) return d;
  // Automounters create a folder there only while the medium is mounted.
  for (const QString& base : SystemTables().Media) {
    if (p != base && IsMountPrefix(base, p) && !(m.MountPoint != base && IsMountPrefix(base, m.MountPoint))) return d;
  }
  d.Mounted = true;
  d.Mount = m;
  d.Path = p;
  d.Kind = ClassifyMount(m);
  return d;
}

bool StatVolume(const QString& path, struct statvfs& sv) {
  TPathAt at(path);
  if (at.Error()) errno = at.Errno();
  return at.Error() == 0 && ::statvfs(at.Path(), &sv) == 0;
}

// statvfs of Path, or of its nearest existing folder when the volume is mounted.
bool StatPathVolume(const QString& path, struct statvfs& sv) {
  if (path.startsWith(QLatin1Char('/')) && !IsNetworkName(path) && StatVolume(path, sv)) return true;
  if (path.startsWith(QLatin1Char('/')) && errno != ENOENT && errno != ENOTDIR) return false;
  TDrive d = LocateDrive(path);
  if (!d.Mounted) return false;
  QString p = d.Path;
  while (!StatVolume(p, sv)) {
    if (p == d.Mount.MountPoint || (errno != ENOENT && errno != ENOTDIR)) return false;
    p = p.left(p.lastIndexOf(QLatin1Char('/')));
    if (p.isEmpty()) p = QStringLiteral("/");
  }
  return true;
}

// The Windows spelling where there is one, else the Linux type name.
QString FileSystemName(const TVolumeProbe& probe, const TMountEntry& m, const struct statvfs& sv) {
  QString t = probe.Type;
  if (t.isEmpty()) t = m.FsType.startsWith(QLatin1String("fuse.")) ? m.FsType.mid(5) : m.FsType;
  if (t == QLatin1String("vfat") || t == QLatin1String("msdos")) {
    if (probe.Version == QLatin1String("FAT32")) return QStringLiteral("FAT32");
    if (!probe.Version.isEmpty()) return QStringLiteral("FAT");
    // Without the superblock: FAT32 has at least 65525 clusters, and the kernel
    // reports clusters as blocks.
    return sv.f_blocks >= 65525 ? QStringLiteral("FAT32") : QStringLiteral("FAT");
  }
  if (t == QLatin1String("exfat")) return QStringLiteral("exFAT");
  if (t == QLatin1String("ntfs") || t == QLatin1String("ntfs3")) return QStringLiteral("NTFS");
  if (t == QLatin1String("iso9660")) return QStringLiteral("CDFS");
  if (t == QLatin1String("udf")) return QStringLiteral("UDF");
  return t;
}

// "XXXX-XXXX": FAT and exFAT serials as they are, the low 32 bits of an NTFS
// serial, else the first eight hexadecimal digits of the UUID.
QString SerialText(const QString& uuid) {
  QString hex;
  for (QChar c : uuid)
    if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) hex += c.toUpper();
  if (hex.size() < 8) return {};
  if (hex.size() == 16 && !uuid.contains(QLatin1Char('-'))) hex = hex.right(8);
  return hex.left(4) + QLatin1Char('-') + hex.mid(4, 4);
}

}  // namespace

int GetDriveKind(const QString& path) { return LocateDrive(path).Kind; }

int GetPathKind(const QString& path) {
  if (IsNetworkName(path)) return PATH_NETWORK;
  QString label, rest;
  if (!path.startsWith(QLatin1Char('/')) && !SplitLabelPath(path, label, rest)) return PATH_NO_DRIVE;
  switch (GetDriveKind(path)) {
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
      return PATH_REMOVABLE;
    case DRIVE_REMOTE:
      return PATH_NETWORK;
    case DRIVE_FIXED:
    case DRIVE_RAMDISK:
      return PATH_LOCAL;
    default:
      return PATH_UNKNOWN;
  }
}

bool IsLocalPath(const QString& path) {
  int k = GetPathKind(path);
  return k == PATH_LOCAL || k == PATH_REMOVABLE;
}

bool IsFixedDrivePath(const QString& path) { return GetPathKind(path) == PATH_LOCAL; }

bool GetVolumeLabel(const QString& path, QString& label) {
  TDrive d = LocateDrive(path);
  struct statvfs sv;
  if (!d.Mounted || !StatVolume(d.Mount.MountPoint, sv)) {
    label = QStringLiteral("not available");
    return false;
  }
  TVolumeProbe probe;
  ProbeVolume(d.Mount.Source, probe);
  label = probe.Label.trimmed();
  return true;
}

bool IsDriveReady(const QString& path) {
  QString label;
  return GetVolumeLabel(path, label);
}

QString FindDriveByLabel(const QString& label, int startIndex) {
  if (label.isEmpty()) return {};
  TMountTable table = ReadMountTable();
  QStringList seen;
  int index = 0;
  for (const TMountEntry& m : table) {
    // Whole volumes only, each device once (bind mounts repeat it).
    if (m.Root != QLatin1String("/") || seen.contains(m.Source)) continue;
    TVolumeProbe probe;
    if (!ProbeVolume(m.Source, probe)) continue;
    seen.append(m.Source);
    if (index++ < startIndex) continue;
    if (probe.Label.trimmed().compare(label, Qt::CaseInsensitive) == 0)
      return m.MountPoint == QLatin1String("/") ? m.MountPoint : m.MountPoint + QLatin1Char('/');
  }
  return {};
}

QString ResolveLabelDrive(const QString& labelDrive) {
  QString label, rest;
  if (!SplitLabelPath(labelDrive, label, rest)) return {};
  QString root = FindDriveByLabel(label);
  return root.size() > 1 ? root.left(root.size() - 1) : root;
}

bool QueryStorageDevice(const QString& path, TStorageDeviceDescriptor& descriptor) {
  descriptor = TStorageDeviceDescriptor{};
  TDrive d = LocateDrive(path);
  TBlockDeviceInfo info;
  if (!d.Mounted || !QueryBlockDevice(d.Mount, info)) return false;
  descriptor.BusType = info.BusType;
  descriptor.RemovableMedia = info.Removable;
  descriptor.Device = info.DiskName;
  return true;
}

bool IsUsbDrive(const QString& path) {
  TStorageDeviceDescriptor d;
  return QueryStorageDevice(path, d) && d.BusType == BusTypeUsb;
}

int64_t GetDiskFree(const QString& path) {
  struct statvfs sv;
  return StatPathVolume(path, sv) ? int64_t(sv.f_bavail) * int64_t(sv.f_frsize) : 0;
}

int64_t GetDiskSize(const QString& path) {
  struct statvfs sv;
  return StatPathVolume(path, sv) ? int64_t(sv.f_blocks) * int64_t(sv.f_frsize) : 0;
}

bool GetDiskFreeSpaceOf(const QString& path, int64_t& freeForUser, int64_t& total) {
  struct statvfs sv;
  if (path.isEmpty() || !StatVolume(path, sv)) return false;
  freeForUser = int64_t(sv.f_bavail) * int64_t(sv.f_frsize);
  total = int64_t(sv.f_blocks) * int64_t(sv.f_frsize);
  return true;
}

bool IsNetworkFsType(const QString& fsType) {
  for (const char* t : kRemoteTypes)
    if (fsType == QLatin1String(t)) return true;
  return false;
}

QStringList GetNetworkMountPoints() {
  QStringList points;
  for (const TMountEntry& m : ReadMountTable())
    if (IsNetworkFsType(m.FsType) && !points.contains(m.MountPoint)) points << m.MountPoint;
  return points;
}

void GetVolumeInfoText(const QString& drive, int kind, QString& text) {
  text.clear();
  if (drive.isEmpty()) return;
  QString d = drive;
  // A bare label drive (":LABEL") is completed like a drive letter without colon.
  if (d.startsWith(QLatin1Char(':')) && d.indexOf(QLatin1Char(':'), 1) < 0 && !d.contains(QLatin1Char('/')))
    d += QLatin1Char(':');
  TDrive loc = LocateDrive(d);
  struct statvfs sv;
  if (!loc.Mounted || !StatVolume(loc.Mount.MountPoint, sv)) return;
  TVolumeProbe probe;
  ProbeVolume(loc.Mount.Source, probe);
  switch (kind) {
    case VolInfoLabel:
      text = probe.Label;
      break;
    case VolInfoSerial:
      text = SerialText(probe.Uuid);
      break;
    case VolInfoFileSystem:
      text = FileSystemName(probe, loc.Mount, sv);
      break;
    case VolInfoMaxNameLength:
      text = QString::number(qulonglong(sv.f_namemax));
      break;
    default:
      break;
  }
}

QString ReadVolumeLabel(const QString& drive) {
  QString t;
  GetVolumeInfoText(drive, VolInfoLabel, t);
  return t;
}

QString ReadFileSystemName(const QString& drive) {
  QString t;
  GetVolumeInfoText(drive, VolInfoFileSystem, t);
  return t;
}

QString GetVolumeGuidName(const QString& mountPoint) {
  QString p = NormalizeMountPath(mountPoint);
  if (p.isEmpty()) return {};
  TMountTable table = ReadMountTable();
  for (qsizetype i = table.size() - 1; i >= 0; --i)
    if (table[i].MountPoint == p) return table[i].Source;
  return {};
}
