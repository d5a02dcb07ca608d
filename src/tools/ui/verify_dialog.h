#pragma once
// The verify window "Verify backed-up files": where the backup lies
// (separated files, zip archives per folder, one zip archive, or an FTP
// server folder), what it is compared with (the source directory through
// the drive folders, or a selected folder), which files by age and name,
// whether compressed files are examined and ".enc" files decrypted, which
// security copies are left out, log and mail, and the verify task files.
// It shows and changes a TVerifyTask; its Start button runs the task with
// the run context's log, prompter and progress window. Controls (besides
// those of TToolWindow): "rbSingle", "rbFolderZip", "rbZip", "rbLocal",
// "rbFtp", "pcSource" with "tsDir" and "tsFtp" ("edtFtp"), "btSource",
// "gbxDest" with "rbtOrigin", "rbtSelect" and "pcDest" ("tsOrigin" with
// "Label5" and "bbtDriveId"; "tsSelection"), "UnpackCB", "cbDecrypt",
// "gbTimeSlot" with "rbAll", "rbNewer", "rbOlder", "rbSince", "rbBefore",
// "rbDate" and "pcDate" ("tsPeriod": "reCount", "cbTimeUnits"; "tsDate":
// "dpDate"), "gbxFilter" with "FilterText" and "FilterBtn", "gbSecCopies"
// with "laBakText", "laSyncText" and "btnBakCopies". Zip archives are
// chosen in "OpenZipDialog". Interface thread only.
#include "run/run_result.h"
#include "tools/verify_task.h"
#include "tools/ui/tool_window.h"

class QCheckBox;
class QGroupBox;

class TVerifyDialog : public TToolWindow {
 public:
  // Task must outlive the window.
  TVerifyDialog(TVerifyTask& task, QWidget* parent = nullptr);

  TVerifyTask& Task() { return vt_; }

  QString NewTask(const QString& buTask) override;
  QString EditTask(const QString& taskFile) override;
  // StartVerify of verify_start.h on the window's task, with the log mode
  // of verify runs unless the task file names its own: nothing is shown but
  // the run's progress; a loaded task's settings stay in the window until it
  // is next closed.
  TBuResult StartTask(const QString& taskFile, int wtDel, int selAction, TInteraction ia) override;

  // The three verify modes as the radio buttons set them. In a zip mode
  // whose location is no existing file the archive chooser opens while the
  // window is shown.
  void SetVerifyMode(int mode);
  // The location kind. The FTP kind asks for the FTP settings unless the
  // window is hidden or a task is being loaded; false when that was
  // cancelled (the local kind is chosen then).
  bool SetFtpMode(bool onFtp);
  using TToolWindow::SetAgeMode;

  // Shows the window modally on a new task made from the backup task file
  // BuTask (PresetVerifyTask), on one of a local backup (PresetVerifyDir) or
  // of a backup on an FTP server (PresetVerifyFtp), or on the task file
  // VerFile; each returns the task file the window last loaded or saved,
  // empty when none.
  QString VerifyNew(const QString& buTask);
  QString VerifyDir(const QString& buTask, const QString& source, const QString& base, const QString& dest,
                    const QString& driveId, int destMode, bool unCompress);
  QString VerifyFTP(const TFtpParams& ftpPar, const QString& buTask, const QString& dest, const QString& driveId);
  QString VerifyTask(const QString& verFile);
  // Shows the window modally on the task as it is; returns as above.
  QString Execute();

  // The Start button: checks the location and the reference, runs the
  // task (on the FTP server or locally) with the window's progress and
  // carries out the after-action the final page chose. Empty or missing
  // locations end in an error window; the result is then brOK.
  TBuResult StartClick();

 protected:
  void ShowOwnControls() override;
  int LayoutMode() const override { return vt_.VerifyMode; }
  bool ChooseZipRoot(QString& folder) override;
  void SourceChosen(const QString& zipFolder) override;
  void TaskLoaded() override;
  void PutBackOwnSettings() override;
  QWidget* QuestionAnchor() const override;
  void FilterClick() override;
  // Closing also forgets the fixed password: it belongs to the task.
  void reject() override;

 private:
  void BuildSourceGroup(QLayout* into);
  QWidget* BuildSecCopyGroup();
  void ApplyVerifyMode(int mode, bool mayChoose);
  void ShowVerifyMode();
  void BakCopiesClick();
  TBuResult RunTask();

  TVerifyTask& vt_;
  QGroupBox* gbxDest;
  QCheckBox* UnpackCB;
  QCheckBox* cbDecrypt;
  QGroupBox* gbSecCopies;
};
