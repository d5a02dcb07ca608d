/*
 * Checks the next-run calculation for scheduled tasks against hand-written local times and against
 * systemd's own calendar arithmetic. A shared table of cases feeds two tests: one walks each
 * trigger forward run by run and compares the resulting texts, the other compares the same
 * instants with the output of systemd-analyze. The remaining tests cover definitions that must
 * give no run, and triggers whose runs coincide. Times are written as local clock readings, so
 * each test sets up its Berlin zone object before it converts any of them.
 */
#include "scheduler/next_run.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include "support/time_zone.h"

namespace {

// The text carries no offset, so Qt reads it in the local zone; the same string gives another
// instant under another zone.
int64_t At(const char* local) { return QDateTime::fromString(QLatin1String(local), Qt::ISODate).toMSecsSinceEpoch(); }

// The result has no offset either, so both passes through 02:30 on 26 October 2025 would print
// alike.
QString Local(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate); }

TTaskTrigger Trigger(int type, const char* start) {
  TTaskTrigger t;
  t.Type = type;
  t.StartBoundary = QLatin1String(start);
  return t;
}

struct TNextRunCase {
  const char* name;
  TTaskTrigger trigger;
  const char* after;
  // Fewer than five entries also assert that the schedule runs out, because the test asks for five
  // and compares whole lists.
  std::vector<const char*> expected;   // local times, at most five
  // Several expressions are merged into one schedule. An empty list keeps the case out of the
  // systemd comparison.
  std::vector<const char*> onCalendar;  // the same schedule for systemd, when it can say it
};

std::vector<TNextRunCase> Cases() {
  std::vector<TNextRunCase> cases;
  cases.push_back({"daily", Trigger(kTriggerDaily, "2025-01-30T08:30:00"), "2025-01-30T00:00:00",
                   {"2025-01-30T08:30:00", "2025-01-31T08:30:00", "2025-02-01T08:30:00", "2025-02-02T08:30:00",
                    "2025-02-03T08:30:00"},
                   {"*-*-* 08:30:00"}});
  TTaskTrigger every3 = Trigger(kTriggerDaily, "2025-01-27T06:00:00");
  // Days are counted from the start, not from the search time: 27 January plus 3 is the 30th, then
  // 2 February, although the search begins on the 28th.
  every3.DaysInterval = 3;
  cases.push_back({"every 3 days", every3, "2025-01-28T00:00:00",
                   {"2025-01-30T06:00:00", "2025-02-02T06:00:00", "2025-02-05T06:00:00", "2025-02-08T06:00:00",
                    "2025-02-11T06:00:00"},
                   {}});
  // 2 March 2025 is a Sunday: its week is the first.
  TTaskTrigger weekly = Trigger(kTriggerWeekly, "2025-03-02T08:30:00");
  // Bit 0 is Sunday, so 0x02 is Monday and 0x08 is Wednesday. With an interval of 2, the week of 2
  // March counts, the 10th and 12th are skipped, and the 17th and 19th follow.
  weekly.DaysOfWeek = 0x02 | 0x08;
  weekly.WeeksInterval = 2;
  cases.push_back({"Monday and Wednesday every 2 weeks", weekly, "2025-03-01T00:00:00",
                   {"2025-03-03T08:30:00", "2025-03-05T08:30:00", "2025-03-17T08:30:00", "2025-03-19T08:30:00",
                    "2025-03-31T08:30:00"},
                   {}});
  TTaskTrigger monthlyLeap = Trigger(kTriggerMonthly, "2024-01-01T09:00:00");
  // Day n sits in bit n - 1, so shifting by 14 selects the 15th. The last day has a bit of its own
  // because its number varies: 29 in February 2024, 31 in March.
  monthlyLeap.DaysOfMonth = 1u | 1u << 14 | kLastDayOfMonthBit;
  monthlyLeap.MonthsOfYear = 0xFFF;
  cases.push_back({"1, 15 and last in a leap year", monthlyLeap, "2024-02-02T00:00:00",
                   {"2024-02-15T09:00:00", "2024-02-29T09:00:00", "2024-03-01T09:00:00", "2024-03-15T09:00:00",
                    "2024-03-31T09:00:00"},
                   {"*-*-01,15 09:00:00", "*-*~01 09:00:00"}});
  // The copy keeps the day and month masks and moves just the start, so the same last-day bit must
  // now give 28 February.
  TTaskTrigger monthly = monthlyLeap;
  monthly.StartBoundary = QStringLiteral("2025-01-01T09:00:00");
  cases.push_back({"1, 15 and last in another year", monthly, "2025-02-02T00:00:00",
                   {"2025-02-15T09:00:00", "2025-02-28T09:00:00", "2025-03-01T09:00:00", "2025-03-15T09:00:00",
                    "2025-03-31T09:00:00"},
                   {"*-*-01,15 09:00:00", "*-*~01 09:00:00"}});
  TTaskTrigger lastFriday = Trigger(kTriggerMonthlyDow, "2025-01-01T18:00:00");
  lastFriday.DaysOfWeek = 0x20;
  lastFriday.WeeksOfMonth = kLastWeekOfMonthBit;
  // Months start with January at bit 0, so bits 2, 5, 8 and 11 are March, June, September and
  // December. In the systemd form, ~07/1 covers the last seven days of the month, which hold
  // exactly one Friday.
  lastFriday.MonthsOfYear = 1 << 2 | 1 << 5 | 1 << 8 | 1 << 11;
  cases.push_back({"last Friday of March, June, September and December", lastFriday, "2025-01-01T00:00:00",
                   {"2025-03-28T18:00:00", "2025-06-27T18:00:00", "2025-09-26T18:00:00", "2025-12-26T18:00:00",
                    "2026-03-27T18:00:00"},
                   {"Fri *-03,06,09,12~07/1 18:00:00"}});
  cases.push_back({"one time", Trigger(kTriggerTime, "2025-03-02T08:30:00"), "2025-03-01T00:00:00",
                   {"2025-03-02T08:30:00"},
                   {"2025-03-02 08:30:00"}});
  TTaskTrigger repeated = Trigger(kTriggerDaily, "2025-03-03T08:00:00");
  repeated.RepetitionInterval = QStringLiteral("PT15M");
  // The end of the repetition is exclusive: 08:00 plus 8 hours is 16:00, yet the last run of the
  // day is 15:45 and the next is 08:00 the day after.
  repeated.RepetitionDuration = QStringLiteral("PT8H");
  cases.push_back({"every 15 minutes for 8 hours", repeated, "2025-03-03T15:20:00",
                   {"2025-03-03T15:30:00", "2025-03-03T15:45:00", "2025-03-04T08:00:00", "2025-03-04T08:15:00",
                    "2025-03-04T08:30:00"},
                   {"*-*-* 08..15:00/15:00"}});
  TTaskTrigger ending = Trigger(kTriggerDaily, "2025-03-03T08:00:00");
  // The run at 08:00 on 5 March still precedes the boundary at 12:00; the one on the 6th does not,
  // so the list stops at three.
  ending.EndBoundary = QStringLiteral("2025-03-05T12:00:00");
  cases.push_back({"end boundary", ending, "2025-03-01T00:00:00",
                   {"2025-03-03T08:00:00", "2025-03-04T08:00:00", "2025-03-05T08:00:00"},
                   {}});
  // Clocks go forward at 02:00 on 30 March 2025: 02:30 runs when the gap ends.
  cases.push_back({"summer time begins", Trigger(kTriggerDaily, "2025-03-28T02:30:00"), "2025-03-29T00:00:00",
                   {"2025-03-29T02:30:00", "2025-03-30T03:00:00", "2025-03-31T02:30:00", "2025-04-01T02:30:00",
                    "2025-04-02T02:30:00"},
                   {}});
  // Clocks go back at 03:00 on 26 October 2025: 02:30 runs once, the first time.
  cases.push_back({"summer time ends", Trigger(kTriggerDaily, "2025-10-24T02:30:00"), "2025-10-25T00:00:00",
                   {"2025-10-25T02:30:00", "2025-10-26T02:30:00", "2025-10-27T02:30:00", "2025-10-28T02:30:00",
                    "2025-10-29T02:30:00"},
                   {"*-*-* 02:30:00"}});
  return cases;
}

TTaskDefinition WithTrigger(const TTaskTrigger& t) {
  TTaskDefinition def;
  def.Triggers.push_back(t);
  return def;
}

// Each run found becomes the starting point of the next search, which works because NextRunInstant
// must answer with an instant strictly later than the one given. The walk ends early when there is
// no further run, so the result may be shorter than count.
std::vector<int64_t> FirstRuns(const TTaskDefinition& def, int64_t after, size_t count) {
  std::vector<int64_t> runs;
  for (std::optional<int64_t> next; runs.size() < count && (next = NextRunInstant(def, after)); after = *next)
    runs.push_back(*next);
  return runs;
}

// The first five elapses of Expressions after After, as systemd computes them.
std::vector<int64_t> SystemdElapses(const std::vector<const char*>& expressions, int64_t after) {
  std::vector<int64_t> all;
  for (const char* expression : expressions) {
    QProcess p;
    // The base time is passed in whole seconds, hence the division. Five iterations per expression
    // suffice, since the first five of the merged schedule cannot include a sixth from one
    // expression.
    p.start(QStringLiteral("systemd-analyze"),
            {QStringLiteral("calendar"), QStringLiteral("--base-time=@%1").arg(after / 1000),
             QStringLiteral("--iterations=5"), QLatin1String(expression)});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(p.waitForFinished(60000)) << expression;
    EXPECT_EQ(p.exitCode(), 0) << expression << p.readAllStandardError().toStdString();
    // Takes the date and time from the UTC line and skips the weekday, so the parsing does not
    // depend on local clock changes.
    static const QRegularExpression utc(QStringLiteral(R"(\(in UTC\): \w+ (\S+ \S+) UTC)"));
    for (auto m = utc.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); m.hasNext();) {
      QDateTime dt = QDateTime::fromString(m.next().captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      // The parsed value is first taken as local time; this relabels the same clock reading as UTC
      // without shifting it.
      dt.setTimeSpec(Qt::UTC);
      all.push_back(dt.toMSecsSinceEpoch());
    }
  }
  // Results arrive grouped by expression, such as all 1st and 15th days before the month ends, so
  // they need sorting before the cut to five. The minimum stops resize from padding a shorter list
  // with zeros, as for a one-time schedule.
  std::sort(all.begin(), all.end());
  all.resize(std::min<size_t>(all.size(), 5));
  return all;
}

}  // namespace

TEST(NextRun, FollowsEachKindOfTrigger) {
  const TTimeZone berlin("Europe/Berlin");
  for (const TNextRunCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const TTaskDefinition def = WithTrigger(c.trigger);
    const std::vector<int64_t> runs = FirstRuns(def, At(c.after), 5);
    std::vector<QString> texts;
    for (int64_t ms : runs) texts.push_back(Local(ms));
    EXPECT_EQ(texts, std::vector<QString>(c.expected.begin(), c.expected.end()));
    // The same instants come as due in one window from After.
    if (!runs.empty()) {
      // The window includes its end, since the last run is itself the upper limit. The guard is
      // needed because back() on an empty vector is undefined.
      EXPECT_EQ(DueInstants(def, At(c.after), runs.back()), runs);
    }
  }
}

TEST(NextRun, AgreesWithSystemdWhereItCanSayTheSchedule) {
  const TTimeZone berlin("Europe/Berlin");
  for (const TNextRunCase& c : Cases()) {
    if (c.onCalendar.empty()) continue;
    SCOPED_TRACE(c.name);
    const int64_t after = At(c.after);
    // Compares instants rather than texts, so for 26 October this also settles which of the two
    // 02:30 readings is meant.
    EXPECT_EQ(FirstRuns(WithTrigger(c.trigger), after, 5), SystemdElapses(c.onCalendar, after));
  }
}

TEST(NextRun, DisabledTasksAndTriggersAndOtherKindsNeverRun) {
  const TTimeZone berlin("Europe/Berlin");
  const int64_t after = At("2025-03-01T00:00:00");
  TTaskDefinition def = WithTrigger(Trigger(kTriggerDaily, "2025-03-03T08:00:00"));
  // Shows that the definition does run as built, so the empty answers below come from the flag
  // that was changed.
  ASSERT_TRUE(NextRunInstant(def, after));
  def.Settings.Enabled = false;
  EXPECT_FALSE(NextRunInstant(def, after));
  // The window spans 29 daily runs, 3 to 31 March, which the disabled task must suppress.
  EXPECT_TRUE(DueInstants(def, after, At("2025-04-01T00:00:00")).empty());

  // Switched back on so that the trigger's own flag alone is tested next.
  def.Settings.Enabled = true;
  def.Triggers[0].Enabled = false;
  EXPECT_FALSE(NextRunInstant(def, after));
  for (int type : {kTriggerBoot, kTriggerLogon, kTriggerRegistration, kTriggerEvent, kTriggerIdle}) {
    // Replacing the list also drops the disabled trigger, leaving the type as the reason for no
    // run.
    def.Triggers = {Trigger(type, "2025-03-03T08:00:00")};
    EXPECT_FALSE(NextRunInstant(def, after)) << type;
  }
  // No start: no calendar to follow.
  def.Triggers = {Trigger(kTriggerDaily, "")};
  EXPECT_FALSE(NextRunInstant(def, after));
  // Past its end.
  def.Triggers = {Trigger(kTriggerTime, "2025-02-01T08:00:00")};
  EXPECT_FALSE(NextRunInstant(def, after));
}

TEST(NextRun, OverlappingTriggersRunOnceAndEndlessRepetitionKeepsGoing) {
  const TTimeZone berlin("Europe/Berlin");
  TTaskTrigger hourly = Trigger(kTriggerTime, "2025-03-03T08:00:00");
  // No duration is set, so the repetition has no end: runs are still due 38 days after the start.
  hourly.RepetitionInterval = QStringLiteral("PT1H");
  TTaskDefinition def = WithTrigger(hourly);
  def.Triggers.push_back(Trigger(kTriggerDaily, "2025-03-01T10:00:00"));
  // Both triggers fall on 10:00, the hourly one by repetition and the daily one by its start time,
  // and that instant must appear once. The run at 12:00 lies on the window's end and is included.
  const std::vector<int64_t> due = DueInstants(def, At("2025-04-10T09:30:00"), At("2025-04-10T12:00:00"));
  std::vector<QString> texts;
  for (int64_t ms : due) texts.push_back(Local(ms));
  EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("2025-04-10T10:00:00"), QStringLiteral("2025-04-10T11:00:00"),
                                         QStringLiteral("2025-04-10T12:00:00")}));
}
