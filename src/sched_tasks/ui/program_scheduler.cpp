/*
 * Joins one scheduler connection and one wizard and sends requests for new or edited tasks through
 * both. The two are either owned or borrowed, and connection_ and Wizard() hide which.
 * BindSchedulerPage and BindToolWindow leave callbacks in other windows that hold this object's
 * address, so it must outlive them or be unbound first.
 */
#include "sched_tasks/ui/program_scheduler.h"

#include "program/program_values.h"
#include "sched_tasks/sched_task_kinds.h"
#include "sched_tasks/ui/scheduler_page.h"
#include "sched_tasks/ui/task_schedule_dialog.h"

TProgramScheduler::TProgramScheduler()
    : own_(std::make_unique<TSchedConnection>()), connection_(own_.get()) {}

TProgramScheduler::TProgramScheduler(TSchedConnection& connection, std::function<TTaskScheduleDialog&()> wizard)
    : connection_(&connection), wizard_(std::move(wizard)) {}

// The wizard goes before the connection it works on.
TProgramScheduler::~TProgramScheduler() { ownWizard_.reset(); }

bool TProgramScheduler::Available() const { return connection_->Available(); }

const QString& TProgramScheduler::UnavailableText() const { return connection_->UnavailableText(); }

TTaskScheduleDialog& TProgramScheduler::Wizard() {
  // A borrowed wizard is fetched anew on each call and is not prepared here.
  if (wizard_) return wizard_();
  if (!ownWizard_) {
    // Without a connection the wizard says that scheduled tasks are not available.
    ownWizard_ = std::make_unique<TTaskScheduleDialog>();
    ownWizard_->InitTaskScheduler(Available() ? connection_ : nullptr);
  }
  return *ownWizard_;
}

void BindSchedulerPage(TSchedulerPage& page, TProgramScheduler* scheduler) {
  // An unavailable scheduler reaches the page as null, which leaves its list empty; the wizard is
  // still bound, so that it can say so.
  page.Scheduler = scheduler && scheduler->Available() ? scheduler->connection_ : nullptr;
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

bool TProgramScheduler::ScheduleEditorTask(const QString& taskFile) {
  // NewTask takes a comma list, so the single name is quoted: a file called a,b stays one item. An
  // empty name returns false without opening the wizard.
  return !taskFile.isEmpty() && NewTask(QuoteTaskItem(taskFile));
}

void TProgramScheduler::EditEditorSchedule(const QString& taskFile) {
  ::EditEditorSchedule(Wizard(), TaskFolder, taskFile);
}
