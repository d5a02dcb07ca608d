#pragma once
// The restore window "Restore files from backup": where the backup lies (a
// folder, zip archives per folder, one zip archive, or an FTP server folder),
// where to restore to, which files, how existing files are treated, what is
// restored besides the data, log and mail, and the restore task files. It
// shows and changes a TRestoreTask; the run that its Start button begins is
// set through OnStart. Controls (besides those of TToolWindow): "rbSingle",
// "rbFolderZip", "rbZip", "rbLocal", "rbFtp", "pcSource" with "tsDir" and
// "tsFtp" ("edtFtp"), "btSource", "rbtOrigin", "rbtSelect", "pcDest" with
// "tsOrigin" ("Label5") and "tsSelection", "laUnpack", "GzUnPackCB",
// "ZipUnpackCB", "cbDecrypt", "cbEmptyDirs", "cbResArchive", "cbSync",
// "gbTimeSlot" with "rbAll", "rbNewer", "rbOlder", "rbSince", "rbBefore",
// "rbDate" and "pcDate" ("tsPeriod": "reCount", "cbTimeUnits"; "tsDate":
// "dpDate"), "gbOptions" with "cbCreationTime", "cbAltStreams", "cbPerms",
// "cbSummary", "cbJunctions", "gbxFilter" with "FilterText" and "FilterBtn",
// "OverwriteRG" ("rbOverAll", "rbOverOlder", "rbOverNone"),
// "btnTimeSettings", "gbBakFiles" with "laBakText", "laSyncText" and
// "btnBakCopies". Zip archives are chosen in "OpenZipDialog".
// Interface thread only.
#include "run/run_result.h"
#include "tools/restore_task.h"
#include "tools/ui/tool_window.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;

class TRestoreDialog : public TToolWindow {
 public:
  // Task must outlive the window.
  TRestoreDialog(TRestoreTask& task, QWidget* parent = nullptr);

  TRestoreTask& Task() { return rt_; }

  QString NewTask(const QString& buTask) override;
  QString EditTask(const QString& taskFile) override;
  // StartRestore of restore_start.h on the window's task.
  TBuResult StartTask(const QString& taskFile, int wtDel, int selAction, TInteraction ia) override;

  // A new task pre-set from the backup task file BuTask, shown modally;
  // returns the restore task file saved meanwhile, or empty.
  QString RestoreDir(const QString& buTask);
  // The restore task file RestFile shown modally for editing and running;
  // returns its name (or the file it was saved as), empty when it cannot be
  // read (an error window says why).
  QString RestoreTask(const QString& restFile);
  // The Start button: the run of the task as the window shows it, locally
  // or from the FTP server, with prompting and the progress window; what the
  // run cannot report is shown here. Answers the run's result, brOK when
  // nothing ran because the source or destination is missing.
  TBuResult StartClick();
  // The three modes (TRestoreMode) and the location kind, as the radio
  // buttons set them. SelectSourceKind asks for the FTP settings unless the
  // window is hidden or a task is being loaded; false when that was
  // cancelled (the local kind is chosen then).
  void SetRestoreMode(int mode);
  bool SelectSourceKind(bool ftp);
  using TToolWindow::SetAgeMode;
  // Offers and unchecks the options for the mode, kind and source.
  void UpdateOptionControls();

 protected:
  void ShowOwnControls() override;
  int LayoutMode() const override { return rt_.RestoreMode; }
  void SourceChosen(const QString& zipFolder) override;
  void TaskLoaded() override;
  void PutBackOwnSettings() override;
  QWidget* QuestionAnchor() const override;
  void FilterClick() override;

 private:
  void BuildSourceGroup(QLayout* into);
  QWidget* BuildOptionsGroup(QWidget* parent);
  void ShowRestoreMode();
  void ShowSecCopySettings();
  void BakCopiesClick();
  void TimeSettingsClick();

  TRestoreTask& rt_;
  QLabel* laUnpack;
  QCheckBox* GzUnPackCB;
  QCheckBox* ZipUnpackCB;
  QCheckBox* cbDecrypt;
  QCheckBox* cbEmptyDirs;
  QCheckBox* cbResArchive;
  QCheckBox* cbSync;
  QCheckBox* cbCreationTime;
  QCheckBox* cbAltStreams;
  QCheckBox* cbPerms;
  QCheckBox* cbSummary;
  QCheckBox* cbJunctions;
  QButtonGroup* overwrite_;
  TKtButton* btnTimeSettings;
  QGroupBox* gbBakFiles;
  QGroupBox* gbOptions;
};
