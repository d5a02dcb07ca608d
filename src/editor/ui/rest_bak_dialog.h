#pragma once
// "Take security copies into account on restore": which security copies the
// restore, verify and clean-up runs recognise. Controls: "gbBak" with the
// groups "rgBakDir" and "rgBakFile" (each with "rbIgnore" and "rbInclude"),
// "edtBakPrefix", "edtBakSuffix" and "btnFileDate", "btnBuDate", "btnBuTime",
// "btnBuHist"; "gbSync" with "rgSyncDir", "rgSyncFile", "edtSyncPrefix",
// "edtSyncSuffix" and "btnSyncFileDate", "btnSyncBuDate", "btnSyncBuTime";
// "laHint"; "btnImport", which opens the file window "ImportTaskDialog";
// "OKBtn", "CancelBtn". Its rules are in editor/sec_copy_rules.h.
// Interface thread only.
#include "editor/sec_copy_rules.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;

class TRestBakDialog : public TCommonDialog {
 public:
  explicit TRestBakDialog(QWidget* parent = nullptr);

  // True on OK with both records' selections, prefixes and suffixes stored.
  bool Execute(TTaskKind action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
               const QString& buTask);

  QString BuJobName;  // the backup task file proposed for the import

 private:
  TRestBakFields Fields() const;
  void SetFields(const TRestBakFields& fields);
  void ImportClick();

  QGroupBox* gbBak;
  QGroupBox* gbSync;
  QGroupBox* rgBakDir;
  QGroupBox* rgBakFile;
  QGroupBox* rgSyncDir;
  QGroupBox* rgSyncFile;
  QButtonGroup* bakDir_;
  QButtonGroup* bakFile_;
  QButtonGroup* syncDir_;
  QButtonGroup* syncFile_;
  QLineEdit* edtBakPrefix;
  QLineEdit* edtBakSuffix;
  QLineEdit* edtSyncPrefix;
  QLineEdit* edtSyncSuffix;
  QLabel* laHint;
};

// True on OK.
bool ShowRestBakDialog(TTaskKind action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
                       const QString& buTask);
