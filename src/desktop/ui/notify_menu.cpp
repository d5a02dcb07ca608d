/*
 * Builds the notification icon's menu once in the constructor and carries out its commands through
 * the shared TMainState. The parts that depend on settings or on the main window are filled again
 * each time the menu is about to show: the utilities, the backup tasks and the icon-style mark.
 * The tool submenus refill themselves in the same way when they open. A click only queues its work
 * through Later, so the handler returns first and the state is read when the queued action runs.
 * State members that can be null, such as Ini, Editor and Updates, are tested before use.
 */
#include "desktop/ui/notify_menu.h"

#include <QActionGroup>
#include <QCursor>
#include <QTimer>

#include "app/auto_runs.h"
#include "desktop/main_state.h"
#include "desktop/update_flow.h"
#include "app/tool_pane.h"
#include "app/tool_tasks.h"
#include "desktop/tray_menu.h"
#include "desktop/ui/start_dialogs.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/run_log.h"
#include "task/task_editor.h"
#include "widgets/show_message_dlg.h"

namespace {
// Runs after the menu has closed (and, over D-Bus, after the click's call has
// been answered), so that dialogs and runs do not nest in the menu's event.
void Later(QObject* context, std::function<void()> action) { QTimer::singleShot(0, context, std::move(action)); }

// The menu owns the returned action. The object name identifies the item independently of its
// translated caption.
QAction* AddNamed(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}
}  // namespace

void ShowVersionMessage() {
  InfoDialog(ProgramDisplayName() + BitnessText() + QStringLiteral(" (") + Tr("Version") + u' ' + ProgramVersion4() +
             QStringLiteral(")\n") + MakerText());
}

// The icons are loaded before AddTitle and AddSystemMenus ask for them. The order of the Add calls
// is the order of the items on screen.
TNotifyMenu::TNotifyMenu(TMainState& state)
    : state_(state), icons_({QStringLiteral("BIC"), QStringLiteral("standby"), QStringLiteral("exit")}) {
  setObjectName(QStringLiteral("pmTaskbar"));
  LoadSvgIcons({&icons_});
  AddTitle();
  addSeparator();
  AddRunMenus();
  addSeparator();
  AddSystemMenus();
  addSeparator();
  AddShowMenu();
  AddIconStyleMenu();
  utils_ = addMenu(Tr("Utilities"));
  utils_->setObjectName(QStringLiteral("itUtils"));
  addSeparator();
  AddProgramItems();
  addSeparator();
  addAction(Tr("Cancel"))->setObjectName(QStringLiteral("itCancel"));

  // Slots, icon style and utilities can change between two openings, so they are brought up to
  // date just before the menu is seen.
  connect(this, &QMenu::aboutToShow, this, [this] {
    FillUtilities();
    RebuildTaskMenu();
    CheckIconStyle();
  });
  // The same three steps run once now, so that the menu has its content even before the first
  // aboutToShow. They must come after the Add calls, which set utils_, itStartBackup and
  // iconStyles_.
  FillUtilities();
  RebuildTaskMenu();
  CheckIconStyle();
}

// The program's name in bold: the backup page.
void TNotifyMenu::AddTitle() {
  QAction* title = addAction(icons_.Icon(QStringLiteral("BIC")), QStringLiteral("Vaultkeep"));
  title->setObjectName(QStringLiteral("itVaultkeep"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  // The menu is the timer's context: if it is destroyed before the queued action runs, the action
  // is dropped and does not touch a dead object.
  connect(title, &QAction::triggered, this, [this] { Later(this, [this] { state_.ShowBackupTaskPage(); }); });
}

// "Start backups" (filled by RebuildTaskMenu) and each tool kind's list.
void TNotifyMenu::AddRunMenus() {
  itStartBackup = addMenu(Tr("Start backups"));
  itStartBackup->setObjectName(QStringLiteral("itStartBackup"));
  // N_ only marks the captions for translation; Tr looks them up in the loop below.
  const struct {
    const char* name;
    const char* open;
    const char* caption;
    TTaskKind kind;
  } tools[] = {{"itRestore", "itOpenRestore", N_("Restore"), tkRestore},
               {"itVerify", "itOpenVerify", N_("Verify"), tkVerify},
               {"itCleanup", "itOpenClean", N_("Cleanup"), tkCleanup}};
  for (const auto& t : tools) {
    QMenu* sub = addMenu(Tr(t.caption));
    sub->setObjectName(QString::fromLatin1(t.name));
    // Copied out of the table because the handlers run long after this method and its local array
    // are gone. The pointer in open stays valid, since it points to a string literal.
    const TTaskKind kind = t.kind;
    const char* open = t.open;
    // The kind's list, newest first, above "Open dialog ...".
    connect(sub, &QMenu::aboutToShow, this, [this, sub, kind, open] {
      // Removes the entries of the last opening, so that the history is not listed twice.
      sub->clear();
      // A single ampersand in a menu caption marks a shortcut letter, so it is doubled for
      // display: "a&b" becomes "a&&b" and shows as "a&b". The click hands on the unchanged entry.
      if (state_.Ini())
        for (const QString& entry : ToolList(*state_.Ini(), kind).History)
          connect(sub->addAction(QString(entry).replace(u'&', QStringLiteral("&&"))), &QAction::triggered, this,
                  [this, kind, entry] { Later(this, [this, kind, entry] { state_.ToolHistoryClick(kind, entry); }); });
      // With an empty history the dialog item stands alone, with no line above it.
      if (!sub->isEmpty()) sub->addSeparator();
      connect(AddNamed(sub, open, Tr("Open dialog ...")), &QAction::triggered, this,
              [this, kind] { Later(this, [this, kind] { state_.NewToolTask(kind); }); });
    });
    // Fills the submenu once by hand through the handler just connected, so it is not empty before
    // its first opening.
    emit sub->aboutToShow();
  }
}

// "Standby", "Shutdown" and "Logoff", each with or without a backup first.
void TNotifyMenu::AddSystemMenus() {
  // Standby goes through the suspend calls with smStandby; shutdown and log-off below use the end
  // calls with a TDownMode.
  QMenu* standby = addMenu(icons_.Icon(QStringLiteral("standby")), Tr("Standby"));
  standby->setObjectName(QStringLiteral("itStandby"));
  connect(AddNamed(standby, "itStandbyBack", Tr("with backup")), &QAction::triggered, this,
          [this] { Later(this, [this] { state_.BackupBeforeSuspend(smStandby); }); });
  connect(AddNamed(standby, "itStandbyNoBack", Tr("without backup")), &QAction::triggered, this,
          [this] { Later(this, [this] { state_.Suspend(smStandby); }); });
  QMenu* shutdown = addMenu(icons_.Icon(QStringLiteral("exit")), Tr("Shutdown"));
  shutdown->setObjectName(QStringLiteral("itShutdown"));
  // The backup flag chooses between BackupBeforeEnd and EndWithoutBackup, and mode is passed to
  // whichever is called. Hybrid sleep and restart use the same mode in both halves, but the plain
  // shutdown is dmShutdown with a backup and dmPowerOff without one.
  const struct {
    const char* name;
    const char* caption;
    bool backup;
    TDownMode mode;
  } downs[] = {{"itBackupOff", N_("with backup"), true, dmShutdown},
               {"itBackupHybrid", N_("with backup then hybrid sleep"), true, dmHybrid},
               {"itBackupRestart", N_("with backup then restart"), true, dmRestart},
               {"itShutdownOff", N_("without backup"), false, dmPowerOff},
               {"itHybridSleep", N_("and allow hybrid sleep"), false, dmHybrid},
               {"itShutdownRestart", N_("and restart"), false, dmRestart}};
  for (const auto& d : downs) {
    const bool backup = d.backup;
    const TDownMode mode = d.mode;
    connect(AddNamed(shutdown, d.name, Tr(d.caption)), &QAction::triggered, this, [this, backup, mode] {
      Later(this, [this, backup, mode] {
        if (backup)
          state_.BackupBeforeEnd(mode);
        else
          state_.EndWithoutBackup(mode);
      });
    });
  }
  QMenu* logoff = addMenu(Tr("Logoff"));
  logoff->setObjectName(QStringLiteral("itLogoff"));
  connect(AddNamed(logoff, "itLogoffBack", Tr("with backup")), &QAction::triggered, this,
          [this] { Later(this, [this] { state_.BackupBeforeEnd(dmLogOff); }); });
  connect(AddNamed(logoff, "itLogoffNoBack", Tr("without backup")), &QAction::triggered, this,
          [this] { Later(this, [this] { state_.EndWithoutBackup(dmLogOff); }); });
}

// "Show": the logs, the help, the version and the license.
void TNotifyMenu::AddShowMenu() {
  QMenu* show = addMenu(Tr("Show"));
  show->setObjectName(QStringLiteral("itShow"));
  connect(AddNamed(show, "itShowLog", Tr("Log file")), &QAction::triggered, this, [this] {
    Later(this, [this] {
      // Without an editor the click has no effect.
      if (state_.Editor()) state_.Editor()->ProtView(false, false);
    });
  });
  connect(AddNamed(show, "itShowErrorLog", Tr("Error log")), &QAction::triggered, this, [this] {
    Later(this, [this] {
      QString dir;
      GetLogDir(VkSettings.Directories, dir);
      // The name is appended without a separator, so GetLogDir has to deliver the folder with one
      // at its end.
      state_.ShowLog(dir + QString::fromUtf16(kErrorLogName));
    });
  });
  connect(AddNamed(show, "itShowHelp", Tr("Help")), &QAction::triggered, this, [this] {
    Later(this, [] { ShowHelp(QString(), [](const QString& text) { ErrorDialog(text); }); });
  });
  connect(AddNamed(show, "itShowVersion", Tr("Version info")), &QAction::triggered, this,
          [this] { Later(this, [this] { state_.ShowVersionInfo(); }); });
  connect(AddNamed(show, "itShowLicense", Tr("License")), &QAction::triggered, this, [this] {
    Later(this, [] { ShowHelp(QStringLiteral("vk-info.html#license"), [](const QString& text) { ErrorDialog(text); }); });
  });
}

// "Taskbar icon": the icon styles, one checked.
void TNotifyMenu::AddIconStyleMenu() {
  QMenu* styles = addMenu(Tr("Taskbar icon"));
  styles->setObjectName(QStringLiteral("itTaskbaricon"));
  iconStyles_ = new QActionGroup(this);
  // Checking one item unchecks the one checked before, which CheckIconStyle relies on for a single
  // mark.
  iconStyles_->setExclusive(true);
  for (const TIconStyleItem& item : IconStyleItems) {
    QAction* a = styles->addAction(Tr(item.Caption));
    a->setObjectName(QString::fromLatin1(item.Name));
    a->setCheckable(true);
    iconStyles_->addAction(a);
    // The handler keeps the style's number and not a reference to the table's item.
    const int oldIcon = item.OldIcon;
    // Also the checked item again: the icon is put into the area anew.
    connect(a, &QAction::triggered, this, [this, oldIcon] {
      Later(this, [this, oldIcon] {
        state_.SetIconStyle(oldIcon);
        // The click has already moved the check mark. Reading the style back from the settings
        // puts the mark where the stored style is, even if that is not the item clicked.
        CheckIconStyle();
      });
    });
  }
}

// The main window's utility menu: the companion programs and the user's.
void TNotifyMenu::FillUtilities() {
  // A missing window, one that is not a widget, or one without pmUtils leaves the submenu empty
  // and disabled.
  auto* window = dynamic_cast<QWidget*>(state_.Window);
  QMenu* pmUtils = window ? window->findChild<QMenu*>(QStringLiteral("pmUtils")) : nullptr;
  // The actions are shared with pmUtils and not copied, so their clicks run the main window's own
  // handlers. clear() deletes only actions this submenu owns, and the borrowed ones survive it.
  utils_->clear();
  if (pmUtils) utils_->addActions(pmUtils->actions());
  utils_->setEnabled(pmUtils != nullptr);
}

// "Check for update ...", "Reset program", "Quit program".
void TNotifyMenu::AddProgramItems() {
  QAction* update = addAction(Tr("Check for update ..."));
  update->setObjectName(QStringLiteral("pmiCheckUpdate1"));
  connect(update, &QAction::triggered, this, [this] {
    Later(this, [this] {
      // Without an update object the click does nothing.
      if (state_.Updates) state_.Updates->CheckForUpdate();
    });
  });
  QAction* reset = addAction(Tr("Reset program"));
  reset->setObjectName(QStringLiteral("itResetProgram"));
  connect(reset, &QAction::triggered, this, [this] { Later(this, [this] { state_.ResetProgram(); }); });
  QAction* quit = addAction(Tr("Quit program"));
  quit->setObjectName(QStringLiteral("itQuitProgram"));
  connect(quit, &QAction::triggered, this, [this] { Later(this, [this] { state_.EndProgram(false); }); });
}

// Without settings the list is empty, and the submenu is disabled just as it is when no item comes
// back.
void TNotifyMenu::RebuildTaskMenu() {
  itStartBackup->clear();
  const std::vector<TTaskMenuItem> items =
      state_.Ini() ? BuildTaskMenu(state_.Ini()->AutoTasks) : std::vector<TTaskMenuItem>();
  itStartBackup->setEnabled(!items.empty());
  for (const TTaskMenuItem& item : items) {
    QAction* a = itStartBackup->addAction(item.Caption);
    a->setObjectName(item.Name);
    // Only the tag is kept, since items ends with this method. StartTask looks the tag up again in
    // the slots as they are at the click.
    const int tag = item.Tag;
    connect(a, &QAction::triggered, this, [this, tag] { Later(this, [this, tag] { StartTask(tag); }); });
  }
}

// Matches actions to styles by object name, so the names set in AddIconStyleMenu must remain those
// of IconStyleItems. Without settings the style counts as 0. setChecked does not emit triggered,
// so marking an item here does not set the style again.
void TNotifyMenu::CheckIconStyle() {
  const int style = state_.Ini() ? state_.Ini()->OldIcon : 0;
  for (QAction* a : iconStyles_->actions())
    for (const TIconStyleItem& item : IconStyleItems)
      if (a->objectName() == QLatin1String(item.Name)) a->setChecked(item.OldIcon == style);
}

void TNotifyMenu::StartTask(int tag) {
  QString argument, name;
  // The slots may have changed since the menu was filled; a tag that no longer yields a task ends
  // here, before the dialog is shown.
  if (!state_.Ini() || !TaskMenuArgument(tag, state_.Ini()->AutoTasks, argument, name)) return;
  // The dialog opens at the mouse pointer with the task's name, and its answer is passed on with
  // the tag without being examined here.
  state_.RunMenuTask(tag, ShowStartImmDialog(QCursor::pos(), name));
}
