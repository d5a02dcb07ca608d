#include "run/run_context.h"

#include "program/program_values.h"
#include "run/main_services.h"

TRunContext::TRunContext(const TVkSettings& prefs) : TTaskServices(prefs), Log(prefs) {}

void TRunContext::SetExitCode(int code, int taskNr) const {
  if (Main)
    Main->SetExitCode(code, taskNr);
  else
    ProgramExitCode = code;
}
