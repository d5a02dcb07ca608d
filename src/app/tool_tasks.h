#pragma once
// The restore, verify and clean-up task files of the main window: the
// unattended lists that the command line runs ("-restore", "-verify",
// "-clean"), and a task file opened in its window from outside. What each
// kind does with one task file comes from outside: the window program hands
// in the windows' procedures; without them a kind's runs use a plain task
// that reads the window's settings from the program INI, and no task file
// opens. Main thread.
#include <QString>
#include <functional>
#include <memory>

#include "program/interaction.h"
#include "run/run_result.h"
#include "tools/tool_kinds.h"

class TBackupForm;
class TCleanupTask;
class TRestoreTask;
class TVerifyTask;

// A kind's procedures.
struct TToolKindOps {
  // Runs the task file unattended with the wait of the final page, the power
  // action preset there and the interaction; reports its failures itself.
  std::function<TBuResult(const QString& taskFile, int wtDel, int selAction, TInteraction ia)> Start;
  // Shows the existing task file in its window until that closes; the task
  // file saved there, or empty. Not set: no window.
  std::function<QString(const QString& taskFile)> Edit;
  // Shows a new task pre-set from the backup task file BuTask (empty or
  // missing: the defaults) until the window closes; the task file saved
  // there, or empty. Not set: no window.
  std::function<QString(const QString& buTask)> New;
  // Moves the kind's window, when made, to its default place. Not set: no window.
  std::function<void()> ResetPosition;
  // Program end: writes the kind's window settings into the program INI
  // once (a failure is shown). Not set: nothing to write.
  std::function<void()> SaveSettings;
};

// The answer of an open that saved nothing (the codes of the kinds are 1 to 3).
constexpr int kToolTaskNotOpened = 4;

class TToolTasks {
 public:
  // Form: the runs' log, prompter, views and main services. IniName: the
  // program INI the plain tasks read their window's settings from.
  TToolTasks(TBackupForm& form, const QString& iniName);
  ~TToolTasks();
  TToolTasks(const TToolTasks&) = delete;
  TToolTasks& operator=(const TToolTasks&) = delete;

  TBackupForm& Form() { return form_; }
  const QString& IniName() const { return iniName_; }
  TToolKindOps& Ops(TTaskKind kind) { return ops_[kind]; }

  // A comma-separated list of task files (an item with a comma in double
  // quotes), each with its folder placeholders replaced, made absolute
  // against the task folder, with the kind's extension added. Each existing
  // file runs in turn until one answers brError. A missing file gives exit
  // code 1, a line in the program's log and, quiet or started by another
  // program, an event-log entry, else an error message; the list goes on.
  // The exit code at the end is the worst of the list's; the answer is the
  // last run's (brOK when none ran).
  TBuResult RunRestoreTasks(const QString& taskList, int selAction, TInteraction iaMode) {
    return RunTasks(tkRestore, taskList, selAction, iaMode);
  }
  TBuResult RunVerifyTasks(const QString& taskList, int selAction, TInteraction iaMode) {
    return RunTasks(tkVerify, taskList, selAction, iaMode);
  }
  TBuResult RunCleanupTasks(const QString& taskList, int selAction, TInteraction iaMode) {
    return RunTasks(tkCleanup, taskList, selAction, iaMode);
  }
  TBuResult RunTasks(TTaskKind kind, const QString& taskList, int selAction, TInteraction iaMode);

  // Opens the task file FileName (absolute) in its window: the kind's code
  // when a task file was saved there (it becomes the current task of the
  // kind), else kToolTaskNotOpened. A missing file is said through the
  // form's prompter.
  int OpenRestoreTask(const QString& fileName) { return OpenTask(tkRestore, fileName); }
  int OpenVerifyTask(const QString& fileName) { return OpenTask(tkVerify, fileName); }
  int OpenCleanupTask(const QString& fileName) { return OpenTask(tkCleanup, fileName); }
  int OpenTask(TTaskKind kind, const QString& fileName);
  // Whether FileName is a task file of Kind that loads (no window is shown).
  bool Loads(TTaskKind kind, const QString& fileName) const;

  // Every kind's window to its default place.
  void ResetPositions();
  // Program end: every kind's window settings written through its SaveSettings.
  void SaveSettings();

  // The current task file of each kind (CurrentRest, CurrentVerify, CurrentClean).
  QString Current[3];

  // After each listed task file, run or missing.
  std::function<void(const QString& taskFile)> AfterTask;
  // True: the list stops before its next task (a signal arrived).
  std::function<bool()> Stop;

 private:
  void NotFound(TTaskKind kind, const QString& path, TInteraction iaMode);
  TBuResult StartPlainRestore(const QString& taskFile, int wtDel, int selAction, TInteraction ia);
  TBuResult StartPlainVerify(const QString& taskFile, int wtDel, int selAction, TInteraction ia);
  TBuResult StartPlainCleanup(const QString& taskFile, int wtDel, int selAction, TInteraction ia);

  TBackupForm& form_;
  const QString iniName_;
  TToolKindOps ops_[3];
  std::unique_ptr<TRestoreTask> restore_;  // the plain restore task, made on first use
  std::unique_ptr<TVerifyTask> verify_;    // the plain verify task, made on first use
  std::unique_ptr<TCleanupTask> cleanup_;  // the plain clean-up task, made on first use
};
