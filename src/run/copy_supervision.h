#pragma once
// The main thread's side of the copy workers during a backup: start a worker
// and wait for it while the run host pumps, abandon one that reports no
// progress within the task's time-out (a paused one never times out), turn
// its progress reports into the progress view's bars, elapsed time and rate,
// hold the transfer to the task's speed limit, and take the pause and cancel
// requests of RunControl. Main thread only, except the handler that
// ProgressHandler returns, which workers call from their threads.
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/file_progress.h"
#include "engine/core/run_control.h"
#include "engine/core/run_host.h"
#include "run/run_result.h"

class ProgressView;
class TCopyThread;
class TZipWrite;

class TCopySupervision : public RunControl {
 public:
  // Host: the run's host (pump, sleep, clock); it must outlive this object.
  explicit TCopySupervision(RunHost& host = RunHost::current());
  ~TCopySupervision() override;
  TCopySupervision(const TCopySupervision&) = delete;
  TCopySupervision& operator=(const TCopySupervision&) = delete;

  // The host that the waits use: the run's host, which also answers the
  // workers' progress calls and runs the watchdog. Hand it to anything that
  // pumps while a worker may be reporting.
  RunHost& Host() { return pumpHost_; }

  // Settings of the run (from the task and the preferences).
  int CopyTimeout = 0;       // seconds without progress before a copy is abandoned; 0 = never
  // The task's MaxLoad. Off, the run's workers get one priority step less
  // (TBackupForm::WorkerPriority). A wait blocks on its worker in either
  // mode (it is woken when the worker finishes or needs it, and leaves the
  // processor to other processes meanwhile): nothing spins.
  bool FullSpeed = false;
  int MaxRate = 0;           // transfer limit in kByte/s (1000 bytes); 0 = none
  bool SizeProgress = true;  // totals count bytes (else files)
  int64_t TotalSize = 0;     // total of the run, bytes (or files)
  ProgressView* Progress = nullptr;
  TZipWrite* ZipArchive = nullptr;  // the archive being written, if any
  // True while the run waits for an external program, whose wait
  // CancelExternalProgram then ends (CancelExecution).
  bool ExternalProgramRuns = false;

  // Run state.
  TBuStatus BuStatus = bsOK;
  int64_t StartTick = 0;  // host tick at the start of the run

  // The handler to give every worker and zip writer: it hands each report to
  // the main thread, which runs CopyProgress at its next pump. Most reports
  // are queued (successive counts of one step replace each other) and the
  // worker goes on without waking the main thread, which takes the queue at
  // its next pump: when the worker ends, or within kWorkerWaitMs. A report
  // holds its worker until the main thread has run it (and wakes the wait)
  // when the speed limit applies to it, and for a step in progress: its
  // first count below the announced size, then one every kHeldReportMs, so
  // a view sees a long copy move and what it does on such a report (a
  // cancel) reaches the worker before its next block.
  TFileProgressEvent ProgressHandler();
  static constexpr int kHeldReportMs = 50;
  static constexpr int kCancelGraceMs = 2000;
  // A progress report, on the main thread.
  void CopyProgress(TFileAction action, int64_t count, bool speedLimit);

  // Starts Worker (created, configured, with ProgressHandler, not started)
  // and waits for it. Returns its result code word and its compression ratio
  // and error text (empty for 0); a time-out abandons the worker and gives
  // 273 (0x111) with its operation bits and an empty text. A cancel (or a
  // stopped progress view) cancels the worker; one that has not ended
  // kCancelGraceMs after the cancel hangs in the kernel (a read from a file
  // system that stopped answering) and is abandoned with 128 (cancelled)
  // and its operation bits. Worker is freed.
  int WaitForCopyThread(std::unique_ptr<TCopyThread>& worker, QString& errMsg, int& ratio);
  // The same for an FTP worker: its time-out gives 285 (0x11D).
  int WaitForFtpThread(std::unique_ptr<TCopyThread>& worker, QString& errMsg);

  // More than CopyTimeout seconds of watchdog ticks since the last report.
  bool CopyTimedOut() const { return CopyTimeout > 0 && int64_t(CopyTimeout) * 20 < WatchdogCount; }
  // Runs the watchdog while ZipArchive adds or checks entries (its workers
  // report progress here and it asks CopyTimedOut between its waits); a
  // suspended archive never times out. False stops it.
  void WatchArchive(bool on);
  // One tick of the 50 ms watchdog.
  void WatchdogTimer();

  void PauseCopy(bool paused) override;
  void CancelCopy(bool all) override;
  void CancelExternalProgram() override;

  // Measured state, readable for the run and tests.
  int64_t WatchdogCount = 0;
  int64_t CopySpeed = 0;  // bytes per second; 0 = not measured
  int64_t CopyVol = 0, CopyTime = 0;
  int64_t LastTick = 0, LastCount = 0;
  int64_t SuspTime = 0, SavedSuspTime = 0;
  int64_t FSize = 0;
  TCopyThread* CopyThread = nullptr;  // the worker being waited for

 private:
  class PumpHost : public RunHost {
   public:
    explicit PumpHost(TCopySupervision& owner) : owner_(owner) {}
    void pump() override;
    void pumpWaiting(int ms) override;
    void sleepMs(int ms) override;
    // The run host's wait, ended early by a worker's progress call.
    bool waitMs(TEvent& done, int ms) override;
    int64_t tickMs() override;

   private:
    TCopySupervision& owner_;
  };
  friend class PumpHost;

  int Wait(std::unique_ptr<TCopyThread>& worker, int timeoutCode, QString& errMsg, int& ratio);
  // Whether the run was cancelled or its progress view stopped; notes the
  // tick it first saw that.
  bool StopRequested();
  // Runs the queued reports, then the call a held worker waits for.
  void RunPendingCall();
  void RunQueuedReports();
  // Follows the step that reports describe; true when a report of Count
  // must hold its worker. Under callMutex_.
  bool NoteStep(int64_t count);

  RunHost& host_;
  PumpHost pumpHost_{*this};
  bool watchdog_ = false;
  bool archivePaused_ = false;
  bool quietPump_ = false;  // pumps swallow failures (a failed wait gives up its worker)
  int64_t nextWatchdogTick_ = 0;
  int64_t lastHostPump_ = 0;  // host tick of the last pump of the run's host
  bool hostPumped_ = false;
  int64_t stopTick_ = -1;  // host tick of the cancel; -1: none

  // One progress call from a worker, waiting for the main thread.
  const std::thread::id mainThread_ = std::this_thread::get_id();
  std::mutex callerMutex_;  // one worker call at a time
  std::mutex callMutex_;
  std::condition_variable callChanged_;
  const std::function<void()>* pendingCall_ = nullptr;  // guarded by callMutex_
  bool callDone_ = false;                               // guarded by callMutex_
  TEvent* waitingOn_ = nullptr;  // the event the main thread waits on; guarded by callMutex_
  struct TReport {
    TFileAction Action;
    int64_t Count;
    bool SpeedLimit;
  };
  std::vector<TReport> reports_;  // queued reports; guarded by callMutex_
  std::vector<TReport> running_;  // the reports being run; main thread
  // The workers' current step as they report it; guarded by callMutex_.
  int64_t stepSize_ = 0;
  bool stepHeld_ = false;   // a count of this step was held
  int64_t lastHeld_ = 0;    // host tick of the last held report
};
