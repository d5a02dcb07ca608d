/*
 * Checks triggers and actions as a user interface would use them: created or loaded through
 * TWinTask, changed by setters and turned into sentences. Setters write through to the task's
 * TTaskDefinition, so the tests compare that definition, the getters and the generated text. A
 * fixed clock, the Berlin zone and an English locale make the sentences and boundary texts
 * predictable, and TearDown puts the clock and the locale back. Many tests load one XML document
 * with a trigger of each kind and address its entries by position. Trigger setters ignore values
 * that do not fit, while action setters throw for the wrong kind.
 */
#include "scheduler/win_task_trigger.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include "scheduler/task_error.h"
#include "scheduler/win_task.h"
#include "support/time_zone.h"

namespace {

// The formats of an English (United States) desktop.
TTaskTextFormats UsFormats() {
  TTaskTextFormats f;
  f.ShortDate = QStringLiteral("m/d/yyyy");
  // In these patterns minutes are "nn", because "m" stands for the month.
  f.ShortTime = QStringLiteral("hh:nn");
  f.LongTime = QStringLiteral("hh:nn:ss");
  f.Names = QLocale(QLocale::English, QLocale::UnitedStates);
  return f;
}

class WinTaskTrigger : public ::testing::Test {
 protected:
  // The default locale is shared by the whole process, hence the restoring in TearDown, which also
  // runs when a test stops at a failed ASSERT.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override {
    QLocale::setDefault(before_);
    // An empty function takes out the fixed clock that some of the tests set.
    SetClock({});
  }

  // The hand-written document with every kind, loaded as a registered task is.
  static void LoadFixture(TWinTask& task) {
    QFile f(QStringLiteral(VK_SOURCE_DIR "/tests/data/task_xml_test/every_kind.xml"));
    // The ASSERT macros return from the function without a value, so this helper is void and fills
    // a task passed by reference.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    task.SetXmlText(QString::fromUtf8(f.readAll()));
  }

  // Filled when the fixture is constructed, before SetUp changes the default, so it holds the
  // locale to go back to.
  QLocale before_;
  // A member, so the zone is in force from before SetUp until the test is over.
  const TTimeZone berlin_{"Europe/Berlin"};
};

}  // namespace

TEST_F(WinTaskTrigger, DescribesEveryKind) {
  TWinTask task;
  LoadFixture(task);
  const TTaskTextFormats us = UsFormats();
  const struct {
    // The rows follow the order of the triggers in the XML document. Other tests rely on the same
    // positions: 0 is the event, 1 the one-time trigger, 4 the monthly one and 5 the one by
    // weekday of the month.
    TWinTaskTriggerType type;
    const char* typeText;
    const char* description;
  } cases[] = {
      {ttEvent, "On an event", "On an event, starting at 08:00 on 3/1/2025"},
      {ttTime, "One time", "At 14:30 on 3/1/2025"},
      {ttDaily, "Daily",
       "At 06:00 every 2 days - After triggered, repeat every 15 minutes for a duration of 8 hours"},
      {ttWeekly, "Weekly", "At 08:30 every Monday, Wednesday of every 3 weeks, starting 3/2/2025"},
      {ttMonthly, "Monthly", "At 23:00 on 1, 15, Last of January, December, starting 3/1/2025"},
      {ttMonthlyDow, "Monthly", "Runs on the Second, Last Sunday, Saturday, each March starting 3/1/2025"},
      {ttIdle, "On idle", "When computer is idle"},
      {ttRegistration, "On task creation/modification", "When task is created or modified"},
      {ttBoot, "At startup", "At system startup"},
      {ttLogon, "At log on", "At logon of anna"},
      {ttSessionStateChange, "On session state change", "Unknown"},
      {ttCustom, "Custom trigger", "Unknown"},
  };
  // The loop indexes the table by trigger number, so a different count has to stop the test before
  // it reads past the end.
  ASSERT_EQ(task.TriggerCount(), int(std::size(cases)));
  for (int i = 0; i < task.TriggerCount(); ++i) {
    const TWinTaskTrigger* t = task.GetTrigger(i);
    EXPECT_EQ(t->TriggerType(), cases[i].type) << i;
    EXPECT_EQ(t->TriggerTypeAsString(), QLatin1String(cases[i].typeText)) << i;
    EXPECT_EQ(t->TriggerString(us), QLatin1String(cases[i].description)) << i;
  }
}

TEST_F(WinTaskTrigger, DescribesWhatTheWizardBuilds) {
  // New triggers take their start from the clock, which is where 08:30 and 3/2/2025 in the texts
  // below come from.
  SetClock([] { return EncodeDateTime(2025, 3, 2, 8, 30, 0, 0); });
  const TTaskTextFormats us = UsFormats();
  TWinTask task;
  TWinTaskTrigger* weekly = task.NewTrigger(ttWeekly);
  // Weekdays are bits counted from Sunday as 1, so 2 is Monday and 8 is Wednesday.
  weekly->SetDaysOfWeek(2 | 8);
  weekly->SetWeeksInterval(1);
  EXPECT_EQ(weekly->TriggerString(us),
            QStringLiteral("At 08:30 every Monday, Wednesday of every week, starting 3/2/2025"));

  const struct {
    int16_t days;
    uint32_t interval, duration;
    const char* text;
  } daily[] = {
      {1, 0, 0, "At 08:30 every day"},
      {1, 900, 8 * 3600, "At 08:30 every day - After triggered, repeat every 15 minutes for a duration of 8 hours"},
      {2, 0, 0, "At 08:30 every 2 days"},
      {2, 900, 8 * 3600, "At 08:30 every 2 days - After triggered, repeat every 15 minutes for a duration of 8 hours"},
      {3, 3600, 86400, "At 08:30 every 3 days - After triggered, repeat every hour for a duration of 1 day"},
      {2, 7200, 0, "At 08:30 every 2 days - After triggered, repeat every 2 hours for a duration of an unlimited time"},
  };
  // Interval and duration are in seconds: 900 is 15 minutes. An interval of 0 leaves out the
  // repeat clause, while a duration of 0 beside a real interval means repeating without end. A
  // count of one is worded without its number, as in "every hour".
  for (const auto& d : daily) {
    TWinTaskTrigger* t = task.NewTrigger(ttDaily);
    t->SetDaysInterval(d.days);
    t->SetInterval(d.interval);
    t->SetDuration(d.duration);
    EXPECT_EQ(t->TriggerString(us), QLatin1String(d.text));
  }

  EXPECT_EQ(task.NewTrigger(ttLogon)->TriggerString(us),
            QStringLiteral("At logon of any user, starting at 08:30 on 3/2/2025"));
  TWinTaskTrigger* dow = task.NewTrigger(ttMonthlyDow);
  dow->SetWeeksOfMonth(1);
  dow->SetDaysOfWeek(2);
  // 4095 has the twelve lowest bits set, one for each month.
  dow->SetMonthsOfYear(4095);
  dow->SetRunOnLastWeekOfMonth(true);
  // The last week is a bit of the same mask as the numbered weeks, so setting it adds 16 to the 1
  // for "First".
  EXPECT_EQ(dow->WeeksOfMonth(), 1 | 16);
  // Just the start is compared, since the names of twelve months follow.
  EXPECT_TRUE(dow->TriggerString(us).startsWith(QStringLiteral("Runs on the First, Last Monday, each January, ")));
}

TEST_F(WinTaskTrigger, NewTriggersStartNowWithoutZone) {
  SetClock([] { return EncodeDateTime(2025, 7, 1, 9, 15, 0, 0); });
  TWinTask task;
  // Has to come before NewTrigger: a logon trigger copies the task's user when it is created. A
  // startup trigger does not, neither in its getter nor in the stored definition.
  task.SetUserId(QStringLiteral("anna"));
  TWinTaskTrigger* logon = task.NewTrigger(ttLogon);
  EXPECT_FALSE(logon->UseTimeZone);
  // Berlin is at +02:00 on this date, but a new trigger has no zone, so no offset is written.
  EXPECT_EQ(task.Definition().Triggers[0].StartBoundary, QStringLiteral("2025-07-01T09:15:00"));
  EXPECT_EQ(logon->LogonUserId(), QStringLiteral("anna"));
  EXPECT_EQ(task.NewTrigger(ttBoot)->LogonUserId(), QString());
  EXPECT_TRUE(task.Definition().Triggers[1].UserId.isEmpty());
}

TEST_F(WinTaskTrigger, ZonedBoundariesStayZoned) {
  TWinTask task;
  LoadFixture(task);
  TWinTaskTrigger* event = task.GetTrigger(0);
  TWinTaskTrigger* once = task.GetTrigger(1);
  EXPECT_TRUE(event->UseTimeZone);
  EXPECT_FALSE(once->UseTimeZone);
  // "2026-03-01T08:00:00Z" is 09:00 in Berlin in winter.
  EXPECT_EQ(event->EndTime(), EncodeDateTime(2026, 3, 1, 9, 0, 0, 0));
  // The offset is worked out for the new date: +02:00, because August is summer time in Berlin.
  event->SetStartTime(EncodeDateTime(2025, 8, 1, 10, 0, 0, 0));
  EXPECT_EQ(task.Definition().Triggers[0].StartBoundary, QStringLiteral("2025-08-01T10:00:00+02:00"));
  once->SetStartTime(EncodeDateTime(2025, 8, 1, 10, 0, 0, 0));
  EXPECT_EQ(task.Definition().Triggers[1].StartBoundary, QStringLiteral("2025-08-01T10:00:00"));
}

TEST_F(WinTaskTrigger, LastDayAndLastWeekAreFlagsOfTheirMasks) {
  TWinTask task;
  LoadFixture(task);
  TWinTaskTrigger* monthly = task.GetTrigger(4);
  TWinTaskTrigger* dow = task.GetTrigger(5);
  EXPECT_TRUE(monthly->RunOnLastDayOfMonth());
  // Day n is bit n - 1, so 1 and 1 << 14 are the 1st and the 15th. The 31 days fill bits 0 to 30,
  // and the flag for the last day stands beside them in the same mask.
  EXPECT_EQ(uint32_t(monthly->DaysOfMonth()), 1u | 1u << 14 | kLastDayOfMonthBit);
  // Replaces the numbered days but keeps the flag; 4 is the 3rd of the month.
  monthly->SetDaysOfMonth(4);
  EXPECT_EQ(uint32_t(monthly->DaysOfMonth()), 4u | kLastDayOfMonthBit);
  // An empty mask is accepted here because the flag still leaves a day to run on. Without the flag
  // the same call is ignored, as a later test shows.
  monthly->SetDaysOfMonth(0);  // "Last" alone
  EXPECT_EQ(uint32_t(monthly->DaysOfMonth()), kLastDayOfMonthBit);
  monthly->SetDaysOfMonth(4);
  monthly->SetRunOnLastDayOfMonth(false);
  EXPECT_EQ(monthly->DaysOfMonth(), 4);
  EXPECT_TRUE(dow->RunOnLastWeekOfMonth());
  EXPECT_EQ(dow->WeeksOfMonth(), 2 | 16);
  // Takes away 16 and leaves the 2 for "Second".
  dow->SetRunOnLastWeekOfMonth(false);
  EXPECT_EQ(dow->WeeksOfMonth(), 2);
  EXPECT_EQ(dow->TriggerString(UsFormats()), QStringLiteral("Runs on the Second Sunday, Saturday, each March starting 3/1/2025"));
}

TEST_F(WinTaskTrigger, WritesOutOfRangeOrOfOtherKindsChangeNothing) {
  TWinTask task;
  // These pointers are used after more triggers have been added, so adding one must not invalidate
  // the earlier ones.
  TWinTaskTrigger* weekly = task.NewTrigger(ttWeekly);
  TWinTaskTrigger* monthly = task.NewTrigger(ttMonthly);
  TWinTaskTrigger* dow = task.NewTrigger(ttMonthlyDow);
  TWinTaskTrigger* daily = task.NewTrigger(ttDaily);
  TWinTaskTrigger* boot = task.NewTrigger(ttBoot);
  weekly->SetDaysOfWeek(5);
  weekly->SetWeeksInterval(2);
  monthly->SetDaysOfMonth(6);
  monthly->SetMonthsOfYear(3);
  dow->SetWeeksOfMonth(3);
  daily->SetDaysInterval(4);
  boot->SetDelay(60);
  // A copy of the valid state. None of the writes that follow may change anything in it.
  const TTaskDefinition before = task.Definition();

  weekly->SetDaysOfWeek(0);
  // Seven weekdays end at 64, so 128 is no day. In the same way 4096 lies past the bit for
  // December and 32 past the one for the last week.
  weekly->SetDaysOfWeek(128);
  weekly->SetWeeksInterval(0);
  monthly->SetMonthsOfYear(4096);
  monthly->SetMonthsOfYear(0);
  monthly->SetDaysOfMonth(0);
  // Bit 31 is set beside the 1st of the month. The whole value is refused; the valid day in it is
  // not picked out.
  monthly->SetDaysOfMonth(int32_t(0x80000001u));
  dow->SetWeeksOfMonth(0);
  dow->SetWeeksOfMonth(32);
  daily->SetDaysInterval(0);
  daily->SetDaysInterval(-3);
  // Properties of other kinds: ignored on write, empty on read.
  daily->SetDaysOfWeek(3);
  daily->SetRunOnLastDayOfMonth(true);
  weekly->SetDelay(30);
  boot->SetRandomDelay(30);
  boot->SetLogonUserId(QStringLiteral("x"));
  boot->SetSubscription(QStringLiteral("x"));
  monthly->SetRunOnLastWeekOfMonth(true);
  EXPECT_EQ(task.Definition(), before);
  EXPECT_EQ(daily->DaysOfWeek(), 0);
  EXPECT_EQ(weekly->DaysInterval(), 0);
  EXPECT_EQ(weekly->Delay(), 0u);
  // Still the 60 set at the start: the refused random delay of 30 must not end up in the plain
  // delay.
  EXPECT_EQ(boot->Delay(), 60u);
  EXPECT_EQ(boot->MonthsOfYear(), 0);
}

TEST_F(WinTaskTrigger, DeletedTriggersLeaveTheOthersInPlace) {
  TWinTask task;
  LoadFixture(task);
  // Twelve triggers are numbered 0 to 11, so 12 is outside the list: the call succeeds without
  // deleting, and the next one brings the count to 11.
  EXPECT_TRUE(task.DeleteTrigger(12));
  EXPECT_TRUE(task.DeleteTrigger(0));
  ASSERT_EQ(task.TriggerCount(), 11);
  EXPECT_EQ(task.GetTrigger(0)->TriggerType(), ttTime);
  // The weekly trigger stood at 3 and has moved to 2. Its object has to write to the definition's
  // entry at the new position.
  task.GetTrigger(2)->SetWeeksInterval(5);
  EXPECT_EQ(task.Definition().Triggers[2].WeeksInterval, 5);
}

TEST_F(WinTaskTrigger, ExecPathWithoutItsQuotes) {
  const struct {
    const char* stored;
    const char* path;
  } cases[] = {{"\"/opt/vault keep/vaultkeep\"", "/opt/vault keep/vaultkeep"},
               {"/usr/bin/vaultkeep", "/usr/bin/vaultkeep"},
               {"\"a \"\"b\"\" c\"", "a \"b\" c"},
               {"\"\"x\"", "\"x"},
               {"\"\"", ""},
               {"\"open", "\"open"}};
  // Quotes come off only as a pair around the whole text, and then each doubled quote inside
  // becomes a single one. So the fourth row loses its first and last quote and keeps the one
  // before x, while the last row has no closing quote and stays as it is.
  for (const auto& c : cases) {
    TWinTask task;
    TWinTaskAction* exec = task.NewAction(taExec);
    exec->SetExecPath(QString::fromUtf8(c.stored));
    // The definition keeps the text exactly as given; the quotes are taken off on reading.
    EXPECT_EQ(task.Definition().Actions[0].Path, QString::fromUtf8(c.stored));
    EXPECT_EQ(exec->ExecPath(), QString::fromUtf8(c.path)) << c.stored;
  }
  TWinTask task;
  LoadFixture(task);
  EXPECT_EQ(task.GetAction(0)->ExecPath(), QStringLiteral("/opt/vault keep/bin/vaultkeep"));
  EXPECT_EQ(task.GetAction(1)->ActionTypeAsString(), QStringLiteral("Send an email"));
  EXPECT_EQ(task.GetAction(2)->ActionTypeAsString(), QStringLiteral("Display a message"));
  // Action 1 is the mail action, which has no arguments, so the write throws.
  EXPECT_THROW(task.GetAction(1)->SetArguments(QStringLiteral("x")), ETaskSchedulerError);
  // The Id, unlike the arguments, can be set on a message action, and it has to survive the way
  // through XML.
  task.GetAction(2)->SetId(QStringLiteral("renamed"));
  TWinTask copy;
  copy.SetXmlText(task.XmlText());
  EXPECT_EQ(copy.GetAction(2)->Id(), QStringLiteral("renamed"));
}
