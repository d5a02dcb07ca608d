#pragma once
// "Security copies during synchronization": how files and folders that a
// synchronisation would delete are renamed and where they go. Controls:
// "gbDirs" with "laPrefix1", "edPrefix1", "edDirSuffix" and "btnDirDate",
// "btnBuDirDate", "btnBuDirTime"; "gbFiles" with "edtSuffix" and
// "btnFileDate", "btnBuDate", "btnBuTime"; "gbLocation" with "rbOrg", "rbDir",
// "rbSepDir", "rbRoot", "cbSepDrives", "laDir", "edPrefix" and the read-only
// "edtDir"; "OKBtn", "CancelBtn". Its rules are in editor/sec_copy_rules.h.
// Interface thread only.
#include "editor/sec_copy_rules.h"
#include "editor/ui/sec_copy_controls.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TSyncSuffixDialog : public TCommonDialog {
 public:
  explicit TSyncSuffixDialog(QWidget* parent = nullptr);

  // True on OK with SyncSec stored; unchanged otherwise.
  bool Execute(bool isFtp, bool sepDrives, TSecSettings& syncSec);

 private:
  TSecLocation Location() const;
  // ClearSepDrives: a location click unchecks "Separated by drive".
  void UpdateView(bool clearSepDrives);

  QGroupBox* gbDirs;
  QLabel* laPrefix1;
  QLineEdit* edPrefix1;
  QLineEdit* edDirSuffix;
  QToolButton* btnDirDate;
  QToolButton* btnBuDirDate;
  QToolButton* btnBuDirTime;
  TSuffixRow files_;
  TLocationGroup where_;
  bool sepDrives_ = false;
  QString syncSuffix_;  // the preference SyncSuffix
};

// True on OK.
bool ShowSyncSuffixDialog(bool isFtp, bool sepDrives, TSecSettings& syncSec);
