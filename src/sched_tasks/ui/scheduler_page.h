#pragma once
// The page "Windows Task Scheduler" ("tsScheduler") of the main window: the
// program's scheduled tasks with their last and next runs, the details of
// the chosen one and its schedules one at a time, and the commands that
// create, edit, run, export, import and delete tasks and add or delete
// schedules. The wizard (TTaskScheduleDialog) creates and edits; the rest
// goes through the connection (TSchedConnection). A row keeps its task's
// folder position and name and finds the task again on each use: the folder
// may have been read again elsewhere (the wizard, the selection list,
// GetSchedIndex).
//
// Object names: "Label14", "laWaker", "lvTasks" (columns "Name", "Last run
// time", "Next run time"), "laTrigger", "paTrgNr", "laTriggerProp",
// "bbPrevTrigger", "bbNextTrigger", "bbNewTrigger", "bbRemTrigger",
// "laBuTask", "edBuTask", "bbEditSchedTask", "edCreated", "edUserAccount",
// "edStatus", "btnCreateSched", "btnEditSched", "btbRunWinSched",
// "btnDelSched", "btnExpSched", "btnImpSched"; the popup "pmSched" with
// "pmiNewTask", "pmiEditSched", "pmiRunTask", "pmiDelSched",
// "pmiUpdateSched", "pmiShowLog". Interface thread only.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "sched_tasks/sched_connection.h"
#include "sched_tasks/scheduler_page_rules.h"
#include "sched_tasks/sched_task_file.h"
#include "sched_tasks/sched_task_kinds.h"
#include "tools/tool_kinds.h"
#include "widgets/svg_icons.h"

class QAction;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TKtButton;
class TTaskScheduleDialog;
class TToolWindow;
class TDesktopProgram;

class TSchedulerPage : public QWidget {
 public:
  // State: the main window's current backup task, which the wizard pre-sets.
  TSchedulerPage(const TDesktopProgram& state, QWidget* parent);

  // The program's connection and its wizard; without a connection nothing is listed.
  TSchedConnection* Scheduler = nullptr;
  std::function<TTaskScheduleDialog&()> Wizard;
  // The program the listed tasks run (its file name chooses them); the
  // running program when empty.
  QString ProgramFile;

  // Rows of the tasks that run the program; -1 without a scheduler.
  int LoadScheduledTasks();
  // Reloads, selects the task at folder position ATaskIndex (the first row
  // when negative or absent) and shows its schedule ATrgIndex.
  void ShowScheduledTasks(int aTaskIndex, int aTrgIndex);
  void ClearTriggerView();
  // The row of the task at folder position ATaskIndex, -1 when none.
  int FindTaskItem(int aTaskIndex) const;
  void ShowTaskDetails(const TSchedTaskInfo& task, int aTrgIndex);
  // Schedule Index of Task.
  void ShowTrigger(const TSchedTaskInfo& task, int index);
  // The wizard for a new backup task of TaskNames (comma list); false when
  // cancelled. TaskNr, when given, gets the new task's folder position.
  bool NewScheduledTask(const QString& taskNames, int* taskNr = nullptr);
  // The wizard on the selected task and its schedule ATrgIndex (-1 adds one).
  void EditScheduledTask(int aTrgIndex);
  // The folder position of the first of the program's tasks that names
  // TaskFile, -1 when none.
  int GetSchedIndex(const QString& taskFile);
  // The warning line shows when no waker calls the scheduler.
  void ShowWakerWarning();

  void btnCreateSchedClick();
  void btnEditSchedClick();
  void btnDelSchedClick();
  void btnExpSchedClick();
  void btnImpSchedClick();
  void pmiRunTaskClick();
  void pmiUpdateSchedClick();
  void bbPrevTriggerClick();
  void bbNextTriggerClick();
  void bbNewTriggerClick();
  void bbRemTriggerClick();
  void lvTasksClick();

  // The folder position of the selected row's task, found by position and
  // name; -1 when none.
  int SelectedTask() const;
  // The item of "edBuTask" under its caret.
  TSchedTaskFile CaretTaskFile() const;
  // The focus on "New backup as scheduled task".
  void FocusNewTask();

  // Replaceable (tests): the backup task files for a new task (empty:
  // cancelled; the backup page's dialog unless set), the export file and its
  // encoding, the file to import, the start of a run of the task at a folder
  // position (empty, or why it failed),
  // whether a waker calls the scheduler, whether its program is there.
  std::function<QStringList()> ChooseBackupTasks;
  std::function<bool(QString& file, TXmlEncoding& encoding)> ChooseExportFile;
  std::function<QString()> ChooseImportFile;
  std::function<QString(int task)> RunTask;
  std::function<bool()> WakerAvailable;
  // Empty, or why the scheduler's program cannot start tasks (it is missing).
  std::function<QString()> MissingProgram;
  // "Edit backup task" and "Show backup log ..." for the item under the caret.
  std::function<void(const TSchedTaskFile& file)> EditTaskFile;
  std::function<void(const TSchedTaskFile& file)> ShowTaskLog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void BuildTaskList(QVBoxLayout* layout);
  TKtButton* NewButton(const char* name, const QString& caption, const QString& icon, const QString& hint,
                       void (TSchedulerPage::*click)());
  QVBoxLayout* BuildScheduleView();
  QFormLayout* BuildTaskDetails();
  void BuildCommandRows(QVBoxLayout* layout);
  void BuildContextMenu();
  // Runs the wizard while it answers Retry, then shows the task it names.
  void RunWizard(int aIndex, int aTrgIndex, const QString& aTask);
  QTreeWidgetItem* SelectedRow() const;
  // Reloads and shows the task called Name (the first row when it is gone).
  void ShowTaskNamed(const QString& name, int aTrgIndex);
  // Selects Row and shows its task; -1 empties the details.
  void ShowRow(int row, int aTrgIndex);
  // The details of the selected row's task; none when there is none.
  std::optional<TSchedTaskInfo> SelectedInfo() const;
  QString Filter() const;
  QPoint Below(QWidget* w) const;

  const TDesktopProgram& state_;
  TSVGIconItems images_;
  int CurrentTrigger = 0;
  int MaxTrigger = 0;
  int sortTag_ = 0;
  QLabel* Label14 = nullptr;
  QLabel* laWaker = nullptr;
  QTreeWidget* lvTasks = nullptr;
  QMenu* pmSched = nullptr;
  QAction* pmiShowLog = nullptr;
  QLabel* laTrigger = nullptr;
  QLabel* paTrgNr = nullptr;
  QLabel* laTriggerProp = nullptr;
  TKtButton* bbPrevTrigger = nullptr;
  TKtButton* bbNextTrigger = nullptr;
  TKtButton* bbNewTrigger = nullptr;
  TKtButton* bbRemTrigger = nullptr;
  QLabel* laBuTask = nullptr;
  QLineEdit* edBuTask = nullptr;
  TKtButton* bbEditSchedTask = nullptr;
  QLineEdit* edCreated = nullptr;
  QLineEdit* edUserAccount = nullptr;
  QLineEdit* edStatus = nullptr;
  TKtButton* btnCreateSched = nullptr;
  TKtButton* btnEditSched = nullptr;
  TKtButton* btbRunWinSched = nullptr;
  TKtButton* btnDelSched = nullptr;
  TKtButton* btnExpSched = nullptr;
  TKtButton* btnImpSched = nullptr;
};

// The kind of scheduled task that runs a task file of a tool kind.
TVkAction ToolVkAction(TTaskKind kind);
// The "Scheduled tasks" button of a tool window of Kind: shown when the
// scheduler is Available and Schedule is set, which then gets the window's
// saved task file with its kind.
void BindToolWindowScheduler(TToolWindow& window, TTaskKind kind, bool available,
                             const std::function<void(TVkAction kind, const QString& file)>& schedule);
