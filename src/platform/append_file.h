#pragma once
// The logs, locks and state files a run appends to or holds, opened where
// another user may name things: judged links only (TLinkRule), a regular file
// of the running user with one name, never a pipe or device, and a holder
// told by an exclusive lock on one byte far beyond any end. Byte-preserving
// names; thread-safe, no state.
#include <QString>

// Opens Path for appending (write-only, close-on-exec), as every log, lock
// and state file a run appends to or holds is opened, by the rule of the
// replace guard: a symbolic link on the way or at Path is followed only where
// TLinkRule::JudgedFollowLast (path_at.h) follows it, else
// ERROR_STOPPED_ON_SYMLINK; what is there
// must be a regular file of the running user with one name (else
// ERROR_OPEN_FAILED for a pipe, socket, device or folder, ERROR_NOT_OWNER for
// another user's file, ERROR_TOO_MANY_LINKS for a second name of a file), or
// is made new with Mode, never through a link. No open waits: a pipe is never
// opened. Without FollowLink no link at Path is followed. Returns a Windows
// code; Fd on success.
int OpenAppendFile(const QString& path, unsigned mode, int& fd, bool followLink = true);
// OpenAppendFile with the file's first byte locked exclusively, so a second
// holder is refused: 32 (sharing violation) when someone holds it. Returns a
// Windows code; Fd on success.
int OpenAppendLocked(const QString& path, unsigned mode, int& fd, bool followLink = true);
// Renames the file Path to NewName in the same folder (never over a file
// there), or deletes it when NewName is empty, when the name still names
// the open file Held; the links on the way judged as OpenAppendFile judges
// them. Returns a Windows code (ERROR_FILE_NOT_FOUND when the name names
// another file now).
int RenameOrDeleteHeldFile(const QString& path, int held, const QString& newName);
// 0 when nobody holds Path as OpenAppendLocked does, kLockHeld when someone
// does, else a Windows code. Opens only a regular file, never through a link
// that OpenAppendFile would not follow, and never waits on the open.
int CheckAppendUnheld(const QString& path, bool followLink = true);
