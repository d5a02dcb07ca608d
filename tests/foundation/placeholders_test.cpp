#include "foundation/placeholders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <QSysInfo>

#include "foundation/date_time.h"
#include "platform/name_codec.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Fixes the clock for one test.
class Placeholders : public ::testing::Test {
 protected:
  void TearDown() override { SetClock({}); }
  static void At(int y, int m, int d, int hh = 13, int nn = 4, int ss = 5) {
    const TDateTime t = EncodeDateTime(y, m, d, hh, nn, ss, 0);
    SetClock([t] { return t; });
  }
};

QString UserName() { return QString::fromUtf8(getpwuid(geteuid())->pw_name); }

}  // namespace

TEST_F(Placeholders, DateAndTimeWords) {
  At(2021, 1, 2);  // a Saturday in ISO week 53 of 2020
  const struct {
    const char* text;
    const char* expanded;
  } rows[] = {
      {"%date%", "2021-01-02"}, {"%yaw%", "2020-53"},  {"%week%", "53"},  {"%dnw%", "6"},
      {"%day%", "002"},         {"%dom%", "02"},       {"%wom%", "5"},    {"%month%", "01"},
      {"%year%", "2021"},       {"%time%", "130405"},  {"%hour%", "13"},  {"%minute%", "04"},
      {"%volume%x%mode%", "x"}, {"%DATE%/%Date%/%date%", "2021-01-02/2021-01-02/2021-01-02"},
      {"backup %year%-%MONTH%", "backup 2021-01"},     {"%unknown%", "%unknown%"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ReplaceDatePlaceholders(QString::fromUtf8(r.text), 0), QString::fromUtf8(r.expanded)) << r.text;

  const TDateTime now = Now();
  QString dow = ReplaceDatePlaceholders(QStringLiteral("%dow%|%ldow%|%lmonth%"), 0);
  EXPECT_EQ(dow, FormatDateTime(QStringLiteral("ddd|dddd|mmmm"), now).remove(u'.'));
  EXPECT_FALSE(dow.contains(u'%'));
}

TEST_F(Placeholders, IsoWeekYearAtTheTurnOfTheYear) {
  At(2024, 12, 30);  // Monday of ISO week 1 of 2025
  EXPECT_EQ(ReplaceDatePlaceholders(QStringLiteral("%yaw% %week%"), 0), QStringLiteral("2025-01 01"));
  At(2021, 1, 4);
  EXPECT_EQ(ReplaceDatePlaceholders(QStringLiteral("%yaw%"), 0), QStringLiteral("2021-01"));
}

TEST_F(Placeholders, WeekOfTheMonthFollowsThursday) {
  const struct {
    int m, d;
    const char* wom;
  } rows[] = {
      {3, 1, "1"},   // Monday; its Thursday is 4 March
      {3, 31, "1"},  // Wednesday; its Thursday is 1 April
      {5, 1, "5"},   // Saturday; its Thursday is 29 April, the fifth of April
      {5, 6, "1"},   // the first Thursday of May
      {5, 10, "2"},
  };
  for (const auto& r : rows) {
    At(2021, r.m, r.d);
    EXPECT_EQ(ReplaceDatePlaceholders(QStringLiteral("%wom%"), 0), QString::fromUtf8(r.wom)) << r.m << "-" << r.d;
  }
}

TEST_F(Placeholders, Counters) {
  At(2021, 2, 3);  // day 34, ISO week 5
  const struct {
    const char* text;
    int counter;
    const char* expanded;
  } rows[] = {
      {"%d#7%", 1, "6"},
      {"%d#14%", 1, "06"},
      {"%d#366%", 1, "034"},
      {"%v#3%", 5, "2"},
      {"%w#4%", 1, "1"},
      {"%m#12%", 1, "02"},
      {"a%D#7%b%d#7%", 1, "a6b6"},          // every occurrence, any case
      {"%d#7%", 0, "%d#7%"},                 // counters only with a counter
      {"%d#?%%w#?%%m#?%%v#?%", 0, ""},       // the picker's literal words vanish
      {"%d#x%|", 1, "|"},                    // no number: removed
      {"%d#%|", 1, "|"},                     // nothing between: removed
      {"%d#7%%d#3%", 1, "6%d#3%"},           // only the first word of a prefix
      {"%d#0%|%v#-3%", 4, "|"},              // no cycle below 1
      {"%d#x%%d#7%", 1, "%d#7%"},            // the second word waits for the next call
      {"%d#7", 1, "%d#7"},                   // no closing percent sign
  };
  for (const auto& r : rows)
    EXPECT_EQ(ReplaceDatePlaceholders(QString::fromUtf8(r.text), r.counter), QString::fromUtf8(r.expanded))
        << r.text << " with " << r.counter;
}

TEST_F(Placeholders, UserAndComputerWords) {
  const QString user = UserName();
  const QString host = QSysInfo::machineHostName();
  ASSERT_FALSE(user.isEmpty());
  EXPECT_EQ(ReplaceDatePlaceholders(QStringLiteral("%username%|%user%|%computername%|%computer%"), 0),
            user + u'|' + user + u'|' + host + u'|' + host);
  EXPECT_EQ(ReplaceFolderPlaceholders(QStringLiteral("%USERNAME%|%user%|%computername%|%computer%")),
            user + u'|' + user + u'|' + host + u'|' + host);
}

TEST_F(Placeholders, FolderWords) {
  TTempDir dir;
  TEnvGuard env;
  const QString home = dir.path() + QStringLiteral("/home");
  env.set("HOME", EncodeFileName(home));
  env.set("XDG_CONFIG_HOME", EncodeFileName(dir.path() + QStringLiteral("/config")));
  env.set("XDG_DATA_HOME", EncodeFileName(dir.path() + QStringLiteral("/data/")));
  env.set("XDG_CONFIG_DIRS", "/etc/site-xdg:/etc/xdg");
  env.set("ProgramFiles(x86)", "/opt/x86");
  env.set("ProgramW6432", "/opt/w64");
  env.unset("CommonProgramFiles(x86)");
  env.unset("CommonProgramW6432");
  dir.write(QStringLiteral("config/user-dirs.dirs"),
            "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
  // The test program lives in the build folder.
  char* real = realpath(VK_BINARY_DIR, nullptr);
  ASSERT_NE(real, nullptr);
  const QString programDir = DecodeFileName(real);
  free(real);

  const struct {
    const char* text;
    QString expanded;
  } rows[] = {
      {"%perspath%/x", home + "/Docs/x"},
      {"%apppath%|%appdata%", dir.path() + "/config|" + dir.path() + "/config"},
      {"%localappdata%", dir.path() + "/data"},
      {"%profile%|%userprofile%", home + "|" + home},
      {"%Desktop%", home + "/Desk"},
      {"[%favorites%]", "[]"},
      {"%programfiles%|%programfiles(x86)%", "/opt/w64|/opt/x86"},
      {"%progfiles%|%commonprogramfiles(x86)%", "/usr/bin|/usr/lib"},
      {"%allusersprofile%|%programdata%", "/etc/site-xdg|/etc/site-xdg"},
      {"%progpath%/tasks", programDir + "/tasks"},
      {"%date%", "%date%"},
  };
  for (const auto& r : rows) EXPECT_EQ(ReplaceFolderPlaceholders(QString::fromUtf8(r.text)), r.expanded) << r.text;
  EXPECT_EQ(ReplaceFolderPlaceholders(QString()), QString());
}

TEST(PlaceholderTests, HasDatePlaceholders) {
  const struct {
    const char* text;
    bool has;
  } rows[] = {
      {"/srv/%DATE%", true},   {"%yaw%", true},       {"%time%", true},     {"%volume%", true},
      {"%Mode%", true},        {"%v#3%", true},       {"x%d#", true},       {"%username%", true},
      {"%computer%", true},    {"%progpath%", false}, {"%desktop%", false}, {"/srv/backup", false},
      {"%d%", false},          {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(HasDatePlaceholders(QString::fromUtf8(r.text)), r.has) << r.text;
}

TEST(PlaceholderTests, PathBeforePlaceholders) {
  const struct {
    const char* path;
    const char* before;
  } rows[] = {
      {"/srv/backup/%date%/files", "/srv/backup/"},
      {"/srv/backup/files", "/srv/backup/files"},
      {"/srv/backup/", "/srv/backup/"},
      {"%desktop%/backup", ""},
      {"/srv/x%date%", "/srv/"},
      {"rel/%user%", "rel/"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(PathBeforePlaceholders(QString::fromUtf8(r.path)), QString::fromUtf8(r.before)) << r.path;
}

TEST(PlaceholderTests, TablesHoldTheirWords) {
  EXPECT_EQ(DatePlaceholderNames[1], u"%yaw%");
  EXPECT_EQ(TimePlaceholderNames[6], u"%v#?%");
  EXPECT_EQ(FolderPlaceholderNames[6], u"%progpath%");
  EXPECT_EQ(EnvFolderPlaceholderNames[6], u"%programfiles(x86)%");
  EXPECT_EQ(MailPlaceholderNames[7], u"%computer%");
  for (size_t i = 1; i < DevicePlaceholderNames.size(); ++i) EXPECT_EQ(DevicePlaceholderNames[i], DatePlaceholderNames[i - 1]);
}
