#pragma once
// What a manual start and a scan need of the task editor: open a task into
// it, run its checks with a confirmation, save the task, refresh its totals
// and its current entry. The window program implements it with the editor.
// Main thread only.
#include <QString>

class TaskEditor {
 public:
  virtual ~TaskEditor() = default;

  // Loads the task file into the editor (the whole task); false when it cannot.
  virtual bool OpenTask(const QString& fileName) = 0;
  // The editor's checks of the open task, then Question; false to stop.
  virtual bool CheckAndConfirmTask(const QString& question) = 0;
  virtual bool SaveTask() = 0;
  // Asks for a name and saves; false when cancelled or failed.
  virtual bool SaveTaskAs() = 0;
  virtual void ShowTotals() = 0;
  // Shows the current source entry again after the entries were rescanned.
  virtual void ShowCurrentEntry() = 0;
};
