// A resident automatic start: the program stays for a slot due later today,
// runs it from its schedule timer and ends on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "app/auto_start_files.h"
#include "foundation/date_time.h"
#include "foundation/unicode_ini_file.h"
#include "program/auto_task.h"

namespace {

TEST(AutoStart, ResidentProgramRunsATimedSlotAndEndsOnSigterm) {
  TTempDir home;
  const QString task = WriteSmallTask(home);
  const TDateTime due = Now() + 15.0 / 86400;
  const int64_t ms = DateTimeToMSecs(due) % 86400000;
  const QString ini = WriteProgramIni(home, 1,
                                      "[AutoTask0]\nName=" + task + "\nMode=3\nWeekDay=895\nBackupDate=" +
                                          QString::number(DateNumber(due)) + "\nBackupTime=" + QString::number(ms) +
                                          "\n");
  QProcess program;
  program.start("/bin/sh", {"-c", AutoStartCommand(home, "-auto -noupdate -ini:'" + ini + "'")});
  ASSERT_TRUE(program.waitForStarted());

  // Waits on the effect, with a deadline far beyond the slot's time.
  const auto lastDate = [&ini] {
    return TUnicodeIniFile::CreateForRead(ini).ReadString("AutoTask0", "LastDate", "").section(';', 0, 0).trimmed();
  };
  QElapsedTimer waited;
  waited.start();
  while ((!QFileInfo::exists(home.file("dest/a.txt")) || lastDate().toLongLong() == 0) && waited.elapsed() < 180000 &&
         program.state() == QProcess::Running)
    QThread::msleep(200);
  ASSERT_EQ(program.state(), QProcess::Running) << ReadWholeFile(home.file("err")).toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
  EXPECT_EQ(lastDate().toLongLong(), DateNumber(Now()));

  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << ReadWholeFile(home.file("err")).toStdString();
}

}  // namespace
