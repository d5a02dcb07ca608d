#pragma once
// An ext4 file system on a loop device whose image is a sparse file on a
// small tmpfs (root only). RunOut fills the tmpfs: from then on every block
// the file system writes to a place of the image not written before fails at
// the device, as a failing disk does, while writes into the page cache still
// succeed. Its journal is written only when a flush asks for it, so what a
// test wrote since its last flush reaches the image only then. Unmounted
// with the object.
#include <QString>

#include "support/temp_dir.h"

class TShortDisk {
 public:
  // Mounts a 64 MB file system at Dir/disk; the image lives in Dir/store.
  explicit TShortDisk(const TTempDir& dir);
  ~TShortDisk();
  TShortDisk(const TShortDisk&) = delete;
  TShortDisk& operator=(const TShortDisk&) = delete;

  // Empty when mounted, else what failed.
  const QString& Error() const { return error_; }
  // The mount point, without trailing "/".
  const QString& path() const { return path_; }
  // Leaves the image no room to grow.
  bool RunOut();

 private:
  QString store_, path_, error_;
  bool storeMounted_ = false, mounted_ = false;
};
