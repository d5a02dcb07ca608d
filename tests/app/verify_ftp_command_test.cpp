// Verify task files over backups on FTP servers, run by the program from the
// command line: "-verify TASK" over what "-force" wrote to pyftpdlib, vsftpd
// and pure-ftpd on 127.0.0.1, plain and with TLS, and "-restore TASK" of names
// a server would store otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

#include "app/run_vaultkeep.h"
#include "engine/password_scrambler.h"
#include "program/vk_settings.h"
#include "support/ftp_server.h"
#include "support/pure_ftpd_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_scan.h"
#include "tools/restore_start.h"
#include "tools/restore_task.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"

namespace {

enum TServerKind { skPyftpdlib, skVsftpd, skPureFtpd };

// One of the servers, started for a test.
struct TServer {
  std::unique_ptr<TPyFtpServer> py;
  std::unique_ptr<TVsftpdServer> vsftpd;
  std::unique_ptr<TPureFtpdServer> pure;
  uint16_t port = 0;
  QString user, password;
  QString root;  // the user's folder on disk
  QString base;  // where uploads may go, below it
  QString log;   // the server's own log
};

class VerifyFtpCommand : public ::testing::Test {
 protected:
  TServer Start(TServerKind kind, bool tls) {
    TServer s;
    if (tls && !QFileInfo::exists(home.file("server.crt"))) MakeTestCertificate(home.path(), "server", "localhost");
    switch (kind) {
      case skPyftpdlib: {
        TPyFtpServer::TOptions o;
        o.Root = s.root = home.file("py");
        QDir().mkpath(o.Root);
        if (tls) {
          o.Cert = home.file("server.crt");
          o.Key = home.file("server.key");
        }
        s.py = std::make_unique<TPyFtpServer>(o);
        s.port = s.py->Port();
        s.user = o.User;
        s.password = o.Password;
        break;
      }
      case skVsftpd: {
        TVsftpdServer::TOptions o;
        o.Root = s.root = home.file("anon");
        o.WorkDir = home.file("vsftpd");
        QDir().mkpath(o.Root + "/up");
        QDir().mkpath(o.WorkDir);
        if (tls) {
          o.Cert = home.file("server.crt");
          o.Key = home.file("server.key");
        }
        s.vsftpd = std::make_unique<TVsftpdServer>(o);
        s.port = s.vsftpd->Port();
        s.user = "anonymous";
        s.password = "guest@";
        s.base = "/up";
        s.log = s.vsftpd->LogFile();
        break;
      }
      case skPureFtpd:
        s.root = home.file("pure");
        QDir().mkpath(s.root);
        QDir().mkpath(home.file("pure-work"));
        s.pure = std::make_unique<TPureFtpdServer>(s.root, home.file("pure-work"));
        s.port = s.pure->Port();
        s.user = "tester";
        s.password = "secret";
        break;
    }
    return s;
  }
  // The backup task of "src" into Folder on the server, with Global lines
  // Extra, names on the server in the case ChangeNames gives them.
  QString FtpTask(const TServer& s, const QString& folder, const QString& extra, bool tls, int changeNames = 0) {
    buj = WriteTaskText(home, "t.buj",
                        "[Global]\nFtpBackup=1\nLogName=" + home.file("run.log") + "\nLogFile=2\n" + extra +
                            "DirCount=1\n[Dir000]\nSource=" + home.file("src") +
                            "\nBackupMode=1\n[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(s.port) +
                            "\nUsername=" + s.user + "\nPassword=" +
                            EncryptString(StoredPasswordKey(), s.password, 64, false) + "\nSubDir=" + folder +
                            "\nTimeout=10000\nChangeNames=" + QString::number(changeNames) + "\n" +
                            (tls ? "UseFTPS=2\n" : ""));
    return buj;
  }
  // The verify task file made from the backup task, as the program presets it.
  QString VerifyTask() {
    TVerifyTask task(prefs);
    PresetVerifyTask(task, buj);
    task.ProtMode = 2;
    task.TaskLogName = home.file("verify.log");
    const QString file = home.file("v.vfj");
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    return file;
  }
  int Run(const QString& args) {
    QFile::remove(home.file("run.log"));
    QFile::remove(home.file("verify.log"));
    return RunVaultkeep(home, args);
  }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }
  QString Report() const {
    return Text("err") + "\n" + Text("verify.log") + "\n" + Text("run.log");
  }

  TTempDir home;
  QString buj;
  TVkSettings prefs = FactorySettings();
};

// The folder below Root that holds the stored copy of "a.txt".
QString StoredSourceFolder(const QString& root) {
  QDirIterator it(root, {"a.txt", "a.txt.gz"}, QDir::Files, QDirIterator::Subdirectories);
  return it.hasNext() ? QFileInfo(it.next()).path() : QString();
}

}  // namespace

// On every server, plain and with TLS, in the layouts with and without drive
// folders: names that begin with a blank or a dash verify as they are, and
// a file or a folder taken off the server is "Not in the backup", exit code 4.
TEST_F(VerifyFtpCommand, FilesMissingOnTheServerAreFoundAndAwkwardNamesVerify) {
  home.write("src/a.txt", "hello\n");
  home.write("src/-rf", "a name that begins with a dash\n");
  home.write("src/-", "a dash alone\n");
  home.write("src/-d/y.txt", "in a folder that begins with a dash\n");
  home.write("src/sub/c.doc", QByteArray(5000, 'c'));
  home.write("src/sub/deeper/b.bin", RandomBytes(70000, 5));
  home.write("src/sub/deeper/d.txt", "d\n");
  // pure-ftpd stores an upload whose name begins with a blank under another name.
  const QStringList blanks = {" lead.txt", "sub/ -x y", " e/z.txt"};
  const struct {
    const char* name;
    TServerKind kind;
    bool tls;
    QString extra;
  } cases[] = {
      {"pyftpdlib", skPyftpdlib, false, "DestMode=2\nCompress=0\n"},
      {"pyftpdlib with TLS", skPyftpdlib, true, "DestMode=0\nCompress=1\n"},
      {"vsftpd", skVsftpd, false, "DestMode=0\nCompress=0\n"},
      {"vsftpd with TLS", skVsftpd, true, "DestMode=2\nCompress=1\n"},
      {"pure-ftpd", skPureFtpd, false, "DestMode=2\nCompress=0\n"},
      {"pure-ftpd, gzip", skPureFtpd, false, "DestMode=0\nCompress=1\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList awkward = {"-rf", "-", "-d/y.txt"};
    for (const QString& name : blanks) {
      if (c.kind == skPureFtpd) {
        ASSERT_EQ(RunShell("rm -rf --one-file-system '" + home.file("src/" + name) + "' '" + home.file("src/ e") + "'"), 0);
      } else {
        home.write("src/" + name, "a name that begins with a blank\n");
        awkward << name;
      }
    }
    const int files = c.kind == skPureFtpd ? 7 : 10;
    const TServer server = Start(c.kind, c.tls);
    const QString folder = server.base + QString("/b%1").arg(n++);
    FtpTask(server, folder, c.extra, c.tls);
    ASSERT_EQ(Run("-force -prompt:quiet '" + buj + "'"), 0) << Report().toStdString();
    const QString stored = StoredSourceFolder(server.root + folder);
    ASSERT_FALSE(stored.isEmpty()) << Report().toStdString();
    const QString gz = c.extra.contains("Compress=1") ? ".gz" : "";
    for (const QString& name : awkward) ASSERT_TRUE(QFileInfo::exists(stored + "/" + name + gz)) << name.toStdString();

    const QString task = VerifyTask();
    EXPECT_EQ(Run("-verify -prompt:quiet '" + task + "'"), 0) << Report().toStdString();
    const QString log = Text("verify.log");
    EXPECT_TRUE(log.contains(QString("Status: OK (%1 files verified)").arg(files))) << Report().toStdString();
    for (const QString& name : awkward)
      EXPECT_EQ(log.count(QRegularExpression("      Verified: (.*/)?" + QRegularExpression::escape(name + gz) + " \\(")),
                1)
          << name.toStdString() << "\n"
          << Report().toStdString();
    if (c.tls) {
      EXPECT_TRUE(log.contains("Using secure connection (TLS)")) << Report().toStdString();
    }

    // A file and a folder of the backup gone from the server.
    ASSERT_TRUE(QFile::remove(stored + "/sub/c.doc" + gz));
    ASSERT_EQ(RunShell("rm -rf --one-file-system '" + stored + "/sub/deeper'"), 0);
    EXPECT_EQ(Run("-verify -prompt:quiet '" + task + "'"), 4) << Report().toStdString();
    const QString missing = Text("verify.log");
    for (const char* rel : {"sub/c.doc", "sub/deeper/b.bin", "sub/deeper/d.txt"})
      EXPECT_EQ(missing.count(QRegularExpression("Not in the backup: \"[^\"]*" + QRegularExpression::escape(rel) + "\"")), 1)
          << rel << "\n"
          << Report().toStdString();
    EXPECT_TRUE(Text("err").contains(
        QString("v.vfj: Status: 3 errors during verification (%1 files verified - 3 errors)").arg(files - 3)))
        << Report().toStdString();
  }
}

// pure-ftpd stores a file sent as " lead.txt" as "_lead.txt": such a name is
// refused by name (exit code 4) and never replaces the stored copy of the
// source's own "_lead.txt", also in a second run, which a restore gives back
// intact. Servers that keep the name back up and verify both files.
TEST_F(VerifyFtpCommand, ANameTheServerWouldStoreOtherwiseIsRefusedAndReplacesNoOtherFile) {
  home.write("src/a.txt", "hello\n");
  home.write("src/ lead.txt", "the file whose name begins with a blank\n");
  home.write("src/_lead.txt", "the file whose name begins with an underscore\n");
  const struct {
    const char* name;
    TServerKind kind;
    bool keeps;  // the server keeps a leading blank
  } cases[] = {
      {"pyftpdlib", skPyftpdlib, true},
      {"vsftpd", skVsftpd, true},
      {"pure-ftpd", skPureFtpd, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TServer server = Start(c.kind, false);
    const QString folder = server.base + QString("/m%1").arg(n++);
    FtpTask(server, folder, "DestMode=2\nCompress=0\n", false);
    // A second run meets the first one's copies on the server.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      const int code = Run("-force -prompt:quiet '" + buj + "'");
      const QString log = Text("run.log");
      const QString stored = StoredSourceFolder(server.root + folder);
      ASSERT_FALSE(stored.isEmpty()) << Report().toStdString();
      EXPECT_EQ(ReadWholeFile(stored + "/_lead.txt"), ReadWholeFile(home.file("src/_lead.txt"))) << Report().toStdString();
      if (c.keeps) {
        EXPECT_EQ(code, 0) << Report().toStdString();
        EXPECT_EQ(ReadWholeFile(stored + "/ lead.txt"), ReadWholeFile(home.file("src/ lead.txt")));
        continue;
      }
      EXPECT_EQ(code, 4) << Report().toStdString();
      EXPECT_EQ(QDir(stored).entryList(QDir::Files | QDir::Hidden), QStringList({"_lead.txt", "a.txt"}));
      EXPECT_EQ(log.count(QRegularExpression("The FTP server would store \"(.*/)? lead\\.txt\" under another name")), 1)
          << Report().toStdString();
      EXPECT_TRUE(log.contains("Status: 1 error")) << Report().toStdString();
    }

    const QString task = VerifyTask();
    const int verified = Run("-verify -prompt:quiet '" + task + "'");
    const QString log = Text("verify.log");
    if (c.keeps) {
      EXPECT_EQ(verified, 0) << Report().toStdString();
      EXPECT_TRUE(log.contains("Status: OK (3 files verified)")) << Report().toStdString();
    } else {
      // The file that was refused is missing, nothing else is wrong.
      EXPECT_EQ(verified, 4) << Report().toStdString();
      EXPECT_EQ(log.count(QRegularExpression("Not in the backup: \"(.*/)? lead\\.txt\"")), 1) << Report().toStdString();
      EXPECT_TRUE(Text("err").contains("v.vfj: Status: 1 error during verification (2 files verified - 1 error)"))
          << Report().toStdString();

      TRestoreTask restore(prefs);
      PresetRestoreTask(restore, buj);
      restore.Origin = false;
      restore.Dest = home.file("restored");
      restore.Overwrite = orAll;
      restore.ProtMode = 2;
      restore.TaskLogName = home.file("restore.log");
      ASSERT_TRUE(restore.SaveTaskFile(home.file("r.rsj"))) << restore.SaveError.toStdString();
      EXPECT_EQ(Run("-restore -prompt:quiet '" + home.file("r.rsj") + "'"), 0) << Text("restore.log").toStdString();
      QByteArray restored;
      ASSERT_EQ(RunShell("find '" + home.file("restored") + "' -type f -name '*lead.txt' -printf '%P\\n'", &restored), 0);
      EXPECT_EQ(restored.trimmed().split('\n').size(), 1) << restored.toStdString();
      EXPECT_TRUE(QFileInfo(QString::fromUtf8(restored.trimmed())).fileName() == "_lead.txt") << restored.toStdString();
      EXPECT_EQ(ReadWholeFile(home.file("restored/" + QString::fromUtf8(restored.trimmed()))),
                ReadWholeFile(home.file("src/_lead.txt")));
    }
  }
}

// A backup whose names the server keeps in lower case: its files verify
// against their sources of other case, and one taken off the server is
// still "Not in the backup".
TEST_F(VerifyFtpCommand, NamesTheBackupLowerCasedVerifyAgainstTheirSources) {
  home.write("src/Report.txt", "report\n");
  home.write("src/Docs/Note.txt", "note\n");
  home.write("src/Docs/plain.txt", "plain\n");
  const TServer server = Start(skPyftpdlib, false);
  FtpTask(server, "/lower", "DestMode=2\nCompress=0\n", false, 1);
  ASSERT_EQ(Run("-force -prompt:quiet '" + buj + "'"), 0) << Report().toStdString();
  const QString note = server.root + "/lower/docs/note.txt";
  ASSERT_TRUE(QFileInfo::exists(note)) << Report().toStdString();
  const QString task = VerifyTask();
  EXPECT_EQ(Run("-verify -prompt:quiet '" + task + "'"), 0) << Report().toStdString();
  EXPECT_TRUE(Text("verify.log").contains("Status: OK (3 files verified)")) << Report().toStdString();
  ASSERT_TRUE(QFile::remove(note));
  EXPECT_EQ(Run("-verify -prompt:quiet '" + task + "'"), 4) << Report().toStdString();
  EXPECT_EQ(Text("verify.log").count(QRegularExpression("Not in the backup: \"[^\"]*Docs/Note\\.txt\"")), 1)
      << Report().toStdString();
}
