#pragma once
// What a window may ask of the program: the windows and actions that belong
// to the program and not to the window asking (the verify window on a
// backup, the scheduled-task wizard, deleting a backup folder). The window
// program answers it and hands it to a window when the window is made; the
// window asks when the user acts, so it keeps nothing of another window or
// of the scheduler across a modal loop. Interface thread only.
#include <QString>
#include <functional>

#include "task/backup_task.h"

class TProgramRequests {
 public:
  virtual ~TProgramRequests() = default;

  // "Verify backup ...": the verify window on the backup of the task open in
  // the editor; returns the verify task file the window saved, or empty.
  virtual QString VerifyOpenTaskBackup() = 0;
  // Scheduled tasks can be made (the scheduler is connected).
  virtual bool SchedulerAvailable() const = 0;
  // "Task Scheduler": once the open task is saved (Status esSaved, or its
  // changes saved now by QuerySaveChanges giving 0), a new scheduled task for
  // its file, which TaskFile gives after the saving. True when one was made.
  virtual bool ScheduleTaskFile(TEditStatus status, const std::function<int()>& querySaveChanges,
                                const std::function<QString()>& taskFile) = 0;
  // "Edit scheduled task": the program's scheduled tasks to choose from, the
  // chosen one in the wizard, and again after an account error.
  virtual void EditTaskSchedule(const QString& taskFile) = 0;
  // Deletes the folder Dir, strictly below Root, with everything in it: never
  // through a link nor onto another file system. Files counts the files
  // deleted; false when the folder is not gone.
  virtual bool DeleteBackupFolder(const QString& root, const QString& dir, int& files) = 0;
};
