/*
 * Builds the main window's frame and carries out what the shared state asks of it. The constructor
 * makes the title bar, the pages, the menu and the status bar, then registers the window with the
 * state; InitProgram fills it once the settings are read. Closing goes to TMainState, and the
 * window's part in showing, storing places and switching pages comes back through the
 * TMainWindowHost overrides. The checkbox cbSysTray holds the keep-running choice that the exit
 * button follows. The flag unmapped_ tells a window on the screen from one Qt merely counts as
 * visible.
 */
#include "desktop/ui/main_form.h"
#include "desktop/ui/backup_page.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "desktop/auto_backups_rules.h"
#include "desktop/tray_menu.h"
#include "desktop/ui/prefs_dialog.h"
#include "desktop/ui/small_dialogs.h"
#include "program/program_requests.h"
#include "foundation/translation.h"
#include "program/printer_settings.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "task/task_editor.h"
#include "widgets/form_placement.h"
#include "widgets/indicators.h"
#include "widgets/kt_buttons.h"
#include "widgets/language_menu.h"
#include "widgets/progress_window.h"
#include "widgets/return_press.h"
#include "widgets/select_dlg.h"
#include "widgets/show_hints.h"
#include "task/task_kinds.h"

TBuMainForm::TBuMainForm(TMainState& state, TLogRequests* program, QWidget* parent)
    : QWidget(parent, Qt::Window),
      State(state),
      Program(program),
      images_({QStringLiteral("menu"), QStringLiteral("utilities"), QStringLiteral("exit"), QStringLiteral("standby")}),
      host_(std::make_unique<TWidgetFormHost>(this)),
      pageImages_({QStringLiteral("doc-save-zip"), QStringLiteral("refresh"), QStringLiteral("computer"),
                   QStringLiteral("utilities")}) {
  setObjectName(QStringLiteral("BuMainForm"));
  LoadSvgIcons({&images_, &pageImages_});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The title comes first: BuildMainMenu inserts its entries before pmiQuit and fills pmUtils,
  // both made here. The stack of pages must likewise exist before BuildPageButtons puts it into a
  // row with the button column.
  BuildTitle();
  BuildPages();
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(true);
  for (int i = 0; i < 3; ++i) {
    StatusPanel[i] = new QLabel(StatusBar);
    StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    // Copied with the mouse; no tab stop, so no text cursor either. Screen
    // readers take the accessible name.
    StatusPanel[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusPanel[i]->setFocusPolicy(Qt::NoFocus);
    StatusBar->addWidget(StatusPanel[i], i == 2 ? 1 : 0);
  }
  // BuildTitle keeps no pointer to its frame, so it is found by name. The stretch of 1 below gives
  // spare height to the pages.
  layout->addWidget(findChild<QFrame*>(QStringLiteral("pnTitle")));
  layout->addWidget(BuildPageButtons(), 1);
  BuildMainMenu();
  layout->addWidget(StatusBar);
  setWindowTitle(WindowCaption(Tr("Control Panel"), QString()));
  // Read-only fields take the tab key only while a screen reader reads them out.
  const Qt::FocusPolicy readOnly = ScreenReaderRunning() ? Qt::StrongFocus : Qt::ClickFocus;
  // findChildren sees only widgets that exist already, so this runs after the pages are built. The
  // two field classes share no read-only property, hence two loops.
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    if (edit->isReadOnly()) edit->setFocusPolicy(readOnly);
  for (QPlainTextEdit* edit : findChildren<QPlainTextEdit*>())
    if (edit->isReadOnly()) edit->setFocusPolicy(readOnly);
  // The page buttons and those of the pages take Return as Space.
  PressButtonsOnReturn(this);
  // The smallest size is nine tenths of the designed one, 774 by 522. The multiplication must stay
  // first: 9 / 10 alone is 0 in integers.
  resize(kDefWidth, kDefHeight);
  setMinimumSize(kDefWidth * 9 / 10, kDefHeight * 9 / 10);
  State.Window = this;
  SetMainForm(this);
  UpdateExitButton();
}

// Each link is undone only while it is still this window's, so that a window registered since
// keeps its own. appMenu_ is destroyed after this body, so its address can still be compared here.
TBuMainForm::~TBuMainForm() {
  if (State.Window == this) State.Window = nullptr;
  // The INI may outlive this window (another window binds its list next).
  if (State.Ini() && appMenu_ && State.Ini()->AppList.Menu() == appMenu_.get()) {
    State.Ini()->AppList.SetMenu(nullptr);
    State.Ini()->AppList.OnAppMenuClick = nullptr;
  }
}

// Beside a shown window the viewer stays open; else it waits to be closed.
void TBuMainForm::ShowLog(const QString& logFile) {
  if (Program) Program->ShowLog(logFile, !isVisible(), true);
}

void TBuMainForm::BuildTitle() {
  auto* title = new QFrame(this);
  title->setObjectName(QStringLiteral("pnTitle"));
  title->setFrameShape(QFrame::StyledPanel);
  title->setAutoFillBackground(true);
  title->setBackgroundRole(QPalette::Midlight);
  auto* row = new QHBoxLayout(title);
  row->setContentsMargins(6, 4, 6, 4);

  auto speedButton = [&](const char* name, const QString& icon, const QString& hint) {
    auto* button = new TKtSpeedButton(title);
    button->setObjectName(QString::fromLatin1(name));
    button->SetGlyph(images_, icon);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    return button;
  };
  sbMenu = speedButton("sbMenu", QStringLiteral("menu"), Tr("Main menu"));
  pmMain = new QMenu(sbMenu);
  pmMain->setObjectName(QStringLiteral("pmMain"));
  // The item is made before all others as the fixed point for insertions, which keeps it last in
  // the menu. UpdateExitButton writes its caption.
  pmiQuit = pmMain->addAction(QString());
  pmiQuit->setObjectName(QStringLiteral("pmiQuit"));
  connect(pmiQuit, &QAction::triggered, this, [this] { close(); });
  sbMenu->setMenu(pmMain);
  sbMenu->setPopupMode(QToolButton::InstantPopup);
  row->addWidget(sbMenu);

  laTitle = new QLabel(Tr("Data backups"), title);
  laTitle->setObjectName(QStringLiteral("laTitle"));
  QFont font = laTitle->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  laTitle->setFont(font);
  row->addWidget(laTitle);
  row->addStretch(1);

  cbSysTray = new QCheckBox(Tr("Keep running in background"), title);
  cbSysTray->setObjectName(QStringLiteral("cbSysTray"));
  // The signal also comes when the program sets the box, as InitProgram does. While the window is
  // hidden that leaves WaitActive alone and only refreshes the exit button; in a visible window,
  // IniReloaded can change WaitActive through here.
  connect(cbSysTray, &QCheckBox::toggled, this, [this](bool on) {
    // The user's choice decides whether the program waits for timed slots.
    if (isVisible() && State.Ini()) State.Ini()->WaitActive = on;
    UpdateExitButton();
  });
  row->addWidget(cbSysTray);

  // Lit while the program runs as root; hidden otherwise.
  lmpAdmin = new TLamp(title);
  lmpAdmin->setObjectName(QStringLiteral("lmpAdmin"));
  lmpAdmin->setFixedSize(14, 14);
  lmpAdmin->hide();
  row->addWidget(lmpAdmin);

  sbUtils = speedButton("sbUtils", QStringLiteral("utilities"), Tr("Utility programs"));
  pmUtils = new QMenu(sbUtils);
  pmUtils->setObjectName(QStringLiteral("pmUtils"));
  sbUtils->setMenu(pmUtils);
  sbUtils->setPopupMode(QToolButton::InstantPopup);
  row->addWidget(sbUtils);

  sbExit = speedButton("sbExit", QStringLiteral("exit"), QString());
  sbExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(sbExit, &QToolButton::clicked, this, [this] { close(); });
  row->addWidget(sbExit);
}

void TBuMainForm::BuildPages() {
  pcMain = new QStackedWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  // Their contents come with the pages' own work; the order is the pages' index.
  for (const char* name : {"tsBackup", "tsAutoBackup", "tsScheduler", "tsTools"}) {
    auto* page = new QFrame(pcMain);
    page->setObjectName(QString::fromLatin1(name));
    page->setFrameShape(QFrame::StyledPanel);
    pcMain->addWidget(page);
  }
  pcMain->setCurrentIndex(0);
}

void TBuMainForm::SetDesignedPos(TProgramIniStart& start) const {
  start.DesignedPos.xprim = start.DesignedPos.xmult = 50;
  start.DesignedPos.yprim = start.DesignedPos.ymult = 50;
  start.DesignedPos.w = kDefWidth;
  start.DesignedPos.h = kDefHeight;
  start.DesignedPos.dpi = host_->FormDpi();
  start.MinWidth = kDefWidth * 9 / 10;
  start.MinHeight = kDefHeight * 9 / 10;
  start.MonitorDpi = host_->FormDpi();
}

TPrinterList TBuMainForm::InstalledPrinters() const { return Printers ? Printers() : SystemPrinters(); }

void TBuMainForm::InitProgram() {
  // The printer settings of the program INI, with a printer that is installed.
  TPrinterSettings& printer = VkSettings.PrinterSettings;
  try {
    // Settings that cannot be read do not stop the start: the name is cleared and StartPrinter
    // below chooses without a stored one.
    if (State.Ini()) LoadPrinterSettings(State.Ini()->IniName(), QStringLiteral("Printer"), printer);
  } catch (const std::exception&) {
    printer.PrtName.clear();
  }
  const TPrinterList printers = InstalledPrinters();
  printer.PrtName = StartPrinter(printers.Names, printers.Default, printer.PrtName);
  if (State.Ini()) {
    cbSysTray->setChecked(State.Ini()->SysTray);
    // The current task of the last start, unless this start names one.
    if (State.CurrentTask.isEmpty())
      ExpandTaskPath(State.Ini()->BackupList.LastFile, TaskFileExt(tkBackup), State.CurrentTask);
  }
  BackupPage->LoadList();
  BindAppList();
  ShowStatusBar();
  // The effective user id is taken, since it decides the process's rights, not the id of the user
  // who started it.
  ShowAdminLamp(::geteuid());
  UpdateExitButton();
}

void TBuMainForm::SettingsApplied() {
  BackupPage->update();
  if (VkSettings.ViewSettings.WindowActions & waToolTips) SetShowHints(this, VkSettings.ViewSettings.ShowToolTips);
  ShowStatusBar();
}

void TBuMainForm::IniReloaded() {
  if (State.Ini()) cbSysTray->setChecked(State.Ini()->SysTray);
  BackupPage->LoadList();
  ToolListsChanged();
  SlotsChanged(-1);
  UpdateExitButton();
}

void TBuMainForm::ShowAdminLamp(uid_t euid) {
  lmpAdmin->SetLightOn(euid == 0);
  lmpAdmin->setVisible(euid == 0);
}

void TBuMainForm::ShowStatusBar() {
  StatusPanel[0]->setText(ProgramNameVersion(4));
  StatusPanel[1]->setText(UserNameText());
  const QString& printer = VkSettings.PrinterSettings.PrtName;
  StatusPanel[2]->setText(printer.isEmpty() ? Tr("No printer available") : Tr("Printer") + QStringLiteral(": ") + printer);
  // The menu keeps no pointer to this item, so its object name must stay the one given in
  // BuildMainMenu. Without a printer there is nothing to set up.
  if (auto* item = findChild<QAction*>(QStringLiteral("pmiPrinter"))) item->setEnabled(!printer.isEmpty());
  for (QLabel* panel : StatusPanel) panel->setAccessibleName(panel->text());
  const int pad = 25;
  // Measured after the texts are set: a text 120 pixels wide gets at least 145. The third panel
  // needs no such width, as its stretch takes the rest.
  for (int i = 0; i < 2; ++i)
    StatusPanel[i]->setMinimumWidth(StatusPanel[i]->fontMetrics().horizontalAdvance(StatusPanel[i]->text()) + pad);
}

void TBuMainForm::UpdateExitButton() {
  const bool standby = cbSysTray->isChecked();
  sbExit->SetGlyph(images_, standby ? QStringLiteral("standby") : QStringLiteral("exit"));
  const QString hint = standby ? Tr("Move Vaultkeep to background") : Tr("Close Vaultkeep");
  sbExit->setToolTip(hint);
  sbExit->setText(standby ? Tr("Standby") : Tr("End"));
  pmiQuit->setText(hint);
}

bool TBuMainForm::KeepRunning() const { return cbSysTray->isChecked(); }

void TBuMainForm::SetKeepRunning(bool on) { cbSysTray->setChecked(on); }

bool TBuMainForm::WindowShown() const { return isVisible() && !isMinimized() && !unmapped_; }

// A hidden window is restored to its stored place and shown, one taken off the screen is mapped
// again where it is, and one already shown is only brought to the front. The stored place is thus
// not applied over a place the user has since chosen.
void TBuMainForm::ShowMainWindow() {
  if (!isVisible()) {
    if (State.Ini()) RestoreFormPos(State.Ini()->FormPos, *host_);
    State.WindowShowing();
    DeleteOldLogsOnShow();
    ShowStatusBar();
    UpdateExitButton();
    show();
    // The task list takes the keys until the user moves elsewhere.
    if (!focusWidget()) BackupPage->setFocus();
    // Printers but none chosen: the first one, and the user says which.
    if (PrinterPageDue(InstalledPrinters().Names, VkSettings.PrinterSettings.PrtName)) {
      ShowStatusBar();
      State.EditSettings(ppPrinter);
    }
  } else if (unmapped_) {
    // Mapped again from scratch: a plain show does nothing to a window Qt
    // still counts as visible.
    hide();
    show();
  }
  unmapped_ = false;
  // The native window exists only once the widget has been shown or created, so the filter cannot
  // be counted on in the constructor. exposeWatched_ keeps later calls from installing it again.
  if (!exposeWatched_ && windowHandle()) {
    windowHandle()->installEventFilter(this);
    exposeWatched_ = true;
  }
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// A window hidden on purpose is not exposed either; isVisible is false then, so the flag stays
// clear. Visible but not exposed sets it, and the next exposure clears it. The filter only
// watches: the event goes on as usual.
bool TBuMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Expose events come in the order the window system sent them: the last
  // one says whether the window is on the screen.
  if (event->type() == QEvent::Expose && watched == windowHandle())
    unmapped_ = isVisible() && !windowHandle()->isExposed();
  return QWidget::eventFilter(watched, event);
}

void TBuMainForm::StorePlace() {
  if (!State.Ini()) return;
  SaveFormPos(State.Ini()->FormPos, *host_);
  State.Ini()->FormPos.dpi = host_->FormDpi();
}

// The page is switched step by step rather than through sbBackupClick, which could open a dialog
// for an empty list. The selection comes last, when the list and the page are in place.
void TBuMainForm::ShowTask(const QString& name) {
  // An existing file goes into the list as the current task; the backup page
  // shows it (nothing is asked for a file that is missing).
  BackupPage->MakeCurrentTask(name);
  sbBackup->SetDown(true);
  ShowPageTitle(MainPageTitle(mpBackup));
  SetMainPage(Page(mpBackup));
  BackupPage->SelectCurrentTask();
}

void TBuMainForm::AddBackupTask(const QString& fileName) {
  if (BackupPage) BackupPage->AddBackupTask(fileName);
}

void TBuMainForm::ShowBackupPage() {
  // Both conditions are asked when the queued call runs, since the window may have been hidden or
  // the end requested meanwhile. Qt drops the call if the window is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && !State.EndRequested()) sbBackupClick();
  });
}

bool TBuMainForm::HasModalForm() const { return QApplication::activeModalWidget() != nullptr; }

bool TBuMainForm::WindowOnTop() const {
  if (!WindowShown()) return false;
  // No active window means that the keyboard is with another program, which counts as on top here.
  // A different window of this program, such as a dialog, does not.
  const QWidget* active = QApplication::activeWindow();
  return !active || active == this;
}

void TBuMainForm::ShowProgress() {
  if (!Progress || !Progress->isVisible()) return;
  if (Progress->isMinimized()) Progress->showNormal();
  Progress->raise();
  Progress->activateWindow();
}

void TBuMainForm::ShowScheduleOverview() {
  if (CurrentInfoDialog() || !State.Ini()) return;
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect bounds = screen ? screen->geometry() : QRect();
  // The full and the free area differ where a desktop panel lies: with 1080 rows against 1040 from
  // the same top, the panel is at the bottom. Without a screen both are empty.
  const QRect work = screen ? screen->availableGeometry() : QRect();
  const TModalResult answer = ShowInfoDialog(
      ProgramDisplayName() + BitnessText() + u' ' + ProgramVersion4(), GetSchedulesAsText(State.Ini()->AutoTasks),
      Tr("Control Panel"), [bounds, work](QSize size) { return ScheduleOverviewPos(bounds, work, size); }, true);
  if (answer == mrYes && !WindowShown()) State.ShowBackupTaskPage();
}

// The designed place goes into the INI's FormPos first and is applied from there, so the stored
// and the visible place agree. Without an INI the main window stays put, but the progress window
// and the editor are still reset.
void TBuMainForm::ResetPlaces() {
  if (State.Ini()) {
    TProgramIniStart designed;
    SetDesignedPos(designed);
    State.Ini()->FormPos = designed.DesignedPos;
    RestoreFormPos(State.Ini()->FormPos, *host_);
  }
  if (Progress) {
    Progress->ResetPosition();
    Progress->ResetSize();
  }
  if (State.Editor()) {
    State.Editor()->SetDefaultPos();
    State.Editor()->SetDefaultSize();
  }
}

bool TBuMainForm::EndParallelRuns() {
  // Long enough for a child to cancel its copy and close its pages.
  constexpr int kParallelEndMs = 30000;
  return BackupPage && BackupPage->EndParallelRuns(kParallelEndMs);
}

// The exit button, the quit item, plain Escape and the window frame's close button all arrive
// here, so none of them ends the program by itself.
void TBuMainForm::closeEvent(QCloseEvent* event) {
  // The state decides: hide or end; the window itself stays until the program ends.
  event->ignore();
  State.CloseWindow();
}

void TBuMainForm::keyPressEvent(QKeyEvent* event) {
  if (PageKey(event)) return;
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
