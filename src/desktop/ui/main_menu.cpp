// The main menu's commands that no page owns: logs, old logs, task files
// deleted, the settings archive, the preferences' pages, help and web pages,
// the companion programs of the utility menu, and the windows' places and
// sizes.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

#include "desktop/main_commands.h"
#include "app/tool_pane.h"
#include "app/tool_tasks.h"
#include "desktop/update_flow.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "desktop/ui/settings_commands.h"
#include "desktop/ui/small_dialogs.h"
#include "desktop/ui/tools_page.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/language.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/lock_file.h"
#include "run/log_names.h"
#include "run/run_log.h"
#include "task/task_editor.h"
#include "widgets/language_menu.h"
#include "widgets/progress_window.h"
#include "widgets/show_memo.h"
#include "widgets/translate_component.h"
#include "task/task_kinds.h"

namespace {

// Read from the settings at each call, so a changed log folder takes effect with the next command.
// Callers append a file name directly, so the text has to end with its separator.
QString LogDir() {
  QString dir;
  GetLogDir(VkSettings.Directories, dir);
  return dir;
}

}  // namespace

// Runs once, from the constructor, after BuildTitle has made pmMain, pmiQuit and pmUtils. Entries
// appear in the order of the calls. The handlers ask State for the form, the prompts and the
// updates when clicked, so these may be set after the menu is built. The object names matter:
// ShowStatusBar finds pmiPrinter by its name.
void TBuMainForm::BuildMainMenu() {
  // Entries of the main menu go before the quit item, those of other menus at the end. The menu is
  // the action's parent and deletes it.
  auto item = [this](QMenu* menu, const char* name, const QString& caption, std::function<void()> click) {
    auto* action = new QAction(caption, menu);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, std::move(click));
    if (menu == pmMain)
      pmMain->insertAction(pmiQuit, action);
    else
      menu->addAction(action);
    return action;
  };
  auto submenu = [this](const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, pmMain);
    menu->setObjectName(QString::fromLatin1(name));
    pmMain->insertMenu(pmiQuit, menu);
    return menu;
  };
  // The restore, verify and clean-up lists, newest first, as the
  // notification menu shows them.
  const struct {
    const char* name;
    // N_ only marks the text for the translation catalogue; Tr looks it up in the loop below, when
    // the language is known.
    const char* caption;
    TTaskKind kind;
  } histories[] = {{"pmiRestoreHistory", N_("Restore tasks"), tkRestore},
                   {"pmiVerifyHistory", N_("Verify tasks"), tkVerify},
                   {"pmiCleanupHistory", N_("Cleanup tasks"), tkCleanup}};
  for (const auto& h : histories) {
    QMenu* menu = submenu(h.name, Tr(h.caption));
    const TTaskKind kind = h.kind;
    // Refilled at each opening, so that tasks run since then appear. Menu and kind are captured by
    // value because the loop's variables are gone when the signal comes.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, kind] { FillToolHistory(menu, kind); });
    FillToolHistory(menu, kind);
  }
  pmMain->insertSeparator(pmiQuit);

  QMenu* logs = submenu("pmLogs", Tr("Log files"));
  item(logs, "pmiShowCurrentLog", Tr("Show log of selected task"), [this] { pmiShowCurrentLogClick(); });
  item(logs, "pmiDelCurrentLog", Tr("Delete log of selected task"), [this] { pmiDelCurrentLogClick(); });
  item(logs, "pmiSelectLog", Tr("Show other log ..."), [this] { pmiSelectLogClick(); });
  logs->addSeparator();
  item(logs, "pmiErrorLog", Tr("Show error log"), [this] { ShowFixedLog(QString::fromUtf16(kErrorLogName), 0); });
  // The encoding is read at the click, so it is that of the latest FTP connection the form knows;
  // without a form, fe8Bit stands in.
  item(logs, "pmiShowFtpLog", Tr("Show FTP communication log"), [this] {
    ShowFixedLog(QStringLiteral("VkFtp.log"),
                 FtpLogCodePage(State.Form() ? State.Form()->LastFtpEncoding : TFtpEncoding::fe8Bit));
  });
  item(logs, "pmiDelFtpLog", Tr("Delete FTP communication log"),
       [this] { DeleteFixedLog(QStringLiteral("VkFtp.log"), Tr("Delete FTP communication log file?")); });
  item(logs, "pmiShowMailLog", Tr("Show mail delivery log"), [this] { ShowFixedLog(QStringLiteral("VkSmtp.log"), 0); });
  item(logs, "pmiDelMailLog", Tr("Delete mail delivery log"),
       [this] { DeleteFixedLog(QStringLiteral("VkSmtp.log"), Tr("Delete mail delivery log file?")); });
  logs->addSeparator();
  item(logs, "pmiDeleteLogs", Tr("Delete old log files ..."), [this] { pmiDeleteLogsClick(); });
  item(pmMain, "pmiDelete", Tr("Delete tasks ..."), [this] { pmiDeleteClick(); });

  // The settings archive; its messages stand below the task's description.
  QMenu* archive = submenu("pmTasksPrefs", Tr("Tasks and preferences"));
  // Finds the description field at the click, not while the menu is built. The handlers hold
  // copies of this function, since the local one ends with BuildMainMenu.
  auto infoPanel = [this] { return BackupPage->findChild<QWidget*>(QStringLiteral("meBackupDesc")); };
  item(archive, "pmiExportSettings", Tr("Export"), [this, infoPanel] { ExportSettingsCommand(State, infoPanel()); });
  item(archive, "pmiImportSettings", Tr("Import"), [this, infoPanel] { ImportSettingsCommand(State, infoPanel()); });

  QMenu* prefs = submenu("pmPreferences", Tr("Preferences"));
  const char* const pages[][2] = {{"pmiView", N_("View ...")},
                                  {"pmiStart", N_("Program start ...")},
                                  {"pmiShutdown", N_("Shutdown ...")},
                                  {"pmiCopyOptions", N_("Copy options ...")},
                                  {"pmiSecCopies", N_("Security copies ...")},
                                  {"pmiLog", N_("Log file ...")},
                                  {"pmiPrinter", N_("Printer ...")},
                                  {"pmiDirectories", N_("Directories ...")},
                                  {"pmiOther", N_("Other ...")}};
  // The position in the table is the page number given to EditSettings: pmiPrinter, the seventh
  // entry, asks for page 6. An entry inserted or moved here therefore changes which page the
  // others open.
  for (int i = 0; i < 9; ++i) item(prefs, pages[i][0], Tr(pages[i][1]), [this, i] { State.EditSettings(i); });

  pmiLanguage = submenu("pmiLanguage", Tr("Language"));
  Languages = std::make_unique<TLanguageMenuList>(ProgramDir, QStringLiteral("Language.cfg"));
  Languages->SetMenu(pmiLanguage);
  ShowLanguageNames();
  // Later: the choice rebuilds the menu whose item is still being triggered.
  Languages->SetOnLanguageItemClick([this](QMenu*, const TLangCodeString& code) {
    // The code is copied into the queued call, which runs after this handler has returned and its
    // reference parameter may be gone.
    QTimer::singleShot(0, this, [this, code] { SetLanguageClick(code); });
  });

  QMenu* windows = submenu("pmWindows", Tr("Windows"));
  item(windows, "pmiDefPos", Tr("Default positions"), [this] { ResetWindows(1); });
  item(windows, "pmiDefSize", Tr("Default sizes"), [this] { ResetWindows(2); });

  QMenu* help = submenu("pmHelp", Tr("Help"));
  auto helpError = [this](const QString& text) {
    if (State.Prompts()) State.Prompts()->ShowError(text, 0);
  };
  item(help, "pmiHelpOverview", Tr("Overview"), [helpError] { ShowHelp(QString(), helpError); });
  item(help, "pmiLicense", Tr("License"), [helpError] { ShowHelp(QStringLiteral("vk-info.html#license"), helpError); });
  item(help, "pmiVersion", Tr("Version info"), [this] { State.ShowVersionInfo(); });
  item(help, "pmiChangelog", Tr("Changelog"), [this] { pmiChangelogClick(); });
  item(help, "pmiRefs", Tr("Acknowledgements"), [this] {
    if (State.Prompts())
      State.Prompts()->ShowText(Tr("Acknowledgements"),
                                Tr("Vaultkeep is built with Qt, zlib, PCRE2, "
                                   "OpenSSL and GNU gettext. Thanks to their authors."),
                                0);
  });
  item(help, "pmiCheckUpdate", Tr("Check for update ..."), [this] {
    if (State.Updates) State.Updates->CheckForUpdate();
  });
  pmMain->insertSeparator(pmiQuit);

  // The companion programs; none of them exists here, so they say so.
  const char* const utils[][3] = {{"pmiSched", N_("Configure backup schedules"), "VkPlaner"},
                                  {"pmiRestoreSingleFiles", N_("Restore files"), "VkRestore"},
                                  {"pmiRestoreFromZip", N_("Restore from zip archive"), "VkRestore"},
                                  {"pmiVkPlaner", N_("Start Backup under different account"), "VkStarter"},
                                  {"pmiPostwarden", N_("Back up mail profiles with Postwarden"), "Postwarden"},
                                  {"pmiGearwarden", N_("Back up devices with Gearwarden"), "Gearwarden"},
                                  {"pmiVkMon", N_("Real time backup with VkWatchdog"), "VkWatchdog"}};
  for (const auto& u : utils) {
    const QString program = QString::fromLatin1(u[2]);
    item(pmUtils, u[0], Tr(u[1]), [this, program] { StartUtility(program, {}); });
  }
  pmUtils->addSeparator();
  item(pmUtils, "pmiUtilities", Tr("Utility programs ..."), [this] { pmiUtilitiesClick(); });
}

// An empty CurrentLangCode stands for the system's language. It is replaced only for loading the
// names; the selection gets the empty code itself, so the choice stays "the system's" and not the
// language found there.
void TBuMainForm::ShowLanguageNames() {
  // With the system's language in use, the entries are named in that one.
  Languages->LoadLanguageNames(CurrentLangCode.isEmpty() ? GetUserLanguageCode() : CurrentLangCode);
  Languages->SetSelectedLanguageCode(CurrentLangCode);
}

// ChangeLanguage comes first, so a failure to store leaves all texts untouched. What follows
// renews the texts that are put together from several pieces or filled in by code: the window
// title, the status bar, the exit button, the progress window, the editor and the page shown.
void TBuMainForm::SetLanguageClick(const TLangCodeString& language) {
  if (language == CurrentLangCode) return;
  try {
    ChangeLanguage(language);
  } catch (const EStreamError& e) {
    // Not stored: the language stays as it is.
    if (State.Prompts()) State.Prompts()->ShowError(QString::fromUtf8(e.what()), 0);
    return;
  }
  ShowLanguageNames();
  setWindowTitle(WindowCaption(Tr("Control Panel"), QString()));
  ShowStatusBar();
  UpdateExitButton();
  if (Progress) Progress->WriteVersion(ProgramNameVersion(3), UserNameText());
  if (State.Editor()) State.Editor()->UpdateLanguage();
  // The page shown fills its texts again.
  if (ActivePage() == Page(mpAutoBackup)) {
    // With no slot shown AutoTaskNr is -1, which ShowAutoBackups takes as slot 0.
    ShowAutoBackups(AutoTaskNr);
  } else if (ActivePage() == Page(mpScheduler)) {
    sbTaskSchedulerClick();
  } else if (ActivePage() == Page(mpTools)) {
    ShowToolsPage(-1);
  } else {
    // Not the button's click: an empty list would open a dialog.
    ShowPageTitle(MainPageTitle(mpBackup));
    BackupPage->SelectCurrentTask();
  }
}

// The start is tried whether or not there are prompts; these are tested second and only decide
// whether a failure is shown. An absolute program path is taken as it is, any other is looked for
// in the program folder.
void TBuMainForm::StartUtility(const QString& program, const QStringList& options) {
  QString error;
  if (!StartProgram(program, options, error) && State.Prompts()) State.Prompts()->ShowError(error, 0);
}

// The tools page answers for its own sub-page; the backup, schedule and scheduler pages all answer
// for the current backup task. The two differ when nothing is selected: the tools page gives an
// empty text, the others DefaultLogFile. A name returned does not mean that the file exists, so
// pmiDelCurrentLogClick checks that itself.
QString TBuMainForm::SelectedTaskLog() const {
  QString log;
  if (ActivePage() == Page(mpTools)) {
    const TTaskKind kind = ToolsPage->Shown();
    const QString current = State.Tools() ? State.Tools()->Current[kind] : QString();
    if (current.isEmpty()) return QString();
    GetSectionLogName(QString::fromLatin1(ToolPageInfo(kind).Section), current, VkSettings.Directories, log);
    return log;
  }
  if (State.CurrentTask.isEmpty()) return DefaultLogFile;
  GetTaskLogName(State.CurrentTask, VkSettings.Directories, log);
  return log;
}

void TBuMainForm::pmiShowCurrentLogClick() {
  const QString log = SelectedTaskLog();
  if (!log.isEmpty()) ShowLog(log);
}

void TBuMainForm::pmiDelCurrentLogClick() {
  const QString log = SelectedTaskLog();
  if (log.isEmpty() || !FileExistsXL(log)) {
    if (State.Prompts()) State.Prompts()->ShowError(Tr("No log available!"), 0);
    return;
  }
  if (State.Prompts() &&
      !State.Prompts()->Confirm(QString(), Format(Tr("Delete log file \"%s\"?"), {ExtractFileName(log)}), false))
    return;
  // The deletion stands in the initialiser, so it happens before the prompts are tested. Code 0
  // means success; another code is turned into the system's message.
  if (const int code = DeleteFileXL(log, false); code != 0 && State.Prompts())
    State.Prompts()->ShowError(SystemErrorMessage(code), 0);
}

// The name is written only after a choice, so a cancelled dialog leaves the caller's value as it
// was. An empty name, which pmiSelectLogClick passes, starts in the log folder, as does a name
// whose folder is gone.
bool TBuMainForm::SelectLogFile(QString& name) {
  QString dir = name.isEmpty() ? QString() : ExtractFilePath(name);
  if (dir.isEmpty() || !DirectoryExistsXL(dir)) dir = LogDir();
  QString chosen;
  if (ChooseLogFile)
    chosen = ChooseLogFile(dir);
  else
    chosen = QFileDialog::getOpenFileName(this, Tr("Load log"), dir,
                                          Tr("Log files") + QStringLiteral(" (*.log);;") + Tr("all") +
                                              QStringLiteral(" (*)"));
  if (chosen.isEmpty()) return false;
  name = chosen;
  return true;
}

void TBuMainForm::pmiSelectLogClick() {
  QString name;
  if (SelectLogFile(name)) ShowLog(name);
}

void TBuMainForm::ShowFixedLog(const QString& name, int codePage) {
  const TShowDlgButtons buttons = ShowDlgButton(sbOpen) | ShowDlgButton(sbErase) | ShowDlgButton(sbPrint) |
                                  ShowDlgButton(sbSearch) | ShowDlgButton(sbFont) | ShowDlgButton(sbCodepage);
  ShowTextFile(WindowCaption(Tr("Show log file"), QString()), LogDir() + name, MainFormCenterPos, buttons,
               VkSettings.PrinterSettings, true, codePage);
}

void TBuMainForm::pmiChangelogClick() {
  // The file's name is a translated text: each language may ship its own.
  const QString file = ProgramDir + Tr("changelog-e.txt");
  if (!FileExistsXL(file)) {
    if (State.Prompts()) State.Prompts()->ShowError(FileNotFoundText(file), 0);
    return;
  }
  ShowTextFile(WindowCaption(Tr("Show log file"), QString()), file, MainFormCenterPos,
               ShowDlgButton(sbOpen) | ShowDlgButton(sbPrint), VkSettings.PrinterSettings, false, 0);
}

// clear() deletes the old actions, which the menu owns, together with their connections, so
// repeated filling does not pile up entries or calls. Without an INI or with an empty history the
// submenu is disabled instead of opening blank.
void TBuMainForm::FillToolHistory(QMenu* menu, TTaskKind kind) {
  menu->clear();
  if (State.Ini()) {
    for (const QString& entry : ToolList(*State.Ini(), kind).History) {
      // Qt reads a single ampersand as the mark of a shortcut letter: "R&D" becomes "R&&D" and is
      // shown as "R&D". Only this copy is changed; the click below passes the entry as stored.
      QAction* action = menu->addAction(QString(entry).replace(u'&', QStringLiteral("&&")));
      // A task's name, not a text of ours.
      action->setProperty("vkNoTranslate", true);
      connect(action, &QAction::triggered, this, [this, kind, entry] { State.ToolHistoryClick(kind, entry); });
    }
  }
  menu->setEnabled(!menu->isEmpty());
}

// The file is looked for before the question, so the user is not asked about a log that does not
// exist. Declining leaves the file and shows nothing more.
void TBuMainForm::DeleteFixedLog(const QString& name, const QString& question) {
  const QString file = LogDir() + name;
  if (!FileExistsXL(file)) {
    if (State.Prompts()) State.Prompts()->ShowError(FileNotFoundText(file), 0);
    return;
  }
  if (State.Prompts() && !State.Prompts()->Confirm(QString(), question, false)) return;
  if (const int code = DeleteFileXL(file, false); code != 0 && State.Prompts())
    State.Prompts()->ShowError(SystemErrorMessage(code), 0);
}

void TBuMainForm::pmiDeleteLogsClick() {
  // A copy: what the user changes in the dialog holds for this run and is not written back to the
  // settings. The date offered is worked out afresh from the stored mode and the present time.
  TDateSelection sel = VkSettings.LogSettings.LogDelSettings;
  sel.Date = LogDeleteStartDate(sel.Mode, Now());
  const bool ok = ChooseLogDate ? ChooseLogDate(sel)
                                : SelectDate(mapToGlobal(QPoint(0, height() / 2)),
                                             Tr("Delete Log files older than"), sel);
  if (!ok) return;
  const QString dir = LogDir();
  const int count = DeleteOldLogs(dir, sel);
  if (State.Prompts()) State.Prompts()->ShowText(QString(), dir + u'\n' + DeletedFilesText(count), 0);
}

// Runs without question or message, and the number deleted is dropped. ShowMainWindow calls it
// when a hidden window is about to show, so each return from the background counts, not just the
// program's start.
void TBuMainForm::DeleteOldLogsOnShow() {
  if (VkSettings.LogSettings.LogDelSettings.Auto == 2) DeleteOldLogs(LogDir(), VkSettings.LogSettings.LogDelSettings);
}

// Works in stages: refuse during a run, let the user choose files, take out those a slot still
// needs, then ask, delete and update the lists file by file. A failure or a "no" concerns one file
// only, so the rest of the selection goes on and files already deleted stay deleted.
void TBuMainForm::pmiDeleteClick() {
  if (LockFileExists(IniDir)) {
    if (State.Prompts())
      State.Prompts()->ShowError(Tr("A backup is currently running.") + u'\n' + Tr("Deleting a task is not possible!"),
                                 0);
    return;
  }
  QString dir = ExtractFilePath(State.CurrentTask);
  if (dir.isEmpty() || !DirectoryExistsXL(dir)) dir = TaskFolder;
  // The file type shown first: that of the tools sub-page shown.
  int type = 1;
  // Counted from 1 in the order in which the filters are added below: backup, restore, clean-up,
  // verify. A clean-up page gives 3 and so filters.at(2). A change of that order has to be made
  // here too.
  if (ActivePage() == Page(mpTools)) type = ToolsPage->Shown() == tkRestore ? 2 : ToolsPage->Shown() == tkCleanup ? 3 : 4;
  QStringList files;
  if (ChooseDeleteFiles) {
    files = ChooseDeleteFiles(dir, type);
  } else {
    QStringList filters;
    for (TTaskKind kind : {tkBackup, tkRestore, tkCleanup, tkVerify})
      filters << Tr(TaskKindInfo(kind).FileType) + QStringLiteral(" (*") + TaskFileExt(kind) + u')';
    filters << Tr("all") + QStringLiteral(" (*)");
    QFileDialog dialog(this, Tr("Delete selected tasks"), dir);
    dialog.setObjectName(QStringLiteral("DeleteTasksDialog"));
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.at(type - 1));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Added to the dialog's existing filter, so hidden task files can be chosen along with the
    // others.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setLabelText(QFileDialog::Accept, Tr("Select"));
    if (dialog.exec() == QDialog::Accepted) files = dialog.selectedFiles();
  }
  if (files.isEmpty()) return;
  QStringList scheduled;
  // Splits the selection: files that a slot runs go into scheduled, the others are returned. The
  // message below does not end the command; the deletable files are still offered one by one.
  const QStringList deletable =
      DeletableTaskFiles(files, State.Ini() ? State.Ini()->AutoTasks : std::vector<TAutoTask>(), scheduled);
  if (!scheduled.isEmpty() && State.Prompts())
    State.Prompts()->ShowError(Tr("The following selected backup tasks have associated time schedules") + u'\n' +
                                   Tr("and cannot be deleted:") + u'\n' + scheduled.join(u'\n'),
                               0);
  for (const QString& file : deletable) {
    // kind has no value until TaskKindOfFile returns true, so known must stay first in both tests.
    // A file of no known kind is neither tool nor backup: it can be deleted after the question,
    // but no list is touched.
    TTaskKind kind;
    const bool known = TaskKindOfFile(file, kind);
    const bool tool = known && kind != tkBackup;
    const bool backup = known && kind == tkBackup;
    // Only picks the wording: the question says "currently opened" when the file is the current
    // task of its own kind. For an unknown kind the text is empty and so matches no chosen file.
    const QString current = backup                  ? State.CurrentTask
                            : tool && State.Tools() ? State.Tools()->Current[kind]
                                                    : QString();
    const QString question =
        Format(file == current ? Tr("Delete currently opened %s:") : Tr("Delete %s"), {Tr(TaskFileKindText(file))}) +
        QStringLiteral("\n\"") + file + QStringLiteral("\"?");
    if (State.Prompts() && !State.Prompts()->Confirm(QString(), question, false)) continue;
    // A file that cannot be deleted stays in every list.
    if (const int code = DeleteFileXL(file, false); code != 0) {
      if (State.Prompts()) State.Prompts()->ShowError(SystemErrorMessage(code), 0);
      continue;
    }
    if (backup) {
      // The name in the form the lists use, not the full path, has to be removed, both from the
      // form's list and from the INI's.
      if (State.Form()) State.Form()->TaskList.RemString(TaskNameInFolder(file));
      if (State.Ini()) {
        const QString name = TaskNameInFolder(file);
        // Comment lines of the list stay even when their text equals the task's name. All other
        // entries with that name go, duplicates included.
        std::erase_if(State.Ini()->BackupList.Items,
                      [&name](const TTaskListItem& i) { return !i.Comment && i.Text == name; });
      }
      // Loaded again only after the entry is out of the INI's list, or the deleted task would
      // still be shown. The selection is renewed only while the backup page is on view.
      BackupPage->LoadList();
      if (ActivePage() == Page(mpBackup)) BackupPage->SelectCurrentTask();
    } else if (tool && State.Ini()) {
      RemoveToolTask(ToolList(*State.Ini(), kind), file);
      // The sub-page is redrawn only when it shows this very kind; the stored list is already
      // right for the others.
      if (ActivePage() == Page(mpTools) && ToolsPage->Shown() == kind) ToolsPage->ShowSubPage(kind);
    }
  }
}

// The bits are independent: 1 moves, 2 resizes, 3 does both. The tool windows have a part in the
// first only. Unlike ResetPlaces, this moves the window itself and leaves the INI's FormPos as it
// is until StorePlace writes it.
void TBuMainForm::ResetWindows(int flags) {
  if (flags & 1) {
    move(50, 50);
    if (State.Tools()) State.Tools()->ResetPositions();
  }
  if (flags & 2) resize(kDefWidth, kDefHeight);
  if (State.Editor() && (flags & 1)) State.Editor()->SetDefaultPos();
  if (State.Editor() && (flags & 2)) State.Editor()->SetDefaultSize();
}
