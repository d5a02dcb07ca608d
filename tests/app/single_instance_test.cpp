#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>

#include "support/temp_dir.h"

namespace {

// Probe starts share one folder for the lock and the socket.
class SingleInstanceTest : public ::testing::Test {
 protected:
  QString Record() const { return QString::fromUtf8(ReadWholeFile(dir_.file("record"))); }

  // Starts a first instance and waits until it holds the instance.
  std::unique_ptr<QProcess> StartFirst() {
    auto p = std::make_unique<QProcess>();
    p->start(VK_INSTANCE_PROBE, {dir_.file("run"), dir_.file("record")});
    EXPECT_TRUE(p->waitForStarted(5000));
    EXPECT_TRUE(p->waitForReadyRead(10000));
    EXPECT_EQ(p->readLine().trimmed(), "first");
    return p;
  }

  struct TRun {
    int exitCode = -1;
    QByteArray role;
    qint64 ms = 0;
  };

  TRun RunSecond(const QStringList& args, const QString& answer = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!answer.isEmpty()) env.insert("VK_PROBE_ANSWER", answer);
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(VK_INSTANCE_PROBE, QStringList{dir_.file("run"), dir_.file("record")} + args);
    TRun run;
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished();
      return run;
    }
    run.ms = timer.elapsed();
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.role = p.readAllStandardOutput().trimmed();
    return run;
  }

  // Waits up to a few seconds for the first instance to record Text.
  bool WaitForRecord(const QString& text) {
    for (int i = 0; i < 100; ++i) {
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
  // The hand-over may take 2 s beyond a start that runs unguarded at once (a
  // sanitised program needs a while to load on a busy machine).
  const qint64 loading = RunSecond({"-force"}).ms;
  const TRun second = RunSecond({});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.role, "end");
  EXPECT_LT(second.ms, loading + 2000);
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
  const QString restore = dir_.write("my restore.rsj", "x");
  const QString backup = dir_.write("odd\nname.buj", "x");
  // Restore, verify and clean-up tasks go to the editor without asking.
  EXPECT_EQ(RunSecond({restore}).role, "end");
  // A backup task asks; "main window" and "edit" hand it over, "start" runs it here.
  EXPECT_EQ(RunSecond({backup}, "main").role, "end");
  EXPECT_EQ(RunSecond({backup}, "edit").role, "end");
  EXPECT_EQ(RunSecond({backup}, "start").role, "runself");
  EXPECT_EQ(RunSecond({backup}, "cancel").role, "end");
  // A missing file only brings the running instance forward.
  EXPECT_EQ(RunSecond({dir_.file("missing.buj")}).role, "end");
  const QString expected = "task 0 " + restore + "\nshow\n" +
                           "asked " + backup + "\ntask 1 " + backup + "\nshow\n" +
                           "asked " + backup + "\ntask 0 " + backup + "\nshow\n" +
                           "asked " + backup + "\n" +
                           "asked " + backup + "\n" +
                           "show\n";
  EXPECT_TRUE(WaitForRecord(expected)) << Record().toStdString();
  Stop(*first);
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
