/*
 * Checks the task wrapper and the text conversions beneath it. The first half feeds tables of
 * values through the date, duration and number functions, mostly in both directions. The second
 * half changes settings, actions and XML through TWinTask and then looks at the plain
 * TTaskDefinition it keeps, because that definition is what gets written out. Two rules run
 * through the tests: unusable text gives an empty or zero value, while a wrong kind of action or
 * broken XML throws ETaskSchedulerError. The zone and the default locale are process-wide, so
 * tests that change them do so for a limited scope.
 */
#include "scheduler/win_task.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "scheduler/task_error.h"
#include "support/time_zone.h"

namespace {

// With the time left out the value is midnight, which some functions treat as a date without a
// time.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return EncodeDateTime(y, mo, d, h, mi, s, 0); }

}  // namespace

TEST(WinTask, ReadsServiceDateTimes) {
  // The expected values are Berlin local times for as long as this object lives: one hour ahead of
  // UTC in winter, two in summer.
  const TTimeZone berlin("Europe/Berlin");
  const struct {
    const char* text;
    TDateTime value;
    bool hasZone;
  } cases[] = {
      {"2025-03-01T14:30:00+01:00", At(2025, 3, 1, 14, 30), true},
      {"2025-03-01T14:30:00", At(2025, 3, 1, 14, 30), false},
      {"2025-02-30T10:00:00", 0, false},
      {"", 0, false},
      {"2025-03-01", At(2025, 3, 1), false},
      // Zoned texts come to local time, with the offset in force at their own date.
      {"2025-03-01T13:30:00Z", At(2025, 3, 1, 14, 30), true},
      {"2025-07-01T12:00:00Z", At(2025, 7, 1, 14), true},
      {"2025-03-01T14:30:00-05:00", At(2025, 3, 1, 20, 30), true},
      {"2025-03-01T14:30:00.250+01:00", At(2025, 3, 1, 14, 30), true},
      {"2025-03-31T00:30:00+02:00", At(2025, 3, 31, 0, 30), true},
      // Numbers are read whole: 65536 + 2025 is no year.
      {"67561-03-01T14:30:00", 0, false},
  };
  // For example, 14:30 at -05:00 is 19:30 UTC and so 20:30 in Berlin. The quarter second is
  // dropped. The text of March 31 lies just after the change to summer time on March 30, 2025, so
  // its +02:00 is already Berlin's own offset and the time stays 00:30.
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so the function has to set it in each case,
    // also when it rejects the text.
    bool hasZone = !c.hasZone;
    EXPECT_EQ(IsoTextToDateTime(QString::fromLatin1(c.text), hasZone), c.value) << c.text;
    EXPECT_EQ(hasZone, c.hasZone) << c.text;
  }
}

TEST(WinTask, WritesServiceDateTimes) {
  // Holds the default locale found at the start, to be put back at the end.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));  // "." between hours and minutes
  const struct {
    // Names of the form Etc/GMT-1 have their sign reversed: this one is an hour ahead of UTC,
    // hence +01:00.
    const char* zone;
    TDateTime value;
    bool useZone;
    const char* text;
  } cases[] = {
      {"Etc/GMT-1", At(2025, 3, 1, 14, 30), true, "2025-03-01T14:30:00+01:00"},
      {"UTC", At(2025, 3, 1, 14, 30), true, "2025-03-01T14:30:00Z"},
      {"America/New_York", At(2025, 3, 1, 14, 30), true, "2025-03-01T14:30:00-05:00"},
      {"Asia/Kolkata", At(2025, 3, 1, 14, 30), true, "2025-03-01T14:30:00+05:30"},
      // The offset of the value's own date, whatever today's is.
      {"Europe/Berlin", At(2025, 1, 15, 8), true, "2025-01-15T08:00:00+01:00"},
      {"Europe/Berlin", At(2025, 7, 15, 8), true, "2025-07-15T08:00:00+02:00"},
      {"Europe/Berlin", At(2025, 7, 15, 8), false, "2025-07-15T08:00:00"},
      {"UTC", 0.5, true, ""},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop, so each row is written and read back in its own zone.
    const TTimeZone zone(c.zone);
    const QString text = DateTimeToIsoText(c.value, c.useZone);
    EXPECT_EQ(text, QLatin1String(c.text)) << c.zone;
    bool hasZone;
    // Read back in the same zone, the text must give the same value. The row with 0.5 is left out:
    // it has a time but no day, and no text was written for it.
    if (c.value >= 1) {
      EXPECT_EQ(IsoTextToDateTime(text, hasZone), c.value) << c.text;
    }
  }
  // The default locale belongs to the whole process and would carry over into later tests. The
  // loop uses EXPECT, which goes on after a failure, so this line is still reached.
  QLocale::setDefault(before);
}

TEST(WinTask, ConvertsDurations) {
  const struct {
    int64_t secs;
    const char* text;
  } writes[] = {{0, ""},          {1, "PT1S"},      {60, "PT1M"},         {3661, "PT1H1M1S"}, {7200, "PT2H"},
                {86400, "P1D"}, {90000, "P1DT1H"}, {90061, "P1DT1H1M1S"}, {-5, ""}};
  // Parts that are zero are left out: 90061 is 86400 + 3600 + 60 + 1 and uses all four, while 7200
  // is just PT2H. Zero and negative values give an empty text.
  for (const auto& w : writes) {
    EXPECT_EQ(SecondsToIsoDuration(w.secs), QLatin1String(w.text)) << w.secs;
    // The empty text written for -5 reads as 0, which is why the expected value is cut off at 0.
    EXPECT_EQ(IsoDurationToSeconds(QLatin1String(w.text)), std::max<int64_t>(w.secs, 0)) << w.text;
  }
  const struct {
    const char* text;
    int64_t secs;
  } reads[] = {{"PT90000S", 90000}, {"P1DT2H", 93600}, {"pt1h30m", 5400}, {"P2W", 0}, {"P1Y", 0},
               {"X", 0},            {"PT0S", 0},        {"P", 0},         {"P99999999999999999999D", 0},
               {"P106751991167301D", 0}};
  // Parts may exceed their usual range and letters may be lower case, but weeks and years are not
  // converted. The last row is the first number of days whose seconds overflow: 106751991167301 *
  // 86400 is just above the largest int64_t, 9223372036854775807, and must give 0 instead of
  // wrapping round.
  for (const auto& r : reads) EXPECT_EQ(IsoDurationToSeconds(QLatin1String(r.text)), r.secs) << r.text;
}

TEST(WinTask, ReadNextNumberTakesWholeRuns) {
  const struct {
    const char* text;
    int64_t number;
    const char* rest;
  } cases[] = {{"abc", 0, ""}, {"ab12cd", 12, "cd"}, {"70000x", 70000, "x"}, {"99999999999999999999-1", 0, "-1"}};
  // The string is passed by reference and shortened: from "ab12cd" the letters before the number
  // are skipped, 12 is returned and "cd" is left. A run too long for the type is still consumed
  // whole but counts as 0, and a text without digits is used up entirely.
  for (const auto& c : cases) {
    QString s = QLatin1String(c.text);
    EXPECT_EQ(ReadNextNumber(s), c.number) << c.text;
    EXPECT_EQ(s, QLatin1String(c.rest)) << c.text;
  }
}

TEST(WinTask, SettingsConvertHoursAndKeepThemThroughXml) {
  TWinTask task;
  // A reference into the task, so each setter below shows up at once in task.Definition().
  TWinTaskSettings& s = task.Settings();
  const struct {
    uint32_t hours;
    const char* text;
  } limits[] = {{25, "P1DT1H"}, {72, "P3D"}, {1, "PT1H"}, {0, "PT0S"}};
  // The setter takes hours: 25 becomes one day and one hour. Zero is stored as PT0S, unlike
  // SecondsToIsoDuration, which gives an empty text for it. The copy made through XML shows that
  // the value survives being saved.
  for (const auto& l : limits) {
    s.SetExecutionTimeLimit(l.hours);
    EXPECT_EQ(task.Definition().Settings.ExecutionTimeLimit, QLatin1String(l.text));
    TWinTask copy;
    copy.SetXmlText(task.XmlText());
    EXPECT_EQ(copy.Settings().ExecutionTimeLimit(), l.hours) << l.text;
  }
  const struct {
    int hours;
    const char* text;
  } expiries[] = {{0, "PT0S"}, {-1, ""}, {-7, ""}, {48, "P2D"}};
  // Zero and "not set" are different here: 0 is stored as PT0S, and a negative number as an empty
  // text. Any negative number reads back as -1, so -7 does not survive the round trip.
  for (const auto& e : expiries) {
    s.SetDeleteExpiredTaskAfter(e.hours);
    EXPECT_EQ(task.Definition().Settings.DeleteExpiredTaskAfter, QLatin1String(e.text));
    TWinTask copy;
    copy.SetXmlText(task.XmlText());
    EXPECT_EQ(copy.Settings().DeleteExpiredTaskAfter(), std::max(e.hours, -1)) << e.hours;
  }
  // This property counts in minutes, not hours.
  s.SetRestartInterval(90);
  EXPECT_EQ(task.Definition().Settings.RestartInterval, QStringLiteral("PT1H30M"));
  EXPECT_EQ(s.RestartInterval(), 90u);
  // The number is above 65535, so it would be cut short if it passed through a 16-bit type.
  s.IdleSettings().SetWaitTimeout(90000);
  EXPECT_EQ(s.IdleSettings().WaitTimeout(), 90000u);
}

TEST(WinTask, EnumerationsMapServiceNumbers) {
  TTaskDefinition def;
  // The index is the service's number, from 0 for the most urgent to 10 for idle. Eleven numbers
  // share seven priorities.
  const TThreadPriority reads[] = {tpTimeCritical, tpHighest, tpHigher, tpHigher, tpNormal, tpNormal,
                                   tpNormal,       tpLower,   tpLower,  tpLowest, tpIdle};
  for (int n = 0; n <= 10; ++n) {
    def.Settings.Priority = n;
    EXPECT_EQ(TWinTask(def).Settings().Priority(), reads[n]) << n;
  }
  const struct {
    TThreadPriority priority;
    int number;
  } writes[] = {{tpIdle, 10},  {tpLowest, 9},  {tpLower, 7},         {tpNormal, 5},
                {tpHigher, 3}, {tpHighest, 1}, {tpTimeCritical, 0}};
  TWinTask task;
  // Each priority is written as one fixed number that reads back as the same priority. The reverse
  // does not hold: 8 reads as tpLower and would be written back as 7.
  for (const auto& w : writes) {
    task.Settings().SetPriority(w.priority);
    EXPECT_EQ(task.Definition().Settings.Priority, w.number);
  }

  const struct {
    int number;
    TWinTaskCompatibility level;
    const char* text;
  } levels[] = {{0, tcAT, "deprecated"},     {1, tcXP, "Windows XP"},     {2, tcVista, "Windows Vista"},
                {3, tcWin7, "Windows 7"},    {4, tcWin10, "Windows 10"},  {5, tcWin10, "Windows 10"},
                {6, tcWin10, "Windows 10"},  {-1, tcWin10, "Windows 10"}};
  // Numbers above 4 and negative ones are taken as the newest level known here, so a task from a
  // later system is still described.
  for (const auto& l : levels) {
    def.Settings.Compatibility = l.number;
    const TWinTask t(def);
    EXPECT_EQ(t.Settings().Compatibility(), l.level) << l.number;
    EXPECT_EQ(t.CompatibilityAsString(), QLatin1String(l.text)) << l.number;
  }
  // The newest level is written as 4, even though several numbers read as it.
  task.Settings().SetCompatibility(tcWin10);
  EXPECT_EQ(task.Definition().Settings.Compatibility, 4);
  EXPECT_EQ(DefaultCompatibility(), tcWin10);

  // Numbers outside the known values fall back to a defined enumerator instead of being cast: 7
  // becomes miParallel and 9 ltNone.
  def.Settings.MultipleInstances = 7;
  def.Principal.LogonType = 9;
  def.Principal.RunLevel = 1;
  const TWinTask odd(def);
  EXPECT_EQ(odd.Settings().MultipleInstances(), miParallel);
  EXPECT_EQ(odd.LogonType(), ltNone);
  EXPECT_TRUE(odd.HighestRunLevel());
}

TEST(WinTask, RegistrationDate) {
  TWinTask task;
  const TTaskTextFormats formats;
  EXPECT_EQ(task.DateAsString(formats), QString());
  const struct {
    TDateTime date;
    const char* stored;
    const char* shown;
  } cases[] = {{At(2025, 3, 1, 14, 30, 5), "2025-03-01T14:30:05", "2025-03-01 14:30:05"},
               {At(2025, 3, 1), "2025-03-01T00:00:00", "2025-03-01"},
               {At(1999, 12, 31, 23), "1999-12-31T23:00:00", ""}};
  // The stored text has the time in each row, but the shown one drops it at midnight. The date in
  // 1999 is stored as given and shown as an empty text.
  for (const auto& c : cases) {
    task.SetDate(c.date);
    EXPECT_EQ(task.Definition().RegistrationInfo.Date, QLatin1String(c.stored));
    EXPECT_EQ(task.DateAsString(formats), QLatin1String(c.shown));
  }
}

TEST(WinTask, IndexOfAppMatchesTheProgramFileName) {
  const struct {
    const char* name;
    QList<QPair<int, const char*>> actions;  // kind, path
    const char* filter;
    int index;
  } cases[] = {
      {"quoted, other case", {{kActionMail, ""}, {kActionExec, "\"/opt/Vault Keep/VaultKeep\""}}, "vaultkeep", 1},
      {"plain path", {{kActionExec, "/usr/bin/vaultkeep"}}, "vaultkeep", 0},
      {"name that only ends alike", {{kActionExec, "/opt/x/myvaultkeep"}}, "vaultkeep", -1},
      {"folder of that name", {{kActionExec, "/opt/vaultkeep/run"}}, "vaultkeep", -1},
      {"empty filter", {{kActionExec, ""}}, "", -1},
      {"second match", {{kActionExec, "/bin/sh"}, {kActionExec, "vaultkeep"}}, "vaultkeep", 1},
  };
  // The comparison uses the bare file name, without quotes, folder or case, so "myvaultkeep" and a
  // folder called "vaultkeep" do not match. The index counts actions of each kind: in the first
  // row the mail action is 0 and the match 1.
  for (const auto& c : cases) {
    TTaskDefinition def;
    for (const auto& [kind, path] : c.actions) {
      TTaskAction a;
      a.Type = kind;
      a.Path = QString::fromUtf8(path);
      def.Actions.push_back(a);
    }
    TWinTask task(def);
    task.Refresh();
    EXPECT_EQ(task.IndexOfApp(QString::fromUtf8(c.filter)), c.index) << c.name;
    // The search also moves the selection, to -1 when nothing is found.
    EXPECT_EQ(task.SelectedAction(), c.index) << c.name;
  }
}

TEST(WinTask, ActionsAreFoundAddedAndDeleted) {
  TWinTask task;
  EXPECT_EQ(task.SelectedAction(), -1);
  task.NewAction(taMail);
  task.NewAction(taExec)->SetExecPath(QStringLiteral("/bin/a"));
  task.NewAction(taMessage);
  task.NewAction(taExec)->SetExecPath(QStringLiteral("/bin/b"));
  // A new action becomes the selected one.
  EXPECT_EQ(task.SelectedAction(), 3);
  EXPECT_EQ(task.IndexOfNextExecAction(0), 1);
  EXPECT_EQ(task.IndexOfNextExecAction(2), 3);
  // Starting past the end finds nothing, and this search clears the selection as well.
  EXPECT_EQ(task.IndexOfNextExecAction(4), -1);
  EXPECT_EQ(task.SelectedAction(), -1);

  // An index outside the list counts as success and removes nothing, so a caller cannot learn from
  // the result whether an action went away.
  EXPECT_TRUE(task.DeleteAction(-1));
  EXPECT_TRUE(task.DeleteAction(4));
  EXPECT_EQ(task.ActionCount(), 4);
  EXPECT_TRUE(task.DeleteAction(1));
  // The items after the deleted one still reach their own actions.
  ASSERT_EQ(task.ActionCount(), 3);
  EXPECT_EQ(task.GetAction(1)->ActionType(), taMessage);
  EXPECT_EQ(task.GetAction(2)->ExecPath(), QStringLiteral("/bin/b"));
  // Writes through an item must reach the definition's entry at its new place, 2, and not the 3 it
  // had before the deletion.
  task.GetAction(2)->SetArguments(QStringLiteral("-x"));
  EXPECT_EQ(task.Definition().Actions[2].Arguments, QStringLiteral("-x"));
  // Action 0 is a mail action. Reading a program path from it throws, whereas triggers quietly
  // ignore properties of other kinds.
  EXPECT_THROW(task.GetAction(0)->ExecPath(), ETaskSchedulerError);
}

TEST(WinTask, XmlTextReplacesTheDefinitionOrNothing) {
  TWinTask task;
  task.SetDescription(QStringLiteral("first"));
  task.NewTrigger(ttBoot);
  const QString xml = task.XmlText();

  TWinTask other;
  other.SetXmlText(xml);
  EXPECT_EQ(other.Definition(), task.Definition());
  EXPECT_EQ(other.TriggerCount(), 1);
  EXPECT_EQ(other.GetTrigger(0)->TriggerType(), ttBoot);

  try {
    // Half a document is not well-formed. The text has to be parsed completely before the old
    // definition is replaced, or the comparison after the catch would find a partly filled task.
    other.SetXmlText(xml.left(xml.size() / 2));
    ADD_FAILURE() << "no error";
  } catch (const ETaskSchedulerError& e) {
    EXPECT_EQ(e.Code(), kErrMalformedXml);
    EXPECT_FALSE(e.Message().isEmpty());
  }
  EXPECT_EQ(other.Definition(), task.Definition());

  // XML 1.0 does not allow this control character, so writing fails instead of producing a
  // document no parser would take. The space after 02 ends the escape; without it the b would be
  // read as another hexadecimal digit.
  task.SetUserData(QStringLiteral("bad \x02 byte"));
  EXPECT_THROW(task.XmlText(), ETaskSchedulerError);
}

TEST(WinTask, FormatsNeverRaise) {
  EXPECT_EQ(TryFormatTask(QStringLiteral("%d of %s"), {3, "x"}), QStringLiteral("3 of x"));
  // An argument of the wrong type gives a text that contains the pattern, not an exception.
  EXPECT_EQ(TryFormatTask(QStringLiteral("%d"), {"text"}), QStringLiteral("Format error: %d"));
  // A count of 1 picks the first text, which has no placeholder; 3 picks the second and fills it
  // in.
  EXPECT_EQ(FormatPlural(QStringLiteral("every day"), QStringLiteral("every %u days"), 1), QStringLiteral("every day"));
  EXPECT_EQ(FormatPlural(QStringLiteral("every day"), QStringLiteral("every %u days"), 3),
            QStringLiteral("every 3 days"));
}
