// The main window's scheduler: its page, and the scheduler commands of the
// backup and tools pages.
#include <QVBoxLayout>

#include "desktop/main_pages.h"
#include "sched_tasks/sched_task_kinds.h"
#include "app/tool_tasks.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "sched_tasks/ui/scheduler_page.h"
#include "sched_tasks/ui/program_scheduler.h"
#include "desktop/ui/tools_page.h"
#include "foundation/translation.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"

// Runs inside BuildPageButtons, once BackupPage has been made. The hooks capture only the window,
// so BackupPage and State are read when a hook fires and not while the page is built.
void TBuMainForm::BuildSchedulerPage() {
  SchedPage = new TSchedulerPage(State, Page(mpScheduler));
  SchedPage->setObjectName(QStringLiteral("SchedPage"));
  (new QVBoxLayout(Page(mpScheduler)))->addWidget(SchedPage);
  SchedPage->ChooseBackupTasks = [this] { return BackupPage->SelectBackupTasks(false); };
  SchedPage->EditTaskFile = [this](const TSchedTaskFile& file) {
    // A file without a recognised kind has no editor to go to, so the request ends here.
    if (!file.Kind) return;
    const TTaskKind kind = *file.Kind;
    if (kind == tkBackup) {
      // The task goes to the top of the list as the current task, then into the editor.
      ShowTask(file.Path);
      // The editor opens only if ShowTask really made this file the current task; otherwise a
      // different task would be edited in its place.
      if (State.CurrentTask == file.Path) BackupPage->EditCurrentTask(0);
      return;
    }
    if (!State.Tools() || !State.Tools()->Ops(kind).Edit) return;
    // A non-empty result from the tool's editor brings up the tools page of that kind; an empty
    // one goes back to the current backup task.
    if (!State.Tools()->Ops(kind).Edit(file.Path).isEmpty())
      ShowToolsPage(int(kind));
    else
      ShowTask(State.CurrentTask);
  };
  SchedPage->ShowTaskLog = [this](const TSchedTaskFile& file) {
    QString log;
    GetTaskLogName(file.Path, VkSettings.Directories, log);
    ShowLog(log);
  };
}

// Needs the pages and buttons of BuildPageButtons. A null scheduler is allowed and counts as
// unavailable.
void TBuMainForm::SetScheduler(TProgramScheduler* scheduler) {
  Scheduler = scheduler;
  TaskSchedulerAvailable = scheduler && scheduler->Available();
  // Shown only while TaskSchedulerAvailable is false, so the text stored for an available
  // scheduler goes unused.
  TaskSchedulerError = scheduler && !TaskSchedulerAvailable ? scheduler->UnavailableText() : SchedulerNotRunningText();
  BindSchedulerPage(*SchedPage, scheduler);
  sbScheduler->setToolTip(TaskSchedulerAvailable ? sbScheduler->text().trimmed() : TaskSchedulerError);
  const bool usable = TaskSchedulerAvailable;
  if (usable) {
    BackupPage->SchedIndexOf = [this](const QString& task) { return GetSchedIndex(task); };
    BackupPage->NewScheduledTask = [this](const QString& taskNames) {
      int taskNr = -1;
      if (!SchedPage->NewScheduledTask(taskNames, &taskNr)) return false;
      ShowTaskSchedulerPage(taskNr);
      return true;
    };
  } else {
    // Clears hooks that an earlier call with a usable scheduler may have left behind.
    BackupPage->SchedIndexOf = nullptr;
    BackupPage->NewScheduledTask = nullptr;
  }
  for (TTaskKind kind : kToolKinds) {
    if (usable) {
      // Scheduler is read at the click, and the hook is set only while it is non-null and
      // available.
      ToolsPage->Sub(kind).ScheduleTask = [this](TTaskKind k, const QString& file) { Scheduler->NewToolTask(k, file); };
    } else {
      ToolsPage->Sub(kind).ScheduleTask = nullptr;
    }
  }
}

int TBuMainForm::GetSchedIndex(const QString& task) { return TaskSchedulerAvailable ? SchedPage->GetSchedIndex(task) : -1; }

bool TBuMainForm::NewScheduledTask(const QString& taskNames) { return SchedPage->NewScheduledTask(taskNames); }
