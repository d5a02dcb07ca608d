#include "run/run_context.h"

#include "run/main_services.h"
#include "run/run_result.h"

TRunContext::TRunContext(const TVkSettings& prefs) : TTaskServices(prefs), Log(prefs) {}

void TRunContext::SetExitCode(int code, int taskNr) {
  ExitCode = code;
  if (Main) Main->SetExitCode(code, taskNr);
}

void TRunContext::ReportMailFailed(const QString& text, int taskNr) {
  if (ExitCode == ecSuccess) SetExitCode(ecErrors, taskNr);
  MailFailure = text;
}

void TRunContext::CloseLog(bool errorLog) {
  // A task file that is there but refused gives its reason, not "not found".
  if (errorLog)
    Log.CloseLogReporting(ExitCode, ExitCode == ecTaskNotFound ? RunSummary.value(0) : QString());
  else
    Log.CloseLogFile();
}
