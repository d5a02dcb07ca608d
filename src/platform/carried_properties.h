#pragma once
// What a new file carries over: the mode, owner, ACL and attributes of the
// file it replaces, and the mode and owner of the data it copies.
//
// A file that the new one replaces passes on its owner, mode and ACL only
// when it belongs to the running user or to the new file's owner (the
// source's, when root copies): a file that another user planted in a folder
// they may write to would otherwise hand the new content to that user. A
// planted file passes on nothing, and the new file keeps what it was given.
// Any thread.
#include <sys/stat.h>

#include <QByteArray>
#include <QString>

class TOpenEntry;

// What a replacing Commit carries over from the file it replaces. The copy
// workers that set these from the source afterwards leave them out.
enum : unsigned {
  rkMode = 1,     // permission bits
  rkOwner = 2,    // owner and group, where the process may set them
  rkAcl = 4,      // POSIX ACLs
  rkXattrs = 8,   // user.* extended attributes
  rkKeepAll = rkMode | rkOwner | rkAcl | rkXattrs,
};

// Mode, owner, ACL and user.* attributes of the regular file Old (held
// open: what is read is the file that was judged) onto Fd, as Keep says,
// when Old may pass them on: it belongs to the running user or to the new
// file's owner. A file planted by anyone else, and anything but a regular
// file, passes on nothing. With Narrow the mode taken over is no wider than
// Fd's own. An errno.
int TakeOver(const TOpenEntry& old, int fd, unsigned keep, bool narrow);

// Gives Fresh (a complete new file) the Keep properties of the file Old that
// it is about to take the name of, and flushes its data. A Windows code.
int TakeOverProperties(const QString& old, const QString& fresh, unsigned keep = rkKeepAll);

// The permission bits of a copy of data with the permission bits Mode, in a
// file of the group FileGid, when Gid (-1: not known) is the group the data
// had: never wider than Mode, read and write for the owner added, and group
// bits meant for another group no more than everyone's.
mode_t OriginBits(unsigned mode, long long gid, gid_t fileGid);

// The permission bits Mode, owner Uid and group Gid (-1: not known) of the
// data a new file copies, onto Fd, never wider (see TReplaceFile::SetOrigin);
// an errno. What Fd has already is not set again. Dev and Ino receive Fd's.
int ApplyOrigin(int fd, unsigned mode, long long uid, long long gid, dev_t& dev, ino_t& ino);

// Errors of a file system that keeps no owners or modes (FAT, FUSE, some
// network mounts): the file then keeps the mode it was made with.
bool NoOwnersHere(int e);
