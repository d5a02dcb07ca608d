// Runs of the program as root over a source another user owns, while she
// exchanges its subfolders with links to a folder only root may read: the
// backup, its update and its verify follow none of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QStringList>

#include "app/run_vaultkeep.h"
#include "platform/name_codec.h"
#include "program/vk_settings.h"
#include "support/run_as.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"

namespace {

constexpr int kPairs = 4;

class BackupSourceLinks : public ::testing::Test {
 protected:
  BackupSourceLinks() {
    EXPECT_EQ(::geteuid(), 0u) << "these runs are root's";
    ::chmod(EncodeFileName(home.path()).constData(), 0711);
    secret = home.file("secret");
    for (int i = 0; i < 40; ++i) home.write(QStringLiteral("secret/secret-%1.txt").arg(i), "root only\n");
    ::chmod(EncodeFileName(secret).constData(), 0700);
    for (int p = 0; p < kPairs; ++p) {
      for (int i = 0; i < 40; ++i) home.write(QStringLiteral("src/d%1/hers-%2.txt").arg(p).arg(i), "hers\n");
      EXPECT_EQ(::symlink(EncodeFileName(secret).constData(), EncodeFileName(home.file(QStringLiteral("src/l%1").arg(p))).constData()), 0);
    }
    EXPECT_EQ(RunShell("chown -Rh nobody:nogroup '" + home.file("src") + "'"), 0);
    task = WriteTaskText(home, "t.buj",
                         "[Global]\nDestination=" + home.file("bk") + "\nLogName=" + home.file("run.log") +
                             "\nLogFile=3\nDestMode=2\nCompress=0\nSyncMode=1\nDirCount=1\n[Dir000]\nSource=" +
                             home.file("src") + "\nBackupMode=1\n");
  }

  // The run's log, taken away so that the next run writes its own.
  QString TakeLog(const QString& name) {
    const QString text = QString::fromUtf8(ReadWholeFile(home.file(name)));
    QFile::remove(home.file(name));
    return text;
  }
  // The files in the backup that hold the root-only folder's contents or names.
  QStringList SecretsInBackup() const {
    QStringList found;
    QDirIterator it(home.file("bk"), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.contains("secret-") || ReadWholeFile(path).contains("root only")) found << path;
    }
    return found;
  }

  TTempDir home;
  QString secret, task;
};

// A swap the walk met is said: a folder that turned into a link, or one it
// could not reach through a link.
bool SaysSwap(const QString& log) {
  return log.contains("was replaced by a link or a file while it was backed up") ||
         log.contains("Error scanning directory") || log.contains("Error accessing directory");
}

TEST_F(BackupSourceLinks, SubfoldersExchangedWithLinksAreNeverFollowed) {
  TFolderSwapper swapper(home.file("src"), kPairs);
  ASSERT_TRUE(swapper.Swapping()) << swapper.Stop().toStdString();
  // The first run backs up into an empty destination, the next ones update it.
  bool said = false;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const int code = RunVaultkeep(home, "-force -prompt:quiet '" + task + "'");
    const QString log = TakeLog("run.log");
    EXPECT_NE(code, 2) << log.toStdString();
    EXPECT_EQ(SecretsInBackup(), QStringList()) << log.toStdString();
    EXPECT_FALSE(log.contains("secret-")) << log.toStdString();
    said = said || SaysSwap(log);
  }
  EXPECT_TRUE(said) << "no run said it met a swapped folder";

  // The verify compares with the source as the walk reads it.
  const TVkSettings prefs = FactorySettings();
  TVerifyTask verify(prefs);
  PresetVerifyTask(verify, task);
  verify.ProtMode = 2;
  verify.TaskLogName = home.file("verify.log");
  const QString vfj = home.file("v.vfj");
  ASSERT_TRUE(verify.SaveTaskFile(vfj)) << verify.SaveError.toStdString();
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    RunVaultkeep(home, "-verify -prompt:quiet '" + vfj + "'");
    const QString log = TakeLog("verify.log");
    EXPECT_TRUE(log.contains("Status:")) << log.toStdString();
    EXPECT_FALSE(log.contains("secret-")) << log.toStdString();
  }
  EXPECT_EQ(swapper.Stop(), QByteArray());
  EXPECT_EQ(SecretsInBackup(), QStringList());
}

}  // namespace
