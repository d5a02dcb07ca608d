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

struct TWorkerPoll {
  // Milliseconds the worker may run; time while it is paused does not count
  // (the count restarts at zero when it resumes). 0 = no time-out.
  int64_t TimeoutMs = 0;
  // Wait 0 ms between polls instead of 1 (a wait ends early when the
  // worker finishes).
  bool FullSpeed = false;
  // Called after each pump: the caller pauses, resumes or cancels here.
  std::function<void(TCopyThread&)> OnPoll;
};

// The one wait loop of every caller of a worker: until Finished is set,
// pumps Host, asks OnPoll (if any; false stops the loop), then waits on
// Finished for up to WaitMs (0: yields). A wait ends as soon as the worker
// finishes or wakes it. True when the worker finished. Main thread.
bool PollWorker(TEvent& finished, RunHost& host, int waitMs, const std::function<bool()>& onPoll = {});

// Starts Worker unless it runs already and polls it until Done. Returns its
// ErrorCode. When the time-out passes first, the worker is abandoned
// (Worker becomes null) and the result is 273 plus its operation bits.
int RunCopyWorker(std::unique_ptr<TCopyThread>& worker, const TWorkerPoll& poll, RunHost& host = RunHost::current());

// Cancels as the callers must: resume first, so that the worker sees it.
void CancelWorker(TCopyThread& worker);
