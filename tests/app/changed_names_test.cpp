// Tasks that change names at the destination (case, on a server too) run by
// the program: two source names that become one are refused with an error
// that names both, and what a restore gives back is the first one's data.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <memory>

#include "app/run_vaultkeep.h"
#include "engine/password_scrambler.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_start.h"
#include "tools/restore_task.h"

namespace {

const QString kPhrase = QStringLiteral("case phrase");

// Every file below Dir by its path below Dir, with its contents.
QMap<QString, QByteArray> Tree(const QString& dir) {
  QMap<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(QDir(dir).relativeFilePath(path), ReadWholeFile(path));
  }
  return files;
}

// Name below the folder Root (Root itself for none).
QString Below(const QString& root, const QString& name) { return name.isEmpty() ? root : root + "/" + name; }

QString Shown(const QMap<QString, QByteArray>& tree) {
  QStringList lines;
  for (auto it = tree.cbegin(); it != tree.cend(); ++it) lines << it.key() + "=" + QString::fromUtf8(it.value());
  return lines.join(", ");
}

class ChangedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    home.write("src/A.txt", "file A");
    home.write("src/a.txt", "file a");
    home.write("src/Dir/x.txt", "folder Dir");
    home.write("src/dir/x.txt", "folder dir");
    home.write("src/plain.txt", "plain");
  }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }
  // The name of the pair Upper/Lower that the line refusing the other names
  // as the one that kept the stored name (empty when there is no such line).
  QString Kept(const QString& log, const QString& upper, const QString& lower, const QString& stored) {
    const QString either = "(" + QRegularExpression::escape(upper) + "|" + QRegularExpression::escape(lower) + ")";
    const QRegularExpression line("Not copied: \"" + either + "\" takes the destination name \"" +
                                  QRegularExpression::escape(stored) + "[^\"]*\" of \"" + either + "\"");
    const auto lines = line.globalMatch(log);
    QString kept;
    int count = 0;
    for (auto m = lines; m.hasNext(); ++count) {
      const auto match = m.next();
      if (match.captured(1) != match.captured(2)) kept = match.captured(2);
    }
    return count == 1 ? kept : QString();
  }

  TTempDir home;
  TVkSettings prefs = FactorySettings();
};

}  // namespace

// Files A.txt and a.txt, folders Dir and dir, for a local task with
// ChangeNames and for a server task that lower-cases by its own key or by
// default (pyftpdlib, and vsftpd for plain and gzip copies), in each kind of
// copy: the run ends 4, the line names both, and a restore gives back the
// first of each pair.
TEST_F(ChangedNames, TwoSourceNamesNeverBecomeOneStoredName) {
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  TVsftpdServer::TOptions vo;
  vo.Root = home.file("anon");
  vo.WorkDir = home.file("vsftpd");
  QDir().mkpath(vo.Root + "/up");
  QDir().mkpath(vo.WorkDir);
  TVsftpdServer vsftpd(vo);
  const QString secret = EncryptString(StoredPasswordKey(), kPhrase, 64, false);
  enum TWhere { wLocal, wFtpKey, wFtpDefault, wVsftpd };
  const struct {
    const char* name;
    QString lines;
    bool perFolderZip;  // zip archives per folder: the names inside keep their case
    bool ownName;       // the copy holds its source's name, which a restore from a folder gives back
  } kinds[] = {
      {"copies", "DestMode=2\nCompress=0\n", false, false},
      {"gzip", "DestMode=2\nCompress=1\n", false, true},
      {"encrypted", "DestMode=2\nCompress=0\nEncrypt=1\nFixPassword=1\nPassword=" + secret + "\n", false, false},
      {"zip per file", "DestMode=2\nCompress=1\nCompressAsZip=1\n", false, true},
      {"zip per folder", "DestMode=7\nCompress=1\nZipName=set\n", true, false},
  };
  int n = 0;
  const char* const whereNames[] = {"local", "FTP key", "FTP default", "vsftpd default"};
  for (const TWhere where : {wLocal, wFtpKey, wFtpDefault, wVsftpd}) {
    for (const auto& kind : kinds) {
      // A server takes no zip archives per folder.
      if (where != wLocal && kind.perFolderZip) continue;
      // On vsftpd the first two kinds: plain and gzip copies.
      if (where == wVsftpd && &kind - kinds >= 2) break;
      SCOPED_TRACE(std::string(whereNames[where]) + ", " + kind.name);
      const QString folder = QString(where == wVsftpd ? "/up/bk%1" : "/bk%1").arg(++n);
      const QString dest = home.file("local/" + QFileInfo(folder).fileName());
      QString text = "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\n" + kind.lines;
      if (where == wLocal)
        text += "Destination=" + dest + "\nChangeNames=1\n";
      else
        text += "FtpBackup=1\n";
      text += "DirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n";
      if (where != wLocal) {
        const bool vs = where == wVsftpd;
        text += "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(vs ? vsftpd.Port() : server.Port()) +
                "\nUsername=" + (vs ? "anonymous" : o.User) + "\nPassword=" +
                EncryptString(StoredPasswordKey(), vs ? "guest@" : o.Password, 64, false) + "\nSubDir=" + folder +
                "\nTimeout=10000\n";
        if (where == wFtpKey) text += "ChangeNames=1\n";
      }
      const QString buj = WriteTaskText(home, "t.buj", text);
      QFile::remove(home.file("run.log"));
      EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 4) << Text("run.log").toStdString();
      const QString log = Text("run.log");
      const QString folderKept = Kept(log, "Dir", "dir", "dir");
      const QString fileKept = kind.perFolderZip ? QString("-") : Kept(log, "A.txt", "a.txt", "a.txt");
      if (folderKept.isEmpty() || fileKept.isEmpty()) {
        ADD_FAILURE() << "a pair is not refused once, naming both: " << log.toStdString();
        continue;
      }

      TRestoreTask restore(prefs);
      PresetRestoreTask(restore, buj);
      if (kind.perFolderZip) restore.Source = dest + "/" + PathBelowDrive(home.file("src")).toLower() + "/set.zip";
      restore.Origin = false;
      const QString restored = home.file("restored/" + QFileInfo(folder).fileName());
      restore.Dest = restored;
      restore.Overwrite = orAll;
      restore.ProtMode = 2;
      restore.TaskLogName = home.file("restore.log");
      restore.FixedPwd = kPhrase;
      ASSERT_TRUE(restore.SaveTaskFile(home.file("r.rsj"))) << restore.SaveError.toStdString();
      EXPECT_EQ(RunVaultkeep(home, "-restore -prompt:quiet '" + home.file("r.rsj") + "'"), 0)
          << Text("restore.log").toStdString();
      const QMap<QString, QByteArray> expected =
          kind.perFolderZip ? QMap<QString, QByteArray>{{"A.txt", "file A"},
                                                        {"a.txt", "file a"},
                                                        {"dir/x.txt", "folder " + folderKept.toUtf8()},
                                                        {"plain.txt", "plain"}}
                            : QMap<QString, QByteArray>{{kind.ownName && where == wLocal ? fileKept : "a.txt", "file " + fileKept.left(1).toUtf8()},
                                                        {"dir/x.txt", "folder " + folderKept.toUtf8()},
                                                        {"plain.txt", "plain"}};
      EXPECT_EQ(Shown(Tree(restored)), Shown(expected)) << log.toStdString() << Text("restore.log").toStdString();
    }
  }
}

// Two source entries whose roots meet in one destination folder (every entry
// into the destination itself, a folder per root folder, a zip archive per
// root folder named by it; or, with names lower-cased, a path or zip archives
// per folder that differ only in case), locally and on a server: a name the
// second takes there is refused with an error naming both, whole for a
// folder or an archive, and the first entry's data stays; names that do not
// clash meet.
TEST_F(ChangedNames, TwoEntriesNeverTakeOneStoredName) {
  home.write("a/x/f.txt", "entry a");
  home.write("a/x/sub/s.txt", "a sub");
  for (const QString second : {"b/x/", "A/x/"}) {
    home.write(second + "f.txt", "entry bb");
    home.write(second + "g.txt", "b only");
    home.write(second + "sub/t.txt", "b sub");
  }
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  const QString a = home.file("a/x");
  const QMap<QString, QByteArray> merged{{"f.txt", "entry a"}, {"g.txt", "b only"}, {"sub/s.txt", "a sub"}};
  const struct {
    bool ftp;
    int layout;
    const char* second;  // the second entry's root
  } rows[] = {{false, 2, "b/x"}, {false, 3, "b/x"}, {false, 5, "b/x"}, {true, 2, "b/x"},
              {true, 3, "b/x"},  {true, 5, "b/x"},  {false, 1, "A/x"}, {false, 7, "A/x"}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.ftp ? "FTP" : "local") + ", layout " + std::to_string(row.layout));
    const QString b = home.file(row.second);
    const bool lower = QString(row.second) == "A/x";
    // The line that refuses B's Name for the one A's Name took.
    const auto refused = [&](const QString& name, const QString& stored) {
      return "Not copied: \"" + Below(b, name) + "\" takes the destination name \"" + stored + "\" of \"" +
             Below(a, name) + "\"";
    };
    const QString folder = QStringLiteral("meet%1").arg(++n);
    const QString dest = row.ftp ? o.Root + "/" + folder : home.file(folder);
    QString text = "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nDestMode=" + QString::number(row.layout) +
                   (row.layout == 7 ? "\nCompress=1\nZipName=set" : "\nCompress=0") + "\nDirCount=2\n";
    if (lower) text += "ChangeNames=1\n";
    text += row.ftp ? "FtpBackup=1\n" : "Destination=" + dest + "\n";
    text += "[Dir000]\nSource=" + a + "\nBackupMode=1\n[Dir001]\nSource=" + b + "\nBackupMode=1\n";
    if (row.ftp)
      text += "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) + "\nUsername=" + o.User +
              "\nPassword=" + EncryptString(StoredPasswordKey(), o.Password, 64, false) + "\nSubDir=/" + folder +
              "\nTimeout=10000\n";
    // The program rewrites a task file it runs.
    const QString buj = WriteTaskText(home, "t.buj", text);
    QFile::remove(home.file("run.log"));
    EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 4) << Text("run.log").toStdString();
    const QString log = Text("run.log");
    // The files of an archive by their names, and the contents of one.
    const auto listed = [](const QString& zip) {
      QByteArray listing;
      EXPECT_EQ(RunShell("unzip -Z1 '" + zip + "' | grep -v '/$' | sed 's#.*/##' | sort", &listing), 0)
          << zip.toStdString();
      return listing;
    };
    const auto unzipped = [](const QString& zip, const QString& name) {
      QByteArray data;
      EXPECT_EQ(RunShell("unzip -p '" + zip + "' '" + name + "'", &data), 0) << zip.toStdString();
      return data;
    };
    if (row.layout == 5) {
      EXPECT_TRUE(log.contains(refused(QString(), "x.zip"))) << log.toStdString();
      EXPECT_EQ(QDir(dest).entryList({"*.zip"}, QDir::Files), QStringList{"x.zip"});
      EXPECT_EQ(listed(dest + "/x.zip"), "f.txt\ns.txt\n");
      EXPECT_EQ(unzipped(dest + "/x.zip", "f.txt"), "entry a");
      continue;
    }
    EXPECT_TRUE(log.contains(refused("sub", "sub"))) << log.toStdString();
    // Where the roots met: the destination, the root's folder, or the first one's path lower-cased.
    QString met = row.layout == 3 ? dest + "/x" : dest;
    if (lower) met = dest + "/" + PathBelowDrive(a).toLower();
    if (row.layout == 7) {
      // The second root's archive is refused whole, as its folder is.
      EXPECT_TRUE(log.contains(refused(QString(), "set.zip"))) << log.toStdString();
      EXPECT_EQ(listed(met + "/set.zip"), "f.txt\n");
      EXPECT_EQ(unzipped(met + "/set.zip", "*f.txt"), "entry a");
      EXPECT_EQ(listed(met + "/sub/set.zip"), "s.txt\n");
      continue;
    }
    EXPECT_TRUE(log.contains(refused("f.txt", "f.txt"))) << log.toStdString();
    EXPECT_EQ(Shown(Tree(met)), Shown(merged)) << log.toStdString();
  }
}

// Two entries a/x and b/x meet in the folder x of a folder per root folder,
// a third c/y has its own; synchronised or cleared, locally and on a server,
// run twice: the shared folder keeps both entries' files and each of the two
// says once why it was left alone, while c's folder still loses the file its
// source lost.
TEST_F(ChangedNames, EntriesSharingADestinationFolderNeitherSyncNorClearIt) {
  home.write("a/x/fa.txt", "entry a");
  home.write("b/x/fb.txt", "entry b");
  home.write("b/x/fb2.txt", "entry b too");
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  const QMap<QString, QByteArray> sharedFiles{{"fa.txt", "entry a"}, {"fb.txt", "entry b"}, {"fb2.txt", "entry b too"}};
  const struct {
    bool ftp;
    const char* mode;
    const char* said;  // the end of the line of a shared folder
  } rows[] = {{false, "SyncMode=1", "not synchronized"},
              {false, "ClearDest=1", "its contents were not deleted"},
              {true, "SyncMode=1", "not synchronized"},
              {true, "ClearDest=1", "its contents were not deleted"}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.ftp ? "FTP, " : "local, ") + row.mode);
    const QString c = QStringLiteral("c%1/y").arg(++n);
    for (const char* name : {"k1.txt", "k2.txt", "gone.txt"}) home.write(c + "/" + name, name);
    const QString folder = QStringLiteral("shared%1").arg(n);
    const QString dest = row.ftp ? o.Root + "/" + folder : home.file(folder);
    QString text = "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nDestMode=3\nCompress=0\n" + row.mode +
                   "\nDirCount=3\n" + (row.ftp ? "FtpBackup=1\n" : "Destination=" + dest + "\n");
    const QStringList sources{home.file("a/x"), home.file("b/x"), home.file(c)};
    for (int i = 0; i < sources.size(); ++i)
      text += QStringLiteral("[Dir%1]\nSource=").arg(i, 3, 10, QLatin1Char('0')) + sources[i] + "\nBackupMode=1\n";
    if (row.ftp)
      text += "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) + "\nUsername=" + o.User +
              "\nPassword=" + EncryptString(StoredPasswordKey(), o.Password, 64, false) + "\nSubDir=/" + folder +
              "\nTimeout=10000\n";
    const QRegularExpression said("Destination folder \"[^\"]*/x\" is shared with another source entry: " +
                                  QRegularExpression::escape(row.said));
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      if (run == 2) QFile::remove(home.file(c + "/gone.txt"));
      const QString buj = WriteTaskText(home, "t.buj", text);
      QFile::remove(home.file("run.log"));
      EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("run.log").toStdString();
      const QString log = Text("run.log");
      EXPECT_EQ(Shown(Tree(dest + "/x")), Shown(sharedFiles)) << log.toStdString();
      EXPECT_EQ(log.count(said), 2) << log.toStdString();
      const QStringList own = run == 1 ? QStringList{"gone.txt", "k1.txt", "k2.txt"} : QStringList{"k1.txt", "k2.txt"};
      EXPECT_EQ(QDir(dest + "/y").entryList(QDir::Files, QDir::Name), own) << log.toStdString();
    }
  }
}
