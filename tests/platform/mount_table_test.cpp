#include "platform/mount_table.h"

#include <gtest/gtest.h>


TEST(MountTable, ParsesFieldsEscapesAndOptionalTags) {
  TMountTable t = ParseMountInfo(
      "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "garbage line\n"
      "40 27 8:17 /sub /mnt/usb\\040stick/ rw master:3 propagate_from:2 - vfat /dev/sdb\\1341 rw\n");
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[0].MountPoint, "/");
  EXPECT_EQ(t[0].FsType, "ext4");
  EXPECT_EQ(t[1].MountPoint, "/mnt/usb stick");
  EXPECT_EQ(t[1].Root, "/sub");
  EXPECT_EQ(t[1].Source, "/dev/sdb\\1");
  EXPECT_EQ(t[1].Major, 8u);
  EXPECT_EQ(t[1].Minor, 17u);
}

TEST(MountTable, FstabSkipsCommentsAndSwap) {
  TMountTable t = ParseFstab("# comment\n\nUUID=1 / ext4 defaults 0 1\n/dev/sda2 none swap sw 0 0\n"
                             "//nas/share\t/mnt/my\\040nas  cifs noauto 0 0\n");
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[1].MountPoint, "/mnt/my nas");
  EXPECT_EQ(t[1].Source, "//nas/share");
}

TEST(MountTable, LongestPrefixWinsAndTopMountOfAStack) {
  TMountTable t = ParseMountInfo(
      "1 0 1:1 / / rw - ext4 a rw\n"
      "2 1 1:2 / /data rw - ext4 b rw\n"
      "3 2 1:3 / /data/inner rw - ext4 c rw\n"
      "4 1 1:4 / /data rw - ext4 d rw\n");
  struct Row {
    const char* path;
    qsizetype index;
  };
  const Row rows[] = {{"/", 0},          {"/etc/x", 0},        {"/data", 3},  {"/data/x", 3},
                      {"/data/inner/y", 2}, {"/data/innerz", 3}, {"/datax", 0}};
  for (const Row& r : rows) EXPECT_EQ(FindMountOf(t, r.path), r.index) << r.path;
  EXPECT_EQ(FindMountOf(t, "relative"), -1);
}

TEST(MountTable, NormalizesDotsAndDoubledDelimiters) {
  EXPECT_EQ(NormalizeMountPath("/vk-none//a/./b/../c/"), "/vk-none/a/c");
  EXPECT_EQ(NormalizeMountPath("/.."), "/");
  EXPECT_EQ(NormalizeMountPath("rel/x"), "");
}
