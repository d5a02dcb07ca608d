/*
 * Checks how one automatic task slot is stored in an INI section, read back and put into words for
 * the user. The tests set the fields of a TAutoTask or feed it section text, then look at the keys
 * SaveToIni writes, the fields LoadFromIni sets or the strings of the GetSchedule methods. The
 * fixture holds the clock, the default locale and TimeFmtShort fixed, because stored times and
 * texts such as "Today at 18:30" depend on them. Dates are stored as day numbers that lie 693594
 * above the TDateTime day, and times of day as milliseconds.
 */
#include "program/auto_task.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "foundation/date_time.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_values.h"
#include "support/temp_dir.h"

namespace {

// Wednesday, 11 March 2026 (date number 739686), 10:00.
const TDateTime kNow = EncodeDateTime(2026, 3, 11, 10, 0, 0, 0);
// Load writes the header [AutoTask3] by hand, so this name and that text have to change together.
const QString kSekt = QStringLiteral("AutoTask3");

class AutoTask : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock must stand still before a slot is loaded: a missing or refused date becomes today,
    // and today comes from here.
    SetClock([] { return kNow; });
    // QLocale() without arguments copies the current default, so it has to be taken before
    // setDefault replaces it.
    savedLocale_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    savedTimeFmt_ = TimeFmtShort;
    // In this format nn stands for the minutes, as the expected "18:30" and "08:00" show.
    TimeFmtShort = QStringLiteral("hh:nn");
  }
  // Puts back the process-wide values that SetUp replaced. Left in place, they would reach
  // whichever test runs next in the same process.
  void TearDown() override {
    SetClock({});
    QLocale::setDefault(savedLocale_);
    TimeFmtShort = savedTimeFmt_;
  }
  // Takes the whole file text, section header included, and stores it as UTF-8. Successive calls
  // use the same p.ini, so the loops below can load one body after another without making up
  // names.
  TUnicodeIniFile Ini(const QString& text) {
    return TUnicodeIniFile::CreateForRead(tmp_.write(QStringLiteral("p.ini"), text.toUtf8()));
  }
  // Reads a section body of "Key=Value" lines into a fresh slot.
  TAutoTask Load(const QString& body, QString* problem = nullptr) {
    // The path comes from the constructor, as the bodies passed in have no Name key. Keys left out
    // of a body are simply missing, so a test names just those it is about.
    TAutoTask t(QStringLiteral("/tasks/Daily.buj"));
    // The returned text tells what was reset and is empty when nothing had to be.
    const QString p = t.LoadFromIni(Ini(QStringLiteral("[AutoTask3]\n") + body), kSekt);
    if (problem) *problem = p;
    return t;
  }
  // GoogleTest builds a new fixture object for each test, so p.ini is not shared between tests.
  TTempDir tmp_;
  QLocale savedLocale_;
  QString savedTimeFmt_;
};

// Looks at the raw strings first and then reads them back, so that a packing mistake made the same
// way in both directions still shows.
TEST_F(AutoTask, SectionRoundTripsWithReadableComments) {
  TAutoTask t(QStringLiteral("/tasks/Daily.buj"));
  EXPECT_EQ(t.TaskName, "Daily");
  t.BuProcess = asDailyAt;
  t.ThPr = 1;
  t.AutoEnd = iaQuietError;
  t.ErrStatus = 4;
  // In order: StepMode, LastZyk, AktZyk, WeekZyk, NumZyk, FullZyk, SchedMode.
  t.SchedProps = {1, 3, 5, 1, 14, 2, smIncr2};
  // Bit 0 is Monday, so 0x15 (binary 10101) means Monday, Wednesday and Friday.
  t.WeekDay = 0x15;
  t.RunIfMissed = false;
  t.LastTime = EncodeDateTime(2026, 3, 10, 14, 5, 30, 0);
  t.NextTime = EncodeDateTime(2026, 3, 13, 18, 30, 0, 0);
  const QString name = tmp_.file("p.ini");
  {
    // The block ends the writer's life before the same file is opened for reading.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
    t.SaveToIni(ini, kSekt);
    ini.Save();
  }
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(name);
  // The lists are compared in order, so this pins the sequence SaveToIni writes as well as the
  // names. A new key has to be added here and to the count of 16 in the tests for free slots and
  // for the whole program INI.
  const QStringList keys = {"Name",     "Caption",   "Mode",      "AutoEnd", "Priority", "ErrorStatus",
                            "StepMode", "Cycles",    "ActCycle",  "SchedMode", "LastCycle", "WeekDay",
                            "LastDate", "LastTime",  "BackupDate", "BackupTime"};
  EXPECT_EQ(ini.ReadSection(kSekt), keys);
  // Two numbers share one key: FullZyk * 1000 + NumZyk, here 2 * 1000 + 14. ActCycle is packed
  // alike from WeekZyk and AktZyk, 1 * 1000 + 5.
  EXPECT_EQ(ini.ReadString(kSekt, "Cycles", ""), "2014");
  EXPECT_EQ(ini.ReadString(kSekt, "ActCycle", ""), "1005");
  // 0x200 marks an entry of the newer form, and 0x100 would be added for RunIfMissed. Here 0x200 +
  // 0x15 = 0x215, stored in decimal as 533.
  EXPECT_EQ(ini.ReadString(kSekt, "WeekDay", ""), QString::number(0x215));
  // 739685 is 46091 + 693594. The part after the semicolon is for people who read the file;
  // loading goes by the number.
  EXPECT_EQ(ini.ReadString(kSekt, "LastDate", ""), "739685 ; 2026-03-10");
  // 14:05:30 is 50730 seconds after midnight, stored as milliseconds.
  EXPECT_EQ(ini.ReadString(kSekt, "LastTime", ""), "50730000 ; 14:05:30");
  EXPECT_EQ(ini.ReadString(kSekt, "BackupDate", ""), "739688 ; 2026-03-13");
  EXPECT_EQ(ini.ReadString(kSekt, "BackupTime", ""), "66600000 ; 18:30:00");

  // Name holds the full path, and the caller passes it to the constructor before LoadFromIni reads
  // the rest.
  TAutoTask back(ini.ReadString(kSekt, "Name", ""));
  EXPECT_EQ(back.LoadFromIni(ini, kSekt), "");
  EXPECT_EQ(back.TaskPath, t.TaskPath);
  EXPECT_EQ(back.BuProcess, t.BuProcess);
  EXPECT_EQ(back.ThPr, t.ThPr);
  EXPECT_EQ(back.AutoEnd, t.AutoEnd);
  EXPECT_EQ(back.ErrStatus, 4);
  EXPECT_EQ(back.SchedProps.StepMode, 1);
  EXPECT_EQ(back.SchedProps.LastZyk, 3);
  EXPECT_EQ(back.SchedProps.AktZyk, 5);
  EXPECT_EQ(back.SchedProps.WeekZyk, 1);
  EXPECT_EQ(back.SchedProps.NumZyk, 14);
  EXPECT_EQ(back.SchedProps.FullZyk, 2);
  EXPECT_EQ(back.SchedProps.SchedMode, smIncr2);
  EXPECT_EQ(back.WeekDay, 0x15);
  EXPECT_FALSE(back.RunIfMissed);
  // The time goes through whole milliseconds and back into a fraction of a day, so the last bits
  // of the double may differ.
  EXPECT_DOUBLE_EQ(back.LastTime, t.LastTime);
  EXPECT_DOUBLE_EQ(back.NextTime, t.NextTime);
}

// A slot without a path counts as free: SaveToIni still writes 16 keys, but with reset values, so
// the start mode and the stale name set here do not reach the file.
TEST_F(AutoTask, FreeSlotIsWrittenResetAndReadsAsTodayAtEight) {
  TAutoTask t;
  t.BuProcess = asLogon;
  t.TaskName = "stale";
  const QString name = tmp_.file("p.ini");
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
    t.SaveToIni(ini, kSekt);
    ini.Save();
  }
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(name);
  EXPECT_EQ(ini.ReadSection(kSekt).size(), 16);
  EXPECT_EQ(ini.ReadString(kSekt, "Name", "x"), "");
  EXPECT_EQ(ini.ReadString(kSekt, "Caption", "x"), "");
  EXPECT_EQ(ini.ReadString(kSekt, "Mode", ""), "0");
  EXPECT_EQ(ini.ReadString(kSekt, "LastDate", ""), "0");
  // NextTime is 0 after the reset, which is day 693594. On loading, a day that early is not taken
  // as a date, hence today at 08:00 below.
  EXPECT_EQ(ini.ReadString(kSekt, "BackupDate", ""), "693594 ; 1899-12-30");
  TAutoTask back;
  back.LoadFromIni(ini, kSekt);
  EXPECT_EQ(back.LastTime, 0);
  EXPECT_DOUBLE_EQ(back.NextTime, EncodeDateTime(2026, 3, 11, 8, 0, 0, 0));
}

// WeekDay packs the day bits 0 to 6 with two flags, 0x100 for run-if-missed and 0x200 as the
// marker. 895 = 512 + 256 + 127 has both, 639 = 512 + 127 just the marker. Without the marker a
// daily-at-time entry gets all seven days, so a stored 3 becomes 127, while 0x203 keeps 3.
TEST_F(AutoTask, WeekDayMarkerAndRunIfMissed) {
  const struct {
    const char* name;
    int mode, stored, weekDay;
    bool runIfMissed;
  } cases[] = {
      {"marker and run-if-missed", asWeekly, 895, 127, true},
      {"marker only", asWeekly, 639, 127, false},
      {"old entry without marker", asWeekly, 127, 127, false},
      {"old daily-at-time entry gets every day", asDailyAt, 3, 127, false},
      {"old weekly entry keeps its days", asWeekly, 3, 3, false},
      {"new daily-at-time entry keeps its days", asDailyAt, 0x203, 3, false},
  };
  for (const auto& c : cases) {
    const TAutoTask t = Load(QStringLiteral("Mode=%1\nWeekDay=%2\n").arg(c.mode).arg(c.stored));
    EXPECT_EQ(t.WeekDay, c.weekDay) << c.name;
    EXPECT_EQ(t.RunIfMissed, c.runIfMissed) << c.name;
  }
  TAutoTask t;
  t.WeekDay = 0x05;  // Monday and Wednesday
  // kNow + 1 is a Thursday, which is not in the set, and kNow - 2 is a Monday, which is.
  EXPECT_TRUE(t.WeekdayInSchedule(kNow));
  EXPECT_FALSE(t.WeekdayInSchedule(kNow + 1));
  EXPECT_TRUE(t.WeekdayInSchedule(kNow - 2));
}

// How the stored number is split at 1000 depends on the step mode. In step mode 1, 2014 gives
// FullZyk 2 and NumZyk 14; in step mode 2 the thousands are dropped, so 1007 gives NumZyk 7 and
// FullZyk 0. Exactly 1000 stays a cycle of a thousand days in step mode 1 and is not split into 1
// and 0.
TEST_F(AutoTask, CyclesAndStepsUnpack) {
  const struct {
    const char* name;
    int stepMode, cycles, actCycle;
    int numZyk, fullZyk, aktZyk, weekZyk;
  } cases[] = {
      {"weekly cycle with full day", 1, 1007, 3, 7, 1, 3, 0},
      {"two-week cycle in its second week", 1, 2014, 1005, 14, 2, 5, 1},
      {"daily runs changing weekly", 2, 1007, 4, 7, 0, 4, 0},
      {"a thousand days", 1, 1000, 1000, 1000, 0, 1000, 0},
  };
  for (const auto& c : cases) {
    QString problem;
    const TAutoTask t = Load(QStringLiteral("StepMode=%1\nCycles=%2\nActCycle=%3\n")
                                 .arg(c.stepMode)
                                 .arg(c.cycles)
                                 .arg(c.actCycle),
                             &problem);
    EXPECT_EQ(problem, "") << c.name;
    EXPECT_EQ(t.SchedProps.NumZyk, c.numZyk) << c.name;
    EXPECT_EQ(t.SchedProps.FullZyk, c.fullZyk) << c.name;
    EXPECT_EQ(t.SchedProps.AktZyk, c.aktZyk) << c.name;
    EXPECT_EQ(t.SchedProps.WeekZyk, c.weekZyk) << c.name;
  }
}

// One bad value resets the alternating schedule as a whole, since step, week and length make sense
// only together. Step mode 2 with 1000 leaves a length of 0. ActCycle 2003 asks for week index 2,
// but 14 days have just the indexes 0 and 1.
TEST_F(AutoTask, UnsoundValuesAreResetAndReported) {
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"cycle reduced to zero", "StepMode=2\nCycles=1000\n"},
      {"unknown step mode", "StepMode=7\nCycles=5\n"},
      {"unknown schedule mode", "StepMode=1\nCycles=5\nSchedMode=9\n"},
      {"step beyond the cycle", "StepMode=3\nCycles=4\nActCycle=5\n"},
      {"negative cycle", "StepMode=1\nCycles=-7\n"},
      {"week beyond a weekly cycle", "StepMode=1\nCycles=14\nActCycle=2003\n"},
  };
  for (const auto& c : cases) {
    QString problem;
    const TAutoTask t = Load(QStringLiteral("Mode=2\n") + c.body, &problem);
    EXPECT_TRUE(problem.contains("alternating schedule")) << c.name << ": " << problem.toStdString();
    EXPECT_EQ(t.SchedProps.StepMode, 0) << c.name;
    EXPECT_EQ(t.SchedProps.NumZyk, 1) << c.name;
    EXPECT_EQ(t.SchedProps.AktZyk, 1) << c.name;
    EXPECT_EQ(t.BuProcess, asDaily) << c.name;  // the rest of the slot stays
    EXPECT_EQ(t.GetScheduleInfo(), "No schedule configured!") << c.name;
  }
  QString problem;
  // Values outside the alternating schedule are judged one by one, with a default and a part of
  // the message for each. 90000000 ms is 25 hours, past the end of a day, and -5 lies before its
  // start.
  TAutoTask t = Load("Mode=12\nPriority=9\nAutoEnd=5\nBackupTime=90000000\nLastDate=739680\nLastTime=-5\n", &problem);
  EXPECT_EQ(t.BuProcess, asNone);
  EXPECT_EQ(t.ThPr, 3);
  EXPECT_EQ(t.AutoEnd, iaDelay);
  EXPECT_DOUBLE_EQ(t.NextTime, EncodeDateTime(2026, 3, 11, 8, 0, 0, 0));
  EXPECT_EQ(t.LastTime, 0);
  for (const char* part : {"start mode 12", "priority 9", "status window 5", "time of the next run", "time of the last run"})
    EXPECT_TRUE(problem.contains(part)) << part << " in " << problem.toStdString();
}

TEST_F(AutoTask, StoredTimes) {
  // A last run after tomorrow 00:00 is no run; a missing date is today.
  TAutoTask t = Load("LastDate=739687 ; 2026-03-12\nLastTime=0\nBackupTime=64800000 ; 18:00:00\n");
  // 739687 with 0 ms is exactly tomorrow at midnight, so the boundary itself is already refused.
  EXPECT_EQ(t.LastTime, 0);
  EXPECT_DOUBLE_EQ(t.NextTime, EncodeDateTime(2026, 3, 11, 18, 0, 0, 0));
  // Blanks before the number and text after the semicolon do no harm. 739690 is 15 March; the
  // unreadable time leaves that date alone and becomes 08:00.
  t = Load("LastDate=739686\nLastTime=3600000\nBackupDate=  739690 ;x\nBackupTime=junk\n");
  EXPECT_DOUBLE_EQ(t.LastTime, EncodeDateTime(2026, 3, 11, 1, 0, 0, 0));
  EXPECT_DOUBLE_EQ(t.NextTime, EncodeDateTime(2026, 3, 15, 8, 0, 0, 0));
  // Not a date after 1 January 1900: today with the stored time.
  t = Load("BackupDate=693595\nBackupTime=3600000\n");
  EXPECT_DOUBLE_EQ(t.NextTime, EncodeDateTime(2026, 3, 11, 1, 0, 0, 0));
}

// Shows what SaveScheduleToIni touches: with false just ErrorStatus, with true the step and the
// run times as well. Mode, which is in the file already, stays.
TEST_F(AutoTask, ScheduleStateAfterARun) {
  const QString name = tmp_.file("p.ini");
  TAutoTask t(QStringLiteral("/tasks/Daily.buj"));
  t.SchedProps = {1, 2, 3, 0, 5, 0, smDiff};
  t.LastTime = kNow;
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(name, false);
    ini.WriteString(kSekt, "Mode", "3");
    t.SaveScheduleToIni(ini, kSekt, 5, false);
    EXPECT_EQ(ini.ReadSection(kSekt), QStringList({"Mode", "ErrorStatus"}));
    // The status passed in goes into the slot too, not just into the file.
    EXPECT_EQ(t.ErrStatus, 5);
    t.SaveScheduleToIni(ini, kSekt, 0, true);
    EXPECT_EQ(ini.ReadSection(kSekt), QStringList({"Mode", "ErrorStatus", "ActCycle", "LastCycle", "LastDate",
                                                   "LastTime", "BackupDate", "BackupTime"}));
    EXPECT_EQ(ini.ReadString(kSekt, "ErrorStatus", ""), "0");
    // WeekZyk is 0, so no thousands are added and ActCycle is plain AktZyk.
    EXPECT_EQ(ini.ReadString(kSekt, "ActCycle", ""), "3");
    EXPECT_EQ(ini.ReadString(kSekt, "LastDate", ""), "739686 ; 2026-03-11");
    EXPECT_EQ(ini.ReadString(kSekt, "LastTime", ""), "36000000 ; 10:00:00");
  }
}

// Now: Wednesday 2026-03-11 10:00.
TEST_F(AutoTask, ScheduleDescriptions) {
  const TDateTime today = EncodeDateTime(2026, 3, 11, 18, 30, 0, 0);
  const TDateTime friday = EncodeDateTime(2026, 3, 13, 18, 30, 0, 0);
  const TDateTime wednesdayNextWeek = EncodeDateTime(2026, 3, 18, 18, 30, 0, 0);
  const TDateTime pastSunday = EncodeDateTime(2026, 3, 8, 18, 30, 0, 0);
  const TDateTime pastSundayMorning = EncodeDateTime(2026, 3, 8, 8, 0, 0, 0);
  // The same bits as in TAutoTask::WeekDay: bit 0 is Monday, bit 3 Thursday, bit 6 Sunday.
  constexpr int kMonThu = 1 | 8, kSun = 64;
  // For a day already past, the hour matters as well. At 10:00 a run at 18:30 can still happen
  // today, while 08:00 is over and moves to Thursday, or to Sunday if that is the one day set. A
  // Wednesday seven days ahead must read "Next Wednesday", not "Today".
  const struct {
    TAutoStart mode;
    TDateTime next;
    const char* text;
    // 127 sets all seven days; a row gives another set where the choice of the day depends on it.
    int weekDay = 127;
  } cases[] = {
      {asNone, friday, "Deactivated"},
      {asLogon, friday, "On next logon"},
      {asDaily, friday, "Tomorrow on logon"},
      {asDailyAt, today, "Today at 18:30"},
      {asDailyAt, wednesdayNextWeek, "Next Wednesday at 18:30"},
      {asDailyAt, friday, "Next Friday at 18:30"},
      // A day already past: the first of its set from now on.
      {asDailyAt, pastSunday, "Today at 18:30"},
      {asDailyAt, pastSundayMorning, "Next Thursday at 08:00"},
      {asDailyAt, pastSundayMorning, "Next Sunday at 08:00", kSun},
      {asLogoff, friday, "On logoff not before 18:30"},
      {asWeekly, friday, "On first logon on Friday"},
      {asWeekDay, today, "Today on next logoff"},
      {asWeekDay, wednesdayNextWeek, "On first logoff on Wednesday"},
      {asWeekDay, friday, "On first logoff on Friday"},
      {asWeekDay, pastSunday, "On first logoff on Thursday", kMonThu},
      {asByRequest, friday, "By request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TAutoTask t(QStringLiteral("/tasks/a.buj"));
    t.BuProcess = c.mode;
    t.NextTime = c.next;
    t.WeekDay = c.weekDay;
    EXPECT_EQ(t.GetScheduleDesc(), c.text);
  }
  // Without a task path the description stays empty, even though a start mode is set.
  TAutoTask free;
  free.BuProcess = asLogon;
  EXPECT_EQ(free.GetScheduleDesc(), "");
}

TEST_F(AutoTask, DayNamesFollowTheChosenLanguageNotTheTimeLocale) {
  // English time locale, German chosen: the day stands in a German sentence.
  UseLanguage(QStringLiteral("de"));
  TAutoTask t(QStringLiteral("/tasks/a.buj"));
  t.BuProcess = asDailyAt;
  // 14 March 2026 is a Saturday.
  t.NextTime = EncodeDateTime(2026, 3, 14, 8, 0, 0, 0);
  const QString next = t.GetScheduleDesc();
  t.BuProcess = asWeekly;
  // Bits 0 and 6 are Monday and Sunday, which German shortens to Mo and So.
  t.WeekDay = 0x41;
  const QString weekly = t.GetScheduleText(QStringLiteral("hh:nn"));
  // TearDown does not reset the language, so it is done here, after both texts have been fetched
  // and before the checks.
  UseLanguage(QString());
  EXPECT_TRUE(next.contains(QStringLiteral("Samstag"))) << next.toStdString();
  EXPECT_FALSE(next.contains(QStringLiteral("Saturday"))) << next.toStdString();
  EXPECT_TRUE(weekly.contains(QStringLiteral("Mo")) && weekly.contains(QStringLiteral("So"))) << weekly.toStdString();
  EXPECT_FALSE(weekly.contains(QStringLiteral("Mon,Sun"))) << weekly.toStdString();
}

// AktZyk counts from 1 but FullZyk from 0, with Monday as 0: AktZyk 3 is Wed, FullZyk 4 is Friday.
// An AktZyk of 0 leaves the current step empty, and WeekZyk 1 is the second week. In step mode 1 a
// length of 7 or 14 is worded as a cycle of weeks with a full day, while 5 is a plain daily change
// without one.
TEST_F(AutoTask, AlternatingScheduleTexts) {
  const struct {
    TSchedule s;
    const char* info;
    // Short form made of the step mode, the length and the backup kind: D14-I2 is step mode 1, 14
    // days, smIncr2. smNormal adds no suffix.
    const char* code;
  } cases[] = {
      {{0, 1000, 1, 0, 1, 0, smNormal}, "No schedule configured!", ""},
      {{1, 1000, 3, 1, 14, 0, smDiff},
       "Mode: As in task + Differential\r\nDaily - 2-week cycle\r\nFull on each 2nd Monday\r\nCurrent step: Wed, 2nd week",
       "D14-D"},
      {{1, 1000, 5, 0, 14, 4, smIncr2},
       "Mode: As in task + Incremental\r\nDaily - 2-week cycle\r\nFull on each Friday\r\nCurrent step: Fri, 1st week",
       "D14-I2"},
      {{1, 1000, 0, 0, 7, 6, smDiff}, "Mode: As in task + Differential\r\nDaily - 1-week cycle\r\nFull on each Sunday\r\nCurrent step: ",
       "D7-D"},
      {{1, 1000, 2, 0, 7, 0, smIncr}, "Mode: As in task + Incremental\r\nDaily - 1-week cycle\r\nFull on each Monday\r\nCurrent step: Tue",
       "D7-I"},
      {{1, 1000, 2, 0, 5, 0, smNormal}, "Mode: As defined in task\r\nDaily change (5 days)\r\nCurrent step: 2nd day", "D5"},
      {{2, 1000, 3, 0, 12, 0, smDiff2},
       "Mode: As in task + Differential\r\nDaily - weekly change (2x6 weeks)\r\nCurrent step: 3rd week", "DW12-D2"},
      {{3, 1000, 4, 0, 4, 0, smNormal}, "Mode: As defined in task\r\nWeekly change (4 weeks)\r\nCurrent step: 4th week", "W4"},
  };
  for (const auto& c : cases) {
    // No path is needed here: unlike GetScheduleDesc, these two texts are also given for a free
    // slot.
    TAutoTask t;
    t.SchedProps = c.s;
    EXPECT_EQ(t.GetScheduleInfo(), c.info) << c.code;
    EXPECT_EQ(t.GetAltSchedDesc(), c.code);
  }
}

}  // namespace
