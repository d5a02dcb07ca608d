// The editor's menus, its log commands and its help.
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <map>

#include "program/program_requests.h"
#include "engine/core/prompter.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/editor_controls.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"
#include "task/task_kinds.h"

namespace {

// The product's home page.
constexpr char kHomePage[] = "https://www.vaultkeep.net/";

// Adds an entry under a name by which findChild can reach it later, as the visibility handler of
// pmHelper does. The caption goes in untranslated; BuildMenus has the finished menus translated at
// its end.
QAction* Item(QMenu* menu, const char* name, const char* caption) {
  return Named(menu->addAction(QString::fromUtf8(caption)), name);
}

QMenu* Sub(QMenu* menu, const char* name, const char* caption) {
  return Named(menu->addMenu(QString::fromUtf8(caption)), name);
}

// Runs a button's command from a menu under the same condition as in the window: a disabled button
// does nothing.
void Click(QAbstractButton* button) {
  if (button->isEnabled()) button->click();
}

// Has the form ShowHelp takes as the receiver of its error text.
void HelpError(const QString& text) { ErrorDialog(text); }

}  // namespace

// Shows a modal file dialog and returns the chosen path, or an empty string when it is cancelled.
// save sets the kind of dialog and also whether a file that does not exist yet may be named.
QString ChooseFileIn(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                     const QString& ext, bool save) {
  // "Name|*.x|Name|*.y" as the file dialog wants it.
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  // Takes the parts in pairs of name and pattern: "Logs|*.log|all|*.*" gives "Logs (*.log)" and
  // "all (*.*)". A last part without a partner is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
  QFileDialog dialog(parent, title, start);
  dialog.setNameFilters(filters);
  // Added to a typed name that has no suffix; an empty ext adds nothing.
  dialog.setDefaultSuffix(ext);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The filter list then shows the names without the patterns in parentheses.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().front();
}

// Creates pmMain and pmHelper, extends pmTask and pmDest and connects pmFiles; those last three
// must exist already. The pages must be built before this as well, because HelperRows copies their
// widget pointers. Many items click a button or call its click method, so menu and window take the
// same path. Run it once: a second call would add the items to pmTask and pmDest again.
void TBackupEditor::BuildMenus() {
  // Returns the action, so a call can wrap Item and still pass the result to a member or to
  // setShortcut.
  auto on = [this](QAction* action, auto slot) {
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  pmMain = Named(new QMenu(this), "pmMain");
  QMenu* tasks = Sub(pmMain, "itmBackupTask", N_("Backup task"));
  on(Item(tasks, "itmNewTask", N_("New ...")), [this] { NewTaskBtn->click(); });
  on(Item(tasks, "itmTbTask", N_("New for Thunderbird ...")), [this] {
    // The result 2 ends the command before any page or task changes.
    if (AskSaveChanges() == 2) return;
    pcMain->setCurrentIndex(epDirectories);
    // The name goes in as that of the open task; OpenTask then takes what NewTbTask left in it.
    QString name = task_.ActTaskName;
    if (NewTbTask(name)) OpenTask(name, false);
    // Runs whether or not a task was opened, so the directory tools are in front either way.
    pcTools->setCurrentWidget(tsDirs);
    SetSelectionPage(espSubDirs);
  });
  on(Item(tasks, "itmOpenTask", N_("Open ...")), [this] { OpenTaskClick(); });
  on(Item(tasks, "itmOpenDefault", N_("Open from task directory ...")), [this] { OpenDefaultItemClick(); });
  tasks->addSeparator();
  on(Item(tasks, "itmSaveTask", N_("Save")), [this] { session_.Save(); });
  on(Item(tasks, "itmSaveTaskAs", N_("Save as ...")), [this] { session_.SaveAs(true); });
  on(Item(tasks, "itmResetCount", N_("Reset count ...")), [this] { ResetCountClick(); });
  tasks->addSeparator();
  on(Item(tasks, "itmImport", N_("Import ...")), [this] { ImportClick(); });
  on(Item(tasks, "itmExport", N_("Export ...")), [this] { ExportClick(); });
  tasks->addSeparator();
  itmTasks = Sub(tasks, "itmTasks", N_("Recently-opened tasks"));
  // Both menus are filled again at each opening, so they show the list as it is then.
  for (QMenu* recent : {itmTasks, pmFiles})
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { FillRecentMenu(recent); });

  QMenu* actions = Sub(pmMain, "itmActions", N_("Actions"));
  on(Item(actions, "itmStart", N_("Start backup")), [this] { StartBtn->click(); });
  on(Item(actions, "itmAddDir", N_("Add directory to task ...")), [this] { AddDirBtnClick(); });
  on(Item(actions, "itmVerifyBackup", N_("Verify backup ...")), [this] {
    // The services in Program are pointers that may be null; without this one the item does
    // nothing.
    if (Program.Backups) Program.Backups->VerifyOpenTaskBackup();
  });
  itmSimulate = Item(actions, "itmSimulate", N_("Simulate backup ..."));
  itmSimulate->setVisible(false);
  actions->addSeparator();
  QMenu* sched = Sub(actions, "itmScheduledTasksMenu", N_("Scheduled tasks"));
  // This action stands for the whole submenu, so UpdateSchedulerItems can enable or disable it
  // with one call.
  itmScheduledTasks = sched->menuAction();
  itmAddSched = on(Item(sched, "itmAddSched", N_("Add current backup task")), [this] { sbSchedulerClick(); });
  itmEditSched = on(Item(sched, "itmEditSched", N_("Edit scheduled task")), [this] { itmEditSchedClick(); });
  QMenu* desktop = Sub(actions, "itmDesktop", N_("Create Desktop shortcut"));
  on(Item(desktop, "itmDesktopTask", N_("for current task ...")), [this] { DesktopItemClick(); });
  on(Item(desktop, "itmSeveralTasks", N_("for several tasks ...")), [this] { itmSeveralTasksClick(); });
  QMenu* logs = Sub(actions, "itmLogs", N_("Logs"));
  QMenu* current = Sub(logs, "itmCurrentLog", N_("Current log"));
  on(Item(current, "itmProtView", N_("Show ...")), [this] { ProtViewClick(); });
  on(Item(current, "itmProtDel", N_("Delete ...")), [this] { ProtDelClick(); });
  on(Item(logs, "itmViewLogFile", N_("Show other ...")), [this] { ViewLogFileItemClick(); });
  actions->addSeparator();
  on(Item(actions, "itmDefaultSize", N_("Set default window size")), [this] {
    SetDefaultSize();
    PlaceWindow(false);
  });
  QAction* update = on(Item(actions, "itmUpdate", N_("Update view")), [this] { UpdateItemClick(); });
  update->setShortcut(QKeySequence(Qt::Key_F5));
  update->setShortcutContext(Qt::WidgetShortcut);  // the window's key handling runs it
  // The scheduler's availability is asked afresh at each opening of this menu.
  connect(actions, &QMenu::aboutToShow, this, [this] { UpdateSchedulerItems(); });

  QMenu* help = Sub(pmMain, "itmHelp", N_("Help"));
  on(Item(help, "itmHelpBackup", N_("Data backups")), [this] { itmHelpBackupClick(); })
      ->setShortcut(QKeySequence(Qt::Key_F1));
  on(Item(help, "itmHelpOverview", N_("Overview")), [this] { itmHelpOverviewClick(); })
      ->setShortcut(QKeySequence(Qt::Key_F2));
  on(Item(help, "itLicense", N_("License")), [] { ShowHelp(QStringLiteral("vk-info.html#license"), HelpError); });
  help->addSeparator();
  on(Item(help, "itmInfo", N_("Version")), [this] { InfoItemClick(); });
  on(Item(help, "itmHomepage", N_("Homepage")), [this] { HomepageItemClick(); });
  // As with F5, the keys F1 and F2 appear beside the captions but do not act as shortcuts of the
  // whole window.
  for (QAction* a : help->actions()) a->setShortcutContext(Qt::WidgetShortcut);
  connect(sbMenu, &QToolButton::clicked, this, [this] { pmMain->popup(ScreenBottomRight(sbMenu)); });
  connect(ProtBtn, &QPushButton::clicked, this, [this] { ProtViewClick(); });
  connect(sbScheduler, &QPushButton::clicked, this, [this] { sbSchedulerClick(); });
  connect(bbtInfo, &QPushButton::clicked, this, [this] { InfoItemClick(); });

  // The destination panel's task menu; "Show all files ..." comes with the previews.
  QAction* first = pmTask->actions().isEmpty() ? nullptr : pmTask->actions().front();
  // Inserts before the item that was first at the start, so the new items stand above the old ones
  // in the order of these calls. For an empty menu first is null and insertAction appends.
  auto taskItem = [this, first](const char* name, const char* caption) {
    auto* action = Named(new QAction(QString::fromUtf8(caption), pmTask), name);
    pmTask->insertAction(first, action);
    return action;
  };
  on(taskItem("pmiSaveTask", N_("Save task")), [this] { session_.Save(); });
  on(taskItem("pmiSaveTaskAs", N_("Save task as ...")), [this] { session_.SaveAs(true); });
  on(taskItem("pmiStartBackup", N_("Start backup")), [this] { StartBtn->click(); });
  on(taskItem("pmiShortcut", N_("Create Desktop shortcut ...")), [this] { DesktopItemClick(); });
  pmTask->insertSeparator(first);
  pmTask->addSeparator();
  on(Item(pmTask, "pmiLogfile", N_("Log settings")), [this] { pmiLogfileItemClick(); });
  on(Item(pmTask, "pmiTaskDesc", N_("Task description")), [this] { pmiTaskDescClick(); });
  pmTask->addSeparator();
  // Has no handler: choosing it just closes the menu.
  Item(pmTask, "pmiTaskCancel", N_("Cancel"));
  // The panel now reports a right click as a signal. Its position is relative to the panel and is
  // mapped to the screen for the popup.
  DestPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DestPanel, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmTask->popup(DestPanel->mapToGlobal(pos)); });

  // The destination tools.
  auto* account = Named(new QAction(N_("Connect to network resource using different credentials"), pmDest),
                        "pmiAccount");
  pmDest->insertAction(pmDest->actions().isEmpty() ? nullptr : pmDest->actions().front(), account);
  on(account, [this] { Click(btnAccount); });
  pmDest->addSeparator();
  Item(pmDest, "pmiDestCancel", N_("Cancel"));

  // The navigation menu, one item per row.
  pmHelper = Named(new QMenu(this), "pmHelper");
  // Maps the path of a group to its submenu; the first row of a group creates it and later rows
  // reuse it. A row under Task settings, Backup method, Separate files uses the keys "/Task
  // settings", "/Task settings/Backup method" and the full path, and the zip rows share the first
  // two. The path as key keeps equal captions in different branches apart.
  std::map<QString, QMenu*> groups;
  for (const THelperRow& row : HelperRows()) {
    QMenu* menu = pmHelper;
    QString path;
    for (const QString& caption : row.Group) {
      path += u'/' + caption;
      // A reference into the map: a new key starts as null, and the assignment below fills the
      // slot itself.
      QMenu*& sub = groups[path];
      if (!sub) {
        sub = menu->addMenu(caption);
        // The map already counts the new slot here, so the first submenu is named mnu1.
        sub->setObjectName(QStringLiteral("mnu") + QString::number(groups.size()));
      }
      menu = sub;
    }
    QAction* action = Item(menu, row.Name, row.Caption);
    if (!row.Handler && !row.Focus && row.MainPage < 0) {
      action->setEnabled(false);  // a label of its group
      continue;
    }
    // row is copied into the lambda because the table lives only as long as this loop.
    on(action, [this, row] { RunHelperRow(row); });
  }
  // Which destination items show follows the destination's kind.
  connect(pmHelper, &QMenu::aboutToShow, this, [this] {
    const bool ftp = rbFtp->isChecked();
    // The two "Select" items are left visible, since they switch between the kinds. The names must
    // match rows in HelperRows, because the found actions are used directly.
    for (const char* name : {"hmDestDir", "hmEditDest", "hmAccount", "hmVolume", "hmPlaceholder"})
      pmHelper->findChild<QAction*>(QString::fromLatin1(name))->setVisible(!ftp);
    pmHelper->findChild<QAction*>(QStringLiteral("hmFtpConnection"))->setVisible(ftp);
  });
  // Comes last, so the items added above are covered. The group keys were built before it from the
  // untranslated captions.
  for (QMenu* menu : {pmMain, pmHelper, pmTask, pmDest}) TranslateComponent(menu, QStringLiteral("default"));
}

// Describes the navigation menu as data. A row gives the group path, name and caption, then the
// main, selection and tools page, where -1 leaves a page as it is, then a function that returns
// the widget to focus and one to run. RunHelperRow carries it out. A row without main page, focus
// and handler, such as hmZipName, becomes a disabled label.
std::vector<TBackupEditor::THelperRow> TBackupEditor::HelperRows() {
  const QString dest = N_("Backup destination"), dirs = N_("Directories to be backed up"),
                sel = N_("Detailed selections"), settings = N_("Task settings"), other = N_("Other options");
  const QStringList local{dest, N_("Local or network")}, ftp{dest, N_("FTP server")}, sub{sel, N_("Subdirectories")},
      files{sel, N_("Files")}, types{sel, N_("Types")}, presets{sel, N_("Preconfigured file type lists")},
      single{settings, N_("Backup method"), N_("Separate files")}, zip{settings, N_("Backup method"), N_("Zip archive(s)")},
      misc{other, N_("Miscellaneous")};
  // The pointer is copied now, while the table is built, so the widget must already exist.
  auto w = [](QWidget* widget) { return [widget] { return widget; }; };
  auto click = [](QAbstractButton* button) { return [button] { Click(button); }; };
  // Looks the widget up when the item is chosen. If none has that name the result is null, and
  // RunHelperRow then sets no focus.
  auto named = [this](const char* name) {
    return [this, name] { return findChild<QWidget*>(QString::fromLatin1(name)); };
  };
  // Clicks the method first and its variant second. The second button is tested only after the
  // first click, so one that this click enables is still reached.
  auto clickBoth = [](QAbstractButton* a, QAbstractButton* b) {
    return [a, b] {
      Click(a);
      Click(b);
    };
  };
  const int d = epDirectories, s = epSettings, o = epOptions;
  const int sd = espSubDirs, fi = espFiles, ty = espTypes, td = etpDirs, tt = etpFileTypes;
  // Rows appear in the menu in this order, and a group stands where its first row does.
  std::vector<THelperRow> rows = {
      {local, "hmSelectLocal", N_("Select"), -1, -1, -1, {}, click(rbWin)},
      {local, "hmDestDir", N_("Select backup destination directory"), -1, -1, -1, {}, [this] { btnDestDirClick(); }},
      {local, "hmEditDest", N_("Edit backup destination directory"), -1, -1, -1, w(BuZiel), click(rbWin)},
      {local, "hmAccount", N_("Connect to network resource using different credentials"), -1, -1, -1, {},
       click(btnAccount)},
      {local, "hmVolume", N_("Use volume label instead of mount folder"), -1, -1, -1, {}, [this] { btnVolumeClick(); }},
      {local, "hmPlaceholder", N_("Insert placeholder"), -1, -1, -1, {}, [this] { pmiPlaceholderClick(); }},
      {ftp, "hmSelectFtp", N_("Select"), -1, -1, -1, {}, click(rbFtp)},
      {ftp, "hmFtpConnection", N_("FTP connection"), -1, -1, -1, {}, {}},
      {{dirs}, "hmAddDir", N_("Select and add directory to task"), d, sd, td, w(DirTreeView), click(btFolder)},
      {{dirs}, "hmAddFiles", N_("Select and add files to task"), d, sd, td, w(DirTreeView), click(btAddFile)},
      {{dirs}, "hmSourceList", N_("List of directories to be backed up"), d, sd, td, w(SelectedDirBox), {}},
      {{dirs}, "hmRemoveDir", N_("Remove selected directory from task"), d, sd, td, w(DirTreeView), click(RemBtn)},
      {sub, "hmSubDirs", N_("Select"), d, sd, td, w(DirTreeView), {}},
      {sub, "hmAllExcept", N_("All except tagged"), d, sd, td, w(DirTreeView), click(rbExcludeDirs)},
      {sub, "hmTaggedOnly", N_("Tagged only"), d, sd, td, w(DirTreeView), click(rbIncludeDirs)},
      {sub + QStringList{N_("Directory filters")}, "hmEditDirFilter", N_("Edit"), d, sd, td, w(DirTreeView),
       click(EditDirFilterBtn)},
      {sub + QStringList{N_("Directory filters")}, "hmApplyDirFilter", N_("Apply"), d, sd, td, w(DirTreeView),
       click(ApplyDirFilterBtn)},
      {sub + QStringList{N_("Directory filters")}, "hmRemDirFilter", N_("Remove"), d, sd, td, w(DirTreeView),
       click(RemDirFilterBtn)},
      {sub, "hmSubDirsUpdate", N_("Update view"), d, sd, td, w(DirTreeView), click(btnUpdate)},
      {files, "hmFiles", N_("Select"), d, fi, td, w(FilterBtn), {}},
      {files, "hmNameFilter", N_("Edit filename filter"), d, fi, td, w(FilterBtn), [this] { FilterBtnClick(); }},
      {files, "hmTimeSlot", N_("Time slot"), d, fi, td, w(cbTimeSlot), {}},
      {files, "hmFilesUpdate", N_("Update view"), d, fi, td, w(FilterBtn), click(btnFilesUpdate)},
      {types, "hmTypes", N_("Select"), d, ty, tt, w(lvInclude), {}},
      {types, "hmExtFilter", N_("Apply a filter for file type selection"), d, ty, tt, w(lvInclude), click(ExtFilterBtn)},
      {types, "hmAllIn", N_("Include all file types"), d, ty, tt, w(lvInclude), click(AlleAnBtn)},
      {types, "hmSomeIn", N_("Include selected file types"), d, ty, tt, w(lvInclude), click(AnBtn)},
      {types, "hmAllOut", N_("Exclude all file types"), d, ty, tt, w(lvInclude), click(AlleAusBtn)},
      {types, "hmTypesUpdate", N_("Update view"), d, ty, tt, w(lvInclude), click(btnTypesUpdate)},
      {presets, "hmPresets", N_("Select"), d, ty, tt, w(FilterListe), {}},
      {presets, "hmPresetNew", N_("New"), d, ty, tt, w(FilterListe), click(NeuFilterBtn)},
      {presets, "hmPresetUpdate", N_("Update"), d, ty, tt, w(FilterListe), click(UpdateFilterBtn)},
      {presets, "hmPresetApply", N_("Apply"), d, ty, tt, w(FilterListe), click(UseFilterBtn)},
      {presets, "hmPresetRemove", N_("Remove"), d, ty, tt, w(FilterListe), click(DelFilterBtn)},
      {presets, "hmPresetLoad", N_("Load"), d, ty, tt, w(FilterListe), click(LoadFilterBtn)},
      {presets, "hmPresetSave", N_("Save"), d, ty, tt, w(FilterListe), click(SaveFilterBtn)},
      {{settings}, "hmSettings", N_("Select"), s, -1, -1, w(gbMethod), {}},
      {single, "hmDrives", N_("Separate directories for drives"), s, -1, -1, {}, clickBoth(rbSingle, rbDrives)},
      {single, "hmOrigin", N_("Full original directory structure"), s, -1, -1, {}, clickBoth(rbSingle, rbOrigin)},
      {single, "hmRoot", N_("Separated by root directory"), s, -1, -1, {}, clickBoth(rbSingle, rbRoot)},
      {single, "hmOneDir", N_("One directory without full path"), s, -1, -1, {}, clickBoth(rbSingle, rbOneDir)},
      {zip, "hmOneZip", N_("All files into one zip archive"), s, -1, -1, {}, clickBoth(rbZip, rbOneZip)},
      {zip, "hmZipRoot", N_("Separated by root directory"), s, -1, -1, {}, clickBoth(rbZip, rbZipRoot)},
      {zip, "hmZipDir", N_("Separated by drive and subdirectory"), s, -1, -1, {}, clickBoth(rbZip, rbZipDir)},
      {zip, "hmZipOrg", N_("Separated by subdirectory"), s, -1, -1, {}, clickBoth(rbZip, rbZipOrg)},
      {zip, "hmZipName", N_("Name of zip archive"), -1, -1, -1, {}, {}},
      {{settings}, "hmBuMode", N_("Backup mode"), s, -1, -1, w(BuModeCB), {}},
      {{settings}, "hmProcess", N_("File processing"), s, -1, -1, w(gbProcess), {}},
      {{settings}, "hmOther", N_("Miscellaneous"), s, -1, -1, w(gbOther), {}},
      {{other}, "hmSync", N_("Synchronize backup directory"), o, -1, -1, w(gbSync), {}},
      {{other}, "hmSecure", N_("Security backup of old file versions"), o, -1, -1, w(gbSecure), {}},
      {{other}, "hmMail", N_("Settings for automatic E-Mail delivery after backup"), o, -1, -1, named("gbMail"), {}},
      {{other}, "hmPrograms", N_("Apply external programs before and after backup"), o, -1, -1, named("gbPrograms"),
       {}},
  };
  // The position here is the index given to ShowOptionPage, so captions, names and option pages
  // must keep one order. A further page needs an entry in both arrays and a higher loop limit.
  const char* pages[] = {N_("Task description"), N_("Task security"),   N_("Log file"),        N_("Log settings"),
                         N_("Filename processing"), N_("Folder links"), N_("Copy settings"),   N_("Copy time out"),
                         N_("Copy priority"),    N_("Transfer speed"),  N_("Timestamp file"),  N_("Skip directories"),
                         N_("Scan directories"), N_("Power options"),   N_("Removable media")};
  static const char* const names[] = {"hmOpt0", "hmOpt1", "hmOpt2",  "hmOpt3",  "hmOpt4",  "hmOpt5",  "hmOpt6", "hmOpt7",
                                      "hmOpt8", "hmOpt9", "hmOpt10", "hmOpt11", "hmOpt12", "hmOpt13", "hmOpt14"};
  // Each item keeps its own copy of i: hmOpt3 has the caption "Log settings" and opens page 3.
  for (int i = 0; i < 15; ++i) rows.push_back({misc, names[i], pages[i], o, -1, -1, {}, [this, i] { ShowOptionPage(i); }});
  return rows;
}

// Carries out one row: pages first, then the focus, the handler last. A widget on a page that is
// not in front is not visible and would fail the focus test, so the pages have to be switched
// before it.
void TBackupEditor::RunHelperRow(const THelperRow& row) {
  // A negative number leaves the page alone. The destination items have -1 for all three pages and
  // so work from whichever page is open.
  if (row.ToolsPage >= 0) pcTools->setCurrentIndex(row.ToolsPage);
  if (row.MainPage >= 0) pcMain->setCurrentIndex(row.MainPage);
  // An entry without subfolders has no page "Types": nothing more then.
  if (row.SelectionPage == espTypes && !TypesAvailable()) return;
  if (row.SelectionPage >= 0) SetSelectionPage(row.SelectionPage);
  if (row.Focus) {
    QWidget* focus = row.Focus();
    // A hidden or disabled widget gets no focus, but the row's handler still runs.
    if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus();
  }
  if (row.Handler) row.Handler();
}

// Brings the options page to the front before choosing the entry; index counts as in the list at
// the end of HelperRows.
void TBackupEditor::ShowOptionsListPage(int index) {
  pcMain->setCurrentWidget(tsOptions);
  ShowOptionPage(index);
}

// Keeps the submenu and the button in step; without a schedule service both are disabled.
void TBackupEditor::UpdateSchedulerItems() {
  const bool available = Program.Schedule && Program.Schedule->SchedulerAvailable();
  itmScheduledTasks->setEnabled(available);
  sbScheduler->setEnabled(available);
}

// Asks for availability again, because the button can be clicked without the menu having been
// opened.
void TBackupEditor::sbSchedulerClick() {
  UpdateSchedulerItems();
  if (!itmScheduledTasks->isEnabled() || !Program.Schedule) return;
  // Only a saved task file can be scheduled: changes are saved first.
  const TEditStatus status = task_.EditStatus;
  // Two ways lead on: the task is already saved, or it was changed and AskSaveChanges returned 0.
  // In another status nothing is scheduled, and an empty task name stops it too.
  const bool saved = status == esSaved || (status == esChanged && AskSaveChanges() == 0);
  if (saved && !task_.ActTaskName.isEmpty()) Program.Schedule->ScheduleTaskFile(task_.ActTaskName);
}

// Unlike sbSchedulerClick this does not ask to save first; it hands over the name of the open task
// as it is.
void TBackupEditor::itmEditSchedClick() {
  UpdateSchedulerItems();
  if (itmScheduledTasks->isEnabled() && Program.Schedule) Program.Schedule->EditTaskSchedule(task_.ActTaskName);
}

// Logs.

bool TBackupEditor::ShowProt(const QString& logName, bool allowEdit) {
  // An empty name stands for the default log.
  const QString file = logName.isEmpty() ? DefaultLogFile : logName;
  if (file.isEmpty() || !FileExists(file)) return false;
  // Beside the shown editor it stays open; otherwise it is the window.
  if (Program.Log) Program.Log->ShowLog(file, !isVisible(), allowEdit);
  // True means the file was found; on false the callers show their own message.
  return true;
}

// Shows the log of the last run. If that file is missing, the user may pick another or take the
// default log; another answer, or no prompter to ask with, ends the call. With checkMode set, a
// log is shown only while the run log exists and its ActMode is not 0.
void TBackupEditor::ProtView(bool checkMode, bool allowEdit) {
  QString file = RunLog() ? RunLog()->LastLogFile : QString();
  if (!FileExists(file)) {
    if (!task_.Prompts) return;
    const int choice = task_.Prompts->Choose(Tr("Show log"),
                                             Tr("Log file not found: ") + QStringLiteral("\r\n") + file +
                                                 QStringLiteral("\r\n") + Tr("Show other log file?"),
                                             {Tr("Select"), Tr("Default")}, -1);
    if (choice == 0) {
      QString dir;
      // Fills dir with the folder handed to the file dialog.
      GetLogDir(task_.Prefs.Directories, dir);
      file = dialogs_.ChooseLogFile(Tr("Load log"), dir);
      if (file.isEmpty()) return;
    } else if (choice == 1) {
      file = DefaultLogFile;
    } else {
      return;
    }
  }
  // Asked again: the run may have ended while the question was open.
  const bool logOpen = RunLog() && RunLog()->ActMode != 0;
  // The mode is tested first: with checkMode set and no open log, ShowProt is not called and the
  // message appears instead.
  if ((checkMode && !logOpen) || !ShowProt(file, allowEdit)) {
    if (task_.Prompts) task_.Prompts->ShowText(QString(), Tr("No log available!"), 0);
  }
}

// If the task has logging off, offers to switch it on, then shows the last log whatever the answer
// was. The two lowest bits of TaskProtMode tell whether logging is on, 0 meaning off; changes to
// them must keep the higher bits.
void TBackupEditor::ProtViewClick() {
  TTaskLog& log = task_.Task.Log;
  if ((log.TaskProtMode & 3) == 0 && task_.Prompts &&
      task_.Prompts->Confirm(QString(), Tr("Logging is disabled for opened task!") + QStringLiteral("\r\n") +
                                            Tr("Change settings?"),
                             false)) {
    // Replaces the two lowest bits by 1 and keeps the rest: 4 becomes 5 and 12 becomes 13.
    int mode = (log.TaskProtMode & ~3) | 1;
    QString name = log.TaskLogName;
    log.TaskProtMode = mode;
    // The dialog works on the copies mode and name, which reach the task only when it returns
    // true.
    if (EditLogSettings(ScreenTopRight(sbAuto), rbFtp->isChecked() ? 1 : 0, mode, name)) {
      log.TaskProtMode = mode;
      log.TaskLogName = name;
      // Refreshes the log settings if they are the option page in front, as they would still show
      // the old mode.
      if (pcMain->currentWidget() == tsOptions && lbOptions->currentRow() == opLogSettings) ShowLogOptions(mode);
      // The log that will be written is the one to show from now on.
      QString file;
      ResolveLogName(name, task_.ActTaskName, task_.Task.Dest.Destination, &task_.Prefs.Directories, file);
      // No resolved name means the default log. ProtView at the end reads LastLogFile, so this
      // also decides which log is shown now.
      if (TRunLog* runLog = RunLog()) runLog->LastLogFile = file.isEmpty() ? DefaultLogFile : file;
    }
    // The level changed also when the dialog was cancelled: the task holds it.
    SetEditStatus(esChanged);
    ShowDestination();
  }
  ProtView(false, true);
}

// Deletes the last log if it exists, otherwise the default one. The user is asked first, and
// without a prompter nothing is deleted.
void TBackupEditor::ProtDelClick() {
  const QString last = RunLog() ? RunLog()->LastLogFile : QString();
  const QString file = !last.isEmpty() && FileExists(last) ? last : DefaultLogFile;
  if (file.isEmpty() || !FileExists(file)) {
    task_.ShowError(Tr("No log available!"));
    return;
  }
  if (!task_.Prompts || !task_.Prompts->Confirm(QString(), Format(Tr("Delete log file \"%s\"?"), {file}), false))
    return;
  // A log that cannot be deleted stays; the last log is re-pointed either way.
  DeleteFilePath(file);
  // If the default log was the one deleted, this test fails and the last log becomes empty.
  if (TRunLog* runLog = RunLog()) runLog->LastLogFile = FileExists(DefaultLogFile) ? DefaultLogFile : QString();
}

// Shows a log of the user's choice without changing LastLogFile, so "Show ..." still refers to the
// last run.
void TBackupEditor::ViewLogFileItemClick() {
  QString dir;
  GetLogDir(task_.Prefs.Directories, dir);
  const QString file = dialogs_.ChooseLogFile(Tr("Load log"), dir);
  if (file.isEmpty()) return;
  if (!ShowProt(file, true) && task_.Prompts) task_.Prompts->ShowText(QString(), Tr("No log available!"), 0);
}

// Help.

QString TBackupEditor::HelpTopic() const {
  // The settings and options pages have one topic each; for other pages the focus and the kind of
  // destination decide.
  switch (pcMain->currentIndex()) {
    case epSettings: return QStringLiteral("vk-settings.html");
    case epOptions: return QStringLiteral("vk-options.html");
    default: break;
  }
  const QWidget* focus = QApplication::focusWidget();
  // Only focus on the tab widget itself or its bar selects the topic of a tab. A control inside a
  // tab is a different widget, and with the focus there the task topic below is returned.
  if (focus && (focus == pcSelection || focus == pcSelection->tabBar())) {
    switch (pcSelection->currentIndex()) {
      case espFiles: return QStringLiteral("vk-selections.html#filesel");
      case espTypes: return QStringLiteral("vk-selections.html#types");
      default: return QStringLiteral("vk-selections.html#subdir");
    }
  }
  return rbFtp->isChecked() ? QStringLiteral("vk-task.html#ftp") : QStringLiteral("vk-task.html#budialog");
}

void TBackupEditor::itmHelpBackupClick() { ShowHelp(HelpTopic(), HelpError); }

void TBackupEditor::itmHelpOverviewClick() { ShowHelp(QStringLiteral("vk-task.html"), HelpError); }

void TBackupEditor::InfoItemClick() {
  if (Program.MainWindow) Program.MainWindow->ShowVersion();
}

void TBackupEditor::HomepageItemClick() {
  dialogs_.OpenUrl(QString::fromLatin1(kHomePage));
}

// The preferences' default task.

QString DefaultTaskStartDir(const QString& defaultTask, const QString& taskFolder) {
  if (defaultTask.isEmpty()) return taskFolder;
  const QString dir = ExtractFilePath(defaultTask);
  // A default task whose folder no longer exists falls back to the task folder. GetDefaultTask
  // appends the file name directly to the result, so the folder must end with its separator.
  return !dir.isEmpty() && DirectoryExists(dir) ? dir : taskFolder;
}

// aDefaultTask is both input and result: it gives the dialog its folder and file name, and changes
// only when a file is chosen. Returns false if the dialog is cancelled.
bool GetDefaultTask(QString& aDefaultTask, QWidget* parent) {
  // With no default task the name part is empty and the dialog starts in the task folder.
  const QString start = DefaultTaskStartDir(aDefaultTask, TaskFolder) + ExtractFileName(aDefaultTask);
  const QString file = ChooseFileIn(parent, Tr("Select default backup task"), start,
                                    Format(Tr("Backup tasks|*.%s"), {QString::fromLatin1(TaskKindInfo(tkBackup).Extension)}) + u'|' + Tr("all|*.*"),
                                    QLatin1String(TaskKindInfo(tkBackup).Extension), false);
  if (file.isEmpty()) return false;
  aDefaultTask = file;
  return true;
}
