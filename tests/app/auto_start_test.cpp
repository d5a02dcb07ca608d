// The program without a display runs automatic-task slots: on request from
// the command line and at an automatic start.
#include <gtest/gtest.h>

#include <signal.h>

#include <QFileInfo>
#include <QProcess>

#include "app/auto_start_files.h"
#include "foundation/date_time.h"
#include "foundation/unicode_ini_file.h"
#include "program/auto_task.h"
#include "support/fake_logind.h"

namespace {

QString IniValue(const QString& ini, int slot, const char* key) {
  return TUnicodeIniFile::CreateForRead(ini)
      .ReadString(QStringLiteral("AutoTask%1").arg(slot), key, "")
      .section(';', 0, 0)
      .trimmed();
}

TEST(AutoStart, ForcedSlotsRunAndRecordTheirState) {
  TTempDir home;
  const QString task = WriteSmallTask(home);
  const QString ini = WriteProgramIni(home, 2,
                                      "[AutoTask0]\nName=" + task + "\nMode=7\n[AutoTask1]\nName=" +
                                          home.file("missing.buj") + "\nMode=7\n");
  const auto text = [&home](const char* name) { return QString::fromUtf8(ReadWholeFile(home.file(name))).toStdString(); };

  EXPECT_EQ(RunShell(AutoStartCommand(home, "-force -prompt:quiet -ini:'" + ini + "' '#1'")), 0) << text("err");
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
  EXPECT_EQ(IniValue(ini, 0, "ErrorStatus"), "0");
  EXPECT_GT(IniValue(ini, 0, "LastDate").toLongLong(), 700000);

  EXPECT_EQ(RunShell(AutoStartCommand(home, "-force -prompt:quiet -ini:'" + ini + "' '#2'")), 1) << text("err");
  EXPECT_EQ(IniValue(ini, 1, "ErrorStatus"), "1");
  EXPECT_EQ(IniValue(ini, 1, "LastDate"), "");
  EXPECT_EQ(IniValue(ini, 0, "ErrorStatus"), "0");
}

TEST(AutoStart, LogonSlotRunsAndTheProgramEndsByItself) {
  TTempDir home;
  const QString task = WriteSmallTask(home);
  const QString ini = WriteProgramIni(home, 1, "[AutoTask0]\nName=" + task + "\nMode=1\n");
  EXPECT_EQ(RunShell(AutoStartCommand(home, "-auto -noupdate -ini:'" + ini + "'")), 0)
      << ReadWholeFile(home.file("err")).toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
  EXPECT_EQ(IniValue(ini, 0, "ErrorStatus"), "0");
}

}  // namespace

namespace {

// Before its runs an automatic start reports a failed log-off run of the last
// session, else a backup that a crash interrupted; without windows the default
// log says so and nobody is asked.
TEST(AutoStart, ReportsWhatTheLastSessionLeft) {
  TTempDir home;
  const QString task = WriteSmallTask(home);
  const QString ini = WriteProgramIni(home, 1,
                                      "LastError=204\nNotifyFailure=1\n[AutoTask0]\nName=" + task + "\nMode=1\n");
  const QString args = "-auto -noupdate -ini:'" + ini + "'";
  const auto log = [&home] { return QString::fromUtf8(ReadWholeFile(home.file("vk.log"))); };
  ASSERT_EQ(RunShell(AutoStartCommand(home, args)), 0) << ReadWholeFile(home.file("err")).toStdString();
  EXPECT_TRUE(log().contains("There were errors during backup on last logoff/shutdown: Automatic backup 2: "))
      << log().toStdString();
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(ini).ReadInteger("Config", "LastError", -1), 0);

  const QString lock = home.write("cfg/vaultkeep/Vaultkeep.lock", Utf16LeFile(home.file("other.buj")).mid(2));
  ASSERT_EQ(RunShell(AutoStartCommand(home, args)), 0) << ReadWholeFile(home.file("err")).toStdString();
  EXPECT_TRUE(log().contains("the following backup could not be completed: " + home.file("other.buj") +
                             " Start time: "))
      << log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(lock));
  EXPECT_FALSE(log().contains("File not found: " + home.file("other.buj")));
}

}  // namespace

namespace {

// Started at log-in, the program first waits the start-up delay of its
// program INI; SIGTERM ends that wait at once with the cancel code.
TEST(AutoStart, WaitsTheStartupDelayBeforeItsSlots) {
  TTempDir home;
  const QString task = WriteSmallTask(home);
  const QString ini = WriteProgramIni(home, 1, "[AutoTask0]\nName=" + task + "\nMode=1\n");
  const TDateTime started = Now();
  ASSERT_EQ(RunShell(AutoStartCommand(home, "-auto -noupdate -ini:'" + ini + "'")), 0)
      << ReadWholeFile(home.file("err")).toStdString();
  // Milliseconds since 1899-12-30 of the start and of the slot's run.
  const int64_t startedMs = DateNumber(started) * 86400000 + DateTimeToMSecs(started) % 86400000;
  const int64_t ranMs = IniValue(ini, 0, "LastDate").toLongLong() * 86400000 + IniValue(ini, 0, "LastTime").toLongLong();
  EXPECT_GE(ranMs - startedMs, 5000);

  // The wait is under way once the start asked logind for its session.
  TFakeLogind logind;
  ASSERT_TRUE(logind.Ok()) << logind.Error().toStdString();
  TTempDir waiting;
  const QString waitingIni = waiting.write(
      "vk.ini", Utf16LeFile("[Config]\nStartup=3600\nTaskCount=1\n[AutoTask0]\nName=" + WriteSmallTask(waiting) +
                            "\nMode=1\n"));
  QProcess program;
  program.start("/bin/sh", {"-c", AutoStartCommand(waiting, "-auto -noupdate -ini:'" + waitingIni + "'",
                                                   "DBUS_SYSTEM_BUS_ADDRESS='" + logind.Address() +
                                                       "' LSAN_OPTIONS=suppressions=" VK_SOURCE_DIR
                                                       "/tests/support/qt_dbus_leaks.supp")});
  ASSERT_TRUE(program.waitForStarted());
  ASSERT_TRUE(logind.WaitForLog("GetSessionByPID", 60000)) << ReadWholeFile(waiting.file("err")).toStdString();
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 5) << ReadWholeFile(waiting.file("err")).toStdString();
  EXPECT_FALSE(QFileInfo::exists(waiting.file("dest/a.txt")));
}

}  // namespace
