#pragma once
// What a run works in besides its task: the program around it, its log, the
// windows it reaches the user through and its state. The backup form is one;
// the restore, verify and clean-up tools take one. Main thread only.
#include <QString>
#include <QStringList>

#include "engine/core/progress_view.h"
#include "foundation/date_time.h"
#include "run/run_log.h"
#include "task/task_services.h"

class MainServices;

class TRunContext : public virtual TTaskServices {
 public:
  // Prefs, the program's preferences record, must outlive the context.
  explicit TRunContext(const TVkSettings& prefs);
  TRunContext(const TVkSettings&&) = delete;
  TRunContext(const TRunContext&) = delete;
  TRunContext& operator=(const TRunContext&) = delete;

  // Sets the exit code of the last run (TExitCode) and tells Main, with the
  // slot TaskNr of a failed automatic task.
  void SetExitCode(int code, int taskNr = 0);
  // Closes the log; a run that ended with an exit code other than 0 adds its
  // line to the error log when ErrorLog.
  void CloseLog(bool errorLog);
  // The run's report mail was due and not delivered (Text says so): a failure
  // of the run, exit code 4 in place of 0, named after its summary.
  void ReportMailFailed(const QString& text, int taskNr = 0);

  // The exit code of the last run (TExitCode): what the program exits with.
  int ExitCode = 0;
  // The program around the run; nullptr = none.
  MainServices* Main = nullptr;
  // The log of the run.
  TRunLog Log;
  // The progress of the run; nullptr = nothing is shown.
  ProgressView* ProgressWindow = nullptr;
  // The status lines of the last run's log; empty when it ended before them.
  QStringList RunSummary;
  // Why the last run's report mail was not delivered; empty when it was, or none was due.
  QString MailFailure;
  // The start of the run.
  TDateTime StartTime = 0;
  // Seconds after which messages of unattended runs close by themselves.
  int AutoWaitTime = 0;
};
