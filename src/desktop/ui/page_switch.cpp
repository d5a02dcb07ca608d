// The pages of the main window: the button column, the title and the
// context-help item kept in step with the page shown, and the page keys.
#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "sched_tasks/sched_task_kinds.h"
#include "desktop/task_info.h"
#include "desktop/ui/auto_backups_page.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/main_form.h"
#include "sched_tasks/ui/scheduler_page.h"
#include "desktop/ui/tools_page.h"
#include "editor/ui/schedule_dialog.h"
#include "engine/core/prompter.h"
#include "foundation/translation.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"

// Builds the button column and also creates the pages, links them by hooks and fills the main
// menu. pcMain with its pages, pmMain and pmiQuit must exist before the call. The returned row is
// a child of this window and contains pcMain, for the caller to place.
QWidget* TBuMainForm::BuildPageButtons() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* column = new QWidget(row);
  column->setObjectName(QStringLiteral("paPages"));
  auto* buttons = new QVBoxLayout(column);
  buttons->setContentsMargins(4, 4, 4, 4);
  // Captures by reference, which is sound because it is called only within this method. The click
  // handler outlives it and therefore copies the method pointer.
  auto pageButton = [&](const char* name, const QString& icon, const QString& caption, void (TBuMainForm::*click)()) {
    auto* button = new TKtSpeedButton(column);
    button->setObjectName(QString::fromLatin1(name));
    button->SetGlyph(pageImages_, icon);
    button->setText(caption);
    button->setToolTip(caption.trimmed());
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    // The page buttons share one group, and the code that shows a page presses its button with
    // SetDown.
    button->SetGroupIndex(1);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
    buttons->addWidget(button);
    return button;
  };
  sbBackup = pageButton("sbBackup", QStringLiteral("doc-save-zip"), Tr("Backups"), &TBuMainForm::sbBackupClick);
  sbAuto = pageButton("sbAuto", QStringLiteral("refresh"), Tr("Time schedules"), &TBuMainForm::sbAutoClick);
  sbTools = pageButton("sbTools", QStringLiteral("utilities"), Tr("Tools"), &TBuMainForm::sbToolsClick);
  sbScheduler = pageButton("sbScheduler", QStringLiteral("computer"), Tr(" Task Scheduler "),
                           &TBuMainForm::sbTaskSchedulerClick);
  buttons->addStretch(1);
  // The backup page is the starting state; the help item is set to match it at the end of this
  // method.
  sbBackup->SetDown(true);
  layout->addWidget(column);
  layout->addWidget(pcMain, 1);
  BackupPage = new TBackupPage(State, Program, Page(mpBackup));
  BackupPage->setObjectName(QStringLiteral("BackupPage"));
  (new QVBoxLayout(Page(mpBackup)))->addWidget(BackupPage);

  ToolsPage = new TToolPages(State, Program, Page(mpTools));
  ToolsPage->setObjectName(QStringLiteral("ToolsPage"));
  (new QVBoxLayout(Page(mpTools)))->addWidget(ToolsPage);

  BackupPage->ShowScheduledTask = [this](int index) { ShowTaskSchedulerPage(index); };
  // Comes after BackupPage and ToolsPage are made.
  BuildSchedulerPage();
  AutoPage = new TAutoPage(*this, Page(mpAutoBackup));
  AutoPage->setObjectName(QStringLiteral("AutoPage"));
  (new QVBoxLayout(Page(mpAutoBackup)))->addWidget(AutoPage);
  // SetMainPage and ShowAutoBackups reach the slots page through these two hooks and test them
  // first, so they can run before the hooks are set.
  StoreAutoTask = [this](int index) { AutoPage->StoreAutoTask(index); };
  ShowAutoTask = [this](int index) { AutoPage->ShowAutoTask(index); };
  AutoPage->EditAltSchedule = [](TDateTime nextTime, TSchedule& schedule) { return EditAltSchedule(nextTime, schedule); };
  BackupPage->AddTimeSchedule = [this](QPoint pos, const QString& task) { State.AddSchedule(pos, task, false); };
  // The slot of the selected line runs the current task (again) and opens.
  BackupPage->EditTimeSchedule = [this](int slot) {
    // Slots count from 1 here and the vector from 0: slot 3 is AutoTasks[2] and is shown with
    // ShowAutoBackups(2). Slot 0, a slot past the end or missing settings are ignored.
    if (!State.Ini() || slot < 1 || slot > int(State.Ini()->AutoTasks.size())) return;
    // The file is bound before the page opens, so that the slot is shown with its new task.
    BindSlotFile(State.Ini()->AutoTasks[size_t(slot - 1)], State.CurrentTask);
    ShowAutoBackups(slot - 1);
  };
  AutoTaskIndexOf = [this](const QString& task) {
    // The leading :: selects the free function; the member hook of the same name would otherwise
    // hide it. Without settings the answer is -1, which ShowAutoBackups turns into the first slot.
    return State.Ini() ? ::AutoTaskIndexOf(State.Ini()->AutoTasks, task, 0) : -1;
  };

  // The pages, then the backup page's items, then the help of the page shown.
  auto pageItem = [this](const char* name, const QString& caption, auto click) {
    auto* item = new QAction(caption, pmMain);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, click);
    // Each item goes directly before Quit, so the items appear in the order of the calls and Quit
    // stays last.
    pmMain->insertAction(pmiQuit, item);
  };
  pageItem("pmiBackupTasks", Tr("Backup tasks"), [this] { sbBackupClick(); });
  pageItem("pmiTimeSchedules", Tr("Time schedules"), [this] { sbAutoClick(); });
  pageItem("pmiTaskScheduler", Tr(" Task Scheduler ").trimmed(), [this] { sbTaskSchedulerClick(); });
  pageItem("pmiRestore", MainPageTitle(mpTools, tkRestore).Title, [this] { ShowToolsPage(tkRestore); });
  pageItem("pmiVerify", MainPageTitle(mpTools, tkVerify).Title, [this] { ShowToolsPage(tkVerify); });
  pageItem("pmiClean", MainPageTitle(mpTools, tkCleanup).Title, [this] { ShowToolsPage(tkCleanup); });
  pmMain->insertSeparator(pmiQuit);
  // These are the backup page's own actions, shown in this menu too, so a change to one of them
  // appears in both places.
  pmMain->insertActions(pmiQuit, BackupPage->MenuActions());
  pmMain->insertSeparator(pmiQuit);
  // Must be created before SetHelpContext below, which writes to it.
  pmiHelpContext = new QAction(pmMain);
  pmiHelpContext->setObjectName(QStringLiteral("pmiHelpContext"));
  connect(pmiHelpContext, &QAction::triggered, this, [this] { pmiHelpContextClick(); });
  pmMain->insertAction(pmiQuit, pmiHelpContext);
  pmMain->insertSeparator(pmiQuit);
  const TPageTitle title = MainPageTitle(mpBackup);
  SetHelpContext(title.HelpCaption, title.HelpTopic);
  return row;
}

QWidget* TBuMainForm::ActivePage() const { return pcMain->currentWidget(); }

// The enum's value is used as the index in pcMain, so the pages must be added there in the order
// of TMainPage.
QWidget* TBuMainForm::Page(TMainPage page) const { return pcMain->widget(int(page)); }

void TBuMainForm::SetMainPage(QWidget* page) {
  // Leaving the slots page stores the slot being edited first, while its number is still known.
  // AutoTaskNr then becomes -1, meaning that no slot is open.
  if (ActivePage() == Page(mpAutoBackup)) {
    if (StoreAutoTask && AutoTaskNr >= 0) StoreAutoTask(AutoTaskNr);
    AutoTaskNr = -1;
  }
  pcMain->setCurrentWidget(page);
}

void TBuMainForm::SetHelpContext(const QString& caption, int topic) {
  pmiHelpContext->setText(caption);
  // The topic travels with the menu item, so pmiHelpContextClick opens the help of the page whose
  // title was set last.
  pmiHelpContext->setData(topic);
}

void TBuMainForm::pmiHelpContextClick() {
  ShowHelp(HelpTopicPage(pmiHelpContext->data().toInt()), [this](const QString& text) {
    if (State.Prompts()) State.Prompts()->ShowError(text, 0);
  });
}

void TBuMainForm::ShowPageTitle(const TPageTitle& title) {
  laTitle->setText(title.Title);
  SetHelpContext(title.HelpCaption, title.HelpTopic);
}

void TBuMainForm::sbBackupClick() {
  sbBackup->SetDown(true);
  ShowPageTitle(MainPageTitle(mpBackup));
  SetMainPage(Page(mpBackup));
  // Runs after the switch, so whatever it opens or creates appears with the backup page already in
  // front.
  BackupPage->OpenOrCreateWhenEmpty();
}

void TBuMainForm::sbAutoClick() {
  ShowAutoBackups(AutoTaskIndexOf ? AutoTaskIndexOf(State.CurrentTask) : -1);
}

void TBuMainForm::ShowAutoBackups(int aIndex) {
  sbAuto->SetDown(true);
  ShowPageTitle(MainPageTitle(mpAutoBackup));
  // Skipped when the slots page is already in front, because SetMainPage would treat the call as
  // leaving it: it would store the slot and reset AutoTaskNr.
  if (ActivePage() != Page(mpAutoBackup)) SetMainPage(Page(mpAutoBackup));
  // A negative index, as for a task without a slot, opens the first one.
  AutoTaskNr = aIndex < 0 ? 0 : aIndex;
  if (ShowAutoTask) ShowAutoTask(AutoTaskNr);
}

void TBuMainForm::sbTaskSchedulerClick() { ShowTaskSchedulerPage(-1); }

// The button and the menu pass -1, for no particular task; other callers pass the index of the one
// to show.
void TBuMainForm::ShowTaskSchedulerPage(int aTaskIndex) {
  if (!TaskSchedulerAvailable) {
    // The button stays where the page is.
    (ActivePage() == Page(mpBackup)      ? sbBackup
     : ActivePage() == Page(mpAutoBackup) ? sbAuto
     : ActivePage() == Page(mpTools)      ? sbTools
                                          : sbScheduler)
        ->SetDown(true);
    // The text was chosen by SetScheduler. Returning here leaves page, title and help as they
    // were.
    if (State.Prompts()) State.Prompts()->ShowError(TaskSchedulerError, 0);
    return;
  }
  sbScheduler->SetDown(true);
  ShowPageTitle(MainPageTitle(mpScheduler));
  SetMainPage(Page(mpScheduler));
  SchedPage->ShowWakerWarning();
  SchedPage->ShowScheduledTasks(aTaskIndex, 0);
}

void TBuMainForm::ShowToolsPage(int value) {
  sbTools->SetDown(true);
  // Not through SetMainPage: a slot being edited stays as it is.
  pcMain->setCurrentWidget(Page(mpTools));
  // A value outside the three tool kinds keeps the sub-page shown last. The range test needs
  // tkRestore, tkVerify and tkCleanup to stay next to each other in the enum, with tkRestore first
  // and tkCleanup last.
  if (value >= tkRestore && value <= tkCleanup) ToolsSubPage = TTaskKind(value);
  ShowPageTitle(MainPageTitle(mpTools, ToolsSubPage));
  ToolsPage->ShowSubPage(ToolsSubPage);
}

void TBuMainForm::ToolListsChanged() {
  // Nothing is lost when another page is in front, since ShowToolsPage calls ShowSubPage at each
  // opening.
  if (ActivePage() == Page(mpTools)) ToolsPage->ShowSubPage(ToolsSubPage);
}

int TBuMainForm::ScaleToMonitorDpi(int value) const {
  // The :: calls the free function of the same name; without it the compiler would find only this
  // one-argument member.
  return ::ScaleToMonitorDpi(value, qRound(screen()->logicalDotsPerInch()));
}

int TBuMainForm::ScaleFromFormDpi(int value) const {
  return ::ScaleFromFormDpi(value, qRound(screen()->logicalDotsPerInch()), host_->FormDpi());
}

// Returns true when the key was used and false when the caller should treat it as any other key.
// The branches are tried in order and the first match wins, so the narrower Ctrl+digit tests stand
// before the general Ctrl branch.
bool TBuMainForm::PageKey(QKeyEvent* event) {
  // Qt reports keypad keys with an extra modifier. It is removed here so that Ctrl with a keypad
  // digit works like the main row, and kept in keypad for the Alt combinations that depend on it.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  const int key = event->key();
  const int digit = key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0 : -1;
  if (mods == Qt::NoModifier && key == Qt::Key_F1) {
    pmiHelpContextClick();
  } else if (mods == Qt::NoModifier && key == Qt::Key_F10) {
    pmMain->popup(sbMenu->mapToGlobal(QPoint(0, sbMenu->height())));
  } else if (mods == Qt::NoModifier && key == Qt::Key_F5 && ActivePage() == Page(mpScheduler)) {
    SchedPage->pmiUpdateSchedClick();
  } else if (mods == Qt::NoModifier && key == Qt::Key_F11) {
    ShowFocusedControlHint(this);
  } else if (mods == Qt::NoModifier && key == Qt::Key_F2) {
    ShowHelp(QString(), [this](const QString& text) {
      if (State.Prompts()) State.Prompts()->ShowError(text, 0);
    });
  } else if (mods == Qt::ControlModifier && digit >= 0) {
    // The digits follow their order on the keyboard: Ctrl+1 gives index 0, Ctrl+9 gives 8 and
    // Ctrl+0 gives 9, the tenth slot.
    ShowAutoBackups(digit == 0 ? 9 : digit - 1);
  } else if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) || (mods == Qt::AltModifier && keypad)) && digit >= 1 &&
             digit <= 6) {
    // Continues after the ten slots of Ctrl+digit: 1 gives index 10 and 6 gives 15. Ctrl+Shift
    // works with either set of digits, Alt only with the keypad.
    ShowAutoBackups(9 + digit);
  } else if (mods == Qt::AltModifier && !keypad && ActivePage() == Page(mpBackup) &&
             (key == Qt::Key_B || key == Qt::Key_L || key == Qt::Key_Up || key == Qt::Key_Down)) {
    if (key == Qt::Key_B) BackupPage->bbBuStartClick();
    if (key == Qt::Key_L) BackupPage->bbBuViewLogClick();
    if (key == Qt::Key_Up) BackupPage->bbBuUpClick();
    if (key == Qt::Key_Down) BackupPage->bbBuDownClick();
  } else if (mods == Qt::AltModifier && !keypad && ActivePage() == Page(mpTools) &&
             (key == Qt::Key_C || key == Qt::Key_R || key == Qt::Key_V || key == Qt::Key_Up || key == Qt::Key_Down)) {
    TToolSubPage& sub = ToolsPage->Sub(ToolsPage->Shown());
    // Up and Down also end up with tkVerify here, which does no harm because they are handled
    // before startKind is compared.
    const TTaskKind startKind = key == Qt::Key_C ? tkCleanup : key == Qt::Key_R ? tkRestore : tkVerify;
    if (key == Qt::Key_Up)
      sub.UpClick();
    else if (key == Qt::Key_Down)
      sub.DownClick();
    else if (sub.Kind() == startKind)
      sub.StartClick();
  } else if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_A:
        sbAutoClick();
        break;
      case Qt::Key_B:
        sbBackupClick();
        break;
      case Qt::Key_R:
        ShowToolsPage(tkRestore);
        break;
      case Qt::Key_V:
        ShowToolsPage(tkVerify);
        break;
      case Qt::Key_C:
        ShowToolsPage(tkCleanup);
        break;
      case Qt::Key_P:
        sbTaskSchedulerClick();
        // With the scheduler unavailable the click only reports the error and the page stays, so
        // the focus moves only if the scheduler page really opened.
        if (ActivePage() == Page(mpScheduler)) SchedPage->FocusNewTask();
        break;
      case Qt::Key_E:
        // Only the backup and tools pages have something to edit; elsewhere the key is reported as
        // unused.
        if (ActivePage() == Page(mpBackup))
          BackupPage->EditCurrentTask(0);
        else if (ActivePage() == Page(mpTools))
          ToolsPage->Sub(ToolsPage->Shown()).EditClick();
        else
          return false;
        break;
      default:
        return false;
    }
  } else {
    return false;
  }
  return true;
}

void TBuMainForm::StoreEditedSlot() {
  // Stores the open slot without leaving the page. Unlike SetMainPage it keeps AutoTaskNr, so
  // editing can go on.
  if (ActivePage() == Page(mpAutoBackup) && AutoTaskNr >= 0) AutoPage->StoreAutoTask(AutoTaskNr);
}

void TBuMainForm::UpdateSchedules(int selIndex) { AutoPage->UpdateSchedules(selIndex); }

void TBuMainForm::SlotsChanged(int showIndex) {
  // A slot named by the caller comes before the one being edited: with AutoTaskNr 4, showIndex 2
  // shows index 2 and showIndex -1 shows index 4 again. With neither, only the list is updated,
  // with -1 as the selection.
  if (showIndex >= 0 || AutoTaskNr >= 0) AutoPage->ShowAutoTask(showIndex >= 0 ? showIndex : AutoTaskNr);
  else AutoPage->UpdateSchedules(-1);
  AutoPage->UpdateSlotHints();
  // Only switches keeping the program running on; a change that ends WaitActive does not switch it
  // off here.
  if (State.Ini() && State.Ini()->WaitActive) SetKeepRunning(true);
}
