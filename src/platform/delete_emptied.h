#pragma once
// Deletion that leaves no data without a name after a power cut. On ext the
// write-back may put a name's removal on the disk before the file's release,
// and the check then stops for a hand at data without a name: a regular file
// that has no other name is emptied and flushed before its name goes.
// Any thread.
#include <QString>

// Deletes the file Path so that a power cut leaves no data without a name:
// on ext a regular file that has no other name is emptied and flushed before
// its name goes (after the folder is flushed, so that a rename that brought
// it there is on the disk first), as Commit lets a replaced file go; the
// folder is flushed after. Anything else loses its name as it is. A Windows
// code; 0 when Path is missing.
int DeleteFileEmptied(const QString& path);

// Removes the name Name of the folder Dir, which names the open file Fd, as
// DeleteFileEmptied does: with Empty, on ext, a regular file that has no other
// name is first emptied and flushed (the changes of its names before, such
// as a rename that took it here, must be on the disk). The folder is flushed
// after. An errno; ESTALE when Name no longer names Fd.
int UnlinkEmptied(int dir, const char* name, int fd, bool empty);
