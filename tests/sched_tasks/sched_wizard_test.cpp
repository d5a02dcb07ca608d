// The wizard's saving and filling rules over a real store of the test's own:
// every cycle saved, registered, read back from the store and opened again
// shows the same controls; the start, the end boundary, "Last" among the days
// of a month, a changed cycle, kinds the wizard cannot edit, and what an import
// reads; how a new task is named, asked for, imported or prepared, when an
// existing task of the proposed name is edited instead and when the wizard
// ends; removing a schedule, with the password asked only where the task
// runs with one.
#include "sched_tasks/sched_wizard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <ostream>

#include "foundation/date_time.h"
#include "foundation/system_info.h"
#include "sched_tasks/sched_connection.h"
#include "scheduler/task_service.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

}  // namespace

// GoogleTest prints a form through this function when a comparison fails. It is found by
// argument-dependent lookup, so it has to stay beside TScheduleForm and outside the unnamed
// namespaces around it. A field missing here can still fail a comparison, but both printed forms
// then look alike; the query is such a case in part, as just its length is printed.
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

// The tests hand this fixed time to Reset, Fill and the requests instead of reading the clock, so
// expected values can name it exactly. Ends and starts below count as past or future against it.
const TDateTime kNow = EncodeDateTime(2026, 3, 2, 9, 15, 0, 0);

class SchedWizardSave : public ::testing::Test {
 protected:
  // The variables have to be set before the connection is made, since they direct the store into
  // the temporary directory and choose the backend.
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    env_.set("XDG_STATE_HOME", dir_.file(QStringLiteral("state")).toUtf8());
    env_.set("VK_SCHED_BACKEND", "none");
    // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests
    // dereference scheduler_ without checking it.
    ASSERT_EQ(ConnectTaskScheduler(scheduler_), 0);
  }

  // Gives a form as the wizard shows it for a new schedule at kNow. Tasks is filled in after
  // Reset, so nothing Reset does to the command can undo it.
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
    // The folder keeps its own list of tasks, so it is refreshed before the lookup; a task
    // registered earlier in the same test is then found and edited rather than made anew.
    TWinTaskFolder& folder = *scheduler_->TaskFolder();
    folder.Refresh();
    const int at = folder.IndexOfTask(name);
    std::unique_ptr<TWinTask> fresh;
    TWinTask* task;
    if (at >= 0) {
      // An existing task is changed directly in the folder's object, while a new one is owned by
      // fresh until this method returns. The raw pointer lets both go through the same Save and
      // registration.
      task = &folder.Tasks(at)->Definition();
    } else {
      fresh = scheduler_->NewTask();
      task = fresh.get();
    }
    form.Save(*task, w, replaceW, QStringLiteral("/usr/bin/vaultkeep"));
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and do not compile
    // in a function that returns one. After a failed registration the method still goes on to read
    // the store.
    const TSchedRegistration reg = RegisterWizardTask(folder, name, *task, form.Account);
    EXPECT_EQ(reg.Result, mrOk) << reg.Error.toStdString();
    return Stored(name);
  }

  // Reads the store itself and not the folder's list, so the tests compare what was really kept. A
  // missing name is recorded as a failure and gives an empty definition without triggers.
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
    // A caller that passes error takes over the check of Fill's message; without it, a message
    // that is not empty fails the test.
    if (error) *error = e;
    else EXPECT_EQ(e, QString());
    return form;
  }

  // Members are destroyed in reverse order: the scheduler goes first, then the environment guard,
  // and the directory that holds the store last. Reordering them would pull the directory away
  // under a live scheduler.
  TTempDir dir_;
  TEnvGuard env_;
  std::unique_ptr<TWinTaskScheduler> scheduler_;
};

}  // namespace

// Each case changes a fresh form with set, saves it, opens it from the store and compares the
// whole schedule. Where opening rightly shows something else than was saved, expect applies that
// difference to the expected copy. The case's name is also the task's name, so names must differ:
// a repeated one would add a second schedule to the first task, and opening schedule 0 would show
// the wrong one.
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
         // Bit n-1 stands for day n, so this picks days 1 and 15, with Last as a flag of its own.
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
         // A monthly schedule needs at least one day, so an empty mask is saved as bit 0, the 1st,
         // and the reopened form shows that day ticked.
         f.MonthDays = 0;
       },
       [](TScheduleForm& f) { f.MonthDays = 1; }},
      {"monthly on weekdays",
       [](TScheduleForm& f) {
         f.Cycle = scMonthly;
         f.DayOfMonth = false;
         f.MonthStart = 2 | 16;
         // This mask starts the week on Monday: bit 0 is Monday, 2 is Tuesday and 64 is Sunday.
         // The value 1 that replaces an empty list in the next case is therefore Monday.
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
         // With the start switched off none is stored, so the value set in the form before this
         // case cannot come back.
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
         // Interval, duration and limit are three different figures, 90, 600 and 120 minutes, so a
         // mix-up among them on the way through the store would show.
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
    // The common start is set before the case's own changes, which leaves a case free to choose
    // another.
    form.Schedule.Start = start;
    c.set(form.Schedule);
    const QString name = QString::fromLatin1(c.name);
    // -1 adds a schedule; as the task is new, it becomes number 0, the one opened next.
    SaveAndRegister(form, name, -1);
    const TSchedWizardForm opened = Open(name, 0);
    TScheduleForm expected = form.Schedule;
    if (c.expect) c.expect(expected);
    // An end that was never set proposes one a year after the registration.
    if (!expected.AdvSet.UseEndDate) expected.AdvSet.EndDate = opened.Schedule.AdvSet.EndDate;
    // The equality covers the schedule as a whole, so a case also notices when a control it never
    // touched comes back changed.
    EXPECT_EQ(opened.Schedule, expected);
  }
}

// The form and the stored trigger mark the last day with different constants, so the flag is
// translated on saving and must not turn into an ordinary day or disappear beside one.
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
  // Saving with 0 and the same cycle edits the trigger in place. The new mask replaces the old one
  // instead of being joined to it, which would have kept day 5.
  EXPECT_EQ(SaveAndRegister(edit, QStringLiteral("M"), 0).Triggers[0].DaysOfMonth, kLastDayOfMonthBit);
}

TEST_F(SchedWizardSave, StartsAndEnds) {
  // A one-time start picked with seconds starts at the nearest minute.
  TSchedWizardForm form = NewForm();
  form.Schedule.Cycle = scOneTime;
  // Forty seconds past the minute round up, so 14:30:40 becomes 14:31:00.
  form.Schedule.Start = EncodeDateTime(2026, 3, 5, 14, 30, 40, 0);
  TTaskDefinition def = SaveAndRegister(form, QStringLiteral("Once"), -1);
  EXPECT_EQ(def.Triggers[0].StartBoundary, QStringLiteral("2026-03-05T14:31:00"));
  EXPECT_EQ(def.Triggers[0].EndBoundary, QString());

  // An end not after the start becomes the start plus a minute.
  form.Schedule.AdvSet.UseEndDate = true;
  // This end lies 20 seconds after the picked start but equals the rounded one. It becomes 14:32
  // only because the end is compared with the start after rounding.
  form.Schedule.AdvSet.EndDate = EncodeDateTime(2026, 3, 5, 14, 31, 0, 0);
  def = SaveAndRegister(form, QStringLiteral("Once"), 0);
  EXPECT_EQ(def.Triggers[0].EndBoundary, QStringLiteral("2026-03-05T14:32:00"));

  // An unchanged schedule keeps its end, also one that has passed.
  for (const TDateTime end : {EncodeDateTime(2026, 5, 1, 14, 0, 0, 0), EncodeDateTime(2026, 1, 1, 14, 0, 0, 0)}) {
    TSchedWizardForm daily = NewForm();
    // The start precedes both ends, so the rule that moves an end to a minute after the start
    // stays out of play. The first end is later than kNow, the second earlier.
    daily.Schedule.Start = EncodeDateTime(2025, 12, 1, 8, 0, 0, 0);
    daily.Schedule.AdvSet.UseEndDate = true;
    daily.Schedule.AdvSet.EndDate = end;
    // The first round creates the task; the second finds it, and replaceW swaps its schedule for
    // the new one. Both rounds thus leave a single trigger, as checked below.
    SaveAndRegister(daily, QStringLiteral("Ends"), 0, true);
    const TSchedWizardForm opened = Open(QStringLiteral("Ends"), 0);
    EXPECT_TRUE(opened.Schedule.AdvSet.UseEndDate);
    EXPECT_EQ(opened.Schedule.AdvSet.EndDate, end);
    // Saves the form just as it was opened. A past end has to survive this, or merely looking
    // through an expired schedule and confirming would bring it back to life.
    def = SaveAndRegister(opened, QStringLiteral("Ends"), 0);
    ASSERT_EQ(def.Triggers.size(), 1u);
    EXPECT_EQ(def.Triggers[0].EndBoundary, DateTimeToIsoText(end, false));
  }
}

TEST_F(SchedWizardSave, AnotherCycleReplacesTheScheduleAtTheEnd) {
  // The form from Reset has the daily cycle, so the two saves leave the task with a daily schedule
  // 0 and a weekly schedule 1.
  TSchedWizardForm form = NewForm();
  SaveAndRegister(form, QStringLiteral("T"), -1);
  form.Schedule.Cycle = scWeekly;
  SaveAndRegister(form, QStringLiteral("T"), -1);
  TSchedWizardForm edit = Open(QStringLiteral("T"), 0);
  EXPECT_EQ(edit.TriggerTitle, QStringLiteral("1st Schedule"));
  EXPECT_EQ(edit.Schedule.Cycle, scDaily);
  edit.Schedule.Cycle = scMonthly;
  TWinTaskFolder& folder = *scheduler_->TaskFolder();
  // The reference to the definition points into the folder's list, so it is taken after the
  // refresh.
  folder.Refresh();
  TWinTask& task = folder.Tasks(folder.IndexOfTask(QStringLiteral("T")))->Definition();
  // Save is called directly here because SaveAndRegister drops its result, the schedule's index
  // after saving. From daily, weekly the daily one is removed, weekly moves to 0 and the new
  // monthly one is appended at 1.
  EXPECT_EQ(edit.Save(task, 0, false, QStringLiteral("/usr/bin/vaultkeep")), 1);
  ASSERT_EQ(RegisterWizardTask(folder, QStringLiteral("T"), task, edit.Account).Result, mrOk);
  const TTaskDefinition def = Stored(QStringLiteral("T"));
  ASSERT_EQ(def.Triggers.size(), 2u);
  EXPECT_EQ(def.Triggers[0].Type, kTriggerWeekly);
  EXPECT_EQ(def.Triggers[1].Type, kTriggerMonthly);
}

// Each trigger is written straight into the store, as the wizard offers no way to make it. Opening
// must then give a message that names the kind and tells the user what to do, instead of showing
// controls that do not match the trigger.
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
    // The same name is registered in each round, so the new definition takes the place of the
    // previous one and schedule 0 is the kind under test.
    scheduler_->Store().RegisterTask(QStringLiteral("\\"), QStringLiteral("X"), def);
    QString error;
    // Passing error keeps Open from treating the expected message as a failure.
    Open(QStringLiteral("X"), 0, &error);
    EXPECT_EQ(error, QStringLiteral("The trigger mode \"%1\" is not supported by Vaultkeep.\nDelete this schedule on the "
                                    "scheduler page and add a new one!")
                         .arg(QLatin1String(c.kind)));
  }
}

// The result decides whether the user may correct the account and try again. The code 0x80070057
// counts as an account error only when the second argument says so, hence its two rows with
// opposite results.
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
  // SaveAndRegister expects mrOk, so the refused registration is made by hand. It has to end in
  // mrRetry with a message and leave the store empty.
  auto task = scheduler_->NewTask();
  form.Save(*task, -1, false, QStringLiteral("/usr/bin/vaultkeep"));
  const TSchedRegistration reg =
      RegisterWizardTask(*scheduler_->TaskFolder(), QStringLiteral("Other"), *task, form.Account);
  EXPECT_EQ(reg.Result, mrRetry);
  EXPECT_TRUE(reg.Error.startsWith(QStringLiteral("Could not create or modify scheduled task!\n"))) << reg.Error.toStdString();
  EXPECT_TRUE(scheduler_->Store().Tasks(QStringLiteral("\\")).empty());
}

// The note appears only when three things meet: the first argument is true, systemd is the waker
// and the user does not linger. Each of the three empty results changes just one of them.
TEST(SchedWizardAccount, TheNoteSaysWhenAnyUserNeedsLingering) {
  EXPECT_EQ(AccountPageNote(false, TWaker::Systemd, false), QString());
  EXPECT_EQ(AccountPageNote(true, TWaker::Cron, false), QString());
  EXPECT_EQ(AccountPageNote(true, TWaker::Systemd, true), QString());
  EXPECT_FALSE(AccountPageNote(true, TWaker::Systemd, false).isEmpty());
  TTempDir dir;
  // systemd marks a lingering user by an entry with the user's name in one directory; a temporary
  // directory takes its place here. Existence is enough, so a subdirectory serves as well as a
  // file.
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
  // The same XML is first imported from an ordinary file. The refusals below can then only come
  // from the kind or size of the file, not from its content.
  EXPECT_EQ(ImportTaskFile(plain, dir.file(QStringLiteral("task.xml"))), QString());
  EXPECT_EQ(plain.Definition().Triggers, source.Definition().Triggers);

  const QString fifo = dir.file(QStringLiteral("pipe.xml"));
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  QProcess writer;
  // The shell blocks while opening the pipe for writing until somebody opens it for reading. An
  // import that opened and read the pipe would therefore receive a complete, valid task. The
  // argument "sh" fills $0, so the two paths arrive as $1 and $2.
  writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" > \"$2\""),
                                           QStringLiteral("sh"), dir.file(QStringLiteral("task.xml")), fifo});
  ASSERT_TRUE(writer.waitForStarted());
  // Blanks after the root element keep the XML well formed, so the 4 MiB of padding make size the
  // only reason to refuse it.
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
    // The task starts empty, so a trigger here would mean that part of the refused file had been
    // taken over.
    EXPECT_EQ(task.TriggerCount(), 0);
  }
  // With the pipe never opened for reading, the writer is still blocked and would not end by
  // itself. It is killed and waited for before the QProcess is destroyed.
  writer.kill();
  writer.waitForFinished();
}

namespace {

// Answers from a script and keeps what it was asked and shown.
struct TAnswers {
  bool confirm = true;
  QStringList names;  // typed one after the other; cancelled when used up
  QStringList asked;  // "confirm: ...", "name: TITLE|PROMPT|PROPOSAL"
  QStringList errors;

  // The returned functions capture this, so the TAnswers object has to outlive them and must not
  // be moved while they are in use.
  TNewTaskQuestions Questions() {
    TNewTaskQuestions q;
    q.Confirm = [this](const QString& question) {
      asked << QStringLiteral("confirm: ") + question;
      return confirm;
    };
    q.AskName = [this](const QString& title, const QString& prompt, QString& name) {
      // name carries the proposal in and the typed name out, so the question is noted before the
      // answer overwrites it.
      asked << QStringLiteral("name: ") + title + u'|' + prompt + u'|' + name;
      if (names.isEmpty()) return false;
      name = names.takeFirst();
      return true;
    };
    q.ShowError = [this](const QString& text) { errors << text; };
    return q;
  }
};

// The wizard's decisions on new tasks and schedules, through the connection the windows use.
class SchedNewTask : public SchedWizardSave {
 protected:
  void SetUp() override {
    SchedWizardSave::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so this line runs
    // even then; a connection can be made without a scheduler, and the test body is skipped.
    connection_ = std::make_unique<TSchedConnection>(scheduler_.get());
  }

  // A stored task Name with Triggers daily schedules, logon type LogonType, of User.
  void Add(const QString& name, int triggers, int logonType = 3, const QString& user = GetLogonUserName()) {
    TTaskDefinition def;
    TTaskAction exec;
    exec.Path = QStringLiteral("/usr/bin/vaultkeep");
    def.Actions = {exec};
    for (int i = 0; i < triggers; ++i) {
      TTaskTrigger t;
      t.Type = kTriggerDaily;
      // The digit is put behind a fixed 0, giving 2040-03-01, 2040-03-02 and so on; this holds for
      // up to nine triggers.
      t.StartBoundary = QStringLiteral("2040-03-0%1T10:00:00").arg(i + 1);
      def.Triggers.push_back(t);
    }
    def.Principal.LogonType = logonType;
    def.Principal.UserId = user;
    scheduler_->Store().RegisterTask(QStringLiteral("\\"), name, def);
  }
  // -1 means that there is no such task, which keeps it apart from 0, a task without schedules.
  int StoredTriggers(const QString& name) {
    for (const TStoredTask& t : scheduler_->Store().Tasks(QStringLiteral("\\")))
      if (t.Name == name) return int(t.Definition.Triggers.size());
    return -1;
  }

  TNewTaskRequest Request(TVkAction kind, const QString& task) {
    TNewTaskRequest r;
    r.Kind = kind;
    r.Task = task;
    r.Options = QStringLiteral("/o");
    r.TaskFolder = dir_.path() + u'/';
    // The blank in the path is deliberate: the stored action must then have the program in quotes.
    r.ProgramPath = QStringLiteral("/opt/My Apps/vaultkeep");
    r.Now = kNow;
    return r;
  }

  // Belongs to the derived class and is therefore destroyed before scheduler_, whose pointer it
  // was given.
  std::unique_ptr<TSchedConnection> connection_;
};

}  // namespace

// The proposal joins the kind's title and the file's base name, so /x/R.rsj gives Restore-R. Some
// kinds ask the user for the name and others keep the proposal. An existing task of the proposed
// name leads to the edit question first, and declining it ends the wizard without asking for a
// name, even though the script has one ready.
TEST_F(SchedNewTask, TheNameIsProposedAskedAndChecked) {
  Add(QStringLiteral("Backup-Old"), 2);
  Add(QStringLiteral("Backup-Bare"), 0);
  const QString exists = QStringLiteral("confirm: Task \"%1\" already exists - edit?");
  // The proposal is appended in each row. After a refused name the second question offers that
  // name again, a/b here, so the user can correct it.
  const QString askBackup = QStringLiteral("name: Backup|Name of new scheduled task:|");
  const struct {
    const char* what;
    TVkAction kind;
    const char* task;
    bool confirm;
    QStringList names;
    bool started;
    const char* name;  // of the open task
    bool isNew;
    // 0 is the first schedule of an existing task; -1 stands for a schedule still to be added,
    // also in an existing task that has none.
    int w;
    QStringList asked;
    QStringList errors;
  } cases[] = {
      {"a backup task is named by the user", paBackup, "Daily.buj", true, {"Nightly"}, true, "Nightly", true, -1,
       {askBackup + "Backup-Daily"}, {}},
      {"a refused name is asked again", paBackup, "Daily.buj", true, {"a/b", "Nightly"}, true, "Nightly", true, -1,
       {askBackup + "Backup-Daily", askBackup + "a/b"},
       {"Task Scheduler\n\"a/b\" contains invalid characters (* ? < > : \" / \\ |)!"}},
      {"cancelling the name ends the wizard", paBackup, "Daily.buj", true, {}, false, "", false, -1,
       {askBackup + "Backup-Daily"}, {}},
      {"a tool kind is asked under its own title", paRestore, "/x/R.rsj", true, {"R"}, true, "R", true, -1,
       {"name: Restore|Name of new scheduled task:|Restore-R"}, {}},
      {"a starter keeps the proposal", paStarter, "bob", true, {}, true, "Starter-bob", true, -1, {}, {}},
      {"an alternating schedule keeps the proposal", paSchedule, "Weekly plan", true, {}, true,
       "Schedule-Weekly plan", true, -1, {}, {}},
      {"an existing task is edited at its first schedule", paBackup, "Old.buj", true, {}, true, "Backup-Old", false, 0,
       {exists.arg("Backup-Old")}, {}},
      {"an existing task without schedules gets a new one", paBackup, "Bare.buj", true, {}, true, "Backup-Bare",
       false, -1, {exists.arg("Backup-Bare")}, {}},
      {"not editing the existing task ends the wizard", paBackup, "Old.buj", false, {"Other"}, false, "", false, -1,
       {exists.arg("Backup-Old")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAnswers answers;
    answers.confirm = c.confirm;
    answers.names = c.names;
    TSchedWizardTask task;
    // No row expects 99, so a StartNewTask that left w alone would be noticed.
    int w = 99;
    EXPECT_EQ(StartNewTask(task, *connection_, Request(c.kind, QString::fromUtf8(c.task)), answers.Questions(), w),
              c.started);
    EXPECT_EQ(answers.asked, c.asked);
    EXPECT_EQ(answers.errors, c.errors);
    EXPECT_EQ(task.IsOpen(), c.started);
    // When the wizard ends early there is no open task, and the name, the new flag and w carry no
    // meaning.
    if (!c.started) continue;
    EXPECT_EQ(task.Name(), QString::fromUtf8(c.name));
    EXPECT_EQ(task.IsNew(), c.isNew);
    EXPECT_EQ(w, c.w);
  }
  // Nothing was registered meanwhile.
  EXPECT_EQ(scheduler_->Store().Tasks(QStringLiteral("\\")).size(), 2u);
}

// A new task opens in the wizard with the program, its arguments, the
// description and the running user; registered, the store holds it so.
TEST_F(SchedNewTask, ANewTaskIsPreparedForTheProgramAndTheRunningUser) {
  TAnswers answers;
  answers.names = QStringList{QStringLiteral("Nightly")};
  TSchedWizardTask task;
  // Starts at 0 although a new task must yield -1, so the title "New schedule" further down also
  // shows that w was set.
  int w = 0;
  ASSERT_TRUE(StartNewTask(task, *connection_, Request(paBackup, QStringLiteral("Daily.buj,\"My, Tasks.buj\"")),
                           answers.Questions(), w));
  TSchedWizardForm form;
  form.Command.FPath = dir_.path() + u'/';
  EXPECT_EQ(task.Fill(form, w, true, kNow), QString());
  EXPECT_EQ(form.Command.Tasks, QStringLiteral("Daily.buj,\"My, Tasks.buj\""));
  EXPECT_EQ(form.Command.UserOptions, QStringLiteral("/o"));
  EXPECT_EQ(form.Account.Description, NewTaskDescription());
  EXPECT_TRUE(form.Account.LoggedUser);
  EXPECT_EQ(form.Account.User, GetQualifiedUserName());
  EXPECT_EQ(form.TriggerTitle, QStringLiteral("New schedule"));

  // The schedule added under w = -1 is the task's first and gets index 0.
  EXPECT_EQ(task.Save(form, w, false, QStringLiteral("/opt/My Apps/vaultkeep")), 0);
  const TSchedRegistration reg = task.Register(*connection_, form.Account);
  EXPECT_EQ(reg.Result, mrOk) << reg.Error.toStdString();
  // A successful registration closes the task, so the object can be used for the next one.
  EXPECT_FALSE(task.IsOpen());
  ASSERT_EQ(scheduler_->Store().Tasks(QStringLiteral("\\")).size(), 1u);
  const TStoredTask stored = scheduler_->Store().Tasks(QStringLiteral("\\")).front();
  EXPECT_EQ(stored.Name, QStringLiteral("Nightly"));
  EXPECT_EQ(reg.TaskNr, connection_->IndexOfTask(QStringLiteral("Nightly")));
  ASSERT_EQ(stored.Definition.Actions.size(), 1u);
  EXPECT_EQ(stored.Definition.Actions[0].Path, QStringLiteral("\"/opt/My Apps/vaultkeep\""));
  // The account that runs the task is kept with its qualified name, whereas the author is the
  // plain logon name.
  EXPECT_EQ(stored.Definition.Principal.UserId, GetQualifiedUserName());
  EXPECT_EQ(stored.Definition.RegistrationInfo.Author, GetLogonUserName());
}

// An import takes the file's schedules; a file that is no task ends the
// wizard with the reason; without a readable folder nothing is asked.
TEST_F(SchedNewTask, AnImportOpensTheFilesFirstScheduleOrSaysWhyNot) {
  TWinTask source;
  source.NewTrigger(ttDaily)->SetStartTime(EncodeDateTime(2026, 3, 2, 7, 5, 0, 0));
  dir_.write(QStringLiteral("task.xml"), source.XmlText().toUtf8());
  // Well-formed XML with a foreign root element, so the refusal comes from the content not being a
  // task and not from a parse error.
  dir_.write(QStringLiteral("none.xml"), "<Nothing/>");

  TAnswers answers;
  answers.names = QStringList{QStringLiteral("Imported"), QStringLiteral("Broken")};
  TSchedWizardTask task;
  int w = -1;
  TNewTaskRequest request = Request(paBackup, dir_.file(QStringLiteral("task.xml")));
  request.Import = true;
  ASSERT_TRUE(StartNewTask(task, *connection_, request, answers.Questions(), w));
  // An imported task already has schedules, so the wizard opens the first one instead of starting
  // a new one.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(task.ScheduleCount(), 1);
  EXPECT_EQ(task.Name(), QStringLiteral("Imported"));

  request.Task = dir_.file(QStringLiteral("none.xml"));
  EXPECT_FALSE(StartNewTask(task, *connection_, request, answers.Questions(), w));
  // The task was still open from the successful import; a failed start must not leave that earlier
  // one behind.
  EXPECT_FALSE(task.IsOpen());
  const QString failed = QStringLiteral("Error creating new scheduled task!\n- ");
  ASSERT_EQ(answers.errors.size(), 1);
  EXPECT_TRUE(answers.errors[0].startsWith(failed)) << answers.errors[0].toStdString();
  // Something has to follow the fixed opening, so the user also learns the reason.
  EXPECT_GT(answers.errors[0].size(), failed.size());

  // A connection without a scheduler has no folder to read, and the wizard must give up before its
  // first question.
  TSchedConnection unavailable(nullptr);
  answers.asked.clear();
  EXPECT_FALSE(StartNewTask(task, unavailable, Request(paBackup, QStringLiteral("Daily.buj")), answers.Questions(), w));
  EXPECT_EQ(answers.asked, QStringList());
}

// The rows separate asking from the outcome: logon type 1 asks for a password and type 3 does not.
// A refused password gives mrRetry, as another one may work, while a failure without a password
// question gives mrCancel. Removal is all or nothing, so both schedules remain unless the result
// is mrOk.
TEST_F(SchedNewTask, RemovingAScheduleAsksThePasswordOnlyWhereTheTaskHasOne) {
  const QString other = QStringLiteral("somebody-else");
  const QString notHis = QStringLiteral("log on as that user");
  const struct {
    const char* what;
    int logonType;
    QString user;
    // Counted from 0, while the message counts from 1: index 2 is reported as schedule 3.
    int trgIndex;
    bool givePassword;
    TModalResult result;
    bool asked;
    int triggersAfter;
    QString error;  // a part of it; empty: none
  } cases[] = {
      {"logged-on user", 3, GetLogonUserName(), 1, true, mrOk, false, 1, {}},
      {"a schedule that is not there", 3, GetLogonUserName(), 2, true, mrCancel, false, 2,
       QStringLiteral("Error deleting schedule 3")},
      {"with a password", 1, GetLogonUserName(), 0, true, mrOk, true, 1, {}},
      {"the password not given", 1, GetLogonUserName(), 0, false, mrCancel, true, 2, {}},
      {"another user's password refused", 1, other, 0, true, mrRetry, true, 2, notHis},
      {"another user's task without a password", 3, other, 0, true, mrCancel, false, 2, notHis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Registers T anew with two schedules, so what an earlier row removed does not matter.
    Add(QStringLiteral("T"), 2, c.logonType, c.user);
    // Add writes to the store behind the connection's back; without the reload the index and the
    // account could be those of the previous row.
    ASSERT_TRUE(connection_->Reload());
    QStringList asked;
    const TSchedRegistration reg =
        RemoveSchedule(*connection_, connection_->IndexOfTask(QStringLiteral("T")), c.trgIndex,
                       [&](const QString& name, QString& password) {
                         asked << name;
                         password = QStringLiteral("secret");
                         // Returning false means that the user gave no password. RemoveSchedule
                         // then cancels without a message, even though a text was written to
                         // password.
                         return c.givePassword;
                       });
    EXPECT_EQ(reg.Result, c.result);
    EXPECT_EQ(asked, c.asked ? QStringList{"T"} : QStringList());
    EXPECT_EQ(StoredTriggers(QStringLiteral("T")), c.triggersAfter);
    if (c.error.isEmpty()) {
      EXPECT_EQ(reg.Error, QString());
    } else {
      EXPECT_TRUE(reg.Error.contains(c.error)) << reg.Error.toStdString();
    }
  }
}
