// A real systemd user manager of the test's own ticks the scheduler.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include "platform/command_line.h"
#include "platform/posix_file.h"
#include "scheduler/task_service.h"
#include "scheduler/wakers.h"
#include "support/temp_dir.h"
#include "support/user_manager.h"

namespace {

// Waits for Done with a generous deadline; the machine may be slow.
bool Await(const std::function<bool()>& done, int ms) {
  // The condition is tested before the deadline on every pass, so it is evaluated at least once
  // even when the time is zero.
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
  return true;
}

}  // namespace

TEST(RealWaker, ASystemdUserTimerRunsTheTaskAndGoesWithIt) {
  if (const QString missing = TUserManager::Unavailable(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  TTempDir dir;
  TUserManager manager(dir.path());
  ASSERT_EQ(manager.Error(), QString());

  // A one-time task at the next whole minute, with time to register before it.
  QDateTime due = QDateTime::currentDateTime().addSecs(15);
  // Cutting the seconds and adding 60 s gives a whole minute more than 15 s and at most 75 s away:
  // 10:00:50 becomes 10:01:05, then 10:01:00, then 10:02:00.
  due = QDateTime(due.date(), QTime(due.time().hour(), due.time().minute())).addSecs(60);
  std::unique_ptr<TWinTaskScheduler> scheduler;
  ASSERT_EQ(ConnectTaskScheduler(scheduler), 0);
  auto task = scheduler->NewTask();
  task->NewTrigger(ttTime)->SetStartTime(EncodeDateTime(due.date().year(), due.date().month(), due.date().day(),
                                                        due.time().hour(), due.time().minute(), 0, 0));
  TWinTaskAction* exec = task->NewAction(taExec);
  exec->SetExecPath(QStringLiteral("/bin/sh"));
  // JoinCommandLine keeps the whole redirection together as the one argument that follows -c.
  exec->SetArguments(JoinCommandLine({QStringLiteral("-c"), QStringLiteral("echo ran > ") + dir.file(QStringLiteral("ran"))}));
  // Without this, a machine running on battery would not start the task and the wait below would
  // run out.
  task->Settings().SetDisallowOnBatteries(false);
  TWinTaskFolder* folder = scheduler->TaskFolder();
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("Soon"), *task, {}, {}), 0) << folder->ErrorMessage().toStdString();
  ASSERT_EQ(folder->WakerCode(), 0);
  EXPECT_TRUE(TUserManager::Timers().contains("vaultkeep-sched.timer")) << TUserManager::Timers().toStdString();

  // Registering may have taken until after the due time, so the negative rest is raised to 0
  // before the 75 s of grace are added.
  const int untilDue = int(QDateTime::currentDateTime().msecsTo(due));
  ASSERT_TRUE(Await([&] { return FileExists(dir.file(QStringLiteral("ran"))); }, std::max(untilDue, 0) + 75000))
      << TUserManager::Timers().toStdString();
  TWinRegisteredTask* registered = folder->Tasks(folder->IndexOfTask(QStringLiteral("Soon")));
  // The shell creates the file before it exits, so the file can be there while the result is not
  // yet recorded; the result needs a wait of its own.
  EXPECT_TRUE(Await([&] { return registered->LastResult() == 0; }, 60000)) << registered->LastResult();

  // This was the only task, so deleting it must also take away the timer, its unit file and the
  // logon autostart file.
  ASSERT_TRUE(folder->DeleteTask(QStringLiteral("Soon")));
  EXPECT_EQ(folder->WakerCode(), 0);
  EXPECT_FALSE(TUserManager::Timers().contains("vaultkeep-sched.timer")) << TUserManager::Timers().toStdString();
  EXPECT_FALSE(FileExists(dir.file(QStringLiteral("home/.config/systemd/user/vaultkeep-sched.timer"))));
  EXPECT_FALSE(FileExists(LogonAutostartFile()));
}
