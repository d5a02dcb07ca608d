#pragma once
// What a window may ask of the program, by concern: the windows and actions
// that belong to the program and not to the window asking. The window program
// (TProgramWindows) answers each and hands a window only those it uses when
// the window is made; the window asks when the user acts, so it keeps nothing
// of another window, the run or the scheduler across a modal loop. No request
// calls back into the window asking. Interface thread only.
#include <QPoint>
#include <QString>

// The scheduled tasks of a task file (the wizard of the program's scheduler).
class TScheduleRequests {
 public:
  virtual ~TScheduleRequests() = default;
  // Scheduled tasks can be made (the scheduler is connected).
  virtual bool SchedulerAvailable() const = 0;
  // "Task Scheduler": a new scheduled task for the saved task file TaskFile;
  // true when one was made.
  virtual bool ScheduleTaskFile(const QString& taskFile) = 0;
  // "Edit scheduled task": the program's scheduled tasks to choose from, the
  // chosen one in the wizard, and again after an account error.
  virtual void EditTaskSchedule(const QString& taskFile) = 0;
};

// What the program does on the backup of a task.
class TBackupRequests {
 public:
  virtual ~TBackupRequests() = default;
  // "Verify backup ...": the verify window on the backup of the task open in
  // the editor; returns the verify task file the window saved, or empty.
  virtual QString VerifyOpenTaskBackup() = 0;
  // Deletes the folder Dir, strictly below Root, with everything in it: never
  // through a link nor onto another file system. Files counts the files
  // deleted; false when the folder is not gone.
  virtual bool DeleteBackupFolder(const QString& root, const QString& dir, int& files) = 0;
};

// The main window's part: its backup list, its run, its schedule button.
class TMainWindowRequests {
 public:
  virtual ~TMainWindowRequests() = default;
  // The main window is minimised (then no status window shows).
  virtual bool MainWindowMinimized() const = 0;
  // The automatic backups a shortcut may start, as ShortcutAutoTasks
  // (src/editor/desktop_shortcut.h) gives them; empty: no choice of them.
  virtual QString ShortcutAutoBackups() = 0;
  // A task saved under a new name joins the main window's backup list.
  virtual void AddBackupTask(const QString& fileName) = 0;
  // "Start backup": the manual start of the task open in the editor.
  virtual void StartBackup() = 0;
  // The main window's version information.
  virtual void ShowVersion() = 0;
  // The "Time schedule" button at Pos (screen): true when the editor closes.
  virtual bool TimeSchedule(QPoint pos) = 0;
};

// The program's log and its log viewer.
class TLogRequests {
 public:
  virtual ~TLogRequests() = default;
  // A line for the program's log.
  virtual void LogLine(const QString& line) = 0;
  // LogFile in the program's log viewer, after closing the one shown;
  // modal when Modal, with erasing when AllowEdit.
  virtual void ShowLog(const QString& logFile, bool modal, bool allowEdit) = 0;
  // Closes the program's log viewer when it is shown.
  virtual void CloseLogView() = 0;
};
