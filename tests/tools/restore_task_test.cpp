/*
 * Checks how the settings of a restore task pass between the object, its UTF-16 task file and the
 * program's ini file. One helper fills a task with unusual values and another turns a task into a
 * list of strings, so that two tasks can be compared after a save and a load. For single reader
 * rules the fixture writes a small file with just the keys concerned. The last test follows the
 * window's own settings: they are read at start, set aside while a task file is open, put back
 * when it closes, and only then written to the ini file again.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>

#include "engine/password_scrambler.h"
#include "foundation/file_version_info.h"
#include "foundation/program_identity.h"
#include "foundation/stored_dates.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "support/unprivileged.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"

namespace {

// The section has the same name in a task file and in the program's ini file, so both kinds of
// test use it.
const QString kRestore = QStringLiteral("Restore");

// The version goes into each saved task file. It is read from the program here, so that the golden
// file need not change with every release.
QString ProgramVersion() {
  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  return info.Version;
}

// The factory settings with recognisable names for the security copies and the drive. A task that
// has no values of its own falls back on these, as the "~bak" and "Drv?" in the last test's ini
// file show.
TVkSettings Prefs() {
  TVkSettings p = FactorySettings();
  p.SecCopySettings.BakPrefix = QStringLiteral("~bak");
  p.SecCopySettings.BakSuffix = QStringLiteral("-bak");
  p.SecCopySettings.SyncPrefix = QStringLiteral("~sync");
  p.SecCopySettings.SyncSuffix = QStringLiteral("-sync");
  p.OtherSettings.DefDriveId = QStringLiteral("Drv?");
  return p;
}

// Every setting away from its default, without passwords (they are
// scrambled with random padding).
void FillTask(TRestoreTask& t) {
  t.Source = QStringLiteral("/media/backup/VK-Zip.zip");
  t.Dest = QStringLiteral("/home/user/restored files");
  t.Origin = true;
  t.Overwrite = orAll;
  t.AgeMode = 7;
  t.TimeCount = 3;
  // A leap day, so that the date must survive the way to text and back without being shifted.
  t.Date = EncodeDate(2024, 2, 29);
  t.RestoreMode = rmSingleZip;
  t.ProtMode = 0xC6;
  t.TaskLogName = QStringLiteral("restore-%date%.log");
  t.CreationTime = false;
  t.Permissions = t.Links = t.Summary = t.AltStreams = t.EmptyDirs = t.ResetArchiveBit = t.Sync = true;
  // Gzip off and zip on are stored together as UnCompress=2: gzip counts 1 and zip counts 2.
  t.GzUnpack = false;
  t.ZipUnpack = true;
  t.NoDecrypt = true;
  t.SecCopies = true;
  t.Bak.Selection = ssFiles;
  t.Bak.DirPrefix = QStringLiteral("old");
  t.Bak.FileSuffix = QStringLiteral("-%date%");
  t.SyncSec.Selection = ssDirs;
  t.SyncSec.DirPrefix = QStringLiteral("gone");
  t.SyncSec.FileSuffix = QStringLiteral("-x");
  t.Filter = {true, fmExclude, QStringLiteral("\\.tmp$")};
  t.DriveId = QStringLiteral("Disk?");
  t.DeltaTime = 5;
  t.DstIgnore = true;
  // FTP is off, yet its settings are filled in below. Fields compares host, folder and time
  // offset, so saving must keep them even when they are not in use.
  t.UseFtp = false;
  t.MailMode = mmError;
  t.MailData.SMTP = QStringLiteral("mail.example.org");
  t.MailData.Recipients = QStringLiteral("admin@example.org");
  t.MailData.Sender = QStringLiteral("Backup");
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Directory = QStringLiteral("/backups");
  t.FtpPar.TimeOffset = 60;
  t.UserAccount = QStringLiteral("restorer");
}

// The settings a task file holds, for comparing two tasks.
QStringList Fields(const TRestoreTask& t) {
  // The order matters: the closing test compares the first nine entries, Source to ProtMode, by
  // position. Add new settings after these.
  return {t.Source, t.Dest, QString::number(t.Origin), QString::number(t.Overwrite), QString::number(t.AgeMode),
          QString::number(t.TimeCount), DateToStoredText(t.Date), QString::number(t.RestoreMode),
          QString::number(t.ProtMode), t.TaskLogName,
          QStringLiteral("%1%2%3%4%5%6%7%8").arg(t.CreationTime).arg(t.Permissions).arg(t.Links).arg(t.Summary)
              .arg(t.AltStreams).arg(t.EmptyDirs).arg(t.ResetArchiveBit).arg(t.Sync),
          QString::number(t.UnCompress()), QString::number(t.NoDecrypt), t.FixedPwd, QString::number(t.SecCopies),
          QString::number(t.Bak.Selection), t.Bak.DirPrefix, t.Bak.FileSuffix, QString::number(t.SyncSec.Selection),
          t.SyncSec.DirPrefix, t.SyncSec.FileSuffix, QString::number(t.Filter.Regular),
          QString::number(t.Filter.Mode), t.Filter.Text, t.DriveId, QString::number(t.DeltaTime),
          QString::number(t.DstIgnore), QString::number(t.UseFtp), QString::number(t.MailMode), t.MailData.SMTP,
          t.MailData.Recipients, t.FtpPar.Host, t.FtpPar.Directory, QString::number(t.FtpPar.TimeOffset),
          t.UserAccount, t.UserPwd};
}

class RestoreTaskFile : public ::testing::Test {
 protected:
  TTempDir tmp;
  TVkSettings prefs = Prefs();

  // A task file with [Restore] holding Lines, loaded into Task.
  bool Load(TRestoreTask& task, const QString& lines, const QString& rest = QString()) {
    // Each call overwrites the same in.rsj. The rest follows the [Restore] lines, so it can open
    // further sections such as [User] or [Mail].
    return task.LoadTaskFile(
        WriteTaskText(tmp, QStringLiteral("in.rsj"), QStringLiteral("[Restore]\n") + lines + QStringLiteral("\n") + rest));
  }
};

}  // namespace

TEST_F(RestoreTaskFile, GoldenFileIsWrittenByteIdenticalAndLoadsBackEqual) {
  TRestoreTask task(prefs);
  FillTask(task);
  // Marks the task as changed first, so that the status checked below can only come from the save.
  task.Changed();
  const QString out = tmp.file(QStringLiteral("task.rsj"));
  ASSERT_TRUE(task.SaveTaskFile(out)) << task.SaveError.toStdString();
  EXPECT_EQ(task.EditStatus(), esSaved);
  EXPECT_TRUE(task.LoadedTask);
  EXPECT_EQ(task.TaskFile, out);

  QString golden = Utf16LeText(ReadTestData(QStringLiteral("restore_task_test/full_task.rsj")));
  ASSERT_FALSE(golden.isEmpty());
  golden.replace(QStringLiteral("@VERSION@"), ProgramVersion());
  // Compared as text first, as a difference is easier to read that way; the comparison of bytes
  // after it also covers encoding and line ends.
  EXPECT_EQ(ReadTaskText(out), golden);
  EXPECT_EQ(ReadWholeFile(out), Utf16LeFile(golden));
  // The file's first bytes: the byte-order mark and UTF-16 LE.
  EXPECT_TRUE(ReadWholeFile(out).startsWith(QByteArray("\xFF\xFE[\0U\0", 6)));

  TRestoreTask loaded(prefs);
  ASSERT_TRUE(loaded.LoadTaskFile(out));
  EXPECT_EQ(Fields(loaded), Fields(task));
  EXPECT_EQ(loaded.EditStatus(), esSaved);
  EXPECT_TRUE(loaded.LoadedTask);
  // Saving the loaded task once more also catches settings that Fields does not list. The bytes
  // can be equal because no password is set, and so no random padding is written.
  const QString again = tmp.file(QStringLiteral("again.rsj"));
  ASSERT_TRUE(loaded.SaveTaskFile(again));
  EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(out));
}

TEST_F(RestoreTaskFile, PasswordsAreScrambledAndTheFixedOneWrittenOnlyWhenSet) {
  TRestoreTask task(prefs);
  task.Source = QStringLiteral("/backup");
  const QString out = tmp.file(QStringLiteral("t.rsj"));
  ASSERT_TRUE(task.SaveTaskFile(out));
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(out);
  EXPECT_FALSE(ini.ValueExists(kRestore, QStringLiteral("Password")));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("User"), QStringLiteral("Password")));
  // The default "x" tells a missing key from an empty one: the user's password is written even
  // when empty, while the fixed one is left out.
  EXPECT_EQ(ini.ReadString(QStringLiteral("User"), QStringLiteral("Password"), QStringLiteral("x")), QString());
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Global")));

  task.FixedPwd = QStringLiteral("fixed secret");
  task.UserAccount = QStringLiteral("me");
  task.UserPwd = QStringLiteral("share secret");
  ASSERT_TRUE(task.SaveTaskFile(out));
  const QString text = ReadTaskText(out);
  // Both passwords contain this word, so one search shows that neither was written in plain text.
  EXPECT_FALSE(text.contains(QStringLiteral("secret")));
  // Opened again, since the file has been written anew.
  ini = TUnicodeIniFile::CreateForRead(out);
  // The padding is random, so the scrambled text differs from save to save and can be checked only
  // by decrypting it.
  EXPECT_EQ(DecryptString(StoredPasswordKey(), ini.ReadString(kRestore, QStringLiteral("Password"), QString()), false),
            QStringLiteral("fixed secret"));
  TRestoreTask loaded(prefs);
  ASSERT_TRUE(loaded.LoadTaskFile(out));
  EXPECT_EQ(loaded.FixedPwd, QStringLiteral("fixed secret"));
  EXPECT_EQ(loaded.UserPwd, QStringLiteral("share secret"));

  // A stored password without a user name is not taken; an empty fixed
  // password clears the one the window had.
  ASSERT_TRUE(Load(loaded, QStringLiteral("Source=/b"),
                   QStringLiteral("[User]\nUsername=\nPassword=") +
                       EncryptString(StoredPasswordKey(), QStringLiteral("pw"), 64, false) + QStringLiteral("\n")));
  // The task still held both passwords from the previous file. Empty ones now show that loading
  // replaces them, even where the new file gives none that can be used.
  EXPECT_TRUE(loaded.UserPwd.isEmpty());
  EXPECT_TRUE(loaded.FixedPwd.isEmpty());
}

TEST_F(RestoreTaskFile, ReaderCases) {
  TRestoreTask t(prefs);
  // "SourceDir" stands in for an empty "Source"; a folder source has mode 0.
  ASSERT_TRUE(Load(t, QStringLiteral("Source=\nSourceDir=/old/backup\nDestDir=/to\nRestoreMode=2")));
  EXPECT_EQ(t.Source, QStringLiteral("/old/backup"));
  EXPECT_EQ(t.Dest, QStringLiteral("/to"));
  // The file asks for mode 2, but the source is no zip archive, so the stored mode is overruled.
  EXPECT_EQ(t.RestoreMode, rmFiles);
  EXPECT_EQ(t.SourceHistory.value(0), QStringLiteral("/old/backup"));
  EXPECT_EQ(t.DestHistory.value(0), QStringLiteral("/to"));
  ASSERT_TRUE(Load(t, QStringLiteral("Source=/b/Archive.ZIP\nRestoreMode=1")));
  // The upper-case ending still counts as a zip archive, so here the stored mode 1 is kept.
  EXPECT_EQ(t.RestoreMode, rmZipPerDir);

  // "UnCompress" sets both boxes.
  const std::pair<int, std::pair<bool, bool>> unpack[] = {{0, {false, false}}, {1, {true, false}},
                                                          {2, {false, true}}, {3, {true, true}}};
  // The value is a sum of 1 for gzip and 2 for zip: 2 gives only the zip box, 3 gives both.
  for (const auto& [value, boxes] : unpack) {
    ASSERT_TRUE(Load(t, QStringLiteral("Source=/b\nUnCompress=%1").arg(value)));
    EXPECT_EQ(std::make_pair(t.GzUnpack, t.ZipUnpack), boxes) << value;
  }

  // "SendMail" is kept only with a server and recipients.
  const QString server = QStringLiteral("[Mail]\nSMTP=smtp.example.org\n");
  ASSERT_TRUE(Load(t, QStringLiteral("Source=/b\nSendMail=2"), server + QStringLiteral("Recipients=a@example.org\n")));
  EXPECT_EQ(t.MailMode, mmError);
  ASSERT_TRUE(Load(t, QStringLiteral("Source=/b\nSendMail=1"), server));
  // Without recipients the mail could not be delivered, so the mode falls back to none; the next
  // case does the same without a server.
  EXPECT_EQ(t.MailMode, mmNone);
  ASSERT_TRUE(Load(t, QStringLiteral("Source=/b\nSendMail=1"), QStringLiteral("[Mail]\nRecipients=a@example.org\n")));
  EXPECT_EQ(t.MailMode, mmNone);

  // Dates: ISO, the locale's form, today when unreadable.
  ASSERT_TRUE(Load(t, QStringLiteral("Source=/b\nDate=2023-12-24")));
  EXPECT_EQ(t.Date, EncodeDate(2023, 12, 24));
  ASSERT_TRUE(Load(t, QStringLiteral("Source=/b\nDate=gestern")));
  EXPECT_EQ(t.Date, Date());

  // Defaults of a task file that holds nothing.
  ASSERT_TRUE(Load(t, QString()));
  EXPECT_EQ(t.Overwrite, orNone);
  EXPECT_TRUE(t.CreationTime);
  // The program's own gzip files and per-file zips are unpacked.
  EXPECT_TRUE(t.GzUnpack);
  EXPECT_TRUE(t.ZipUnpack);
  EXPECT_EQ(t.DeltaTime, 2);
  ASSERT_TRUE(Load(t, QStringLiteral("Timespan=0")));
  // A tolerance of 0 is not accepted and becomes the default of 2, just like a missing key.
  EXPECT_EQ(t.DeltaTime, 2);

  // An illegal filter is ignored; the filter keeps its text.
  t.Filter = {false, fmInclude, QStringLiteral("*.doc")};
  ASSERT_TRUE(Load(t, QStringLiteral("Regular=1\nFilterMode=1\nFilter=([")));
  // "([" is no valid regular expression, as its brackets are never closed. The whole filter is
  // then refused: neither its text nor Regular=1 is taken over, and the values set before the load
  // remain.
  EXPECT_EQ(t.Filter.Text, QStringLiteral("*.doc"));
  EXPECT_FALSE(t.Filter.Regular);

  // "ClearDest" is read, and dropped when the task is saved again.
  ASSERT_TRUE(Load(t, QStringLiteral("Source=/b\nClearDest=1")));
  EXPECT_TRUE(t.ClearDest);
  const QString in = tmp.file(QStringLiteral("in.rsj"));
  ASSERT_TRUE(t.SaveTaskFile(in));
  EXPECT_FALSE(ReadTaskText(in).contains(QStringLiteral("ClearDest")));

  // An FTP task keeps its destination although it has no source text.
  ASSERT_TRUE(Load(t, QStringLiteral("Source=\nDestDir=/ftp/to\nFtpBackup=1")));
  EXPECT_TRUE(t.UseFtp);
  EXPECT_EQ(t.Dest, QStringLiteral("/ftp/to"));
}

TEST_F(RestoreTaskFile, FailedSaveKeepsTheTaskChangedAndTheOldFile) {
  const QString dir = tmp.file(QStringLiteral("locked"));
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/task.rsj");
  TRestoreTask task(prefs);
  task.Source = QStringLiteral("/old");
  // A first save that succeeds leaves an old file for the failing one to spare.
  ASSERT_TRUE(task.SaveTaskFile(file));
  const QByteArray old = ReadWholeFile(file);
  ::chmod(tmp.path().toUtf8().constData(), 0755);
  ::chmod(dir.toUtf8().constData(), 0555);
  ::chmod(file.toUtf8().constData(), 0666);
  // Run without root's rights, because root may write regardless of the permission bits. The
  // folder forbids new files while the old file itself is writable, so a save that overwrote it in
  // place would succeed and fail this test. The results come back as one string and are checked
  // outside.
  const QString result = RunUnprivileged([&] {
    TRestoreTask child(prefs);
    child.Source = QStringLiteral("/new");
    child.Changed();
    const bool saved = child.SaveTaskFile(file);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(saved)
        .arg(child.EditStatus() == esChanged)
        .arg(child.LoadedTask)
        .arg(child.SaveError);
  });
  ::chmod(dir.toUtf8().constData(), 0755);
  // The leading "0 1 0" reads: not saved, still changed, and not taken for a loaded task. The file
  // name appears twice in the message, once per line.
  EXPECT_EQ(result,
            QStringLiteral("0 1 0 Error saving task \"%1\"!\r\nError writing to \"%1\". Access is denied (0x00000005)")
                .arg(file));
  EXPECT_EQ(ReadWholeFile(file), old);
  // Hidden files are listed too, so a temporary file left behind by the failed save would show.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("task.rsj")});
}

TEST_F(RestoreTaskFile, ClosingAfterALoadedTaskPutsBackTheWindowsOwnSettings) {
  const QString iniName = tmp.file(QStringLiteral("vaultkeep.ini"));
  WriteTaskText(tmp, QStringLiteral("vaultkeep.ini"),
                QStringLiteral("[RSource]\nHistory0=/older\n[Restore]\nSource=/own/backup\nDestDir=/own/dest\n"
                               "Overwrite=0\nMode=3\nTimeCount=4\nDate=2022-01-02\nRestoreMode=0\nUnCompress=2\n"
                               "SecurityCopies=1\nBakDirs=0\nBakFiles=1\nRegular=0\nFilterMode=1\nFilter=*.txt\n"
                               "Timespan=7\nDriveId=Mine?\n"));
  TRestoreTask t(prefs);
  t.Init(iniName);
  EXPECT_EQ(t.Source, QStringLiteral("/own/backup"));
  EXPECT_EQ(t.LastSource, QStringLiteral("/own/backup"));
  // The current source is put in front of the stored history, which moves "/older" from first to
  // second place.
  EXPECT_EQ(t.SourceHistory, QStringList({QStringLiteral("/own/backup"), QStringLiteral("/older")}));
  EXPECT_EQ(t.Dest, QStringLiteral("/own/dest"));
  EXPECT_EQ(t.TimeCount, 4);
  EXPECT_EQ(t.Date, EncodeDate(2022, 1, 2));
  EXPECT_FALSE(t.GzUnpack);
  EXPECT_TRUE(t.ZipUnpack);
  EXPECT_TRUE(t.SecCopies);
  // These keys work in reverse: BakDirs=0 selects the folders and BakFiles=1 leaves the files out.
  // The sync keys are missing, which counts as 1 for both, so nothing is selected there.
  EXPECT_EQ(t.Bak.Selection, ssDirs);
  EXPECT_EQ(t.SyncSec.Selection, 0);
  EXPECT_EQ(t.Filter.Text, QStringLiteral("*.txt"));
  EXPECT_EQ(t.DeltaTime, 7);
  // Written, but not read at start.
  EXPECT_EQ(t.Overwrite, orNewer);
  EXPECT_EQ(t.AgeMode, 0);
  // The file has "Mine?", but at start the drive name comes from DefDriveId in the preferences.
  EXPECT_EQ(t.DriveId, QStringLiteral("Drv?"));

  TRestoreTask other(prefs);
  FillTask(other);
  // A fixed password and FTP are added to the filled task, because closing must undo these as
  // well.
  other.FixedPwd = QStringLiteral("pw");
  other.UseFtp = true;
  const QString taskFile = tmp.file(QStringLiteral("other.rsj"));
  ASSERT_TRUE(other.SaveTaskFile(taskFile));

  // Taken before the first load, as the state that closing has to bring back.
  const QStringList own = Fields(t);
  ASSERT_TRUE(t.LoadTaskFile(taskFile));
  EXPECT_TRUE(t.HasSnapshot());
  EXPECT_EQ(t.FixedPwd, QStringLiteral("pw"));
  EXPECT_TRUE(t.UseFtp);
  t.Source = QStringLiteral("/edited/but/not/saved");
  t.Changed();
  // A second task keeps the snapshot from before the first.
  ASSERT_TRUE(t.LoadTaskFile(taskFile));
  t.RestoreOptions();
  EXPECT_FALSE(t.LoadedTask);
  EXPECT_TRUE(t.TaskFile.isEmpty());
  EXPECT_TRUE(t.FixedPwd.isEmpty());
  EXPECT_EQ(t.MailMode, mmNone);
  // CreationTime ends up off as well, although an empty task file would turn it on: closing does
  // not simply apply the reader's defaults. None of these options is written to the ini file
  // below.
  EXPECT_FALSE(t.Permissions || t.Links || t.AltStreams || t.EmptyDirs || t.Sync || t.CreationTime);
  QStringList expected = own;
  EXPECT_EQ(Fields(t).mid(0, 9), expected.mid(0, 9));
  EXPECT_EQ(t.Filter.Text, QStringLiteral("*.txt"));
  EXPECT_EQ(t.Bak.Selection, ssDirs);
  EXPECT_FALSE(t.UseFtp);

  // Saved only after the task was closed, so any value of the other task found in the ini file
  // would mean that the return was incomplete.
  ASSERT_TRUE(t.SaveToIni()) << t.SaveError.toStdString();
  const QString text = ReadTaskText(iniName);
  // Overwrite, Mode and DriveId differ from the file read at start, as their values in memory are
  // written over the stored ones. SyncDirs=1 and SyncFiles=1 stand for the empty selection.
  EXPECT_EQ(LinesOf(text, kRestore),
            QStringList({"Source=/own/backup", "DestDir=/own/dest", "Overwrite=1", "Mode=0", "TimeCount=4",
                         "Date=2022-01-02", "RestoreMode=0", "Origin=0", "UnCompress=2", "NoDecrypt=0",
                         "SecurityCopies=1", "BakDirs=0", "BakFiles=1", "BakPrefix=~bak", "BakSuffix=-bak",
                         "SyncDirs=1", "SyncFiles=1", "SyncPrefix=~sync", "SyncSuffix=-sync", "Regular=0",
                         "FilterMode=1", "Filter=*.txt", "Timespan=7", "IgnoreDst=0", "DriveId=Drv?"}));
  // The source of the task file has not entered the window's history.
  EXPECT_EQ(LinesOf(text, QStringLiteral("RSource")),
            QStringList({"History0=/own/backup", "History1=/older"}));
  // Here the window's own destination has moved to second place, behind a newer entry.
  EXPECT_TRUE(LinesOf(text, QStringLiteral("RDestination")).contains(QStringLiteral("History1=/own/dest")));
}
