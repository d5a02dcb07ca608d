#pragma once
// One scheduled run of a task: what "vaultkeep-sched run \Folder\Name" does.
// The task's instance policy decides through its run lock whether this run
// starts, waits or stops the running one; the program of its first exec
// action starts without a shell in its working folder, in a process group of
// its own, with the task's priority as nice level; the time limit ends it
// (SIGTERM, then SIGKILL when hard termination is allowed); failures are
// retried as the task says; the result goes to the run state. Standard
// output gets one line ("started", "ignored", or "delayed" when the run
// first sleeps its trigger's delay) once the run is decided, so that Run and
// the tick can return then.
#include <QString>
#include <cstdint>
#include <functional>

#include "scheduler/task_store.h"

// Sleeps Ms milliseconds.
using TSleepMs = std::function<void(int64_t ms)>;
void SleepMs(int64_t ms);

// Runs the task of Path in Store, DelayMs after now: the task is read once
// the delay was slept through Sleep. Returns the process exit code of the
// shim: 0 when the task ran (whatever its result), 1 when it could not be
// loaded.
int RunScheduledTask(TTaskStore& store, const QString& path, int64_t delayMs = 0, const TSleepMs& sleep = SleepMs);

// Starts "vaultkeep-sched run Path [DelayMs]" detached and returns once it
// decided to run, wait, sleep or not run. 0, or the Windows code of the
// failed start.
int StartScheduledRun(const QString& path, int64_t delayMs = 0);

// Splits "\Folder\Name" into the folder path and the name.
void SplitTaskPath(const QString& path, QString& folder, QString& name);

// Writes $XDG_RUNTIME_DIR/vaultkeep/session.env with this session's display
// and bus (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS),
// which scheduled runs take over. Call it when the program starts with a
// display. Returns a Windows code; 0 also when there is no runtime folder.
int WriteSessionEnvironment();

// The shim program beside the running one.
QString SchedulerProgram();
// Empty when Program (the shim beside the running program unless given) is
// there to run; else the text that says scheduled tasks cannot start without it.
QString MissingSchedulerProgram(const QString& program = SchedulerProgram());
