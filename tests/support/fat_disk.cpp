#include "support/fat_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include "platform/name_codec.h"

TFatDisk::TFatDisk(const TTempDir& dir, int megabytes, bool userSpace) : path_(dir.file(QStringLiteral("fat"))) {
  const QString image = dir.file(QStringLiteral("fat.img"));
  ::mkdir(EncodeFileName(path_).constData(), 0755);
  if (RunShell(QStringLiteral("truncate -s %1M '%2' && mkfs.vfat '%2' >/dev/null 2>&1").arg(megabytes).arg(image)) != 0)
    return;
  mounted_ = (!userSpace && RunShell("mount -t vfat -o loop '" + image + "' '" + path_ + "' 2>/dev/null") == 0) ||
             RunShell("command -v fusefat >/dev/null && fusefat -o rw+ '" + image + "' '" + path_ +
                      "' >/dev/null 2>&1") == 0;
}

TFatDisk::~TFatDisk() {
  if (mounted_) ::umount2(EncodeFileName(path_).constData(), MNT_DETACH);
}
