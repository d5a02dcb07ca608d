#pragma once
// The flushes that bring a file, a folder's entries or a rename onto the disk.
// Each returns an errno (0 once on the disk) and retries an interrupted call.
// Any thread.
#include <sys/types.h>

// The file's data and size on disk (what a name needs before it appears).
int SyncData(int fd);
// The file's data and all of its inode on disk.
int SyncAll(int fd);
// Flushes the folder Dir (an O_PATH descriptor will do), its result unasked.
void SyncFolder(int dir);
// SyncFolder that tells whether the folder reached the disk. A file system
// that flushes no folders (FUSE) counts as flushed: its own flush is all
// there is.
int SyncFolderChecked(int dir);
// Writes the file's data to the device and waits for it, without the disk's
// cache flush.
int WriteOut(int fd);

// Brings the rename of the file Fd in the folder Dir onto the disk: btrfs
// logs a name with the file it names (a flush of the folder alone may leave
// it in memory until the next commit), other file systems with the folder.
int FlushRename(int fd, int dir);

// SyncAll of the file Fd on btrfs (the device Dev, in the folder Dir), after
// a shared syncfs where other flushes there are under way; without them
// (Settled: a syncfs after the file was complete already ran) the fsync alone.
//
// An fsync on btrfs commits the file through btrfs's log, and each log commit
// waits for the disk, so files flushed side by side (the copy workers of a
// backup) would wait for the disk about once a file. Where other flushes of
// the same file system are under way, a flush first takes part in one shared
// syncfs, a transaction commit that writes out and commits whatever was
// written before it started, and calls fsync only after: fsync still
// decides, and reports the file's own write errors, but finds everything of
// the file committed and returns without a log commit of its own. So a file
// is on the disk exactly when its fsync returned 0. One syncfs runs at a
// time; a flush that comes while one runs waits for the next, which starts
// after its file was complete.
int SyncAllTogether(int fd, int dir, dev_t dev, bool settled = false);
