#pragma once
// The program's windows that belong to no one window: the tool windows, the
// scheduled-task wizard with the connection it works on, the confirmation
// list, the text viewer and the mail sender of the option dialogs' test
// mails. The window program makes one and hands it, as what a window may ask
// of the program (TProgramRequests), to the editor and the pages when they
// are made; it frees them all when it goes, the tool windows first. What a
// request needs of the run form, the scheduler or another window is looked
// up when it is asked. Interface thread only.
#include <QString>
#include <functional>
#include <memory>

#include "editor/program_requests.h"
#include "engine/net/quillpost.h"
#include "sched_tasks/ui/program_scheduler.h"
#include "tools/ui/tool_windows.h"

class TMainState;
class TToolTasks;

class TProgramWindows final : public TProgramRequests {
 public:
  // State must outlive this object: its run form and program INI are looked
  // up on each request.
  explicit TProgramWindows(TMainState& state);
  ~TProgramWindows() override;
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;

  TProgramScheduler& Scheduler() { return scheduler_; }
  // The tool windows run and show the task files of their kind for Tools.
  void BindTools(TToolTasks& tools);
  // The option dialogs send their test mails with the program INI IniName.
  void UseProgramIni(const QString& iniName);
  // A start that shows no window: the tool windows report into the log.
  void SetQuiet(bool quiet) { tools_->NoWindows = quiet; }

  QString VerifyOpenTaskBackup() override;
  bool SchedulerAvailable() const override { return scheduler_.Available(); }
  bool ScheduleTaskFile(TEditStatus status, const std::function<int()>& querySaveChanges,
                        const std::function<QString()>& taskFile) override;
  void EditTaskSchedule(const QString& taskFile) override;
  bool DeleteBackupFolder(const QString& root, const QString& dir, int& files) override;

 private:
  TMainState& state_;
  TProgramScheduler scheduler_;
  TQuillpost mailer_;
  std::unique_ptr<TToolWindows> tools_;
};
