#include "sched_tasks/ui/program_scheduler.h"

#include "program/program_values.h"
#include "sched_tasks/ui/scheduler_page.h"
#include "sched_tasks/ui/task_schedule_dialog.h"
#include "scheduler/run_shim.h"
#include "scheduler/task_service.h"

struct TProgramScheduler::TConnection {
  std::unique_ptr<TWinTaskScheduler> Scheduler;
};

void ShareSessionWithScheduledRuns() { WriteSessionEnvironment(); }

QString SchedulerNotRunningText() { return TaskSchedulerErrorMessage(uint32_t(SCHED_E_SERVICE_NOT_RUNNING)); }

TProgramScheduler::TProgramScheduler() : own_(std::make_unique<TConnection>()) {
  const HRESULT status = ConnectTaskScheduler(own_->Scheduler);
  if (status == 0 && own_->Scheduler) {
    scheduler_ = own_->Scheduler.get();
  } else {
    own_->Scheduler.reset();
    unavailableText_ = TaskSchedulerErrorMessage(uint32_t(status ? status : SCHED_E_SERVICE_NOT_RUNNING));
  }
}

TProgramScheduler::TProgramScheduler(TWinTaskScheduler* scheduler, uint32_t status,
                                     std::function<TTaskScheduleDialog&()> wizard)
    : scheduler_(status == 0 ? scheduler : nullptr), wizard_(std::move(wizard)) {
  if (!scheduler_) unavailableText_ = TaskSchedulerErrorMessage(status ? status : uint32_t(SCHED_E_SERVICE_NOT_RUNNING));
}

// The wizard goes before the connection it works on.
TProgramScheduler::~TProgramScheduler() { ownWizard_.reset(); }

TTaskScheduleDialog& TProgramScheduler::Wizard() {
  if (wizard_) return wizard_();
  if (!ownWizard_) {
    // Without a connection the wizard says that scheduled tasks are not available.
    ownWizard_ = std::make_unique<TTaskScheduleDialog>();
    ownWizard_->InitTaskScheduler(scheduler_);
  }
  return *ownWizard_;
}

void BindSchedulerPage(TSchedulerPage& page, TProgramScheduler* scheduler) {
  page.Scheduler = scheduler ? scheduler->scheduler_ : nullptr;
  if (scheduler)
    page.Wizard = [scheduler]() -> TTaskScheduleDialog& { return scheduler->Wizard(); };
  else
    page.Wizard = nullptr;
}

void TProgramScheduler::BindToolWindow(TToolWindow& window, TTaskKind kind) {
  BindToolWindowScheduler(window, kind, Available(), [this, kind](TVkAction, const QString& file) {
    NewToolTask(kind, file);
  });
}

void TProgramScheduler::NewToolTask(TTaskKind kind, const QString& file) {
  // A tool kind's task field holds one file as it stands, never a list.
  NewTask(file, nullptr, ToolVkAction(kind));
}

bool TProgramScheduler::NewTask(const QString& taskNames, int* taskNr, TVkAction kind) {
  return ::NewScheduledTask(Wizard(), TaskFolder, taskNames, taskNr, nullptr, kind);
}

bool TProgramScheduler::ScheduleEditorTask(TEditStatus status, const std::function<int()>& querySaveChanges,
                                           const std::function<QString()>& taskFile) {
  return ::ScheduleEditorTask(Wizard(), TaskFolder, status, querySaveChanges, taskFile);
}

void TProgramScheduler::EditEditorSchedule(const QString& taskFile) {
  ::EditEditorSchedule(Wizard(), TaskFolder, taskFile);
}
