#pragma once
// What the start dialog shows of a backup task file started from outside the
// main window, without widgets: the pane's summary of the task plus the
// dialog's status icons and the automatic slot that runs it.
#include <QString>
#include <functional>

#include "desktop/task_info.h"

struct TVkLogSettings;

struct TStartSummary {
  TTaskPaneInfo Pane;
  QString ModeIcon;  // "task-encrypt-compress", "task-compress", "task-encrypt"; empty: hidden
  QString ModeHint;
  bool ExtIcon = false, MailIcon = false, SecIcon = false;
  bool AutoIcon = false;    // an automatic slot runs the task
  QString AutoImage;        // "task-scheduled" or "task-unscheduled" (inactive)
  QString AutoHint;         // "Time schedule for backup: " + the slot's schedule
  QString DestHint;         // "Destination: " + the destination
};

// The automatic slot of a task file: true with its state and schedule text
// when a slot runs TaskName.
using TFindSchedule = std::function<bool(const QString& taskName, bool& active, QString& schedule)>;

// The summary of the task file FileName (Pane.Found false when it is
// missing); FindSchedule gives the automatic icon (none when not given).
TStartSummary ReadStartSummary(const QString& fileName, const TVkLogSettings& prefs, const TFindSchedule& findSchedule);

// The slot of TaskName in the program INI IniName: among the first 16
// sections "AutoTask0".. of [Config] TaskCount, the first whose "Name" equals
// TaskName ignoring case. False without the file or such a slot.
bool FindAutoTaskScheduleIn(const QString& iniName, const QString& taskName, bool& active, QString& schedule);
// The same in the program INI of IniDir (the stored "IniPath", else the
// configuration folder): for a start that has no main window yet.
bool FindAutoTaskSchedule(const QString& taskName, bool& active, QString& schedule);
