#pragma once
// A FAT file system in an image of its own, loop-mounted for one test (root
// only) by the kernel's driver, or by fusefat where the kernel has none: a
// file system without anonymous files, hard links or owners. Unmounted with
// the object.
#include <QString>

#include "support/temp_dir.h"

class TFatDisk {
 public:
  // Mounts the image Dir/fat.img of Megabytes at Dir/fat: by the kernel
  // where it may, else (or with UserSpace always) by fusefat.
  explicit TFatDisk(const TTempDir& dir, int megabytes = 32, bool userSpace = false);
  ~TFatDisk();
  TFatDisk(const TFatDisk&) = delete;
  TFatDisk& operator=(const TFatDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // The mount point, without trailing "/".
  const QString& path() const { return path_; }

 private:
  QString path_;
  bool mounted_ = false;
};
