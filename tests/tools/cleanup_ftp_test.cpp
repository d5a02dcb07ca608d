// The deletion of a clean-up on an FTP server: vsftpd started by the test on
// 127.0.0.1 over a folder of the test; what goes, what stays, the log lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <ctime>
#include <functional>
#include <memory>

#include "engine/net/ftp_connection.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_context.h"
#include "run/run_log.h"
#include "support/core_app.h"
#include "support/ftp_server.h"
#include "support/quiet_views.h"
#include "support/temp_dir.h"
#include "tools/cleanup_run.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_start.h"
#include "tools/cleanup_task.h"
#include "tools/file_confirmation.h"

namespace {

// Every name below Dir, relative, sorted.
QStringList Names(const QString& dir) {
  // Paths are cut relative to dir, so "sub/b.txt" comes out the same wherever the temporary folder
  // lies. Hidden entries are listed too, so a leftover dot folder would fail a comparison.
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next().mid(dir.size() + 1);
  // The iterator promises no order, so sorting is what lets tests compare the result with a
  // literal list.
  out.sort();
  return out;
}

}  // namespace

// Each test gets its own server and its own tree. The cleaned folder has two names: root is its
// path on disk, used to write and check files, while params.Directory is the same folder as the
// server shows it below "anon".
class CleanupFtp : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    // The placeholder files bring both folders into being before the server starts on them.
    home.write("work/.keep", "");
    home.write("anon/.keep", "");
    TVsftpdServer::TOptions o;
    o.Root = home.file("anon");
    o.WorkDir = home.file("work");
    server = std::make_unique<TVsftpdServer>(o);
    root = home.file("anon/up/bk");
    ASSERT_TRUE(QDir().mkpath(root));
    params.Host = "127.0.0.1";
    params.Port = server->Port();
    params.Username = "anonymous";
    params.Password = "guest@";
    // The server's root is home/anon, so home/anon/up/bk on disk is "/up/bk" here. Both must
    // change together.
    params.Directory = "/up/bk";
  }
  // The new file belongs to the test's user, so Share must follow the last Write before the server
  // is asked to delete it.
  void Write(const QString& name) { home.write("anon/up/bk/" + name, "data"); }
  // Lets the server's user delete what the test wrote.
  void Share() { ASSERT_EQ(RunShell("chmod -R a+rwX '" + root + "'"), 0); }
  // Opens a new session with the fixture's parameters. A failure is recorded with the server's
  // log, but the function still returns, because a fatal assertion cannot be used in a function
  // with a result; callers test the pointer for null.
  std::unique_ptr<TExtFtp> Connect() {
    std::unique_ptr<TExtFtp> ftp;
    TFtpConnectContext context;
    context.TempDir = home.path() + "/";
    context.LogDir = home.path() + "/";
    EXPECT_TRUE(OpenFtpConnection(context, params, ftp)) << ReadWholeFile(server->LogFile()).toStdString();
    return ftp;
  }
  // Runs one deletion routine with log word Word; the log's lines, trimmed.
  QStringList Delete(bool dirs, int word = 3) {
    // The routine is called directly on the hand-made list, without scan, age limit or
    // confirmation. Counters and switches are fixture members, so a test sets emptyDirs and
    // emptyRoot before the call and reads files, folders and errors after it.
    std::unique_ptr<TExtFtp> ftp = Connect();
    if (!ftp) return {};
    TRunLog log(prefs);
    const QString logName = home.file("cleanup.log");
    EXPECT_EQ(log.OpenLogFile(word | pmSummary, logName, false), 0);
    TCleanupDelete del(log);
    del.ProtMode = word;
    del.EmptyDirs = emptyDirs;
    del.EmptyRoot = emptyRoot;
    // Reset here because some tests call Delete several times and expect the counts of one call.
    files = folders = errors = 0;
    // The counters are passed by position: folders, files, errors here, but files, errors for the
    // other routine. All are int, so the compiler would not notice a swap.
    if (dirs) del.DeleteFtpDirs(*ftp, list, folders, files, errors);
    else del.DeleteFtpFiles(*ftp, list, files, errors);
    log.CloseLogFile();
    QStringList lines = QString::fromUtf8(ReadWholeFile(logName)).split(u'\n');
    // Removed so that the next call in the same test cannot find the lines of this one.
    QFile::remove(logName);
    // Log lines may be indented; trimmed, they can be matched whole with contains().
    for (QString& l : lines) l = l.trimmed();
    return lines;
  }
  // The list a scan of the cleaned folder makes: its folder entries and the files.
  void Folder(const QString& rel) { list.AddAndSelectItem(rel.isEmpty() ? "./" : "./" + rel, ftDir, rel, QString(), 0, 0); }
  // Added first and selected afterwards, so that a test can also list a file the user has
  // deselected, such as "keep.txt".
  void File(const QString& rel, bool selected = true) {
    const int i = list.AddItem(rel, ftFile, rel, QString(), 0, 0);
    list.SetSelected(i, selected);
  }

  // Declared before the server: members are destroyed in reverse order, so the server ends before
  // its folder is removed.
  TTempDir home;
  std::unique_ptr<TVsftpdServer> server;
  QString root;
  TFtpParams params;
  TVkSettings prefs = FactorySettings();
  TFileTransferList list;
  bool emptyDirs = true, emptyRoot = false;
  int files = 0, folders = 0, errors = 0;
};

// Three of the four listed files are selected, so files is 3. "keep.txt" stays because it is
// deselected, "other/d.txt" because it is not in the list. "sub/deeper" and then "sub" become
// empty, which gives the 2 directories.
TEST_F(CleanupFtp, SelectedFilesGoAndTheLogNamesThemByTheLogWord) {
  struct {
    int word;
    const char* deep;  // the log's name of sub/deeper/c.txt
  } rows[] = {{3, "c.txt"}, {7, "sub/deeper/c.txt"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    // The first round has changed the tree, and the list is a fixture member, so both are built
    // anew for the second log word.
    QDir(root).removeRecursively();
    for (const char* f : {"a.txt", "keep.txt", "sub/b.txt", "sub/deeper/c.txt", "other/d.txt"}) Write(f);
    Share();
    list.Clear();
    list.AddItem(root, ftRoot, QString(), QString(), 0, 0);
    Folder("");
    File("a.txt");
    File("keep.txt", false);
    Folder("sub");
    File("sub/b.txt");
    Folder("sub/deeper");
    File("sub/deeper/c.txt");
    // The ftDirUp entries close the open folders from the inside out, "deeper" before "sub", as a
    // walk through the tree would leave them.
    list.AddItem("deeper", ftDirUp, "deeper", QString(), 0, 0);
    list.AddItem("sub", ftDirUp, "sub", QString(), 0, 0);
    const QStringList log = Delete(false, r.word);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Names(root), QStringList({"keep.txt", "other", "other/d.txt"}));
    EXPECT_TRUE(log.contains(QString("File was deleted: \"%1\"").arg(r.deep))) << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains("File was deleted: \"a.txt\""));
    EXPECT_TRUE(log.contains("=> Delete empty directories"));
    EXPECT_TRUE(log.contains("2 directories deleted"));
  }
}

// Neither "gone" nor "../up" (that is /up/up) exists on the server. If a failed change of folder
// were ignored, deleting "x.txt" would hit the file in the folder the session was still in. Each
// listed file counts as one error instead, 2 in all.
TEST_F(CleanupFtp, AFolderThatCannotBeEnteredFailsItsFilesAndNothingElseGoes) {
  // A file of the same name in the folder before must not be taken for it.
  Write("x.txt");
  Share();
  list.AddItem(root, ftRoot, QString(), QString(), 0, 0);
  Folder("");
  Folder("gone");
  File("gone/x.txt");
  Folder("../up");
  File("../up/x.txt");
  // Switched off so that only the file deletions can add to the counts and the log.
  emptyDirs = false;
  const QStringList log = Delete(false);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(Names(root), QStringList({"x.txt"}));
  EXPECT_EQ(log.filter(QRegularExpression("^\\*\\*\\* \\(\\d\\) C: Error deleting file: ")).size(), 2);
}

// The list names only the root folders, so the routine must find their contents on the server
// itself. "2020-01-01" holds 2 files counting the one in "s", "2020-02-01" holds 1, hence 3 files
// in 2 folders.
TEST_F(CleanupFtp, RootFoldersGoWithEverythingInThem) {
  for (const char* f : {"2020-01-01/a.txt", "2020-01-01/s/b.txt", "2020-02-01/c.txt", "2024-01-01/new.txt"}) Write(f);
  Share();
  list.AddAndSelectItem("2020-01-01", ftDir, "2020-01-01", QString(), 0, 0);
  list.AddAndSelectItem("2020-02-01", ftDir, "2020-02-01", QString(), 0, 0);
  list.AddAndSelectItem("missing", ftDir, "missing", QString(), 0, 0);
  emptyRoot = true;
  const QStringList log = Delete(true);
  EXPECT_EQ(folders, 2);  // the missing one is no folder deleted
  EXPECT_EQ(files, 3);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(Names(root), QStringList({"2024-01-01", "2024-01-01/new.txt"}));
  EXPECT_TRUE(log.contains("Directory was deleted: \"2020-01-01\" (2 files)"));
  EXPECT_TRUE(log.contains("=> Subdirectory: 2020-02-01"));
  EXPECT_EQ(log.filter("Error deleting directory: \"missing\"").size(), 1);
}

// Removing a file needs write permission on its folder, not on the file. Mode 755 leaves that to
// the owner, the test's user, so the server's user can list "2020-01-01" but not empty it.
TEST_F(CleanupFtp, ARootFolderWhoseFilesTheServerKeepsIsAnError) {
  // The server's user may delete in "2020-02-01", not in "2020-01-01".
  for (const char* f : {"2020-01-01/a.txt", "2020-02-01/c.txt"}) Write(f);
  Share();
  ASSERT_EQ(RunShell("chmod 755 '" + root + "/2020-01-01'"), 0);
  list.AddAndSelectItem("2020-01-01", ftDir, "2020-01-01", QString(), 0, 0);
  list.AddAndSelectItem("2020-02-01", ftDir, "2020-02-01", QString(), 0, 0);
  // The failure must be reported once and never as a deletion, whether the emptied root folders
  // are to stay or to go.
  for (bool keepRoot : {true, false}) {
    SCOPED_TRACE(keepRoot);
    emptyRoot = !keepRoot;
    const QStringList log = Delete(true);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(QFileInfo::exists(root + "/2020-01-01/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/2020-02-01/c.txt"));
    EXPECT_FALSE(log.contains("Directory was deleted: \"2020-01-01\"")) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("Error deleting directory: \"2020-01-01\"").size(), 1);
    // Puts back what this round deleted. Share also reopens "2020-01-01", so its mode has to be
    // restricted again after it.
    Write("2020-02-01/c.txt");
    Share();
    ASSERT_EQ(RunShell("chmod 755 '" + root + "/2020-01-01'"), 0);
  }
}

namespace {

// Sets both times to a moment in the past; fractions of a day work, as 0.5 gives 43200 seconds.
// Adding an entry to a folder renews the folder's time, so a folder must be aged after its
// contents are written.
void SetAge(const QString& path, double daysAgo) {
  const time_t t = ::time(nullptr) - time_t(daysAgo * 86400);
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Confirms after Before ran (the time between scan and deletion).
class TAnswer : public FileConfirmation {
 public:
  // Always agrees and leaves the selection as the scan made it; only the hook changes anything,
  // and it does so outside the list.
  bool ConfirmFileSelection(const TConfirmRequest&, TFileTransferList&) override {
    if (before) before();
    return true;
  }
  std::function<void()> before;
};

class TPages : public TQuietProgressView {
 public:
  int ShowStatus(TResultStatus mode, const QString& hint, const QString& line, const QString&, uint32_t,
                 int) override {
    // Mode, hint and line in one string, for example "0 Cleanup completed: 3 files deleted", so
    // one comparison covers the whole page.
    pages << QString("%1 %2: %3").arg(int(mode)).arg(hint, line);
    return 0;
  }
  int Terminate() override {
    ++terminated;
    return 0;
  }
  QStringList pages;
  int terminated = 0;
};

}  // namespace

// Whole FTP runs of a clean-up task, headless.
class CleanupFtpRun : public CleanupFtp {
 protected:
  void SetUp() override {
    // Must come first: it starts the server and fills params, port included, which are copied into
    // the task below.
    CleanupFtp::SetUp();
    task.UseFtp = true;
    task.FtpPar = params;
    task.AgeMode = 1;  // older than N days
    task.TimeCount = 30;
    task.ProtMode = 3;
  }
  void Make(const QString& name, double daysAgo) {
    Write(name);
    SetAge(root + "/" + name, daysAgo);
  }
  // Connects, runs and copies the outcome into the fixture, because the run and its context end
  // with this function. With prompt, the run asks answer, whose hook can change the server between
  // scan and deletion; without it, there is no confirmation object and the run is quiet.
  TBuResult Run(bool prompt = false) {
    exitCode = 0;
    std::unique_ptr<TExtFtp> ftp = Connect();
    if (!ftp) return brError;
    TRunContext ctx(prefs);
    ctx.ProgressWindow = &progress;
    const QString logName = home.file("run.log");
    EXPECT_EQ(ctx.Log.OpenLogFile(task.ProtMode | pmSummary, logName, false), 0);
    TCleanupRun run(task, ctx);
    run.Confirm = prompt ? &answer : nullptr;
    const TBuResult result = run.RunFtpCleanup(*ftp, prompt, !prompt, 0);
    ctx.Log.CloseLogFile();
    log = QString::fromUtf8(ReadWholeFile(logName)).split(u'\n');
    QFile::remove(logName);
    for (QString& l : log) l = l.trimmed();
    status = run.StatusText;
    exitCode = ctx.ExitCode;
    return result;
  }
  TCleanupTask task{prefs};
  TAnswer answer;
  TPages progress;
  QStringList log;
  QString status;
  int exitCode = 0;
};

// With a limit of 30 days the files aged 40, 40 and 50 days go. That empties "sub/deeper" and
// "sub", while "keep" still holds a file of 2 days.
TEST_F(CleanupFtpRun, OldFilesGoAndTheFoldersThatBecameEmpty) {
  Make("old.txt", 40);
  Make("new.txt", 1);
  Make("sub/old.txt", 40);
  Make("sub/deeper/old.txt", 50);
  Make("keep/new.txt", 2);
  Share();
  task.ProtMode = 7;
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 0) << log.join("\n").toStdString();
  EXPECT_EQ(Names(root), QStringList({"keep", "keep/new.txt", "new.txt"}));
  EXPECT_EQ(status, "OK");
  EXPECT_TRUE(log.contains(QString("Directory: ftp://127.0.0.1:%1/up/bk").arg(server->Port())));
  EXPECT_TRUE(log.contains("File was deleted: \"sub/deeper/old.txt\""));
  EXPECT_TRUE(log.contains("Status: OK (3 files deleted)"));
  EXPECT_EQ(progress.pages, QStringList({"0 Cleanup completed: 3 files deleted"}));
}

TEST_F(CleanupFtpRun, RootFoldersGoWithTheFilesInThem) {
  for (const char* f : {"2020-01-01/a.txt", "2020-01-01/s/b.txt", "2020-02-01/c.txt", "2024-01-01/new.txt"}) Write(f);
  // The files inside were written just now, so it is the folder's own time that makes it old.
  // Share may follow, since a change of mode leaves the modification time alone.
  SetAge(root + "/2020-01-01", 40);
  SetAge(root + "/2020-02-01", 39);
  Share();
  task.Subject = csRootDirs;
  EXPECT_EQ(Run(), brOK);
  EXPECT_EQ(exitCode, 0) << log.join("\n").toStdString();
  EXPECT_EQ(Names(root), QStringList({"2024-01-01", "2024-01-01/new.txt"}));
  EXPECT_TRUE(log.contains("Directory was deleted: \"2020-01-01\" (2 files)"));
  EXPECT_TRUE(log.contains("Status: OK (2 directories deleted - 3 files deleted)"));
}

TEST_F(CleanupFtpRun, AFailedReconnectionDeletesNothingAndEndsWithExitCode3) {
  Make("old.txt", 40);
  Share();
  // The server goes away while the user looks at the list.
  answer.before = [&] { server.reset(); };
  // The result is brOK even though nothing was deleted; the failure shows in the exit code and the
  // status text. The progress window is ended without a final page.
  EXPECT_EQ(Run(true), brOK);
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(status, "Connection to FTP server failed");
  EXPECT_EQ(Names(root), QStringList({"old.txt"}));
  EXPECT_TRUE(progress.pages.isEmpty());
  EXPECT_EQ(progress.terminated, 1);
}

// The server still answers here, but its folder is gone. That has to count as a failed connection,
// since creating the folder would hide the loss of the backup.
TEST_F(CleanupFtpRun, AServerFolderThatWentBeforeTheDeletionIsNotMadeAgain) {
  Make("old.txt", 40);
  Share();
  answer.before = [&] { ASSERT_TRUE(QDir(root).removeRecursively()); };
  EXPECT_EQ(Run(true), brOK);
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(status, "Connection to FTP server failed");
  EXPECT_FALSE(QFileInfo::exists(root));
}

// Unlike a folder that vanishes during the run, one missing at the start gives brError, and the
// reason comes back in message for the window to show.
TEST_F(CleanupFtpRun, AMissingServerFolderIsNotAvailableAndNotMade) {
  task.FtpPar.Directory = "/up/missing";
  task.TaskLogName = home.file("start.log");
  TRunContext ctx(prefs);
  ctx.ProgressWindow = &progress;
  QString message;
  EXPECT_EQ(StartCleanupFromWindow(task, ctx, &answer, {}, message), brError);
  EXPECT_EQ(ctx.ExitCode, 3);
  EXPECT_EQ(message, QString("Connection to FTP server failed: ftp://127.0.0.1:%1/up/missing").arg(server->Port()));
  EXPECT_FALSE(QFileInfo::exists(home.file("anon/up/missing")));
}
