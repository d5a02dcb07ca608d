#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>

#include "support/temp_dir.h"

namespace {

// Runs the program in a home of its own; returns its exit status.
int RunProgram(const TTempDir& home, const QString& args, QByteArray* out, QByteArray* err) {
  const QString cmd = QStringLiteral("cd '%1' && env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                                     "XDG_RUNTIME_DIR='%1/run' '%2' %3 >'%1/out' 2>'%1/err'")
                          .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args);
  const int rc = RunShell(cmd);
  *out = ReadWholeFile(home.file("out"));
  *err = ReadWholeFile(home.file("err"));
  return rc;
}

TEST(Vaultkeep, AMissingTaskEndsWithCodeOneAndALogLine) {
  TTempDir home;
  QByteArray out, err;
  EXPECT_EQ(RunProgram(home, "-force -prompt:quiet missing.buj", &out, &err), 1) << err.toStdString();
  EXPECT_TRUE(out.isEmpty()) << out.toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("cfg/vaultkeep/vaultkeep.log")));
  EXPECT_TRUE(log.contains(" - File not found: /") && log.contains("/missing.buj")) << log.toStdString();
}

// The peak resident memory of the program run with Args in Home, in KiB, as
// the kernel counts it for the child; its exit status in Code.
int64_t PeakMemoryKiB(const TTempDir& home, const QString& args, int& code) {
  const QByteArray cmd = QStringLiteral("cd '%1' && exec env -i PATH=/usr/bin:/bin HOME='%1' XDG_CONFIG_HOME='%1/cfg' "
                                        "XDG_RUNTIME_DIR='%1/run' '%2' %3 >'%1/out' 2>'%1/err'")
                             .arg(home.path(), QString::fromUtf8(VK_PROGRAM), args)
                             .toUtf8();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.constData(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return usage.ru_maxrss;
}

// A task file far beyond the size of any task is refused by its size: the
// program never reads it, so its memory stays what a run that reads nothing takes.
TEST(Vaultkeep, AnOversizedTaskFileIsRefusedUnread) {
  TTempDir home;
  int code = 0;
  const int64_t idle = PeakMemoryKiB(home, "-force -prompt:quiet missing.buj", code);
  EXPECT_EQ(code, 1);
  // 300 MB of nothing on disk: a sparse file.
  ASSERT_EQ(RunShell("truncate -s 300M '" + home.file("big.buj") + "'"), 0);
  const int64_t big = PeakMemoryKiB(home, "-force -prompt:quiet '" + home.file("big.buj") + "'", code);
  const QByteArray err = ReadWholeFile(home.file("err"));
  EXPECT_NE(code, 0);
  EXPECT_TRUE(err.contains("larger than 256 MiB")) << err.toStdString();
  ASSERT_GT(idle, 0);
  EXPECT_LT(big, idle + 32 * 1024) << "idle " << idle << " KiB";
}

TEST(Vaultkeep, RefusesWhatItCannotDo) {
  TTempDir home;
  QByteArray out, err;
  EXPECT_EQ(RunProgram(home, "a.buj", &out, &err), 4);
  EXPECT_TRUE(err.contains("The main window needs a display")) << err.toStdString();
  // Without automatic tasks, all of them or slot 3 run nothing.
  EXPECT_EQ(RunProgram(home, "-force", &out, &err), 0) << err.toStdString();
  EXPECT_EQ(RunProgram(home, "-force '#3' Daily", &out, &err), 0) << err.toStdString();
  EXPECT_TRUE(out.isEmpty());
}

TEST(Vaultkeep, OptionsOfTheWholeCommandLine) {
  TTempDir home;
  QByteArray out, err;
  // Unknown options are ignored; an option file adds its lines; the INI, task
  // and log folders come from the command line.
  home.write("opts.txt", "-force ; batch\n-taskdir:tasks\n");
  const QString args = "-bogus @opts.txt -ini:'" + home.file("conf/my") + "' -logdir:logs missing";
  EXPECT_EQ(RunProgram(home, args, &out, &err), 1) << err.toStdString();
  const QString log = QString::fromUtf8(ReadWholeFile(home.file("tasks/logs/my.log")));
  EXPECT_TRUE(log.contains(home.file("tasks/missing.buj"))) << log.toStdString();
  EXPECT_TRUE(QDir(home.file("conf")).exists());
  // A missing option file is reported and the start goes on.
  EXPECT_EQ(RunProgram(home, "@nothere -force -prompt:quiet missing", &out, &err), 1);
  EXPECT_TRUE(err.contains("File \"nothere\" not found!")) << err.toStdString();
}

// The limit of a wait for the probe that is expected to end or answer by itself.
constexpr int kEnoughMs = 120000;

// A probe instance holds the program's instance while the program starts.
class VaultkeepInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_.start(VK_INSTANCE_PROBE, {home_.file("run/vaultkeep"), home_.file("record")});
    ASSERT_TRUE(probe_.waitForStarted(kEnoughMs));
    ASSERT_TRUE(probe_.waitForReadyRead(kEnoughMs));
    ASSERT_EQ(probe_.readLine().trimmed(), "first");
  }
  void TearDown() override {
    probe_.kill();
    probe_.waitForFinished(5000);
  }
  QString Record() const { return QString::fromUtf8(ReadWholeFile(home_.file("record"))); }
  bool WaitForRecord(const QString& text) {
    for (int i = 0; i < kEnoughMs / 50 && Record() != text; ++i) QThread::msleep(50);
    return Record() == text;
  }
  TTempDir home_;
  QProcess probe_;
  QByteArray out_, err_;
};

TEST_F(VaultkeepInstance, PlainStartShowsTheRunningInstance) {
  EXPECT_EQ(RunProgram(home_, "", &out_, &err_), 0) << err_.toStdString();
  EXPECT_TRUE(WaitForRecord("show\n")) << Record().toStdString();
}

TEST_F(VaultkeepInstance, TaskFileIsHandedOver) {
  const QString task = home_.write("my task.buj", "[Unicode]\n");
  EXPECT_EQ(RunProgram(home_, "'" + task + "'", &out_, &err_), 0) << err_.toStdString();
  EXPECT_TRUE(WaitForRecord("task 1 " + task + "\nshow\n")) << Record().toStdString();
}

TEST_F(VaultkeepInstance, BatchRunsBeside) {
  EXPECT_EQ(RunProgram(home_, "-force -prompt:quiet missing", &out_, &err_), 1) << err_.toStdString();
  EXPECT_TRUE(Record().isEmpty()) << Record().toStdString();
}

TEST_F(VaultkeepInstance, KilledInstanceLeavesNoBlock) {
  ::kill(probe_.processId(), SIGKILL);
  ASSERT_TRUE(probe_.waitForFinished(kEnoughMs));
  // The program takes the instance over: no hand-over, its own refusal.
  EXPECT_EQ(RunProgram(home_, "", &out_, &err_), 4);
  EXPECT_TRUE(err_.contains("The main window needs a display")) << err_.toStdString();
  EXPECT_TRUE(Record().isEmpty());
}

}  // namespace
