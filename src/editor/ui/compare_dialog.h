#pragma once
// "Settings for file comparison": compare mode, time tolerance and the
// summer-time hour. Controls: the panel "pnTop" with the group "gbMode"
// ("rbNewer", "rbExact", "rbTimeSize", "rbSizeOnly"), the panel "pnCenter"
// with the group "gbTime" ("reTimeDiff" with "udTimeDiff", "cbDstIgnore"),
// the panel "pnBottom" with "OKBtn" and "CancelBtn". Its rules are in
// editor/compare_rules.h. Interface thread only.
#include <QPoint>

#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class TNumUpDown;
class TRangeEdit;

class TTimeCompareDialog : public TCommonDialog {
 public:
  explicit TTimeCompareDialog(QWidget* parent = nullptr);

  // Placed at APos, with its bottom edge there when BottomPos. True on OK;
  // without IsBackup AMode is 0 afterwards also on Cancel.
  bool Execute(QPoint aPos, bool bottomPos, bool isBackup, bool noSzComp, int& aMode, int& aDiff, bool& aDlSt);
  // The tolerance alone.
  bool Execute(QPoint aPos, int& aDiff, bool& aDlSt);

 private:
  QWidget* pnTop;
  QGroupBox* gbMode;
  QButtonGroup* modes_;
  QWidget* pnCenter;
  QGroupBox* gbTime;
  TRangeEdit* reTimeDiff;
  TNumUpDown* udTimeDiff;
  QCheckBox* cbDstIgnore;
};

bool EditCompareSettings(QPoint aPos, bool bottomPos, bool isBackup, bool noSzComp, int& aMode, int& aDiff,
                         bool& aDlSt);
bool EditTimeTolerance(QPoint aPos, int& aDiff, bool& aDlSt);
