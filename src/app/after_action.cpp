#include "app/after_action.h"

TAfterActionState AfterActionStateOf(const TCmdValues& cmd) {
  TAfterActionState state;
  state.AllowAction = state.CmdAllowAction = cmd.AllowAction;
  state.NoActionOnError = cmd.NoActionOnError;
  state.LogOffMode = cmd.LogOffMode;
  state.SuspendMode = cmd.SuspendMode;
  state.DownTask = cmd.LogOffMode != dmNone;
  return state;
}

TBuResult GetAfterAction(const TAfterActionState& state) {
  if (!state.AllowAction) return brOK;
  if (state.DownTask) return state.LogOffMode == dmLogOff ? brLogOff : brShutdown;
  if (state.SuspendMode == smStandby) return brStandby;
  if (state.SuspendMode == smHibernate) return brHibernate;
  return brOK;
}

bool AfterActionAllowed(int exitCode, int64_t mask) {
  switch (exitCode) {
    case ecTaskNotFound: return !(mask & 1);
    case ecDestNotAvailable: return !(mask & 2);
    case ecSourceNotAvailable: return !(mask & 4);
    case ecInvalidTask: return !(mask & 8);
    case ecErrors: return !(mask & 16);
    default: return true;
  }
}

bool ApplyAfterAction(TAfterActionState& state, TBuResult result, bool idleOff, int exitCode) {
  state.LogOffMode = dmNone;
  state.SuspendMode = smNone;
  if (AfterActionAllowed(exitCode, state.NoActionOnError) && result != brOK && state.AllowAction) {
    switch (result) {
      case brShutdown: state.LogOffMode = idleOff ? dmIdleOff : dmShutdown; break;
      case brLogOff: state.LogOffMode = dmLogOff; break;
      case brStandby: state.SuspendMode = smStandby; break;
      case brHibernate: state.SuspendMode = smHibernate; break;
      default: break;
    }
  }
  if (state.SuspendMode != smNone) return true;
  state.DownTask = state.LogOffMode != dmNone;
  return false;
}

bool EndActionAllowed(const TAfterActionState& state, int exitCode) {
  return state.SessionEnd || (state.CmdAllowAction && AfterActionAllowed(exitCode, state.NoActionOnError));
}
