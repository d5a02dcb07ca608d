#include <gtest/gtest.h>

#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/known_folders.h"
#include "restore_backup_fixture.h"
#include "tools/restore_start.h"

namespace {

using RestoreNewTask = TRestoreBackupFixture;

// The pre-sets by the backup's layout: source "/srv/docs/" backed up to "/bk".
TEST_F(RestoreNewTask, PresetsFollowTheBackupLayout) {
  struct Case {
    int mode;
    QString source;  // where the backup lies
    int restoreMode;
    bool origin;
    QString dest;
  };
  const Case cases[] = {
      {0, "/bk", rmFiles, true, ""},
      {1, "/bk/srv/docs/", rmFiles, false, "/srv/docs/"},
      {2, "/bk", rmFiles, false, "/srv/docs/"},
      {3, "/bk", rmFiles, false, "/srv"},
      {4, "/bk/VK-Zip-*.zip", rmSingleZip, false, "/"},  // the backup's own default name, none written yet
      {5, "/bk/docs-x.zip", rmSingleZip, false, "/srv/docs/"},
      {6, "/bk/DrvR/srv/docs/VK-Zip.zip", rmZipPerDir, true, ""},
      {7, "/bk/srv/docs/VK-Zip.zip", rmZipPerDir, false, "/srv/docs/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const QString zipName = c.mode == 5 ? "-x" : c.mode == 4 ? "" : "VK-Zip";
    WriteTaskText(tmp, "b.buj",
                  "[Global]\nDestination=/bk\nDestMode=" + QString::number(c.mode) + "\nZipName=" + zipName +
                      "\nDriveId=Drv?\nCompress=1\nCompressAsZip=" + (c.mode >= 4 ? "1" : "0") +
                      "\n[Dir000]\nSource=/srv/docs/\n[User]\nUsername=\n");
    TRestoreTask task(prefs);
    PresetRestoreTask(task, tmp.file("b.buj"));
    EXPECT_EQ(task.BuJobName, tmp.file("b.buj"));
    EXPECT_FALSE(task.UseFtp);
    EXPECT_EQ(task.Source, c.source);
    EXPECT_EQ(task.RestoreMode, c.restoreMode);
    EXPECT_EQ(task.Origin, c.origin);
    EXPECT_EQ(task.Dest, c.dest);
    EXPECT_EQ(task.SourceHistory.value(0), c.source);
    EXPECT_EQ(task.DriveId, "Drv?");
    EXPECT_EQ(task.ZipUnpack, c.mode >= 4);
    EXPECT_EQ(task.GzUnpack, c.mode < 4);
    EXPECT_EQ(task.EditStatus(), esNew);
  }
}

TEST_F(RestoreNewTask, MissingBackupTaskGivesModeZeroAndTheDocumentsFolder) {
  TRestoreTask task(prefs);
  task.UseFtp = true;
  task.UserAccount = "someone";
  PresetRestoreTask(task, tmp.file("missing.buj"));
  EXPECT_TRUE(task.BuJobName.isEmpty());
  EXPECT_EQ(task.RestoreMode, rmFiles);
  EXPECT_FALSE(task.UseFtp);
  EXPECT_FALSE(task.Origin);
  EXPECT_EQ(task.Dest, GetDocumentsDir());
  EXPECT_TRUE(task.ZipUnpack);
  EXPECT_FALSE(task.GzUnpack);
  EXPECT_TRUE(task.UserAccount.isEmpty());
  // One that exists but cannot be read (reading fails at once) gives the same.
  task.UseFtp = true;
  task.UserAccount = "someone";
  PresetRestoreTask(task, "/proc/self/mem");
  EXPECT_TRUE(task.BuJobName.isEmpty());
  EXPECT_FALSE(task.UseFtp);
  EXPECT_EQ(task.Dest, GetDocumentsDir());
  EXPECT_TRUE(task.UserAccount.isEmpty());
}

// Layout 5 names each archive after its root folder and the zip name from
// its first "-": the pre-set must name the archive the backup wrote.
TEST_F(RestoreNewTask, RootFolderArchiveIsTheOneTheBackupWrote) {
  MakeTree();
  const QString dest = tmp.file("bk");
  WriteTaskText(tmp, "b.buj",
                "[Global]\nDestination=" + dest + "\nDestMode=5\nZipName=-%year%\nCompress=1\nCompressAsZip=1\n"
                "LogName=" + tmp.file("run.log") + "\nDirCount=1\n[Dir000]\nSource=" + tmp.file("src") + "\nBackupMode=1\n");
  ASSERT_EQ(ProgramBackup(tmp.file("b.buj")), 0);
  TRestoreTask task(prefs);
  PresetRestoreTask(task, tmp.file("b.buj"));
  EXPECT_EQ(task.RestoreMode, rmSingleZip);
  EXPECT_TRUE(FileExistsXL(task.Source)) << task.Source.toStdString();
  EXPECT_NE(ExtractFileName(task.Source), "src.zip");
}

// A zip name with placeholders: the single archive is the newest the backup
// wrote under it (no link, no other name); archives per folder keep the mask.
TEST_F(RestoreNewTask, PlaceholderZipNameLeadsToTheArchivesTheBackupWrote) {
  const QString bk = tmp.file("bk");
  ASSERT_EQ(RunShell("mkdir -p '" + bk + "' && cd '" + bk + "' && touch -d 2026-03-01 VK-Zip-2026-03-01.zip && "
                     "touch -d 2026-05-01 VK-Zip-2026-05-01.zip && touch -d 2026-04-01 VK-Zip-2026-04-01.zip && "
                     "touch -d 2026-06-01 Other.zip ../elsewhere.zip && ln -s ../elsewhere.zip VK-Zip-2026-06-01.zip"),
            0);
  // A task that changes the case of names stored the folders below the drive so.
  struct Case {
    int mode;
    int changeNames;
    QString source;
  };
  const Case cases[] = {
      {4, 0, bk + "/VK-Zip-2026-05-01.zip"},
      {7, 0, bk + "/srv/Docs/VK-Zip-*.zip"},
      {6, 0, bk + "/DrvR/srv/Docs/VK-Zip-*.zip"},
      {7, 1, bk + "/srv/docs/VK-Zip-*.zip"},
      {6, 1, bk + "/DrvR/srv/docs/VK-Zip-*.zip"},
      {6, 2, bk + "/DrvR/SRV/DOCS/VK-Zip-*.zip"},
      {1, 1, bk + "/srv/docs/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.changeNames));
    WriteTaskText(tmp, "b.buj",
                  "[Global]\nDestination=" + bk + "\nDestMode=" + QString::number(c.mode) +
                      "\nZipName=VK-Zip-%date%\nDriveId=Drv?\nCompress=1\nCompressAsZip=1\nChangeNames=" +
                      QString::number(c.changeNames) + "\n[Dir000]\nSource=/srv/Docs/\n");
    TRestoreTask task(prefs);
    PresetRestoreTask(task, tmp.file("b.buj"));
    EXPECT_EQ(task.Source, c.source);
  }
}

}  // namespace
