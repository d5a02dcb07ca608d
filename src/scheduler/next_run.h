#pragma once
// When a task's time triggers fire: a pure function of the definition and the
// time, in local time of the system's zone. A day's time that does not exist
// (clocks going forward) fires at the first instant after it; a time that
// occurs twice fires once. Instants are milliseconds since the Unix epoch.
// Triggers of other kinds (boot, logon, events ...) have no instants here.
// The random delay is not part of an instant: the run sleeps it.
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/date_time.h"
#include "scheduler/task_definition.h"

// The instants of the enabled time triggers of Def in (After, UpTo], sorted,
// each once; nothing for a disabled task.
std::vector<int64_t> DueInstants(const TTaskDefinition& def, int64_t after, int64_t upTo);
// The same for one trigger, whatever the task's Enabled says.
std::vector<int64_t> TriggerDueInstants(const TTaskTrigger& t, int64_t after, int64_t upTo);
// The first instant after After; none when the task will not run again by
// its time triggers, or is disabled.
std::optional<int64_t> NextRunInstant(const TTaskDefinition& def, int64_t after);

// Local TDateTime and epoch milliseconds.
int64_t LocalDateTimeToEpochMs(TDateTime dt);
TDateTime EpochMsToLocalDateTime(int64_t ms);
