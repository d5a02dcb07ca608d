// A run killed while its split archive took the place of the older one: the
// next run completes that switch before it writes its own archive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "app/run_vaultkeep.h"
#include "engine/formats/split_archive.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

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

}  // namespace
