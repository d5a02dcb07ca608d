#pragma once
// Folders made durable before anything is named in them. Any thread.
#include <sys/types.h>

// Makes the folder Name in the folder Parent (an O_PATH descriptor will do)
// with the mode Mode, durable before anything is named in it: where names
// are not ordered after data, the new folder and then Parent are flushed,
// so that a power cut leaves neither a name in a folder the disk lacks nor
// a folder without its entry; on ext without a journal the folder is made
// and flushed under a temporary name of our form and gets its name only once
// it is on the disk. On btrfs while a deferred flush of the file system is
// due (platform/deferred_flush.h), that flush carries the folder. Returns an
// errno (EEXIST where Name exists); 0 once made.
int MakeNewFolder(int parent, const char* name, mode_t mode);
