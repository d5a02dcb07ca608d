#pragma once
// The page "Backup schedules" of the main window: the sixteen slot buttons,
// the slot editor, the list of all slots and its clipboard copy. Its rules
// are TSchedulePage (src/desktop/auto_backups_rules.h); the controls show its View.
//
// Object names: "AutoTaskBtn0" .. "AutoTaskBtn15", "gbAutoStart",
// "AutoTaskName", "cbAutoStart", "laAutoTime", "dtpAutoTime", "laWeekdays",
// "ccWeekdays", "cbRunIfMissed", "bbLoadAutoTask", "bbRemTask", "bbEditTask",
// "btbRunAuto", "gbSchedInfo", "laSchedInfo", "bbAltSched", "AutoEndCbx",
// "LastAutoBuTime", "LastBackupStatus", "laAutoLog", "bbShowLog",
// "PriorityCB", "lvSchedules", "bbSchedList". Interface thread only.
#include <QWidget>
#include <functional>
#include <memory>

#include "desktop/auto_backups_rules.h"
#include "desktop/unavailable_task_editor.h"
#include "widgets/svg_icons.h"

class QComboBox;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;
class TBuMainForm;
class TCheckComboBox;

class TAutoPage : public QWidget {
 public:
  // Form must outlive the page; its state's program INI holds the slots.
  TAutoPage(TBuMainForm& form, QWidget* parent);
  ~TAutoPage() override;

  // The editor's values into slot Index; slot Index into the editor.
  void StoreAutoTask(int index);
  void ShowAutoTask(int index);
  // Refills the list, the first row of slot SelIndex selected.
  void UpdateSchedules(int selIndex);
  // Each slot button's hint: its slot's name.
  void UpdateSlotHints();

  void AutoTaskBtnClick(int tag);
  // The start-mode list closed on Index.
  void cbAutoStartCloseUp(int index);
  void bbLoadAutoTaskClick();
  void bbRemTaskClick();
  void bbEditTaskClick();
  void btbRunAutoClick();
  void bbShowLogClick();
  void bbAltSchedClick();
  void bbSchedListClick();
  void lvSchedulesClick(int row);
  void lvSchedulesDblClick(int row);

  // The backup task file the user picks for a slot; a file dialog when empty.
  std::function<QString()> ChooseTaskFile;
  // The alternating-schedule dialog on a slot's schedule; true on OK. The
  // button is disabled while it is empty.
  std::function<bool(TDateTime nextTime, TSchedule& schedule)> EditAltSchedule;
  TSchedulePage& Rules() { return rules_; }

 private:
  void Build();
  QPushButton* NewButton(const char* name, const QString& caption, const QString& hint, void (TAutoPage::*click)());
  QHBoxLayout* BuildSlotButtons();
  QHBoxLayout* BuildTaskRow();
  void BuildStartRows(QVBoxLayout* box);
  QHBoxLayout* BuildRunRows();
  QHBoxLayout* BuildRunButtons();
  void BuildScheduleList(QVBoxLayout* layout);
  // The rules get the state's program INI and prompter; false without a program INI.
  bool Ready();
  void ReadView();
  void ShowView();
  // The flags, and "Keep running in background" := WaitActive (CheckOnly:
  // only checked when WaitActive).
  void SyncFlags(bool checkOnly);
  void TimeChanged();
  TaskEditor& Editor();

  TBuMainForm& form_;
  TSchedulePage rules_;
  TSVGIconItems images_;
  TUnavailableTaskEditor unavailable_;
  bool showing_ = false;
  QToolButton* AutoTaskBtn[16] = {};
  QGroupBox* gbAutoStart = nullptr;
  QGridLayout* startGrid_ = nullptr;
  QLineEdit* AutoTaskName = nullptr;
  QComboBox* cbAutoStart = nullptr;
  QLabel* laAutoTime = nullptr;
  QTimeEdit* dtpAutoTime = nullptr;
  QLabel* laWeekdays = nullptr;
  TCheckComboBox* ccWeekdays = nullptr;
  QCheckBox* cbRunIfMissed = nullptr;
  QPushButton* bbEditTask = nullptr;
  QLabel* laSchedInfo = nullptr;
  QPushButton* bbAltSched = nullptr;
  QComboBox* AutoEndCbx = nullptr;
  QLabel* LastAutoBuTime = nullptr;
  QLabel* LastBackupStatus = nullptr;
  QLabel* laAutoLog = nullptr;
  QComboBox* PriorityCB = nullptr;
  QListWidget* lvSchedules = nullptr;
};
