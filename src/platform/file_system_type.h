#pragma once
// What kind of file system holds a path: the kernel's statfs magic of the path
// (or of its nearest existing folder on the same mount), with the mount's type
// and the superblock type of its device for file systems in user space, whose
// magic tells nothing. Thread-safe; nothing raises.
#include <QString>
#include <cstdint>

struct TMountEntry;
struct TSystemTables;

struct TFileSystemType {
  uint64_t Magic = 0;  // statfs f_type
  QString MountType;   // mountinfo type of the mount holding the path ("ext4", "fuseblk", "fuse.sshfs")
  QString DeviceType;  // superblock type of the mount's source ("vfat", "ntfs"); empty when not probed
};

// Kernel magic numbers the callers tell apart.
enum : uint64_t {
  FsMagicExt = 0xEF53,  // ext2, ext3 and ext4
  FsMagicXfs = 0x58465342,
  FsMagicTmpfs = 0x01021994,
  FsMagicF2fs = 0xF2F52010,
  FsMagicBtrfs = 0x9123683E,
  FsMagicMsdos = 0x4D44,  // vfat and msdos
  FsMagicExfat = 0x2011BAB0,
  FsMagicNtfs = 0x5346544E,
  FsMagicNtfs3 = 0x7366746E,
  FsMagicFuse = 0x65735546,
  FsMagicNfs = 0x6969,
  FsMagicSmb = 0x517B,
  FsMagicCifs = 0xFF534D42,
  FsMagicSmb2 = 0xFE534D42,
  FsMagicV9fs = 0x01021997,
  FsMagicCeph = 0x00C36400,
  FsMagicAfs = 0x5346414F,
  FsMagicCoda = 0x73757245,
};

// The statfs magic of the file system the open file or folder Fd lies on; 0
// when it cannot be asked.
uint64_t FsMagicOf(int fd);
// Whether Fd lies on an ext file system (ext2, ext3 or ext4).
bool OnExt(int fd);

// False when Path is not absolute or neither it nor a parent on its mount can
// be asked. DeviceType is filled only for mounts in user space.
bool QueryFileSystemType(const QString& path, TFileSystemType& type);

// True when the open file or folder Fd lies on a local file system the kernel
// runs itself (ext, XFS, btrfs, tmpfs, F2FS, FAT, exFAT, NTFS): several
// threads may make files in one of its folders at once. False for file
// systems in user space and network file systems, some of which mix up
// concurrent changes, and when Fd cannot be asked.
bool TakesParallelWrites(int fd);

// True when the file system of the open file or folder Fd is known to put a
// new file's data on the disk before its name, should the power fail: ext3
// and ext4 with their journal in data=ordered or data=journal mode, XFS, and
// tmpfs (where nothing outlives a power cut).
// There a new file may get its name before its own flush, as long as one
// flush follows before the run counts it saved. False everywhere else
// (btrfs, ext2, ext4 without a journal or with data=writeback, FAT, exFAT,
// NTFS, network and user-space file systems) and when Fd cannot be
// asked: each file is then flushed before it is named. Asked of the kernel
// once per mounted file system. Thread-safe.
bool OrdersNamesAfterData(int fd);
// The same for the mount Mount whose statfs magic is Magic, by what the
// kernel's tables in Tables say (the mount's options, the journals under
// Proc/fs/jbd2, the device's name under Sysfs/dev/block).
bool MountOrdersNamesAfterData(uint64_t magic, const TMountEntry& mount, const TSystemTables& tables);
