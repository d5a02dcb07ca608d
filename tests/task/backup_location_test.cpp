// Where a backup lies, read for the tools and the main window: the same
// layout, folder and archive name as the backup run reads from the file.
#include "task/backup_location.h"

#include <gtest/gtest.h>

#include <QDir>

#include "task/backup_task.h"
#include "program/vk_settings.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

// Each case writes one task file and reads it twice, with the loader of the backup run and with
// ReadBackupLocation, and then compares the two results field by field. The table also states the
// expected layout and archive name, so an error common to both readers would still show there.
TEST(BackupLocation, ReadsWhatTheBackupRunReads) {
  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
  const struct {
    const char* name;
    const char* keys;
    TDestMode layout;
    const char* archive;  // ArchiveName(): the archive the run writes (layout 5: the stored suffix)
  } cases[] = {
      {"one folder", "DestMode=2\n", dmOneFolder, "VK-Zip-%date%"},
      {"one zip, own name", "DestMode=4\nZipName=Week\n", dmOneZip, "Week"},
      {"one zip, the task's default name", "DestMode=4\nZipDefault=Mine-%date%\n", dmOneZip, "Mine-%date%"},
      {"zip per root, suffix", "DestMode=5\nZipName=-%date%\n", dmZipPerRoot, "-%date%"},
      {"zip per root, no suffix", "DestMode=5\nZipDefault=Mine\n", dmZipPerRoot, ""},
      {"zips per drive folder", "DestMode=6\nZipName=\nZipDefault=Dflt\n", dmZipPerDriveDir, "Dflt"},
      {"zips per folder", "DestMode=7\n", dmZipPerDir, "VK-Zip-%date%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's keys land in [Global], and each ends in a line break so that [Dir000] starts on a
    // line of its own.
    const QString file = WriteTaskText(
        tmp, QStringLiteral("t.buj"),
        "[Global]\nDestination=" + tmp.file("dest") + "\nDriveId=Disk?\n" + c.keys + "[Dir000]\nSource=/data/a\n" +
            "Volume=Media\n[User]\nUsername=someone\n");
    TBackupTask run(prefs);
    ASSERT_TRUE(run.LoadTaskFile(file, true, iaNone));
    // A new object for each case, so that no value of the case before can satisfy a check.
    TBackupLocation where;
    ASSERT_TRUE(ReadBackupLocation(file, prefs, where));
    EXPECT_EQ(where.Layout, c.layout);
    EXPECT_EQ(int(where.Layout), run.Task.Dest.DestMode);
    EXPECT_EQ(where.Destination, run.Task.Dest.Destination);
    EXPECT_EQ(where.DriveId, run.Task.Dest.DriveId);
    EXPECT_EQ(where.ArchiveName(), QString::fromUtf8(c.archive));
    // For a zip per root the name is only a suffix, and ZipDefault does not fill it:
    // "ZipDefault=Mine" alone gives an empty name here, while "ZipDefault=Dflt" under layout 6
    // gives "Dflt".
    if (c.layout != dmZipPerRoot) {
      EXPECT_EQ(where.ArchiveName(), run.Task.Dest.ZipName);
    }
    EXPECT_EQ(where.FirstSource, QStringLiteral("/data/a"));
    EXPECT_EQ(where.FirstVolume, QStringLiteral("Media"));
    EXPECT_EQ(where.UserAccount, QStringLiteral("someone"));
    EXPECT_FALSE(where.Ftp);
  }

  // Nothing to read: no location.
  TBackupLocation where;
  EXPECT_FALSE(ReadBackupLocation(tmp.file("missing.buj"), prefs, where));
  // A folder exists under the name but cannot be read as a task file, which is a different failure
  // from a missing path.
  ASSERT_TRUE(QDir().mkpath(tmp.file("folder.buj")));
  EXPECT_FALSE(ReadBackupLocation(tmp.file("folder.buj"), prefs, where));
}
