#pragma once
// The page "Data backups" of the main window: the list "My backup tasks"
// with comment lines, its commands, and the information pane of the task
// shown. The list logic is TBackupTaskList (src/app/backup_task_list.h).
//
// Object names: "lbMyBackups", "bbBuOpen", "bbBuNew", "bbBuEdit",
// "bbBuRemove", "bbBuRemAll", "bbBuSort", "bbBuUp", "bbBuDown", "bbComment",
// "bbBuStart", "laBackupName", "meBackupDesc", "imgMode", "imgUser",
// "imgExec", "imgMail", "imgSec", "imgSched", "edBuDest", "laBuMethod",
// "laBuSync", "paTaskLog", "laLastBuTime", "pbInfo", "lbTimeSched"; the
// main-menu items "pmiStartTasks", "pmiEditTask", "pmiEditLogSettings",
// "pmiPostwardenNewTask". Interface thread only.
#include <QStringList>
#include <QWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/backup_task_list.h"
#include "desktop/main_state.h"
#include "desktop/net_volume_query.h"
#include "desktop/task_info.h"
#include "desktop/unavailable_task_editor.h"
#include "widgets/svg_icons.h"

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TDestinationLine;
class TMountWatch;
class TLogRequests;
class TRunTasks;


class TBackupPage : public QWidget {
 public:
  // State and Program (may be nullptr: no log is shown) must outlive the page.
  TBackupPage(TMainState& state, TLogRequests* program, QWidget* parent);
  ~TBackupPage() override;

  // The list from the program INI, and the current task shown.
  void LoadList();
  // Shows the task of an entry (empty: clears the pane); true when read.
  bool ShowTaskInfo(const QString& entry);
  // Selects the current task (or the first task entry) and shows it; false
  // when the list holds no task entry.
  bool SelectCurrentTask();
  void AddBackupTask(const QString& fileName);
  void MakeCurrentTask(const QString& fileName);
  // With an empty list: "New" when the task folder holds no "*.buj", else "Open".
  void OpenOrCreateWhenEmpty();

  // A new task that starts from the destination of the task shown.
  void bbBuNewClick();
  // A new task that backs up the mail client's profile, then opened in the editor.
  void pmiPostwardenNewTaskClick();
  void bbBuOpenClick();
  // The current task in the editor on page PageIndex (0 first, 1 mode
  // settings, 2 options); "New" when there is none.
  void EditCurrentTask(int pageIndex);
  void EditTaskSettings() { EditCurrentTask(1); }
  void EditTaskOptions() { EditCurrentTask(2); }
  // A desktop shortcut for the current task, or one for all selected tasks.
  void bbBuShortcutClick();
  // The description of the task shown, one line per item, into its task file.
  void EditDescription();
  // The log settings of the task shown, into its task file.
  void EditLogSettings();
  // "Show log": the log file of the task shown.
  void bbBuViewLogClick();
  // The log viewer on LogName (empty: the default log). A missing file offers
  // another ("Select") or the default log.
  void ShowLog(const QString& logName);
  // Closes a visible log viewer.
  void CloseLogView();
  // The error-status image: shown while ErrorCount is above 0; a click offers
  // the error log and clears the count.
  void UpdateErrorStatus();
  void sbErrorStatusClick();
  // The answer of the free-space query of a server destination.
  void ShowNetVolume(bool ok, int64_t free, int64_t total);
  // The free-space query of server destinations (its Ask can be replaced).
  TNetVolumeQuery& NetVolume() { return netVolume_; }
  // The log file of the task shown (the default log when none is shown).
  QString TaskLogFile() const;

  // The open dialog for task files: the chosen files, the dialog's last file
  // first; empty when cancelled. PresetName presets the current file's name.
  QStringList SelectBackupTasks(bool presetName);
  void bbBuRemoveClick();
  void bbBuRemAllClick();
  void bbBuSortClick();
  void bbBuUpClick();
  void bbBuDownClick();
  void bbCommentClick();
  // One selected task runs in this process; several, or one while a parallel
  // run is busy, run as new processes of the program, in sequence or in parallel.
  void bbBuStartClick();

  // The page's items of the main menu: start and edit the selected tasks,
  // the log settings, the mail-profile task.
  QList<QAction*> MenuActions() const;
  // The slot numbers (from 1) of the lines of the schedule list.
  QList<int> ScheduleSlots() const;

  // Bound by the schedule page: binds the current task to a free slot (the
  // question placed at Pos), opens slot Slot (from 1). The buttons "Add time
  // schedule" and "Edit time schedule" stay disabled while unbound.
  std::function<void(QPoint pos, const QString& task)> AddTimeSchedule;
  std::function<void(int slot)> EditTimeSchedule;
  // A click on the scheduled-task image: the scheduler page on task Index.
  std::function<void(int index)> ShowScheduledTask;
  // Bound with a usable scheduler: the folder position of the first scheduled
  // task that names a task file (shows "imgSched"), and the wizard for a new
  // scheduled task of a comma list of task files ("Task Scheduler"; false
  // when cancelled). "Task Scheduler" stays disabled while unbound.
  std::function<int(const QString& task)> SchedIndexOf;
  std::function<bool(const QString& taskNames)> NewScheduledTask;
  // "Task Scheduler": the selected tasks (several) or the current one.
  void bbBuSchedulerClick();

  // The program that sequence and parallel starts run; the running program when empty.
  QString ProgramFile;
  // The runner of parallel starts; nullptr when none.
  TRunTasks* RunTasks() const { return runTasks_.get(); }
  // The parallel runs cancel (each ends as a cancelled run) and are waited
  // for up to DeadlineMs, then killed; true when any was running or waiting.
  bool EndParallelRuns(int deadlineMs);

  // Edits the description's lines under Title; false when cancelled. A
  // multi-line input window when empty.
  std::function<bool(const QString& title, QStringList& lines)> EditLines;
  // The log file the user picks; a file dialog when empty.
  std::function<QString()> ChooseLogFile;
  // The open dialog's files in the order chosen (Preset: the file name
  // preselected, may be empty); a QFileDialog when empty.
  std::function<QStringList(const QString& dir, const QString& preset)> ChooseFiles;
  TBackupTaskList& List() { return list_; }
  const TTaskPaneInfo& Info() const { return info_; }

 private:
  void Build();
  QVBoxLayout* BuildTaskList();
  QGridLayout* BuildListButtons();
  QVBoxLayout* BuildTaskPane();
  QHBoxLayout* BuildNameRow();
  QHBoxLayout* BuildImageRow();
  void BuildMenuActions();
  // The list widget from the model, and back after the user's selection.
  void ShowList();
  void TakeSelection();
  void StoreList();
  // The task editor of the program, or the one that is not available.
  TaskEditor& Editor();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Double click on an entry: a comment line's text, or the task in the editor.
  void EditEntry(int index);
  // The program, "/force", "/noaction", the prompt mode, "/ini" and "/hide".
  QStringList BaseCommandLine(bool closeAutomatically) const;
  // The expanded task files of the selected entries that exist.
  QStringList SelectedTaskFiles() const;
  // Shows the parallel runner's start errors; frees it once it has ended.
  void WatchRunTasks();
  // The slots that run the current task; "No schedule configured for this
  // task" when none does.
  void ShowSchedules();
  // The selected entries' task files go to the top of the backup form's recent tasks.
  void AddRecentTasks(const QStringList& files);
  void bbBuEditScheduleClick();

  TMainState& state_;
  // What the page asks of the program (the log viewer).
  TLogRequests* const program_;
  TBackupTaskList list_;
  TTaskPaneInfo info_;
  QListWidget* lbMyBackups = nullptr;
  QLabel* laBackupName = nullptr;
  QPlainTextEdit* meBackupDesc = nullptr;
  TSVGIconItems images_;
  QToolButton* imgMode = nullptr;
  QToolButton* imgUser = nullptr;
  QToolButton* imgExec = nullptr;
  QToolButton* imgMail = nullptr;
  QToolButton* imgSec = nullptr;
  QToolButton* imgSched = nullptr;
  int schedTag_ = -1;  // the scheduled task of imgSched
  QListWidget* lbTimeSched = nullptr;
  QAction* pmiStartTasks = nullptr;
  QAction* pmiEditTask = nullptr;
  QAction* pmiEditLogSettings = nullptr;
  QAction* pmiPostwardenNewTask = nullptr;
  QLineEdit* edBuDest = nullptr;
  QLabel* laBuMethod = nullptr;
  QLabel* laBuSync = nullptr;
  QLabel* paTaskLog = nullptr;
  QLabel* laLastBuTime = nullptr;
  TDestinationLine* pbInfo = nullptr;
  QPushButton* bbBuEdit = nullptr;
  QPushButton* bbBuStart = nullptr;
  QPushButton* bbBuShortcut = nullptr;
  QPushButton* bbBuViewLog = nullptr;
  QToolButton* sbErrorStatus = nullptr;
  QPushButton* bbBuAddSched = nullptr;
  QPushButton* bbBuEditSched = nullptr;
  QPushButton* bbBuScheduler = nullptr;
  TUnavailableTaskEditor unavailable_{state_};
  bool filling_ = false;
  std::unique_ptr<TRunTasks> runTasks_;
  TNetVolumeQuery netVolume_{[this](bool ok, int64_t free, int64_t total) { ShowNetVolume(ok, free, total); }};
  // A mount or unmount: the pane of the task shown takes a destination that came or went.
  std::unique_ptr<TMountWatch> mounts_;
  QTimer runWatch_;
};
