#pragma once
// A FAT or exFAT file system in an image of its own, mounted for one test
// (root only): FAT loop-mounted by the kernel's driver, or by fusefat where
// the kernel has none; exFAT by exfat-fuse over a loop device. A file system
// without anonymous files, hard links or owners, whose names compare
// regardless of case. Unmounted with the object.
#include <QString>

#include "support/temp_dir.h"

class TFatDisk {
 public:
  enum TFormat { Fat, Exfat };
  // Mounts the image Dir/fat.img of Megabytes at Dir/fat: FAT by the kernel
  // where it may, else (or with UserSpace always) by fusefat; exFAT by exfat-fuse.
  explicit TFatDisk(const TTempDir& dir, int megabytes = 32, bool userSpace = false, TFormat format = Fat);
  ~TFatDisk();
  TFatDisk(const TFatDisk&) = delete;
  TFatDisk& operator=(const TFatDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // The mount point, without trailing "/".
  const QString& path() const { return path_; }

 private:
  QString path_;
  QString loop_;  // the loop device exfat-fuse mounted
  bool mounted_ = false;
};
