#pragma once
// The write-out of a batch of new files at once. Any thread.

// Writes out what waits to be written on the file system of Fd and waits
// for it (one pass, as a sync does): the data of a batch of guards kept for
// a later Commit goes to the disk in merged transfers, where a write-out per
// file would start one transfer per file. Each Commit still checks its own
// file. Only on the file systems where Commit may defer its flush
// (OrdersNamesAfterData), on btrfs, where the sync commits the batch so
// that each Commit's own flush finds its file committed, and on ext without
// a journal, where it puts the files on the disk so that a deferred Commit
// only checks its file's write errors (TReplaceFile::SetWrittenTogether);
// there it syncs twice, since ext without a journal writes the inodes a sync
// made dirty after the disk's flush that ends it. Elsewhere
// ERROR_NOT_SUPPORTED, and nothing is done. A Windows code.
int WriteOutTogether(int fd);
