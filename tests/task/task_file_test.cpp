/*
 * Tests the reading and writing of task files, the UTF-16 INI texts that hold a backup task and
 * its source entries. Typically a test writes a text into a temporary folder, loads it into a task
 * object and compares either the loaded fields or the text that saving gives back. Settings that
 * depend on one another are settled both on loading and on saving, so each direction is tested
 * apart as well as in round trips. Further tests cover the callbacks that decide whether a source
 * can be reached, files that cannot be read, written or recognised, and the update of the
 * counters, which changes single keys instead of saving the whole task.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "task/backup_task.h"
#include "foundation/file_version_info.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stored_dates.h"
#include "program/vk_settings.h"
#include "support/cpu_clock.h"
#include "support/random_bytes.h"
#include "support/unprivileged.h"
#include "task/task_test_files.h"

namespace {

const QString kGlobal = QStringLiteral("Global");

// Saved files carry the running program's version, so the expected texts ask for it here instead
// of naming one.
QString ProgramVersion() {
  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  return info.Version;
}

// A task whose error messages are captured.
struct TCapturedForm {
  TVkSettings prefs = FactorySettings();
  // The task reads the preferences again when it loads a file, so prefs must come first and live
  // as long. A test may change them after construction and see the change in the next load.
  TBackupTask form{prefs};
  TErrorRecorder user;
  // Bound to this object's own recorder, as Prompts is, so the struct is to be used where it was
  // built and not copied.
  QStringList& errors = user.errors;
  TCapturedForm() { form.Prompts = &user; }
};

// "[Global]" with the given lines, then the given further sections.
QString TaskText(const QString& globalLines, const QString& rest = QString()) {
  return QStringLiteral("[Global]\n") + globalLines + QStringLiteral("\n") + rest;
}

QString DirSection(int n, const QString& source, const QString& more = QString()) {
  // The number is padded to three digits and grows when it needs more: 7 gives Dir007, 49999 gives
  // Dir49999.
  return QStringLiteral("[Dir%1]\nSource=%2\n").arg(n, 3, 10, QLatin1Char('0')).arg(source) + more +
         QStringLiteral("\n");
}

class TaskFileTest : public ::testing::Test {
 protected:
  TTempDir tmp;
  TCapturedForm cf;
  TBackupTask& f = cf.form;

  QString MakeDir(const QString& rel) {
    const QString path = tmp.file(rel);
    QDir().mkpath(path);
    return path;
  }
  // Writes Text as a task file and loads it whole.
  bool Load(const QString& text, TInteraction ia = iaNone) {
    // Load writes in.buj and Save writes out.buj, each under a fixed name; tests rely on this to
    // reload what was saved last or to look at the file itself.
    return f.LoadTaskFile(WriteTaskText(tmp, QStringLiteral("in.buj"), text), true, ia);
  }
  // Saves the open task and returns the file's text.
  QString Save(const std::optional<std::vector<int>>& items = std::nullopt) {
    // Without a value for items all entries are saved; a list of indexes picks some of them and
    // sets their order.
    const QString out = tmp.file(QStringLiteral("out.buj"));
    EXPECT_TRUE(f.SaveTaskFile(out, items));
    return ReadTaskText(out);
  }
};

}  // namespace

TEST_F(TaskFileTest, GoldenTaskSavesBackByteIdentical) {
  // The tagged folders must exist on disk, because saving writes only those that do; without them
  // the text could not come back identical.
  const QString src = MakeDir(QStringLiteral("docs"));
  MakeDir(QStringLiteral("docs/old"));
  MakeDir(QStringLiteral("docs/old photos"));
  QString text = Utf16LeText(ReadTestData(QStringLiteral("task_file_test/full_task.buj")));
  ASSERT_FALSE(text.isEmpty());
  // The sample holds placeholders for what differs between machines and builds. Filling them in
  // before loading lets the same text serve as input and as expected output.
  text.replace(QStringLiteral("@VERSION@"), ProgramVersion()).replace(QStringLiteral("@SRC@"), src);
  const QString in = tmp.write(QStringLiteral("golden.buj"), Utf16LeFile(text));

  // The sources are reachable as the owner's check says.
  f.CheckSourceDir = [](const QString& dir, const QString&, bool, QString& fullDir) {
    fullDir = dir;
    return 0;
  };
  ASSERT_TRUE(f.LoadTaskFile(in, true, iaNone));
  EXPECT_EQ(f.Task.Info.TaskNote, QStringLiteral("Weekly \"documents\" backup"));
  EXPECT_EQ(f.Task.Programs.BuPreCmd.Command, QStringLiteral("\"/usr/local/bin/mount backup\" --quiet"));
  EXPECT_EQ(f.Task.Report.MailMode, mmError);
  EXPECT_EQ(f.Task.Report.MailData.Attachments, QStringLiteral("/var/log/syslog,\"/home/user/my notes.txt\""));
  EXPECT_EQ(f.Task.Dest.FtpPar.TimeOffset, -60);
  EXPECT_TRUE(f.Task.Dest.FtpPar.UseTimeOffset);
  EXPECT_TRUE(f.Task.Log.ShowErrors);
  EXPECT_EQ(f.Task.Processing.KeyMode, ek256);
  EXPECT_EQ(f.Task.Sync.BakSec.FileSuffix, QStringLiteral("bak#"));
  EXPECT_EQ(f.Task.Sync.BakSec.MaxHist, 3);
  EXPECT_EQ(f.Task.Info.LastBackupTime, EncodeDateTime(2024, 5, 1, 14, 30, 0, 0));
  EXPECT_EQ(f.MaskExprs, QStringList({QStringLiteral("*cache*"), QStringLiteral("Temp Files")}));
  ASSERT_EQ(f.SourceList.size(), 2u);
  const TExtensionList& e0 = *f.SourceList[0];
  EXPECT_TRUE(e0.IsAvailable);
  // More than 32 bits can hold, so this value shows that the two stored halves are put together: 1
  // * 4294967296 + 3000000000.
  EXPECT_EQ(e0.IBytes, 7294967296);
  EXPECT_EQ(e0.Attributes.Archive, amInclude);
  EXPECT_EQ(e0.Attributes.ReadOnly, amExclude);
  EXPECT_EQ(e0.TmPeriod.Mode, tmNewer);
  EXPECT_FALSE(e0.DoUpdate);
  ASSERT_EQ(e0.SubDirList.Size(), 2u);
  EXPECT_EQ(e0.SubDirList.Items()[1].Path, src + QStringLiteral("/old/"));
  const TExtensionList& e1 = *f.SourceList[1];
  EXPECT_FALSE(e1.IsAvailable);
  EXPECT_FALSE(e1.Selected);
  EXPECT_EQ(e1.VName, QStringLiteral("USBDISK"));
  EXPECT_FALSE(e1.FFilter->IsFileFilter());
  EXPECT_EQ(TypeKeys(e1.Exclude), QStringList({QStringLiteral("<ohne>"), QStringLiteral("BAK")}));
  EXPECT_EQ(f.EditStatus, esSaved);

  const QString out = tmp.file(QStringLiteral("saved.buj"));
  ASSERT_TRUE(f.SaveTaskFile(out));
  EXPECT_TRUE(cf.errors.isEmpty()) << cf.errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(ReadTaskText(out), text);
  // The text comparison above shows readable differences; cmp then compares the raw bytes, which
  // also covers the byte-order mark and the line ends.
  EXPECT_EQ(RunShell(QStringLiteral("cmp '%1' '%2'").arg(in, out)), 0);

  QByteArray shown;
  // iconv decodes the file without help from the program's own reader. Told that the input is
  // UTF-16LE, it keeps the byte-order mark as a character, which becomes EF BB BF in UTF-8.
  ASSERT_EQ(RunShell(QStringLiteral("iconv -f UTF-16LE -t UTF-8 '%1'").arg(out), &shown), 0);
  EXPECT_TRUE(shown.startsWith("\xEF\xBB\xBF[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Vaultkeep\r\n"));
  const QString shownText = QString::fromUtf8(shown);
  EXPECT_EQ(SectionsOf(shownText), QStringList({"Unicode", "Global", "Ftp", "Proxy", "Mail", "User", "DirFilter",
                                                "Dir000", "Dir001"}));
  // The list is compared in order as well as by name, so a new or moved key needs a change here
  // and in the sample.
  EXPECT_EQ(KeysOf(shownText, kGlobal),
            QStringList({"FtpBackup",       "Destination",    "Note",           "TaskPwd",         "DriveId",
                         "Speed",           "MaxLoad",        "Priority",       "SendMail",        "DeleteFile",
                         "DeleteDirs",      "Verify",         "UseVss",         "Compress",        "CompressAsZip",
                         "NoCompTypes",     "Encrypt",        "EncryptFilenames", "ChangedEnc",    "FixPassword",
                         "Password",        "ChangeNames",    "BufferSize",     "Timeout",         "TimeoutMax",
                         "LogFile",         "LogName",        "Timespan",       "IgnoreDst",       "CompareMode",
                         "IgnoreJunctions", "AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache",
                         "TimestampFile",   "SkipUnavailDir", "AllowDisplayOff", "NoVolumeCheck",  "ReplMode",
                         "ReplChar",        "DestMode",       "ZipDefault",     "ZipName",         "ZipSize",
                         "SyncMode",        "SyncBefore",     "UseRecycler",    "BakFiles",        "BakSecMode",
                         "BakPrefix",       "BakSuffix",      "SyncFiles",      "SyncSecMode",     "SyncPrefix",
                         "DirSuffix",       "SyncSuffix",     "CopySummary",    "CopyAltStreams",  "CopyPermissions",
                         "CreationTime",    "CopyNoAttributes", "EmptyDirs",    "EncryptCommands", "PreCommand",
                         "PreWait",         "PreErrorLevel",  "PostCommand",    "PostWait",        "PostConditions",
                         "ClearDest",       "ArchBit",        "UseArch",        "OnlyArch",        "BackupCount",
                         "LastBackup",      "DirCount"}));
}

TEST_F(TaskFileTest, TaskWithOnlyDirCountGetsEveryDefault) {
  // The defaults come from the preferences handed to the form.
  cf.prefs.CopySettings.BufferSize = 65536;
  cf.prefs.LogSettings.LogMode = 0x07;
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=0"))));
  const TTaskSettings& t = f.Task;
  EXPECT_TRUE(t.Scanning.IgnoreJunctions);
  EXPECT_TRUE(t.CopyOptions.CreationTime);
  EXPECT_TRUE(t.Transfer.FullSpeed);
  EXPECT_EQ(t.Transfer.TaskPriority, 3);
  EXPECT_EQ(t.Transfer.CopyTimeout, 60);
  EXPECT_EQ(t.Transfer.TimeOutMax, 5);
  EXPECT_EQ(t.Transfer.TaskBufferSize, 65536);
  EXPECT_EQ(t.Scanning.DeltaTime, 2);
  EXPECT_EQ(t.Scanning.DstIgnore, 2);
  EXPECT_EQ(t.Scanning.ReplChar, u'~');
  EXPECT_EQ(t.Info.BackupCount, 1);
  EXPECT_EQ(t.Dest.UserZipName, QStringLiteral("VK-Zip-%date%"));
  EXPECT_EQ(t.Dest.ZipName, QStringLiteral("VK-Zip-%date%"));
  EXPECT_EQ(t.Dest.DriveId, QStringLiteral("Drv?"));
  EXPECT_EQ(t.Processing.Compress, cf.prefs.CopySettings.CompMode != 0);
  EXPECT_FALSE(t.Processing.ZipCompress);  // no key: unchecked
  EXPECT_EQ(t.Processing.AktNoComp.size(), 36);
  EXPECT_EQ(t.Log.TaskProtMode, 0x07);
  EXPECT_EQ(t.Sync.BakSec.DirPrefix, QStringLiteral("~"));
  EXPECT_EQ(t.Sync.BakSec.FileSuffix, QStringLiteral("bak"));
  EXPECT_EQ(t.Sync.SyncSec.FileSuffix, QStringLiteral("sync"));
  EXPECT_EQ(t.Dest.FtpPar.Port, 21);
  EXPECT_EQ(t.Dest.FtpPar.CaseMode, tcLower);
  EXPECT_EQ(t.Report.MailData.Port, 25);
  EXPECT_EQ(t.Info.LastBackupTime, 0);
  EXPECT_TRUE(f.SourceList.empty());
}

TEST_F(TaskFileTest, LegacyAndInterlockedGlobalKeys) {
  // A file may hold settings that do not fit together or keys under an old name; each case gives
  // such lines and checks what loading makes of them. All cases load into the same object, so no
  // value may linger from the case before.
  struct Case {
    const char* name;
    const char* lines;
    std::function<void(const TTaskSettings&)> check;
  } cases[] = {
      {"old EncrypFilenames key", "Encrypt=1\nEncrypFilenames=1\nDestMode=4",
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Processing.EncNames); }},
      {"file names not encrypted without encryption", "Encrypt=0\nEncryptFilenames=1\nDestMode=4",
       [](const TTaskSettings& t) { EXPECT_FALSE(t.Processing.EncNames); }},
      {"file names not encrypted in folder layouts", "Encrypt=2\nEncryptFilenames=1\nDestMode=3",
       [](const TTaskSettings& t) { EXPECT_FALSE(t.Processing.EncNames); }},
      {"CompareExact and CompareSize", "CompareExact=1\nCompareSize=1",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Scanning.CompareMode, 2); }},
      {"CompareExact alone", "CompareExact=1",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Scanning.CompareMode, 1); }},
      {"CompareMode wins over old keys", "CompareMode=3\nCompareExact=1",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Scanning.CompareMode, 3); }},
      {"rate limit from [Ftp]", "", [](const TTaskSettings& t) { EXPECT_EQ(t.Transfer.MaxRate, 300); }},
      {"zero rate falls back to [Ftp]", "Speed=0", [](const TTaskSettings& t) { EXPECT_EQ(t.Transfer.MaxRate, 300); }},
      {"own rate wins", "Speed=20", [](const TTaskSettings& t) { EXPECT_EQ(t.Transfer.MaxRate, 20); }},
      {"# is an empty type list", "NoCompTypes=#",
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Processing.AktNoComp.isEmpty()); }},
      {"empty type list takes the preference", "NoCompTypes=",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Processing.AktNoComp.size(), 36); }},
      {"report mail without recipients is off", "SendMail=1",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Report.MailMode, mmNone); }},
      {"ClearDest never with zip layouts", "ClearDest=1\nDestMode=5",
       [](const TTaskSettings& t) { EXPECT_FALSE(t.Mode.ClearDest); }},
      {"zip only with compression", "Compress=0\nCompressAsZip=1",
       [](const TTaskSettings& t) { EXPECT_FALSE(t.Processing.ZipCompress); }},
      {"fixed password needs a password", "Encrypt=1\nFixPassword=1",
       [](const TTaskSettings& t) {
         EXPECT_TRUE(t.Processing.Encrypt);
         EXPECT_FALSE(t.Processing.FixPwd);
       }},
      {"IgnoreJunctions overrides", "IgnoreJunctions=1\nAllowJunctions=1\nFollowJunctions=1",
       [](const TTaskSettings& t) { EXPECT_FALSE(t.Scanning.UseJunctions || t.Scanning.FollowJunctions); }},
      {"OnlyArch needs ClearDest or UseArch", "OnlyArch=1\nArchBit=1",
       [](const TTaskSettings& t) { EXPECT_FALSE(t.Mode.OnlyArch || t.Mode.ArchBit); }},
      {"ArchBit kept for zip layouts", "ArchBit=1\nDestMode=4",
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Mode.ArchBit); }},
      {"empty sync suffix takes the preference", "SyncSuffix=",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Sync.SyncSec.FileSuffix, QStringLiteral("sync")); }},
      {"empty sync suffix kept with a folder mode", "SyncSuffix=\nSyncSecMode=1",
       [](const TTaskSettings& t) { EXPECT_TRUE(t.Sync.SyncSec.FileSuffix.isEmpty()); }},
      {"layout 5 shows the root-folder text", "DestMode=5\nZipName=-%date%",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Dest.ZipName, QStringLiteral("<root directory>-%date%")); }},
      {"locale date of an older file", "LastBackup=garbage",
       [](const TTaskSettings& t) { EXPECT_EQ(t.Info.LastBackupTime, 0); }},
      {"number that is no number", "Timeout=abc", [](const TTaskSettings& t) { EXPECT_EQ(t.Transfer.CopyTimeout, 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets this section, so that the rate cases can show when its 300 is used: with no
    // Speed in [Global] or with Speed=0 it is taken, with Speed=20 it is not.
    const QString ftp = QStringLiteral("[Ftp]\nSpeed=300\n");
    ASSERT_TRUE(Load(TaskText(QString::fromLatin1(c.lines), ftp)));
    c.check(f.Task);
  }
}

TEST_F(TaskFileTest, WriterSettlesLegacyAndForcedValues) {
  const QString src = MakeDir(QStringLiteral("s"));
  // ClearDest=1 is dropped on loading because DestMode 5 is a zip layout, and this is why SyncMode
  // still comes out as 2 in the first save.
  ASSERT_TRUE(Load(TaskText(QStringLiteral("Encrypt=1\nEncrypFilenames=1\nDestMode=5\nZipName=-%date%\nNoCompTypes=#\n"
                                           "ClearDest=1\nSyncMode=2\nDirCount=1"),
                            DirSection(0, src))));
  QString text = Save();
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("EncrypFilenames")), QStringLiteral("<missing>"));
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("EncryptFilenames")), QStringLiteral("1"));
  // In this layout the loaded name reads "<root directory>-%date%". Saving must take that prefix
  // off again, or it would be stored as part of the name.
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("ZipName")), QStringLiteral("-%date%"));
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("NoCompTypes")), QStringLiteral("#"));
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("SyncMode")), QStringLiteral("2"));

  // The editor switches to a folder layout and empties the destination first.
  f.Task.Dest.DestMode = 1;
  f.Task.Mode.ClearDest = true;
  f.Task.Log.ShowErrors = false;
  // 0x402 already holds the bit 0x400 and is written as 1026. Further down ShowErrors adds that
  // bit to 0x001, which gives 0x401, or 1025.
  f.Task.Log.TaskProtMode = 0x402;
  text = Save();
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("SyncMode")), QStringLiteral("0"));
  EXPECT_EQ(f.Task.Sync.SyncMode, syRetainOther);  // the setting itself stays
  // Without ShowErrors the log mode is written as it stands; with it the bit
  // is added, to the field too.
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("LogFile")), QStringLiteral("1026"));
  f.Task.Log.ShowErrors = true;
  f.Task.Log.TaskProtMode = 0x001;
  text = Save();
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("LogFile")), QStringLiteral("1025"));
  EXPECT_EQ(f.Task.Log.TaskProtMode, 0x401);
}

TEST_F(TaskFileTest, QuotesAreStoredAsHashAndCommandsCanBeEnciphered) {
  const QString src = MakeDir(QStringLiteral("s"));
  ASSERT_TRUE(Load(TaskText(QStringLiteral("Note=say #hi#\nDirCount=1"), DirSection(0, src))));
  EXPECT_EQ(f.Task.Info.TaskNote, QStringLiteral("say \"hi\""));
  f.Task.Info.TaskNote = QStringLiteral("a \"quoted\" # note");
  f.Task.Programs.BuPostCmd.Command = QStringLiteral("\"/opt/my tool/run\" --x");
  QString text = Save();
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("Note")), QStringLiteral("a #quoted# # note"));
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("PostCommand")), QStringLiteral("#/opt/my tool/run# --x"));
  ASSERT_TRUE(f.LoadTaskFile(tmp.file(QStringLiteral("out.buj")), true, iaNone));
  EXPECT_EQ(f.Task.Info.TaskNote, QStringLiteral("a \"quoted\" \" note"));  // a typed "#" comes back as a quote

  // Enciphered commands are stored as hex digits, and the replacement of quotes does not affect
  // their content: the "#" in this command comes back as typed, unlike the one in the note above.
  f.Task.Programs.CmdEnc = 1;
  f.Task.Programs.BuPreCmd.Command = QStringLiteral("\"/opt/secret tool\" --password=#1");
  text = Save();
  const QString stored = ValueOf(text, kGlobal, QStringLiteral("PreCommand"));
  EXPECT_FALSE(stored.contains(QStringLiteral("secret")));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(stored).hasMatch()) << stored.toStdString();
  ASSERT_TRUE(f.LoadTaskFile(tmp.file(QStringLiteral("out.buj")), true, iaNone));
  EXPECT_EQ(f.Task.Programs.BuPreCmd.Command, QStringLiteral("\"/opt/secret tool\" --password=#1"));
  EXPECT_EQ(f.Task.Programs.BuPostCmd.Command, QStringLiteral("\"/opt/my tool/run\" --x"));
}

TEST_F(TaskFileTest, ChangedEncryptionSurvivesSavingBeforeTheRun) {
  const QString src = MakeDir(QStringLiteral("s"));
  // The file records whether encryption was changed since the last run. Encrypt=0 with
  // ChangedEnc=0 means that the last run was unencrypted.
  ASSERT_TRUE(Load(TaskText(QStringLiteral("Encrypt=0\nChangedEnc=0\nDirCount=1"), DirSection(0, src))));
  f.Task.Processing.Encrypt = true;  // switched on in the editor
  EXPECT_EQ(ValueOf(Save(), kGlobal, QStringLiteral("ChangedEnc")), QStringLiteral("1"));
  ASSERT_TRUE(f.LoadTaskFile(tmp.file(QStringLiteral("out.buj")), true, iaNone));
  // Saved again without an edit. Encrypt=1 with ChangedEnc=1 must be read as "last run
  // unencrypted"; if loading took the present setting as the starting point, the mark would be
  // lost here.
  EXPECT_EQ(ValueOf(Save(), kGlobal, QStringLiteral("ChangedEnc")), QStringLiteral("1"));
  ASSERT_TRUE(f.LoadTaskFile(tmp.file(QStringLiteral("out.buj")), true, iaNone));
  f.Task.Processing.Encrypt = false;  // and off again: nothing changed since the run
  EXPECT_EQ(ValueOf(Save(), kGlobal, QStringLiteral("ChangedEnc")), QStringLiteral("0"));
}

TEST_F(TaskFileTest, PasswordsAreScrambledAndReadBack) {
  const QString src = MakeDir(QStringLiteral("s"));
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=1"), DirSection(0, src))));
  TTaskSettings& t = f.Task;
  // The umlaut checks that letters outside ASCII survive the scrambling.
  t.Info.TaskPwd = QStringLiteral("task-Pässwort");
  t.Processing.Encrypt = true;
  t.Processing.FixPwd = true;
  t.Processing.CryptPwd = QStringLiteral("crypt secret");
  t.Info.UserAccount = QStringLiteral("share-user");
  t.Info.UserPwd = QStringLiteral("share secret");
  t.Dest.FtpPar.Password = QByteArrayLiteral("ftp secret");
  t.Report.MailData.Password = QStringLiteral("mail secret");
  const QString text = Save();
  for (const char* plain : {"Pässwort", "crypt secret", "share secret", "ftp secret", "mail secret"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(plain))) << plain;

  // A fresh object is loaded, so the passwords can only come from the file and not from what the
  // first object still holds.
  TCapturedForm other;
  ASSERT_TRUE(other.form.LoadTaskFile(tmp.file(QStringLiteral("out.buj")), true, iaNone));
  const TTaskSettings& r = other.form.Task;
  EXPECT_EQ(r.Info.TaskPwd, t.Info.TaskPwd);
  EXPECT_EQ(r.Processing.CryptPwd, t.Processing.CryptPwd);
  EXPECT_TRUE(r.Processing.FixPwd);
  EXPECT_EQ(r.Info.UserAccount, QStringLiteral("share-user"));
  EXPECT_EQ(r.Info.UserPwd, t.Info.UserPwd);
  EXPECT_EQ(r.Dest.FtpPar.Password, t.Dest.FtpPar.Password);
  EXPECT_EQ(r.Report.MailData.Password, t.Report.MailData.Password);

  // Without a fixed password the stored one is dropped.
  t.Processing.FixPwd = false;
  // ValueOf answers "<missing>" for a key that is not there, so an empty result means that the
  // Password key is written with no value.
  EXPECT_TRUE(ValueOf(Save(), kGlobal, QStringLiteral("Password")).isEmpty());
}

TEST_F(TaskFileTest, CommandLineUserReplacesTheTaskAccount) {
  const QString src = MakeDir(QStringLiteral("s"));
  // Must be set before loading, which puts this account in the place of the file's.
  f.CmdAltUser = {QStringLiteral("cmd-user"), QStringLiteral("cmd-pwd")};
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=1"),
                            QStringLiteral("[User]\nUsername=file-user\n") + DirSection(0, src))));
  EXPECT_EQ(f.Task.Info.UserAccount, QStringLiteral("cmd-user"));
  EXPECT_EQ(f.Task.Info.UserPwd, QStringLiteral("cmd-pwd"));
  // No [User] section may be saved, or the account given on the command line would end up in the
  // task file.
  EXPECT_FALSE(SectionsOf(Save()).contains(QStringLiteral("User")));
}

TEST_F(TaskFileTest, TaskWithoutEntriesIsWrittenInShortForm) {
  f.Task.Dest.Destination = QStringLiteral("/srv/b");
  f.Task.Processing.AktNoComp.clear();
  const QString text = Save();
  EXPECT_EQ(SectionsOf(text), QStringList({"Unicode", "Global"}));
  // Speed, Timeout and the other settings of the full form are left out: without entries only
  // these nine keys are written.
  EXPECT_EQ(LinesOf(text, kGlobal),
            QStringList({"Destination=/srv/b", "Compress=1", "CompressAsZip=1", "NoCompTypes=", "DestMode=0",
                         "ZipDefault=VK-Zip-%date%", "ZipName=VK-Zip-%date%", "LastBackup=", "DirCount=0"}));
  EXPECT_EQ(LinesOf(text, QStringLiteral("Unicode")),
            QStringList({"Encoding=UTF-16LE", "Program=Vaultkeep", "Version=" + ProgramVersion()}));
}

TEST_F(TaskFileTest, MissingAndEmptySectionsAreSkippedAndRenumbered) {
  const QString a = MakeDir(QStringLiteral("a"));
  const QString c = MakeDir(QStringLiteral("c"));
  // DirCount says 4, but Dir001 is absent and Dir003 has an empty source. Loading passes over
  // both, and saving numbers the two remaining entries without a gap, so Dir002 becomes Dir001.
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=4"),
                            DirSection(0, a) + DirSection(2, c) + QStringLiteral("[Dir003]\nSource=\n"))));
  ASSERT_EQ(f.SourceList.size(), 2u);
  EXPECT_EQ(f.SourceList[0]->VPath, a);
  EXPECT_EQ(f.SourceList[1]->VPath, c);
  const QString text = Save();
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("DirCount")), QStringLiteral("2"));
  EXPECT_EQ(ValueOf(text, QStringLiteral("Dir001"), QStringLiteral("Source")), c);
  EXPECT_FALSE(SectionsOf(text).contains(QStringLiteral("Dir002")));
}

TEST_F(TaskFileTest, ExportWritesChosenEntriesInTheGivenOrder) {
  QString sections;
  for (int i = 0; i < 3; ++i) sections += DirSection(i, MakeDir(QStringLiteral("e%1").arg(i)));
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=3"), sections)));
  // The list holds positions in SourceList, and its order decides the section numbers: entry 2 is
  // written as Dir000, entry 0 as Dir001, and DirCount is the length of the list.
  const QString text = Save(std::vector<int>{2, 0});
  EXPECT_EQ(ValueOf(text, kGlobal, QStringLiteral("DirCount")), QStringLiteral("2"));
  EXPECT_EQ(ValueOf(text, QStringLiteral("Dir000"), QStringLiteral("Source")), tmp.file(QStringLiteral("e2")));
  EXPECT_EQ(ValueOf(text, QStringLiteral("Dir001"), QStringLiteral("Source")), tmp.file(QStringLiteral("e0")));
  EXPECT_FALSE(SectionsOf(text).contains(QStringLiteral("Dir002")));
}

TEST_F(TaskFileTest, ImportAppendsEntriesAndKeepsTheTask) {
  const QString a = MakeDir(QStringLiteral("a"));
  const QString b = MakeDir(QStringLiteral("b"));
  ASSERT_TRUE(Load(TaskText(QStringLiteral("Destination=/mine\nClearDest=1\nDestMode=2\nDirCount=1"), DirSection(0, a))));
  EXPECT_TRUE(f.Task.Mode.ClearDest);
  const QString other = WriteTaskText(tmp, QStringLiteral("other.buj"),
                                      TaskText(QStringLiteral("Destination=/theirs\nDirCount=1"),
                                               DirSection(0, b, QStringLiteral("FileCount=5\nByteCountH=0\nByteCountL=77"))));
  // With false as the second argument the entries are added to those already open, and the global
  // settings of the file are not taken over.
  ASSERT_TRUE(f.LoadTaskFile(other, false, iaNone));
  EXPECT_EQ(f.Task.Dest.Destination, QStringLiteral("/mine"));
  ASSERT_EQ(f.SourceList.size(), 2u);
  EXPECT_EQ(f.SourceList[1]->VPath, b);
  EXPECT_EQ(f.SourceList[1]->IBytes, 77);
  EXPECT_FALSE(f.Task.Mode.ClearDest);  // one folder for two entries
}

TEST_F(TaskFileTest, SourceSectionValues) {
  const QString src = MakeDir(QStringLiteral("data"));
  // Only x and y are made. "with blank" is named in the task but has no folder, which matters for
  // the save at the end.
  MakeDir(QStringLiteral("data/x"));
  MakeDir(QStringLiteral("data/y"));
  // The sections hold values that are out of range, malformed or unusual; loading settles the
  // single value and keeps the entry.
  ASSERT_TRUE(Load(TaskText(
      QStringLiteral("DirCount=4"),
      DirSection(0, src,
                 QStringLiteral("Filter=*.*\nFilterMode=2\nFileCount=3\nByteCountH=0\nByteCountL=-1\n"
                                "SubCount=4\nSubDir000=/etc/abs/\nSubDir001=x/\nSubDir002=\"with blank/\"\n"
                                "SubDir003=y\n"
                                "TimeMode=9\nMinSize=100|ignored\nMaxSize=abc")) +
          DirSection(1, src, QStringLiteral("FileCount=2\nByteCountH=0\nByteCountL=0\nTimeMode=2\nDayTime=06:00\n"
                                            "DateFrom=2024-01-02\nDateTo=not a date")) +
          DirSection(2, src, QStringLiteral("Regular=1\nFilter=*.*\nFileCount=1\nByteCountH=0\nByteCountL=0")) +
          DirSection(3, src, QStringLiteral("FileCount=1\nByteCountH=0\nByteCountL=0\nExclude=TXT,TXT,LOG,txt")))));
  ASSERT_EQ(f.SourceList.size(), 4u);
  const TExtensionList& e0 = *f.SourceList[0];
  EXPECT_EQ(e0.FFilter->GetMode(), fmOff);  // "*.*" is match-all whatever the mode says
  // ByteCountL=-1 stands for an unsigned lower half with all 32 bits set: 0 * 4294967296 +
  // 4294967295.
  EXPECT_EQ(e0.IBytes, 4294967295);
  EXPECT_FALSE(e0.DoUpdate);
  // TimeMode=9 names no known mode and falls back to tmAll.
  EXPECT_EQ(e0.TmPeriod.Mode, tmAll);
  // Reading stops at the "|", so "100|ignored" gives 100, while "abc" gives the default size.
  EXPECT_EQ(e0.SizeLimits.MinSize, 100);
  EXPECT_EQ(e0.SizeLimits.MaxSize, kDefaultMaxSize);
  // A folder written without its trailing "/" is that folder.
  ASSERT_EQ(e0.SubDirList.Size(), 3u);
  // Four folders are stated and three are kept, because the absolute path /etc/abs/ is not
  // accepted as a subfolder. The rest is sorted by path, which puts "with blank/" before "x/".
  EXPECT_EQ(e0.SubDirList.Items()[0].Path, src + QStringLiteral("/with blank/"));
  EXPECT_EQ(e0.SubDirList.Items()[1].Path, src + QStringLiteral("/x/"));
  EXPECT_EQ(e0.SubDirList.Items()[2].Path, src + QStringLiteral("/y/"));

  const TExtensionList& e1 = *f.SourceList[1];
  EXPECT_EQ(e1.TmPeriod.Mode, tmAll);  // DateTo unreadable
  EXPECT_EQ(e1.TmPeriod.Dat1, EncodeDate(2024, 1, 2));
  // A regular expression keeps "." as its match-all text.
  EXPECT_EQ(f.SourceList[2]->FFilter->GetFilter(), QStringLiteral("."));
  // A type list holds each type once.
  EXPECT_EQ(TypeKeys(f.SourceList[3]->Exclude), QStringList({"TXT", "LOG"}));
  // The second TXT and the lower-case txt are dropped and leave no gap in the numbering, so LOG
  // has index 1 and not 2.
  EXPECT_EQ(f.SourceList[3]->Exclude[1].Data.Index, 1);

  // Only tagged subfolders that still exist are written back.
  EXPECT_EQ(LinesOf(Save(), QStringLiteral("Dir000")).filter(QStringLiteral("Sub")),
            QStringList({"SubDir000=x/", "SubDir001=y/", "SubCount=2"}));
}

TEST_F(TaskFileTest, MissingCountersMarkThisAndLaterEntriesForRescan) {
  const QString src = MakeDir(QStringLiteral("d"));
  const QString counted = QStringLiteral("FileCount=1\nByteCountH=0\nByteCountL=10");
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=3"),
                            DirSection(0, src, counted) + DirSection(1, src) + DirSection(2, src, counted))));
  EXPECT_FALSE(f.SourceList[0]->DoUpdate);
  EXPECT_TRUE(f.SourceList[1]->DoUpdate);
  // The third section has all three counters and is still marked, because the one before it has
  // none.
  EXPECT_TRUE(f.SourceList[2]->DoUpdate);
  EXPECT_EQ(f.SourceList[0]->ICount, 1);
}

TEST_F(TaskFileTest, DirFilterMasks) {
  const QString src = MakeDir(QStringLiteral("d"));
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=1"),
                            QStringLiteral("[DirFilter]\nMask000=\"a b\"\nMask001=label|*.tmp\nMask002=\nCount=3\n") +
                                DirSection(0, src))));
  // Of "label|*.tmp" only the part after the bar is kept, and an empty mask keeps its place in the
  // list.
  EXPECT_EQ(f.MaskExprs, QStringList({"a b", "*.tmp", ""}));
  f.MaskExprs << QStringLiteral("\"quoted\"");
  // Saving leaves the empty mask out and closes the gap, so the new mask takes number 002. Its own
  // quotes are doubled and the whole is put in quotes again, which gives three at each end.
  EXPECT_EQ(LinesOf(Save(), QStringLiteral("DirFilter")),
            QStringList({"Mask000=\"a b\"", "Mask001=*.tmp", "Mask002=\"\"\"quoted\"\"\"", "Count=3"}));
  ASSERT_TRUE(f.LoadTaskFile(tmp.file(QStringLiteral("out.buj")), true, iaNone));
  EXPECT_EQ(f.MaskExprs.last(), QStringLiteral("\"quoted\""));
}

TEST_F(TaskFileTest, SourceCheckDecidesAvailabilityAndCanCancel) {
  const QString a = MakeDir(QStringLiteral("a"));
  const QString more = QStringLiteral("Enabled=0\nFileCount=4\nByteCountH=0\nByteCountL=4");
  const QString text = TaskText(QStringLiteral("DirCount=3"),
                                DirSection(0, a, more) + DirSection(1, QStringLiteral("/media/stick/b"),
                                                                    QStringLiteral("Volume=STICK\n") + more) +
                                    DirSection(2, a, more));
  // The check's answer decides how loading goes on. With kSourceNotAvailable the entry is read and
  // kept; with kSourceCancelled or kSourceSkipped loading ends at that entry and returns false, so
  // the third section adds no entry.
  struct Case {
    const char* name;
    int result;
    bool loaded;
    size_t entries;
  } cases[] = {{"reachable", 0, true, 3},
               {"not available", kSourceNotAvailable, true, 3},
               {"cancelled", kSourceCancelled, false, 2},
               {"skipped", kSourceSkipped, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList asked;
    bool prompted = false;
    // The callback gets the folder, the volume label and whether it may ask the user, and hands
    // back the full path. Here only the entry with a label gets the result of the case; the others
    // count as reached.
    f.CheckSourceDir = [&](const QString& dir, const QString& vol, bool prompt, QString& fullDir) {
      asked << dir + QLatin1Char('|') + vol;
      prompted = prompt;
      fullDir = AddTrailingDelimiter(dir);
      return vol.isEmpty() ? 0 : c.result;
    };
    EXPECT_EQ(Load(text, iaErrorPrompt), c.loaded);
    EXPECT_TRUE(prompted);
    ASSERT_EQ(f.SourceList.size(), c.entries);
    EXPECT_EQ(asked[1], QStringLiteral("/media/stick/b|STICK"));
    const TExtensionList& e1 = *f.SourceList[1];
    EXPECT_FALSE(e1.IsAvailable);
    // A cancelled entry keeps only its folder; the others are read whole.
    EXPECT_EQ(e1.Selected, !c.loaded);
    // The sections say Enabled=0 and FileCount=4, so an entry read whole is not selected and
    // counts 4. A cancelled one still has its starting values, selected and 0.
    EXPECT_EQ(e1.ICount, c.loaded ? 4 : 0);
    EXPECT_TRUE(f.SourceList[0]->IsAvailable);
    // The busy mark must be cleared when loading is cancelled too, not only after a full load.
    EXPECT_FALSE(f.UpdateBusy);
  }
  // Answers 99 if it is allowed to prompt, so an available entry shows that iaQuiet passes prompt
  // as false.
  f.CheckSourceDir = [](const QString& dir, const QString&, bool prompt, QString& fullDir) {
    fullDir = dir;
    return prompt ? 99 : 0;
  };
  ASSERT_TRUE(Load(text, iaQuiet));
  EXPECT_TRUE(f.SourceList[0]->IsAvailable);
}

TEST_F(TaskFileTest, VolumeLabelKeptOnlyForRemovableDrivesAndReplacementSource) {
  const QString a = MakeDir(QStringLiteral("a"));
  const QString repl = MakeDir(QStringLiteral("repl"));
  const QString text = TaskText(QStringLiteral("DirCount=2"),
                                DirSection(0, a, QStringLiteral("Volume=FIXED\nFileCount=1\nByteCountH=0\nByteCountL=1")) +
                                    DirSection(1, a));
  // Both loads use the same text; only the answer about the drive differs, and with it whether the
  // label FIXED is kept.
  f.IsRemovableOrNoRoot = [](const QString&) { return false; };  // a fixed drive
  ASSERT_TRUE(Load(text));
  EXPECT_TRUE(f.SourceList[0]->VName.isEmpty());
  f.IsRemovableOrNoRoot = [](const QString&) { return true; };
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(f.SourceList[0]->VName, QStringLiteral("FIXED"));

  // One entry for the replacement folder takes the place of the two sections. The counters stored
  // for the old folder do not apply to it, so it is marked for a scan.
  f.ReplSourceDir = repl;
  ASSERT_TRUE(Load(text));
  ASSERT_EQ(f.SourceList.size(), 1u);
  EXPECT_EQ(f.SourceList[0]->SPath, repl);
  EXPECT_TRUE(f.SourceList[0]->DoUpdate);
}

TEST_F(TaskFileTest, FolderPlaceholdersAreExpandedForUseOnly) {
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=1"), DirSection(0, QStringLiteral("%profile%/docs")))));
  const TExtensionList& e = *f.SourceList[0];
  // VPath keeps the text of the file and is what saving writes; SPath is the expanded folder.
  // Writing the expanded path would tie the task to the profile of the user who saved it.
  EXPECT_EQ(e.VPath, QStringLiteral("%profile%/docs"));
  EXPECT_FALSE(e.SPath.contains(QLatin1Char('%')));
  EXPECT_EQ(ValueOf(Save(), QStringLiteral("Dir000"), QStringLiteral("Source")), QStringLiteral("%profile%/docs"));
}

TEST_F(TaskFileTest, LoadFailures) {
  // The caller learns of a missing file from the return value alone; no message is shown.
  EXPECT_FALSE(f.LoadTaskFile(tmp.file(QStringLiteral("missing.buj")), true, iaNone));
  EXPECT_TRUE(cf.errors.isEmpty());
  MakeDir(QStringLiteral("dir.buj"));
  EXPECT_FALSE(f.LoadTaskFile(tmp.file(QStringLiteral("dir.buj")), true, iaNone));

  // The folder is made open to others and the file only to its owner, so the load fails at opening
  // the file and not at finding it.
  const QString locked = WriteTaskText(tmp, QStringLiteral("locked.buj"), TaskText(QStringLiteral("DirCount=0")));
  ::chmod(tmp.path().toUtf8().constData(), 0755);
  ::chmod(locked.toUtf8().constData(), 0600);
  // A privileged user may read the file whatever its mode, so the load runs without privileges.
  // The outcome comes back as text: the leading "0 0" says that nothing was loaded and that
  // UpdateBusy is cleared.
  const QString result = RunUnprivileged([&] {
    TCapturedForm child;
    const bool loaded = child.form.LoadTaskFile(locked, true, iaNone);
    return QStringLiteral("%1 %2 %3").arg(loaded).arg(child.form.UpdateBusy).arg(child.errors.join(QLatin1Char('|')));
  });
  EXPECT_TRUE(result.startsWith(QStringLiteral("0 0 Cannot open file \"") + locked)) << result.toStdString();
}

TEST_F(TaskFileTest, FilesThatAreNoTaskFilesAreRefusedAndKept) {
  const QString src = MakeDir(QStringLiteral("s"));
  // A valid task is opened first, so that there is something a refused file could damage.
  ASSERT_TRUE(Load(TaskText(QStringLiteral("Destination=/kept\nDirCount=1"), DirSection(0, src))));
  struct Case {
    const char* label;
    QString path;
  };
  // The cases differ in what they lack: readable text, anything after the mark, any content at
  // all, the sections of a task, and in the last one a file to read.
  const Case cases[] = {
      {"random bytes", tmp.write(QStringLiteral("random.buj"), RandomBytes(4096, 23))},
      {"lone byte-order mark", tmp.write(QStringLiteral("bom.buj"), "\xFF\xFE")},
      {"empty", tmp.write(QStringLiteral("empty.buj"), "")},
      {"other INI file", WriteTaskText(tmp, QStringLiteral("other.ini"), QStringLiteral("[View]\nFont=Mono\n"))},
      {"folder", MakeDir(QStringLiteral("folder.buj"))},
  };
  for (const Case& c : cases) {
    const QByteArray before = ReadWholeFile(c.path);
    cf.errors.clear();
    EXPECT_FALSE(f.LoadTaskFile(c.path, true, iaNone)) << c.label;
    EXPECT_EQ(cf.errors, QStringList({QStringLiteral("\"%1\" is not a task file.").arg(c.path)})) << c.label;
    EXPECT_FALSE(f.LoadTaskFile(c.path, false, iaNone)) << c.label;
    // The open task stays, and nothing is written over the file.
    EXPECT_EQ(f.Task.Dest.Destination, QStringLiteral("/kept")) << c.label;
    EXPECT_EQ(f.SourceList.size(), 1u) << c.label;
    EXPECT_FALSE(f.UpdateBusy) << c.label;
    // WriteTaskCounters reports through the line it returns, which is empty on success, so a line
    // is expected here.
    EXPECT_FALSE(f.WriteTaskCounters(c.path, TDateTime()).isEmpty()) << c.label;
    EXPECT_EQ(ReadWholeFile(c.path), before) << c.label;
  }
}

TEST_F(TaskFileTest, StatedCountsAreBoundedByWhatTheFileHolds) {
  const QString src = MakeDir(QStringLiteral("s"));
  // A short file that states counts of 2^31 - 1: each loop ends with the sections and keys present.
  const double started = ThreadCpuSeconds();
  ASSERT_TRUE(Load(TaskText(QStringLiteral("DirCount=2147483647"),
                            DirSection(0, src, QStringLiteral("SubCount=2147483647\nSubDir000=a")) +
                                QStringLiteral("[DirFilter]\nCount=2147483647\nMask000=m\n"))));
  ASSERT_EQ(f.SourceList.size(), 1u);
  EXPECT_EQ(f.SourceList[0]->SubDirList.Size(), 1u);
  ASSERT_FALSE(f.MaskExprs.isEmpty());
  EXPECT_EQ(f.MaskExprs.first(), "m");
  EXPECT_LE(f.MaskExprs.size(), 2);  // Count itself is one of the keys

  // 50,000 source sections.
  QString text = TaskText(QStringLiteral("DirCount=50000"));
  for (int i = 0; i < 50000; ++i) text += QStringLiteral("[Dir%1]\nEnabled=1\n").arg(i, 3, 10, QLatin1Char('0'));
  // The last number appears twice, the second time with a source. The single entry found shows
  // that loading went on to the end of the 50,000 sections, the others having no Source.
  text += DirSection(49999, src);
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(f.SourceList.size(), 1u);
  // Measured as CPU time of this thread, so that other work on the machine does not count against
  // the limit.
  EXPECT_LT(ThreadCpuSeconds() - started, 30.0);  // a hang guard, not a speed goal
}

TEST_F(TaskFileTest, FailedSaveKeepsTheOldFile) {
  const QString src = MakeDir(QStringLiteral("s"));
  ASSERT_TRUE(Load(TaskText(QStringLiteral("Destination=/old\nDirCount=1"), DirSection(0, src))));
  const QString path = tmp.file(QStringLiteral("in.buj"));
  const QByteArray before = ReadWholeFile(path);
  // Others may read the folder and the file but not write there.
  ::chmod(tmp.path().toUtf8().constData(), 0755);
  ::chmod(path.toUtf8().constData(), 0666);
  // The file itself is writable for others, the folder is not. That the save fails shows that it
  // needs to create a file in the folder, and the old file stays whole when this does not succeed.
  const QString result = RunUnprivileged([&] {
    TCapturedForm child;
    if (!child.form.LoadTaskFile(path, true, iaNone)) return QStringLiteral("load failed");
    child.form.Task.Dest.Destination = QStringLiteral("/new");
    const bool saved = child.form.SaveTaskFile(path);
    return QStringLiteral("%1 %2").arg(saved).arg(child.errors.join(QLatin1Char('|')));
  });
  // The reason follows on a line of its own.
  EXPECT_EQ(result, QStringLiteral("0 Error saving task \"%1\"!\r\nError writing to \"%1\". Access is denied (0x00000005)")
                        .arg(path));
  EXPECT_EQ(ReadWholeFile(path), before);
}

// A read-only task file is the user's choice: its bytes stay, the log says
// that the counters were not saved.
TEST_F(TaskFileTest, WriteTaskCountersKeepsAReadOnlyTaskFile) {
  const QString src = MakeDir(QStringLiteral("s"));
  const QString path = WriteTaskText(tmp, QStringLiteral("task.buj"),
                                     TaskText(QStringLiteral("BackupCount=4\nDirCount=1"), DirSection(0, src)));
  ASSERT_TRUE(f.LoadTaskFile(path, true, iaNone));
  ::chmod(path.toUtf8().constData(), 0444);
  const QByteArray before = ReadWholeFile(path);
  // A changed count makes sure that a write, if one took place, would show in the bytes.
  f.SourceList[0]->ICount = 12;
  EXPECT_EQ(f.WriteTaskCounters(path, TDateTime()),
            "  ==> Task file \"" + path + "\" is read-only: the counters were not saved");
  EXPECT_EQ(ReadWholeFile(path), before);
  struct stat st {};
  ::stat(path.toUtf8().constData(), &st);
  // The file must not be left with a changed mode either.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(TaskFileTest, WriteTaskCountersChangesOnlyTheCounters) {
  const QString src = MakeDir(QStringLiteral("s"));
  // The text differs from what a save would give: Program and Version stand in [Global], there is
  // an unknown key Custom, and the counters are absent.
  const QString path = WriteTaskText(
      tmp, QStringLiteral("task.buj"),
      QStringLiteral("[Unicode]\nEncoding=UTF-16LE\nProgram=Old\n\n") +
          TaskText(QStringLiteral("Program=x\nVersion=1\nNote=keep me\nEncrypt=1\nChangedEnc=1\nBackupCount=4\n"
                                  "DirCount=2"),
                   DirSection(0, src, QStringLiteral("Custom=stays")) + DirSection(1, src)));
  ASSERT_TRUE(f.LoadTaskFile(path, true, iaNone));
  f.SourceList[0]->ICount = 12;
  // The lower half 0x90000000 is 2415919104, too big for a signed 32-bit number, so it is written
  // as 2415919104 - 4294967296 = -1879048192, next to ByteCountH=2.
  f.SourceList[0]->IBytes = (int64_t(2) << 32) + 0x90000000;
  f.SourceList[1]->SyncCount = 7;
  const QString line = f.WriteTaskCounters(path, EncodeDateTime(2025, 3, 4, 5, 6, 7, 0));
  EXPECT_TRUE(line.isEmpty()) << line.toStdString();

  const QString text = ReadTaskText(path);
  EXPECT_EQ(LinesOf(text, QStringLiteral("Unicode")),
            QStringList({"Encoding=UTF-16LE", "Program=Vaultkeep", "Version=" + ProgramVersion()}));
  // Program and Version leave [Global] and are kept in [Unicode] alone. BackupCount goes from 4 to
  // 5, and ChangedEnc to 0, since the present setting is now that of the last run. LastBackup is
  // new and is added at the end.
  EXPECT_EQ(LinesOf(text, kGlobal),
            QStringList({"Note=keep me", "Encrypt=1", "ChangedEnc=0", "BackupCount=5", "DirCount=2",
                         "LastBackup=2025-03-04 05:06:07"}));
  EXPECT_EQ(LinesOf(text, QStringLiteral("Dir000")),
            QStringList({"Source=" + src, "Custom=stays", "FileCount=12", "ByteCountH=2",
                         "ByteCountL=-1879048192", "SyncCount=0"}));
  EXPECT_EQ(ValueOf(text, QStringLiteral("Dir001"), QStringLiteral("SyncCount")), QStringLiteral("7"));
  // The open task is brought up to date as well, or a later save would write the old count back.
  EXPECT_EQ(f.Task.Info.BackupCount, 5);
  EXPECT_EQ(f.Task.Info.LastCrypt, 1);

  // A file that is gone yields a line for the log. An empty path means that there is no task file,
  // so there is nothing to report.
  EXPECT_EQ(f.WriteTaskCounters(tmp.file(QStringLiteral("gone.buj")), TDateTime()),
            "  *** Could not update task file: \"" + tmp.file(QStringLiteral("gone.buj")) + "\"");
  EXPECT_TRUE(f.WriteTaskCounters(QString(), TDateTime()).isEmpty());
}

TEST_F(TaskFileTest, EntryCountersAreSavedAndRestored) {
  for (int i = 0; i < 2; ++i) f.SourceList.push_back(std::make_unique<TExtensionList>(NewPeriod(), sdmNormal));
  f.SourceList[0]->ICount = 5;
  f.SourceList[0]->IBytes = 50;
  f.SourceList[1]->SyncCount = 9;
  f.SaveEntryCounters();
  // New values are set between saving and restoring, so a restore that does nothing would fail the
  // checks. The two entries differ in which counters they use.
  f.SourceList[0]->ICount = 1;
  f.SourceList[0]->IBytes = 2;
  f.SourceList[1]->SyncCount = 3;
  f.RestoreEntryCounters();
  EXPECT_EQ(f.SourceList[0]->ICount, 5);
  EXPECT_EQ(f.SourceList[0]->IBytes, 50);
  EXPECT_EQ(f.SourceList[1]->SyncCount, 9u);
}
