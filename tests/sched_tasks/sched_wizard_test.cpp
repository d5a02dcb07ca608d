// The wizard's saving and filling rules over a real store of the test's own:
// every cycle saved, registered, read back from the store and opened again
// shows the same controls; the start, the end boundary, "Last" among the days
// of a month, a changed cycle, kinds the wizard cannot edit, and what an import
// reads.
#include "sched_tasks/sched_wizard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <ostream>

#include "foundation/date_time.h"
#include "scheduler/task_service.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

}  // namespace

void PrintTo(const TScheduleForm& f, std::ostream* os) {
  const TAdvancedSettings& a = f.AdvSet;
  *os << "cycle " << f.Cycle << " enabled " << f.Enabled << " start " << DateTimeToIsoText(f.Start, false).toStdString()
      << " everyDay " << f.EveryDay << " days " << f.Days << " weeks " << f.Weeks << " weekDays " << f.WeekDays
      << " dayOfMonth " << f.DayOfMonth << " monthDays " << f.MonthDays << " monthStart " << f.MonthStart
      << " formWeekdays " << f.FormWeekdays << " months " << f.Months << " random " << f.Random << "/" << f.RandomSecs
      << " activate " << f.Activate << " delay " << f.DelayOn << "/" << f.DelaySecs << " logon "
      << f.LogonUser.toStdString() << " query " << f.Query.size() << " end " << a.UseEndDate << "/"
      << DateTimeToIsoText(a.EndDate, false).toStdString() << " repeat " << a.RepeatTask << "/" << a.MinutesInterval
      << "/" << a.MinutesDuration << " stop " << a.StopEndDuration << " limit " << a.UseLimit << "/" << a.MinutesLimit
      << " conditions " << a.ReRun << a.PowerOnly << a.StopBattery << a.WakeUp << a.NetworkOnly;
}

namespace {

const TDateTime kNow = EncodeDateTime(2026, 3, 2, 9, 15, 0, 0);

class SchedWizardSave : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
    env_.set("VK_SCHED_BACKEND", "none");
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
  }

  TSchedWizardForm NewForm() {
    TSchedWizardForm form;
    form.Command.FPath = dir_.path() + u'/';
    form.Reset(kNow);
    form.Command.Tasks = QStringLiteral("Daily.buj");
    return form;
  }

  // Saves Form as schedule W of the stored task Name (a new task when there
  // is none), registers it and returns the store's definition.
  TTaskDefinition SaveAndRegister(const TSchedWizardForm& form, const QString& name, int w, bool replaceW = false) {
    TWinTaskFolder& folder = *scheduler_->TaskFolder();
    folder.Refresh();
    const int at = folder.IndexOfTask(name);
    std::unique_ptr<TWinTask> fresh;
    TWinTask* task;
    if (at >= 0) {
      task = &folder.Tasks(at)->Definition();
    } else {
      fresh = scheduler_->NewTask();
      task = fresh.get();
    }
    form.Save(*task, w, replaceW, QStringLiteral("/usr/bin/vaultkeep"));
    const TSchedRegistration reg = RegisterWizardTask(folder, name, *task, form.Account);
    EXPECT_EQ(reg.Result, mrOk) << reg.Error.toStdString();
    return Stored(name);
  }

  TTaskDefinition Stored(const QString& name) {
    for (const TStoredTask& t : scheduler_->Store().Tasks(QStringLiteral("\\")))
      if (t.Name == name) return t.Definition;
    ADD_FAILURE() << "no task " << name.toStdString();
    return {};
  }

  // Opens schedule W of the stored task Name into a fresh form.
  TSchedWizardForm Open(const QString& name, int w, QString* error = nullptr) {
    TWinTaskFolder& folder = *scheduler_->TaskFolder();
    folder.Refresh();
    TSchedWizardForm form;
    form.Command.FPath = dir_.path() + u'/';
    const QString e = form.Fill(folder.Tasks(folder.IndexOfTask(name))->Definition(), name, w, true, kNow);
    if (error) *error = e;
    else EXPECT_EQ(e, QString());
    return form;
  }

  TTempDir dir_;
  TEnvGuard env_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
};

}  // namespace

TEST_F(SchedWizardSave, EveryCycleOpensAgainAsItWasSaved) {
  const TDateTime start = EncodeDateTime(2026, 3, 4, 8, 30, 0, 0);
  const struct {
    const char* name;
    std::function<void(TScheduleForm&)> set;
    std::function<void(TScheduleForm&)> expect;  // what opening shows where it differs
  } cases[] = {
      {"daily", [](TScheduleForm& f) { f.Cycle = scDaily; }, {}},
      {"every third day",
       [](TScheduleForm& f) {
         f.Cycle = scDaily;
         f.EveryDay = false;
         f.Days = 3;
       },
       {}},
      {"weekly on two days every two weeks",
       [](TScheduleForm& f) {
         f.Cycle = scWeekly;
         f.Weeks = 2;
         f.WeekDays = 2 | 8;
       },
       {}},
      {"monthly on days with Last",
       [](TScheduleForm& f) {
         f.Cycle = scMonthly;
         f.MonthDays = 1u | 1u << 14 | kFormLastDay;
         f.Months = 1 | 64;
       },
       {}},
      {"monthly on the last day alone",
       [](TScheduleForm& f) {
         f.Cycle = scMonthly;
         f.MonthDays = kFormLastDay;
       },
       {}},
      {"monthly with no day is day 1",
       [](TScheduleForm& f) {
         f.Cycle = scMonthly;
         f.MonthDays = 0;
       },
       [](TScheduleForm& f) { f.MonthDays = 1; }},
      {"monthly on weekdays",
       [](TScheduleForm& f) {
         f.Cycle = scMonthly;
         f.DayOfMonth = false;
         f.MonthStart = 2 | 16;
         f.FormWeekdays = 2 | 64;  // Tuesday, Sunday
       },
       {}},
      {"monthly on weekdays with empty lists",
       [](TScheduleForm& f) {
         f.Cycle = scMonthly;
         f.DayOfMonth = false;
         f.MonthStart = 0;
         f.FormWeekdays = 0;
       },
       [](TScheduleForm& f) {
         f.MonthStart = 1;
         f.FormWeekdays = 1;
       }},
      {"one time with a random delay",
       [](TScheduleForm& f) {
         f.Cycle = scOneTime;
         f.Random = true;
         f.RandomSecs = 90;
       },
       {}},
      {"logon without a start, with a delay",
       [](TScheduleForm& f) {
         f.Cycle = scLogon;
         f.Activate = false;
         f.DelayOn = true;
         f.DelaySecs = 300;
       },
       // Without a start the pickers show the time of opening.
       [](TScheduleForm& f) { f.Start = kNow; }},
      {"wake-up with its own query",
       [](TScheduleForm& f) {
         f.Cycle = scWakeUp;
         f.Query = QStringLiteral("<QueryList><Query Id=\"0\"/></QueryList>");
       },
       {}},
      {"repeating with a limit and an end, disabled",
       [](TScheduleForm& f) {
         f.Cycle = scDaily;
         f.Enabled = false;
         f.AdvSet.RepeatTask = true;
         f.AdvSet.MinutesInterval = 90;
         f.AdvSet.MinutesDuration = 600;
         f.AdvSet.StopEndDuration = true;
         f.AdvSet.UseLimit = true;
         f.AdvSet.MinutesLimit = 120;
         f.AdvSet.UseEndDate = true;
         f.AdvSet.EndDate = EncodeDateTime(2026, 6, 1, 14, 0, 0, 0);
         f.AdvSet.ReRun = true;
         f.AdvSet.PowerOnly = false;
         f.AdvSet.StopBattery = false;
         f.AdvSet.WakeUp = true;
         f.AdvSet.NetworkOnly = true;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSchedWizardForm form = NewForm();
    form.Schedule.Start = start;
    c.set(form.Schedule);
    const QString name = QString::fromLatin1(c.name);
    SaveAndRegister(form, name, -1);
    const TSchedWizardForm opened = Open(name, 0);
    TScheduleForm expected = form.Schedule;
    if (c.expect) c.expect(expected);
    // An end that was never set proposes one a year after the registration.
    if (!expected.AdvSet.UseEndDate) expected.AdvSet.EndDate = opened.Schedule.AdvSet.EndDate;
    EXPECT_EQ(opened.Schedule, expected);
  }
}

TEST_F(SchedWizardSave, LastDayIsItsOwnFlagBesideTheDays) {
  TSchedWizardForm form = NewForm();
  form.Schedule.Cycle = scMonthly;
  form.Schedule.MonthDays = 1u << 4 | kFormLastDay;
  const TTaskDefinition def = SaveAndRegister(form, QStringLiteral("M"), -1);
  ASSERT_EQ(def.Triggers.size(), 1u);
  EXPECT_EQ(def.Triggers[0].Type, kTriggerMonthly);
  EXPECT_EQ(def.Triggers[0].DaysOfMonth, 1u << 4 | kLastDayOfMonthBit);
  // Editing it in place to "Last" alone drops day 5.
  TSchedWizardForm edit = Open(QStringLiteral("M"), 0);
  edit.Schedule.MonthDays = kFormLastDay;
  EXPECT_EQ(SaveAndRegister(edit, QStringLiteral("M"), 0).Triggers[0].DaysOfMonth, kLastDayOfMonthBit);
}

TEST_F(SchedWizardSave, StartsAndEnds) {
  // A one-time start picked with seconds starts at the nearest minute.
  TSchedWizardForm form = NewForm();
  form.Schedule.Cycle = scOneTime;
  form.Schedule.Start = EncodeDateTime(2026, 3, 5, 14, 30, 40, 0);
  TTaskDefinition def = SaveAndRegister(form, QStringLiteral("Once"), -1);
  EXPECT_EQ(def.Triggers[0].StartBoundary, QStringLiteral("2026-03-05T14:31:00"));
  EXPECT_EQ(def.Triggers[0].EndBoundary, QString());

  // An end not after the start becomes the start plus a minute.
  form.Schedule.AdvSet.UseEndDate = true;
  form.Schedule.AdvSet.EndDate = EncodeDateTime(2026, 3, 5, 14, 31, 0, 0);
  def = SaveAndRegister(form, QStringLiteral("Once"), 0);
  EXPECT_EQ(def.Triggers[0].EndBoundary, QStringLiteral("2026-03-05T14:32:00"));

  // An unchanged schedule keeps its end, also one that has passed.
  for (const TDateTime end : {EncodeDateTime(2026, 5, 1, 14, 0, 0, 0), EncodeDateTime(2026, 1, 1, 14, 0, 0, 0)}) {
    TSchedWizardForm daily = NewForm();
    daily.Schedule.Start = EncodeDateTime(2025, 12, 1, 8, 0, 0, 0);
    daily.Schedule.AdvSet.UseEndDate = true;
    daily.Schedule.AdvSet.EndDate = end;
    SaveAndRegister(daily, QStringLiteral("Ends"), 0, true);
    const TSchedWizardForm opened = Open(QStringLiteral("Ends"), 0);
    EXPECT_TRUE(opened.Schedule.AdvSet.UseEndDate);
    EXPECT_EQ(opened.Schedule.AdvSet.EndDate, end);
    def = SaveAndRegister(opened, QStringLiteral("Ends"), 0);
    ASSERT_EQ(def.Triggers.size(), 1u);
    EXPECT_EQ(def.Triggers[0].EndBoundary, DateTimeToIsoText(end, false));
  }
}

TEST_F(SchedWizardSave, AnotherCycleReplacesTheScheduleAtTheEnd) {
  TSchedWizardForm form = NewForm();
  SaveAndRegister(form, QStringLiteral("T"), -1);
  form.Schedule.Cycle = scWeekly;
  SaveAndRegister(form, QStringLiteral("T"), -1);
  TSchedWizardForm edit = Open(QStringLiteral("T"), 0);
  EXPECT_EQ(edit.TriggerTitle, QStringLiteral("1st Schedule"));
  EXPECT_EQ(edit.Schedule.Cycle, scDaily);
  edit.Schedule.Cycle = scMonthly;
  TWinTaskFolder& folder = *scheduler_->TaskFolder();
  folder.Refresh();
  TWinTask& task = folder.Tasks(folder.IndexOfTask(QStringLiteral("T")))->Definition();
  EXPECT_EQ(edit.Save(task, 0, false, QStringLiteral("/usr/bin/vaultkeep")), 1);
  ASSERT_EQ(RegisterWizardTask(folder, QStringLiteral("T"), task, edit.Account).Result, mrOk);
  const TTaskDefinition def = Stored(QStringLiteral("T"));
  ASSERT_EQ(def.Triggers.size(), 2u);
  EXPECT_EQ(def.Triggers[0].Type, kTriggerWeekly);
  EXPECT_EQ(def.Triggers[1].Type, kTriggerMonthly);
}

TEST_F(SchedWizardSave, KindsTheWizardCannotEditAreRefused) {
  const struct {
    const char* name;
    int type;
    const char* user;
    const char* kind;
  } cases[] = {
      {"logon of any user", kTriggerLogon, "", "At log on"},
      {"boot", kTriggerBoot, "", "At startup"},
      {"idle", kTriggerIdle, "", "On idle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTaskDefinition def;
    TTaskTrigger t;
    t.Type = c.type;
    t.UserId = QLatin1String(c.user);
    def.Triggers = {t};
    scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("X"), def);
    QString error;
    Open(QStringLiteral("X"), 0, &error);
    EXPECT_EQ(error, QStringLiteral("The trigger mode \"%1\" is not supported by Vaultkeep.\nDelete this schedule on the "
                                    "scheduler page and add a new one!")
                         .arg(QLatin1String(c.kind)));
  }
}

TEST_F(SchedWizardSave, AccountErrorsMayBeAskedAgain) {
  const struct {
    uint32_t code;
    bool invalidParameter;
    bool retry;
  } cases[] = {
      {0x8007052Eu, false, true},  {0x80070534u, false, true}, {0x8007052Du, false, false},
      {0x80070535u, false, false}, {0x80070057u, true, true},  {0x80070057u, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAccountError(c.code, c.invalidParameter), c.retry) << std::hex << c.code;

  // Another user's account cannot keep a task here.
  TSchedWizardForm form = NewForm();
  form.Account.LoggedUser = false;
  form.Account.User = QStringLiteral("somebody-else");
  auto task = scheduler_->NewTask();
  form.Save(*task, -1, false, QStringLiteral("/usr/bin/vaultkeep"));
  const TSchedRegistration reg =
      RegisterWizardTask(*scheduler_->TaskFolder(), QStringLiteral("Other"), *task, form.Account);
  EXPECT_EQ(reg.Result, mrRetry);
  EXPECT_TRUE(reg.Error.startsWith(QStringLiteral("Could not create or modify scheduled task!\n"))) << reg.Error.toStdString();
  EXPECT_TRUE(scheduler_->Store().Tasks(QStringLiteral("\\")).empty());
}

TEST(SchedWizardAccount, TheNoteSaysWhenAnyUserNeedsLingering) {
  EXPECT_EQ(AccountPageNote(false, TWaker::Systemd, false), QString());
  EXPECT_EQ(AccountPageNote(true, TWaker::Cron, false), QString());
  EXPECT_EQ(AccountPageNote(true, TWaker::Systemd, true), QString());
  EXPECT_FALSE(AccountPageNote(true, TWaker::Systemd, false).isEmpty());
  TTempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("alice"))));
  EXPECT_TRUE(UserLingers(QStringLiteral("alice"), dir.path()));
  EXPECT_FALSE(UserLingers(QStringLiteral("bob"), dir.path()));
  EXPECT_FALSE(UserLingers(QStringLiteral("../x"), dir.path()));
}

// A task file to import is read only when it is a regular file of a task's
// size: a pipe at the name (with a writer ready to send a valid task) and an
// oversized file are refused unread and change nothing.
TEST(SchedWizardImport, OnlyARegularFileOfATasksSizeIsRead) {
  const TTempDir dir;
  TWinTask source;
  source.NewTrigger(ttDaily)->SetStartTime(EncodeDateTime(2026, 3, 2, 7, 5, 0, 0));
  const QByteArray xml = source.XmlText().toUtf8();
  dir.write(QStringLiteral("task.xml"), xml);
  TWinTask plain;
  EXPECT_EQ(ImportTaskFile(plain, dir.file(QStringLiteral("task.xml"))), QString());
  EXPECT_EQ(plain.Definition().Triggers, source.Definition().Triggers);

  const QString fifo = dir.file(QStringLiteral("pipe.xml"));
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  QProcess writer;
  writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" > \"$2\""),
                                           QStringLiteral("sh"), dir.file(QStringLiteral("task.xml")), fifo});
  ASSERT_TRUE(writer.waitForStarted());
  dir.write(QStringLiteral("large.xml"), xml + QByteArray(4 << 20, ' '));
  const struct {
    const char* name;
    QString error;
  } cases[] = {
      {"pipe.xml", QStringLiteral("\"%1\" is not a regular file.").arg(fifo)},
      {"large.xml", QStringLiteral("The file is too large for a scheduled task.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWinTask task;
    EXPECT_EQ(ImportTaskFile(task, dir.file(QLatin1String(c.name))), c.error);
    EXPECT_EQ(task.TriggerCount(), 0);
  }
  writer.kill();
  writer.waitForFinished();
}
