// A real systemd user manager ticks the scheduler: it runs in a mount
// namespace of its own whose /run/systemd says systemd booted, with its own
// runtime folder and home. Needs root.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/posix_file.h"
#include "scheduler/task_service.h"
#include "scheduler/wakers.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Waits for Done with a generous deadline; the machine may be slow.
bool Await(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
  return true;
}

QByteArray Timers() {
  QByteArray out;
  RunShell(QStringLiteral("systemctl --user list-timers --all 2>&1"), &out);
  return out;
}

}  // namespace

TEST(RealWaker, ASystemdUserTimerRunsTheTaskAndGoesWithIt) {
  if (geteuid() != 0 || !FileExists(QStringLiteral("/lib/systemd/systemd")))
    GTEST_SKIP() << "needs root and systemd";
  TTempDir dir;
  TEnvGuard env;
  const QString runtime = dir.file(QStringLiteral("run"));
  ASSERT_TRUE(ForceDirectories(runtime, 0700));
  env.set("XDG_RUNTIME_DIR", runtime.toUtf8());
  env.set("HOME", dir.file(QStringLiteral("home")).toUtf8());
  env.set("XDG_CONFIG_HOME", dir.file(QStringLiteral("home/.config")).toUtf8());
  env.set("XDG_STATE_HOME", dir.file(QStringLiteral("home/.local/state")).toUtf8());
  env.set("VK_SCHED_BACKEND", "systemd");

  TSpawnSpec spec;
  spec.argv = {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
               QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system "
                              "&& exec /lib/systemd/systemd --user")};
  spec.stdoutFd = spec.stderrFd = kStdNull;
  spec.newProcessGroup = true;
  TChildProcess manager;
  ASSERT_EQ(SpawnChild(spec, manager), 0);
  struct TStop {
    TChildProcess& manager;
    ~TStop() {
      RunShell(QStringLiteral("systemctl --user exit >/dev/null 2>&1"));
      if (manager.Wait(30000) != TChildProcess::kEnded) {
        manager.Kill();
        manager.Wait(30000);
      }
    }
  } stop{manager};
  ASSERT_TRUE(Await([&] { return FileExists(runtime + QStringLiteral("/systemd/private")) || manager.Wait(0) == TChildProcess::kEnded; }, 60000));
  ASSERT_FALSE(manager.HasEnded()) << "the user manager did not start";

  // A one-time task at the next whole minute, with time to register before it.
  QDateTime due = QDateTime::currentDateTime().addSecs(15);
  due = QDateTime(due.date(), QTime(due.time().hour(), due.time().minute())).addSecs(60);
  std::unique_ptr<TWinTaskScheduler> scheduler;
  ASSERT_EQ(ConnectTaskScheduler(scheduler), 0);
  auto task = scheduler->NewTask();
  task->NewTrigger(ttTime)->SetStartTime(EncodeDateTime(due.date().year(), due.date().month(), due.date().day(),
                                                        due.time().hour(), due.time().minute(), 0, 0));
  TWinTaskAction* exec = task->NewAction(taExec);
  exec->SetExecPath(QStringLiteral("/bin/sh"));
  exec->SetArguments(JoinCommandLine({QStringLiteral("-c"), QStringLiteral("echo ran > ") + dir.file(QStringLiteral("ran"))}));
  task->Settings().SetDisallowOnBatteries(false);
  TWinTaskFolder* folder = scheduler->TaskFolder();
  ASSERT_EQ(folder->RegisterTask(QStringLiteral("Soon"), *task, {}, {}), 0) << folder->ErrorMessage().toStdString();
  ASSERT_EQ(folder->WakerCode(), 0);
  EXPECT_TRUE(Timers().contains("vaultkeep-sched.timer")) << Timers().toStdString();

  const int untilDue = int(QDateTime::currentDateTime().msecsTo(due));
  ASSERT_TRUE(Await([&] { return FileExists(dir.file(QStringLiteral("ran"))); }, std::max(untilDue, 0) + 75000))
      << Timers().toStdString();
  TWinRegisteredTask* registered = folder->Tasks(folder->IndexOfTask(QStringLiteral("Soon")));
  EXPECT_TRUE(Await([&] { return registered->LastResult() == 0; }, 60000)) << registered->LastResult();

  ASSERT_TRUE(folder->DeleteTask(QStringLiteral("Soon")));
  EXPECT_EQ(folder->WakerCode(), 0);
  EXPECT_FALSE(Timers().contains("vaultkeep-sched.timer")) << Timers().toStdString();
  EXPECT_FALSE(FileExists(dir.file(QStringLiteral("home/.config/systemd/user/vaultkeep-sched.timer"))));
  EXPECT_FALSE(FileExists(LogonAutostartFile()));
}
