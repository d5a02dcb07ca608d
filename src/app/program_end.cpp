/*
 * Turns an end mode or suspend mode into a request to the system and returns whether it was
 * accepted. Both functions hand a failed request to ReportFailure, which shows the reason and logs
 * it under the event number of the action.
 */
#include "app/program_end.h"

#include "foundation/format.h"
#include "foundation/translation.h"
#include "platform/event_log.h"
#include "platform/logon_sessions.h"
#include "platform/power_actions.h"
#include "program/program_values.h"

namespace {

constexpr unsigned kEventShutdownFailed = 0xC0000012;
constexpr unsigned kEventSuspendFailed = 0xC0000013;

void ReportFailure(const QString& message, unsigned eventId, const TShowPowerError& showError) {
  // Fetched once, before showing or logging, so both give the same reason. An empty showError
  // leaves only the log entry.
  const QString reason = GetPowerErrorText();
  if (showError) showError(Format(message, {reason}));
  if (EventSourceRegistered) WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_ERROR_TYPE, 1, eventId, {reason});
}

}  // namespace

bool ShutdownSystem(TDownMode mode, const TShowPowerError& showError) {
  bool ok;
  switch (mode) {
    case dmIdleOff:
      // Returns false without a report, since nothing was requested; with no active session it
      // continues as a plain shutdown.
      if (CountActiveSessions() != 0) return false;  // somebody works on the computer
      [[fallthrough]];
    case dmShutdown: ok = ShutdownConfirmed(QString(), false, 0); break;
    case dmRestart: ok = ShutdownConfirmed(QString(), true, 0); break;
    case dmPowerOff: ok = ExitWindowsConfirmed(QString(), EWX_POWEROFF | EWX_FORCEIFHUNG, 0); break;
    case dmHybrid: ok = ExitWindowsConfirmed(QString(), EWX_SHUTDOWN | EWX_FORCEIFHUNG, 0); break;
    // Each mode not listed above logs off, dmNone included, so the caller must sort out dmNone
    // first.
    default: ok = ExitWindowsConfirmed(QString(), EWX_LOGOFF | EWX_FORCEIFHUNG, 0); break;
  }
  if (!ok)
    ReportFailure(Tr("Error on shutting down or logging off!") + QStringLiteral("\r\n%s"), kEventShutdownFailed,
                  showError);
  return ok;
}

bool SuspendComputer(TSuspendMode mode, const TShowPowerError& showError) {
  if (mode == smNone) return false;
  const bool ok = SuspendSystem(mode == smHibernate);
  if (!ok) ReportFailure(Tr("Error on suspending system!") + QStringLiteral("\r\n%s"), kEventSuspendFailed, showError);
  return ok;
}
