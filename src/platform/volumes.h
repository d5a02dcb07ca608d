#pragma once
// Drives and volumes. The whole tree "/" is one drive for path texts, but kind,
// label, readiness and space belong to the mounted file system that holds a
// path (the longest mount point in mountinfo). A volume-label path
// (":LABEL:/x") stands for the first mounted volume with that label.
// Nothing raises; thread-safe.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/block_device.h"

// Drive kinds (GetDriveKind).
enum : int {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,  // not present: an unmounted fstab mount point, a missing medium
  DRIVE_REMOVABLE = 2,    // removable flag set, or a disk on the USB bus
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,       // nfs, cifs, sshfs, GVfs ...
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,      // tmpfs, ramfs
};

// Path kinds (GetPathKind).
enum : int {
  PATH_UNKNOWN = 0,  // drive kind 0 or 1
  PATH_LOCAL = 1,    // drive kind 3 or 6
  PATH_NO_DRIVE = 2, // relative path
  PATH_REMOVABLE = 3,// drive kind 2 or 5
  PATH_NETWORK = 4,  // "//server/share", "smb://", or drive kind 4
};

// Volume information items (GetVolumeInfoText).
enum : int { VolInfoLabel = 0, VolInfoSerial = 1, VolInfoFileSystem = 2, VolInfoMaxNameLength = 3 };

// A path below /media or /run/media, or below an fstab mount point, that is
// not mounted gives DRIVE_NO_ROOT_DIR: its empty folder is never the medium.
int GetDriveKind(const QString& path);
int GetPathKind(const QString& path);
bool IsLocalPath(const QString& path);      // path kind 1 or 3
bool IsFixedDrivePath(const QString& path); // path kind 1
// True when the volume is mounted and answers; Label is then trimmed (maybe
// empty). Otherwise Label is "not available" and the result false.
bool GetVolumeLabel(const QString& path, QString& label);
bool IsDriveReady(const QString& path);
// The mount point (with trailing "/") of the first mounted volume, from the
// StartIndex-th volume in mount order on, whose label equals Label
// (case-insensitively); empty when none.
QString FindDriveByLabel(const QString& label, int startIndex = 0);
// Mount point of a volume-label path's volume; empty when it is not mounted.
QString ResolveLabelDrive(const QString& labelDrive);

struct TStorageDeviceDescriptor {
  int BusType = BusTypeUnknown;
  bool RemovableMedia = false;
  QString Device;  // the disk's kernel name
};
bool QueryStorageDevice(const QString& path, TStorageDeviceDescriptor& descriptor);
bool IsUsbDrive(const QString& path);

// Bytes free for the caller / total bytes of the path's file system (the
// nearest existing folder is asked); 0 when the volume cannot be queried.
int64_t GetDiskFree(const QString& path);
int64_t GetDiskSize(const QString& path);
// Bytes free for the caller and total bytes of the file system holding the
// existing Path itself; false when it cannot be asked.
bool GetDiskFreeSpaceOf(const QString& path, int64_t& freeForUser, int64_t& total);
// Mount points of the mounted network file systems (nfs, cifs, sshfs, GVfs ...),
// in mount order.
QStringList GetNetworkMountPoints();

// True for the kinds of file system that live on another machine ("nfs4", "cifs", "fuse.sshfs"...).
bool IsNetworkFsType(const QString& fsType);

// One item of volume information of the drive of Drive (any path on it, or a
// label drive); empty on failure. Serial numbers are "XXXX-XXXX"; file-system
// names follow the familiar spelling (FAT, FAT32, exFAT, NTFS) or the Linux name.
void GetVolumeInfoText(const QString& drive, int kind, QString& text);
QString ReadVolumeLabel(const QString& drive);
QString ReadFileSystemName(const QString& drive);
// The device that is mounted exactly at MountPoint; empty for an empty
// argument or a folder that is not a mount point.
QString GetVolumeGuidName(const QString& mountPoint);
