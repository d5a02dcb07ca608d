// Runs of tasks whose options change where and how files land: names in
// another case or without the characters the destination refuses, links
// backed up where their targets live, a share reached with the task's
// account, the system kept awake, a time slot the command line leaves
// open, archive bits reset only for copies that reached the disk, and the
// copy priority and reduced processor load of the copy workers.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/headless_job.h"
#include "app/headless_views.h"
#include "backup/backup_form.h"
#include "engine/password_scrambler.h"
#include "engine/stored_password.h"
#include "platform/archive_ledger.h"
#include "platform/file_attributes.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "support/core_app.h"
#include "support/env_guard.h"
#include "support/fake_gio.h"
#include "support/fake_logind.h"
#include "support/fat_disk.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/short_disk.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// A prompter that answers the line questions from a script; cancels when it runs out.
struct TScriptedPrompter : THeadlessPrompter {
  TScriptedPrompter() : THeadlessPrompter({}, nullptr) {}
  bool CanAsk() const override { return true; }
  bool InputText(const QString& title, const QString&, QString& value) override {
    asked << title;
    if (answers.isEmpty()) return false;
    value = answers.takeFirst();
    return true;
  }
  QStringList answers, asked;
};

class BackupOptions : public ::testing::Test {
 protected:
  void SetUp() override { EnsureCoreApplication(); }
  QString Task() const { return tmp.file("t.buj"); }
  void WriteTask(const QString& dest, const QString& extra, const QString& source) {
    WriteTaskText(tmp, "t.buj",
                  "[Global]\nDestination=" + dest + "\nLogName=" + tmp.file("run.log") +
                      "\nLogFile=3\nCompress=0\n" + extra + "DirCount=1\n[Dir000]\nSource=" + source +
                      "\nBackupMode=1\n");
  }
  // Runs the task quietly, or with Prompter when given; the exit code.
  int Run(ProgressView* view = nullptr, Prompter* prompter = nullptr,
          const std::function<void(TBackupForm&)>& prepare = {}, TThreadPriority priority = tpNormal) {
    QFile::remove(tmp.file("run.log"));
    THeadlessProgressView quiet(TVkLogSettings(), stderr, 0);
    THeadlessMainServices main;
    const TVkSettings prefs = FactorySettings();
    TBackupForm form(prefs);
    if (prepare) prepare(form);
    if (!prompter) return RunHeadlessJob(form, view ? *view : quiet, main, 0, Task(), priority);
    form.Prompts = prompter;
    form.ProgressWindow = view ? view : &quiet;
    form.Copy.Progress = form.ProgressWindow;
    form.Main = &main;
    form.SetExitCode(0);
    form.DoBackupJob(0, iaQuiet, tpNormal, Task());
    return form.ExitCode;
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(tmp.file("run.log"))); }
  // Every file below Dir as "path=content", sorted.
  static QStringList Tree(const QString& dir) {
    QByteArray out;
    RunShell("cd '" + dir + "' && find . -type f -printf '%P\\n' | sort", &out);
    QStringList files;
    for (const QString& f : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts))
      files << f + "=" + QString::fromUtf8(ReadWholeFile(dir + "/" + f)).trimmed();
    return files;
  }

  TLedgerSandbox ledger;
  TTempDir tmp;
  TProgramFolders folders{tmp.path()};
};

TEST_F(BackupOptions, ChangedNamesAreTheFoldersAndFilesWrittenAndSynchronisationKeepsThem) {
  tmp.write("src/Top.TXT", "top");
  tmp.write("src/Sub Dir/Inner.Txt", "inner");
  tmp.write("src/Sub Dir/Deeper/X.bin", "x");
  // Path of the source below "/", as layout 1 repeats it.
  const QString below = PathBelowDrive(tmp.file("src"));
  struct TCase {
    int layout;
    int change;  // 1 lower, 2 upper
    QString prefix;
  };
  const TCase cases[] = {
      {2, 1, ""}, {2, 2, ""}, {1, 1, below.toLower() + "/"}, {1, 2, below.toUpper() + "/"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.layout * 10 + c.change);
    RunShell("rm -rf '" + tmp.file("dest") + "'");
    WriteTask(tmp.file("dest"), QString("DestMode=%1\nChangeNames=%2\nSyncMode=1\n").arg(c.layout).arg(c.change),
              tmp.file("src"));
    auto name = [&](const QString& n) { return c.change == 1 ? n.toLower() : n.toUpper(); };
    const QStringList expected = {c.prefix + name("Sub Dir/Deeper/X.bin") + "=x",
                                  c.prefix + name("Sub Dir/Inner.Txt") + "=inner", c.prefix + name("Top.TXT") + "=top"};
    ASSERT_EQ(Run(), 0) << Log().toStdString();
    EXPECT_EQ(Tree(tmp.file("dest")), expected) << Log().toStdString();
    // The second run finds every copy up to date and deletes none of them.
    ASSERT_EQ(Run(), 0) << Log().toStdString();
    EXPECT_EQ(Tree(tmp.file("dest")), expected) << Log().toStdString();
    EXPECT_TRUE(Log().contains("No files copied")) << Log().toStdString();
    EXPECT_FALSE(Log().contains("was deleted")) << Log().toStdString();
    // A source that is gone still goes from the backup.
    QFile::remove(tmp.file("src/Top.TXT"));
    ASSERT_EQ(Run(), 0) << Log().toStdString();
    EXPECT_EQ(Tree(tmp.file("dest")), expected.mid(0, 2)) << Log().toStdString();
    tmp.write("src/Top.TXT", "top");
  }
}

// A destination folder is read once for its files: what it held before the
// run and what the run put there since decide as a look at the disk would.
TEST_F(BackupOptions, TheDestinationFolderIsReadOnceAndFollowsWhatTheRunPutsThere) {
  // Both names become "a.txt": the second is an error, and the first keeps its copy.
  tmp.write("src/d/A.txt", "upper");
  tmp.write("src/d/a.txt", "lower!!");
  tmp.write("src/d/b.txt", "bee");
  tmp.write("src/d/c.txt", "sea");
  // The gzip form of b goes once its plain copy is in place; other names stay.
  tmp.write("dest/d/b.txt.gz", "old gzip form");
  tmp.write("dest/d/c.txt.bak", "other");
  // The sizes decide, so the second of the two a.txt would always be copied.
  WriteTask(tmp.file("dest"), "DestMode=2\nChangeNames=1\nCompareMode=3\n", tmp.file("src"));
  ASSERT_EQ(Run(), 4) << Log().toStdString();
  const QStringList tree = Tree(tmp.file("dest"));
  ASSERT_EQ(tree.size(), 4) << tree.join(", ").toStdString();
  EXPECT_TRUE(tree[0] == "d/a.txt=upper" || tree[0] == "d/a.txt=lower!!") << tree[0].toStdString();
  EXPECT_EQ(tree.mid(1), (QStringList{"d/b.txt=bee", "d/c.txt=sea", "d/c.txt.bak=other"}));
  EXPECT_EQ(Log().count("***"), 1) << Log().toStdString();
  EXPECT_TRUE(Log().contains("takes the destination name \"a.txt\"")) << Log().toStdString();
}

TEST_F(BackupOptions, AFollowedLinkIsBackedUpWhereItsTargetLives) {
  tmp.write("src/own.txt", "own");
  tmp.write("elsewhere/data/t.txt", "target");
  ASSERT_EQ(RunShell("ln -s ../elsewhere/data '" + tmp.file("src/link") + "'"), 0);
  const QString dest = tmp.file("dest");
  const QString drive = dest + "/DrvR/";
  WriteTask(dest, "DestMode=0\nDriveId=Drv?\nIgnoreJunctions=0\nAllowJunctions=1\nFollowJunctions=1\n",
            tmp.file("src"));
  ASSERT_EQ(Run(), 0) << Log().toStdString();
  const QString src = drive + PathBelowDrive(tmp.file("src"));
  EXPECT_EQ(ReadWholeFile(src + "/own.txt"), "own");
  EXPECT_EQ(ReadWholeFile(drive + PathBelowDrive(tmp.file("elsewhere/data")) + "/t.txt"), "target") << Log().toStdString();
  // The link leaves its description, not a copy of the target's files.
  EXPECT_FALSE(QFile::exists(src + "/link/t.txt"));
  EXPECT_TRUE(ReadWholeFile(src + "/link.vklink").contains("../elsewhere/data")) << Log().toStdString();

  // Without FollowJunctions the link's files are read through the link, below it.
  RunShell("rm -rf '" + dest + "'");
  WriteTask(dest, "DestMode=0\nDriveId=Drv?\nIgnoreJunctions=0\nAllowJunctions=1\n", tmp.file("src"));
  ASSERT_EQ(Run(), 0) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(src + "/link/t.txt"), "target");
  EXPECT_FALSE(QFile::exists(drive + PathBelowDrive(tmp.file("elsewhere"))));

  // A link into the backup itself is never followed: an error, nothing copied into itself.
  RunShell("rm -rf '" + dest + "' && mkdir -p '" + dest + "'");
  ASSERT_EQ(RunShell("ln -s '" + dest + "' '" + tmp.file("src/back") + "'"), 0);
  WriteTask(dest, "DestMode=0\nDriveId=Drv?\nIgnoreJunctions=0\nAllowJunctions=1\nFollowJunctions=1\n",
            tmp.file("src"));
  EXPECT_EQ(Run(), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("overlaps the destination: not followed")) << Log().toStdString();
  EXPECT_FALSE(QFile::exists(drive + PathBelowDrive(dest)));
}

TEST_F(BackupOptions, AFatDestinationGetsNamesWithoutTheCharactersItRefuses) {
  ASSERT_EQ(::geteuid(), 0u) << "mounting needs root";
  TFatDisk fat(tmp);
  ASSERT_TRUE(fat.Mounted());
  tmp.write("src/a:b?.txt", "odd");
  tmp.write("src/dir|x/c*.txt", "deep");
  tmp.write("src/plain.txt", "plain");
  const QString dest = fat.path() + "/bk";
  // Without the option the kernel refuses those names: errors, never an OK.
  WriteTask(dest, "DestMode=2\n", tmp.file("src"));
  EXPECT_EQ(Run(), 4) << Log().toStdString();
  RunShell("rm -rf '" + dest + "'");
  WriteTask(dest, "DestMode=2\nReplMode=1\nReplChar=95\nSyncMode=1\n", tmp.file("src"));
  ASSERT_EQ(Run(), 0) << Log().toStdString();
  EXPECT_EQ(Tree(dest), QStringList({"a_b_.txt=odd", "dir_x/c_.txt=deep", "plain.txt=plain"})) << Log().toStdString();
  EXPECT_TRUE(Log().contains("File system: FAT/FAT32")) << Log().toStdString();
  ASSERT_EQ(Run(), 0) << Log().toStdString();
  EXPECT_TRUE(Log().contains("No files copied")) << Log().toStdString();
  EXPECT_EQ(Tree(dest).size(), 3) << Log().toStdString();
}

TEST_F(BackupOptions, TwoNamesThatBecomeOneAtTheDestinationAreAnErrorThatNamesBoth) {
  ASSERT_EQ(::geteuid(), 0u) << "mounting needs root";
  TFatDisk fat(tmp);
  ASSERT_TRUE(fat.Mounted());
  struct TCase {
    const char* name;
    QString first, second, lines, dest, stored;
  };
  const TCase cases[] = {
      {"ChangeNames", "Readme.txt", "README.txt", "ChangeNames=1\n", tmp.file("dest"), "readme.txt"},
      {"ReplMode on FAT", "a:b.txt", "a?b.txt", "ReplMode=1\nReplChar=126\n", fat.path() + "/bk", "a~b.txt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + tmp.file("src") + "' '" + c.dest + "'");
    tmp.write("src/" + c.first, "one");
    tmp.write("src/" + c.second, "two");
    ASSERT_EQ(RunShell("touch -d '2020-01-01 00:00' '" + tmp.file("src") + "'/*"), 0);
    WriteTask(c.dest, "DestMode=2\nSyncMode=1\n" + c.lines, tmp.file("src"));
    QString kept;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      EXPECT_EQ(Run(), 4) << Log().toStdString();
      // The line names the file left out, then the one that keeps the name.
      QString line;
      for (const QString& l : Log().split('\n'))
        if (l.contains("Not copied:")) line = l;
      const bool secondOut = line.contains("\"" + c.second + "\" takes the destination name \"" + c.stored +
                                           "\" of \"" + c.first + "\"");
      const bool firstOut = line.contains("\"" + c.first + "\" takes the destination name \"" + c.stored +
                                          "\" of \"" + c.second + "\"");
      EXPECT_TRUE(secondOut || firstOut) << Log().toStdString();
      const QStringList tree = Tree(c.dest);
      ASSERT_EQ(tree.size(), 1) << Log().toStdString();
      // The copy belongs to the file that kept the name, and stays its own.
      EXPECT_EQ(tree[0], c.stored + "=" + (secondOut ? "one" : "two")) << Log().toStdString();
      if (run == 1) {
        EXPECT_EQ(tree[0], kept);
      }
      kept = tree[0];
      // The second run sees the file left out as newer than the copy.
      tmp.write("src/" + (secondOut ? c.second : c.first), "changed");
    }
  }
}

TEST_F(BackupOptions, ADestinationShareIsConnectedWithTheTasksAccount) {
  TTempDir gio;
  TEnvGuard env;
  InstallFakeGio(gio, env);
  gio.write("password", "s3cret\n");
  tmp.write("src/a.txt", "a");
  WriteTask("//server/share/bk", "DestMode=2\n", tmp.file("src"));
  {
    auto ini = TUnicodeIniFile::CreateForWrite(Task(), false);
    ini.WriteString("User", "Username", "office\\alice");
    WriteStoredPassword(ini, "User", "Password", "s3cret");
    ini.Save();
  }
  ASSERT_EQ(Run(), 0) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(gio.file("share/bk/a.txt")), "a") << Log().toStdString();
  const QString calls = QString::fromUtf8(ReadWholeFile(gio.file("log")));
  EXPECT_TRUE(calls.contains("ARGS mount smb://office;alice@server/share\n")) << calls.toStdString();
  EXPECT_TRUE(calls.contains("ANSWER User=alice\nANSWER Domain=office\nANSWER Password=s3cret\n")) << calls.toStdString();
  // The run ends the connection it made.
  EXPECT_TRUE(calls.contains("ARGS mount -u smb://office;alice@server/share")) << calls.toStdString();

  // A wrong password is a destination that is not available, asked nowhere.
  {
    auto ini = TUnicodeIniFile::CreateForWrite(Task(), false);
    WriteStoredPassword(ini, "User", "Password", "wrong");
    ini.Save();
  }
  EXPECT_EQ(Run(), 2) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Error connecting to network resource")) << Log().toStdString();
}

TEST_F(BackupOptions, ASourceShareIsReadWithTheTasksAccountAndDisconnected) {
  TTempDir gio;
  TEnvGuard env;
  InstallFakeGio(gio, env);
  gio.write("password", "s3cret\n");
  gio.write("share/docs/a.txt", "a");
  WriteTask(tmp.file("bk"), "DestMode=2\n", "//server/share/docs");
  {
    auto ini = TUnicodeIniFile::CreateForWrite(Task(), false);
    ini.WriteString("User", "Username", "alice");
    WriteStoredPassword(ini, "User", "Password", "s3cret");
    ini.Save();
  }
  ASSERT_EQ(Run(), 0) << Log().toStdString();
  EXPECT_EQ(Tree(tmp.file("bk")).filter("a.txt"), QStringList{"a.txt=a"}) << Log().toStdString();
  const QString calls = QString::fromUtf8(ReadWholeFile(gio.file("log")));
  EXPECT_TRUE(calls.contains("ANSWER User=alice\n")) << calls.toStdString();
  EXPECT_EQ(calls.count("ARGS mount -u smb://alice@server/share\n"), 1) << calls.toStdString();
  EXPECT_FALSE(PathExists(gio.file(FakeGioMountKey("smb://alice@server/share"))));
}

// A progress view that notes what logind holds while a file is copied.
struct TLogindWatch : THeadlessProgressView {
  explicit TLogindWatch(const TFakeLogind& l) : THeadlessProgressView(TVkLogSettings(), stderr, 0), logind(l) {}
  void SetPrompt(const QString& text) override {
    if (text.endsWith("/a.txt")) during = logind.Log();
  }
  const TFakeLogind& logind;
  QString during;
};

TEST_F(BackupOptions, TheSystemIsKeptAwakeForTheRunAndReleasedAtItsEnd) {
  TFakeLogind logind;
  ASSERT_TRUE(logind.Ok()) << logind.Error().toStdString();
  tmp.write("src/a.txt", "a");
  for (const char* what : {"sleep:idle", "sleep"}) {
    SCOPED_TRACE(what);
    WriteTask(tmp.file("dest"), QString("DestMode=2\nAllowDisplayOff=%1\n").arg(QString(what) == "sleep"),
              tmp.file("src"));
    QFile::remove(tmp.file("dest/a.txt"));
    TLogindWatch watch(logind);
    ASSERT_EQ(Run(&watch), 0) << Log().toStdString();
    EXPECT_TRUE(watch.during.endsWith(QString("Inhibit %1|Vaultkeep|Backup running: Backup task: t.buj|block\n").arg(what)))
        << watch.during.toStdString();
    EXPECT_TRUE(logind.WaitForLog(QString("Released %1\n").arg(what))) << logind.Log().toStdString();
  }
}

TEST_F(BackupOptions, AnOpenTimeSlotIsAskedWithWindowsAndTakenFromTheTaskWithout) {
  tmp.write("src/a.txt", "a");
  WriteTask(tmp.file("dest"), "DestMode=2\n", tmp.file("src"));
  TTimePeriod ask;
  ParseTimeSlot("?", ask);
  ASSERT_EQ(ask.Mode, tmPrompt);
  auto open = [&](TBackupForm& form) { form.CmdTmPeriod = ask; };

  // Nobody to ask: the task's own slots, and the log says so.
  ASSERT_EQ(Run(nullptr, nullptr, open), 0) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  ->  No time slot was chosen: the time slots of the task are used")) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(tmp.file("dest/a.txt")), "a");

  // With windows the answer decides: files older than 1990 only, so nothing.
  QFile::remove(tmp.file("dest/a.txt"));
  TScriptedPrompter prompter;
  prompter.answers = {"-19900101"};
  auto asking = [&](TBackupForm& form) {
    form.CmdTmPeriod = ask;
    form.AskTimeSlot = TimeSlotQuestion(prompter);
  };
  ASSERT_EQ(Run(nullptr, &prompter, asking), 0) << Log().toStdString();
  EXPECT_EQ(prompter.asked, QStringList{"Time slot"});
  EXPECT_FALSE(QFile::exists(tmp.file("dest/a.txt"))) << Log().toStdString();

  // Cancelled: the run ends before its start.
  EXPECT_EQ(Run(nullptr, &prompter, asking), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  *** Canceled by user")) << Log().toStdString();
  EXPECT_FALSE(QFile::exists(tmp.file("dest/a.txt")));
}

// A progress view that fails the destination disk when the run shows its
// second file, after the first one's copy was named.
struct TDiskFailure : THeadlessProgressView {
  TDiskFailure(TShortDisk& d, const QString& source) : THeadlessProgressView(TVkLogSettings(), stderr, 0), disk(d), src(source) {}
  void SetPrompt(const QString& text) override {
    if (text.startsWith(src) && !text.endsWith('/') && ++files == 2) ranOut = disk.RunOut();
  }
  TShortDisk& disk;
  QString src;
  int files = 0;
  bool ranOut = false;
};

TEST_F(BackupOptions, ArchiveBitsAreResetWithTheRunOnlyForCopiesThatReachedTheDisk) {
  TShortDisk disk(tmp);
  if (!disk.Error().isEmpty()) GTEST_SKIP() << disk.Error().toStdString();
  const QStringList names{"a.bin", "b.bin"};
  for (const QString& n : names) tmp.write("src/" + n, QByteArray(300000, 'x') + n.toUtf8());
  WriteTask(disk.path() + "/dest", "DestMode=2\nClearDest=1\nArchBit=1\n", tmp.file("src"));
  ASSERT_EQ(Run(), 0) << Log().toStdString();
  // Saved with the run: another connection (another process) reads them.
  TArchiveLedger other(ArchiveLedger().DbFile());
  for (const QString& n : names) {
    TArchiveMark mark;
    ASSERT_EQ(ReadArchiveMark(tmp.file("src/" + n), false, mark), 0);
    EXPECT_FALSE(other.HasArchiveBit(mark.Key, mark.Stamp)) << n.toStdString() << Log().toStdString();
  }

  // Changed, copied again, and the disk fails before the run's end: no bit is reset.
  for (const QString& n : names) tmp.write("src/" + n, QByteArray(300000, 'y') + n.toUtf8());
  TDiskFailure failing(disk, tmp.file("src"));
  EXPECT_EQ(Run(&failing), 4) << Log().toStdString();
  ASSERT_TRUE(failing.ranOut);
  EXPECT_EQ(ArchiveLedger().Flush(), 0);
  for (const QString& n : names)
    EXPECT_TRUE(FileGetAttr(tmp.file("src/" + n)) & FILE_ATTRIBUTE_ARCHIVE) << n.toStdString() << Log().toStdString();
}

// A copy emptied, cut to half or cut a few bytes short that kept its
// source's time (a power cut, a full disk) is never up to date, whatever the
// comparison and the form: the next run copies it again and says why.
TEST_F(BackupOptions, ACopyOfAnotherSizeThanItsSourceIsCopiedAgainInEveryCompareMode) {
  QByteArray text;
  for (int i = 0; i < 400; ++i) text += QByteArray::number(i * 7919) + ' ';
  tmp.write("src/f.txt", text);
  const QString password = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  struct TForm {
    const char* ext;
    QString lines;
  };
  const TForm forms[] = {{"", ""},
                         {".gz", "Compress=1\n"},
                         {".gze", "Compress=1\nEncrypt=1\nFixPassword=1\nPassword=" + password + "\n"}};
  // What is left of the copy: nothing, half, or all but its last bytes
  // (a gzip file's trailer is 8 bytes).
  enum TCut { ctEmpty, ctHalf, ctOneByte, ctTrailer };
  for (int mode = 0; mode < 4; ++mode)
    for (const TForm& form : forms)
      for (const TCut cut : {ctEmpty, ctHalf, ctOneByte, ctTrailer}) {
        const bool plain = form.lines.isEmpty();
        SCOPED_TRACE(QString("mode %1 f.txt%2 cut %3").arg(mode).arg(form.ext).arg(int(cut)).toStdString());
        RunShell("rm -rf '" + tmp.file("dest") + "'");
        WriteTask(tmp.file("dest"), QString("DestMode=2\nCompareMode=%1\nNoCompTypes=\n").arg(mode), tmp.file("src"));
        if (!plain) WriteTaskText(tmp, "t.buj", ReadTaskText(Task()).replace("Compress=0", form.lines.chopped(1)));
        const QString copy = tmp.file("dest/f.txt") + form.ext;
        ASSERT_EQ(Run(), 0) << Log().toStdString();
        const QByteArray good = ReadWholeFile(copy);
        ASSERT_GT(good.size(), 100) << Log().toStdString();
        const qsizetype left = cut == ctEmpty ? 0 : cut == ctHalf ? good.size() / 2 : good.size() - (cut == ctOneByte ? 1 : 8);
        ASSERT_EQ(RunShell("t=$(stat -c %y '" + copy + "') && truncate -s " + QString::number(left) + " '" + copy +
                           "' && touch -m -d \"$t\" '" + copy + "'"),
                  0);
        ASSERT_EQ(Run(), 0) << Log().toStdString();
        // An encrypted copy is made with a new salt: as long, not the same bytes.
        if (form.lines.contains("Encrypt=1"))
          EXPECT_EQ(ReadWholeFile(copy).size(), good.size()) << Log().toStdString();
        else
          EXPECT_EQ(ReadWholeFile(copy), good) << Log().toStdString();
        // Where only the sizes count, a plain copy's size that differs is no news.
        EXPECT_EQ(Log().contains("Copy at destination differs in size from its source: \"f.txt\""),
                  mode != 3 || cut == ctEmpty || !plain)
            << Log().toStdString();
        // Whole again, it is up to date.
        ASSERT_EQ(Run(), 0) << Log().toStdString();
        EXPECT_TRUE(Log().contains("No files copied")) << Log().toStdString();
      }
}

// What a run cut off by a power cut left under a temporary name in the backup
// goes with the next run, with synchronisation or without, and never counts
// as a deleted backup file.
TEST_F(BackupOptions, TemporaryFilesACutOffRunLeftGoWithTheNextRunUncounted) {
  tmp.write("src/a.txt", "a");
  tmp.write("src/d/b.txt", "b");
  for (int sync : {0, 1}) {
    SCOPED_TRACE(sync);
    RunShell("rm -rf '" + tmp.file("dest") + "'");
    WriteTask(tmp.file("dest"), QString("DestMode=2\nSyncMode=%1\n").arg(sync), tmp.file("src"));
    ASSERT_EQ(Run(), 0) << Log().toStdString();
    tmp.write("dest/.vaultkeep-Ab12cd.tmp", "cut short");
    tmp.write("dest/d/.vaultkeep-XY34zw.tmp", "whole");
    ASSERT_EQ(Run(), 0) << Log().toStdString();
    EXPECT_EQ(Tree(tmp.file("dest")), (QStringList{"a.txt=a", "d/b.txt=b"}))
        << Log().toStdString();
    EXPECT_FALSE(Log().contains("was deleted")) << Log().toStdString();
    EXPECT_EQ(Log().contains("No files deleted"), sync == 1) << Log().toStdString();
  }
}

// The scheduling of every thread of this process: (nice value, policy).
std::set<std::pair<int, int>> ThreadSchedules() {
  std::set<std::pair<int, int>> out;
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QByteArray stat = ReadWholeFile("/proc/self/task/" + tid + "/stat");
    // After the name in parentheses: field 3 on; the nice value is field 19, the policy field 41.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() > 38) out.insert({f[16].toInt(), f[38].toInt()});
  }
  return out;
}

// The copy workers run at the priority the run is given, one step lower when
// the task reduces the processor load (MaxLoad off); below normal they run
// as batch work. A thread keeps its priority for good, so the cases lower
// it step by step. The threads are watched while the run goes: a worker
// whose pool is full ends with its job.
TEST_F(BackupOptions, TheCopyPriorityAndTheReducedLoadReachTheCopyWorkers) {
  for (int i = 0; i < 6; ++i)
    tmp.write(QString("src/f%1.txt").arg(i), "data " + QByteArray::number(i) + QByteArray(4 << 20, 'x'));
  errno = 0;
  const int base = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  ASSERT_EQ(::sched_getscheduler(0), SCHED_OTHER) << "the test must start at the normal policy";
  struct TCase {
    int maxLoad;
    TThreadPriority priority;
    int nice;  // of the workers' threads; 0: not lowered
  };
  const TCase cases[] = {{1, tpNormal, 0}, {0, tpNormal, 5}, {1, tpLowest, 10}, {0, tpLowest, 19}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.nice);
    RunShell("rm -rf '" + tmp.file("dest") + "'");
    WriteTask(tmp.file("dest"), QString("DestMode=2\nMaxLoad=%1\n").arg(c.maxLoad), tmp.file("src"));
    std::mutex seenMutex;
    std::set<std::pair<int, int>> threads;
    std::atomic<bool> running{true};
    std::thread watch([&] {
      while (running) {
        const auto now = ThreadSchedules();
        std::lock_guard lock(seenMutex);
        threads.insert(now.begin(), now.end());
      }
    });
    const int result = Run(nullptr, nullptr, {}, c.priority);
    running = false;
    watch.join();
    ASSERT_EQ(result, 0) << Log().toStdString();
    EXPECT_TRUE(ReadWholeFile(tmp.file("dest/f5.txt")).startsWith("data 5"));
    const auto after = ThreadSchedules();
    threads.insert(after.begin(), after.end());
    if (c.nice == 0) {
      for (const auto& [nice, policy] : threads) EXPECT_EQ(policy, SCHED_OTHER) << nice;
    } else {
      EXPECT_TRUE(threads.count({std::max(base, c.nice), SCHED_BATCH})) << Log().toStdString();
    }
  }
  // The run's own thread keeps its priority.
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), base);
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
}

}  // namespace
