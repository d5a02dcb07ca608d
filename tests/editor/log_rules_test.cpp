/*
 * Checks how a task's log settings travel between their stored form, a mode word and a file name,
 * and the boxes of a dialog. LogFieldsOf() unpacks both for one kind of log, and StoreLogMode()
 * and StoreLogName() pack them again, dropping what that kind or level does not offer. Nothing
 * touches the disk; the paths are handled as text.
 */
#include "editor/log_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(LogDialogRules, KindsHaveTheirTitlesAndPrefixes) {
  EXPECT_STREQ(LogKindTitle(lkBackup), "Settings for Backup log");
  EXPECT_STREQ(LogKindTitle(lkFtpBackup), "Settings for Backup log");
  EXPECT_STREQ(LogKindTitle(lkVerify), "Settings for Verify log");
  EXPECT_STREQ(LogKindTitle(lkRestore), "Settings for Restore log");
  EXPECT_STREQ(LogKindTitle(lkCleanup), "Settings for Cleanup log");
  EXPECT_EQ(TaskLogName(lkBackup), "%taskname%.log");
  EXPECT_EQ(TaskLogName(lkVerify), "V-%taskname%.log");
  EXPECT_EQ(TaskLogName(lkRestore), "R-%taskname%.log");
  EXPECT_EQ(TaskLogName(lkCleanup), "C-%taskname%.log");
}

TEST(LogDialogRules, AWordComesBackWithOnlyTheBitsItsBoxesShow) {
  // Going by the case names, the low two bits are the level (0 off, 1 short, 2 long, 3 verbose),
  // 0x40 is print, 0x80 the summary and 0x100 delete. So 0x1C4 has level 0 and loses 0x100, 0x80
  // and 0x04, which leaves 0x40.
  struct {
    const char* name;
    TLogKind kind;
    int mode;
    const char* logName;
    int stored;
  } cases[] = {
      {"short with details and a hidden summary", lkBackup, 0x85, "", 0x05},
      {"long backup keeps skipped files and summary", lkBackup, 0x86, "", 0x86},
      {"long restore has no details box", lkRestore, 0x86, "", 0x82},
      {"verbose has no details box", lkBackup, 0x87, "", 0x83},
      {"clean-up logs never show details", lkCleanup, 0x05, "", 0x01},
      {"the live-list bit does not come back", lkBackup, 0x482, "", 0x82},
      {"off keeps only print", lkBackup, 0x1C4, "", 0x40},
      {"delete with a task log", lkVerify, 0x101, "V-x.log", 0x101},
      {"no delete with the default log", lkVerify, 0x101, "", 0x01},
  };
  for (const auto& c : cases) {
    const TLogFields fields = LogFieldsOf(c.kind, c.mode, QString::fromUtf8(c.logName));
    EXPECT_EQ(StoreLogMode(c.kind, fields), c.stored) << c.name;
  }
}

TEST(LogDialogRules, AnEmptiedTaskLogNameNeverDeletesTheDefaultLog) {
  TLogFields fields = LogFieldsOf(lkBackup, 0x101, QStringLiteral("x.log"));
  // The delete bit depends on the name at the time of storing, not on the one that was loaded.
  fields.Name.clear();
  EXPECT_EQ(StoreLogMode(lkBackup, fields), 0x01);
  EXPECT_EQ(StoreLogName(fields, QStringLiteral("/var/log/vk/")), "");
}

TEST(LogDialogRules, TheNameGetsItsExtensionAndIsKeptRelativeToTheLogFolder) {
  const QString logDir = QStringLiteral("/home/u/.local/state/vaultkeep/");
  struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"daily", "daily.log"},
      {"daily.LOG", "daily.LOG"},
      {"daily.txt", "daily.txt.log"},
      {"/home/u/.local/state/vaultkeep/sub/daily", "sub/daily.log"},
      {"/var/log/daily.log", "/var/log/daily.log"},
      {"%dest%/daily", "%dest%/daily.log"},
  };
  for (const auto& c : cases) {
    TLogFields fields;
    fields.TaskLog = true;
    fields.Name = QString::fromUtf8(c.typed);
    EXPECT_EQ(StoreLogName(fields, logDir), QString::fromUtf8(c.stored)) << c.typed;
  }
  // TaskLog is not set here, so the name is ignored.
  TLogFields defaultLog;
  defaultLog.Name = QStringLiteral("ignored.log");
  EXPECT_EQ(StoreLogName(defaultLog, logDir), "");
}

TEST(LogDialogRules, TheFolderShownIsTheLogFolderForNamesInIt) {
  const QString logDir = QStringLiteral("/logs/");
  EXPECT_EQ(LogFolderShown(QString(), logDir), logDir);
  EXPECT_EQ(LogFolderShown(QStringLiteral("x.log"), logDir), logDir);
  EXPECT_EQ(LogFolderShown(QStringLiteral("%dest%/x.log"), logDir), "");
  // The placeholder is recognised in capitals too, and without a slash behind it.
  EXPECT_EQ(LogFolderShown(QStringLiteral("%DEST%x.log"), logDir), "");
  EXPECT_EQ(LogFolderShown(QStringLiteral("/var/x.log"), logDir), "");
  EXPECT_EQ(LogFolderShown(QStringLiteral(":USB:/logs/x.log"), logDir), "");
}

}  // namespace
