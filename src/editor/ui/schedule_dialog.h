#pragma once
// "Alternating schedule": the cycle of backup modes of an automatic-task slot.
// Controls: the radio groups "rgSched" ("rbSchedNone", "rbSchedDaily",
// "rbSchedWeekly", "rbSchedOnePerWeek") and "rgMode" ("rbMode0" .. "rbMode4"),
// the group "gbSteps" with "reAktZyk"/"udAktZyk" and "reZyklus"/"udZyklus",
// "gbFull" with "cbFull", "gbStart" with "rbImmediate" and "rbSched",
// "OKBtn" and "CancelBtn". Its rules are in editor/alt_schedule_rules.h.
// Interface thread only.
#include "editor/alt_schedule_rules.h"
#include "foundation/date_time.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QRadioButton;
class TNumUpDown;
class TRangeEdit;

class TScheduleDialog : public TCommonDialog {
 public:
  explicit TScheduleDialog(QWidget* parent = nullptr);

  // True on OK with ASched written back; Cancel leaves it as it was.
  // NextTime is not used.
  bool Execute(TDateTime nextTime, TSchedule& aSched);

 private:
  // The controls from the rules' view.
  void ShowView();

  TAltScheduleRules rules_;
  bool updating_ = false;
  QButtonGroup* rgSched;
  QButtonGroup* rgMode;
  QGroupBox* gbMode;
  TRangeEdit* reAktZyk;
  TNumUpDown* udAktZyk;
  TRangeEdit* reZyklus;
  TNumUpDown* udZyklus;
  QGroupBox* gbFull;
  QComboBox* cbFull;
  QGroupBox* gbStart;
  QRadioButton* rbImmediate;
  QRadioButton* rbSched;
};

// Creates, runs and frees the dialog; true on OK.
bool EditAltSchedule(TDateTime nextTime, TSchedule& aSched);
