// Headless runs of the vaultkeep program on real trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/run_vaultkeep.h"
#include "engine/archive/gzip_thread.h"
#include "engine/decrypt_thread.h"
#include "engine/formats/aes_stream.h"
#include "engine/password_scrambler.h"
#include "engine/worker_poll.h"
#include "support/fat_disk.h"
#include "support/ftp_server.h"
#include "support/faulty_disk.h"
#include "support/mail_parse.h"
#include "support/python_server.h"
#include "support/random_bytes.h"
#include "support/short_disk.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class BackupRun : public ::testing::Test {
 protected:
  // A task with Global lines Extra and the source folders Sources.
  QString Task(const QString& extra, const QStringList& sources, const QString& dest) {
    const QString level = extra.contains("LogFile=") ? QString() : QStringLiteral("LogFile=2\n");
    QString text = "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") + "\n" + level + "IgnoreJunctions=0\n" + extra +
                   "DirCount=" + QString::number(sources.size()) + "\n";
    for (int i = 0; i < sources.size(); ++i)
      text += QStringLiteral("[Dir%1]\nSource=%2\nBackupMode=1\n").arg(i, 3, 10, QLatin1Char('0')).arg(sources[i]);
    return WriteTaskText(home, "t.buj", text);
  }
  int Run(const QString& task) { return RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"); }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }

  // A source tree: an empty file, a name that is not UTF-8, a link to a file,
  // a link to a folder and nested folders.
  QString MakeTree() {
    const QString src = home.file("src");
    home.write("src/a.txt", "hello world\n");
    home.write("src/empty.txt", QByteArray());
    home.write("src/sub/deeper/b.bin", QByteArray(70000, 'x') + QByteArray("tail"));
    home.write("src/sub/c.doc", QByteArray(5000, 'c'));
    EXPECT_EQ(RunShell("cd '" + src + "' && printf 'latin' > \"$(printf 'caf\\351.txt')\" && ln -s a.txt link.txt && ln -s sub dirlink"),
              0);
    return src;
  }

  TTempDir home;
};

TEST_F(BackupRun, ATaskWithoutEntriesEndsWithCodeSixAndItsLine) {
  const QString task = WriteTaskText(home, "t.buj", "[Global]\nDestination=" + home.file("dest") + "\nLogName=" +
                                                        home.file("run.log") + "\nDirCount=0\n");
  EXPECT_EQ(Run(task), 6) << ReadWholeFile(home.file("err")).toStdString();
  EXPECT_TRUE(Log().contains("  *** Invalid task configuration: " + task)) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("dest")));
}

TEST_F(BackupRun, AnUnreachableDestinationEndsWithCodeTwo) {
  home.write("src/a.txt", "a");
  home.write("blocker", "a file where a folder should be");
  const QString task = Task(QString(), {home.file("src")}, home.file("blocker/dest"));
  EXPECT_EQ(Run(task), 2);
  EXPECT_TRUE(Log().contains("not available for backup!")) << Log().toStdString();
  // A volume that is not mounted is not waited for in a quiet run.
  const QString labelled = Task(QString(), {home.file("src")}, ":NO-SUCH-VOLUME-VK:/dest");
  EXPECT_EQ(Run(labelled), 2);
}

// A report mail for each run, to the test's own server.
QString MailSection(const TSmtpTestServer& server) {
  return "[Mail]\nSMTP=127.0.0.1\nPort=" + QString::number(server.Port()) +
         "\nSender=Reports\nReplyTo=backup@example.org\nRecipients=admin@example.org\nAttachLog=0\nAsZip=0\n";
}

// Nobody can type the password of an unattended run: it ends before its
// start, says why on standard error and in the log, and reports it.
TEST_F(BackupRun, AnEncryptedRunWithoutAStoredPasswordEndsBeforeItStartsAndReportsIt) {
  home.write("src/a.txt", "a");
  home.write("mails/.keep", "");
  TSmtpTestServer::TOptions o;
  o.Out = home.file("mails");
  TSmtpTestServer server(o);
  const QString task = Task("Encrypt=1\nSendMail=2\n", {home.file("src")}, home.file("dest"));
  WriteTaskText(home, "t.buj", ReadTaskText(task) + MailSection(server));
  EXPECT_EQ(Run(task), 4);
  EXPECT_TRUE(Log().contains("  *** No encryption password is stored in the task")) << Log().toStdString();
  EXPECT_FALSE(Log().contains("Canceled by user")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  ==> End: ")) << Log().toStdString();
  EXPECT_TRUE(ReadWholeFile(home.file("err")).contains("No encryption password is stored in the task"));
  EXPECT_FALSE(QFileInfo::exists(home.file("dest/a.txt.enc")));
  // The task mails on errors: a cancel before the start is one.
  ASSERT_EQ(server.MessageCount(), 1) << Log().toStdString();
  const QString body = QString::fromUtf8(MailPayload(ParseMailFile(server.MessageFile(1))[QStringLiteral("root")].toObject()));
  EXPECT_TRUE(body.contains("  ==> End: ") && body.contains("Backup was canceled!")) << body.toStdString();
}

// A report that was due and did not arrive fails the run, and standard error
// says so; a server whose certificate no trusted root vouches for gets nothing.
TEST_F(BackupRun, AReportMailThatIsNotDeliveredFailsTheRun) {
  home.write("src/a.txt", "a");
  home.write("mails/.keep", "");
  MakeTestCertificate(home.path(), "server", "localhost");
  TSmtpTestServer::TOptions o;
  o.Out = home.file("mails");
  o.Cert = home.file("server.crt");
  o.Key = home.file("server.key");
  TSmtpTestServer server(o);
  const QString task = Task("DestMode=2\nCompress=0\nSendMail=1\n", {home.file("src")}, home.file("dest"));
  const QString text = ReadTaskText(task) + MailSection(server);
  for (const int tls : {2, 0}) {
    SCOPED_TRACE(tls);
    WriteTaskText(home, "t.buj", text + "UseTLS=" + QString::number(tls) + "\n");
    const int code = Run(task);
    const QString err = QString::fromUtf8(ReadWholeFile(home.file("err")));
    EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
    if (tls) {
      EXPECT_EQ(code, 4) << Log().toStdString();
      EXPECT_TRUE(Log().contains("Error during mail delivery (SMTP: 127.0.0.1:" + QString::number(server.Port()) + ")"))
          << Log().toStdString();
      EXPECT_TRUE(Log().contains("The server's certificate is not trusted: self-signed certificate")) << Log().toStdString();
      EXPECT_TRUE(err.contains("the report mail was not delivered")) << err.toStdString();
      EXPECT_EQ(server.MessageCount(), 0);
      EXPECT_TRUE(server.Events().isEmpty()) << server.Events().join('\n').toStdString();
    } else {
      EXPECT_EQ(code, 0) << Log().toStdString();
      EXPECT_FALSE(err.contains("report mail")) << err.toStdString();
      EXPECT_EQ(server.MessageCount(), 1);
    }
  }
}

TEST_F(BackupRun, TheLogHeaderNamesTheStarterAndTheOptions) {
  home.write("src/a.txt", "a");
  QDir().mkpath(home.file("Documents"));  // the programs' working folder: the task folder
  const QString task = Task("DestMode=2\nCompress=0\nSyncMode=1\nBakFiles=1\nSyncFiles=1\n"
                            "PreCommand=/bin/true\nPreWait=8192\nPostCommand=/bin/true\nPostWait=8192\n",
                            {home.file("src")}, home.file("dest"));
  ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet -sched '" + task + "'"), 0) << Log().toStdString();
  const QString indent(12, ' ');
  EXPECT_TRUE(Log().contains("\r\n  ->  Started by the scheduler\r\n")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("\r\n  Options:  Synchronize - All files\r\n" + indent +
                             "Security backup of old file versions: During backup and During synchronization\r\n" +
                             indent + "External programs: before Backup (/bin/true)\r\n" + indent +
                             "                   after Backup (/bin/true)\r\n"))
      << Log().toStdString();
}

TEST_F(BackupRun, AFinishedRunMailsItsReportWithTheLog) {
  home.write("src/a.txt", "a");
  home.write("mails/.keep", "");
  TSmtpTestServer::TOptions o;
  o.Out = home.file("mails");
  TSmtpTestServer server(o);
  const QString task = Task("SendMail=1\n", {home.file("src")}, home.file("dest"));
  WriteTaskText(home, "t.buj",
                ReadTaskText(task) + "[Mail]\nSMTP=127.0.0.1\nPort=" + QString::number(server.Port()) +
                    "\nSender=Reports\nReplyTo=backup@example.org\nRecipients=admin@example.org\n"
                    "AttachLog=1\nAsZip=0\n");
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  ASSERT_EQ(server.MessageCount(), 1) << Log().toStdString();
  const QJsonObject m = ParseMailFile(server.MessageFile(1));
  EXPECT_TRUE(MailHeader(m, "Subject").startsWith("Vaultkeep: Backup on "));
  const QJsonObject root = m[QStringLiteral("root")].toObject();
  ASSERT_EQ(MailPartCount(root), 2);
  const QString body = QString::fromUtf8(MailPayload(MailSubPart(root, 0)));
  EXPECT_TRUE(body.contains("  ==> Start: ") && body.contains(" - Backup task: " + task + "\r\n")) << body.toStdString();
  EXPECT_TRUE(body.contains("\r\n  Status: OK - Elapsed time: ")) << body.toStdString();
  EXPECT_TRUE(body.contains("\r\n          Backup: ")) << body.toStdString();
  EXPECT_TRUE(QString::fromUtf8(MailPayload(MailSubPart(root, 1))).contains("  ==> Start: "));
  EXPECT_TRUE(Log().contains("  ==> Mail notifications were sent to: admin@example.org")) << Log().toStdString();
}

// The folder of the copies of Src below Dest for a layout.
QString CopyRoot(int destMode, const QString& dest, const QString& src) {
  switch (destMode) {
    case 2: return dest;
    case 3: return dest + "/src";
    case 1: return dest + src;
    default: {
      const QStringList drives = QDir(dest).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      return drives.size() == 1 ? dest + "/" + drives[0] + src : QString();
    }
  }
}

// The original bytes of a copy made with the fixture's password.
QByteArray Restore(const QString& copy, const QString& ext) {
  QByteArray out;
  if (ext.isEmpty()) return ReadWholeFile(copy);
  if (ext == ".gz") {
    EXPECT_EQ(RunShell("gzip -dc '" + copy + "'", &out), 0);
    return out;
  }
  if (ext == ".zip") {
    EXPECT_EQ(RunShell("unzip -p '" + copy + "'", &out), 0);
    return out;
  }
  // ".enc" and ".gze": decrypted by the program's own readers.
  const QString plain = copy + ".plain";
  auto enc = std::make_shared<TEncryption>(QByteArray("a secret phrase"), 1, 65536);
  std::unique_ptr<TCopyThread> worker;
  if (ext == ".enc")
    worker = std::make_unique<TDecryptThread>(copy, plain, enc, 65536);
  else
    worker = std::make_unique<TGUnZipThread>(copy, plain, enc, 65536);
  TWorkerPoll poll;
  poll.TimeoutMs = 60000;
  EXPECT_EQ(RunCopyWorker(worker, poll), 0) << copy.toStdString();
  out = ReadWholeFile(plain);
  QFile::remove(plain);
  return out;
}

// Every layout that keeps folders, in every processing form: the expected
// tree, copies that read back as their sources, and nothing copied again.
TEST_F(BackupRun, BacksUpATreeInEachLayoutAndForm) {
  struct TForm {
    const char* name;
    const char* extra;  // processing settings
    const char* ext;    // extension of each copy
  };
  const TForm forms[] = {
      {"plain", "Compress=0\n", ""},
      {"gzip", "Compress=1\n", ".gz"},
      {"encrypted", "Compress=0\nEncrypt=1\nFixPassword=1\n", ".enc"},
      {"zip", "Compress=1\nCompressAsZip=1\n", ".zip"},
      {"gzip-encrypted", "Compress=1\nEncrypt=1\nFixPassword=1\n", ".gze"},
  };
  const QString src = MakeTree();
  const QString password = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  const QStringList files = {"a.txt", "empty.txt", "sub/deeper/b.bin", "sub/c.doc"};
  for (int destMode = 0; destMode <= 3; ++destMode) {
    for (const TForm& f : forms) {
      // The gzip-encrypted form once is enough.
      if (QByteArray(f.name) == "gzip-encrypted" && destMode != 1) continue;
      const QString name = QString("%1-%2").arg(f.name).arg(destMode);
      SCOPED_TRACE(name.toStdString());
      const QString dest = home.file("dest-" + name);
      QString extra = QString::fromLatin1(f.extra);
      if (extra.contains("Encrypt")) extra += "Password=" + password + "\n";
      const QString task = Task(extra + "DestMode=" + QString::number(destMode) + "\n", {src}, dest);
      QFile::remove(home.file("run.log"));
      ASSERT_EQ(Run(task), 0) << Log().toStdString();
      const QString root = CopyRoot(destMode, dest, src);
      ASSERT_FALSE(root.isEmpty());
      const QString ext = QString::fromLatin1(f.ext);

      // Exactly the expected tree: each file in its form, the name that is
      // not UTF-8 with its bytes, a link to a folder or a file as a link file.
      QByteArrayList expected = {"dirlink.vklink", "link.txt.vklink"};
      for (const QString& rel : files) expected << (rel + ext).toUtf8();
      expected << "caf\xE9.txt" + ext.toUtf8();
      std::sort(expected.begin(), expected.end());
      QByteArray tree, all;
      RunShell("cd '" + root + "' && find . -type f -printf '%P\\n' | LC_ALL=C sort", &tree);
      RunShell("find '" + dest + "' -type f | wc -l", &all);
      EXPECT_EQ(tree, expected.join('\n') + '\n') << Log().toStdString();
      EXPECT_EQ(all.trimmed().toInt(), expected.size());

      for (const QString& rel : files) {
        const QString copy = root + "/" + rel + ext;
        const QByteArray original = ReadWholeFile(src + "/" + rel);
        EXPECT_TRUE(Restore(copy, ext) == original) << rel.toStdString();
        if (ext == ".enc" && !original.isEmpty()) {
          EXPECT_FALSE(ReadWholeFile(copy).contains(original)) << rel.toStdString();
        }
      }
      QByteArray bad;
      RunShell("find '" + dest + "' -name '*.gz' -exec sh -c 'gzip -t \"$1\" 2>/dev/null || echo \"$1\"' _ {} \\;", &bad);
      EXPECT_TRUE(bad.isEmpty()) << bad.toStdString();
      RunShell("find '" + dest + "' -name '*.zip' -exec sh -c 'unzip -tq \"$1\" >/dev/null || echo \"$1\"' _ {} \\;", &bad);
      EXPECT_TRUE(bad.isEmpty()) << bad.toStdString();
      // Byte-order mark, kind line, target and link kind (2, a symbolic link), each ending in CR LF.
      EXPECT_EQ(ReadWholeFile(root + "/dirlink.vklink"), "\xEF\xBB\xBF# Junction\r\nsub\r\n2\r\n");
      EXPECT_EQ(ReadWholeFile(root + "/link.txt.vklink"), "\xEF\xBB\xBF# Junction\r\na.txt\r\n2\r\n");

      // Nothing changed: nothing is copied again.
      QFile::remove(home.file("run.log"));
      ASSERT_EQ(Run(task), 0) << Log().toStdString();
      EXPECT_TRUE(Log().contains("  Status: OK")) << Log().toStdString();
      EXPECT_TRUE(Log().contains("0 of 5 files copied")) << Log().toStdString();
    }
  }
}

// The name a gzip header holds (FNAME), read by Python.
QByteArray GzHeaderName(const QString& file) {
  QByteArray name;
  EXPECT_EQ(RunShell("python3 -c 'import sys\n"
                     "b = open(sys.argv[1], \"rb\").read()\n"
                     "assert b[:2] == b\"\\x1f\\x8b\" and b[3] & 8\n"
                     "p = 10 + (2 + b[10] + 256 * b[11] if b[3] & 4 else 0)\n"
                     "sys.stdout.buffer.write(b[p:b.index(0, p)])' '" +
                         file + "'",
                     &name),
            0);
  return name;
}

// The last-write time of a file in Unix seconds.
QByteArray MTime(const QString& file) {
  QByteArray out;
  EXPECT_EQ(RunShell("stat -c %Y '" + file + "'", &out), 0) << file.toStdString();
  return out.trimmed();
}

// What the standard tools read back from a tree of links, backslash names and
// far dates is what the source held: a link to a file is kept as a link file
// (never a copy of its target), "a\b" stays one name, and the times of 2100
// and 1975 come back.
TEST_F(BackupRun, NamesTimesAndLinksOfAHostileTreeReadBackWithTheStandardTools) {
  const QString src = home.file("src");
  home.write("src/d/b.txt", "the real b\n");
  home.write("src/e/b.txt", "the linked b\n");
  home.write("src/d/a\\b", "backslash\n");
  home.write("src/d/future.txt", "2100\n");
  home.write("src/d/old.txt", "1975\n");
  ASSERT_EQ(RunShell("cd '" + src + "/d' && ln -s ../e/b.txt a.txt && touch -d '2100-06-15 12:00:00' future.txt && "
                     "touch -d '1975-03-04 05:06:07' old.txt"),
            0);
  const QString password = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  const QString scratch = home.file("x");
  auto extract = [&](const QString& command, const QString& archive) {
    QByteArray out;
    const int rc = RunShell("rm -rf '" + scratch + "' && mkdir '" + scratch + "' && cd '" + scratch + "' && " + command +
                                " '" + archive + "' 2>&1",
                            &out);
    EXPECT_EQ(rc, 0) << command.toStdString() << ": " << out.toStdString();
  };
  const QString tools[] = {"unzip -q", "7z x -y -bd", "bsdtar -xf"};

  // Per-file gzip files and zips.
  for (const char* form : {"gz", "gze", "zip"}) {
    SCOPED_TRACE(form);
    const QString ext = QStringLiteral(".") + form;
    const QString dest = home.file(QStringLiteral("dest-") + form);
    const QString extra = ext == ".zip"   ? "Compress=1\nCompressAsZip=1\n"
                          : ext == ".gz" ? "Compress=1\n"
                                         : "Compress=1\nEncrypt=1\nFixPassword=1\nPassword=" + password + "\n";
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(Task("DestMode=2\n" + extra, {src}, dest)), 0) << Log().toStdString();
    // The link is kept as itself: no copy of the file it leads to.
    EXPECT_FALSE(QFileInfo::exists(dest + "/d/a.txt" + ext));
    EXPECT_EQ(ReadWholeFile(dest + "/d/a.txt.vklink"), "\xEF\xBB\xBF# Junction\r\n../e/b.txt\r\n2\r\n");
    if (ext != ".zip") {
      EXPECT_EQ(GzHeaderName(dest + "/d/b.txt" + ext), "b.txt");
      EXPECT_EQ(GzHeaderName(dest + "/d/a\\b" + ext), "a\\b");
    }
    if (ext == ".gz") {
      // gzip -dN takes the name from the header.
      extract("cp -t .", dest + "/d/b.txt.gz");
      ASSERT_EQ(RunShell("cd '" + scratch + "' && gzip -dN b.txt.gz"), 0);
      EXPECT_EQ(ReadWholeFile(scratch + "/b.txt"), "the real b\n");
    }
    if (ext != ".zip") continue;
    QByteArray names;
    EXPECT_EQ(RunShell("python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())' '" +
                           dest + "/d/b.txt.zip'",
                       &names),
              0);
    EXPECT_EQ(names, "['b.txt']\n");
    for (const QString& tool : tools) {
      SCOPED_TRACE(tool.toStdString());
      extract(tool, dest + "/d/b.txt.zip");
      EXPECT_EQ(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"b.txt"});
      EXPECT_EQ(ReadWholeFile(scratch + "/b.txt"), "the real b\n");
      extract(tool, dest + "/d/a\\b.zip");
      EXPECT_EQ(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a\\b"});
      extract(tool, dest + "/d/future.txt.zip");
      EXPECT_EQ(MTime(scratch + "/future.txt"), MTime(src + "/d/future.txt"));
      extract(tool, dest + "/d/old.txt.zip");
      EXPECT_EQ(MTime(scratch + "/old.txt"), MTime(src + "/d/old.txt"));
    }
  }

  // Archives of the run and of each folder.
  for (int destMode : {4, 7}) {
    SCOPED_TRACE(destMode);
    const QString dest = home.file(QStringLiteral("dest-archive-%1").arg(destMode));
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(Task(QStringLiteral("DestMode=%1\nCompress=1\nZipName=set\n").arg(destMode), {src}, dest)), 0)
        << Log().toStdString();
    QByteArray found;
    RunShell("find '" + dest + "' -name set.zip" + (destMode == 4 ? "" : " -path '*/d/*'"), &found);
    const QString archive = QString::fromUtf8(found.trimmed());
    ASSERT_FALSE(archive.isEmpty()) << found.toStdString();
    const QString d = destMode == 4 ? src.mid(1) + "/d/" : QString();  // entries below the archive's base
    QByteArray listing;
    EXPECT_EQ(RunShell("unzip -Z1 '" + archive + "'", &listing), 0);
    EXPECT_TRUE(listing.split('\n').contains((d + "a\\b").toUtf8())) << listing.toStdString();
    EXPECT_EQ(RunShell("bsdtar -tf '" + archive + "'", &listing), 0);
    EXPECT_TRUE(listing.contains((d + "a\\\\b\n").toUtf8())) << listing.toStdString();  // bsdtar escapes "\"
    EXPECT_EQ(RunShell("7z l -slt '" + archive + "'", &listing), 0);
    EXPECT_TRUE(listing.contains(("Path = " + d + "a\\b\n").toUtf8())) << listing.toStdString();
    for (const QString& tool : tools) {
      SCOPED_TRACE(tool.toStdString());
      extract(tool, archive);
      const QString folder = scratch + "/" + d;
      EXPECT_EQ(ReadWholeFile(folder + "a\\b"), "backslash\n");
      EXPECT_FALSE(QFileInfo::exists(folder + "a"));
      EXPECT_FALSE(QFileInfo::exists(folder + "a.txt"));  // a zip archive holds no links
      EXPECT_EQ(ReadWholeFile(folder + "b.txt"), "the real b\n");
      EXPECT_EQ(MTime(folder + "future.txt"), MTime(src + "/d/future.txt"));
      EXPECT_EQ(MTime(folder + "old.txt"), MTime(src + "/d/old.txt"));
    }
  }
}

// A destination folder has its source folder's times at the end of every
// run, an update that copies nothing included: a folder whose times changed
// meanwhile gets them back, one whose times are right keeps them, and the
// log names every folder whose times were given either way.
TEST_F(BackupRun, FolderTimesAreTheSourcesAtTheEndOfEveryRun) {
  const QString src = home.file("src");
  home.write("src/a/b/f.txt", "f\n");
  home.write("src/a/g.txt", "g\n");
  home.write("src/c/h.txt", "h\n");
  ASSERT_EQ(RunShell("cd '" + src + "' && touch -d '1999-02-03 04:05:06' a/b && touch -d '1998-01-02 03:04:05' a && "
                     "touch -d '1997-05-06 07:08:09' c"),
            0);
  const QString dest = home.file("dest");
  const QString task = Task("DestMode=2\nLogFile=3\n", {src}, dest);
  const QStringList folders = {"a", "a/b", "c"};
  for (const char* round : {"first", "no change", "times changed at the destination"}) {
    SCOPED_TRACE(round);
    if (QByteArray(round) == "times changed at the destination") {
      ASSERT_EQ(RunShell("cd '" + dest + "' && touch -d '2005-01-01 00:00:00' a/b && touch a/g.txt c"), 0);
    }
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QString log = Log();
    for (const QString& folder : folders) {
      EXPECT_EQ(MTime(dest + "/" + folder), MTime(src + "/" + folder)) << folder.toStdString();
      EXPECT_TRUE(log.contains("Set timestamp: \"" + dest + "/" + folder + "\"")) << folder.toStdString() << "\n"
                                                                                   << log.toStdString();
    }
  }
}

// A link to a folder becomes a link file named after the whole link name,
// holding the link's own text: a relative one stays relative.
TEST_F(BackupRun, LinkFilesHoldTheLinksOwnTextUnderTheirWholeNames) {
  home.write("src/lib/x.txt", "x");
  home.write("other/y.txt", "y");
  const QString src = home.file("src");
  ASSERT_EQ(RunShell("cd '" + src + "' && ln -s lib python3.11-venv && ln -s '" + home.file("other") + "' python3.11-dev"),
            0);
  const QString dest = home.file("dest");
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=0\n", {src}, dest)), 0) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(dest + "/python3.11-venv.vklink"), "\xEF\xBB\xBF# Junction\r\nlib\r\n2\r\n");
  EXPECT_EQ(ReadWholeFile(dest + "/python3.11-dev.vklink"),
            "\xEF\xBB\xBF# Junction\r\n" + home.file("other").toUtf8() + "\r\n2\r\n");
  EXPECT_FALSE(QFileInfo::exists(dest + "/python3.vklink"));
}

// A source whose reads fail in the middle (a real I/O error) is an error of
// the run; its older copy stays as it was and the other files are copied.
TEST_F(BackupRun, AFileThatFailsToReadIsAnErrorAndKeepsItsOldCopy) {
  const QByteArray good = RandomBytes(20000, 1);
  TFaultyDisk disk;
  disk.AddFile("good.txt", good, {});
  disk.AddFile("bad.bin", RandomBytes(200000, 2), {{16384, 4096}});
  const QString mounted = disk.Mount();
  ASSERT_TRUE(mounted.isEmpty()) << mounted.toStdString();
  const QString src = disk.file("").chopped(1);
  struct TForm {
    const char* name;
    const char* extra;
    const char* ext;
  } forms[] = {
      {"plain", "Compress=0\n", ""},
      {"gzip", "Compress=1\n", ".gz"},
      {"zip", "Compress=1\nCompressAsZip=1\n", ".zip"},
  };
  for (const TForm& f : forms) {
    SCOPED_TRACE(f.name);
    const QString dest = home.file(QStringLiteral("dest-") + f.name);
    const QString ext = QString::fromLatin1(f.ext);
    const QString old = home.write(QStringLiteral("dest-%1/bad.bin%2").arg(f.name, ext), "the older copy");
    ASSERT_EQ(RunShell("touch -d '2001-01-01' '" + old + "'"), 0);
    QFile::remove(home.file("run.log"));
    EXPECT_NE(Run(Task(QStringLiteral("DestMode=2\n") + f.extra, {src}, dest)), 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains("*** Error - Could not read from file: \"bad.bin\"")) << Log().toStdString();
    EXPECT_EQ(ReadWholeFile(old), "the older copy");
    EXPECT_TRUE(Restore(dest + "/good.txt" + ext, ext) == good);
    const QStringList names = QDir(dest).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(names, QStringList({"bad.bin" + ext, "good.txt" + ext}));
  }
  // In a zip archive the failed entry is cut off and the archive holds the others.
  const QString dest = home.file("dest-archive");
  QFile::remove(home.file("run.log"));
  EXPECT_NE(Run(Task("DestMode=4\nCompress=1\nZipName=set\n", {src}, dest)), 0) << Log().toStdString();
  EXPECT_TRUE(Log().contains("bad.bin")) << Log().toStdString();
  QByteArray listing, out;
  EXPECT_EQ(RunShell("unzip -Z1 '" + dest + "/set.zip'", &listing), 0) << listing.toStdString();
  EXPECT_TRUE(listing.contains("/good.txt\n")) << listing.toStdString();
  EXPECT_FALSE(listing.contains("bad.bin")) << listing.toStdString();
  EXPECT_EQ(RunShell("unzip -p '" + dest + "/set.zip' '*/good.txt'", &out), 0);
  EXPECT_TRUE(out == good);

  // So in a folder's archive, which also replaces the folder's older archive.
  for (int destMode : {6, 7}) {
    SCOPED_TRACE(destMode);
    const QString folders = home.file(QStringLiteral("dest-folders-%1").arg(destMode));
    const QString task = Task(QStringLiteral("DestMode=%1\nCompress=1\nZipName=set\n").arg(destMode), {src}, folders);
    for (int run = 0; run < 2; ++run) {
      QFile::remove(home.file("run.log"));
      EXPECT_EQ(Run(task), 4) << Log().toStdString();
      EXPECT_TRUE(Log().contains("bad.bin")) << Log().toStdString();
      QByteArray archives;
      RunShell("find '" + folders + "' -type f", &archives);
      const QString archive = QString::fromUtf8(archives.trimmed());
      ASSERT_TRUE(archive.endsWith("/set.zip") && !archive.contains('\n')) << archives.toStdString();
      QByteArray entries, data;
      EXPECT_EQ(RunShell("unzip -Z1 '" + archive + "'", &entries), 0) << entries.toStdString();
      EXPECT_EQ(entries, "good.txt\n");
      EXPECT_EQ(RunShell("unzip -p '" + archive + "' good.txt", &data), 0);
      EXPECT_TRUE(data == good);
    }
  }
}

TEST_F(BackupRun, AChangedFileReplacesItsCopyAndOtherFormsGoOnlyAfterwards) {
  const QString src = MakeTree();
  const QString dest = home.file("dest");
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=0\n", {src}, dest)), 0) << Log().toStdString();
  ASSERT_TRUE(QFileInfo::exists(dest + "/a.txt"));
  // Switching to gzip: the plain copy goes once the gzip copy is in place.
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=1\n", {src}, dest)), 0) << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(dest + "/a.txt.gz"));
  EXPECT_FALSE(QFileInfo::exists(dest + "/a.txt"));
  // A newer source replaces its copy; no temporary name is left behind.
  home.write("src/a.txt", "changed content\n");
  ASSERT_EQ(RunShell("touch -d '+1 hour' '" + src + "/a.txt'"), 0);
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=1\n", {src}, dest)), 0) << Log().toStdString();
  QByteArray text;
  EXPECT_EQ(RunShell("gzip -dc '" + dest + "/a.txt.gz'", &text), 0);
  EXPECT_EQ(text, "changed content\n");
  const QStringList left = QDir(dest).entryList({"*tmp*"}, QDir::Files | QDir::Hidden);
  EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
}

// A copy or archive that a newer one replaces keeps its mode, owner and ACL.
TEST_F(BackupRun, AReplacedCopyOrArchiveKeepsItsModeOwnerAndAcl) {
  ASSERT_EQ(::geteuid(), 0u) << "setting another owner needs root";
  // Copies of files that only root may reach are private whatever the old copy says.
  ASSERT_EQ(::chmod(home.path().toUtf8().constData(), 0755), 0);
  const QString src = home.file("src");
  const struct {
    const char* name;
    const char* form;
    const char* copy;  // below the destination
  } rows[] = {
      {"copy", "DestMode=2\nCompress=0\n", "a.txt"},
      {"gzip", "DestMode=2\nCompress=1\n", "a.txt.gz"},
      {"archive", "DestMode=4\nCompress=1\nZipName=set\n", "set.zip"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    home.write("src/a.txt", "first\n");
    const QString dest = home.file(QString("dest-") + r.name);
    const QString task = Task(r.form, {src}, dest);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QString copy = dest + "/" + r.copy;
    // Root's own copy, given to another group and one more reader.
    ASSERT_EQ(RunShell("chown 0:65534 '" + copy + "' && chmod 0640 '" + copy + "' && setfacl -m u:daemon:r '" +
                       copy + "'"),
              0);
    home.write("src/a.txt", "second\n");
    ASSERT_EQ(RunShell("touch -d '+1 hour' '" + src + "/a.txt'"), 0);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    QByteArray out;
    ASSERT_EQ(RunShell("stat -c '%u %g %a' '" + copy + "' && getfacl -cp '" + copy + "' | grep daemon", &out), 0)
        << out.toStdString();
    EXPECT_EQ(out, "0 65534 640\nuser:daemon:r--\n");
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).join(","), r.copy);
  }
  EXPECT_EQ(RunShell("gzip -dc '" + home.file("dest-gzip/a.txt.gz") + "' | grep -q second"), 0);
  EXPECT_EQ(RunShell("unzip -p '" + home.file("dest-archive/set.zip") + "' '*a.txt' | grep -q second"), 0);
}

TEST_F(BackupRun, AMissingSourceEndsWithCodeThreeAndTheOthersGoOn) {
  const QString src = MakeTree();
  const QString dest = home.file("dest");
  ASSERT_EQ(Run(Task("DestMode=3\nCompress=0\n", {home.file("gone"), src}, dest)), 3) << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(dest + "/src/a.txt"));
}

// Folder masks tag subfolders at any depth by name ("#": a regular expression);
// the entry then leaves them out, or takes only them. A mask that is not legal
// tags nothing.
TEST_F(BackupRun, FolderMasksExcludeOrIncludeTheFoldersTheyMatch) {
  for (const char* file : {"a.txt", "cache2/x.bin", "startupCache/y.bin", "logs/z.log", "Mail/Local/inbox",
                           "Mail/Local/offlinecache/w", "Mail/Local/login-notes/n", "backup/old.txt",
                           "data-2024/d.txt", "data-old/e.txt"})
    home.write(QStringLiteral("src/") + file, file);
  struct TMaskCase {
    const char* name;
    const char* keys;  // of the source section
    const char* copied;
  };
  const TMaskCase cases[] = {
      {"exclude", "DirFilter=*cache*,log*,#^data-[0-9]+$,#(\nIncludeDirs=0\n",
       "Mail/Local/inbox,a.txt,backup/old.txt,data-old/e.txt"},
      {"include", "DirFilter=mail,#TA-2\nIncludeDirs=1\n",
       "Mail/Local/inbox,Mail/Local/login-notes/n,Mail/Local/offlinecache/w,data-2024/d.txt"},
      {"include with a manual folder", "DirFilter=#^BACKUP$\nIncludeDirs=1\nSubDir000=logs/\nSubCount=1\n",
       "backup/old.txt,logs/z.log"},
  };
  for (const TMaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = home.file(QStringLiteral("dest-") + QString::fromLatin1(c.name).replace(' ', '-'));
    const QString task = WriteTaskText(home, "t.buj",
                                       "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                                           "\nLogFile=2\nDestMode=2\nCompress=0\nDirCount=1\n[Dir000]\nSource=" +
                                           home.file("src") + "\nBackupMode=1\n" + c.keys);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    QStringList copied;
    for (QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString rel = QDir(dest).relativeFilePath(it.next());
      if (rel != "$TimeStamp.vku") copied << rel;
    }
    copied.sort();
    EXPECT_EQ(copied.join(','), c.copied) << Log().toStdString();
  }
}

// Full, differential and incremental runs copy what the archive ledger marks
// as changed; links to files are never followed, their link files written by every run.
TEST_F(BackupRun, ArchiveBitModesCopyExactlyTheChangedFiles) {
  home.write("src/a.txt", "a");
  home.write("src/b.txt", "b");
  home.write("src/c.txt", "c");
  home.write("outside.txt", "o");
  const QString src = home.file("src");
  ASSERT_EQ(RunShell("cd '" + src + "' && ln -s a.txt link.txt && ln -s ../outside.txt out.txt"), 0);
  auto run = [&](const QString& mode, const QString& dest) {
    QFile::remove(home.file("run.log"));
    EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\nClearDest=1\n" + mode, {src}, home.file(dest))), 0) << Log().toStdString();
    QStringList files = QDir(home.file(dest)).entryList(QDir::Files);
    files.removeAll("$TimeStamp.vku");
    return files.join(",");
  };
  const QString links = "link.txt.vklink,out.txt.vklink";
  EXPECT_EQ(run("ArchBit=1\n", "full"), "a.txt,b.txt,c.txt," + links);
  home.write("src/b.txt", "b changed");
  EXPECT_EQ(run("UseArch=1\n", "diff1"), "b.txt," + links);
  home.write("src/c.txt", "c changed");
  EXPECT_EQ(run("UseArch=1\n", "diff2"), "b.txt,c.txt," + links);
  home.write("outside.txt", "o changed");
  EXPECT_EQ(run("UseArch=1\nArchBit=1\n", "incr1"), "b.txt,c.txt," + links);
  EXPECT_EQ(run("UseArch=1\nArchBit=1\n", "incr2"), links);
  EXPECT_EQ(run("UseArch=1\n", "diff3"), links);
  home.write("src/a.txt", "a changed");
  EXPECT_EQ(run("UseArch=1\nArchBit=1\n", "incr3"), "a.txt," + links);
  EXPECT_EQ(run("UseArch=1\n", "diff4"), links);
}

TEST_F(BackupRun, ProgramsBeforeAndAfterTheBackupRunAndAFailedOneCancels) {
  home.write("src/a.txt", "a");
  QDir().mkpath(home.file("Documents"));  // the programs' working folder: the task folder
  const QString src = home.file("src");
  const QString marker = home.file("after-ran");
  const QString after = "PostCommand=/usr/bin/touch " + marker + "\nPostWait=8192\nPostConditions=0\n";
  EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\nPreCommand=/bin/true\nPreWait=8192\n" + after, {src}, home.file("d1"))), 0)
      << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(marker)) << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("d1/a.txt")));
  QFile::remove(marker);
  EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\nPreCommand=/bin/false\nPreWait=8192\nPreErrorLevel=1\n" + after, {src},
                     home.file("d2"))),
            4)
      << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("d2/a.txt")));
  EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(BackupRun, SynchronisationRemovesWhatTheSourceNoLongerHolds) {
  home.write("src/a.txt", "a");
  home.write("src/gone.txt", "soon gone");
  const QString src = home.file("src");
  const QString task = Task("DestMode=2\nCompress=0\nSyncMode=1\n", {src}, home.file("dest"));
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  ASSERT_TRUE(QFileInfo::exists(home.file("dest/gone.txt")));
  QFile::remove(home.file("src/gone.txt"));
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("dest/gone.txt"))) << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("dest/a.txt")));
  EXPECT_TRUE(Log().contains("Synchronization: 1 file deleted")) << Log().toStdString();
}

// Layouts 4 to 7: one archive, one per root folder, one per folder below the
// drive folder, one per folder below the full path.
struct TZipLayoutCase {
  const char* name;
  int destMode;
  const char* extra;
  bool aes;
  QStringList archives;  // below the destination; "*" stands for the source path
};

TEST_F(BackupRun, ZipLayoutsWriteArchivesThatUnzipAnd7zAccept) {
  const QString src = MakeTree();
  home.write("src/sub/deeper/r.bin", RandomBytes(70000, 3));  // enough for parts
  const QString password = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  const QString aes = "Encrypt=1\nFixPassword=1\nPassword=" + password + "\n";
  const TZipLayoutCase cases[] = {
      {"one", 4, "", false, {"set.zip"}},
      {"one-split", 4, "ZipSize=30000\n", false, {"set.z01", "set.z02", "set.zip"}},
      {"one-aes-hidden-split", 4, "EncryptFilenames=1\nZipSize=30000\n", true, {"set.zip", "set.z01", "set.z02"}},
      {"per-root-aes", 5, "", true, {"src-set.zip"}},
      {"per-drive-folder", 6, "", false, {"DrvR*/set.zip", "DrvR*/sub/set.zip", "DrvR*/sub/deeper/set.zip"}},
      {"per-folder-aes-split", 7, "ZipSize=30000\n", true, {"*/set.zip", "*/sub/deeper/set.z01", "*/sub/deeper/set.zip"}},
  };
  for (const TZipLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = home.file(QString("dest-") + c.name);
    const QString extra = "DestMode=" + QString::number(c.destMode) + "\nCompress=1\nVerify=1\nZipName=" +
                          (c.destMode == 5 ? "-set" : "set") + "\n" + c.extra + (c.aes ? aes : QString());
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(Task(extra, {src}, dest)), 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains("was verified")) << Log().toStdString();
    const QString pw = c.aes ? " -p'a secret phrase'" : "";
    for (QString archive : c.archives) {
      archive.replace("*", src);
      const QString path = dest + "/" + archive;
      ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString() << "\n" << Log().toStdString();
      if (!path.endsWith(".zip")) continue;
      QByteArray out;
      EXPECT_EQ(RunShell("7z t" + pw + " '" + path + "'", &out), 0) << out.toStdString();
      if (!c.aes) {
        // Info-ZIP reads neither AES nor split sets; a split set is joined first.
        QString whole = path;
        if (QFileInfo::exists(QString(path).replace(".zip", ".z01"))) {
          whole = home.file(QString("joined-") + c.name + ".zip");
          EXPECT_EQ(RunShell("zip -q -s 0 '" + path + "' --out '" + whole + "'", &out), 0) << out.toStdString();
        }
        EXPECT_EQ(RunShell("unzip -tq '" + whole + "'", &out), 0) << out.toStdString();
      }
    }
    // No work file is left, and the whole tree is in the archives.
    QByteArray left;
    RunShell("find '" + dest + "' -name '*.tmp*'", &left);
    EXPECT_TRUE(left.isEmpty()) << left.toStdString();
    const bool hidden = QString(c.extra).contains("EncryptFilenames");
    if (!hidden) {
      QByteArray data;
      const QString last = dest + "/" + QString(c.archives.last()).replace("*", src);
      EXPECT_EQ(RunShell("7z e -so -r" + pw + " '" + last + "' r.bin 2>/dev/null", &data), 0);
      EXPECT_TRUE(data == ReadWholeFile(src + "/sub/deeper/r.bin")) << data.size() << " bytes extracted";
    }
    if (hidden) {
      QByteArray raw;
      RunShell("cat '" + dest + "'/set.*", &raw);
      EXPECT_FALSE(raw.contains("deeper")) << "a hidden name shows";
    }
  }
}

// A small file system of its own, mounted for the test (root only).
class TSmallDisk {
 public:
  TSmallDisk(const QString& dir, const char* size) : dir_(dir) {
    QDir().mkpath(dir);
    mounted_ = RunShell("mount -t tmpfs -o size=" + QString(size) + " tmpfs '" + dir + "' 2>/dev/null") == 0;
  }
  ~TSmallDisk() {
    if (mounted_) RunShell("umount '" + dir_ + "'");
  }
  bool Mounted() const { return mounted_; }

 private:
  QString dir_;
  bool mounted_ = false;
};

TEST_F(BackupRun, APerRootArchiveReplacesTheOldOneOnlyWhenCompleteAndOnlyThenTakesTheSources) {
  TSmallDisk disk(home.file("small"), "1m");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  home.write("src/a.txt", "first version\n");
  home.write("src/sub/b.txt", "b\n");
  const QString src = home.file("src");
  const QString dest = home.file("small/dest");
  const QString zip = dest + "/src.zip";
  const QString task = Task("DestMode=5\nCompress=1\nDeleteFile=1\n", {src}, dest);
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  // What the archive holds under Name.
  auto entry = [&](const char* name) {
    QByteArray text;
    EXPECT_EQ(RunShell("unzip -tq '" + zip + "' >/dev/null && unzip -p '" + zip + "' " + name, &text), 0);
    return text;
  };
  EXPECT_EQ(entry("a.txt"), "first version\n");
  // The sources went to the trash once the archive was in place, not before.
  EXPECT_FALSE(QFileInfo::exists(src + "/a.txt"));
  EXPECT_EQ(ReadWholeFile(home.file(".local/share/Trash/files/a.txt")), "first version\n");

  // A second run that fills the disk: the old archive stays whole, the sources stay.
  home.write("src/a.txt", "second version\n");
  home.write("src/big.bin", RandomBytes(2 * 1024 * 1024, 5));
  EXPECT_EQ(Run(task), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Canceled because of full destination volume\r\n      Error writing file: \"" + zip + "\""))
      << Log().toStdString();
  EXPECT_EQ(entry("a.txt"), "first version\n");
  EXPECT_TRUE(QFileInfo::exists(src + "/a.txt"));
  EXPECT_TRUE(QFileInfo::exists(src + "/big.bin"));
  QByteArray left;
  RunShell("ls -A '" + dest + "'", &left);
  EXPECT_EQ(left, "src.zip\n");

  // Without a usable trash a source is never deleted instead.
  QFile::remove(src + "/big.bin");
  RunShell("rm -rf '" + home.file(".local/share/Trash") + "'");
  home.write(".local/share/Trash", "a file where the trash folder belongs");
  EXPECT_EQ(Run(task), 4) << Log().toStdString();
  EXPECT_EQ(entry("a.txt"), "second version\n");
  EXPECT_EQ(ReadWholeFile(src + "/a.txt"), "second version\n");
  EXPECT_TRUE(Log().contains("Could not delete source file: ")) << Log().toStdString();
}

// Sets the immutable flag of a file, which neither root nor anyone else can
// then rename or delete, and clears it again on destruction.
class TImmutableFile {
 public:
  explicit TImmutableFile(const QString& path) : path_(path) { set_ = RunShell("chattr +i '" + path + "' 2>/dev/null") == 0; }
  ~TImmutableFile() {
    if (set_) RunShell("chattr -i '" + path_ + "'");
  }
  bool Set() const { return set_; }

 private:
  QString path_;
  bool set_ = false;
};

TEST_F(BackupRun, AnOldCopyThatCannotMakeWayLeavesTheNewOneUnderTheDupNameAsAnError) {
  struct {
    const char* name;
    const char* extra;
    const char* error;  // the failure that a short log shows
  } cases[] = {
      {"deleted", "", "Error deleting file: \"a.txt\""},
      {"kept-as-version", "BakFiles=1\nBakSecMode=0\nBakSuffix=old#3\n", ""},
  };
  home.write("src/a.txt", "new\n");
  const QString src = home.file("src");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = home.file(QString("dest-") + c.name);
    home.write(QString("dest-") + c.name + "/a.txt", "old\n");
    ASSERT_EQ(RunShell("touch -d '-1 hour' '" + dest + "/a.txt'"), 0);
    QFile::remove(home.file("run.log"));
    {
      TImmutableFile locked(dest + "/a.txt");
      if (!locked.Set()) GTEST_SKIP() << "the file system takes no immutable flag";
      // A short log: the error still shows.
      EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\nLogFile=1\n" + QString(c.extra), {src}, dest)), 4) << Log().toStdString();
    }
    EXPECT_EQ(ReadWholeFile(dest + "/a.txt"), "old\n");
    EXPECT_EQ(ReadWholeFile(dest + "/a-dup.txt"), "new\n");
    EXPECT_TRUE(Log().contains("  *** Copying to replacement file: " + dest + "/a-dup.txt")) << Log().toStdString();
    EXPECT_TRUE(Log().contains(c.error)) << Log().toStdString();
    EXPECT_TRUE(Log().contains("1 error during backup")) << Log().toStdString();
    EXPECT_EQ(QDir(dest).entryList(QDir::Files).join(","), "a-dup.txt,a.txt");
  }
}

TEST_F(BackupRun, PerFileZipsAreMadeAgainWhenTheTasksEncryptionChanged) {
  home.write("src/a.txt", "plain text\n");
  const QString src = home.file("src");
  const QString dest = home.file("dest");
  const QString zip = dest + "/a.txt.zip";
  const QString perFile = "DestMode=2\nCompress=1\nCompressAsZip=1\n";
  ASSERT_EQ(Run(Task(perFile, {src}, dest)), 0) << Log().toStdString();
  QByteArray out;
  ASSERT_EQ(RunShell("unzip -p '" + zip + "'", &out), 0);
  ASSERT_EQ(out, "plain text\n");
  const QString aes =
      "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), "a secret phrase", 64, false) + "\n";
  // An unchanged file stays as it is, unless the task says its encryption changed.
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(Task(perFile + aes + (changed ? "ChangedEnc=1\n" : ""), {src}, dest)), 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains(changed ? "1 of 1 files copied" : "0 of 1 files copied")) << Log().toStdString();
  }
  EXPECT_NE(RunShell("unzip -P '' -p '" + zip + "' >/dev/null 2>&1"), 0) << "the copy is still unencrypted";
  QByteArray decrypted;
  EXPECT_EQ(RunShell("7z e -so -p'a secret phrase' '" + zip + "' 2>/dev/null", &decrypted), 0);
  EXPECT_EQ(decrypted, "plain text\n");
}

TEST_F(BackupRun, ALinkWhoseTargetHoldsALineBreakGetsNoLinkFile) {
  home.write("src/a.txt", "a");
  const QString src = home.file("src");
  ASSERT_EQ(RunShell("cd '" + src + "' && mkdir \"$(printf 'x\\r\\ny')\" && ln -s \"$(printf 'x\\r\\ny')\" odd"), 0);
  const QString dest = home.file("dest");
  EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\n", {src}, dest)), 4) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(dest + "/odd.vklink"));
  EXPECT_TRUE(Log().contains("The link target holds a line break.")) << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(dest + "/a.txt"));
}

TEST_F(BackupRun, AFileOfFourGiBIsRefusedByAFatDestination) {
  TFatDisk disk(home);
  if (!disk.Mounted()) GTEST_SKIP() << "needs root, mkfs.vfat and a FAT driver (kernel or fusefat)";
  home.write("src/a.txt", "a\n");
  ASSERT_EQ(RunShell("truncate -s 4G '" + home.file("src/huge.bin") + "'"), 0);  // sparse
  const QString dest = home.file("fat/dest");
  EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\n", {home.file("src")}, dest)), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("File size exceeds maximum of 4GB for FAT32 destinations: \"huge.bin\"")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  Status: 1 error during backup (4")) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(dest + "/a.txt"), "a\n");
  EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).join(","), "a.txt");
}

TEST_F(BackupRun, ManySmallFilesReachAFatDiskWholeWhetherTheKernelOrAProgramInUserSpaceRunsIt) {
  // Three files in each of 40 folders: fusefat grows no folder past one cluster.
  const auto name = [](int i) { return QStringLiteral("d%1/f%2.txt").arg(i / 3).arg(i); };
  for (int i = 0; i < 120; ++i) home.write("src/" + name(i), RandomBytes(100 + 37 * i, unsigned(i)));
  // fusefat mixes up changes made at once in one folder: a run copies one
  // file at a time there.
  for (bool userSpace : {false, true}) {
    SCOPED_TRACE(userSpace ? "fusefat" : "kernel");
    TTempDir dir;
    std::optional<TFatDisk> disk(std::in_place, dir, 16, userSpace);
    if (!disk->Mounted()) GTEST_SKIP() << "needs root, mkfs.vfat and a FAT driver (kernel or fusefat)";
    const QString dest = disk->path() + "/bk";
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(Task("DestMode=2\nCompress=0\nMaxLoad=0\n", {home.file("src")}, dest)), 0) << Log().toStdString();
    EXPECT_EQ(Log().count("Copied: \""), 120);
    for (int i = 0; i < 120; ++i)
      EXPECT_TRUE(ReadWholeFile(dest + "/" + name(i)) == ReadWholeFile(home.file("src/" + name(i)))) << name(i).toStdString();
    EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\nMaxLoad=0\n", {home.file("src")}, dest)), 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains("No files copied")) << Log().toStdString();
    QByteArray left;
    EXPECT_EQ(RunShell("find '" + dest + "' -name '.vaultkeep-*'", &left), 0);
    EXPECT_TRUE(left.isEmpty()) << left.toStdString();
    ASSERT_EQ(RunShell("umount '" + disk->path() + "'"), 0);
    disk.reset();
    QByteArray fsck;
    EXPECT_EQ(RunShell("fsck.vfat -n '" + dir.file("fat.img") + "' 2>&1", &fsck), 0) << fsck.toStdString();
  }
}

// Small new files in many folders are copied without a hand-off to a worker
// and written out together, across folder ends, before they take their names,
// with their own times and their folders' after them: the run waits a few
// times, not a few times a file. Where the disk fails under them, none takes
// its name and each is an error of the run.
TEST_F(BackupRun, SmallNewFilesAreWrittenOutTogetherBeforeTheyAreNamed) {
  TTempDir dir;
  TShortDisk disk(dir);
  if (!disk.Error().isEmpty()) GTEST_SKIP() << disk.Error().toStdString();
  const int kFolders = 30, kFiles = 20;
  const auto name = [](int i) { return QStringLiteral("d%1/f%2.bin").arg(i / kFiles).arg(i); };
  for (int i = 0; i < kFolders * kFiles; ++i) home.write("src/" + name(i), RandomBytes(1000 + 7 * i, unsigned(i)));
  const QString src = home.file("src");
  ASSERT_EQ(RunShell("cd '" + src + "' && touch -d '2001-02-03 04:05:06' d*/* && touch -d '1999-09-09 09:09:09' d*"), 0);
  const QString task = Task("DestMode=2\nCompress=0\n", {src}, disk.path() + "/bk");
  // The times the program gave up the processor to wait.
  const QString waits = home.file("waits");
  const QString command = VaultkeepCommand(home, "-force -prompt:quiet '" + task + "'");
  ASSERT_EQ(RunShell(QString(command).replace(" env -i ", " /usr/bin/time -f %w -o '" + waits + "' env -i ")), 0)
      << Log().toStdString();
  // A copy per worker thread waits for its worker and for its write-out.
  EXPECT_LT(ReadWholeFile(waits).trimmed().toInt(), kFolders * kFiles) << ReadWholeFile(waits).toStdString();
  EXPECT_EQ(Log().count("Copied: \""), kFolders * kFiles);
  for (int i = 0; i < kFolders * kFiles; ++i) {
    const QString copy = disk.path() + "/bk/" + name(i);
    EXPECT_TRUE(ReadWholeFile(copy) == ReadWholeFile(src + "/" + name(i))) << name(i).toStdString();
    EXPECT_EQ(MTime(copy), MTime(src + "/" + name(i))) << name(i).toStdString();
  }
  for (int d = 0; d < kFolders; ++d) {
    const QString folder = QStringLiteral("/d%1").arg(d);
    EXPECT_EQ(MTime(disk.path() + "/bk" + folder), MTime(src + folder)) << folder.toStdString();
  }

  for (int i = 0; i < kFolders * kFiles; ++i) home.write("src/new/" + name(i), RandomBytes(2000 + i, unsigned(i + 7)));
  ASSERT_TRUE(disk.RunOut());
  EXPECT_NE(Run(task), 0) << Log().toStdString();
  QByteArray named;
  RunShell("cd '" + disk.path() + "/bk' && find new -type f", &named);
  EXPECT_TRUE(named.isEmpty()) << named.toStdString();
  EXPECT_TRUE(Log().contains(QStringLiteral("%1 errors").arg(kFolders * kFiles))) << Log().toStdString();
}

TEST_F(BackupRun, AFullDestinationRefusesWhatCannotFitAndStopsOnAFullDisk) {
  TSmallDisk disk(home.file("small"), "1m");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  home.write("src/a.txt", "a\n");
  home.write("src/big.bin", RandomBytes(2 * 1024 * 1024, 9));
  const QString src = home.file("src");
  // A plain copy larger than the free space is refused before it starts; the others go on.
  const QString plain = home.file("small/plain");
  EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\n", {src}, plain)), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Not enough free space on \"" + plain + "\" to copy file \"" + plain + "/big.bin\""))
      << Log().toStdString();
  EXPECT_EQ(QDir(plain).entryList(QDir::Files | QDir::Hidden).join(","), "a.txt");
  RunShell("rm -rf '" + plain + "'");
  // A compressed copy cannot be measured beforehand: the disk fills up, the
  // run stops with an error (not a cancel), and no partial copy is left.
  const QString packed = home.file("small/packed");
  EXPECT_EQ(Run(Task("DestMode=2\nCompress=1\n", {src}, packed)), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  *** Canceled because of full destination volume\r\n      Error writing file: \"" +
                             packed + "/big.bin.gz\"")) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(packed + "/big.bin.gz"));
  QByteArray left;
  RunShell("ls -A '" + packed + "' | grep -v '^a.txt.gz$'", &left);
  EXPECT_TRUE(left.isEmpty()) << left.toStdString();
  RunShell("rm -rf '" + packed + "'");
  // A zip archive that fills the disk ends the same way.
  const QString zipped = home.file("small/zipped");
  EXPECT_EQ(Run(Task("DestMode=4\nZipName=set\n", {src}, zipped)), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  *** Canceled because of full destination volume\r\n      Error writing file: \"" +
                             zipped + "/set.zip\"")) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(zipped + "/set.zip"));
}

// Small files copied a few at a time into a disk that fills up in their
// midst, plain (refused before they start) and compressed (the disk runs
// full and the run stops): what the run left are whole copies with their
// sources' times, each logged as copied once, and no temporary file.
TEST_F(BackupRun, SmallCopiesFillingTheDiskLeaveOnlyWholeLoggedCopies) {
  TSmallDisk disk(home.file("small"), "1m");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  for (int i = 0; i < 300; ++i)
    home.write(QStringLiteral("src/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), RandomBytes(8192, unsigned(i)));
  // A plain copy is refused while the disk shows too little room (4); one
  // started while others still wrote may find it full (5).
  const struct {
    const char* form;
    const char* ext;
    std::vector<int> codes;
  } rows[] = {{"Compress=0\n", "", {4}}, {"Compress=1\n", ".gz", {4}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.form);
    const QString dest = home.file("small/dest");
    RunShell("rm -rf '" + dest + "'");
    QFile::remove(home.file("run.log"));
    const int code = Run(Task("DestMode=2\nMaxLoad=0\n" + QString(r.form), {home.file("src")}, dest));
    EXPECT_TRUE(std::find(r.codes.begin(), r.codes.end(), code) != r.codes.end()) << code << Log().toStdString();
    const QStringList names = QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_GT(names.size(), 10);
    EXPECT_LT(names.size(), 300);
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      ASSERT_TRUE(name.endsWith(r.ext));
      const QString base = name.left(name.size() - int(strlen(r.ext)));
      const QString source = home.file("src/" + base);
      ASSERT_TRUE(QFileInfo::exists(source));
      QByteArray data;
      if (*r.ext)
        EXPECT_EQ(RunShell("gzip -dc '" + dest + "/" + name + "'", &data), 0);
      else
        data = ReadWholeFile(dest + "/" + name);
      EXPECT_TRUE(data == ReadWholeFile(source));
      EXPECT_EQ(QFileInfo(dest + "/" + name).lastModified(), QFileInfo(source).lastModified());
      EXPECT_EQ(Log().count("Copied: \"" + base + "\""), 1);
    }
    EXPECT_EQ(Log().count("Copied: \""), names.size());
  }
}

TEST_F(BackupRun, AReplacedFileBecomesVersionOneAndOlderVersionsMoveUp) {
  home.write("src/a.txt", "new\n");
  home.write("dest/a.txt", "current\n");
  home.write("dest/a.old1.txt", "one\n");
  home.write("dest/a.old2.txt", "two\n");
  home.write("dest/a.old4.txt", "from a larger count\n");
  ASSERT_EQ(RunShell("touch -d '-1 hour' '" + home.file("dest/a.txt") + "'"), 0);
  const QString dest = home.file("dest");
  ASSERT_EQ(Run(Task("DestMode=2\nCompress=0\nBakFiles=1\nBakSecMode=0\nBakSuffix=old#3\n", {home.file("src")}, dest)),
            0)
      << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(dest + "/a.txt"), "new\n");
  EXPECT_EQ(ReadWholeFile(dest + "/a.old1.txt"), "current\n");
  EXPECT_EQ(ReadWholeFile(dest + "/a.old2.txt"), "one\n");
  EXPECT_EQ(ReadWholeFile(dest + "/a.old3.txt"), "two\n");
  EXPECT_FALSE(QFileInfo::exists(dest + "/a.old4.txt"));
  EXPECT_EQ(QDir(dest).entryList(QDir::Files).join(","), "a.old1.txt,a.old2.txt,a.old3.txt,a.txt");
}

// Failures never end with code 0: a file that is no task file ends with code 1
// and its reason in the program's log; a synchronisation that failed is an
// error of the run. A report mail that fails leaves the run's code as the
// backup made it and logs the system's reason.
TEST_F(BackupRun, FailuresEndWithTheirExitCodeAndTheirReason) {
  home.write("src/a.txt", "a");
  const QString programLog = home.file("cfg/vaultkeep/vaultkeep.log");
  // A folder the synchronisation must delete but cannot: a read-only mount.
  const QString stuck = home.file("syncdest/gone");
  home.write("syncdest/gone/old.txt", "old");
  ASSERT_EQ(RunShell("mount --bind '" + stuck + "' '" + stuck + "' && mount -o remount,ro,bind '" + stuck + "'"), 0)
      << "a read-only bind mount needs root";
  struct TUnmount {
    QString dir;
    ~TUnmount() { RunShell("umount '" + dir + "'"); }
  } unmount{stuck};
  auto file = [&](const char* name, const QByteArray& bytes) { return home.write(name, bytes); };
  struct Case {
    const char* label;
    QString task;
    int code;
    QString logFile;
    QString line;
  };
  const Case cases[] = {
      {"empty", file("empty.buj", ""), 1, programLog, " is not a task file."},
      {"random bytes", file("random.buj", RandomBytes(4096, 51)), 1, programLog, " is not a task file."},
      {"UTF-16 byte-order mark", file("bom16.buj", "\xFF\xFE"), 1, programLog, " is not a task file."},
      {"UTF-8 byte-order mark", file("bom8.buj", "\xEF\xBB\xBF"), 1, programLog, " is not a task file."},
      {"misspelt section", WriteTaskText(home, "glbal.buj", "[Glbal]\nDestination=" + home.file("dest") + "\n"), 1,
       programLog, " is not a task file."},
      {"synchronisation error", Task("SyncMode=1\nDestMode=2\n", {home.file("src")}, home.file("syncdest")), 4, home.file("run.log"),
       "  *** Warning: There were errors during synchronization!"},
  };
  for (const Case& c : cases) {
    QFile::remove(c.logFile);
    EXPECT_EQ(Run(c.task), c.code) << c.label;
    const QString log = QString::fromUtf8(ReadWholeFile(c.logFile));
    EXPECT_TRUE(log.contains(c.line)) << c.label << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains("Status: OK")) << c.label;
    if (c.code == 1) {
      EXPECT_TRUE(log.contains(c.task)) << c.label;
      // The file is there: never "File ... not found!".
      const QString err = QString::fromUtf8(ReadWholeFile(home.file("err")));
      EXPECT_EQ(err.count(" is not a task file."), 1) << c.label << "\n" << err.toStdString();
      EXPECT_FALSE(err.contains("File \"")) << c.label << "\n" << err.toStdString();
    }
  }
  EXPECT_TRUE(QFileInfo::exists(stuck + "/old.txt"));

  const QString mailed = Task("SendMail=1\n", {home.file("src")}, home.file("dest"));
  WriteTaskText(home, "t.buj",
                ReadTaskText(mailed) + "[Mail]\nSMTP=127.0.0.1\nPort=1\nSender=Reports\nRecipients=a@example.org\n");
  // The report that did not go fails the run.
  EXPECT_EQ(Run(mailed), 4);
  EXPECT_TRUE(Log().contains("  *** Error during mail delivery (SMTP: 127.0.0.1:1)\r\n"
                             "      - Socket error 111: Connection refused\r\n"))
      << Log().toStdString();
}

// A mail server that drips its greeting ends the mail at the task's time-out:
// the run reports the time-out, and fails as a report not delivered does.
TEST_F(BackupRun, ADrippingMailServerEndsWithinTheTasksTimeOut) {
  home.write("src/a.txt", "a");
  uint16_t port = 0;
  auto server = StartPythonServer({QStringLiteral(VK_SOURCE_DIR "/tests/support/endless_ftp_server.py"), "--mode", "drip",
                                   "--greeting", "220 mail.example.org ESMTP at its own pace ", "--interval", "0.5",
                                   "--drip-for", "150"},
                                  "dripping SMTP server", port);
  const QString task = Task("SendMail=1\nTimeout=3\n", {home.file("src")}, home.file("dest"));
  WriteTaskText(home, "t.buj",
                ReadTaskText(task) + "[Mail]\nSMTP=127.0.0.1\nPort=" + QString::number(port) +
                    "\nSender=Reports\nRecipients=a@example.org\n");
  EXPECT_EQ(Run(task), 4) << Log().toStdString();
  StopProcess(server);
  // A time-out that restarted with each byte would see the server close after
  // its drip, not a read time out.
  EXPECT_TRUE(Log().contains("  *** Error during mail delivery (SMTP: 127.0.0.1:" + QString::number(port) +
                             ")\r\n      - Read timed out.\r\n"))
      << Log().toStdString();
}

// A name holding CR, LF or another control character cannot start a log line
// of its own: those show as the bytes of names that are no UTF-8 do.
TEST_F(BackupRun, ControlCharactersInNamesShowAsEscapes) {
  home.write("src/plain.txt", "p");
  const QByteArray forged = "evil\r\n  ==> End: forged\t\x1b[2J.txt";
  {
    QFile f(home.file("src/") + QString::fromUtf8(forged));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  const QString task = Task("LogFile=3\n", {home.file("src")}, home.file("dest"));
  ASSERT_EQ(Run(task), 0) << Log().toStdString();
  const QString log = Log();
  EXPECT_TRUE(log.contains("evil\\x0D\\x0A  ==> End: forged\\x09\\x1B[2J.txt")) << log.toStdString();
  for (const QString& line : log.split("\r\n")) {
    EXPECT_FALSE(line.startsWith("  ==> End: forged")) << line.toStdString();
    EXPECT_FALSE(line.contains(QChar(0x1B)) || line.contains(QChar('\n')) || line.contains(QChar('\t')))
        << line.toStdString();
  }
}

}  // namespace
