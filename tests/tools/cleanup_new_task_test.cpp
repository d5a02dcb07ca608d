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

// The task starts full of leftovers from an earlier one, so a preset that forgets to reset a field
// is caught.
class CleanupNewTask : public ::testing::Test {
 protected:
  // A task that was loaded from a file and shows root folders.
  void SetUp() override {
    task.TaskFile = tmp.file("old.cuj");
    task.LoadedTask = true;
    task.TaskLogName = "old.log";
    task.Subject = csRootDirs;
    task.ProtMode = 0;
    task.UserAccount = "someone";
    task.Source = "/kept";
    task.SetEditStatus(esSaved);
  }
  // Holds for each preset made from a backup task, even a missing one. Every value differs from
  // what SetUp left or, for the log mode, is worked out from the preferences.
  void ExpectNew() {
    EXPECT_EQ(task.Subject, csFiles);
    EXPECT_EQ(task.EditStatus(), esNew);
    EXPECT_TRUE(task.TaskFile.isEmpty());
    EXPECT_FALSE(task.LoadedTask);
    EXPECT_TRUE(task.TaskLogName.isEmpty());
    EXPECT_EQ(task.ProtMode, ActionLogMode(prefs.LogSettings, 32));
  }

  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  // Built from prefs, so it has to be declared after it.
  TCleanupTask task{prefs};
};

// The path is cut before the first component with a placeholder: "/bk/daily/%date%/files" becomes
// "/bk/daily/", the folder that holds all the dated backups. The drive id "Disk" gains a "?" as
// its placeholder.
TEST_F(CleanupNewTask, ALocalBackupGivesItsDestinationBeforeThePlaceholders) {
  const QString bu = WriteTaskText(tmp, "b.buj",
                                   "[Global]\nDestination=/bk/daily/%date%/files\nDriveId=Disk\nBakPrefix=Old-\n"
                                   "[User]\nUsername=backup\n");
  PresetCleanupTask(task, bu);
  ExpectNew();
  EXPECT_EQ(task.BuJobName, bu);
  EXPECT_FALSE(task.UseFtp);
  EXPECT_EQ(task.Source, "/bk/daily/");
  EXPECT_EQ(task.SourceHistory.value(0), "/bk/daily/");
  EXPECT_EQ(task.DriveId, "Disk?");
  EXPECT_TRUE(task.Bak.DirPrefix.startsWith("Old-")) << task.Bak.DirPrefix.toStdString();
  EXPECT_EQ(task.UserAccount, "backup");
}

// "/up/%year%/b" is cut to "/up/" in the same way. A drive id that already ends in "?" gets no
// second one, and the name change set in the file is not taken over.
TEST_F(CleanupNewTask, AnFtpBackupGivesItsServerFolder) {
  const QString bu = WriteTaskText(tmp, "f.buj",
                                   "[Global]\nFtpBackup=1\nDestination=/ignored\nDriveId=Drv?\n"
                                   "[Ftp]\nHost=ftp.example.org\nPort=2121\nSubDir=/up/%year%/b\nChangeNames=2\n");
  PresetCleanupTask(task, bu);
  ExpectNew();
  EXPECT_TRUE(task.UseFtp);
  EXPECT_EQ(task.FtpPar.Host, "ftp.example.org");
  EXPECT_EQ(task.FtpPar.Port, 2121);
  EXPECT_EQ(task.FtpPar.Directory, "/up/");
  EXPECT_EQ(task.FtpPar.CaseMode, TTextChange::tcNone);
  EXPECT_EQ(task.DriveId, "Drv?");
  // The local folder is not the backup's.
  EXPECT_EQ(task.Source, "/kept");
}

TEST_F(CleanupNewTask, AMissingBackupTaskGivesTheDocumentsFolderAndDefaults) {
  // FTP settings are left over on purpose: a missing file must clear them instead of keeping the
  // old server.
  task.UseFtp = true;
  task.FtpPar.Host = "old.example.org";
  PresetCleanupTask(task, tmp.file("missing.buj"));
  ExpectNew();
  EXPECT_FALSE(task.UseFtp);
  EXPECT_TRUE(task.FtpPar.Host.isEmpty());
  EXPECT_EQ(task.Source, GetDocumentsDir());
  // The id from the preferences wins; the default one is used only when that is empty.
  EXPECT_EQ(task.DriveId, WithDrivePlaceholder(prefs.OtherSettings.DefDriveId.isEmpty()
                                                     ? DefaultDriveId()
                                                     : prefs.OtherSettings.DefDriveId));
  EXPECT_TRUE(task.UserAccount.isEmpty());
}

// This preset takes a folder and a drive id instead of a task file. The second call passes an
// empty folder, which must not wipe the source set by the first.
TEST_F(CleanupNewTask, AFolderWithAPlaceholderInItsThirdComponentKeepsTheFirstTwo) {
  PresetCleanupDir(task, "/srv/backup/%date%/x", "Drv");
  EXPECT_EQ(task.Source, "/srv/backup/");
  EXPECT_EQ(task.DriveId, "Drv?");
  // No folder given: the window's folder stays.
  PresetCleanupDir(task, QString(), "Drv?");
  EXPECT_EQ(task.Source, "/srv/backup/");
}

}  // namespace
