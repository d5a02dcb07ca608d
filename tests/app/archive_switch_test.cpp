// A run killed while its split archive took the place of the older one: the
// next run completes that switch before it writes its own archive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/run_vaultkeep.h"
#include "engine/formats/split_archive.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "program/vk_settings.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"

namespace {

int gStopAt = -1;
int gStep = 0;
void StopAtStep() {
  if (gStep++ == gStopAt) ::raise(SIGKILL);
}

TEST(ArchiveSwitch, TheNextRunCompletesASwitchThatAKilledRunLeftHalfDone) {
  TTempDir home;
  home.write("src/r.bin", RandomBytes(70000, 3));
  home.write("src/s.txt", "small\n");
  const QString task = WriteTaskText(home, "t.buj",
                                     "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                                         "\nLogFile=3\nDestMode=4\nCompress=1\nZipName=set\nZipSize=30000\nDirCount=1\n"
                                         "[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
  ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"), 0) << ReadWholeFile(home.file("run.log")).toStdString();
  const QString archive = home.file("dest/set.zip");
  ASSERT_EQ(GetZipSegmentCount(archive), 2);
  // Another archive of four files replaces it; the process dies after the
  // older set went aside and one new part took its name.
  home.write("other/a.bin", RandomBytes(200000, 5));
  ASSERT_EQ(RunShell("cd '" + home.file("other") + "' && zip -q -0 -s 64k '" + home.file("dest/w.zip") + "' a.bin"), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    gStopAt = 4;
    SwitchStepHook = StopAtStep;
    ::_exit(ReplaceZipArchive(home.file("dest/w.zip"), archive, 0));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_NE(RunShell("7z t '" + archive + "'"), 0) << "the switch was to be left half done";

  // None of the completed archive's files is in the source: it is kept beside the run's own, an error.
  home.write("src/t.txt", "new\n");
  ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"), 4) << ReadWholeFile(home.file("run.log")).toStdString();
  QByteArray out;
  EXPECT_EQ(RunShell("7z t '" + archive + "'", &out), 0) << out.toStdString();
  QByteArray text;
  ASSERT_EQ(RunShell("rm -rf '" + home.file("x") + "' && 7z x -y -o'" + home.file("x") + "' '" + archive +
                       "' >/dev/null && cat \"$(find '" + home.file("x") + "' -name t.txt)\"", &text), 0);
  EXPECT_EQ(text, "new\n");
  // The run's own archive in place of the completed one, which went aside whole.
  EXPECT_EQ(QDir(home.file("dest")).entryList(QDir::Files | QDir::Hidden).join(","),
            "set.bak01.z01,set.bak01.z02,set.bak01.z03,set.bak01.zip,set.z01,set.z02,set.zip");
  EXPECT_EQ(RunShell("7z t '" + home.file("dest/set.bak01.zip") + "'", &out), 0) << out.toStdString();
}

// The next run after a kill inside a switch of split archives: a restore, a
// verify, or a backup whose source is gone. Each first makes the archive whole.
TEST(ArchiveSwitch, ARestoreAVerifyOrABackupWithoutItsSourceCompletesASwitchThatAKilledRunLeftHalfDone) {
  TTempDir home;
  home.write("src/r.bin", RandomBytes(70000, 3));
  home.write("src/s.txt", "small\n");
  auto backupTask = [&](const QString& name, const QString& dest) {
    return WriteTaskText(home, name,
                         "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                             "\nLogFile=3\nDestMode=4\nCompress=1\nZipName=set\nZipSize=30000\nDirCount=1\n"
                             "[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
  };
  const QString task = backupTask("t.buj", home.file("dest"));
  // The older set, and a newer one of the same files that is to replace it.
  ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"), 0) << ReadWholeFile(home.file("run.log")).toStdString();
  ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + backupTask("staging.buj", home.file("staging")) + "'"), 0);
  ASSERT_EQ(GetZipSegmentCount(home.file("dest/set.zip")), 2);
  ASSERT_EQ(RunShell("cp -a '" + home.file("dest") + "' '" + home.file("older") + "'"), 0);
  const TVkSettings prefs = FactorySettings();
  TVerifyTask verify(prefs);
  PresetVerifyTask(verify, task);
  verify.ProtMode = 2;
  verify.TaskLogName = home.file("verify.log");
  ASSERT_TRUE(verify.SaveTaskFile(home.file("v.vfj"))) << verify.SaveError.toStdString();
  TRestoreTask restore(prefs);
  restore.Source = home.file("dest/set.zip");
  restore.Dest = home.file("restored");
  restore.RestoreMode = rmSingleZip;
  restore.Overwrite = orAll;
  restore.ProtMode = 2;
  restore.TaskLogName = home.file("restore.log");
  ASSERT_TRUE(restore.SaveTaskFile(home.file("r.rsj"))) << restore.SaveError.toStdString();

  const QString archive = home.file("dest/set.zip");
  for (const char* next : {"restore", "verify", "backup"}) {
    // Killed while the older set goes aside, after one new part took its
    // name (no last file), and with the switch done but the older set not yet deleted.
    for (const int stop : {1, 4, 8}) {
      SCOPED_TRACE(QString("%1 after a kill at step %2").arg(next).arg(stop).toStdString());
      ASSERT_EQ(RunShell("rm -rf '" + home.file("dest") + "' && cp -a '" + home.file("older") + "' '" +
                         home.file("dest") + "'"),
                0);
      ASSERT_EQ(CopyZipArchive(home.file("staging/set.zip"), home.file("dest/w.zip")), 0);
      const pid_t pid = ::fork();
      if (pid == 0) {
        gStep = 0;
        gStopAt = stop;
        SwitchStepHook = StopAtStep;
        ::_exit(ReplaceZipArchive(home.file("dest/w.zip"), archive, 0));
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      if (stop < 6) {
        ASSERT_NE(RunShell("7z t '" + archive + "' >/dev/null 2>&1"), 0) << "the set was to be left broken";
      }

      if (QString(next) == "restore") {
        ASSERT_EQ(RunShell("rm -rf '" + home.file("restored") + "'"), 0);
        EXPECT_EQ(RunVaultkeep(home, "-restore -prompt:quiet '" + home.file("r.rsj") + "'"), 0)
            << ReadWholeFile(home.file("restore.log")).toStdString();
        QByteArray restored;
        ASSERT_EQ(RunShell("cat \"$(find '" + home.file("restored") + "' -name r.bin)\"", &restored), 0);
        EXPECT_TRUE(restored == ReadWholeFile(home.file("src/r.bin")));
      } else if (QString(next) == "verify") {
        EXPECT_EQ(RunVaultkeep(home, "-verify -prompt:quiet '" + home.file("v.vfj") + "'"), 0)
            << ReadWholeFile(home.file("verify.log")).toStdString();
        EXPECT_TRUE(ReadWholeFile(home.file("verify.log")).contains("Status: OK (2 files verified)"))
            << ReadWholeFile(home.file("verify.log")).toStdString();
      } else {
        ASSERT_TRUE(QFile::rename(home.file("src"), home.file("away")));
        EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"), 3) << ReadWholeFile(home.file("run.log")).toStdString();
        ASSERT_TRUE(QFile::rename(home.file("away"), home.file("src")));
      }
      QByteArray out;
      EXPECT_EQ(RunShell("7z t '" + archive + "'", &out), 0) << out.toStdString();
      EXPECT_EQ(QDir(home.file("dest")).entryList({"set.*", "w.*", ".vaultkeep*"}, QDir::Files | QDir::Hidden).join(","),
                "set.z01,set.z02,set.zip");
    }
  }
}

}  // namespace
