/*
 * Gives the task window one object through which it reads and changes the scheduled tasks, by
 * index or by name. The connection either owns its scheduler or borrows one, and a null scheduler_
 * stands for "unavailable", with the reason in unavailableText_. Nearly all calls go through
 * OpenFolder or TaskAt, which open the folder when needed and give null for whatever cannot be
 * reached, so the getters answer with neutral values instead of failing. Changes report failure as
 * a text, and Rows remembers the store's fault for StatesChanged to compare.
 */
#include "sched_tasks/sched_connection.h"

#include <functional>

#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "sched_tasks/sched_task_kinds.h"
#include "sched_tasks/sched_task_list.h"
#include "scheduler/run_shim.h"
#include "scheduler/task_error.h"
#include "scheduler/task_service.h"
#include "scheduler/task_texts.h"
#include "scheduler/wakers.h"

namespace {

// The text of a failed call on the scheduler.
QString FailureText(const std::exception& e) {
  // The scheduler's own exception carries its message as a QString, so it is taken from there;
  // others have only the bytes of what(), read in the local encoding.
  if (const auto* own = dynamic_cast<const ETaskSchedulerError*>(&e)) return own->Message();
  return QString::fromLocal8Bit(e.what());
}

}  // namespace

QString SchedulerNotRunningText() { return TaskSchedulerErrorMessage(uint32_t(SCHED_E_SERVICE_NOT_RUNNING)); }

void ShareSessionWithScheduledRuns() { WriteSessionEnvironment(); }

bool SchedWakerFound() { return ChooseWaker() != TWaker::None; }

QString SchedProgramMissing() { return MissingSchedulerProgram(); }

TSchedConnection::TSchedConnection() {
  const HRESULT status = ConnectTaskScheduler(own_);
  if (status == 0 && own_) {
    scheduler_ = own_.get();
  } else {
    // A scheduler object may exist although connecting failed, so it is dropped here. A status of
    // 0 without an object is reported as the service not running, because 0 itself has no error
    // text to show.
    own_.reset();
    unavailableText_ = TaskSchedulerErrorMessage(uint32_t(status ? status : SCHED_E_SERVICE_NOT_RUNNING));
  }
}

// Borrows the caller's scheduler: own_ stays empty, so the object passed in must outlive this
// connection. With a status other than 0 the pointer is ignored.
TSchedConnection::TSchedConnection(TWinTaskScheduler* scheduler, int32_t status)
    : scheduler_(status == 0 ? scheduler : nullptr) {
  if (!scheduler_)
    unavailableText_ = TaskSchedulerErrorMessage(uint32_t(status ? status : SCHED_E_SERVICE_NOT_RUNNING));
}

TSchedConnection::~TSchedConnection() = default;

namespace {

// The open folder, opened when it is not; null when it cannot be read.
TWinTaskFolder* OpenFolder(TWinTaskScheduler* scheduler) {
  if (!scheduler) return nullptr;
  // The result of Refresh is not looked at, because the folder pointer asked for next tells
  // whether it worked. While the folder stays closed, each call tries to open it again, so even a
  // plain getter can cause a read of the store.
  if (!scheduler->TaskFolder()) scheduler->Refresh();
  return scheduler->TaskFolder();
}

// 0, or the code of the fault that stops every change and run of the store.
int StoreFault(TWinTaskScheduler* scheduler) { return scheduler ? scheduler->Store().LockFault() : 0; }

TWinRegisteredTask* TaskAt(TWinTaskScheduler* scheduler, int index) {
  TWinTaskFolder* folder = OpenFolder(scheduler);
  // The range check also covers -1, the answer for a name that is not found, so such an index can
  // be passed on and simply yields no task.
  return folder && index >= 0 && index < folder->TaskCount() ? folder->Tasks(index) : nullptr;
}

}  // namespace

TWinTaskFolder* TSchedConnection::Folder() const { return OpenFolder(scheduler_); }

bool TSchedConnection::FolderOpen() const { return Folder() != nullptr; }

// Unlike OpenFolder, this reads again even when a folder is already open, and it needs both a
// result of 0 and an open folder to count as success.
bool TSchedConnection::Reload() { return scheduler_ && scheduler_->Refresh() == 0 && scheduler_->TaskFolder(); }

bool TSchedConnection::RefreshFolder() {
  TWinTaskFolder* folder = OpenFolder(scheduler_);
  return folder && folder->Refresh() == 0;
}

int TSchedConnection::TaskCount() const {
  TWinTaskFolder* folder = OpenFolder(scheduler_);
  return folder ? folder->TaskCount() : 0;
}

int TSchedConnection::IndexOfTask(const QString& name) const {
  TWinTaskFolder* folder = OpenFolder(scheduler_);
  return folder ? folder->IndexOfTask(name) : -1;
}

int TSchedConnection::FindTask(int index, const QString& name) const {
  TWinRegisteredTask* task = TaskAt(scheduler_, index);
  // The index is only a hint, since positions can shift when the list is read again. If the task
  // there has another name, the name decides, and the result is -1 when it is gone.
  if (task && task->TaskName() == name) return index;
  return IndexOfTask(name);
}

QString TSchedConnection::TaskName(int index) const {
  TWinRegisteredTask* task = TaskAt(scheduler_, index);
  return task ? task->TaskName() : QString();
}

int TSchedConnection::ScheduleCount(int index) const {
  TWinRegisteredTask* task = TaskAt(scheduler_, index);
  return task ? task->Definition().TriggerCount() : 0;
}

bool TSchedConnection::RunsAsLoggedOnUser(int index) const {
  TWinRegisteredTask* task = TaskAt(scheduler_, index);
  return task && task->Definition().LogonType() == ltToken;
}

std::optional<TSchedTaskInfo> TSchedConnection::Info(int index, const QString& filter,
                                                     const TTaskTextFormats& formats) const {
  TWinRegisteredTask* task = TaskAt(scheduler_, index);
  if (!task) return std::nullopt;
  TWinTask& def = task->Definition();
  TSchedTaskInfo info;
  info.Name = task->TaskName();
  info.Index = task->TaskIndex;
  info.UserId = def.UserId();
  info.Description = def.Description();
  info.Author = def.Author();
  info.Created = def.DateAsString(formats);
  // A negative index means no action matches the filter; RunsProgram and the program fields then
  // keep their defaults.
  const int action = def.IndexOfApp(filter);
  if (action >= 0) {
    TWinTaskAction* exec = def.GetAction(action);
    info.RunsProgram = true;
    info.ExecPath = exec->ExecPath();
    info.Arguments = exec->Arguments();
    info.WorkDir = exec->WorkingDirectory();
  }
  info.State = SafeStatus(*task);
  // Another process can delete the task between the calls above and this one. Catching the error
  // here keeps the details already gathered instead of losing the whole answer.
  try {
    info.StateText = task->StatusAsString();
  } catch (const ETaskSchedulerError&) {
    info.StateText = Tr("Unknown");  // deleted meanwhile by another process
  }
  // A fault of the store replaces the state text read above, since it stops every task whatever
  // its own state; info.State keeps the task's value.
  if (const int fault = StoreFault(scheduler_)) info.StateText = SystemErrorMessage(fault);
  // Schedules and SchedulesEnabled grow together, so the same position in both belongs to the same
  // trigger. Disabled triggers are listed too.
  for (int i = 0; i < def.TriggerCount(); ++i) {
    info.Schedules << def.GetTrigger(i)->TriggerString(formats);
    info.SchedulesEnabled << def.GetTrigger(i)->Enabled();
  }
  return info;
}

std::vector<TSchedTaskRow> TSchedConnection::Rows(const QString& filter, const TTaskTextFormats& formats,
                                                  std::vector<TSchedTaskState>& states) const {
  TWinTaskFolder* folder = OpenFolder(scheduler_);
  if (!folder) {
    // States left over from an earlier folder would no longer match the empty list of rows, so
    // they are cleared with it.
    states.clear();
    return {};
  }
  std::vector<TSchedTaskRow> rows = SchedTaskRows(*folder, filter, formats, states);
  // No task runs while the store is unusable: each row says why, marked failed.
  shownFault_ = StoreFault(scheduler_);
  if (shownFault_)
    for (TSchedTaskRow& row : rows) {
      row.Status = SystemErrorMessage(shownFault_);
      // Win32 code 5, for example, becomes 0x80070005, which is negative as int32_t, the HRESULT
      // sign of a failure.
      row.LastResult = int32_t(HResultFromWin32(shownFault_));
      row.MissedRuns = 0;
    }
  return rows;
}

bool TSchedConnection::StatesChanged(const std::vector<TSchedTaskState>& states, bool& unreadable) const {
  unreadable = false;
  TWinTaskFolder* folder = OpenFolder(scheduler_);
  // The fault is compared with the one Rows last showed, so its coming or going counts as a change
  // even when no task's status differs. Without an open folder the answer is false.
  return folder && (SchedStatusesChanged(*folder, states, unreadable) || StoreFault(scheduler_) != shownFault_);
}

TSchedTaskState TSchedConnection::State(int index) const {
  TWinRegisteredTask* task = TaskAt(scheduler_, index);
  return task ? SafeStatus(*task) : TSchedTaskState::Unknown;
}

namespace {

// Act on the task at Index of Scheduler: empty, or the text of its failure.
QString OnTask(TWinTaskScheduler* scheduler, int index, const std::function<void(TWinRegisteredTask&)>& act) {
  TWinRegisteredTask* task = TaskAt(scheduler, index);
  // An index without a task gives the empty text as well, so callers that must know whether the
  // task exists have to look it up first.
  if (!task) return {};
  try {
    act(*task);
  } catch (const std::exception& e) {
    return FailureText(e);
  }
  return {};
}

}  // namespace

QString TSchedConnection::Run(int index) {
  return OnTask(scheduler_, index, [](TWinRegisteredTask& task) { task.Run(); });
}

QString TSchedConnection::Stop(int index) {
  return OnTask(scheduler_, index, [](TWinRegisteredTask& task) { task.Stop(); });
}

QString TSchedConnection::SetEnabled(int index, bool enabled) {
  return OnTask(scheduler_, index, [enabled](TWinRegisteredTask& task) { task.SetEnabled(enabled); });
}

QString TSchedConnection::Delete(const QString& name) {
  TWinTaskFolder* folder = OpenFolder(scheduler_);
  // Deletion goes by name, so a shifted index cannot hit another task. Its failure arrives as a
  // return value with the text kept in the folder, not as an exception, which is why OnTask is not
  // used.
  if (!folder) return Tr("Scheduled tasks are not available on this computer!");
  return folder->DeleteTask(name) ? QString() : folder->ErrorMessage();
}

QString TSchedConnection::ExportXml(int index, QString& xml) const {
  // Cleared first so that xml does not keep an older export when there is no task or reading it
  // fails.
  xml.clear();
  return OnTask(scheduler_, index, [&xml](TWinRegisteredTask& task) { xml = task.Definition().XmlText(); });
}
