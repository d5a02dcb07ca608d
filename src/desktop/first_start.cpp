/*
 * Decides whether a start may put its questions to the user: both rest on StartRunsTask and
 * IsQuietMode and differ in the configuration state they test.
 */
#include "desktop/first_start.h"

#include "program/interaction.h"

bool StartRunsTask(const TCmdValues& cmd) {
  return cmd.VerifyTask || cmd.CleanTask || cmd.RestTask || cmd.ForceTask || cmd.StartTask || !cmd.CmdTasks.isEmpty();
}

bool FirstStartQuestionDue(bool iniExisted, TIniLoc loc, const TCmdValues& cmd) {
  return !iniExisted && loc != ilCommand && !StartRunsTask(cmd) && !IsQuietMode(cmd.InterActiveMode);
}

bool IconStyleQuestionDue(const TCmdValues& cmd, int iconStyleSource) {
  return iconStyleSource == 0 && !StartRunsTask(cmd) && !IsQuietMode(cmd.InterActiveMode);
}
