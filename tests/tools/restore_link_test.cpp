// Links in a restore: the link files of a backup become symbolic links once
// every file and folder is in place, and nothing a list names - however it
// was made - writes outside the restore's target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include "run/run_log.h"
#include "support/run_as.h"
#include "tools/restore_backup_fixture.h"
#include "tools/restore_copy.h"
#include "tools/restore_scan.h"

namespace {

QByteArray ReadLink(const QString& path) {
  char buf[4096];
  const ssize_t n = readlink(path.toUtf8().constData(), buf, sizeof buf);
  return n < 0 ? QByteArray("<no link>") : QByteArray(buf, int(n));
}

// Every name below Dir with its modification time, sorted.
QStringList Listing(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    struct stat st {};
    lstat(p.toUtf8().constData(), &st);
    out << p.mid(dir.size()) + ' ' + QString::number(st.st_mtime) + ' ' + QString::number(st.st_mode, 8);
  }
  out.sort();
  return out;
}

}  // namespace

class RestoreLink : public TRestoreBackupFixture {
 protected:
  // Scans the backup folder Folder (separate files) into Target() and runs
  // the copy stage with links, empty folders and permissions; the log.
  QStringList Restore(const QString& folder, ProgressView* progress = nullptr) {
    TFileTransferList list;
    TRestoreScan scan(prefs);
    TScanCounters counters;
    scan.ScanBackupTree(folder, Target(), counters, list, true);
    TRunLog log(prefs);
    const QString logName = tmp.file("restore.log");
    EXPECT_EQ(log.OpenLogFile(2 | pmSummary, logName, false), 0);
    TRestoreCopy copy(prefs, log);
    copy.Options.Links = true;
    copy.Options.EmptyDirs = true;
    copy.Options.Permissions = true;
    copy.Progress = progress;
    restored = warnings = errors = 0;
    copy.RestoreFileList(list, restored, warnings, errors);
    log.CloseLogFile();
    const QStringList lines = QString::fromUtf8(ReadWholeFile(logName)).split(u'\n');
    EXPECT_EQ(RunShell("rm '" + logName + "'"), 0);
    return lines;
  }
  static QStringList ErrorLines(const QStringList& log) {
    return log.filter(QRegularExpression("^  \\*\\*\\* \\(\\d+\\) R: "));
  }

  int restored = 0, warnings = 0, errors = 0;
};

// Links "a.b" and "a.c" of one folder both come back under their own names,
// pointing where they pointed, also to a name that is not UTF-8.
TEST_F(RestoreLink, FolderLinksComeBackAsSymbolicLinksToTheirTargets) {
  MakeTree();
  const QString absolute = tmp.file("src/sub/deeper");
  ASSERT_EQ(RunShell("cd '" + tmp.file("src") + "' && ln -s sub a.b && ln -s '" + absolute +
                     "' a.c && mkdir \"$(printf 'x\\351')\" && ln -s \"$(printf 'x\\351')\" latin"),
            0);
  const QString dest = tmp.file("d");
  ASSERT_EQ(Backup(dest, "DestMode=0\nCompress=0\n"), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
  const QString backup = dest + "/DrvR" + tmp.file("src");
  ASSERT_TRUE(QFileInfo::exists(backup + "/a.b.vklink"));
  ASSERT_TRUE(QFileInfo::exists(backup + "/a.c.vklink"));

  const QStringList log = Restore(backup);
  EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
  EXPECT_EQ(ReadLink(Target() + "a.b"), "sub");
  EXPECT_EQ(ReadLink(Target() + "a.c"), absolute.toUtf8());
  EXPECT_EQ(ReadLink(Target() + "latin"), "x\351");
  EXPECT_EQ(ReadLink(Target() + "dirlink"), "sub");
  EXPECT_FALSE(QFileInfo::exists(Target() + "a"));
  EXPECT_FALSE(QFileInfo::exists(Target() + "a.b.vklink"));
  // The files below the linked folder came back in the real folder.
  EXPECT_EQ(ReadWholeFile(Target() + "a.b/c.doc"), "c");

  // Again into the same target: the links there are kept or put right.
  ASSERT_EQ(RunShell("cd '" + Target() + "' && rm a.b && ln -s elsewhere a.b"), 0);
  const QStringList again = Restore(backup);
  EXPECT_EQ(errors, 0) << again.join("\n").toStdString();
  EXPECT_EQ(ReadLink(Target() + "a.b"), "sub");
  EXPECT_EQ(ReadLink(Target() + "a.c"), absolute.toUtf8());
}

// Keeps every total progress the copy stage shows.
class TTotalProgress : public TQuietProgressView {
 public:
  void SetTotalProgress(int percent) override { Shown << percent; }
  QList<int> Shown;
};

// Links count as restored but not among the files the total is taken of:
// files restored after them never take the total past a hundred.
TEST_F(RestoreLink, TheTotalProgressEndsAtAHundred) {
  MakeTree();
  ASSERT_EQ(RunShell("cd '" + tmp.file("src") + "' && ln -s sub a.b && ln -s sub/deeper a.c"), 0);
  const QString dest = tmp.file("d");
  ASSERT_EQ(Backup(dest, "DestMode=0\nCompress=0\n"), 0) << ReadWholeFile(tmp.file("run.log")).toStdString();
  TTotalProgress progress;
  const QStringList log = Restore(dest + "/DrvR" + tmp.file("src"), &progress);
  EXPECT_EQ(errors, 0) << log.join("\n").toStdString();
  EXPECT_EQ(ReadLink(Target() + "a.b"), "sub");
  ASSERT_FALSE(progress.Shown.isEmpty());
  EXPECT_EQ(progress.Shown.last(), 100);
  for (const int percent : progress.Shown) EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
}

// The link file's lines: a kind of 1 (a junction) or any other is a
// symbolic link; no target or no link file is an error entry.
TEST_F(RestoreLink, LinkFilesOfEveryKind) {
  const QString target = tmp.file("somewhere");
  const struct {
    const char* name;
    QByteArray text;  // null: no link file
    bool made;
  } cases[] = {
      {"two lines", "# Junction\r\n" + target.toUtf8() + "\r\n", true},
      {"junction", "# Junction\n" + target.toUtf8() + "\n1\n", true},
      {"kind 3", "\xEF\xBB\xBF# Junction\r\n" + target.toUtf8() + "\r\n 3\r\n", true},
      {"no target", "# Junction\r\n\r\n2\r\n", false},
      {"no target, junction", "# Junction\r\n\r\n1\r\n", false},
      {"missing", QByteArray(), false},
  };
  TRunLog log(prefs);
  const QString logName = tmp.file("links.log");
  ASSERT_EQ(log.OpenLogFile(2 | pmSummary, logName, false), 0);
  TRestoreCopy copy(prefs, log);
  ASSERT_EQ(RunShell("mkdir -p '" + Target() + "'"), 0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = tmp.file(QString("links/l%1.vklink").arg(n));
    const QString link = Target() + QString("l%1").arg(n++);
    if (!c.text.isNull()) tmp.write(file.mid(tmp.path().size() + 1), c.text);
    EXPECT_EQ(copy.CreateLinkFromFile(file, link), c.made);
    EXPECT_EQ(ReadLink(link), c.made ? target.toUtf8() : QByteArray("<no link>"));
  }
  log.CloseLogFile();
  const QStringList entries = ErrorLines(QString::fromUtf8(ReadWholeFile(logName)).split(u'\n'));
  ASSERT_EQ(entries.size(), 3) << entries.join("\n").toStdString();
  EXPECT_TRUE(entries[0].contains("Error creating symbolic link: ") && entries[0].contains(Target() + "l3"));
  EXPECT_TRUE(entries[1].contains("Error creating folder link: ") && entries[1].contains(Target() + "l4"));
  EXPECT_TRUE(entries[2].contains("File not found: \"" + tmp.file("links/l5.vklink") + "\""));
}

// A list made to write elsewhere: a link file followed by files below the
// link's name, and a folder of the target that is a link to a folder
// outside. Nothing outside changes; each refusal is an error entry.
TEST_F(RestoreLink, AHostileListWritesNothingOutsideTheTarget) {
  const QString outside = tmp.file("outside");
  tmp.write("outside/keep.txt", "outside");
  tmp.write("elsewhere/x/keep.txt", "elsewhere");
  ASSERT_EQ(RunShell("touch -d '2001-02-03 04:05:06' '" + tmp.file("elsewhere/x") + "' '" + outside + "'"), 0);
  const QStringList outsideBefore = Listing(outside), elsewhereBefore = Listing(tmp.file("elsewhere"));

  // The backup: "d.vklink" stands for a link to Outside, and "d/" follows
  // with a file; "sub/" holds a file and a folder.
  tmp.write("bk/d.vklink", "\xEF\xBB\xBF# Junction\r\n" + outside.toUtf8() + "\r\n2\r\n");
  tmp.write("bk/d/evil.txt", "evil");
  tmp.write("bk/sub/c.txt", "c");
  tmp.write("bk/sub/x/y.txt", "y");
  // At the target, "sub" is a link to a folder outside.
  ASSERT_EQ(RunShell("mkdir -p '" + Target() + "' && ln -s '" + tmp.file("elsewhere") + "' '" + Target() + "sub'"),
            0);

  const QStringList log = Restore(tmp.file("bk"));
  EXPECT_EQ(Listing(outside), outsideBefore);
  EXPECT_EQ(Listing(tmp.file("elsewhere")), elsewhereBefore);
  // The file went into a real folder "d"; the link, made last, found it there.
  EXPECT_EQ(ReadWholeFile(Target() + "d/evil.txt"), "evil");
  EXPECT_EQ(ReadLink(Target() + "d"), "<no link>");
  // One entry for each refused folder and file, naming the link.
  const QStringList entries = ErrorLines(log);
  EXPECT_EQ(entries.size(), 5) << log.join("\n").toStdString();
  EXPECT_EQ(entries.filter("Error creating symbolic link").size(), 1);
  EXPECT_EQ(entries.filter("Restoring " + tmp.file("bk/sub/")).size(), 2);
  EXPECT_EQ(log.filter("symbolic link \"" + Target() + "sub\"").size(), 4);
  // The two files and the link.
  EXPECT_EQ(errors, 3);
}

// A chain of 300 folders whose paths outgrow what one system call takes comes
// back whole, each folder with its file; a link planted at the target halfway
// down stops the files at and below it, and nothing is written where it leads.
TEST_F(RestoreLink, AFolderChainBeyondThePathLimitComesBackAndStopsAtALink) {
  const QString outside = tmp.file("outside");
  ASSERT_EQ(RunShell("mkdir '" + outside + "'"), 0);
  // Folders of 20 letters: 300 levels make paths of more than 6,000 bytes.
  const QString chain = R"(
import os, sys
def chain(root, levels, write):
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for level in range(1, levels + 1):
        os.mkdir("folder-of-20-letters", dir_fd=fd)
        sub = os.open("folder-of-20-letters", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = sub
        if write:
            f = os.open("f.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(f, b"level %d\n" % level)
            os.close(f)
    return fd
os.makedirs(sys.argv[1])
os.close(chain(sys.argv[1], 300, True))
os.makedirs(sys.argv[2])
fd = chain(sys.argv[2], 149, False)
os.symlink(sys.argv[3], "folder-of-20-letters", dir_fd=fd)
)";
  ASSERT_EQ(RunShell("/usr/bin/python3 -c '" + chain + "' '" + tmp.file("bk") + "' '" + Target() + "' '" + outside + "'"),
            0);

  Restore(tmp.file("bk"));
  // Files of levels 150 to 300 lie below the link: refused, each an error.
  EXPECT_EQ(errors, 151);
  EXPECT_EQ(restored, 300);
  EXPECT_TRUE(QDir(outside).isEmpty());
  const QString check = R"(
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for level in range(1, 150):
    sub = os.open("folder-of-20-letters", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
    os.close(fd)
    fd = sub
    f = os.open("f.txt", os.O_RDONLY | os.O_NOFOLLOW, dir_fd=fd)
    assert os.read(f, 100) == b"level %d\n" % level, level
    os.close(f)
assert os.readlink("folder-of-20-letters", dir_fd=fd) == sys.argv[2]
)";
  EXPECT_EQ(RunShell("/usr/bin/python3 -c '" + check + "' '" + Target() + "' '" + outside + "'"), 0);

  // Without the link the whole chain comes back.
  ASSERT_EQ(RunShell("rm -rf '" + Target() + "'"), 0);
  Restore(tmp.file("bk"));
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(restored, 300);
  const QString whole = R"(
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for level in range(1, 301):
    sub = os.open("folder-of-20-letters", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
    os.close(fd)
    fd = sub
    f = os.open("f.txt", os.O_RDONLY | os.O_NOFOLLOW, dir_fd=fd)
    assert os.read(f, 100) == b"level %d\n" % level, level
    os.close(f)
assert os.listdir(fd) == ["f.txt"]
)";
  EXPECT_EQ(RunShell("/usr/bin/python3 -c '" + whole + "' '" + Target() + "'"), 0);
}

// Root restores into a folder of another user: the folder keeps its owner,
// mode and ACL; the folders below it take the backup's.
TEST_F(RestoreLink, TheTargetKeepsItsOwnerAndModeTheFoldersBelowTakeTheBackups) {
  ASSERT_EQ(geteuid(), 0u) << "the target belongs to another user";
  tmp.write("bk/top.txt", "top");
  tmp.write("bk/sub/s.txt", "s");
  ASSERT_EQ(RunShell("chmod 0755 '" + tmp.file("bk") + "' && chmod 0705 '" + tmp.file("bk/sub") + "'"), 0);
  ASSERT_EQ(RunShell("mkdir '" + Target() + "' && chown nobody:nogroup '" + Target() + "' && chmod 0750 '" +
                     Target() + "' && setfacl -m u:daemon:rx '" + Target() + "'"),
            0);
  QByteArray before;
  ASSERT_EQ(RunShell("stat -c '%U:%G %a' '" + Target() + "' && getfacl -cp '" + Target() + "'", &before), 0);

  Restore(tmp.file("bk"));
  EXPECT_EQ(errors, 0);
  QByteArray after;
  RunShell("stat -c '%U:%G %a' '" + Target() + "' && getfacl -cp '" + Target() + "'", &after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Listing(Target()).filter(QRegularExpression("^sub ")).value(0).section(' ', 2), "40705");
  EXPECT_EQ(ReadWholeFile(Target() + "sub/s.txt"), "s");
}

// Root restores her folders, their files, links and permissions while she
// exchanges the folders with links to a folder only root may change, over
// and over: nothing is made, changed or linked in that folder.
TEST_F(RestoreLink, HerFoldersExchangedWithLinksDuringTheRestoreLeaveARootOnlyFolderAsItWas) {
  ASSERT_EQ(geteuid(), 0u) << "the second user races root's restore";
  constexpr int kPairs = 4;
  const QString secret = tmp.file("secret");
  tmp.write("secret/keep.txt", "root only");
  for (int p = 0; p < kPairs; ++p) {
    const QString d = QStringLiteral("bk/d%1/").arg(p);
    for (int i = 0; i < 10; ++i) tmp.write(d + QStringLiteral("f%1.txt").arg(i), "hers");
    for (int i = 0; i < 20; ++i)
      tmp.write(d + QStringLiteral("ln%1.vklink").arg(i), "\xEF\xBB\xBF# Junction\r\n/usr\r\n2\r\n");
    tmp.write(d + "sub/s.txt", "below");
    ASSERT_EQ(RunShell(QStringLiteral("mkdir -p '%1d%2' && ln -s '%3' '%1l%2'").arg(Target()).arg(p).arg(secret)), 0);
  }
  ASSERT_EQ(RunShell("chmod 0777 '" + tmp.file("bk") + "'/* && chmod 0711 '" + tmp.path() + "' && chmod 0700 '" +
                     secret + "' && chown -Rh nobody:nogroup '" + Target() + "'"),
            0);
  const auto secretState = [&] {
    QByteArray out;
    RunShell("cd '" + secret + "' && find . -printf '%p %y %m %U %G %T@ %l\\n' | sort", &out);
    return out;
  };
  const QByteArray before = secretState();

  TFolderSwapper swapper(Target().chopped(1), kPairs);
  ASSERT_TRUE(swapper.Swapping()) << swapper.Stop().toStdString();
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Restore(tmp.file("bk"));
    ASSERT_EQ(secretState(), before);
  }
  EXPECT_EQ(swapper.Stop(), QByteArray());
  EXPECT_EQ(secretState(), before);
}
