#pragma once
// Our temporary files: the replace guard's new content before it has its
// name, and private scratch files that never get one. Any thread.
#include <sys/types.h>

#include <QByteArray>
#include <QString>

// An anonymous file (O_TMPFILE) in the folder Dir with the mode Anonymous,
// or where the file system has none (or with AnonymousOk false) a named one
// of our form with Purpose (Name receives it) with the mode Named. A named
// file is locked and, without Purpose, recorded (platform/leftover_temps.h);
// an anonymous one is locked only with LockAnonymous: nobody else reaches it
// before it has a name. With FlushFirst a named file is made empty, flushed
// and named, its name flushed, before any data goes into it, where the file
// system allows (ext without a journal: a power cut then leaves at most a
// name of a file without links or an empty file without a name, which the
// check removes by itself). Flags are added to open's. The first call of a
// process sweeps the leftovers of killed runs. -1 with errno on failure.
int CreateTemp(int dir, const QByteArray& purpose, int flags, mode_t anonymous, mode_t named, QByteArray& name,
               bool lockAnonymous = true, bool anonymousOk = true, bool flushFirst = false);

// A private temporary file (mode 0600) in Dir for intermediate data that is
// never put in place: anonymous where possible, else named
// ".vaultkeep-<Purpose>-XXXXXX.tmp", locked, and unlinked at once so that
// nothing outlives the descriptor. Returns it (close-on-exec) or -1 with the
// last Windows error set.
int CreatePrivateTempFile(const QString& dir, const QString& purpose);
