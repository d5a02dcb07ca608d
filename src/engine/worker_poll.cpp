#include "engine/worker_poll.h"

#include "engine/core/file_errors.h"

bool PollWorker(TEvent& finished, RunHost& host, int waitMs, const std::function<bool()>& onPoll) {
  while (!finished.IsSet()) {
    host.pump();
    if (onPoll && !onPoll()) return finished.IsSet();
    if (finished.IsSet()) break;
    host.waitMs(finished, waitMs);
  }
  // What the worker reported last reaches the main thread before its end.
  host.pump();
  return true;
}

int RunCopyWorker(std::unique_ptr<TCopyThread>& worker, const TWorkerPoll& poll, RunHost& host) {
  worker->Start();
  int64_t start = host.tickMs();
  const bool finished = PollWorker(worker->Finished(), host, kWorkerWaitMs, [&] {
    if (poll.OnPoll) poll.OnPoll(*worker);
    if (worker->Paused()) start = host.tickMs();
    return worker->Done() || poll.TimeoutMs <= 0 || host.tickMs() - start < poll.TimeoutMs;
  });
  if (!finished) {
    const int type = worker->ErrorType();
    TCopyThread::Abandon(std::move(worker), host);
    worker.reset();
    return cwTimeout | type;
  }
  worker->WaitFor();
  return worker->ErrorCode();
}

void CancelWorker(TCopyThread& worker) {
  // The flag before the resume: a resumed worker must already see it.
  if (!worker.Done()) worker.CancelThread();
  worker.SetPaused(false);
}
