#include "engine/worker_threads.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Idle threads kept; more than this end.
constexpr size_t kMaxIdle = 16;

struct TWorkerThread {
  explicit TWorkerThread(int g) : group(g) {}
  const int group;
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> job;  // guarded by mutex
};

// Never destroyed: idle threads wait on it until the process ends.
struct TPool {
  std::mutex mutex;
  std::vector<TWorkerThread*> idle;  // guarded by mutex
};

TPool& Pool() {
  static TPool* pool = new TPool;
  return *pool;
}

void Serve(TWorkerThread* self) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(self->mutex);
      self->wake.wait(lock, [self] { return bool(self->job); });
      job = std::exchange(self->job, nullptr);
    }
    job();
    job = nullptr;  // what it holds goes now, not with the next job
    TPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    if (pool.idle.size() >= kMaxIdle) break;
    pool.idle.push_back(self);
  }
  delete self;
}
}  // namespace

void RunOnWorkerThread(int group, std::function<void()> job) {
  TPool& pool = Pool();
  TWorkerThread* thread = nullptr;
  {
    std::lock_guard lock(pool.mutex);
    // The one that ran last: its stack is still in memory.
    auto it = std::find_if(pool.idle.rbegin(), pool.idle.rend(), [group](TWorkerThread* t) { return t->group == group; });
    if (it != pool.idle.rend()) {
      thread = *it;
      pool.idle.erase(std::next(it).base());
    }
  }
  if (thread) {
    {
      std::lock_guard lock(thread->mutex);
      thread->job = std::move(job);
    }
    thread->wake.notify_one();
    return;
  }
  thread = new TWorkerThread(group);
  thread->job = std::move(job);
  try {
    std::thread(Serve, thread).detach();
  } catch (...) {
    delete thread;
    throw;
  }
}
