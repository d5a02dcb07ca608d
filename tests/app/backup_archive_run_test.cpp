// Headless runs that replace zip archives: an older archive is kept when the
// new one cannot stand for it, and a failed archive resets no archive bit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "app/run_vaultkeep.h"
#include "support/faulty_disk.h"
#include "support/mail_parse.h"
#include "support/random_bytes.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

class BackupArchiveRun : public ::testing::Test {
 protected:
  // A task of one source folder with the Global lines Extra.
  QString Task(const QString& extra, const QString& source, const QString& dest) {
    return WriteTaskText(home, "t.buj",
                         "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") + "\nLogFile=2\n" +
                             extra + "DirCount=1\n[Dir000]\nSource=" + source + "\nBackupMode=1\n");
  }
  int Run(const QString& task) {
    QFile::remove(home.file("run.log"));
    return RunVaultkeep(home, "-force -prompt:quiet '" + task + "'");
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }

  // The names of the files (not folders) in the archive Zip, sorted; 7z
  // reads split sets too.
  static QStringList Names(const QString& zip) {
    QByteArray out;
    if (RunShell("7z l -ba -slt '" + zip + "'", &out) != 0) return {"(unreadable)"};
    QStringList names;
    QString path;
    for (const QString& line : QString::fromUtf8(out).split('\n')) {
      if (line.startsWith("Path = ")) path = QFileInfo(line.mid(7)).fileName();
      if (line == "Folder = -") names << path;
    }
    names.sort();
    return names;
  }
  // The zip archives (last files) in Dir, sorted.
  static QStringList Archives(const QString& dir) { return QDir(dir).entryList({"*.zip"}, QDir::Files); }

  TTempDir home;
};

// An update run that cannot read a file keeps the older archive that holds
// its last good copy, whole with its parts, under a numbered name (security
// copies are off); a later run whose archive in place lacks that file too
// replaces it as usual.
TEST_F(BackupArchiveRun, AnArchiveThatLacksAnUnreadableFileKeepsTheOlderOneThatHoldsIt) {
  TFaultyDisk disk;
  disk.AddFile("good.txt", RandomBytes(20000, 1), {});
  disk.AddFile("bad.bin", RandomBytes(200000, 2), {{16384, 4096}});
  const QString mounted = disk.Mount();
  if (!mounted.isEmpty()) GTEST_SKIP() << mounted.toStdString();
  const QString src = disk.file("").chopped(1);
  struct {
    const char* name;
    const char* extra;
    bool perFolder;    // layout 7: the archive in the source's own folder, names below it
    const char* kept;  // where the older archive goes
  } cases[] = {
      {"one-split", "DestMode=4\nZipSize=65536\n", false, "set.bak01.zip"},
      {"per-folder", "DestMode=7\n", true, "set.bak01.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = home.file(QString("dest-") + c.name);
    const QString folder = c.perFolder ? dest + src : dest;
    // The older archive, split like the task's, holds bad.bin as it was.
    const QString stage = home.file(QString("stage-") + c.name);
    const QString inside = c.perFolder ? QString() : src.mid(1) + "/";
    home.write(QString("stage-") + c.name + "/" + inside + "bad.bin", RandomBytes(150000, 3));
    QDir().mkpath(folder);
    QByteArray out;
    ASSERT_EQ(RunShell("cd '" + stage + "' && zip -q -0 " + (c.perFolder ? "" : "-s 64k ") + "'" + folder +
                           "/set.zip' '" + inside + "bad.bin' 2>&1",
                       &out),
              0)
        << out.toStdString();
    const QString task = Task(QString(c.extra) + "Compress=1\nZipName=set\n", src, dest);
    EXPECT_EQ(Run(task), 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains("holds files that the new one lacks: kept as \"" + folder + "/" + c.kept + "\""))
        << Log().toStdString();
    EXPECT_EQ(Names(folder + "/" + c.kept), QStringList({"bad.bin"}));
    EXPECT_EQ(RunShell("7z t '" + folder + "/" + c.kept + "' >/dev/null"), 0);
    EXPECT_EQ(Names(folder + "/set.zip"), QStringList({"good.txt"}));
    // Nothing to keep the next time: the archive in place lacks bad.bin already.
    EXPECT_EQ(Run(task), 4) << Log().toStdString();
    EXPECT_FALSE(Log().contains("kept as")) << Log().toStdString();
    EXPECT_EQ(Archives(folder), QStringList({c.kept, "set.zip"}));
    EXPECT_EQ(Names(folder + "/" + c.kept), QStringList({"bad.bin"}));
  }
}

// Incremental runs on one day write one archive name: each run's archive
// holds only what changed, so the older ones stay beside it, and every file
// is in some archive.
TEST_F(BackupArchiveRun, IncrementalRunsOfOneDayKeepTheArchivesOfTheEarlierOnes) {
  const QString src = home.file("src");
  struct {
    const char* name;
    const char* extra;
    bool perFolder;        // layout 7, else 4
    QStringList archives;  // after three runs
  } cases[] = {
      {"numbered", "DestMode=7\n", true, {"set.bak01.zip", "set.bak02.zip", "set.zip"}},
      // The one security copy is taken by the second run: the third numbers its own.
      {"security-copy", "DestMode=4\nBakFiles=1\nBakSuffix=old\n", false, {"set.old.zip", "set.old01.zip", "set.zip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunShell("rm -rf '" + src + "' '" + home.file("state") + "'");
    home.write("src/a.txt", "a");
    home.write("src/b.txt", "b");
    const QString dest = home.file(QString("dest-") + c.name);
    const QString task = Task("Compress=1\nZipName=set\nUseArch=1\nArchBit=1\n" + QString(c.extra), src, dest);
    const QString folder = c.perFolder ? dest + src : dest;
    EXPECT_EQ(Run(task), 0) << Log().toStdString();
    home.write("src/c.txt", "c");
    EXPECT_EQ(Run(task), 0) << Log().toStdString();
    home.write("src/d.txt", "d");
    EXPECT_EQ(Run(task), 0) << Log().toStdString();
    ASSERT_EQ(Archives(folder), c.archives);
    QStringList all;
    for (const QString& zip : c.archives) all << Names(folder + "/" + zip);
    all.sort();
    EXPECT_EQ(all, QStringList({"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(Names(folder + "/set.zip"), QStringList({"d.txt"}));
  }
}

// A part of a split archive that cannot be created (the destination has no
// inode left) fails the archive: the run ends with its status, log and mail,
// and no file counts as saved, so the next run takes them all.
TEST_F(BackupArchiveRun, APartThatCannotBeCreatedFailsTheRunWithItsReportAndResetsNoArchiveBit) {
  const QString full = home.file("full");
  QDir().mkpath(full);
  if (RunShell("mount -t tmpfs -o size=8m,nr_inodes=3 tmpfs '" + full + "' 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root to mount a tmpfs";
  struct TUnmount {
    QString dir;
    ~TUnmount() { RunShell("umount '" + dir + "'"); }
  } unmount{full};
  for (int i = 0; i < 4; ++i) home.write(QString("src/f%1.bin").arg(i), RandomBytes(40000, 10 + i));
  home.write("mails/.keep", "");
  TSmtpTestServer::TOptions o;
  o.Out = home.file("mails");
  TSmtpTestServer server(o);
  const QString mail = "[Mail]\nSMTP=127.0.0.1\nPort=" + QString::number(server.Port()) +
                       "\nSender=Reports\nReplyTo=backup@example.org\nRecipients=admin@example.org\nAttachLog=0\nAsZip=0\n";
  const QString modes = "DestMode=4\nCompress=0\nZipName=set\nZipSize=30000\nUseArch=1\nArchBit=1\nSendMail=1\n";
  const QString task = Task(modes, home.file("src"), full);
  WriteTaskText(home, "t.buj", ReadTaskText(task) + mail);
  EXPECT_EQ(Run(task), 4) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Zip archive \"" + full + "/set.tmp\" was not created!")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  ==> End: ")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("  Status: Error writing to zip archive")) << Log().toStdString();
  ASSERT_EQ(server.MessageCount(), 1) << Log().toStdString();
  const QString body = QString::fromUtf8(MailPayload(ParseMailFile(server.MessageFile(1))[QStringLiteral("root")].toObject()));
  EXPECT_TRUE(body.contains("  Status: Error writing to zip archive")) << body.toStdString();
  EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

  // Somewhere with room, every file goes into the archive.
  const QString roomy = home.file("roomy");
  EXPECT_EQ(Run(Task(modes, home.file("src"), roomy)), 0) << Log().toStdString();
  EXPECT_EQ(Names(roomy + "/set.zip"), QStringList({"f0.bin", "f1.bin", "f2.bin", "f3.bin"}));
}

}  // namespace
