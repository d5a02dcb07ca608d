#pragma once
// Files held by a running program, as Windows holds them with sharing modes and
// LockFile: byte-range OFD locks (fcntl F_OFD_SETLK). A lock belongs to one open
// file description, so it conflicts with every other open of the same file, in
// this process or another, and ends when that description is closed or the
// process dies. Other programs that ignore locks can still read and write.
// Byte-preserving names; thread-safe, no state.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/win_errors.h"

// A range held by another open file.
inline constexpr int kLockHeld = ERROR_LOCK_VIOLATION;

// Locks Len bytes from Start of Fd without waiting: exclusive (write) or shared
// (read). 0, kLockHeld when another open file holds a conflicting lock, or
// another Windows code.
int LockFileRange(int fd, int64_t start, int64_t len, bool exclusive);
// A write lock on the whole of Fd without waiting, held while that open file
// lives: it tells a file in use from a killed run's leftover. False with
// errno set (EAGAIN or EACCES when another open file holds one).
bool LockWholeFile(int fd);
int UnlockFileRange(int fd, int64_t start, int64_t len);

// Creates Path holding Data, with its first LockLen bytes locked exclusively
// before the name appears: the file is made beside Path (TReplaceFile),
// locked, written and then linked to Path, so nobody ever sees it unlocked or
// half written. Fails with 80 (file exists) when Path exists. Returns a Windows
// code; on success Fd is the open descriptor (close-on-exec) that holds the lock.
int CreateLockedFile(const QString& path, const QByteArray& data, int64_t lockLen, int& fd);

// Reads a file that nobody holds: opens it, takes a shared lock on its first
// LockLen bytes (kLockHeld when a holder has them: nothing read), reads at most
// MaxSize bytes (ERROR_FILE_TOO_LARGE beyond) and its modification time as Unix
// seconds. With Remove the file is deleted while the lock is still held, unless
// the name meanwhile names another file. Returns a Windows code.
int ReadUnheldFile(const QString& path, int64_t lockLen, qsizetype maxSize, bool remove, QByteArray& data,
                   int64_t& mtimeSecs);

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

// Creates a private folder Dir + Prefix + six random characters (mode 0700),
// every link on the way to it judged (TLinkRule). Returns a Windows code;
// Name on success.
int CreateUniqueDir(const QString& dir, const QString& prefix, QString& name);

// CreateUniqueDir, the folder held while Fd (close-on-exec) stays open: an
// exclusive flock on it tells it from the leftover of a program that died.
int CreateHeldUniqueDir(const QString& dir, const QString& prefix, QString& name, int& fd);
// Removes the folders Dir + Prefix + six characters that nobody holds, with
// the files in them (a killed run's work folders); errors are ignored.
void RemoveUnheldDirs(const QString& dir, const QString& prefix);
// Removes the empty folder Path when its name still names the folder Held
// (an open descriptor of it); errors are ignored.
void RemoveHeldDir(const QString& path, int held);
// Makes the folder Dir and the missing ones above it (Mode), every link on
// the way judged as TLinkRule::JudgedFollowLast judges it. Returns a Windows
// code (ERROR_STOPPED_ON_SYMLINK for a link another user may change).
int ForceJudgedDirectories(const QString& dir, unsigned mode = 0777);

// Dir as a folder only this user can enter: created with mode 0700 when missing;
// an existing one must be a real folder (no link) owned by this user, and gets
// mode 0700. The links on the way are judged (TLinkRule). Returns a Windows code (5 when it belongs to someone else).
int EnsurePrivateDir(const QString& dir);
