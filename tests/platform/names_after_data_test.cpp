// Which mounted file systems put a new file's data on the disk before its
// name, as the kernel's tables tell, and what the replace guard does on
// each: an anonymous file named before its flush where the order holds, a
// temporary name flushed before its rename everywhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "platform/deferred_flush.h"
#include "platform/file_system_type.h"
#include "platform/leftover_temps.h"
#include "platform/mount_table.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/temp_names.h"
#include "platform/win_errors.h"
#include "platform/write_out_together.h"
#include "support/temp_dir.h"

namespace {

QStringList Entries(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.sort();
  return names;
}

TEST(NamesAfterData, DecidedByTheMountsJournalAndOptionsNotByTheMagicAlone) {
  TTempDir dir;
  // The kernel's tables: loop0 has a journal in use, loop1 none.
  ASSERT_TRUE(QDir().mkpath(dir.file("proc/fs/jbd2/loop0-8")));
  ASSERT_TRUE(QDir().mkpath(dir.file("sys/dev/block")));
  ASSERT_TRUE(QFile::link("../../devices/virtual/block/loop0", dir.file("sys/dev/block/7:0")));
  ASSERT_TRUE(QFile::link("../../devices/virtual/block/loop1", dir.file("sys/dev/block/7:1")));
  TSystemTables tables;
  tables.Proc = dir.file("proc");
  tables.Sysfs = dir.file("sys");
  struct {
    uint64_t magic;
    const char* type;
    unsigned minor;
    const char* options;
    bool ordered;
  } cases[] = {
      {FsMagicExt, "ext4", 0, "rw,relatime", true},
      {FsMagicExt, "ext4", 0, "rw,data=journal", true},
      {FsMagicExt, "ext3", 0, "rw,data=ordered", true},
      {FsMagicExt, "ext4", 0, "rw,data=writeback", false},
      {FsMagicExt, "ext4", 0, "rw,nobarrier", false},
      {FsMagicExt, "ext4", 1, "rw,relatime", false},  // no journal
      {FsMagicExt, "ext2", 0, "rw", false},
      {FsMagicXfs, "xfs", 1, "rw", true},
      {FsMagicTmpfs, "tmpfs", 1, "rw", true},
      {FsMagicBtrfs, "btrfs", 0, "rw", false},
      {FsMagicMsdos, "vfat", 0, "rw", false},
      {FsMagicFuse, "fuseblk", 0, "rw", false},
      {FsMagicNfs, "nfs4", 0, "rw", false},
  };
  for (const auto& c : cases) {
    TMountEntry m;
    m.FsType = c.type;
    m.Major = 7;
    m.Minor = c.minor;
    m.Options = c.options;
    EXPECT_EQ(MountOrdersNamesAfterData(c.magic, m, tables), c.ordered) << c.type << " " << c.minor << " " << c.options;
  }
  // The options come from mountinfo's last field.
  const TMountTable table = ParseMountInfo("36 25 7:0 / /mnt rw,relatime shared:1 - ext4 /dev/loop0 rw,data=writeback\n");
  ASSERT_EQ(table.size(), 1);
  EXPECT_EQ(table[0].Options, "rw,data=writeback");
}

// A file system of each kind on a loop-mounted image.
struct TImage {
  const char* name;
  const char* mkfs;
  const char* options;
  bool ordered;
};

TEST(NamesAfterData, EachFileSystemAsTheKernelShowsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop mounts need root";
  const TImage images[] = {
      {"ext4", "mkfs.ext4 -q -F", "", true},
      {"ext4-nojournal", "mkfs.ext4 -q -F -O ^has_journal", "", false},
      {"ext4-writeback", "mkfs.ext4 -q -F", "-o data=writeback", false},
      {"ext2", "mkfs.ext2 -q -F", "", false},
      {"xfs", "TEST_DIR=1 TEST_DEV=1 QA_CHECK_FS=1 mkfs.xfs -q -f", "", true},
      {"btrfs", "mkfs.btrfs -q -f", "", false},
  };
  TTempDir dir;
  for (const TImage& image : images) {
    SCOPED_TRACE(image.name);
    const QString img = dir.file(QString(image.name) + ".img"), mnt = dir.file(image.name);
    ASSERT_TRUE(QDir().mkpath(mnt));
    QByteArray out;
    if (RunShell(QString("truncate -s 128M '%1' && %2 '%1' 2>&1").arg(img, image.mkfs), &out) != 0) {
      ADD_FAILURE() << "mkfs failed: " << out.toStdString();
      continue;
    }
    if (RunShell(QString("mount -o loop %1 '%2' '%3' 2>&1").arg(image.options, img, mnt), &out) != 0) {
      ADD_FAILURE() << "mount failed: " << out.toStdString();
      continue;
    }
    struct TUnmount {
      QString mnt;
      ~TUnmount() { RunShell("umount '" + mnt + "'"); }
    } unmount{mnt};
    const int fd = ::open(EncodeFileName(mnt).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(OrdersNamesAfterData(fd), image.ordered);
    // Files are written out together where their names wait for them, on
    // btrfs, where the sync commits them before their own flushes, and on ext
    // without a journal, where it brings them to the disk before their names.
    EXPECT_EQ(WriteOutTogether(fd), 0);
    ::close(fd);
    {
      TReplaceFile file;
      file.SetDeferredFlush(true);
      ASSERT_EQ(file.Open(mnt + "/new", false), 0);
      ASSERT_EQ(::write(file.Handle(), "data", 4), 4);
      // Elsewhere the file is whole under a name of its own before it gets its name.
      const QStringList before = Entries(mnt);
      if (image.ordered) {
        EXPECT_EQ(before, QStringList());
      } else {
        ASSERT_EQ(before.size(), 1);
        EXPECT_TRUE(IsTempFileName(EncodeFileName(before[0]))) << before[0].toStdString();
      }
      ASSERT_EQ(file.Commit(), 0);
    }
    EXPECT_EQ(FlushDeferredCommits(), 0);
    EXPECT_EQ(Entries(mnt), QStringList({"new"}));
    EXPECT_EQ(ReadWholeFile(mnt + "/new"), "data");
    // A replacement, and a name moved over another, the same way.
    EXPECT_EQ(ReplaceFileBytes(mnt + "/new", "more data"), 0);
    EXPECT_EQ(ReadWholeFile(mnt + "/new"), "more data");
    // A replaced file that keeps another name keeps its data there.
    ASSERT_EQ(::link(EncodeFileName(mnt + "/new").constData(), EncodeFileName(mnt + "/other").constData()), 0);
    EXPECT_EQ(ReplaceFileBytes(mnt + "/new", "newer"), 0);
    EXPECT_EQ(ReadWholeFile(mnt + "/other"), "more data");
    EXPECT_EQ(Entries(mnt), QStringList({"new", "other"}));
    ASSERT_TRUE(QFile::remove(mnt + "/other"));
    QFile f(mnt + "/moved");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("moved");
    f.close();
    EXPECT_EQ(ReplaceFileName(mnt + "/moved", mnt + "/new"), 0);
    EXPECT_EQ(Entries(mnt), QStringList({"new"}));
    EXPECT_EQ(ReadWholeFile(mnt + "/new"), "moved");
  }
}

// What a run cut off left under a temporary name goes, unless a writer still
// holds it; a name of another form, or a folder with something in it, stays.
TEST(NamesAfterData, LeftoverTemporariesGoUnlessHeld) {
  TTempDir dir;
  dir.write(".vaultkeep-abc123.tmp", "left");
  dir.write(".vaultkeep-abc12.tmp", "not ours");
  dir.write("keep.tmp", "user's");
  dir.write(".vaultkeep-dir456.tmp/kept", "user's");
  ASSERT_TRUE(QDir().mkpath(dir.file(".vaultkeep-dir789.tmp")));
  EXPECT_TRUE(RemoveLeftoverTemp(dir.file(".vaultkeep-abc123.tmp")));
  EXPECT_FALSE(RemoveLeftoverTemp(dir.file(".vaultkeep-abc12.tmp")));
  EXPECT_FALSE(RemoveLeftoverTemp(dir.file("keep.tmp")));
  EXPECT_FALSE(RemoveLeftoverTemp(dir.file(".vaultkeep-dir456.tmp")));
  EXPECT_TRUE(RemoveLeftoverTemp(dir.file(".vaultkeep-dir789.tmp")));
  EXPECT_EQ(Entries(dir.path()), QStringList({".vaultkeep-abc12.tmp", "keep.tmp"}));
  EXPECT_TRUE(QFile::exists(dir.file(".vaultkeep-dir456.tmp/kept")));
  EXPECT_FALSE(QFile::exists(dir.file(".vaultkeep-dir789.tmp")));
  // A guard's own file, in use, stays.
  const QString mount = dir.file("nj");
  if (::geteuid() == 0 && QDir().mkpath(mount) &&
      RunShell("truncate -s 32M '" + dir.file("nj.img") + "' && mkfs.ext4 -q -F -O ^has_journal '" + dir.file("nj.img") +
               "' && mount -o loop '" + dir.file("nj.img") + "' '" + mount + "'") == 0) {
    struct TUnmount {
      QString mnt;
      ~TUnmount() { RunShell("umount '" + mnt + "'"); }
    } unmount{mount};
    TReplaceFile file;
    ASSERT_EQ(file.Open(mount + "/x", false), 0);
    const QStringList names = Entries(mount);
    ASSERT_EQ(names.size(), 1);
    EXPECT_FALSE(RemoveLeftoverTemp(mount + "/" + names[0]));
    EXPECT_EQ(Entries(mount), names);
    // A folder there is named only once it is on the disk: made whole, its
    // temporary name gone.
    const mode_t mask = ::umask(022);
    const bool made = ForceDirectories(mount + "/made/deep", 0750, 0755);
    ::umask(mask);
    ASSERT_TRUE(made);
    struct stat st;
    ASSERT_EQ(::stat((mount + "/made/deep").toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(QDir(mount).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"lost+found", "made"}));
  }
}

}  // namespace
