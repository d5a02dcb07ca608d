#pragma once
// What the restore, verify and clean-up windows share: the controls around
// their task (location and destination combos with histories, the menu of the
// tools button with the network account and the volume name, the drive
// identifier, the fixed password, mail, log and task-file buttons, the
// scheduled-task button), the task-file commands with the save question, and
// closing, which puts back the window's own settings after a loaded task.
// Every user change marks the task changed, the drive identifier excepted.
// Controls: "cbSource", "cbDest", "btnTools" with the menu "pmDest"
// ("pmiUser", "pmiVolName"), "bbtDriveId", "bbPassword", "gbMail" with
// "cbMail" and "MailBtn", "gbLog" with "lbProt", "btnLog" and "bbtShowLog",
// "LoadBtn", "SaveAsBtn", "SaveBtn", "btnSchedTask", "bbtStart", "bbtBack".
// The task files are chosen in "OpenTaskDialog" and "SaveTaskDialog".
// Interface thread only.
#include <QString>
#include <functional>

#include "editor/log_rules.h"
#include "program/interaction.h"
#include "run/run_result.h"
#include "tools/tool_kinds.h"
#include "tools/tool_task.h"
#include "widgets/common_dialog.h"

class FileConfirmation;
class MainServices;
class TQuillpost;
class TRunContext;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class THistoryCombo;
class TKtButton;

class TToolWindow : public TCommonDialog {
 public:
  // Kind gives the window's texts.
  TToolWindow(QWidget* parent, TToolTask& task, TTaskKind kind);
  ~TToolWindow() override;

  // The main window's services: the log viewer. May be null.
  MainServices* Main = nullptr;
  // The run context whose log, views and main services the window's runs
  // use; null: the Start button runs nothing.
  TRunContext* Context = nullptr;
  // The confirmation list of those runs that have one; null: a run takes
  // its whole selection unasked.
  FileConfirmation* Confirm = nullptr;
  // The program's sender of the mail dialog's test mail; null: the dialog's own.
  TQuillpost* MailSender = nullptr;

  // The entry points of the kind: a new task pre-set from the backup task
  // file BuTask and the task file TaskFile, each shown modally (returns the
  // task file loaded or saved in the window, or empty); the unattended run
  // of TaskFile with Context, the wait WtDel, the power action SelAction and
  // Ia (iaPrompt asks the confirmation list).
  virtual QString NewTask(const QString& buTask) = 0;
  virtual QString EditTask(const QString& taskFile) = 0;
  virtual TBuResult StartTask(const QString& taskFile, int wtDel, int selAction, TInteraction ia) = 0;
  // The scheduled-task button is shown only while the scheduler is usable.
  void SetSchedulerAvailable(bool available);
  // The Start button's action, set by whoever runs the window's task.
  std::function<void()> OnStart;
  // The scheduled-task wizard for a saved task file.
  std::function<void(const QString& taskFile)> OnScheduleTask;

  // The task-file commands; true when a file was loaded or saved.
  bool OpenTaskFile();
  bool SaveTaskFileAs();
  bool SaveTaskFile();
  // 0 go on, 1 an unsaved task was not saved, 2 cancel (TToolTask).
  int ConfirmSaveChanges();
  // Loads FileName into the task and shows it; false with an error window
  // when it cannot be read.
  bool LoadTask(const QString& fileName);
  // Before a task file handed over from outside replaces the one the open
  // window shows: the save question; false when the shown task stays.
  bool MayReplaceShownTask();
  // After a signal: closing and replacing ask nothing and save nothing, so
  // that every task file stays as it is on disk. For the whole program.
  static void EndWithoutQuestions(bool on = true);

  // Shows every control from the task without marking it changed.
  void ShowTask();
  // The window's place back to its default.
  void ResetPosition();

  // The task file the window last loaded or saved (closing forgets the
  // task's, not this one); empty when none since ForgetLastTaskFile.
  const QString& LastTaskFile() const { return lastTaskFile_; }
  void ForgetLastTaskFile() { lastTaskFile_.clear(); }

 protected:
  // Built by the derived window into its layout.
  QWidget* BuildSourceRow(QWidget* parent);  // cbSource, btnTools
  TKtButton* BuildSourceButton(QWidget* parent);
  QWidget* BuildDestRow(QWidget* parent);    // cbDest, btDest
  TKtButton* BuildDriveIdButton(QWidget* parent);
  TKtButton* BuildPasswordButton(QWidget* parent);
  QGroupBox* BuildMailGroup(QWidget* parent);
  QGroupBox* BuildLogGroup(QWidget* parent);
  QLayout* BuildCommandRow(const char* startCaption);
  // The age group's pages "pcDate": none, "tsPeriod" ("reCount",
  // "cbTimeUnits"), "tsDate" ("dpDate"); sets the four members below.
  QStackedWidget* BuildAgePages(QWidget* parent);
  static QString AgeUnitName(int unit);  // "days", "weeks", "months", "years"
  // The security-copy rows of Box: "laBakSec" with "laBakText",
  // "lasyncSec" with "laSyncText", and the button "btnBakCopies" (returned).
  TKtButton* BuildSecCopyRows(QGroupBox* box);
  // Their texts; "none" for a record without a selection.
  void ShowSecCopySelection();

  static QRadioButton* Radio(QWidget* parent, const char* name, const char* caption);
  // A check box whose toggling by the user stores its state in Field (a
  // member of the task) and marks the task changed.
  QCheckBox* AddOption(QWidget* parent, const char* name, const char* caption, bool* field);
  // The location pages Name: "tsDir" with the source row and "tsFtp" with
  // the read-only "edtFtp".
  QStackedWidget* BuildLocationPages(QWidget* parent, const char* name);
  // The text of "edtFtp" for the server settings Par: the address, and the
  // case change of the names the backup wrote when it has one.
  static QString FtpLocationText(const TFtpParams& par);
  // The page "tsOrigin": "Label5" beside the drive identifier's button.
  QWidget* BuildOriginPage(QWidget* parent);
  // The filter group Name with "FilterText" and "FilterBtn", whose click
  // calls FilterClick.
  QGroupBox* BuildFilterGroup(const char* name, const char* title, const char* buttonTip);
  void ShowFilterText();
  // The filter editor on the task's filter; false when it was cancelled.
  bool EditFilter(const QString& title, const QString& caption);
  virtual void FilterClick() = 0;

  // What the restore and verify windows share. The group "gbxSource" with
  // the layout modes "rbSingle", "rbFolderZip", "rbZip" (ids 0 to 2 of
  // modes_), the location kind "rbLocal" or "rbFtp" and the pages
  // "pcSource" beside the source button; rows 0 to 2 of Rows are taken.
  QGroupBox* BuildBackupGroup(const char* title, QGridLayout*& rows);
  // The kind's controls and the source button's tip and glyph for the
  // layout mode.
  void ShowBackupKind(int layoutMode);
  // The group "gbxDest": "rbtOrigin" and "rbtSelect" (in destChoice_) over
  // the pages "pcDest" ("tsOrigin", "tsSelection"); the radios set Origin,
  // a member of the task.
  QGroupBox* BuildCompareGroup(const char* title, bool& origin);
  void ShowDestChoice();
  // The group "gbTimeSlot" with "rbAll", "rbNewer", "rbOlder", "rbSince",
  // "rbBefore", "rbDate" (age modes 0 to 11 in ages_) over "pcDate"; its
  // count, unit and date set the task's. The derived window connects the
  // age buttons.
  QGroupBox* BuildAgeModeGroup();
  void ShowAgeModeControls();
  // Age mode 0..11; Quiet leaves the edit status alone.
  void SetAgeMode(int ageMode, bool quiet);
  // Shows the window modally; the task file loaded or saved in it when it
  // closed, or empty.
  QString RunModalTask();
  // The task file TaskFile in the window with the log mode of the kind's
  // runs (ActionLogMode's LogAction) unless the file names its own: shown
  // modally (returns as RunModalTask), or taken by the window shown already
  // after its save question (returns TaskFile); empty when it stays or the
  // file cannot be read (an error window says why).
  QString ShowTaskFile(const QString& taskFile, int logAction);
  // The window while its run works: disabled, then back in front.
  void EnableWhileRunning(bool enabled);
  void showEvent(QShowEvent* event) override;

  // The derived window's part of ShowTask, while updating.
  virtual void ShowOwnControls() = 0;
  // The source button: the FTP settings for a server, else the archive
  // chooser in the zip layouts, else the folder picker.
  void SourceClick();
  // The archive chooser of the zip layouts; cancelled, it empties the location.
  void ChooseZip();
  // 0 separated files, 1 zip archives per folder, 2 one zip archive.
  virtual int LayoutMode() const { return 0; }
  // The location kind shown again after its FTP settings changed.
  virtual void ShowSourceKind() { ShowBackupKind(LayoutMode()); }
  // Before the archive chooser of zip archives per folder: may move Folder,
  // where it starts; false stops the choice.
  virtual bool ChooseZipRoot(QString& /*folder*/) { return true; }
  // After a pick set or cleared the location; ZipFolder is where the
  // archive chooser started when it chose an archive, else empty.
  virtual void SourceChosen(const QString& /*zipFolder*/) {}
  virtual void DestClick();
  // After a task file was loaded.
  virtual void TaskLoaded() {}
  // After closing put back the window's own settings.
  virtual void PutBackOwnSettings() = 0;
  // The widget next to which the save question opens.
  virtual QWidget* QuestionAnchor() const = 0;

  void ShowPasswordState();
  void ShowLogMode();
  void ShowMailState();
  void ShowDriveIdHint();
  void ShowCaption();
  // Marks the task changed unless the window is filling its controls.
  void Changed();
  void SetSourceText(const QString& text);

  // Closing (also by the close box, through QDialog's close event) asks
  // ConfirmSaveChanges; the window stays unless it was answered.
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

  TToolTask& task_;
  const TTaskKind kindId_;
  const TToolKindInfo& kind_;
  const TLogKind logKind_;
  bool updating_ = false;

  THistoryCombo* cbSource = nullptr;
  THistoryCombo* cbDest = nullptr;
  TKtButton* btnTools = nullptr;
  TKtButton* btSource = nullptr;
  TKtButton* btDest = nullptr;
  QMenu* pmDest = nullptr;
  TKtButton* bbtDriveId = nullptr;
  TKtButton* bbPassword = nullptr;
  QGroupBox* gbMail = nullptr;
  QCheckBox* cbMail = nullptr;
  QGroupBox* gbLog = nullptr;
  QLabel* lbProt = nullptr;
  TKtButton* LoadBtn = nullptr;
  TKtButton* SaveAsBtn = nullptr;
  TKtButton* SaveBtn = nullptr;
  TKtButton* btnSchedTask = nullptr;
  TKtButton* bbtStart = nullptr;

  QStackedWidget* pcDate = nullptr;
  QSpinBox* reCount = nullptr;
  QComboBox* cbTimeUnits = nullptr;
  QDateEdit* dpDate = nullptr;
  QLabel* laBakText = nullptr;
  QLabel* laSyncText = nullptr;
  QLabel* FilterText = nullptr;
  QLineEdit* edtFtp = nullptr;
  QRadioButton* rbFtp = nullptr;
  QButtonGroup* ages_ = nullptr;

  QButtonGroup* modes_ = nullptr;
  QRadioButton* rbLocal = nullptr;
  QStackedWidget* pcSource = nullptr;
  QWidget* destChoice_ = nullptr;
  QRadioButton* rbtOrigin = nullptr;
  QRadioButton* rbtSelect = nullptr;
  QStackedWidget* pcDest = nullptr;
  // The task file when the window closed (RunModalTask).
  QString jobName_;

 private:
  bool SaveTo(const QString& fileName);
  void ChooseFolder();
  void ClearSource();
  void AccountClick();
  void VolumeNameClick();
  void DriveIdClick();
  void PasswordClick();
  void MailCheckClick(bool checked);
  void MailClick();
  void LogClick();
  void ShowLogClick();
  void SchedTaskClick();
  // Puts back the window's own settings after a loaded task.
  void CloseTask();
  bool* origin_ = nullptr;
  bool schedulerAvailable_ = false;
  bool closing_ = false;
  QString lastTaskFile_;
};
