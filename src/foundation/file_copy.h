#pragma once
// Copies of file data, extended attributes and permissions; all return Windows
// codes (0 = success) except CopyFileChecked, which raises ECopyError.
#include <QString>

#include "foundation/ext_file_stream.h"

// Copies the data of one file into Dest, which is created or replaced only
// when the whole copy got through. Nothing happens when both name the same file.
int CopyStreamFile(const QString& source, const QString& dest, int bufSize);
// Copies the user.* extended attributes (the file's named streams).
int CopyAlternateStreams(const QString& source, const QString& dest);
// Copies the permissions: mode bits and POSIX ACLs; owner and group only as root.
int CopyFileAcl(const QString& source, const QString& dest);
// The same between two open files: Dest (a new file, before it has its name)
// takes the mode bits, access ACL and, as root, owner and group of Source.
int CopyFileAclOpen(int source, int dest);
// The same for a folder, which stays open to its owner (read, write, search).
int CopyFolderAcl(const QString& source, const QString& dest);
// Creates or replaces Name to hold only the UTF-8 byte-order mark; an I/O code.
int CreateUtf8File(const QString& name);
// Moves a file or symbolic link to Dest on another file system: copies it
// (data, times, permissions, user.* attributes) to Dest, which must not
// exist (183), checks that the copy reached the disk whole and the source did
// not change meanwhile, and only then removes the source. A folder is not
// moved (17). On failure Dest does not appear and the source stays, also
// when the source cannot be removed (the copy is taken back).
int MoveFileAcross(const QString& source, const QString& dest);
// True when both paths name one file (same device and inode, links followed).
bool SameFile(const QString& a, const QString& b);
