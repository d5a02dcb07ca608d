// Real volumes: file-system images made by mkfs and mounted by the test (root).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>

#include "platform/volumes.h"
#include "support/temp_dir.h"

namespace {

// The single quotes keep a path with spaces, such as "mnt point", one shell word; s must hold no
// single quote itself, which would end the quoting early.
QString Quote(const QString& s) { return "'" + s + "'"; }

// Drops the exit status, so a failed command shows only through its text. The trim removes the
// final newline, which would spoil an exact comparison.
QString Shell(const QString& cmd) {
  QByteArray out;
  RunShell(cmd, &out);
  return QString::fromUtf8(out).trimmed();
}

// Each entry has a tab before its name and a newline after it, so only a whole name matches. A
// driver whose module is not loaded yet is not listed.
bool KernelHas(const char* fs) {
  QFile f("/proc/filesystems");
  return f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray("\t") + fs + "\n");
}

// Mounts an image for one test and unmounts it at the end.
class TMountedImage {
 public:
  ~TMountedImage() {
    if (!mountPoint_.isEmpty()) RunShell("umount " + Quote(mountPoint_) + " 2>/dev/null");
  }
  // Kernel driver with a loop device, or, where the kernel has no FAT driver, fusefat.
  QString Mount(const QString& image, const QString& dir, const char* fsType) {
    // The result is not checked: an existing folder will do, and one that could not be made shows
    // up as a failed mount.
    mkdir(dir.toUtf8().constData(), 0755);
    QString cmd;
    if (KernelHas(fsType))
      cmd = "mount -t " + QString(fsType) + " -o loop " + Quote(image) + " " + Quote(dir);
    else if (QString(fsType) == "vfat" && RunShell("command -v fusefat >/dev/null") == 0)
      cmd = "fusefat -o rw+ -o fsname=" + image + " " + Quote(image) + " " + Quote(dir);
    else
      return "no driver for " + QString(fsType) + " (kernel) and no fusefat; install fusefat";
    if (RunShell(cmd + " 2>&1") != 0) return "mount failed: " + cmd;
    // Set only after a successful mount, so the destructor leaves the folder alone when mounting
    // failed.
    mountPoint_ = dir;
    return {};
  }

 private:
  QString mountPoint_;
};

void ExpectSpaceMatchesDf(const QString& dir) {
  // The tail drops the header line, leaving the available bytes and then the total size. Available
  // space leaves out blocks reserved for root, so on ext4 it can be smaller than the free space.
  QString df = Shell("df -B1 --output=avail,size " + Quote(dir) + " | tail -1");
  QStringList cols = df.split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(cols.size(), 2) << df.toStdString();
  EXPECT_EQ(GetDiskFree(dir), cols[0].toLongLong());
  EXPECT_EQ(GetDiskSize(dir), cols[1].toLongLong());
  // A folder that does not exist yet is asked through its nearest existing parent.
  EXPECT_EQ(GetDiskFree(dir + "/not/yet"), cols[0].toLongLong());
}

TEST(VolumesMounted, FatImageLabelSerialAndFileSystem) {
  ASSERT_EQ(getuid(), 0u) << "mounting needs root";
  ASSERT_EQ(RunShell("command -v mkfs.vfat >/dev/null"), 0) << "mkfs.vfat missing (dosfstools)";
  TTempDir tmp;
  QString image = tmp.file("fat.img"), mnt = tmp.file("mnt point");
  ASSERT_EQ(RunShell("truncate -s 64M " + Quote(image) + " && mkfs.vfat -F 32 -n BACKUP -i 1A2B3C4D " +
                     Quote(image) + " >/dev/null 2>&1"),
            0);
  // Declared after tmp and so destroyed before it: the image is unmounted while its folder still
  // exists.
  TMountedImage mounted;
  QString err = mounted.Mount(image, mnt, "vfat");
  ASSERT_TRUE(err.isEmpty()) << err.toStdString();

  QString label;
  // The new image has no such folder; the label must come from the mount that contains the path.
  EXPECT_TRUE(GetVolumeLabel(mnt + "/some/dir", label));
  EXPECT_EQ(label, "BACKUP");
  EXPECT_TRUE(IsDriveReady(mnt));
  QString serial;
  GetVolumeInfoText(mnt, VolInfoSerial, serial);
  EXPECT_EQ(serial, "1A2B-3C4D");
  EXPECT_EQ(ReadFileSystemName(mnt), "FAT32");
  EXPECT_EQ(ReadVolumeLabel(mnt + "/"), "BACKUP");
  EXPECT_EQ(FindDriveByLabel("Backup"), mnt + "/");
  EXPECT_EQ(ResolveLabelDrive(":backup:"), mnt);
  EXPECT_EQ(ReadVolumeLabel(":BACKUP"), "BACKUP");
  EXPECT_EQ(GetPathKind(":BACKUP:/dir"), PATH_LOCAL);
  ExpectSpaceMatchesDf(mnt);
}

TEST(VolumesMounted, Ext4ImageByLoopDevice) {
  ASSERT_EQ(getuid(), 0u) << "mounting needs root";
  ASSERT_EQ(RunShell("command -v mkfs.ext4 >/dev/null"), 0) << "mkfs.ext4 missing (e2fsprogs)";
  TTempDir tmp;
  QString image = tmp.file("ext.img"), mnt = tmp.file("mnt");
  // The blanks around the label are there to be trimmed, and the first eight hex digits of the
  // UUID, 0a1b2c3d, must come back as the serial 0A1B-2C3D.
  ASSERT_EQ(RunShell("truncate -s 32M " + Quote(image) + " && mkfs.ext4 -q -L ' VkData ' -U 0a1b2c3d-1111-2222-3333-444455556666 " +
                     Quote(image)),
            0);
  TMountedImage mounted;
  QString err = mounted.Mount(image, mnt, "ext4");
  ASSERT_TRUE(err.isEmpty()) << err.toStdString();
  RunShell("dd if=/dev/zero of=" + Quote(mnt + "/fill") + " bs=1M count=3 status=none");

  QString label, serial, maxName;
  EXPECT_TRUE(GetVolumeLabel(mnt, label));
  EXPECT_EQ(label, "VkData");  // trimmed
  GetVolumeInfoText(mnt, VolInfoSerial, serial);
  EXPECT_EQ(serial, "0A1B-2C3D");
  GetVolumeInfoText(mnt, VolInfoMaxNameLength, maxName);
  EXPECT_EQ(maxName, "255");
  EXPECT_EQ(ReadFileSystemName(mnt), "ext4");
  EXPECT_EQ(FindDriveByLabel("vkdata"), mnt + "/");
  EXPECT_EQ(GetVolumeGuidName(mnt), Shell("findmnt -n -o SOURCE " + Quote(mnt)));
  EXPECT_EQ(GetDriveKind(mnt), DRIVE_FIXED);
  ExpectSpaceMatchesDf(mnt);
}

}  // namespace
