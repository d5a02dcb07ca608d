#pragma once
// The program's way into the scheduler: the service, the open task folder
// with its tasks and sub-folders, and each registered task's live state,
// over the task store. Objects of a folder live until the next refresh or
// change of it: callers keep names and positions, never the objects. One
// thread.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "scheduler/task_store.h"
#include "scheduler/win_task.h"

using HRESULT = int32_t;

inline constexpr HRESULT SCHED_E_SERVICE_NOT_RUNNING = HRESULT(0x80041315u);

enum TWinTaskStatus { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };

// 4 (running) when the scheduler's store can be used, else 0. Only the
// local computer's "schedule" service exists.
uint8_t GetServiceState(const QString& machineName, const QString& serviceName);

class TWinRegisteredTask {
 public:
  TWinRegisteredTask(TTaskStore& store, const QString& folder, const TStoredTask& stored);

  const QString& TaskName() const { return name_; }
  int TaskIndex = -1;
  // The definition as last loaded, triggers and actions included.
  TWinTask& Definition() { return *task_; }
  void Refresh() { task_->Refresh(); }
  int IndexOfApp(const QString& appFilter) { return task_->IndexOfApp(appFilter); }

  // Read from the store at each call; raise ETaskSchedulerError.
  bool Enabled() const;
  void SetEnabled(bool value);
  int32_t LastResult() const;
  TDateTime LastRunTime() const;
  QString LastRunTimeAsString(const TTaskTextFormats& formats) const;
  TDateTime NextRunTime() const;
  QString NextRunTimeAsString(const TTaskTextFormats& formats) const;
  int NumberOfMissedRuns() const;
  // When the latest missed run was due; 0 when none was missed.
  TDateTime LastMissedRunTime() const;
  QString Path() const;  // "\Folder\Name"
  TWinTaskStatus Status() const;
  QString StatusAsString() const;
  QString Xml() const;
  // Starts a run (the scheduler program, detached) and returns once it has
  // decided to run, wait or not run. Raises ETaskSchedulerError.
  void Run();
  // Ends the running instance's process group: SIGTERM, SIGKILL after 10 s.
  void Stop();

 private:
  TTaskStore* store_;
  QString folder_;
  QString name_;
  bool readable_;
  std::unique_ptr<TWinTask> task_;
};

class TWinTaskSubFolder {
 public:
  TWinTaskSubFolder(const QString& name, const QString& path) : name_(name), path_(path) {}
  const QString& Name() const { return name_; }
  const QString& Path() const { return path_; }

 private:
  QString name_;
  QString path_;
};

class TWinTaskFolder {
 public:
  TWinTaskFolder(TTaskStore& store, const QString& path) : store_(&store), path_(path) {}

  // Loads the folder's tasks that are not hidden and its sub-folders.
  // 0, or the failure's code (kept in ErrorCode and ErrorMessage).
  HRESULT Refresh();
  int IndexOfTask(const QString& taskName) const;
  int IndexOfFolder(const QString& folderName) const;
  // Creates or updates the task; its index after the refresh, -1 on failure.
  int RegisterTask(const QString& taskName, TWinTask& task, const QString& userName, const QString& password);
  bool DeleteTask(const QString& taskName);
  int CreateFolder(const QString& name);
  bool DeleteFolder(const QString& name);

  int TaskCount() const { return int(tasks_.size()); }
  int NumberOfTasks() const { return TaskCount(); }
  int FolderCount() const { return int(folders_.size()); }
  TWinRegisteredTask* Tasks(int index) const { return tasks_[size_t(index)].get(); }
  TWinTaskSubFolder* Folders(int index) const { return folders_[size_t(index)].get(); }
  QString FolderName() const;
  QString FolderPath() const { return path_; }
  uint32_t ErrorCode() const { return errorCode_; }
  const QString& ErrorMessage() const { return errorMessage_; }
  // The Windows code of the last installation or removal of the waker that
  // calls the scheduler each minute (with the first task, the last); 0 = fine.
  int WakerCode() const { return wakerCode_; }

 private:
  void Caught(uint32_t code, const QString& message);
  void ClearError();

  TTaskStore* store_;
  QString path_;
  std::vector<std::unique_ptr<TWinRegisteredTask>> tasks_;
  std::vector<std::unique_ptr<TWinTaskSubFolder>> folders_;
  uint32_t errorCode_ = 0;
  QString errorMessage_;
  int wakerCode_ = 0;
};

class TWinTaskScheduler {
 public:
  // The running user's store, or Store (tests).
  TWinTaskScheduler();
  explicit TWinTaskScheduler(std::unique_ptr<TTaskStore> store);

  HRESULT Init() { return Refresh(); }
  static bool IsRunning() { return GetServiceState({}, QStringLiteral("schedule")) == 4; }
  // Opens the folder of Path; on failure TaskFolder is empty.
  HRESULT Refresh();
  // A new definition with the service's defaults for this system.
  std::unique_ptr<TWinTask> NewTask() const;
  const QString& Path() const { return path_; }
  HRESULT SetPath(const QString& path);
  TWinTaskFolder* TaskFolder() const { return folder_.get(); }
  TTaskStore& Store() { return *store_; }

 private:
  std::unique_ptr<TTaskStore> store_;
  QString path_ = QStringLiteral("\\");
  std::unique_ptr<TWinTaskFolder> folder_;
};

// Deletes the task of Folder from Store, and with the last task of the store
// whatever waker is installed. The waker's Windows code, 0 when fine; raises
// ETaskSchedulerError when the store fails.
int DeleteTaskAndWaker(TTaskStore& store, const QString& folder, const QString& name);

// Connects to the running user's scheduler: Scheduler is set when the
// object was made; the result is its Init, or SCHED_E_SERVICE_NOT_RUNNING.
HRESULT ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler>& scheduler);
