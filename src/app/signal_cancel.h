#pragma once
// SIGINT and SIGTERM as cancel requests of a run: while a TSignalCancel
// exists, the signals only raise a flag, and its host's pump turns the flag
// into RunControl::CancelCopy (SIGINT: this run, SIGTERM: all runs). Main
// thread; one instance at a time.
#include <signal.h>

#include "engine/core/run_control.h"
#include "engine/core/run_host.h"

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

 private:
  RunControl* control_ = nullptr;
  bool received_ = false;
  struct sigaction oldInt_ {}, oldTerm_ {};
};
