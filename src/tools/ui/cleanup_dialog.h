#pragma once
// The clean-up window "Clean up backup directory": which folder (local or on
// an FTP server), what is deleted (files, root folders or only security
// copies) by age, types and name, synchronisation with the source or a
// folder, the free space to reach, security copies, what happens to empty
// folders, log and mail, and the clean-up task files. It shows and changes a
// TCleanupTask; the run that its Start button begins is set through OnStart.
// Controls (besides those of TToolWindow; "cbSource" is the cleaned folder,
// "cbDest" the synchronisation folder): "rbDir", "rbFtp", "pcDir" with
// "tsDir" and "tsFtp" ("edtFtp"), "btSource", "gbSubject" with "rbFiles",
// "rbDirs", "rbBakFiles", "gbTimeSlot" with "rbAll", "rbOlder", "rbBefore",
// "rbSince" and "pcDate" ("tsPeriod": "reCount", "cbTimeUnits"; "tsDate":
// "dpDate"), "gbFilter" with "FilterText" and "FilterBtn", "gbTypes" with
// "rbAllTypes", "cbIncludeTypes", "cbExcludeTypes", "TypenEdit", "TypenBtn",
// "UnPackCB", "cbHasCrypt", "pcOptions" with "tsSync" ("rbSyncOrigin",
// "rbSyncSelect", "rbNoSync", "pcDest": "tsOrigin" with "Label5" and
// "bbtDriveId", "tsSelection", "tsNoSync" with "cbDelVol" and "edVolSize")
// and "tsSecCopies" ("Label3", "cxSecOptions", "reSecCount", "rbSecWeeks",
// "rbSecMonths", "rbSecYears"), "gbBakFiles" with "laBakText", "laSyncText"
// and "btnBakCopies", "cbEmptyDirs", "cbEmptyRoot", "RecycleCB".
// Interface thread only.
#include "run/run_result.h"
#include "tools/cleanup_task.h"
#include "tools/ui/tool_window.h"

struct TFtpParams;

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class TCleanUpDialog : public TToolWindow {
 public:
  // Task must outlive the window.
  TCleanUpDialog(TCleanupTask& task, QWidget* parent = nullptr);

  TCleanupTask& Task() { return ct_; }

  QString NewTask(const QString& buTask) override;
  QString EditTask(const QString& taskFile) override;
  // StartClean of cleanup_start.h on the window's task; the settings of the
  // window not shown stay as they were.
  TBuResult StartTask(const QString& taskFile, int wtDel, int selAction, TInteraction ia) override;

  // The window shown modally; each returns the task file loaded or saved
  // in it when it closed, or empty. A new task pre-set from the backup task
  // file BuTask; a new task on the folder Dir or the FTP settings FtpPar
  // with the drive identifier DriveId; the task file CleanFile (empty when
  // it cannot be read: an error window says why).
  QString CleanUpNew(const QString& buTask);
  QString CleanupDir(const QString& dir, const QString& driveId);
  QString CleanupFtp(const TFtpParams& ftpPar, const QString& driveId);
  QString CleanupTask(const QString& cleanFile);
  // The Start button: the run of the task as the window shows it, with the
  // confirmation list and the progress window; what the run cannot report
  // is shown here.
  TBuResult StartBtnClick();
  // The location kind: FTP asks for the FTP settings while the window is
  // shown and no task is being loaded; false when that was cancelled (the
  // local folder is chosen then).
  bool SetFtpMode(bool ftp);
  // Age mode 0..6; Quiet leaves the edit status alone.
  void SetAgeMode(int ageMode, bool quiet);
  // Shows the groups, captions and pages of the subject and location kind.
  void UpdateSubjectControls();
  // The type list editor; false when it was cancelled.
  bool EditTypes();

 protected:
  void ShowOwnControls() override;
  void ShowSourceKind() override { ShowLocation(); }
  void TaskLoaded() override;
  void PutBackOwnSettings() override;
  QWidget* QuestionAnchor() const override;
  void showEvent(QShowEvent* event) override;
  void reject() override;
  void FilterClick() override;

 private:
  // The window shown modally after a new task was pre-set.
  QString ShowNewTask();
  void BuildLocationGroup(QLayout* into);
  QWidget* BuildSubjectGroup();
  QWidget* BuildAgeGroup();
  QWidget* BuildTypesGroup();
  QWidget* BuildOptionPages();
  QWidget* BuildSecCopyGroup();
  void ShowAgeControls();
  void ShowSyncPage();
  void ShowTypes();
  void ShowSecOptions();
  void ShowVolSize();
  void ShowEmptyDirs();
  void ShowLocation();
  void TypesModeClick(int mode);
  void SecOptionsChanged();
  void BakCopiesClick();

  TCleanupTask& ct_;
  QRadioButton* rbDir;
  QStackedWidget* pcDir;
  QButtonGroup* subjects_;
  QRadioButton* rbBakFiles;
  QGroupBox* gbTimeSlot;
  QGroupBox* gbFilter;
  QGroupBox* gbTypes;
  QButtonGroup* types_;
  QLineEdit* TypenEdit;
  TKtButton* TypenBtn;
  QCheckBox* UnPackCB;
  QCheckBox* cbHasCrypt;
  QStackedWidget* pcOptions;
  QButtonGroup* syncs_;
  QCheckBox* cbDelVol;
  QLineEdit* edVolSize;
  QCheckBox* cxSecOptions;
  QSpinBox* reSecCount;
  QButtonGroup* secUnits_;
  QGroupBox* gbBakFiles;
  TKtButton* btnBakCopies;
  QCheckBox* cbEmptyDirs;
  QCheckBox* cbEmptyRoot;
  QCheckBox* RecycleCB;
};
