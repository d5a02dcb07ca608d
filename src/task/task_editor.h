#pragma once
// What a manual start, a scan and the main window's backup page need of the
// task editor: open a task into it, run its checks with a confirmation, save
// the task, refresh its totals and its current entry; edit or create task
// files, shortcuts, log settings and the log view. The window program
// implements it with the editor. Main thread only.
#include <QPoint>
#include <QString>
#include <QStringList>

struct TFtpParams;

class TaskEditor {
 public:
  virtual ~TaskEditor() = default;

  // Loads the task file into the editor (the whole task); false when it cannot.
  virtual bool OpenTask(const QString& fileName) = 0;
  // The editor's checks of the open task, then Question; false to stop.
  virtual bool CheckAndConfirmTask(const QString& question) = 0;
  virtual bool SaveTask() = 0;
  // Asks for a name and saves; false when cancelled or failed.
  virtual bool SaveTaskAs() = 0;
  virtual void ShowTotals() = 0;
  // Shows the current source entry again after the entries were rescanned.
  virtual void ShowCurrentEntry() = 0;

  // The backup page's services. Without an editor they do nothing and return
  // "cancelled".
  // The editor, modal, on the task file at page PageIndex (0 first, 1 mode
  // settings, 2 options); the task file's name when it exists afterwards (also
  // saved under a new name), else empty.
  virtual QString EditBackupTask(const QString& taskName, int pageIndex) { return QString(); }
  // A new task starting from the folder Dir, or with Ftp from the FTP settings
  // FtpPar; the saved task file's name, empty when cancelled.
  virtual QString NewBackupTask(const QString& dir, bool ftp, const TFtpParams& ftpPar) { return QString(); }
  // A task that backs up the mail client's profile, TaskName proposed; true
  // when written, TaskName then holds the file's name.
  virtual bool NewTbTask(QString& taskName) { return false; }
  // A desktop shortcut that starts the task file (asks before replacing one).
  virtual void CreateShortcut(const QString& taskName) {}
  // A desktop shortcut Name with description Desc that starts the task files
  // TaskNames.
  virtual void CreateMultiShortcut(const QString& name, const QString& desc, const QStringList& taskNames) {}
  // The log settings dialog at Pos (screen) for a local (LogKind 0) or an FTP
  // task (1); true on OK with the new log mode word and log name.
  virtual bool EditLogSettings(QPoint pos, int logKind, int& logMode, QString& logName) { return false; }
  // The last log file; asks for another or the default log when it is missing.
  virtual void ProtView(bool checkMode, bool allowEdit) {}

  // The window's place and its size go back to their defaults at its next show.
  virtual void SetDefaultPos() {}
  virtual void SetDefaultSize() {}
  // Its texts again after a change of language.
  virtual void UpdateLanguage() {}
  // Its settings in the program INI IniName: read once at start, written with
  // the preferences.
  virtual void LoadSettings(const QString& iniName) {}
  virtual void SaveSettings(const QString& iniName) {}
  // The editor window is open, and closing it (asking to save as its Close does).
  virtual bool EditorShown() const { return false; }
  virtual void CloseEditor() {}
};
