// The read-ahead of a backup run over a source where one file hangs in
// open (a hung mount): it opens only what the run copies, and the run ends
// without waiting for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "support/open_stall.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class BackupReadAhead : public ::testing::Test {
 protected:
  BackupReadAhead() {
    EXPECT_EQ(::geteuid(), 0u) << "a stalled open needs root";
    for (int i = 0; i < 300; ++i) home.write(QStringLiteral("src/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "small file\n");
  }

  // Starts the program on a new backup of src that leaves out *.skip, logging
  // at Level (below 3 it copies small new files on its main thread).
  void Start(int level) {
    const QString task = WriteTaskText(home, "t.buj",
                                       "[Global]\nDestination=" + home.file("dest") + "\nLogName=" +
                                           home.file("run.log") + "\nLogFile=" + QString::number(level) + "\nDestMode=2\nCompress=0\nDirCount=1\n"
                                           "[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\nExclude=skip\n");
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
    program.setStandardOutputFile(home.file("out"));
    program.setStandardErrorFile(home.file("err"));
    program.start(QString::fromUtf8(VK_PROGRAM), {"-force", "-prompt:quiet", task});
    ASSERT_TRUE(program.waitForStarted(60000));
    // Unreaped until waited for: the number stays the program's.
    pid = pid_t(program.processId());
  }
  // Whether it ended within a generous deadline; if not, the stall is let
  // go so that it can.
  bool Ended(TOpenStall& stall) {
    if (program.waitForFinished(240000)) return true;
    stall.Release();
    program.waitForFinished(-1);
    return false;
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }

  TTempDir home;
  QProcess program;
  pid_t pid = 0;
};

TEST_F(BackupReadAhead, AnExcludedFileThatHangsInOpenIsNeverOpened) {
  home.write("src/stall.skip", "left out\n");
  TOpenStall stall;
  ASSERT_EQ(stall.Mark(home.file("src/stall.skip"), [](pid_t, pid_t) { return true; }), QString());
  Start(3);
  ASSERT_TRUE(Ended(stall)) << "the run waited for an open of a file it leaves out\n" << Log().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << Log().toStdString();
  EXPECT_TRUE(stall.Openers().empty()) << "opened " << stall.Openers().size() << " times";
  EXPECT_EQ(ReadWholeFile(home.file("dest/f299.txt")), "small file\n");
  EXPECT_FALSE(QFile::exists(home.file("dest/stall.skip")));
}

TEST_F(BackupReadAhead, ARunEndsOnSigtermWhileAReadAheadOpenHangs) {
  home.write("src/stall.txt", "hangs when read ahead\n");
  TOpenStall stall;
  // The walk copies small new files on the main thread: only opens of
  // another thread of the program hang.
  ASSERT_EQ(stall.Mark(home.file("src/stall.txt"), [](pid_t pid, pid_t tid) { return tid != pid; }), QString());
  Start(2);
  ASSERT_TRUE(stall.WaitHeld(240)) << "nothing read the file ahead\n" << Log().toStdString();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(Ended(stall)) << "the run waited for the read-ahead\n" << Log().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by the run";
}

}  // namespace
