#pragma once
// A file name on a small tmpfs whose every block is taken, so that writing
// there fails for want of space. Writers replace a device at their target
// name, so /dev/full cannot serve. Needs root; unmounted at the end.
#include <sys/mount.h>
#include <sys/stat.h>

#include <QString>

#include "support/temp_dir.h"

class TFullVolume {
 public:
  TFullVolume() {
    const QByteArray dir = base_.file(QStringLiteral("full")).toUtf8();
    ::mkdir(dir.constData(), 0755);
    mounted_ = ::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=64k") == 0;
    if (mounted_) RunShell("cat /dev/zero > '" + base_.file(QStringLiteral("full/fill")) + "' 2>/dev/null");
  }
  ~TFullVolume() {
    if (mounted_) ::umount2(base_.file(QStringLiteral("full")).toUtf8().constData(), MNT_DETACH);
  }
  TFullVolume(const TFullVolume&) = delete;
  TFullVolume& operator=(const TFullVolume&) = delete;

  bool Mounted() const { return mounted_; }
  // A name that does not exist yet on the full volume.
  QString File(const QString& name = QStringLiteral("target")) const { return base_.file("full/" + name); }

 private:
  TTempDir base_;
  bool mounted_ = false;
};
