#pragma once
// What a caller on the main thread needs while it waits for a worker: pump
// the event queue so that windows stay alive and queued calls get answered,
// wait, and a monotonic tick. Tests install a host of their own (one that
// counts pumps or waits, or advances a fake tick instead of sleeping).
#include <cstdint>

class TEvent;

class RunHost {
 public:
  virtual ~RunHost() = default;

  // QCoreApplication::processEvents() when an application object exists,
  // else nothing; while a TInputHold lives, clicks and keys stay queued.
  // Call it on the main thread only.
  virtual void pump();
  // Waits up to Ms for the next event (a click in a window) and then pumps,
  // so that a main thread that waits on the user answers at once; without an
  // application object it sleeps Ms. Main thread only.
  virtual void pumpWaiting(int ms);
  // Waits and retry pauses of the main thread and the workers; any thread.
  virtual void sleepMs(int ms);
  // Sleeps like sleepMs, but ends as soon as Done is set or woken: a worker
  // sets its event when it finishes, and a call of the worker that needs the
  // waiter (a progress report) wakes it, so neither loses time. True when
  // Done is set. Every wait of a caller polling a worker goes through here.
  virtual bool waitMs(TEvent& done, int ms);
  // Milliseconds of a monotonic clock; any thread.
  virtual int64_t tickMs();

  // The host in use: the default one unless SetCurrent installed another.
  static RunHost& current();
  // Host must outlive its installation; nullptr restores the default.
  // Install and remove hosts while no caller is polling.
  static void setCurrent(RunHost* host);
};

// While one lives, pumps leave the user's input (clicks, keys) queued for the
// event loop that got it first. A wait that no window of its own can end (a
// scan without its status window) holds it: run from the handler of a
// control that loses the focus to a pressed button, it must not answer that
// button's release before its press, which would lose the click. Main thread only.
class TInputHold {
 public:
  TInputHold();
  ~TInputHold();
  TInputHold(const TInputHold&) = delete;
  TInputHold& operator=(const TInputHold&) = delete;
  static bool Active();
};
