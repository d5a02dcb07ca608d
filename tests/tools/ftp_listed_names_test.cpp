// The FTP restore, verify and clean-up against pyftpdlib started by the test:
// names the server listed go back as listed whatever the name mapping of the
// task, a listing that fails ends every tool with an error, and what a
// listing holds that a tool does not take is named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <ctime>
#include <memory>

#include "engine/net/ftp_connection.h"
#include "run/report_mail.h"
#include "run/run_log.h"
#include "support/ftp_server.h"
#include "tools/cleanup_run.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_task.h"
#include "tools/restore_backup_fixture.h"
#include "tools/restore_ftp.h"
#include "tools/verify_run.h"

namespace {

void SetAge(const QString& path, double daysAgo) {
  const time_t t = ::time(nullptr) - time_t(daysAgo * 86400);
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What one tool run ended with.
struct TOutcome {
  int exitCode = -1;
  int errors = 0;
  QString log;
};

}  // namespace

class FtpListedNames : public TRestoreBackupFixture {
 protected:
  void SetUp() override {
    TRestoreBackupFixture::SetUp();
    tmp.write("py/123/.keep", "");
    QFile::remove(tmp.file("py/123/.keep"));
  }
  void Start(TPyFtpServer::TOptions o = {}) {
    o.Root = tmp.file("py");
    o.Log = tmp.file("commands.log");
    server = std::make_unique<TPyFtpServer>(o);
    par = TFtpParams();
    par.Host = "127.0.0.1";
    par.Port = server->Port();
    par.Username = o.User;
    par.Password = o.Password.toUtf8();
    // A name no case change alters: the task names it, the backup made it.
    par.Directory = "/123";
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 10000;
  }
  // A file of the server's backup folder, Days old.
  void Put(const QString& rel, const QByteArray& data, double days) {
    tmp.write("py/123/" + rel, data);
    SetAge(tmp.file("py/123/" + rel), days);
  }
  // The arguments of the server's commands Verb since the last call.
  QStringList Sent(const QString& verb) {
    QStringList out;
    for (const QString& line : QString::fromUtf8(ReadWholeFile(tmp.file("commands.log"))).split(u'\n'))
      if (line.startsWith(verb + u' ')) out << line.mid(verb.size() + 1);
    out.sort();
    return out;
  }
  void ForgetCommands() { QFile::remove(tmp.file("commands.log")); }
  std::unique_ptr<TExtFtp> Connect() {
    std::unique_ptr<TExtFtp> ftp;
    TFtpConnectContext context;
    context.TempDir = tmp.path() + "/";
    context.LogDir = tmp.path() + "/";
    EXPECT_TRUE(OpenFtpConnection(context, par, ftp));
    return ftp;
  }

  TOutcome RestoreAll() {
    QDir().mkpath(Target());
    TRestoreTask task(prefs);
    task.UseFtp = true;
    task.FtpPar = par;
    task.Overwrite = orAll;
    task.Dest = Target();
    TOutcome o;
    const QStringList lines = Logged(nullptr, nullptr, [&](TRunContext& ctx) {
      TFtpRestore run(task, ctx);
      run.RunFtpRestore(false, true, NotFound, 0);
      o.errors = run.Counts.Errors + run.Counts.ScanErrors;
    });
    o.exitCode = ExitCode;
    o.log = lines.join(u'\n');
    return o;
  }
  TOutcome VerifyAgainst(const QString& reference) {
    TVerifyTask task(prefs);
    task.UseFtp = true;
    task.FtpPar = par;
    task.Origin = false;
    task.Dest = reference;
    TOutcome o;
    std::unique_ptr<TExtFtp> ftp = Connect();
    if (!ftp) return o;
    const QString logName = tmp.file("verify.log");
    QFile::remove(logName);
    TRunLog log(prefs);
    EXPECT_EQ(log.OpenLogFile(2, logName, false), 0);
    TReportMail mail(log, prefs);
    TQuietMain main;
    TQuietProgressView progress;
    TVerifyRun run(prefs, task, log, mail);
    run.Progress = &progress;
    run.Main = &main;
    int notFound = 0;
    run.RunFtpVerify(*ftp, false, true, 0, notFound);
    log.CloseLogFile();
    o.exitCode = run.ExitCode;
    o.errors = run.Counts.Errors;
    verified = run.Counts.Taken;
    o.log = QString::fromUtf8(ReadWholeFile(logName));
    return o;
  }
  // A clean-up of the files (or root folders) older than a day.
  TOutcome CleanUp(int subject = csFiles, bool retainRoot = false) {
    TCleanupTask task(prefs);
    task.UseFtp = true;
    task.FtpPar = par;
    task.AgeMode = 1;
    task.TimeCount = 1;
    task.ProtMode = 3;
    task.Subject = subject;
    task.RetainEmptyRoot = retainRoot;
    TOutcome o;
    std::unique_ptr<TExtFtp> ftp = Connect();
    if (!ftp) return o;
    TRunContext ctx(prefs);
    TQuietProgressView progress;
    ctx.ProgressWindow = &progress;
    const QString logName = tmp.file("cleanup.log");
    QFile::remove(logName);
    EXPECT_EQ(ctx.Log.OpenLogFile(task.ProtMode | pmSummary, logName, false), 0);
    TCleanupRun run(task, ctx);
    run.RunFtpCleanup(*ftp, false, true, 0);
    ctx.Log.CloseLogFile();
    o.exitCode = ctx.ExitCode;
    o.errors = run.Errors;
    o.log = QString::fromUtf8(ReadWholeFile(logName));
    return o;
  }

  std::unique_ptr<TPyFtpServer> server;
  TFtpParams par;
  int verified = 0;
};

// The server lists names in every case and with a replaced character both
// literally and in its replaced form: whatever case change and replaced
// characters the task names, each tool acts on the entry it listed.
TEST_F(FtpListedNames, EveryToolActsOnTheListedEntry) {
  Start();
  const struct {
    TTextChange caseMode;
    const char* replaced;
  } settings[] = {{tcNone, ""}, {tcLower, ""}, {tcUpper, ""}, {tcNone, ":"}, {tcLower, ":"}, {tcUpper, ":"}};
  for (const auto& s : settings) {
    SCOPED_TRACE(QString("case %1, replaced \"%2\"").arg(int(s.caseMode)).arg(s.replaced).toStdString());
    ASSERT_TRUE(QDir(tmp.file("py/123")).removeRecursively());
    Put("OLD.TXT", "upper, old", 2000);
    Put("old.txt", "lower, new", 0.05);
    Put("a:b.txt", "literal colon, old", 2000);
    Put("a%003Ab.txt", "replaced colon, new", 0.05);
    Put("Sub/File.TXT", "inside", 0.05);
    par.CaseMode = s.caseMode;
    par.InvalidChars = s.replaced;
    const bool mapped = QString(s.replaced) == ":";
    // What the server holds under each local name: with ':' replaced both
    // colon names stand for "a:b.txt", and the newer entry counts.
    QStringList want = {"OLD.TXT", "Sub", "Sub/File.TXT", "a:b.txt", "old.txt"};
    if (!mapped) want << "a%003Ab.txt";
    want.sort();
    const QStringList listedFiles = mapped ? QStringList{"File.TXT", "OLD.TXT", "a%003Ab.txt", "old.txt"}
                                           : QStringList{"File.TXT", "OLD.TXT", "a%003Ab.txt", "a:b.txt", "old.txt"};

    ASSERT_TRUE(QDir(Target()).removeRecursively());
    ForgetCommands();
    const TOutcome restore = RestoreAll();
    EXPECT_EQ(restore.exitCode, 0) << restore.log.toStdString();
    QStringList got;
    for (const QString& rel : want)
      if (QFileInfo(Target() + rel).isFile()) got << rel + "=" + QString::fromUtf8(ReadWholeFile(Target() + rel));
    QStringList restored = {"OLD.TXT=upper, old", "Sub/File.TXT=inside", "old.txt=lower, new",
                            mapped ? "a:b.txt=replaced colon, new" : "a:b.txt=literal colon, old"};
    if (!mapped) restored << "a%003Ab.txt=replaced colon, new";
    restored.sort();
    got.sort();
    EXPECT_EQ(got, restored) << restore.log.toStdString();
    EXPECT_EQ(Sent("RETR"), listedFiles);
    EXPECT_TRUE(Sent("CWD").contains("Sub") || Sent("CWD").contains("/123/Sub")) << Sent("CWD").join(", ").toStdString();
    if (mapped) {
      EXPECT_TRUE(restore.log.contains("\"a:b.txt\" stands for the same name as the newer \"a%003Ab.txt\""));
    }

    // The restored tree is the reference of the verify.
    ForgetCommands();
    const TOutcome verify = VerifyAgainst(Target());
    EXPECT_EQ(verify.exitCode, 0) << verify.log.toStdString();
    EXPECT_EQ(verify.errors, 0) << verify.log.toStdString();
    EXPECT_EQ(verified, listedFiles.size()) << verify.log.toStdString();
    EXPECT_EQ(Sent("RETR"), listedFiles);

    ForgetCommands();
    const TOutcome cleanup = CleanUp();
    EXPECT_EQ(cleanup.exitCode, 0) << cleanup.log.toStdString();
    EXPECT_EQ(Sent("DELE"), QStringList({"OLD.TXT", "a:b.txt"})) << cleanup.log.toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadWholeFile(tmp.file("py/123/old.txt"))), "lower, new");
    EXPECT_EQ(QString::fromUtf8(ReadWholeFile(tmp.file("py/123/a%003Ab.txt"))), "replaced colon, new");
    EXPECT_TRUE(QFileInfo(tmp.file("py/123/Sub/File.TXT")).isFile());
    EXPECT_FALSE(QFileInfo::exists(tmp.file("py/123/OLD.TXT")));
  }
}

// Root folders go by the names they were listed by; a folder that is kept
// (the option to retain root folders) is said to be emptied, not deleted.
TEST_F(FtpListedNames, RootFoldersGoByTheirListedNames) {
  Start();
  par.CaseMode = tcLower;
  for (const bool retain : {false, true}) {
    SCOPED_TRACE(retain);
    ASSERT_TRUE(QDir(tmp.file("py/123")).removeRecursively());
    Put("OLDDIR/x.txt", "old", 2000);
    Put("olddir/y.txt", "new", 0.1);
    SetAge(tmp.file("py/123/OLDDIR"), 2000);
    SetAge(tmp.file("py/123/olddir"), 0.1);
    ForgetCommands();
    const TOutcome o = CleanUp(csRootDirs, retain);
    EXPECT_EQ(o.exitCode, 0) << o.log.toStdString();
    EXPECT_EQ(Sent("DELE"), QStringList({"x.txt"})) << o.log.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.file("py/123/olddir/y.txt")).isFile());
    EXPECT_EQ(QFileInfo::exists(tmp.file("py/123/OLDDIR")), retain);
    EXPECT_EQ(Sent("RMD"), retain ? QStringList() : QStringList({"OLDDIR"})) << o.log.toStdString();
    EXPECT_TRUE(o.log.contains(retain ? "Directory was emptied: \"OLDDIR\"" : "Directory was deleted: \"OLDDIR\""))
        << o.log.toStdString();
    EXPECT_TRUE(o.log.contains(retain ? "No directory deleted" : "1 directory deleted")) << o.log.toStdString();
  }
}

// A listing that fails, at the backup folder or at its only subfolder, ends
// the verify, the restore and the clean-up with an error.
TEST_F(FtpListedNames, AListingThatFailsIsAnErrorInEveryTool) {
  const struct {
    const char* fault;
    const char* in;
  } rows[] = {{"451", "123"}, {"451", "Sub"}, {"huge", "123"}, {"endless-reply", "123"}, {"endless-reply", "Sub"}};
  Put("Sub/f.txt", "data", 2000);
  tmp.write("ref/Sub/f.txt", "data");
  for (const auto& r : rows) {
    SCOPED_TRACE(QString("%1 in %2").arg(r.fault, r.in).toStdString());
    TPyFtpServer::TOptions o;
    o.ListFault = r.fault;
    o.ListFaultIn = r.in;
    Start(o);
    const TOutcome outcomes[] = {VerifyAgainst(tmp.file("ref")), RestoreAll(), CleanUp()};
    const char* tools[] = {"verify", "restore", "clean-up"};
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE(tools[t]);
      EXPECT_NE(outcomes[t].exitCode, 0) << outcomes[t].log.toStdString();
      EXPECT_TRUE(outcomes[t].log.contains(QRegularExpression("Error reading directory on FTP server|"
                                                              "Directory could not be read")))
          << outcomes[t].log.toStdString();
    }
    EXPECT_TRUE(QFileInfo(tmp.file("py/123/Sub/f.txt")).isFile());
  }
}

// Entries without a valid size are named and left; of a name listed twice the
// newer entry counts, and the log says so; a retry after a lost connection is
// said in the log.
TEST_F(FtpListedNames, WhatAListingHoldsAndIsNotTakenIsNamed) {
  tmp.write("lines", "-rw-r--r-- 1 0 0 -5 Jan 02  2020 neg.txt\r\n"
                     "-rw-r--r-- 1 0 0 9223372036854775808 Jan 02  2020 big.txt\r\n"
                     "-rw-r--r-- 1 0 0 3 Jan 02  2020 twice.txt\r\n"
                     "-rw-r--r-- 1 0 0 5 Jan 02  2021 twice.txt\r\n");
  Put("neg.txt", "neg", 2000);
  Put("big.txt", "big", 2000);
  Put("twice.txt", "newer", 2000);
  tmp.write("ref/twice.txt", "newer");
  TPyFtpServer::TOptions o;
  o.ListLines = tmp.file("lines");
  o.ListLinesIn = "123";
  o.DropBefore = "RETR";
  o.DropTimes = 1;
  Start(o);
  const TOutcome restore = RestoreAll();
  EXPECT_EQ(ReadWholeFile(Target() + "twice.txt"), "newer") << restore.log.toStdString();
  const TOutcome verify = VerifyAgainst(tmp.file("ref"));
  const TOutcome cleanup = CleanUp();
  const struct {
    const TOutcome& outcome;
    const char* verb;
  } tools[] = {{restore, "restored"}, {verify, "verified"}, {cleanup, "deleted"}};
  for (const auto& t : tools) {
    SCOPED_TRACE(t.verb);
    const std::string log = t.outcome.log.toStdString();
    EXPECT_EQ(t.outcome.errors, 2) << log;
    EXPECT_NE(t.outcome.exitCode, 0) << log;
    for (const char* name : {"neg.txt", "big.txt"})
      EXPECT_TRUE(t.outcome.log.contains(QString("Not %1, the FTP server listed no valid size for \"%2\"").arg(t.verb, name)))
          << log;
    EXPECT_TRUE(t.outcome.log.contains("The FTP server listed \"twice.txt\" more than once: its newest entry is taken"))
        << log;
  }
  EXPECT_TRUE(restore.log.contains("trying again")) << restore.log.toStdString();
  EXPECT_EQ(Sent("DELE"), QStringList({"twice.txt"}));
  EXPECT_TRUE(QFileInfo(tmp.file("py/123/neg.txt")).isFile());
}

// After a lost connection the client goes back into the folder it stood in
// by the server's own name of it, also when the task changes names to lower
// case: the verify goes on in the right folder.
TEST_F(FtpListedNames, AReconnectReentersTheListedFolder) {
  Put("Sub/File.TXT", "inside", 1);
  tmp.write("ref/Sub/File.TXT", "inside");
  TPyFtpServer::TOptions o;
  o.DropBefore = "MLSD";
  o.DropSkip = 1;  // the backup folder's listing passes; the one of "Sub" is dropped
  o.DropTimes = 1;
  Start(o);
  par.CaseMode = tcLower;
  const TOutcome verify = VerifyAgainst(tmp.file("ref"));
  EXPECT_EQ(verify.exitCode, 0) << verify.log.toStdString();
  EXPECT_EQ(verify.errors, 0) << verify.log.toStdString();
  EXPECT_EQ(verified, 1) << verify.log.toStdString();
  EXPECT_TRUE(verify.log.contains("trying again")) << verify.log.toStdString();
}
