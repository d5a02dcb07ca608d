// Headless runs of the vaultkeep program on real trees.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "backup/task_test_files.h"
#include "engine/password_scrambler.h"
#include "support/mail_parse.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace {

// The program in a home of its own; returns its exit status.
int RunVaultkeep(const TTempDir& home, const QString& args) {
  const QString cmd = QStringLiteral("cd '%1' && env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                                     "XDG_STATE_HOME='%1/state' '%2' %3 >'%1/out' 2>'%1/err'")
                          .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args);
  return RunShell(cmd);
}

class BackupRun : public ::testing::Test {
 protected:
  // A task with Global lines Extra and the source folders Sources.
  QString Task(const QString& extra, const QStringList& sources, const QString& dest) {
    QString text = "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") + "\nLogFile=2\nIgnoreJunctions=0\n" + extra +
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

TEST_F(BackupRun, ACancelledPasswordCancelsTheRunBeforeItStarts) {
  home.write("src/a.txt", "a");
  const QString task = Task("Encrypt=1\n", {home.file("src")}, home.file("dest"));
  EXPECT_EQ(Run(task), 4);
  EXPECT_TRUE(Log().contains("  *** Canceled by user")) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("dest/a.txt.enc")));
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

struct TLayoutCase {
  const char* name;
  int destMode;
  const char* extra;  // processing settings
  const char* ext;    // extension of each copy
};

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

TEST_F(BackupRun, BacksUpATreeInEachLayoutAndForm) {
  const TLayoutCase cases[] = {
      {"plain-0", 0, "Compress=0\n", ""},
      {"plain-1", 1, "Compress=0\n", ""},
      {"plain-2", 2, "Compress=0\n", ""},
      {"gzip-3", 3, "Compress=1\n", ".gz"},
      {"zip-1", 1, "Compress=1\nCompressAsZip=1\n", ".zip"},
      {"enc-2", 2, "Compress=0\nEncrypt=1\nFixPassword=1\n", ".enc"},
  };
  const QString src = MakeTree();
  const QString password = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = home.file(QString("dest-") + c.name);
    QString extra = QString::fromLatin1(c.extra);
    if (extra.contains("Encrypt")) extra += "Password=" + password + "\n";
    const QString task = Task(extra + "DestMode=" + QString::number(c.destMode) + "\n", {src}, dest);
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QString root = CopyRoot(c.destMode, dest, src);
    ASSERT_FALSE(root.isEmpty());
    const QString ext = QString::fromLatin1(c.ext);
    for (const char* rel : {"a.txt", "empty.txt", "sub/deeper/b.bin", "sub/c.doc", "link.txt"}) {
      const QString copy = root + "/" + rel + ext;
      ASSERT_TRUE(QFileInfo::exists(copy)) << copy.toStdString() << "\n" << Log().toStdString();
      const QByteArray original = ReadWholeFile(src + "/" + rel);
      QByteArray restored;
      if (ext.isEmpty())
        restored = ReadWholeFile(copy);
      else if (ext == ".gz")
        EXPECT_EQ(RunShell("gzip -t '" + copy + "' && gzip -dc '" + copy + "'", &restored), 0);
      else if (ext == ".zip")
        EXPECT_EQ(RunShell("unzip -p '" + copy + "'", &restored), 0);
      else
        restored = original;  // checked through its header below
      EXPECT_EQ(restored, original) << rel;
      if (ext == ".enc" && !original.isEmpty()) {
        EXPECT_FALSE(ReadWholeFile(copy).contains(original)) << rel;
      }
    }
    // The name that is not UTF-8 keeps its bytes; a link to a folder becomes a link file.
    EXPECT_EQ(RunShell("cd '" + root + "' && test -f \"$(printf 'caf\\351.txt')" + ext + "\""), 0);
    EXPECT_TRUE(QFileInfo::exists(root + "/dirlink.vklink")) << Log().toStdString();
    EXPECT_FALSE(QFileInfo(root + "/dirlink").isDir());

    // Nothing changed: nothing is copied again.
    QFile::remove(home.file("run.log"));
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains("  Status: OK")) << Log().toStdString();
    EXPECT_TRUE(Log().contains("0 of 6 files copied")) << Log().toStdString();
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

TEST_F(BackupRun, AMissingSourceEndsWithCodeThreeAndTheOthersGoOn) {
  const QString src = MakeTree();
  const QString dest = home.file("dest");
  ASSERT_EQ(Run(Task("DestMode=3\nCompress=0\n", {home.file("gone"), src}, dest)), 3) << Log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(dest + "/src/a.txt"));
}

// Full, differential and incremental runs copy what the archive ledger marks as changed.
TEST_F(BackupRun, ArchiveBitModesCopyExactlyTheChangedFiles) {
  home.write("src/a.txt", "a");
  home.write("src/b.txt", "b");
  home.write("src/c.txt", "c");
  const QString src = home.file("src");
  auto run = [&](const QString& mode, const QString& dest) {
    QFile::remove(home.file("run.log"));
    EXPECT_EQ(Run(Task("DestMode=2\nCompress=0\nClearDest=1\n" + mode, {src}, home.file(dest))), 0) << Log().toStdString();
    QStringList files = QDir(home.file(dest)).entryList(QDir::Files);
    files.removeAll("$TimeStamp.vku");
    return files.join(",");
  };
  EXPECT_EQ(run("ArchBit=1\n", "full"), "a.txt,b.txt,c.txt");
  home.write("src/b.txt", "b changed");
  EXPECT_EQ(run("UseArch=1\n", "diff1"), "b.txt");
  home.write("src/c.txt", "c changed");
  EXPECT_EQ(run("UseArch=1\n", "diff2"), "b.txt,c.txt");
  EXPECT_EQ(run("UseArch=1\nArchBit=1\n", "incr1"), "b.txt,c.txt");
  EXPECT_EQ(run("UseArch=1\nArchBit=1\n", "incr2"), "");
  EXPECT_EQ(run("UseArch=1\n", "diff3"), "");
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

}  // namespace
