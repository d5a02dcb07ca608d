#include "engine/worker_poll.h"

#include "engine/core/file_errors.h"

int RunCopyWorker(std::unique_ptr<TCopyThread>& worker, const TWorkerPoll& poll, RunHost& host) {
  worker->Start();
  int64_t start = host.tickMs();
  while (!worker->Done()) {
    host.pump();
    if (poll.OnPoll) poll.OnPoll(*worker);
    if (worker->Done()) break;
    if (worker->Paused()) start = host.tickMs();
    if (poll.TimeoutMs > 0 && host.tickMs() - start >= poll.TimeoutMs) {
      const int type = worker->ErrorType();
      TCopyThread::Abandon(std::move(worker), host);
      worker.reset();
      return cwTimeout | type;
    }
    host.waitMs(worker->Finished(), poll.FullSpeed ? 0 : 1);
  }
  worker->WaitFor();
  return worker->ErrorCode();
}

void CancelWorker(TCopyThread& worker) {
  worker.SetPaused(false);
  if (!worker.Done()) worker.CancelThread();
}
