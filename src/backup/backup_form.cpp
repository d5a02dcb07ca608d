/*
 * Connects a new task form to the run's source checks, sets up its list of recent task files, and
 * logs the line a counter update returns.
 */
#include "backup/backup_form.h"

#include "run/destination_info.h"
#include "run/source_check.h"

TBackupForm::TBackupForm(const TVkSettings& prefs) : TTaskServices(prefs), TBackupTask(prefs), TRunContext(prefs) {
  IsRemovableOrNoRoot = ::IsRemovableOrNoRoot;
  CheckSourceDir = [this](const QString& dir, const QString& volName, bool prompt, QString& fullDir) {
    TSourceLocation loc;
    // The prompter is handed on only when the caller allows questions; otherwise the check gets
    // null.
    const int result = ::CheckSourceDir(Task, dir, volName, loc, prompt ? Prompts : nullptr);
    fullDir = loc.FullDir;
    return result;
  };
  // Task files are named with case: "a.buj" and "A.buj" are two entries.
  TaskList.SetMaxLen(25);
  TaskList.SetCaseSensitive(true);
}

void TBackupForm::UpdateTaskCounters(const QString& fileName) {
  const QString line = WriteTaskCounters(fileName, StartTime);
  if (!line.isEmpty()) Log.WriteToLog(1, line);
}
