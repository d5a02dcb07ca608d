// Headless runs of the vaultkeep program into FTP servers started by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <memory>

#include "app/run_vaultkeep.h"
#include "engine/password_scrambler.h"
#include "support/ftp_server.h"
#include "support/python_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// Every file below Dir by its path below Dir, with its bytes; the time-stamp
// file is left out.
QMap<QString, QByteArray> Tree(const QString& dir) {
  // QMap keeps its keys sorted, so two trees compare and print in the same order whatever order
  // the disk lists them in. Folders without files leave no entry.
  QMap<QString, QByteArray> files;
  // Hidden is needed for names that start with a dot. Links to folders are not entered, as
  // FollowSymlinks is not given.
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).fileName() == "$TimeStamp.vku") continue;
    files.insert(QDir(dir).relativeFilePath(path), ReadWholeFile(path));
  }
  return files;
}

QString Names(const QMap<QString, QByteArray>& tree) { return tree.keys().join(", "); }

// The lines of File that start with Prefix.
int CountLines(const QString& file, const QByteArray& prefix) {
  // A last line without a newline counts too, so a line still being written is counted once its
  // prefix is there.
  int n = 0;
  for (const QByteArray& line : ReadWholeFile(file).split('\n'))
    if (line.startsWith(prefix)) ++n;
  return n;
}

// Each test gets a new fixture and so a new home folder. FtpTask writes to t.buj and LocalTask to
// local.buj: one task of each kind can exist side by side, but a second call of the same helper
// replaces the first one's file.
class BackupFtp : public ::testing::Test {
 protected:
  // Makes the folder that Server() hands out as the root, so it exists before a test starts its
  // server.
  void SetUp() override { home.write("server/.keep", ""); }

  // A task with Global lines Extra, the source Source and the [Ftp] section of Server.
  QString FtpTask(const QString& extra, const QString& source, uint16_t port, const QString& folder,
                  const QString& user = "tester", const QString& password = "secret", const QString& ftpExtra = {}) {
    // Files are copied as they are unless Extra says otherwise.
    const QString compress = extra.contains("Compress=") ? QString() : QStringLiteral("Compress=0\n");
    // Extra lands in [Global] ahead of DirCount, and ftpExtra lands in [Ftp] after the fixed
    // lines. Both are pasted in unchanged, so each line in them must bring its own newline, or the
    // next key would be joined to its value.
    QString text = "[Global]\nFtpBackup=1\nLogName=" + home.file("run.log") + "\nLogFile=3\nIgnoreJunctions=0\n" +
                   compress + extra +
                   "DirCount=1\n[Dir000]\nSource=" + source + "\nBackupMode=1\n[Ftp]\nHost=127.0.0.1\nPort=" +
                   QString::number(port) + "\nUsername=" + user + "\nSubDir=" + folder + "\nTimeout=10000\nChangeNames=0\n" + ftpExtra;
    // An empty password writes no Password line at all, which is how a test gets a task whose
    // password is missing.
    if (!password.isEmpty()) text += "Password=" + EncryptString(StoredPasswordKey(), password, 64, false) + "\n";
    return WriteTaskText(home, "t.buj", text);
  }
  // The same task into a local folder.
  QString LocalTask(const QString& extra, const QString& source, const QString& dest) {
    // Unlike FtpTask this adds no Compress line. A test that compares the two layouts has to pass
    // the same Compress value to both.
    const QString text = "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                         "\nLogFile=3\nIgnoreJunctions=0\n" + extra + "DirCount=1\n[Dir000]\nSource=" + source +
                         "\nBackupMode=1\n";
    return WriteTaskText(home, "local.buj", text);
  }
  // Returns the exit code of the program. The tests below expect 0 for a run without errors, 4
  // when single files failed and 2 when no connection was made. The log is removed first, so Log()
  // shows the latest run only, even when a test runs several tasks.
  int Run(const QString& task) {
    QFile::remove(home.file("run.log"));
    return RunVaultkeep(home, "-force -prompt:quiet '" + task + "'");
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }

  // Builds four regular files, among them an empty one and one two folders down, and a link to a
  // folder. The runs count "4 files", while a stored tree has five entries because the link
  // becomes a file of its own.
  QString MakeTree() {
    home.write("src/a.txt", "hello world\n");
    home.write("src/empty.txt", QByteArray());
    home.write("src/sub/deeper/b.bin", RandomBytes(70000, 5));
    home.write("src/sub/c.doc", QByteArray(5000, 'c'));
    // The link is made from inside src, so its target is the relative name "sub" and not a path
    // into the test's home folder.
    EXPECT_EQ(RunShell("cd '" + home.file("src") + "' && ln -s sub dirlink"), 0);
    return home.file("src");
  }

  // The common starting options. Tests that need a faulty server copy them and add the fault
  // before the server is constructed.
  TPyFtpServer::TOptions Server() const {
    TPyFtpServer::TOptions o;
    o.Root = home.file("server");
    o.Log = home.file("commands.log");
    return o;
  }

  TTempDir home;
};

// The local backup is the expected value: for each DestMode the same source goes to a folder and
// to the server, and both trees must match in names and bytes. The layouts themselves are not
// spelled out here.
TEST_F(BackupFtp, EachLayoutOnTheServerEqualsTheLocalLayout) {
  const QString src = MakeTree();
  // A link to a file outside the source is kept as a link file, never followed.
  home.write("outside.txt", "not for the server\n");
  ASSERT_EQ(RunShell("ln -s ../outside.txt '" + src + "/link.txt'"), 0);
  TPyFtpServer server(Server());
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    // Compress=0 is given here because LocalTask does not add it. FtpTask sees it in Extra and
    // leaves out its own line, so the key appears once in each task.
    const QString extra = "DestMode=" + QString::number(mode) + "\nCompress=0\n";
    ASSERT_EQ(Run(LocalTask(extra, src, home.file("local-" + QString::number(mode)))), 0) << Log().toStdString();
    const QString task = FtpTask(extra, src, server.Port(), "/ftp-" + QString::number(mode));
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const auto local = Tree(home.file("local-" + QString::number(mode)));
    const auto remote = Tree(home.file("server/ftp-" + QString::number(mode)));
    EXPECT_EQ(Names(remote), Names(local));
    EXPECT_TRUE(remote == local) << Log().toStdString();
    EXPECT_TRUE(Names(remote).contains("dirlink.vklink")) << Names(remote).toStdString();
    QStringList linkNames;
    for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
      if (!it.key().contains("link.txt")) continue;
      // Only the last part of the path is kept, since the folders above it differ between the
      // modes.
      linkNames << it.key().section('/', -1);
      // The stored link is a text file: a UTF-8 byte order mark, a heading, the target as written
      // in the link, and a last line. The target's own text, "not for the server", must not show
      // up. The '#' also ends the \xBF escape, which would run on if a hex digit followed.
      EXPECT_EQ(it.value(), "\xEF\xBB\xBF# Junction\r\n../outside.txt\r\n2\r\n");
    }
    // Comparing the whole list shows that the link was stored exactly once, and not also under its
    // plain name.
    EXPECT_EQ(linkNames, QStringList{"link.txt.vklink"}) << Names(remote).toStdString();
    // Nothing changed: nothing is uploaded again.
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    // The 4 are a.txt, empty.txt, b.bin and c.doc. The two links are not part of this total.
    EXPECT_TRUE(Log().contains("0 of 4 files copied")) << Log().toStdString();
  }
}

TEST_F(BackupFtp, TlsServerGetsCompressedVerifiedCopiesAndTheTimeStampFile) {
  const QString src = MakeTree();
  MakeTestCertificate(home.path(), "server", "localhost");
  home.write("work/.keep", "");
  home.write("anon/.keep", "");
  TVsftpdServer::TOptions o;
  o.Root = home.file("anon");
  o.WorkDir = home.file("work");
  o.Cert = home.file("server.crt");
  o.Key = home.file("server.key");
  TVsftpdServer server(o);
  // The TLS setting goes through ftpExtra into [Ftp], while compression, verification and the time
  // stamp are [Global] lines.
  const QString task = FtpTask("DestMode=1\nCompress=1\nVerify=1\nTimestampFile=1\n", src, server.Port(), "/up/tls",
                               "anonymous", "guest@", "UseFTPS=2\n");
  ASSERT_EQ(Run(task), 0) << Log().toStdString() << ReadWholeFile(server.LogFile()).toStdString();
  EXPECT_TRUE(Log().contains("Using secure connection (TLS)")) << Log().toStdString();
  // In this mode the full source path is repeated below the target folder. Src starts with a
  // slash, so plain joining gives anon/up/tls/.../src.
  const QString root = home.file("anon/up/tls") + src;
  QByteArray text;
  // The system's gzip unpacks the copy, so the check does not depend on the program reading back
  // its own output.
  EXPECT_EQ(RunShell("gzip -dc '" + root + "/sub/deeper/b.bin.gz'", &text), 0);
  EXPECT_TRUE(text == ReadWholeFile(src + "/sub/deeper/b.bin"));
  EXPECT_EQ(ReadWholeFile(home.file("anon/up/tls/$TimeStamp.vku")).size(), 8);
  // The second run must recognise the .gz copies as up to date although their names and sizes
  // differ from the sources.
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  EXPECT_TRUE(Log().contains("0 of 4 files copied")) << Log().toStdString();
}

TEST_F(BackupFtp, AReplacedFileGoesThroughATemporaryNameAndOlderVersionsAreKept) {
  home.write("src/a.txt", "first\n");
  TPyFtpServer server(Server());
  const QString task =
      FtpTask("DestMode=2\nBakFiles=1\nBakSecMode=0\nBakSuffix=old#3\n", home.file("src"), server.Port(), "/v");
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  // The modification time moves one hour ahead for "second" and two for "third". Each version is
  // then clearly newer than the copy on the server, however quickly the runs follow each other.
  int hours = 0;
  for (const char* text : {"second\n", "third\n"}) {
    home.write("src/a.txt", text);
    ASSERT_EQ(RunShell("touch -d '+" + QString::number(++hours) + " hour' '" + home.file("src/a.txt") + "'"), 0);
    // Without this the searches below could find commands of an earlier run.
    QFile::remove(home.file("commands.log"));
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QString commands = QString::fromUtf8(ReadWholeFile(home.file("commands.log")));
    // A name of the run's own, never one that a source file could have.
    const qsizetype stor = commands.indexOf("STOR vaultkeep-"), from = commands.indexOf("RNFR vaultkeep-"),
                    to = commands.indexOf("RNTO a.txt");
    EXPECT_TRUE(stor >= 0 && from > stor && to > from) << commands.toStdString();
    // "STOR " and "RNFR " are both five characters long, so +5 skips either one. The 20 characters
    // compared are "vaultkeep-" and the ten after it, which shows that the file renamed is the one
    // just uploaded.
    EXPECT_EQ(commands.mid(stor + 5, 20), commands.mid(from + 5, 20));
    EXPECT_FALSE(commands.contains("STOR a.txt\n")) << commands.toStdString();
  }
  EXPECT_EQ(ReadWholeFile(home.file("server/v/a.txt")), "third\n");
  // Number 1 is the most recent older version. After three runs "third" is current, "second" has
  // number 1 and "first" has moved on to 2, within the limit of the suffix "old#3".
  EXPECT_EQ(ReadWholeFile(home.file("server/v/a.old1.txt")), "second\n");
  EXPECT_EQ(ReadWholeFile(home.file("server/v/a.old2.txt")), "first\n");
  // The filter includes hidden files, so a leftover upload with a leading dot would be seen as
  // well.
  EXPECT_EQ(QDir(home.file("server/v")).entryList({"*vaultkeep*", "*.tmp"}, QDir::Files | QDir::Hidden).join(","), "");
}

TEST_F(BackupFtp, ASwitchToGzipRemovesThePlainCopyOnlyOnceTheNewOneIsInPlace) {
  home.write("src/a.txt", "plain\n");
  TPyFtpServer server(Server());
  ASSERT_EQ(Run(FtpTask("DestMode=2\n", home.file("src"), server.Port(), "/g")), 0) << Log().toStdString();
  ASSERT_TRUE(QFileInfo::exists(home.file("server/g/a.txt"))) << Log().toStdString();
  // Leaves only the commands of the second run, in which the plain copy is to be replaced by the
  // compressed one.
  QFile::remove(home.file("commands.log"));
  ASSERT_EQ(Run(FtpTask("DestMode=2\nCompress=1\n", home.file("src"), server.Port(), "/g")), 0) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("server/g/a.txt")));
  const QString commands = QString::fromUtf8(ReadWholeFile(home.file("commands.log")));
  // The upload goes straight to its final name here, as no a.txt.gz exists yet to be replaced. A
  // command that was never sent gives -1: this line fails if DELE is missing and the next one if
  // STOR is missing, so both are needed.
  EXPECT_LT(commands.indexOf("STOR a.txt.gz"), commands.indexOf("DELE a.txt")) << commands.toStdString();
  EXPECT_GE(commands.indexOf("STOR a.txt.gz"), 0);
}

// Compressing report.txt yields report.txt.gz, which is also the name of another source file. Each
// source must still get its own copy, and a later change to one must not overwrite the copy of the
// other.
TEST_F(BackupFtp, FilesNamedAsAnotherFilesProcessedCopyKeepCopiesOfTheirOwn) {
  TPyFtpServer server(Server());
  struct TCase {
    const char* name;
    QString lines;
    QStringList stored;
  };
  // The stored names are in sorted order because they are compared with the keys of a QMap. In the
  // gzip case report.txt becomes report.txt.gz, and the source report.txt.gz moves aside to
  // report.txt.gz.gz, even though its type is on the NoCompTypes list.
  const TCase cases[] = {
      {"plain", "DestMode=2\n", {"report.txt", "report.txt.enc", "report.txt.gz", "report.txt.zip"}},
      {"gzip, gz stored as it is",
       "DestMode=2\nCompress=1\nNoCompTypes=gz\n",
       {"report.txt.enc.gz", "report.txt.gz", "report.txt.gz.gz", "report.txt.zip.gz"}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + home.file("src") + "'");
    // Each file contains its own name, so two copies that were swapped would be noticed.
    for (const char* name : {"report.txt", "report.txt.gz", "report.txt.zip", "report.txt.enc"})
      home.write(QString("src/") + name, QByteArray(name) + " of the user");
    // All four sources share one old time. When report.txt is rewritten for the second run it gets
    // the current time and is the only one that looks changed.
    ASSERT_EQ(RunShell("touch -d '2020-01-01 00:00' '" + home.file("src") + "'/*"), 0);
    // The server lives through both cases, so each case needs a folder of its own to start empty.
    const QString folder = "/clash" + QString::number(n++);
    const QString task = FtpTask(c.lines, home.file("src"), server.Port(), folder);
    // Everything new; then only "report.txt" changed, whose copy leaves the others' alone.
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      if (run == 1) home.write("src/report.txt", "report.txt changed");
      ASSERT_EQ(Run(task), 0) << Log().toStdString();
      const auto remote = Tree(home.file("server" + folder));
      EXPECT_EQ(remote.keys(), c.stored) << Log().toStdString();
      EXPECT_TRUE(Log().contains(run == 0 ? "4 of 4 files copied" : "1 of 4 files copied")) << Log().toStdString();
      // Debian's gzip reads each file back as its own source.
      const bool gz = c.stored.contains("report.txt.gz.gz");
      for (const char* name : {"report.txt", "report.txt.gz", "report.txt.zip", "report.txt.enc"}) {
        QByteArray back;
        // In the gzip case every copy has one more ".gz" than its source, including the one whose
        // source already ends in .gz. Unpacking once must give back exactly the source.
        const QString stored = home.file("server" + folder + "/" + name) + (gz ? ".gz" : "");
        ASSERT_EQ(RunShell((gz ? "gzip -dc '" : "cat '") + stored + "'", &back), 0) << name;
        EXPECT_EQ(back, ReadWholeFile(home.file(QString("src/") + name))) << name;
      }
    }
  }
}

TEST_F(BackupFtp, AServerThatDropsTheConnectionIsReconnectedTo) {
  const QString src = MakeTree();
  TPyFtpServer::TOptions o = Server();
  o.DropBefore = "STOR";
  // The drops end after two, so a run that reconnects and repeats the upload can finish with exit
  // code 0.
  o.DropTimes = 2;
  TPyFtpServer server(o);
  ASSERT_EQ(Run(FtpTask("DestMode=2\n", src, server.Port(), "/r")), 0) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("server/r/sub/deeper/b.bin")), ReadWholeFile(src + "/sub/deeper/b.bin"));
  // Four files and dirlink.vklink: reconnecting neither lost an entry nor left a partial upload
  // behind.
  EXPECT_EQ(Tree(home.file("server/r")).size(), 5);
}

TEST_F(BackupFtp, AServerRestartedDuringTheRunIsReconnectedTo) {
  QStringList names;
  for (int i = 0; i < 24; ++i) {
    // The number is padded to two digits, giving f00.bin to f23.bin.
    names << QString("f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
    home.write("src/" + names.last(), RandomBytes(100000, unsigned(i)));
  }
  // The server holds the fifth upload until the hold file exists, so the run is surely in
  // the middle of its files when the server goes away; the new server holds nothing.
  const QString hold = home.file("hold");
  TPyFtpServer::TOptions o = Server();
  o.HoldStor = hold;
  o.HoldAfter = 4;
  auto server = std::make_unique<TPyFtpServer>(o);
  // The task file names a fixed port, so the second server has to come up on the port the first
  // one was given.
  o.Port = server->Port();
  const QString task = FtpTask("DestMode=2\n", home.file("src"), o.Port, "/restart");
  // Run() would block until the program ends. Here the test has to act while it is still working,
  // so the process is started in the background.
  QProcess run;
  run.start("/bin/sh", {"-c", VaultkeepCommand(home, "-force -prompt:quiet '" + task + "'")});
  ASSERT_TRUE(run.waitForStarted());
  // Waits for the fifth STOR for 3000 rounds of 10 ms, at least 30 seconds, before giving up. The
  // count can't pass 5 while the server holds that upload.
  for (int i = 0; i < 3000 && CountLines(home.file("commands.log"), "STOR") < 5; ++i) QThread::msleep(10);
  const int storsBefore = CountLines(home.file("commands.log"), "STOR");
  ASSERT_EQ(storsBefore, 5) << Log().toStdString();
  ASSERT_EQ(run.state(), QProcess::Running) << Log().toStdString();
  // The hold file is created before the restart because the second server gets the same options
  // and would otherwise hold its own fifth upload.
  home.write("hold", "");
  server->Kill();
  // The old server is destroyed first. Assigning the new one directly would construct it while the
  // old object still existed, and both use the same port.
  server.reset();
  server = std::make_unique<TPyFtpServer>(o);
  ASSERT_TRUE(run.waitForFinished(180000));
  EXPECT_TRUE(run.exitCode() == 0 || run.exitCode() == 4) << run.exitCode();
  // The run goes on with a new connection to the new server. A file whose turn came while
  // the server was down may fail with an error; every file not on the server has one.
  const QString log = Log();
  // The first server saw exactly five uploads, so a higher count means that the new server
  // received some.
  EXPECT_GT(CountLines(home.file("commands.log"), "STOR"), storsBefore) << log.toStdString();
  const qsizetype firstError = log.indexOf("*** ");
  // Errors are allowed but not required. If there is one, a file copied after it shows that the
  // run went on.
  if (firstError >= 0) {
    EXPECT_GE(log.indexOf("-> Copied: ", firstError), 0) << log.toStdString();
  }
  int missing = 0;
  for (const QString& name : names)
    if (ReadWholeFile(home.file("server/restart/" + name)) != ReadWholeFile(home.file("src/" + name))) ++missing;
  // A file cut short also counts as missing, since whole contents are compared. There may be more
  // error marks than missing files, but not fewer. The next check allows at most 11 of the 24 to
  // be missing.
  EXPECT_LE(missing, log.count("*** ")) << log.toStdString();
  EXPECT_LT(missing, names.size() / 2) << log.toStdString();
}

TEST_F(BackupFtp, AServerThatStopsAnsweringCostsTheTimeOutNotTheRun) {
  // 24 << 20 is 25165824 bytes, far beyond the 262144 at which the server stalls, so the stall
  // comes in the middle of this upload. The two small files are there to show that the run
  // continues afterwards.
  home.write("src/a-big.bin", RandomBytes(24 << 20, 9));
  home.write("src/b.txt", "after\n");
  home.write("src/c.txt", "and after\n");
  TPyFtpServer::TOptions o = Server();
  o.StallStor = 256 * 1024;
  o.StallTimes = 1;
  TPyFtpServer server(o);
  const QString task = FtpTask("DestMode=2\nTimeout=1\n", home.file("src"), server.Port(), "/h");
  EXPECT_EQ(Run(task), 4) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("server/h/b.txt")), "after\n") << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("server/h/c.txt")), "and after\n");
  // The partial upload must not remain under the file's real name, where it would pass for a
  // finished copy.
  EXPECT_FALSE(QFileInfo::exists(home.file("server/h/a-big.bin")));
  EXPECT_TRUE(Log().contains("1 error")) << Log().toStdString();
}

TEST_F(BackupFtp, AZipArchiveArrivesAsItsPartsAndTheArchive) {
  // Random bytes hardly shrink, so 70000 of them with ZipSize=30000 fill two parts and leave about
  // 10000 for the last, which carries the .zip name: set.z01, set.z02, set.zip.
  home.write("src/r.bin", RandomBytes(70000, 3));
  home.write("src/s.txt", "small\n");
  TPyFtpServer server(Server());
  ASSERT_EQ(Run(FtpTask("DestMode=4\nCompress=1\nVerify=1\nZipName=set\nZipSize=30000\nDeleteFile=1\n",
                        home.file("src"), server.Port(), "/z")),
            0)
      << Log().toStdString();
  QStringList names = QDir(home.file("server/z")).entryList(QDir::Files);
  EXPECT_EQ(names.join(","), "set.z01,set.z02,set.zip") << Log().toStdString();
  QByteArray out;
  // Testing set.zip makes 7z read the other parts too, so a damaged or absent part fails here.
  EXPECT_EQ(RunShell("7z t '" + home.file("server/z/set.zip") + "'", &out), 0) << out.toStdString();
  EXPECT_TRUE(Log().contains("was copied to FTP server and verified")) << Log().toStdString();
  // The sources go only once the archive is on the server.
  EXPECT_FALSE(QFileInfo::exists(home.file("src/s.txt")));
}

TEST_F(BackupFtp, SynchronisationDeletesOrRenamesAsEachModeSays) {
  struct TCase {
    const char* name;
    const char* extra;
    // False in each row: b.txt never stays under its own name, and the last row keeps it only
    // under the name in copy.
    bool goneKept;      // b.txt, whose source is gone
    bool otherKept;     // x.log, not selected by the type list (its source stays)
    const char* copy;   // the sync copy of b.txt, when kept that way
  } cases[] = {
      {"all", "SyncMode=1\n", false, true, nullptr},
      {"retain-other", "SyncMode=2\n", false, true, nullptr},
      {"delete-other", "SyncMode=3\n", false, false, nullptr},
      {"all-as-copies", "SyncMode=1\nSyncFiles=1\nSyncSecMode=0\nSyncSuffix=gone\n", false, true, "b.gone.txt"},
  };
  TPyFtpServer server(Server());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The source is rebuilt for each case because the previous one removed b.txt and added x.log.
    QDir(home.file("src")).removeRecursively();
    home.write("src/a.txt", "a\n");
    home.write("src/b.txt", "b\n");
    // Enough files that what goes stays below half of the backup.
    for (const char* kept : {"src/c.txt", "src/d.txt", "src/e.txt"}) home.write(kept, "kept\n");
    const QString folder = QString("/s-") + c.name;
    const QString task = FtpTask(QString(c.extra) + "DestMode=2\n", home.file("src"), server.Port(), folder);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    // A file the entry's types leave out, and a source that went.
    home.write("server" + folder + "/x.log", "other\n");
    home.write("src/x.log", "other\n");
    QFile::remove(home.file("src/b.txt"));
    // The task is rewritten under the same name, so its path stays valid. With Include=TXT the
    // second run no longer selects x.log, although it exists in the source. That is what separates
    // SyncMode=3, which deletes it on the server, from the modes that leave it.
    WriteTaskText(home, "t.buj", ReadTaskText(task).replace("BackupMode=1", "BackupMode=0\nInclude=TXT"));
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.file("server" + folder + "/a.txt")));
    EXPECT_EQ(QFileInfo::exists(home.file("server" + folder + "/b.txt")), c.goneKept) << Log().toStdString();
    EXPECT_EQ(QFileInfo::exists(home.file("server" + folder + "/x.log")), c.otherKept) << Log().toStdString();
    // A null copy means that the row expects no renamed file, so there is nothing to look for.
    if (c.copy) {
      EXPECT_TRUE(QFileInfo::exists(home.file("server" + folder + "/" + c.copy))) << Log().toStdString();
    }
  }
}

// A server that loses the tail of every upload and still reports success, with
// and without SIZE: neither a new file nor a replacement counts as copied, and
// the older copy stays.
TEST_F(BackupFtp, AnUploadTheServerHoldsCutShortIsAnErrorAndKeepsTheOlderCopy) {
  const QByteArray older = RandomBytes(200000, 7);
  for (const bool size : {true, false}) {
    SCOPED_TRACE(size ? "SIZE" : "listing");
    const QString folder = size ? "/cut-size" : "/cut-list";
    QDir(home.file("src")).removeRecursively();
    home.write("src/new.bin", RandomBytes(300000, 8));
    home.write("src/old.bin", RandomBytes(300000, 9));
    // Only old.bin has an earlier copy on the server, so one pass covers both a new file and a
    // replacement. The copy is dated two days back, which makes the source the newer one.
    home.write("server" + folder + "/old.bin", older);
    ASSERT_EQ(RunShell("touch -d '-2 days' '" + home.file("server" + folder + "/old.bin") + "'"), 0);
    TPyFtpServer::TOptions o = Server();
    o.CutStor = 65536;
    // Without SIZE the program has to learn the stored length in another way, and the result must
    // be the same.
    o.NoSize = !size;
    TPyFtpServer server(o);
    EXPECT_EQ(Run(FtpTask("DestMode=2\n", home.file("src"), server.Port(), folder)), 4) << Log().toStdString();
    EXPECT_TRUE(ReadWholeFile(home.file("server" + folder + "/old.bin")) == older) << Log().toStdString();
    // One name only: neither new.bin nor a temporary upload may be left over.
    EXPECT_EQ(QDir(home.file("server" + folder)).entryList(QDir::Files | QDir::Hidden).join(","), "old.bin");
    // Both sources are 300000 bytes long, so each must produce this message once.
    EXPECT_EQ(Log().count("65536 of the 300000 bytes"), 2) << Log().toStdString();
    EXPECT_TRUE(Log().contains("0 of 2 files copied")) << Log().toStdString();
  }
}

// Files the synchronisation cannot delete on the server end the run with errors, as on a local disk.
TEST_F(BackupFtp, FilesTheSynchronisationCannotDeleteAreErrors) {
  home.write("src/a.txt", "a\n");
  home.write("src/b.txt", "b\n");
  home.write("src/c.txt", "c\n");
  home.write("src/d.txt", "d\n");
  home.write("src/e.txt", "e\n");
  TPyFtpServer::TOptions o = Server();
  o.Perm = "elrafmwMT";  // no DELE
  TPyFtpServer server(o);
  const QString task = FtpTask("DestMode=2\nSyncMode=1\n", home.file("src"), server.Port(), "/nodel");
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  // Two of five sources go, which leaves more than half, as in the synchronisation test above.
  QFile::remove(home.file("src/b.txt"));
  QFile::remove(home.file("src/c.txt"));
  EXPECT_EQ(Run(task), 4) << Log().toStdString();
  EXPECT_EQ(Log().count("Error deleting file"), 2) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Warning: There were errors during synchronization!")) << Log().toStdString();
  // All five files are still there, b.txt and c.txt included, since the server refused to delete
  // them.
  EXPECT_EQ(Tree(home.file("server/nodel")).size(), 5);
}

TEST_F(BackupFtp, AMissingPasswordThatNobodyGivesFailsTheConnection) {
  home.write("src/a.txt", "a\n");
  TPyFtpServer server(Server());
  // The null password leaves the line out of the task, and -prompt:quiet is part of each run. The
  // expected result is a failed connection and not a run that waits for an answer.
  EXPECT_EQ(Run(FtpTask("DestMode=2\n", home.file("src"), server.Port(), "/p", "tester", QString())), 2);
  EXPECT_TRUE(Log().contains("  *** Connection to FTP server failed")) << Log().toStdString();
  EXPECT_FALSE(Log().contains("Status: OK")) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("server/p/a.txt")));
}

// A server that sends its greeting one byte at a time ends a three-file run
// with its connection attempts' response time-out.
TEST_F(BackupFtp, ADrippingServerEndsTheRunWithinTheTimeOuts) {
  home.write("src/a.txt", "a\n");
  home.write("src/b.txt", "b\n");
  home.write("src/c.txt", "c\n");
  // StartPythonServer fills this in, so the task can only be written after the server has started.
  uint16_t port = 0;
  auto server = StartPythonServer({QStringLiteral(VK_SOURCE_DIR "/tests/support/endless_ftp_server.py"), "--mode",
                                   "drip", "--interval", "0.5", "--drip-for", "150"},
                                  "dripping FTP server", port);
  // A byte arrives every 0.5 seconds and the time-out is 2 seconds, so about four bytes fall into
  // each attempt. The 150 seconds of dripping are far longer than both attempts together.
  constexpr int kAttempts = 2, kTimeoutMs = 2000;
  const QString task = FtpTask("DestMode=2\n", home.file("src"), port, "/d", "tester", "secret",
                               QStringLiteral("Retry=%1\nConnTimeout=%2\n").arg(kAttempts).arg(kTimeoutMs));
  // FtpTask always writes Timeout=10000, so the value is exchanged in the finished text instead of
  // adding a second Timeout key. ConnTimeout=2000 does not contain the searched text and stays as
  // it is.
  WriteTaskText(home, "t.buj", ReadTaskText(task).replace("Timeout=10000", QStringLiteral("Timeout=%1").arg(kTimeoutMs)));
  EXPECT_EQ(Run(task), 2) << Log().toStdString();
  StopProcess(server);
  // A time-out that restarted with each byte would see the server close after
  // its drip, not a read time out.
  EXPECT_TRUE(Log().contains("  *** Connection to FTP server failed (Reported error: Read timed out.)")) << Log().toStdString();
}

}  // namespace

// Runs its tests against vsftpd with an anonymous login. SetUp does not call the base version, so
// there is no "server" folder here and uploads appear below "anon".
class BackupVsftpd : public BackupFtp {
 protected:
  void SetUp() override {
    home.write("work/.keep", "");
    home.write("anon/.keep", "");
    TVsftpdServer::TOptions o;
    o.Root = home.file("anon");
    o.WorkDir = home.file("work");
    server = std::make_unique<TVsftpdServer>(o);
  }
  QString Task(const QString& extra, const QString& folder) {
    return FtpTask(extra, home.file("src"), server->Port(), folder, "anonymous", "guest@");
  }
  // What the server and the run's journals hold of the run's own names.
  QString Leftovers(const QString& folder) {
    // An empty result means that no temporary upload is left in the folder and no journal is left
    // in the state directory. Subfolders are not searched, and a folder that does not exist also
    // gives an empty list.
    QStringList left = QDir(home.file("anon" + folder)).entryList({"*vaultkeep*"}, QDir::Files | QDir::Hidden);
    left += QDir(home.file("state/vaultkeep/ftp")).entryList(QDir::Files | QDir::Hidden);
    return left.join(",");
  }

  // Declared in the derived class, so it is destroyed before home, and the server's object is gone
  // before the folder it uses.
  std::unique_ptr<TVsftpdServer> server;
};

TEST_F(BackupVsftpd, ASingleOrSplitZipArchiveReachesTheServerAndReplacesTheOlderSetAsAWhole) {
  const struct {
    const char* name;
    const char* extra;
    // For the split row 70000 random bytes give two full parts and a rest, 100000 give three and a
    // rest, and the small files alone fit into set.zip. The third run must therefore also remove
    // z01 to z03 of the older set.
    QStringList first, second, third;  // the archive's files after each run
  } rows[] = {
      {"single", "", {"set.zip"}, {"set.zip"}, {"set.zip"}},
      {"split", "ZipSize=30000\n", {"set.z01", "set.z02", "set.zip"}, {"set.z01", "set.z02", "set.z03", "set.zip"},
       {"set.zip"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    QDir(home.file("src")).removeRecursively();
    home.write("src/r.bin", RandomBytes(70000, 3));
    home.write("src/s.txt", "small\n");
    // Enough small files that losing the two big ones leaves more than half: the older set goes.
    for (const char* name : {"src/u.txt", "src/v.txt", "src/w.txt"}) home.write(name, name);
    const QString folder = QString("/up/") + r.name;
    const QString task = Task(QString("DestMode=4\nCompress=1\nVerify=1\nZipName=set\n") + r.extra, folder);
    const QString archive = home.file("anon" + folder + "/set.zip");
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      if (run == 1) home.write("src/t.bin", RandomBytes(30000, 4));
      if (run == 2) {
        // Before this run there are six sources. Without r.bin and t.bin four remain.
        QFile::remove(home.file("src/r.bin"));
        QFile::remove(home.file("src/t.bin"));
      }
      ASSERT_EQ(Run(task), 0) << Log().toStdString() << ReadWholeFile(server->LogFile()).toStdString();
      const QStringList expected = run == 0 ? r.first : run == 1 ? r.second : r.third;
      EXPECT_EQ(QDir(home.file("anon" + folder)).entryList(QDir::Files).join(","), expected.join(","))
          << Log().toStdString();
      QByteArray out, text, list;
      EXPECT_EQ(RunShell("7z t '" + archive + "'", &out), 0) << out.toStdString();
      // The output folder is emptied first so that s.txt can't come from an earlier run. It is
      // looked up with find because its path inside the archive is not fixed here.
      ASSERT_EQ(RunShell("rm -rf '" + home.file("x") + "' && 7z x -y -o'" + home.file("x") + "' '" + archive +
                       "' >/dev/null && cat \"$(find '" + home.file("x") + "' -name s.txt)\"", &text), 0);
      EXPECT_EQ(text, "small\n");
      // grep ends with 0 only if it found a line, and a pipeline returns the status of its last
      // command. So t.bin must be listed in the second run and in neither of the others.
      EXPECT_EQ(RunShell("7z l '" + archive + "' | grep -c 't.bin'", &list) == 0, run == 1) << list.toStdString();
      EXPECT_TRUE(Log().contains("was copied to FTP server and verified")) << Log().toStdString();
      EXPECT_EQ(Leftovers(folder), "");
    }
  }
}

// A source file named as the old scheme named a replacement's upload keeps its backup.
TEST_F(BackupVsftpd, ASourceFileNamedLikeATemporaryFileKeepsItsBackup) {
  home.write("src/x.txt", "x first\n");
  home.write("src/x.txt.tmp", "the other file\n");
  home.write("src/x.txt.~tmp", "a third one\n");
  // The same source is backed up to the server and to a local folder, and both must behave alike.
  const QString ftp = Task("DestMode=2\n", "/up/t");
  const QString local = LocalTask("Compress=0\nDestMode=2\n", home.file("src"), home.file("local"));
  for (const QString& task : {ftp, local}) ASSERT_EQ(Run(task), 0) << Log().toStdString();
  home.write("src/x.txt", "x second\n");
  // Only x.txt becomes newer, so it alone is replaced. A temporary name built from "x.txt" and one
  // of these endings would overwrite a neighbour's copy.
  ASSERT_EQ(RunShell("touch -d '+1 hour' '" + home.file("src/x.txt") + "'"), 0);
  for (const QString& dest : {home.file("anon/up/t"), home.file("local")}) {
    SCOPED_TRACE(dest.toStdString());
    ASSERT_EQ(Run(dest == home.file("local") ? local : ftp), 0) << Log().toStdString();
    EXPECT_EQ(ReadWholeFile(dest + "/x.txt"), "x second\n") << Log().toStdString();
    EXPECT_EQ(ReadWholeFile(dest + "/x.txt.tmp"), "the other file\n") << Log().toStdString();
    EXPECT_EQ(ReadWholeFile(dest + "/x.txt.~tmp"), "a third one\n") << Log().toStdString();
    // Exactly the three source names remain, so no temporary file of any other name was left in
    // either place.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).join(","), "x.txt,x.txt.tmp,x.txt.~tmp");
  }
  EXPECT_EQ(Leftovers("/up/t"), "");
}
