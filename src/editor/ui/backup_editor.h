#pragma once
// The task editor window: shows and changes the program's open backup task
// page by page; opening, the change state, saving and adding or removing a
// source are its session's (src/editor/editor_session.h). It is made once,
// hidden, and shown modally on a task by EditBackupTask. This window holds
// the layout (every page, panel and control under its object name), its
// place and proportions, the program INI sections of the editor, the
// keyboard, the status-window pair and the destination combo's menu; the
// pages' own behaviour comes with their controls.
// Interface thread only.
#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "editor/editor_session.h"
#include "editor/editor_settings.h"
#include "editor/method_rules.h"
#include "editor/preview_rows.h"
#include "editor/processing_rules.h"
#include "editor/ui/editor_dialogs.h"
#include "editor/tag_engine.h"
#include "program/program_values.h"
#include "run/run_log.h"
#include "task/backup_task.h"
#include "task/task_editor.h"

class TSVGIconItems;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class THistoryCombo;
class THistoryList;
class TBackupTask;
class TMemIniFile;
class TMountWatch;
class TExtensionList;
class TFolderTree;
class TSubDirList;
class TTextFilter;
class TSlotServices;
struct TTaskCheckDialogs;

class TBackupRequests;
class TLogRequests;
class TMainWindowRequests;
class TQuillpost;
class TScheduleRequests;

class TBackupEditor : public QDialog, public TaskEditor {
 public:
  // Task is the program's open task and Recent its recent-task list; both
  // must outlive the window. Dialogs answers what the window asks beside its
  // session (none: the window's own, TEditorWindowDialogs); it must outlive
  // the window.
  TBackupEditor(TBackupTask& task, THistoryList& recent, QWidget* parent = nullptr, TEditorDialogs* dialogs = nullptr);
  ~TBackupEditor() override;

  // TaskEditor.
  bool OpenTask(const QString& fileName) override { return OpenTask(fileName, true); }
  bool CheckAndConfirmTask(const QString& question) override { return session_.CheckAndConfirm(question); }
  bool SaveTask() override { return session_.SaveInPlace(); }
  bool SaveTaskAs() override { return session_.SaveAs(true); }
  void ShowTotals() override;
  void ShowCurrentEntry() override;
  QString EditBackupTask(const QString& taskName, int pageIndex) override;
  QString NewBackupTask(const QString& dir, bool ftp, const TFtpParams& ftpPar) override;
  // A task for the mail client's profile: profile, destination and file are
  // chosen; true when written, TaskName then holds the file.
  bool NewTbTask(QString& taskName) override;
  // A desktop shortcut that starts TaskName or an automatic backup (nothing for an empty name).
  void CreateShortcut(const QString& taskName) override;
  // A desktop shortcut that starts the task files TaskNames.
  void CreateMultiShortcut(const QString& name, const QString& desc, const QStringList& taskNames) override;
  bool EditLogSettings(QPoint pos, int logKind, int& logMode, QString& logName) override;
  void ProtView(bool checkMode, bool allowEdit) override;
  void LoadSettings(const QString& iniName) override { LoadFromIni(iniName); }
  void SaveSettings(const QString& iniName) override { SaveToIni(iniName); }
  bool EditorShown() const override { return isVisible(); }
  void CloseEditor() override {
    if (isVisible()) close();
  }

  // Desktop shortcuts (backup_editor_shortcut.cpp). "Shortcut", "Create
  // Desktop shortcut ..." and "for current task ...": a shortcut to the open
  // task's file.
  void DesktopItemClick();
  // "for several tasks ...": a shortcut to task files chosen in a file dialog.
  void itmSeveralTasksClick();
  void ConnectShortcutControls();

  // The editor's sections of the program INI IniName ("FileFilter" and
  // "Directories" go to the text-filter dialog and the folder chooser).
  void LoadFromIni(const QString& iniName);
  // Writes them back; failures are swallowed.
  void SaveToIni(const QString& iniName);
  void LoadFromIni(const TMemIniFile& ini);
  void SaveToIni(TMemIniFile& ini);

  // The stored place is forgotten: left and top 50, state normal; the
  // design size at the next show.
  void SetDefaultPos() override;
  void SetDefaultSize() override;
  void UpdateLanguage() override;
  void ShowDriveId();
  // The task's status window (none: nothing shown) while the editor is
  // disabled; not while the program says the main window is minimised.
  void ShowStatusWindow(const QString& titel, const QString& text, bool allowBreak, int interval);
  void HideStatusWindow();
  void ClearSourceList();
  void UpdateReplaceItems();
  void SelectFirstAvailableSource();
  // Loads ActTaskName (a new task when it is empty or missing); the reader's result.
  bool InitTask();
  // A move to a monitor of NewDpi.
  void DpiChanged(int oldDpi, int newDpi);
  // A recent-task entry chosen: opened unless missing (then reported and
  // dropped from the list) or its changes kept.
  void LoadFromListClick(const QString& entry);

  // The open task's session: open, change state, save, save as, the
  // question before changes are dropped, adding and removing sources.
  TEditorSession& Session() { return session_; }
  // The task commands. OpenTask loads FileName as the open task (with
  // ScanAll its entries are rescanned when the task asks for it) and shows it.
  bool OpenTask(const QString& fileName, bool scanAll);
  // Closing, a new or another task: the session's question while the
  // window is shown (0 go on, 1 changes dropped, 2 stay), else 0.
  int AskSaveChanges();
  // The program ends on a signal: the editor and its questions close without
  // asking (every editor of the process; main thread).
  static void EndWithoutQuestions(bool on = true) { TEditorSession::EndWithoutQuestions(on); }
  void SetEditStatus(TEditStatus status) { session_.SetStatus(status); }
  void ClearTask();
  // A new task: the new-task wizard when the preference asks for it (its
  // task saved and bound to its automatic slot), else or on "Configure task"
  // an empty one; a cancelled wizard changes nothing. Dir, Ftp and FtpPar are
  // the destination the wizard proposes. Returns the wizard's modal result
  // (mrNo without the wizard).
  int NewTask(const QString& dir, bool ftp, const TFtpParams& ftpPar);
  // The open dialog starts in Start (empty: the open task's folder, else the task folder).
  void OpenTaskClick(const QString& start = QString());
  void ImportClick();
  void ExportClick();
  void ResetCountClick();

  // The destination, the layout and the backup mode (backup_editor_dest.cpp).
  // Makes Page (tsWin or tsFtp) the destination's page. The FTP page asks the
  // connection when Ask or when it has no server or user; false after a
  // cancelled FTP dialog (the task stays local). A buffer size at the other
  // kind's preference follows the kind.
  bool SetDestinationType(QWidget* page, bool ask);
  // The destination page, its hint and the controls that depend on it.
  void ShowDestination();
  // The layout's radio buttons and page.
  void ShowDestMode();
  // The mode box after reading a task.
  void ShowBackupMode();
  // A layout was chosen (DestMode set): its consequences, then the controls.
  void ApplyDestMode();
  // Every control the rules decide, from the task and its destination's facts.
  void UpdateTaskControls();
  // The maximum zip size from the box's text; an invalid one is reported and
  // gives "unlimited".
  void SetMaxZipSize(const QString& text);
  // "Select backup destination directory": the FTP connection, or a folder.
  void btnDestDirClick();
  // "Use volume name instead of drive letter".
  void btnVolumeClick();
  // "Insert placeholder" into the destination.
  void pmiPlaceholderClick();
  // The facts the rules need about the destination and the sources.
  TDestFacts GatherDestFacts() const;
  // The volume label all sources share; empty when they share none.
  QString CommonSourceVolume() const;

  // The source list (backup_editor_sources.cpp). The text of an entry's
  // item: the folder (shortened to the list's width with ShortForm) and its
  // selection, with WithCounts a line of its counts.
  QString GetSourceItemText(const TExtensionList& entry, bool shortForm, bool withCounts) const;
  // The items rebuilt from the task's entries; the current row stays when it can.
  void FillSourceItems();
  // Re-reads every entry's availability; with one entry whose state changed,
  // its pages are shown again.
  void UpdateSourceAvailability();
  // A volume was mounted or unmounted.
  void HandleDeviceChange();
  // Makes entry Index the current one (negative: none) and shows its totals,
  // scanning it first when ForceScan or its counts are stale.
  void ShowSourceEntry(int index, bool interactive, bool forceScan, bool rebuildTree, bool keepSelected);
  void RefreshCurrentSource(bool interactive, bool forceScan, bool rebuildTree);
  // Shows the current entry of a task just opened, rescanned when the
  // preferences ask for a scan on start.
  void ShowOpenedEntry();
  // "Update view": rescans the current entry and re-reads availability.
  void btnUpdateClick();
  // The main menu's "Update view" (F5): the same on the source page, and the folder tree re-read.
  void UpdateItemClick();
  // The folder tree re-reads its selected folder and shows it.
  void itUpdateTreeClick();
  // A change of the current entry's selection: rescanned unless it is too large (NoAutoUpdate).
  void AutoUpdateSelection();
  // Adds Dir (placeholders allowed) as a normal or files-only entry after the
  // current one; its index, or -1 when it was refused.
  int AddSourceDir(const QString& dir, bool filesOnly);
  // Chosen files: one files-only entry per folder, selecting their names.
  void AddSourceFiles(const QStringList& files);
  // Paths dropped from a file manager: folders are added, files go to
  // AddSourceFiles, anything else is ignored.
  void HandleDroppedFiles(const QStringList& paths);
  void AddBtnClick();
  void AddDirBtnClick();
  void btAddFileClick();
  void UpBtnClick();
  void DownBtnClick();
  void SortBtnClick();
  bool SetSortDirs(bool value);
  // The current entry's folder in the folder tree.
  void SyncShellTree();
  // Page of the side panel: the folder tree (tsDirs) or the type-list presets (tsFTypes).
  void ShowSidePage(QWidget* page);
  // Page of the selection pages; "Types" only for an entry with subfolders (or none).
  void ShowSelectionPage(QWidget* page);

  // The page "Types" and the side page "File types" (backup_editor_types.cpp).
  QWidget* BuildTypesPage();
  QWidget* BuildFileTypesPage();
  void ConnectTypeControls();
  // The type mode, the two lists and the buttons from Entry (part of ShowSourceEntry).
  void ShowTypeLists(const TExtensionList& entry);
  // Sorts View by its sort tag and selects the row of Which (IncludeItem, ExcludeItem).
  void SortAndSelectTypeItem(QTreeWidget* view, int which);
  void lvColumnClick(QTreeWidget* view, int column);
  void AnBtnClick() { MoveSelectedTypesClick(true); }
  void AusBtnClick() { MoveSelectedTypesClick(false); }
  void MoveSelectedTypesClick(bool toInclude);
  void MoveAllTypesClick(bool toInclude);
  void IncludeRBClick();
  void ExtFilterBtnClick();
  void FilterListeChange();
  // FilterListe refilled from Settings.Presets with Select current.
  void FillFilterListe(int select);
  void NeuFilterBtnClick();
  void UpdateFilterBtnClick();
  void UpdateTypeListPreset(int pos);
  void UseFilterClick();
  void DelFilterClick();
  void LoadFilterBtnClick();
  void SaveFilterBtnClick();
  void UpdateCurrentSourceText();
  // The row each type view selects when next filled: a type's Index, or -(row + 1).
  int IncludeItem = -1, ExcludeItem = -1;
  QPushButton *AnBtn, *AlleAnBtn, *AusBtn, *AlleAusBtn, *ExtFilterBtn, *NeuFilterBtn, *UpdateFilterBtn,
      *UseFilterBtn, *DelFilterBtn, *LoadFilterBtn, *SaveFilterBtn;
  QListWidget* TypenListe;
  QLabel* FilterTyp;

  // The previews of the selection (backup_editor_preview.cpp).
  void ConnectPreviewCommands();
  // The current entry's listing (Inverse: what its rules leave out) in the preview.
  void ShowEntryPreview(const QString& title, bool inverse, bool backupView, bool checkArchive);
  // The "to be backed up" previews apply the archive-bit rule unless a zip layout goes without it.
  bool PreviewChecksArchive() const;
  void PreviewBtnClick();
  void pmiExludePreviewClick();
  void pmiBackupPreviewClick();
  void pmiNoBackupPreviewClick();
  void pmiBackupInfoClick();
  QAction *pmiPreview, *pmiExludePreview, *pmiBackupPreview, *pmiNoBackupPreview, *pmiBackupInfo;
  // The subfolder tree's menu: the files of the selected folder and the entry's previews.
  QMenu* pmTree;
  QAction *itmShowfiles, *itmPreview2, *itmExcludePreview2;
  void itmShowfilesClick();

  // Removing and replacing source folders (backup_editor_remove.cpp).
  // A new folder for entry Index, chosen under Caption ("Replacement for"
  // the folder when empty); the whole entry stays as it was when the new
  // folder is refused or cannot be scanned.
  void ReplaceSourceDir(const QString& caption, int index);
  // Removes the current entry, deleting its backup folder when the user
  // asks for it and it is offered; also an entry dragged onto the folder tree.
  void RemBtnClick();
  void pmiReplaceClick();
  void pmiReplDirClick();
  void pmiRemoveClick();
  QPushButton* RemBtn;

  // The page "Subdirectories" (backup_editor_subdirs.cpp). Shows the tree
  // and masks of Entry (none: an empty tree); the tree is rebuilt only with
  // RebuildTree and when the folder exists.
  void ShowSubDirTree(TExtensionList* entry, bool rebuildTree);
  void BuildSubDirTree(const QString& root, TSubDirList* tagged, bool filesOnly, bool includeMode);
  void ClearSubDirTree();
  // The entry's masks applied (Tag) or taken back; with ShowTree the tree is rebuilt.
  void ApplyDirMasks(TExtensionList& entry, bool tag, bool showTree);
  // A press on Item: on its icon (or Space) it tags or untags the folder.
  void ToggleNodeTag(QTreeWidgetItem* item, bool onIcon);
  void rbExcludeDirsClick();
  void EditDirFilterBtnClick();
  void DirFilterListDblClick();
  void ApplyDirFilterBtnClick();
  void RemDirFilterBtnClick();
  // The image of Item's node in the tree view (0 to 4, links 8 more); -1 for none.
  int NodeImage(const QTreeWidgetItem* item) const;
  // The folder (with trailing delimiter) of Item; empty for none.
  QString GetNodePath(const QTreeWidgetItem* item) const;
  QGroupBox* gbDirFilter;
  QListWidget* DirFilterList;
  QPushButton *EditDirFilterBtn, *ApplyDirFilterBtn, *RemDirFilterBtn;
  QLabel* lblDirTotal;

  // The page "Files" (backup_editor_files.cpp).
  void ShowFileSelection();
  void ShowFilterSummary(const TTextFilter& filter);
  void LayoutTimeSlotControls();
  void LayoutSizeControls();
  // One attribute rule from its two boxes; a change is stored and rescanned.
  void SetAttributeMode(bool onlyChecked, bool notChecked, TAttrMode& rule);
  enum TSizeWhich { swMin = 1, swMax = 2, swBoth = 3 };
  // 0 ok, 1 bad minimum, 2 bad maximum (reported, the edit focused).
  int ReadSizeLimits(int which);
  void SizeModeChanged();
  void TimeSlotChanged();
  void FilterBtnClick();
  void CopyBtnClick();
  void CopyTimeBtnClick();
  void cbTimeSlotCloseUp(int index);
  void bbApplyTimeslotClick();
  QGroupBox *gbFilter, *gbTimeSlot, *gbSize, *AttrRG, *rgTimeSelect;
  QLabel *paFilterMask, *lbRegular, *lbFrom, *lbTo, *lbSince, *lbDays, *lbAnd, *lblFilesTotal;
  QPushButton *FilterBtn, *CopyBtn, *CopyTimeBtn, *bbApplyTimeslot, *PreviewBtn;
  QDateTimeEdit *FromDate, *ToDate;
  QSpinBox* reDays;
  QRadioButton *rbTmModify, *rbTmCreate, *rbTmBoth, *rbSzAll, *rbSzSmaller, *rbSzLarger, *rbSzBetween;
  QLineEdit *edMin, *edMax;
  QCheckBox *cbArcInclude, *cbRoInclude, *cbHidInclude, *cbSysInclude, *cbArcExclude, *cbRoExclude, *cbHidExclude,
      *cbSysExclude;

  // The entry of the current item (shown on the selection pages); none without one.
  TExtensionList* CurrentEntry() const;
  int LastIndex = -1;
  bool SortDirs = false;
  bool NoAutoUpdate = false;
  bool UpdateBusy = false;

  // What the editor reaches of the program, handed in by the window program
  // that makes the editor; each nullptr: nothing of it is offered.
  struct TProgramParts {
    // The verify window and deleting a removed source's backup.
    TBackupRequests* Backups = nullptr;
    // The scheduled-task wizard on the task file.
    TScheduleRequests* Schedule = nullptr;
    // The main window's list, run, version and "Time schedule".
    TMainWindowRequests* MainWindow = nullptr;
    // The program's log and log viewer.
    TLogRequests* Log = nullptr;
    // The program's automatic-task slots.
    TSlotServices* Slots = nullptr;
    // The run's log state: the last log file, the open log's level.
    TRunLog* RunLog = nullptr;
    // The sender of the mail dialog's test mail; nullptr: the dialog's own.
    TQuillpost* MailSender = nullptr;
  };
  TProgramParts Program;
  TSlotServices* Slots() const { return Program.Slots; }
  TRunLog* RunLog() const { return Program.RunLog; }


  // Menus, logs and help (backup_editor_menus.cpp).
  // Shows LogName (empty: the default log) in the program's log viewer; false when it does not exist.
  bool ShowProt(const QString& logName, bool allowEdit);
  // "Show ...": offers the log settings first when the task's log is off.
  void ProtViewClick();
  void ProtDelClick();
  void ViewLogFileItemClick();
  void OpenDefaultItemClick() { OpenTaskClick(TaskFolder); }
  void sbSchedulerClick();
  void itmEditSchedClick();
  // The help topic of the shown page and focus ("Data backups", F1).
  QString HelpTopic() const;
  void itmHelpBackupClick();
  void itmHelpOverviewClick();
  void InfoItemClick();
  void HomepageItemClick();
  void pmiLogfileItemClick() { ShowOptionsListPage(opLogSettings); }
  void pmiTaskDescClick() { ShowOptionsListPage(opDescription); }
  void ShowOptionsListPage(int index);
  // The scheduler commands are offered only while the scheduler can be used.
  void UpdateSchedulerItems();
  // One row of the navigation menu: the pages it shows (-1 stays), the
  // control it focuses when visible and the command it runs after that.
  struct THelperRow {
    QStringList Group;  // the submenus, outermost first
    const char* Name;
    const char* Caption;
    int MainPage = -1;
    int SelectionPage = -1;
    int ToolsPage = -1;
    std::function<QWidget*()> Focus;
    std::function<void()> Handler;
  };
  std::vector<THelperRow> HelperRows();
  void RunHelperRow(const THelperRow& row);
  QAction *itmScheduledTasks, *itmAddSched, *itmEditSched, *itmSimulate;

  TEditorSettings Settings;
  TEditorDesign Design;
  int ShowPageIndex = 0;
  bool FirstInit = true;
  QString DriveId = QStringLiteral("?");

  // The layout, by the names of the window's parts.
  QWidget *paButtons, *paTop, *DestPanel, *paRight, *paClose, *pnSelections, *tsWin, *tsFtp, *tsDirectories,
      *tsSettings, *tsOptions, *tsSubDir, *tsFiles, *tsTypes, *tsDirs, *tsFTypes;
  QPushButton *UpBtn, *DownBtn, *SortBtn, *btAddFile, *btnUpdate, *btnFilesUpdate, *btnTypesUpdate;
  QPushButton *NewTaskBtn, *sbSaveTask, *LoadTaskBtn, *LoadListBtn, *sbSaveTaskAs, *bbShortcut, *ProtBtn,
      *sbScheduler, *sbAuto, *btnDestTools, *btnDestDir, *StartBtn, *bbBack, *bbtInfo, *AddBtn, *btFolder,
      *PhPathBtn, *paDriveId, *PhZipBtn, *BakNameBtn, *SyncNameBtn;
  QToolButton* sbMenu;
  QLabel *laTaskName, *laDest, *paTaskLog, *lblLastSave, *LastBuTime, *lblSum, *IncludeSumme, *ExcludeSumme;
  QRadioButton *rbWin, *rbFtp, *rbDrives, *rbZipDir, *rbExcludeDirs, *rbIncludeDirs, *IncludeRB, *ExcludeRB;
  QRadioButton *rbSingle, *rbZip, *rbOrigin, *rbOneDir, *rbRoot, *rbOneZip, *rbZipRoot, *rbZipOrg, *rbSyncBefore,
      *rbSyncAfter;
  QStackedWidget *pcDest, *pcMethod;
  QWidget *tsSingle, *tsZip;
  QLineEdit* ZipNameEdit;
  QComboBox* cbZipSize;
  QCheckBox *UseArchivCB, *ResArchivCB, *cbArchFile, *KeepBakCB, *KeepSyncCB, *cbSyncRecycle, *cbCreationTime,
      *cbCopySummary, *cbDelDir, *cbVerify, *cbCopyPerms, *cbAltStreams, *cbUseVss;
  QGroupBox *gbSecure, *gbOther;
  QMenu* pmDest;
  QAction *pmiDestDir, *pmiVolume, *pmiPlaceholder;
  THistoryCombo* BuZiel;
  QLineEdit *edtFtp, *edFolder;
  QTabWidget *pcMain, *pcSelection, *pcTools, *pcOptions;
  QSplitter *spMain, *spDirectories;
  QListWidget *SelectedDirBox, *lbOptions;
  TFolderTree* ShellTreeView;
  QTreeWidget *DirTreeView, *lvInclude, *lvExclude;
  QComboBox *cbTimeSlot, *BuModeCB, *cbSync, *FilterListe;
  QGroupBox *gbMethod, *gbSync;
  QLabel* laZipName;
  QCheckBox* cbPrint;
  QMenu *pmMain, *pmHelper, *pmTask, *pmFolder, *pmFiles, *itmTasks, *pmDir;
  QAction *pmiRescan, *pmiReplace, *pmiReplDir, *pmiRemove, *itUpdateTree;

  // File processing, the task options and the option pages
  // (backup_editor_processing.cpp, backup_editor_options.cpp).
  // A change by the user while the editor is shown and no task is read:
  // the destination again, and the task marked changed.
  void SetChanged();
  // The states of the processing and encryption controls.
  void UpdateProcessingControls();
  void UpdateCryptControls() { UpdateProcessingControls(); }
  // The AES key mode of a run with password ActPwd: 1 AES-128, 3 AES-256.
  int GetKeyMode(const QString& actPwd) const;
  // Synchronisation set to Mode; switching it on asks first (on "Other options").
  void SetSyncMode(int mode);
  bool ConfirmEnableSync();
  // The question before source files are deleted; DelDirs bit 0 also empty
  // subfolders, bit 1 also empty root folders. True on "Yes".
  bool ConfirmSourceDelete(const QString& titel, int& delDirs);
  // Option page Index, its controls loaded from the task; "Apply changes" off.
  void ShowOptionPage(int index);
  // The page "Log settings" for the mode word Tpm.
  void ShowLogOptions(int tpm);
  void SetCaseMode(int mode);
  // "Apply changes": the shown page into the task.
  void btnApplyClick();
  // The task's processing, copy and option states in their controls.
  void ShowProcessing();
  // Asks Question at Pos (the questions of these pages): the prompter's answer.
  bool AskAt(const QString& question);
  QGroupBox *gbProcess, *gbLogOptions, *rgMode, *rgPriority;
  QCheckBox *cbCompress, *cbZipCompress, *cbEncrypt, *cbEncNames, *cbFixPwd, *cbSourceDelete, *cbMail, *cbPreC,
      *cbPostC;
  QLabel *laNoComp, *NoCompList, *laLogDirCaption, *laLogDir, *laBuffer;
  QPushButton *TypBtn, *btnCryptPassword, *btnCompare, *MailBtn, *ExtBtn, *btnAccount, *btnApply;
  QWidget *pnZipEnc, *pnCrypt;
  QRadioButton *rbEnc128, *rbEnc256, *rbEncAuto;
  QPlainTextEdit* meDesc;
  QLineEdit *edTaskPwd, *edConfPwd, *edLogname, *edReplChar;
  QRadioButton *rbDefLog, *rbTaskLog, *rbChgNot, *rbChgLower, *rbChgUpper, *rbNoRepl, *rbRepl;
  QPushButton *btLogPh, *btLogReset, *bbLogReset, *btnRestBuf;
  QCheckBox *cbDelLog, *cbWarning, *cbErrSummary, *cbIgnoreJunctions, *cbJunctions, *cbFollowJunction, *cbUseCache,
      *cbNoAttributes, *cbReduceLoad, *cbTimestamp, *cbSkipDir, *cbScanDirs, *cbNoDisplay, *cbErrorList, *cbNoVolume;
  QSpinBox *reBuffer, *reTimeout, *reTimeoutMax, *reSpeed;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Puts the images on the command bar, the page tabs and the list's buttons.
  void ShowIcons();
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Minimising the editor minimises the program's other windows with it.
  void changeEvent(QEvent* event) override;

 private:
  void BuildLayout();
  // The main, task, destination and navigation menus (backup_editor_menus.cpp).
  void BuildMenus();
  // Removing and replacing source folders: the commands' connections, the
  // drag onto the folder tree, the overlap question of adding and replacing,
  // and the display after a removal.
  void ConnectRemoveControls();
  bool RemoveDragEvent(QObject* watched, QEvent* event);
  // The session's removal: the question (with the deletion of the entry's
  // backed-up folder when it is offered) and that deletion.
  TRemoveAnswer AskRemoveSource(int index);
  void DeleteSourceBackup(int index);
  void ShowAfterRemoval(int index);
  // The list's buttons, drops, hints, clicks and the mount watch.
  void ConnectSourceControls();
  void SelectedDirBoxClick(int row);
  // Row becomes the current item without the click's display.
  void SetCurrentSourceRow(int row);
  // The current entry one place up (-1) or down (1); sorting ends.
  void MoveCurrentSource(int delta);
  bool SourceListEvent(QObject* watched, QEvent* event);
  QWidget* BuildButtonBar();
  QWidget* BuildDestPanel();
  QWidget* BuildDirectoriesPage();
  QWidget* BuildSettingsPage();
  QWidget* BuildOptionsPage();
  QWidget* BuildRightPanel();
  void FormShow();
  void PlaceWindow(bool restore);
  void SaveWindowGeometry();
  void ApplyPanelProportions();
  // The right panel's width and the selection panel's height in pixels.
  void SetPanelSizes(int right, int selection);
  void ArrangeTopControls();
  void ShowTaskName();
  bool TypesAvailable() const;
  void SetSelectionPage(int page);
  // The editor's keys; true when the key was the editor's.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void ShowControlHint();
  // A path placeholder for the folder edit, chosen below-right of its button.
  void PhPathBtnClick();
  TEditorWindowNow Now() const;
  TTaskCheckDialogs CheckDialogs();
  // The open task from a finished wizard's record, saved under its name.
  void ApplyWizardTask(const TWizardTask& buTa);
  // The pages "Subdirectories" and "Files".
  QWidget* BuildSubDirPage();
  QWidget* BuildFilesPage();
  void ConnectSubDirControls();
  void ConnectFilesControls();
  // Item's children made anew from its node.
  void FillTreeItems(QTreeWidgetItem* item);
  void ShowTreeImages(QTreeWidgetItem* item);
  void DirTreeViewExpanding(QTreeWidgetItem* item);
  void ShowDirNodeHint();
  std::unique_ptr<TTagTree> tagTree_;  // the tree the page shows
  // The program fills the page: no change handlers.
  bool showingSubDirs_ = false;
  bool showingFiles_ = false;
  // A task was read or made: its drive identifier, layout, mode and destination.
  void ShowTaskControls();
  QWidget* BuildMethodGroup(QWidget* page);
  QWidget* BuildSecureGroup(QWidget* page);
  QWidget* BuildOtherGroup(QWidget* page);
  // Connects the destination, layout and mode controls to their handlers.
  void ConnectDestControls();
  // The layout of the radio button that was clicked, from the shown method page.
  void pcMethodChange();
  void BuModeCBCloseUp(int index);
  void PhZipBtnClick();
  void rbFtpClick();
  void rbWinClick();
  // Shows the task's states in the controls the rules decide, State their enabled and shown states.
  void ApplyControlStates(const TTaskControls& state);
  // The folder the file dialogs start in: that of the open task when it exists, else the task folder.
  QString StartFolder() const;
  // Menu holds the recent-task list, one item per entry.
  void FillRecentMenu(QMenu* menu);
  // Follows the pixel density of the window's screen.
  void WatchScreen();
  void SetDpi(int dpi);
  // File processing and the option pages.
  QWidget* BuildProcessGroup(QWidget* page);
  QWidget* BuildOptionPages(QWidget* page);
  // The controls of the option pages, each page with its rows (indexed by the page).
  void BuildTaskPages(QWidget* const pages[], QVBoxLayout* const lay[]);
  void BuildLogPages(QWidget* const pages[], QVBoxLayout* const lay[]);
  void BuildFileNamePages(QWidget* const pages[], QVBoxLayout* const lay[]);
  void BuildCopyPages(QWidget* const pages[], QVBoxLayout* const lay[]);
  void BuildSwitchPages(QWidget* const pages[], QVBoxLayout* const lay[]);
  QWidget* BuildTaskOptions(QWidget* page);
  void ConnectProcessControls();
  // The processing controls' states and checks.
  void ApplyProcessingStates(const TTaskControls& c);
  void ConnectOptionControls();
  void OptionsChange();
  void rgModeClick(int mode);
  void cbEncryptClick();
  void btnCryptPasswordClick();
  void cbFixPwdClick();
  void cbSourceDeleteClick();
  void cbSyncCloseUp(int index);
  void cbMailClick();
  void cbProgramClick(bool pre);
  void ShowPrograms();
  void DstBtnClick();
  // The values of the option pages' controls.
  TOptionValues OptionValues() const;
  bool fixPwdClicked_ = false;  // "Use fixed password" was clicked by the user
  bool sourceDeleteBusy_ = false;

  TBackupTask& task_;
  THistoryList& recent_;
  // The program INI of LoadSettings: the option dialogs' histories.
  QString iniName_;
  int wsSave_ = 0;
  bool keysWatched_ = false;
  std::unique_ptr<TSVGIconItems> imlButtons_;  // the command bar's, the page tabs' and the list buttons' images
  bool showingDest_ = false;
  bool showingControls_ = false;  // the program sets the controls: no change handlers
  int destCaret_ = -1;            // where a placeholder goes into BuZiel; -1: at the end
  int dpi_ = 0;  // of the window's screen; 0 until shown
  QMetaObject::Connection dpiWatch_;
  bool fillingSources_ = false;
  bool selectionClicked_ = false;  // the next page change of pcSelection is the user's  // the program sets the items: no check handler
  std::unique_ptr<TMountWatch> mounts_;
  // What the session asks of the window (backup_editor_session.cpp).
  class TSessionView;
  std::unique_ptr<TEditorSessionView> MakeSessionView();
  std::unique_ptr<TEditorSessionView> sessionView_;
  TEditorSession session_;
  // What the window asks beside the session (editor_dialogs.h).
  friend class TEditorWindowDialogs;
  std::unique_ptr<TEditorDialogs> ownDialogs_;
  TEditorDialogs& dialogs_;
};

// The preferences' default task chosen in an open dialog that starts in the
// folder of ADefaultTask (the task folder when it is empty or that folder is
// gone); true on OK with the chosen file, else ADefaultTask stays.
bool GetDefaultTask(QString& aDefaultTask, QWidget* parent = nullptr);
QString DefaultTaskStartDir(const QString& defaultTask, const QString& taskFolder);

// A file chosen in the file dialog under Title, starting at Start, with
// Filter as "Name|*.x|Name|*.y" and Ext as default extension; Save asks for a
// file to write. Empty when cancelled.
QString ChooseFileIn(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                     const QString& ext, bool save);
