#pragma once
// What a run needs of the program around it: the exit code, the after-action
// of a run and the notification icon's state, and the automatic-task slots'
// services. The window program implements it with its main window; a
// headless run keeps the exit code only.
#include <QChar>
#include <QString>

#include "program/slot_services.h"
#include "run/run_result.h"

class MainServices : public TSlotServices {
 public:
  virtual ~MainServices() = default;

  // The exit code of the last run (TExitCode) and the slot number of a failed automatic task.
  virtual void SetExitCode(int code, int taskNr) = 0;
  // Animates the notification icon while a run goes on: Id 'B' backup,
  // 'R' restore, 'V' verify, 'C' clean-up. Stopping shows the program's icon
  // after a backup, the tool's otherwise.
  virtual void StartIconAnimate(QChar id) {}
  void StartIconAnimate() { StartIconAnimate(u'B'); }
  virtual void StopIconAnimate(bool isBackup) {}
  // The progress of a run in the notification icon's tip: the action, the
  // task's name and the percentage done.
  virtual void SetProgressInfo(const QString& action, const QString& name, int progress) {}
  // True when an automatic slot with an alternating schedule runs TaskName
  // (it may not be started by hand).
  virtual bool CheckSchedule(const QString& taskName) { return false; }
  // Automatic-task slot Nr (1 to 16), whose schedule a slot run follows and
  // whose cycle position it records; nullptr when there is none.
  virtual TAutoTask* AutoTask(int nr) { return nullptr; }
  // Carries out the after-action of a run's result (shut down, log off ...).
  virtual void PerformAction(TBuResult result) {}
  // A run (a backup job, a manual start, a tool run, a pass of automatic
  // runs) begins or ends; runs may nest. Use TRunInProgress.
  virtual void RunStarted() {}
  virtual void RunEnded() {}
  // A run has ended and closed its log: a shown log viewer reads its file again.
  virtual void UpdateLogView() {}
  // Shows the log file LogFile in the main window's log viewer.
  virtual void ShowLog(const QString& logFile) {}
  // Shows the program's version message.
  virtual void ShowVersionInfo() {}
  // A task file saved under a new name joins the backup list.
  virtual void AddBackupTask(const QString& fileName) {}
};

// Marks a run in progress for its lifetime; Main may be nullptr.
class TRunInProgress {
 public:
  explicit TRunInProgress(MainServices* main) : main_(main) {
    if (main_) main_->RunStarted();
  }
  ~TRunInProgress() {
    if (main_) main_->RunEnded();
  }
  TRunInProgress(const TRunInProgress&) = delete;
  TRunInProgress& operator=(const TRunInProgress&) = delete;

 private:
  MainServices* main_;
};
