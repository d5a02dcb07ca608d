#include "scheduler/sched_tick.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "platform/command_line.h"
#include "scheduler/run_shim.h"
#include "scheduler/next_run.h"
#include "support/cpu_clock.h"
#include "support/env_guard.h"
#include "support/run_as.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

int64_t At(const char* local) { return QDateTime::fromString(QLatin1String(local), Qt::ISODate).toMSecsSinceEpoch(); }

TTaskTrigger Trigger(int type, const char* start = "") {
  TTaskTrigger t;
  t.Type = type;
  t.StartBoundary = QLatin1String(start);
  return t;
}

TTaskDefinition Task(std::vector<TTaskTrigger> triggers) {
  TTaskDefinition def;
  def.Triggers = std::move(triggers);
  return def;
}

// The scheduler's program, ticking once with its clock at Now (VK_SCHED_NOW).
void TickProgram(const char* now) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("VK_SCHED_NOW"), QLatin1String(now));
  p.setProcessEnvironment(e);
  p.start(QStringLiteral(VK_SCHED_PROGRAM), {QStringLiteral("tick")});
  EXPECT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Ticks on a store of its own with a fake clock; starts are recorded, not run.
class SchedTick : public ::testing::Test {
 protected:
  SchedTick() : store_(dir_.file(QStringLiteral("config")), dir_.file(QStringLiteral("state"))) {}

  void Add(const QString& name, const TTaskDefinition& def, const QString& folder = QStringLiteral("\\")) {
    store_.RegisterTask(folder, name, def);
  }

  // A tick at Local; the paths it started. Their delays go to delays_.
  std::vector<QString> Tick(const char* local) {
    facts_.NowMs = At(local);
    std::vector<QString> started;
    delays_.clear();
    RunTick(
        store_, facts_,
        [&](const QString& path, int64_t delayMs) {
          started.push_back(path);
          delays_.push_back(delayMs);
          return 0;
        },
        random_);
    return started;
  }

  int Missed(const char* name) { return store_.RunState(QStringLiteral("\\"), QLatin1String(name)).MissedRuns; }

  const TTimeZone berlin_{"Europe/Berlin"};
  TTempDir dir_;
  TTaskStore store_;
  TTickFacts facts_{0, "boot-1", 0, false, true};
  TRandomMs random_ = UniformRandomMs;
  std::vector<int64_t> delays_;
};

using Paths = std::vector<QString>;

}  // namespace

TEST_F(SchedTick, StartsADueTaskOncePerInstant) {
  TTaskTrigger quarter = Trigger(kTriggerDaily, "2025-03-03T08:00:00");
  quarter.RepetitionInterval = QStringLiteral("PT15M");
  quarter.RepetitionDuration = QStringLiteral("PT1H");
  Add(QStringLiteral("Quarter"), Task({quarter}));
  store_.CreateFolder(QStringLiteral("\\"), QStringLiteral("Sub"));
  Add(QStringLiteral("Nested"), Task({Trigger(kTriggerTime, "2025-03-03T08:00:00")}), QStringLiteral("\\Sub"));

  const struct {
    const char* now;
    Paths started;
  } ticks[] = {
      {"2025-03-03T07:59:00", {}},
      {"2025-03-03T08:00:00", {QStringLiteral("\\Quarter"), QStringLiteral("\\Sub\\Nested")}},
      {"2025-03-03T08:00:00", {}},
      {"2025-03-03T08:14:59", {}},
      {"2025-03-03T08:15:01", {QStringLiteral("\\Quarter")}},
      {"2025-03-03T08:16:00", {}},
      {"2025-03-03T08:46:00", {QStringLiteral("\\Quarter")}},  // 08:30 was missed; 08:45 is due
  };
  for (const auto& t : ticks) EXPECT_EQ(Tick(t.now), t.started) << t.now;
  EXPECT_EQ(Missed("Quarter"), 1);
}

// A pipe, and a link to a device, stored as tasks are skipped: the tick never
// waits on them and starts the others.
TEST_F(SchedTick, APipeOrDeviceInTheStoreIsSkipped) {
  Add(QStringLiteral("Due"), Task({Trigger(kTriggerTime, "2025-03-03T08:00:00")}));
  const QByteArray tasks = dir_.file(QStringLiteral("config/tasks")).toUtf8();
  ASSERT_EQ(::mkfifo(tasks + "/Pipe.xml", 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", tasks + "/Zero.xml"), 0);
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "with a reader" : "without a reader");
    const int held = reader ? ::open(tasks + "/Pipe.xml", O_RDWR | O_NONBLOCK) : -1;
    // In a child that an alarm ends: a wait on the pipe fails the test.
    EXPECT_EQ(RunInChild([&] {
                ::alarm(30);
                return Tick(reader ? "2025-03-03T08:00:00" : "2025-03-03T07:59:00") ==
                               (reader ? Paths{QStringLiteral("\\Due")} : Paths{})
                           ? 0
                           : 1;
              }),
              0);
    if (held >= 0) ::close(held);
  }
}

// A repetition every minute that lasts 9,999 days, begun each day since 2000:
// a tick starts the task once for its minute, at the cost of one repetition,
// not of ten thousand that fall on the same instants.
TEST_F(SchedTick, ALongRepetitionBegunEveryDayStartsOnceAtTheCostOfOne) {
  TTaskTrigger every = Trigger(kTriggerDaily, "2000-01-01T00:00:00");
  every.RepetitionInterval = QStringLiteral("PT1M");
  every.RepetitionDuration = QStringLiteral("P9999D");
  Add(QStringLiteral("Contrived"), Task({every}));
  EXPECT_EQ(Tick("2025-03-03T08:00:00"), Paths{QStringLiteral("\\Contrived")});
  const double started = ThreadCpuSeconds();
  EXPECT_EQ(Tick("2025-03-03T08:01:00"), Paths{QStringLiteral("\\Contrived")});
  EXPECT_EQ(Tick("2025-03-03T08:01:30"), Paths{});
  EXPECT_LT(ThreadCpuSeconds() - started, 4.0);  // a hang guard, not a speed goal
  // Begun seven minutes apart each day (1440 is no multiple of 7): the
  // repetitions of different days fall on different instants, each kept.
  const std::vector<int64_t> due = TriggerDueInstants(
      [] {
        TTaskTrigger t = Trigger(kTriggerDaily, "2025-03-01T00:00:00");
        t.RepetitionInterval = QStringLiteral("PT7M");
        t.RepetitionDuration = QStringLiteral("P3D");
        return t;
      }(),
      At("2025-03-03T08:00:00"), At("2025-03-03T08:14:00"));
  // From 1, 2 and 3 March: 08:07 and 08:14, 08:05 and 08:12, 08:03 and 08:10.
  std::vector<int64_t> expected;
  for (const char* at : {"2025-03-03T08:03:00", "2025-03-03T08:05:00", "2025-03-03T08:07:00", "2025-03-03T08:10:00",
                         "2025-03-03T08:12:00", "2025-03-03T08:14:00"})
    expected.push_back(At(at));
  EXPECT_EQ(due, expected);
}

TEST_F(SchedTick, AGapStartsOnceWhenAllowedAndCountsMissedRunsOtherwise) {
  TTaskTrigger hourly = Trigger(kTriggerTime, "2025-03-03T00:00:00");
  hourly.RepetitionInterval = QStringLiteral("PT1H");
  const struct {
    const char* name;
    TTaskTrigger trigger;
    bool startWhenAvailable;
    Paths started;
    int missed;
    const char* lastMissed;  // the latest missed instant
  } cases[] = {
      {"Late", Trigger(kTriggerDaily, "2025-03-03T10:00:00"), true, {QStringLiteral("\\Late")}, 0, ""},
      {"Skipped", Trigger(kTriggerDaily, "2025-03-03T10:00:00"), false, {}, 1, "2025-03-03T10:00:00"},
      // 12:00 is due now; 10:00 and 11:00 were missed.
      {"Hourly", hourly, false, {QStringLiteral("\\Hourly")}, 2, "2025-03-03T11:00:00"},
      {"HourlyLate", hourly, true, {QStringLiteral("\\HourlyLate")}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    store_ = TTaskStore(dir.file(QStringLiteral("config")), dir.file(QStringLiteral("state")));
    TTaskDefinition def = Task({c.trigger});
    def.Settings.StartWhenAvailable = c.startWhenAvailable;
    Add(QLatin1String(c.name), def);
    EXPECT_EQ(Tick("2025-03-03T09:10:00"), Paths());
    EXPECT_EQ(Tick("2025-03-03T12:00:30"), c.started);
    EXPECT_EQ(Missed(c.name), c.missed);
    EXPECT_EQ(store_.RunState(QStringLiteral("\\"), QLatin1String(c.name)).LastMissedTime, QLatin1String(c.lastMissed));
  }
}

TEST_F(SchedTick, TheFirstTickCoversTheMinuteBeforeIt) {
  // The waker's first call comes up to a minute after the task was made.
  Add(QStringLiteral("Soon"), Task({Trigger(kTriggerTime, "2025-03-03T10:00:00")}));
  Add(QStringLiteral("Earlier"), Task({Trigger(kTriggerTime, "2025-03-03T09:59:00")}));
  EXPECT_EQ(Tick("2025-03-03T10:00:01"), Paths{QStringLiteral("\\Soon")});
}

TEST_F(SchedTick, AClockSetBackStartsNothing) {
  TTaskTrigger hourly = Trigger(kTriggerTime, "2025-03-03T00:00:00");
  hourly.RepetitionInterval = QStringLiteral("PT1H");
  Add(QStringLiteral("Hourly"), Task({hourly}));
  EXPECT_EQ(Tick("2025-03-03T11:59:00"), Paths());
  EXPECT_EQ(Tick("2025-03-03T12:00:10"), Paths{QStringLiteral("\\Hourly")});
  EXPECT_EQ(Tick("2025-03-03T09:00:10"), Paths());
  EXPECT_EQ(Missed("Hourly"), 0);
}

TEST_F(SchedTick, ConditionsSkipTheRun) {
  const struct {
    const char* name;
    bool disallowOnBattery, needsNetwork, onBattery, networkUp, starts;
  } cases[] = {
      {"battery", true, false, true, true, false},
      {"battery allowed", false, false, true, true, true},
      {"mains", true, false, false, true, true},
      {"no network", false, true, false, false, false},
      {"network", false, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    store_ = TTaskStore(dir.file(QStringLiteral("config")), dir.file(QStringLiteral("state")));
    TTaskDefinition def = Task({Trigger(kTriggerTime, "2025-03-03T10:00:00")});
    def.Settings.DisallowStartIfOnBatteries = c.disallowOnBattery;
    def.Settings.RunOnlyIfNetworkAvailable = c.needsNetwork;
    Add(QStringLiteral("Job"), def);
    facts_.OnBattery = c.onBattery;
    facts_.NetworkUp = c.networkUp;
    Tick("2025-03-03T09:59:00");
    EXPECT_EQ(Tick("2025-03-03T10:00:00").size(), c.starts ? 1u : 0u);
  }
}

TEST_F(SchedTick, DeletesAnExpiredTask) {
  TTaskTrigger once = Trigger(kTriggerTime, "2025-03-03T10:00:00");
  once.EndBoundary = QStringLiteral("2025-03-03T11:00:00");
  TTaskDefinition expiring = Task({once});
  expiring.Settings.DeleteExpiredTaskAfter = QStringLiteral("PT1H");
  Add(QStringLiteral("Expiring"), expiring);
  Add(QStringLiteral("Kept"), Task({once}));  // no deletion asked
  Tick("2025-03-03T09:00:00");
  Tick("2025-03-03T11:59:00");
  EXPECT_EQ(store_.Tasks(QStringLiteral("\\")).size(), 2u);
  Tick("2025-03-03T12:00:00");
  const std::vector<TStoredTask> left = store_.Tasks(QStringLiteral("\\"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Name, QStringLiteral("Kept"));
}

TEST_F(SchedTick, BootWakeUpAndRegistrationTriggers) {
  Add(QStringLiteral("Boot"), Task({Trigger(kTriggerBoot)}));
  Add(QStringLiteral("Wake"), Task({Trigger(kTriggerEvent)}));
  TTaskTrigger disabledBoot = Trigger(kTriggerBoot);
  disabledBoot.Enabled = false;
  Add(QStringLiteral("Off"), Task({disabledBoot}));
  EXPECT_EQ(Tick("2025-03-03T10:00:00"), Paths());
  EXPECT_EQ(Tick("2025-03-03T10:01:00"), Paths());
  facts_.BootId = "boot-2";
  EXPECT_EQ(Tick("2025-03-03T10:02:00"), Paths{QStringLiteral("\\Boot")});
  facts_.SleptMs += 3600000;
  EXPECT_EQ(Tick("2025-03-03T11:03:00"), Paths{QStringLiteral("\\Wake")});
  EXPECT_EQ(Tick("2025-03-03T11:04:00"), Paths());

  // Created, then changed: once each.
  TTaskDefinition registration = Task({Trigger(kTriggerRegistration)});
  Add(QStringLiteral("Reg"), registration);
  EXPECT_EQ(Tick("2025-03-03T11:05:00"), Paths{QStringLiteral("\\Reg")});
  EXPECT_EQ(Tick("2025-03-03T11:06:00"), Paths());
  registration.RegistrationInfo.Description = QStringLiteral("changed");
  Add(QStringLiteral("Reg"), registration);
  EXPECT_EQ(Tick("2025-03-03T11:07:00"), Paths{QStringLiteral("\\Reg")});
}

TEST_F(SchedTick, LogonStartsOnlyTheUsersTasks) {
  const struct {
    const char* name;
    const char* user;
  } tasks[] = {{"Any", ""}, {"Mine", "alice"}, {"MineWithHost", "HOST\\Alice"}, {"Theirs", "bob"}};
  for (const auto& t : tasks) {
    TTaskTrigger logon = Trigger(kTriggerLogon);
    logon.UserId = QLatin1String(t.user);
    Add(QLatin1String(t.name), Task({logon}));
  }
  TTaskDefinition disabled = Task({Trigger(kTriggerLogon)});
  disabled.Settings.Enabled = false;
  Add(QStringLiteral("Disabled"), disabled);
  Add(QStringLiteral("Daily"), Task({Trigger(kTriggerDaily, "2025-03-03T10:00:00")}));
  Paths started;
  facts_.NowMs = At("2025-03-03T10:00:00");
  FireLogon(store_, facts_, QStringLiteral("alice"), [&](const QString& path, int64_t) {
    started.push_back(path);
    return 0;
  });
  EXPECT_EQ(started, (Paths{QStringLiteral("\\Any"), QStringLiteral("\\Mine"), QStringLiteral("\\MineWithHost")}));
}

TEST_F(SchedTick, TimeTriggersStartARandomPartOfTheirRandomDelayAfterTheirInstant) {
  TTaskTrigger spread = Trigger(kTriggerDaily, "2025-03-03T10:00:00");
  spread.RandomDelay = QStringLiteral("PT30M");
  Add(QStringLiteral("Spread"), Task({spread}));
  Add(QStringLiteral("Plain"), Task({Trigger(kTriggerDaily, "2025-03-03T10:00:00")}));
  std::vector<int64_t> bounds;
  const struct {
    const char* now;
    int64_t drawn;
    std::vector<int64_t> delays;  // Plain, Spread
  } ticks[] = {
      {"2025-03-03T09:59:00", 0, {}},
      // The tick came 20 s after the instant: the run sleeps what is left.
      {"2025-03-03T10:00:20", 1800000, {0, 1800000 - 20000}},
      {"2025-03-04T10:00:20", 1000, {0, 0}},
  };
  for (const auto& t : ticks) {
    random_ = [&](int64_t maxMs) {
      bounds.push_back(maxMs);
      return t.drawn;
    };
    EXPECT_EQ(Tick(t.now).size(), t.delays.size()) << t.now;
    EXPECT_EQ(delays_, t.delays) << t.now;
  }
  EXPECT_EQ(bounds, (std::vector<int64_t>{1800000, 1800000}));  // drawn only for the trigger with one

  // The draw covers its bound, both ends included.
  std::set<int64_t> seen;
  for (int i = 0; i < 400; ++i) seen.insert(UniformRandomMs(1));
  EXPECT_EQ(seen, (std::set<int64_t>{0, 1}));
  EXPECT_EQ(UniformRandomMs(0), 0);
}

TEST_F(SchedTick, EventTriggersStartTheirDelayAfterTheEvent) {
  const auto delayed = [](int type, const char* delay) {
    TTaskTrigger t = Trigger(type);
    t.Delay = QLatin1String(delay);
    return t;
  };
  Add(QStringLiteral("Boot"), Task({delayed(kTriggerBoot, "PT5M")}));
  Add(QStringLiteral("BootSoon"), Task({delayed(kTriggerBoot, "PT30S")}));
  Add(QStringLiteral("Wake"), Task({delayed(kTriggerEvent, "PT2M")}));
  Add(QStringLiteral("Logon"), Task({delayed(kTriggerLogon, "PT1M")}));
  Tick("2025-03-03T10:00:00");
  // Booted a minute ago: the boot's delays count from then.
  facts_.BootId = "boot-2";
  facts_.UpMs = 60000;
  EXPECT_EQ(Tick("2025-03-03T10:01:00"), (Paths{QStringLiteral("\\Boot"), QStringLiteral("\\BootSoon")}));
  EXPECT_EQ(delays_, (std::vector<int64_t>{240000, 0}));
  facts_.SleptMs += 3600000;
  EXPECT_EQ(Tick("2025-03-03T11:02:00"), Paths{QStringLiteral("\\Wake")});
  EXPECT_EQ(delays_, std::vector<int64_t>{120000});

  std::vector<int64_t> logon;
  FireLogon(store_, facts_, QStringLiteral("alice"), [&](const QString&, int64_t delayMs) {
    logon.push_back(delayMs);
    return 0;
  });
  EXPECT_EQ(logon, std::vector<int64_t>{60000});
}

// The run sleeps in this process: its announcement must not close the test's output.
TEST_F(SchedTick, TheRunSleepsItsDelayBeforeItReadsTheTask) {
  const auto task = [&](const char* word) {
    TTaskDefinition def = Task({Trigger(kTriggerTime, "2025-03-03T10:00:00")});
    def.Settings.Priority = 4;  // normal: the test process keeps its nice level
    TTaskAction exec;
    exec.Path = QStringLiteral("/bin/sh");
    exec.Arguments = JoinCommandLine({QStringLiteral("-c"), QStringLiteral("echo %1 >> runs").arg(QLatin1String(word))});
    exec.WorkingDirectory = dir_.path();
    def.Actions = {exec};
    return def;
  };
  Add(QStringLiteral("Job"), task("before"));
  std::vector<int64_t> slept;
  const int savedStdout = dup(STDOUT_FILENO);
  const int code = RunScheduledTask(store_, QStringLiteral("\\Job"), 90000, [&](int64_t ms) {
    slept.push_back(ms);
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("runs"))));
    Add(QStringLiteral("Job"), task("after"));  // changed while the run sleeps
  });
  fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slept, std::vector<int64_t>{90000});
  EXPECT_EQ(ReadWholeFile(dir_.file(QStringLiteral("runs"))), QByteArray("after\n"));
  EXPECT_EQ(store_.RunState(QStringLiteral("\\"), QStringLiteral("Job")).LastResult, 0);
}

// The program itself on a task written into the store by hand.
TEST_F(SchedTick, TheProgramRunsAOneTimeTaskOnce) {
  const TTempDir dir;
  TEnvGuard env;
  env.set("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
  env.set("XDG_STATE_HOME", dir.file(QStringLiteral("state")).toUtf8());
  env.set("VK_SCHED_BACKEND", "none");
  const QString action = JoinCommandLine({QStringLiteral("-c"), QStringLiteral("echo run >> ") + dir.file(QStringLiteral("runs"))});
  QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <Triggers><TimeTrigger><StartBoundary>2025-06-01T10:00:00</StartBoundary></TimeTrigger></Triggers>\n"
      "  <Settings><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries></Settings>\n"
      "  <Actions><Exec><Command>/bin/sh</Command><Arguments>%1</Arguments></Exec></Actions>\n"
      "</Task>\n");
  xml = xml.arg(action.toHtmlEscaped());
  dir.write(QStringLiteral("config/vaultkeep/scheduler/tasks/Once.xml"), xml.toUtf8());
  TTaskStore store;

  const auto result = [&] { return store.RunState(QStringLiteral("\\"), QStringLiteral("Once")).LastResult; };
  TickProgram("2025-06-01T09:59:00");
  TickProgram("2025-06-01T10:01:00");
  // The run goes on detached: wait for its result.
  QDeadlineTimer deadline(60000);
  while (result() == kTaskHasNotRun && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(result(), 0);
  TickProgram("2025-06-01T10:01:00");
  // A run that started has its program on record until it ends, and the end appends.
  const auto running = [&] { return store.RunState(QStringLiteral("\\"), QStringLiteral("Once")).Pid != 0; };
  QDeadlineTimer ended(60000);
  while (running() && !ended.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("runs"))), QByteArray("run\n"));
}

// The nights the clocks change, north and south, with the tick reading the
// epoch clock and the zone's local time: every daily task runs once a day at
// its time (a time that occurs twice, the first time; one the clocks skip,
// when they resume), and a run missed while the computer was off once after.
TEST(SchedTickClockChange, DailyTasksRunOnceADayAtTheirTimeAndOnceAfterAMiss) {
  const struct {
    const char* zone;
    const char* day;
  } nights[] = {
      {"Europe/Berlin", "2025-10-26"},     // 03:00 summer time goes back to 02:00
      {"Europe/Berlin", "2025-03-30"},     // 02:00 goes forward to 03:00
      {"Australia/Sydney", "2025-04-06"},  // 03:00 summer time goes back to 02:00
      {"Australia/Sydney", "2025-10-05"},  // 02:00 goes forward to 03:00
  };
  const QTime slotTimes[] = {QTime(1, 30), QTime(2, 0), QTime(2, 30), QTime(3, 0)};
  constexpr int64_t kMinute = 60000;
  // Ticks ten minutes apart: every slot falls on one (the zones' offsets are
  // whole hours), and a slot a tick reads wrongly still shows, as a start
  // at another instant or a missed run.
  constexpr int64_t kTickStep = 10 * kMinute;
  struct TEpochClockGuard {
    ~TEpochClockGuard() { SetEpochClock({}); }
  } restore;
  int64_t clock = 0;
  SetEpochClock([&clock] { return clock; });

  for (const auto& night : nights) {
    SCOPED_TRACE(std::string(night.zone) + " " + night.day);
    const TTimeZone zone(night.zone);
    const QDate day = QDate::fromString(QLatin1String(night.day), Qt::ISODate);
    const auto midnight = [](QDate d) { return QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch(); };
    // Where a slot falls, read off the wall clock minute by minute: the first
    // minute that shows it or a later time of that day.
    const auto due = [&](QDate d, QTime slot) {
      for (int64_t ms = midnight(d);; ms += kMinute) {
        const QDateTime wall = QDateTime::fromMSecsSinceEpoch(ms);
        if (wall.date() > d || wall.time() >= slot) return ms;
      }
    };
    const auto name = [](const char* kind, QTime slot) {
      return QLatin1String(kind) + slot.toString(QStringLiteral("HHmm"));
    };
    const auto makeStore = [&](const TTempDir& dir) {
      TTaskStore store(dir.file(QStringLiteral("config")), dir.file(QStringLiteral("state")));
      for (const QTime& slot : slotTimes)
        for (const bool late : {false, true}) {
          TTaskDefinition def =
              Task({Trigger(kTriggerDaily, qPrintable(QDateTime(day.addDays(-3), slot).toString(Qt::ISODate)))});
          def.Settings.StartWhenAvailable = late;
          def.Settings.DisallowStartIfOnBatteries = false;
          store.RegisterTask(QStringLiteral("\\"), name(late ? "Late" : "Daily", slot), def);
        }
      return store;
    };
    // A tick at the instant At, as the waker's would read the clock; the
    // starts it makes are noted with the instant they are due.
    std::map<QString, std::vector<int64_t>> started;
    const auto tick = [&](TTaskStore& store, int64_t at) {
      clock = at;
      TTickFacts facts = ReadTickFacts();
      facts.BootId = "boot-1";
      facts.SleptMs = 0;
      facts.OnBattery = false;
      RunTick(store, facts, [&](const QString& path, int64_t delayMs) {
        started[path.mid(1)].push_back(at + delayMs);
        return 0;
      });
    };
    const auto tickEvery = [&](TTaskStore& store, int64_t from, int64_t to) {
      for (int64_t at = from; at <= to; at += kTickStep) tick(store, at);
    };
    const auto missed = [](TTaskStore& store, const QString& task) {
      return store.RunState(QStringLiteral("\\"), task).MissedRuns;
    };

    // On all night and the next: each task once a night, on time. (The store
    // lies on a tmpfs where there is one: each tick writes its state durably.)
    const char* base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? "/dev/shm" : nullptr;
    {
      const TTempDir dir(base);
      TTaskStore store = makeStore(dir);
      started.clear();
      for (const QDate d : {day, day.addDays(1)}) tickEvery(store, midnight(d), midnight(d) + 5 * 60 * kMinute);
      for (const QTime& slot : slotTimes)
        for (const char* kind : {"Daily", "Late"}) {
          SCOPED_TRACE(name(kind, slot).toStdString());
          EXPECT_EQ(started[name(kind, slot)], (std::vector<int64_t>{due(day, slot), due(day.addDays(1), slot)}));
          EXPECT_EQ(missed(store, name(kind, slot)), 0);
        }
    }
    // Off from 01:00 to 05:00: a task that may start late starts once when the
    // computer is back, the others count one missed run.
    {
      const TTempDir dir(base);
      TTaskStore store = makeStore(dir);
      started.clear();
      const int64_t back = QDateTime(day, QTime(5, 0)).toMSecsSinceEpoch();
      tickEvery(store, midnight(day), QDateTime(day, QTime(1, 0)).toMSecsSinceEpoch());
      tickEvery(store, back, back + 30 * kMinute);
      for (const QTime& slot : slotTimes) {
        SCOPED_TRACE(slot.toString().toStdString());
        EXPECT_EQ(started[name("Late", slot)], std::vector<int64_t>{back});
        EXPECT_EQ(missed(store, name("Late", slot)), 0);
        EXPECT_EQ(started[name("Daily", slot)], std::vector<int64_t>{});
        EXPECT_EQ(missed(store, name("Daily", slot)), 1);
      }
    }
  }
}

// The program's clock given as an instant with its offset: at 02:00 summer
// time on the night the clocks go back, a task of 02:00 runs on time.
TEST_F(SchedTick, TheProgramTakesItsClockAsAnInstant) {
  const TTempDir dir;
  TEnvGuard env;
  env.set("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
  env.set("XDG_STATE_HOME", dir.file(QStringLiteral("state")).toUtf8());
  env.set("VK_SCHED_BACKEND", "none");
  TTaskStore store;
  TTaskDefinition def = Task({Trigger(kTriggerDaily, "2025-10-24T02:00:00")});
  def.Settings.DisallowStartIfOnBatteries = false;
  TTaskAction echo;
  echo.Type = kActionExec;
  echo.Path = QStringLiteral("/bin/sh");
  echo.Arguments =
      JoinCommandLine({QStringLiteral("-c"), QStringLiteral("echo run >> ") + dir.file(QStringLiteral("runs"))});
  def.Actions.push_back(echo);
  store.RegisterTask(QStringLiteral("\\"), QStringLiteral("Night"), def);
  const auto state = [&] { return store.RunState(QStringLiteral("\\"), QStringLiteral("Night")); };
  TickProgram("2025-10-26T01:59:00+02:00");
  TickProgram("2025-10-26T02:00:30+02:00");
  EXPECT_EQ(state().MissedRuns, 0);
  QDeadlineTimer deadline(60000);
  while ((state().LastResult == kTaskHasNotRun || state().Pid != 0) && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("runs"))), QByteArray("run\n"));
}
