// The deletion of a clean-up on real trees whose times the test sets: exactly
// the selected entries go, with their counts and log lines; read-only files,
// links, folders swapped for links and foreign file systems; the trash.
#include "tools/cleanup_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <ctime>
#include <functional>

#include "engine/core/progress_view.h"
#include "platform/mount_table.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "foundation/unicode_ini_file.h"
#include "task/mail_data.h"
#include "run/main_services.h"
#include "run/run_context.h"
#include "run/run_log.h"
#include "task/status_view.h"
#include "support/core_app.h"
#include "support/env_guard.h"
#include "support/mail_parse.h"
#include "support/quiet_views.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_start.h"
#include "tools/cleanup_task.h"
#include "tools/file_confirmation.h"

namespace {

constexpr int64_t kDay = 86400;

QByteArray Enc(const QString& path) { return QFile::encodeName(path); }

void SetAge(const QString& path, double daysAgo) {
  const time_t t = ::time(nullptr) - time_t(daysAgo * kDay);
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Enc(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// Every name below Dir, relative, sorted; links marked with "@".
QStringList Names(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    out << p.mid(dir.size() + 1) + (QFileInfo(p).isSymLink() ? "@" : "");
  }
  out.sort();
  return out;
}

// A progress view that keeps the status lines and can stop the run at a prompt.
class TRecordingProgress : public TQuietProgressView {
 public:
  void SetPrompt(const QString& text) override {
    prompts << text;
    if (stopAt > 0 && prompts.size() >= stopAt) SetStopped(true);
    if (killAt > 0 && prompts.size() >= killAt) ::raise(SIGKILL);
  }
  void WriteStatus(int index, const QString& text) override {
    if (index == 1) status << text;
  }
  void SetTotalProgress(int percent) override {
    total = percent;
    if (killAtEnd && percent >= 100) ::raise(SIGKILL);
  }
  int ShowStatus(TResultStatus mode, const QString& hint, const QString& line, const QString&, uint32_t,
                 int) override {
    pages << QString("%1 %2: %3").arg(int(mode)).arg(hint, line);
    return answer;
  }
  int answer = 0;  // of the final page

  QStringList prompts, status, pages;
  int stopAt = 0;
  int killAt = 0;  // the process dies at this prompt
  bool killAtEnd = false;  // the process dies once the last file's turn has come
  int total = -1;
};


// A scan's status window whose stop button was pressed at once.
class TStoppedStatus : public StatusView {
 public:
  void ShowStatus(const QString&, const QString&, bool, int) override {}
  void SetStatus(const QString&) override {}
  void SetInfo(const QString&) override {}
  bool Stopped() const override { return true; }
  void Close() override {}
};

// Answers the confirmation as the user would, after Before ran (the time
// between scan and deletion).
class TAnswer : public FileConfirmation {
 public:
  bool ConfirmFileSelection(const TConfirmRequest& request, TFileTransferList& list) override {
    asked = request;
    if (before) before(list);
    return answer;
  }
  bool answer = true;
  std::function<void(TFileTransferList&)> before;
  TConfirmRequest asked;
};

}  // namespace

class CleanupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    root = tmp.file("backup");
    ASSERT_TRUE(QDir().mkpath(root));
    task.Source = root;
    task.AgeMode = 1;  // older than N days
    task.TimeCount = 30;
    saved = SystemTables();
  }
  void TearDown() override { SetSystemTables(saved); }
  // A whole local run with the task's settings, headless: the log's lines.
  TBuResult Run(bool prompt = false, bool quiet = true, StatusView* statusView = nullptr) {
    TRunContext ctx(prefs);
    ctx.ProgressWindow = &progress;
    ctx.StatusWindow = statusView;
    const QString logName = tmp.file("run.log");
    EXPECT_EQ(ctx.Log.OpenLogFile(logMode | pmSummary, logName, false), 0);
    TCleanupRun run(task, ctx);
    run.Confirm = prompt ? &answer : nullptr;
    task.VolSizeText = volText;
    const TBuResult result = run.RunLocalCleanup(prompt, quiet, 0);
    ctx.Log.CloseLogFile();
    log = QString::fromUtf8(ReadWholeFile(logName)).split(u'\n');
    QFile::remove(logName);
    for (QString& l : log) l = l.trimmed();
    status = run.StatusText;
    refusal = run.Refusal;
    errorFlag = run.ErrorFlag;
    exitCode = ctx.ExitCode;
    return result;
  }
  QString Make(const QString& name, double daysAgo, const QByteArray& bytes = "abc") {
    const QString path = tmp.write("backup/" + name, bytes);
    SetAge(path, daysAgo);
    return path;
  }
  QString MakeDir(const QString& name, double daysAgo) {
    const QString path = root + "/" + name;
    EXPECT_TRUE(QDir().mkpath(path));
    SetAge(path, daysAgo);
    return path;
  }
  // Selects with the age mode "older than Days days" (0: all) and the subject.
  void Select(int subject, int days) {
    TCleanupScan scan;
    scan.Subject = subject;
    scan.Age = GetCleanupAgeLimits(days > 0 ? 1 : 0, days, 0, subject == csRootDirs, Date());
    int count = 0;
    QStringList errors;
    list.Clear();
    scan.ScanLocal(root, count, list, errors);
    ASSERT_TRUE(errors.isEmpty());
  }
  // Runs the deletion of the list made by Select; the log's lines.
  QStringList Delete(bool dirs, bool recycle = false) {
    TRunLog log(prefs);
    const QString logName = tmp.file("cleanup.log");
    EXPECT_EQ(log.OpenLogFile(3 | pmSummary, logName, false), 0);
    TCleanupDelete del(log);
    del.EmptyDirs = emptyDirs;
    del.EmptyRoot = emptyRoot;
    del.Progress = &progress;
    errors = files = folders = 0;
    if (dirs) del.DeleteSelectedDirs(root, list, errors, files, folders, recycle);
    else del.DeleteSelectedFiles(root, list, errors, files, recycle);
    log.CloseLogFile();
    QStringList lines = QString::fromUtf8(ReadWholeFile(logName)).split(u'\n');
    QFile::remove(logName);
    for (QString& l : lines) l = l.trimmed();
    return lines;
  }
  static QStringList Errors(const QStringList& log) { return log.filter(QRegularExpression("^\\*\\*\\* \\(\\d+\\) C: ")); }

  TVkSettings prefs = FactorySettings();
  TTempDir tmp;
  QString root;
  TFileTransferList list;
  TRecordingProgress progress;
  bool emptyDirs = true, emptyRoot = false;
  int errors = 0, files = 0, folders = 0;
  // A test SMTP server's options, and the task's mail to it on errors.
  TSmtpTestServer::TOptions MailServer() {
    TSmtpTestServer::TOptions o;
    o.Out = tmp.file("mail");
    return o;
  }
  void MailOnErrors(uint16_t port) {
    InitMailData(task.MailData);
    task.MailData.SMTP = "127.0.0.1";
    task.MailData.Port = port;
    task.MailData.Sender = "Reports";
    task.MailData.ReplyTo = "backup@example.org";
    task.MailData.Recipients = "admin@example.org";
    task.MailData.ZipMode = zmNo;
    task.MailMode = mmError;
  }

  TCleanupTask task{prefs};
  int logMode = 3;  // of a whole run's log
  TAnswer answer;
  QString volText;
  QStringList log;
  QString status, refusal;
  bool errorFlag = false;
  int exitCode = 0;  // of the last run
  TSystemTables saved;
};

TEST_F(CleanupRun, FilesOlderThanTheLimitGoAndFoldersThatBecameEmptyToo) {
  struct {
    bool emptyDirs;
    QStringList left;
  } cases[] = {
      {true, {"$TimeStamp.vku", "c", "c/new.txt", "new.txt"}},
      {false, {"$TimeStamp.vku", "a", "a/b", "c", "c/new.txt", "new.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emptyDirs);
    ASSERT_TRUE(QDir(root).removeRecursively());
    Make("old.txt", 40);
    Make("new.txt", 2);
    Make("a/old1.txt", 35);
    Make("a/b/old2.txt", 31);
    Make("c/new.txt", 1);
    Make("c/old.txt", 50);
    ASSERT_EQ(::chmod(Enc(Make("c/readonly.txt", 60)).constData(), 0444), 0);
    Make("$TimeStamp.vku", 90);
    Select(csFiles, 30);
    emptyDirs = c.emptyDirs;
    const QStringList log = Delete(false);
    EXPECT_EQ(Names(root), c.left);
    EXPECT_EQ(files, 5);
    EXPECT_EQ(errors, 0);
    for (const char* name : {"old.txt", "a/old1.txt", "a/b/old2.txt", "c/old.txt", "c/readonly.txt"})
      EXPECT_TRUE(log.contains(QString("File was deleted: \"%1\"").arg(name))) << name;
    EXPECT_EQ(progress.status.last(), "5 files deleted");
    EXPECT_EQ(progress.total, 100);
    EXPECT_EQ(log.contains("=> Delete empty directories"), c.emptyDirs);
    EXPECT_EQ(log.contains(QString("Empty directory was deleted: \"%1/a/b\"").arg(root)), c.emptyDirs);
    EXPECT_EQ(log.contains(QString("Directory is not empty: \"%1/c\" (1 file)").arg(root)), c.emptyDirs);
    EXPECT_TRUE(Errors(log).isEmpty());
  }
}

// The cleaned folder is the task's own (a backup's destination): emptied, it
// stays, with or without "Retain empty root directories".
TEST_F(CleanupRun, CleanedFolderThatBecameEmptyStays) {
  for (bool removeRoot : {false, true}) {
    SCOPED_TRACE(removeRoot);
    Make("x/old.txt", 40);
    Select(csFiles, 0);
    emptyRoot = removeRoot;
    Delete(false);
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(Names(root), QStringList());
    EXPECT_EQ(files, 1);
  }
}

TEST_F(CleanupRun, RootFoldersGoWithEverythingInThemAndTheNewestStays) {
  for (const char* d : {"2020-01-01", "2020-02-01", "2020-03-01"}) {
    Make(QString(d) + "/f1.txt", 40);
    Make(QString(d) + "/sub/f2.txt", 40);
    const QString ro = Make(QString(d) + "/sub/deep/ro.txt", 40);
    ASSERT_EQ(::chmod(Enc(ro).constData(), 0400), 0);
  }
  Make("2020-03-01/keep-me.txt", 1);
  SetAge(root + "/2020-01-01", 40);
  SetAge(root + "/2020-02-01", 39);
  SetAge(root + "/2020-03-01", 38);
  Make("loose.txt", 90);
  Select(csRootDirs, 30);
  emptyRoot = true;

  const QStringList log = Delete(true);
  // The newest root folder is never selected.
  EXPECT_EQ(Names(root), QStringList({"2020-03-01", "2020-03-01/f1.txt", "2020-03-01/keep-me.txt", "2020-03-01/sub",
                                      "2020-03-01/sub/deep", "2020-03-01/sub/deep/ro.txt", "2020-03-01/sub/f2.txt",
                                      "loose.txt"}));
  EXPECT_EQ(folders, 2);
  EXPECT_EQ(files, 6);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(log.contains("Directory was deleted: \"2020-01-01\" (3 files)"));
  EXPECT_TRUE(log.contains("=> Subdirectory: 2020-02-01"));
  EXPECT_TRUE(log.contains("File was deleted: \"2020-02-01/sub/deep/ro.txt\""));
  EXPECT_TRUE(log.contains("Empty directory was deleted: \"2020-02-01/sub/deep\""));
  EXPECT_EQ(progress.status, QStringList({"1 directories deleted", "2 directories deleted"}));
}

TEST_F(CleanupRun, RetainEmptyRootKeepsTheRootFoldersEmpty) {
  Make("2020-01-01/a/f.txt", 40);
  Make("2020-01-01/g.txt", 40);
  SetAge(root + "/2020-01-01", 40);
  MakeDir("2024-01-01", 1);
  emptyRoot = false;
  Select(csRootDirs, 30);
  const QStringList log = Delete(true);
  EXPECT_EQ(Names(root), QStringList({"2020-01-01", "2024-01-01"}));
  EXPECT_EQ(files, 2);
  EXPECT_TRUE(log.contains("Directory was deleted: \"2020-01-01\" (2 files)"));
}

TEST_F(CleanupRun, LinksGoThemselvesAndTheirTargetsStay) {
  const QString outside = tmp.write("outside/precious.txt", "keep");
  SetAge(outside, 400);
  SetAge(tmp.file("outside"), 400);
  Make("2020-01-01/f.txt", 40);
  ASSERT_EQ(::symlink(Enc(tmp.file("outside")).constData(), Enc(root + "/2020-01-01/dirlink").constData()), 0);
  ASSERT_EQ(::symlink(Enc(outside).constData(), Enc(root + "/2020-01-01/filelink").constData()), 0);
  SetAge(root + "/2020-01-01", 40);
  MakeDir("2024-01-01", 1);
  Select(csRootDirs, 30);
  emptyRoot = true;
  const QStringList log = Delete(true);
  EXPECT_EQ(Names(root), QStringList({"2024-01-01"}));
  EXPECT_EQ(Names(tmp.file("outside")), QStringList({"precious.txt"}));
  EXPECT_EQ(ReadWholeFile(outside), "keep");
  EXPECT_EQ(files, 3);
  EXPECT_EQ(errors, 0);
}

TEST_F(CleanupRun, FolderSwappedForALinkAfterTheScanLosesNothingOutside) {
  const QString outside = tmp.file("outside");
  tmp.write("outside/sub/precious.txt", "keep");
  tmp.write("outside/other.txt", "keep");
  for (bool dirs : {false, true}) {
    SCOPED_TRACE(dirs);
    Make("2020-01-01/sub/old.txt", 40);
    Make("2020-01-01/other.txt", 40);
    SetAge(root + "/2020-01-01", 40);
    MakeDir("2024-01-01", 1);
    Select(dirs ? csRootDirs : csFiles, 30);
    // Between the scan and the deletion the dated folder becomes a link out.
    ASSERT_TRUE(QDir(root + "/2020-01-01").removeRecursively());
    ASSERT_EQ(::symlink(Enc(outside).constData(), Enc(root + "/2020-01-01").constData()), 0);
    const QStringList log = Delete(dirs);
    EXPECT_EQ(Names(outside), QStringList({"other.txt", "sub", "sub/precious.txt"}));
    EXPECT_GE(errors, 1);
    EXPECT_EQ(files, 0);
    EXPECT_FALSE(Errors(log).isEmpty());
    ASSERT_TRUE(QFile::remove(root + "/2020-01-01"));
  }
}

// A log without a line per folder lets the run find the folders that
// became empty from what the scan listed instead of listing every folder
// again: the same folders go, also after changes between the scan and the
// deletion, and nothing outside or on another file system is touched.
TEST_F(CleanupRun, FoldersThatBecameEmptyAreTheSameWhetherListedAgainOrNot) {
  const QString outside = tmp.file("outside");
  tmp.write("outside/precious.txt", "keep");
  QStringList left[2];
  for (int round = 0; round < 2; ++round) {
    logMode = round == 0 ? 3 : 1;
    SCOPED_TRACE(logMode);
    ASSERT_TRUE(QDir(root).removeRecursively());
    Make("new.txt", 1);
    Make("a/old.txt", 40);
    Make("a/b/old.txt", 40);
    Make("c/new.txt", 1);
    Make("c/old.txt", 40);
    MakeDir("empty/nested", 1);
    MakeDir(kDeletingPrefix + "x", 1);
    Make("late/old.txt", 40);
    Make("kept/old.txt", 40);
    Make("gone/sub/old.txt", 40);
    Make("swapped/old.txt", 40);
    Make("l/old.txt", 40);
    ASSERT_EQ(::symlink(Enc(outside).constData(), Enc(root + "/l/link").constData()), 0);
    const QString mnt = MakeDir("m/mnt", 1);
    const bool mounted = RunShell("mount -t tmpfs -o size=1m tmpfs '" + mnt + "' 2>/dev/null") == 0;
    answer.answer = true;
    answer.before = [&](TFileTransferList& list) {
      Make("late/late.txt", 1);
      for (int i = 0; i < list.Count(); ++i)
        if (list.GetFileTransferInfo(i).FSource.Path().endsWith("/kept/old.txt")) list.SetSelected(i, false);
      ASSERT_TRUE(QDir(root + "/gone").removeRecursively());
      ASSERT_TRUE(QDir(root + "/swapped").removeRecursively());
      ASSERT_EQ(::symlink(Enc(outside).constData(), Enc(root + "/swapped").constData()), 0);
    };
    Run(true, false);
    left[round] = Names(root);
    if (mounted) RunShell("umount '" + mnt + "'");
    QStringList expected{"c", "c/new.txt", "kept", "kept/old.txt", "l", "l/link@", "late", "late/late.txt",
                         "late/old.txt", "new.txt", "swapped@"};
    // An empty folder on another file system stays; without it its folder goes.
    if (mounted) expected << "m" << "m/mnt";
    expected.sort();
    // "late/old.txt" went; "late" stays with the file that came.
    expected.removeOne("late/old.txt");
    EXPECT_EQ(left[round], expected);
    EXPECT_EQ(Names(outside), QStringList({"precious.txt"}));
    // The files of the folders that went or became a link (the short log has no error entries).
    if (logMode == 3) {
      EXPECT_EQ(Errors(log).size(), 2);
    }
    EXPECT_EQ(exitCode, 4);
    if (mounted) QDir(root + "/m").removeRecursively();
  }
  EXPECT_EQ(left[0], left[1]);
}

TEST_F(CleanupRun, FileThatCannotBeDeletedIsAnErrorAndTheOthersGo) {
  // As nobody: the files of a folder that nobody may write stay.
  Make("free/a.txt", 40);
  Make("free/b.txt", 40);
  Make("locked/c.txt", 40);
  Select(csFiles, 30);
  ASSERT_EQ(RunShell(QString("chown -R nobody:nogroup '%1' && chown root:root '%2' && chmod 755 '%2'")
                         .arg(tmp.path(), root + "/locked")),
            0);
  const QString result = RunUnprivileged([&] {
    const QStringList log = Delete(false);
    return QString("%1 %2|").arg(files).arg(errors) + Errors(log).join("|");
  });
  EXPECT_TRUE(result.startsWith("2 1|*** (1) C: Error deleting file: \"locked/c.txt\"")) << result.toStdString();
  EXPECT_EQ(Names(root), QStringList({"locked", "locked/c.txt"}));
}

TEST_F(CleanupRun, StopEndsTheDeletionAndRemovesNoFolder) {
  for (int i = 0; i < 4; ++i) Make(QString("d%1/f.txt").arg(i), 40);
  Select(csFiles, 0);
  progress.stopAt = 2;
  const QStringList log = Delete(false);
  EXPECT_EQ(files, 2);
  EXPECT_FALSE(log.contains("=> Delete empty directories"));
  EXPECT_EQ(Names(root).filter(QRegularExpression("^d\\d$")).size(), 4);
}

// A run killed while it empties a root folder leaves no half backup that a
// scan takes for the newest; the next run finishes that folder.
TEST_F(CleanupRun, ARunKilledInsideARootFolderIsFinishedByTheNext) {
  for (const char* f : {"old/a/f1.txt", "old/a/f2.txt", "old/b/f3.txt", "old/top.txt"}) Make(f, 40);
  for (const char* d : {"old/a", "old/b", "old"}) SetAge(root + "/" + d, 40);
  Make("mid/m.txt", 10);
  SetAge(root + "/mid", 10);
  Make("new/n.txt", 1);
  SetAge(root + "/new", 1);
  task.Subject = csRootDirs;
  task.TimeCount = 20;
  // Prompts: the root folder, then each of its subfolders as it is emptied:
  // the run dies when the second subfolder's turn comes.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    progress.killAt = 3;
    Run();
    ::_exit(1);
  }
  int wait = 0;
  ASSERT_EQ(::waitpid(child, &wait, 0), child);
  ASSERT_TRUE(WIFSIGNALED(wait));
  const QStringList left = Names(root);
  EXPECT_FALSE(left.contains("old"));
  EXPECT_EQ(left.filter(QRegularExpression("^\\.vaultkeep-deleting-[^/]+$")).size(), 1) << left.join(" ").toStdString();

  // Older than 5 days: the middle one goes, the newest stays, and what the
  // killed run left is finished.
  task.TimeCount = 5;
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Names(root), QStringList({"new", "new/n.txt"}));
  EXPECT_TRUE(log.filter("Finishing an interrupted deletion: \"old\"").size() == 1) << log.join("\n").toStdString();
  EXPECT_TRUE(Errors(log).isEmpty());
}

// A run killed after it deleted the files but before it removed the
// folders they left empty: the next run removes those, also when it has
// nothing else to delete; an empty folder of the user's that no deleted file
// lay in, and one that got a file since, stay.
TEST_F(CleanupRun, FoldersAKilledRunEmptiedGoWithTheNext) {
  for (const char* f : {"a/b/old1.txt", "a/b/old2.txt", "a/old3.txt", "c/old.txt", "refilled/old.txt", "keep/old.txt"})
    Make(f, 40);
  Make("keep/new.txt", 1);
  MakeDir("mine/empty", 40);
  Select(csFiles, 30);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    progress.killAtEnd = true;
    Delete(false);
    ::_exit(1);
  }
  int wait = 0;
  ASSERT_EQ(::waitpid(child, &wait, 0), child);
  ASSERT_TRUE(WIFSIGNALED(wait));
  ASSERT_EQ(Names(root), QStringList({"a", "a/b", "c", "keep", "keep/new.txt", "mine", "mine/empty", "refilled"}));
  Make("refilled/mine.txt", 1);

  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Names(root), QStringList({"keep", "keep/new.txt", "mine", "mine/empty", "refilled", "refilled/mine.txt"}));
  EXPECT_TRUE(Errors(log).isEmpty()) << log.join("\n").toStdString();
  // Done once: a later run finds no record left.
  MakeDir("a", 40);
  EXPECT_EQ(Run(), brOK);
  EXPECT_TRUE(QFileInfo(root + "/a").isDir());
}

// An empty folder made to hide a root folder in, which a run killed before
// it wrote its journal leaves, goes with the next run, also when that has
// nothing else to delete; someone's folder of that name with files stays.
TEST_F(CleanupRun, AnEmptyHidingFolderAKilledRunLeftGoesWithTheNext) {
  task.Subject = csRootDirs;
  task.TimeCount = 100;
  Make("new/n.txt", 1);
  MakeDir(kDeletingPrefix + "Ab12Cd", 40);
  Make(kDeletingPrefix + "Ef34Gh/kept.txt", 40);
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(Names(root), QStringList({kDeletingPrefix + "Ef34Gh", kDeletingPrefix + "Ef34Gh/kept.txt", "new", "new/n.txt"}));
  EXPECT_TRUE(Errors(log).isEmpty()) << log.join("\n").toStdString();
}

// A free-space goal that only deleting every file could reach deletes
// nothing and ends with a warning; with files that stay anyway the oldest go.
TEST_F(CleanupRun, AFreeSpaceGoalNeverEmptiesTheBackup) {
  struct {
    const char* name;
    const char* volText;
    int ageMode;  // 0 all, 1 older than 15 days
    QStringList left;
    const char* goal;  // as the warning names it; none: no warning
  } cases[] = {
      {"beyond every file", "1 GB", 0, {"$TimeStamp.vku", "a.bin", "c.bin", "sub", "sub/b.bin"}, "954 MiB"},
      {"reached by the last file only", "2500", 0, {"$TimeStamp.vku", "a.bin", "c.bin", "sub", "sub/b.bin"},
       "2.44 KiB"},
      {"a new file stays anyway", "1 GB", 1, {"$TimeStamp.vku", "c.bin"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir(root).removeRecursively());
    Make("a.bin", 40, QByteArray(1000, 'a'));
    Make("sub/b.bin", 30, QByteArray(1000, 'b'));
    Make("c.bin", 1, QByteArray(1000, 'c'));
    Make("$TimeStamp.vku", 90);
    task.AgeMode = c.ageMode;
    task.TimeCount = 15;
    task.DelVol = true;
    volText = c.volText;
    Run();
    EXPECT_EQ(Names(root), c.left);
    EXPECT_EQ(exitCode, c.goal ? 4 : 0);
    const QStringList warnings = log.filter("*** Warning: freeing ");
    if (!c.goal) {
      EXPECT_TRUE(warnings.isEmpty());
      EXPECT_EQ(status, "OK");
    } else {
      ASSERT_EQ(warnings.size(), 1) << log.join("\n").toStdString();
      EXPECT_EQ(warnings[0], QString("*** Warning: freeing %1 would delete every file of the backup (2.93 KiB in all): "
                                     "no file is deleted to free space")
                                 .arg(c.goal));
      EXPECT_EQ(status, "1 warning(s) on cleanup");
      EXPECT_TRUE(errorFlag);
    }
  }
}

// "/" in any spelling is the whole system, never a backup: refused before
// anything is read (the scan's window would stop a run that got so far).
TEST_F(CleanupRun, TheRootFolderIsRefusedInEverySpelling) {
  const QString up = tmp.file("up");
  ASSERT_EQ(::symlink("/", Enc(up).constData()), 0);
  TStoppedStatus stopNow;
  for (const QString& folder : {QString("/"), QString("/.."), QString("/tmp/.."), QString("/./"), up}) {
    SCOPED_TRACE(folder.toStdString());
    task.Source = folder;
    EXPECT_EQ(Run(false, false, &stopNow), brError);
    EXPECT_EQ(exitCode, 6);
    EXPECT_EQ(refusal, "The root directory cannot be cleaned up: \"" + folder + "\"");
  }
}

TEST_F(CleanupRun, TrashHoldsTheDeletedItemsWithTheirInfo) {
  TEnvGuard env;
  const QString data = tmp.file("data");
  env.set("XDG_DATA_HOME", Enc(data));
  for (int i = 0; i < 12; ++i) Make(QString("2020-01-01/s%1/f%2.txt").arg(i % 3).arg(i), 40);
  SetAge(root + "/2020-01-01", 40);
  MakeDir("2024-01-01", 1);
  Select(csRootDirs, 30);
  QStringList log = Delete(true, true);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(files, 12);
  EXPECT_TRUE(log.contains("Directory was moved to Recycle Bin: \"2020-01-01\" (12 files)"));
  EXPECT_EQ(Names(data + "/Trash/files/2020-01-01").filter(".txt").size(), 12);
  const QByteArray info = ReadWholeFile(data + "/Trash/info/2020-01-01.trashinfo");
  EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + Enc(root) + "/2020-01-01\nDeletionDate=")) << info.toStdString();

  Make("old.txt", 40);
  Select(csFiles, 30);
  log = Delete(false, true);
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(log.contains("File was moved to Recycle Bin: \"old.txt\""));
  EXPECT_TRUE(QFileInfo::exists(data + "/Trash/files/old.txt"));
  EXPECT_TRUE(QFileInfo::exists(data + "/Trash/info/old.txt.trashinfo"));

  // Without a usable trash the entry fails and stays.
  env.set("XDG_DATA_HOME", Enc(tmp.write("not-a-folder", "x")));
  Make("old2.txt", 40);
  Select(csFiles, 30);
  log = Delete(false, true);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(Errors(log).size(), 1);
  EXPECT_TRUE(QFileInfo::exists(root + "/old2.txt"));
}

TEST_F(CleanupRun, NothingOnAnotherFileSystemBelowTheCleanedFolderIsTouched) {
  for (bool dirs : {false, true}) {
    SCOPED_TRACE(dirs);
    ASSERT_TRUE(QDir(root).removeRecursively());
    Make("2020-01-01/f.txt", 40);
    const QString mnt = MakeDir("2020-01-01/mnt", 40);
    if (RunShell("mount -t tmpfs -o size=1m tmpfs '" + mnt + "' 2>/dev/null") != 0) GTEST_SKIP() << "no tmpfs mount";
    Make("2020-01-01/mnt/other.txt", 40);
    SetAge(mnt, 40);
    SetAge(root + "/2020-01-01", 40);
    MakeDir("2024-01-01", 1);
    Select(dirs ? csRootDirs : csFiles, 30);
    emptyRoot = true;
    const QStringList log = Delete(dirs);
    const QStringList left = Names(root);
    RunShell("umount '" + mnt + "'");
    EXPECT_TRUE(left.contains("2020-01-01/mnt/other.txt"));
    EXPECT_FALSE(left.contains("2020-01-01/f.txt"));
    EXPECT_EQ(files, 1);
    EXPECT_EQ(errors, 1);
    // The folder of the other file system, and for root folders the root folder that stays.
    EXPECT_EQ(Errors(log).size(), dirs ? 2 : 1);
  }
}


TEST_F(CleanupRun, DeletesTheOldFilesAndReportsThem) {
  Make("old.txt", 40);
  Make("a/old.txt", 40);
  Make("new.txt", 1);
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Names(root), QStringList({"new.txt"}));
  EXPECT_EQ(status, "OK");
  EXPECT_FALSE(errorFlag);
  EXPECT_TRUE(log.contains("Mode: Delete files"));
  EXPECT_TRUE(log.contains("Selection: Only files older than 30 days"));
  EXPECT_TRUE(log.contains("Directory: " + root));
  EXPECT_TRUE(log.contains("Status: OK (2 files deleted)"));
  EXPECT_EQ(progress.pages, QStringList({"0 Cleanup completed: 2 files deleted"}));
}

TEST_F(CleanupRun, FolderThatIsNotAvailableDeletesNothing) {
  // A planned mount point with nothing mounted, holding an old file of its own.
  Make("old.txt", 40);
  tmp.write("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vkfix-root rw\n");
  tmp.write("fstab", ("/dev/vkfix-absent " + root + " ext4 noauto 0 0\n").toUtf8());
  TSystemTables t = saved;
  t.MountInfo = tmp.file("mountinfo");
  t.Fstab = tmp.file("fstab");
  SetSystemTables(t);
  EXPECT_EQ(Run(), brError);
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(Names(root), QStringList({"old.txt"}));
  EXPECT_TRUE(progress.pages.isEmpty());

  SetSystemTables(saved);
  task.Source = tmp.file("missing");
  EXPECT_EQ(Run(), brError);
  EXPECT_EQ(exitCode, 3);
}

TEST_F(CleanupRun, NoOriginFoundIsNotAvailableAndNothingGoes) {
  Make("old.txt", 40);
  task.SyncMode = syOrigin;
  task.DriveId = "Drv?";
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 3);
  EXPECT_TRUE(errorFlag);
  EXPECT_TRUE(log.contains("==> No info found for synchronizing with origin!"));
  EXPECT_EQ(Names(root), QStringList({"old.txt"}));
}

TEST_F(CleanupRun, TheUserDecidesWhatGoes) {
  Make("a.txt", 40);
  Make("b.txt", 40);
  answer.answer = false;
  EXPECT_EQ(Run(true, false), brOK);
  EXPECT_TRUE(log.contains("==> Canceled by user"));
  EXPECT_EQ(status, "OK");
  EXPECT_EQ(Names(root), QStringList({"a.txt", "b.txt"}));
  EXPECT_EQ(answer.asked.Mode, cmCleanupFiles);
  EXPECT_EQ(answer.asked.Anzahl, 2);

  answer.answer = true;
  answer.before = [&](TFileTransferList& list) {
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetFileTransferInfo(i).FSource.Path().endsWith("/b.txt")) list.SetSelected(i, false);
  };
  EXPECT_EQ(Run(true, false), brOK);
  EXPECT_EQ(Names(root), QStringList({"b.txt"}));
  EXPECT_EQ(exitCode, 0);
}

TEST_F(CleanupRun, FailedDeletionsEndWithErrorsAndExitCode4) {
  // While the user looks at the list, a dated folder becomes a link out.
  tmp.write("outside/f.txt", "keep");
  for (const char* d : {"2020-01-01", "2020-02-01"}) {
    Make(QString(d) + "/f.txt", 40);
    SetAge(root + "/" + d, 40);
  }
  MakeDir("2024-01-01", 1);
  task.Subject = csRootDirs;
  answer.before = [&](TFileTransferList&) {
    QDir(root + "/2020-01-01").removeRecursively();
    ASSERT_EQ(::symlink(Enc(tmp.file("outside")).constData(), Enc(root + "/2020-01-01").constData()), 0);
  };
  EXPECT_EQ(Run(true, false), brOK);
  EXPECT_EQ(exitCode, 4);
  EXPECT_EQ(status, "1 error(s) on deleting");
  EXPECT_TRUE(errorFlag);
  EXPECT_EQ(progress.pages,
            QStringList({"2 Cleanup completed: 2 directories deleted - 1 error (1 file deleted)"}));
  EXPECT_EQ(ReadWholeFile(tmp.file("outside/f.txt")), "keep");
  EXPECT_TRUE(log.contains("Status: 1 error(s) on deleting (2 directories deleted - 1 file deleted)"));
}

TEST_F(CleanupRun, InvalidFreeSpaceTextEndsWithExitCode6BeforeAnyScan) {
  Make("old.txt", 40);
  task.DelVol = true;
  volText = "lots";
  EXPECT_EQ(Run(), brError);
  EXPECT_EQ(exitCode, 6);
  EXPECT_EQ(Names(root), QStringList({"old.txt"}));
}

// The free-space selection on a small real file system.
class CleanupFreeSpace : public CleanupRun {
 protected:
  void TearDown() override {
    if (mounted) RunShell("umount '" + root + "'");
    CleanupRun::TearDown();
  }
  static int64_t Free(const QString& path) {
    struct statvfs st {};
    EXPECT_EQ(::statvfs(Enc(path).constData(), &st), 0);
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
  }
  bool mounted = false;
};

TEST_F(CleanupFreeSpace, TheOldestFilesThatPassTheAmountGo) {
  mounted = RunShell("mount -t tmpfs -o size=16m tmpfs '" + root + "' 2>/dev/null") == 0;
  if (!mounted) GTEST_SKIP() << "no tmpfs mount";
  const QByteArray data(1536 * 1024, 'x');
  for (int i = 0; i < 8; ++i) Make(QString("set%1/f%2.bin").arg(i % 2).arg(i), 80 - i * 10, data);
  const int64_t before = Free(root);
  task.AgeMode = 0;
  task.DelVol = true;
  volText = "5 MB";
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 0);
  // 1.5 MiB each: three stay below 5 MB, the fourth passes it.
  EXPECT_EQ(Names(root), QStringList({"set0", "set0/f4.bin", "set0/f6.bin", "set1", "set1/f5.bin", "set1/f7.bin"}));
  EXPECT_GE(Free(root) - before, 5 * 1000 * 1000);
  EXPECT_TRUE(log.contains("Status: OK (4 files deleted)"));
}

TEST_F(CleanupRun, TheReportMailGoesOnErrorsWithTheStatus) {
  ASSERT_TRUE(QDir().mkpath(tmp.file("mail")));
  TSmtpTestServer server(MailServer());
  MailOnErrors(server.Port());
  Make("old.txt", 40);
  // A run without errors sends nothing.
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(server.MessageCount(), 0);

  // No synchronisation source: nothing goes, and the mail says why.
  Make("old.txt", 40);
  task.SyncMode = syOrigin;
  task.DriveId = "Drv?";
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 3);
  ASSERT_EQ(server.MessageCount(), 1) << log.join("\n").toStdString();
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  EXPECT_TRUE(MailHeader(m, "Subject").startsWith("Vaultkeep: Cleanup on ")) << MailHeader(m, "Subject").toStdString();
  const QString body = QString::fromUtf8(MailPayload(m["root"].toObject()));
  EXPECT_TRUE(body.contains("==> No info found for synchronizing with origin!")) << body.toStdString();
  EXPECT_TRUE(QFileInfo::exists(root + "/old.txt"));
}

// The unattended start of a clean-up task file.
class CleanupStart : public CleanupRun {
 protected:
  // Saves the fixture's task as a task file whose log goes to the test folder.
  QString Save() {
    task.TaskLogName = tmp.file("start.log");
    task.ProtMode = 2;
    const QString file = tmp.file("T.cuj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  TBuResult Start(const QString& file, TInteraction mode = iaQuiet) {
    TRunContext ctx(prefs);
    ctx.ProgressWindow = &progress;
    TCleanupTask loaded(prefs);
    const TBuResult result = StartClean(loaded, ctx, file, 0, 0, mode);
    exitCode = ctx.ExitCode;
    log = QString::fromUtf8(ReadWholeFile(tmp.file("start.log"))).split(u'\n');
    for (QString& l : log) l = l.trimmed();
    QFile::remove(tmp.file("start.log"));
    return result;
  }
};

TEST_F(CleanupStart, ATaskFileRunsUnattended) {
  Make("old.txt", 40);
  Make("a/old.txt", 40);
  Make("new.txt", 1);
  EXPECT_EQ(Start(Save()), brOK);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Names(root), QStringList({"new.txt"}));
  EXPECT_FALSE(log.filter("Clean up backup directory").isEmpty());
  EXPECT_TRUE(log.contains("Status: OK (2 files deleted)")) << log.join("\n").toStdString();
}

TEST_F(CleanupStart, ARunThatCannotStartIsLoggedAndMailed) {
  ASSERT_TRUE(QDir().mkpath(tmp.file("mail")));
  TSmtpTestServer server(MailServer());
  MailOnErrors(server.Port());
  task.Source = tmp.file("missing");
  const QString file = Save();
  EXPECT_EQ(Start(file), brError);
  EXPECT_EQ(exitCode, 3);
  const QString reason = QString("Could not find directory: \"%1\"").arg(tmp.file("missing"));
  EXPECT_TRUE(log.contains("*** " + reason)) << log.join("\n").toStdString();
  ASSERT_EQ(server.MessageCount(), 1) << log.join("\n").toStdString();
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  EXPECT_TRUE(QString::fromUtf8(MailPayload(m["root"].toObject())).contains("*** " + reason));

  // Values that could not be read decide nothing; the log names the key and
  // the task file. An empty folder is no folder to look for.
  task.Source = root;
  Make("old.txt", 40);
  task.MailMode = mmNone;
  const struct {
    const char* name;
    std::function<void(TUnicodeIniFile&)> edit;
    QString reason;
  } invalid[] = {
      {"no date",
       [](TUnicodeIniFile& ini) {
         ini.DeleteKey("Cleanup", "Date");
         ini.WriteInteger("Cleanup", "Mode", 5);
       },
       "Invalid task configuration: key \"Date\" in \"" + file + "\""},
      {"unknown age mode", [](TUnicodeIniFile& ini) { ini.WriteInteger("Cleanup", "Mode", 99); },
       "Invalid task configuration: key \"Mode\" in \"" + file + "\""},
      {"no free-space amount",
       [](TUnicodeIniFile& ini) {
         ini.WriteBool("Cleanup", "FreeSpace", true);
         ini.WriteInteger("Cleanup", "SpaceSize", 0);
       },
       "Invalid task configuration: key \"SpaceSize\" in \"" + file + "\""},
      {"empty folder", [](TUnicodeIniFile& ini) { ini.WriteString("Cleanup", "Directory", ""); },
       "No directory specified!"},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.name);
    Save();
    {
      TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
      c.edit(ini);
      ini.Save();
    }
    EXPECT_EQ(Start(file), brError);
    EXPECT_EQ(exitCode, 6);
    EXPECT_TRUE(log.contains("*** " + c.reason)) << log.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + "/old.txt"));
  }

  EXPECT_EQ(Start(tmp.file("none.cuj")), brError);
  EXPECT_EQ(exitCode, 1);
}

// What the window's owner sees of a run: the log, the window, the exit code.
class TWindowServices : public MainServices {
 public:
  void SetExitCode(int, int) override {}
  void ShowLog(const QString& logFile) override { shownLogs << logFile; }
  void PerformAction(TBuResult result) override { actions << int(result); }
  QStringList shownLogs;
  QList<int> actions;
};

class TStatusRecorder : public StatusView {
 public:
  void ShowStatus(const QString&, const QString&, bool, int) override {}
  void SetStatus(const QString&) override {}
  void SetInfo(const QString&) override {}
  void Close() override {}
  bool Stopped() const override { return false; }
};

TEST_F(CleanupStart, TheStartButtonRunsTheWindowsTaskAndSaysWhyItCouldNot) {
  TWindowServices main;
  TStatusRecorder scanStatus;
  QStringList window;
  auto start = [&](const QString& volText = QString()) {
    TRunContext ctx(prefs);
    ctx.ProgressWindow = &progress;
    ctx.StatusWindow = &scanStatus;
    ctx.Main = &main;
    QString message;
    task.VolSizeText = volText;
    const TBuResult result =
        StartCleanupFromWindow(task, ctx, &answer, [&](bool enabled) { window << (enabled ? "on" : "off"); }, message);
    return QString("%1 %2 %3").arg(int(result)).arg(ctx.ExitCode).arg(message);
  };
  task.TaskLogName = tmp.file("start.log");
  task.ProtMode = 2;
  task.SetEditStatus(esNew);
  Make("old.txt", 40);
  Make("new.txt", 1);
  // Asked for on the final page, the log goes to the log viewer.
  progress.answer = srShowLog | srActionNone;
  EXPECT_EQ(start(), "0 0 ");
  EXPECT_EQ(Names(root), QStringList({"new.txt"}));
  EXPECT_EQ(task.EditStatus(), esChanged);
  EXPECT_EQ(task.SourceHistory.value(0), root);
  EXPECT_EQ(main.shownLogs, QStringList({tmp.file("start.log")}));
  EXPECT_TRUE(ReadWholeFile(tmp.file("start.log")).contains("Status: OK (1 file deleted)"));
  // The window is off while the scan's status window shows.
  EXPECT_EQ(window, QStringList({"off", "on"}));
  // A power action chosen on the final page is carried out.
  progress.answer = srShutdown;
  Make("old.txt", 40);
  window.clear();
  start();
  EXPECT_EQ(main.actions, QList<int>({int(brShutdown)}));
  EXPECT_EQ(window, QStringList({"off", "on", "on"}));

  Make("old.txt", 40);
  progress.answer = 0;
  const QString missing = tmp.file("missing");
  const struct {
    QString source, volText;
    bool ftp;
    QString expected;
  } rows[] = {
      {"", "", false, "0 0 No directory specified!"},
      {missing, "", false, "5 3 Could not find directory: \"" + missing + "\""},
      // The run said it itself.
      {root, "lots", false, "5 6 "},
      {root, "", true, "5 3 Connection to FTP server failed: ftp://127.0.0.1:1/up"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected.toStdString());
    task.Source = row.source;
    task.DelVol = !row.volText.isEmpty();
    task.UseFtp = row.ftp;
    task.FtpPar.Host = "127.0.0.1";
    task.FtpPar.Port = 1;
    task.FtpPar.Directory = "/up";
    task.FtpPar.ConnAttempts = 1;
    EXPECT_EQ(start(row.volText), row.expected);
    EXPECT_TRUE(QFileInfo::exists(root + "/old.txt"));
  }
}

// The editor's deletion of a removed entry's backup folder: exactly that
// folder goes, its files counted, a link in it removed and not followed; a
// folder that is a link or lies outside the root stays, and one holding a
// mount point is no success and leaves the mounted files.
TEST(DeleteFolderBelow, DeletesExactlyTheFolderBelowTheRoot) {
  TTempDir tmp;
  tmp.write("dest/a/one.txt", "1");
  tmp.write("dest/a/sub/two.txt", "2");
  tmp.write("dest/b/keep.txt", "b");
  tmp.write("outside/kept.txt", "o");
  ASSERT_EQ(RunShell("ln -s '" + tmp.file("outside") + "' '" + tmp.file("dest/a/sub/out") + "' && ln -s '" +
                     tmp.file("dest/b") + "' '" + tmp.file("dest/linked") + "'"),
            0);
  const QString root = tmp.file("dest");
  int files = 0;
  EXPECT_FALSE(DeleteFolderBelow(root, tmp.file("dest/linked"), files));
  EXPECT_FALSE(DeleteFolderBelow(root, tmp.file("outside"), files));
  EXPECT_TRUE(QFileInfo::exists(tmp.file("dest/b/keep.txt")));
  EXPECT_TRUE(QFileInfo::exists(tmp.file("outside/kept.txt")));

  files = 0;
  EXPECT_TRUE(DeleteFolderBelow(root, tmp.file("dest/a"), files));
  EXPECT_EQ(files, 3);  // the two files and the link
  EXPECT_FALSE(QFileInfo::exists(tmp.file("dest/a")));
  EXPECT_TRUE(QFileInfo::exists(tmp.file("dest/b/keep.txt")));
  EXPECT_TRUE(QFileInfo::exists(tmp.file("outside/kept.txt")));

  const QString mnt = tmp.file("dest/c/mnt");
  ASSERT_TRUE(QDir().mkpath(mnt));
  if (RunShell("mount -t tmpfs -o size=1m tmpfs '" + mnt + "' 2>/dev/null") != 0) GTEST_SKIP() << "no tmpfs mount";
  tmp.write("dest/c/mnt/mounted.txt", "m");
  files = 0;
  EXPECT_FALSE(DeleteFolderBelow(root, tmp.file("dest/c"), files));
  EXPECT_TRUE(QFileInfo::exists(mnt + "/mounted.txt"));
  RunShell("umount '" + mnt + "'");
}
