#pragma once
// Read-only btrfs snapshots of the subvolume that holds a source folder, so a
// backup reads its files as they were when the run started. Creating and
// deleting a snapshot needs root (or the user_subvol_rm_allowed mount option
// for deleting). Main thread; nothing raises.
#include <QString>

struct TBtrfsSnapshot {
  QString SubvolumeRoot;  // the subvolume's own folder, no trailing "/"
  QString SnapshotPath;   // where the snapshot is reached, no trailing "/"
};

// True when Path lies on a btrfs file system.
bool IsOnBtrfs(const QString& path);
// The folder of the subvolume that holds Path (the nearest folder at or above
// it that is a subvolume root); empty when Path is not on btrfs.
QString BtrfsSubvolumeRoot(const QString& path);
// Makes a read-only snapshot of the subvolume holding Path inside that
// subvolume under a fresh name that starts with Prefix. Returns a Windows
// code (0 = success; 50 when Path is not on btrfs).
int CreateBtrfsSnapshot(const QString& path, const QString& prefix, TBtrfsSnapshot& snapshot);
// Deletes a snapshot made by CreateBtrfsSnapshot; a Windows code.
int DeleteBtrfsSnapshot(const TBtrfsSnapshot& snapshot);
