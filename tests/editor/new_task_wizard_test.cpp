// The new-task wizard's rules: its result record, the checks of its steps and
// the layout of its schedule controls.
#include "editor/wizard_rules.h"

#include <gtest/gtest.h>

#include "foundation/comma_text.h"
#include "program/vk_settings.h"
#include "task/task_settings.h"

namespace {

// The rules object is started with a local destination, and its two questions about the file
// system are answered by fixed functions. The tests therefore don't depend on the drives of the
// machine they run on.
class NewTaskWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    TWizardTask input;
    input.TargetDir = QStringLiteral("/srv/backups");
    rules.Start(input, prefs);
    // Folders below /media/usb are on a labelled stick; /media/usb and /mnt/disk are mount points.
    rules.SourceVolume = [](const QString& dir) {
      return dir.startsWith(QStringLiteral("/media/usb/")) ? QStringLiteral("STICK") : QString();
    };
    // The comparison is exact and knows no trailing slash. CheckDestination must strip the slash
    // from "/mnt/disk/" before it asks, or the mount point would go unnoticed.
    rules.IsMountRoot = [](const QString& dir) {
      return dir == QStringLiteral("/media/usb") || dir == QStringLiteral("/mnt/disk") || dir == QStringLiteral("/");
    };
  }
  // The preferences are a member so that a test can change them, but rules has already been
  // started with the factory values by then. A changed preference needs a new TWizardRules and
  // another Start.
  TVkSettings prefs = FactorySettings();
  TWizardRules rules;
};

TEST_F(NewTaskWizard, StartTakesTheCallersDestinationAndThePreferredCompression) {
  TWizardTask task;
  task.TargetDir = QStringLiteral("/srv/b");
  task.FtpTarget = true;
  task.FtpSettings.Host = QStringLiteral("ftp.example");
  task.FtpSettings.Directory = QStringLiteral("old");
  task.NewTaskName = QStringLiteral("/stale.buj");
  struct Case {
    int compMode;
    TWizardCompression expected;
  };
  // Modes 0, 1 and 2 map to none, zip and gz. The value 7 lies outside that range and falls back
  // to zip.
  for (const Case c : {Case{0, wcNone}, Case{1, wcZip}, Case{2, wcGz}, Case{7, wcZip}}) {
    prefs.CopySettings.CompMode = c.compMode;
    TWizardRules r;
    r.Start(task, prefs);
    EXPECT_EQ(r.Compression, c.expected) << c.compMode;
    EXPECT_EQ(r.TargetDir, "/srv/b");
    EXPECT_TRUE(r.Ftp);
    EXPECT_EQ(r.FtpPar.Host, "ftp.example");
    // The host is taken from the caller but the directory is not: "old" gives way to the wizard's
    // own default folder.
    EXPECT_EQ(r.FtpPar.Directory, "Backup");
    EXPECT_EQ(r.TargetMode(), dmDriveFolders);
    EXPECT_EQ(r.AtNr, -1);
    EXPECT_EQ(r.AutoMode, asNone);
    EXPECT_TRUE(task.NewTaskName.isEmpty());
  }
}

// Every method's layout, the option bits and the archive name of the result.
TEST_F(NewTaskWizard, ResultTable) {
  // The zip column decides whether mode goes into ZipMode or SingleMode. targetMode is written as
  // a plain number from 0 to 7, so a change in the order of the dm constants would make this table
  // fail.
  struct Case {
    const char* name;
    bool zip;
    int mode;
    TWizardCompression comp;
    bool verify, encrypt;
    int targetMode;
    int options;
    QString zipName;
  };
  // The compression bits belong to the single-file layouts. "One zip" has wcZip and still expects
  // options 0, and "zip per root" ignores wcGz in the same way, while verify and encrypt are
  // passed on for both kinds.
  const Case cases[] = {
      {"drives, zip compression", false, dmDriveFolders, wcZip, false, false, 0, boZipComp, ""},
      {"full path, gz, verify", false, dmFullPath, wcGz, true, false, 1, boGzComp | boVerify, ""},
      {"one folder, plain, encrypt", false, dmOneFolder, wcNone, false, true, 2, boEncrypt, ""},
      {"root folders", false, dmRootFolders, wcNone, true, true, 3, boVerify | boEncrypt, ""},
      {"one zip", true, dmOneZip, wcZip, false, false, 4, 0, "Data"},
      {"zip per root keeps no name", true, dmZipPerRoot, wcGz, false, false, 5, 0, ""},
      {"zip per drive and folder", true, dmZipPerDriveDir, wcZip, true, false, 6, boVerify, "Data"},
      {"zip per folder", true, dmZipPerDir, wcNone, false, true, 7, boEncrypt, "Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // rules is shared by the rows, so the mode field that is not set here keeps a value from an
    // earlier row. Store must choose between the two by ZipFiles.
    rules.ZipFiles = c.zip;
    (c.zip ? rules.ZipMode : rules.SingleMode) = c.mode;
    rules.Compression = c.comp;
    rules.Verify = c.verify;
    rules.Encrypt = c.encrypt;
    // The name is filled in for each row, so an empty ZipName in the result shows that Store left
    // it out: for the single-file layouts and for one zip per root.
    rules.ZipName = QStringLiteral("Data");
    TWizardTask task;
    task.FtpSettings.Host = QStringLiteral("kept");
    rules.Store(task);
    EXPECT_EQ(task.TargetMode, c.targetMode);
    EXPECT_EQ(task.Options, c.options);
    EXPECT_EQ(task.ZipName, c.zipName);
    EXPECT_FALSE(task.FtpTarget);
    EXPECT_EQ(task.FtpSettings.Host, "kept");  // a local destination leaves the caller's FTP settings
  }
}

TEST_F(NewTaskWizard, ResultCarriesNamesScheduleAndFtpExactly) {
  // Names with commas, quotes, blanks, line breaks and bytes that are no UTF-8 come back as they were.
  const QStringList dirs = {QStringLiteral("/home/u/a,b"), QStringLiteral("/home/u/say \"hi\""),
                            QStringLiteral("/home/u/line\r\nbreak"), QString::fromUtf16(u"/home/u/raw\xDCFF\xDC80")};
  // The last name holds unpaired surrogates, which a QString can carry but UTF-8 cannot express.
  // They would be lost if the list went through an ordinary UTF-8 conversion on its way.
  for (const QString& d : dirs) EXPECT_TRUE(rules.AddDir(d));
  rules.Ftp = true;
  rules.FtpPar.Host = QStringLiteral("ftp.example");
  rules.Pwd = QStringLiteral("secret");
  rules.AtNr = 4;
  rules.AutoMode = asDailyAt;
  // The whole part of the value is the day and the fraction the time, so .75 is 18:00. Store keeps
  // the fraction alone, which is why 0.75 is expected below.
  rules.AutoTime = 46006.75;  // a date with 18:00
  // Nine bits are set here but a week has seven days. Store cuts the value to the low seven bits,
  // so 0x1FF becomes 0x7F.
  rules.AutoDays = 0x1FF;
  rules.Resume = true;
  rules.FName = QStringLiteral("/t/new.buj");
  TWizardTask task;
  rules.Store(task);
  // DirList is one string in comma-text form. Reading it back with CommaTextToList must give the
  // same names in the same order, whatever separators or quotes they contain.
  EXPECT_EQ(CommaTextToList(task.DirList), dirs);
  EXPECT_TRUE(task.FtpTarget);
  EXPECT_EQ(task.FtpSettings.Host, "ftp.example");
  EXPECT_EQ(task.FtpSettings.Directory, "Backup");
  EXPECT_EQ(task.EncPwd, "secret");
  EXPECT_EQ(task.AutoNr, 4);
  EXPECT_EQ(task.AutoMode, asDailyAt);
  EXPECT_DOUBLE_EQ(task.AutoTime, 0.75);
  EXPECT_EQ(task.AutoDays, 0x7F);
  EXPECT_TRUE(task.Resume);
  EXPECT_EQ(task.NewTaskName, "/t/new.buj");
}

TEST_F(NewTaskWizard, DestinationStep) {
  // A mount point is never taken as the destination itself; a Backup folder below it is proposed.
  // The trailing slash of "/media/usb/" does not lead to a double slash, and a folder that is no
  // mount point is left alone.
  EXPECT_EQ(rules.ChosenDestination("/"), "/Backup");
  EXPECT_EQ(rules.ChosenDestination("/media/usb"), "/media/usb/Backup");
  EXPECT_EQ(rules.ChosenDestination("/media/usb/"), "/media/usb/Backup");
  EXPECT_EQ(rules.ChosenDestination("/media/usb/b"), "/media/usb/b");
  struct Case {
    bool ftp;
    QString dir;
    TWizardError expected;
  };
  // An empty directory means different things: locally there is no destination at all, while on
  // FTP it is the server's root and leads to the same question as "/".
  const Case cases[] = {
      {false, "", weNoDestination},      {false, "/", weRootQuestion},
      {false, "/mnt/disk", weRootQuestion}, {false, "/mnt/disk/", weRootQuestion},
      {false, "/mnt/disk/b", weNone},    {true, "", weRootQuestion},
      {true, "/", weRootQuestion},       {true, "Backup", weNone},
  };
  for (const Case& c : cases) {
    rules.Ftp = c.ftp;
    rules.FtpPar.Host = QStringLiteral("ftp.example");
    (c.ftp ? rules.FtpPar.Directory : rules.TargetDir) = c.dir;
    EXPECT_EQ(rules.CheckDestination(), c.expected) << c.ftp << " " << c.dir.toStdString();
  }
  // The last row leaves Ftp on with the directory "Backup", which was accepted. The missing host
  // is thus the only possible reason for the error.
  rules.FtpPar.Host.clear();
  EXPECT_EQ(rules.CheckDestination(), weNoDestination);
}

TEST_F(NewTaskWizard, DirectoryStepRefusesEmptyListsDuplicatesAndOverlaps) {
  EXPECT_EQ(rules.CheckDirectories(), weNoDirectories);
  EXPECT_TRUE(rules.AddDir("/data/A"));
  EXPECT_FALSE(rules.AddDir("/data/A"));
  EXPECT_TRUE(rules.AddDir("/data/a"));  // another folder on Linux
  EXPECT_EQ(rules.Dirs.size(), 2);
  struct Case {
    const char* name;
    QString dest;
    int single;
    TWizardError expected;
  };
  // Both "/data/A" and "/data/a" are in the list. "/data/Ab" begins with the same letters as a
  // source but is a different folder, so the comparison must respect the path separator. A source
  // below the destination is refused for full paths and accepted with a folder per drive.
  const Case cases[] = {
      {"destination inside a source", "/data/A/Backup", dmDriveFolders, weOverlap},
      {"a name that only starts like a source", "/data/Ab", dmFullPath, weNone},
      {"source inside the destination, own folders", "/data", dmDriveFolders, weNone},
      {"source inside the destination, full paths", "/data", dmFullPath, weOverlap},
  };
  for (const Case& c : cases) {
    rules.TargetDir = c.dest;
    rules.SingleMode = c.single;
    EXPECT_EQ(rules.CheckDirectories(), c.expected) << c.name;
  }
  rules.Ftp = true;
  // This is the path that counted as an overlap in the first case. With FTP on, TargetDir is not
  // the destination and must be ignored.
  rules.TargetDir = "/data/A/Backup";
  EXPECT_EQ(rules.CheckDirectories(), weNone) << "an FTP destination overlaps nothing local";
}

// Step 4's checks in their order; a failed method check switches to the per-drive layout of its kind.
TEST_F(NewTaskWizard, MethodStep) {
  struct Case {
    const char* name;
    QStringList dirs;
    QString dest;
    bool zip;
    int mode;
    QString zipName;
    TWizardError expected;
    // The layout expected after the check. Only the errors about equal folder names and several
    // drives change it; the other errors leave the user's choice as it was.
    int modeAfter;
  };
  // "Documents" and "documents" clash here although AddDir treats such names as different folders.
  // A source with the volume STICK and one with an empty volume count as two drives.
  // ":STICK:/Backup" names the destination by its volume, so it must be recognised as the root of
  // the drive that holds "/media/usb/data". An archive name of blanks counts as missing.
  const Case cases[] = {
      {"same last names", {"/home/a/Documents", "/media/usb/work/documents"}, "/srv/b", false, dmRootFolders, "",
       weRootNames, dmDriveFolders},
      {"same last names, zip", {"/home/a/Data", "/home/b/Data"}, "/srv/b", true, dmZipPerRoot, "", weRootNames,
       dmZipPerDriveDir},
      {"unique last names", {"/home/a/Data", "/home/b/Work"}, "/srv/b", false, dmRootFolders, "", weNone,
       dmRootFolders},
      {"one source may repeat nothing", {"/home/a/Data"}, "/srv/b", false, dmRootFolders, "", weNone, dmRootFolders},
      {"two drives, full paths", {"/home/a/Data", "/media/usb/Data"}, "/srv/b", false, dmFullPath, "", weDrives,
       dmDriveFolders},
      {"two drives, one zip", {"/home/a/Data", "/media/usb/x"}, "/srv/b", true, dmOneZip, "n", weDrives,
       dmZipPerDriveDir},
      {"two drives, per drive", {"/home/a/Data", "/media/usb/x"}, "/srv/b", false, dmDriveFolders, "", weNone,
       dmDriveFolders},
      {"two drives, zip per drive", {"/home/a/Data", "/media/usb/x"}, "/srv/b", true, dmZipPerDriveDir, "n", weNone,
       dmZipPerDriveDir},
      {"destination in the source drive's root", {"/data"}, "/Backup", false, dmFullPath, "", weSourceDriveRoot,
       dmFullPath},
      {"there with a folder per drive", {"/data"}, "/Backup", false, dmDriveFolders, "", weNone, dmDriveFolders},
      {"there with zip per folder", {"/data"}, "/Backup", true, dmZipPerDir, "n", weNone, dmZipPerDir},
      {"root of another drive", {"/data"}, "/media/usb/Backup", false, dmFullPath, "", weNone, dmFullPath},
      {"root of the stick the source is on", {"/media/usb/data"}, ":STICK:/Backup", false, dmFullPath, "",
       weSourceDriveRoot, dmFullPath},
      {"source inside the destination", {"/srv/b/data"}, "/srv/b", false, dmOneFolder, "", weOverlap, dmOneFolder},
      {"zip without a name", {"/data"}, "/srv/b", true, dmOneZip, "  ", weNoZipName, dmOneZip},
      {"zip per root needs no name", {"/data"}, "/srv/b", true, dmZipPerRoot, "", weNone, dmZipPerRoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is assigned directly, replacing the one from the row before. The layout is also set
    // anew for each row, since CheckMethod may have changed it.
    rules.Dirs = c.dirs;
    rules.TargetDir = c.dest;
    rules.ZipFiles = c.zip;
    (c.zip ? rules.ZipMode : rules.SingleMode) = c.mode;
    rules.ZipName = c.zipName;
    EXPECT_EQ(rules.CheckMethod(), c.expected);
    EXPECT_EQ(rules.TargetMode(), c.modeAfter);
  }
}

TEST_F(NewTaskWizard, ScheduleLayoutTable) {
  // The whole number is the day, and the 25 seconds are there to be dropped: asDailyAt must
  // propose 13:07 exactly, which is 787 / 1440 or about 0.5465.
  const TDateTime now = 46006 + (13 * 60 + 7) / 1440.0 + 25 / 86400.0;  // 13:07:25
  struct Case {
    TAutoStart mode;
    bool time;
    const char* label;
    double timeOfDay;  // -1: unchanged
    // A bit mask of weekdays: 127 has all seven bits set, 1 just the lowest.
    int days;
    bool daysShown, daysAtTime, runIfMissed;
  };
  // Two modes propose a time. asDailyAt takes it from now, while asLogoff has a fixed 8:00, which
  // is 8 / 24.
  const Case cases[] = {
      {asNone, false, "", -1, 1, false, false, false},
      {asLogon, false, "", -1, 1, false, false, false},
      {asDaily, false, "", -1, 1, false, false, false},
      {asDailyAt, true, "Start backup at", (13 * 60 + 7) / 1440.0, 127, true, false, true},
      {asLogoff, true, "Start backup not before", 8 / 24.0, 1, false, false, false},
      {asWeekly, false, "", -1, 1, true, true, true},
      {asWeekDay, false, "", -1, 1, true, true, true},
      {asByRequest, false, "", -1, 127, true, true, false},
  };
  for (const Case& c : cases) {
    const TAutoStartLayout l = AutoStartLayout(c.mode, now);
    SCOPED_TRACE(int(c.mode));
    EXPECT_EQ(l.TimeVisible, c.time);
    if (c.time) {
      EXPECT_EQ(l.TimeLabel, c.label);
    }
    // An empty Time means that the value already in the control stays, so a mode without a
    // proposal must not return 0, which would be midnight.
    EXPECT_EQ(l.Time.has_value(), c.timeOfDay >= 0);
    if (l.Time) {
      // The tolerance absorbs rounding in the division but is far below one second, about
      // 0.0000116 of a day, so seconds that were not dropped would still be noticed.
      EXPECT_NEAR(*l.Time, c.timeOfDay, 1e-9);
    }
    EXPECT_EQ(l.WeekDays, c.days);
    EXPECT_EQ(l.WeekdaysVisible, c.daysShown);
    EXPECT_EQ(l.WeekdaysAtTime, c.daysAtTime);
    EXPECT_EQ(l.RunIfMissedVisible, c.runIfMissed);
  }
}

}  // namespace
