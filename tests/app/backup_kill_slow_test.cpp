// A run killed in the middle of a copy leaves nothing that a later run takes
// for up to date.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "engine/password_scrambler.h"
#include "support/fat_disk.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

QString Script(const TTempDir& home, const QString& task) {
  return QStringLiteral("cd '%1' && mkdir -p tmp && exec env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                        "XDG_STATE_HOME='%1/state' TMPDIR='%1/tmp' '%2' -force -prompt:quiet '%3' >/dev/null 2>&1")
      .arg(home.path(), QString::fromUtf8(VK_PROGRAM), task);
}

// Starts the program; returns its process id.
pid_t Start(const QString& script) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", script.toUtf8().constData(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A task backing up a 6 MiB file at 2000 kB/s to Dest with the Global lines
// Form: the copy takes about three seconds.
QString SlowTask(const TTempDir& home, const QString& dest = QString(), const QString& form = "Compress=0\nDestMode=2\n") {
  return WriteTaskText(home, "t.buj",
                       "[Global]\nDestination=" + (dest.isEmpty() ? home.file("dest") : dest) + "\nLogName=" +
                           home.file("run.log") + "\nLogFile=2\n" + form + "Speed=2000\nMaxLoad=0\nDirCount=1\n"
                           "[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n");
}

// Stops the process; false when it ended instead (it is then reaped).
bool Stop(pid_t pid) {
  if (kill(pid, SIGSTOP) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
}

// How far the stopped process has read the file Name, or -1 while it does not
// have it open.
qint64 ReadPosition(pid_t pid, const QString& name) {
  const QString proc = "/proc/" + QString::number(pid);
  for (const QString& fd : QDir(proc + "/fd").entryList(QDir::Files | QDir::System)) {
    if (QFileInfo(proc + "/fd/" + fd).symLinkTarget() != name) continue;
    for (const QByteArray& line : ReadWholeFile(proc + "/fdinfo/" + fd).split('\n'))
      if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
  }
  return -1;
}

// Sends Signal to the run while it copies Source (Size bytes): the process is
// caught stopped with the file partly read, gets the signal while stopped and
// handles it before it can read on. False when the run ended first.
bool SignalDuringCopy(pid_t pid, const QString& source, qint64 size, int signal) {
  const QString name = QFileInfo(source).canonicalFilePath();
  for (int poll = 0; poll < 60000; ++poll) {  // a bound far above any run's start
    if (!Stop(pid)) return false;
    const qint64 pos = ReadPosition(pid, name);
    const bool copying = pos > 0 && pos < size;
    if (copying && kill(pid, signal) != 0) return false;
    if (kill(pid, SIGCONT) != 0) return false;
    if (copying) return true;
    QThread::msleep(10);
  }
  return false;
}

TEST(BackupKill, AKilledCopyLeavesNoFileUnderItsFinalName) {
  TTempDir home;
  const QByteArray big = RandomBytes(6 << 20, 5);
  home.write("src/big.bin", big);
  home.write("src/small.txt", "small");
  const QString task = SlowTask(home);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "new copy" : "replacing copy");
    if (pass == 1) {
      // A finished backup first; then the source changes and the next run is killed.
      ASSERT_EQ(Wait(Start(Script(home, task))), 0);
      home.write("src/big.bin", RandomBytes(6 << 20, 6));
      ASSERT_EQ(RunShell("touch -d '+1 hour' '" + home.file("src/big.bin") + "'"), 0);
    }
    const pid_t pid = Start(Script(home, task));
    // Killed in the middle of the copy of the big file.
    ASSERT_TRUE(SignalDuringCopy(pid, home.file("src/big.bin"), 6 << 20, SIGKILL)) << "the run ended before the copy";
    Wait(pid);
    const QByteArray now = ReadWholeFile(home.file("dest/big.bin"));
    if (pass == 0) {
      EXPECT_FALSE(QFileInfo::exists(home.file("dest/big.bin")));
    } else {
      EXPECT_TRUE(now == big);  // the previous copy, whole
    }
    // The next run copies it again, completely.
    ASSERT_EQ(Wait(Start(Script(home, task))), 0) << ReadWholeFile(home.file("run.log")).toStdString();
    EXPECT_TRUE(ReadWholeFile(home.file("dest/big.bin")) == ReadWholeFile(home.file("src/big.bin")));
    const QStringList left = QDir(home.file("dest")).entryList({"*tmp*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
  }
}

// SIGINT cancels the run and SIGTERM cancels all: the program cleans up and
// ends with the cancel code, leaving no partial copy under the final name.
TEST(BackupKill, AnInterruptedRunEndsWithTheCancelCodeAndNoPartialCopy) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    TTempDir home;
    home.write("src/big.bin", RandomBytes(6 << 20, 7));
    const QString task = SlowTask(home);
    const pid_t pid = Start(Script(home, task));
    ASSERT_TRUE(SignalDuringCopy(pid, home.file("src/big.bin"), 6 << 20, signal)) << "the run ended before the copy";
    EXPECT_EQ(Wait(pid), 5) << ReadWholeFile(home.file("run.log")).toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.file("dest/big.bin")));
    const QStringList left = QDir(home.file("dest")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
  }
}

// Many small files, copied a few at a time: a run cancelled in their midst
// leaves each file either absent or whole with its source's time and logged
// as copied once, and nothing else; the next run copies the rest.
TEST(BackupKill, AnInterruptedRunOfManySmallFilesLeavesOnlyWholeLoggedCopies) {
  TTempDir home;
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i)
    home.write(QStringLiteral("src/d%1/f%2.bin").arg(i % 3).arg(i), RandomBytes(1 + i % 9000, unsigned(i)));
  const QString task =
      WriteTaskText(home, "t.buj",
                    "[Global]\nDestination=" + home.file("dest") + "\nLogName=" + home.file("run.log") +
                        "\nLogFile=2\nCompress=0\nDestMode=2\nMaxLoad=0\nDirCount=1\n[Dir000]\nSource=" +
                        home.file("src") + "\nBackupMode=1\n");
  const pid_t pid = Start(Script(home, task));
  // Caught stopped once some copies are in place and most are not.
  bool signalled = false;
  for (int poll = 0; poll < 60000 && !signalled; ++poll) {
    if (!Stop(pid)) break;
    QDirIterator it(home.file("dest"), QDir::Files, QDirIterator::Subdirectories);
    int copied = 0;
    while (it.hasNext() && copied < 100) {
      it.next();
      ++copied;
    }
    signalled = copied >= 100 && kill(pid, SIGINT) == 0;
    kill(pid, SIGCONT);
    if (!signalled) QThread::msleep(5);
  }
  ASSERT_TRUE(signalled) << "the run ended before a hundred copies";
  EXPECT_EQ(Wait(pid), 5) << ReadWholeFile(home.file("run.log")).toStdString();

  const QByteArray log = ReadWholeFile(home.file("run.log"));
  int present = 0;
  QDirIterator it(home.file("dest"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = path.mid(home.file("dest/").size());
    if (QFileInfo(path).isDir()) {
      EXPECT_TRUE(QFileInfo(home.file("src/" + rel)).isDir()) << rel.toStdString();
      continue;
    }
    ++present;
    SCOPED_TRACE(rel.toStdString());
    const QString source = home.file("src/" + rel);
    ASSERT_TRUE(QFileInfo::exists(source));
    EXPECT_TRUE(ReadWholeFile(path) == ReadWholeFile(source));
    EXPECT_EQ(QFileInfo(path).lastModified(), QFileInfo(source).lastModified());
    EXPECT_EQ(log.count("Copied: \"" + rel.toUtf8() + "\""), 1);
  }
  EXPECT_EQ(log.count("Copied: \""), present);
  EXPECT_GT(present, 0);
  EXPECT_LT(present, kFiles);

  ASSERT_EQ(Wait(Start(Script(home, task))), 0) << ReadWholeFile(home.file("run.log")).toStdString();
  QByteArray diff;
  EXPECT_EQ(RunShell("diff -r '" + home.file("src") + "' '" + home.file("dest") + "'", &diff), 0) << diff.toStdString();
}

// Every writer of a run killed in the middle of replacing its older file, on
// a file system without anonymous files: the old file stays as it was, and
// what the killed run left (a named temporary file, its work folder) is gone
// after the next run.
TEST(BackupKill, EachKilledWriterLeavesNothingPastTheNextRun) {
  TTempDir home;
  TFatDisk fat(home, 64);
  ASSERT_TRUE(fat.Mounted()) << "needs root, mkfs.vfat and a FAT driver (kernel or fusefat)";
  home.write("src/small.txt", "small");
  const QString password = EncryptString(StoredPasswordKey(), "a secret phrase", 64, false);
  const struct {
    const char* name;
    QString form;
    const char* made;  // what the run makes of big.bin
    bool fat;          // on FAT (fusefat fails writes after a seek back: not for zip archives)
  } rows[] = {
      {"copy", "Compress=0\nDestMode=2\n", "big.bin", true},
      {"gzip", "Compress=1\nDestMode=2\n", "big.bin.gz", true},
      {"encryption", "Compress=0\nDestMode=2\nEncrypt=1\nFixPassword=1\nPassword=" + password + "\n", "big.bin.enc",
       true},
      {"zip archive", "Compress=1\nDestMode=4\nZipName=set\n", "set.zip", false},
  };
  int seed = 8;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const QString dest = (r.fat ? fat.path() : home.path()) + "/" + QString::fromLatin1(r.name).replace(' ', '-');
    const QString made = dest + "/" + r.made;
    const QString task = SlowTask(home, dest, r.form);
    home.write("src/big.bin", RandomBytes(6 << 20, seed++));
    ASSERT_EQ(Wait(Start(Script(home, task))), 0) << ReadWholeFile(home.file("run.log")).toStdString();
    const QByteArray old = ReadWholeFile(made);
    ASSERT_FALSE(old.isEmpty());
    // A newer source; the run that replaces the copy is killed. Two hours
    // ahead: on FAT a time one hour off (within the time span) is taken for
    // a daylight-saving shift and the copy kept.
    home.write("src/big.bin", RandomBytes(6 << 20, seed++));
    ASSERT_EQ(RunShell("touch -d '+2 hours' '" + home.file("src/big.bin") + "'"), 0);
    QFile::remove(home.file("run.log"));
    const pid_t pid = Start(Script(home, task));
    ASSERT_TRUE(SignalDuringCopy(pid, home.file("src/big.bin"), 6 << 20, SIGKILL)) << "the run ended before the copy";
    EXPECT_EQ(Wait(pid), -1);
    EXPECT_TRUE(ReadWholeFile(made) == old);
    ASSERT_EQ(Wait(Start(Script(home, task))), 0) << ReadWholeFile(home.file("run.log")).toStdString();
    EXPECT_FALSE(ReadWholeFile(made) == old);
    const QStringList left = QDir(dest).entryList({"*tmp*", ".vaultkeep-*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
    // The folder of the task files' run locks stays; nothing else may.
    QStringList work =
        QDir(home.file("tmp/vaultkeep-" + QString::number(::geteuid()))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    work.removeAll(QStringLiteral("run"));
    EXPECT_TRUE(work.isEmpty()) << work.join(",").toStdString();
  }
}

}  // namespace
