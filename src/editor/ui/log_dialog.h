#pragma once
// "Settings for log": the level and extras of a task's log mode word and the
// file it logs to, for backup, restore, verify and clean-up tasks.
// Controls: the radio buttons "rbOff", "rbShort", "rbLong", "rbVerbose" of
// "rgMode"; "gbOptions" with "cbDetails", "cbPrint", "cbSummary"; "gbLogFile"
// with "rbDefaultLog", "rbTaskLog", "edLogName", "sbPlaceholder",
// "btnTaskName", "cbDelete", "laDir"; "btnGlobal", "OKBtn", "CancelBtn".
// Its rules are in editor/log_rules.h. Interface thread only.
#include <QPoint>
#include <QString>

#include "editor/log_rules.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TLogDialog : public TCommonDialog {
 public:
  explicit TLogDialog(QWidget* parent = nullptr);

  // True on OK with LogMode (and LogName when FileSelect) set.
  bool Execute(QPoint aPos, TLogKind logKind, bool fileSelect, int& logMode, QString& logName);

 private:
  void ShowSettings(int mode, const QString& name);
  void ApplyLevel(int level, bool details, bool summary);
  void ChooseTaskLog(bool taskLog);
  void ShowFolder();
  TLogFields Fields() const;

  QButtonGroup* levels_;
  QGroupBox* gbOptions;
  QCheckBox* cbDetails;
  QCheckBox* cbPrint;
  QCheckBox* cbSummary;
  QGroupBox* gbLogFile;
  QRadioButton* rbDefaultLog;
  QRadioButton* rbTaskLog;
  QLineEdit* edLogName;
  TKtSpeedButton* sbPlaceholder;
  TKtButton* btnTaskName;
  QCheckBox* cbDelete;
  QLabel* laDir;
  TLogKind kind_ = lkBackup;
  QString logDir_;
  bool updating_ = false;
};

// APos: a position value of form_placement.h. True on OK.
bool EditLogSettings(QPoint aPos, TLogKind logKind, int& logMode, QString& logName);
// The same without the log file; the name is not changed.
bool EditLogMode(QPoint aPos, TLogKind logKind, int& logMode);
