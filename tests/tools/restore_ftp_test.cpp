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
#include "support/random_bytes.h"
#include "tools/restore_backup_fixture.h"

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
class TKillAtFirstStep : public THeadlessProgressView {
 public:
  TKillAtFirstStep() : THeadlessProgressView(TVkLogSettings(), nullptr, 0) {}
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
    THeadlessProgressView quiet(TVkLogSettings(), nullptr, 0);
    THeadlessMainServices main;
    TBackupForm form(prefs);
    return RunHeadlessJob(form, quiet, main, 0, tmp.file("t.buj"));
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
  // Scans the server folder Dir (where Ftp stands) into Target() and restores
  // it; the log's lines.
  QStringList Restore(TExtFtp& ftp, const QString& dir, TFileTransferList& list, ProgressView* progress = nullptr,
                      int rule = orAll) {
    TRestoreFtpScan scan(prefs, ftp);
    scan.FtpDir = dir;
    scan.OverwriteRule = rule;
    TScanCounters counters;
    QString targets;
    EXPECT_EQ(scan.ResolveFtpTargets(dir, false, Target(), "Drv?", true, counters, list, targets), 1);
    existing = counters.Existing;
    TRunLog log(prefs);
    const QString logName = tmp.file("restore.log");
    EXPECT_EQ(log.OpenLogFile(3 | pmSummary, logName, false), 0);
    for (const QString& text : scan.Errors) log.WriteErrorToLog("R", text);
    for (const QString& text : scan.Notes) log.WriteToLog(1, text);
    TRestoreFtpCopy copy(prefs, log, ftp);
    copy.Options.EmptyDirs = true;
    copy.Options.Links = true;
    copy.DefPwd = kPhrase;
    copy.Progress = progress;
    restored = warnings = errors = 0;
    copy.RestoreFtpFileList(list, restored, warnings, errors);
    lost = copy.ConnectionLost();
    log.CloseLogFile(false);
    const QStringList lines = QString::fromUtf8(ReadWholeFile(logName)).split(u'\n');
    QFile::remove(logName);
    return lines;
  }
  std::unique_ptr<TVsftpdServer> Vsftpd() {
    tmp.write("anon/.keep", "");
    tmp.write("work/.keep", "");
    TVsftpdServer::TOptions o;
    o.Root = tmp.file("anon");
    o.WorkDir = tmp.file("work");
    return std::make_unique<TVsftpdServer>(o);
  }

  int restored = 0, warnings = 0, errors = 0, existing = 0;
  bool lost = false;
};

// Every layout of separated files in every stored form comes back as the
// source was: names, bytes, times; the time-stamp file stays on the server.
TEST_F(RestoreFtp, EveryLayoutAndKindGivesBackTheSourceTree) {
  MakeTree();
  ASSERT_EQ(RunShell("touch -d '2021-03-04 05:06:07' '" + tmp.file("src/top.txt") + "' '" +
                     tmp.file("src/sub/deeper/b.bin") + "'"),
            0);
  const auto server = Vsftpd();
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
      const QString folder = QString("/up/b%1").arg(n++);
      ASSERT_EQ(FtpBackup(server->Port(), "anonymous", "guest@", folder,
                          QString("DestMode=%1\nTimestampFile=1\n").arg(layout) + k.extra),
                0)
          << ReadWholeFile(tmp.file("run.log")).toStdString();
      ASSERT_TRUE(QFileInfo::exists(tmp.file("anon" + folder + "/$TimeStamp.vku")));
      ASSERT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
      const auto ftp = Connect(server->Port(), "anonymous", "guest@", folder + below[layout]);
      ASSERT_TRUE(ftp);
      TFileTransferList list;
      const QStringList log = Restore(*ftp, folder + below[layout], list);
      EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
      EXPECT_EQ(warnings, 0) << log.join("\n").toStdString();
      // The backup removes empty folders on a server in some layouts.
      QStringList want = Names(tmp.file("src") + "/");
      if (!QFileInfo(tmp.file("anon" + folder + below[layout] + "/emptydir")).isDir()) want.removeAll("emptydir");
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
