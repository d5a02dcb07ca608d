// The verify run over backups the backup run wrote to FTP servers started by
// the test on 127.0.0.1: each kind verified against its source, a changed
// byte, a missing reference and a server that dies in the middle of a run.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>

#include "engine/net/ftp_connection.h"
#include "engine/password_scrambler.h"
#include "run/drive_ids.h"
#include "run/report_mail.h"
#include "run/run_log.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "tools/restore_backup_fixture.h"
#include "tools/verify_run.h"

namespace {

const char* kPhrase = "a secret phrase";

// Calls Hook once, at the first item a walk reports.
class THookedProgress : public TQuietProgressView {
 public:
  void SetStepProgress(int percent) override {
    if (percent > 0 && hook) std::exchange(hook, nullptr)();
  }
  std::function<void()> hook;
};

struct TVerified {
  TBuResult result = brOK;
  int notFound = 0;
  int exitCode = -1;
  QString status;
  TVerifyCounts counts;
  QString log;
};

}  // namespace

class VerifyFtp : public TRestoreBackupFixture {
 protected:
  void SetUp() override {
    TRestoreBackupFixture::SetUp();
    tmp.write("work/.keep", "");
    tmp.write("anon/.keep", "");
    tmp.write("src/top.txt", "top");
    tmp.write("src/report.txt", RandomBytes(3000, 9));  // a changed byte lands in the data
    tmp.write("src/empty.txt", QByteArray());
    tmp.write("src/sub/c.doc", QByteArray(5000, 'c'));
    tmp.write("src/sub/deeper/b.bin", RandomBytes(70000, 5));
    ASSERT_EQ(RunShell("cd '" + tmp.file("src") + "' && ln -s sub dirlink"), 0);
  }
  void StartVsftpd() {
    TVsftpdServer::TOptions o;
    o.Root = tmp.file("anon");
    o.WorkDir = tmp.file("work");
    vsftpd = std::make_unique<TVsftpdServer>(o);
    par = TFtpParams();
    par.Host = "127.0.0.1";
    par.Port = vsftpd->Port();
    par.Username = "anonymous";
    par.Password = "guest@";
  }
  // The backup run of the source into the server folder Folder.
  int FtpBackup(const QString& folder, const QString& extra) {
    WriteTaskText(tmp, "t.buj",
                  "[Global]\nFtpBackup=1\nLogName=" + tmp.file("run.log") + "\nLogFile=2\nIgnoreJunctions=0\n" +
                      extra + "DirCount=1\n[Dir000]\nSource=" + tmp.file("src") +
                      "\nBackupMode=1\n[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(par.Port) +
                      "\nUsername=" + par.Username + "\nSubDir=" + folder + "\nTimeout=10000\nChangeNames=0\n" +
                      "Password=" + EncryptString(StoredPasswordKey(), QString::fromUtf8(par.Password), 64, false) + "\n");
    return ProgramBackup(tmp.file("t.buj"));
  }
  // Verifies the server folder Folder against Reference (empty: the source directory).
  TVerified Verify(const QString& folder, const QString& reference, const QString& pwd = QString(),
                   const std::function<void()>& hook = {}) {
    TVerified v;
    TVerifyTask task(prefs);
    task.UseFtp = true;
    task.FtpPar = par;
    task.FtpPar.Directory = folder;
    task.Origin = reference.isEmpty();
    task.Dest = reference;
    task.FixedPwd = pwd;
    if (adjust) adjust(task);
    std::unique_ptr<TExtFtp> ftp;
    TFtpConnectContext context;
    context.TempDir = tmp.path() + "/";
    context.LogDir = tmp.path() + "/";
    EXPECT_TRUE(OpenFtpConnection(context, task.FtpPar, ftp));
    if (!ftp) return v;
    const QString logName = tmp.file(QString("verify%1.log").arg(runs++));
    TRunLog log(prefs);
    EXPECT_EQ(log.OpenLogFile(2, logName, false), 0);
    log.InitLog("Verify");
    TReportMail mail(log, prefs);
    TQuietMain main;
    THookedProgress progress;
    progress.hook = hook;
    TVerifyRun run(prefs, task, log, mail);
    run.Progress = &progress;
    run.Main = &main;
    run.RootDir = RootDir;
    v.result = run.RunFtpVerify(*ftp, false, true, 0, v.notFound);
    log.CloseLogFile();
    v.exitCode = run.ExitCode;
    v.status = run.StatusText;
    v.counts = run.Counts;
    v.log = QString::fromUtf8(ReadWholeFile(logName));
    return v;
  }

  std::unique_ptr<TVsftpdServer> vsftpd;
  TFtpParams par;
  std::function<void(TVerifyTask&)> adjust;  // changes the task of the next runs
  int runs = 0;
};

TEST_F(VerifyFtp, EveryKindOnTheServerVerifiesAndAChangedByteIsFound) {
  StartVsftpd();
  const QString crypt = "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), kPhrase, 64, false) + "\n";
  const QString src = PathBelowDrive(tmp.file("src"));
  struct TCase {
    QString name, extra;
    QString folder;     // below the server's backup folder
    QString reference;  // empty: the source directory
    QString changed;    // the stored name of report.txt
    QString below = {};  // the verified folder below the server's backup folder
  };
  const QString kinds[][3] = {
      {"copies", "Compress=0\n", "report.txt"},
      {"gzip", "Compress=1\n", "report.txt.gz"},
      {"gzip with AES", "Compress=1\n" + crypt, "report.txt.gze"},
      {".enc", "Compress=0\n" + crypt, "report.txt.enc"},
      {"zip per file with AES", "Compress=1\nCompressAsZip=1\n" + crypt, "report.txt.zip"},
  };
  std::vector<TCase> cases;
  for (const auto& k : kinds) {
    cases.push_back({"layout 0, " + k[0], "DestMode=0\n" + k[1], "DrvR/" + src, "", k[2]});
    cases.push_back({"layout 2, " + k[0], "DestMode=2\n" + k[1], "", tmp.file("src"), k[2]});
  }
  // The other folder layouts: the walk is the same.
  for (const auto* k : {&kinds[0], &kinds[2]}) {
    cases.push_back({"layout 1, " + (*k)[0], "DestMode=1\n" + (*k)[1], src, tmp.file("src"), (*k)[2], src});
    cases.push_back({"layout 3, " + (*k)[0], "DestMode=3\n" + (*k)[1], "src", tmp.path(), (*k)[2]});
  }
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString folder = QString("/up/b%1").arg(n++);
    ASSERT_EQ(FtpBackup(folder, c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    const QString pwd = c.extra.contains("Encrypt") ? kPhrase : "";
    // Layout 0 from the folder holding the drive folders.
    const QString location = c.below.isEmpty() ? folder : folder + "/" + c.below;
    TVerified v = Verify(location, c.reference, pwd);
    EXPECT_EQ(v.exitCode, 0) << v.log.toStdString();
    EXPECT_EQ(v.status, "OK");
    EXPECT_EQ(v.counts.Taken, 5) << v.log.toStdString();
    EXPECT_EQ(v.log.count("      Verified: "), 5) << v.log.toStdString();
    EXPECT_FALSE(v.log.contains("vklink")) << v.log.toStdString();
    EXPECT_FALSE(v.log.contains("$TimeStamp")) << v.log.toStdString();

    const QString stored = tmp.file("anon" + folder + "/" + c.folder + "/" + c.changed);
    ASSERT_TRUE(QFileInfo::exists(stored)) << stored.toStdString() << "\n" << v.log.toStdString();
    QByteArray bytes = ReadWholeFile(stored);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    tmp.write(stored.mid(tmp.path().size() + 1), bytes);
    v = Verify(location, c.reference, pwd);
    EXPECT_EQ(v.exitCode, ecErrors) << v.log.toStdString();
    EXPECT_EQ(v.counts.Errors, 1) << v.log.toStdString();
    EXPECT_TRUE(v.log.contains("Verification failed: " + tmp.file("src") + "/report.txt")) << v.log.toStdString();
  }
}

// An upload that a killed backup left on the server under a name of its own
// goes before the folder is read: it is no file of the backup.
TEST_F(VerifyFtp, AnUploadAKilledBackupLeftGoesFirst) {
  StartVsftpd();
  ASSERT_EQ(FtpBackup("/up/k", "DestMode=2\nCompress=0\n"), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
  {
    TFtpParams at = par;
    at.Directory = "/up/k";
    TFtpConnectContext context;
    context.TempDir = tmp.path() + "/";
    context.LogDir = tmp.path() + "/";
    std::unique_ptr<TExtFtp> ftp;
    ASSERT_TRUE(OpenFtpConnection(context, at, ftp));
    LeaveKilledUpload(*ftp, par.Host, par.Port);
  }
  const QStringList ours{"vaultkeep-*"};
  ASSERT_EQ(QDir(tmp.file("anon/up/k")).entryList(ours, QDir::Files).size(), 1);
  const TVerified v = Verify("/up/k", tmp.file("src"));
  EXPECT_EQ(v.exitCode, 0) << v.log.toStdString();
  EXPECT_EQ(v.counts.Taken, 5) << v.log.toStdString();
  EXPECT_EQ(QDir(tmp.file("anon/up/k")).entryList(ours, QDir::Files).join(","), "");
  EXPECT_EQ(QDir(FtpJournalDir()).entryList(QDir::Files | QDir::Hidden).join(","), "");
}

// Compared with the server's own folder as reference: a packed or ".enc"
// file is compared as stored when the options say so, else unpacked (and
// then its reference is missing). The source holds no link: the backup's
// link file would be a file of the reference that the backup lacks.
TEST_F(VerifyFtp, StoredFormsAreComparedAsStoredByTheOptions) {
  StartVsftpd();
  ASSERT_TRUE(QFile::remove(tmp.file("src/dirlink")));
  const QString crypt = "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), kPhrase, 64, false) + "\n";
  struct {
    const char* name;
    QString extra;
    bool unCompress, noDecrypt;
    int missing;
  } cases[] = {
      {"gzip as stored", "Compress=1\n", false, false, 0},
      {"gzip unpacked", "Compress=1\n", true, false, 5},
      {".enc as stored", "Compress=0\n" + crypt, true, true, 0},
      {".enc decrypted", "Compress=0\n" + crypt, true, false, 5},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = QString("/up/s%1").arg(n++);
    ASSERT_EQ(FtpBackup(folder, "DestMode=2\n" + c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    adjust = [&](TVerifyTask& t) {
      t.UnCompress = c.unCompress;
      t.NoDecrypt = c.noDecrypt;
    };
    const TVerified v = Verify(folder, tmp.file("anon" + folder), kPhrase);
    EXPECT_EQ(v.counts.Taken, 5) << v.log.toStdString();
    EXPECT_EQ(v.counts.NotFound, c.missing) << v.log.toStdString();
    EXPECT_EQ(v.counts.Errors, 0) << v.log.toStdString();
    EXPECT_EQ(v.exitCode, c.missing ? ecErrors : 0) << v.log.toStdString();
  }
}

TEST_F(VerifyFtp, MissingReferencesAreCountedAndAMissingReferenceFolderRefused) {
  StartVsftpd();
  ASSERT_EQ(FtpBackup("/up/b", "DestMode=2\nCompress=1\n"), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
  ASSERT_TRUE(QFile::remove(tmp.file("src/sub/c.doc")));
  struct {
    const char* name;
    QString reference;
    int notFound;  // the location check
    int missing;   // files counted not found
    int exitCode;
  } cases[] = {
      {"one reference file missing", tmp.file("src"), vnFound, 1, ecErrors},
      {"reference folder missing", tmp.file("nowhere"), vnReferenceMissing, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TVerified v = Verify("/up/b", c.reference);
    EXPECT_EQ(v.notFound, c.notFound) << v.log.toStdString();
    EXPECT_EQ(v.counts.NotFound, c.missing) << v.log.toStdString();
    EXPECT_EQ(v.exitCode, c.exitCode) << v.log.toStdString();
    if (c.missing) {
      EXPECT_TRUE(v.log.contains("sub/c.doc.gz")) << v.log.toStdString();
    }
    if (c.notFound) {
      EXPECT_EQ(v.result, brError);
    }
  }
}

TEST_F(VerifyFtp, AServerFolderThatCannotBeEnteredIsAnError) {
  StartVsftpd();
  ASSERT_EQ(FtpBackup("/up/b", "DestMode=2\nCompress=0\n"), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
  // The server's user may list the folder but not enter it.
  ASSERT_EQ(RunShell("chmod 0 '" + tmp.file("anon/up/b/sub/deeper") + "'"), 0);
  const TVerified v = Verify("/up/b", tmp.file("src"));
  ASSERT_EQ(RunShell("chmod 755 '" + tmp.file("anon/up/b/sub/deeper") + "'"), 0);
  EXPECT_EQ(v.counts.Errors, 1) << v.log.toStdString();
  EXPECT_EQ(v.counts.Taken, 4) << v.log.toStdString();
  EXPECT_TRUE(v.log.contains("sub/deeper")) << v.log.toStdString();
  EXPECT_EQ(v.exitCode, ecErrors) << v.log.toStdString();
}

TEST_F(VerifyFtp, AServerThatDiesDuringTheRunEndsItWithAnError) {
  TPyFtpServer::TOptions o;
  tmp.write("pyroot/.keep", "");
  o.Root = tmp.file("pyroot");
  TPyFtpServer server(o);
  par = TFtpParams();
  par.Host = "127.0.0.1";
  par.Port = server.Port();
  par.Username = o.User;
  par.Password = o.Password.toUtf8();
  ASSERT_EQ(FtpBackup("/b", "DestMode=2\nCompress=0\n"), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
  const TVerified v = Verify("/b", tmp.file("src"), QString(), [&] { server.Kill(); });
  EXPECT_TRUE(v.log.contains("FTP connection lost!")) << v.log.toStdString();
  EXPECT_GE(v.counts.Errors, 1);
  EXPECT_EQ(v.exitCode, ecErrors) << v.log.toStdString();
  EXPECT_NE(v.status, "OK");
}
