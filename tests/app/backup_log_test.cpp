// Golden logs: whole runs on small trees, each log compared line by line with
// the text it must hold. What changes from run to run (the test's folder,
// clock times, the version, this machine's names and free space) is put in
// placeholders first.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "app/run_vaultkeep.h"
#include "engine/password_scrambler.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/env_guard.h"
#include "support/fake_gio.h"
#include "support/ftp_server.h"
#include "support/ledger_sandbox.h"
#include "support/mail_parse.h"
#include "support/program_folders.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// The time of every file and folder of the trees, kept in the logs as it is.
const QString kTreeTime = QStringLiteral("2024-05-06 07:08:09");

QString UserName() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// The lines of Text, each with the run's changing parts as placeholders:
// Home as "~", "<t>" for the clock time of a verbose line, "<now>" for any
// other date than kTreeTime, "<v>" the version, "<os>", "<host>", "<volume>",
// "<fs>", "<user>", "<elapsed>".
QStringList Normalised(QString text, const QString& home) {
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(home, QStringLiteral("~"));
  static const std::pair<QRegularExpression, QString> rules[] = {
      {QRegularExpression(QStringLiteral("^  \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: ")), QStringLiteral("  <t>: ")},
      {QRegularExpression(QStringLiteral("\\(Version [0-9.]+\\)")), QStringLiteral("(Version <v>)")},
      {QRegularExpression(QStringLiteral("Operating system: .*")), QStringLiteral("Operating system: <os>")},
      {QRegularExpression(QStringLiteral("Computer: .*")), QStringLiteral("Computer: <host>")},
      {QRegularExpression(QStringLiteral("==> (Start|End): .*? - ")), QStringLiteral("==> \\1: <now> - ")},
      {QRegularExpression(QStringLiteral("Destination volume: .*")), QStringLiteral("Destination volume: <volume>")},
      {QRegularExpression(QStringLiteral("File system: .*")), QStringLiteral("File system: <fs>")},
      {QRegularExpression(QStringLiteral("Elapsed time: \\d\\d:\\d\\d:\\d\\d")), QStringLiteral("Elapsed time: <elapsed>")},
  };
  const QRegularExpression date(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
  const QString user = QStringLiteral("User name: ") + UserName();
  QStringList lines = text.split(QStringLiteral("\r\n"));
  for (QString& line : lines) {
    for (const auto& [re, to] : rules) line.replace(re, to);
    if (line.endsWith(user)) line = line.left(line.size() - user.size()) + QStringLiteral("User name: <user>");
    for (auto m = date.globalMatch(line); m.hasNext();) {
      const auto hit = m.next();
      if (hit.captured() != kTreeTime) line.replace(hit.capturedStart(), hit.capturedLength(), QStringLiteral("<now>"));
    }
  }
  return lines;
}

// Raw text of an expected log: lines joined by "\n", the first line break dropped.
QStringList Golden(const char* text) {
  QString t = QString::fromUtf8(text);
  if (t.startsWith(QLatin1Char('\n'))) t.remove(0, 1);
  return t.split(QLatin1Char('\n'));
}

class BackupLog : public ::testing::Test {
 protected:
  // Task t.buj with the [Global] lines Global and one [DirNNN] section per item of Dirs.
  QString Task(const QString& global, const QStringList& dirs) {
    QString text = "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") + "\n" + global +
                   "DirCount=" + QString::number(dirs.size()) + "\n";
    for (int i = 0; i < dirs.size(); ++i) text += QStringLiteral("[Dir%1]\n").arg(i, 3, 10, QLatin1Char('0')) + dirs[i];
    return WriteTaskText(home, "t.buj", text);
  }
  // The files Names (folders end in "/") below the home, all of them at kTreeTime.
  void Tree(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      if (name.endsWith('/'))
        QDir().mkpath(home.file(name));
      else
        home.write(name, name.toUtf8() + "\n");
      paths << "'" + home.file(name) + "'";
    }
    ASSERT_EQ(RunShell("touch -d '" + kTreeTime + "' " + paths.join(' ')), 0);
  }
  int Run(const QString& task) {
    QFile::remove(home.file("run.log"));
    return RunVaultkeep(home, "-force -prompt:quiet '" + task + "'");
  }
  QStringList Log() const { return Normalised(QString::fromUtf8(ReadWholeFile(home.file("run.log"))), home.path()); }

  TTempDir home;
};

const QString kSource = QStringLiteral("Source=%1/src\nBackupMode=1\n");

// Whole logs at each level: the entry's filter line, the user line, the copy
// lines with their option letters, the folders' time stamps, and the error
// entries of a source folder that is missing and of one that is not available.
TEST_F(BackupLog, WholeLogsAtEachLevel) {
  struct TCase {
    const char* name;
    QStringList tree;  // below the home, one file a folder: the order of a listing varies
    const char* global;
    QStringList dirs;  // with "%1" for the home
    int code;
    const char* log;
  };
  const TCase cases[] = {
      {"verbose", {"src/a.txt", "src/sub/b.txt", "src/sub/", "src/"}, "LogFile=3\nDestMode=3\nCompress=0\nVerify=1\n",
       {kSource}, 0, R"(
Vaultkeep - 64-bit (Version <v>) [03] - Data backup
  Operating system: <os>
  ==> Start: <now> - Backup task: ~/t.buj
  Filename: ~/t.buj
  Computer: <host>
  Method: Separate files - Separated by root directory
  Settings: Copy creation time
            Verify copied files
  Creating directory: "~/dest"
  Destination volume: <volume>
  File system: <fs>
  User name: <user>
  Backup mode: Update to "~/dest"
               Compare timestamps

  1st Directory: 
    Source: ~/src/
    Filter:  [all]
    Dest.: ~/dest/src
  <t>:   Creating subdirectory: "~/dest/src"
  <t>:   Current directory: "~/src/" (----)
  <t>:   Current directory: "~/src/sub/" (----)
  <t>:   Creating subdirectory: "~/dest/src/sub"
  <t>:   Scan for files in "~/src/sub/"
  <t>:   Copying of "sub/b.txt" (14 B) to "~/dest/src/sub/b.txt" [NVT]
  <t>:       -a-- 2024-05-06 07:08:09 -> not present
  <t>:  -> Attributes of "~/dest/src/sub/b.txt" were changed to -a--
  <t>:  -> Copied and verified: "sub/b.txt" 
  <t>:   Set timestamp: "~/dest/src/sub" => 2024-05-06 07:08:09
  <t>:   Scan for files in "~/src/"
  <t>:   Copying of "a.txt" (10 B) to "~/dest/src/a.txt" [NVT]
  <t>:       -a-- 2024-05-06 07:08:09 -> not present
  <t>:  -> Attributes of "~/dest/src/a.txt" were changed to -a--
  <t>:  -> Copied and verified: "a.txt" 
  <t>: => Status: 2 files copied and verified
  <t>:   Set timestamp: "~/dest/src" => 2024-05-06 07:08:09

  ==> End: <now> - Backup task: ~/t.buj
  Status: OK - Elapsed time: <elapsed>
          Backup: 2 of 2 files copied (24 B of 24 B)

)"},
      {"long with the error summary",
       // Of the files in src/ only a.txt is selected, the others are never named.
       {"src/a.txt", "src/.hidden.txt", "src/c.doc", "src/sub/b.txt", "src/sub/", "src/"},
       "LogFile=130\nDestMode=2\nCompress=0\n",
       {kSource + "Filter=*.txt\nFilterMode=1\nAttributes=32\nSizeMode=1\nMaxSize=1048576\n",
        "Source=%1/gone\nBackupMode=1\n", "Source=:VK-NO-SUCH-LABEL:/data\nBackupMode=1\n"},
       3, R"(
Vaultkeep - 64-bit (Version <v>) [02] - Data backup
  Operating system: <os>
  ==> Start: <now> - Backup task: ~/t.buj
  Computer: <host>
  Method: Separate files - One directory without full path
  Settings: Copy creation time
  Creating directory: "~/dest"
  Destination volume: <volume>
  File system: <fs>
  User name: <user>
  Backup mode: Update to "~/dest"
  1st Directory: 
    Source: ~/src/
    Filter:  [only *.txt [-h] <1.00 MiB]
    Dest.: ~/dest
      Copied: "sub/b.txt" 
      Copied: "a.txt" 
    => Status: 2 files copied
  2nd Directory: 
    Source: ~/gone/
    Filter:  [all]
  *** (1) B: Directory "~/gone" not found!
      -> System error: The path was not found (0x00000003)
  3rd Directory: 
    Source: :VK-NO-SUCH-LABEL:/data/
    Filter:  [all]
  *** (2) B: Error accessing directory: ":VK-NO-SUCH-LABEL:/data"
      -> System error: The drive was not found (0x0000000F)
  *** Summary of errors:
      => (1) B: Directory "~/gone" not found!
      => (2) B: Error accessing directory: ":VK-NO-SUCH-LABEL:/data"
  ==> End: <now> - Backup task: ~/t.buj
  Status: 2 errors during backup - Elapsed time: <elapsed>
          Backup: 2 of 2 files copied (24 B of 24 B)

)"},
      {"short", {"src/a.txt", "src/sub/b.txt", "src/sub/", "src/"}, "LogFile=1\nDestMode=2\nCompress=0\n",
       {kSource, "Source=%1/gone\nBackupMode=1\n"}, 3, R"(
Vaultkeep - 64-bit (Version <v>) [01] - Data backup
  ==> Start: <now> - Backup task: ~/t.buj
  Method: Separate files - One directory without full path
  Destination volume: <volume>
  Backup mode: Update to "~/dest"
  1st Directory: 
    Source: ~/src/
    Dest.: ~/dest
    => Status: 2 files copied
  2nd Directory: 
    Source: ~/gone/
  *** Directory "~/gone" not found!
  ==> End: <now> - Backup task: ~/t.buj
  Status: 1 error during backup - Elapsed time: <elapsed>
          Backup: 2 of 2 files copied (24 B of 24 B)

)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(home.file("dest")).removeRecursively();
    QDir(home.file("src")).removeRecursively();
    Tree(c.tree);
    QStringList dirs;
    for (QString d : c.dirs) dirs << d.replace("%1", home.path());
    EXPECT_EQ(Run(Task(c.global, dirs)), c.code);
    EXPECT_EQ(Log().join('\n').toStdString(), Golden(c.log).join('\n').toStdString());
  }
}

// The copy line of each file names the options it is copied with.
TEST_F(BackupLog, CopyLinesNameTheirOptions) {
  const QString password =
      "FixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), "a secret phrase", 64, false) + "\n";
  struct TCase {
    QString global;
    const char* line;
  } const cases[] = {
      {"Compress=1\n", R"(  <t>:   Compressing of "a.txt" (10 B) to "~/dest/a.txt.gz" [CT])"},
      {"Compress=0\nVerify=1\nCopySummary=1\nCopyAltStreams=1\nCopyPermissions=1\nCreationTime=0\nCopyNoAttributes=1\n",
       R"(  <t>:   Copying of "a.txt" (10 B) to "~/dest/a.txt" [NVSAPX])"},
      {"Compress=0\nEncrypt=1\n" + password, R"(  <t>:   Encrypting of "a.txt" (10 B) to "~/dest/a.txt.enc" [NET])"},
      {"Compress=1\nEncrypt=1\nVerify=1\n" + password,
       R"(  <t>:   Compressing and encrypting of "a.txt" (10 B) to "~/dest/a.txt.gze" [CEVT])"},
  };
  Tree({"src/a.txt", "src/"});
  const QRegularExpression copyLine("^  <t>:   \\S+ (and \\S+ )?of \"");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    QDir(home.file("dest")).removeRecursively();
    ASSERT_EQ(Run(Task("LogFile=3\nDestMode=2\n" + c.global, {kSource.arg(home.path())})), 0);
    EXPECT_EQ(Log().filter(copyLine), QStringList{c.line});
  }
  // An upload to a server.
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  const QString task = Task("LogFile=3\nDestMode=2\nFtpBackup=1\nCompress=1\nVerify=1\n", {kSource.arg(home.path())});
  WriteTaskText(home, "t.buj",
                ReadTaskText(task) + "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) +
                    "\nUsername=tester\nSubDir=up\nTimeout=10000\nPassword=" +
                    EncryptString(StoredPasswordKey(), "secret", 64, false) + "\n");
  ASSERT_EQ(Run(task), 0) << Log().join('\n').toStdString();
  EXPECT_EQ(Log().filter(copyLine), QStringList{R"(  <t>:   Compressing of "a.txt" (10 B) to "a.txt.gz" [CVT])"})
      << Log().join('\n').toStdString();
}

// The entry's own folder takes its source's times, and in a layout with the
// whole path each folder above it takes the times of the source folder it
// stands for, up to the root; a folder whose times cannot be set is a warning.
TEST_F(BackupLog, TheEntryFolderAndItsParentsTakeTheirSourcesTimes) {
  Tree({"src/a.txt", "src/"});
  const QString task = Task("LogFile=3\nDestMode=1\nCompress=0\nCopyNoAttributes=1\n", {kSource.arg(home.path())});
  ASSERT_EQ(Run(task), 0);
  QStringList expected = {"  <t>:   Set timestamp: \"~/dest~/src\" => " + kTreeTime};
  // The folders above the source: the home, then its parents up to "/".
  for (QString dir = home.path(); dir != "/"; dir = QFileInfo(dir).path())
    expected << "  <t>:   Set timestamp: \"" + QString(home.path() + "/dest" + dir).replace(home.path(), "~") + "\" => <now>";
  EXPECT_EQ(Log().filter("Set timestamp"), expected);

  // The copies are up to date; the second entry's folder refuses new times
  // (the first one's takes the run's write test).
  Tree({"two/b.txt", "two/"});
  const QString two = Task("LogFile=3\nDestMode=3\nCompress=0\nCopyNoAttributes=1\n",
                           {kSource.arg(home.path()), "Source=" + home.file("two") + "\nBackupMode=1\n"});
  ASSERT_EQ(Run(two), 0);
  ASSERT_EQ(RunShell("chattr +i '" + home.file("dest/two") + "'"), 0);
  const int code = Run(two);
  RunShell("chattr -i '" + home.file("dest/two") + "'");
  EXPECT_EQ(code, 0);
  const QStringList log = Log();
  EXPECT_EQ(log.filter(QRegularExpression("Set timestamp|\\*\\*\\*|-> System error")),
            (QStringList{"  <t>:   Set timestamp: \"~/dest/src\" => " + kTreeTime,
                         "  <t>: *** Warning - Timestamp could not be set: \"~/dest/two\"",
                         "  <t>:   -> System error: Access is denied (0x00000005)"}))
      << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("  Status: 1 warning during backup - Elapsed time: <elapsed>")) << log.join('\n').toStdString();
}

// The after-action chosen for the end of a run is announced at its end, in
// the log and in the report mail.
TEST_F(BackupLog, TheAfterActionIsTheLastLineOfTheLogAndTheMail) {
  EnsureCoreApplication();
  TLedgerSandbox ledger;
  const TProgramFolders folders(home.path());
  home.write("mails/.keep", "");
  TSmtpTestServer::TOptions o;
  o.Out = home.file("mails");
  TSmtpTestServer server(o);
  Tree({"src/a.txt", "src/"});
  const QString task = Task("LogFile=1\nDestMode=2\nSendMail=1\n", {kSource.arg(home.path())});
  WriteTaskText(home, "t.buj",
                ReadTaskText(task) + "[Mail]\nSMTP=127.0.0.1\nPort=" + QString::number(server.Port()) +
                    "\nSender=Reports\nRecipients=admin@example.org\nAttachLog=0\nAsZip=0\n");
  const char* lines[] = {nullptr, "  ==> The system will be shut down!", "  ==> The user will be logged off!",
                         "  ==> The system will enter the standby state!", "  ==> The system will enter the hibernate state!"};
  for (int action = 0; action <= 4; ++action) {
    SCOPED_TRACE(action);
    QFile::remove(home.file("run.log"));
    const TVkSettings prefs = FactorySettings();
    TBackupForm form(prefs);
    form.BuAction = action;
    THeadlessProgressView quiet(TVkLogSettings(), stderr, 0);
    THeadlessMainServices main;
    EXPECT_EQ(RunHeadlessJob(form, quiet, main, 0, task), 0);
    const QStringList log = Log();
    // After the summary: the after-action, then the mail's line.
    const qsizetype summary = log.indexOf(QRegularExpression("          Backup: .*"));
    ASSERT_GE(summary, 0) << log.join('\n').toStdString();
    QStringList after = {"  ==> Mail notifications were sent to: admin@example.org", ""};
    if (lines[action]) after.prepend(lines[action]);
    EXPECT_EQ(log.mid(summary + 1, after.size()), after) << log.join('\n').toStdString();
    ASSERT_EQ(server.MessageCount(), action + 1);
    const QString body =
        QString::fromUtf8(MailPayload(ParseMailFile(server.MessageFile(action + 1))[QStringLiteral("root")].toObject()));
    EXPECT_EQ(body.contains(" will "), lines[action] != nullptr) << body.toStdString();
    if (lines[action]) {
      EXPECT_TRUE(body.contains(QString(lines[action]) + "\r\n")) << body.toStdString();
    }
  }
}

// A run whose shares were connected with the task's account says so where
// it names the user; the next run of the same start, which connects nothing,
// names the user again.
TEST_F(BackupLog, TheUserLineNamesTheAccountOfAConnectedShare) {
  TTempDir gio;
  TEnvGuard env;
  InstallFakeGio(gio, env);
  gio.write("share/data/a.txt", "a\n");
  Tree({"src/a.txt", "src/"});
  const QString one = Task("LogFile=2\nDestMode=2\n", {"Source=//server/share/data\nBackupMode=1\n"});
  WriteTaskText(home, "one.buj", ReadTaskText(one).replace("run.log", "one.log") + "[User]\nUsername=bob\n");
  const QString two = Task("LogFile=2\nDestMode=2\n", {kSource.arg(home.path())});
  QString command = VaultkeepCommand(home, "-force -prompt:quiet '" + home.file("one.buj") + "' '" + two + "'");
  command.replace("env -i PATH=/usr/bin:/bin",
                  "env -i PATH='" + gio.file("bin") + "':/usr/bin:/bin FAKE_GIO_DIR='" + gio.path() + "'");
  RunShell(command);
  const QStringList first = Normalised(QString::fromUtf8(ReadWholeFile(home.file("one.log"))), home.path());
  EXPECT_EQ(first.filter(QRegularExpression("User name|Connected as")), QStringList{"  ==> Connected as \"bob\""})
      << first.join('\n').toStdString();
  EXPECT_EQ(Log().filter(QRegularExpression("User name|Connected as")), QStringList{"  User name: <user>"})
      << Log().join('\n').toStdString();
}

}  // namespace
