// New clean-up tasks pre-set from a backup task file, a folder or FTP settings.
#include <gtest/gtest.h>

#include "engine/net/ftp_params.h"
#include "platform/known_folders.h"
#include "program/vk_settings.h"
#include "run/run_texts.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_start.h"
#include "tools/cleanup_task.h"

namespace {

class CleanupNewTask : public ::testing::Test {
 protected:
  // A task that was loaded from a file and shows root folders.
  void SetUp() override {
    task.CJobName = tmp.file("old.cuj");
    task.LoadedTask = true;
    task.TaskLogName = "old.log";
    task.Opt.SMode = csRootDirs;
    task.Opt.PMode = 0;
    task.UserAccount = "someone";
    task.Directory = "/kept";
    task.EditStatus = esSaved;
  }
  void ExpectNew() {
    EXPECT_EQ(task.Opt.SMode, csFiles);
    EXPECT_EQ(task.EditStatus, esNew);
    EXPECT_TRUE(task.CJobName.isEmpty());
    EXPECT_FALSE(task.LoadedTask);
    EXPECT_TRUE(task.TaskLogName.isEmpty());
    EXPECT_EQ(task.Opt.PMode, ActionLogMode(prefs.LogSettings, 32));
  }

  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  TCleanupTask task{prefs};
};

TEST_F(CleanupNewTask, ALocalBackupGivesItsDestinationBeforeThePlaceholders) {
  const QString bu = WriteTaskText(tmp, "b.buj",
                                   "[Global]\nDestination=/bk/daily/%date%/files\nDriveId=Disk\nBakPrefix=Old-\n"
                                   "[User]\nUsername=backup\n");
  PresetCleanupTask(task, bu);
  ExpectNew();
  EXPECT_EQ(task.BuJobName, bu);
  EXPECT_FALSE(task.CuFtp);
  EXPECT_EQ(task.Directory, "/bk/daily/");
  EXPECT_EQ(task.DirHistory.value(0), "/bk/daily/");
  EXPECT_EQ(task.Opt.DrvId, "Disk?");
  EXPECT_TRUE(task.Opt.Bak.DirPrefix.startsWith("Old-")) << task.Opt.Bak.DirPrefix.toStdString();
  EXPECT_EQ(task.UserAccount, "backup");
}

TEST_F(CleanupNewTask, AnFtpBackupGivesItsServerFolder) {
  const QString bu = WriteTaskText(tmp, "f.buj",
                                   "[Global]\nFtpBackup=1\nDestination=/ignored\nDriveId=Drv?\n"
                                   "[Ftp]\nHost=ftp.example.org\nPort=2121\nSubDir=/up/%year%/b\nChangeNames=2\n");
  PresetCleanupTask(task, bu);
  ExpectNew();
  EXPECT_TRUE(task.CuFtp);
  EXPECT_EQ(task.Opt.FFtpPar.Host, "ftp.example.org");
  EXPECT_EQ(task.Opt.FFtpPar.Port, 2121);
  EXPECT_EQ(task.Opt.FFtpPar.Directory, "/up/");
  EXPECT_EQ(task.Opt.FFtpPar.CaseMode, TTextChange::tcNone);
  EXPECT_EQ(task.Opt.DrvId, "Drv?");
  // The local folder is not the backup's.
  EXPECT_EQ(task.Directory, "/kept");
}

TEST_F(CleanupNewTask, AMissingBackupTaskGivesTheDocumentsFolderAndDefaults) {
  task.CuFtp = true;
  task.Opt.FFtpPar.Host = "old.example.org";
  PresetCleanupTask(task, tmp.file("missing.buj"));
  ExpectNew();
  EXPECT_FALSE(task.CuFtp);
  EXPECT_TRUE(task.Opt.FFtpPar.Host.isEmpty());
  EXPECT_EQ(task.Directory, GetDocumentsDir());
  EXPECT_EQ(task.Opt.DrvId, WithDrivePlaceholder(prefs.OtherSettings.DefDriveId.isEmpty()
                                                     ? DefaultDriveId()
                                                     : prefs.OtherSettings.DefDriveId));
  EXPECT_TRUE(task.UserAccount.isEmpty());
}

TEST_F(CleanupNewTask, AFolderWithAPlaceholderInItsThirdComponentKeepsTheFirstTwo) {
  PresetCleanupDir(task, "/srv/backup/%date%/x", "Drv");
  EXPECT_EQ(task.Directory, "/srv/backup/");
  EXPECT_EQ(task.Opt.DrvId, "Drv?");
  // No folder given: the window's folder stays.
  PresetCleanupDir(task, QString(), "Drv?");
  EXPECT_EQ(task.Directory, "/srv/backup/");
}

}  // namespace
