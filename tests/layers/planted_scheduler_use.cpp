// A crossing no include case sees: a window of the scheduled tasks asking the
// scheduler's service itself instead of going through src/sched_tasks.
#include "scheduler/task_service.h"

int PlantedSchedulerUse(const TWinTaskFolder& folder) { return folder.IndexOfTask(QStringLiteral("Vaultkeep")); }
