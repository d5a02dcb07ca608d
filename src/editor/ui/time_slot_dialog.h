#pragma once
// "Select time slot for backup": the time slot of a source folder or a run.
// Controls: the radio buttons "rbTmAll" to "rbTmPrevDays", the pickers
// "FromDate" and "ToDate" with "lbFrom" and "lbTo", the days field "reDays"
// with "udDays" and "lbDays", the group "rgTimeSelect" ("rbRefModify",
// "rbRefCreate", "rbRefBoth"), "OKBtn" and "CancelBtn". Its rules are in
// editor/time_slot_rules.h. Interface thread only.
#include <QPoint>

#include "editor/time_slot_rules.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class TNumUpDown;
class TRangeEdit;

class TTimeSlotDialog : public TCommonDialog {
 public:
  explicit TTimeSlotDialog(QWidget* parent = nullptr);

  // True on OK with the slot stored; Cancel sets the mode off.
  bool Execute(TTimePeriod& timeSlot);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TTimeMode Choice() const;
  void UpdateTimeSlotControls();
  void FromDateChange();
  void ToDateChange();
  // Moves Field into the row of Row, Left pixels from the group's edge.
  void PlaceBeside(QWidget* field, QWidget* row, int left);

  QGroupBox* gbSlot;
  QButtonGroup* modes_;
  QButtonGroup* refs_;
  QDateTimeEdit* FromDate;
  QDateTimeEdit* ToDate;
  QLabel* lbFrom;
  QLabel* lbTo;
  TRangeEdit* reDays;
  TNumUpDown* udDays;
  QLabel* lbDays;
  bool updating_ = false;
};

// True on OK.
bool SelectTimeSlot(TTimePeriod& timeSlot);
