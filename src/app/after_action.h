#pragma once
// The end action of one start: what the command line asked for (shut down,
// log off, suspend ...), what the runs answered, and whether the exit code of
// the last run lets it happen. Plain values; main thread.
#include <cstdint>

#include "app/command_line.h"
#include "program/vk_settings.h"
#include "run/run_result.h"

struct TAfterActionState {
  // End actions may follow the runs of this start. The dispatch clears it
  // where the final status window must not offer one.
  bool AllowAction = true;
  // The command line did not say "noaction". Nothing overrides it.
  bool CmdAllowAction = true;
  // Bits of exit codes after which the end action is skipped: 1 code 1,
  // 2 code 2, 4 code 3, 8 code 6, 16 code 4.
  int64_t NoActionOnError = 0;
  TDownMode LogOffMode = dmNone;
  TSuspendMode SuspendMode = smNone;
  // A shutdown or log-off is pending at program end.
  bool DownTask = false;
  // The log-off finishes a session end the program refused: it happens
  // whatever the runs gave and the command line said.
  bool SessionEnd = false;
};

// The state a command line starts with.
TAfterActionState AfterActionStateOf(const TCmdValues& cmd);

// The end action to pre-select in a run's final status window.
TBuResult GetAfterAction(const TAfterActionState& state);
// False when ExitCode is one of the codes Mask names; a cancelled run (5)
// never stops the end action.
bool AfterActionAllowed(int exitCode, int64_t mask);
// Takes over the end action a run answered: clears the pending modes, then,
// when the exit code allows it, sets the mode of Result (a shutdown becomes
// the idle shutdown when IdleOff). Returns true when a suspend is due now;
// otherwise DownTask tells whether a shutdown or log-off is pending.
bool ApplyAfterAction(TAfterActionState& state, TBuResult result, bool idleOff, int exitCode);
// Whether the pending end action may be carried out after the last run.
bool EndActionAllowed(const TAfterActionState& state, int exitCode);
