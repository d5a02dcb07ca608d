#pragma once
// The outcome of a run: its status while it goes, its result for the caller
// and the program's exit code.

#include "engine/core/progress_view.h"

// Anything but bsOK stops the run.
enum TBuStatus { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken };

enum TBuResult { brOK, brShutdown, brLogOff, brStandby, brHibernate, brError, brWait, brRepeat };

// The answer of a final status page (its result code, see progress_view.h)
// as the result of the run.
inline TBuResult StatusToBuResult(int code) {
  switch (code & ~srShowLog) {
    case srCancelled: return brError;
    case srShutdown: return brShutdown;
    case srLogOff: return brLogOff;
    case srStandby: return brStandby;
    case srHibernate: return brHibernate;
    case srRepeat: return brRepeat;
    default: return brOK;
  }
}

// The program's exit code after a run.
enum TExitCode {
  ecSuccess = 0,
  ecTaskNotFound = 1,
  ecDestNotAvailable = 2,
  ecSourceNotAvailable = 3,
  ecErrors = 4,
  ecCanceled = 5,
  ecInvalidTask = 6,
  // Another run of the task file held it longer than a run waits.
  ecTaskBusy = 7,
};
