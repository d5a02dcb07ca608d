#pragma once
// One run of a task file at a time, across processes: a scheduled task, an
// automatic slot, a command-line start and the program's own start meet at
// a lock named by the task file's real path in the user's private runtime
// folder. The lock ends with the holder, also when it is killed. Main thread.
#include <QString>
#include <cstdint>
#include <functional>

// The user's private folder for the program's locks: $XDG_RUNTIME_DIR/vaultkeep,
// or a folder of this user's in the temporary folder.
QString ProgramRuntimeDir();

class TTaskRunLock {
 public:
  TTaskRunLock() = default;
  ~TTaskRunLock() { Release(); }
  TTaskRunLock(const TTaskRunLock&) = delete;
  TTaskRunLock& operator=(const TTaskRunLock&) = delete;

  // Takes the lock of TaskPath. While another run holds it, waits up to
  // WaitMs with the lock file open, calling Pause (which sleeps, or lets
  // windows work) between tries. WaitedMs: how long it waited, 0 when it did
  // not. 0 when taken, ERROR_SHARING_VIOLATION when the other run still
  // holds it, else a Windows code (the lock folder cannot be used).
  int Acquire(const QString& taskPath, int64_t waitMs, int64_t& waitedMs,
              const std::function<void(int ms)>& pause = {});
  void Release();
  bool Held() const { return fd_ >= 0; }

  // The lock file of TaskPath.
  static QString LockFileOf(const QString& taskPath);

 private:
  int fd_ = -1;
};
