/*
 * Presents the store's task files as an object tree: a scheduler opens one folder, and the folder
 * holds its registered tasks and sub-folders. Definitions are loaded when a folder refreshes,
 * while status, results and run times are read from the store at each call. A folder's changes go
 * to the store first and then reload its lists, so earlier pointers into them die. Store
 * exceptions stop at the folder, which turns them into codes and a kept message; a registered task
 * lets them through. The first task in the whole store installs the waker and deleting the last
 * one removes it.
 */
#include "scheduler/task_service.h"

#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>

#include "foundation/system_errors.h"
#include "platform/child_process.h"
#include "scheduler/next_run.h"
#include "scheduler/run_shim.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "platform/append_file.h"
#include "platform/file_lock.h"
#include "platform/win_errors.h"
#include "scheduler/task_error.h"
#include "scheduler/task_xml.h"
#include "scheduler/wakers.h"

namespace {

// How long Stop waits for the end.
constexpr int kStopGraceMs = 10000;

// The service's path of Name in Folder.
QString JoinTaskPath(const QString& folder, const QString& name) {
  // Only the root already ends in a backslash: "\" and "Daily" give "\Daily", while "\Work" and
  // "Daily" give "\Work\Daily".
  return (folder.endsWith(u'\\') ? folder : folder + u'\\') + name;
}

// Walks the whole subtree and counts hidden and unreadable tasks too, so the waker stays while any
// task file is left. Raises when the store cannot open a folder.
int CountTasks(const TTaskStore& store, const QString& folder) {
  int count = int(store.Tasks(folder).size());
  for (const QString& sub : store.Folders(folder)) count += CountTasks(store, JoinTaskPath(folder, sub));
  return count;
}

}  // namespace

uint8_t GetServiceState(const QString& machineName, const QString& serviceName) {
  if (!machineName.isEmpty() || QString::compare(serviceName, QStringLiteral("schedule"), Qt::CaseInsensitive) != 0)
    return 0;
  // Asking is not free of effects: IsUsable creates the store's directories when they do not exist
  // yet.
  return TTaskStore().IsUsable() ? 4 : 0;
}

// ---- TWinRegisteredTask

TWinRegisteredTask::TWinRegisteredTask(TTaskStore& store, const QString& folder, const TStoredTask& stored)
    : store_(&store),
      folder_(folder),
      name_(stored.Name),
      readable_(stored.Readable),
      task_(std::make_unique<TWinTask>(stored.Definition)) {
  task_->Refresh();
}

// XML that cannot be parsed counts as not enabled; a task no longer in the store raises from
// Xml().
bool TWinRegisteredTask::Enabled() const {
  TTaskDefinition def;
  QString error;
  return ReadTaskXml(Xml(), def, error) && def.Settings.Enabled;
}

// Changes the stored file alone. Enabled() sees the new value at once, but Definition() keeps the
// loaded one until the folder builds its tasks again.
void TWinRegisteredTask::SetEnabled(bool value) { store_->SetEnabled(folder_, name_, value); }

int32_t TWinRegisteredTask::LastResult() const { return store_->RunState(folder_, name_).LastResult; }

TDateTime TWinRegisteredTask::LastRunTime() const {
  return IsoTextToDate(store_->RunState(folder_, name_).LastRunTime);
}

QString TWinRegisteredTask::LastRunTimeAsString(const TTaskTextFormats& formats) const {
  return DateTimeToText(LastRunTime(), formats);
}

// 0 stands both for a definition that cannot be parsed and for one with no further run.
TDateTime TWinRegisteredTask::NextRunTime() const {
  TTaskDefinition def;
  QString error;
  if (!ReadTaskXml(Xml(), def, error)) return 0;
  const std::optional<int64_t> next = NextRunInstant(def, NowEpochMs());
  return next ? EpochMsToLocalDateTime(*next) : 0;
}

QString TWinRegisteredTask::NextRunTimeAsString(const TTaskTextFormats& formats) const {
  return DateTimeToText(NextRunTime(), formats);
}

int TWinRegisteredTask::NumberOfMissedRuns() const { return store_->RunState(folder_, name_).MissedRuns; }

TDateTime TWinRegisteredTask::LastMissedRunTime() const {
  return IsoTextToDate(store_->RunState(folder_, name_).LastMissedTime);
}

QString TWinRegisteredTask::Path() const { return JoinTaskPath(folder_, name_); }

// The order decides when several states hold at once: a disabled task shows as disabled even while
// an instance still runs, and one with a waiting run shows as queued rather than running.
TWinTaskStatus TWinRegisteredTask::Status() const {
  TTaskDefinition def;
  QString error;
  if (!ReadTaskXml(Xml(), def, error)) return tsUnknown;
  if (!def.Settings.Enabled) return tsDisabled;
  if (store_->RunState(folder_, name_).Queued > 0) return tsQueued;
  // The held run lock is the sign of a live run. The recorded process id is not used, since it can
  // stay in the state file after the process is gone.
  return CheckAppendUnheld(store_->RunLockFile(folder_, name_), false) == kLockHeld ? tsRunning : tsReady;
}

QString TWinRegisteredTask::StatusAsString() const {
  // Indexed by TWinTaskStatus, so the texts must keep the order of the enum: tsQueued is 2 and
  // picks "Queued".
  static const char* const kTexts[] = {N_("Unknown"), N_("Ready"), N_("Queued"), N_("Running"), N_("Disabled")};
  return Tr(kTexts[Status()]);
}

QString TWinRegisteredTask::Xml() const { return store_->TaskXml(folder_, name_); }

void TWinRegisteredTask::Run() {
  const int code = StartScheduledRun(Path());
  if (code != 0) throw ETaskSchedulerError(HResultFromWin32(code), SystemErrorMessage(code));
}

void TWinRegisteredTask::Stop() {
  // Returns quietly when nothing is running. Otherwise it blocks the calling thread until the lock
  // is free or the grace time is over.
  const QString lock = store_->RunLockFile(folder_, name_);
  const int64_t group = store_->RunState(folder_, name_).Pgid;
  // A group of 0 must not reach kill, which would then signal the caller's own process group. The
  // lock is tested as well because the recorded group may be left from an ended run and its number
  // reused.
  if (group <= 0 || CheckAppendUnheld(lock, false) != kLockHeld) return;
  ::kill(pid_t(-group), SIGTERM);
  // Polls every 20 ms, so at most about 500 times in the 10000 ms.
  QDeadlineTimer grace(kStopGraceMs);
  while (CheckAppendUnheld(lock, false) == kLockHeld && !grace.hasExpired()) QThread::msleep(20);
  // Tested once more, so a group that ended during the last sleep gets no SIGKILL.
  if (CheckAppendUnheld(lock, false) == kLockHeld) ::kill(pid_t(-group), SIGKILL);
}

// ---- TWinTaskFolder

void TWinTaskFolder::Caught(uint32_t code, const QString& message) {
  errorCode_ = code;
  errorMessage_ = message;
}

void TWinTaskFolder::ClearError() {
  errorCode_ = 0;
  errorMessage_.clear();
}

// The lists are emptied before the store is read, so after a failure they hold only what was
// loaded up to then.
HRESULT TWinTaskFolder::Refresh() {
  tasks_.clear();
  folders_.clear();
  try {
    for (const TStoredTask& stored : store_->Tasks(path_)) {
      // An unreadable task is still listed, because its Hidden setting is not known and the user
      // must be able to see and delete it.
      if (stored.Readable && stored.Definition.Settings.Hidden) continue;
      tasks_.push_back(std::make_unique<TWinRegisteredTask>(*store_, path_, stored));
      // The index is the position in tasks_, not in the store's list: of three stored tasks with
      // the second hidden, the others get 0 and 1.
      tasks_.back()->TaskIndex = int(tasks_.size()) - 1;
    }
    for (const QString& name : store_->Folders(path_))
      folders_.push_back(std::make_unique<TWinTaskSubFolder>(name, JoinTaskPath(path_, name)));
  } catch (const ETaskSchedulerError& e) {
    Caught(e.Code(), e.Message());
    return HRESULT(e.Code());
  }
  errorCode_ = 0;
  return 0;
}

// Ignores case as the store does when it looks up a task, so a name typed in another case finds
// the stored one.
int TWinTaskFolder::IndexOfTask(const QString& taskName) const {
  for (size_t i = 0; i < tasks_.size(); ++i)
    if (QString::compare(tasks_[i]->TaskName(), taskName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString& folderName) const {
  for (size_t i = 0; i < folders_.size(); ++i)
    if (QString::compare(folders_[i]->Name(), folderName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// A hidden task is saved but left out of the refreshed list, so it also gives -1; ErrorCode is
// then 0, which tells it from a failure.
int TWinTaskFolder::RegisterTask(const QString& taskName, TWinTask& task, const QString& userName,
                                 const QString& password) {
  ClearError();
  QString user = userName;
  // Drops only the name passed in. A user already in the definition stays and is still checked
  // below.
  if (task.LogonType() == ltToken) user.clear();
  // Passwords are never stored: the run needs none, as it runs as its user.
  Q_UNUSED(password);
  try {
    // The user is set in a local copy, so the caller's task is left as it was.
    TTaskDefinition def = task.Definition();
    if (!user.isEmpty()) def.Principal.UserId = user;
    // Only the running user's tasks can be kept.
    if (!def.Principal.UserId.isEmpty() && def.Principal.UserId != GetLogonUserName())
      throw ETaskSchedulerError(
          HResultFromWin32(kWinErrNoneMapped),
          TryFormat(Tr("A scheduled task runs as the user who makes it: to run one as \"%s\", log on as that user "
                       "and make it there."),
                    {def.Principal.UserId}));
    // A task nothing could start is not kept.
    if (const QString missing = MissingSchedulerProgram(); !missing.isEmpty())
      throw ETaskSchedulerError(HResultFromWin32(ERROR_FILE_NOT_FOUND), missing);
    // Saved before the count, so 1 means this is the only task of the store. Updating that only
    // task also gives 1 and installs the waker again. A waker failure goes to WakerCode and does
    // not undo the saved task.
    store_->RegisterTask(path_, taskName, def);
    // The first task brings the waker.
    if (CountTasks(*store_, QStringLiteral("\\")) == 1) wakerCode_ = InstallWaker(ChooseWaker(), SchedulerProgram());
  } catch (const ETaskSchedulerError& e) {
    Caught(e.Code(), e.Message());
    return -1;
  }
  Refresh();
  return IndexOfTask(taskName);
}

bool TWinTaskFolder::DeleteTask(const QString& taskName) {
  ClearError();
  try {
    // Kept apart from the error: the task can be gone and the result true while WakerCode reports
    // that the waker could not be removed.
    wakerCode_ = DeleteTaskAndWaker(*store_, path_, taskName);
  } catch (const ETaskSchedulerError& e) {
    Caught(e.Code(), e.Message());
    return false;
  }
  return Refresh() == 0;
}

int TWinTaskFolder::CreateFolder(const QString& name) {
  ClearError();
  try {
    store_->CreateFolder(path_, name);
  } catch (const ETaskSchedulerError& e) {
    Caught(e.Code(), e.Message());
    return -1;
  }
  // The index is looked up after the reload because the list is sorted, so the new folder need not
  // be last.
  return Refresh() == 0 ? IndexOfFolder(name) : -1;
}

bool TWinTaskFolder::DeleteFolder(const QString& name) {
  ClearError();
  try {
    store_->DeleteFolder(path_, name);
  } catch (const ETaskSchedulerError& e) {
    Caught(e.Code(), e.Message());
    return false;
  }
  return Refresh() == 0;
}

// "\Work\Home" gives "Home"; the root has no parts and gives an empty name.
QString TWinTaskFolder::FolderName() const {
  const QStringList parts = path_.split(u'\\', Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last();
}

// ---- TWinTaskScheduler

TWinTaskScheduler::TWinTaskScheduler() : TWinTaskScheduler(std::make_unique<TTaskStore>()) {}

TWinTaskScheduler::TWinTaskScheduler(std::unique_ptr<TTaskStore> store) : store_(std::move(store)) {}

// Frees the open folder first, so pointers got from TaskFolder or its tasks must not be used after
// this call, even when it fails.
HRESULT TWinTaskScheduler::Refresh() {
  folder_.reset();
  if (!store_->FolderExists(path_)) {
    const int code = TTaskStore::IsValidPath(path_) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME;
    return HRESULT(HResultFromWin32(code));
  }
  auto folder = std::make_unique<TWinTaskFolder>(*store_, path_);
  const HRESULT result = folder->Refresh();
  if (result == 0) folder_ = std::move(folder);
  return result;
}

// The new path stays even when it cannot be opened, so a later Refresh tries the same path again.
HRESULT TWinTaskScheduler::SetPath(const QString& path) {
  path_ = path;
  return Refresh();
}

std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() const {
  auto task = std::make_unique<TWinTask>();
  task->Settings().SetCompatibility(DefaultCompatibility());
  return task;
}

// The count starts at the root, not at the given folder, so tasks elsewhere keep the waker.
int DeleteTaskAndWaker(TTaskStore& store, const QString& folder, const QString& name) {
  store.DeleteTask(folder, name);
  return CountTasks(store, QStringLiteral("\\")) == 0 ? RemoveInstalledWakers() : 0;
}

// When the service is not running, the caller's pointer is left untouched.
HRESULT ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler>& scheduler) {
  if (!TWinTaskScheduler::IsRunning()) return SCHED_E_SERVICE_NOT_RUNNING;
  scheduler = std::make_unique<TWinTaskScheduler>();
  return scheduler->Init();
}
