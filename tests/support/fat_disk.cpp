#include "support/fat_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include "platform/name_codec.h"

TFatDisk::TFatDisk(const TTempDir& dir, int megabytes, bool userSpace, TFormat format)
    : path_(dir.file(QStringLiteral("fat"))) {
  const QString image = dir.file(QStringLiteral("fat.img"));
  ::mkdir(EncodeFileName(path_).constData(), 0755);
  const QString make = format == Exfat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.vfat");
  if (RunShell(QStringLiteral("truncate -s %1M '%2' && %3 '%2' >/dev/null 2>&1").arg(megabytes).arg(image, make)) != 0)
    return;
  if (format == Exfat) {
    // Run as root, exfat-fuse takes a block device only.
    QByteArray loop;
    if (RunShell("command -v mount.exfat-fuse >/dev/null && losetup -f --show '" + image + "' 2>/dev/null", &loop) != 0)
      return;
    loop_ = QString::fromUtf8(loop).trimmed();
    mounted_ = RunShell("mount.exfat-fuse '" + loop_ + "' '" + path_ + "' >/dev/null 2>&1") == 0;
    if (!mounted_) RunShell("losetup -d '" + loop_ + "'");
    return;
  }
  mounted_ = (!userSpace && RunShell("mount -t vfat -o loop '" + image + "' '" + path_ + "' 2>/dev/null") == 0) ||
             RunShell("command -v fusefat >/dev/null && fusefat -o rw+ '" + image + "' '" + path_ +
                      "' >/dev/null 2>&1") == 0;
}

TFatDisk::~TFatDisk() {
  if (!mounted_) return;
  // The loop device is given back once exfat-fuse has let go of it.
  if (loop_.isEmpty() || RunShell("umount '" + path_ + "' 2>/dev/null") != 0)
    ::umount2(EncodeFileName(path_).constData(), MNT_DETACH);
  if (!loop_.isEmpty()) RunShell("losetup -d '" + loop_ + "' 2>/dev/null");
}
