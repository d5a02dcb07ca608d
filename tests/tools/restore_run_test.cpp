// The local restore run: where it refuses to start, how it ends (the status
// table: log, exit code, error flag, the report mail), what the target's file
// system lacks, and emptying the destination.
#include "tools/restore_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QRegularExpression>

#include "engine/core/prompter.h"
#include "platform/mount_table.h"
#include "tools/file_confirmation.h"
#include "program/program_values.h"
#include "support/fat_disk.h"
#include "support/smtp_server.h"
#include "run/drive_ids.h"
#include "task/status_view.h"
#include "tools/restore_backup_fixture.h"
#include "tools/restore_start.h"

namespace {

// Stops the run at the first progress of a file.
class TCancelAtFirstStep : public TQuietProgressView {
 public:
  // Keeps the run's control for SetStepProgress, which can stop nothing until this call has
  // delivered it. The pointer is borrowed: this class never deletes it.
  void ShowProgress(RunControl* control, const QString&, const QString&, const QString&, TProgressOptions, int, int,
                    bool) override {
    control_ = control;
  }
  // The text set last before the stop becomes Cancelled, which is how the test learns which file
  // was interrupted.
  void SetPrompt(const QString& text) override { prompt_ = text; }
  // Cancels at the first step above 0 percent, so the interrupted file has already made some
  // progress. Cancelled is filled before CancelCopy is called and, once it holds a text, keeps
  // later steps from cancelling again.
  void SetStepProgress(int percent) override {
    if (percent > 0 && control_ && Cancelled.isEmpty()) {
      Cancelled = prompt_;
      control_->CancelCopy(false);
    }
  }
  QString Cancelled;  // the file being restored when the run was stopped

 private:
  RunControl* control_ = nullptr;
  QString prompt_;
};

// Keeps the final status page.
class TFinalPage : public TQuietProgressView {
 public:
  // Records the page in the order hint, first status, second status, and returns at once, so no
  // test waits for a user. A later page replaces an earlier one.
  int ShowStatus(TResultStatus mode, const QString& hint, const QString& status1, const QString& status2,
                 uint32_t color, int wait) override {
    Page = {hint, status1, status2};
    Mode = mode;
    return 0;
  }
  QStringList Page;
  // Starts as psOK, so a test that finds psError here knows that the run really showed its final
  // page.
  TResultStatus Mode = psOK;
};

// A status window whose stop button was pressed.
class TStoppedStatus : public StatusView {
 public:
  // Only the title is kept, as proof of which phase opened the window; the other arguments are
  // dropped.
  void ShowStatus(const QString& title, const QString&, bool, int) override { Title = title; }
  void SetStatus(const QString&) override {}
  void SetInfo(const QString&) override {}
  // Answers yes to every query, so the work behind this window is told to stop the first time it
  // asks.
  bool Stopped() const override { return true; }
  void Close() override {}
  QString Title;
};

}  // namespace

// Common ground of the tests below: Setup fills a task with defaults, a test changes single fields
// afterwards, and the fixture's Restore runs it and returns the log lines. The outcome is then
// read from Result, ExitCode, ErrorFlag, RunStatus and NotFound, which the fixture holds, so they
// must be checked before the next Restore.
class RestoreRun : public TRestoreBackupFixture {
 protected:
  // Task restores Source in Mode into Target().
  void Setup(TRestoreTask& task, const QString& source, int mode = rmFiles) {
    task.Source = source;
    task.RestoreMode = mode;
    // A test that wants another destination sets Dest after calling Setup, since this line would
    // overwrite it. The same holds for Overwrite.
    task.Dest = Target();
    task.Overwrite = orAll;
    task.ProtMode = 2;
  }
  // A finished run's log ends with its status line. An empty log is legal here (a refused run
  // writes none) and gives an empty string, because QStringList::last() must not be called on an
  // empty list.
  static QString Final(const QStringList& log) { return log.isEmpty() ? QString() : log.last(); }
};

// A refusal comes before the log is begun: every case expects brError and no log line. NotFound
// tells the two sides apart, 1 for the location of the backup and 2 for the destination.
TEST_F(RestoreRun, RefusesAMissingLocationOrDestinationBeforeAnything) {
  tmp.write("backup/a.txt", "a");
  // The table plans a mount at "planned" from a device that does not exist. The folder itself is
  // there, so a plain check for existence would accept it and the restore would fill the file
  // system beneath the mount point.
  tmp.write("fstab", ("/dev/vk-absent " + tmp.file("planned") + " ext4 defaults 0 0\n").toUtf8());
  ASSERT_EQ(RunShell("mkdir '" + tmp.file("planned") + "'"), 0);
  struct {
    const char* name;
    QString source, dest;
    int mode;
    int notFound;
  } cases[] = {
      {"no source", "", Target(), rmFiles, 1},
      {"missing folder", tmp.file("nothing"), Target(), rmFiles, 1},
      {"missing archive", tmp.file("backup/set.zip"), Target(), rmSingleZip, 1},
      {"no destination", tmp.file("backup"), "", rmFiles, 2},
      {"unmounted mount point", tmp.file("backup"), tmp.file("planned"), rmFiles, 2},
      {"below an unmounted mount point", tmp.file("backup"), tmp.file("planned/restore"), rmFiles, 2},
  };
  // The tables are replaced for the whole process, not for this task alone, so they have to be put
  // back before the test ends. The loop therefore uses EXPECT only: a failing ASSERT would return
  // early and leave the test's fstab in force.
  const TSystemTables saved = SystemTables();
  TSystemTables tables = saved;
  tables.Fstab = tmp.file("fstab");
  SetSystemTables(tables);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRestoreTask task(prefs);
    Setup(task, c.source, c.mode);
    // Set after Setup, which has just put Target() here; two of the cases need an empty path or
    // the unmounted folder instead.
    task.Dest = c.dest;
    const QStringList log = Restore(task);
    EXPECT_EQ(Result, brError);
    EXPECT_EQ(NotFound, c.notFound);
    EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();
  }
  SetSystemTables(saved);
  // Nothing was written into the empty folder on the root file system.
  EXPECT_EQ(TreeNames(tmp.file("planned")), QByteArray());
}

// A task file without a location, or without the folder it restores into,
// says what it lacks and ends as an invalid task, locally and for a server.
TEST_F(RestoreRun, AStartedTaskWithoutLocationOrDestinationSaysWhatItLacks) {
  // A real backup folder for the case that lacks only its destination, so that the location cannot
  // be the reason for the refusal.
  tmp.write("backup/a.txt", "a");
  struct {
    const char* name;
    QString source, dest;
    bool ftp;
    QString message;
  } cases[] = {
      {"no location", "", Target(), false, "Please select the location from which to restore files!"},
      {"blank location", "  ", Target(), false, "Please select the location from which to restore files!"},
      {"no destination", tmp.file("backup"), "", false, "Please specify the directory you want to restore"},
      {"no destination for a server", "", "", true, "Please specify the directory you want to restore"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRestoreTask task(prefs);
    Setup(task, c.source);
    task.Dest = c.dest;
    task.UseFtp = c.ftp;
    task.FtpPar.Host = "127.0.0.1";
    task.FtpPar.Port = 1;  // nothing listens, nor is asked
    // The log's path travels in the task file too; the message is read back from there at the end
    // of each case.
    task.TaskLogName = tmp.file("start.log");
    ASSERT_TRUE(task.SaveTaskFile(tmp.file("t.rsj"))) << task.SaveError.toStdString();
    // A second, fresh task goes to StartRestore with the file's path, so the empty fields it is
    // refused for come out of the saved file and not from the object filled above.
    TRestoreTask started(prefs);
    TRunContext ctx(prefs);
    TQuietProgressView progress;
    ctx.ProgressWindow = &progress;
    EXPECT_EQ(StartRestore(started, ctx, tmp.file("t.rsj"), 0, 0, iaQuiet), brError);
    EXPECT_EQ(ctx.ExitCode, ecInvalidTask);
    EXPECT_EQ(ctx.RunSummary, QStringList{c.message});
    const QString log = QString::fromUtf8(ReadWholeFile(tmp.file("start.log")));
    // The log is split at either kind of line ending and the message must be a whole line:
    // contains() on a string list compares complete entries, not parts of them.
    EXPECT_TRUE(log.split(QRegularExpression("\r?\n")).contains("  *** " + c.message)) << log.toStdString();
    // The first two cases expect the same message. Without removing the log, the second could pass
    // on the line the first one wrote.
    QFile::remove(tmp.file("start.log"));
  }
  EXPECT_FALSE(QFileInfo::exists(Target()));
}

TEST_F(RestoreRun, TwoFailedFilesOfFiveEndWithErrorsAndExitCodeFour) {
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) tmp.write(QString("src/") + name, name);
  // A gzip stream ends with 8 bytes, the checksum and the length of the data. Cutting 6 of them
  // leaves the packed contents intact, so the damage shows only when the end of the stream is
  // checked.
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=1\n"), 0);
  // Two damaged gzip files.
  ASSERT_EQ(RunShell("cd '" + tmp.file("b") + "' && truncate -s -6 2.txt.gz 4.txt.gz"), 0);
  TRestoreTask task(prefs);
  Setup(task, tmp.file("b"));
  TFinalPage page;
  const QStringList log = Restore(task, false, true, &page);
  EXPECT_EQ(Final(log), "  Status: 2 error(s) during restore (3 files restored)") << log.join("\n").toStdString();
  EXPECT_EQ(page.Mode, psError);
  EXPECT_EQ(page.Page, QStringList({"Restore finished", "3 files restored - 2 errors", ""}));
  EXPECT_EQ(ExitCode, ecErrors);
  EXPECT_TRUE(ErrorFlag);
  // Result stays brOK although files failed: it tells that the run took place, while ExitCode and
  // ErrorFlag carry its errors.
  EXPECT_EQ(Result, brOK);
  // The two damaged files must leave nothing behind, not even the contents that could be unpacked
  // before the check failed.
  EXPECT_EQ(TreeNames(Target()), "f 1.txt\nf 3.txt\nf 5.txt\n");
}

// The notification icon's tip follows the run: its action, the task and the
// percentage of the files restored, also in a quiet run without a progress window.
TEST_F(RestoreRun, TheIconsTipFollowsTheFilesRestored) {
  // Joins each call into one entry such as "Restore files|weekly|50", so that action, task name
  // and percentage are compared together.
  class TTipRecorder : public TQuietMain {
   public:
    void SetProgressInfo(const QString& action, const QString& name, int progress) override {
      Infos << action + u'|' + name + u'|' + QString::number(progress);
    }
    QStringList Infos;
  } tip;
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"}) tmp.write(QString("src/") + name, name);
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\n"), 0);
  TRestoreTask task(prefs);
  Setup(task, tmp.file("b"));
  // The tip shows the base name, "weekly", without folder and extension. The path only lends its
  // name: the test creates no such file.
  task.TaskFile = tmp.file("weekly.rsj");
  // Main points to a local object during the run and is cleared directly after it, before any
  // check can leave the test, so that nothing reaches the recorder once it is destroyed.
  Main = &tip;
  Restore(task);
  Main = nullptr;
  EXPECT_EQ(ExitCode, ecSuccess);
  ASSERT_FALSE(tip.Infos.isEmpty());
  EXPECT_EQ(tip.Infos.last(), "Restore files|weekly|100");
  // With four files, 50 stands for two of them and 100 for all four. Finding 50 shows that the tip
  // moves during the run and is not set only at its end.
  EXPECT_TRUE(tip.Infos.contains("Restore files|weekly|50")) << tip.Infos.join(", ").toStdString();
}

TEST_F(RestoreRun, ACancelDuringAFileRemovesOnlyThatFile) {
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) tmp.write(QString("src/") + name, QByteArray(300000, 'x'));
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=0\n"), 0);
  // One file already has an older version at the destination, so the test covers both an
  // interrupted overwrite and an interrupted new file.
  tmp.write("target/b.bin", "old");
  TRestoreTask task(prefs);
    Setup(task, tmp.file("b"));
  TCancelAtFirstStep progress;
  const QStringList log = Restore(task, false, true, &progress);
  // If no step was ever reported, nothing was cancelled and the checks below would mean nothing,
  // so the test ends here.
  ASSERT_FALSE(progress.Cancelled.isEmpty());
  EXPECT_EQ(ExitCode, ecCanceled);
  EXPECT_EQ(RunStatus, "Canceled by user");
  EXPECT_TRUE(Final(log).startsWith("  Status: Canceled by user (")) << log.join("\n").toStdString();
  // The file being written is gone without a trace: b.bin keeps what was
  // there, any other is missing; the files before it are whole.
  const QByteArray names = TreeNames(Target());
  EXPECT_FALSE(names.contains(".vaultkeep-")) << names.toStdString();
  // All three names are five characters long, so the end of the prompt is the file's name,
  // whatever stands before it.
  const QString cancelled = progress.Cancelled.right(5);
  // No order of the files is assumed. Apart from the cancelled one, each may be untouched ("old",
  // or empty for a missing file) or complete with its 300000 bytes; any other size is a file left
  // half written.
  for (const QString name : {"a.bin", "b.bin", "c.bin"}) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray data = ReadWholeFile(Target() + name);
    if (name == cancelled)
      EXPECT_TRUE(name == "b.bin" ? data == "old" : data.isEmpty()) << data.size();
    else
      EXPECT_TRUE(data == "old" || data.isEmpty() || data == QByteArray(300000, 'x')) << data.size();
  }
}

// These failures happen in a run that has started: unlike the refusals before the start, they are
// logged, set an exit code and send a mail, while Result stays brOK.
TEST_F(RestoreRun, NoTargetOrAMissingArchiveIsAFailureThatMails) {
  MakeTree();
  ASSERT_EQ(Backup(tmp.file("z"), "DestMode=7\nCompress=1\n"), 0);
  // Layout 7 stores each folder's archive below the source's own path, so that path is needed to
  // name the archives.
  const QString src = PathBelowDrive(tmp.file("src"));
  TSmtpTestServer::TOptions options;
  options.Out = tmp.file("mail");
  ASSERT_EQ(RunShell("mkdir '" + options.Out + "'"), 0);
  TSmtpTestServer server(options);
  struct {
    const char* name;
    QString source;
    bool origin;
    QString status;
    int exitCode;
    int mails;  // only failures are mailed
  } cases[] = {
      {"no target", tmp.file("z/" + src + "/set.zip"), true,
       "No information found to which source the files are to be restored! Restoring to the source directory needs a backup that keeps a folder per drive (layout 0, folders such as \"DrvR\"): restore to a selected directory instead.",
       ecSourceNotAvailable, 1},
      {"archive missing", tmp.file("z/" + src + "/other.zip"), false,
       "Error on restore! File not found: \"" + tmp.file("z/" + src + "/other.zip") + "\"", ecSourceNotAvailable, 2},
      {"nothing to restore", tmp.file("z/" + src + "/set.zip"), false, "OK", ecSuccess, 2},
  };
  // The last case finds every file there already.
  ASSERT_EQ(RunShell("cp -a '" + tmp.file("src") + "' '" + tmp.file("target") + "'"), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRestoreTask task(prefs);
    Setup(task, c.source, rmZipPerDir);
    task.Origin = c.origin;
    // Existing files are kept. As the target is already a full copy of the source, this leaves the
    // last case without a single file to restore.
    task.Overwrite = orNone;
    task.MailMode = mmError;
    InitMailData(task.MailData);
    task.MailData.SMTP = "127.0.0.1";
    task.MailData.Port = server.Port();
    task.MailData.Sender = "backup@example.org";
    task.MailData.Recipients = "admin@example.org";
    const QStringList log = Restore(task);
    EXPECT_EQ(Result, brOK);
    EXPECT_EQ(RunStatus, c.status);
    EXPECT_EQ(ExitCode, c.exitCode);
    EXPECT_EQ(ErrorFlag, c.exitCode != ecSuccess);
    // The successful case has the status "OK", which does not explain why nothing came back; its
    // log line gives that reason instead of the status.
    const QString reason = c.exitCode == ecSuccess ? "No matching files for Restore found!" : c.status;
    EXPECT_TRUE(log.contains("  ==> " + reason)) << log.join("\n").toStdString();
    // One server serves all cases, so the number is a running total: 1 after the first failure, 2
    // after the second, and still 2 after the success.
    EXPECT_EQ(server.MessageCount(), c.mails);
  }
}

// Files synchronisation cannot delete are errors of the run beside the
// restored files, never taken from their count.
TEST_F(RestoreRun, DeletionsThatFailAreErrorsBesideTheRestoredCount) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) tmp.write(QString("src/") + name, name);
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=0\n"), 0);
  // The destination starts as a copy of the source. With orNone nothing is restored, so the final
  // count is zero and only the deletions can produce errors.
  ASSERT_EQ(RunShell("cp -a '" + tmp.file("src") + "' '" + Target() + "'"), 0);
  // Surplus files in a folder whose entries even root cannot remove.
  for (const char* name : {"x.txt", "y.txt"}) tmp.write(QString("target/stuck/") + name, name);
  const QString stuck = tmp.file("target/stuck");
  ASSERT_EQ(RunShell("chattr +i '" + stuck + "'"), 0) << "an immutable folder needs root and ext4";
  // Clears the immutable flag when the test is left by any path, since the temporary folder could
  // not be removed otherwise. It is created only after chattr has succeeded.
  struct TMutable {
    QString dir;
    ~TMutable() { RunShell("chattr -i '" + dir + "'"); }
  } undo{stuck};
  TRestoreTask task(prefs);
  Setup(task, tmp.file("b"));
  task.Overwrite = orNone;
  // Synchronisation deletes what the backup does not hold. Here that is x.txt and y.txt, whose
  // folder refuses it, which makes the two errors expected below.
  task.Sync = true;
  const QStringList log = Restore(task);
  EXPECT_EQ(log.filter("  *** (").filter("R: Error deleting file: \"stuck/").size(), 2) << log.join("\n").toStdString();
  EXPECT_EQ(Final(log), "  Status: 2 error(s) during restore (No files restored)");
  EXPECT_EQ(ExitCode, ecErrors);
  EXPECT_EQ(ReadWholeFile(stuck + "/x.txt"), "x.txt");
}

TEST_F(RestoreRun, StoppingTheScanEndsWithoutALogLine) {
  MakeTree();
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=0\n"), 0);
  TRestoreTask task(prefs);
    Setup(task, tmp.file("b"));
  TStoppedStatus status;
  const QStringList log = Restore(task, true, false, nullptr, &status);
  EXPECT_EQ(status.Title, "Scanning directories");
  // The window's state is switched to false and back to true, also when the scan is stopped
  // halfway.
  EXPECT_EQ(WindowStates, QList<bool>({false, true}));
  // A stopped scan counts as a run that did not take place, hence brError, but its exit code still
  // says that it was cancelled and not that it failed.
  EXPECT_EQ(Result, brError);
  EXPECT_EQ(ExitCode, ecCanceled);
  EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();
  EXPECT_FALSE(QFileInfo::exists(Target()));
}

TEST_F(RestoreRun, TellsWhatTheTargetsFileSystemLacks) {
  tmp.write("src/a.txt", "a");
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=0\n"), 0);
  TFatDisk fat(tmp);
  if (!fat.Mounted()) GTEST_SKIP() << "no FAT file system";
  // Serves as the start of each expected line and as the filter on the log. The comparison
  // therefore finds a missing line, a surplus one and a wrong order alike.
  const QString lacks = "  *** The file system at the destination does not support ";
  struct {
    const char* name;
    QString dest;
    QStringList lines;
  } cases[] = {
      {"POSIX", Target(), {lacks + "document summaries!"}},
      {"FAT", fat.path() + "/restore",
       {lacks + "file permissions!", lacks + "document summaries!", lacks + "extended attributes!",
        lacks + "creating of symbolic links!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRestoreTask task(prefs);
    Setup(task, tmp.file("b"));
    task.Dest = c.dest;
    // All four features are requested together. The ordinary file system lacks one of them and so
    // gives one line, FAT lacks all four and gives four.
    task.Permissions = task.Summary = task.AltStreams = task.Links = true;
    const QStringList log = Restore(task);
    EXPECT_EQ(log.filter(lacks), c.lines) << log.join("\n").toStdString();
    // The restore goes on.
    EXPECT_EQ(ReadWholeFile(c.dest + "/a.txt"), "a");
  }
}

TEST_F(RestoreRun, EmptiesOnlyASafeSelectedDestination) {
  tmp.write("src/a.txt", "a");
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=0\n"), 0);
  tmp.write("root/old.txt", "old");
  // Makes this folder count as the root of the drive, so the refusal to empty a root can be tried
  // without touching the real one.
  RootDir = tmp.file("root");
  // The mount has to come before the next write: a file written first would be hidden beneath the
  // mounted file system.
  TTmpfsMount mount(tmp.file("m"));
  tmp.write("m/old.txt", "old");
  struct {
    const char* name;
    QString dest;
    QString kept;  // a file that must survive; empty: the destination is emptied
  } cases[] = {
      {"drive root", tmp.file("root"), tmp.file("root/old.txt")},
      {"holds the backup", tmp.path(), tmp.file("b/a.txt")},
      {"mount point", tmp.file("m"), mount.Mounted() ? tmp.file("m/old.txt") : QString()},
      {"a plain folder", Target(), QString()},
  };
  tmp.write("target/old.txt", "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.kept.isEmpty() && c.dest == tmp.file("m") && !mount.Mounted()) continue;
    TRestoreTask task(prefs);
    Setup(task, tmp.file("b"));
    task.Dest = c.dest;
    task.ClearDest = true;
    const QStringList log = Restore(task);
    if (c.kept.isEmpty()) {
      EXPECT_TRUE(log.contains("      Contents of directory was deleted: \"" + Target() + "\"")) << log.join("\n").toStdString();
      // Only the restored file is left: old.txt was deleted before the restore, and the folder
      // itself remains in use.
      EXPECT_EQ(TreeNames(c.dest), "f a.txt\n");
      EXPECT_EQ(ExitCode, ecSuccess);
      continue;
    }
    // An error entry, nothing deleted and nothing restored.
    EXPECT_EQ(log.filter("*** (1) R: Error deleting contents of directory: ").size(), 1) << log.join("\n").toStdString();
    // The message names the directory with a closing "/", which the Dest of these cases does not
    // have.
    EXPECT_EQ(Final(log), "  Status: Error on restore! Error deleting contents of directory: \"" + c.dest +
                              "/\" (No files restored)");
    EXPECT_EQ(ExitCode, ecErrors);
    EXPECT_FALSE(ReadWholeFile(c.kept).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c.dest + "/a.txt") && c.dest != tmp.path());
  }
}

namespace {

// Answers the confirmations: Answer, after deselecting the entries named in Drop.
class TAnswers : public FileConfirmation {
 public:
  // Stores the request for later checks, takes the dropped names out of the selection and then
  // answers. The deselection changes the caller's list itself, which is how a user's choice
  // reaches the run.
  bool ConfirmFileSelection(const TConfirmRequest& request, TFileTransferList& list) override {
    Requests.push_back(request);
    for (int i = 0; i < list.Count(); ++i)
      if (Drop.contains(list.GetFileTransferInfo(i).FName())) list.SetSelected(i, false);
    return Answer;
  }
  bool Answer = true;
  QStringList Drop;
  // Grows with each confirmation and is never emptied here; a test that counts the requests of one
  // run has to clear it first.
  std::vector<TConfirmRequest> Requests;
};

// Keeps the texts shown to the user.
class TUser : public THeadlessPrompter {
 public:
  TUser() : THeadlessPrompter({}, nullptr) {}
  void ShowText(const QString&, const QString& text, int) override { Shown << text; }
  QStringList Shown;
};

}  // namespace

// Three runs with one task build on each other: the first leaves no target, the second restores
// two files, the third finds all files there and only cleans up. Their order cannot be changed.
TEST_F(RestoreRun, AUserConfirmsTheSelectionAndTheSynchronisation) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) tmp.write(QString("src/") + name, name);
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=0\n"), 0);
  TUser user;
  Prompts = &user;
  TAnswers answers;

  // Cancelled: nothing is restored, and that is no failure.
  TRestoreTask task(prefs);
  Setup(task, tmp.file("b"));
  answers.Answer = false;
  QStringList log = Restore(task, true, false, nullptr, nullptr, &answers);
  ASSERT_EQ(answers.Requests.size(), 1u);
  EXPECT_EQ(answers.Requests[0].Mode, cmRestore);
  EXPECT_EQ(answers.Requests[0].Dest, "to: " + Target());
  EXPECT_EQ(answers.Requests[0].Alter, "Mode: overwrite all files");
  // The request counts all three files of the backup, since it is made before the user deselects
  // any.
  EXPECT_EQ(answers.Requests[0].Anzahl, 3);
  EXPECT_TRUE(log.contains("  ==> Canceled by user")) << log.join("\n").toStdString();
  EXPECT_EQ(RunStatus, "OK");
  EXPECT_EQ(Result, brOK);
  EXPECT_FALSE(QFileInfo::exists(Target()));

  // Confirmed without one file: only what stayed selected comes back.
  answers.Answer = true;
  answers.Drop = {"b.txt"};
  log = Restore(task, true, false, nullptr, nullptr, &answers);
  EXPECT_EQ(TreeNames(Target()), "f a.txt\nf c.txt\n") << log.join("\n").toStdString();

  // Nothing to restore: the user is told, and synchronisation still runs.
  tmp.write("target/b.txt", "b.txt");
  // The only file the backup does not hold. With b.txt written beside it, all three files of the
  // backup exist, so nothing is left to restore and one file is left to delete.
  tmp.write("target/surplus.txt", "s");
  task.Overwrite = orNone;
  task.Sync = true;
  // Removes the requests of the two runs before, so that the count below belongs to this run
  // alone.
  answers.Requests.clear();
  log = Restore(task, true, false, nullptr, nullptr, &answers);
  EXPECT_EQ(user.Shown, QStringList({"No matching files for Restore found!\n3 files are already existing!"}));
  // One request, not two: with nothing to restore the user is not asked about a selection, only
  // about the files to be deleted.
  ASSERT_EQ(answers.Requests.size(), 1u);
  EXPECT_EQ(answers.Requests[0].Mode, cmCleanupFiles);
  EXPECT_EQ(answers.Requests[0].Dest, "will be synchronized with \"" + tmp.file("b") + "\"");
  EXPECT_TRUE(log.contains("  ->  No matching files for Restore found!")) << log.join("\n").toStdString();
  EXPECT_TRUE(log.contains("      File was deleted: \"surplus.txt\"")) << log.join("\n").toStdString();
  EXPECT_EQ(Final(log), "  Status: OK (No files restored - 1 file deleted)");
  EXPECT_EQ(TreeNames(Target()), "f a.txt\nf b.txt\nf c.txt\n");
}
