/*
 * Checks how the scheduler program gets woken: the systemd units, the crontab block and the logon
 * entry that wake it, the choice between them, and the ticking done by the running program when
 * nothing else does it. The fixture points the user's directories into a temporary one and can put
 * a small crontab script first on PATH, so a test installs a waker through the real functions and
 * then reads back the files they left. The last two tests tie the waker to the task store: it has
 * to outlive the deletion of one task and disappear with the last. Environment variables carry the
 * setup, so each test sets or clears those it depends on before it calls the scheduler functions.
 */
#include "scheduler/wakers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "scheduler/sched_tick.h"
#include "scheduler/task_service.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// VK_SOURCE_DIR is a string literal joined to the path by the compiler, so the expected files are
// read from the source tree and not from the directory the test runs in.
QByteArray Fixture(const char* name) { return ReadWholeFile(QStringLiteral(VK_SOURCE_DIR "/tests/data/wakers_test/") + QLatin1String(name)); }

class Wakers : public ::testing::Test {
 protected:
  // Both variables are needed: XDG_CONFIG_HOME takes precedence over HOME for configuration files,
  // and a value inherited from the developer's session would otherwise still apply. PATH stays as
  // it is until FakeCrontab is called.
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("HOME", dir_.path().toUtf8());
  }

  // A stand-in crontab on PATH that keeps the user's table in the file "table".
  void FakeCrontab() {
    const QString bin = dir_.file(QStringLiteral("bin"));
    const QString table = dir_.file(QStringLiteral("table"));
    // Like the real command, "-l" fails with status 1 when there is no table yet. A call without
    // "-l" installs the file named by its first argument and adds a line to "writes", which lets a
    // test count how often the table was written.
    dir_.write(QStringLiteral("bin/crontab"),
               ("#!/bin/sh\n"
                "if [ \"$1\" = -l ]; then\n"
                "  [ -e '" + table + "' ] || { echo 'no crontab for user' >&2; exit 1; }\n"
                "  exec cat '" + table + "'\n"
                "fi\n"
                "echo write >> '" + dir_.file(QStringLiteral("writes")) + "'\n"
                "exec cp \"$1\" '" + table + "'\n").toUtf8());
    // The shell has to read the script as well as start it, hence both permissions.
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/crontab"), QFile::ReadOwner | QFile::ExeOwner));
    // The script's directory comes first so that it hides an installed crontab; the system
    // directories stay because the script itself calls cat and cp.
    env_.set("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toUtf8());
  }

  // Members are destroyed in reverse order, so the directory outlives env_, whose variables hold
  // paths inside it.
  TTempDir dir_;
  TEnvGuard env_;
};

}  // namespace

TEST_F(Wakers, UnitsAndAutostartEntryMatchTheirFixturesAndValidate) {
  const QString program = QStringLiteral("/usr/bin/vaultkeep-sched");
  EXPECT_EQ(SystemdTimerUnit(), Fixture("vaultkeep-sched.timer"));
  EXPECT_EQ(SystemdServiceUnit(program), Fixture("vaultkeep-sched.service"));
  // TWaker::None means no periodic waker, yet the logon autostart entry is still written, which is
  // what the next check reads.
  ASSERT_EQ(InstallWaker(TWaker::None, program), 0);
  EXPECT_EQ(ReadWholeFile(LogonAutostartFile()), Fixture("vaultkeep-sched-logon.desktop"));
  // This needs desktop-file-validate on the machine that runs the tests, as the check further down
  // needs systemd-analyze.
  EXPECT_EQ(RunShell(QStringLiteral("desktop-file-validate '%1' 2>&1").arg(LogonAutostartFile())), 0);

  // The real program, at a path that needs quoting, must be found by systemd.
  const QString odd = dir_.file(QStringLiteral("a dir with 100%, $HOME and commas"));
  // The verification looks for the command on disk and wants it executable, so an invented path
  // would fail even with correct quoting.
  ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SCHED_PROGRAM), odd));
  ASSERT_TRUE(QFile::setPermissions(odd, QFile::ReadOwner | QFile::ExeOwner));
  dir_.write(QStringLiteral("units/vaultkeep-sched.service"), SystemdServiceUnit(odd));
  dir_.write(QStringLiteral("units/vaultkeep-sched.timer"), SystemdTimerUnit());
  QByteArray out;
  // In user mode systemd takes its runtime directory from this variable.
  env_.set("XDG_RUNTIME_DIR", dir_.file(QStringLiteral("units")).toUtf8());
  EXPECT_EQ(RunShell(QStringLiteral("cd '%1' && systemd-analyze verify --user vaultkeep-sched.timer "
                                    "vaultkeep-sched.service 2>&1")
                         .arg(dir_.file(QStringLiteral("units"))),
                     &out),
            0)
      << out.toStdString();
  // Some complaints are printed without changing the exit status, so the output has to be empty
  // too.
  EXPECT_EQ(out, QByteArray()) << out.toStdString();

  // A path systemd or cron cannot carry is refused.
  for (const char* path : {"/opt/a\nb", "/opt/a\"b", "/opt/a'b", "/opt/a\\b", "vaultkeep-sched"})
    EXPECT_TRUE(SystemdServiceUnit(QString::fromUtf8(path)).isEmpty()) << path;
  EXPECT_TRUE(CronBlock(QStringLiteral("/opt/a\rb")).isEmpty());
  // The path is checked even when no periodic waker is asked for, and the failure is reported as a
  // nonzero result.
  EXPECT_NE(InstallWaker(TWaker::None, QStringLiteral("relative/vaultkeep-sched")), 0);
}

TEST_F(Wakers, CrontabBlockComesAndGoesKeepingForeignLines) {
  FakeCrontab();
  const QString program = QStringLiteral("/opt/it's 100%/vaultkeep-sched");
  // Two layers of quoting meet here. For the shell, the apostrophe closes the quoted text, stands
  // escaped by itself and opens it again. For cron, a bare % would end the command, so it gets a
  // backslash, which cron takes off before the shell sees the line. Five stars run the command
  // once a minute.
  const QByteArray block = "# BEGIN vaultkeep-sched: scheduled tasks, kept by Vaultkeep\n"
                           "* * * * * '/opt/it'\\''s 100\\%/vaultkeep-sched' tick\n"
                           "# END vaultkeep-sched\n";
  EXPECT_EQ(CronBlock(program), block);

  const struct {
    const char* name;
    const char* before;  // nullptr: no crontab yet
    QByteArray kept;     // what remains after removal
  } cases[] = {
      {"no crontab", nullptr, ""},
      {"foreign lines", "MAILTO=me\n0 3 * * * /usr/bin/backup-other\n", "MAILTO=me\n0 3 * * * /usr/bin/backup-other\n"},
      {"no final line end", "0 3 * * * other", "0 3 * * * other\n"},
  };
  // In the third case the foreign line lacks its line end. Installing has to add one, or the BEGIN
  // marker would be glued to that line, and the added line end stays after removal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so the table and the write count of the previous case have to
    // go first.
    QFile::remove(dir_.file(QStringLiteral("table")));
    QFile::remove(dir_.file(QStringLiteral("writes")));
    if (c.before) dir_.write(QStringLiteral("table"), c.before);
    // The second round finds the block already there and must neither add another nor fail.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(InstallWaker(TWaker::Cron, program), 0);
      EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("table"))), c.kept + block);
    }
    EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("writes"))), QByteArray("write\n"));  // the second changed nothing
    // Removing a block that is already gone has to succeed as well and leave the foreign lines
    // alone.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(RemoveWaker(TWaker::Cron), 0);
      EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("table"))), c.kept);
    }
    EXPECT_FALSE(QFile::exists(LogonAutostartFile()));
  }

  // A block in the middle is replaced where it stood no more: it moves to the end, once.
  dir_.write(QStringLiteral("table"), "a\n" + block + "b\n");
  ASSERT_EQ(InstallWaker(TWaker::Cron, program), 0);
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("table"))), "a\nb\n" + block);
}

TEST_F(Wakers, TheChoiceFollowsTheEnvironment) {
  FakeCrontab();
  // Without a runtime directory no user manager can be reached, so systemd is out unless
  // VK_SCHED_BACKEND names it.
  env_.unset("XDG_RUNTIME_DIR");
  // A process table with a cron daemon, and one with none.
  dir_.write(QStringLiteral("cron/1/comm"), "systemd\n");
  dir_.write(QStringLiteral("cron/471/comm"), "cron\n");
  dir_.write(QStringLiteral("idle/1/comm"), "systemd\n");
  // Two near misses: "crontab" merely begins with the daemon's name, and "self" is not a process
  // number.
  dir_.write(QStringLiteral("idle/472/comm"), "crontab\n");
  dir_.write(QStringLiteral("idle/self/comm"), "cron\n");
  const QString daemon = dir_.file(QStringLiteral("cron")), none = dir_.file(QStringLiteral("idle"));
  EXPECT_TRUE(CronDaemonRuns(daemon));
  EXPECT_FALSE(CronDaemonRuns(none));
  const struct {
    const char* backend;
    QString proc;
    TWaker waker;
  } cases[] = {{"systemd", none, TWaker::Systemd}, {"cron", none, TWaker::Cron}, {"none", daemon, TWaker::None},
               {"", daemon, TWaker::Cron},          {"", none, TWaker::None}};
  // A named backend beats the process table: cron is chosen with no daemon in sight, and none
  // although one runs. The last two rows leave the decision to the table.
  for (const auto& c : cases) {
    env_.set("VK_SCHED_BACKEND", c.backend);
    EXPECT_EQ(ChooseWaker(c.proc), c.waker) << c.backend << ' ' << c.proc.toStdString();
  }
  // The daemon is still in the table, but no crontab command can be found to install a block with,
  // so cron is no choice.
  env_.set("PATH", "/nonexistent");
  EXPECT_EQ(ChooseWaker(daemon), TWaker::None);
}

TEST_F(Wakers, TheProgramTicksOnlyWhenNoWakerDoes) {
  env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
  const QString tickState = dir_.file(QStringLiteral("state/vaultkeep/scheduler/tick.state"));
  // One ticker serves all rows because it has to remember its last tick. The refused first row
  // must not use up its minute, since the second row ticks at the same time. The third comes 59999
  // ms later, within the same minute, and is refused; the fourth is a new minute, but systemd does
  // the waking.
  TFallbackTicker ticker;
  const struct {
    const char* backend;
    int64_t now;
    bool ticks;
  } cases[] = {{"cron", 60000 * 100, false}, {"none", 60000 * 100, true}, {"none", 60000 * 100 + 59999, false},
               {"systemd", 60000 * 101, false}};
  for (const auto& c : cases) {
    env_.set("VK_SCHED_BACKEND", c.backend);
    EXPECT_EQ(ticker.Tick(c.now), c.ticks) << c.backend << ' ' << c.now;
  }
  // The one tick started records itself.
  QDeadlineTimer deadline(60000);
  while (!QFile::exists(tickState) && !deadline.hasExpired()) QThread::msleep(20);
  // The loop also ends when its 60 seconds run out, so this check tells a finished tick from a
  // timeout.
  EXPECT_TRUE(QFile::exists(tickState));
}

TEST_F(Wakers, TheTickDeletingTheLastExpiredTaskRemovesTheWaker) {
  FakeCrontab();
  env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
  env_.set("VK_SCHED_BACKEND", "cron");
  // PT1H asks for deletion one hour after the trigger's end. "First" ends at 11:00 on March 3 and
  // is due at 12:00 that day, "Last" at 12:00 a day later.
  const auto expiring = [](const char* end) {
    TTaskDefinition def;
    TTaskTrigger once;
    once.StartBoundary = QStringLiteral("2025-03-03T10:00:00");
    once.EndBoundary = QLatin1String(end);
    def.Triggers = {once};
    def.Settings.DeleteExpiredTaskAfter = QStringLiteral("PT1H");
    return def;
  };
  TTaskStore store;
  store.RegisterTask(QStringLiteral("\\"), QStringLiteral("First"), expiring("2025-03-03T11:00:00"));
  store.RegisterTask(QStringLiteral("\\"), QStringLiteral("Last"), expiring("2025-03-04T11:00:00"));
  ASSERT_EQ(InstallWaker(TWaker::Cron, QStringLiteral("/usr/bin/vaultkeep-sched")), 0);
  const QByteArray installed = ReadWholeFile(dir_.file(QStringLiteral("table")));
  ASSERT_FALSE(installed.isEmpty());

  TTickFacts facts;
  // The text has no offset and is read as local time, like the trigger boundaries. The function
  // passed to RunTick returns 0 in place of starting a program.
  const auto tick = [&](const char* local) {
    facts.NowMs = QDateTime::fromString(QLatin1String(local), Qt::ISODate).toMSecsSinceEpoch();
    return RunTick(store, facts, [](const QString&, int64_t) { return 0; });
  };
  // Exactly one hour after the end already counts as expired. One task is left, so the crontab and
  // the logon entry must be untouched.
  EXPECT_EQ(tick("2025-03-03T12:00:00"), 0);
  EXPECT_EQ(store.Tasks(QStringLiteral("\\")).size(), 1u);
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("table"))), installed);
  EXPECT_TRUE(QFile::exists(LogonAutostartFile()));

  EXPECT_EQ(tick("2025-03-04T12:00:00"), 0);
  EXPECT_TRUE(store.Tasks(QStringLiteral("\\")).empty());
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("table"))), QByteArray());
  EXPECT_FALSE(QFile::exists(LogonAutostartFile()));
}

// The waker goes with the last task even when it is no longer the one that
// would be chosen: the crontab block of a cron daemon that has stopped since
// (no daemon in this process table, no user manager), foreign lines kept.
TEST_F(Wakers, TheLastTaskTakesTheWakerItCameWithWhateverRunsNow) {
  // Without an argument the real process table is read, and the test cannot replace that one for
  // DeleteTaskAndWaker, which takes no table.
  if (CronDaemonRuns()) GTEST_SKIP() << "a cron daemon runs here: cron is still the waker of choice";
  FakeCrontab();
  env_.unset("VK_SCHED_BACKEND");
  env_.unset("XDG_RUNTIME_DIR");
  env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
  dir_.write(QStringLiteral("table"), "MAILTO=me\n");
  TTaskStore store;
  for (const char* name : {"First", "Last"}) store.RegisterTask(QStringLiteral("\\"), QLatin1String(name), {});
  ASSERT_EQ(InstallWaker(TWaker::Cron, QStringLiteral("/usr/bin/vaultkeep-sched")), 0);
  const QByteArray installed = ReadWholeFile(dir_.file(QStringLiteral("table")));
  // Makes sure the block really was added; otherwise the comparisons below would pass without
  // testing the removal.
  ASSERT_NE(installed, QByteArray("MAILTO=me\n"));
  // The premise of the test: asking which waker to use now would not lead to the cron block, so
  // the removal has to find it some other way.
  ASSERT_EQ(ChooseWaker(), TWaker::None);

  EXPECT_EQ(DeleteTaskAndWaker(store, QStringLiteral("\\"), QStringLiteral("First")), 0);
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("table"))), installed);
  EXPECT_EQ(DeleteTaskAndWaker(store, QStringLiteral("\\"), QStringLiteral("Last")), 0);
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("table"))), QByteArray("MAILTO=me\n"));
  EXPECT_FALSE(QFile::exists(LogonAutostartFile()));
}
