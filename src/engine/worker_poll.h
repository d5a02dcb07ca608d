#pragma once
// The caller's side of a worker, on the main thread: start it, poll it under
// a time-out of the caller's own while pumping the run host, steer it, and
// give it up when the time-out passes first.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/copy_thread.h"
#include "engine/core/pause_event.h"
#include "engine/core/run_host.h"

// The longest a waiter sleeps between two pumps while its worker neither
// finishes nor needs it: a wait ends at once when the worker finishes or
// wakes it, so this bounds only how late a long copy's time-out, a window's
// click or a signal is seen, never the cost of a file.
constexpr int kWorkerWaitMs = 50;

struct TWorkerPoll {
  // Milliseconds the worker may run; time while it is paused does not count
  // (the count restarts at zero when it resumes). 0 = no time-out.
  int64_t TimeoutMs = 0;
  // Called after each pump: the caller pauses, resumes or cancels here.
  std::function<void(TCopyThread&)> OnPoll;
};

// The one wait loop of every caller of a worker: until Finished is set,
// pumps Host, asks OnPoll (if any; false stops the loop), then waits on
// Finished for up to WaitMs (0: yields). A wait ends as soon as the worker
// finishes or wakes it, so WaitMs is a bound, not a polling period. A worker
// that finished gets one more pump, which shows the reports it queued. True
// when the worker finished. Main thread.
bool PollWorker(TEvent& finished, RunHost& host, int waitMs, const std::function<bool()>& onPoll = {});

// Starts Worker unless it runs already and polls it until Done. Returns its
// ErrorCode. When the time-out passes first, the worker is abandoned
// (Worker becomes null) and the result is 273 plus its operation bits.
int RunCopyWorker(std::unique_ptr<TCopyThread>& worker, const TWorkerPoll& poll, RunHost& host = RunHost::current());

// Cancels as the callers must: resume first, so that the worker sees it.
void CancelWorker(TCopyThread& worker);
