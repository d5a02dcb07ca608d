#include "engine/worker_threads.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace {
// Runs Job in Group and waits until it has returned; the id of its thread.
std::thread::id RunAndWait(int group, std::function<void()> job = {}) {
  auto ran = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> id = ran->get_future();
  RunOnWorkerThread(group, [ran, job] {
    if (job) job();
    ran->set_value(std::this_thread::get_id());
  });
  return id.get();
}
}  // namespace

TEST(WorkerThreads, JobsOneAfterTheOtherShareAFewThreads) {
  std::set<std::thread::id> threads;
  for (int i = 0; i < 50; ++i) threads.insert(RunAndWait(0));
  EXPECT_LE(threads.size(), 5u) << "a thread that is done waits for the next job";
  EXPECT_FALSE(threads.count(std::this_thread::get_id()));
  EXPECT_FALSE(threads.count(RunAndWait(1))) << "threads serve one group only";
}

TEST(WorkerThreads, AJobThatDoesNotReturnKeepsItsThreadToItself) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> stuckId;
  RunOnWorkerThread(0, [&stuckId, released] {
    stuckId.set_value(std::this_thread::get_id());
    released.wait();
  });
  const std::thread::id stuck = stuckId.get_future().get();
  for (int i = 0; i < 10; ++i) EXPECT_NE(RunAndWait(0), stuck);
  release.set_value();
}
