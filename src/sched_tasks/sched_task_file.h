#pragma once
// The task-file commands of the scheduler page: its field lists the task
// files a scheduled task runs as a comma list, and the item under the caret
// is the one "Edit backup task" opens and whose log "Show backup log ..."
// shows. Main thread (reads TaskFolder).
#include <QString>
#include <optional>

#include "task/task_kinds.h"

struct TSchedTaskFile {
  std::optional<TTaskKind> Kind;  // none for an empty item
  QString Path;  // the full path: made absolute against the task folder, ".buj" added to a backup task
  bool ShowLog = false;  // "Show backup log ..." applies: a backup task file
};

// The item of List holding the character after the caret position Caret
// (0-based; items may be double-quoted and then hold commas): a restore,
// verify or clean-up task file by its extension, any other item a backup
// task. An empty item gives no kind.
TSchedTaskFile SchedTaskFileAt(const QString& list, int caret);
