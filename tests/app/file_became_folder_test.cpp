// A source file that turned into a folder of the same name, in layouts
// whose copies carry an extension (gzip, encrypted), locally and on a
// server: synchronisation removes the file's copy, and a restore of a
// backup that still holds both gives back the folder and names the copy it
// leaves out.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include "app/run_vaultkeep.h"
#include "engine/password_scrambler.h"
#include "program/vk_settings.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_start.h"
#include "tools/restore_task.h"

namespace {

// Goes into the encrypted task scrambled and to the restore in the clear, so both sides must use
// this one value for the encrypted copies to open.
const QString kPhrase = QStringLiteral("kind phrase");

// Flattens a tree into one comparable string of "path=content" pairs, hidden files included.
// Sorting is needed because the iterator promises no order. Empty folders leave no trace in it,
// and an empty tree gives an empty string.
QString Shown(const QString& dir) {
  QStringList lines;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    lines << QDir(dir).relativeFilePath(path) + "=" + QString::fromUtf8(ReadWholeFile(path));
  }
  lines.sort();
  return lines.join(", ");
}

}  // namespace

TEST(FileBecameFolder, SynchronisationRemovesTheFilesCopyAndARestoreGivesBackTheFolder) {
  TTempDir home;
  TVkSettings prefs = FactorySettings();
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  const QString secret = EncryptString(StoredPasswordKey(), kPhrase, 64, false);
  const struct {
    const char* kind;
    QString lines;
    const char* copy;  // the file's copy
    bool ftp;
  } kinds[] = {
      {"gzip", "Compress=1\n", "node.gz", false},
      {"encrypted", "Compress=0\nEncrypt=1\nFixPassword=1\nPassword=" + secret + "\n", "node.enc", false},
      {"gzip on a server", "Compress=1\n", "node.gz", true},
  };
  // Each of the six combinations gets its own source and destination, kind1 to kind6, so no copy
  // left by one can satisfy or spoil the next.
  int n = 0;
  for (const auto& kind : kinds) {
    for (const bool sync : {true, false}) {
      SCOPED_TRACE(std::string(kind.kind) + (sync ? ", synchronised" : ", not synchronised"));
      const QString folder = QStringLiteral("kind%1").arg(++n);
      const QString src = home.file("src-" + folder);
      home.write("src-" + folder + "/node", "a file");
      home.write("src-" + folder + "/other.txt", "other");
      // The server's root is a local folder, so the copies of an FTP run can be looked up on disk
      // like the others.
      const QString dest = kind.ftp ? o.Root + "/" + folder : home.file(folder);
      QString text = "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nDestMode=2\n" + kind.lines +
                     (sync ? "SyncMode=1\n" : "") + (kind.ftp ? "FtpBackup=1\n" : "Destination=" + dest + "\n") +
                     "DirCount=1\n[Dir000]\nSource=" + src + "\nBackupMode=1\n";
      if (kind.ftp)
        text += "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) + "\nUsername=" + o.User +
                "\nPassword=" + EncryptString(StoredPasswordKey(), o.Password, 64, false) + "\nSubDir=/" + folder +
                "\nTimeout=10000\nChangeNames=0\n";
      // The first run stores the copy of the file node, the second meets a folder of that name. As
      // the copy carries an extension, node.gz and node/ can lie side by side in the destination.
      for (int run = 1; run <= 2; ++run) {
        if (run == 2) {
          // The file has to go first, as a folder cannot be made under a name that a file still
          // holds.
          QFile::remove(src + "/node");
          home.write("src-" + folder + "/node/inner.txt", "now a folder");
        }
        const QString buj = WriteTaskText(home, "t.buj", text);
        // Without this the failure text of the second run would show the first run's log too.
        QFile::remove(home.file("run.log"));
        EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0)
            << ReadWholeFile(home.file("run.log")).toStdString();
      }
      EXPECT_EQ(QFile::exists(dest + "/" + kind.copy), !sync) << ReadWholeFile(home.file("run.log")).toStdString();

      TRestoreTask restore(prefs);
      // The restore takes its settings from the same task text as the backup; the lines below
      // override what differs, such as the target folder.
      PresetRestoreTask(restore, WriteTaskText(home, "t.buj", text));
      restore.Origin = false;
      const QString restored = home.file("restored/" + folder);
      restore.Dest = restored;
      restore.Overwrite = orAll;
      restore.ProtMode = 2;
      restore.TaskLogName = home.file("restore.log");
      restore.FixedPwd = kPhrase;
      ASSERT_TRUE(restore.SaveTaskFile(home.file("r.rsj"))) << restore.SaveError.toStdString();
      QFile::remove(home.file("restore.log"));
      EXPECT_EQ(RunVaultkeep(home, "-restore -prompt:quiet '" + home.file("r.rsj") + "'"), 0)
          << ReadWholeFile(home.file("restore.log")).toStdString();
      // The same result is due with and without synchronisation: where node.gz is still there, it
      // must not come back as a file in the folder's place.
      EXPECT_EQ(Shown(restored), "node/inner.txt=now a folder, other.txt=other")
          << ReadWholeFile(home.file("restore.log")).toStdString();
      const QString log = QString::fromUtf8(ReadWholeFile(home.file("restore.log")));
      // Both texts must be in the log when the old copy was kept. After a synchronised backup
      // nothing is left out, so at least one of them must be missing.
      EXPECT_EQ(log.contains(QString("Not restored: \"")) && log.contains(QString(kind.copy) + "\" (a folder of that name is restored)"), !sync)
          << log.toStdString();
    }
  }
}
