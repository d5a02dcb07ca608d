// The waits of the callers that poll workers: a worker that finishes ends
// the wait it falls into, whatever time limit the wait was given.
#include "engine/core/run_host.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/archive/zip_read.h"
#include "engine/archive/zip_write.h"
#include "engine/copy_thread.h"
#include "engine/core/pause_event.h"
#include "engine/worker_poll.h"
#include "support/ledger_sandbox.h"
#include "support/core_app.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {
// Holds workers at their progress calls while it is closed.
class TGate {
 public:
  void Pass() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }
  void Set(bool open) {
    std::lock_guard lock(m_);
    open_ = open;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records every wait. A wait first lets the held worker go on, so that it
// finishes inside this wait, and waits far longer than it was asked: only
// the worker's own wake-up can end it early.
class TRecordingHost : public RunHost {
 public:
  struct TWait {
    int askedMs;
    bool completed;
    std::chrono::steady_clock::duration took;
  };
  // Beyond what a loaded machine takes: a wait that reaches it was not woken.
  static constexpr int kStretchedMs = 120000;

  explicit TRecordingHost(TGate& gate) : gate_(gate) {}
  bool waitMs(TEvent& done, int ms) override {
    gate_.Set(true);
    const auto start = std::chrono::steady_clock::now();
    const bool completed = RunHost::waitMs(done, kStretchedMs);
    waits.push_back({ms, completed, std::chrono::steady_clock::now() - start});
    gate_.Set(false);  // the next worker is held again
    return completed;
  }
  void pump() override { ++pumps; }

  std::vector<TWait> waits;
  int pumps = 0;

 private:
  TGate& gate_;
};

class THostGuard {
 public:
  explicit THostGuard(RunHost* host) { RunHost::setCurrent(host); }
  ~THostGuard() { RunHost::setCurrent(nullptr); }
};

// Holds a worker's thread at the gate; the main thread's own progress calls
// (the zip classes report steps) pass.
TFileProgressEvent GatedHandler(TGate& gate) {
  const std::thread::id main = std::this_thread::get_id();
  return [&gate, main](TFileAction, int64_t, bool) {
    if (std::this_thread::get_id() != main) gate.Pass();
  };
}

struct TWaitCase {
  const char* name;
  int askedMs;  // the wait between two pumps
  // Runs the waiters with the host installed; fails the test on a wrong result.
  std::function<void(const TTempDir&, TRecordingHost&, const TFileProgressEvent&)> run;
};

TEST(RunHost, AWorkerThatFinishesEndsTheWaitByCompletion) {
  TLedgerSandbox ledger;
  const TWaitCase cases[] = {
      {"copy worker", kWorkerWaitMs,
       [](const TTempDir& dir, TRecordingHost& host, const TFileProgressEvent& handler) {
         const QByteArray data = RandomBytes(100000, 1);
         std::unique_ptr<TCopyThread> w =
             std::make_unique<TCopyThread>(dir.write(QStringLiteral("s"), data), dir.file(QStringLiteral("d")), 4096);
         w->SetOnProgress(handler);
         EXPECT_EQ(RunCopyWorker(w, TWorkerPoll{}, host), 0);
         EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("d"))), data);
       }},
      // A stored entry of a split archive: the entry worker takes its CRC,
      // then part copies put the data into three parts; extracting it
      // gathers the parts again before the entry worker reads it.
      {"zip entry workers and part copies", 10,
       [](const TTempDir& dir, TRecordingHost&, const TFileProgressEvent& handler) {
         const QByteArray data = RandomBytes(150000, 2);
         dir.write(QStringLiteral("src/a.bin"), data);
         const QString name = dir.file(QStringLiteral("split.zip"));
         {
           TZipWrite zip(name, dir.file(QStringLiteral("src")), int64_t(65536), QByteArray());
           zip.SetOnProgress(handler);
           zip.AddFile(dir.file(QStringLiteral("src/a.bin")), false);
           zip.WriteDirectory();
           EXPECT_GE(zip.NumberOfSegments(), 2);
         }
         TZipRead zip(name, QByteArray());
         zip.SetOnProgress(handler);
         zip.ReadDirectory();
         zip.ExtractToFolder(0, dir.file(QStringLiteral("out")), false);
         EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("out/a.bin"))), data);
       }},
  };
  for (const TWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    TGate gate;
    TRecordingHost host(gate);
    {
      THostGuard guard(&host);
      c.run(dir, host, GatedHandler(gate));
    }
    ASSERT_FALSE(host.waits.empty());
    for (const TRecordingHost::TWait& w : host.waits) {
      EXPECT_EQ(w.askedMs, c.askedMs);
      EXPECT_TRUE(w.completed);
      EXPECT_LT(w.took, std::chrono::milliseconds(TRecordingHost::kStretchedMs));
    }
    // The pump still runs before every wait.
    EXPECT_GE(host.pumps, int(host.waits.size()));
  }
}
}  // namespace

TEST(RunHost, PumpWaitingAnswersTheNextEventAtOnceAndElseReturnsAtItsLimit) {
  EnsureCoreApplication();
  RunHost host;
  // A call queued from another thread, as a window's click arrives: the wait
  // ends with it, long before its 60 s limit, and the call has run.
  bool ran = false;
  QObject receiver;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QMetaObject::invokeMethod(&receiver, [&] { ran = true; }, Qt::QueuedConnection);
  });
  const int64_t start = host.tickMs();
  while (!ran && host.tickMs() - start < 60000) host.pumpWaiting(60000);
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(host.tickMs() - start, 30000);
  // Nothing comes: it returns after its limit.
  host.pump();
  const int64_t quiet = host.tickMs();
  host.pumpWaiting(30);
  EXPECT_GE(host.tickMs() - quiet, 25);
}
