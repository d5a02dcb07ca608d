#pragma once
// The kind of file system a source or destination lies on, as the run decides
// by it (time-stamp tolerance, the 4 GiB limit, permissions, the trash). Any
// thread; nothing raises.
#include <QChar>
#include <QString>

enum TFileSystem {
  fsNotAvail,  // missing volume, unmounted mount point, unknown path
  fsNtfs,
  fsExtFat,
  fsLtfs,      // also a volume whose kind cannot be read
  fsRemote,    // a network file system or share
  fsReFS,
  fsBTRFS,
  fsCryptomat,
  fsExt4,
  fsFat,       // vfat and msdos only: 4 GiB files, no permissions
  fsPosix,     // any other file system with POSIX names and permissions (xfs, tmpfs, ext2 ...)
};

// A volume-label path counts by its volume (fsNotAvail when missing); a share
// path is fsRemote; a relative path fsNotAvail.
TFileSystem GetFileSystemKind(const QString& path);
// "n/a", "NTFS", "exFAT", "LTFS", "Remote", "ReFS", "BTRFS", "CryptomatorFS",
// "Ext4", "FAT/FAT32", "POSIX".
QString FileSystemName(TFileSystem kind);
// File systems that keep owner, mode bits and extended attributes: where the
// options that need NTFS on Windows are offered.
bool IsPosixCapable(TFileSystem kind);
// File systems that tell names apart regardless of case (FAT, exFAT): two
// names that differ only in case are one file there.
bool FoldsCase(TFileSystem kind);
// Name with every character the file system Kind refuses in a name replaced
// by Ch: on ext4, btrfs and other POSIX file systems only "/" and NUL; on
// FAT, exFAT, NTFS, shares and unknown kinds also control characters and
// \ : * ? " < > |.
QString ReplaceRefusedChars(const QString& name, QChar ch, TFileSystem kind);
