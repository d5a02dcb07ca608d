#pragma once
// "Scheduled Task Wizard": creates or edits one scheduled task of the
// program and one of its schedules, and registers the task. Pages: the
// program page "tsProgram" (task files, switches, working folder) and the
// schedule page "tsSchedule" with the cycle list "rgCycle", "cbEnabled",
// "laTrigger" and the steps "pcSteps": "tsDaily", "tsWeekly", "tsMonthly",
// "tsOneTime", "tsEvent" (logon and wake-up) and the account page "tsUser".
// Buttons "btnBack", "btnNext" ("Done" on the last page), "btnCancel". One
// instance lives as long as the program; its controls keep what the user
// entered between calls (a Retry shows them again). The rules are
// TSchedWizardForm's, StartNewTask's and RemoveSchedule's
// (src/sched_tasks/sched_wizard.h); the window shows and asks. Interface
// thread only.
#include <QString>
#include <functional>
#include <memory>

#include "sched_tasks/sched_wizard.h"
#include "task/backup_task.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class TCheckComboBox;
class TKtButton;
class TSchedConnection;

class TTaskScheduleDialog : public TCommonDialog {
 public:
  explicit TTaskScheduleDialog(QWidget* parent = nullptr);

  // The connection to the scheduler, or none when it failed.
  void InitTaskScheduler(TSchedConnection* aTaskSchedule) { TaskSchedule = aTaskSchedule; }
  bool IsAvailable() const;

  // AIndex: -2 a new task imported from the XML file ATask, -1 a new task, 0
  // one of the program's tasks chosen in the selection list, 1 or more the
  // task at that folder position (1-based). ATrgIndex: the schedule to edit,
  // -1 a new one. On mrOk ATaskNr is the task's folder position (0-based) and
  // ATrgNr the schedule's index. mrRetry: an account error; the caller may
  // call again with Retry, which shows the user's entries again. mrYes: the
  // selection list ended without a choice or with changes; mrNo: a starter
  // without a task.
  TModalResult Execute(int aIndex, int aTrgIndex, TVkAction aVkAction, const QString& aPath, const QString& aTask,
                       const QString& aOptions, int& aTaskNr, int& aTrgNr, bool retry);
  TModalResult Execute(int aIndex, TVkAction aVkAction, const QString& aPath, const QString& aTask,
                       const QString& aOptions, int& aTaskNr, int& aTrgNr, bool retry);
  TModalResult Execute(int aIndex, TVkAction aVkAction, const QString& aPath, const QString& aTask,
                       const QString& aOptions, bool retry);
  // Removes schedule ATrgIndex of the task at AIndex (1-based) and registers
  // it again; mrRetry only after a password was asked and refused.
  TModalResult DeleteTrigger(int aIndex, int aTrgIndex);

  // The program the tasks start; the running program unless set.
  QString ProgramPath;
  // Where "Select tasks to be executed" gets its files (empty: cancelled); a
  // file dialog unless set.
  std::function<QStringList(const QString& title, const QString& start, const QString& filter)> ChooseTaskFiles;
  // Whether a user's systemd manager lingers (the account page's note).
  std::function<bool(const QString& user)> Lingers;

  // The pages, as the buttons and ResetSchedule set them.
  void ResetSchedule(TDateTime aStart);
  void UpdateUserAccount();
  void ShowCyclePage();

 protected:
  void showEvent(QShowEvent* event) override;
  // F1: the wizard's help topic.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* BuildProgramPage();
  QWidget* BuildSchedulePage();
  QWidget* BuildDailyPage();
  QWidget* BuildWeeklyPage();
  QWidget* BuildMonthlyPage();
  QWidget* BuildOneTimePage();
  QWidget* BuildEventPage();
  QWidget* BuildUserPage();
  QWidget* StartRow(QWidget* parent, int page);
  QWidget* DelayRow(QWidget* parent, QCheckBox*& box, QSpinBox*& value, QComboBox*& unit, const char* boxName,
                    const char* caption, const char* valueName, const char* unitName);

  // Between the controls and the form.
  void FormToControls();
  void ControlsToForm();
  void SetActionTexts();
  void OptionsClick();
  void UpdateWaitControls();
  void EnableRandomDelay();
  void EnableDelay();
  void EnableEventTime();
  void ShowDelay(uint32_t secs, QSpinBox* value, QComboBox* unit);
  void SyncDates(const QDate& date);
  void SyncTimes(const QTime& time);
  void ShowNote();
  // "Next" with its arrow on the right, or "Done" with the OK glyph on the left.
  void SetNextCaption(bool done);

  void btnNextClick();
  void btnBackClick();
  void btnTaskClick();
  void btWorkDirClick();
  void bbErrorActionClick();
  void btAdvClick();
  void btEventEditClick();

  // Whether the scheduler's folder can be read now. Any window's redraw may
  // read it again, so this is asked again after every dialog and event turn.
  bool FolderOpen() const;

  TSchedConnection* TaskSchedule = nullptr;
  TSchedWizardForm Form;
  bool ShowProgPage = true;
  bool updating_ = false;
  TSchedWizardTask task_;  // the task being edited

 public:
  // Controls, by the names of the window's parts.
  QLineEdit* edJobName;
  QStackedWidget* pcMain;
  QWidget *tsProgram, *tsSchedule;
  TKtButton *btnBack, *btnNext, *btnCancel;
  // The program page.
  QLabel* laTasks;
  QLineEdit *edTasks, *edUserOptions, *edWorkDir, *edIniFile, *edOptions;
  TKtButton *btnTask, *btWorkDir, *bbErrorAction;
  QCheckBox *cbHide, *cbParallel;
  QComboBox *cbxPrompt, *cbxPriority, *cbLog;
  QSpinBox* reWait;
  QLabel *laWait, *laWaitUnit;
  QGroupBox* rgEnd;
  QButtonGroup* endGroup;
  // The schedule page.
  QGroupBox* rgCycle;
  QButtonGroup* cycleGroup;
  QCheckBox* cbEnabled;
  QLabel* laTrigger;
  QStackedWidget* pcSteps;
  QWidget *tsDaily, *tsWeekly, *tsMonthly, *tsOneTime, *tsEvent, *tsUser;
  QDateEdit* datePickers[5];  // dpStartDaily, dpStartWeekly, dpStartMonthly, dpOneTime, dpEventTime
  QTimeEdit* timePickers[5];  // tpStartDaily ...
  QRadioButton *rbEveryDay, *rbSkipDays;
  QSpinBox* reDays;
  QLabel* laDays;
  QSpinBox* reWeeks;
  QCheckBox* dayBoxes[7];  // cbMonday .. cbSunday
  QRadioButton *rbDayOfMonth, *rbSpecialday;
  TCheckComboBox *ccMonthDays, *ccMonthStart, *ccWeekdays;
  QCheckBox* monthBoxes[12];  // cbJan .. cbDec
  QCheckBox* cbRandom;
  QSpinBox* reRandom;
  QComboBox* cbRndUnit;
  QLabel *laEvent, *laUser;
  QCheckBox *cbActivate, *cbDelay;
  QSpinBox* reDelay;
  QComboBox* cbDelUnit;
  TKtButton *btEvAdv, *btEventEdit, *btEventReset;
  // The account page.
  QLineEdit *leDesc, *edUser, *edPwd;
  QRadioButton *rbLoggedUser, *rbAnyUser;
  QCheckBox* cbRunLevel;
  QLabel* laAccountNote;
};

// The main window's new scheduled task of Kind for TaskNames (comma list of
// backup tasks, or one task file of a tool kind): false when the wizard was
// cancelled. TaskNr and TrgNr, when given, get the folder position of the
// task (-1 when none was registered) and its schedule.
bool NewScheduledTask(TTaskScheduleDialog& wizard, const QString& taskFolder, const QString& taskNames,
                      int* taskNr = nullptr, int* trgNr = nullptr, TVkAction kind = paBackup);
// The task editor's "Edit scheduled task": the program's tasks in the
// selection list, the chosen one in the wizard, again after an account error.
TModalResult EditEditorSchedule(TTaskScheduleDialog& wizard, const QString& taskFolder, const QString& taskFile);
