#pragma once
// The flushes that replace guards with a deferred flush (TReplaceFile::
// SetDeferredFlush) leave for later: one sync per file system that they
// wrote to, when the run counts their files saved. Any thread.
#include <sys/types.h>

// Flushes every file system that a deferred Commit wrote to since the last
// call (one flush each) and returns 0 when all of it is on disk, else the
// Windows code of the first write error met. Take hands the error over and
// forgets it; without Take it stays for the next call, so that a flush on
// the way (before a bookkeeping entry or deleting a source) does not keep it
// from the run's end. Removes the spare temporaries first (RemoveSpareTemps).
int FlushDeferredCommits(bool take = true);

// Keeps the file system of Fd (a new file in the folder Dir, on the device
// Dev when known, else 0: then Dev receives it) for FlushDeferredCommits;
// false when it does not order names after data and takes no parallel writes
// (file systems in user space or of a server, whose sync may wait on one), or
// cannot be kept. Once a file system is kept, its next files cost no call.
bool NoteDeferred(int fd, int dir, dev_t& dev);

// True while a deferred flush of the file system Dev is due.
bool DeferredFlushDue(dev_t dev);
