#pragma once
// A file system whose chosen bytes fail to read with a real I/O error: a
// btrfs image, mounted through a loop device, in which the blocks that hold
// those bytes were changed behind the file system's back, so that their
// checksums fail and every read of them gives EIO. (The kernels we test on
// may lack device-mapper; btrfs is always there.) Needs root and
// mkfs.btrfs. Everything is unmounted and removed with the object.
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

#include "support/temp_dir.h"

class TFaultyDisk {
 public:
  TFaultyDisk() = default;
  ~TFaultyDisk();
  TFaultyDisk(const TFaultyDisk&) = delete;
  TFaultyDisk& operator=(const TFaultyDisk&) = delete;

  // Before Mount: a file Name with Data whose bytes [Offset, Offset + Length)
  // of each range fail to read. Whole 4 KiB blocks fail, so put ranges on
  // block bounds; Data must not repeat itself (random bytes), since the
  // blocks are found in the image by their content.
  void AddFile(const QString& name, const QByteArray& data, QList<std::pair<qint64, qint64>> badRanges);
  // Builds and mounts the disk; an empty text, or what failed.
  QString Mount();
  // The path of a file added before Mount ("" gives the folder with a trailing "/").
  QString file(const QString& name) const { return mountPoint_ + QLatin1Char('/') + name; }

 private:
  struct TFile {
    QString name;
    QByteArray data;
    QList<std::pair<qint64, qint64>> bad;
  };

  TTempDir dir_;
  QList<TFile> files_;
  QString image_, mountPoint_;
  bool mounted_ = false;
};
