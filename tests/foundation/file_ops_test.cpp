#include "foundation/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "foundation/file_attribute_data.h"
#include "foundation/file_copy.h"
#include "foundation/long_path.h"
#include "platform/file_attributes.h"
#include "platform/name_codec.h"
#include "platform/path_at.h"
#include "platform/posix_file.h"
#include "support/temp_dir.h"

namespace {
struct stat Stat(const QString& p) {
  struct stat st {};
  ::lstat(EncodeFileName(p).constData(), &st);
  return st;
}

void SetMTime(const QString& p, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, EncodeFileName(p).constData(), ts, 0);
}

int CopyCode(const QString& s, const QString& d) {
  try {
    CopyFileChecked(s, d, -1, 4096);
    return 0;
  } catch (const ECopyError& e) {
    return e.ErrorCode;
  }
}
}  // namespace

TEST(CopyFileChecked, CopiesContentTimeAndModeOverAReadOnlyTarget) {
  TTempDir dir;
  QString src = dir.write("src.bin", QByteArray(10000, 'a') + "tail");
  ::chmod(EncodeFileName(src).constData(), 0640);
  SetMTime(src, 1600000000);
  QString dst = dir.write("dst.bin", "old contents");
  ::chmod(EncodeFileName(dst).constData(), 0444);
  CopyFileChecked(src, dst, -1, 4096);
  EXPECT_EQ(RunShell(QStringLiteral("cmp -s '%1' '%2'").arg(src, dst)), 0);
  EXPECT_EQ(Stat(dst).st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(Stat(dst).st_mode & 0777, 0640u);
  // No temporary file is left behind.
  QByteArray ls;
  RunShell(QStringLiteral("ls -A '%1'").arg(dir.path()), &ls);
  EXPECT_EQ(ls, QByteArray("dst.bin\nsrc.bin\n"));
  // A read-only source gives a read-only copy.
  ::chmod(EncodeFileName(src).constData(), 0444);
  CopyFileChecked(src, dst, -1, 4096);
  EXPECT_TRUE(FileGetAttr(dst) & 0x01);
}

TEST(CopyFileChecked, FailuresLeaveTheTargetIntact) {
  TTempDir dir;
  QString dst = dir.write("dst", "previous");
  try {
    CopyFileChecked(dir.file("missing"), dst, -1, 4096);
    FAIL();
  } catch (const ECopyError& e) {
    EXPECT_EQ(e.ErrorCode, 2);
    EXPECT_EQ(e.Message(), QStringLiteral("File not found: \"%1\"").arg(dir.file("missing")));
  }
  EXPECT_EQ(ReadWholeFile(dst), QByteArray("previous"));
  // Same file: nothing happens.
  CopyFileChecked(dst, dst, -1, 4096);
  EXPECT_EQ(ReadWholeFile(dst), QByteArray("previous"));
}

TEST(CopyFileChecked, FullFileSystemGives112AndKeepsTheOldFile) {
  TTempDir dir;
  QString mnt = dir.file("small");
  ASSERT_EQ(::mkdir(EncodeFileName(mnt).constData(), 0755), 0);
  ASSERT_EQ(::mount("tmpfs", EncodeFileName(mnt).constData(), "tmpfs", 0, "size=256k"), 0) << "mounting tmpfs needs root";
  QString dst = mnt + "/dst";
  {
    TTempDir data;
    dir.write("small/dst", "old");
    QString big = data.write("big", QByteArray(600 * 1024, 'x'));
    EXPECT_EQ(CopyCode(big, dst), 112);
  }
  EXPECT_EQ(ReadWholeFile(dst), QByteArray("old"));
  QByteArray ls;
  RunShell(QStringLiteral("ls -A '%1'").arg(mnt), &ls);
  EXPECT_EQ(ls, QByteArray("dst\n"));
  ::umount(EncodeFileName(mnt).constData());
}

TEST(CopyFileChecked, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  TTempDir dir;
  QString outside = dir.write("outside", "keep me");
  QString src = dir.write("src", "new");
  QString dst = dir.file("dst");
  ASSERT_EQ(::symlink(EncodeFileName(outside).constData(), EncodeFileName(dst).constData()), 0);
  CopyFileChecked(src, dst, -1, 4096);
  EXPECT_EQ(ReadWholeFile(outside), QByteArray("keep me"));
  EXPECT_FALSE(S_ISLNK(Stat(dst).st_mode));
  EXPECT_EQ(ReadWholeFile(dst), QByteArray("new"));
}

TEST(FileOps, AttrLettersAndDeletes) {
  EXPECT_EQ(FileAttrToStr(0), QStringLiteral("----"));
  EXPECT_EQ(FileAttrToStr(0x21), QStringLiteral("ra--"));
  EXPECT_EQ(FileAttrToStr(0x420), QStringLiteral("-a--L"));
  TTempDir dir;
  for (const char* n : {"a.tmp", "b.tmp", "c.txt", "old.tmp"}) dir.write(n, "x");
  SetMTime(dir.file("old.tmp"), 1000000000);
  ::chmod(EncodeFileName(dir.file("b.tmp")).constData(), 0444);
  EXPECT_EQ(DeleteFilesOlder(dir.path(), QStringLiteral("*.tmp"), EncodeDate(2010, 1, 1)), 1);
  EXPECT_EQ(DeleteFilesByMask(dir.path(), QStringLiteral("*.TMP")), 2);
  EXPECT_TRUE(FileExists(dir.file("c.txt")));
  EXPECT_FALSE(PathExists(dir.file("b.tmp")));
  EXPECT_TRUE(DeleteFileIfExists(dir.file("none")));
  EXPECT_TRUE(EraseFile(dir.file("none")));
}

TEST(LongPath, MovesAcrossFileSystemsCopyThenRemoveTheSource) {
  TTempDir dir;
  const QString other = dir.file("other");
  ASSERT_EQ(::mkdir(EncodeFileName(other).constData(), 0755), 0);
  ASSERT_EQ(::mount("tmpfs", EncodeFileName(other).constData(), "tmpfs", 0, "size=1m"), 0) << "mounting tmpfs needs root";
  QByteArray data(300000, '\0');
  for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 251);
  const QString src = dir.write("src.bin", data);
  ASSERT_EQ(::chmod(EncodeFileName(src).constData(), 0640), 0);
  ASSERT_EQ(::setxattr(EncodeFileName(src).constData(), "user.note", "kept", 4, 0), 0);
  SetMTime(src, 1700000000);

  const QString moved = other + "/moved.bin";
  EXPECT_EQ(RenameFileXL(src, moved), 0);
  EXPECT_FALSE(PathExists(src));
  EXPECT_TRUE(ReadWholeFile(moved) == data);
  EXPECT_EQ(Stat(moved).st_mode & 07777, 0640u);
  EXPECT_EQ(Stat(moved).st_mtime, 1700000000);
  char note[8] = {};
  EXPECT_EQ(::getxattr(EncodeFileName(moved).constData(), "user.note", note, sizeof note), 4);
  EXPECT_STREQ(note, "kept");

  // Never over an existing file; the source stays.
  const QString second = dir.write("second.txt", "second");
  EXPECT_EQ(RenameFileXL(second, moved), 183);
  EXPECT_EQ(ReadWholeFile(second), "second");
  EXPECT_TRUE(ReadWholeFile(moved) == data);
  // A symbolic link moves as a link.
  const QString link = dir.file("link");
  ASSERT_EQ(::symlink("second.txt", EncodeFileName(link).constData()), 0);
  EXPECT_EQ(RenameFileXL(link, other + "/link"), 0);
  EXPECT_FALSE(PathExists(link));
  EXPECT_TRUE(S_ISLNK(Stat(other + "/link").st_mode));
  // A folder does not move to another file system.
  ASSERT_TRUE(ForceDirectories(dir.file("folder")));
  EXPECT_EQ(RenameFileXL(dir.file("folder"), other + "/folder"), 17);
  EXPECT_TRUE(DirectoryExists(dir.file("folder")));
  // A full target keeps the source and shows no file.
  const QString big = dir.write("big.bin", QByteArray(900000, 'b'));
  EXPECT_EQ(RenameFileXL(big, other + "/big.bin"), 112);
  EXPECT_EQ(FileSizeXL(big), 900000);
  QByteArray ls;
  RunShell(QStringLiteral("ls -A '%1'").arg(other), &ls);
  EXPECT_EQ(ls, QByteArray("link\nmoved.bin\n"));
  // A source that cannot be removed (a read-only file system) does not move:
  // its copy is taken back.
  const QString ro = dir.file("ro");
  ASSERT_EQ(::mkdir(EncodeFileName(ro).constData(), 0755), 0);
  ASSERT_EQ(::mount("tmpfs", EncodeFileName(ro).constData(), "tmpfs", 0, "size=64k"), 0);
  dir.write("ro/kept.txt", "kept");
  ASSERT_EQ(::mount(nullptr, EncodeFileName(ro).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(RenameFileXL(ro + "/kept.txt", other + "/kept.txt"), 19);
  EXPECT_EQ(ReadWholeFile(ro + "/kept.txt"), "kept");
  EXPECT_FALSE(PathExists(other + "/kept.txt"));
  // Below a confined tree a link on the target's way is never passed: a
  // file or a link moved there stays where it was, and nothing is made
  // where the link leads.
  const QString outside = dir.file("outside");
  ASSERT_EQ(::mkdir(EncodeFileName(outside).constData(), 0755), 0);
  ASSERT_EQ(::symlink(EncodeFileName(outside).constData(), EncodeFileName(other + "/hers").constData()), 0);
  {
    TConfinedTree tree;
    ASSERT_EQ(tree.Open(other), 0);
    const QString file = dir.write("file.txt", "file"), fileLink = dir.file("filelink");
    ASSERT_EQ(::symlink("file.txt", EncodeFileName(fileLink).constData()), 0);
    EXPECT_NE(MoveFileAcross(fileLink, other + "/hers/filelink"), 0);
    EXPECT_NE(MoveFileAcross(file, other + "/hers/file.txt"), 0);
    EXPECT_TRUE(S_ISLNK(Stat(fileLink).st_mode));
    EXPECT_EQ(ReadWholeFile(file), "file");
  }
  ls.clear();
  RunShell(QStringLiteral("ls -A '%1'").arg(outside), &ls);
  EXPECT_EQ(ls, QByteArray());
  ::umount2(EncodeFileName(ro).constData(), MNT_DETACH);
  ::umount2(EncodeFileName(other).constData(), MNT_DETACH);
}

TEST(LongPath, RenameDeleteAndWrappers) {
  TTempDir dir;
  EXPECT_EQ(ExtendedLengthPath(QString(300, 'a')), QString(300, 'a'));
  QString a = dir.write("a", "A"), b = dir.write("b", "B");
  EXPECT_EQ(RenameFileXL(a, b), 183);
  EXPECT_EQ(ReadWholeFile(a), QByteArray("A"));
  EXPECT_EQ(ReadWholeFile(b), QByteArray("B"));
  EXPECT_EQ(RenameFileXL(a, dir.file("c")), 0);
  EXPECT_EQ(RenameFileSetAttrXL(dir.file("c"), dir.file("d"), 0x01), 0);
  EXPECT_TRUE(FileGetAttrXL(dir.file("d")) & 0x01);
  EXPECT_EQ(DeleteFileXL(dir.file("d"), false), 5);
  EXPECT_TRUE(FileExistsXL(dir.file("d")));
  EXPECT_EQ(DeleteFileXL(dir.file("d"), true), 0);
  EXPECT_FALSE(PathExists(dir.file("d")));
  EXPECT_EQ(DeleteExistingFileXL(dir.file("d"), false), 0);
  EXPECT_EQ(DeleteFileXL(dir.file("d"), false), 2);
  EXPECT_TRUE(ForceDirectoriesXL(dir.file("x/y/z")));
  EXPECT_TRUE(IsEmptyDirectoryXL(dir.file("x/y/z")));
  EXPECT_EQ(RemoveDirectoryXL(dir.file("x/y")), 145);
  EXPECT_EQ(DeleteDirectoryXL(dir.file("x/y/z"), true), 0);
  int code = 0;
  EXPECT_FALSE(CheckDirectoryXL(dir.file("x/none"), code));
  EXPECT_EQ(code, 3);
  TFileTimestamps ts;
  SetTimestampsFromLocal(ts, EncodeDate(2000, 1, 1), EncodeDate(2000, 1, 1));
  EXPECT_EQ(SetTimestampsNoRootXL(QStringLiteral("/"), ts, false, true), 0);
  EXPECT_EQ(FileSizeXL(b), 1);
  EXPECT_DOUBLE_EQ(FileAgeDefXL(dir.file("none"), 7.0), 7.0);
}
