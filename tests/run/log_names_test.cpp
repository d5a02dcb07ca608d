/*
 * Checks how patterns for log names become file names, from single placeholders up to the name a
 * task file asks for. The fixture fixes the clock and the program's folders, so dates and fallback
 * paths are known in advance. The later tests build on the earlier ones: ResolveLogName adds the
 * log folder and the fallback to the expanded pattern, and the last test feeds it from settings in
 * a task file.
 */
#include "run/log_names.h"

#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/system_info.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class LogNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown restores these by position, so both places must keep the same order.
    saved_ = {IniDir, DefaultLogFile};
    IniDir = "/etc/vk/";
    DefaultLogFile = "/etc/vk/vaultkeep.log";
    dirs_.LogDir = "/var/log/vk";
    At(2026, 3, 7, 9, 5, 3);
  }
  void TearDown() override {
    IniDir = saved_[0];
    DefaultLogFile = saved_[1];
    SetClock({});
  }
  static void At(int y, int m, int d, int hh = 12, int nn = 0, int ss = 0) {
    const TDateTime t = EncodeDateTime(y, m, d, hh, nn, ss, 0);
    SetClock([t] { return t; });
  }
  // The space in the file name is deliberate: %taskname% must yield "Daily Docs" whole.
  QString Task(const QString& text) { return WriteTaskText(tmp_, "Daily Docs.buj", text); }
  QStringList saved_;
  TVkDirectories dirs_;
  TTempDir tmp_;
};

QString Expanded(const QString& pattern, const QString& dest) {
  QString result;
  ExpandLogNamePlaceholders(pattern, dest, result);
  return result;
}

}  // namespace

TEST_F(LogNames, LogNameWords) {
  const QString user = GetLogonUserName(), host = GetMachineName();
  // The expected values follow from the fixture's clock, 7 March 2026 09:05:03, a Saturday in ISO
  // week 10. A local path has the drive "/", a network path its "//nas/share" part. A label that
  // no volume bears expands to nothing, while unknown words and a lone percent sign stay as
  // written.
  const struct {
    const char* pattern;
    const char* dest;
    QString expected;
  } rows[] = {
      {"log-%date%.log", "", "log-2026-03-07.log"},
      {"%Date%_%TIME%", "", "2026-03-07_090503"},
      {"%yam%/%year%", "", "2026-03/2026"},
      {"%yaw%", "", "2026-10"},
      {"%username%@%computername%", "", user + "@" + host},
      {"%dest%logs/x.log", "/srv/backup/", "/srv/backup/logs/x.log"},
      {"[%drive%]", "/srv/backup/", "[/]"},
      {"[%drive%]", "//nas/share/sub", "[//nas/share]"},
      {"[%volume%]", ":NoSuchLabelHere:/x", "[]"},
      {"100%", "", "100%"},
      {"%unknown%", "", "%unknown%"},
  };
  for (const auto& row : rows) EXPECT_EQ(Expanded(row.pattern, row.dest), row.expected) << row.pattern;
}

TEST_F(LogNames, IsoWeekKeepsItsYear) {
  At(2027, 1, 1);  // ISO week 53 of 2026
  // An ISO week belongs to the year that holds its Thursday. 1 January 2027 is a Friday, and the
  // Thursday before it is still in 2026.
  EXPECT_EQ(Expanded("%yaw%", ""), "2026-53");
  At(2024, 12, 30);  // ISO week 1 of 2025: one name for the whole week
  EXPECT_EQ(Expanded("%yaw%", ""), "2025-01");
}

TEST_F(LogNames, EnvironmentWords) {
  TEnvGuard env;
  env.set("VK_TEST_SITE", "berlin");
  env.unset("VK_TEST_MISSING");
  QString value;
  EnvVarOfPlaceholder("evar(VK_TEST_SITE)", value);
  EXPECT_EQ(value, "berlin");
  // Without a name in parentheses the result is emptied; value still held "berlin" from the call
  // before.
  EnvVarOfPlaceholder("evar", value);
  EXPECT_EQ(value, "");

  QString result;
  ExpandEnvVars("50%", result);
  EXPECT_EQ(result, "50%");
  // An unset variable keeps its placeholder, percent signs included, so the gap shows in the path
  // instead of silently joining two folders.
  ExpandEnvVars("/x/%VK_TEST_SITE%/%VK_TEST_MISSING%/%", result);
  EXPECT_EQ(result, "/x/berlin/%VK_TEST_MISSING%/%");

  // The number 5 with %v#3% gives 5 mod 3 = 2. The word evar is matched in either case.
  ExpandDestPlaceholders("/b/%EVAR(VK_TEST_SITE)%/%evar(VK_TEST_MISSING)%/%volume%/%date%/%v#3%", "USB", 5,
                         result);
  EXPECT_EQ(result, "/b/berlin/%evar(VK_TEST_MISSING)%/USB/2026-03-07/2");
  // With the number 0 there is nothing to count by, and the placeholder stays.
  ExpandDestPlaceholders("/b/%v#3%", "", 0, result);
  EXPECT_EQ(result, "/b/%v#3%");
}

TEST_F(LogNames, ResolveLogName) {
  // An empty pattern, or %taskname% without a task, gives no name. A relative result goes below
  // LogDir, an absolute one stays where it is, and a destination that cannot be resolved leads to
  // DefaultLogFile.
  const struct {
    const char* pattern;
    const char* task;
    const char* dest;
    bool absolute;
    const char* expected;
  } rows[] = {
      {"", "/t/Daily.buj", "/d/", true, ""},
      {"%taskname%.log", "", "/d/", true, ""},
      {"%TaskName%.log", "/t/Daily.buj", "/d/", false, "Daily.log"},
      {"%taskname%.log", "/t/Daily.buj", "/d/", true, "/var/log/vk/Daily.log"},
      {"%dest%%taskname%.log", "/t/Daily.buj", "/d/", true, "/d/Daily.log"},
      {"%dest%x.log", "/t/Daily.buj", ":NoSuchLabelHere:/d/", true, "/etc/vk/vaultkeep.log"},
      {"/abs/%date%.log", "", "", true, "/abs/2026-03-07.log"},
  };
  for (const auto& row : rows) {
    // The junk shows that the rows expecting an empty name really clear the result.
    QString result = "junk";
    // A null pointer for the folders leaves the name relative, as in the row that expects just
    // "Daily.log".
    ResolveLogName(row.pattern, row.task, row.dest, row.absolute ? &dirs_ : nullptr, result);
    EXPECT_EQ(result, row.expected) << row.pattern << " " << row.dest;
  }
}

TEST_F(LogNames, TaskAndSectionLogNames) {
  QString log;
  GetTaskLogName(tmp_.file("missing.buj"), dirs_, log);
  EXPECT_EQ(log, DefaultLogFile);
  GetTaskLogName(Task("[Global]\nDestination=/d/"), dirs_, log);
  EXPECT_EQ(log, DefaultLogFile);
  GetTaskLogName(Task("[Global]\nLogName=%taskname% %date%.log\nDestination=/d/"), dirs_, log);
  EXPECT_EQ(log, "/var/log/vk/Daily Docs 2026-03-07.log");
  // %volume% inside the destination is filled from the Volume entry of Dir000, and BackupCount=6
  // with %v#4% gives 6 mod 4 = 2.
  GetTaskLogName(
      Task("[Global]\nLogName=%dest%%taskname%.log\nDestination=/d/%volume%/%v#4%/\nBackupCount=6\n"
           "[Dir000]\nVolume=DATA"),
      dirs_, log);
  EXPECT_EQ(log, "/d/DATA/2/Daily Docs.log");

  GetSectionLogName("Verify", tmp_.file("missing.vfj"), dirs_, log);
  EXPECT_EQ(log, DefaultLogFile);
  // Here the pattern comes from the named section instead of [Global].
  GetSectionLogName("Verify", Task("[Verify]\nLogName=%taskname%-%year%.log"), dirs_, log);
  EXPECT_EQ(log, "/var/log/vk/Daily Docs-2026.log");
}
