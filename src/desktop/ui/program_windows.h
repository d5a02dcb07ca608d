#pragma once
// The program's windows that belong to no one window: the tool windows, the
// scheduled-task wizard with the connection it works on, the confirmation
// list the tool windows share, the log viewer and the mail sender of the
// option dialogs' test mails. The window program makes one before the main
// window; it answers what a window may ask of the program, by concern
// (program/program_requests.h), and is handed to the main window and its
// pages and to the editor, each as the requests it uses, when they are made;
// it frees them all when it goes, the tool windows first. What
// a request needs of the run form, the main window, the scheduler or another
// window is looked up when it is asked. Interface thread only.
#include <QString>
#include <functional>
#include <memory>

#include "engine/net/quillpost.h"
#include "program/program_requests.h"
#include "sched_tasks/ui/program_scheduler.h"
#include "tools/ui/confirm_files_dialog.h"
#include "tools/ui/tool_windows.h"
#include "widgets/show_memo.h"

class TMainState;
class TToolTasks;

class TProgramWindows final : public TScheduleRequests,
                              public TBackupRequests,
                              public TMainWindowRequests,
                              public TLogRequests {
 public:
  // State must outlive this object: the run form, the program INI and the
  // main window (State's Window) are looked up on each request.
  explicit TProgramWindows(TMainState& state);
  ~TProgramWindows() override;
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;

  TProgramScheduler& Scheduler() { return scheduler_; }
  // The tool windows run and show the task files of their kind for Tools.
  void BindTools(TToolTasks& tools);
  // A start that shows no window: the tool windows report into the log.
  void SetQuiet(bool quiet) { tools_->NoWindows = quiet; }

  QString VerifyOpenTaskBackup() override;
  bool SchedulerAvailable() const override { return scheduler_.Available(); }
  bool ScheduleTaskFile(const QString& taskFile) override;
  void EditTaskSchedule(const QString& taskFile) override;
  bool DeleteBackupFolder(const QString& root, const QString& dir, int& files) override;
  bool MainWindowMinimized() const override;
  QString ShortcutAutoBackups() override;
  void AddBackupTask(const QString& fileName) override;
  void StartBackup() override;
  void LogLine(const QString& line) override;
  void ShowVersion() override;
  bool TimeSchedule(QPoint pos) override;
  void ShowLog(const QString& logFile, bool modal, bool allowEdit) override;
  void CloseLogView() override { viewer_.CloseShown(); }
  // The sender of the option dialogs' test mails.
  TQuillpost* MailSender() { return &mailer_; }

  // The log viewer beside the main window.
  TTextViewer& Viewer() { return viewer_; }

 private:
  TMainState& state_;
  TProgramScheduler scheduler_;
  TQuillpost mailer_;
  TConfirmFiles confirm_;
  TTextViewer viewer_;
  std::unique_ptr<TToolWindows> tools_;
};
