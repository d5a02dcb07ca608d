#pragma once
// Windows attributes, sizes and times of Linux paths. The mapping:
//   directory 0x10   S_ISDIR (for a link: its target is a folder)
//   read-only 0x01   owner write bit clear; files only, folders are never made read-only
//   hidden    0x02   the name starts with "." ("." and ".." excepted); cannot be set
//   system    0x04   never
//   archive   0x20   from the archive ledger; never on folders; a link has a row of
//                    its own, stamped with the file it leads to, which a change of
//                    that file sets again
//   device    0x40   fifos, sockets and device nodes
//   reparse   0x400  a symbolic link (its own data; size 0)
//   normal    0x80   when none of the above
// Creation time is the statx birth time (the last-write time where the file system
// keeps none); it cannot be set. All functions are thread-safe and report Windows codes.
#include <sys/stat.h>

#include <QByteArray>
#include <cstdint>
#include <QString>

#include "platform/archive_ledger.h"
#include "platform/win_file_types.h"

// The folder entry Name inside the folder open as DirFd (AT_FDCWD: Name is a path);
// a link describes itself. LedgerKey is the entry's key in the archive ledger
// (ArchiveLedgerKey); empty, the ledger is not asked and a file reads as having
// its archive bit (the safe side). Folder, when given, holds the ledger rows
// of the entry's folder (a listing's). cFileName receives Name's last part.
// Returns a Windows code.
int GetEntryData(int dirFd, const QByteArray& name, const QByteArray& ledgerKey, WIN32_FIND_DATA& data,
                 const TLedgerFolder* folder = nullptr);

// Opens Path for reading (resolved as TPathAt resolves it; a link as its last
// part is never followed: a file swapped for a link after it was listed
// fails with 1921 instead of reading what the link leads to) and describes the open file
// as GetEntryData describes an entry, in the one status call that also fills
// St: what is read is what was described. The open never waits for a pipe's
// writer; a file that is not a regular one then reads blocking as usual.
// Folder, when given, holds the ledger rows of Path's folder (read once for
// many of its files). Returns the descriptor (close-on-exec), or -1 with Code
// a Windows code.
int OpenForReading(const QString& path, const QByteArray& ledgerKey, WIN32_FIND_DATA& data, struct stat& st,
                   int& code, const TLedgerFolder* folder = nullptr);

// Attribute data of Path; with FollowLink the final target's when Path is a link whose
// target can be resolved (a dangling link describes itself). Windows code.
int GetFileAttributesEx(const QString& path, WIN32_FILE_ATTRIBUTE_DATA& data, bool followLink);

// The class library's FileGetAttr: the attribute bits, -1 on failure (the thread's
// last Windows error says why).
int FileGetAttr(const QString& path, bool followLink = true);
// The class library's FileSetAttr: applies read-only (files) and archive (ledger);
// hidden, system and the other bits are accepted and ignored. Windows code.
int FileSetAttr(const QString& path, int attr, bool followLink = true);
// Notes a file that this process has just made and named (its device and
// inode, as the ledger stamps them): it has its archive bit, and the first
// FileSetAttr that sets the bit asks no ledger (within a minute, while it is
// among the last few noted). Any setting or clearing forgets it.
void NoteNewFile(uint64_t dev, uint64_t ino);
// Sets (Clear false) or clears the bits of Attr, writing only when they change.
// Windows code; 2 when Name is not found.
int ChangeFileAttr(const QString& name, int attr, bool clear, bool followLink);

// The archive bit of a file as it was at one moment, to be reset later: a file
// that changes in between keeps its bit. Folders have none (an empty Key).
struct TArchiveMark {
  QByteArray Key;
  TLedgerStamp Stamp;
};
// The mark of Path now (with FollowLink of the final target of a link).
// Windows code.
int ReadArchiveMark(const QString& path, bool followLink, TArchiveMark& mark);
// Resets the bit as of the mark. Windows code.
int ClearArchiveMark(const TArchiveMark& mark);

// Sets the last-access and last-write time (nullptr leaves one as it is) with
// utimensat; FollowLink false sets a link's own times. Windows code.
int SetFileTimes(const QString& path, const FILETIME* lastAccess, const FILETIME* lastWrite, bool followLink);
// The same for the open file Fd. Windows code.
int SetHandleTimes(int fd, const FILETIME* lastAccess, const FILETIME* lastWrite);
// Opens Path for writing, as the class library's FileOpen does (folders and read-only
// files fail with 5), and sets its last-write time. Windows code.
int SetOpenFileWriteTime(const QString& path, const FILETIME& lastWrite);
