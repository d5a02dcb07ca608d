#pragma once
// The requests of the progress window (or of a signal) to a running backup:
// pause, cancel, cancel all, cancel the external program. They are posted:
// the run takes them on the main thread at its next pump, never inside a
// worker's call.
class RunControl {
 public:
  virtual ~RunControl() = default;

  // Paused true pauses the running worker, false lets it go on.
  virtual void PauseCopy(bool paused) = 0;
  // All: cancel the queued runs as well.
  virtual void CancelCopy(bool all) = 0;
  virtual void CancelExternalProgram() = 0;
};
