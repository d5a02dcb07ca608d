#pragma once
// What the selection list of scheduled tasks shows: one row for each task of
// the open folder that runs the program, the state of every task to notice
// changes by, and the text behind a failed run's red mark. A task another
// process deleted (or the tick let expire) reads as unknown instead of
// raising. Main thread.
#include <QString>
#include <cstdint>
#include <vector>

#include "sched_tasks/sched_connection.h"
#include "scheduler/task_texts.h"

class TWinRegisteredTask;
class TWinTaskFolder;

struct TSchedTaskRow {
  QString Name;
  QString Status;
  QString LastRun;  // "Not yet run" when never; "Missed: " and its time when the latest due run was missed
  QString NextRun;  // "on wake up" or "on logon" for event and logon schedules without one
  int TaskIndex = -1;  // folder position
  int32_t LastResult = 0;
  int MissedRuns = 0;  // missed runs so far when the latest due run was missed, else 0
};

// The task's state; Unknown when the store cannot tell.
TSchedTaskState SafeStatus(const TWinRegisteredTask& task);
// The rows of Folder's tasks whose exec action runs Filter, in folder order;
// Statuses gets the state of every task of the folder by position. A task
// that cannot be read is left out.
std::vector<TSchedTaskRow> SchedTaskRows(TWinTaskFolder& folder, const QString& filter, const TTaskTextFormats& formats,
                                         std::vector<TSchedTaskState>& statuses);
// Whether a state of Folder's tasks differs from Statuses, and whether one
// cannot be read any more (the folder needs a reload then).
bool SchedStatusesChanged(TWinTaskFolder& folder, const std::vector<TSchedTaskState>& statuses, bool& unreadable);
// Whether a run that ended with Code failed, which the red mark shows: an
// error of the service (negative) or one of the program's exit codes 1 to 6.
bool SchedResultFailed(int32_t code);
// The text of the mark of a task whose latest due run was missed, Count runs so far.
QString SchedMissedHint(int count);
// The text of the red mark of a run that ended with Code: the program's own
// text for its exit codes 1 to 6, else the system's; lines of up to 50 characters.
QString SchedResultHint(int32_t code);
