// The rules of the page "Backup schedules" on a fixed clock: the start-mode
// change with its questions and presets, what the editor stores and how it
// reads back from the program INI, the flags, the list rows, and the
// clipboard and overview texts against golden files.
#include "desktop/auto_backups_rules.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <cmath>

#include "app/auto_runs.h"
#include "engine/core/prompter.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/answering_prompter.h"
#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

// Drives a TSchedulePage without any window. Each test puts slots into ini_.AutoTasks, loads one
// into the page with ShowAutoTask, edits page_.View and lets SetAutoMode, TimeChanged or
// StoreAutoTask write back to the same slot. The page, the INI object and the prompter are wired
// together in SetUp, so a test sees the effect of an edit in View, in the slot and in
// answers_.asked. The functions for flags, rows and texts are called directly on the slots. Slot()
// counts from 1, while the page's methods and AutoTasks count from 0.
const QString kGoldenDir = QStringLiteral(VK_SOURCE_DIR "/tests/data/schedule_page_test/");
// Wednesday, 11 March 2026, 10:17:42.
const TDateTime kNow = EncodeDateTime(2026, 3, 11, 10, 17, 42, 0);
// Midnight of the same day. A TDateTime counts in days, so kToday + 1 is tomorrow and kNow -
// kToday is the time of day 10:17:42 as a fraction.
const TDateTime kToday = EncodeDate(2026, 3, 11);
constexpr TDateTime kMinute = 1.0 / 1440;

// Records each question and answers it with Answer.
class SchedulePage : public ::testing::Test {
 protected:
  // Globals are saved before anything changes them, and QLocale() is read before setDefault
  // replaces it. The order of the values in saved_ must match the indexes used in TearDown.
  void SetUp() override {
    EnsureCoreApplication();
    saved_ = {TaskFolder, DefaultLogFile, WorkTempDir, TimeFmtShort};
    savedLocale_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // "nn" stands for the minutes in this format, hence "18:30" in the list rows.
    TimeFmtShort = QStringLiteral("hh:nn");
    SetClock([] { return kNow; });
    dir_.write("cfg/vaultkeep.ini", "[Config]\nTaskCount=0\n");
    TProgramIniStart start;
    start.DefTaskDir = dir_.path() + "/";
    ini_.LoadFromIni(dir_.file("cfg/vaultkeep.ini"), start);
    page_.Prompts = &answers_;
    page_.Ini = &ini_;
  }
  void TearDown() override {
    // The clock is shared by the whole process. Without this, later tests in the same program
    // would still run at kNow.
    SetClock({});
    QLocale::setDefault(savedLocale_);
    TaskFolder = saved_[0];
    DefaultLogFile = saved_[1];
    WorkTempDir = saved_[2];
    TimeFmtShort = saved_[3];
  }
  // Replaces the whole slot, so nothing from an earlier round of a table survives. The result
  // refers to the slot inside ini_, which means later writes by the page show through it. Only the
  // path is put together here; a test that needs the task file writes it itself.
  TAutoTask& Slot(int nr, const QString& name, TAutoStart mode) {
    TAutoTask& t = ini_.AutoTasks[size_t(nr - 1)];
    t = TAutoTask(dir_.file(name + ".buj"));
    t.BuProcess = mode;
    return t;
  }
  // Slots 1, 2 and 12: a daily slot with an alternating schedule, a weekly
  // one whose last run failed, one set to "Never".
  void Fixture() {
    TAutoTask& a = Slot(1, "Documents", asDailyAt);
    // Thursday, 12 March at 18:30, which the rows test expects as "Next Thursday at 18:30".
    a.NextTime = kToday + 1 + EncodeTime(18, 30, 0, 0);
    // Bit 0 is Monday, so 0x1F is Monday to Friday and the 0x10 of the next slot is Friday alone,
    // matching its start at kToday + 2, 13 March.
    a.WeekDay = 0x1F;
    a.SchedProps = {1, 1000, 3, 0, 7, 0, smIncr};
    TAutoTask& b = Slot(2, "Photos", asWeekly);
    b.NextTime = kToday + 2;
    b.WeekDay = 0x10;
    b.ErrStatus = 4;
    TAutoTask& c = Slot(12, "Old mail", asNone);
    // Filled in although the mode is asNone, so that the empty Detail expected for this slot comes
    // from the mode and not from missing values.
    c.SchedProps = {3, 1000, 1, 0, 4, 0, smNormal};
  }
  static QByteArray Golden(const char* name) {
    QFile f(kGoldenDir + QString::fromLatin1(name));
    // ASSERT_TRUE cannot be used in a function that returns a value. If the file is missing, the
    // test goes on with an empty array and the message names the file.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
  }

  TTempDir dir_;
  // Must stay above ini_ and page_: members are built in the order of declaration, and both are
  // constructed from settings_.
  TVkSettings settings_;
  TProgramIni ini_{settings_};
  TSchedulePage page_{settings_.LogSettings};
  TAnsweringPrompter answers_;
  QStringList saved_;
  QLocale savedLocale_;
};

// What the page asks and presets when the start mode changes.
TEST_F(SchedulePage, ModeChangeAsksAndPresets) {
  struct Case {
    const char* name;
    TAutoStart from, to;
    bool answer;
    const char* question;  // empty: nothing asked
    bool changed;
    // What View holds after the call. In the refused and the same-mode case these are simply the
    // values ShowAutoTask loaded, 127 and 1, as no preset was applied.
    int weekDays, autoEndIndex;
    bool timeVisible;
  };
  // A question comes only when a slot leaves a mode other than asNone for a different one, and
  // turning it off has its own wording. That is why "first logon, from never" succeeds with the
  // answer No: nobody was asked. Weekday value 127 is all seven days, 1 is Monday alone.
  const Case cases[] = {
      {"never, answered No", asLogon, asNone, false, "Do you really want to disable this automatic backup (Mail)?",
       false, 127, 1, false},
      {"never, answered Yes", asLogon, asNone, true, "Do you really want to disable this automatic backup (Mail)?",
       true, 1, 0, false},
      {"daily at a time", asLogon, asDailyAt, true, "Do you really want to change this automatic backup (Mail)?", true,
       127, 1, true},
      {"first logon, from never", asNone, asWeekly, false, "", true, 1, 0, false},
      {"by request", asNone, asByRequest, true, "", true, 127, 0, false},
      {"logoff", asDaily, asLogoff, true, "Do you really want to change this automatic backup (Mail)?", true, 1, 1,
       true},
      {"the same mode", asLogon, asLogon, true, "", false, 127, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slot(3, "Mail", c.from).AutoEnd = iaDelay;
    page_.ShowAutoTask(2);
    // The prompter is shared by all rounds, so the questions of the round before have to go first.
    answers_.asked.clear();
    answers_.answer = c.answer;
    EXPECT_EQ(page_.SetAutoMode(c.to, false), c.changed);
    // Joining the list also catches a second, unwanted question, and gives an empty text when
    // nothing was asked.
    EXPECT_EQ(answers_.asked.join("|"), QString::fromLatin1(c.question));
    const TAutoTask& t = ini_.AutoTasks[2];
    EXPECT_EQ(t.BuProcess, c.changed ? c.to : c.from);
    EXPECT_EQ(page_.View.Mode, t.BuProcess);
    EXPECT_EQ(page_.View.WeekDays, c.weekDays);
    EXPECT_EQ(page_.View.AutoEndIndex, c.autoEndIndex);
    EXPECT_EQ(page_.View.TimeVisible, c.timeVisible);
  }
}

TEST_F(SchedulePage, DailyAtPresetsTheCurrentMinuteOnEveryDay) {
  Slot(1, "Mail", asNone);
  page_.ShowAutoTask(0);
  ASSERT_TRUE(page_.SetAutoMode(asDailyAt, false));
  // The preset drops the seconds: 10:17:42 becomes 10:17.
  EXPECT_EQ(page_.View.Time, QTime(10, 17));
  EXPECT_TRUE(page_.View.FocusTime);
  EXPECT_TRUE(page_.View.RunIfMissed && page_.View.RunIfMissedVisible);
  const TAutoTask& t = ini_.AutoTasks[0];
  EXPECT_EQ(t.WeekDay, 127);
  // 10:17 is not later than now (10:17:42): tomorrow.
  EXPECT_NEAR(t.NextTime, kToday + 1 + EncodeTime(10, 17, 0, 0), 1e-6);
  // The status window's preset reaches the slot at its next storing.
  page_.StoreAutoTask(0);
  EXPECT_EQ(ini_.AutoTasks[0].AutoEnd, iaDelay);

  ASSERT_TRUE(page_.SetAutoMode(asWeekly, false));
  EXPECT_EQ(page_.View.WeekDays, 1);
  page_.StoreAutoTask(0);
  EXPECT_EQ(ini_.AutoTasks[0].AutoEnd, iaPrompt);
  EXPECT_EQ(ini_.AutoTasks[0].WeekDay, 1);
  // From tomorrow on, the next Monday.
  EXPECT_NEAR(ini_.AutoTasks[0].NextTime, EncodeDate(2026, 3, 16), 1e-5);
}

// Each start mode stored from the editor reads back from the program INI as it was.
TEST_F(SchedulePage, EveryModeReadsBackFromTheProgramIni) {
  for (int m = asNone; m <= asByRequest; ++m) {
    const auto mode = TAutoStart(m);
    SCOPED_TRACE(m);
    // Starting from asNone means no question is asked, whatever the new mode is.
    Slot(5, "Mail", asNone);
    page_.ShowAutoTask(4);
    // With true as second argument even the unchanged mode counts as set: the first round goes
    // from asNone to asNone and must succeed, while the same-mode case above, with false, returns
    // false.
    ASSERT_TRUE(page_.SetAutoMode(mode, true));
    page_.View.Time = QTime(21, 45);
    page_.View.WeekDays = 0x05;
    page_.View.PriorityIndex = 2;
    page_.View.AutoEndIndex = 4;
    page_.TimeChanged();
    page_.StoreAutoTask(4);
    // A copy, taken before saving, so the comparison is with what the editor stored.
    const TAutoTask stored = ini_.AutoTasks[4];
    ini_.SaveToIni();

    // Fresh objects, so that a value missing from the file cannot be hidden by one still in
    // memory.
    TVkSettings settings;
    TProgramIni read(settings);
    TProgramIniStart start;
    start.DefTaskDir = dir_.path() + "/";
    read.LoadFromIni(ini_.IniName(), start);
    const TAutoTask& t = read.AutoTasks[4];
    EXPECT_EQ(t.TaskPath, stored.TaskPath);
    EXPECT_EQ(t.BuProcess, mode);
    EXPECT_EQ(t.WeekDay, stored.WeekDay);
    EXPECT_EQ(t.RunIfMissed, stored.RunIfMissed);
    EXPECT_EQ(t.AutoEnd, iaQuietError);
    EXPECT_EQ(t.ThPr, 2);
    // One second of tolerance, expressed in days.
    EXPECT_NEAR(t.NextTime, stored.NextTime, 1.0 / 86400);
    // page_ still works on ini_, so this shows the slot that was saved, not the one read back.
    page_.ShowAutoTask(4);
    EXPECT_EQ(page_.View.Mode, mode);
  }
}

TEST_F(SchedulePage, StoringAWeeklySlotPlansItsNextDay) {
  struct Case {
    TAutoStart mode;
    int days;
    TDateTime next;
  };
  // Wednesday: Monday and Wednesday; on first logoff today counts.
  const Case cases[] = {{asWeekly, 0x05, EncodeDate(2026, 3, 16)}, {asWeekDay, 0x05, kToday}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    TAutoTask& t = Slot(1, "Mail", c.mode);
    // Differs from the days set in the editor below, as only changed weekdays make StoreAutoTask
    // plan a new start.
    t.WeekDay = 0x01;
    t.NextTime = 0;
    page_.ShowAutoTask(0);
    page_.View.WeekDays = c.days;
    page_.StoreAutoTask(0);
    EXPECT_EQ(t.WeekDay, c.days);
    // The date comes with the clock's time of day. For 0x05, asWeekly starts looking on Thursday
    // and finds Monday, 16 March, 10:17:42; asWeekDay accepts today, Wednesday, at 10:17:42.
    EXPECT_NEAR(t.NextTime, c.next + (kNow - kToday), 1e-5);
    // Unchanged weekdays keep the planned start.
    t.NextTime = 42;
    page_.StoreAutoTask(0);
    EXPECT_EQ(t.NextTime, 42);
  }
}

TEST_F(SchedulePage, TimeChangeMovesTheNextStart) {
  Slot(1, "Mail", asLogoff);
  page_.ShowAutoTask(0);
  page_.View.Time = QTime(11, 0);  // later today
  page_.TimeChanged();
  // 1e-6 of a day is just under a tenth of a second, enough for rounding only.
  EXPECT_NEAR(ini_.AutoTasks[0].NextTime, kToday + EncodeTime(11, 0, 0, 0), 1e-6);
  page_.View.Time = QTime(9, 0);  // passed: tomorrow
  page_.TimeChanged();
  EXPECT_NEAR(ini_.AutoTasks[0].NextTime, kToday + 1 + EncodeTime(9, 0, 0, 0), 1e-6);
  // An unreadable time: tomorrow at noon.
  page_.View.Time = QTime();
  // No TimeChanged call comes before this one: storing itself has to replace the invalid time. The
  // 1.5 is one day plus twelve hours.
  page_.StoreAutoTask(0);
  EXPECT_NEAR(ini_.AutoTasks[0].NextTime, kToday + 1.5, 1e-6);
}

TEST_F(SchedulePage, FlagsFollowTheSlotsWithATask) {
  struct Case {
    const char* name;
    std::vector<TAutoStart> modes;
    // In these cases any mode but asNone sets the first flag. The second needs a slot that starts
    // later in the session, at a time or at logoff, and the third needs a logoff mode.
    bool autoActive, waitActive, logOffActive;
  };
  const Case cases[] = {
      {"none", {asNone, asNone}, false, false, false},
      {"logon", {asLogon, asDaily}, true, false, false},
      {"by request waits not", {asByRequest}, true, false, false},
      {"daily at", {asNone, asDailyAt}, true, true, false},
      {"logoff", {asLogoff}, true, true, true},
      {"first logoff", {asWeekly, asWeekDay}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rounds use different numbers of slots. Without the reset, the asDaily in slot 2 of "logon"
    // would still be there in "by request".
    for (TAutoTask& t : ini_.AutoTasks) t = TAutoTask();
    for (size_t i = 0; i < c.modes.size(); ++i) Slot(int(i) + 1, QString("t%1").arg(i), c.modes[i]);
    // A mode without a task file counts for nothing.
    ini_.AutoTasks[15].BuProcess = asLogoff;
    UpdateAutoFlags(ini_);
    EXPECT_EQ(ini_.AutoActive, c.autoActive);
    EXPECT_EQ(ini_.WaitActive, c.waitActive);
    EXPECT_EQ(ini_.LogOffActive, c.logOffActive);
  }
}

TEST_F(SchedulePage, ShowsASlotWithItsLogModeAndLastRun) {
  // Same name as the path Slot() builds, so the page finds a real file for this slot.
  dir_.write("Mail.buj", QString("[Global]\nLogFile=6\n").toUtf8());
  TAutoTask& t = Slot(1, "Mail", asByRequest);
  t.LastTime = EncodeDateTime(2026, 3, 10, 14, 5, 0, 0);
  t.ErrStatus = 3;
  t.ThPr = 4;
  t.AutoEnd = iaNone;
  page_.ShowAutoTask(0);
  EXPECT_EQ(page_.View.Caption, "1st Backup schedule");
  EXPECT_EQ(page_.View.NameHint, t.TaskPath);
  EXPECT_TRUE(page_.View.EditEnabled);
  EXPECT_NE(page_.View.LastRun, "Not yet run");
  EXPECT_FALSE(page_.View.LastStatus.isEmpty());
  // The index is not simply the stored priority: 4 shows as 3 here, while index 2 is stored as 2
  // in the read-back test.
  EXPECT_EQ(page_.View.PriorityIndex, 3);
  EXPECT_EQ(page_.View.AutoEndIndex, 1);
  EXPECT_TRUE(page_.View.WeekdaysVisible);
  EXPECT_FALSE(page_.View.RunIfMissedVisible);
  EXPECT_EQ(ReadTaskLogMode(t.TaskPath, settings_.LogSettings), 6);
  EXPECT_EQ(ReadTaskLogMode(dir_.file("missing.buj"), settings_.LogSettings), 0);

  // A free slot has no start mode and cannot be edited.
  ini_.AutoTasks[1].BuProcess = asLogon;
  page_.ShowAutoTask(1);
  EXPECT_EQ(page_.View.Mode, asNone);
  EXPECT_FALSE(page_.View.EditEnabled);
  EXPECT_EQ(page_.View.LastRun, "Not yet run");
  // Nothing would be lost in a free slot, so there is no question. The argument is an index, the
  // number in the text is one higher.
  EXPECT_EQ(page_.ReplaceQuestion(1), "");
  EXPECT_EQ(page_.ReplaceQuestion(0), "Replace automatic task no. 1?");
}

TEST_F(SchedulePage, DeleteAsksThenFreesTheSlot) {
  Fixture();
  // RemoveAutoTask takes no slot number; it acts on the slot shown last.
  page_.ShowAutoTask(1);
  answers_.answer = false;
  EXPECT_FALSE(page_.RemoveAutoTask());
  EXPECT_EQ(ini_.AutoTasks[1].TaskName, "Photos");
  answers_.answer = true;
  EXPECT_TRUE(page_.RemoveAutoTask());
  EXPECT_EQ(answers_.asked.last(), "Do you really want to remove this automatic backup (Photos)?");
  EXPECT_TRUE(ini_.AutoTasks[1].TaskPath.isEmpty());
  EXPECT_TRUE(ini_.AutoTasks[1].TaskName.isEmpty());
  EXPECT_EQ(ini_.AutoTasks[1].BuProcess, asNone);
  // The fixture set 4 here, so this proves that the last run's status goes too.
  EXPECT_EQ(ini_.AutoTasks[1].ErrStatus, 0);
}

TEST_F(SchedulePage, ListRowsMarkActiveAndFailedSlots) {
  EXPECT_EQ(ScheduleRows(ini_.AutoTasks).size(), 1u);
  EXPECT_EQ(ScheduleRows(ini_.AutoTasks)[0].Text, "No automatic backups configured");
  Fixture();
  const std::vector<TScheduleRow> rows = ScheduleRows(ini_.AutoTasks);
  // Two rows for each used slot, first the task and then its schedule: rows 0 and 1 are slot 1,
  // rows 2 and 3 slot 2, rows 4 and 5 slot 12. It is an ASSERT because the lines below index into
  // the rows.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].Caption, "1st");
  EXPECT_EQ(rows[0].Text, "Backup task: Documents");
  EXPECT_EQ(rows[1].Text, "Next Thursday at 18:30");
  EXPECT_EQ(rows[1].Detail, " (D7-I)");
  EXPECT_EQ(rows[1].Data, 1 + kRowActive);
  // Data is the slot number plus the marks; slot 2 is marked failed because of its ErrStatus of 4.
  // RowSlotIndex removes the marks and subtracts 1, giving 11 for a plain 12 and 1 for this value.
  EXPECT_EQ(rows[3].Data, 2 + kRowActive + kRowFailed);
  EXPECT_EQ(rows[4].Caption, "12th");
  EXPECT_EQ(rows[5].Text, "Deactivated");
  EXPECT_EQ(rows[5].Detail, "");  // a code shows only with a start mode
  EXPECT_EQ(rows[5].Data, 12);
  EXPECT_EQ(RowSlotIndex(rows[5].Data), 11);
  EXPECT_EQ(RowSlotIndex(rows[3].Data), 1);
}

TEST_F(SchedulePage, ClipboardAndOverviewTextsMatchGoldenFiles) {
  Fixture();
  // Compared byte by byte as UTF-8. The texts stay the same on every machine only with the clock,
  // locale and time format set in SetUp, and any change to Fixture() changes them as well.
  EXPECT_EQ(ScheduleListText(ini_.AutoTasks, "Vaultkeep - 64-bit (Version 6.2)").toUtf8(), Golden("schedules.txt"));
  EXPECT_EQ(GetSchedulesAsText(ini_.AutoTasks).toUtf8(), Golden("overview.txt"));
  for (TAutoTask& t : ini_.AutoTasks) t = TAutoTask();
  EXPECT_EQ(GetSchedulesAsText(ini_.AutoTasks), "No automatic backups configured");
}

}  // namespace
