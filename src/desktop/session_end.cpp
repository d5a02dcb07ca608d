/*
 * Holds up the end of a desktop session until the log-off backups have run. QueryEnd refuses,
 * marks the end as pending and starts a timer; the timer calls RunLogoffBackups, which waits for a
 * running job, does the backups and ends the program. The flag pending_ keeps this sequence from
 * starting twice, and canEnd_ lets later queries through.
 */
#include "desktop/session_end.h"

#include "app/auto_runs.h"
#include "desktop/main_state.h"
#include "foundation/format.h"
#include "foundation/translation.h"
#include "platform/event_log.h"
#include "program/program_ini.h"
#include "program/program_values.h"

namespace {
constexpr unsigned kEventSessionEndRefused = 0x4000000C;
constexpr int kBusyRetryMs = 250;
}  // namespace

TSessionEnd::TSessionEnd(TMainState& main) : main_(main) {
  // Single-shot, so each start leads to one attempt, and a busy attempt has to start the timer
  // again.
  idle_.setSingleShot(true);
  QObject::connect(&idle_, &QTimer::timeout, [this] { RunLogoffBackups(); });
}

bool TSessionEnd::QueryEnd(QString& reason) {
  if (canEnd_ || !main_.Resident || !main_.Ini() || !main_.Ini()->LogOffActive || !main_.Auto() || main_.EndRequested())
    return true;
  const QString word = Tr("logoff");
  reason = Format(Tr("is interrupting %s process to perform backups!"), {word}) + u'\n' +
           Format(Tr("The %s will be continued automatically afterwards!"), {word});
  // The reason is filled before this test, so a repeated query is refused with the same text but
  // starts nothing new.
  if (pending_) return false;
  pending_ = true;
  main_.LogoffBackups = true;
  if (main_.EndState()) {
    main_.EndState()->DownTask = true;
    main_.EndState()->LogOffMode = dmLogOff;
    main_.EndState()->SessionEnd = true;
  }
  main_.HideForSessionEnd();
  inhibitor_.Acquire(QStringLiteral("shutdown"), reason);
  if (EventSourceRegistered)
    WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_INFORMATION_TYPE, 1, kEventSessionEndRefused, {word});
  // Outside the session manager's call: it gets its answer first.
  idle_.start(0);
  return false;
}

void TSessionEnd::RunLogoffBackups() {
  // A run pumps events: the log-off slots wait until it has ended.
  if (main_.RunInProgress()) {
    idle_.start(kBusyRetryMs);
    return;
  }
  if (main_.EndRequested() || !main_.Auto()) return;
  if (VkSettings.ShutdownSettings.LockComputer) LockWorkStation();
  if (BackupsRunning) BackupsRunning(true);
  main_.Auto()->RunLogoffBackups(main_.BuThPr(), main_.InterActiveMode());
  if (BackupsRunning) BackupsRunning(false);
  inhibitor_.Release();
  // Set before the wait below, so a query from here on is allowed.
  canEnd_ = true;
  main_.LogoffBackups = false;
  if (VkSettings.ShutdownSettings.ShutdownDelay > 0)
    WaitSeconds(VkSettings.ShutdownSettings.ShutdownDelay, main_.Auto() ? main_.Auto()->Stop : std::function<bool()>());
  main_.EndProgram(false);
}
