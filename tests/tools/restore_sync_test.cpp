// Synchronisation after a restore and the emptying of a destination: what
// they delete, and the folders they refuse to touch.
#include "tools/restore_sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/password_scrambler.h"
#include "platform/mount_table.h"
#include "run/run_log.h"
#include "tools/file_transfer_list.h"
#include "tools/restore_backup_fixture.h"
#include "tools/restore_scan.h"

namespace {

// The task lines that turn on encryption with a fixed password. A task file holds its password
// scrambled, so the plain phrase goes through EncryptString first, and the text ends in a newline
// so that it can follow other task lines.
QString CryptLines() {
  return "Encrypt=1\nFixPassword=1\nPassword=" + EncryptString(StoredPasswordKey(), "a secret phrase", 64, false) +
         "\n";
}

}  // namespace

// Runs the synchronisation by itself, without a restore before it. Sync returns just the log
// lines, so the counters of its last run are kept in members, and a test must read them before it
// calls Sync again.
class RestoreSync : public TRestoreBackupFixture {
 protected:
  // Synchronises Target with Backup; the log's lines.
  QStringList Sync(const QString& backup, const QString& target, const QString& root = "/") {
    TRunLog log(prefs);
    const QString logName = tmp.file("sync.log");
    EXPECT_EQ(log.OpenLogFile(2 | pmSummary, logName, false), 0);
    TRestoreScan scan(prefs);
    TRestoreSync sync(scan, log);
    sync.RootDir = root;
    TFileTransferList list;
    sync.Run(backup, target, list);
    // The sync object ends with this call, so its counters are copied out now.
    deleted = sync.Deleted;
    errors = sync.Errors;
    warnings = sync.Warnings;
    // Closed before the file is read back, so that the lines still buffered are in it.
    log.CloseLogFile();
    const QStringList lines = QString::fromUtf8(ReadWholeFile(logName)).remove(u'\r').split(u'\n');
    // Removed so that the next call, often in a loop, cannot find the lines of this one.
    QFile::remove(logName);
    return lines;
  }
  // Matches the log's wording exactly, six leading blanks included. A change to that message would
  // leave this list empty, even when files were deleted.
  static QStringList Deletions(const QStringList& log) { return log.filter("      File was deleted: "); }

  int deleted = 0, errors = 0, warnings = 0;
};

TEST_F(RestoreSync, DeletesExactlyTheSurplusFilesOfEveryStoredForm) {
  MakeTree();
  tmp.write("outside/keep.txt", "outside");
  struct {
    const char* name;
    QString extra;
  } cases[] = {
      {"copies", "DestMode=2\nCompress=0\n"},
      {"gzip", "DestMode=2\nCompress=1\n"},
      {"gzip encrypted", "DestMode=2\nCompress=1\n" + CryptLines()},
      {"encrypted", "DestMode=2\nCompress=0\n" + CryptLines()},
      {"zip per file", "DestMode=2\nCompress=1\nCompressAsZip=1\n"},
  };
  // Numbers the folders of each round. The backup reads n before the target raises it, so both get
  // the same number: b0 with t0, then b1 with t1.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString backup = tmp.file(QString("b%1").arg(n)), target = tmp.file(QString("t%1").arg(n++));
    ASSERT_EQ(Backup(backup, c.extra), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
    // The target starts as a full copy of the source, then gets four surplus files: a plain one,
    // one in a subfolder, a read-only one and a link to a file. The link to a folder, outlink, is
    // the fifth addition.
    ASSERT_EQ(RunShell("cp -a '" + tmp.file("src") + "' '" + target + "' && cd '" + target +
                       "' && echo s > surplus.txt && echo o > sub/deeper/old.bin && echo r > ro.txt && "
                       "chmod 444 ro.txt && ln -s '" + tmp.file("outside/keep.txt") + "' filelink && "
                       "ln -s '" + tmp.file("outside") + "' outlink"),
              0);
    const QStringList log = Sync(backup, target);
    QStringList gone = Deletions(log);
    // Sorted because the order in which the folders are walked is not part of what is tested.
    gone.sort();
    EXPECT_EQ(gone, QStringList({"      File was deleted: \"filelink\"", "      File was deleted: \"ro.txt\"",
                                 "      File was deleted: \"sub/deeper/old.bin\"",
                                 "      File was deleted: \"surplus.txt\""}))
        << log.join("\n").toStdString();
    // The four are filelink, ro.txt, sub/deeper/old.bin and surplus.txt; outlink leads to a folder
    // and is neither deleted nor counted.
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(errors, 0);
    // Whatever the backup holds stays, in every stored form; links are
    // removed as themselves, never followed.
    // Empty folders go, as nothing asked to restore them.
    EXPECT_EQ(TreeNames(target),
              TreeNames(tmp.file("src")).replace("d emptydir\n", "") + "l outlink -> " + tmp.file("outside") + "\n");
    EXPECT_EQ(ReadWholeFile(tmp.file("outside/keep.txt")), "outside");
  }
}

TEST_F(RestoreSync, RefusesRootsLinksAndMountPointsAndStaysOnItsFileSystem) {
  MakeTree();
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=2\nCompress=0\n"), 0);
  // Roots are refused by name alone: nothing here ever walks "/".
  EXPECT_FALSE(RestoreFolderRefusal("/", "/").isEmpty());
  // A closing slash must not hide that the folder is the root.
  EXPECT_FALSE(RestoreFolderRefusal(tmp.file("root") + "/", tmp.file("root")).isEmpty());
  // An empty text means that the folder may be synchronised; otherwise the text is the reason for
  // the refusal.
  EXPECT_TRUE(RestoreFolderRefusal(tmp.file("src"), "/").isEmpty());

  // Each folder to be refused holds an x.txt that the backup lacks. A synchronisation that went
  // ahead would delete it, so its survival proves the refusal.
  tmp.write("root/x.txt", "x");
  tmp.write("real/x.txt", "x");
  ASSERT_EQ(RunShell("ln -s real '" + tmp.file("link") + "'"), 0);
  // The table lists this folder as a mount point, but its device does not exist, so the folder
  // stays an ordinary one with nothing mounted. Its missing files would say nothing about the
  // backup.
  tmp.write("fstab", ("/dev/vk-absent " + tmp.file("planned") + " ext4 defaults 0 0\n").toUtf8());
  tmp.write("planned/x.txt", "x");
  const TSystemTables saved = SystemTables();
  TSystemTables tables = saved;
  tables.Fstab = tmp.file("fstab");
  SetSystemTables(tables);
  struct {
    const char* name;
    QString target, root, file;
  } refused[] = {
      {"drive root", tmp.file("root"), tmp.file("root"), tmp.file("root/x.txt")},
      {"link", tmp.file("link"), "/", tmp.file("real/x.txt")},
      {"unmounted mount point", tmp.file("planned"), "/", tmp.file("planned/x.txt")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const QStringList log = Sync(tmp.file("b"), c.target, c.root);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(log.filter("*** ").filter("Not synchronized: ").size(), 1) << log.join("\n").toStdString();
    EXPECT_EQ(ReadWholeFile(c.file), "x");
  }
  // The tables are shared by the whole process. Put back before the mount part, which must see the
  // real ones, and before later tests, whose temporary folder is another.
  SetSystemTables(saved);

  TTmpfsMount mount(tmp.file("t/m"));
  if (!mount.Mounted()) GTEST_SKIP() << "no tmpfs mount";
  tmp.write("t/x.txt", "x");
  tmp.write("t/top.txt", "top");  // held by the backup: fewer than half go
  // Of the three files directly in t, x.txt alone is surplus, so one of three is to be deleted.
  tmp.write("t/a.txt", "lower");
  tmp.write("t/m/y.txt", "y");
  tmp.write("t/m/sub/z.txt", "z");
  // The mount's root is refused; below a target the mount is never entered.
  QStringList log = Sync(tmp.file("b"), tmp.file("t/m"));
  EXPECT_EQ(log.filter("Not synchronized: ").size(), 1) << log.join("\n").toStdString();
  log = Sync(tmp.file("b"), tmp.file("t"));
  EXPECT_EQ(Deletions(log), QStringList({"      File was deleted: \"x.txt\""})) << log.join("\n").toStdString();
  // The backup holds neither y.txt nor z.txt, so they survive only because the walk stops at the
  // mount.
  EXPECT_EQ(ReadWholeFile(tmp.file("t/m/y.txt")), "y");
  EXPECT_EQ(ReadWholeFile(tmp.file("t/m/sub/z.txt")), "z");
}

TEST_F(RestoreSync, EmptiesOnlyASafeDestination) {
  tmp.write("backup/data.bin", "b");
  tmp.write("dest/a.txt", "a");
  tmp.write("dest/sub/b.txt", "b");
  tmp.write("outside/keep.txt", "k");
  ASSERT_EQ(RunShell("cd '" + tmp.file("dest") + "' && chmod 444 a.txt && ln -s '" + tmp.file("outside") +
                     "' out && ln -s '" + tmp.file("outside/keep.txt") + "' file && ln -s dest '" + tmp.file("blink") + "'"),
            0);
  // The destination is refused when it is a root, contains the backup or is the folder the archive
  // lies in. In the link case blink leads to dest, so blink/x.zip really lies in dest, which
  // comparing the plain paths would not show.
  struct {
    const char* name;
    QString dest, backup;
    bool allowed;
  } cases[] = {
      {"root", "/", tmp.file("backup"), false},
      {"holds the backup", tmp.path(), tmp.file("backup"), false},
      {"inside the backup", tmp.file("backup"), tmp.file("backup/set.zip"), false},
      {"backup through a link", tmp.file("dest"), tmp.file("blink/x.zip"), false},
      {"separate", tmp.file("dest"), tmp.file("backup"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClearDestRefusal(c.dest, c.backup, "/").isEmpty(), c.allowed);
  }
  // The read-only file, the subfolder and both links must all go, while the file and the folder
  // behind the links stay.
  EXPECT_TRUE(ClearDestination(tmp.file("dest")).isEmpty());
  EXPECT_EQ(TreeNames(tmp.file("dest")), QByteArray());
  EXPECT_EQ(ReadWholeFile(tmp.file("outside/keep.txt")), "k");

  TTmpfsMount mount(tmp.file("dest/m"));
  if (!mount.Mounted()) GTEST_SKIP() << "no tmpfs mount";
  tmp.write("dest/m/y.txt", "y");
  EXPECT_FALSE(ClearDestRefusal(tmp.file("dest/m"), tmp.file("backup"), "/").isEmpty());
  // A mount below the destination is enough for a refusal, not just a destination that is itself
  // one.
  EXPECT_FALSE(ClearDestRefusal(tmp.file("dest"), tmp.file("backup"), "/").isEmpty());
  // Should the mount appear after the check, emptying still leaves it alone.
  EXPECT_FALSE(ClearDestination(tmp.file("dest")).isEmpty());
  EXPECT_EQ(ReadWholeFile(tmp.file("dest/m/y.txt")), "y");
}

TEST_F(RestoreSync, ARestoreToTheDriveRootIsNeverSynchronised) {
  MakeTree();
  ASSERT_EQ(Backup(tmp.file("b"), "DestMode=0\nCompress=0\n"), 0);
  // Stands in for "/", so that a restore to the original place can target the root without
  // touching the real one.
  RootDir = tmp.file("root");
  tmp.write("root/surplus.txt", "s");
  TRestoreTask task(prefs);
  task.Source = tmp.file("b");
  task.Origin = true;
  task.Sync = true;
  task.Overwrite = orAll;
  const QStringList log = Restore(task);
  // The files came back below the injected root, and nothing there was deleted.
  EXPECT_EQ(ReadWholeFile(RootDir + tmp.file("src/top.txt")), "top") << log.join("\n").toStdString();
  EXPECT_EQ(ReadWholeFile(tmp.file("root/surplus.txt")), "s");
  EXPECT_EQ(log.filter("*** (1) R: Not synchronized: ").size(), 1) << log.join("\n").toStdString();
  EXPECT_TRUE(log.contains("      -> The folder is the root of the file system")) << log.join("\n").toStdString();
  // What was asked for did not happen: the run says so.
  EXPECT_EQ(RunStatus, "1 warning(s) during restore");
  // A single warning is enough for the error exit code, even though the files were restored.
  EXPECT_EQ(ExitCode, ecErrors);
}
