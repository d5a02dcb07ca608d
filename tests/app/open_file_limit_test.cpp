// Backups, restores and verifies run by the program under a low limit of
// open files (soft and hard): the work done ahead in parallel narrows to the
// descriptors left, and every file is still copied.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include "app/run_vaultkeep.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 20;
constexpr int kFiles = kFolders * kFilesPerFolder;

class OpenFileLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child starts with its standard descriptors only: the limit is all it has.
    for (int fd = 3; fd < 1024; ++fd)
      if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0 && !(flags & FD_CLOEXEC))
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    for (int d = 0; d < kFolders; ++d)
      for (int f = 0; f < kFilesPerFolder; ++f)
        home.write(QString("src/d%1/f%2.txt").arg(d, 2, 10, QLatin1Char('0')).arg(f, 2, 10, QLatin1Char('0')),
                   RandomBytes(64 + (f * 97) % 4000, unsigned(d * kFilesPerFolder + f)));
  }
  // The program with Args at Limit open files.
  int Run(const QString& args, int limit = 32) {
    return RunShell(QString("ulimit -n %1 && ").arg(limit) + VaultkeepCommand(home, args));
  }
  QString Err() const { return QString::fromUtf8(ReadWholeFile(home.file("err"))); }
  QString Log(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }
  QString Backup(const QString& dest, int destMode, int compress) {
    return WriteTaskText(home, "t.buj",
                         QString("[Global]\nDestination=%1\nDestMode=%2\nCompress=%3\nLogFile=3\nLogName=%4\n"
                                 "DirCount=1\n[Dir000]\nSource=%5\nBackupMode=1\n")
                             .arg(home.file(dest))
                             .arg(destMode)
                             .arg(compress)
                             .arg(home.file("backup.log"), home.file("src")));
  }
  QString Restore(const QString& source, int mode) {
    return WriteTaskText(home, "r.rsj",
                         QString("[Restore]\nSource=%1\nDestDir=%2\nOrigin=0\nOverwrite=0\nRestoreMode=%3\n"
                                 "AllowJunctions=1\nLogFile=3\nLogName=%4\n")
                             .arg(source, home.file("back"))
                             .arg(mode)
                             .arg(home.file("restore.log")));
  }
  // A verify of the archive Zip, which keeps the whole path of the source.
  QString Verify(const QString& zip) {
    return WriteTaskText(home, "v.vfj",
                         "[Verify]\nSource=" + zip + "\nDestDir=/\nOrigin=0\nVerifyMode=2\nLogFile=3\nLogName=" +
                             home.file("verify.log") + "\n");
  }
  void ExpectSame(const QString& restored) {
    EXPECT_EQ(RunShell("diff -r '" + home.file("src") + "' '" + restored + "'"), 0);
  }

  TTempDir home;
};

TEST_F(OpenFileLimit, PlainCopiesBackUpAndRestoreWhole) {
  ASSERT_EQ(Run("-force -prompt:quiet '" + Backup("bk", 2, 0) + "'"), 0) << Err().toStdString();
  EXPECT_TRUE(Err().contains(QString("Backup: %1 of %1 files copied").arg(kFiles))) << Err().toStdString();
  EXPECT_FALSE(Log("backup.log").contains("Too many open files"));
  ExpectSame(home.file("bk"));

  ASSERT_EQ(Run("-restore -prompt:quiet '" + Restore(home.file("bk"), 0) + "'"), 0) << Err().toStdString();
  EXPECT_TRUE(Err().contains(QString("Status: OK (%1 files restored)").arg(kFiles))) << Err().toStdString();
  ExpectSame(home.file("back"));
}

// The zip archive's entries are extracted and compared ahead of the walk.
TEST_F(OpenFileLimit, AZipArchiveBacksUpRestoresAndVerifiesWhole) {
  ASSERT_EQ(Run("-force -prompt:quiet '" + Backup("zip", 4, 1) + "'"), 0) << Err().toStdString();
  const QStringList zips = QDir(home.file("zip")).entryList({"*.zip"}, QDir::Files);
  ASSERT_EQ(zips.size(), 1);
  const QString zip = home.file("zip/" + zips.first());

  ASSERT_EQ(Run("-restore -prompt:quiet '" + Restore(zip, 2) + "'"), 0) << Err().toStdString();
  EXPECT_TRUE(Err().contains(QString("Status: OK (%1 files restored)").arg(kFiles))) << Err().toStdString();
  // The archive keeps the whole path of the source.
  ExpectSame(home.file("back") + home.file("src"));

  ASSERT_EQ(Run("-verify -prompt:quiet '" + Verify(zip) + "'"), 0) << Err().toStdString();
  EXPECT_TRUE(Err().contains(QString("Status: OK (%1 files verified)").arg(kFiles))) << Err().toStdString();
}

// Entries large enough that the compares ahead of the walk overlap, at a
// limit that leaves room for few of them.
TEST_F(OpenFileLimit, AVerifyComparesAheadOnlyAsFarAsTheLimitAllows) {
  constexpr int kLarge = 12;
  for (int i = 0; i < kLarge; ++i) home.write(QString("src/large/l%1.bin").arg(i), RandomBytes(1 << 20, 1000 + i));
  ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + Backup("zip", 4, 1) + "'"), 0) << Err().toStdString();
  const QStringList zips = QDir(home.file("zip")).entryList({"*.zip"}, QDir::Files);
  ASSERT_EQ(zips.size(), 1);
  ASSERT_EQ(Run("-verify -prompt:quiet '" + Verify(home.file("zip/" + zips.first())) + "'", 24), 0)
      << Err().toStdString();
  EXPECT_TRUE(Err().contains(QString("Status: OK (%1 files verified)").arg(kFiles + kLarge))) << Err().toStdString();
}

}  // namespace
