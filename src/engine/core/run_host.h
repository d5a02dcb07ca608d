#pragma once
// What a caller on the main thread needs while it waits for a worker: pump
// the event queue so that windows stay alive and queued calls get answered,
// sleep, and a monotonic tick. Tests install a host of their own (one that
// counts pumps or advances a fake tick instead of sleeping).
#include <cstdint>

class RunHost {
 public:
  virtual ~RunHost() = default;

  // QCoreApplication::processEvents() when an application object exists,
  // else nothing. Call it on the main thread only.
  virtual void pump();
  // Waits and retry pauses of the main thread and the workers; any thread.
  virtual void sleepMs(int ms);
  // Milliseconds of a monotonic clock; any thread.
  virtual int64_t tickMs();

  // The host in use: the default one unless SetCurrent installed another.
  static RunHost& current();
  // Host must outlive its installation; nullptr restores the default.
  // Install and remove hosts while no caller is polling.
  static void setCurrent(RunHost* host);
};
