#include "engine/worker_poll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "engine/core/run_host.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "worker_test_support.h"

namespace {
// Tells when it is freed.
class TTracedThread : public TCopyThread {
 public:
  TTracedThread(const QString& s, const QString& d, std::shared_ptr<std::promise<void>> freed)
      : TCopyThread(s, d, 4096), freed_(std::move(freed)) {}
  ~TTracedThread() override { freed_->set_value(); }

 private:
  std::shared_ptr<std::promise<void>> freed_;
};
}  // namespace

TEST(WorkerPoll, PumpsUntilTheWorkerIsDone) {
  TTempDir dir;
  const QByteArray data = RandomBytes(100000, 1);
  std::unique_ptr<TCopyThread> w =
      std::make_unique<TCopyThread>(dir.write(QStringLiteral("s"), data), dir.file(QStringLiteral("d")), 4096);
  TFakeHost host;
  TWorkerPoll poll;
  poll.TimeoutMs = 1000000;
  EXPECT_EQ(RunCopyWorker(w, poll, host), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Done());
  EXPECT_EQ(ReadWholeFile(dir.file(QStringLiteral("d"))), data);
}

TEST(WorkerPoll, TimeOutAbandonsTheWorkerWhichFreesItselfLater) {
  TTempDir dir;
  auto freed = std::make_shared<std::promise<void>>();
  std::future<void> freedFuture = freed->get_future();
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<TCopyThread> w = std::make_unique<TTracedThread>(
      dir.write(QStringLiteral("s"), RandomBytes(100000, 2)), dir.file(QStringLiteral("d")), freed);
  // The handler hangs, as a stuck network write would.
  w->SetOnProgress([release](TFileAction, int64_t, bool) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  TFakeHost host;
  // Giving up waits for the running handler call while it pumps; let it end then.
  host.onPump = [&] {
    if (host.tick > 300) *release = true;
  };
  TWorkerPoll poll;
  poll.TimeoutMs = 200;
  EXPECT_EQ(RunCopyWorker(w, poll, host), 0x1111);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(freedFuture.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(WorkerPoll, PausedTimeDoesNotCount) {
  TTempDir dir;
  std::unique_ptr<TCopyThread> w = std::make_unique<TCopyThread>(
      dir.write(QStringLiteral("s"), RandomBytes(50000, 3)), dir.file(QStringLiteral("d")), 4096);
  w->SetPaused(true);
  TFakeHost host;
  int passes = 0;
  TWorkerPoll poll;
  poll.TimeoutMs = 300;
  poll.OnPoll = [&](TCopyThread& worker) {
    if (++passes == 500) {  // 500 ms of the fake clock paused
      worker.SetPaused(false);
      // The fake clock must not run past the time-out while a loaded machine has
      // yet to schedule the resumed worker.
      EXPECT_TRUE(worker.Finished().WaitFor(std::chrono::seconds(30)));
    }
  };
  EXPECT_EQ(RunCopyWorker(w, poll, host), 0);
  EXPECT_GE(passes, 500);
  EXPECT_GE(host.pumps, passes);
}
