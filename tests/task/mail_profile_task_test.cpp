/*
 * Checks that a task file generated for a Thunderbird profile is right both as text and in effect.
 * The written file is compared with a stored sample and then loaded into a second task object, so
 * the values are judged after a full trip through the disk. One test writes into a folder that
 * does not exist and looks at the recorded error. Another builds a small profile tree and looks at
 * which subfolders the loaded masks tag.
 */
#include "task/mail_profile_task.h"

#include <gtest/gtest.h>

#include "task/backup_task.h"
#include "foundation/program_identity.h"
#include "program/vk_settings.h"
#include "task/task_test_files.h"

namespace {
const QString kProfile = QStringLiteral("/home/user/.thunderbird/abcd.default");
}

TEST(MailProfileTask, WritesTheTemplateAndLoadsBackWithItsValues) {
  TTempDir tmp;
  const TVkSettings prefs = FactorySettings();
  TBackupTask form(prefs);
  TErrorRecorder user;
  form.Prompts = &user;
  const QStringList& errors = user.errors;
  const QString path = tmp.file(QStringLiteral("mail.buj"));
  // The profile goes in with a trailing slash, while the loaded entries are expected without it:
  // SPath is the bare profile, and the calendar path has a single slash.
  ASSERT_TRUE(WriteMailProfileTask(path, kProfile + QLatin1Char('/'), QStringLiteral("/srv/mail-backup"), form));

  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  // The stored sample carries a placeholder for the program version, filled in here so that a
  // version change does not break the comparison.
  const QString expected = Utf16LeText(ReadTestData(QStringLiteral("mail_profile_task_test/mail_profile.buj")))
                               .replace(QStringLiteral("@VERSION@"), info.Version);
  // An empty sample could match an empty result, and the comparison below would then prove
  // nothing.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(ReadTaskText(path), expected);

  TBackupTask loaded(prefs);
  ASSERT_TRUE(loaded.LoadTaskFile(path, true, iaNone));
  const TTaskSettings& t = loaded.Task;
  EXPECT_EQ(t.Info.TaskNote, QStringLiteral("\"Thunderbird mail backup\""));
  EXPECT_TRUE(t.Scanning.IgnoreJunctions);
  EXPECT_EQ(t.Transfer.TaskPriority, 3);
  EXPECT_EQ(t.Transfer.CopyTimeout, 60);
  EXPECT_TRUE(t.Processing.Compress && t.Processing.ZipCompress);
  EXPECT_EQ(t.Log.TaskProtMode, 1);
  EXPECT_EQ(t.Log.TaskLogName, QStringLiteral("%taskname%.log"));
  EXPECT_EQ(t.Scanning.DstIgnore, 1);
  EXPECT_TRUE(t.CopyOptions.EmptyDirs);
  EXPECT_EQ(loaded.MaskExprs.size(), 6);

  ASSERT_EQ(loaded.SourceList.size(), 2u);
  const TExtensionList& mail = *loaded.SourceList[0];
  EXPECT_TRUE(mail.Selected);
  EXPECT_EQ(mail.SPath, kProfile);
  EXPECT_EQ(mail.InclMode, buExclude);
  EXPECT_EQ(TypeKeys(mail.Exclude), QStringList({"SQLITE-SHM", "SQLITE-WAL", "LZ4", "BAK", "LOCK"}));
  EXPECT_EQ(mail.DirMask.size(), 6);
  EXPECT_TRUE(mail.DoUpdate);  // no counters: scanned on first use
  // The filter compares whole names: parent.lock is left out, while parent.lock.old, which only
  // begins with the same text, passes.
  for (const char* name : {"parent.lock", "global-messages-db.sqlite"})
    EXPECT_FALSE(mail.FFilter->MatchesFilter(QString::fromLatin1(name))) << name;
  EXPECT_TRUE(mail.FFilter->MatchesFilter(QStringLiteral("prefs.js")));
  EXPECT_TRUE(mail.FFilter->MatchesFilter(QStringLiteral("parent.lock.old")));

  const TExtensionList& calendar = *loaded.SourceList[1];
  EXPECT_TRUE(calendar.Selected);
  EXPECT_EQ(calendar.SPath, kProfile + QStringLiteral("/calendar-data"));
  EXPECT_EQ(calendar.FFilter->GetMode(), fmOff);
  EXPECT_EQ(calendar.DirMask, QStringList({"backup"}));
  EXPECT_TRUE(calendar.DoUpdate);
  EXPECT_TRUE(errors.isEmpty());
}

TEST(MailProfileTask, WriteFailureIsReported) {
  TTempDir tmp;
  const TVkSettings prefs = FactorySettings();
  TBackupTask form(prefs);
  TErrorRecorder user;
  form.Prompts = &user;
  const QStringList& errors = user.errors;
  // The folder missing-folder is never created, so the file cannot be opened for writing and the
  // failure needs no changed permissions.
  const QString path = tmp.file(QStringLiteral("missing-folder/mail.buj"));
  EXPECT_FALSE(WriteMailProfileTask(path, kProfile, QStringLiteral("/srv/b"), form));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Error saving task \"" + path + "\"!\r\n")) << errors[0].toStdString();
}

// Loading the template over a real profile tags its caches, logs, crash
// reports and the calendar data (its own entry) as left out, at any depth;
// a folder that only holds a mask's text elsewhere in its name stays.
TEST(MailProfileTask, LoadingTagsTheFoldersItsMasksLeaveOut) {
  TTempDir tmp;
  for (const char* file : {"prefs.js", "cache2/entries/e", "startupCache/s", "logs/l", "crashes/c", "datareporting/d",
                           "calendar-data/local.sqlite", "calendar-data/backup/b", "Mail/Local Folders/Inbox",
                           "Mail/Local Folders/offlineCache/o", "Mail/Local Folders/blog/b", "backups/k"})
    tmp.write(QStringLiteral("profile/") + file, "x");
  const QString profile = tmp.file(QStringLiteral("profile"));
  const TVkSettings prefs = FactorySettings();
  TBackupTask form(prefs);
  const QString path = tmp.file(QStringLiteral("mail.buj"));
  ASSERT_TRUE(WriteMailProfileTask(path, profile, tmp.file(QStringLiteral("dest")), form));
  TBackupTask loaded(prefs);
  ASSERT_TRUE(loaded.LoadTaskFile(path, true, iaNone));
  ASSERT_EQ(loaded.SourceList.size(), 2u);
  // Each tagged folder must come from a mask, and its path is cut to the part below the entry's
  // folder: with SPath "/t/profile", "/t/profile/cache2/" becomes "cache2/". The extra 1 drops the
  // slash between them.
  auto tagged = [](const TExtensionList& e) {
    QStringList paths;
    for (const TSubDirItem& item : e.SubDirList.Items()) {
      EXPECT_TRUE(item.ByMask) << item.Path.toStdString();
      paths << item.Path.mid(e.SPath.size() + 1);
    }
    return paths;
  };
  // The order is part of the check: the list comes back sorted by path, with upper case before
  // lower case, so Mail/ precedes cache2/.
  EXPECT_EQ(tagged(*loaded.SourceList[0]),
            QStringList({"Mail/Local Folders/offlineCache/", "cache2/", "calendar-data/", "crashes/", "datareporting/",
                         "logs/", "startupCache/"}));
  EXPECT_EQ(tagged(*loaded.SourceList[1]), QStringList({"backup/"}));
}
