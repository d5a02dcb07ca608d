// The clean-up task file: every key against a golden file, loading back,
// older age keys, the "SecOptions" word, the mail rule, failed saves, dates
// that are no dates, the program INI section and the snapshot.
#include "tools/cleanup_task.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <sys/stat.h>

#include "foundation/date_time.h"
#include "foundation/mem_ini_file.h"
#include "foundation/program_identity.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "support/unprivileged.h"
#include "task/task_test_files.h"
#include "tools/cleanup_scan.h"

namespace {

// A fixed day stands in for the clock: it is handed to each load and to the scan, so dates that
// fall back to today and age limits counted from it come out the same on every run.
const TDateTime kToday = EncodeDate(2026, 12, 13);

// A .cuj with the given [Cleanup] lines and optional further sections.
QString WriteCuj(const TTempDir& tmp, const QString& cleanup, const QString& more = QString()) {
  // The [Cleanup] header is put in front here, so callers pass bare key lines. The file is t.cuj
  // each time, so a second call with the same folder replaces the first file; tests that load
  // several texts in a row rely on that.
  return WriteTaskText(tmp, QStringLiteral("t.cuj"), QStringLiteral("[Cleanup]\n") + cleanup + QStringLiteral("\n") + more);
}

// A task with every key away from its default.
void FillTask(TCleanupTask& t) {
  t.Source = QStringLiteral("/srv/backup/DrvR/home");
  t.AgeMode = 5;
  t.TimeCount = 3;
  t.Date = EncodeDate(2025, 3, 1);
  t.TypesMode = ctExceptTypes;
  t.Subject = csSecCopies;
  t.UnPack = false;
  t.HasCrypt = false;
  t.DelVol = true;
  t.VolSize = 100000000;  // not a whole number of MiB: must stay exact
  t.Types = QStringLiteral("tmp,bak");
  t.DriveId = QStringLiteral("Disk?");
  t.SyncMode = sySelect;
  t.Dest = QStringLiteral("/home/ann");
  t.Recycle = true;
  t.RetainEmptyDirs = true;   // the file says "EmptyDirs=0"
  t.RetainEmptyRoot = false;  // "EmptyRoot=1"
  t.Bak.Selection = ssFiles;
  t.Bak.DirPrefix = QStringLiteral("~bak");
  t.Bak.FileSuffix = QStringLiteral("old-%bdate%");
  t.SyncSec.Selection = ssDirs | ssFiles;
  t.SyncSec.DirPrefix = QStringLiteral("~sync");
  t.SyncSec.FileSuffix = QStringLiteral("$%fdate%");
  // Packs count, unit and the on switch into one number: 5 years switched on is 0x10000 + 0x2000 +
  // 5 = 73733.
  t.SecOptions = MakeSecOptions(5, suYears, true);
  t.Filter = {false, fmExclude, QStringLiteral("*.keep|keep*")};
  t.ProtMode = 0x105;
  t.TaskLogName = QStringLiteral("%taskname%.log");
  t.UseFtp = true;
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Username = QStringLiteral("anna");
  t.FtpPar.Directory = QStringLiteral("/backup/DrvR");
  t.FtpPar.TimeOffset = 60;
  t.MailMode = mmError;
  t.MailData.SMTP = QStringLiteral("smtp.example.org");
  t.MailData.Recipients = QStringLiteral("ann@example.org");
  t.UserAccount = QStringLiteral("anna");
  t.UserPwd = QStringLiteral("s3cret");
}

}  // namespace

// Goes round twice: a filled task is saved and compared with the golden text, loaded into a second
// task and compared field by field, then saved from there and compared with the same golden text.
// A new key therefore needs a value in FillTask, a line in the golden file and a check here.
TEST(CleanupTaskFile, EveryKeyMatchesTheGoldenFileAndLoadsBackEqual) {
  TTempDir tmp;
  const TVkSettings prefs = FactorySettings();
  TCleanupTask task(prefs);
  FillTask(task);
  // Marked as changed first, so that the esSaved seen after the save must come from the save
  // itself.
  task.SetEditStatus(esChanged);
  const QString path = tmp.file(QStringLiteral("full.cuj"));
  ASSERT_TRUE(task.SaveTaskFile(path)) << task.SaveError.toStdString();
  EXPECT_EQ(task.EditStatus(), esSaved);
  EXPECT_TRUE(task.LoadedTask);
  EXPECT_EQ(task.TaskFile, path);

  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  // The golden file carries the marker @VERSION@, which is filled in with the running program's
  // version, so that a new version number does not break the comparison.
  const QString expected = Utf16LeText(ReadTestData(QStringLiteral("cleanup_task_test/full.cuj")))
                               .replace(QStringLiteral("@VERSION@"), info.Version);
  // Stops here if the test data gave no text, since comparing with nothing would only produce a
  // misleading difference further down.
  ASSERT_FALSE(expected.isEmpty());
  // The password is scrambled with a random salt: compare it by loading.
  QString written = ReadTaskText(path);
  // Group 1 keeps everything up to "Password=", and [^\r]* swallows the scrambled value up to the
  // line end. If the account line did not stand directly before the password line, or the lines
  // did not end in CR LF, nothing would be replaced and the comparison below would fail.
  written.replace(QRegularExpression(QStringLiteral("(\\[User\\]\r\nUsername=anna\r\nPassword=)[^\r]*")),
                  QStringLiteral("\\1@PASSWORD@"));
  EXPECT_EQ(written, expected);

  TCleanupTask loaded(prefs);
  ASSERT_TRUE(loaded.LoadTaskFile(path, kToday));
  EXPECT_EQ(loaded.Source, task.Source);
  // Loading also puts the source at the top of its history. value(0) gives an empty string for an
  // empty list, so a missing entry fails the check instead of crashing the test.
  EXPECT_EQ(loaded.SourceHistory.value(0), task.Source);
  EXPECT_EQ(loaded.AgeMode, 5);
  EXPECT_EQ(loaded.TimeCount, 3);
  EXPECT_EQ(loaded.Date, EncodeDate(2025, 3, 1));
  EXPECT_FALSE(loaded.InvalidAge);
  EXPECT_EQ(loaded.TypesMode, ctExceptTypes);
  EXPECT_EQ(loaded.Subject, csSecCopies);
  EXPECT_FALSE(loaded.UnPack || loaded.HasCrypt);
  EXPECT_TRUE(loaded.DelVol);
  EXPECT_EQ(loaded.VolSize, 100000000);
  EXPECT_EQ(loaded.Types, QStringLiteral("tmp,bak"));
  EXPECT_EQ(loaded.DriveId, QStringLiteral("Disk?"));
  EXPECT_EQ(loaded.SyncMode, sySelect);
  EXPECT_EQ(loaded.Dest, QStringLiteral("/home/ann"));
  EXPECT_TRUE(loaded.Recycle);
  EXPECT_TRUE(loaded.RetainEmptyDirs);
  EXPECT_FALSE(loaded.RetainEmptyRoot);
  EXPECT_EQ(loaded.Bak.Selection, ssFiles);
  EXPECT_EQ(loaded.Bak.FileSuffix, QStringLiteral("old-%bdate%"));
  EXPECT_EQ(loaded.SyncSec.Selection, ssDirs | ssFiles);
  EXPECT_EQ(loaded.SyncSec.DirPrefix, QStringLiteral("~sync"));
  EXPECT_EQ(loaded.SecOptions, task.SecOptions);
  EXPECT_EQ(loaded.Filter, task.Filter);
  EXPECT_EQ(loaded.ProtMode, 0x105);
  EXPECT_EQ(loaded.TaskLogName, task.TaskLogName);
  EXPECT_TRUE(loaded.UseFtp);
  EXPECT_EQ(loaded.FtpPar.Host, task.FtpPar.Host);
  EXPECT_EQ(loaded.FtpPar.Directory, task.FtpPar.Directory);
  EXPECT_EQ(loaded.MailMode, mmError);
  EXPECT_EQ(loaded.UserAccount, QStringLiteral("anna"));
  EXPECT_EQ(loaded.UserPwd, QStringLiteral("s3cret"));
  EXPECT_EQ(loaded.EditStatus(), esSaved);

  // Saved again, the file is the same apart from the password's salt.
  const QString again = tmp.file(QStringLiteral("again.cuj"));
  // A key whose value was altered on loading shows up in this second file even if no check above
  // reads its field.
  ASSERT_TRUE(loaded.SaveTaskFile(again));
  QString rewritten = ReadTaskText(again);
  rewritten.replace(QRegularExpression(QStringLiteral("(\\[User\\]\r\nUsername=anna\r\nPassword=)[^\r]*")),
                    QStringLiteral("\\1@PASSWORD@"));
  EXPECT_EQ(rewritten, expected);
}

// Loads a file and saves it to the same path to see what survives. [Cleanup] is rebuilt from the
// task, so the unknown key "Stale" goes; [Global] is removed as a whole; [Notes], which the task
// knows nothing of, stays as it was.
TEST(CleanupTaskFile, SavingKeepsForeignSectionsButDropsGlobal) {
  TTempDir tmp;
  const TVkSettings prefs = FactorySettings();
  const QString path = WriteCuj(tmp, QStringLiteral("Mode=1\nTimeCount=9\nStale=1"),
                                QStringLiteral("[Global]\nDestination=/x\n[Notes]\nText=mine\n"));
  TCleanupTask task(prefs);
  ASSERT_TRUE(task.LoadTaskFile(path, kToday));
  ASSERT_TRUE(task.SaveTaskFile(path));
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(path);
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Global")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Notes"), QStringLiteral("Text"), QString()), QStringLiteral("mine"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Cleanup"), QStringLiteral("Stale")));
  // The file that was loaded had no [Unicode] section, so this entry can only have been written by
  // the save.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Unicode"), QStringLiteral("Program"), QString()), QStringLiteral("Vaultkeep"));
}

// A missing TimeCount marks the older form of the keys. There mode 1 turns into mode 2 with a
// count of 1, mode 2 gets 4 and mode 3 gets 6. With a TimeCount the mode stays as it is: "Mode=1"
// with 5000 remains mode 1, and the count is cut to 999. In mode 3 a count of 0 is treated like a
// missing one. No keys at all give mode 2 with 4.
TEST(CleanupTaskFile, OlderAgeKeysAreConverted) {
  struct TCase {
    const char* keys;
    int mode, count;
  } const cases[] = {
      {"Mode=3", 3, 6},              {"Mode=3\nTimeCount=0", 3, 6}, {"Mode=3\nTimeCount=2", 3, 2},
      {"Mode=1", 2, 1},              {"Mode=2", 2, 4},              {"Mode=4", 4, 1},
      {"Mode=5\nDate=2024-02-29", 5, 1}, {"Mode=1\nTimeCount=5000", 1, 999}, {"", 2, 4},
  };
  const TVkSettings prefs = FactorySettings();
  for (const TCase& c : cases) {
    TTempDir tmp;
    // A fresh task for each case, so that a value left by the case before cannot pass for a
    // converted one.
    TCleanupTask task(prefs);
    ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QString::fromLatin1(c.keys)), kToday));
    EXPECT_EQ(task.AgeMode, c.mode) << c.keys;
    EXPECT_EQ(task.TimeCount, c.count) << c.keys;
  }
}

// The word holds the count in its low 12 bits, the unit above them (0 weeks, 0x1000 months, 0x2000
// years) and the switch in 0x10000. So 69638 = 0x10000 + 0x1000 + 6 is 6 months, switched on.
// Values out of range are brought back: unit 3 reads as weeks, count 0 as 1, and 0xFFF = 4095 as
// 999.
TEST(CleanupTaskFile, SecOptionsWord) {
  struct TCase {
    int word, count, unit;
    bool on;
  } const cases[] = {
      {69638, 6, suMonths, true}, {8197, 5, suYears, false}, {4102, 6, suMonths, false},
      {0x3000 | 12, 12, suWeeks, false}, {0, 1, suWeeks, false}, {0xFFF, 999, suWeeks, false},
  };
  const TVkSettings prefs = FactorySettings();
  for (const TCase& c : cases) {
    TTempDir tmp;
    TCleanupTask task(prefs);
    ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("SecOptions=%1").arg(c.word)), kToday));
    // Taken from the loaded task, not from the table, so loading and the three reading functions
    // are checked together.
    const int32_t w = task.SecOptions;
    EXPECT_EQ(SecOptionsCount(w), c.count) << c.word;
    EXPECT_EQ(SecOptionsUnit(w), c.unit) << c.word;
    EXPECT_EQ(SecOptionsSet(w), c.on) << c.word;
  }
  EXPECT_EQ(MakeSecOptions(6, suMonths, true), 69638);
  EXPECT_EQ(MakeSecOptions(5, suYears, false), 8197);
  // An untouched task starts with 6 months, switched off: 0x1000 + 6 = 4102.
  TCleanupTask fresh(prefs);
  EXPECT_EQ(fresh.SecOptions, 4102);
}

// Each case has SendMail=1, and only the [Mail] section differs. The wish to send mail counts only
// if both a server and recipients are given; with either one missing the mode drops to mmNone and
// the load still succeeds.
TEST(CleanupTaskFile, MailNeedsAServerAndRecipients) {
  const TVkSettings prefs = FactorySettings();
  struct TCase {
    const char* mail;
    TMailMode mode;
  } const cases[] = {
      {"[Mail]\nRecipients=ann@example.org\n", mmNone},
      {"[Mail]\nSMTP=smtp.example.org\n", mmNone},
      {"", mmNone},
      {"[Mail]\nSMTP=smtp.example.org\nRecipients=ann@example.org\n", mmAlways},
  };
  for (const TCase& c : cases) {
    TTempDir tmp;
    TCleanupTask task(prefs);
    ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("SendMail=1"), QString::fromLatin1(c.mail)), kToday));
    EXPECT_EQ(task.MailMode, c.mode) << c.mail;
  }
}

// One task goes through all these loads in turn, so each step also shows that the flag or value
// left by the step before is set anew. InvalidAge goes on, off and on again this way. The loads
// themselves succeed: a bad value is replaced or flagged and does not make the file unreadable.
TEST(CleanupTaskFile, UnreadableValues) {
  const TVkSettings prefs = FactorySettings();
  TTempDir tmp;
  TCleanupTask task(prefs);
  // A date that is no date becomes today; with "All before" it makes the task invalid.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("Mode=5\nTimeCount=1\nDate=31.02.x")), kToday));
  EXPECT_EQ(task.Date, kToday);
  EXPECT_TRUE(task.InvalidAge);
  // Mode 6 needs a date as well, and a missing Date key counts like one that cannot be read.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("Mode=6\nTimeCount=1")), kToday));
  EXPECT_TRUE(task.InvalidAge);
  // Mode 2 works with a count and never looks at the date, so the same kind of bad date does no
  // harm here.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("Mode=2\nTimeCount=1\nDate=x")), kToday));
  EXPECT_FALSE(task.InvalidAge);
  // An age mode the run does not know would select like "All files".
  for (const char* mode : {"Mode=7\nTimeCount=1", "Mode=-1\nTimeCount=1", "Mode=99"}) {
    // 7 and -1 lie just outside the known modes 0 to 6. "Mode=99" has no TimeCount and so also
    // takes the way of the older keys, which must not turn it into a known mode.
    ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QString::fromLatin1(mode)), kToday));
    EXPECT_TRUE(task.InvalidAge) << mode;
  }
  // Mode 0 is the lowest known mode and must stay valid, although it sits right beside the refused
  // -1.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("Mode=0\nTimeCount=1")), kToday));
  EXPECT_FALSE(task.InvalidAge);

  // Hexadecimal sizes are read; negative or unreadable ones take 100 MiB,
  // unless the free-space option is on: then no amount (0) is taken.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("SpaceSize=0x10000000000")), kToday));
  // 0x10000000000 is 2 to the power of 40, one TiB. It does not fit into 32 bits, so the size has
  // to be read as a 64-bit number.
  EXPECT_EQ(task.VolSize, int64_t(1) << 40);
  // A plain 0 is handled like the negative and the unreadable text: it gives the default without
  // the option and no amount with it.
  for (const char* size : {"-5", "lots", "0"}) {
    ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("SpaceSize=") + size), kToday));
    EXPECT_EQ(task.VolSize, kDefaultCleanupVolSize) << size;
    ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("FreeSpace=1\nSpaceSize=") + size), kToday));
    EXPECT_EQ(task.VolSize, 0) << size;
  }
  // With no SpaceSize key at all the default applies even though the option is on. Only a value
  // that is present but useless leads to 0.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("FreeSpace=1")), kToday));
  EXPECT_EQ(task.VolSize, kDefaultCleanupVolSize);

  // A filter text the filter refuses leaves the one there was.
  task.Filter = {false, fmInclude, QStringLiteral("old*")};
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("Regular=1\nFilterMode=2\nFilter=(unclosed")), kToday));
  EXPECT_EQ(task.Filter.Text, QStringLiteral("old*"));
  // Regular=1 from the file is not taken either. Taken alone, it would have the kept mask "old*"
  // read as a regular expression.
  EXPECT_FALSE(task.Filter.Regular);

  // Neither a password without account nor a missing file load.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QString(), QStringLiteral("[User]\nPassword=abc\n")), kToday));
  EXPECT_TRUE(task.UserPwd.isEmpty());
  // A failed load returns false and leaves its message in SaveError, the same field that a failed
  // save uses.
  EXPECT_FALSE(task.LoadTaskFile(tmp.file(QStringLiteral("missing.cuj")), kToday));
  EXPECT_FALSE(task.SaveError.isEmpty());
}

// Decimal and binary units are kept apart: "100 MB" is 100 * 1000 * 1000 bytes, "2 GiB" is 2 *
// 1024 * 1024 * 1024 and already needs more than a signed 32-bit number.
TEST(CleanupTaskFile, FreeSpaceText) {
  int64_t bytes = 7;
  EXPECT_TRUE(TCleanupTask::VolSizeFromText(QStringLiteral("100 MB"), bytes));
  EXPECT_EQ(bytes, 100000000);
  EXPECT_TRUE(TCleanupTask::VolSizeFromText(QStringLiteral("2 GiB"), bytes));
  EXPECT_EQ(bytes, int64_t(2) << 30);
  // Refused texts must leave the caller's variable alone, which the 7 set before each call shows.
  // "99999999999T" would be about 10 to the power of 23 bytes, far beyond the 64-bit limit of
  // about 9.2 * 10 to the power of 18.
  for (const char* bad : {"", "lots", "0", "-1 MB", "99999999999T"}) {
    bytes = 7;
    EXPECT_FALSE(TCleanupTask::VolSizeFromText(QString::fromLatin1(bad), bytes)) << bad;
    EXPECT_EQ(bytes, 7) << bad;
  }
}

TEST(CleanupTaskFile, FailedSaveKeepsTheOldFileAndTheTaskChanged) {
  TTempDir tmp;
  const TVkSettings prefs = FactorySettings();
  const QString path = WriteCuj(tmp, QStringLiteral("Directory=/old"));
  // The bytes are kept before anything else happens, so that the last check can show that not even
  // a part of the file was written.
  const QByteArray before = ReadWholeFile(path);
  // Others may read the folder and the file but not write there.
  ::chmod(tmp.path().toUtf8().constData(), 0755);
  ::chmod(path.toUtf8().constData(), 0666);
  // The save is run without privileges because mode bits do not stop root. The file has mode 0666
  // and could be overwritten in place; it is the folder, 0755, that refuses new entries, and that
  // alone has to make the save fail.
  const QString result = RunUnprivileged([&] {
    TCleanupTask task(prefs);
    if (!task.LoadTaskFile(path, kToday)) return QStringLiteral("load failed");
    task.Source = QStringLiteral("/new");
    task.SetEditStatus(esChanged);
    // The load has set TaskFile. Emptied here, it shows whether a failed save still takes over the
    // path.
    task.TaskFile.clear();
    const bool saved = task.SaveTaskFile(path);
    // Both texts go in with a single arg call, so a percent sign followed by a digit in the first
    // cannot be taken for the place of the second.
    return QStringLiteral("%1 %2 %3 %4").arg(saved).arg(int(task.EditStatus())).arg(task.TaskFile, task.SaveError);
  });
  // Read from the left: save returned false, the status is still esChanged, TaskFile is empty
  // (hence two blanks in a row), then the message with the path in it twice.
  EXPECT_EQ(result, QStringLiteral("0 %1  Error saving task \"%2\"!\r\nError writing to \"%2\". Access is denied (0x00000005)")
                        .arg(int(esChanged))
                        .arg(path));
  EXPECT_EQ(ReadWholeFile(path), before);
}

TEST(CleanupTaskFile, ProgramIniSection) {
  const TVkSettings prefs = FactorySettings();
  TTempDir tmp;
  const QString iniName = tmp.file(QStringLiteral("vaultkeep.ini"));
  {
    // The values reach the disk only with UpdateFile, and the block ends before the task reads the
    // file through an object of its own.
    TMemIniFile ini(iniName);
    ini.WriteString("Cleanup", "Mode", "4");
    ini.WriteString("Cleanup", "TimeCount", "0");
    ini.WriteString("Cleanup", "Date", "2024-07-01");
    ini.WriteString("Cleanup", "Types", "1");  // no list: all types
    ini.WriteString("Cleanup", "EmptyDirs", "0");
    // 7 is no known subject; reading falls back to csFiles.
    ini.WriteString("Cleanup", "Subject", "7");
    ini.WriteString("Cleanup", "SecOptions", "69638");
    ini.WriteString("Cleanup", "LogFile", "5");
    ini.WriteString("CSource", "History0", "/srv/a");
    ini.WriteString("CSource", "History1", "/srv/b");
    ini.WriteString("CSyncDir", "History0", "/home/s");
    ini.UpdateFile();
  }
  TCleanupTask task(prefs);
  // Set to something else beforehand, because the INI section has no key for it: the syNone
  // checked below shows that reading resets the mode.
  task.SyncMode = sySelect;
  task.ReadProgramIni(TMemIniFile(iniName), kToday);
  EXPECT_EQ(task.AgeMode, 4);
  EXPECT_EQ(task.TimeCount, 1);
  EXPECT_EQ(task.Date, EncodeDate(2024, 7, 1));
  EXPECT_EQ(task.TypesMode, 0);
  EXPECT_TRUE(task.RetainEmptyDirs);
  EXPECT_EQ(task.Subject, csFiles);
  EXPECT_EQ(task.SyncMode, syNone);
  EXPECT_EQ(task.SourceHistory, QStringList({"/srv/a", "/srv/b"}));
  // Source and Dest have no keys of their own in the program INI. They come from the first entry
  // of their history, here CSource and CSyncDir.
  EXPECT_EQ(task.Source, QStringLiteral("/srv/a"));
  EXPECT_EQ(task.Dest, QStringLiteral("/home/s"));

  // A new first entry moves the others down by one on writing, so "/srv/b" goes from History1 to
  // History2.
  task.SourceHistory.prepend(QStringLiteral("/srv/c"));
  {
    TMemIniFile ini(iniName);
    task.WriteProgramIni(ini);
    ini.UpdateFile();
  }
  const TMemIniFile ini(iniName);
  // The section is written anew, so a key that the task does not write disappears. EmptyDirs holds
  // the opposite of RetainEmptyDirs and therefore comes back as "0".
  EXPECT_FALSE(ini.ValueExists("Cleanup", "LogFile"));
  EXPECT_EQ(ini.ReadString("Cleanup", "Date", ""), QStringLiteral("2024-07-01"));
  EXPECT_EQ(ini.ReadString("Cleanup", "EmptyDirs", ""), QStringLiteral("0"));
  EXPECT_EQ(ini.ReadString("Cleanup", "SecOptions", ""), QStringLiteral("69638"));
  EXPECT_EQ(ini.ReadString("CSource", "History0", ""), QStringLiteral("/srv/c"));
  EXPECT_EQ(ini.ReadString("CSource", "History2", ""), QStringLiteral("/srv/b"));
  // Fixes both the set of keys and their order. Keys that belong to the task file alone, such as
  // SendMail, SpaceSize or FtpBackup, must not turn up here.
  EXPECT_EQ(ini.ReadSection("Cleanup"),
            QStringList({"Subject", "Mode", "TimeCount", "Date", "Types", "UseRecycler", "EmptyDirs", "Compressed",
                         "IgnoreEnc", "TypeList", "BakDirs", "BakFiles", "BakPrefix", "BakSuffix", "SyncDirs",
                         "SyncFiles", "SyncPrefix", "SyncSuffix", "SecOptions", "Regular", "FilterMode", "Filter",
                         "DriveId"}));
}

TEST(CleanupTaskFile, ClosingPutsBackOnlyASnapshotThatWasTaken) {
  const TVkSettings prefs = FactorySettings();
  TTempDir tmp;
  TCleanupTask task(prefs);
  task.AgeMode = 1;
  task.TimeCount = 10;
  task.Types = QStringLiteral("log");
  task.MailMode = mmAlways;

  // Saved without a load: no snapshot was taken, closing keeps the window's
  // settings.
  ASSERT_TRUE(task.SaveTaskFile(tmp.file(QStringLiteral("mine.cuj"))));
  EXPECT_TRUE(task.LoadedTask);
  EXPECT_FALSE(task.HasSnapshot());
  // Without a snapshot this must change nothing. If it put back an empty one, the user's own
  // settings and the name of the file just saved would be lost.
  task.RestoreOptions();
  EXPECT_EQ(task.AgeMode, 1);
  EXPECT_EQ(task.TimeCount, 10);
  EXPECT_EQ(task.TaskFile, tmp.file(QStringLiteral("mine.cuj")));

  // Loaded, twice: closing brings the settings from before the first load
  // back, the location kind and the account too, and forgets the file.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("Mode=6\nTimeCount=1\nTypeList=tmp\nSync=2")), kToday));
  EXPECT_EQ(task.AgeMode, 6);
  // The second load must not take a new snapshot. It would hold mode 6 from the first file, and
  // closing would bring that back instead of mode 1.
  ASSERT_TRUE(task.LoadTaskFile(WriteCuj(tmp, QStringLiteral("Mode=3\nTimeCount=2\nFtpBackup=1"),
                                         QStringLiteral("[User]\nUsername=bob\n")),
                                kToday));
  EXPECT_TRUE(task.UseFtp);
  EXPECT_EQ(task.UserAccount, QStringLiteral("bob"));
  task.RestoreOptions();
  EXPECT_EQ(task.AgeMode, 1);
  EXPECT_EQ(task.TimeCount, 10);
  EXPECT_EQ(task.Types, QStringLiteral("log"));
  EXPECT_EQ(task.SyncMode, syNone);
  EXPECT_FALSE(task.UseFtp);
  EXPECT_TRUE(task.UserAccount.isEmpty());
  EXPECT_TRUE(task.TaskFile.isEmpty());
  EXPECT_FALSE(task.LoadedTask);
  // The mail mode is not brought back: it was mmAlways before the first load and is mmNone after
  // closing.
  EXPECT_EQ(task.MailMode, mmNone);
  // The snapshot is used up by restoring, so the next load can take a new one.
  EXPECT_FALSE(task.HasSnapshot());
}

// Checks what the task hands to the scan. Mode 2 counts in weeks, so a count of 2 gives a limit of
// 14 days before kToday, at the start of that day in local time. The type text is split at the
// comma and loses its blank, and the switch in SecOptions becomes SecAge with a limit of its own,
// 6 months back.
TEST(CleanupTaskFile, ConfigureScanTakesTheSettings) {
  const TVkSettings prefs = FactorySettings();
  TCleanupTask task(prefs);
  task.Subject = csSecCopies;
  task.AgeMode = 2;
  task.TimeCount = 2;
  task.TypesMode = ctOnlyTypes;
  task.Types = QStringLiteral("doc, txt");
  task.SecOptions = MakeSecOptions(6, suMonths, true);
  task.Filter = {false, fmInclude, QStringLiteral("report*")};
  TCleanupScan scan;
  task.ConfigureScan(scan, kToday);
  EXPECT_EQ(scan.Subject, csSecCopies);
  EXPECT_EQ(scan.Age.Kind, akOlder);
  EXPECT_EQ(scan.Age.Limit, LocalDayStart(kToday - 14));
  EXPECT_EQ(scan.TypesMode, ctOnlyTypes);
  EXPECT_EQ(scan.TypeList, QStringList({"doc", "txt"}));
  EXPECT_TRUE(scan.SecAge);
  EXPECT_EQ(scan.SecLimit, GetSecCopyAgeLimit(suMonths, 6, kToday));
  // The filter is tested by what it lets through: an including mask "report*" takes report.doc and
  // turns other.doc away.
  EXPECT_TRUE(scan.DFilter.MatchesFilter(QStringLiteral("report.doc")));
  EXPECT_FALSE(scan.DFilter.MatchesFilter(QStringLiteral("other.doc")));
}
