#pragma once
// Where the scheduler keeps its tasks: one XML document a task under
// $XDG_CONFIG_HOME/vaultkeep/scheduler/tasks (a task folder is a folder),
// the run state of each beside it under $XDG_STATE_HOME/vaultkeep/scheduler/state.
// Every change is made through the replace guard under one lock of the whole
// store, so that parallel programs never see half a file. The lock and the
// run state follow no symbolic link and open no pipe: a link or pipe at a
// state file's name is replaced, one at the lock's refused. Folder paths are
// the service's ("\" the root, "\Vaultkeep\Daily"); names match without
// regard to case. Failures raise ETaskSchedulerError. One thread a store
// object; any number of processes.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "scheduler/task_definition.h"

// The failure code of a Windows error code.
constexpr uint32_t HResultFromWin32(int code) { return code == 0 ? 0 : 0x80070000u | uint32_t(code & 0xFFFF); }

// Result of a task that never ran.
inline constexpr int32_t kTaskHasNotRun = 0x41303;

struct TStoredTask {
  QString Name;            // as stored
  bool Readable = false;   // false: the file is no task document; listed so that it can be deleted
  TTaskDefinition Definition;
};

// What the store knows of a task's runs.
struct TTaskRunState {
  QString LastRunTime;  // service text, local time; empty: never ran
  int32_t LastResult = kTaskHasNotRun;
  int MissedRuns = 0;
  QString LastMissedTime;  // service text, local time, of the latest missed run; empty: none
  int64_t Pid = 0;   // the running program, 0 when none
  int64_t Pgid = 0;
  int Queued = 0;    // runs waiting for the running one

  bool operator==(const TTaskRunState&) const = default;
};

class TTaskStore {
 public:
  // The running user's store: vaultkeep/scheduler in $XDG_CONFIG_HOME and
  // $XDG_STATE_HOME (their defaults under $HOME).
  TTaskStore();
  // A store whose tasks lie in ConfigDir/tasks and whose run state and lock
  // lie in StateDir.
  TTaskStore(const QString& configDir, const QString& stateDir);

  // A task or folder name the store can keep: not empty, not "." or "..",
  // no "/", "\", control character or undecodable file-name byte.
  static bool IsValidName(const QString& name);

  // A folder path whose every part is a valid name.
  static bool IsValidPath(const QString& folder);
  // The store's folders exist or can be made.
  bool IsUsable() const;
  // 0 when changes can take the store's lock (held meanwhile or not), else
  // the Windows code of what stands at its place (a link, a pipe, a folder):
  // then every change and every scheduled run fails.
  int LockFault() const;
  bool FolderExists(const QString& folder) const;
  // The folder's tasks, sorted by name without regard to case.
  std::vector<TStoredTask> Tasks(const QString& folder) const;
  QStringList Folders(const QString& folder) const;
  // Creates the task, or replaces the one whose name differs at most in case.
  void RegisterTask(const QString& folder, const QString& name, const TTaskDefinition& def);
  void DeleteTask(const QString& folder, const QString& name);
  void CreateFolder(const QString& folder, const QString& name);
  // Only an empty folder can be deleted.
  void DeleteFolder(const QString& folder, const QString& name);

  // The task's stored XML and run state. A run state that is there but
  // cannot be read (a link, a pipe, a folder) gives its error as LastResult.
  QString TaskXml(const QString& folder, const QString& name) const;
  TTaskRunState RunState(const QString& folder, const QString& name) const;
  // Changes the run state as Change says, read and written under the store's
  // lock, so that what other runs wrote meanwhile stays.
  void UpdateRunState(const QString& folder, const QString& name, const std::function<void(TTaskRunState&)>& change);
  void SetRunState(const QString& folder, const QString& name, const TTaskRunState& state) {
    UpdateRunState(folder, name, [&](TTaskRunState& s) { s = state; });
  }
  // The file whose lock a running instance of the task holds.
  QString RunLockFile(const QString& folder, const QString& name) const;
  // Changes the scheduler's own state file (tick.state) as Change says, read
  // and written under the store's lock.
  void UpdateTickState(const std::function<void(QByteArray&)>& change);
  // The task's definition with Enabled changed.
  void SetEnabled(const QString& folder, const QString& name, bool enabled);

 private:
  class TLock;
  QString FolderDir(const QString& folder) const;  // raises 123 or the not-found code
  QString StoredName(const QString& dir, const QString& name) const;  // "" when none
  QString StateFile(const QString& folder, const QString& name) const;
  // The run state as stored, never through a link; a Windows code.
  int ReadRunState(const QString& folder, const QString& name, TTaskRunState& state) const;

  QString tasksDir_;
  QString stateDir_;
  QString lockFile_;
  QString tickFile_;
};
