// A stop (SIGTERM) of a backup or restore whose copy hangs in a read, as on
// a file system that stopped answering: the run gives the copy up, writes its
// log to the end and ends cancelled, with no part of the file under its name.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "program/vk_settings.h"
#include "support/open_stall.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"

namespace {

class StalledReadStop : public ::testing::Test {
 protected:
  StalledReadStop() {
    EXPECT_EQ(::geteuid(), 0u) << "a stalled read needs root";
    home.write("src/a.txt", "small file\n");
    // Larger than a block of the buffer (4 MiB): copied by a worker thread,
    // never read ahead.
    home.write("src/big.bin", RandomBytes(6 << 20, 7));
  }

  // A backup of src into "bk" that logs every file into Log.
  QString BackupTask(const QString& log) {
    return WriteTaskText(home, "t.buj",
                         "[Global]\nDestination=" + home.file("bk") + "\nLogName=" + home.file(log) +
                             "\nLogFile=3\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" + home.file("src") +
                             "\nBackupMode=1\n");
  }
  QString RestoreTask() {
    TVkSettings prefs = FactorySettings();
    TRestoreTask task(prefs);
    task.Source = home.file("bk");
    task.Dest = home.file("out");
    task.Origin = false;
    task.RestoreMode = rmFiles;
    task.Overwrite = orAll;
    task.ProtMode = 3;
    task.TaskLogName = home.file("restore.log");
    EXPECT_TRUE(task.SaveTaskFile(home.file("r.rsj"))) << task.SaveError.toStdString();
    return home.file("r.rsj");
  }

  // Starts the program with Args.
  void Start(const QStringList& args) {
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.file("cfg"));
    env.insert("XDG_STATE_HOME", home.file("state"));
    // A sanitizer's leak check at exit stops every thread first and would
    // wait on the one held in the kernel, which the exit itself ends.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.setStandardOutputFile(home.file("out.txt"));
    program.setStandardErrorFile(home.file("err.txt"));
    program.start(QString::fromUtf8(VK_PROGRAM), args);
    ASSERT_TRUE(program.waitForStarted(60000));
  }
  // Whether it ended within a generous deadline; if not, the stall is let
  // go so that it can.
  bool Ended(TOpenStall& stall) {
    if (program.waitForFinished(240000)) return true;
    stall.Release();
    program.waitForFinished(-1);
    return false;
  }

  TTempDir home;
  QProcess program;
};

TEST_F(StalledReadStop, ARunEndsCancelledOnSigtermWhileItsCopyHangsInARead) {
  const struct {
    const char* name;
    bool restore;
    const char* stalled;  // the file whose reads hang
    const char* target;   // where its copy would go
    const char* log;
  } cases[] = {
      {"backup", false, "src/big.bin", "bk/big.bin", "backup.log"},
      {"restore", true, "bk/big.bin", "out/big.bin", "restore.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList args{"-force", "-prompt:quiet", BackupTask(c.restore ? "first.log" : c.log)};
    if (c.restore) {
      // The backup to restore from, made before anything stalls.
      Start(args);
      ASSERT_TRUE(program.waitForFinished(240000));
      ASSERT_EQ(program.exitCode(), 0) << ReadWholeFile(home.file("first.log")).toStdString();
      args = QStringList{"-restore", "-prompt:quiet", RestoreTask()};
    }
    TOpenStall stall;
    // Reads of the program's other threads hang: its main thread only waits.
    ASSERT_EQ(stall.Mark(home.file(c.stalled), [](pid_t pid, pid_t tid) { return tid != pid; }, true), QString());
    Start(args);
    ASSERT_TRUE(stall.WaitHeld(240)) << "nothing read the file";
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    const bool ended = Ended(stall);
    const QString log = QString::fromUtf8(ReadWholeFile(home.file(c.log)));
    ASSERT_TRUE(ended) << "the run waited for the stalled read\n" << log.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 5) << log.toStdString();
    // The log names the file given up, never as copied, and ends as a
    // cancelled run's does.
    const QStringList lines = log.split('\n');
    EXPECT_FALSE(lines.filter("Terminated by user").filter("big.bin").isEmpty()) << log.toStdString();
    EXPECT_TRUE(lines.filter("Copied: \"big.bin\"").isEmpty()) << log.toStdString();
    EXPECT_TRUE(log.contains("Status: Canceled by user")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(home.file(c.target)));
  }
}

}  // namespace
