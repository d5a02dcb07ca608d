// Two source entries of which one lies inside the other: top/b with all its
// files, and top without b, only its ".txt" files, or only its subfolder c.
// Synchronised ("selected files, delete other", all files) or cleared, in the
// layouts that keep the source's path as folders or as zip archives per
// folder, locally and on a server, run twice: every file either entry
// selects keeps a copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "app/run_vaultkeep.h"
#include "engine/password_scrambler.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

// The files stored below the source folder Top (its path below the drive)
// in Dest, by their path below it; a zip archive per folder (Zip) stands for
// the files it holds.
QStringList Stored(const QString& dest, const QString& top, const QString& zip) {
  QStringList files;
  const QString marker = top + "/";
  QDirIterator it(dest, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const qsizetype at = path.lastIndexOf(marker);
    if (at < 0) continue;
    const QString rel = path.mid(at + marker.size());
    if (QFileInfo(rel).fileName() != zip) {
      files << rel;
      continue;
    }
    const QString dir = QFileInfo(rel).path() == "." ? QString() : QFileInfo(rel).path() + "/";
    QByteArray listing;
    EXPECT_EQ(RunShell("unzip -Z1 '" + path + "' | grep -v '/$' | sed 's#.*/##'", &listing), 0) << path.toStdString();
    for (const QByteArray& name : listing.split('\n'))
      if (!name.isEmpty()) files << dir + QString::fromUtf8(name);
  }
  files.sort();
  return files;
}

}  // namespace

TEST(NestedEntries, TheOuterEntryNeverDeletesWhatTheInnerOneSelects) {
  TTempDir home;
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  const QStringList inner{"b/g.txt", "b/g2.dat", "b/sub/s.dat"};
  const struct {
    const char* name;
    const char* lines;  // the outer entry's selection
    QStringList selects;
  } outers[] = {
      {"without b", "BackupMode=1\nSubDir000=b/\nSubCount=1\n", {"c/c.txt", "f.dat", "f.txt"}},
      {"only .txt", "BackupMode=0\nInclude=TXT\n", {"b/g.txt", "c/c.txt", "f.txt"}},
      {"only c", "BackupMode=1\nIncludeDirs=1\nSubDir000=c/\nSubCount=1\n", {"c/c.txt"}},
  };
  const char* const modes[] = {"SyncMode=3", "SyncMode=1", "ClearDest=1"};
  int n = 0;
  for (const bool ftp : {false, true}) {
    for (const int layout : {0, 1, 6, 7}) {
      // A server takes no zip archives per folder.
      if (ftp && layout >= 6) continue;
      for (const auto& outer : outers) {
        for (const char* mode : modes) {
          // On a server the rows that delete.
          if (ftp && (mode != modes[0] || &outer == &outers[2])) continue;
          SCOPED_TRACE(std::string(ftp ? "FTP" : "local") + ", layout " + std::to_string(layout) + ", outer " +
                       outer.name + ", " + mode);
          const QString top = QStringLiteral("top%1").arg(++n);
          for (const char* file : {"f.txt", "f.dat", "c/c.txt", "b/g.txt", "b/g2.dat", "b/sub/s.dat"})
            home.write("src/" + top + "/" + file, file);
          const QString source = home.file("src/" + top);
          const QString dest = ftp ? o.Root + "/" + top : home.file("dest/" + top);
          QString text = "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nDestMode=" +
                         QString::number(layout) + (layout >= 6 ? "\nCompress=1\nZipName=set" : "\nCompress=0") +
                         "\n" + mode + "\nDirCount=2\n" + (ftp ? "FtpBackup=1\n" : "Destination=" + dest + "\n") +
                         "[Dir000]\nSource=" + source + "/b\nBackupMode=1\n[Dir001]\nSource=" + source + "\n" +
                         outer.lines;
          if (ftp)
            text += "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) + "\nUsername=" + o.User +
                    "\nPassword=" + EncryptString(StoredPasswordKey(), o.Password, 64, false) + "\nSubDir=/" + top +
                    "\nTimeout=10000\nChangeNames=0\n";
          QStringList expected = inner + outer.selects;
          expected.removeDuplicates();
          expected.sort();
          for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const QString buj = WriteTaskText(home, "t.buj", text);
            QFile::remove(home.file("run.log"));
            RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'");
            const QString log = QString::fromUtf8(ReadWholeFile(home.file("run.log")));
            const QStringList stored = Stored(dest, source.mid(1), "set.zip");
            for (const QString& file : expected)
              EXPECT_TRUE(stored.contains(file)) << file.toStdString() << " in " << stored.join(", ").toStdString()
                                                 << "\n" << log.toStdString();
          }
        }
      }
    }
  }
}
