/*
 * Turns a click into either a new schedule for a named, saved task file or a view of the slot that
 * already runs it.
 */
#include "editor/schedule_button.h"

#include <QStringList>

#include "engine/core/prompter.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "program/slot_services.h"

bool sbAutoClick(TSlotServices& main, Prompter& prompts, const QString& taskFile, QPoint pos,
                 const std::function<bool()>& taskSaved) {
  // The name is tested first, so taskSaved runs only for a named file; an empty callback counts as
  // saved.
  if (taskFile.isEmpty() || (taskSaved && !taskSaved())) return false;
  const int slot = main.AutoTaskIndexOf(taskFile, 0);
  if (slot >= 0) {
    const int choice =
        prompts.Choose(Tr("Backup task") + QStringLiteral(": ") + ExtractFileName(taskFile),
                       Tr("This task has already a time schedule!\nAdd new or edit existing time schedule?"),
                       {Tr("Add"), Tr("Edit")}, -1);
    // A negative choice binds and shows nothing; 0 ("Add") falls through to AddSchedule.
    if (choice < 0) return false;
    if (choice == 1) {
      main.ShowAutoBackups(slot);
      return true;
    }
  }
  return main.AddSchedule(pos, taskFile, slot >= 0);
}
