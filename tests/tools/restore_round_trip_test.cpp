// The program's backup run of every layout and kind, then a quiet local
// restore: the tree that comes back equals the source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <ctime>

#include "engine/password_scrambler.h"
#include "run/drive_ids.h"
#include "support/random_bytes.h"
#include "tools/restore_backup_fixture.h"

namespace {

const char* kPhrase = "a secret phrase";

QString CryptLines() {
  return "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), kPhrase, 64, false) + "\n";
}

// The files of the source tree, as bytes below it.
const char* const kFiles[] = {"top.txt",       "A.txt",           "a.txt",       "noext",
                              "empty.txt",     "sub/c.doc",       "sub/deeper/b.bin", "big.bin",
                              "caf\351.txt",   "notes.vklink",    "shortcut.vklink",  "sub.vklink",
                              "$TimeStamp.vku", "sub/deeper/$TimeStamp.vku", "a.vkfile", "x.vklink.vkfile"};

struct TKind {
  const char* name;
  QString lines;
  int timeSlack;  // seconds: a zip entry holds a DOS time, an encrypted header whole seconds
};

struct TLayout {
  int destMode;
  QString where;  // below the backup's destination; "*" stands for the source's path below "/"
  int mode;       // restore mode
  QString under = {};  // where the tree lands below the target ("*" as above)
  // Lines of the listing the layout does not keep: zip archives store no
  // folder link.
  QStringList lost = {};
};

}  // namespace

class RestoreRoundTrip : public TRestoreBackupFixture {
 protected:
  void SetUp() override {
    TRestoreBackupFixture::SetUp();
    MakeTree();
    // Open folders: the backup keeps the files' whole modes.
    ASSERT_EQ(RunShell("chmod 755 '" + tmp.path() + "' '" + tmp.file("src") + "'"), 0);
    // Enough for several parts of a split archive.
    tmp.write("src/big.bin", RandomBytes(200000, 7));
    // The user's own files named like those the backup keeps for itself: a
    // link description's name (plain text, text that reads as one, beside a
    // folder of its name), the time stamp's (of its size at the top), and
    // the name a backup gives such a file.
    tmp.write("src/notes.vklink", "my notes\n");
    tmp.write("src/shortcut.vklink", "\xEF\xBB\xBF# Junction\r\n/etc\r\n0\r\n");
    tmp.write("src/sub.vklink", "about sub\n");
    tmp.write("src/$TimeStamp.vku", "8 bytes!");
    tmp.write("src/sub/deeper/$TimeStamp.vku", "the user's own time stamp");
    tmp.write("src/a.vkfile", "a");
    tmp.write("src/x.vklink.vkfile", "x");
    ASSERT_EQ(RunShell("cd '" + tmp.file("src") + "' && chmod 444 A.txt && chmod 640 top.txt && chmod 750 noext && "
                       "touch -d '2021-03-04 05:06:07' top.txt sub/deeper/b.bin"),
              0);
    below = PathBelowDrive(tmp.file("src"));
  }

  // Backs the tree up with Layout and Kind and restores it quietly to
  // Target(), or with Origin to the source directory below RootDir; Copies:
  // the backup holds plain copies, whose full mode comes back.
  void RoundTrip(const TLayout& layout, const TKind& kind, bool origin = false, bool links = true) {
    const QString dest = tmp.file(QString("backup%1").arg(n++));
    ASSERT_EQ(Backup(dest, "DestMode=" + QString::number(layout.destMode) + "\nEmptyDirs=0\n" + kind.lines), 0)
        << ReadWholeFile(tmp.file("run.log")).toStdString();
    ASSERT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
    TRestoreTask task(prefs);
    task.Source = dest + "/" + QString(layout.where).replace("*", below);
    task.RestoreMode = layout.mode;
    task.Origin = origin;
    task.Dest = Target();
    task.Overwrite = orAll;
    task.EmptyDirs = task.Permissions = true;
    task.Links = links;
    task.GzUnpack = task.ZipUnpack = true;
    task.FixedPwd = kPhrase;
    task.ProtMode = 2;
    const QStringList log = Restore(task);
    const std::string text = log.join("\n").toStdString();
    EXPECT_EQ(RunStatus, "OK") << text;
    EXPECT_EQ(Counts.Errors, 0) << text;
    EXPECT_EQ(Counts.Warnings, 0) << text;

    const QString restored =
        origin ? RootDir + "/" + below + "/" : Target() + QString(layout.under).replace("*", below);
    QByteArray expected = TreeNames(tmp.file("src")), actual = TreeNames(restored);
    for (const QString& line : layout.lost) {
      expected.replace(line.toUtf8() + "\n", "");
      actual.replace(line.toUtf8() + "\n", "");
    }
    EXPECT_EQ(actual.toStdString(), expected.toStdString())
        << text << "\n" << TreeNames(dest).toStdString();
    const bool copies = !kind.lines.contains("Compress=1") && !kind.lines.contains("Encrypt=1") && layout.mode == rmFiles;
    for (const char* rel : kFiles) {
      SCOPED_TRACE(rel);
      const QByteArray s = tmp.file("src/").toUtf8() + rel, d = restored.toUtf8() + rel;
      struct stat ss {}, ds {};
      ASSERT_EQ(lstat(s.constData(), &ss), 0);
      ASSERT_EQ(lstat(d.constData(), &ds), 0) << text;
      EXPECT_TRUE(S_ISREG(ds.st_mode));
      EXPECT_TRUE(ReadWholeFile(QString::fromUtf8(s)) == ReadWholeFile(QString::fromUtf8(d)));
      EXPECT_LE(std::llabs(ss.st_mtime - ds.st_mtime), kind.timeSlack);
      EXPECT_EQ(ss.st_mode & S_IWUSR, ds.st_mode & S_IWUSR);
      if (copies) {
        EXPECT_EQ(ss.st_mode & 07777, ds.st_mode & 07777);
      }
    }
    if (!origin) VerifyWholeAndWithOneRemoved(layout, kind, dest);
  }

  // Verify passes the intact backup, and fails naming "sub/c.doc" once its
  // stored file, its zip member or its folder's archive is gone (a member
  // is taken out of an archive that is neither split nor encrypted).
  void VerifyWholeAndWithOneRemoved(const TLayout& layout, const TKind& kind, const QString& dest) {
    const QString location = dest + "/" + QString(layout.where).replace("*", below);
    const int mode = layout.mode == rmFiles ? vmFiles : layout.mode == rmSingleZip ? vmSingleZip : vmZipPerDir;
    const QString reference = layout.under.isEmpty() ? tmp.file("src") : RootDir;
    QString log;
    TVerifyCounts counts = VerifyQuietly(location, mode, reference, kPhrase, log);
    EXPECT_EQ(counts.Errors + counts.NotFound, 0) << log.toStdString();
    EXPECT_EQ(counts.Taken, int(std::size(kFiles))) << log.toStdString();
    QString remove;
    if (mode == vmFiles)
      remove = "rm \"$(find '" + dest + "' -path '*/sub/c.doc*')\"";
    else if (mode == vmZipPerDir)
      remove = "rm \"$(find '" + dest + "' -path '*/sub/set.zip')\"";
    else if (!kind.lines.contains("Encrypt=1") && !kind.lines.contains("ZipSize="))
      remove = "zip -q -d '" + location + "' '*sub/c.doc'";
    if (remove.isEmpty()) return;
    ASSERT_EQ(RunShell(remove), 0);
    counts = VerifyQuietly(location, mode, reference, kPhrase, log);
    EXPECT_EQ(counts.Errors, 1) << log.toStdString();
    EXPECT_EQ(counts.NotFound, 0) << log.toStdString();
    EXPECT_EQ(log.count(QRegularExpression("Not in the backup: \"([^\"]*/)?sub/c\\.doc\"")), 1)
        << log.toStdString();
    EXPECT_TRUE(log.contains("Status: 1 error during verification")) << log.toStdString();
  }

  QString below;  // the source's path below "/"
  int n = 0;
};

TEST_F(RestoreRoundTrip, SeparatedFilesOfEveryLayoutAndKind) {
  const TKind kinds[] = {
      {"plain", "Compress=0\n", 0},
      {"gzip", "Compress=1\n", 0},
      {"gzip with AES", "Compress=1\n" + CryptLines(), 1},
      {".enc", "Compress=0\n" + CryptLines(), 1},
      {"per-file zip", "Compress=1\nCompressAsZip=1\n", 2},
      {"per-file zip with AES", "Compress=1\nCompressAsZip=1\n" + CryptLines(), 2},
  };
  const TLayout layouts[] = {
      {0, "DrvR/*", rmFiles},
      {1, "*", rmFiles},
      {2, "", rmFiles},
      {3, "src", rmFiles},
  };
  for (const TLayout& layout : layouts)
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(std::to_string(layout.destMode) + " " + kind.name);
      RoundTrip(layout, kind);
    }
}

// Restored without links, the user's files named like link descriptions
// still come back as files; no link is made from one with links allowed.
TEST_F(RestoreRoundTrip, SeparatedFilesWithoutLinks) {
  const TKind kinds[] = {{"plain", "Compress=0\n", 0}, {"gzip", "Compress=1\n", 0}};
  for (const TLayout& layout : {TLayout{2, "", rmFiles, "", {"l dirlink -> sub"}},
                                TLayout{0, "DrvR/*", rmFiles, "", {"l dirlink -> sub"}}})
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(std::to_string(layout.destMode) + " " + kind.name);
      RoundTrip(layout, kind, false, false);
      EXPECT_FALSE(QFileInfo::exists(Target() + "dirlink"));
      const QString log = QString::fromUtf8(ReadWholeFile(tmp.file("restore.log")));
      EXPECT_EQ(log.count(QRegularExpression("Link not restored, links are not allowed: \"[^\"]*/dirlink\\.vklink\"")), 1)
          << log.toStdString();
    }
  EXPECT_FALSE(QFileInfo(Target() + "shortcut").isSymLink());
}

TEST_F(RestoreRoundTrip, ZipArchivesOfEveryLayoutAndKind) {
  const TKind kinds[] = {
      {"deflate", "Compress=1\n", 2},
      {"AES", "Compress=1\n" + CryptLines(), 2},
      {"split into 64 KiB parts", "Compress=1\nZipSize=65536\n", 2},
  };
  const TLayout layouts[] = {
      {4, "set.zip", rmSingleZip, "*/", {"l dirlink -> sub"}},
      {5, "src.zip", rmSingleZip, "", {"l dirlink -> sub"}},
      {6, "DrvR/*/set.zip", rmZipPerDir, "", {"l dirlink -> sub"}},
      {7, "*/set.zip", rmZipPerDir, "", {"l dirlink -> sub"}},
  };
  for (const TLayout& layout : layouts)
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(std::to_string(layout.destMode) + " " + kind.name);
      RoundTrip(layout, kind);
    }
}

// Links to files (absolute and relative, one to another user's private file
// outside the source), a dangling one and a link to a folder: no backup holds
// a byte of what they lead to, the layouts of separated files keep each link
// itself and the restore gives it back with its own text; the zip layouts
// leave file links out and say so.
TEST_F(RestoreRoundTrip, LinksAreNeverFollowedAndComeBackAsLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the private file to another user";
  const QByteArray secret = "shadow:" + RandomBytes(24, 11).toHex();
  tmp.write("outside/shadow", secret);
  const QString shadow = tmp.file("outside/shadow");
  ASSERT_EQ(RunShell("chown nobody:nogroup '" + shadow + "' && chmod 600 '" + shadow + "' && cd '" + tmp.file("src") +
                     "' && ln -s '" + shadow + "' evil && ln -s ../outside/shadow relevil && ln -s gone dangling && "
                     "ln -s ../top.txt sub/up"),
            0);
  const QStringList links = {"l dangling -> gone", "l evil -> " + shadow, "l relevil -> ../outside/shadow",
                             "l sub/up -> ../top.txt"};
  // What a backup holds: every name (also inside zip archives) and no byte
  // of the secret in a file or a gzip stream.
  const auto holdings = [&](const QString& dest) {
    QByteArray out;
    EXPECT_EQ(RunShell("python3 -c 'import gzip, os, sys, zipfile\n"
                       "for r, _, fs in os.walk(sys.argv[1]):\n"
                       "  for f in fs:\n"
                       "    p = os.path.join(r, f); b = open(p, \"rb\").read(); print(os.path.relpath(p, sys.argv[1]))\n"
                       "    if zipfile.is_zipfile(p): [print(\"  \" + n) for n in zipfile.ZipFile(p).namelist()]\n"
                       "    if f.endswith(\".gz\"): b = gzip.decompress(b)\n"
                       "    if sys.argv[2].encode() in b: print(\"SECRET IN \" + p)' '" +
                           dest + "' '" + QString::fromUtf8(secret) + "'",
                       &out),
              0);
    return QString::fromUtf8(out);
  };
  const TKind kinds[] = {
      {"plain", "Compress=0\n", 0},
      {"gzip", "Compress=1\n", 0},
      {".enc", "Compress=0\n" + CryptLines(), 1},
      {"per-file zip", "Compress=1\nCompressAsZip=1\n", 2},
  };
  const TLayout separated[] = {{0, "DrvR/*", rmFiles}, {1, "*", rmFiles}, {2, "", rmFiles}, {3, "src", rmFiles}};
  for (const TLayout& layout : separated)
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(std::to_string(layout.destMode) + " " + kind.name);
      RoundTrip(layout, kind);
      const QString held = holdings(tmp.file(QString("backup%1").arg(n - 1)));
      EXPECT_FALSE(held.contains("SECRET")) << held.toStdString();
      for (const char* name : {"evil", "relevil", "dangling", "up"}) {
        EXPECT_EQ(held.count(QRegularExpression(QStringLiteral("(^|[/\\n ])%1\\.vklink\\n").arg(name))), 1)
            << name << "\n" << held.toStdString();
        EXPECT_EQ(held.count(QRegularExpression(QStringLiteral("(^|[/\\n ])%1($|[.\\n])").arg(name))), 1)
            << name << "\n" << held.toStdString();
      }
    }
  const TLayout archives[] = {{4, "set.zip", rmSingleZip, "*/", {}},
                              {5, "src.zip", rmSingleZip, "", {}},
                              {6, "DrvR/*/set.zip", rmZipPerDir, "", {}},
                              {7, "*/set.zip", rmZipPerDir, "", {}}};
  for (TLayout layout : archives) {
    SCOPED_TRACE(layout.destMode);
    layout.lost = links;
    layout.lost << "l dirlink -> sub";
    RoundTrip(layout, {"deflate", "Compress=1\n", 2});
    const QString held = holdings(tmp.file(QString("backup%1").arg(n - 1)));
    EXPECT_FALSE(held.contains("SECRET")) << held.toStdString();
    EXPECT_FALSE(held.contains(QRegularExpression("(^|[/\\n ])(evil|relevil|dangling|up)($|[.\\n])"))) << held.toStdString();
    const QString all = QString::fromUtf8(ReadWholeFile(tmp.file("run.log")));
    const QString log = all.mid(all.lastIndexOf("==> Start:"));  // this run's
    EXPECT_TRUE(log.contains("Symbolic link: \"" + tmp.file("src/evil") + "\" => \"" + shadow +
                             "\" - not backed up: a zip archive holds no links"))
        << log.toStdString();
    EXPECT_EQ(log.count("not backed up: a zip archive holds no links"), 4) << log.toStdString();
  }
}

// A split archive without its first part: the log names that part once, the
// entries that begin in it are not restored, the others are, and the run
// ends with errors.
TEST_F(RestoreRoundTrip, ASplitArchiveMissingAPartNamesItOnce) {
  const QString dest = tmp.file("split");
  ASSERT_EQ(Backup(dest, "DestMode=5\nCompress=1\nZipSize=65536\n"), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
  const QString part = dest + "/src.z01";
  ASSERT_TRUE(QFileInfo::exists(part));
  ASSERT_TRUE(QFileInfo::exists(dest + "/src.z02"));
  ASSERT_EQ(RunShell("rm '" + part + "'"), 0);
  TRestoreTask task(prefs);
  task.Source = dest + "/src.zip";
  task.RestoreMode = rmSingleZip;
  task.Dest = Target();
  task.Overwrite = orAll;
  task.ProtMode = 2;
  const QString log = Restore(task).join("\n");
  EXPECT_EQ(log.count(QRegularExpression("\\*\\*\\* \\(\\d+\\) R: Part of the split zip archive missing: \"" +
                                         QRegularExpression::escape(part) + "\"")),
            1)
      << log.toStdString();
  EXPECT_FALSE(log.contains("Error reading next zip segment")) << log.toStdString();
  EXPECT_EQ(ExitCode, ecErrors) << log.toStdString();
  // What lies in the parts that are there comes back.
  EXPECT_EQ(ReadWholeFile(Target() + "noext"), "no extension") << log.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Target() + "top.txt"));
}

TEST_F(RestoreRoundTrip, ABackupSeparatedByDrivesGoesBackToTheSourceDirectory) {
  ASSERT_EQ(RunShell("mkdir '" + tmp.file("root") + "'"), 0);
  RootDir = tmp.file("root");
  RoundTrip({0, "", rmFiles}, {"plain", "Compress=0\n", 0}, true);
}

namespace {

// The ACL of Path as getfacl lists it (access and default entries).
QByteArray AclOf(const QString& path) {
  QByteArray out;
  RunShell("getfacl -cp '" + path + "'", &out);
  return out;
}

struct TModeCase {
  const char* name;
  int destMode;
  QString where;  // as in TLayout
  int mode;       // restore mode
  QString under;
  bool permissions;  // copied by the backup and the restore
  bool realFolders;  // the backup holds the folders themselves, with owner and ACL
  bool fileAcls;     // the backup keeps the files' ACLs
  QString lines = {};  // the kind's task lines
};

}  // namespace

// A private folder's file, a folder with a default ACL, a script, times
// that DOS dates cannot hold, the user's own packed files beside a file
// named as their processed copy, and set-user-ID, set-group-ID and sticky
// bits come back with their contents, modes, owners, ACLs and times in every
// kind, as far as the README says; no folder of the backup is more open than
// its source folder.
TEST_F(RestoreRoundTrip, ModesTimesOwnersAndAclsComeBack) {
  ASSERT_EQ(RunShell("cd '" + tmp.file("src") +
                     "' && mkdir private shared && printf k > private/known_hosts && chmod 644 private/known_hosts && "
                     "chmod 700 private && chown nobody:nogroup private && "
                     "setfacl -m u:nobody:rx shared && setfacl -d -m u:nobody:rx shared && printf s > shared/in.txt && "
                     "printf '#!/bin/sh\\n' > run.sh && chmod 755 run.sh && "
                     "printf report > report.txt && gzip -c report.txt > report.txt.gz && "
                     "tar czf x.tar.gz run.sh && head -c 300 /dev/urandom > x.enc && "
                     "touch -d '1975-06-07 08:09:10' old.txt && touch -d '2100-01-02 03:04:06' future.txt && "
                     "mkdir drop && chmod 1777 drop && "
                     "mkdir group && chmod 2775 group && printf t > group/tool && chmod 6755 group/tool && "
                     "touch -d '2019-02-03 04:05:06' private shared sub sub/deeper drop group"),
            0);
  ASSERT_EQ(AclOf(tmp.file("src/shared")).count("default:user:nobody:r-x"), 1);
  // "drop" is shared by everyone, its files protected by the sticky bit;
  // "group" gives its files its group (set-group-ID), and holds a program
  // that runs as its owner and group.
  const char* const folders[] = {"private", "shared", "sub", "sub/deeper", "drop", "group"};
  const char* const files[] = {"private/known_hosts", "shared/in.txt", "run.sh",   "old.txt", "future.txt", "top.txt",
                               "report.txt",          "report.txt.gz", "x.tar.gz", "x.enc",   "group/tool"};
  const TModeCase cases[] = {
      {"copy", 1, "*", rmFiles, "", true, true, true},
      {"copy without permissions", 1, "*", rmFiles, "", false, true, false},
      {"per-file gzip", 1, "*", rmFiles, "", true, true, true, "Compress=1\nNoCompTypes=#\n"},
      {"per-file zip", 1, "*", rmFiles, "", true, true, true, "Compress=1\nCompressAsZip=1\n"},
      {".enc", 1, "*", rmFiles, "", true, true, true, "Compress=0\n" + CryptLines()},
      {".gze", 1, "*", rmFiles, "", true, true, true, "Compress=1\nNoCompTypes=#\n" + CryptLines()},
      {"single zip", 4, "set.zip", rmSingleZip, "*/", true, false, false},
      {"single zip with AES", 4, "set.zip", rmSingleZip, "*/", true, false, false, "Compress=1\n" + CryptLines()},
      {"split single zip", 4, "set.zip", rmSingleZip, "*/", true, false, false, "Compress=1\nZipSize=65536\n"},
      {"per-folder zips", 7, "*/set.zip", rmZipPerDir, "", true, true, false},
  };
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = tmp.file(QString("backup%1").arg(n++));
    QFile::remove(tmp.file("run.log"));
    const time_t before = time(nullptr);
    const QString lines = !c.lines.isEmpty() ? c.lines : c.mode == rmFiles ? "Compress=0\n" : "Compress=1\n";
    ASSERT_EQ(Backup(dest, "DestMode=" + QString::number(c.destMode) + "\nEmptyDirs=0\n" + lines +
                               "CopyPermissions=" + (c.permissions ? "1" : "0") + "\n"),
              0)
        << ReadWholeFile(tmp.file("run.log")).toStdString();
    const QString backupLog = QString::fromUtf8(ReadWholeFile(tmp.file("run.log")));
    if (c.realFolders) {
      for (const char* rel : folders) {
        struct stat ss {}, bs {};
        ASSERT_EQ(stat((tmp.file("src/") + rel).toUtf8().constData(), &ss), 0);
        ASSERT_EQ(stat((dest + "/" + below + "/" + rel).toUtf8().constData(), &bs), 0) << rel;
        EXPECT_EQ(bs.st_mode & ~ss.st_mode & 0777, 0u) << rel << " " << std::oct << bs.st_mode;
        EXPECT_EQ(bs.st_mode & S_ISVTX, ss.st_mode & S_ISVTX) << rel << " " << std::oct << bs.st_mode;
      }
    }
    const QString location = dest + "/" + QString(c.where).replace("*", below);
    QString verifyLog;
    const TVerifyCounts verified =
        VerifyQuietly(location, c.mode == rmFiles ? vmFiles : c.mode == rmSingleZip ? vmSingleZip : vmZipPerDir,
                      c.mode == rmSingleZip ? "/" : tmp.file("src"), kPhrase, verifyLog);
    EXPECT_EQ(verified.Errors + verified.NotFound, 0) << verifyLog.toStdString();
    EXPECT_GE(verified.Taken, int(std::size(files))) << verifyLog.toStdString();

    ASSERT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
    TRestoreTask task(prefs);
    task.Source = location;
    task.RestoreMode = c.mode;
    task.Dest = Target();
    task.Overwrite = orAll;
    task.Permissions = c.permissions;
    task.EmptyDirs = task.Links = true;
    task.GzUnpack = task.ZipUnpack = true;
    task.FixedPwd = kPhrase;
    task.ProtMode = 2;
    const std::string text = Restore(task).join("\n").toStdString();
    const time_t after = time(nullptr);
    EXPECT_EQ(RunStatus, "OK") << text;
    EXPECT_EQ(Counts.Warnings + Counts.Errors, 0) << text;
    const QString restored = Target() + QString(c.under).replace("*", below);

    // The set-user-ID and set-group-ID bits come back with the permissions
    // only: a folder's where the backup keeps the folder itself, a file's
    // from the layouts of separated files (a zip archive's entry keeps none).
    const unsigned folderIds = c.permissions && c.realFolders ? S_ISGID : 0;
    const unsigned fileIds = c.permissions && c.mode == rmFiles ? S_ISUID | S_ISGID : 0;
    for (const char* rel : folders) {
      SCOPED_TRACE(rel);
      const QString s = tmp.file("src/") + rel, d = restored + rel;
      struct stat ss {}, ds {};
      ASSERT_EQ(stat(s.toUtf8().constData(), &ss), 0);
      ASSERT_EQ(stat(d.toUtf8().constData(), &ds), 0) << text;
      // Without its permissions a folder may come back narrower (made under the umask), never wider.
      if (c.permissions || c.mode != rmFiles)
        EXPECT_EQ(ds.st_mode & 01777, ss.st_mode & 01777) << std::oct << ds.st_mode;
      else
        EXPECT_EQ(ds.st_mode & ~ss.st_mode & 01777, 0u) << std::oct << ds.st_mode;
      EXPECT_EQ(ds.st_mode & S_ISGID, ss.st_mode & folderIds) << std::oct << ds.st_mode;
      EXPECT_EQ(ds.st_mode & S_ISVTX, ss.st_mode & S_ISVTX) << std::oct << ds.st_mode;
      EXPECT_EQ(ds.st_mtime, ss.st_mtime);
      if (c.permissions && c.realFolders) {
        EXPECT_EQ(ds.st_uid, ss.st_uid);
        EXPECT_EQ(AclOf(d).toStdString(), AclOf(s).toStdString());
      }
    }
    for (const char* rel : files) {
      SCOPED_TRACE(rel);
      const QString s = tmp.file("src/") + rel, d = restored + rel;
      struct stat ss {}, ds {};
      ASSERT_EQ(stat(s.toUtf8().constData(), &ss), 0);
      ASSERT_EQ(stat(d.toUtf8().constData(), &ds), 0) << text;
      EXPECT_TRUE(ReadWholeFile(s) == ReadWholeFile(d));
      // Without its permissions a copy below a private folder is private.
      if (c.permissions || c.mode != rmFiles)
        EXPECT_EQ(ds.st_mode & 01777, ss.st_mode & 01777) << std::oct << ds.st_mode;
      else
        EXPECT_EQ(ds.st_mode & ~ss.st_mode & 01777, 0u) << std::oct << ds.st_mode;
      EXPECT_EQ(ds.st_mode & (S_ISUID | S_ISGID), ss.st_mode & fileIds) << std::oct << ds.st_mode;
      if (c.fileAcls) {
        EXPECT_EQ(AclOf(d).toStdString(), AclOf(s).toStdString());
      }
      if (QString(rel) == "future.txt" && c.mode == rmFiles) {
        // The copy's time is checked: dated now, and the backup says so once.
        EXPECT_GE(ds.st_mtime, before - 1);
        EXPECT_LE(ds.st_mtime, after + 1);
        EXPECT_EQ(backupLog.count("dated now: \"future.txt\""), 1) << backupLog.toStdString();
      } else {
        EXPECT_EQ(ds.st_mtime, ss.st_mtime);
      }
    }
    if (c.mode != rmFiles) {
      EXPECT_FALSE(backupLog.contains("dated now")) << backupLog.toStdString();
    }
  }
}

// Beside "report.txt", files of the user's named as its processed copy
// would be: every file keeps a copy of its own, and comes back under its own
// name, over runs that change either side.
class RestoreNameClash : public TRestoreBackupFixture {
 protected:
  // Restores Dest quietly into an empty Target(): the log.
  std::string RestoreInto(const QString& dest) {
    EXPECT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
    TRestoreTask task(prefs);
    task.Source = dest;
    task.RestoreMode = rmFiles;
    task.Dest = Target();
    task.Overwrite = orAll;
    task.GzUnpack = task.ZipUnpack = true;
    task.FixedPwd = kPhrase;
    task.ProtMode = 2;
    const std::string log = Restore(task).join("\n").toStdString();
    EXPECT_EQ(RunStatus, "OK") << log;
    return log;
  }
  // A restore of Dest gives the source tree: names as bytes and contents.
  void ExpectRestored(const QString& dest) {
    const std::string log = RestoreInto(dest);
    const std::string stored = TreeNames(dest).toStdString();
    EXPECT_EQ(TreeNames(Target()).toStdString(), TreeNames(tmp.file("src")).toStdString()) << log << "\n" << stored;
    for (const QString& name : QDir(tmp.file("src")).entryList(QDir::Files))
      EXPECT_EQ(ReadWholeFile(Target() + name).toStdString(), ReadWholeFile(tmp.file("src/" + name)).toStdString())
          << name.toStdString() << "\n" << log << "\n" << stored;
  }
};

TEST_F(RestoreNameClash, EveryFileKeepsItsOwnCopyBesideAnotherFilesProcessedName) {
  struct TCase {
    const char* name;
    QString lines;
    QStringList users;  // extensions of the user's files beside "report.txt"
    bool compressedToo = false;  // a plain copy is compressed to keep its name free
  };
  const QStringList every = {".gz", ".zip", ".enc", ".gze"};
  const TCase cases[] = {
      {"plain", "Compress=0\n", {".gz", ".zip", ".gze"}},
      {"gzip, gz stored as it is", "Compress=1\nNoCompTypes=gz\n", every, true},
      {"gzip of every type", "Compress=1\nNoCompTypes=#\n", every},
      {"per-file zip", "Compress=1\nCompressAsZip=1\n", every},
      {".enc", "Compress=0\n" + CryptLines(), every},
      {".gze of every type", "Compress=1\nNoCompTypes=#\n" + CryptLines(), every},
      {".gze, gz, gze and zip encrypted as they are", "Compress=1\n" + CryptLines(), every},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunShell("rm -rf '" + tmp.file("src") + "'"), 0);
    QStringList users;
    for (const QString& ext : c.users) users << "report.txt" + ext;
    auto write = [&](const QStringList& names, const QString& version, const char* when) {
      for (const QString& name : names) tmp.write("src/" + name, (name + " " + version).toUtf8());
      for (const QString& name : names)
        ASSERT_EQ(RunShell("touch -d '" + QString(when) + "' '" + tmp.file("src/" + name) + "'"), 0);
    };
    write(QStringList{"report.txt"} + users, "1", "2020-01-01 00:00");
    const QString dest = tmp.file(QString("backup%1").arg(n++));
    // Everything new; then the user's files newer; then "report.txt" newer; each run synchronised.
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      if (run == 1) write(users, "2", "2021-01-01 00:00");
      if (run == 2) write({"report.txt"}, "3", "2022-01-01 00:00");
      QFile::remove(tmp.file("run.log"));
      ASSERT_EQ(Backup(dest, "DestMode=2\nSyncMode=1\n" + c.lines), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
      const QByteArray backupLog = ReadWholeFile(tmp.file("run.log"));
      // Only the changed files are copied: none lost its copy to another.
      const qsizetype copied = run == 0 ? users.size() + 1 : run == 1 ? users.size() : 1;
      EXPECT_TRUE(backupLog.contains("Backup: " + QByteArray::number(copied) + " of " +
                                     QByteArray::number(users.size() + 1) + " files copied"))
          << backupLog.toStdString();
      if (run == 0) {
        EXPECT_EQ(backupLog.contains("Compressed, since its name is that of the compressed copy of \"report.txt\": "
                                     "\"report.txt.gz\""),
                  c.compressedToo)
            << backupLog.toStdString();
      }
      ExpectRestored(dest);
    }
  }
}

TEST_F(RestoreNameClash, AFileThatAppearsBesideTheEarlierCopyOfAFileNamedAsItsCompressedCopyIsCopied) {
  // The user's "report.txt.gz" (Debian's gzip of a "report.txt", with its
  // name and size) is backed up alone, as it is; then gunzip brings
  // "report.txt" back beside it with the same time.
  tmp.write("src/report.txt", "the report");
  ASSERT_EQ(RunShell("cd '" + tmp.file("src") + "' && touch -d '2020-01-01 00:00' report.txt && gzip -N report.txt"), 0);
  const QString dest = tmp.file("backup");
  ASSERT_EQ(Backup(dest, "DestMode=2\nCompress=1\nNoCompTypes=gz\n"), 0);
  ASSERT_EQ(RunShell("cd '" + tmp.file("src") + "' && gunzip -k -N report.txt.gz"), 0);
  ASSERT_EQ(Backup(dest, "DestMode=2\nCompress=1\nNoCompTypes=gz\n"), 0);
  ExpectRestored(dest);
}
