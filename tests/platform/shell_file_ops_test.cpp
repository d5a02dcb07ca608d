#include "platform/shell_file_ops.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "platform/name_codec.h"
#include "platform/win_errors.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

struct stat StatOf(const QString& path) {
  struct stat st {};
  lstat(EncodeFileName(path).constData(), &st);
  return st;
}

bool Exists(const QString& path) {
  struct stat st;
  return lstat(EncodeFileName(path).constData(), &st) == 0;
}

class ShellFileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The home trash lives in the test's folder.
    env_.set("XDG_DATA_HOME", EncodeFileName(tmp_.file("data")));
    ASSERT_TRUE(QDir().mkpath(tmp_.file("data")));
  }
  TEnvGuard env_;
  TTempDir tmp_;
};

TEST_F(ShellFileOps, CopyKeepsDataModeAndTimeAndReplacesOnlyWhenSilent) {
  const QString src = tmp_.write("src.txt", "new content");
  ASSERT_EQ(chmod(EncodeFileName(src).constData(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, EncodeFileName(src).constData(), times, 0), 0);

  const QString dst = tmp_.file("out/copy.txt");
  EXPECT_EQ(ShellItemCopy(src, dst, false), ERROR_PATH_NOT_FOUND);  // nobody may allow the new folder
  EXPECT_FALSE(Exists(tmp_.file("out")));
  ASSERT_EQ(ShellItemCopy(src, dst, true), 0);
  EXPECT_EQ(ReadWholeFile(dst), "new content");
  EXPECT_EQ(StatOf(dst).st_mode & 07777, 0640u);
  EXPECT_EQ(StatOf(dst).st_mtim.tv_sec, 1200000000);

  const QString old = tmp_.write("old.txt", "previous");
  EXPECT_EQ(ShellItemCopy(src, old, false), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadWholeFile(old), "previous");
  EXPECT_EQ(ShellCopyFiles(src, old, "Title", false), ERROR_FILE_EXISTS);
  ASSERT_EQ(ShellCopyFiles(src, old, "Title", true), 0);
  EXPECT_EQ(ReadWholeFile(old), "new content");
  EXPECT_EQ(ShellItemCopy(src, src, true), ERROR_FILE_EXISTS);
  EXPECT_EQ(ShellItemCopy(tmp_.file("missing"), dst, true), ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellFileOps, FolderCopyTakesTheTreeAndNeverGoesIntoItself) {
  tmp_.write("tree/a.txt", "a");
  tmp_.write("tree/sub/b.txt", "b");
  ASSERT_EQ(symlink("sub/b.txt", EncodeFileName(tmp_.file("tree/link")).constData()), 0);
  ASSERT_TRUE(QDir().mkpath(tmp_.file("into")));

  // Without FOF_MULTIDESTFILES an existing folder receives the item under its name.
  ASSERT_EQ(ShellFileOperation(tmp_.file("tree"), tmp_.file("into"), QString(), FO_COPY, FOF_NOCONFIRMATION), 0);
  EXPECT_EQ(ReadWholeFile(tmp_.file("into/tree/a.txt")), "a");
  EXPECT_EQ(ReadWholeFile(tmp_.file("into/tree/sub/b.txt")), "b");
  EXPECT_TRUE(S_ISLNK(StatOf(tmp_.file("into/tree/link")).st_mode));
  // A second copy finds the folder there.
  EXPECT_EQ(ShellFileOperation(tmp_.file("tree"), tmp_.file("into"), QString(), FO_COPY, 0), ERROR_ALREADY_EXISTS);
  // A trailing "/" of the item form names the folder to copy into.
  ASSERT_EQ(ShellItemOperation(tmp_.file("tree/a.txt"), tmp_.file("into/"), FOF_NOCONFIRMATION, FO_COPY), 0);
  EXPECT_EQ(ReadWholeFile(tmp_.file("into/a.txt")), "a");

  EXPECT_EQ(ShellItemOperation(tmp_.file("tree"), tmp_.file("tree/sub/copy"), FOF_NOCONFIRMATION, FO_COPY),
            ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(Exists(tmp_.file("tree/sub/copy")));
}

TEST_F(ShellFileOps, MoveRenamesAndReplacesOnlyWhenAllowed) {
  const QString a = tmp_.write("a.txt", "A");
  const QString b = tmp_.write("b.txt", "B");
  EXPECT_EQ(ShellItemOperation(a, b, 0, FO_MOVE), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadWholeFile(b), "B");
  ASSERT_EQ(ShellItemOperation(a, b, FOF_NOCONFIRMATION, FO_MOVE), 0);
  EXPECT_FALSE(Exists(a));
  EXPECT_EQ(ReadWholeFile(b), "A");

  tmp_.write("dir/x.txt", "x");
  ASSERT_EQ(ShellFileOperation(tmp_.file("dir"), tmp_.file("renamed"), QString(), FO_RENAME, FOF_MULTIDESTFILES), 0);
  EXPECT_EQ(ReadWholeFile(tmp_.file("renamed/x.txt")), "x");
  EXPECT_FALSE(Exists(tmp_.file("dir")));
  EXPECT_EQ(ShellFileOperation(a, QString(), QString(), FO_COPY, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ShellFileOperation(b, tmp_.file("c"), QString(), 7, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellFileOps, MoveToAnotherFileSystemCopiesThenRemovesTheSource) {
  const QString other = tmp_.file("other");
  ASSERT_TRUE(QDir().mkpath(other));
  ASSERT_EQ(mount("tmpfs", EncodeFileName(other).constData(), "tmpfs", 0, "size=1m"), 0) << "mounting a tmpfs needs root";
  const QByteArray data(300000, 'm');
  const QString src = tmp_.write("big.bin", data);
  ASSERT_EQ(chmod(EncodeFileName(src).constData(), 0600), 0);
  ASSERT_EQ(ShellItemOperation(src, other + "/", 0, FO_MOVE), 0);
  EXPECT_FALSE(Exists(src));
  EXPECT_TRUE(ReadWholeFile(other + "/big.bin") == data);
  EXPECT_EQ(StatOf(other + "/big.bin").st_mode & 07777, 0600u);
  // A target too small keeps the source and shows nothing new.
  const QString huge = tmp_.write("huge.bin", QByteArray(900000, 'h'));
  EXPECT_EQ(ShellItemOperation(huge, other + "/", 0, FO_MOVE), ERROR_DISK_FULL);
  EXPECT_EQ(StatOf(huge).st_size, 900000);
  EXPECT_FALSE(Exists(other + "/huge.bin"));
  umount2(EncodeFileName(other).constData(), MNT_DETACH);
}

TEST_F(ShellFileOps, ASourceThatDoesNotHoldItsSizeIsNotCopied) {
  // A kernel file says 0 bytes and reads more: no moment of it can be copied.
  const QString dst = tmp_.file("status");
  EXPECT_EQ(ShellItemCopy("/proc/self/status", dst, true), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(Exists(dst));
}

TEST_F(ShellFileOps, DeleteGoesIntoTheTrashOrForGood) {
  tmp_.write("files/one.txt", "1");
  tmp_.write("gone/deep/two.txt", "2");
  tmp_.write("kept/three.txt", "3");

  EXPECT_EQ(ShellDeleteFiles(tmp_.file("kept"), QString(), true, true), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Exists(tmp_.file("kept/three.txt")));

  ASSERT_EQ(ShellDeleteFiles(tmp_.file("files/one.txt"), QString(), true, false), 0);
  EXPECT_FALSE(Exists(tmp_.file("files/one.txt")));
  EXPECT_TRUE(Exists(tmp_.file("data/Trash/info/one.txt.trashinfo")));
  EXPECT_EQ(ReadWholeFile(tmp_.file("data/Trash/files/one.txt")), "1");

  ASSERT_EQ(ShellDeleteDir(tmp_.file("kept"), QString(), true, false), 0);
  EXPECT_TRUE(Exists(tmp_.file("data/Trash/info/kept.trashinfo")));
  EXPECT_EQ(ReadWholeFile(tmp_.file("data/Trash/files/kept/three.txt")), "3");

  ASSERT_EQ(ShellDeleteDir(tmp_.file("gone"), QString(), false, true), 0);
  EXPECT_FALSE(Exists(tmp_.file("gone")));
  EXPECT_FALSE(Exists(tmp_.file("data/Trash/info/gone.trashinfo")));
  EXPECT_EQ(ShellItemOperation(tmp_.file("gone"), QString(), 0, FO_DELETE), ERROR_FILE_NOT_FOUND);
}

}  // namespace
