#include "run/copy_supervision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/archive/zip_write.h"
#include "engine/core/progress_view.h"
#include "engine/copy_thread.h"
#include "engine/core/file_errors.h"
#include "engine/core/pause_event.h"
#include "engine/worker_poll.h"
#include "support/ledger_sandbox.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

// A clock that only moves when the waiter sleeps: each sleep advances it by
// Step ms (at least the asked time) and yields a little real time to the
// workers; a wait that the worker ends early advances it by Step only, as a
// woken waiter does. OnPump runs after every pump with the fake time.
class TFakeHost : public RunHost {
 public:
  void pump() override {
    if (OnPump) OnPump(now);
  }
  void sleepMs(int ms) override {
    now += std::max<int64_t>(ms, Step);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  bool waitMs(TEvent& done, int ms) override {
    const bool woken = done.WaitFor(std::chrono::milliseconds(5));
    now += woken ? Step : std::max<int64_t>(ms, Step);
    return woken;
  }
  int64_t tickMs() override { return now; }

  int64_t now = 1000000;
  int64_t Step = 1;
  std::function<void(int64_t)> OnPump;
};

struct TRecordingProgress : ProgressView {
  void SetPrompt(const QString&) override {}
  void SetAction(TFileAction) override {}
  void SetStepSize(int64_t b) override { stepSize = b; }
  void SetStepProgress(int p) override {
    percents.push_back(p);
    if (p == 100 && clock && !reportedAll) reportedAll = *clock;
  }
  void AddTotalProgress(int) override {}
  void SetTempTotalProgress(int) override {}
  void SetElapsedMs(int64_t) override {}
  void SetSpeed(int64_t s) override { speed = s; }
  void SetTotalText(const QString&) override {}
  void Repaint() override {}
  bool Stopped() const override { return stopped; }
  void SetStopped(bool v) override { stopped = v; }
  int ShowStatus(TResultStatus, const QString&, const QString&, const QString&, uint32_t, int) override {
    return srActionNone;
  }
  int64_t stepSize = 0;
  std::vector<int> percents;
  int64_t speed = 0;
  bool stopped = false;
  const int64_t* clock = nullptr;
  int64_t reportedAll = 0;  // fake time of the first report of 100 %
};

// A worker that announces Size bytes, reports Reports equal steps, then waits
// until it is released or cancelled. The flag outlives an abandoned worker.
class TFakeWorker : public TCopyThread {
 public:
  TFakeWorker(int64_t size, int reports, std::shared_ptr<std::atomic<bool>> release)
      : TCopyThread(QStringLiteral("/nonexistent/a"), QStringLiteral("/nonexistent/b"), 0),
        size_(size), reports_(reports), release_(std::move(release)) {}

 protected:
  void Execute() override {
    DoProgress(acCopy, true, -size_);
    for (int i = 1; i <= reports_ && !GetUserBreak(); ++i) DoProgress(acCopy, true, size_ * i / reports_);
    while (!release_->load() && !GetUserBreak()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FinishThread(GetUserBreak() ? errUserBreak : 0);
  }

 private:
  int64_t size_;
  int reports_;
  std::shared_ptr<std::atomic<bool>> release_;
};

class CopySupervision : public ::testing::Test {
 protected:
  void SetUp() override {
    sup.Progress = &progress;
    progress.clock = &host.now;
  }
  std::unique_ptr<TCopyThread> Worker(int64_t size, int reports) {
    auto w = std::make_unique<TFakeWorker>(size, reports, release);
    w->SetOnProgress(sup.ProgressHandler());
    return w;
  }
  int Wait(std::unique_ptr<TCopyThread> w) {
    QString msg;
    int ratio = 0;
    return sup.WaitForCopyThread(w, msg, ratio);
  }

  TFakeHost host;
  TCopySupervision sup{host};
  TRecordingProgress progress;
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(CopySupervision, AStalledWorkerIsAbandonedAfterTheTimeOut) {
  sup.CopyTimeout = 10;
  host.Step = 5;
  const int result = Wait(Worker(1000, 1));
  EXPECT_EQ(result & 0xFFF, cwTimeout);
  // Ten seconds after the last report, detected within a few ticks.
  ASSERT_GT(progress.reportedAll, 0);
  EXPECT_GE(host.now - progress.reportedAll, 10000);
  EXPECT_LE(host.now - progress.reportedAll, 10000 + 200);
  EXPECT_EQ(sup.CopyThread, nullptr);
  EXPECT_EQ(progress.percents.back(), 100);
}

TEST_F(CopySupervision, NoTimeOutMeansNoTimeOut) {
  sup.CopyTimeout = 0;
  host.Step = 1000;
  host.OnPump = [this](int64_t now) {
    if (now > 1000000 + 3600 * 1000) release->store(true);
  };
  EXPECT_EQ(Wait(Worker(1000, 1)) & 0xFFF, 0);
}

TEST_F(CopySupervision, APausedWorkerNeverTimesOut) {
  sup.CopyTimeout = 10;
  const int64_t start = host.now;
  bool paused = false;
  host.Step = 10;
  host.OnPump = [&](int64_t now) {
    if (!paused && sup.CopyThread) {
      sup.PauseCopy(true);
      paused = true;
    }
    if (paused && now - start > 60000 && sup.CopyThread && sup.CopyThread->Paused()) {
      release->store(true);
      sup.PauseCopy(false);
    }
  };
  EXPECT_EQ(Wait(Worker(1000, 1)) & 0xFFF, 0);
  EXPECT_GT(host.now - start, 60000);
  // The pause is left out of the next rate interval.
  EXPECT_GE(sup.SuspTime, 60000);
}

TEST_F(CopySupervision, CancelAllStopsTheWorkerAndTheRun) {
  sup.CopyTimeout = 10;
  host.OnPump = [this](int64_t now) {
    if (now > 1000100 && sup.BuStatus == bsOK) sup.CancelCopy(true);
  };
  EXPECT_EQ(Wait(Worker(1000, 1)) & 0xFFF, errUserBreak);
  EXPECT_EQ(sup.BuStatus, bsCancelAll);
  EXPECT_TRUE(progress.stopped);
}

TEST_F(CopySupervision, TheSpeedLimitHoldsTheConfiguredRate) {
  // 100 kByte/s, a report every 100,000 bytes: one report per second.
  sup.MaxRate = 100;
  release->store(true);
  const int64_t start = host.now;
  EXPECT_EQ(Wait(Worker(500000, 5)) & 0xFFF, 0);
  EXPECT_GE(host.now - start, 5000);
  // Never held back much longer; a worker slow to be scheduled on a loaded
  // machine costs a wait or two of fake time, not half the run.
  EXPECT_LE(host.now - start, 5000 + 2500);
  EXPECT_NEAR(double(sup.CopySpeed), 100000.0, 2000.0);
  EXPECT_EQ(progress.stepSize, 500000);
  EXPECT_EQ(progress.percents, (std::vector<int>{0, 20, 40, 60, 80, 100, 100}));
}

TEST_F(CopySupervision, WithoutALimitNothingIsHeldBack) {
  release->store(true);
  const int64_t start = host.now;
  EXPECT_EQ(Wait(Worker(500000, 5)) & 0xFFF, 0);
  EXPECT_LT(host.now - start, 5000);
}

// An archive adding a real file of some megabytes under the watchdog, as the
// run's archives do.
class ArchiveSupervision : public CopySupervision {
 protected:
  void SetUp() override {
    CopySupervision::SetUp();
    source = tmp.write("big.bin", RandomBytes(24 << 20, 11));
    zip = std::make_unique<TZipWrite>(tmp.file("a.zip"), tmp.path(), 0, QByteArray());
    zip->SetOnProgress(sup.ProgressHandler());
    zip->SetOnTimeout([this] { return sup.CopyTimedOut(); });
    sup.ZipArchive = zip.get();
    previous = &RunHost::current();
    RunHost::setCurrent(&sup.Host());
  }
  void TearDown() override {
    RunHost::setCurrent(previous);
    sup.ZipArchive = nullptr;
  }
  // 0, or the code word of the failed addition.
  int Add() {
    sup.WatchArchive(true);
    int code = 0;
    try {
      zip->AddFile(source, true);
    } catch (const EZipError& e) {
      code = e.ZipError;
    }
    sup.WatchArchive(false);
    return code;
  }

  TTempDir tmp;
  QString source;
  std::unique_ptr<TZipWrite> zip;
  RunHost* previous = nullptr;
};

TEST_F(ArchiveSupervision, AnEntryWithoutProgressTimesOutAndTheArchiveStaysUsable) {
  sup.CopyTimeout = 1;
  host.Step = 2000;  // every wait outlasts the time-out
  EXPECT_EQ(CopyErrorNumber(Add()), errUserBreak);
  EXPECT_TRUE(zip->IsEmpty());
  EXPECT_NO_THROW(zip->WriteDirectory());
}

TEST_F(ArchiveSupervision, ASuspendedArchiveNeverTimesOut) {
  sup.CopyTimeout = 10;
  host.Step = 10;
  const int64_t start = host.now;
  bool paused = false, resumed = false;
  host.OnPump = [&](int64_t now) {
    // Paused once its worker has reported, resumed a fake minute later.
    if (!paused && !progress.percents.empty() && progress.percents.back() > 0) {
      sup.PauseCopy(true);
      paused = true;
    }
    if (paused && !resumed && now - start > 60000) {
      sup.PauseCopy(false);
      resumed = true;
    }
  };
  EXPECT_EQ(Add(), 0);
  EXPECT_TRUE(resumed) << "the entry was added before the pause";
  EXPECT_FALSE(zip->IsEmpty());
}

// Waits in real time and far longer than asked: only the worker can end a
// wait early, by a progress call that needs the main thread or by finishing.
class TStretchingHost : public RunHost {
 public:
  // Beyond what a loaded machine takes: a wait that reaches it was not woken.
  static constexpr int kStretchedMs = 120000;
  struct TWait {
    int askedMs;
    std::chrono::steady_clock::duration took;
  };
  bool waitMs(TEvent& done, int ms) override {
    waiting = true;
    const auto start = std::chrono::steady_clock::now();
    const bool set = RunHost::waitMs(done, kStretchedMs);
    waits.push_back({ms, std::chrono::steady_clock::now() - start});
    return set;
  }
  void pump() override { ++pumps; }

  // The worker's first report from its own thread waits for this: a worker
  // done before the first wait would leave no wait to look at.
  TFileProgressEvent HeldUntilWaiting(TFileProgressEvent report) {
    return [this, report, main = std::this_thread::get_id(), first = std::make_shared<std::atomic<bool>>(true)](
               TFileAction action, int64_t count, bool speedLimit) {
      if (std::this_thread::get_id() != main && first->exchange(false)) {
        const auto start = std::chrono::steady_clock::now();
        while (!waiting && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kStretchedMs))
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      report(action, count, speedLimit);
    };
  }

  std::vector<TWait> waits;
  std::atomic<bool> waiting = false;
  int pumps = 0;
};

struct TSupervisedCase {
  const char* name;
  int askedMs;  // the wait between two pumps
  // Runs the worker under Sup with Host installed as the current host; the
  // worker reports to Report.
  std::function<void(TCopySupervision& sup, const TTempDir& dir, const TFileProgressEvent& report)> run;
};

// A wait is woken, never polled on a timer and never spun: by the worker's
// end or by a progress call that needs the main thread. The task's MaxLoad
// waits the same way.
TEST(SupervisedWait, ProgressCallsAndTheWorkersEndCutEveryWaitShort) {
  TLedgerSandbox ledger;
  const TSupervisedCase cases[] = {
      {"copy worker", kWorkerWaitMs,
       [](TCopySupervision& sup, const TTempDir& dir, const TFileProgressEvent& report) {
         const QByteArray data = RandomBytes(5 * 4096 + 100, 21);
         std::unique_ptr<TCopyThread> w =
             std::make_unique<TCopyThread>(dir.write("s", data), dir.file("d"), 4096);
         w->SetOnProgress(report);
         QString msg;
         int ratio = 0;
         EXPECT_EQ(sup.WaitForCopyThread(w, msg, ratio), 0) << msg.toStdString();
         EXPECT_EQ(ReadWholeFile(dir.file("d")), data);
       }},
      {"zip entry worker", 10,
       [](TCopySupervision& sup, const TTempDir& dir, const TFileProgressEvent& report) {
         dir.write("src/a.bin", RandomBytes(5 * 4096 + 100, 22));
         TZipWrite zip(dir.file("a.zip"), dir.file("src"), QByteArray(), 0, 4096);
         zip.SetOnProgress(report);
         sup.ZipArchive = &zip;
         sup.WatchArchive(true);
         zip.AddFile(dir.file("src/a.bin"), true);
         sup.WatchArchive(false);
         sup.ZipArchive = nullptr;
         zip.WriteDirectory();
         EXPECT_FALSE(zip.IsEmpty());
       }},
  };
  for (const TSupervisedCase& c : cases) {
    for (const bool fullSpeed : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(fullSpeed);
      TTempDir dir;
      TStretchingHost host;
      TRecordingProgress progress;
      TCopySupervision sup{host};
      sup.Progress = &progress;
      sup.FullSpeed = fullSpeed;
      RunHost* previous = &RunHost::current();
      RunHost::setCurrent(&sup.Host());
      c.run(sup, dir, host.HeldUntilWaiting(sup.ProgressHandler()));
      RunHost::setCurrent(previous);
      // The step's start, a step in progress and its end reached the view.
      ASSERT_GE(progress.percents.size(), 3u);
      EXPECT_EQ(progress.percents.front(), 0);
      EXPECT_TRUE(std::any_of(progress.percents.begin(), progress.percents.end(), [](int p) { return p > 0 && p < 100; }));
      EXPECT_EQ(progress.percents.back(), 100);
      ASSERT_FALSE(host.waits.empty());
      for (const TStretchingHost::TWait& w : host.waits) {
        EXPECT_EQ(w.askedMs, c.askedMs);
        EXPECT_LT(w.took, std::chrono::milliseconds(TStretchingHost::kStretchedMs));
      }
      EXPECT_GE(host.pumps, 1);
    }
  }
}

// A copy of one block neither holds its worker nor wakes the waiter for its
// reports: the wait ends only when the worker does, and the view then shows
// the reports in their order.
TEST(SupervisedWait, AOneBlockCopyWakesItsWaiterOnlyAtItsEnd) {
  TLedgerSandbox ledger;
  TTempDir dir;
  TStretchingHost host;
  TRecordingProgress progress;
  TCopySupervision sup{host};
  sup.Progress = &progress;
  RunHost* previous = &RunHost::current();
  RunHost::setCurrent(&sup.Host());
  const QByteArray data = RandomBytes(3000, 23);
  std::unique_ptr<TCopyThread> w = std::make_unique<TCopyThread>(dir.write("s", data), dir.file("d"), 4096);
  w->SetOnProgress(sup.ProgressHandler());
  QString msg;
  int ratio = 0;
  EXPECT_EQ(sup.WaitForCopyThread(w, msg, ratio), 0) << msg.toStdString();
  RunHost::setCurrent(previous);
  EXPECT_EQ(ReadWholeFile(dir.file("d")), data);
  // None when the worker was done before the first wait.
  ASSERT_LE(host.waits.size(), 1u);
  for (const TStretchingHost::TWait& w : host.waits)
    EXPECT_LT(w.took, std::chrono::milliseconds(TStretchingHost::kStretchedMs));
  EXPECT_EQ(progress.stepSize, 3000);
  EXPECT_EQ(progress.percents, (std::vector<int>{0, 100, 100}));
}

}  // namespace
