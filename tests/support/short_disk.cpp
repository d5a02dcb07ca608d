#include "support/short_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/name_codec.h"

TShortDisk::TShortDisk(const TTempDir& dir)
    : store_(dir.file(QStringLiteral("store"))), path_(dir.file(QStringLiteral("disk"))) {
  if (::geteuid() != 0) {
    error_ = QStringLiteral("needs root (tmpfs and loop mounts)");
    return;
  }
  ::mkdir(EncodeFileName(store_).constData(), 0755);
  ::mkdir(EncodeFileName(path_).constData(), 0755);
  QByteArray out;
  if (RunShell("mount -t tmpfs -o size=12m tmpfs '" + store_ + "' 2>&1", &out) != 0) {
    error_ = QStringLiteral("mounting a tmpfs failed: ") + QString::fromUtf8(out);
    return;
  }
  storeMounted_ = true;
  const QString image = store_ + QStringLiteral("/disk.img");
  if (RunShell("truncate -s 64M '" + image + "' && mkfs.ext4 -q '" + image + "' 2>&1", &out) != 0) {
    error_ = QStringLiteral("mkfs.ext4 failed: ") + QString::fromUtf8(out);
    return;
  }
  // The journal commits only when a flush asks (and no inode tables are
  // zeroed behind it), so nothing reaches the image on its own.
  if (RunShell("mount -t ext4 -o loop,commit=86400,noinit_itable '" + image + "' '" + path_ + "' 2>&1", &out) != 0) {
    error_ = QStringLiteral("mounting the image failed: ") + QString::fromUtf8(out);
    return;
  }
  mounted_ = true;
}

bool TShortDisk::RunOut() {
  return storeMounted_ &&
         RunShell("dd if=/dev/zero of='" + store_ + "/fill' bs=1M count=64 >/dev/null 2>&1; df --output=avail '" +
                  store_ + "' | tail -1 | grep -qx ' *0'") == 0;
}

TShortDisk::~TShortDisk() {
  // The file system may have given up on its journal; a lazy unmount still lets go.
  if (mounted_ && ::umount2(EncodeFileName(path_).constData(), 0) != 0)
    ::umount2(EncodeFileName(path_).constData(), MNT_DETACH);
  if (storeMounted_) ::umount2(EncodeFileName(store_).constData(), MNT_DETACH);
}
