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
