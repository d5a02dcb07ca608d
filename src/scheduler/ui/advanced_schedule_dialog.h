#pragma once
// "Advanced Schedule Options": end date, repetition, time limit and the
// conditions of a schedule (TAdvancedSettings). Controls: "cbExpire" with the
// pickers "dpExpire" and "dtExpire"; "cbRepeat" with the panel "pnRepeat"
// ("edInterval", "cbRepUnit", "edDuration", "cbDurUnit", "cbStopAtEnd");
// "cbLimit" with the panel "pnLimit" ("edLimit", "cbLimitUnit"); "cbReRun",
// "cbPower", "cbOnBatteries", "cbWakeUp", "cbNetwork", "OKBtn", "CancelBtn".
// Interface thread only.
#include "scheduler/advanced_settings.h"
#include "widgets/common_dialog.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QSpinBox;
class QTimeEdit;

class TAdvancedScheduleDialog : public TCommonDialog {
 public:
  explicit TAdvancedScheduleDialog(QWidget* parent = nullptr);

  // Shows AdvSet; true on OK, and only then is AdvSet changed.
  bool Execute(TAdvancedSettings& advSet);

 private:
  void EnableRepeatControls();
  void EnableLimitControls(bool enabled);
  static void ApplyUnit(QSpinBox* field, QComboBox* units, const TUnitValue& shown);
  static TTimeUnit UnitOf(const QComboBox* units);

  QCheckBox* cbExpire;
  QDateEdit* dpExpire;
  QTimeEdit* dtExpire;
  QCheckBox* cbRepeat;
  QWidget* pnRepeat;
  QSpinBox* edInterval;
  QComboBox* cbRepUnit;
  QSpinBox* edDuration;
  QComboBox* cbDurUnit;
  QCheckBox* cbStopAtEnd;
  QCheckBox* cbLimit;
  QWidget* pnLimit;
  QSpinBox* edLimit;
  QComboBox* cbLimitUnit;
  QCheckBox* cbReRun;
  QCheckBox* cbPower;
  QCheckBox* cbOnBatteries;
  QCheckBox* cbWakeUp;
  QCheckBox* cbNetwork;
};

bool EditAdvancedSettings(TAdvancedSettings& advSet);
