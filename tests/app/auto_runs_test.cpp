// Passes of automatic runs on a fake clock with a fake job: which slots each
// start mode runs, how the next start and the alternating cycle move on, and
// what the program INI holds after each run.
#include "app/auto_runs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <map>

#include "app/headless_views.h"
#include "backup/backup_run.h"
#include "foundation/unicode_ini_file.h"
#include "platform/logind.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_context.h"
#include "support/core_app.h"
#include "support/fake_logind.h"
#include "support/temp_dir.h"
#include "task/task_editor.h"
#include "task/task_test_files.h"

namespace {

// Wednesday.
const TDateTime kWed = EncodeDate(2026, 3, 11);
const TDateTime kMon = EncodeDate(2026, 3, 9);
TDateTime At(TDateTime day, int hour, int min = 0) { return day + EncodeTime(hour, min, 0, 0); }
constexpr int kMonBit = 1, kWedBit = 4, kThuBit = 8, kFriBit = 16;

class AutoRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ctx_.Main = &main_;
    saved_ = {TaskFolder, DefaultLogFile, WorkTempDir};
    ResetIni();
    TProgramIniStart start;
    start.DefTaskDir = dir_.path() + "/";
    ini_.LoadFromIni(dir_.file("cfg/vaultkeep.ini"), start);
    ini_.WaitActive = true;
    now_ = At(kWed, 10);
    SetClock([this] { return now_; });
    runs_.Clock = [this] { return now_; };
  }
  void TearDown() override {
    SetClock({});
    TaskFolder = saved_[0];
    DefaultLogFile = saved_[1];
    WorkTempDir = saved_[2];
  }

  void ResetIni() { dir_.write("cfg/vaultkeep.ini", "[Config]\nTaskCount=0\n"); }
  // Slot Nr (1 to 16) with a task and start mode.
  TAutoTask& Slot(int nr, TAutoStart mode = asNone) {
    TAutoTask& t = ini_.AutoTasks[size_t(nr - 1)];
    if (t.TaskPath.isEmpty()) t = TAutoTask(QStringLiteral("/tasks/t%1.buj").arg(nr));
    t.BuProcess = mode;
    return t;
  }
  static void Cycle(TAutoTask& t, int stepMode, int numZyk, TSchedMode mode, int fullZyk = 0) {
    t.SchedProps.StepMode = stepMode;
    t.SchedProps.NumZyk = numZyk;
    t.SchedProps.SchedMode = mode;
    t.SchedProps.FullZyk = fullZyk;
  }
  QString IniValue(int nr, const char* key) const {
    return TUnicodeIniFile::CreateForRead(ini_.IniName())
        .ReadString(AutoTaskSection(nr - 1), key, "")
        .section(';', 0, 0)
        .trimmed();
  }
  // The runs so far as "nr" or "nr:kind" (F, D, I of an alternating step).
  QString Ran() const { return ran_.join(' '); }

  // The fake job: records the run and, when it succeeds, does to the slot
  // what a run does. result_[nr] decides its outcome (brOK by default),
  // status_[nr] the status it leaves.
  TBuResult Job(int nr, TInteraction ia, const QString& path) {
    EXPECT_FALSE(runs_.TimerActive()) << "the schedule timer runs during a pass";
    lastIa_ = ia;
    QString entry = QString::number(nr);
    TAutoTask* slot = nr > 0 ? &ini_.AutoTasks[size_t(nr - 1)] : nullptr;
    if (slot && slot->SchedProps.StepMode > 0 && slot->SchedProps.SchedMode != smNormal)
      entry += QString(":") + "?FDI"[AlternatingStep(slot->SchedProps)];
    if (nr <= 0) entry = path.section('/', -1);
    ran_ << entry;
    if (onJob_) onJob_();
    const TBuResult r = result_.count(nr) ? result_[nr] : brOK;
    if (r == brError) {
      ctx_.SetExitCode(ecErrors, nr);
      return r;
    }
    if (slot) {
      if (slot->SchedProps.StepMode > 0) slot->SchedProps.LastZyk = slot->SchedProps.AktZyk;
      slot->LastTime = now_;
    }
    return r;
  }

  TTempDir dir_;
  QStringList saved_;
  TVkSettings settings_;
  TProgramIni ini_{settings_};
  TBuStatus status_value_ = bsOK;
  THeadlessMainServices main_;
  TRunContext ctx_{settings_};
  TDateTime now_ = 0;
  QStringList ran_;
  TInteraction lastIa_ = iaNone;
  std::map<int, TBuResult> result_;
  std::map<int, TBuStatus> status_;
  std::function<void()> onJob_;
  TAutoRuns runs_{ini_, status_value_, ctx_,
                  [this](int nr, TInteraction ia, TThreadPriority, const QString& path) {
                    const TBuResult r = Job(nr, ia, path);
                    if (status_.count(nr)) status_value_ = status_[nr];
                    return r;
                  }};
};

}  // namespace

using AutoRuns = AutoRunsTest;

// One slot per case, program start on Wednesday 10:00.
TEST_F(AutoRuns, StartPassRunsWhatIsDueAndStaysForWhatIsToCome) {
  struct TCase {
    const char* name;
    TAutoStart mode;
    TDateTime last, next;
    bool runIfMissed;
    int weekDay;
    TBuResult job;
    bool runs;
    TDateTime nextAfter;
    TBuResult result;
  };
  const TDateTime yesterday = kWed - 1;
  const TCase cases[] = {
      {"logon", asLogon, 0, At(kWed, 8), true, 127, brOK, true, At(kWed, 8), brOK},
      {"daily, not yet today", asDaily, At(yesterday, 20), At(kWed, 8), true, 127, brOK, true, At(kWed, 8), brOK},
      {"daily, ran today", asDaily, At(kWed, 8), At(kWed, 8), true, 127, brOK, false, At(kWed, 8), brOK},
      // Missed yesterday: re-dated past now, to tomorrow, caught up or not.
      {"at time, missed", asDailyAt, 0, At(yesterday, 9), true, 127, brOK, true, At(kWed + 1, 9), brWait},
      {"at time, missed, not caught up", asDailyAt, 0, At(yesterday, 9), false, 127, brOK, false, At(kWed + 1, 9), brWait},
      // Today's time is still ahead: the missed run now, today's at its time.
      {"at time, missed, later today", asDailyAt, 0, At(yesterday, 12), true, 127, brOK, true, At(kWed, 12), brWait},
      {"at time, earlier today", asDailyAt, 0, At(kWed, 9), true, 127, brOK, true, At(kWed + 1, 9), brWait},
      {"at time, on Fridays", asDailyAt, 0, At(kWed, 9), true, kFriBit, brOK, true, At(kWed + 2, 9), brWait},
      {"at time, later today", asDailyAt, 0, At(kWed, 12), true, 127, brOK, false, At(kWed, 12), brWait},
      {"log-off", asLogoff, 0, At(kWed, 17), true, 127, brOK, false, At(kWed, 17), brWait},
      {"weekly, due today", asWeekly, 0, kWed, true, kWedBit, brOK, true, kWed + 7, brOK},
      {"weekly, failed", asWeekly, 0, kWed, true, kWedBit, brError, true, kWed, brError},
      {"weekly, next week", asWeekly, 0, kWed + 7, true, kWedBit, brOK, false, kWed + 7, brOK},
      {"weekly, missed, not caught up", asWeekly, 0, kMon, false, kMonBit, brOK, false, kMon, brOK},
      {"weekly, missed", asWeekly, 0, kMon, true, kMonBit, brOK, true, kMon + 7, brOK},
      // Caught up at start; today's own run is still to come at log-off.
      {"weekday log-off, missed", asWeekDay, 0, yesterday, true, kWedBit, brOK, true, kWed, brWait},
      {"weekday log-off, missed, Friday, caught up", asWeekDay, 0, yesterday, true, kFriBit, brOK, true, kWed + 2, brWait},
      {"weekday log-off, missed, Thursday", asWeekDay, 0, yesterday, false, kThuBit, brOK, false, kWed + 1, brWait},
      {"weekday log-off, missed, Friday", asWeekDay, 0, yesterday, false, kFriBit, brOK, false, kWed + 2, brOK},
      {"by request", asByRequest, 0, kWed, true, 127, brOK, false, kWed, brOK},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAutoTask& t = Slot(1, c.mode);
    t.LastTime = c.last;
    t.NextTime = c.next;
    t.RunIfMissed = c.runIfMissed;
    t.WeekDay = c.weekDay;
    result_[1] = c.job;
    ran_.clear();
    ResetIni();
    EXPECT_EQ(runs_.RunAutoTasks("", amStart, tpNormal, iaNone), c.result);
    EXPECT_EQ(Ran(), c.runs ? "1" : "");
    // Whole seconds: "today + 0.1 s" lands a tenth of a second after midnight.
    EXPECT_EQ(DateTimeToStr(t.NextTime), DateTimeToStr(c.nextAfter));
    // A slot moved on without a run keeps its new day in the INI (its whole
    // section is written, the status it had with it).
    const bool moved = !c.runs && DateTimeToStr(c.nextAfter) != DateTimeToStr(c.next);
    EXPECT_EQ(IniValue(1, "ErrorStatus"), c.runs ? (c.job == brError ? "4" : "0") : moved ? "0" : "");
    if (moved) {
      EXPECT_EQ(IniValue(1, "BackupDate"), QString::number(DateNumber(c.nextAfter)));
    }
  }
}

// Log-off at 16:59 on Wednesday.
TEST_F(AutoRuns, LogoffPassRunsTheLogoffSlotsThatAreDue) {
  struct TCase {
    const char* name;
    TAutoStart mode;
    TDateTime next, logon;
    TBuResult job;
    bool runs;
    TDateTime nextAfter;
    int lastError;
  };
  now_ = At(kWed, 16, 59);
  const TDateTime yesterday = kWed - 1;
  const TCase cases[] = {
      {"17:00, session of today", asLogoff, At(kWed, 17), At(kWed, 8), brOK, false, At(kWed, 17), 0},
      {"17:00, session of yesterday", asLogoff, At(kWed, 17), At(yesterday, 8), brOK, true, At(kWed, 17), 0},
      {"00:00", asLogoff, At(kMon, 0), At(kWed, 8), brOK, true, kWed + 1, 0},
      {"16:00", asLogoff, At(kWed, 16), At(kWed, 8), brOK, true, At(kWed + 1, 16), 0},
      {"16:00, failed", asLogoff, At(kWed, 16), At(kWed, 8), brError, true, At(kWed, 16), 104},
      {"weekday, due", asWeekDay, kWed, At(kWed, 8), brOK, true, kWed + 7, 0},
      {"weekday, tomorrow", asWeekDay, kWed + 1, At(kWed, 8), brOK, false, kWed + 1, 0},
      {"logon slot", asLogon, kWed, At(kWed, 8), brOK, false, kWed, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAutoTask& t = Slot(1, c.mode);
    t.NextTime = c.next;
    t.WeekDay = kWedBit;
    runs_.LogonTime = c.logon;
    result_[1] = c.job;
    ini_.LastError = 0;
    ran_.clear();
    ResetIni();
    EXPECT_EQ(runs_.RunLogoffBackups(tpNormal, iaNone), c.job == brError ? brError : brOK);
    EXPECT_EQ(Ran(), c.runs ? "1" : "");
    EXPECT_EQ(DateTimeToStr(t.NextTime), DateTimeToStr(c.nextAfter));
    EXPECT_EQ(IniValue(1, "ErrorStatus"), c.runs ? (c.job == brError ? "4" : "0") : "");
    EXPECT_EQ(ReadIniInteger(ini_.IniName(), "Config", "LastError", -1), c.lastError);
    EXPECT_FALSE(runs_.TimerActive());
  }
}

TEST_F(AutoRuns, RequestedSlotsAndTaskLists) {
  Slot(1, asByRequest).WeekDay = kWedBit;  // today
  Slot(2, asByRequest).WeekDay = kThuBit;
  // Its weekly cycle starts on Mondays: on Wednesday it wants no run.
  TAutoTask& cycled = Slot(3, asLogon);
  Cycle(cycled, 1, 7, smIncr);
  Slot(4, asNone);
  Slot(6, asDailyAt);
  struct TCase {
    const char* tasks;
    const char* ran;
  } const cases[] = {
      {"#0", "1"},    {"#", "1 2 3:F 6"}, {"#17", ""}, {"#5", ""}, {"#4", "4"},
      {"#3", "3:F"},  {"#1,#2", "1"},     {"", ""},    {"a,\"b c\"", "a.buj b c.buj"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tasks);
    ran_.clear();
    EXPECT_EQ(runs_.RunAutoTasks(c.tasks, amRequest, tpNormal, iaNone), brOK);
    EXPECT_EQ(Ran(), c.ran);
  }
  // "#3" ran although its cycle skipped the day, and left the step alone.
  EXPECT_EQ(cycled.SchedProps.AktZyk, 1);
  EXPECT_EQ(cycled.SchedProps.WeekZyk, 0);
  EXPECT_EQ(IniValue(3, "ActCycle"), "1");

  // A listed task file runs as number 0 (-1 when an after-action is allowed),
  // closing by itself unless told otherwise.
  ran_.clear();
  runs_.AllowAction = true;
  EXPECT_EQ(runs_.RunAutoTasks("x", amRequest, tpNormal, iaQuiet), brOK);
  EXPECT_EQ(lastIa_, iaQuiet);
  runs_.AllowAction = false;
  runs_.RunAutoTasks("x", amRequest, tpNormal, iaNone);
  EXPECT_EQ(lastIa_, iaDelay);

  // Failures: "#" reports any failed slot; a list stops after a cancelled run
  // and otherwise returns its first result that is not brOK.
  result_[2] = brError;
  EXPECT_EQ(runs_.RunAutoTasks("#", amRequest, tpNormal, iaNone), brError);
  EXPECT_EQ(runs_.RunAutoTasks("#2", amRequest, tpNormal, iaNone), brError);
  EXPECT_EQ(ctx_.ExitCode, ecErrors);
  status_[0] = bsCanceled;
  ran_.clear();
  EXPECT_EQ(runs_.RunAutoTasks("a,b", amRequest, tpNormal, iaNone), brOK);
  EXPECT_EQ(Ran(), "a.buj");
  status_.clear();
  result_[0] = brShutdown;
  EXPECT_EQ(runs_.RunAutoTasks("a,b", amRequest, tpNormal, iaNone), brShutdown);
}

TEST_F(AutoRuns, CancelAllEndsEveryKindOfPass) {
  for (int nr : {1, 2}) {
    TAutoTask& t = Slot(nr, asWeekDay);
    t.NextTime = kWed - 1;
  }
  status_[1] = bsCancelAll;
  for (const TAutoRunMode mode : {amStart, amRequest, amLogoff}) {
    SCOPED_TRACE(int(mode));
    ran_.clear();
    runs_.RunAutoTasks(mode == amRequest ? "#" : "", mode, tpNormal, iaNone);
    EXPECT_EQ(Ran(), "1");
  }
  // The schedule timer too.
  for (int nr : {1, 2}) {
    Slot(nr, asDailyAt).NextTime = At(kWed, 9);
  }
  ran_.clear();
  runs_.ScheduleTick();
  EXPECT_EQ(Ran(), "1");
}

// A slot of 09:00 missed yesterday runs at start and, because its re-dated
// start is still past, once more at the first tick; then not before tomorrow.
// A daily-at slot missed while the machine was off runs once at start: its
// next time moves past now, so the schedule timer's ticks after the start
// pass leave it until its next day.
TEST_F(AutoRuns, MissedTimedSlotRunsOnceAtStart) {
  TAutoTask& t = Slot(1, asDailyAt);
  t.NextTime = At(kWed - 1, 8);
  EXPECT_EQ(runs_.RunAutoTasks("", amStart, tpNormal, iaNone), brWait);
  EXPECT_TRUE(runs_.TimerActive());
  EXPECT_EQ(Ran(), "1");
  EXPECT_EQ(DateTimeToStr(t.NextTime), DateTimeToStr(At(kWed + 1, 8)));
  for (const int minute : {0, 1, 59}) {
    now_ = At(kWed, 10, minute);
    runs_.ScheduleTick();
  }
  EXPECT_EQ(Ran(), "1");
  EXPECT_TRUE(runs_.TimerActive());
  now_ = At(kWed + 1, 8, 1);
  runs_.ScheduleTick();
  EXPECT_EQ(Ran(), "1 1");
  runs_.ScheduleTick();
  EXPECT_EQ(Ran(), "1 1");
  EXPECT_EQ(DateTimeToStr(t.NextTime), DateTimeToStr(At(kWed + 2, 8)));

  // An old date whose time is still ahead today is only moved to today.
  t.NextTime = At(kWed - 5, 12);
  runs_.ScheduleTick();
  EXPECT_EQ(Ran(), "1 1");
  EXPECT_EQ(DateTimeToStr(t.NextTime), DateTimeToStr(At(kWed + 1, 12)));
  // Nothing ticks while nothing waits.
  ini_.WaitActive = false;
  now_ = At(kWed + 1, 13);
  runs_.ScheduleTick();
  EXPECT_EQ(Ran(), "1 1");
}

// A Monday log-off slot that missed Monday runs once, at Wednesday's start:
// its next day is next Monday, so Wednesday's log-off leaves it.
TEST_F(AutoRuns, MissedWeekdayLogoffSlotRunsOnceAtStart) {
  TAutoTask& t = Slot(1, asWeekDay);
  t.NextTime = kMon;
  t.WeekDay = kMonBit;
  EXPECT_EQ(runs_.RunAutoTasks("", amStart, tpNormal, iaNone), brWait);
  EXPECT_EQ(DateTimeToStr(t.NextTime), DateTimeToStr(kMon + 7));
  now_ = At(kWed, 18);
  runs_.LogonTime = At(kWed, 8);
  EXPECT_EQ(runs_.RunLogoffBackups(tpNormal, iaNone), brOK);
  EXPECT_EQ(Ran(), "1");
  EXPECT_EQ(DateTimeToStr(t.NextTime), DateTimeToStr(kMon + 7));
}

// No pass starts inside a pass: the timer is off during every run (the fake
// job checks it while it pumps), and a requested pass gives it back its state.
TEST_F(AutoRuns, TimerIsOffDuringPassesAndComesBackAfterARequest) {
  Slot(1, asDailyAt).NextTime = At(kWed, 9);
  Slot(2, asLogon);
  onJob_ = [] { QCoreApplication::processEvents(); };
  runs_.RunAutoTasks("", amStart, tpNormal, iaNone);
  ASSERT_TRUE(runs_.TimerActive());
  runs_.RunAutoTasks("#2", amRequest, tpNormal, iaNone);
  EXPECT_TRUE(runs_.TimerActive());
  runs_.SetTimerActive(false);
  runs_.RunAutoTasks("#2", amRequest, tpNormal, iaNone);
  EXPECT_FALSE(runs_.TimerActive());
  runs_.SetTimerActive(true);
  now_ = At(kWed + 1, 9, 30);
  runs_.ScheduleTick();
  EXPECT_TRUE(runs_.TimerActive());
  runs_.RunLogoffBackups(tpNormal, iaNone);
  EXPECT_FALSE(runs_.TimerActive());
  EXPECT_EQ(Ran(), "1 2 2 2 1");
}

TEST_F(AutoRuns, CheckScheduleAndWeekdayHelpers) {
  TAutoTask& t = Slot(1, asLogon);
  EXPECT_FALSE(CheckSchedule(ini_.AutoTasks, "/tasks/t1.buj"));
  t.SchedProps.StepMode = 1;
  EXPECT_TRUE(CheckSchedule(ini_.AutoTasks, "/tasks/t1.buj"));
  // Names differing in case are other files: their manual start is not refused.
  EXPECT_FALSE(CheckSchedule(ini_.AutoTasks, "/TASKS/T1.BUJ"));
  t.BuProcess = asNone;
  EXPECT_FALSE(CheckSchedule(ini_.AutoTasks, "/tasks/t1.buj"));

  EXPECT_EQ(FirstWeekdayOfMask(0), 0);
  EXPECT_EQ(FirstWeekdayOfMask(kWedBit | kFriBit), 3);
  EXPECT_EQ(FirstWeekdayOfMask(64), 7);
  struct {
    int mask;
    bool include;
    TDateTime date, next;
  } const cases[] = {
      {kWedBit, true, At(kWed, 9), At(kWed, 9)},        {kWedBit, false, At(kWed, 9), At(kWed + 7, 9)},
      {kMonBit, true, At(kWed, 9), At(kMon + 7, 9)},    {kMonBit | kThuBit, false, kWed, kWed + 1},
      {64, true, At(kWed, 23, 59), At(kWed + 4, 23, 59)}, {0, true, kWed, kWed + 7}, {0, false, kWed, kWed + 8},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeToStr(NextScheduledDay(c.mask, c.include, c.date)), DateTimeToStr(c.next));
}

using AltSchedule = AutoRunsTest;

// A weekly cycle that has not started waits for its full weekday.
TEST_F(AltSchedule, WeeklyCycleWaitsForItsFullWeekday) {
  TAutoTask& t = Slot(1, asLogon);
  Cycle(t, 1, 7, smDiff);
  runs_.RunAutoTasks("", amStart, tpNormal, iaNone);
  EXPECT_EQ(Ran(), "");
  now_ = At(kMon + 7, 8);
  runs_.RunAutoTasks("", amStart, tpNormal, iaNone);
  EXPECT_EQ(Ran(), "1:F");
  EXPECT_EQ(IniValue(1, "LastCycle"), "1");
}

// Full backups on Mondays; the last run was on Saturday, today is Wednesday:
// the missed Monday is caught up before the day's run.
TEST_F(AltSchedule, MissedFullBackupIsCaughtUpAcrossTheEndOfAWeek) {
  TAutoTask& t = Slot(1, asLogon);
  Cycle(t, 1, 7, smIncr);
  t.SchedProps.LastZyk = 6;
  t.SchedProps.AktZyk = 6;
  t.LastTime = At(kMon - 2, 8);
  runs_.RunAutoTasks("", amStart, tpNormal, iaNone);
  EXPECT_EQ(Ran(), "1:F 1:I");
  EXPECT_EQ(t.SchedProps.AktZyk, 3);
  EXPECT_EQ(IniValue(1, "LastCycle"), "3");
  // Not again on Thursday.
  now_ = At(kWed + 1, 8);
  runs_.RunAutoTasks("", amStart, tpNormal, iaNone);
  EXPECT_EQ(Ran(), "1:F 1:I 1:I");
}

// A three-week cycle with two full backups has no full position to catch up:
// nothing extra runs and the log says so.
TEST_F(AltSchedule, CatchUpWithoutAFullPositionRunsNothing) {
  QStringList notes;
  runs_.Note = [&notes](const QString& line) { notes << line; };
  TAutoTask& t = Slot(1, asLogon);
  Cycle(t, 1, 21, smDiff2);
  t.SchedProps.LastZyk = 6;  // Saturday
  t.SchedProps.AktZyk = 6;
  t.SchedProps.WeekZyk = 2;
  t.LastTime = At(kMon - 2, 8);
  runs_.CatchUpFullBackup(0, iaNone, kWed);
  EXPECT_EQ(Ran(), "");
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes[0].contains("not caught up")) << notes[0].toStdString();
}

// A failed run moves neither the step nor the next start.
TEST_F(AltSchedule, FailedRunLeavesTheCycleWhereItWas) {
  TAutoTask& t = Slot(1, asWeekly);
  Cycle(t, 1, 6, smDiff2);
  t.SchedProps.AktZyk = 2;
  t.SchedProps.LastZyk = 1;
  t.NextTime = kWed;
  result_[1] = brError;
  EXPECT_EQ(runs_.RunAutoTasks("", amStart, tpNormal, iaNone), brError);
  EXPECT_EQ(t.SchedProps.AktZyk, 2);
  EXPECT_EQ(t.NextTime, kWed);
  EXPECT_EQ(IniValue(1, "ErrorStatus"), "4");
  EXPECT_EQ(IniValue(1, "ActCycle"), "");
  result_[1] = brOK;
  runs_.RunAutoTasks("", amStart, tpNormal, iaNone);
  EXPECT_EQ(t.SchedProps.AktZyk, 3);
  EXPECT_EQ(IniValue(1, "ErrorStatus"), "0");
  EXPECT_EQ(IniValue(1, "ActCycle"), "3");
  EXPECT_EQ(IniValue(1, "LastCycle"), "2");
}

// Four weeks of daily starts at 08:00 from a Monday: a weekly cycle with
// incremental backups, a four-week cycle and a six-day cycle with two full
// backups. Each day: the kind of each run ("R" for a plain step, "-" none),
// then ActCycle/LastCycle as the program INI holds them.
TEST_F(AltSchedule, FourWeeksOfThreeCycles) {
  Cycle(Slot(1, asDaily), 1, 7, smIncr);   // D7-I
  Cycle(Slot(2, asDaily), 3, 4, smNormal); // W4
  Cycle(Slot(3, asDaily), 1, 6, smDiff2);  // D6-D2
  const char* const expected[] = {
      "F:1/1 R:1/1 F:2/1", "I:2/2 -:1/1 D:3/2", "I:3/3 -:1/1 D:4/3", "I:4/4 -:1/1 F:5/4",
      "I:5/5 -:1/1 D:6/5", "I:6/6 -:1/1 D:1/6", "I:7/7 -:1/1 F:2/1", "F:1/1 R:2/2 D:3/2",
      "I:2/2 -:2/2 D:4/3", "I:3/3 -:2/2 F:5/4", "I:4/4 -:2/2 D:6/5", "I:5/5 -:2/2 D:1/6",
      "I:6/6 -:2/2 F:2/1", "I:7/7 -:2/2 D:3/2", "F:1/1 R:3/3 D:4/3", "I:2/2 -:3/3 F:5/4",
      "I:3/3 -:3/3 D:6/5", "I:4/4 -:3/3 D:1/6", "I:5/5 -:3/3 F:2/1", "I:6/6 -:3/3 D:3/2",
      "I:7/7 -:3/3 D:4/3", "F:1/1 R:4/4 F:5/4", "I:2/2 -:4/4 D:6/5", "I:3/3 -:4/4 D:1/6",
      "I:4/4 -:4/4 F:2/1", "I:5/5 -:4/4 D:3/2", "I:6/6 -:4/4 D:4/3", "I:7/7 -:4/4 F:5/4",
  };
  for (int day = 0; day < 28; ++day) {
    SCOPED_TRACE(day);
    now_ = At(kMon + day, 8);
    ran_.clear();
    ASSERT_EQ(runs_.RunAutoTasks("", amStart, tpNormal, iaNone), brOK);
    QStringList got;
    for (int nr = 1; nr <= 3; ++nr) {
      QString kind = "-";
      for (const QString& r : ran_)
        if (r.section(':', 0, 0) == QString::number(nr)) kind = r.contains(':') ? r.section(':', 1) : "R";
      got << kind + ":" + IniValue(nr, "ActCycle") + "/" + IniValue(nr, "LastCycle");
    }
    EXPECT_EQ(got.join(' '), expected[day]);
  }
}

// Mode 4 opens the first listed task in the task editor and runs nothing.
TEST_F(AutoRuns, EditModeOpensTheFirstTaskInTheEditor) {
  struct TEditor : TaskEditor {
    bool OpenTask(const QString& fileName) override {
      opened << fileName;
      return true;
    }
    bool CheckAndConfirmTask(const QString&) override { return false; }
    bool SaveTask() override { return false; }
    bool SaveTaskAs() override { return false; }
    void ShowTotals() override {}
    void ShowCurrentEntry() override {}
    QStringList opened;
  } editor;
  runs_.Editor = &editor;
  TaskFolder = dir_.path() + "/";
  EXPECT_EQ(runs_.RunAutoTasks("\"my task\",b", amEdit, tpNormal, iaPrompt), brOK);
  EXPECT_EQ(runs_.RunAutoTasks("#1", amEdit, tpNormal, iaPrompt), brOK);
  EXPECT_EQ(editor.opened, QStringList{dir_.file("my task.buj")});
  EXPECT_EQ(Ran(), "");
}

// A slot state that cannot be written is reported and fails the pass's exit code.
TEST_F(AutoRuns, StateThatCannotBeSavedIsReported) {
  dir_.write("blocker", "a file where a folder should be");
  TProgramIniStart start;
  start.DefTaskDir = dir_.path() + "/";
  ini_.LoadFromIni(dir_.file("blocker/vk.ini"), start);
  TErrorRecorder prompts;
  runs_.Prompts = &prompts;
  Slot(1, asLogon);
  EXPECT_EQ(runs_.RunAutoTasks("#1", amRequest, tpNormal, iaNone), brOK);
  EXPECT_EQ(Ran(), "1");
  ASSERT_EQ(prompts.errors.size(), 1);
  EXPECT_TRUE(prompts.errors[0].contains("automatic backup 1 could not be saved")) << prompts.errors[0].toStdString();
  EXPECT_EQ(ctx_.ExitCode, ecErrors);
  EXPECT_EQ(runs_.WorstExitCode(), ecErrors);
}

namespace {

// Answers events until Done, at most a minute; Done's last word.
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

}  // namespace

using SleepResume = AutoRunsTest;

// Logind's PrepareForSleep stops the schedule timer, and a pass that ends
// meanwhile does not start it; a slot whose time of day passed while the
// system slept runs once the wake-up delay has passed after the wake-up.
TEST_F(SleepResume, ASlotDueDuringTheSleepRunsAfterTheWakeUpDelay) {
  TFakeLogind logind;
  ASSERT_TRUE(logind.Ok()) << logind.Error().toStdString();
  settings_.StartSettings.StartupDelay = 1;
  TAutoTask& slot = Slot(1, asDailyAt);
  slot.NextTime = At(kWed, 12);
  slot.WeekDay = 127;
  runs_.WatchSleep();
  runs_.SetTimerActive(true);
  ASSERT_TRUE(runs_.TimerActive());

  ASSERT_TRUE(logind.SendPrepareForSleep(true)) << LastLogindError().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return !runs_.TimerActive(); }));
  runs_.SetTimerActive(true);  // the end of a pass
  EXPECT_FALSE(runs_.TimerActive());

  now_ = At(kWed, 13);
  QElapsedTimer woke;
  woke.start();
  ASSERT_TRUE(logind.SendPrepareForSleep(false)) << LastLogindError().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return !ran_.isEmpty(); }));
  EXPECT_GE(woke.elapsed(), 1000);
  EXPECT_EQ(Ran(), "1");
  EXPECT_TRUE(runs_.TimerActive());
  EXPECT_EQ(slot.NextTime, At(kWed + 1, 12));
}
