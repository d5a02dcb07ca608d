#pragma once
// The main window: a title bar with the main-menu button, "Keep running in
// background", the utilities button and the exit button; the four pages
// (backups, schedules, scheduler, tools) in "pcMain"; the status bar with
// program and version, user and printer. Created hidden; the start shows it.
// Its state, and what closing it does, is TMainState (src/desktop/main_state.h).
//
// Object names: "BuMainForm", "pnTitle", "laTitle", "sbMenu", "pmMain",
// "pmiQuit", "cbSysTray", "lmpAdmin", "sbUtils", "pmUtils", "sbExit", "pcMain",
// "tsBackup", "tsAutoBackup", "tsScheduler", "tsTools", "StatusBar",
// "StatusPanel0" .. "StatusPanel2". Interface thread only.
#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "desktop/main_pages.h"
#include "desktop/prefs_rules.h"
#include "desktop/main_state.h"
#include "foundation/language.h"
#include "program/app_list.h"
#include "program/form_position.h"
#include "sched_tasks/ui/program_scheduler.h"
#include "widgets/svg_icons.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QStatusBar;
class TAppMenu;
class TAutoPage;
class TBackupPage;
class TToolPages;
class TSchedulerPage;
class TKtSpeedButton;
class TLamp;
class TLanguageMenuList;
class TLogRequests;
class TWidgetFormHost;
class TZeigFortschritt;
struct TDateSelection;
struct TProgramIniStart;

class TBuMainForm : public QWidget, public TMainWindowHost {
 public:
  // State must outlive the window; the window becomes its host. Program,
  // when given, must outlive the window too: the pages ask it when the user
  // acts (null: a window alone, which shows no log).
  explicit TBuMainForm(TMainState& state, TLogRequests* program = nullptr, QWidget* parent = nullptr);
  ~TBuMainForm() override;

  // The designed place and size and the smallest size, for reading FormPos.
  void SetDesignedPos(TProgramIniStart& start) const;
  // After the preferences are read: the status bar, "Keep running in
  // background" from the program INI, the exit button.
  void InitProgram();
  void ShowStatusBar();
  // The lamp "lmpAdmin": shown and lit only for the user id 0.
  void ShowAdminLamp(uid_t euid);
  // The exit button's image, hint and caption, and the quit item's caption,
  // by "Keep running in background".
  void UpdateExitButton();

  // TMainWindowHost.
  // Shown as the window system shows it: not hidden, not minimised, and not
  // taken off the screen behind the program's back.
  bool WindowShown() const override;
  void ShowMainWindow() override;
  void HideMainWindow() override { hide(); }
  bool KeepRunning() const override;
  void StorePlace() override;
  void ShowTask(const QString& name) override;
  // Queued: the window shows before "New" or "Open" asks anything.
  void ShowBackupPage() override;
  void AddBackupTask(const QString& fileName) override;
  bool HasModalForm() const override;
  bool WindowOnTop() const override;
  void ShowProgress() override;
  void ResetPlaces() override;
  // Program name and version as title, the schedules of all slots, and
  // "Control Panel", which shows the window on the backup page; at the
  // corner of the panel's edge of the screen under the mouse.
  void ShowScheduleOverview() override;
  bool EndParallelRuns() override;
  void StoreEditedSlot() override;
  void ForgetEditedSlot() override { AutoTaskNr = -1; }
  void UpdateSchedules(int selIndex) override;
  void SlotsChanged(int showIndex) override;
  // The backup list repainted, the hints switched when asked, the status bar
  // and the printer item anew.
  void SettingsApplied() override;
  // The backup list, "Keep running in background", the tool lists and the
  // slots from the program INI.
  void IniReloaded() override;
  // Checks or clears "Keep running in background".
  void SetKeepRunning(bool on);

  // The main menu's commands (main_menu.cpp).
  void pmiShowCurrentLogClick();
  void pmiDelCurrentLogClick();
  void pmiSelectLogClick();
  // The log of the selected task: of the tools sub-page shown, else of the
  // current backup task; empty when none is selected.
  QString SelectedTaskLog() const;
  // The open dialog for a log file, in Name's folder (the log folder when
  // that is missing); true with Name the chosen file.
  bool SelectLogFile(QString& name);
  // "Delete old log files": the date dialog, then DeleteOldLogs in the log
  // folder and the number deleted.
  void pmiDeleteLogsClick();
  // The program's list of changes, modally; a missing file is said.
  void pmiChangelogClick();
  // With "Automatically on startup": the old logs go whenever the window shows.
  void DeleteOldLogsOnShow();
  // Deletes the task files chosen; refused while a backup runs, and for
  // backup tasks that an automatic-task slot runs.
  void pmiDeleteClick();
  // Bit 1: the main window, the editor and the tool windows to their
  // default places; bit 2: the main window and the editor to their default sizes.
  void ResetWindows(int flags);
  // The language Language (empty: the system's) for every window, stored
  // for the next start; the language in use changes nothing. The pages
  // and the texts made of several pieces are built again.
  void SetLanguageClick(const TLangCodeString& language);
  // Starts a program of the program folder (Program absolute: that one);
  // a missing one is said.
  void StartUtility(const QString& program, const QStringList& options);
  // "Utility programs ...": the list editor below sbUtils; on OK the menu
  // shows the edited list (utility_menu.cpp).
  void pmiUtilitiesClick();
  // Replace the file and date dialogs (tests): the task files to delete
  // (Dir, the file type shown first from 1), the log file, the date of "Delete old log files".
  std::function<QStringList(const QString& dir, int type)> ChooseDeleteFiles;
  std::function<QString(const QString& dir)> ChooseLogFile;
  std::function<bool(TDateSelection& sel)> ChooseLogDate;

  // The pages (page_switch.cpp). The button column "sbBackup", "sbAuto",
  // "sbScheduler", "sbTools" chooses them; "pmiHelpContext" of the main menu
  // opens the help of the page shown.
  void SetMainPage(QWidget* page);
  void SetHelpContext(const QString& caption, int topic);
  void pmiHelpContextClick();
  void sbBackupClick();
  // The schedule page on the slot of the current task.
  void sbAutoClick();
  // The schedule page on slot AIndex (0 when negative).
  void ShowAutoBackups(int aIndex) override;
  void sbTaskSchedulerClick();
  // The scheduler page, or the error that says why it cannot be used.
  void ShowTaskSchedulerPage(int aTaskIndex);
  // The tools page on sub-page Value (a tool kind; -1 keeps the sub-page).
  void ShowToolsPage(int value) override;
  // The tools page shows its lists again when it is shown.
  void ToolListsChanged() override;
  void sbToolsClick() { ShowToolsPage(-1); }
  // A 96-dpi size on the monitor that shows the window; a size of the
  // designed form on that monitor.
  int ScaleToMonitorDpi(int value) const;
  int ScaleFromFormDpi(int value) const;
  QWidget* ActivePage() const;
  QWidget* Page(TMainPage page) const;
  // The slot shown in the schedule editor, -1 when none.
  int AutoTaskNr = -1;
  // The schedule page's editor: takes its values into slot n, shows slot n.
  std::function<void(int)> StoreAutoTask;
  std::function<void(int)> ShowAutoTask;
  // The first slot that runs the task file (-1 when none).
  std::function<int(const QString&)> AutoTaskIndexOf;
  // The Task Scheduler can be used (set at start when connected).
  bool TaskSchedulerAvailable = false;
  // Why not, in the program's words.
  QString TaskSchedulerError = SchedulerNotRunningText();
  TTaskKind ToolsSubPage = tkRestore;
  // The page "Data backups" (backup_page.h).
  TBackupPage* BackupPage = nullptr;
  // The tools page (tools_page.h).
  TToolPages* ToolsPage = nullptr;
  // The page "Backup schedules" (auto_page.h).
  TAutoPage* AutoPage = nullptr;

  // The scheduler page (scheduler_page.h) and the program's scheduled
  // tasks, which the window program owns.
  TSchedulerPage* SchedPage = nullptr;
  TProgramScheduler* Scheduler = nullptr;
  // Scheduler (null at the end) becomes the one of the page, the page
  // buttons, the backup and tools pages; it must outlive the window or be
  // taken back with null.
  void SetScheduler(TProgramScheduler* scheduler);
  // The folder position of the first scheduled task of the program that
  // names the task file Task; -1 when none or no scheduler.
  int GetSchedIndex(const QString& task);
  // The wizard for a new scheduled backup of TaskNames (comma list); false when cancelled.
  bool NewScheduledTask(const QString& taskNames);

  TMainState& State;
  // What the window and its pages ask of the program; may be nullptr.
  TLogRequests* const Program;
  // LogFile in the program's log viewer, after closing the one shown.
  void ShowLog(const QString& logFile);
  // The installed printers; the system's when empty.
  TPrinterSource Printers;
  // The progress window of the runs; may be nullptr.
  TZeigFortschritt* Progress = nullptr;
  // The designed client size: the backup schedules page of a slot with a
  // daily time and an alternating schedule whole, in either language.
  static constexpr int kDefWidth = 860, kDefHeight = 580;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TPrinterList InstalledPrinters() const;
  void BuildTitle();
  void BuildPages();
  void BuildMainMenu();
  // The user's utility programs below pmUtils' own items.
  void BindAppList();
  // The error, FTP or mail log of the log folder, modally, in CodePage (0: automatic).
  void ShowFixedLog(const QString& name, int codePage);
  // The names of the languages in the language in use, which is checked.
  void ShowLanguageNames();
  // The history submenu of Kind, one item per entry of its list.
  void FillToolHistory(QMenu* menu, TTaskKind kind);
  void DeleteFixedLog(const QString& name, const QString& question);
  // The button column beside the pages; returns the row of both.
  QWidget* BuildPageButtons();
  // The scheduler page and the scheduler commands of the other pages (main_sched.cpp).
  void BuildSchedulerPage();
  // The keys of the pages; true when taken.
  bool PageKey(QKeyEvent* event);
  void ShowPageTitle(const TPageTitle& title);

  TSVGIconItems images_;
  std::unique_ptr<TWidgetFormHost> host_;
  TKtSpeedButton* sbMenu = nullptr;
  TKtSpeedButton* sbUtils = nullptr;
  TKtSpeedButton* sbExit = nullptr;
  QMenu* pmMain = nullptr;
  QMenu* pmUtils = nullptr;
  // "pmiLanguage": the languages of "Language.cfg" in the program folder.
  QMenu* pmiLanguage = nullptr;
  std::unique_ptr<TLanguageMenuList> Languages;
  std::unique_ptr<TAppMenu> appMenu_;
  QAction* pmiQuit = nullptr;
  QCheckBox* cbSysTray = nullptr;
  TLamp* lmpAdmin = nullptr;
  QLabel* laTitle = nullptr;
  QStackedWidget* pcMain = nullptr;
  QStatusBar* StatusBar = nullptr;
  TSVGIconItems pageImages_;
  TKtSpeedButton* sbBackup = nullptr;
  TKtSpeedButton* sbAuto = nullptr;
  TKtSpeedButton* sbScheduler = nullptr;
  TKtSpeedButton* sbTools = nullptr;
  QAction* pmiHelpContext = nullptr;
  QLabel* StatusPanel[3] = {};
  // The window system's last word on the native window: it is not on the
  // screen although the window is not hidden (unmapped by the desktop).
  bool unmapped_ = false;
  bool exposeWatched_ = false;
};
