// Restore and clean-up task files that synchronise against a folder on a disk
// mounted by hand (a tmpfs the test mounts and unmounts, in no fstab): with the
// disk gone the folder is empty or on another device, and neither run
// deletes anything; a quiet run never deletes more than half of the other
// side's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <ctime>

#include "app/run_vaultkeep.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "support/program_folders.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"
#include "tools/restore_task.h"

namespace {

QString Quote(const QString& s) { return "'" + s + "'"; }

// Every file below Root with its bytes, by its path below Root.
QMap<QString, QByteArray> Files(const QString& root) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    files[f.mid(root.size())] = ReadWholeFile(f);
  }
  return files;
}

class ToolSync : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "mounting needs root";
    ASSERT_TRUE(QDir().mkpath(home.file("disk")));
  }
  void TearDown() override { Unmount(); }
  bool Mount() {
    mounted_ = RunShell("mount -t tmpfs -o size=4m vktest " + Quote(home.file("disk"))) == 0;
    return mounted_;
  }
  void Unmount() {
    if (mounted_) mounted_ = RunShell("umount " + Quote(home.file("disk"))) != 0;
  }
  // Writes Names below Dir (in the home), each Days old.
  void Make(const QString& dir, const QStringList& names, int days = 40) {
    for (const QString& name : names) {
      const QString path = home.write(dir + "/" + name, name.toUtf8());
      const time_t t = ::time(nullptr) - time_t(days) * 86400;
      const struct timespec times[2] = {{t, 0}, {t, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
  }
  // A restore task that restores Location into "target" and synchronises it
  // (or, with Clear, empties it first).
  QString RestoreTask(const QString& name, const QString& location, bool clear = false) {
    TRestoreTask task(prefs);
    task.Source = location;
    task.Dest = home.file("target");
    task.RestoreMode = rmFiles;
    task.Overwrite = orAll;
    task.Sync = !clear;
    task.ProtMode = 2;
    task.TaskLogName = home.file("tool.log");
    const QString file = home.file(name);
    EXPECT_TRUE(task.SaveTaskFile(file)) << task.SaveError.toStdString();
    // Emptying the destination is a key of task files only.
    if (clear) {
      TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
      ini.WriteBool("Restore", "ClearDest", true);
      ini.Save();
    }
    return file;
  }
  // A clean-up task that deletes the files of "bk" older than 30 days whose
  // source in Source is gone.
  QString CleanupTask(const QString& name, const QString& source) {
    return WriteTaskText(home, name,
                         "[Cleanup]\nDirectory=" + home.file("bk") + "\nMode=1\nTimeCount=30\nSubject=0\nSync=2\n"
                         "SyncDir=" + source + "\nLogFile=2\nLogName=" + home.file("tool.log") + "\n");
  }
  int Run(const QString& kind, const QString& task) {
    QFile::remove(home.file("tool.log"));
    return RunVaultkeep(home, "-" + kind + " -prompt:quiet " + Quote(task));
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("tool.log"))); }

  TTempDir home;
  TVkSettings prefs = FactorySettings();
  bool mounted_ = false;
};

// Restore: the disk holds the backup, the target the restored files.
// Clean-up: the disk holds the source, "bk" its backup.
TEST_F(ToolSync, AnEmptiedOrChangedFolderOfAnUnmountedDiskDeletesNothing) {
  struct TCase {
    const char* name;
    bool restore;
    bool ranBefore;   // a run completed while the disk was mounted
    bool clear;       // the restore empties the target instead of synchronising
    QStringList left; // what lies in the empty mount point then
    const char* line;
  };
  const QStringList all = {"a.txt", "b.txt", "sub/c.txt"};
  const TCase cases[] = {
      {"restore, never run", true, false, false, {}, "is empty: nothing in"},
      {"restore, run before", true, true, false, {}, "has changed since the last completed run!"},
      {"restore, other files there", true, true, false, {"a.txt", "b.txt"}, "has changed since the last completed run!"},
      {"restore emptying the target, never run", true, false, true, {}, "is empty: nothing in"},
      {"restore emptying the target, other files there", true, true, true, {"a.txt"},
       "has changed since the last completed run!"},
      {"clean-up, never run", false, false, false, {}, "is empty: nothing was deleted against it"},
      {"clean-up, run before", false, true, false, {}, "has changed since the last completed run!"},
      {"clean-up, other files there", false, true, false, {"a.txt", "b.txt"},
       "has changed since the last completed run!"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const QString kind = c.restore ? "restore" : "clean";
    const QString task = c.restore ? RestoreTask(QString("r%1.rsj").arg(n), home.file("disk"), c.clear)
                                   : CleanupTask(QString("c%1.cuj").arg(n), home.file("disk"));
    ASSERT_TRUE(Mount());
    Make("disk", all);
    if (c.restore)
      ASSERT_EQ(RunShell("rm -rf " + Quote(home.file("target"))), 0);
    else
      Make("bk", all);
    if (c.ranBefore) {
      ASSERT_EQ(Run(kind, task), 0) << Log().toStdString();
    }
    // The target holds what was restored before and a file of its own.
    if (c.restore) Make("target", c.ranBefore ? QStringList{"own.txt"} : all + QStringList{"own.txt"});
    const QString side = home.file(c.restore ? "target" : "bk");
    const QMap<QString, QByteArray> before = Files(side);
    ASSERT_GE(before.size(), 3);

    Unmount();
    ASSERT_FALSE(mounted_);
    Make("disk", c.left);
    EXPECT_EQ(Run(kind, task), 3) << Log().toStdString();
    EXPECT_TRUE(Log().contains(c.line)) << Log().toStdString();
    EXPECT_EQ(Files(side), before);
    ASSERT_EQ(RunShell("rm -rf " + Quote(home.file("disk")) + "/*"), 0);
  }
}

TEST_F(ToolSync, AQuietRunNeverDeletesMoreThanHalf) {
  struct TCase {
    const char* name;
    bool restore;
    QStringList gone;  // of the four files the backup holds
    int code;
    int left;          // files the other side holds afterwards
  };
  const QStringList all = {"a.txt", "b.txt", "sub/c.txt", "d.txt"};
  const TCase cases[] = {
      {"restore, three of four gone", true, {"a.txt", "b.txt", "sub/c.txt"}, 4, 4},
      {"restore, one of four gone", true, {"a.txt"}, 0, 3},
      {"clean-up, three of four gone", false, {"a.txt", "b.txt", "sub/c.txt"}, 3, 4},
      {"clean-up, one of four gone", false, {"a.txt"}, 0, 3},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    ASSERT_EQ(RunShell("rm -rf " + Quote(home.file("loc")) + " " + Quote(home.file("bk")) + " " +
                       Quote(home.file("target"))),
              0);
    QStringList kept = all;
    for (const QString& g : c.gone) kept.removeAll(g);
    QString task;
    if (c.restore) {
      Make("loc", kept);
      Make("target", all);
      task = RestoreTask(QString("h%1.rsj").arg(n), home.file("loc"));
    } else {
      Make("loc", kept);
      Make("bk", all);
      task = CleanupTask(QString("h%1.cuj").arg(n), home.file("loc"));
    }
    const QString side = home.file(c.restore ? "target" : "bk");
    EXPECT_EQ(Run(c.restore ? "restore" : "clean", task), c.code) << Log().toStdString();
    EXPECT_EQ(Files(side).size(), c.left) << Log().toStdString();
    if (c.code != 0) {
      EXPECT_TRUE(Log().contains("Synchronization would delete 3 of 4 files")) << Log().toStdString();
    }
  }
}

}  // namespace
