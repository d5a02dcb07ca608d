// Backups of "/" run as root in a chroot whose "/" holds the system folders,
// the test's folders and /data (tests/app/small_root.sh): to FTP in the layouts
// that name folders after the source path, and to a local /backup that the
// task's folder filter leaves out; one that the walk reaches stays refused
// with the overlapping folder named. Another user swapping folders of /data
// for links to a root-only folder meanwhile gets nothing of it into a backup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include "engine/password_scrambler.h"
#include "platform/name_codec.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

QString Quote(const QString& s) { return "'" + s + "'"; }

// Every file below Dir by its path below Dir with its bytes; the time-stamp
// file and link files are left out.
QMap<QString, QByteArray> Tree(const QString& dir) {
  QMap<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith("$TimeStamp.vku") || path.endsWith(".vklink")) continue;
    files.insert(path.mid(dir.size() + 1), ReadWholeFile(path));
  }
  return files;
}

class BackupOfRoot : public ::testing::Test {
 protected:
  BackupOfRoot() {
    EXPECT_EQ(::geteuid(), 0u) << "a chroot is root's";
    ::chmod(EncodeFileName(home.path()).constData(), 0711);
    home.write("data/a.txt", "a\n");
    home.write("data/sub/b.txt", "b\n");
    home.write("server/.keep", "");
  }

  // A task backing up "/" with every folder of the chroot but /data left out
  // (and /backup unless DestWalked), with the Global lines Extra and the
  // sections Sections after its source.
  QString Task(const QString& extra, const QString& sections = {}, bool destWalked = false) {
    QStringList out = {"bin", "sbin", "lib", "lib32", "lib64", "libx32", "usr", "etc", "dev", "sys", "proc"};
    for (const QString& path : {QFileInfo(VK_PROGRAM).absolutePath(), home.path()})
      out << path.section('/', 1, 1);
    if (!destWalked) out << "backup";
    out.removeDuplicates();
    QString dir = "[Dir000]\nSource=/\nBackupMode=1\nIncludeDirs=0\nSubCount=" + QString::number(out.size()) + "\n";
    for (int i = 0; i < out.size(); ++i) dir += QStringLiteral("SubDir%1=%2/\n").arg(i, 3, 10, QLatin1Char('0')).arg(out[i]);
    return WriteTaskText(home, "t.buj",
                         "[Global]\nLogName=" + home.file("run.log") + "\nLogFile=3\nCompress=0\nIgnoreJunctions=0\n" +
                             extra + "DirCount=1\n" + dir + sections);
  }
  QString FtpSection(uint16_t port, const QString& folder) const {
    return "[Ftp]\nHost=127.0.0.1\nPort=" + QString::number(port) + "\nUsername=tester\nSubDir=" + folder +
           "\nTimeout=10000\nChangeNames=0\nPassword=" + EncryptString(StoredPasswordKey(), "secret", 64, false) + "\n";
  }
  // Runs Task in the chroot; its exit code.
  int Run(const QString& task) {
    QFile::remove(home.file("run.log"));
    const QString command = QStringLiteral("cd %1 && env -i PATH=/usr/bin:/bin HOME=%1 XDG_CONFIG_HOME=%1/cfg "
                                           "XDG_STATE_HOME=%1/state %2 -force -prompt:quiet %3 >%1/out 2>%1/err")
                                .arg(Quote(home.path()), Quote(VK_PROGRAM), Quote(task));
    return RunShell("bash " + Quote(VK_SOURCE_DIR "/tests/app/small_root.sh") + " " + Quote(home.path()) + " " +
                    Quote(QFileInfo(VK_PROGRAM).absolutePath()) + " " + Quote(command));
  }
  QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("run.log")) + ReadWholeFile(home.file("err"))); }

  TTempDir home;
};

TEST_F(BackupOfRoot, GoesToFtpInTheLayoutsThatNameFoldersAfterTheSource) {
  TPyFtpServer::TOptions o;
  o.Root = home.file("server");
  TPyFtpServer server(o);
  const QMap<QString, QByteArray> data = {{"a.txt", "a\n"}, {"sub/b.txt", "b\n"}};
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    const QString folder = "/root-" + QString::number(mode);
    ASSERT_EQ(Run(Task("FtpBackup=1\nDestMode=" + QString::number(mode) + "\n", FtpSection(server.Port(), folder))), 0)
        << Log().toStdString();
    QMap<QString, QByteArray> copied;
    for (const auto& [name, bytes] : Tree(home.file("server" + folder)).asKeyValueRange())
      copied.insert(name.section("data/", 1), bytes);
    EXPECT_EQ(copied, data) << Log().toStdString();
  }
}

TEST_F(BackupOfRoot, ALocalDestinationTheFilterLeavesOutIsNoOverlap) {
  const QString dest = "Destination=/backup\nDestMode=1\nSyncMode=1\n";
  ASSERT_EQ(Run(Task(dest)), 0) << Log().toStdString();
  EXPECT_EQ(Tree(home.file("backup")), (QMap<QString, QByteArray>{{"data/a.txt", "a\n"}, {"data/sub/b.txt", "b\n"}}));
  // An update finds it up to date and deletes nothing.
  ASSERT_EQ(Run(Task(dest)), 0) << Log().toStdString();
  EXPECT_TRUE(Log().contains("0 of 2 files copied")) << Log().toStdString();

  // The walk would reach it: refused, the source that overlaps named, nothing made.
  ASSERT_EQ(Run(Task("Destination=/data/backup\nDestMode=1\n")), 6) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Overlapping of source and destination directories is not allowed!")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Source: \"/\"")) << Log().toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("data/backup")));
  ASSERT_EQ(Run(Task(dest, {}, true)), 6) << Log().toStdString();
}

// Exchanges /data/dN with the link /data/lN over and over as the second user.
TEST_F(BackupOfRoot, FoldersSwappedForLinksDuringTheWalkAreNeverFollowed) {
  const QString secret = home.file("secret");
  home.write("secret/secret.txt", "root only\n");
  ::chmod(EncodeFileName(secret).constData(), 0700);
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 40; ++i) home.write(QStringLiteral("data/d%1/hers-%2.txt").arg(p).arg(i), "hers\n");
    ASSERT_EQ(::symlink(EncodeFileName(secret).constData(),
                        EncodeFileName(home.file(QStringLiteral("data/l%1").arg(p))).constData()),
              0);
  }
  ASSERT_EQ(RunShell("chown -Rh nobody:nogroup " + Quote(home.file("data"))), 0);
  const char* script =
      "import ctypes, os, sys\n"
      "libc = ctypes.CDLL(None, use_errno=True)\n"
      "os.chdir(sys.argv[1])\n"
      "first = True\n"
      "while not os.path.exists(sys.argv[2]):\n"
      "    for i in range(4):\n"
      "        if libc.renameat2(-100, b'd%d' % i, -100, b'l%d' % i, 2) != 0:\n"
      "            sys.exit('renameat2: %d' % ctypes.get_errno())\n"
      "    if first:\n"
      "        print('swapping', flush=True)\n"
      "        first = False\n";
  QProcess swapper;
  swapper.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c", script,
                            home.file("data"), home.file("stop")});
  ASSERT_TRUE(swapper.waitForStarted(60000) && swapper.waitForReadyRead(120000));
  const QString task = Task("Destination=/backup\nDestMode=1\nSyncMode=1\n");
  bool said = false;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const int code = Run(task);
    said = said || Log().contains("was replaced by a link or a file while it was backed up") ||
           Log().contains("Error scanning directory") || Log().contains("Error accessing directory");
    EXPECT_NE(code, 2) << Log().toStdString();
    EXPECT_NE(code, 6) << Log().toStdString();
    for (const auto& [name, bytes] : Tree(home.file("backup")).asKeyValueRange()) {
      EXPECT_FALSE(name.contains("secret")) << name.toStdString();
      EXPECT_NE(bytes, "root only\n") << name.toStdString();
    }
    EXPECT_FALSE(Log().contains("secret.txt")) << Log().toStdString();
  }
  EXPECT_TRUE(said) << "no run said it met a swapped folder";
  home.write("stop", "");
  ASSERT_TRUE(swapper.waitForFinished(120000));
  EXPECT_EQ(swapper.readAllStandardError(), QByteArray());
  EXPECT_EQ(ReadWholeFile(home.file("data/a.txt")), "a\n");
}

}  // namespace
