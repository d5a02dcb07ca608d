#pragma once
// Parallel runs: one child process of the program per task file, each a
// complete batch start of its own, started by a thread that polls them until
// all have ended. The main thread adds tasks while starts are held, releases
// them and then watches Terminated(), pumping its events meanwhile.
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/copy_thread.h"
#include "engine/core/pause_event.h"
#include "program/interaction.h"

// The options that carry a run's interaction, copy priority and starting
// program to a child, one argument each ("/prompt:quiet", "/speed:fast", ...).
QStringList ChildRunOptions(TThreadPriority priority, TInteraction interaction, int startApp);

// The worse of two exit codes of runs: any code beats success, every other
// code beats 4 ("errors" replaces only success within a run), otherwise the
// higher code wins. A code outside 0 to 6 counts as 4.
int WorseExitCode(int a, int b);

class TRunTasks {
 public:
  // BaseArgs: the program file, then the options every child gets; a child's
  // arguments are BaseArgs, "/xinst:N" and its task file. The thread starts
  // at once with starts held, so that it cannot end before the first tasks
  // are added; HoldStarts(false) lets it go.
  explicit TRunTasks(QStringList baseArgs);
  // Waits for the thread, which ends only when every child has ended.
  ~TRunTasks();
  TRunTasks(const TRunTasks&) = delete;
  TRunTasks& operator=(const TRunTasks&) = delete;

  // Adds a task file unless the same name is listed already. Main thread,
  // while starts are held.
  void AddTask(const QString& name);
  // True: the thread starts no child until released. Nothing once terminated.
  void HoldStarts(bool value);
  // Asks every running child to cancel all its runs (SIGTERM); any thread.
  void CancelAll();
  // Kills every running child (SIGKILL) and starts no more; any thread.
  void KillAll();

  // All children have ended and the thread is done.
  bool Terminated() const { return terminated_.IsSet(); }
  // Waits up to Ms for Terminated; true when it is.
  bool WaitTerminated(int ms);

  // The worst exit code of the ended children (a child that could not be
  // started or was killed counts as 4); 0 when none ended yet.
  int ExitCode() const;
  // The texts of failed child starts since the last call ("Error on starting
  // Vaultkeep: ..."); the caller shows them.
  QStringList TakeErrors();
  // The argument lists of the children started so far, in start order.
  std::vector<QStringList> Started() const;

 private:
  struct TEntry;
  void Execute();

  const QStringList baseArgs_;
  TEvent allowed_{false};
  TEvent terminated_{false};
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<TEntry>> tasks_;  // guarded by mutex_
  bool cancel_ = false;                         // guarded by mutex_
  bool kill_ = false;                           // guarded by mutex_
  int exitCode_ = 0;                            // guarded by mutex_
  QStringList errors_;                          // guarded by mutex_
  std::vector<QStringList> started_;            // guarded by mutex_
  std::thread thread_;
};
