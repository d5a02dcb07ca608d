// Drive and path kinds from fixture mountinfo, fstab and sysfs trees.
#include "platform/volumes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/name_codec.h"
#include "support/temp_dir.h"

namespace {

// Gives each test its own mount table, fstab and sysfs tree under tmp_, so the results do not
// depend on the machine's real drives. A lookup can go from a path to its mount line, from that
// line's device number to the link under sys/dev/block, and from there to the disk's folder.
class VolumesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the tables are replaced, because TearDown puts this value back for tests that
    // run later in the same process.
    saved_ = SystemTables();
    const QString pci = "sys/devices/pci0000:00/";
    // The last argument must equal the third field of the disk's line in mountinfo: 254:0 here
    // ties the root mount to vda.
    AddDisk(pci + "0000:00:02.0/virtio1/block/vda", "", "0", "254:0");
    AddDisk(pci + "0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda1", "0", "8:1");
    // A USB hard disk: not flagged removable, but on the USB bus.
    AddDisk(pci + "0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb1", "0", "8:17");
    // A card reader slot: flagged removable.
    AddDisk(pci + "0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdc", "sdc1", "1", "8:33");
    AddDisk(pci + "0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", "", "1", "11:0");
    tmp_.write("mountinfo",
               "20 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
               "21 20 8:1 / /vkfix/data rw - ext4 /dev/sda1 rw\n"
               "22 21 8:33 / /vkfix/data/card rw - vfat /dev/sdc1 rw\n"
               "23 20 8:17 / /vkfix/usb\\040stick rw - ext4 /dev/sdb1 rw\n"
               "24 20 0:50 / /vkfix/nas rw - cifs //server/share rw\n"
               "25 20 0:51 / /vkfix/nfs rw - nfs4 server:/export rw\n"
               "26 20 11:0 / /vkfix/cd ro - iso9660 /dev/sr0 ro\n"
               "27 20 0:52 / /vkfix/ram rw - tmpfs tmpfs rw\n"
               "28 20 8:17 / /media/user/STICK rw - ext4 /dev/sdb1 rw\n"
               "29 20 0:53 / /vkfix/sshfs rw - fuse.sshfs me@host:/ rw\n");
    // The first entry is planned but not mounted; the second is also in mountinfo, so there the
    // mounted state must win.
    tmp_.write("fstab",
               "/dev/sdd1 /vkfix/backupdisk ext4 noauto 0 0\n"
               "/dev/sdc1 /vkfix/data/card vfat noauto 0 0\n");
    SetSystemTables({tmp_.file("mountinfo"), tmp_.file("fstab"), tmp_.file("sys")});
  }
  void TearDown() override { SetSystemTables(saved_); }

  // Creates a disk folder (with one partition when Part is set) and its device-number link.
  void AddDisk(const QString& disk, const QString& part, const QByteArray& removable, const QString& devno) {
    // The flag sits in the disk's folder even when there is a partition, so a lookup that starts
    // at sdc1 has to go up to sdc to find it.
    tmp_.write(disk + "/removable", removable + "\n");
    QString target = disk;
    if (!part.isEmpty()) {
      target = disk + "/" + part;
      tmp_.write(target + "/partition", "1\n");
    }
    // Makes the folder that holds the links, since symlink does not create missing parents.
    tmp_.write("sys/dev/block/.keep", "");
    QByteArray link = EncodeFileName(tmp_.file("sys/dev/block/" + devno));
    // Cutting the first four characters removes "sys/", and the two steps up lead from
    // sys/dev/block to sys. For 8:1 the link reads "../../devices/pci0000:00/", then the rest of
    // the path down to sda1.
    ASSERT_EQ(::symlink(("../../" + target.mid(4)).toUtf8().constData(), link.constData()), 0);
  }

  TTempDir tmp_;
  TSystemTables saved_;
};

TEST_F(VolumesFixture, DriveAndPathKinds) {
  struct Row {
    const char* path;
    int drive;
    int path_kind;
  };
  const Row rows[] = {
      {"/vkfix/other/x", DRIVE_FIXED, PATH_LOCAL},
      {"/vkfix/data/x", DRIVE_FIXED, PATH_LOCAL},
      {"/vkfix/data/card/x", DRIVE_REMOVABLE, PATH_REMOVABLE},  // nested mount, removable flag
      {"/vkfix/data/cardx/y", DRIVE_FIXED, PATH_LOCAL},         // not below the nested mount
      {"/vkfix/data/../data/card", DRIVE_REMOVABLE, PATH_REMOVABLE},
      {"/vkfix/usb stick/dir", DRIVE_REMOVABLE, PATH_REMOVABLE},  // USB bus
      {"/vkfix/usb stick", DRIVE_REMOVABLE, PATH_REMOVABLE},
      {"/vkfix/nas/dir", DRIVE_REMOTE, PATH_NETWORK},
      {"/vkfix/nfs", DRIVE_REMOTE, PATH_NETWORK},
      {"/vkfix/sshfs/a", DRIVE_REMOTE, PATH_NETWORK},
      {"/vkfix/cd/a", DRIVE_CDROM, PATH_REMOVABLE},
      {"/vkfix/ram/a", DRIVE_RAMDISK, PATH_LOCAL},
      {"/vkfix/backupdisk/x", DRIVE_NO_ROOT_DIR, PATH_UNKNOWN},  // planned in fstab, not mounted
      {"/media/user/OTHER/x", DRIVE_NO_ROOT_DIR, PATH_UNKNOWN},  // absent medium
      {"/media/user/STICK/x", DRIVE_REMOVABLE, PATH_REMOVABLE},
      {"//server/share/x", DRIVE_REMOTE, PATH_NETWORK},
      {"smb://server/share", DRIVE_REMOTE, PATH_NETWORK},
      {":NO-SUCH-LABEL-VK:/x", DRIVE_NO_ROOT_DIR, PATH_UNKNOWN},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GetDriveKind(r.path), r.drive) << r.path;
    EXPECT_EQ(GetPathKind(r.path), r.path_kind) << r.path;
  }
  EXPECT_EQ(GetPathKind("relative/x"), PATH_NO_DRIVE);
  EXPECT_EQ(GetPathKind(""), PATH_NO_DRIVE);
  // A CD counts as local here although its path kind is PATH_REMOVABLE; only the fixed-drive check
  // turns it down.
  EXPECT_TRUE(IsLocalPath("/vkfix/cd/a"));
  EXPECT_FALSE(IsFixedDrivePath("/vkfix/cd/a"));
  EXPECT_FALSE(IsLocalPath("/vkfix/nas"));
}

// In a chroot or a container whose root is no mount point of its own the
// table lists no "/": a path on the root's file system is on a fixed drive,
// while mounts, planned mounts and media are told as ever.
TEST_F(VolumesFixture, ARootThatIsNoMountPointIsAFixedDrive) {
  // Replaces only the mount table, at the path already set; fstab and the sysfs tree from SetUp
  // stay in force, which is why backupdisk is still a planned mount below.
  tmp_.write("mountinfo",
             "40 39 0:50 / /vkfix/nas rw - cifs //server/share rw\n"
             "41 39 8:33 / /vkfix/data/card rw - vfat /dev/sdc1 rw\n");
  for (const char* p : {"/vkfix/other/x", "/tmp"}) {
    EXPECT_EQ(GetDriveKind(p), DRIVE_FIXED) << p;
    EXPECT_EQ(GetPathKind(p), PATH_LOCAL) << p;
    EXPECT_TRUE(IsDriveReady(p)) << p;
  }
  EXPECT_EQ(GetPathKind("/vkfix/nas/dir"), PATH_NETWORK);
  EXPECT_EQ(GetPathKind("/vkfix/data/card/x"), PATH_REMOVABLE);
  EXPECT_EQ(GetPathKind("/vkfix/backupdisk/x"), PATH_UNKNOWN);
  EXPECT_EQ(GetPathKind("/media/user/OTHER/x"), PATH_UNKNOWN);
}

TEST_F(VolumesFixture, StorageDeviceBus) {
  TStorageDeviceDescriptor d;
  ASSERT_TRUE(QueryStorageDevice("/vkfix/usb stick/x", d));
  EXPECT_EQ(d.BusType, BusTypeUsb);
  // The mounted device is the partition sdb1, but the descriptor names the whole disk.
  EXPECT_EQ(d.Device, "sdb");
  EXPECT_TRUE(IsUsbDrive("/media/user/STICK"));
  ASSERT_TRUE(QueryStorageDevice("/vkfix/data/x", d));
  EXPECT_EQ(d.BusType, BusTypeAta);
  EXPECT_EQ(d.Device, "sda");
  EXPECT_FALSE(d.RemovableMedia);
  // The card is flagged removable but its disk hangs on ata3, so the flag alone must not make it a
  // USB drive.
  EXPECT_FALSE(IsUsbDrive("/vkfix/data/card"));
  // A network mount has no block device: its number 0:50 has no link under sys/dev/block.
  EXPECT_FALSE(QueryStorageDevice("/vkfix/nas/x", d));
  EXPECT_FALSE(QueryStorageDevice("/vkfix/backupdisk", d));
}

TEST_F(VolumesFixture, MissingDriveIsNotAvailable) {
  for (const char* p : {"/vkfix/backupdisk/x", "/media/user/OTHER", ":NO-SUCH-LABEL-VK:/x", "relative", ""}) {
    // Filled beforehand to show that a failed call overwrites the caller's string instead of
    // leaving the old text in it.
    QString label = "stale";
    EXPECT_FALSE(GetVolumeLabel(p, label)) << p;
    EXPECT_EQ(label, "not available") << p;
    EXPECT_FALSE(IsDriveReady(p)) << p;
    EXPECT_EQ(GetDiskFree(p), 0) << p;
    EXPECT_EQ(ReadVolumeLabel(p), "") << p;
  }
  EXPECT_EQ(GetVolumeGuidName("/vkfix/nas"), "//server/share");
  // Only the mount point itself yields the source; a folder below it gives an empty string.
  EXPECT_EQ(GetVolumeGuidName("/vkfix/nas/sub"), "");
  EXPECT_EQ(GetVolumeGuidName(""), "");
}

}  // namespace
