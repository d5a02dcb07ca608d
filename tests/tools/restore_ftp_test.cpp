// Restores from FTP servers the test starts: backups the program's own
// backup run wrote to the server, scanned and downloaded back.
#include "tools/restore_ftp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include "engine/net/ftp_client.h"
#include "engine/net/ftp_connection.h"
#include "engine/password_scrambler.h"
#include "foundation/path_utils.h"
#include "run/drive_ids.h"
#include "run/run_log.h"
#include "support/ftp_server.h"
#include "support/pure_ftpd_server.h"
#include "support/random_bytes.h"
#include "task/status_view.h"
#include "tools/file_confirmation.h"
#include "tools/restore_backup_fixture.h"
#include "tools/restore_start.h"

namespace {

const char* kPhrase = "a secret phrase";

QString CryptLines(const char* pwd) {
  return "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), pwd, 64, false) + "\n";
}

// Every name below Dir, relative, sorted; links marked with "@".
QStringList Names(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    out << p.mid(dir.size()) + (QFileInfo(p).isSymLink() ? "@" : "");
  }
  out.sort();
  return out;
}

// The bytes of the file at a raw path ("<missing>" when it cannot be read).
QByteArray Bytes(const QByteArray& path) {
  FILE* f = fopen(path.constData(), "rb");
  if (!f) return "<missing>";
  QByteArray out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, qsizetype(n));
  fclose(f);
  return out;
}

struct stat Lstat(const QByteArray& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.constData(), &st), 0) << path.constData();
  return st;
}

// Stops the server at the first progress report of a download.
class TKillAtFirstStep : public TQuietProgressView {
 public:
  void SetStepProgress(int percent) override {
    if (percent > 0 && kill) {
      kill();
      kill = nullptr;
    }
  }
  void WriteStatus(int index, const QString& text) override {
    if (index == 1) second = text;
  }
  std::function<void()> kill;
  QString second;
};

// A status window whose stop button was pressed.
class TStoppedStatus : public StatusView {
 public:
  void ShowStatus(const QString&, const QString&, bool, int) override {}
  void SetStatus(const QString&) override {}
  void SetInfo(const QString&) override {}
  bool Stopped() const override { return true; }
  void Close() override {}
};

// Answers the confirmation: leaves out one name, or cancels.
class TAnswer : public FileConfirmation {
 public:
  bool ConfirmFileSelection(const TConfirmRequest& request, TFileTransferList& list) override {
    Request = request;
    if (Hook) std::exchange(Hook, nullptr)();
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetFileTransferInfo(i).FName() == LeftOut) list.SetSelected(i, false);
    return Yes;
  }
  bool Yes = true;
  QString LeftOut;
  std::function<void()> Hook;  // called once, while the user is asked
  TConfirmRequest Request;
};

}  // namespace

class RestoreFtp : public TRestoreBackupFixture {
 protected:
  // Backs the tree up into Folder on the server at Port.
  int FtpBackup(uint16_t port, const QString& user, const QString& pwd, const QString& folder, const QString& extra) {
    WriteTaskText(tmp, "t.buj",
                  "[Global]\nFtpBackup=1\nLogName=" + tmp.file("run.log") +
                      "\nLogFile=2\nIgnoreJunctions=0\nEmptyDirs=1\n" + extra + "DirCount=1\n[Dir000]\nSource=" +
                      tmp.file("src") + "\nBackupMode=1\n[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(port) +
                      "\nUsername=" + user + "\nPassword=" + EncryptString(StoredPasswordKey(), pwd, 64, false) +
                      "\nSubDir=" + folder + "\nTimeout=10000\nChangeNames=0\n");
    return ProgramBackup(tmp.file("t.buj"));
  }
  // A client in Dir on the server at Port.
  std::unique_ptr<TExtFtp> Connect(uint16_t port, const QString& user, const QString& pwd, const QString& dir,
                                   int secure = 0) {
    TFtpParams par;
    par.Host = "127.0.0.1";
    par.Port = port;
    par.Username = user;
    par.Password = pwd.toUtf8();
    par.Directory = dir;
    par.SecureMode = secure;
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 10000;
    TFtpConnectContext context;
    context.TempDir = tmp.file("temp") + "/";
    context.LogDir = tmp.path() + "/";
    QDir().mkpath(tmp.file("temp"));
    std::unique_ptr<TExtFtp> ftp;
    EXPECT_TRUE(OpenFtpConnection(context, par, ftp));
    return ftp;
  }
  std::unique_ptr<TVsftpdServer> Vsftpd() {
    tmp.write("anon/.keep", "");
    tmp.write("work/.keep", "");
    TVsftpdServer::TOptions o;
    o.Root = tmp.file("anon");
    o.WorkDir = tmp.file("work");
    return std::make_unique<TVsftpdServer>(o);
  }

  // Task restores the server folder Dir at Port into Target().
  static void SetUpFtp(TRestoreTask& task, uint16_t port, const QString& user, const QString& pwd, const QString& dir) {
    task.UseFtp = true;
    task.FtpPar.Host = "127.0.0.1";
    task.FtpPar.Port = port;
    task.FtpPar.Username = user;
    task.FtpPar.Password = pwd.toUtf8();
    task.FtpPar.Directory = dir;
    task.FtpPar.ConnTimeout = 5000;
    task.FtpPar.ResponseTimeOut = 10000;
    task.Overwrite = orAll;
    task.Links = task.EmptyDirs = true;
    task.GzUnpack = task.ZipUnpack = true;
    task.FixedPwd = kPhrase;
  }
  // The whole run of Task, quiet; the log's lines.
  QStringList RunFtp(TRestoreTask& task, ProgressView* progress = nullptr, bool prompt = false, bool quiet = true,
                     StatusView* status = nullptr, FileConfirmation* confirm = nullptr) {
    task.Dest = task.Origin ? QString() : task.Dest.isNull() ? Target() : task.Dest;
    return Logged(progress, status, [&](TRunContext& ctx) {
      TFtpRestore run(task, ctx);
      run.RootDir = RootDir;
      run.Confirm = confirm;
      run.RestoreWindow = [this](bool enabled) { WindowStates << enabled; };
      Result = run.RunFtpRestore(prompt, quiet, NotFound, 0);
      RunStatus = run.Status;
      ErrorFlag = run.ErrorFlag;
      Counts = run.Counts;
    });
  }
  // The backup of the tree to the server at Port, in every layout of
  // separated files and every stored kind, restored from there into a
  // folder. Root: the server's folder of the user; Base: where uploads go.
  void RoundTrip(uint16_t port, const QString& user, const QString& pwd, const QString& root, const QString& base);

  int restored = 0, warnings = 0, errors = 0;
};

void RestoreFtp::RoundTrip(uint16_t port, const QString& user, const QString& pwd, const QString& root,
                           const QString& base) {
  MakeTree();
  ASSERT_EQ(RunShell("touch -d '2021-03-04 05:06:07' '" + tmp.file("src/top.txt") + "' '" +
                     tmp.file("src/sub/deeper/b.bin") + "'"),
            0);
  const QString src = PathBelowDrive(tmp.file("src"));
  const struct {
    const char* name;
    QString extra;
    int timeSlack;  // seconds: zip entries hold DOS times
  } kinds[] = {
      {"copies", "Compress=0\n", 0},
      {"gzip", "Compress=1\n", 0},
      {"gzip encrypted", "Compress=1\n" + CryptLines(kPhrase), 0},
      {"encrypted", "Compress=0\n" + CryptLines(kPhrase), 0},
      {"zip per file", "Compress=1\nCompressAsZip=1\n", 2},
  };
  const QString below[] = {"/DrvR/" + src, "/" + src, "", "/src"};
  int n = 0;
  for (int layout = 0; layout <= 3; ++layout) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(QString("layout %1, %2").arg(layout).arg(k.name).toStdString());
      const QString folder = base + QString("/b%1").arg(n++);
      ASSERT_EQ(FtpBackup(port, user, pwd, folder, QString("DestMode=%1\nTimestampFile=1\n").arg(layout) + k.extra),
                0)
          << ReadWholeFile(tmp.file("run.log")).toStdString();
      ASSERT_TRUE(QFileInfo::exists(root + folder + "/$TimeStamp.vku"));
      ASSERT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
      // The whole run: connection, scan, a new connection for the copy stage.
      TRestoreTask task(prefs);
      SetUpFtp(task, port, user, pwd, folder + below[layout]);
      const QStringList log = RunFtp(task);
      EXPECT_EQ(ExitCode, ecSuccess) << log.join("\n").toStdString();
      EXPECT_EQ(Counts.Errors, 0) << log.join("\n").toStdString();
      EXPECT_EQ(Counts.Warnings, 0) << log.join("\n").toStdString();
      // The backup removes empty folders on a server in some layouts.
      QStringList want = Names(tmp.file("src") + "/");
      if (!QFileInfo(root + folder + below[layout] + "/emptydir").isDir()) want.removeAll("emptydir");
      EXPECT_EQ(Names(Target()), want) << log.join("\n").toStdString();
      for (const char* rel : {"top.txt", "A.txt", "a.txt", "noext", "empty.txt", "sub/c.doc", "sub/deeper/b.bin",
                              "caf\351.txt"}) {
        SCOPED_TRACE(rel);
        const QByteArray s = (tmp.path() + "/src/").toUtf8() + rel, d = Target().toUtf8() + rel;
        EXPECT_EQ(Bytes(d), Bytes(s));
        EXPECT_LE(std::llabs(Lstat(s).st_mtime - Lstat(d).st_mtime), k.timeSlack);
      }
      EXPECT_EQ(QFileInfo(Target() + "dirlink").symLinkTarget(), Target() + "sub");
    }
  }
}

// Every layout of separated files in every stored form comes back as the
// source was: names, bytes, times; the time-stamp file stays on the server.
TEST_F(RestoreFtp, EveryLayoutAndKindGivesBackTheSourceTree) {
  const auto server = Vsftpd();
  RoundTrip(server->Port(), "anonymous", "guest@", tmp.file("anon"), "/up");
}

TEST_F(RestoreFtp, EveryLayoutAndKindGivesBackTheSourceTreeFromPureFtpd) {
  QDir().mkpath(tmp.file("pure-root"));
  QDir().mkpath(tmp.file("pure-work"));
  TPureFtpdServer server(tmp.file("pure-root"), tmp.file("pure-work"));
  RoundTrip(server.Port(), "tester", "secret", tmp.file("pure-root"), "");
}

// The whole run, from the connection to the final line: where it ends and
// with which exit code, status and mail flag.
TEST_F(RestoreFtp, TheRunEndsAsTheStatusTableSays) {
  MakeTree();
  const auto server = Vsftpd();
  const uint16_t port = server->Port();
  ASSERT_EQ(FtpBackup(port, "anonymous", "guest@", "/up/sep", "DestMode=2\nTimestampFile=1\nCompress=1\n"), 0);
  ASSERT_EQ(FtpBackup(port, "anonymous", "guest@", "/up/drives", "DestMode=0\nCompress=0\n"), 0);
  RootDir = tmp.file("root");
  const QString url = "ftp://127.0.0.1:" + QString::number(port);
  const QString restoredLine = "  Status: OK (9 files restored)";  // 8 files and a link
  struct {
    const char* name;
    QString dir;
    bool origin;
    int overwrite;
    int secure;
    QString line;    // a line the log holds
    QString status;  // the run status
    int exitCode;
    QString tree;    // the restored tree, compared with the source
  } cases[] = {
      {"to a folder", "/up/sep", false, orAll, 0, "  From: " + url + "/up/sep to: " + Target(), "OK", ecSuccess,
       Target()},
      {"FTPS asked of a plain server", "/up/sep", false, orAll, 1,
       "  *** Requested secure connection is not available on connection with \"127.0.0.1\"!", "OK", ecSuccess,
       Target()},
      {"nothing to restore", "/up/sep", false, orNone, 0, "  ==> No matching files for Restore found!", "OK",
       ecSuccess, ""},
      {"to the source directory", "/up/drives", true, orAll, 0,
       "  From: " + url + "/up/drives to source directory (" + RootDir + "/)", "OK", ecSuccess,
       RootDir + tmp.file("src") + "/"},
      {"from inside a drive folder to the source directory", "/up/drives/DrvR" + tmp.file("src"), true, orAll, 0,
       "  From: " + url + "/up/drives/DrvR" + tmp.file("src") + " to source directory (" + RootDir + tmp.file("src") +
           "/)",
       "OK", ecSuccess, RootDir + tmp.file("src") + "/"},
      {"no target", "/up/sep", true, orAll, 0,
       "  ==> No information found to which source the files are to be restored! Restoring to the source directory needs a backup that keeps a folder per drive (layout 0, folders such as \"DrvR\"): restore to a selected directory instead.",
       "No information found to which source the files are to be restored! Restoring to the source directory needs a backup that keeps a folder per drive (layout 0, folders such as \"DrvR\"): restore to a selected directory instead.", ecSourceNotAvailable, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.overwrite != orNone) {
      ASSERT_EQ(RunShell("rm -rf '" + Target() + "' '" + RootDir + "'"), 0);
    }
    TRestoreTask task(prefs);
    SetUpFtp(task, port, "anonymous", "guest@", c.dir);
    task.Origin = c.origin;
    task.Overwrite = c.overwrite;
    // Link files are taken whatever is there: the link is kept or mended.
    task.Links = c.overwrite != orNone;
    task.FtpPar.SecureMode = c.secure;
    const QStringList log = RunFtp(task);
    const std::string text = log.join("\n").toStdString();
    EXPECT_EQ(Result, brOK);
    EXPECT_EQ(NotFound, 0);
    EXPECT_TRUE(log.contains(c.line)) << text;
    EXPECT_EQ(RunStatus, c.status);
    EXPECT_EQ(ExitCode, c.exitCode) << text;
    EXPECT_EQ(ErrorFlag, c.exitCode != ecSuccess);
    if (!c.tree.isEmpty()) {
      EXPECT_EQ(log.last(), restoredLine) << text;
      // Empty folders stay on a server in some layouts only.
      QByteArray want = TreeNames(tmp.file("src"));
      if (!QFileInfo(tmp.file("anon/" + c.dir + "/emptydir")).isDir()) want.replace("d emptydir\n", "");
      EXPECT_EQ(TreeNames(c.tree), want) << text;
      EXPECT_EQ(ReadWholeFile(c.tree + "sub/deeper/b.bin"), QByteArray(3000, 'b'));
    }
  }
  // The run refuses before it logs anything: no server, no server folder
  // (which it does not make), no destination.
  TRestoreTask task(prefs);
  SetUpFtp(task, PickFreePort(), "anonymous", "guest@", "/up/sep");
  EXPECT_TRUE(RunFtp(task).isEmpty());
  EXPECT_EQ(Result, brError);
  EXPECT_EQ(NotFound, 1);
  SetUpFtp(task, port, "anonymous", "guest@", "/up/none");
  EXPECT_TRUE(RunFtp(task).isEmpty());
  EXPECT_EQ(Result, brError);
  EXPECT_EQ(NotFound, 1);
  EXPECT_FALSE(QFileInfo::exists(tmp.file("anon/up/none")));
  SetUpFtp(task, port, "anonymous", "guest@", "/up/sep");
  task.Dest = "";
  EXPECT_TRUE(RunFtp(task).isEmpty());
  EXPECT_EQ(Result, brError);
  EXPECT_EQ(NotFound, 2);
}

// A server that dies in the middle of a download: the run says the
// connection was lost, fails, and leaves no part of that file.
// An upload that a killed backup left on the server under a name of its own
// goes before the folder is read: it is never restored.
TEST_F(RestoreFtp, AnUploadAKilledBackupLeftGoesFirst) {
  MakeTree();
  TPyFtpServer::TOptions o;
  o.Root = tmp.file("server");
  tmp.write("server/.keep", "");
  TPyFtpServer server(o);
  ASSERT_EQ(FtpBackup(server.Port(), "tester", "secret", "/k", "DestMode=2\nCompress=0\n"), 0)
      << ReadWholeFile(tmp.file("run.log")).toStdString();
  {
    std::unique_ptr<TExtFtp> ftp = Connect(server.Port(), "tester", "secret", "/k");
    ASSERT_TRUE(ftp);
    LeaveKilledUpload(*ftp, "127.0.0.1", server.Port());
  }
  const QStringList ours{"vaultkeep-*"};
  ASSERT_EQ(QDir(tmp.file("server/k")).entryList(ours, QDir::Files).size(), 1);
  TRestoreTask task(prefs);
  SetUpFtp(task, server.Port(), "tester", "secret", "/k");
  const QStringList log = RunFtp(task);
  EXPECT_EQ(ExitCode, ecSuccess) << log.join("\n").toStdString();
  EXPECT_EQ(QDir(Target()).entryList(ours, QDir::Files).join(","), "") << log.join("\n").toStdString();
  EXPECT_EQ(QDir(tmp.file("server/k")).entryList(ours, QDir::Files).join(","), "");
  EXPECT_EQ(QDir(FtpJournalDir()).entryList(QDir::Files | QDir::Hidden).join(","), "");
}

TEST_F(RestoreFtp, AServerKilledDuringADownloadLeavesNoHalfFile) {
  tmp.write("py/big.bin", RandomBytes(1 << 20, 3));
  TPyFtpServer::TOptions o;
  o.Root = tmp.file("py");
  o.StallRetr = 65536;  // the download stops there until the server is gone
  TPyFtpServer server(o);
  TRestoreTask task(prefs);
  SetUpFtp(task, server.Port(), o.User, o.Password, "/");
  TKillAtFirstStep progress;
  progress.kill = [&] { server.Kill(); };
  const QStringList log = RunFtp(task, &progress);
  const std::string text = log.join("\n").toStdString();
  EXPECT_FALSE(progress.kill) << text;
  EXPECT_EQ(progress.second, "FTP connection lost!");
  EXPECT_TRUE(log.join("\n").contains("FTP connection lost!")) << text;
  EXPECT_EQ(RunStatus, "FTP connection lost!");
  EXPECT_EQ(log.last(), "  Status: FTP connection lost! (No files restored)") << text;
  EXPECT_EQ(ExitCode, ecErrors) << text;
  EXPECT_TRUE(ErrorFlag);
  // Nothing at all below the target: no file, no temporary file.
  EXPECT_EQ(TreeNames(Target()), QByteArray()) << text;
}

// Server names are hostile: a listed name that is no plain file name is
// never restored, a link file too large is not read; both are errors.
TEST_F(RestoreFtp, UnsafeNamesAndOversizedLinkFilesAreErrors) {
  tmp.write("anon/up/h/good.txt", "good");
  tmp.write("anon/up/h/bad\rname.txt", "bad");
  tmp.write("anon/up/h/huge.vklink", "link file\r\n" + QByteArray(70 * 1024, 'x') + "\r\n");
  const auto server = Vsftpd();
  TRestoreTask task(prefs);
  SetUpFtp(task, server->Port(), "anonymous", "guest@", "/up/h");
  const QStringList log = RunFtp(task);
  const QString text = log.join("\n");
  EXPECT_TRUE(text.contains("Not restored, the FTP server listed no plain file name")) << text.toStdString();
  EXPECT_TRUE(text.contains("The link file is larger than 65536 bytes")) << text.toStdString();
  EXPECT_EQ(RunStatus, "2 error(s) during restore") << text.toStdString();
  EXPECT_EQ(ExitCode, ecErrors);
  EXPECT_EQ(TreeNames(Target()), QByteArray("f good.txt\n")) << text.toStdString();
}

// "Existing files when older" over a listing that gives minutes at best: the
// server's exact time decides, and without it the file stays.
TEST_F(RestoreFtp, ExistingFilesWhenOlderAskTheServerForTheExactTime) {
  tmp.write("py/older.txt", "backup");  // newer on the server than at the target
  tmp.write("py/newer.txt", "backup");  // older on the server, within the same minute
  tmp.write("target/older.txt", "target");
  tmp.write("target/newer.txt", "target");
  auto touch = [&](const QString& file, const char* utc) {
    ASSERT_EQ(RunShell(QString("TZ=UTC touch -d '%1' '%2'").arg(utc, tmp.file(file))), 0);
  };
  touch("py/older.txt", "2021-03-04 05:06:40");
  touch("target/older.txt", "2021-03-04 05:06:20");
  touch("py/newer.txt", "2021-03-04 05:06:20");
  touch("target/newer.txt", "2021-03-04 05:06:50");
  for (const bool mdtm : {true, false}) {
    SCOPED_TRACE(mdtm ? "the server tells the time" : "the server does not tell");
    ASSERT_EQ(RunShell("cp -a '" + tmp.file("target") + "' '" + tmp.file("dest") + "'"), 0);
    TPyFtpServer::TOptions o;
    o.Root = tmp.file("py");
    if (!mdtm) o.DropBefore = "MDTM";
    TPyFtpServer server(o);
    auto ftp = Connect(server.Port(), o.User, o.Password, "/");
    ASSERT_TRUE(ftp);
    ftp->UseMLIS = false;  // LIST: the day or the minute only
    TFileTransferList list;
    TRestoreFtpScan scan(prefs, *ftp);
    scan.OverwriteRule = orNewer;
    TScanCounters counters;
    QString targets;
    ASSERT_EQ(scan.ResolveFtpTargets("/", false, tmp.file("dest"), "Drv?", false, counters, list, targets), 1);
    EXPECT_EQ(counters.Added, mdtm ? 1 : 0);
    EXPECT_EQ(counters.Existing, mdtm ? 1 : 2);
    EXPECT_EQ(scan.Notes.size(), mdtm ? 0 : 2) << scan.Notes.join("\n").toStdString();
    if (!mdtm) {
      EXPECT_TRUE(scan.Notes.value(0).contains("the time of the file on the FTP server is not known exactly"));
    }
    if (mdtm) {
      TRunLog log(prefs);
      TRestoreFtpCopy copy(prefs, log, *ftp);
      restored = warnings = errors = 0;
      copy.RestoreFtpFileList(list, restored, warnings, errors);
      EXPECT_EQ(restored, 1);
      EXPECT_EQ(errors + warnings, 0);
      EXPECT_EQ(ReadWholeFile(tmp.file("dest/older.txt")), "backup");
      // The server's exact time, not the listing's.
      EXPECT_EQ(Lstat(tmp.file("dest/older.txt").toUtf8()).st_mtime,
                Lstat(tmp.file("py/older.txt").toUtf8()).st_mtime);
    }
    EXPECT_EQ(ReadWholeFile(tmp.file("dest/newer.txt")), "target");
    ASSERT_EQ(RunShell("rm -rf '" + tmp.file("dest") + "'"), 0);
  }
}

// With a user: the confirmation shows the server and the destination and
// decides what is restored; a cancel restores nothing; a stop of the scan
// ends the run before its log.
TEST_F(RestoreFtp, TheUserConfirmsOrStopsTheRun) {
  MakeTree();
  const auto server = Vsftpd();
  ASSERT_EQ(FtpBackup(server->Port(), "anonymous", "guest@", "/up/sep", "DestMode=2\nCompress=0\n"), 0);
  TRestoreTask task(prefs);
  SetUpFtp(task, server->Port(), "anonymous", "guest@", "/up/sep");
  TAnswer answer;
  answer.LeftOut = "top.txt";
  QStringList log = RunFtp(task, nullptr, true, true, nullptr, &answer);
  EXPECT_EQ(answer.Request.Source, "ftp://127.0.0.1:" + QString::number(server->Port()) + "/up/sep");
  EXPECT_EQ(answer.Request.Dest, "to: " + Target());
  EXPECT_EQ(answer.Request.Mode, cmRestore);
  EXPECT_EQ(answer.Request.Context, cmNone);
  EXPECT_EQ(answer.Request.Anzahl, 9);
  EXPECT_EQ(RunStatus, "OK") << log.join("\n").toStdString();
  EXPECT_FALSE(QFileInfo::exists(Target() + "top.txt"));
  EXPECT_EQ(ReadWholeFile(Target() + "sub/c.doc"), "c");

  ASSERT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
  answer.Yes = false;
  log = RunFtp(task, nullptr, true, true, nullptr, &answer);
  EXPECT_TRUE(log.contains("  ==> Canceled by user")) << log.join("\n").toStdString();
  EXPECT_EQ(Result, brOK);
  EXPECT_EQ(ExitCode, ecSuccess);
  EXPECT_FALSE(QFileInfo::exists(Target()));

  TStoppedStatus stopped;
  log = RunFtp(task, nullptr, true, false, &stopped, &answer);
  EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();
  EXPECT_EQ(Result, brError);
  EXPECT_EQ(ExitCode, ecCanceled);
  EXPECT_EQ(WindowStates, QList<bool>({false, true}));
  EXPECT_FALSE(QFileInfo::exists(Target()));
}

// The unattended start of a restore task file for a server runs it; a
// server that cannot be reached is reported with exit code 3.
TEST_F(RestoreFtp, AStartedServerTaskRunsAndAFailedConnectionIsReported) {
  MakeTree();
  const auto server = Vsftpd();
  ASSERT_EQ(FtpBackup(server->Port(), "anonymous", "guest@", "/up/sep", "DestMode=2\nCompress=0\n"), 0);
  for (const bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "reachable" : "unreachable");
    const uint16_t port = reachable ? server->Port() : PickFreePort();
    TRestoreTask task(prefs);
    SetUpFtp(task, port, "anonymous", "guest@", "/up/sep");
    task.Dest = Target();
    task.TaskLogName = tmp.file("start.log");
    task.ProtMode = 2;
    ASSERT_TRUE(task.SaveTaskFile(tmp.file("t.rsj"))) << task.SaveError.toStdString();
    TRestoreTask started(prefs);
    TRunContext ctx(prefs);
    TQuietProgressView progress;
    TQuietMain main;
    ctx.ProgressWindow = &progress;
    ctx.Main = &main;
    ctx.ExitCode = -1;
    const TBuResult result = StartRestore(started, ctx, tmp.file("t.rsj"), 0, 0, iaQuiet);
    const QString log = QString::fromUtf8(ReadWholeFile(tmp.file("start.log")));
    if (reachable) {
      EXPECT_EQ(result, brOK) << log.toStdString();
      EXPECT_EQ(ctx.ExitCode, ecSuccess) << log.toStdString();
      EXPECT_EQ(ReadWholeFile(Target() + "top.txt"), "top");
      EXPECT_TRUE(log.contains("  Status: OK (9 files restored)")) << log.toStdString();
    } else {
      EXPECT_EQ(result, brError);
      EXPECT_EQ(ctx.ExitCode, ecSourceNotAvailable);
      EXPECT_TRUE(log.contains("  *** Connection to FTP server failed: ftp://127.0.0.1:" + QString::number(port) +
                               "/up/sep"))
          << log.toStdString();
    }
  }
}

// The copy stage connects anew: a server gone after the scan fails the run
// with exit code 3 and restores nothing.
TEST_F(RestoreFtp, AServerGoneAfterTheScanFailsTheRun) {
  tmp.write("py/a.txt", "a");
  TPyFtpServer::TOptions o;
  o.Root = tmp.file("py");
  TPyFtpServer server(o);
  TRestoreTask task(prefs);
  SetUpFtp(task, server.Port(), o.User, o.Password, "/");
  TAnswer answer;
  answer.Hook = [&] { server.Kill(); };
  const QStringList log = RunFtp(task, nullptr, true, true, nullptr, &answer);
  const std::string text = log.join("\n").toStdString();
  EXPECT_FALSE(answer.Hook);
  EXPECT_EQ(Result, brOK);
  EXPECT_EQ(RunStatus, "Connection to FTP server failed");
  EXPECT_EQ(ExitCode, ecSourceNotAvailable) << text;
  EXPECT_TRUE(ErrorFlag);
  EXPECT_TRUE(log.join("\n").contains("  *** Connection to FTP server failed")) << text;
  EXPECT_EQ(TreeNames(Target()), QByteArray());
}

// A file restored whole whose archive bit cannot be cleared stays, and the
// run ends with a warning and exit code 4.
TEST_F(RestoreFtp, AnAttributeThatCannotBeSetIsAWarning) {
  tmp.write("anon/up/w/a.txt", "a");
  const auto server = Vsftpd();
  // The archive ledger cannot be opened: a folder stands at its place.
  ASSERT_EQ(RunShell("rm -rf '" + ledger.dbFile() + "' && mkdir -p '" + ledger.dbFile() + "'"), 0);
  TRestoreTask task(prefs);
  SetUpFtp(task, server->Port(), "anonymous", "guest@", "/up/w");
  task.ResetArchiveBit = true;
  const QStringList log = RunFtp(task);
  const std::string text = log.join("\n").toStdString();
  EXPECT_EQ(RunStatus, "1 warning(s) during restore") << text;
  EXPECT_EQ(ExitCode, ecErrors) << text;
  EXPECT_EQ(Counts.Warnings, 1);
  EXPECT_EQ(Counts.Errors, 0);
  EXPECT_EQ(ReadWholeFile(Target() + "a.txt"), "a");
}
