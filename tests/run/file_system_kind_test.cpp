// File-system kinds of real mounts (tmpfs, an ext4 image, a FAT image through
// fusefat) made by the test as root, and of paths that are not available.
#include "run/file_system_kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dest_test_support.h"
#include "platform/posix_file.h"

namespace {

QString Quote(const QString& s) { return "'" + s + "'"; }

// Mounts with a shell command for one test and unmounts at the end.
class TMount {
 public:
  ~TMount() {
    if (!dir_.isEmpty()) RunShell("umount " + Quote(dir_) + " 2>/dev/null || fusermount -u " + Quote(dir_) + " 2>/dev/null");
  }
  // Empty on success, else what failed.
  QString Run(const QString& dir, const QString& command) {
    ForceDirectories(dir);
    QByteArray out;
    if (RunShell(command + " 2>&1", &out) != 0) return command + ": " + QString::fromUtf8(out);
    dir_ = dir;
    return {};
  }

 private:
  QString dir_;
};

TEST(FileSystemKind, RealMountsByTheirKernelType) {
  TTempDir tmp;
  TMount ram, ext4, fat;
  const QString ramDir = tmp.file("ram"), extDir = tmp.file("ext4"), fatDir = tmp.file("fat");
  ASSERT_EQ(ram.Run(ramDir, "mount -t tmpfs -o size=1m vkfix " + Quote(ramDir)), "");
  const QString extImage = tmp.file("ext4.img");
  ASSERT_EQ(RunShell("mkfs.ext4 -q -F " + Quote(extImage) + " 4M >/dev/null 2>&1"), 0) << "mkfs.ext4 is needed";
  ASSERT_EQ(ext4.Run(extDir, "mount -o loop " + Quote(extImage) + " " + Quote(extDir)), "");
  const QString fatImage = tmp.file("fat.img");
  ASSERT_EQ(RunShell("mkfs.vfat -C " + Quote(fatImage) + " 1024 >/dev/null 2>&1"), 0) << "mkfs.vfat is needed";
  ASSERT_EQ(fat.Run(fatDir, "fusefat -o rw+ -o fsname=" + fatImage + " " + Quote(fatImage) + " " + Quote(fatDir)), "")
      << "fusefat is needed for a FAT mount";

  EXPECT_EQ(GetFileSystemKind(ramDir), fsPosix);
  EXPECT_EQ(GetFileSystemKind(ramDir + "/not/yet/there"), fsPosix);  // asked through the mount
  EXPECT_EQ(GetFileSystemKind(extDir), fsExt4);
  EXPECT_EQ(GetFileSystemKind(extDir + "/lost+found"), fsExt4);
  EXPECT_EQ(GetFileSystemKind(fatDir), fsFat);  // in user space: known by the image's superblock
  EXPECT_EQ(GetFileSystemKind(fatDir + "/new"), fsFat);
}

class FileSystemKindFixture : public TMountFixture {};

TEST_F(FileSystemKindFixture, PathsThatAreNotAvailable) {
  // A planned mount point whose folder is there but nothing is mounted.
  const QString planned = tmp_.file("backupdisk");
  ASSERT_TRUE(ForceDirectories(planned));
  SetFstab(("/dev/vkfix-absent " + planned + " ext4 noauto 0 0\n").toUtf8());
  EXPECT_EQ(GetFileSystemKind(planned), fsNotAvail);
  EXPECT_EQ(GetFileSystemKind(planned + "/sub"), fsNotAvail);
  EXPECT_EQ(GetFileSystemKind(":NoSuchLabel:/x"), fsNotAvail);
  EXPECT_EQ(GetFileSystemKind(""), fsNotAvail);
  EXPECT_EQ(GetFileSystemKind("relative/x"), fsNotAvail);
  EXPECT_EQ(GetFileSystemKind("//server/share/x"), fsRemote);

  // A labelled volume counts by the file system that holds its mount point.
  const QString stick = tmp_.file("media/Stick");
  ASSERT_TRUE(ForceDirectories(stick));
  SetMounts({{stick, LabelledImage("Stick"), "vfat"}});
  EXPECT_NE(GetFileSystemKind(":Stick:/x"), fsNotAvail);
  EXPECT_EQ(GetFileSystemKind(":Stick:/x"), GetFileSystemKind(stick));
}

TEST(FileSystemKind, Names) {
  const char* names[] = {"n/a",   "NTFS",          "exFAT", "LTFS",      "Remote", "ReFS",
                         "BTRFS", "CryptomatorFS", "Ext4",  "FAT/FAT32", "POSIX"};
  for (int k = fsNotAvail; k <= fsPosix; ++k) EXPECT_EQ(FileSystemName(TFileSystem(k)), names[k]) << k;
  EXPECT_TRUE(IsPosixCapable(fsPosix));
  EXPECT_TRUE(IsPosixCapable(fsExt4));
  EXPECT_FALSE(IsPosixCapable(fsFat));
  EXPECT_FALSE(IsPosixCapable(fsRemote));
}

}  // namespace
