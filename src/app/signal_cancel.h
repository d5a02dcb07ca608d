#pragma once
// SIGINT and SIGTERM as cancel requests of a run: while a TSignalCancel
// exists, the signals only raise a flag, and its host's pump turns the flag
// into RunControl::CancelCopy (SIGINT: this run, SIGTERM: all runs). A
// window waiting for the user in an event loop is told at once through
// OnSignal. Main thread; one instance at a time.
#include <signal.h>

#include <functional>
#include <memory>

#include "engine/core/run_control.h"
#include "engine/core/run_host.h"

class QSocketNotifier;

class TSignalCancel : public RunHost {
 public:
  TSignalCancel();
  ~TSignalCancel() override;
  TSignalCancel(const TSignalCancel&) = delete;
  TSignalCancel& operator=(const TSignalCancel&) = delete;

  void pump() override;
  // Control: where the requests go; nullptr = nowhere (they are still noted).
  void SetControl(RunControl* control) { control_ = control; }
  // A signal arrived since construction.
  bool Received() const { return received_; }
  // Called on the main thread when a signal arrives while an event loop
  // waits, and again when the pump hands it to the control.
  std::function<void()> OnSignal;

 private:

  RunControl* control_ = nullptr;
  bool received_ = false;
  struct sigaction oldInt_ {}, oldTerm_ {};
  std::unique_ptr<QSocketNotifier> notifier_;
};
