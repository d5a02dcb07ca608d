#pragma once
// What a cut-off run leaves of our temporary files, and their removal.
//
// The named temporary files of a process are recorded in a journal of its
// own in the user's state folder ("temporaries", beside the archive ledger),
// locked while the process lives. The first guard of a process removes the
// files that the journals of runs that ended before them name. A file of
// someone else's that merely has a name of our form is never named there,
// so only what a killed run left is removed that way. A journal need not
// outlive a power cut, so a run that finds such a name in its own tree
// removes it with RemoveLeftoverTemp(s), which take only a file no writer
// holds; in a folder of the user's (a restore's target) only one the running
// user owns whose name bears our seal (platform/temp_names.h). Any thread.
#include <sys/types.h>

#include <QByteArray>
#include <QString>

// Records the temporary file Name in the open folder Dir (Dev and Ino: the
// file, 0 when it is not made yet) in this process's journal.
void NoteTemp(int dir, const QByteArray& name, dev_t dev, ino_t ino);
// Removes, once per process (and once in each forked child), the temporary
// files that the journals of processes that ended before them name.
void SweepOrphanTemps();

// Removes the file Path when it is a regular file with the name of a guard's
// temporary file and no writer holds it: a run cut off (a power cut, a kill)
// left it, whether or not its journal reached the disk; an empty folder of
// that name, which a cut left before MakeNewFolder named it, as well. True
// when removed.
bool RemoveLeftoverTemp(const QString& path);
// RemoveLeftoverTemp for each file and folder of that form in the folder Dir
// (an O_PATH descriptor will do) that the running user owns and whose name
// bears our seal; how many went.
int RemoveLeftoverTemps(int dir);
