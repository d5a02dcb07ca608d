#pragma once
// The program's scheduled tasks as the desktop program reaches them: the
// connection to the scheduler, made once, and the scheduled-task wizard on
// it, made on first use. Both live as long as this object, the wizard no
// longer than the connection it works on. The desktop program learns
// whether scheduled tasks are available, why not in the program's words
// (TSchedConnection, src/sched_tasks/sched_connection.h), and runs the
// program's commands. Interface thread only.
#include <QString>
#include <functional>
#include <memory>

#include "sched_tasks/sched_connection.h"
#include "sched_tasks/sched_task_kinds.h"
#include "task/backup_task.h"
#include "tools/tool_kinds.h"

class TSchedulerPage;
class TTaskScheduleDialog;
class TToolWindow;

class TProgramScheduler {
 public:
  // Connects to the scheduler of the running user.
  TProgramScheduler();
  // Over Connection, made elsewhere, with the wizard Wizard gives; both must
  // outlive this object. For tests that prepare both.
  TProgramScheduler(TSchedConnection& connection, std::function<TTaskScheduleDialog&()> wizard);
  ~TProgramScheduler();
  TProgramScheduler(const TProgramScheduler&) = delete;
  TProgramScheduler& operator=(const TProgramScheduler&) = delete;

  bool Available() const;
  // "Error on connecting to the scheduler: ..." when not available.
  const QString& UnavailableText() const;
  // The "Scheduled tasks" button of a tool window of Kind.
  void BindToolWindow(TToolWindow& window, TTaskKind kind);

  // A new scheduled task of Kind for TaskNames (a comma list of backup
  // tasks, or one task file of a tool kind): false when the wizard was
  // cancelled. TaskNr, when given, gets the task's folder position (-1 when
  // none was registered).
  bool NewTask(const QString& taskNames, int* taskNr = nullptr, TVkAction kind = paBackup);
  // A new scheduled task running the tool task file File of Kind, whatever
  // its name holds.
  void NewToolTask(TTaskKind kind, const QString& file);
  // The task editor's "Task Scheduler": a new scheduled task for the saved
  // task file TaskFile. False when nothing was scheduled.
  bool ScheduleEditorTask(const QString& taskFile);
  // The task editor's "Edit scheduled task" for TaskFile.
  void EditEditorSchedule(const QString& taskFile);

 private:
  friend void BindSchedulerPage(TSchedulerPage& page, TProgramScheduler* scheduler);
  TTaskScheduleDialog& Wizard();

  std::unique_ptr<TSchedConnection> own_;  // the connection this object made; null for tests
  TSchedConnection* connection_ = nullptr;
  std::function<TTaskScheduleDialog&()> wizard_;
  std::unique_ptr<TTaskScheduleDialog> ownWizard_;  // made on first use, before own_ goes
};

// Gives Page the connection and the wizard of Scheduler; with null, takes them back.
void BindSchedulerPage(TSchedulerPage& page, TProgramScheduler* scheduler);
