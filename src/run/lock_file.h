#pragma once
// The lock file "Vaultkeep.lock" that marks a running backup. It holds the
// task name in UTF-16 LE (no byte-order mark, no terminator); while the backup
// runs its first 10 bytes are locked, so another process sees the file but
// neither takes nor reads nor deletes it. A file left after a crash tells the
// next start that a backup was interrupted. One lock file per process is
// tracked; main thread only.
#include <QString>

#include "foundation/date_time.h"
#include "program/program_folders.h"

// Name and descriptor of this process's lock file (empty and -1 when none).
extern QString LockFileName;
extern int LockFileHandle;

// Dir must end with "/". False when the file exists (even left over) or cannot
// be made; otherwise it exists, holds Text and is locked until ReleaseLockFile.
bool CreateLockFile(const QString& dir, const QString& text);
// Unlocks, closes and deletes this process's lock file; errors are ignored.
void ReleaseLockFile();
// Text := empty, Time := now. A left-over file: its text and last-write time
// (UTC), true, and the file is deleted. A file that a running backup holds:
// false, Running true, the file is neither read nor deleted. No file or an
// unreadable one: false. Forgets this process's handle.
bool ReadLockFile(const QString& dir, QString& text, TDateTime& time, bool* running = nullptr);
bool LockFileExists(const QString& dir);
