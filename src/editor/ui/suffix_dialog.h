#pragma once
// "Security copies during backups": how backup copies of replaced files are
// named and where they go. Controls: "gbFiles" with "edtSuffix" and the
// placeholder buttons "btnFileDate", "btnBuDate", "btnBuTime"; "gbLocation"
// with "rbOrg", "rbDir", "rbSepDir", "rbRoot", "cbUseBuDate", "cbSepDrives",
// "laDir", "edPrefix" and the read-only "edtDir"; "gbAge" with "edAge" and
// "udAge"; "gbHistory" with "laMaxCounter", "edMaxCounter", "udMaxCounter",
// "laMinCounter", "edMinCounter", "udMinCounter"; "OKBtn", "CancelBtn". Its
// rules are in editor/sec_copy_rules.h. Interface thread only.
#include "editor/sec_copy_rules.h"
#include "editor/ui/sec_copy_controls.h"
#include "widgets/common_dialog.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TNumUpDown;
class TRangeEdit;

class TSuffixDialog : public TCommonDialog {
 public:
  explicit TSuffixDialog(QWidget* parent = nullptr);

  // True on OK with BakSec stored; unchanged otherwise.
  bool Execute(TBakOptions options, bool sepDrives, TSecSettings& bakSec);

 protected:
  // OK only with an accepted suffix.
  void done(int result) override;

 private:
  TSecLocation Location() const;
  TSuffixFields Fields() const;
  void SetLocation(TSecLocation location);
  void LocationClick();
  void UseBuDateClick();
  void SuffixChange();
  void CounterChange();
  void AgeChange();
  void SuffixFromPreference();

  TSuffixRow files_;
  TLocationGroup where_;
  QGroupBox* gbAge;
  TRangeEdit* edAge;
  TNumUpDown* udAge;
  QGroupBox* gbHistory;
  QLabel* laMaxCounter;
  TRangeEdit* edMaxCounter;
  TNumUpDown* udMaxCounter;
  QLabel* laMinCounter;
  TRangeEdit* edMinCounter;
  TNumUpDown* udMinCounter;
  bool sepDrives_ = false;
  QString bakSuffix_;  // the preference BakSuffix
};

// True on OK.
bool ShowSuffixDialog(TBakOptions options, bool sepDrives, TSecSettings& bakSec);
