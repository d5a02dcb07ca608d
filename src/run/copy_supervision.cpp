#include "run/copy_supervision.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "engine/core/pause_event.h"
#include "engine/core/progress_view.h"
#include "engine/core/win_execute.h"
#include "engine/copy_thread.h"
#include "engine/core/file_errors.h"
#include "engine/archive/zip_write.h"
#include "engine/worker_poll.h"

namespace {
constexpr int kWatchdogMs = 50;
// The run's host (the event loop of the windows, the signals) is pumped at
// most this often: the walk pumps after every file, and a window needs no more.
constexpr int kHostPumpMs = 10;
// Longest sleep of a speed-limit hold between two pumps of the host.
constexpr int kHoldSliceMs = 20;
constexpr int kFtpTimeout = 0x11D;
// Reports queued beyond this many hold their worker until the main thread
// has taken them.
constexpr size_t kMaxQueuedReports = 256;
}  // namespace

TCopySupervision::TCopySupervision(RunHost& host) : host_(host) {}

TCopySupervision::~TCopySupervision() = default;

void TCopySupervision::PumpHost::pump() {
  auto pumpOnce = [this] {
    const int64_t tick = owner_.host_.tickMs();
    if (!owner_.hostPumped_ || tick - owner_.lastHostPump_ >= kHostPumpMs || tick < owner_.lastHostPump_) {
      owner_.hostPumped_ = true;
      owner_.lastHostPump_ = tick;
      owner_.host_.pump();
    }
    owner_.RunPendingCall();
    if (!owner_.watchdog_) return;
    const int64_t now = owner_.host_.tickMs();
    while (owner_.watchdog_ && now >= owner_.nextWatchdogTick_) {
      owner_.nextWatchdogTick_ += kWatchdogMs;
      owner_.WatchdogTimer();
    }
  };
  if (!owner_.quietPump_) {
    pumpOnce();
  } else {
    try {
      pumpOnce();
    } catch (...) {
      // Already on the way out with a failure; a second one changes nothing.
    }
  }
  if (owner_.archivePaused_) owner_.WatchdogCount = 0;
}

void TCopySupervision::PumpHost::pumpWaiting(int ms) {
  owner_.host_.pumpWaiting(ms);
  owner_.hostPumped_ = true;
  owner_.lastHostPump_ = owner_.host_.tickMs();
  pump();
}

void TCopySupervision::PumpHost::sleepMs(int ms) { owner_.host_.sleepMs(ms); }

bool TCopySupervision::PumpHost::waitMs(TEvent& done, int ms) {
  {
    std::lock_guard lock(owner_.callMutex_);
    owner_.waitingOn_ = &done;
    // A call that came in since the last pump is answered without waiting.
    if (owner_.pendingCall_) done.Wake();
  }
  struct TClear {
    TCopySupervision& s;
    ~TClear() {
      std::lock_guard lock(s.callMutex_);
      s.waitingOn_ = nullptr;
    }
  } clear{owner_};
  return owner_.host_.waitMs(done, ms);
}

int64_t TCopySupervision::PumpHost::tickMs() { return owner_.host_.tickMs(); }

TFileProgressEvent TCopySupervision::ProgressHandler() {
  return [this](TFileAction action, int64_t count, bool speedLimit) {
    if (std::this_thread::get_id() == mainThread_) {
      // A zip writer announces its entries here, its worker reports them.
      if (count < 0) {
        std::lock_guard lock(callMutex_);
        NoteStep(count);
      }
      CopyProgress(action, count, speedLimit);
      return;
    }
    {
      std::lock_guard lock(callMutex_);
      if (!NoteStep(count) && !(speedLimit && MaxRate > 0) && reports_.size() < kMaxQueuedReports) {
        if (count >= 0 && !reports_.empty() && reports_.back().Count >= 0 && reports_.back().Action == action &&
            reports_.back().SpeedLimit == speedLimit)
          reports_.back().Count = count;
        else
          reports_.push_back({action, count, speedLimit});
        return;
      }
    }
    const std::function<void()> call = [&] { CopyProgress(action, count, speedLimit); };
    std::lock_guard caller(callerMutex_);
    std::unique_lock lock(callMutex_);
    pendingCall_ = &call;
    callDone_ = false;
    // The main thread answers at its next pump: end the wait it is in.
    if (waitingOn_) waitingOn_->Wake();
    callChanged_.wait(lock, [this] { return callDone_; });
  };
}

bool TCopySupervision::NoteStep(int64_t count) {
  if (count < 0) {
    stepSize_ = -count;
    stepHeld_ = false;
    return false;
  }
  if (count >= stepSize_) return false;
  // The reporting thread's own clock: the host's belongs to the main thread.
  using namespace std::chrono;
  const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  if (stepHeld_ && now - lastHeld_ < kHeldReportMs && now >= lastHeld_) return false;
  stepHeld_ = true;
  lastHeld_ = now;
  return true;
}

void TCopySupervision::RunQueuedReports() {
  {
    std::lock_guard lock(callMutex_);
    if (reports_.empty()) return;
    running_.swap(reports_);
  }
  struct TClear {
    std::vector<TReport>& reports;
    ~TClear() { reports.clear(); }
  } clear{running_};
  try {
    for (const TReport& r : running_) CopyProgress(r.Action, r.Count, r.SpeedLimit);
  } catch (...) {
    // A report that raised ends the run: the worker must not go on to put its file in place.
    if (CopyThread) CopyThread->CancelThread();
    throw;
  }
}

void TCopySupervision::RunPendingCall() {
  // In the order the worker made them: the held call comes after the queue.
  RunQueuedReports();
  const std::function<void()>* call;
  {
    std::lock_guard lock(callMutex_);
    call = pendingCall_;
    pendingCall_ = nullptr;
  }
  if (!call) return;
  // The worker waiting for the call goes on even when the call fails.
  struct TCallDone {
    TCopySupervision& s;
    const int raising = std::uncaught_exceptions();
    ~TCallDone() {
      // A call that raised ends the run: the worker must not go on to put its file in place.
      if (std::uncaught_exceptions() > raising && s.CopyThread) s.CopyThread->CancelThread();
      {
        std::lock_guard lock(s.callMutex_);
        s.callDone_ = true;
      }
      s.callChanged_.notify_all();
    }
  } done{*this};
  (*call)();
}

void TCopySupervision::CopyProgress(TFileAction action, int64_t count, bool speedLimit) {
  if (count < 0) {
    if (Progress) Progress->Repaint();
    FSize = -count;
    if (Progress) {
      Progress->SetStepSize(FSize);
      if (action == acSegmentCopy && SizeProgress && TotalSize > 0)
        Progress->AddTotalProgress(int(double(FSize) / double(TotalSize) * 100));
      Progress->SetAction(action);
      Progress->SetStepProgress(0);
    }
    LastCount = 0;
    LastTick = host_.tickMs();
    WatchdogCount = 0;
    return;
  }
  if (FSize > 0) {
    const int64_t entry = host_.tickMs();
    if (Progress) {
      Progress->SetStepProgress(int(std::lround(double(count) / double(FSize) * 100)));
      if (SizeProgress && TotalSize > 0)
        Progress->SetTempTotalProgress(int(double(count) / double(TotalSize) * 100));
      Progress->SetElapsedMs(entry - StartTick);
    }
    int64_t elapsed = entry - LastTick;
    int64_t measured = entry;
    if (speedLimit && MaxRate > 0) {
      // Held until the bytes since the last measurement took as long as the
      // limit allows; the next interval starts when this one is released.
      // The host keeps pumping between slices of at most kHoldSliceMs, so a
      // cancel ends the hold within one slice.
      const double due = double(count - LastCount) / MaxRate;
      do {
        host_.sleepMs(int(std::clamp(std::ceil(due - double(elapsed)), 1.0, double(kHoldSliceMs))));
        pumpHost_.pump();
        measured = host_.tickMs();
        elapsed = measured - LastTick;
      } while (elapsed < due && BuStatus == bsOK);
    }
    if (speedLimit && elapsed > 0) {
      CopyVol += count - LastCount;
      CopyTime += elapsed - SuspTime;
      SuspTime = 0;
      CopySpeed = CopyTime > 0 ? std::llround(double(CopyVol) * 1000.0 / double(CopyTime)) : 0;
      LastTick = measured;
      LastCount = count;
    }
    if (!watchdog_ && CopySpeed > 0 && Progress) Progress->SetSpeed(CopySpeed);
  } else if (Progress) {
    Progress->SetStepProgress(0);
  }
  WatchdogCount = 0;
}

void TCopySupervision::WatchdogTimer() {
  ++WatchdogCount;
  if (CopySpeed > 0 && Progress) Progress->SetSpeed(CopySpeed);
}

void TCopySupervision::WatchArchive(bool on) {
  WatchdogCount = 0;
  archivePaused_ = false;
  watchdog_ = on;
  nextWatchdogTick_ = host_.tickMs() + kWatchdogMs;
}

int TCopySupervision::Wait(std::unique_ptr<TCopyThread>& worker, int timeoutCode, QString& errMsg, int& ratio) {
  // Whatever pumps during the wait (a cancel that waits for its worker) must
  // answer the worker's progress calls.
  struct TCurrentHost {
    RunHost* previous = &RunHost::current();
    explicit TCurrentHost(RunHost& host) { RunHost::setCurrent(&host); }
    ~TCurrentHost() { RunHost::setCurrent(previous); }
  } current(pumpHost_);
  errMsg.clear();
  ratio = 1000;
  CopyThread = worker.get();
  WatchdogCount = 0;
  watchdog_ = true;
  nextWatchdogTick_ = host_.tickMs() + kWatchdogMs;
  worker->Start();
  bool givenUp = false;  // cancelled, and it did not end
  try {
    PollWorker(worker->Finished(), pumpHost_, kWorkerWaitMs, [&] {
      if (CopyThread && CopyThread->Paused()) WatchdogCount = 0;
      if (StopRequested()) {
        if (!worker->Done()) CancelWorker(*worker);
        givenUp = host_.tickMs() - stopTick_ >= kCancelGraceMs;
        if (givenUp) return false;
      }
      return !CopyTimedOut();
    });
    // The worker's last reports, while it is still the one being waited for.
    RunQueuedReports();
  } catch (...) {
    // A failure raised while pumping: the worker is given up as on a time-out,
    // its pending calls served without letting anything else escape, and the
    // failure goes on to the run.
    CopyThread = nullptr;
    watchdog_ = false;
    quietPump_ = true;
    TCopyThread::Abandon(std::move(worker), pumpHost_);
    quietPump_ = false;
    throw;
  }
  // Requests that come from here on find no worker.
  CopyThread = nullptr;
  int result;
  if (worker->Done()) {
    worker->WaitFor();
    result = worker->ErrorCode();
    ratio = worker->Ratio();
    if (result != 0) errMsg = worker->SysErrorMsg();
  } else {
    // Given up, never killed: the worker is cancelled and frees itself when
    // its thread ends (with the process, when it hangs in the kernel); its
    // streams are released there, and its file never gets its name.
    result = (givenUp ? int(errUserBreak) : timeoutCode) | worker->ErrorType();
    TCopyThread::Abandon(std::move(worker), pumpHost_);
    // What it reported since belongs to no file any more.
    std::lock_guard lock(callMutex_);
    reports_.clear();
  }
  worker.reset();
  if (Progress) Progress->SetStepProgress(100);
  watchdog_ = false;
  pumpHost_.pump();
  return result;
}

int TCopySupervision::WaitForCopyThread(std::unique_ptr<TCopyThread>& worker, QString& errMsg, int& ratio) {
  return Wait(worker, cwTimeout, errMsg, ratio);
}

int TCopySupervision::WaitForFtpThread(std::unique_ptr<TCopyThread>& worker, QString& errMsg) {
  LastTick = host_.tickMs();
  LastCount = 0;
  CopySpeed = 0;
  int ratio;
  return Wait(worker, kFtpTimeout, errMsg, ratio);
}

void TCopySupervision::PauseCopy(bool paused) {
  if (CopyThread && !CopyThread->Done()) {
    CopyThread->SetPaused(paused);
    if (paused)
      SavedSuspTime = host_.tickMs();
    else
      SuspTime = host_.tickMs() - SavedSuspTime;
  }
  if (ZipArchive) {
    if (paused)
      ZipArchive->Suspend();
    else
      ZipArchive->Resume();
    archivePaused_ = paused;
  }
}

bool TCopySupervision::StopRequested() {
  const bool stop = BuStatus == bsCanceled || BuStatus == bsCancelAll || (Progress && Progress->Stopped());
  if (!stop)
    stopTick_ = -1;  // a run after the cancelled one
  else if (stopTick_ < 0)
    stopTick_ = host_.tickMs();
  return stop;
}

void TCopySupervision::CancelCopy(bool all) {
  if (stopTick_ < 0) stopTick_ = host_.tickMs();
  if (CopyThread) CancelWorker(*CopyThread);
  if (ZipArchive) ZipArchive->Cancel();
  BuStatus = all ? bsCancelAll : bsCanceled;
  if (Progress) Progress->SetStopped(true);
}

void TCopySupervision::CancelExternalProgram() {
  if (ExternalProgramRuns) CancelExecution();
}
