#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>
#include <string>

#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

// The limit of a wait for a probe that is expected to end or answer by itself.
constexpr int kEnoughMs = 120000;

// Probe starts share one folder for the lock and the socket.
class SingleInstanceTest : public ::testing::Test {
 protected:
  QString Record() const { return QString::fromUtf8(ReadWholeFile(dir_.file("record"))); }

  // Starts a first instance and waits until it holds the instance.
  // Refusal: the text with which it refuses task files; empty: it takes them.
  std::unique_ptr<QProcess> StartFirst(const QString& refusal = QString()) {
    auto p = std::make_unique<QProcess>();
    if (!refusal.isEmpty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("VK_PROBE_REFUSE", refusal);
      p->setProcessEnvironment(env);
    }
    p->start(VK_INSTANCE_PROBE, {dir_.file("run"), dir_.file("record")});
    EXPECT_TRUE(p->waitForStarted(kEnoughMs));
    EXPECT_TRUE(p->waitForReadyRead(kEnoughMs));
    EXPECT_EQ(p->readLine().trimmed(), "first");
    return p;
  }

  struct TRun {
    int exitCode = -1;
    QByteArray role;
    QString err;
  };

  TRun RunSecond(const QStringList& args, const QString& answer = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!answer.isEmpty()) env.insert("VK_PROBE_ANSWER", answer);
    p.setProcessEnvironment(env);
    p.start(VK_INSTANCE_PROBE, QStringList{dir_.file("run"), dir_.file("record")} + args);
    TRun run;
    if (!p.waitForFinished(kEnoughMs)) {  // beyond the wait for a hung instance
      p.kill();
      p.waitForFinished();
      return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.role = p.readAllStandardOutput().trimmed();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
  }

  // Waits for the first instance to record Text.
  bool WaitForRecord(const QString& text) {
    for (int i = 0; i < kEnoughMs / 50; ++i) {
      if (Record() == text) return true;
      QThread::msleep(50);
    }
    return false;
  }

  static void Stop(QProcess& p) {
    p.kill();
    p.waitForFinished(5000);
  }

  TTempDir dir_;
};

TEST_F(SingleInstanceTest, PlainSecondStartShowsTheFirstAndEnds) {
  auto first = StartFirst();
  const TRun second = RunSecond({});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.role, "end");
  EXPECT_TRUE(WaitForRecord("show\n")) << Record().toStdString();

  // An automatic start ends quietly; batch and own-INI starts run beside it.
  EXPECT_EQ(RunSecond({"/auto"}).role, "end");
  EXPECT_EQ(RunSecond({"-force", "task"}).role, "unguarded");
  EXPECT_EQ(RunSecond({"/ini:/x.ini"}).role, "unguarded");
  EXPECT_EQ(RunSecond({"/edit", "x.buj"}).role, "unguarded");
  EXPECT_EQ(Record(), "show\n");
  Stop(*first);
}

TEST_F(SingleInstanceTest, TaskFilesAreHandedOver) {
  auto first = StartFirst();
  const QStringList tools = {dir_.write("my restore.rsj", "x"), dir_.write("c.CUJ", "x"), dir_.write("v.vfj", "x")};
  const QString backup = dir_.write("odd\nname.buj", "x");
  auto handedOver = [](const TRun& run) { return run.role == "end" && run.exitCode == 0 && run.err.isEmpty(); };
  // Restore, verify and clean-up tasks go to the editor without asking.
  QString expected;
  for (const QString& tool : tools) {
    EXPECT_TRUE(handedOver(RunSecond({tool}))) << tool.toStdString();
    expected += "task 0 " + tool + "\nshow\n";
  }
  // A backup task asks; "main window" and "edit" hand it over, "start" runs it here.
  EXPECT_TRUE(handedOver(RunSecond({backup}, "main")));
  EXPECT_TRUE(handedOver(RunSecond({backup}, "edit")));
  EXPECT_EQ(RunSecond({backup}, "start").role, "runself");
  EXPECT_EQ(RunSecond({backup}, "cancel").role, "end");
  // A missing file only brings the running instance forward.
  EXPECT_EQ(RunSecond({dir_.file("missing.buj")}).role, "end");
  expected += "asked " + backup + "\ntask 1 " + backup + "\nshow\n" +
              "asked " + backup + "\ntask 0 " + backup + "\nshow\n" +
              "asked " + backup + "\n" +
              "asked " + backup + "\n" +
              "show\n";
  EXPECT_TRUE(WaitForRecord(expected)) << Record().toStdString();
  Stop(*first);
}

TEST_F(SingleInstanceTest, TaskFileNotTakenEndsTheStartWithItsReason) {
  auto first = StartFirst("the editor window is already open");
  const QString backup = dir_.write("t.buj", "x");
  TRun refused = RunSecond({backup}, "main");
  EXPECT_EQ(refused.exitCode, 4);
  EXPECT_TRUE(refused.err.contains(backup) && refused.err.contains("the editor window is already open"))
      << refused.err.toStdString();

  // A hung instance takes the connection but never answers.
  ::kill(first->processId(), SIGSTOP);
  refused = RunSecond({backup}, "edit");
  ::kill(first->processId(), SIGCONT);
  EXPECT_EQ(refused.exitCode, 4);
  EXPECT_TRUE(refused.err.contains("does not answer")) << refused.err.toStdString();
  EXPECT_EQ(Record(), "asked " + backup + "\nasked " + backup + "\n");
  Stop(*first);
}

// The program itself, handing a task file to a running instance that has no
// window to open it in.
TEST_F(SingleInstanceTest, ProgramSaysWhyARunningInstanceDidNotTakeItsTask) {
  EnsureCoreApplication();
  TSingleInstance running(dir_.file("xdg/vaultkeep"));
  ASSERT_EQ(running.Check({}, "Caption", {}).Role, TInstanceRole::First);
  const QString task = dir_.write("my task.buj", "[Global]\n");
  QProcess second;
  QProcessEnvironment env;
  env.insert("PATH", "/usr/bin:/bin");
  env.insert("HOME", dir_.path());
  env.insert("XDG_CONFIG_HOME", dir_.file("cfg"));
  env.insert("XDG_STATE_HOME", dir_.file("state"));
  env.insert("XDG_RUNTIME_DIR", dir_.file("xdg"));
  second.setProcessEnvironment(env);
  second.start(VK_PROGRAM, {task});
  // The running instance answers from its event loop.
  for (int i = 0; i < 6000 && !second.waitForFinished(10); ++i) QCoreApplication::processEvents();
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitCode(), 4);
  const QString err = QString::fromUtf8(second.readAllStandardError());
  EXPECT_TRUE(err.contains(task) && err.contains("the running instance opens no task files")) << err.toStdString();
}

// The program as a second start takes its task name as a first start would,
// in its own current folder and task folder, and hands over the file it
// found; a name that finds none is said on standard error with exit code 1.
TEST_F(SingleInstanceTest, ASecondStartResolvesItsTaskNameAsAFirstStartWould) {
  EnsureCoreApplication();
  TSingleInstance running(dir_.file("xdg/vaultkeep"));
  ASSERT_EQ(running.Check({}, "Caption", {}).Role, TInstanceRole::First);
  QStringList taken;
  running.SetForwardTaskHandler([&taken](bool, const QString& name) {
    taken << name;
    return QString();
  });
  // The task folder is "Vaultkeep" in the documents folder.
  const QString gamma = dir_.write("Documents/Vaultkeep/Gamma.buj", "[Global]\n");
  const QString delta = dir_.write("Documents/Vaultkeep/Delta.buj", "[Global]\n");
  const QString here = dir_.write("work/here.buj", "[Global]\n");
  QDir().mkpath(dir_.file("work/sub"));
  const struct {
    const char* cwd;
    const char* name;
    QString found;  // empty: none
  } cases[] = {
      {"Documents/Vaultkeep", "Gamma.buj", gamma},  // relative: in the task folder
      {"work", "Gamma.buj", gamma},
      {"work", "Delta", delta},            // the extension may be left out
      {"work/sub", "../here.buj", here},   // a folder part of its own: the current folder
      {"work", "./here", here},
      {"work", "here.buj", QString()},     // not in the task folder
      {"work", "Missing", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cwd) + " " + c.name);
    taken.clear();
    QProcess second;
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("HOME", dir_.path());
    env.insert("XDG_CONFIG_HOME", dir_.file("cfg"));
    env.insert("XDG_STATE_HOME", dir_.file("state"));
    env.insert("XDG_RUNTIME_DIR", dir_.file("xdg"));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir_.file(c.cwd));
    second.start(VK_PROGRAM, {QString::fromLatin1(c.name)});
    for (int i = 0; i < 6000 && !second.waitForFinished(10); ++i) QCoreApplication::processEvents();
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    const QString err = QString::fromUtf8(second.readAllStandardError());
    if (c.found.isEmpty()) {
      EXPECT_EQ(second.exitCode(), 1);
      EXPECT_TRUE(taken.isEmpty());
      EXPECT_TRUE(err.contains(c.name) && err.contains("not found!")) << err.toStdString();
    } else {
      EXPECT_EQ(second.exitCode(), 0) << err.toStdString();
      EXPECT_EQ(taken, QStringList{c.found});
    }
  }
}

TEST_F(SingleInstanceTest, KilledInstanceLeavesNoBlock) {
  auto first = StartFirst();
  ::kill(first->processId(), SIGKILL);
  first->waitForFinished(5000);
  // The next start takes the instance over at once, stale socket and all.
  auto next = StartFirst();
  const TRun second = RunSecond({});
  EXPECT_EQ(second.role, "end");
  EXPECT_TRUE(WaitForRecord("show\n")) << Record().toStdString();
  Stop(*next);
}

}  // namespace
