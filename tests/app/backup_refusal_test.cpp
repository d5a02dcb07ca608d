// Runs that refuse a destination or source that is not the one the backup was
// made from or for: overlapping folders, an absent medium or unmounted mount
// point, a device other than at the last completed run (a loop-mounted ext4
// that the test unmounts), and an emptied source whose backup holds files.
// The backup stays as it was in each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "app/headless_job.h"
#include "app/headless_views.h"
#include "app/run_vaultkeep.h"
#include "backup/backup_form.h"
#include "engine/password_scrambler.h"
#include "platform/mount_table.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/ftp_server.h"
#include "support/ledger_sandbox.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

QString Quote(const QString& s) { return "'" + s + "'"; }

// Every file below Root (hidden ones too) with its bytes, by its path below Root.
QMap<QString, QByteArray> Files(const QString& root) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    files[f.mid(root.size())] = ReadWholeFile(f);
  }
  return files;
}

// Each entry below Root, folders too.
QStringList Entries(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next().mid(root.size());
  out.sort();
  return out;
}

// Headless runs of the program in a home of their own (state in Home/state).
class Refusal : public ::testing::Test {
 protected:
  // A task in Dir with Global lines Extra over Sources into Dest.
  QString Task(const QString& dir, const QString& extra, const QStringList& sources, const QString& dest) {
    QString text = "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") + "\nLogFile=2\nCompress=0\n" +
                   extra + "DirCount=" + QString::number(sources.size()) + "\n";
    for (int i = 0; i < sources.size(); ++i)
      text += QStringLiteral("[Dir%1]\nSource=%2\nBackupMode=1\n").arg(i, 3, 10, QLatin1Char('0')).arg(sources[i]);
    QDir().mkpath(home.file(dir));
    return WriteTaskText(home, dir + "/t.buj", text);
  }
  int Run(const QString& task) {
    QFile::remove(home.file("run.log"));
    return RunVaultkeep(home, "-force -prompt:quiet " + Quote(task));
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log"))); }
  QString Err() const { return QString::fromUtf8(ReadWholeFile(home.file("err"))); }

  TTempDir home;
};

TEST_F(Refusal, OverlappingSourceAndDestinationEndTheRunBeforeItTouchesEither) {
  struct TCase {
    const char* name;
    const char* extra;
    const char* dest;  // below the tree
    int code;
  };
  const TCase cases[] = {
      {"destination inside the source, synchronised", "DestMode=2\nSyncMode=1\n", "src/backup", 6},
      {"source inside the destination, synchronised", "DestMode=2\nSyncMode=1\n", "", 6},
      {"destination inside the source, emptied first", "DestMode=1\nClearDest=1\n", "src/backup", 6},
      {"destination reached through a link into the source", "DestMode=3\n", "link/backup", 6},
      {"source inside the destination of a layout with drive folders", "DestMode=0\n", "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TTempDir tree;
    tree.write("src/a.txt", "a");
    tree.write("src/sub/b.txt", "b");
    tree.write("other/keep.txt", "unrelated");
    ASSERT_EQ(RunShell("ln -s src " + Quote(tree.file("link"))), 0);
    const QMap<QString, QByteArray> before = Files(tree.path());
    const QStringList entries = Entries(tree.path());
    const QString dest = QString(c.dest).isEmpty() ? tree.path() : tree.file(c.dest);
    const QString task = Task("t", c.extra, {tree.file("src")}, dest);
    ASSERT_EQ(Run(task), c.code) << Log().toStdString() << Err().toStdString();
    if (c.code == 0) {
      // The copies went below a folder of their own; everything else is as it was.
      for (const auto& [name, bytes] : before.asKeyValueRange()) EXPECT_EQ(ReadWholeFile(tree.path() + name), bytes);
      EXPECT_EQ(Files(tree.path()).size(), before.size() + 2);
      continue;
    }
    const QString text = "Overlapping of source and destination directories is not allowed!";
    EXPECT_TRUE(Log().contains("  *** " + text)) << Log().toStdString();
    EXPECT_TRUE(Err().contains(text)) << Err().toStdString();
    // Nothing created, deleted or changed on either side.
    EXPECT_EQ(Entries(tree.path()), entries);
    EXPECT_EQ(Files(tree.path()), before);
  }
}

// A loop-mounted ext4 image that the test mounts and unmounts (root only).
class TExtDisk {
 public:
  TExtDisk(const QString& image, const QString& mnt) : image_(image), mnt_(mnt) {
    QDir().mkpath(mnt);
    ok_ = RunShell("truncate -s 16M " + Quote(image) + " && mkfs.ext4 -q -F " + Quote(image) + " >/dev/null 2>&1") == 0;
  }
  ~TExtDisk() { Unmount(); }
  bool Mount() {
    mounted_ = ok_ && RunShell("mount -t ext4 -o loop " + Quote(image_) + " " + Quote(mnt_)) == 0;
    return mounted_;
  }
  bool Unmount() {
    if (mounted_) mounted_ = RunShell("umount " + Quote(mnt_)) != 0;
    return !mounted_;
  }

 private:
  QString image_, mnt_;
  bool ok_ = false, mounted_ = false;
};

TEST_F(Refusal, AFolderOnAnotherDeviceThanAtTheLastCompletedRunIsNotAvailable) {
  ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
  struct TCase {
    const char* name;
    bool sourceOnDisk;  // else the destination is on it
    const char* extra;
    int code;
  };
  const TCase cases[] = {
      {"destination", false, "DestMode=2\n", 2},
      {"synchronised source", true, "DestMode=2\nSyncMode=1\n", 3},
      {"source of a zip archive", true, "DestMode=4\nZipName=b.zip\n", 3},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = home.file(QString::number(++n));
    TExtDisk disk(dir + "/ext.img", dir + "/mnt");
    ASSERT_TRUE(disk.Mount());
    const QString source = c.sourceOnDisk ? dir + "/mnt" : dir + "/src";
    const QString backup = c.sourceOnDisk ? dir + "/dest" : dir + "/mnt/backup";
    home.write(source.mid(home.path().size() + 1) + "/a.txt", "a");
    home.write(source.mid(home.path().size() + 1) + "/sub/b.txt", "b");
    const QString task = Task(QString::number(n), c.extra, {source}, backup);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QMap<QString, QByteArray> saved = Files(backup);
    ASSERT_FALSE(saved.isEmpty());

    // Unmounted, the mount point is an empty folder on the system's disk.
    ASSERT_TRUE(disk.Unmount());
    EXPECT_EQ(Run(task), c.code) << Log().toStdString();
    EXPECT_TRUE(Log().contains("has changed since the last completed backup!")) << Log().toStdString();
    EXPECT_TRUE(Log().contains(home.file("state/vaultkeep/devices/"))) << Log().toStdString();
    if (c.sourceOnDisk)
      EXPECT_EQ(Files(backup), saved);
    else
      EXPECT_EQ(Entries(dir + "/mnt"), QStringList());  // nothing made on the wrong disk

    // Mounted again it is the same file system, wherever the loop device is.
    ASSERT_TRUE(disk.Mount());
    EXPECT_EQ(Run(task), 0) << Log().toStdString();
    EXPECT_FALSE(Log().contains("has changed")) << Log().toStdString();
    EXPECT_EQ(Files(backup).keys(), saved.keys());
  }
}

// A record of the devices that exists but cannot be read refuses the run
// with its name, and nothing is written onto the disk below the mount point.
TEST_F(Refusal, ADamagedDeviceRecordRefusesTheRunAndNamesTheRecord) {
  ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
  struct TCase {
    const char* name;
    QByteArray text;  // null: the record is a folder
  };
  const TCase cases[] = {{"emptied", ""}, {"garbled", "\x01garbage\n"}, {"a folder", QByteArray()}};
  const QString records = home.file("state/vaultkeep/devices");
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = home.file(QStringLiteral("d%1").arg(++n));
    TExtDisk disk(dir + "/ext.img", dir + "/mnt");
    ASSERT_TRUE(disk.Mount());
    home.write(dir.mid(home.path().size() + 1) + "/src/a.txt", "a");
    const QString task = Task(dir.mid(home.path().size() + 1), "DestMode=2\n", {dir + "/src"}, dir + "/mnt/backup");
    const QStringList before = QDir(records).entryList(QDir::Files);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    QStringList added = QDir(records).entryList(QDir::Files);
    for (const QString& name : before) added.removeAll(name);
    ASSERT_EQ(added.size(), 1);
    const QString record = records + "/" + added[0];

    ASSERT_TRUE(disk.Unmount());
    ASSERT_TRUE(QFile::remove(record));
    if (c.text.isNull())
      ASSERT_TRUE(QDir().mkpath(record));
    else
      home.write(record.mid(home.path().size() + 1), c.text);
    EXPECT_EQ(Run(task), 2) << Log().toStdString();
    EXPECT_TRUE(Log().contains("cannot be read from \"" + record + "\"")) << Log().toStdString();
    EXPECT_EQ(Entries(dir + "/mnt"), QStringList());

    // The user removes the record: the disk is accepted again.
    QDir(record).removeRecursively();
    QFile::remove(record);
    ASSERT_TRUE(disk.Mount());
    EXPECT_EQ(Run(task), 0) << Log().toStdString();
  }
}

// The record belongs to the task file, however the run names it.
TEST_F(Refusal, ATaskFileNamedAnotherWayFindsItsDevices) {
  ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
  TExtDisk disk(home.file("k/ext.img"), home.file("k/mnt"));
  ASSERT_TRUE(disk.Mount());
  home.write("k/src/a.txt", "a");
  ASSERT_TRUE(QDir().mkpath(home.file("k/sub")));
  ASSERT_EQ(Run(Task("k", "DestMode=2\n", {home.file("k/src")}, home.file("k/mnt/backup"))), 0) << Log().toStdString();
  ASSERT_TRUE(disk.Unmount());
  EXPECT_EQ(Run(home.file("k/sub/../t.buj")), 2) << Log().toStdString();
  EXPECT_TRUE(Log().contains("has changed since the last completed backup!")) << Log().toStdString();
  EXPECT_EQ(Entries(home.file("k/mnt")), QStringList());
}

TEST_F(Refusal, AnEmptiedSourceLeavesItsBackupAsItWas) {
  struct TCase {
    const char* name;
    const char* extra;
    const char* line;  // the reason in the log
  };
  const TCase cases[] = {
      {"synchronised", "DestMode=2\nSyncMode=1\n", "its backup was neither synchronized nor deleted"},
      {"emptied before a full backup", "DestMode=2\nClearDest=1\n", "its backup was neither synchronized nor deleted"},
      {"archive of the run", "DestMode=4\nZipName=b.zip\n", "was not replaced"},
      {"archive of the root folder", "DestMode=5\nZipName=b.zip\n", "was not replaced"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = QStringLiteral("e%1").arg(++n);
    home.write(dir + "/src/a.txt", "a");
    home.write(dir + "/src/sub/b.txt", "b");
    const QString task = Task(dir, c.extra, {home.file(dir + "/src")}, home.file(dir + "/dest"));
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    QMap<QString, QByteArray> saved = Files(home.file(dir + "/dest"));
    ASSERT_FALSE(saved.isEmpty());

    ASSERT_EQ(RunShell("rm -rf " + Quote(home.file(dir + "/src")) + "/*"), 0);
    EXPECT_EQ(Run(task), 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains(c.line)) << Log().toStdString();
    // The backup as it was; a full backup's time stamp tells when it ran.
    QMap<QString, QByteArray> now = Files(home.file(dir + "/dest"));
    now.remove("/$TimeStamp.vku");
    saved.remove("/$TimeStamp.vku");
    EXPECT_EQ(now, saved);
  }
}

// The server's folder is not listed first: an empty source refuses to synchronise there.
TEST_F(Refusal, AnEmptiedSourceLeavesItsBackupOnAServerAsItWas) {
  struct TCase {
    const char* name;
    const char* extra;
    const char* line;
  };
  const TCase cases[] = {
      {"synchronised", "DestMode=2\nSyncMode=1\n", "its backup was neither synchronized nor deleted"},
  };
  home.write("server/.keep", "");
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  TPyFtpServer server(o);
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = QStringLiteral("f%1").arg(++n);
    home.write(dir + "/src/a.txt", "a");
    home.write(dir + "/src/sub/b.txt", "b");
    QDir().mkpath(home.file(dir));
    const QString task = WriteTaskText(
        home, dir + "/t.buj",
        "[Global]\nFtpBackup=1\nLogName=" + home.file("run.log") + "\nLogFile=2\nCompress=0\n" + c.extra +
            "DirCount=1\n[Dir000]\nSource=" + home.file(dir + "/src") + "\nBackupMode=1\n[Ftp]\nHost=127.0.0.1\nPort=" +
            QString::number(server.Port()) + "\nUsername=tester\nSubDir=/" + dir + "\nTimeout=10000\nPassword=" +
            EncryptString(StoredPasswordKey(), "secret", 64, false) + "\n");
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    QMap<QString, QByteArray> saved = Files(home.file("server/" + dir));
    saved.remove("/$TimeStamp.vku");
    ASSERT_FALSE(saved.isEmpty());

    ASSERT_EQ(RunShell("rm -rf " + Quote(home.file(dir + "/src")) + "/*"), 0);
    EXPECT_EQ(Run(task), 4) << Log().toStdString();
    EXPECT_TRUE(Log().contains(c.line)) << Log().toStdString();
    QMap<QString, QByteArray> now = Files(home.file("server/" + dir));
    now.remove("/$TimeStamp.vku");
    EXPECT_EQ(now, saved);
  }
}

TEST_F(Refusal, ASynchronisationThatWouldDeleteMostOfTheBackupIsNotDone) {
  struct TCase {
    const char* name;
    QStringList gone;
    int code;
  };
  const TCase cases[] = {
      {"three of four sources gone", {"a.txt", "b.txt", "sub/c.txt"}, 4},
      {"one of four sources gone", {"a.txt"}, 0},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = QStringLiteral("h%1").arg(++n);
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "d.txt"}) home.write(dir + "/src/" + name, name);
    const QString dest = home.file(dir + "/dest");
    const QString task = Task(dir, "DestMode=2\nSyncMode=1\n", {home.file(dir + "/src")}, dest);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QMap<QString, QByteArray> saved = Files(dest);
    ASSERT_EQ(saved.size(), 4);
    for (const QString& name : c.gone) ASSERT_TRUE(QFile::remove(home.file(dir + "/src/" + name)));
    EXPECT_EQ(Run(task), c.code) << Log().toStdString();
    if (c.code == 0) {
      EXPECT_EQ(Files(dest).size(), 3);
      EXPECT_FALSE(QFileInfo::exists(dest + "/a.txt"));
    } else {
      EXPECT_TRUE(Log().contains("Synchronization would delete 3 of 4 files")) << Log().toStdString();
      EXPECT_EQ(Files(dest), saved);
    }
  }
}

// Security copies beside the files, more of them than current files: the
// synchronisation keeps the copies of the files that stay, so the half rule
// does not count them. The deleted source's file goes with its copies.
TEST_F(Refusal, SecurityCopiesDoNotStopTheSynchronisation) {
  struct TCase {
    const char* name;
    const char* extra;
    int copies;  // each file's after three changes
  };
  const TCase cases[] = {
      {"numbered", "BakFiles=1\nBakSuffix=bak#3\n", 3},
      {"single", "BakFiles=1\n", 1},
      {"single, compressed", "BakFiles=1\nCompress=1\n", 1},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = QStringLiteral("s%1").arg(++n);
    const QString dest = home.file(dir + "/dest");
    QString task = Task(dir, "DestMode=2\nSyncMode=1\n" + QString(c.extra), {home.file(dir + "/src")}, dest);
    if (QString(c.extra).contains("Compress=1")) {
      QByteArray text = ReadWholeFile(task);
      text.replace("Compress=0\n", "");
      QFile file(task);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text);
    }
    const QStringList names = {"a.txt", "b.txt", "c.txt", "d.txt"};
    for (int round = 0; round < 4; ++round) {
      for (const QString& name : names) {
        const QString path = home.write(dir + "/src/" + name, QByteArray(10 + round, char('a' + round)));
        RunShell(QString("touch -m -d '202%1-01-02 03:04:05' ").arg(round) + Quote(path));
      }
      ASSERT_EQ(Run(task), 0) << Log().toStdString();
    }
    QMap<QString, QByteArray> saved = Files(dest);
    saved.remove("/$TimeStamp.vku");
    ASSERT_EQ(saved.size(), 4 * (1 + c.copies)) << QStringList(saved.keys()).join(" ").toStdString();
    ASSERT_TRUE(QFile::remove(home.file(dir + "/src/a.txt")));
    EXPECT_EQ(Run(task), 0) << Log().toStdString();
    QMap<QString, QByteArray> now = Files(dest);
    now.remove("/$TimeStamp.vku");
    for (auto it = saved.begin(); it != saved.end();) it = it.key().startsWith("/a.") ? saved.erase(it) : std::next(it);
    EXPECT_EQ(now, saved);
  }
}

// The file entries of a zip archive, as Python reads them.
QStringList ZipFiles(const QString& archive) {
  QByteArray out;
  if (RunShell("python3 -c 'import sys, zipfile; print(\"\\n\".join(n for n in zipfile.ZipFile(sys.argv[1]).namelist() "
               "if not n.endswith(\"/\")))' " + Quote(archive), &out) != 0)
    return {"unreadable"};
  QStringList names = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
  names.sort();
  return names;
}

// The archives in Dir besides Name.
QStringList OtherZips(const QString& dir, const QString& name) {
  QStringList zips = QDir(dir).entryList({"*.zip"}, QDir::Files);
  zips.removeAll(name);
  return zips;
}

// Of 20 source files, Gone are deleted: more than half of them takes nothing
// from the backup, in a synchronised folder as in an archive, on a local
// destination as on an FTP server.
TEST_F(Refusal, HalfTheSourceGoneLeavesTheBackupItHeld) {
  struct TCase {
    const char* name;
    bool zip;
    int gone;
    int code;
    bool ftp = false;
  };
  const TCase cases[] = {
      {"zip, 11 gone", true, 11, 4},
      {"zip, exactly half gone", true, 10, 0},
      {"copy, 11 gone", false, 11, 4},
      {"copy, exactly half gone", false, 10, 0},
      {"zip on a server, 11 gone", true, 11, 4, true},
      {"zip on a server, exactly half gone", true, 10, 0, true},
      {"copy on a server, 11 gone", false, 11, 4, true},
      {"copy on a server, exactly half gone", false, 10, 0, true},
  };
  home.write("server/.keep", "");
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  TPyFtpServer server(o);
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = QStringLiteral("half%1").arg(++n);
    QStringList names;
    for (int i = 0; i < 20; ++i) names << QStringLiteral("%1/f%2.txt").arg(i < 10 ? "photos" : "docs").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& name : names) home.write(dir + "/src/" + name, name.toUtf8());
    const QString layout = c.zip ? "DestMode=4\nZipName=b.zip\n" : "DestMode=2\nSyncMode=1\n";
    const QString dest = c.ftp ? home.file("server/" + dir) : home.file(dir + "/dest");
    const QString task =
        c.ftp ? WriteTaskText(home, dir + "/t.buj",
                              "[Global]\nFtpBackup=1\nLogName=" + home.file("run.log") + "\nLogFile=2\nCompress=0\n" +
                                  layout + "DirCount=1\n[Dir000]\nSource=" + home.file(dir + "/src") +
                                  "\nBackupMode=1\n[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(server.Port()) +
                                  "\nUsername=tester\nSubDir=/" + dir + "\nTimeout=10000\nPassword=" +
                                  EncryptString(StoredPasswordKey(), "secret", 64, false) + "\n")
              : Task(dir, layout, {home.file(dir + "/src")}, dest);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QMap<QString, QByteArray> saved = Files(dest);
    const QStringList archived = c.zip ? ZipFiles(dest + "/b.zip") : QStringList();
    if (c.zip) {
      ASSERT_EQ(archived.size(), 20);
    }

    for (int i = 0; i < c.gone; ++i) ASSERT_TRUE(QFile::remove(home.file(dir + "/src/" + names[i])));
    EXPECT_EQ(Run(task), c.code) << Log().toStdString();
    const bool refused = c.code != 0;
    if (!c.zip) {
      QMap<QString, QByteArray> now = Files(dest), before = saved;
      before.remove("/$TimeStamp.vku");
      now.remove("/$TimeStamp.vku");
      EXPECT_EQ(now.size(), refused ? 20 : 20 - c.gone);
      if (refused) {
        EXPECT_TRUE(Log().contains("Synchronization would delete 11 of 20 files")) << Log().toStdString();
        EXPECT_EQ(now, before);
      }
      continue;
    }
    // The new archive takes the name; the older one stays beside it, whole.
    EXPECT_EQ(ZipFiles(dest + "/b.zip").size(), 20 - c.gone);
    const QStringList kept = OtherZips(dest, "b.zip");
    if (!refused) {
      EXPECT_EQ(kept, QStringList());
      continue;
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("lacks %1 of the 20 files of the older one").arg(c.gone)))
        << Log().toStdString();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ZipFiles(dest + "/" + kept[0]), archived);
  }
}

// A subfolder on a file system of its own (a loop-mounted ext4) that is
// unmounted reads as an empty folder: the entry is not available, and
// neither synchronisation nor a new archive takes its files from the backup.
TEST_F(Refusal, AnUnmountedSubfolderLeavesTheBackupItHeld) {
  ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
  struct TCase {
    const char* name;
    const char* extra;
  };
  const TCase cases[] = {
      {"synchronised copy", "DestMode=2\nSyncMode=1\n"},
      {"zip archive", "DestMode=4\nZipName=b.zip\n"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = home.file(QStringLiteral("mnt%1").arg(++n));
    const QString photos = dir + "/src/photos";
    TExtDisk disk(dir + "/ext.img", photos);
    ASSERT_TRUE(disk.Mount());
    for (int i = 0; i < 10; ++i) {
      home.write(dir.mid(home.path().size() + 1) + QStringLiteral("/src/photos/p%1.jpg").arg(i), "photo");
      home.write(dir.mid(home.path().size() + 1) + QStringLiteral("/src/docs/d%1.txt").arg(i), "doc");
    }
    const QString dest = dir + "/dest";
    const QString task = Task(dir.mid(home.path().size() + 1), c.extra, {dir + "/src"}, dest);
    ASSERT_EQ(Run(task), 0) << Log().toStdString();
    const QMap<QString, QByteArray> saved = Files(dest);
    ASSERT_FALSE(saved.isEmpty());

    ASSERT_TRUE(disk.Unmount());
    EXPECT_EQ(Run(task), 3) << Log().toStdString();
    EXPECT_TRUE(Log().contains("The device of \"" + photos + "\" has changed since the last completed backup!"))
        << Log().toStdString();
    EXPECT_TRUE(Log().contains("Directory \"" + photos + "\" not available for backup!")) << Log().toStdString();
    EXPECT_EQ(Files(dest), saved);

    // Mounted again, the run goes on as before.
    ASSERT_TRUE(disk.Mount());
    EXPECT_EQ(Run(task), 0) << Log().toStdString();
    EXPECT_FALSE(Log().contains("has changed")) << Log().toStdString();
  }
}

// Runs in the test's process, with the planned mount points and the
// automounter's folder of the test (never the system's).
class NotReady : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    tables_ = SystemTables();
    TSystemTables t = tables_;
    t.Fstab = tmp.file("fstab");
    t.MountUnits = tmp.file("units");
    t.Media = {tmp.file("media")};
    SetSystemTables(t);
  }
  void TearDown() override {
    SetSystemTables(tables_);
  }
  int Run(const QString& dest, Prompter* prompter = nullptr) {
    const QString task = WriteTaskText(tmp, "t.buj", "[Global]\nDestination=" + dest + "\nLogName=" + tmp.file("run.log") +
                                                         "\nLogFile=2\nCompress=0\nDestMode=2\nDirCount=1\n"
                                                         "[Dir000]\nSource=" + tmp.file("src") + "\nBackupMode=1\n");
    QFile::remove(tmp.file("run.log"));
    THeadlessProgressView quiet(TVkLogSettings(), stderr, 0);
    THeadlessMainServices main;
    const TVkSettings prefs = FactorySettings();
    TBackupForm form(prefs);
    if (!prompter) return RunHeadlessJob(form, quiet, main, 0, task);
    // As a run that asks: the prompter answers.
    form.Prompts = prompter;
    form.ProgressWindow = &quiet;
    form.Copy.Progress = &quiet;
    form.Main = &main;
    form.SetExitCode(0);
    form.DoBackupJob(0, iaPrompt, tpNormal, task);
    return form.ExitCode;
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(tmp.file("run.log"))); }

  TLedgerSandbox state;
  TTempDir tmp;
  TProgramFolders folders_{tmp.path()};

 private:
  TSystemTables tables_;
};

TEST_F(NotReady, AnAbsentMediumOrAnUnmountedMountPointIsNeverCreated) {
  struct TCase {
    const char* name;
    const char* dest;     // below the test's folder
    const char* missing;  // the folder that must stay missing
  };
  const TCase cases[] = {
      {"medium below the automounter's folder", "media/user/BACKUP/vk", "media/user/BACKUP"},
      {"mount point of fstab", "fstabmnt/vk", "fstabmnt/vk"},
      {"mount point of a mount unit", "unitmnt/vk", "unitmnt/vk"},
  };
  tmp.write("src/a.txt", "a");
  QDir().mkpath(tmp.file("media/user"));
  QDir().mkpath(tmp.file("fstabmnt"));
  QDir().mkpath(tmp.file("unitmnt"));
  tmp.write("fstab", ("# planned\nLABEL=VKTEST " + tmp.file("fstabmnt") + " ext4 noauto 0 2\n").toUtf8());
  tmp.write("units/vk\\x2dtest.mount",
            ("[Unit]\nDescription=backup disk\n[Mount]\nWhat=/dev/disk/by-label/VKTEST\nWhere=" + tmp.file("unitmnt") +
             "\nType=ext4\n")
                .toUtf8());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(tmp.file(c.dest)), 2) << Log().toStdString();
    EXPECT_TRUE(Log().contains("  *** Drive \"" + tmp.file(c.dest) + "\" not ready!")) << Log().toStdString();
    EXPECT_TRUE(Log().contains("not available for backup!")) << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file(c.missing)));
  }
}

// Answers the medium question with Retry once, after the medium came (the
// planned mount point forgotten), and counts the questions.
struct TInsertingPrompter : THeadlessPrompter {
  explicit TInsertingPrompter(QString fstab) : THeadlessPrompter({}, nullptr), fstab_(std::move(fstab)) {}
  bool ConfirmRetry(const QString& text) override {
    asked << text;
    QFile::remove(fstab_);
    return asked.size() == 1;
  }
  QStringList asked;

 private:
  QString fstab_;
};

TEST_F(NotReady, ARunThatAsksWaitsForTheMediumAndThenWrites) {
  tmp.write("src/a.txt", "a");
  QDir().mkpath(tmp.file("fstabmnt"));
  tmp.write("fstab", ("LABEL=VKTEST " + tmp.file("fstabmnt") + " ext4 noauto 0 2\n").toUtf8());
  TInsertingPrompter prompter(tmp.file("fstab"));
  EXPECT_EQ(Run(tmp.file("fstabmnt/vk"), &prompter), 0) << Log().toStdString();
  ASSERT_EQ(prompter.asked.size(), 1);
  EXPECT_EQ(prompter.asked[0], "Drive \"" + tmp.file("fstabmnt/vk") + "\" not ready!\r\nPlease insert medium!");
  EXPECT_EQ(ReadWholeFile(tmp.file("fstabmnt/vk/a.txt")), "a");
}

// Answers the device question with Ignore and keeps what it was asked.
struct TIgnoringPrompter : THeadlessPrompter {
  TIgnoringPrompter() : THeadlessPrompter({}, nullptr) {}
  int Choose(const QString& title, const QString& text, const QStringList& buttons, int) override {
    asked << title + " | " + text;
    return buttons.indexOf("Ignore");
  }
  QStringList asked;
};

TEST_F(NotReady, ADeviceChangeAcceptedInARunThatAsksIsKeptFromThenOn) {
  ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
  tmp.write("src/a.txt", "a");
  TExtDisk disk(tmp.file("ext.img"), tmp.file("mnt"));
  ASSERT_TRUE(disk.Mount());
  ASSERT_EQ(Run(tmp.file("mnt/vk")), 0) << Log().toStdString();
  ASSERT_TRUE(disk.Unmount());
  TIgnoringPrompter prompter;
  EXPECT_EQ(Run(tmp.file("mnt/vk"), &prompter), 0) << Log().toStdString();
  ASSERT_EQ(prompter.asked.size(), 1);
  EXPECT_TRUE(prompter.asked[0].startsWith("Device changed | The device of \"" + tmp.file("mnt/vk") + "\" has changed"))
      << prompter.asked[0].toStdString();
  EXPECT_TRUE(Log().contains("- accepted")) << Log().toStdString();
  EXPECT_EQ(ReadWholeFile(tmp.file("mnt/vk/a.txt")), "a");
  // The new device is the one kept now: a quiet run goes on there.
  EXPECT_EQ(Run(tmp.file("mnt/vk")), 0) << Log().toStdString();
}

}  // namespace
