#pragma once
// What the kernel and the file-system superblock tell about the device behind
// a mount: bus and removable flag from sysfs, label, UUID and type from libblkid.
// Thread-safe, no state beyond SystemTables().
#include <QString>

#include "platform/mount_table.h"

// Bus types, numbered as the storage device descriptor numbers them.
enum : int {
  BusTypeUnknown = 0,
  BusTypeAta = 3,
  BusTypeUsb = 7,
  BusTypeMmc = 13,
  BusTypeFileBackedVirtual = 15,
  BusTypeNvme = 17,
};

struct TBlockDeviceInfo {
  QString SysPath;      // the whole disk's sysfs folder, links resolved
  QString DiskName;     // "sdb", "nvme0n1", "sr0", "loop3"
  bool Removable = false;  // the disk's removable flag
  bool Usb = false;        // attached over USB
  bool Optical = false;    // a CD/DVD drive
  int BusType = BusTypeUnknown;
};

// The disk behind a mount (through device number or source; device-mapper
// devices resolve to their first underlying disk). False when the mount has no block device.
bool QueryBlockDevice(const TMountEntry& mount, TBlockDeviceInfo& info);

struct TVolumeProbe {
  QString Label;
  QString Uuid;     // as blkid shows it: "1A2B-3C4D" for FAT, a UUID for ext4
  QString Type;     // "vfat", "ext4", "ntfs"
  QString Version;  // "FAT32" for vfat
};

// Reads the superblock of a block device or image file. Without read access
// (not root) the label and UUID come from udev's /dev/disk/by-label and
// /dev/disk/by-uuid links and Type stays empty. False when nothing was found.
bool ProbeVolume(const QString& device, TVolumeProbe& probe);
