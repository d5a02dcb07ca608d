#pragma once
// The outcome of a run: its status while it goes, its result for the caller
// and the program's exit code.

// Anything but bsOK stops the run.
enum TBuStatus { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken };

enum TBuResult { brOK, brShutdown, brLogOff, brStandby, brHibernate, brError, brWait, brRepeat };

// The program's exit code after a run.
enum TExitCode {
  ecSuccess = 0,
  ecTaskNotFound = 1,
  ecDestNotAvailable = 2,
  ecSourceNotAvailable = 3,
  ecErrors = 4,
  ecCanceled = 5,
  ecInvalidTask = 6,
};
