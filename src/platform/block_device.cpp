/*
 * Describes the storage behind a mount or device in two independent ways. QueryBlockDevice turns
 * the mount into a sysfs folder, walks down through stacked devices to the whole disk and reads
 * bus and flags from that folder's path, name and attributes. ProbeVolume has libblkid read the
 * superblock and falls back to udev's links when no probe can be made. Both clear their result
 * first, so it is empty when they return false.
 */
#include "platform/block_device.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QFile>
#include <QStringList>
#include <memory>

#include "platform/name_codec.h"
#include "platform/posix_file.h"

namespace {

// Empty when the path does not exist or cannot be resolved, which callers take as "not found". The
// buffer comes from realpath and has to go back through free.
QString RealPath(const QString& path) {
  char* real = ::realpath(EncodeFileName(path).constData(), nullptr);
  if (!real) return {};
  QString out = DecodeFileName(real);
  ::free(real);
  return out;
}

QByteArray ReadSysAttr(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // sysfs values end in a newline; without the trim "1\n" would not equal "1".
  return f.readAll().trimmed();
}

QStringList ListDir(const QString& dir) {
  QStringList names;
  DIR* d = ::opendir(EncodeFileName(dir).constData());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    QString n = DecodeFileName(e->d_name);
    if (n != QLatin1String(".") && n != QLatin1String("..")) names.append(n);
  }
  ::closedir(d);
  // readdir gives no fixed order. Sorting makes the "first" underlying device, and the first
  // matching link, the same on each call.
  names.sort();
  return names;
}

// The sysfs folder of the mount's block device (partition or disk), or empty.
QString DeviceSysPath(const TMountEntry& mount, const QString& sysfs) {
  if (mount.Major != 0) {
    // The entry is a link named by device number, such as "8:1"; resolving it gives the device's
    // real folder, whose path names the buses above it.
    QString p = RealPath(sysfs + QStringLiteral("/dev/block/%1:%2").arg(mount.Major).arg(mount.Minor));
    if (!p.isEmpty()) return p;
  }
  // Anonymous device numbers (btrfs): go by the source device's name.
  if (!mount.Source.startsWith(QLatin1String("/dev/"))) return {};
  struct stat st;
  if (StatPath(mount.Source, st) != 0 || !S_ISBLK(st.st_mode)) return {};
  // st_rdev is the number of the device the node stands for; st_dev would be that of the file
  // system holding the node.
  return RealPath(sysfs + QStringLiteral("/dev/block/%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
}

bool HasComponent(const QString& path, bool (*test)(const QString&)) {
  for (const QString& c : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (test(c)) return true;
  return false;
}

bool IsUsbComponent(const QString& c) {
  // The size test guards c[3]. A digit is required, so "usb1" matches while "usb" or "usbhid" does
  // not.
  return c.size() > 3 && c.startsWith(QLatin1String("usb")) && c[3].isDigit();
}
bool IsNvmeComponent(const QString& c) { return c.startsWith(QLatin1String("nvme")); }
bool IsAtaComponent(const QString& c) {
  return c.size() > 3 && c.startsWith(QLatin1String("ata")) && c[3].isDigit();
}
bool IsMmcComponent(const QString& c) { return c.startsWith(QLatin1String("mmc_host")) || c.startsWith(QLatin1String("mmc")); }

}  // namespace

bool QueryBlockDevice(const TMountEntry& mount, TBlockDeviceInfo& info) {
  info = TBlockDeviceInfo{};
  QString sysfs = SystemTables().Sysfs;
  QString dev = DeviceSysPath(mount, sysfs);
  if (dev.isEmpty()) return false;
  // Device mapper (LVM, LUKS) stacks: follow the first underlying device.
  for (int depth = 0; depth < 8; ++depth) {
    QStringList slaves = ListDir(dev + QStringLiteral("/slaves"));
    if (slaves.isEmpty()) break;
    QString next = RealPath(dev + QStringLiteral("/slaves/") + slaves.first());
    if (next.isEmpty()) break;
    // For an encrypted volume on a partition, dm-0 leads through slaves/sda2 to ".../sda/sda2";
    // the step below then cuts that to ".../sda". The depth limit bounds the walk.
    dev = next;
  }
  // A partition's folder sits inside its disk's folder.
  if (FileExists(dev + QStringLiteral("/partition"))) dev = dev.left(dev.lastIndexOf(QLatin1Char('/')));
  info.SysPath = dev;
  info.DiskName = dev.mid(dev.lastIndexOf(QLatin1Char('/')) + 1);
  info.Removable = ReadSysAttr(dev + QStringLiteral("/removable")) == "1";
  info.Usb = HasComponent(dev, IsUsbComponent);
  info.Optical = info.DiskName.startsWith(QLatin1String("sr"));
  // The first match wins, so a disk reached over USB counts as USB whatever else its path holds.
  // With no match the type stays BusTypeUnknown.
  if (info.Usb) info.BusType = BusTypeUsb;
  else if (info.DiskName.startsWith(QLatin1String("loop"))) info.BusType = BusTypeFileBackedVirtual;
  else if (HasComponent(dev, IsNvmeComponent)) info.BusType = BusTypeNvme;
  else if (HasComponent(dev, IsMmcComponent)) info.BusType = BusTypeMmc;
  else if (HasComponent(dev, IsAtaComponent)) info.BusType = BusTypeAta;
  return true;
}

namespace {

struct ProbeDeleter {
  void operator()(blkid_struct_probe* p) const { blkid_free_probe(p); }
};

QString LookupValue(blkid_probe pr, const char* name) {
  const char* data = nullptr;
  size_t len = 0;
  if (blkid_probe_lookup_value(pr, name, &data, &len) != 0 || !data) return {};
  // The value belongs to the probe and is copied here. strnlen stops at the first zero byte but
  // never reads past len.
  return QString::fromUtf8(data, qsizetype(strnlen(data, len)));
}

// udev names links with \xHH escapes for blanks and other unsafe bytes.
QString DecodeUdevName(const QString& name) {
  // Bytes are collected first and decoded as UTF-8 at the end, because one character may be spread
  // over several escapes.
  QByteArray raw = EncodeFileName(name), out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
      bool ok = false;
      int v = raw.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out.append(char(v));
        // In "My\x20Disk" the escape starts at index 2; adding 3 and the loop's own step lands on
        // "D" at index 6. An escape without two valid hex digits is kept as it stands.
        i += 3;
        continue;
      }
    }
    out.append(raw[i]);
  }
  return QString::fromUtf8(out);
}

// The name of the link in Dir that points at Device, or empty.
QString FindUdevLink(const QString& dir, const QString& realDevice) {
  // Both sides are resolved paths, so realDevice must have gone through RealPath already.
  for (const QString& n : ListDir(dir))
    if (RealPath(dir + QLatin1Char('/') + n) == realDevice) return DecodeUdevName(n);
  return {};
}

}  // namespace

bool ProbeVolume(const QString& device, TVolumeProbe& probe) {
  probe = TVolumeProbe{};
  struct stat st;
  // Regular files are let through so that image files can be probed.
  if (device.isEmpty() || StatPath(device, st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) return false;
  std::unique_ptr<blkid_struct_probe, ProbeDeleter> pr(blkid_new_probe_from_filename(EncodeFileName(device).constData()));
  if (pr) {
    blkid_probe_enable_superblocks(pr.get(), 1);
    blkid_probe_set_superblocks_flags(pr.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE |
                                                    BLKID_SUBLKS_VERSION);
    if (blkid_do_safeprobe(pr.get()) == 0) {
      probe.Label = LookupValue(pr.get(), "LABEL");
      probe.Uuid = LookupValue(pr.get(), "UUID");
      probe.Type = LookupValue(pr.get(), "TYPE");
      probe.Version = LookupValue(pr.get(), "VERSION");
      return true;
    }
    // The device could be opened but showed no single clear content. The udev links are only for a
    // device that could not be opened for probing.
    return false;
  }
  // udev makes links for block devices, not for image files.
  if (!S_ISBLK(st.st_mode)) return false;
  QString real = RealPath(device);
  probe.Label = FindUdevLink(QStringLiteral("/dev/disk/by-label"), real);
  probe.Uuid = FindUdevLink(QStringLiteral("/dev/disk/by-uuid"), real);
  return !probe.Label.isEmpty() || !probe.Uuid.isEmpty();
}
