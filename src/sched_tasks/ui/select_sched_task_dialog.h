#pragma once
// "Select Scheduled Task": the scheduled tasks of the open folder that run
// the program, the details and schedules of the chosen one, and its switch,
// run or stop, and delete. The states are polled once a second while the
// dialog is shown, so that runs and deletions by other processes show.
// Controls: "lvTasks" (columns "Name", "Status", "Last run time", "Next run
// time"; a green or red mark by the last result at the end of the name),
// "gbDetails" with "edUserAccount", "edComment", "edStatus", "edCreator",
// "edApplication", "edParameters", "edWorkDir", "lbTriggers", "tsStatus",
// "btbRun", "btnDelete"; "btbEdit" (OK), "btbCancel" (Cancel); the timer
// "tmUpdate". Interface thread only.
#include <QString>
#include <vector>

#include "sched_tasks/sched_task_list.h"
#include "widgets/common_dialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TSelectSchedTaskDialog : public TCommonDialog {
 public:
  explicit TSelectSchedTaskDialog(QWidget* parent = nullptr);

  // mrNo when no task runs Filter (nothing shown), mrOk with the chosen task
  // (ATaskIndex its folder position; ATrgIndex the selected schedule, 0 when
  // none is selected, -1 when it has none), mrYes when no task was shown or
  // one was deleted, else mrCancel.
  TModalResult Execute(const QString& aTitle, TSchedConnection& aTaskSchedule, const QString& aFilter, int& aTaskIndex,
                       int& aTrgIndex);

  int SelectedTaskIndex = -1;
  bool Changed = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int FillTaskList(bool reload);
  void ShowTaskDetails(QTreeWidgetItem* row);
  void ShowEnabledState(TSchedTaskState status);
  void UpdateRunButton(TSchedTaskState status);
  void tmUpdateTimer();
  void tsStatusClick();
  void btbRunClick();
  void btnDeleteClick();
  void SortBy(int column);
  void ApplySort();
  // The folder position of the shown task, found by its name; -1 when it is gone.
  int ShownTask() const;

  TSchedConnection* FConnection = nullptr;
  QString FFilter;
  QString shownName_;  // the task of SelectedTaskIndex
  std::vector<TSchedTaskState> LastStatus;
  int sortTag_ = 0;  // column in the low four bits, bit 4 descending

  QTreeWidget* lvTasks;
  QGroupBox* gbDetails;
  QLineEdit* edUserAccount;
  QLineEdit* edComment;
  QLineEdit* edStatus;
  QLineEdit* edCreator;
  QLineEdit* edApplication;
  QLineEdit* edParameters;
  QLineEdit* edWorkDir;
  QListWidget* lbTriggers;
  QCheckBox* tsStatus;
  QWidget* btbRun;
  QWidget* btnDelete;
  QTimer* tmUpdate;
};

TModalResult SelectScheduledTask(const QString& aTitle, TSchedConnection& aTaskSchedule, const QString& aFilter,
                                 int& aTaskIndex, int& aTrgIndex);
