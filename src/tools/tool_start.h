#pragma once
// The frame of an unattended start of a tool task file, the same for every
// kind: the icon and the keep-awake, loading the task file, its log, the run,
// and the report of a run that did not start or failed: its log lines, the
// failure mail, an error window when prompting, the exit code. Each kind
// hands in a small driver for what is its own. Main thread only.
#include <QString>

#include "program/interaction.h"
#include "run/run_result.h"
#include "tools/tool_kinds.h"

class Prompter;
class TRunContext;
class TToolTask;

class TToolStartDriver {
 public:
  virtual ~TToolStartDriver() = default;
  // The kind's task, loaded by the frame.
  virtual TToolTask& Task() = 0;
  // Loads TaskFile into the task: false with the reason in its SaveError.
  virtual bool Load(const QString& taskFile);
  // Runs the loaded task. Message: why it did not start or failed, for the
  // frame to report (the exit code set already); empty when the run
  // reported itself.
  virtual TBuResult Run(TRunContext& ctx, bool prompt, bool quiet, QString& message) = 0;
  // After the run, whatever its end.
  virtual void Finish() {}
};

// Runs Driver's task file TaskFile of Kind in Ctx with Interaction. A task
// file that is missing, cannot be read or is damaged ends with exit code 1
// and the load's reason; a run that throws ends with exit code 4 and
// "Unexpected error". Each failure the frame reports goes into the log
// (the failed run also into the error log), the failure mail and, for
// iaPrompt, an error window; the terminal's summary is its one line.
TBuResult RunToolStart(TTaskKind kind, TToolStartDriver& driver, TRunContext& ctx, const QString& taskFile,
                       TInteraction interaction);

// Opens Ctx's log for a run of Task from TaskFile: its log mode word, its
// log-name pattern resolved with TaskFile, the log attached to the mail when
// the mail settings ask for it. A failure is reported through Prompts, or
// without them in the event log; the log is then initialised with the kind's title.
void OpenToolLog(TTaskKind kind, const TToolTask& task, TRunContext& ctx, const QString& taskFile,
                 Prompter* prompts);
