#pragma once
// A manual-reset event: a worker waits on it between blocks; its owner resets
// it to pause the worker and sets it to let it go on. A worker also sets one
// when it finishes, to wake the thread waiting for it, and wakes it without
// setting it when it needs that thread before then. Thread-safe. Setting or
// waking an event nobody waits on costs no system call. A thread may free the
// event as soon as it sees it set: SetEvent touches nothing after that.
#include <chrono>
#include <condition_variable>
#include <mutex>

class TEvent {
 public:
  explicit TEvent(bool initiallySet = true) : set_(initiallySet) {}

  void SetEvent() {
    std::lock_guard lock(mutex_);
    set_ = true;
    // Under the lock: a waiter that sees the event set may free it at once.
    if (waiters_ > 0) changed_.notify_all();
  }
  void ResetEvent() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  // Blocks until the event is set; no time-out.
  void WaitFor() {
    std::unique_lock lock(mutex_);
    ++waiters_;
    changed_.wait(lock, [this] { return set_; });
    --waiters_;
  }
  // Blocks until the event is set, Timeout has passed or Wake was called
  // (since the last such wait returned); true when set.
  bool WaitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    ++waiters_;
    const bool set = changed_.wait_for(lock, timeout, [this] { return set_ || woken_; }) && set_;
    --waiters_;
    woken_ = false;
    return set;
  }
  // Ends the current or next timed wait early without setting the event.
  void Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    if (waiters_ > 0) changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;            // guarded by mutex_
  bool woken_ = false;  // guarded by mutex_
  int waiters_ = 0;     // threads in a wait; guarded by mutex_
};
