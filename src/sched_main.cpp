// vaultkeep-sched: the scheduler's own program. "run \Folder\Name [ms]" runs
// a scheduled task as its trigger or the program's Run command asks, after
// the delay in milliseconds the tick chose; "tick",
// started every minute, starts what is due; "event logon" starts the logon
// tasks of the user. VK_SCHED_NOW sets the clock of tick and event: a local
// time ("2025-03-02T08:30:00"), or an instant with its offset
// ("2025-10-26T02:30:00+02:00", "2025-10-26T00:30:00Z").
#include <cstdio>
#include <cstring>

#include <QDateTime>
#include <QString>

#include "foundation/date_time.h"
#include "foundation/system_errors.h"
#include "foundation/system_info.h"
#include "platform/name_codec.h"
#include "scheduler/run_shim.h"
#include "scheduler/sched_tick.h"
#include "scheduler/task_error.h"
#include "scheduler/task_store.h"
#include "scheduler/task_texts.h"

namespace {

// False when VK_SCHED_NOW is set but no date-time.
bool SetClockFromEnvironment() {
  const QByteArray now = qgetenv("VK_SCHED_NOW");
  if (now.isEmpty()) return true;
  bool zone = false;
  const TDateTime dt = IsoTextToDateTime(QString::fromUtf8(now), zone);
  if (dt < 1) return false;
  if (!zone) {
    SetClock([dt] { return dt; });
    return true;
  }
  // With its offset the text names one instant, also in the hour that occurs twice.
  const QDateTime instant = QDateTime::fromString(QString::fromUtf8(now), Qt::ISODateWithMs);
  if (!instant.isValid()) return false;
  const int64_t ms = instant.toMSecsSinceEpoch();
  SetEpochClock([ms] { return ms; });
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "run") == 0) {
    bool ok = true;
    const qlonglong delayMs = argc == 4 ? QByteArray(argv[3]).toLongLong(&ok) : 0;
    if (ok && delayMs >= 0) {
      TTaskStore store;
      // The path's bytes as the store's names hold them, undecodable ones included.
      return RunScheduledTask(store, DecodeFileName(argv[2]), delayMs);
    }
  }
  const bool tick = argc == 2 && std::strcmp(argv[1], "tick") == 0;
  const bool logon = argc == 3 && std::strcmp(argv[1], "event") == 0 && std::strcmp(argv[2], "logon") == 0;
  if (tick || logon) {
    if (!SetClockFromEnvironment()) {
      std::fprintf(stderr, "VK_SCHED_NOW is no date and time\n");
      return 2;
    }
    try {
      TTaskStore store;
      const TTickFacts facts = ReadTickFacts();
      if (!tick) {
        FireLogon(store, facts, GetLogonUserName(), StartScheduledRun);
        return 0;
      }
      if (const int code = RunTick(store, facts, StartScheduledRun)) {
        std::fprintf(stderr, "The waker of the scheduled tasks cannot be removed: %s\n",
                     qPrintable(SystemErrorMessage(code)));
        return 1;
      }
      return 0;
    } catch (const ETaskSchedulerError& e) {
      std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
      return 1;
    }
  }
  std::fprintf(stderr, "usage: vaultkeep-sched run \\FOLDER\\TASK [DELAY-MS] | tick | event logon\n");
  return 2;
}
