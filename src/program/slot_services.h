#pragma once
// What the task editor, its new-task wizard and the backup page use of the
// sixteen automatic-task slots: find the slot of a task file, bind a task
// file to a free slot, show a slot on the schedule page, re-point the slots
// of a task file saved under a new name. The main window answers them (its
// MainServices); without a main window nothing is bound. Main thread.
#include <QPoint>
#include <QString>

#include "foundation/date_time.h"
#include "program/auto_task.h"

// The new-task wizard's choice of a slot for the task it saved.
struct TNewTaskSlot {
  int AutoNr = -1;  // slot index 0 to 15
  QString NewTaskName;  // the saved task file
  TAutoStart AutoMode = asNone;
  TDateTime AutoTime = 0;  // the time of day of the start (the slot works out its first start)
  int AutoDays = 127;  // bit 0 Monday .. bit 6 Sunday
  bool Resume = true;  // run if missed
};

class TSlotServices {
 public:
  virtual ~TSlotServices() = default;
  // The first slot from StartIndex that has a name and runs TaskFile (paths
  // compare with case); -1 when TaskFile is empty or none does.
  virtual int AutoTaskIndexOf(const QString& taskFile, int startIndex) { return -1; }
  // False for an index outside the slots, else the slot has a start mode.
  virtual bool AutoTaskIsActive(int index) { return false; }
  // The first slot without a name; -1 when all are used.
  virtual int GetFreeAutoTask() { return -1; }
  // Binds TaskName to the first free slot and shows the schedule page on it;
  // unless NoPrompt the user first confirms (the question placed at Pos, a
  // screen point). False when nothing was bound (an empty name, No, or no
  // free slot, which is reported).
  virtual bool AddSchedule(QPoint pos, const QString& taskName, bool noPrompt) { return false; }
  // Binds the wizard's slot to its task file with the start it chose.
  virtual void SetAutoTask(const TNewTaskSlot& task) {}
  // The next start of slot Index in words; empty outside the slots.
  virtual QString GetSchedule(int index) { return QString(); }
  // Refills the schedule page's list, selecting slot SelIndex.
  virtual void UpdateSchedules(int selIndex) {}
  // The schedule page on slot Index.
  virtual void ShowAutoBackups(int index) {}
  // Every slot that runs OldPath runs NewPath (a task saved under a new name);
  // returns how many were re-pointed.
  virtual int RenameAutoTasks(const QString& oldPath, const QString& newPath) { return 0; }
};
