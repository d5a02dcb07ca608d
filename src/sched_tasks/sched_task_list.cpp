/*
 * Builds the rows of a task list and notices when such a list has gone stale. SchedTaskRows
 * records the state of each task by folder position, also of tasks the filter leaves out; the
 * caller keeps that vector and hands it to SchedStatusesChanged, which compares it with the folder
 * as it is then. Both turn the exception of an unreadable task into Unknown.
 */
#include "sched_tasks/sched_task_list.h"

#include <algorithm>

#include "foundation/format.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "run/run_result.h"
#include "run/run_texts.h"
#include "scheduler/task_error.h"
#include "scheduler/task_service.h"

namespace {

// Text broken at blanks into lines of up to Width characters.
QString Wrapped(const QString& text, int width) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    // The 1 is the joining blank. At width 10, words of 4 and 5 characters share a line (4 + 1 + 5
    // = 10), while 4 and 6 do not. A word longer than the width stands alone, unbroken.
    if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(u'\n');
}

}  // namespace

namespace {

TSchedTaskState ProgramState(TWinTaskStatus status) {
  switch (status) {
    case tsReady: return TSchedTaskState::Ready;
    case tsQueued: return TSchedTaskState::Queued;
    case tsRunning: return TSchedTaskState::Running;
    case tsDisabled: return TSchedTaskState::Disabled;
    case tsUnknown: break;
  }
  return TSchedTaskState::Unknown;
}

// False when the store could not be read for the task (its document went away).
bool ReadStatus(const TWinRegisteredTask& task, TSchedTaskState& status) {
  try {
    status = ProgramState(task.Status());
    return true;
  } catch (const ETaskSchedulerError&) {
    // Set on failure too, because SafeStatus passes an uninitialised variable and ignores the
    // result.
    status = TSchedTaskState::Unknown;
    return false;
  }
}

}  // namespace

TSchedTaskState SafeStatus(const TWinRegisteredTask& task) {
  TSchedTaskState status;
  ReadStatus(task, status);
  return status;
}

std::vector<TSchedTaskRow> SchedTaskRows(TWinTaskFolder& folder, const QString& filter, const TTaskTextFormats& formats,
                                         std::vector<TSchedTaskState>& statuses) {
  std::vector<TSchedTaskRow> rows;
  statuses.assign(size_t(folder.TaskCount()), TSchedTaskState::Unknown);
  for (int i = 0; i < folder.TaskCount(); ++i) {
    TWinRegisteredTask& task = *folder.Tasks(i);
    // Recorded before the filter, so that positions match the folder and a changed task that is
    // not listed is noticed too.
    statuses[size_t(i)] = SafeStatus(task);
    if (task.IndexOfApp(filter) < 0) continue;
    try {
      TSchedTaskRow row;
      row.Name = task.TaskName();
      row.Status = task.StatusAsString();
      row.LastRun = task.LastRunTimeAsString(formats);
      // A run missed while the computer was off, and nothing run since.
      const TDateTime missed = task.LastMissedRunTime();
      if (missed > 0 && missed > task.LastRunTime()) {
        row.LastRun = Tr("Missed: ") + DateTimeToText(missed, formats);
        // A missed run makes the count at least 1, since 0 in the row means that none was missed.
        row.MissedRuns = std::max(task.NumberOfMissedRuns(), 1);
      }
      if (row.LastRun.isEmpty()) row.LastRun = Tr("Not yet run");
      row.NextRun = task.NextRunTimeAsString(formats);
      TWinTask& def = task.Definition();
      if (row.NextRun.isEmpty() && def.TriggerCount() > 0) {
        // Only the first trigger decides: with a logon trigger in second place the text stays
        // empty.
        const TWinTaskTriggerType first = def.GetTrigger(0)->TriggerType();
        if (first == ttEvent) row.NextRun = Tr("on wake up");
        else if (first == ttLogon) row.NextRun = Tr("on logon");
      }
      row.TaskIndex = i;
      row.LastResult = task.LastResult();
      // The last step of the try block, so an exception halfway leaves no partly filled row; the
      // task keeps its entry in the statuses.
      rows.push_back(row);
    } catch (const ETaskSchedulerError&) {
      // Deleted meanwhile: the next reload drops it.
    }
  }
  return rows;
}

bool SchedStatusesChanged(TWinTaskFolder& folder, const std::vector<TSchedTaskState>& statuses, bool& unreadable) {
  unreadable = false;
  bool changed = size_t(folder.TaskCount()) != statuses.size();
  for (int i = 0; i < folder.TaskCount(); ++i) {
    TWinRegisteredTask& task = *folder.Tasks(i);
    TSchedTaskState now;
    // The result is needed besides the state: a task recorded as Unknown that is still unreadable
    // compares equal, yet must be reported.
    if (!ReadStatus(task, now)) unreadable = true;
    if (size_t(i) < statuses.size() && statuses[size_t(i)] != now) changed = true;
  }
  return changed || unreadable;
}

namespace {

bool ProgramFailure(int32_t code) { return code >= ecTaskNotFound && code <= ecTaskBusy; }

}  // namespace

bool SchedResultFailed(int32_t code) { return code < 0 || ProgramFailure(code); }

QString SchedMissedHint(int count) {
  // The count goes in before the wrapping, so its digits count towards the 50 characters.
  return Wrapped(TryFormat(Tr("The latest scheduled run was missed (%u missed so far): the computer was off or "
                              "asleep. \"Run task as soon as possible after a scheduled start is missed\" catches up."),
                           {count}),
                 50);
}

QString SchedResultHint(int32_t code) {
  return Wrapped(ProgramFailure(code) ? TaskResultText(code) : SystemErrorMessage(code), 50);
}
