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

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "app/run_vaultkeep.h"
#include "backup/backup_run.h"
#include "engine/password_scrambler.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "support/core_app.h"
#include "support/fat_disk.h"
#include "support/ftp_server.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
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

// The files of a tree as "path=contents" with the paths case-folded, sorted:
// what a destination that folds case tells apart (two names that fold to
// one stay two lines).
QStringList Folded(const QMap<QString, QByteArray>& tree) {
  QStringList lines;
  for (auto it = tree.cbegin(); it != tree.cend(); ++it)
    lines << it.key().toCaseFolded() + "=" + QString::fromUtf8(it.value());
  lines.sort();
  return lines;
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

  // Restores what the task Buj backed up (from the archive Source when
  // given) into To, replacing what is there; the restore's exit code.
  int Restore(const QString& buj, const QString& source, const QString& to) {
    TRestoreTask restore(prefs);
    PresetRestoreTask(restore, buj);
    if (!source.isEmpty()) restore.Source = source;
    restore.Origin = false;
    restore.Dest = to;
    restore.Overwrite = orAll;
    restore.ProtMode = 2;
    restore.TaskLogName = home.file("restore.log");
    restore.FixedPwd = kPhrase;
    EXPECT_TRUE(restore.SaveTaskFile(home.file("r.rsj"))) << restore.SaveError.toStdString();
    return RunVaultkeep(home, "-restore -prompt:quiet '" + home.file("r.rsj") + "'");
  }
  // The [Ftp] section of a task for Server, into Folder, names unchanged.
  static QString FtpSection(const TPyFtpServer& server, const TPyFtpServer::TOptions& o, const QString& folder) {
    return "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) + "\nUsername=" + o.User +
           "\nPassword=" + EncryptString(StoredPasswordKey(), o.Password, 64, false) + "\nSubDir=" + folder +
           "\nTimeout=10000\nChangeNames=0\n";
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

      const QString archive =
          kind.perFolderZip ? dest + "/" + PathBelowDrive(home.file("src")).toLower() + "/set.zip" : QString();
      const QString restored = home.file("restored/" + QFileInfo(folder).fileName());
      EXPECT_EQ(Restore(buj, archive, restored), 0) << Text("restore.log").toStdString();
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

// A destination that tells names apart regardless of case, names unchanged:
// a file system of that kind (stood in for on a plain folder) and a server
// whose disk folds case. Files and folders that differ only in case (also
// with zip archives per folder), and two entries' roots that do (a folder
// per root, cleared): the run ends 4, the line names both, nothing of the
// second is stored under the first's name, and a restore gives back the
// first of each pair.
TEST_F(ChangedNames, ADestinationThatFoldsCaseKeepsTheFirstOfEachPair) {
  EnsureCoreApplication();
  TLedgerSandbox ledger;
  TProgramFolders folders(home.file("prog"));
  home.write("x/Data/f.txt", "entry x");
  home.write("x/Data/only_x.txt", "only x");
  home.write("y/data/f.txt", "entry y");
  home.write("y/data/only_y.txt", "only y");
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  o.FoldCase = true;
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  DestKindHook = [](TFileSystem) { return fsExtFat; };
  const struct {
    bool ftp;
    int layout;
    bool roots;  // two entries x/Data and y/data, cleared; else the pairs of src
  } rows[] = {{false, 2, false}, {false, 6, false}, {false, 7, false}, {false, 3, true}, {true, 2, false}, {true, 3, true}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.ftp ? "FTP" : "exFAT") + ", layout " + std::to_string(row.layout));
    const bool perFolderZip = row.layout >= 6;
    const QString folder = QStringLiteral("fold%1").arg(++n);
    const QString dest = row.ftp ? o.Root + "/" + folder : home.file(folder);
    QString text = "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nDestMode=" + QString::number(row.layout) +
                   (perFolderZip ? "\nCompress=1\nZipName=set\n" : "\nCompress=0\n") +
                   (row.ftp ? "FtpBackup=1\n" : "Destination=" + dest + "\n");
    if (row.roots)
      text += "ClearDest=1\nDirCount=2\n[Dir000]\nSource=" + home.file("x/Data") + "\nBackupMode=1\n[Dir001]\nSource=" +
              home.file("y/data") + "\nBackupMode=1\n";
    else
      text += "DirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n";
    if (row.ftp) text += FtpSection(server, o, "/" + folder);
    const QString buj = WriteTaskText(home, "t.buj", text);
    QFile::remove(home.file("run.log"));
    {
      THeadlessProgressView quiet(TVkLogSettings(), stderr, 0);
      THeadlessMainServices main;
      TBackupForm form(prefs);
      EXPECT_EQ(RunHeadlessJob(form, quiet, main, 0, buj), 4) << Text("run.log").toStdString();
    }
    const QString log = Text("run.log");
    QMap<QString, QByteArray> stored = Tree(dest);
    stored.remove("$TimeStamp.vku");  // the clearing run's own
    const QString restored = home.file("restored/" + folder);
    if (row.roots) {
      const QString first = home.file("x/Data/f.txt"), second = home.file("y/data/f.txt");
      EXPECT_TRUE(log.contains("Not copied: \"" + second + "\" takes the destination name \"f.txt\" of \"" + first + "\""))
          << log.toStdString();
      const QStringList expected{"data/f.txt=entry x", "data/only_x.txt=only x", "data/only_y.txt=only y"};
      EXPECT_EQ(Folded(stored), expected) << Shown(stored).toStdString() << log.toStdString();
      EXPECT_FALSE(stored.contains("data/f.txt")) << Shown(stored).toStdString();
      EXPECT_EQ(Restore(buj, QString(), restored), 0) << Text("restore.log").toStdString();
      EXPECT_EQ(Folded(Tree(restored)), expected) << Text("restore.log").toStdString();
      continue;
    }
    const QString folderKept = Kept(log, "Dir", "dir", "dir");
    const QString fileKept = perFolderZip ? QString("-") : Kept(log, "A.txt", "a.txt", "a.txt");
    if (folderKept.isEmpty() || fileKept.isEmpty()) {
      ADD_FAILURE() << "a pair is not refused once, naming both: " << log.toStdString();
      continue;
    }
    QString archive;
    QMap<QString, QByteArray> expected{{folderKept + "/x.txt", "folder " + folderKept.toUtf8()}, {"plain.txt", "plain"}};
    if (perFolderZip) {
      // The files of a folder share its archive, which keeps their names apart.
      expected.insert("A.txt", "file A");
      expected.insert("a.txt", "file a");
      QStringList archives;
      for (auto it = stored.cbegin(); it != stored.cend(); ++it) archives << it.key();
      const QString other = folderKept == "Dir" ? "dir" : "Dir";
      EXPECT_EQ(archives.filter(QRegularExpression("/" + other + "/set\\.zip$")), QStringList()) << log.toStdString();
      EXPECT_EQ(archives.filter(QRegularExpression("/" + folderKept + "/set\\.zip$")).size(), 1) << log.toStdString();
      const QStringList roots = archives.filter(QRegularExpression("/src/set\\.zip$"));
      ASSERT_EQ(roots.size(), 1) << archives.join(", ").toStdString();
      archive = dest + "/" + roots.first();
    } else {
      expected.insert(fileKept, "file " + fileKept.left(1).toUtf8());
      EXPECT_EQ(Shown(stored), Shown(expected)) << log.toStdString();
    }
    EXPECT_EQ(Restore(buj, archive, restored), 0) << Text("restore.log").toStdString();
    EXPECT_EQ(Shown(Tree(restored)), Shown(expected)) << log.toStdString() << Text("restore.log").toStdString();
  }
  DestKindHook = nullptr;
}

// The same on a real exFAT disk: the pairs of files and folders, and names
// exFAT does not take: in a file, said with the task's way out, and in the
// entry's root folder, whose write test before the run goes by the names
// the run gives there (characters replaced), or fails saying why.
TEST_F(ChangedNames, AnExfatDiskKeepsTheFirstOfEachPairAndSaysWhichNamesItRefuses) {
  TFatDisk disk(home, 64, true, TFatDisk::Exfat);
  if (!disk.Mounted()) GTEST_SKIP() << "no exFAT image can be mounted here (exfat-fuse over a loop device, as root)";
  home.write("src/q:x.txt", "refused");
  home.write("c:d/Docs/d.txt", "docs");
  const struct {
    const char* source;
    int layout;
    bool replace;
    int code;
  } rows[] = {{"src", 2, false, 4}, {"c:d", 1, true, 0}, {"c:d", 3, true, 0}, {"c:d", 7, true, 0}, {"c:d", 1, false, 2}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.source) + ", layout " + std::to_string(row.layout) + (row.replace ? ", replaced" : ""));
    const QString dest = disk.path() + QStringLiteral("/bk%1").arg(++n);
    const QString buj = WriteTaskText(
        home, "t.buj",
        "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nDestMode=" + QString::number(row.layout) +
            (row.layout == 7 ? "\nCompress=1\nZipName=set\n" : "\nCompress=0\n") + "Destination=" + dest +
            (row.replace ? "\nReplMode=1\nReplChar=126\n" : "\n") + "DirCount=1\n[Dir000]\nSource=" +
            home.file(row.source) + "\nBackupMode=1\n");
    QFile::remove(home.file("run.log"));
    EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), row.code) << Text("run.log").toStdString();
    const QString log = Text("run.log");
    const QString way = "the task can replace illegal characters in file names";
    if (row.code == 2) {
      EXPECT_TRUE(log.contains("does not take the name \"c:d\": " + way)) << log.toStdString();
      continue;
    }
    const QStringList stored = Tree(dest).keys();
    if (row.code == 0) {
      EXPECT_FALSE(stored.filter("c~d/").isEmpty()) << stored.join(", ").toStdString() << log.toStdString();
      EXPECT_TRUE(stored.filter("c:d").isEmpty()) << stored.join(", ").toStdString();
      continue;
    }
    EXPECT_TRUE(log.contains("does not take the name \"q:x.txt\" of \"q:x.txt\": " + way)) << log.toStdString();
    const QString folderKept = Kept(log, "Dir", "dir", "dir");
    const QString fileKept = Kept(log, "A.txt", "a.txt", "a.txt");
    ASSERT_FALSE(folderKept.isEmpty() || fileKept.isEmpty()) << log.toStdString();
    const QMap<QString, QByteArray> expected{{fileKept, "file " + fileKept.left(1).toUtf8()},
                                             {folderKept + "/x.txt", "folder " + folderKept.toUtf8()},
                                             {"plain.txt", "plain"}};
    EXPECT_EQ(Shown(Tree(dest)), Shown(expected)) << log.toStdString();
    const QString restored = home.file("restored");
    EXPECT_EQ(Restore(buj, QString(), restored), 0) << Text("restore.log").toStdString();
    EXPECT_EQ(Shown(Tree(restored)), Shown(expected)) << Text("restore.log").toStdString();
  }
}

// A restore that replaces every existing file, into a target that holds
// A.txt and a.txt: from a backup that lower-cased names, whose a.txt is
// A.txt's copy, the target's own a.txt is kept with a warning that names
// both; from a backup that kept both names, both are replaced.
TEST_F(ChangedNames, ARestoreKeepsATargetFileWhoseNameACaseChangeGaveAnother) {
  home.write("one/A.txt", "source A");
  home.write("two/A.txt", "source A");
  home.write("two/a.txt", "source a");
  const struct {
    const char* source;
    int change;
    QByteArray upper, lower;  // the target's A.txt and a.txt afterwards
  } rows[] = {{"one", 1, "target A", "target a"}, {"two", 0, "source A", "source a"}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    const QString dest = home.file(QString("bk%1").arg(++n));
    const QString buj = WriteTaskText(home, "t.buj",
                                      "[Global]\nLogName=" + home.file("run.log") +
                                          "\nLogFile=3\nDestMode=2\nCompress=0\nChangeNames=" +
                                          QString::number(row.change) + "\nDestination=" + dest +
                                          "\nDirCount=1\n[Dir000]\nSource=" + home.file(row.source) + "\nBackupMode=1\n");
    ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("run.log").toStdString();
    const QString target = home.file(QString("target%1").arg(n));
    home.write(QString("target%1/A.txt").arg(n), "target A");
    home.write(QString("target%1/a.txt").arg(n), "target a");
    QFile::remove(home.file("restore.log"));
    const int code = Restore(buj, QString(), target);
    const QString log = Text("restore.log");
    EXPECT_EQ(code, row.change != 0 ? 4 : 0) << log.toStdString();
    EXPECT_EQ(ReadWholeFile(target + "/A.txt"), row.upper) << log.toStdString();
    EXPECT_EQ(ReadWholeFile(target + "/a.txt"), row.lower) << log.toStdString();
    EXPECT_EQ(log.contains("Not restored, the target's own file is kept: \"" + target + "/a.txt\" (the backup may hold "
                           "the copy of \"A.txt\" under its name)"),
              row.change != 0)
        << log.toStdString();
  }
}

// Synchronised runs of a task whose server, or destination, stores names
// lower-cased (by its key or, on a server, by default), upper-cased or as
// they are, over files and folders with capitals: after two runs every source
// file is there under its changed name and a restore gives it back (under
// that name), while the files the source lost between the runs are gone.
TEST_F(ChangedNames, SynchronisationKeepsWhatTheRunStoredUnderChangedNames) {
  const QMap<QString, QByteArray> kept{{"Dir/Inner.txt", "inner"},
                                       {"Dir/Sub/deep.txt", "deep"},
                                       {"Report.txt", "report"},
                                       {"low/Mixed.Txt", "mixed"}};
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  QDir().mkpath(o.Root);
  TPyFtpServer server(o);
  enum TCase { cLower, cUpper, cNone };
  const struct {
    const char* name;
    bool ftp;
    const char* key;  // the case key, in [Ftp] on a server; null for none
    TCase change;
    int syncMode;
  } rows[] = {
      {"FTP lower by key", true, "ChangeNames=1", cLower, 1},
      {"FTP lower by default", true, nullptr, cLower, 1},
      {"FTP lower, selected files", true, "ChangeNames=1", cLower, 3},
      {"FTP upper", true, "ChangeNames=2", cUpper, 1},
      {"FTP as they are", true, "ChangeNames=0", cNone, 1},
      {"local lower", false, "ChangeNames=1", cLower, 3},
      {"local upper", false, "ChangeNames=2", cUpper, 1},
  };
  const auto changed = [](const QString& name, TCase c) {
    return c == cLower ? name.toLower() : c == cUpper ? name.toUpper() : name;
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString folder = QStringLiteral("sync%1").arg(++n);
    const QString src = home.file("src-" + folder);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) home.write("src-" + folder + "/" + it.key(), it.value());
    home.write("src-" + folder + "/Gone.txt", "gone");
    home.write("src-" + folder + "/Gone Dir/g.txt", "gone");
    // On a server the task's folder takes the change too.
    const QString dest = row.ftp ? o.Root + "/" + changed(folder, row.change) : home.file("local/" + folder);
    QString text = "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nDestMode=2\nCompress=0\nSyncMode=" +
                   QString::number(row.syncMode) + "\n";
    if (!row.ftp) text += "Destination=" + dest + "\n" + row.key + "\n";
    if (row.ftp) text += "FtpBackup=1\n";
    text += "DirCount=1\n[Dir000]\nSource=" + src + "\nBackupMode=1\n";
    if (row.ftp) {
      text += "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) + "\nUsername=" + o.User +
              "\nPassword=" + EncryptString(StoredPasswordKey(), o.Password, 64, false) + "\nSubDir=/" + folder +
              "\nTimeout=10000\n";
      if (row.key) text += QString(row.key) + "\n";
    }
    QString log;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      if (run == 2) {
        QFile::remove(src + "/Gone.txt");
        QDir(src + "/Gone Dir").removeRecursively();
      }
      const QString buj = WriteTaskText(home, "t.buj", text);
      QFile::remove(home.file("run.log"));
      EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + buj + "'"), 0) << Text("run.log").toStdString();
      log = Text("run.log");
    }
    QMap<QString, QByteArray> stored;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) stored.insert(changed(it.key(), row.change), it.value());
    EXPECT_EQ(Shown(Tree(dest)), Shown(stored)) << log.toStdString();

    TRestoreTask restore(prefs);
    PresetRestoreTask(restore, WriteTaskText(home, "t.buj", text));
    restore.Origin = false;
    const QString restored = home.file("restored/" + folder);
    restore.Dest = restored;
    restore.Overwrite = orAll;
    restore.ProtMode = 2;
    restore.TaskLogName = home.file("restore.log");
    ASSERT_TRUE(restore.SaveTaskFile(home.file("r.rsj"))) << restore.SaveError.toStdString();
    EXPECT_EQ(RunVaultkeep(home, "-restore -prompt:quiet '" + home.file("r.rsj") + "'"), 0)
        << Text("restore.log").toStdString();
    EXPECT_EQ(Shown(Tree(restored)), Shown(stored)) << Text("restore.log").toStdString();
  }
}
