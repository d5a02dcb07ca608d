#pragma once
// The scheduler's minute tick and its events: which tasks start now. A tick
// claims the time since the last tick under the store's lock (tick.state),
// so that two ticks never start the same instant twice, then starts each
// task whose triggers fired once. An instant more than two minutes old was
// missed: it starts the task when the task may start late, else it counts as
// a missed run. A clock set back starts nothing. The first tick of a store
// covers the minute before it.
#include <QString>
#include <cstdint>
#include <functional>

#include "scheduler/task_store.h"

// What a tick knows of the system.
struct TTickFacts {
  int64_t NowMs = 0;         // epoch milliseconds
  QByteArray BootId;         // changes with each boot
  int64_t SleptMs = 0;       // time spent suspended since boot
  bool OnBattery = false;
  bool NetworkUp = true;     // a non-loopback interface is up
  int64_t UpMs = 0;          // time since boot, suspended time included
};

// The facts of this system at the instant NowEpochMs().
TTickFacts ReadTickFacts();

// Starts the task of a service path ("\Folder\Name") after DelayMs; 0 or a
// Windows code.
using TStartTask = std::function<int(const QString& path, int64_t delayMs)>;

// A number in [0, MaxMs], for the random part of a delay.
using TRandomMs = std::function<int64_t(int64_t maxMs)>;
int64_t UniformRandomMs(int64_t maxMs);

// One tick: starts what is due through Start, counts missed runs and deletes
// expired tasks, with the last task the waker. Returns the Windows code of
// removing the waker, 0 when fine. Raises ETaskSchedulerError when the store
// cannot be used.
int RunTick(TTaskStore& store, const TTickFacts& facts, const TStartTask& start,
            const TRandomMs& random = UniformRandomMs);

// The logon of the running user: starts the tasks whose logon triggers
// name this user or any user.
void FireLogon(TTaskStore& store, const TTickFacts& facts, const QString& user, const TStartTask& start);
