/*
 * Builds the window that edits one backup task and carries data between its widgets, the task
 * object, the list of recent tasks and the stored window settings. The constructor first creates
 * the widgets and keeps plain pointers to them, then translates them, sets start values and
 * connects the handlers. Opening the window runs FormShow, which brings up the task, places the
 * window and shows the current source entry. An edit goes straight into the task and marks it as
 * changed. Leaving the window or taking another task first goes through AskSaveChanges, where the
 * answer 2 means stay. Key presses and a few mouse events arrive through an application-wide event
 * filter that is installed only while the window is shown.
 */
#include "editor/ui/backup_editor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

#include "program/program_requests.h"
#include "editor/source_list.h"
#include "editor/task_checks.h"
#include "engine/core/prompter.h"
#include "editor/ui/editor_controls.h"
#include "editor/ui/filter_dialog.h"
#include "editor/ui/log_dialog.h"
#include "widgets/svg_icons.h"
#include "platform/mount_watch.h"
#include "platform/posix_file.h"
#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "platform/file_find.h"
#include "foundation/format.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "foundation/stream.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/window_placement.h"
#include "program/interaction.h"
#include "program/placeholder_choice.h"
#include "program/program_folders.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "task/backup_task.h"
#include "task/mail_profile_task.h"
#include "task/status_view.h"
#include "widgets/combo_edit_menu.h"
#include "widgets/combo_item_delegate.h"
#include "widgets/folder_tree.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_hints.h"
#include "widgets/show_message_dlg.h"
#include "widgets/style_utils.h"
#include "widgets/translate_component.h"
#include "task/task_kinds.h"

namespace {

// The least width of the right panel, which BuildLayout sets on paRight.
constexpr int kMainSplitterMin = 150;
// The least height of both halves of the directories page, the source list and the selection tabs
// below it.
constexpr int kDirSplitterMin = 50;

// The page is created without a parent. The tab or stacked widget it is added to becomes its
// owner, so a page that is never added would not be freed.
QWidget* Page(const char* name) { return Named(new QWidget, name); }

// The content of Page in a frameless scroll area, so that a narrow window
// scrolls the page instead of pushing the side panel away.
QWidget* ScrolledContent(QWidget* page) {
  // The outer layout holds just the scroll area. The caller puts its own layout on the returned
  // content widget, and groups created with the page as parent move under that widget once they
  // are in its layout.
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  // Without this the content would keep its own size instead of following the width of the page.
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return content;
}

QAction* MenuItem(QMenu* menu, const char* name, const char* caption) {
  return Named(menu->addAction(QString::fromUtf8(caption)), name);
}

// The paTaskLog line stands out from the panel in either look.
const QColor kTaskLogLight(0x41, 0x69, 0xE1);
// FormShow picks one of the two colours through StyledValue when the window is shown for the first
// time.
const QColor kTaskLogDark(0x87, 0xCD, 0xFA);

}  // namespace

// session_ takes a reference to *sessionView_, and dialogs_ binds to *ownDialogs_ when the caller
// passes no dialogs, so both owners must exist first. Members are initialised in the order of
// their declarations in the class, not in the order of this list, so moving a declaration there
// can break this.
TBackupEditor::TBackupEditor(TBackupTask& task, THistoryList& recent, QWidget* parent, TEditorDialogs* dialogs)
    : QDialog(parent),
      task_(task),
      recent_(recent),
      sessionView_(MakeSessionView()),
      session_(task, recent, *sessionView_),
      ownDialogs_(dialogs ? nullptr : std::make_unique<TEditorWindowDialogs>(*this)),
      dialogs_(dialogs ? *dialogs : *ownDialogs_) {
  setObjectName(QStringLiteral("BackupForm"));
  setModal(true);
  // Comes before all that follows, because the later steps use the widget pointers it sets.
  BuildLayout();
  ShowIcons();
  TranslateComponent(this, QStringLiteral("default"));
  // The option page list as wide as its longest title in the window's language.
  lbOptions->setFixedWidth(lbOptions->sizeHintForColumn(0) + 2 * lbOptions->frameWidth() + 8);
  // The design size and proportions the stored ones are measured against.
  // Fits a screen of 1280×800 or 1366×768 below a panel and a title bar.
  Design.DefWidth = 1256;
  Design.DefHeight = 696;
  // The size and the splitter values below are provisional. PlaceWindow replaces them each time
  // the window is shown.
  resize(Design.DefWidth, Design.DefHeight);
  setMinimumSize(900, 600);
  spMain->setSizes({700, 300});
  spDirectories->setSizes({330, 270});
  // The panel shares are kept in thousandths of the whole. At the design width of 1256 a share of
  // 280 gives the right panel about 352 pixels.
  Design.Pcw = PerMille(280, 1000);
  // The file selection pages take what their groups need; the source list the rest.
  Design.Psh = PerMille(780, 1000);
  // These start values are set before the Connect calls, so the handlers attached there do not run
  // for them.
  BuModeCB->setCurrentIndex(0);
  pcDest->setCurrentWidget(tsWin);
  ShowDriveId();
  ConnectDestControls();
  ConnectProcessControls();
  ConnectOptionControls();
  ConnectSourceControls();
  ConnectTypeControls();
  ConnectPreviewCommands();
  ConnectSubDirControls();
  ConnectFilesControls();
  ConnectShortcutControls();  // desktop shortcuts

  connect(sbSaveTask, &QPushButton::clicked, this, [this] { session_.Save(); });
  connect(sbSaveTaskAs, &QPushButton::clicked, this, [this] { session_.SaveAs(true); });
  connect(NewTaskBtn, &QPushButton::clicked, this, [this] {
    // The new task takes over the destination, the choice between folder and FTP, and the FTP
    // parameters now in the window. The answer 2 from AskSaveChanges keeps the present task.
    if (AskSaveChanges() != 2) NewTask(BuZiel->currentText(), rbFtp->isChecked(), task_.Task.Dest.FtpPar);
  });
  connect(LoadTaskBtn, &QPushButton::clicked, this, [this] { OpenTaskClick(); });
  connect(StartBtn, &QPushButton::clicked, this, [this] {
    if (Program.MainWindow) Program.MainWindow->StartBackup();
  });
  // The text goes into the task with each key. Nothing is stored or marked while showingDest_ is
  // set or when the text equals the stored destination, so merely displaying a destination does
  // not turn the task into a changed one.
  connect(BuZiel, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (showingDest_ || task_.Task.Dest.Destination == text) return;
    task_.Task.Dest.Destination = text;
    SetEditStatus(esChanged);
    // The controls follow each key; the destination line, which may reach
    // for a network share, waits until the edit is left.
    if (isVisible()) UpdateTaskControls();
  });
  connect(BuZiel->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (isVisible()) ShowDestination();
  });
  BuildMenus();
  // No default button: Return in a field must not start "New" or another
  // command that can drop the edits (see keyPressEvent).
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->window() == this) b->setAutoDefault(false);
}

// The child widgets are destroyed by the base classes, after the members of this class are gone. A
// text or focus signal sent that late would run a handler on members that no longer exist, so the
// connections are cut here.
TBackupEditor::~TBackupEditor() {
  // Hiding the window still moves the focus, and the combo keeps its text then.
  disconnect(BuZiel, nullptr, this, nullptr);
  // The line edit inside a combo is a sender of its own and needs its own call. A null signal and
  // a null slot cut each connection from that sender to this window.
  disconnect(BuZiel->lineEdit(), nullptr, this, nullptr);
  disconnect(cbZipSize->lineEdit(), nullptr, this, nullptr);
  // hideEvent normally takes the filter off. This covers a window that is destroyed while it is
  // still shown.
  if (keysWatched_) qApp->removeEventFilter(this);
}

// The button bar stands on the left. The column beside it holds the task name, the destination and
// the splitter with the pages and the right panel. The two connections at the end need buttons
// made by BuildButtonBar and BuildRightPanel.
void TBackupEditor::BuildLayout() {
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  root->addWidget(BuildButtonBar());
  auto* column = new QVBoxLayout;
  paTop = Named(new QWidget(this), "paTop");
  auto* top = new QHBoxLayout(paTop);
  top->setContentsMargins(0, 0, 0, 0);
  laTaskName = Named(new QLabel(paTop), "laTaskName");
  // The property keeps the translation from touching widgets whose text is data or a symbol, such
  // as a task name or a path.
  laTaskName->setProperty("vkNoTranslate", true);
  sbMenu = Named(new QToolButton(paTop), "sbMenu");
  sbMenu->setText(QStringLiteral("≡"));
  sbMenu->setProperty("vkNoTranslate", true);
  sbMenu->setToolTip(N_("Open menu"));
  top->addWidget(laTaskName, 1);
  top->addWidget(sbMenu);
  column->addWidget(paTop);
  column->addWidget(BuildDestPanel());

  spMain = Named(new QSplitter(Qt::Horizontal, this), "spMain");
  spMain->setChildrenCollapsible(false);
  pcMain = Named(new QTabWidget(spMain), "pcMain");
  tsDirectories = BuildDirectoriesPage();
  tsSettings = BuildSettingsPage();
  tsOptions = BuildOptionsPage();
  pcMain->addTab(tsDirectories, N_("Directories to be backed up"));
  pcMain->addTab(tsSettings, N_("Task settings"));
  pcMain->addTab(tsOptions, N_("Other options"));
  spMain->addWidget(pcMain);
  spMain->addWidget(BuildRightPanel());
  paRight->setMinimumWidth(kMainSplitterMin);
  column->addWidget(spMain, 1);
  root->addLayout(column, 1);

  // Goes through closeEvent, so the question about unsaved changes is asked here too.
  connect(bbBack, &QPushButton::clicked, this, &QDialog::close);
  // A true result from TimeSchedule closes the editor, and that close can still be stopped in
  // closeEvent. Without a main window the button does nothing.
  connect(sbAuto, &QPushButton::clicked, this, [this] {
    if (Program.MainWindow && Program.MainWindow->TimeSchedule(ScreenBottomLeft(sbAuto))) close();
  });
}

// One icon set is filled with the button icons and the tab icons, loaded in one go and then handed
// out by name. The tools tabs use the names after the first three, so the first of them gets
// "computer" and the second "all". The table holds QAbstractButton because sbMenu is a tool button
// and the others are push buttons.
void TBackupEditor::ShowIcons() {
  // Drawn in the look's text colour: the window is made in the look it shows.
  const std::pair<QAbstractButton*, const char*> buttons[] = {
      {NewTaskBtn, "add"},          {sbSaveTask, "ok"},           {LoadTaskBtn, "doc-open"},
      {LoadListBtn, "documents"},   {sbSaveTaskAs, "doc-save-zip"}, {bbShortcut, "desktop"},
      {ProtBtn, "doc-view"},        {sbScheduler, "task-scheduled"}, {sbAuto, "task-unscheduled"},
      {StartBtn, "b-right"},        {bbBack, "close"},            {UpBtn, "arrow-up"},
      {DownBtn, "arrow-down"},      {RemBtn, "delete"},           {sbMenu, "menu"}};
  QStringList names;
  for (const auto& [button, icon] : buttons) names << QString::fromLatin1(icon);
  const QStringList tabs = {QStringLiteral("folder-up"), QStringLiteral("task-user"), QStringLiteral("utilities"),
                            QStringLiteral("computer"), QStringLiteral("all")};
  imlButtons_ = std::make_unique<TSVGIconItems>(names + tabs);
  LoadSvgIcons({imlButtons_.get()});
  for (const auto& [button, icon] : buttons) {
    button->setIcon(imlButtons_->Icon(QString::fromLatin1(icon)));
    // The arrows and the cross were stand-ins for these images.
    if (button == UpBtn || button == DownBtn || button == RemBtn || button == sbMenu) button->setText(QString());
  }
  // The two limits keep the index inside both the tab widget and the part of the name list meant
  // for it.
  for (int i = 0; i < pcMain->count() && i < 3; ++i) pcMain->setTabIcon(i, imlButtons_->Icon(tabs[i]));
  for (int i = 0; i < pcTools->count() && i < 2; ++i) pcTools->setTabIcon(i, imlButtons_->Icon(tabs[3 + i]));
}

QWidget* TBackupEditor::BuildButtonBar() {
  paButtons = Named(new QWidget(this), "paButtons");
  auto* bar = new QVBoxLayout(paButtons);
  bar->setContentsMargins(0, 0, 0, 0);
  NewTaskBtn = Button(paButtons, "NewTaskBtn", N_("New"));
  sbSaveTask = Button(paButtons, "sbSaveTask", N_("Save"));
  LoadTaskBtn = Button(paButtons, "LoadTaskBtn", N_("Open ..."), N_("Open backup task"));
  LoadListBtn = Button(paButtons, "LoadListBtn", N_("Open"), N_("Recently-opened tasks"));
  pmFiles = Named(new QMenu(LoadListBtn), "pmFiles");
  // A button with a menu opens it when clicked, so LoadListBtn needs no click handler.
  LoadListBtn->setMenu(pmFiles);
  sbSaveTaskAs = Button(paButtons, "sbSaveTaskAs", N_("Save as"));
  bbShortcut = Button(paButtons, "bbShortcut", N_("Shortcut"));
  ProtBtn = Button(paButtons, "ProtBtn", N_("Show log"));
  sbScheduler = Button(paButtons, "sbScheduler", N_("Task Scheduler"));
  sbAuto = Button(paButtons, "sbAuto", N_("Time schedule"));
  for (QPushButton* b : {NewTaskBtn, sbSaveTask, LoadTaskBtn, LoadListBtn, sbSaveTaskAs}) bar->addWidget(b);
  bar->addSpacing(16);
  for (QPushButton* b : {bbShortcut, ProtBtn, sbScheduler, sbAuto}) bar->addWidget(b);
  bar->addStretch(1);
  return paButtons;
}

// The two radio buttons share a parent and therefore exclude each other. They stand for the two
// pages of pcDest, a combo for a folder and a line for an FTP server, while btnDestDir lies
// outside the stack and serves both.
QWidget* TBackupEditor::BuildDestPanel() {
  DestPanel = Named(new QGroupBox(this), "DestPanel");
  pmTask = Named(new QMenu(DestPanel), "pmTask");
  auto* grid = new QGridLayout(DestPanel);
  laDest = Named(new QLabel(N_("Destination:"), DestPanel), "laDest");
  rbWin = Named(new QRadioButton(N_("Local or network"), DestPanel), "rbWin");
  rbFtp = Named(new QRadioButton(N_("FTP server"), DestPanel), "rbFtp");
  rbWin->setChecked(true);
  StartBtn = Button(DestPanel, "StartBtn", N_("Start backup"));
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(laDest);
  kinds->addWidget(rbWin);
  kinds->addWidget(rbFtp);
  kinds->addStretch(1);
  kinds->addWidget(StartBtn);
  grid->addLayout(kinds, 0, 0, 1, 2);

  pcDest = Named(new QStackedWidget(DestPanel), "pcDest");
  tsWin = Page("tsWin");
  tsWin->setToolTip(N_("Destination folder"));
  auto* win = new QHBoxLayout(tsWin);
  win->setContentsMargins(0, 0, 0, 0);
  BuZiel = Named(new THistoryCombo(tsWin), "BuZiel");
  BuZiel->SetMaxItems(kDestHistoryCount);
  BuZiel->setProperty("vkNoTranslate", true);
  // The callback lets an edit made from the menu count as a change to the task.
  AttachComboEditMenu(BuZiel, [this] { task_.EditStatus = esChanged; });
  btnDestTools = Button(tsWin, "btnDestTools", "…");
  btnDestTools->setProperty("vkNoTranslate", true);
  win->addWidget(BuZiel, 1);
  win->addWidget(btnDestTools);
  tsFtp = Page("tsFtp");
  tsFtp->setToolTip(N_("FTP server destination"));
  auto* ftp = new QHBoxLayout(tsFtp);
  ftp->setContentsMargins(0, 0, 0, 0);
  edtFtp = Named(new QLineEdit(tsFtp), "edtFtp");
  // The line only displays the server. Its settings are edited in the FTP dialog.
  edtFtp->setReadOnly(true);
  ftp->addWidget(edtFtp);
  pcDest->addWidget(tsWin);
  pcDest->addWidget(tsFtp);
  btnDestDir = Button(DestPanel, "btnDestDir", N_("Select"));
  grid->addWidget(pcDest, 1, 0);
  grid->addWidget(btnDestDir, 1, 1);

  auto* info = new QHBoxLayout;
  // A label has no click signal. The hand cursor marks it as clickable, and eventFilter catches
  // the mouse release.
  paTaskLog = Named(new QLabel(DestPanel), "paTaskLog");
  paTaskLog->setProperty("vkNoTranslate", true);
  paTaskLog->setCursor(Qt::PointingHandCursor);
  paTaskLog->setToolTip(Tr("Log settings"));  // the line itself is not translated
  lblLastSave = Named(new QLabel(N_("Last backed up:"), DestPanel), "lblLastSave");
  LastBuTime = Named(new QLabel(DestPanel), "LastBuTime");
  lblSum = Named(new QLabel(DestPanel), "lblSum");
  paDriveId = Button(DestPanel, "paDriveId", "");
  // Looks like plain text but stays a button, so it can take the focus and be clicked by key (see
  // HandleKey).
  paDriveId->setFlat(true);
  paDriveId->setProperty("vkNoTranslate", true);
  for (QLabel* l : {LastBuTime, lblSum}) l->setProperty("vkNoTranslate", true);
  info->addWidget(paTaskLog);
  info->addWidget(lblLastSave);
  info->addWidget(LastBuTime);
  info->addStretch(1);
  info->addWidget(lblSum);
  info->addSpacing(12);
  info->addWidget(paDriveId);
  grid->addLayout(info, 2, 0, 1, 2);
  return DestPanel;
}

QWidget* TBackupEditor::BuildDirectoriesPage() {
  QWidget* page = Page("tsDirectories");
  auto* l = new QVBoxLayout(page);
  spDirectories = Named(new QSplitter(Qt::Vertical, page), "spDirectories");
  spDirectories->setChildrenCollapsible(false);
  SelectedDirBox = Named(new QListWidget(spDirectories), "SelectedDirBox");
  SelectedDirBox->setProperty("vkNoTranslate", true);
  SelectedDirBox->setContextMenuPolicy(Qt::CustomContextMenu);
  pmFolder = Named(new QMenu(SelectedDirBox), "pmFolder");
  pmiRescan = MenuItem(pmFolder, "pmiRescan", N_("Rescan selected directory ..."));
  pmFolder->addSeparator();
  pmiReplace = MenuItem(pmFolder, "pmiReplace", N_("Replace selected directory ..."));
  pmiReplDir = MenuItem(pmFolder, "pmiReplDir", N_("Replace directories no longer available ..."));
  pmiRemove = MenuItem(pmFolder, "pmiRemove", N_("Remove all directories no longer available"));
  // The items are enabled just before the menu opens, because rows may have come, gone or become
  // unavailable since the last time. The position is relative to the viewport, so the viewport
  // must map it to the screen.
  connect(SelectedDirBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateReplaceItems();
    pmiRescan->setEnabled(CurrentEntry() != nullptr);
    pmFolder->popup(SelectedDirBox->viewport()->mapToGlobal(pos));
  });
  pnSelections = Named(new QWidget(spDirectories), "pnSelections");
  pnSelections->setMinimumHeight(kDirSplitterMin);
  auto* sel = new QVBoxLayout(pnSelections);
  sel->setContentsMargins(0, 0, 0, 0);
  pcSelection = Named(new QTabWidget(pnSelections), "pcSelection");

  // The page builders must run before the addTab calls below, which use the page pointers they
  // set.
  BuildSubDirPage();
  BuildFilesPage();

  BuildTypesPage();

  pcSelection->addTab(tsSubDir, N_("Subdirectories"));
  pcSelection->addTab(tsFiles, N_("Files"));
  pcSelection->addTab(tsTypes, N_("Types"));
  sel->addWidget(pcSelection);
  auto* listPanel = Named(new QWidget(spDirectories), "paSourceList");
  auto* listRow = new QHBoxLayout(listPanel);
  listRow->setContentsMargins(0, 0, 0, 0);
  auto* moves = new QGridLayout;
  UpBtn = Button(listPanel, "UpBtn", "\u25b2", N_("Move directory one up"));
  DownBtn = Button(listPanel, "DownBtn", "\u25bc", N_("Move directory one down"));
  SortBtn = Button(listPanel, "SortBtn", "A-Z", N_("Sort alphabetically"));
  RemBtn = Button(listPanel, "RemBtn", "\u2716", N_("Remove selected directory from task"));
  int cell = 0;
  for (QPushButton* b : {UpBtn, DownBtn, SortBtn, RemBtn}) {
    b->setProperty("vkNoTranslate", true);
    // Only SortBtn is a toggle that stays pressed. The other three act once for each click.
    b->setCheckable(b == SortBtn);
    // The counter runs through a grid of two columns: UpBtn goes to row 0, column 0, DownBtn to 0,
    // 1, SortBtn to 1, 0 and RemBtn to 1, 1.
    moves->addWidget(b, cell / 2, cell % 2);
    ++cell;
  }
  // The empty third row takes up the spare height and keeps the buttons at the top.
  moves->setRowStretch(2, 1);
  // The list was created as a child of the splitter, which takes such children in at once. Adding
  // it to this layout moves it into listPanel, beside its buttons.
  listRow->addWidget(SelectedDirBox, 1);
  listRow->addLayout(moves);
  // These two calls fix the order in the splitter, with the source list above and the selection
  // tabs below, whatever order the widgets were created in.
  spDirectories->addWidget(listPanel);
  spDirectories->addWidget(pnSelections);
  SelectedDirBox->setMinimumHeight(kDirSplitterMin);
  l->addWidget(spDirectories);
  // The types tab comes and goes with the current row, since only some kinds of source entries can
  // be filtered by type.
  connect(SelectedDirBox, &QListWidget::currentRowChanged, this, [this] {
    pcSelection->setTabVisible(pcSelection->indexOf(tsTypes), TypesAvailable());
  });
  return page;
}

QWidget* TBackupEditor::BuildSettingsPage() {
  QWidget* page = Page("tsSettings");
  auto* l = new QVBoxLayout(ScrolledContent(page));
  auto* mode = new QHBoxLayout;
  mode->addWidget(Named(new QLabel(N_("Backup mode:"), page), "laBuMode"));
  BuModeCB = Named(new QComboBox(page), "BuModeCB");
  // The index counts in this order, and the constructor selects 0, "Update". A new mode put in
  // between would shift the ones after it.
  BuModeCB->addItems({N_("Update"), N_("Full (new)"), N_("Differential"), N_("Incremental")});
  SetOwnerDrawn(BuModeCB);
  mode->addWidget(BuModeCB);
  mode->addStretch(1);
  auto* archive = new QHBoxLayout;
  archive->addWidget(Named(new QLabel(N_("Archive bit:"), page), "laArchiv"));
  UseArchivCB = Named(new QCheckBox(N_("Use"), page), "UseArchivCB");
  ResArchivCB = Named(new QCheckBox(N_("Reset"), page), "ResArchivCB");
  cbArchFile = Named(new QCheckBox(N_("Only files with archive bit set"), page), "cbArchFile");
  archive->addWidget(UseArchivCB);
  archive->addWidget(ResArchivCB);
  archive->addStretch(1);
  auto* archiveOnly = new QHBoxLayout;
  // The indent shows the box as a sub-option of the archive bit line above it.
  archiveOnly->addSpacing(16);
  archiveOnly->addWidget(cbArchFile);
  archiveOnly->addStretch(1);
  // Two columns, so that the page fits a window of a small screen's height.
  auto* left = new QVBoxLayout;
  left->addWidget(BuildMethodGroup(page));
  left->addWidget(BuildProcessGroup(page));
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addLayout(mode);
  right->addLayout(archive);
  right->addLayout(archiveOnly);
  right->addWidget(BuildOtherGroup(page));
  right->addStretch(1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  l->addLayout(columns, 1);
  return page;
}

QWidget* TBackupEditor::BuildOptionsPage() {
  QWidget* page = Page("tsOptions");
  auto* l = new QVBoxLayout(ScrolledContent(page));
  gbSync = Named(new QGroupBox(N_("Synchronize backup directory"), page), "gbSync");
  // A group box without a check mark is not in the tab order by default. This lets it take the
  // focus itself, which HandleKey gives it for ekFocusSync.
  gbSync->setFocusPolicy(Qt::StrongFocus);
  auto* sync = new QVBoxLayout(gbSync);
  cbSync = Named(new QComboBox(gbSync), "cbSync");
  // Index 0 must stay "Off": ShowTaskName takes a higher index as synchronisation being on and
  // marks the task name with "(S)".
  cbSync->addItems({N_("Off"), N_("All files"), N_("Selected files, retain other"), N_("Selected files, delete other")});
  SetOwnerDrawn(cbSync);
  auto* syncRow = new QHBoxLayout;
  sync->addWidget(cbSync);
  rbSyncBefore = Named(new QRadioButton(N_("Before backup"), gbSync), "rbSyncBefore");
  rbSyncAfter = Named(new QRadioButton(N_("After backup"), gbSync), "rbSyncAfter");
  rbSyncAfter->setChecked(true);
  syncRow->addWidget(rbSyncBefore);
  syncRow->addWidget(rbSyncAfter);
  syncRow->addStretch(1);
  sync->addLayout(syncRow);
  cbSyncRecycle = Named(new QCheckBox(N_("Use the trash"), gbSync), "cbSyncRecycle");
  sync->addWidget(cbSyncRecycle);
  auto* groups = new QGridLayout;
  groups->addWidget(gbSync, 0, 0);
  groups->addWidget(BuildSecureGroup(page), 0, 1);
  groups->addWidget(BuildTaskOptions(page), 1, 0, 1, 2);
  l->addLayout(groups);
  l->addWidget(BuildOptionPages(page), 1);
  return page;
}

QWidget* TBackupEditor::BuildRightPanel() {
  paRight = Named(new QWidget, "paRight");
  auto* l = new QVBoxLayout(paRight);
  l->setContentsMargins(0, 0, 0, 0);
  pcTools = Named(new QTabWidget(paRight), "pcTools");
  tsDirs = Page("tsDirs");
  auto* dirs = new QVBoxLayout(tsDirs);
  ShellTreeView = Named(new TFolderTree(tsDirs), "ShellTreeView");
  ShellTreeView->setToolTip(N_("Select directory"));
  ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  pmDir = Named(new QMenu(ShellTreeView), "pmDir");
  itUpdateTree = MenuItem(pmDir, "itUpdateTree", N_("Update"));
  itUpdateTree->setShortcut(QKeySequence(Qt::Key_F6));
  // The key works only while the tree has the focus. For that the action must belong to the tree
  // as well as to the menu, because a closed menu never has the focus.
  itUpdateTree->setShortcutContext(Qt::WidgetShortcut);
  ShellTreeView->addAction(itUpdateTree);
  connect(ShellTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    pmDir->popup(ShellTreeView->viewport()->mapToGlobal(pos));
  });
  auto* folderRow = new QHBoxLayout;
  edFolder = Named(new QLineEdit(tsDirs), "edFolder");
  edFolder->setProperty("vkNoTranslate", true);
  PhPathBtn = Button(tsDirs, "PhPathBtn", "%", N_("Insert placeholder"));
  PhPathBtn->setProperty("vkNoTranslate", true);
  // A click on the button leaves the focus in edFolder, so the caret stays where the placeholder
  // is to go.
  PhPathBtn->setFocusPolicy(Qt::NoFocus);
  folderRow->addWidget(edFolder, 1);
  folderRow->addWidget(PhPathBtn);
  AddBtn = Button(tsDirs, "AddBtn", N_("Add directories\nto task"), N_("Add selected directories to task"));
  btFolder = Button(tsDirs, "btFolder", N_("Select"), N_("Select and add directory to task"));
  dirs->addWidget(ShellTreeView, 1);
  dirs->addLayout(folderRow);
  // The add button on a row of its own: its two lines fit in any language.
  dirs->addWidget(AddBtn);
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(btFolder, 1);
  btAddFile = Button(tsDirs, "btAddFile", N_("Files"), N_("Select and add files to task"));
  addRow->addWidget(btAddFile, 1);
  dirs->addLayout(addRow);
  connect(PhPathBtn, &QPushButton::clicked, this, [this] { PhPathBtnClick(); });
  // The whole path as hint when it does not fit.
  connect(edFolder, &QLineEdit::textChanged, this, [this](const QString& text) {
    edFolder->setToolTip(edFolder->fontMetrics().horizontalAdvance(text) > edFolder->contentsRect().width() ? text
                                                                                                          : QString());
  });

  // Sets tsFTypes, which the second addTab call below needs.
  BuildFileTypesPage();
  pcTools->addTab(tsDirs, N_("Directories"));
  pcTools->addTab(tsFTypes, N_("File types"));
  l->addWidget(pcTools, 1);

  paClose = Named(new QWidget(paRight), "paClose");
  auto* close = new QHBoxLayout(paClose);
  close->setContentsMargins(0, 0, 0, 0);
  bbtInfo = Button(paClose, "bbtInfo", "i", N_("Version info"));
  bbtInfo->setProperty("vkNoTranslate", true);
  bbBack = Button(paClose, "bbBack", N_("Close"));
  close->addWidget(bbtInfo);
  close->addStretch(1);
  close->addWidget(bbBack);
  l->addWidget(paClose);
  return paRight;
}

// Hands the task checks the dialogs they may need as callbacks. They capture this window and must
// not be called after it is gone. The FTP dialog works on the task's own parameters.
TTaskCheckDialogs TBackupEditor::CheckDialogs() {
  TTaskCheckDialogs dialogs;
  dialogs.EditFtpSettings = [this] { return dialogs_.EditFtp(task_.Task.Dest.FtpPar); };
  dialogs.SelectDestDir = [this](const QString& start) {
    return dialogs_.ChooseFolder(Tr("Select destination directory"), start);
  };
  return dialogs;
}

// The file dialogs start in the folder of the current task. A task without a name, or one whose
// folder no longer exists, falls back to TaskFolder.
QString TBackupEditor::StartFolder() const {
  const QString dir = ExtractFilePath(task_.ActTaskName);
  return !task_.ActTaskName.isEmpty() && DirectoryExists(dir) ? dir : TaskFolder;
}

// Runs the editor modally and reads the task name only after it has closed, since the name may
// change while the window is open. The result is empty when NewTask was cancelled or when no file
// of that name exists, as with a task that was never saved.
QString TBackupEditor::NewBackupTask(const QString& dir, bool ftp, const TFtpParams& ftpPar) {
  if (NewTask(dir, ftp, ftpPar) == mrCancel) return QString();
  setSizeGripEnabled(true);
  exec();
  return !task_.ActTaskName.isEmpty() && FileExists(task_.ActTaskName) ? task_.ActTaskName : QString();
}

// A start folder given by the caller takes the place of StartFolder. The tools and selection pages
// go back to their first view even when nothing was opened.
void TBackupEditor::OpenTaskClick(const QString& start) {
  if (AskSaveChanges() != 2) {
    const QString file = dialogs_.ChooseOpenFile(Tr("Select backup task"), start.isEmpty() ? StartFolder() : start);
    if (!file.isEmpty()) OpenTask(file, false);
  }
  pcTools->setCurrentWidget(tsDirs);
  SetSelectionPage(espSubDirs);
}

void TBackupEditor::ImportClick() {
  const QString file = dialogs_.ChooseOpenFile(Tr("Import directories from other task"), StartFolder());
  if (file.isEmpty()) return;
  task_.LoadTaskFile(file, false, iaNone);
  AddRecentTask(recent_, file);
  ShowCurrentEntry();
  // The imported directories are not yet in the file of this task, so it counts as changed.
  SetEditStatus(esChanged);
}

// The user picks entries first, then answers the password question, then names the file. The
// current task stays open throughout, and only the chosen entries go into the new file.
void TBackupEditor::ExportClick() {
  QStringList items;
  for (const auto& entry : task_.SourceList) items << entry->VPath;
  const auto chosen = dialogs_.ChooseEntries(
      Tr("Select directories to be exported"),
      Tr("A new backup task containing all selected directories will be created"), items);
  // No result means the dialog was left, which ends the export silently. An empty choice gets a
  // message instead.
  if (!chosen) return;
  if (chosen->empty()) {
    task_.ShowError(Tr("No directories selected!"));
    return;
  }
  const int fixed = session_.AskFixedPassword();
  const QString file = dialogs_.ChooseSaveFile(Tr("Save as new task for selected directories"), StartFolder());
  if (file.isEmpty()) return;
  // The password answer takes effect only once a file has been chosen, so leaving the file dialog
  // does not apply it.
  session_.ApplyFixedPasswordChoice(fixed);
  task_.SaveTaskFile(file, *chosen);
}

// Asks for the profile, the destination and the task file in turn. The name passed in serves as
// the proposal and is replaced only on success, so a false result leaves it as it was.
bool TBackupEditor::NewTbTask(QString& taskName) {
  const QString profile = dialogs_.ChooseFolder(Tr("Select Thunderbird profile folder to be backed up"),
                                                AddTrailingDelimiter(QDir::homePath()) + QStringLiteral(".thunderbird/"));
  if (profile.isEmpty()) return false;
  // The destination's folder as far as it exists, before any placeholder.
  const QString documents = GetUserDocumentsDir();
  QString start = task_.Task.Dest.Destination;
  // Cuts the destination at its first percent sign. "/data/%x%/b" has it at index 6 and leaves
  // "/data/", while a path without one is kept whole.
  start = start.left(start.indexOf(QLatin1Char('%')) < 0 ? start.size() : start.indexOf(QLatin1Char('%')));
  if (IsVolumeLabelPath(start)) start = ExpandLabelPath(start);
  // A path that is still a volume label after the expansion names no folder to start from, so the
  // documents folder is used. Otherwise that folder is the fallback for NearestExistingDir.
  start = IsVolumeLabelPath(start) ? documents : NearestExistingDir(start, documents);
  const QString dest = dialogs_.ChooseFolder(Tr("Select destination directory"), start);
  if (dest.isEmpty()) return false;
  QString proposed;
  ExpandTaskPath(taskName, TaskFileExt(tkBackup), proposed);
  const QString file = dialogs_.ChooseSaveFile(Tr("Save current task"), proposed);
  // The task is written only after all three dialogs were answered, because the test for an empty
  // name stops the line before the call.
  if (file.isEmpty() || !WriteMailProfileTask(file, profile, dest, task_)) return false;
  taskName = file;
  return true;
}

// The count goes back to 1 only after the user confirms. A task without Prompts keeps its count,
// because nobody can be asked.
void TBackupEditor::ResetCountClick() {
  if (task_.Prompts && task_.Prompts->Confirm(QString(), Tr("Reset backup version count?"), false))
    task_.Task.Info.BackupCount = 1;
}

// Kind 1 selects the log of an FTP backup, and any other value that of a normal one. Without the
// leading :: the name would find this method instead of the free function.
bool TBackupEditor::EditLogSettings(QPoint pos, int logKind, int& logMode, QString& logName) {
  return ::EditLogSettings(pos, logKind == 1 ? lkFtpBackup : lkBackup, logMode, logName);
}

// The overall sum covers the selected entries only, while the labels on the pages show the current
// entry whether it is selected or not. With no current entry only the overall sum is renewed.
void TBackupEditor::ShowTotals() {
  int64_t count = 0, bytes = 0;
  for (const auto& entry : task_.SourceList) {
    if (!entry->Selected) continue;
    // A negative count or size adds nothing to the sum: entries with -1 and 5 files give 5. The
    // same holds for the bytes.
    count += std::max(entry->ICount, 0);
    bytes += std::max<int64_t>(entry->IBytes, 0);
  }
  // The sum is kept in 64 bits but the text function gets an int, so the count is limited to that
  // range before the cast and cannot turn negative.
  const auto counts = [this](int64_t n, int64_t size) {
    return CountTextWithStr(Tr("No files"), Tr("1 file totaling %s"), Tr("%u files totaling %s"),
                            int(std::clamp<int64_t>(n, 0, INT32_MAX)), task_.SizeText(std::max<int64_t>(size, 0)), true);
  };
  lblSum->setText(counts(count, bytes));
  const TExtensionList* current = CurrentEntry();
  if (!current) return;
  IncludeSumme->setText(counts(current->ICount, current->IBytes));
  lblDirTotal->setText(counts(current->ICount, current->IBytes));
  lblFilesTotal->setText(lblDirTotal->text());
  ExcludeSumme->setText(counts(current->ECount, current->EBytes));
  // The update buttons are usable only for an entry that is not rescanned by itself.
  NoAutoUpdate = NeedsManualScan(*current);
  for (QPushButton* b : {btnUpdate, btnFilesUpdate, btnTypesUpdate}) b->setEnabled(NoAutoUpdate);
}

// Refilling the list may leave no row current. The first available one is then chosen before the
// totals are shown, since they depend on the current entry.
void TBackupEditor::ShowCurrentEntry() {
  FillSourceItems();
  if (SelectedDirBox->currentRow() < 0) SelectFirstAvailableSource();
  ShowTotals();
}

void TBackupEditor::ShowOpenedEntry() {
  // A task opens with its current entry's tree and totals, so that a click
  // on that entry (which changes nothing) is not needed to tag a subfolder.
  RefreshCurrentSource(true, task_.Prefs.StartSettings.ScanOnStart, true);
}

QString TBackupEditor::EditBackupTask(const QString& taskName, int pageIndex) {
  // Must be set before exec, whose show event runs FormShow and there brings up the task.
  task_.ActTaskName = taskName;
  // Limits the page to the existing tabs: with three of them 7 becomes 2 and -1 becomes 0.
  // PlaceWindow uses the value once and puts it back to 0.
  ShowPageIndex = std::clamp(pageIndex, 0, pcMain->count() - 1);
  setSizeGripEnabled(true);
  exec();
  return !task_.ActTaskName.isEmpty() && FileExists(task_.ActTaskName) ? task_.ActTaskName : QString();
}

void TBackupEditor::LoadFromIni(const QString& iniName) {
  iniName_ = iniName;
  // The optional lets the object be created in either branch and still live on after the try
  // block.
  std::optional<TUnicodeIniFile> ini;
  try {
    ini.emplace(TUnicodeIniFile::CreateForRead(iniName));
  } catch (const EStreamError&) {
    // The program reports its unreadable INI; the editor starts with its defaults.
    ini.emplace(TUnicodeIniFile::CreateForRead(QString()));
  }
  LoadFromIni(*ini);
  ShellDirDialog()->LoadFromIni(iniName, QStringLiteral("Directories"));
}

void TBackupEditor::LoadFromIni(const TMemIniFile& ini) {
  Settings.LoadFromIni(ini, recent_, Design, Now());
  edFolder->setText(Settings.LastDir);
  BuZiel->AssignList(Settings.DestHistory);
  BuZiel->setEditText(Settings.LastDest);
  // The filter list is emptied first, so that loading the settings again does not double the
  // presets.
  FilterListe->clear();
  for (const TTypeListPreset& preset : Settings.Presets) FilterListe->addItem(preset.Name);
  // Comes after the destination text is set, because that can run the edit handler and mark the
  // task as changed.
  task_.EditStatus = esNew;
  ClearSourceList();
}

void TBackupEditor::SaveToIni(const QString& iniName) {
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
    SaveToIni(ini);
    ini.Save();
  } catch (const std::exception&) {
    // The settings of a window are not worth a message at the program's end.
  }
}

void TBackupEditor::SaveToIni(TMemIniFile& ini) {
  Settings.LastDir = edFolder->text();
  Settings.LastDest = BuZiel->currentText();
  Settings.DestHistory = BuZiel->HistoryList().Strings();
  // Brings the window values in Settings up to date and so has to run before they are written.
  SaveWindowGeometry();
  Settings.SaveToIni(ini, recent_, Now(), !Settings.LastDir.isEmpty() && DirectoryExists(Settings.LastDir));
}

// Takes the present measures of the window for loading and saving its settings. State is 2 for
// maximised, 1 for minimised and 0 for normal, with maximised tested first.
TEditorWindowNow TBackupEditor::Now() const {
  TEditorWindowNow now;
  now.ClientWidth = width();
  now.ClientHeight = height();
  now.RightWidth = paRight->width();
  now.PageHeight = tsDirectories->height();
  now.SelHeight = pnSelections->height();
  // The host takes a window it could also change. The cast is needed because this method is const,
  // and only the resolution is read here.
  now.Dpi = TWidgetFormHost(const_cast<TBackupEditor*>(this)).FormDpi();
  now.State = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  return now;
}

void TBackupEditor::SetDefaultPos() {
  Settings.UForm.FormPos.xprim = Settings.UForm.FormPos.xmult = 50;
  Settings.UForm.FormPos.yprim = Settings.UForm.FormPos.ymult = 50;
  // State 0 keeps PlaceWindow from maximising the window when it restores the position.
  Settings.UForm.ws = 0;
}

void TBackupEditor::SetDefaultSize() {
  Settings.UForm.ws = 0;
  // Sends the next PlaceWindow to the design size instead of the stored one. FormShow clears it
  // afterwards, so it holds for one showing.
  Settings.UForm.UseDefault = true;
}

void TBackupEditor::UpdateLanguage() {
  // The calls below rebuild the texts that are put together at run time, such as the title, the
  // totals and the task name, since they have no fixed source text that could simply be translated
  // again.
  RetranslateComponent(this);
  setWindowTitle(WindowCaption(Tr("Configure backup task"), task_.ActTaskName));
  ArrangeTopControls();
  ShowTotals();
  ShowTaskName();
  pcMain->setCurrentIndex(epDirectories);
  SetSelectionPage(espSubDirs);
  pcTools->setCurrentWidget(tsDirs);
}

void TBackupEditor::ShowTaskControls() {
  // Set before ShowDriveId, which reads it. A question mark stands for a task that has no drive
  // identifier yet.
  DriveId = task_.Task.Dest.DriveId.isEmpty() ? QStringLiteral("?") : task_.Task.Dest.DriveId;
  ShowDriveId();
  ShowDestMode();
  ShowBackupMode();
  ShowDestination();
  ShowProcessing();
}

void TBackupEditor::ShowDriveId() {
  const QString line = Format(Tr("Drive identifier = %s"), {DriveId});
  // The tooltip is built anew from that of the group, so repeated calls do not pile up lines.
  rbDrives->setToolTip(gbMethod->toolTip() + QStringLiteral("\n") + line);
  rbZipDir->setToolTip(gbMethod->toolTip() + QStringLiteral("\n") + line);
  paDriveId->setText(Tr("Drive identifier") + QStringLiteral(": ") + DriveId);
}

void TBackupEditor::ShowStatusWindow(const QString& titel, const QString& text, bool allowBreak, int interval) {
  // With the main window minimised nothing is shown and the editor stays enabled.
  if (Program.MainWindow && Program.MainWindow->MainWindowMinimized()) return;
  if (task_.StatusWindow) task_.StatusWindow->ShowStatus(titel, text, allowBreak, interval);
  // The window is disabled even when the task has no status window. The state is simply switched
  // and not counted, so one HideStatusWindow ends several calls.
  setEnabled(false);
}

void TBackupEditor::HideStatusWindow() {
  if (task_.StatusWindow) task_.StatusWindow->Close();
  setEnabled(true);
  raise();
  // A disabled window loses its focus, so it goes back to the source list if that can take it.
  if (isVisible() && SelectedDirBox->isVisible() && SelectedDirBox->isEnabled()) SelectedDirBox->setFocus();
}

void TBackupEditor::ClearSourceList() {
  // The task's list is emptied before the widget. While the widget drops its rows, a row number
  // can therefore lie beyond the list, which TypesAvailable allows for.
  task_.ClearSourceList();
  LastIndex = -1;
  ClearSubDirTree();
  SelectedDirBox->clear();
  SetSortDirs(false);
}

void TBackupEditor::UpdateReplaceItems() {
  bool available = false, unavailable = false;
  // Each row sets one of the two flags, depending on whether it is enabled. A list with one
  // available and one missing folder turns on all three commands, while a list with only available
  // folders turns on just pmiReplace.
  for (int i = 0; i < SelectedDirBox->count(); ++i)
    (SelectedDirBox->item(i)->flags() & Qt::ItemIsEnabled ? available : unavailable) = true;
  // With no entry at all it adds one.
  pmiReplace->setEnabled(available || SelectedDirBox->count() == 0);
  pmiReplDir->setEnabled(unavailable);
  pmiRemove->setEnabled(unavailable);
}

void TBackupEditor::SelectFirstAvailableSource() {
  for (int i = 0; i < SelectedDirBox->count(); ++i) {
    if (SelectedDirBox->item(i)->flags() & Qt::ItemIsEnabled) {
      SetCurrentSourceRow(i);
      return;
    }
  }
  // With no available row the selection is removed, so that no entry is current.
  SetCurrentSourceRow(-1);
}

// The label shows the short name and the tooltip the full path: for "/x/photos.ext" the label ends
// in "photos". The mark for synchronisation goes on the label only.
void TBackupEditor::ShowTaskName() {
  const QString name = task_.ActTaskName;
  QString line, hint;
  switch (session_.CaptType) {
    case ctNew: line = hint = Tr("New backup task"); break;
    case ctNewTask:
      line = Tr("New task: ") + RemoveFileExt(ExtractFileName(name));
      hint = Tr("New task: ") + name;
      break;
    case ctBuTask:
      line = Tr("Backup task") + QStringLiteral(": ") + RemoveFileExt(ExtractFileName(name));
      hint = Tr("Backup task") + QStringLiteral(": ") + name;
      break;
  }
  if (cbSync->currentIndex() > 0) line += QStringLiteral(" (S)");
  laTaskName->setText(line);
  paTop->setToolTip(hint);
}

void TBackupEditor::FillRecentMenu(QMenu* menu) {
  menu->clear();
  for (const QString& entry : recent_.Strings()) {
    // No "&" shortcuts out of file names.
    QString text = entry;
    // "R&D" becomes "R&&D", which the menu displays as "R&D".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The handler keeps its own copy of the entry as it stands in the list, without the doubled
    // "&", because the loop variable is gone by the time the item is chosen.
    connect(menu->addAction(text), &QAction::triggered, this, [this, entry] { LoadFromListClick(entry); });
  }
}

void TBackupEditor::LoadFromListClick(const QString& entry) {
  QString fileName;
  ExpandTaskPath(entry, TaskFileExt(tkBackup), fileName);
  // The file is looked for before the question about unsaved changes, so a dead entry does not
  // bother the user with it.
  if (!FileExists(fileName)) {
    task_.ShowError(Format(Tr("File\n\"%s\"\nnot found!"), {fileName}));
    recent_.RemString(entry);
    // The list may hold the task as it was entered or in the form TaskNameInFolder gives, so both
    // are removed.
    recent_.RemString(TaskNameInFolder(fileName));
    return;
  }
  if (AskSaveChanges() == 2) return;
  OpenTask(fileName, false);
  SetSelectionPage(espSubDirs);
  pcTools->setCurrentWidget(tsDirs);
}

void TBackupEditor::WatchScreen() {
  QWindow* window = windowHandle();
  // The native window exists only once the window has been shown, which is why showEvent calls
  // this. A dpi_ above 0 means the watch is already set up, so the connections are made once.
  if (!window || dpi_ > 0) return;
  // Drops the connection to the previous screen before making the new one. Otherwise a change on a
  // screen the window has left would still resize it.
  auto follow = [this](QScreen* screen) {
    disconnect(dpiWatch_);
    if (screen)
      dpiWatch_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this](qreal dpi) { SetDpi(qRound(dpi)); });
  };
  // The first value is stored directly and not passed through SetDpi, so it scales nothing.
  dpi_ = qRound(window->screen()->logicalDotsPerInch());
  follow(window->screen());
  connect(window, &QWindow::screenChanged, this, [this, follow](QScreen* screen) {
    follow(screen);
    if (screen) SetDpi(qRound(screen->logicalDotsPerInch()));
  });
}

void TBackupEditor::SetDpi(int dpi) {
  const int old = dpi_;
  dpi_ = dpi;
  DpiChanged(old, dpi);
}

void TBackupEditor::DpiChanged(int oldDpi, int newDpi) {
  int w = width(), h = height();
  // ScaleForDpi works on the two values in place. A false result leaves the window at its size.
  if (!ScaleForDpi(oldDpi, newDpi, w, h)) return;
  resize(w, h);
}

void TBackupEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, for instance when a minimised window is
  // restored. It must not bring up the task again over the user's edits.
  if (!event->spontaneous()) FormShow();
  WatchScreen();
  // The flag keeps the filter from being installed twice and tells hideEvent and the destructor
  // whether there is one to remove.
  if (!keysWatched_) {
    qApp->installEventFilter(this);
    keysWatched_ = true;
  }
}

void TBackupEditor::keyPressEvent(QKeyEvent* event) {
  // Return that a field left unused ends here; on a focused button it presses it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Only a push button that has the focus is clicked. In any other place the key is swallowed,
    // so QDialog never gets to look for a default button.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) button->click();
    event->accept();
    return;
  }
  // Escape takes this way, and QDialog answers it with reject.
  QDialog::keyPressEvent(event);
}

void TBackupEditor::hideEvent(QHideEvent* event) {
  // A minimised window sends a spontaneous hide event and keeps the filter. For a really hidden
  // window it is removed, so the application's events no longer pass through here.
  if (keysWatched_ && !event->spontaneous()) {
    qApp->removeEventFilter(this);
    keysWatched_ = false;
  }
  QDialog::hideEvent(event);
}

void TBackupEditor::FormShow() {
  SetShowHints(this, task_.Prefs.ViewSettings.ShowToolTips);
  // The labels are cleared and the colour is set only at the first showing, but InitTask runs at
  // each one, in both branches.
  if (FirstInit) {
    FirstInit = false;
    wsSave_ = isMaximized() ? 2 : 0;
    QPalette pal = paTaskLog->palette();
    pal.setColor(QPalette::WindowText, StyledValue(kTaskLogLight, kTaskLogDark));
    paTaskLog->setPalette(pal);
    LastBuTime->clear();
    lblSum->clear();
    IncludeSumme->clear();
    ExcludeSumme->clear();
    lblLastSave->hide();
    AddBtn->setText(Tr("Add directories\nto task"));
    LayoutTimeSlotControls();
    LayoutSizeControls();
    InitTask();
    if (FilterListe->count() > 0) FilterListe->setCurrentIndex(0);
  } else {
    InitTask();
  }
  // Needs the task from InitTask, since it also shows the task's name and its current entry.
  PlaceWindow(true);
  ArrangeTopControls();
  raise();
  ShowOptionPage(opLogSettings);
  UpdateSchedulerItems();
  // Cleared only after PlaceWindow has used it, so the next showing restores the stored place
  // again.
  Settings.UForm.UseDefault = false;
  // The focus starts in the page, never on a command: a Return pressed at
  // once must not start "New" (or anything else that drops the task).
  if (pcMain->currentWidget() == tsDirectories)
    SelectedDirBox->setFocus();
  else
    pcMain->setFocus();
}

void TBackupEditor::PlaceWindow(bool restore) {
  if (restore && !Settings.UForm.UseDefault) {
    TWidgetFormHost host(this);
    RestoreFormPos(Settings.UForm.FormPos, host);
    // Comes after the position is restored, so that the window returns to that place when the user
    // leaves the maximised state.
    if (Settings.UForm.ws == 2) showMaximized();
    ApplyPanelProportions();
  } else {
    showNormal();
    resize(Design.DefWidth, Design.DefHeight);
    // Makes the layout take the new size at once. Otherwise the height of the page read in the
    // next line would still be the old one.
    layout()->activate();
    SetPanelSizes(MulDiv(Design.Pcw, width(), 1000), MulDiv(Design.Psh, tsDirectories->height(), 1000));
  }
  SaveWindowGeometry();
  setWindowTitle(WindowCaption(Tr("Configure backup task"), task_.ActTaskName));
  ShowTaskName();
  SetSelectionPage(espSubDirs);
  // The requested page holds for this showing only. The next one starts on the first page unless
  // EditBackupTask asks for another.
  pcMain->setCurrentIndex(ShowPageIndex);
  ShowPageIndex = 0;
  UpdateSourceAvailability();
  pcTools->setCurrentWidget(tsDirs);
  ShowOpenedEntry();
}

void TBackupEditor::SaveWindowGeometry() {
  const TEditorWindowNow now = Now();
  Settings.UForm.ws = now.State;
  // Panel sizes are stored as thousandths of the window, so they fit any later window size: a
  // panel of 314 pixels in a window of 1256 is stored as 250.
  Settings.UForm.CWidth = PerMille(now.RightWidth, now.ClientWidth);
  Settings.UForm.SHeight = PerMille(now.SelHeight, now.PageHeight);
  // The position is kept only from a visible window in its normal state. A maximised or minimised
  // one leaves the last normal place as it was.
  if (now.State == 0 && isVisible()) SaveFormPos(Settings.UForm.FormPos, TWidgetFormHost(this));
}

void TBackupEditor::ApplyPanelProportions() {
  // The sizes below are worked out from present measures, so pending layout changes have to be
  // carried out first.
  layout()->activate();
  SetPanelSizes(RightPanelWidth(Settings.UForm.CWidth, width(), Design.Pcw),
                SelectionPanelHeight(Settings.UForm.SHeight, tsDirectories->height(), Design.Psh));
}

void TBackupEditor::SetPanelSizes(int right, int selection) {
  // The splitters give the rest to the pages and the source list.
  const int across = spMain->width() - spMain->handleWidth();
  // The handle is taken off first. With 1000 pixels left and 280 for the right panel, the pages
  // get 720. A panel wider than the space leaves them 0 rather than a negative size, and the
  // splitter then applies the minimum sizes.
  spMain->setSizes({std::max(across - right, 0), right});
  const int down = spDirectories->height() - spDirectories->handleWidth();
  spDirectories->setSizes({std::max(down - selection, 0), selection});
}

void TBackupEditor::ArrangeTopControls() {
  // The layouts give each radio button the width of its text.
  rbWin->adjustSize();
  rbFtp->adjustSize();
  rbExcludeDirs->adjustSize();
}

void TBackupEditor::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Minimising leaves the value alone, so it tells the state the window had before.
  if (!isMinimized()) wsSave_ = isMaximized() ? 2 : 0;
}

void TBackupEditor::closeEvent(QCloseEvent* event) {
  const int answer = AskSaveChanges();
  if (answer == 2) {
    // An ignored close event keeps the window open with its edits.
    event->ignore();
    return;
  }
  HideStatusWindow();
  // Has to run while the window is still visible, because the position is not stored from a hidden
  // one.
  SaveWindowGeometry();
  QDialog::closeEvent(event);
}

// Escape leads here without a close event before it, so the question, the status window and the
// geometry are dealt with here as well.
void TBackupEditor::reject() {
  // Escape and the close box ask as "Close" does.
  if (AskSaveChanges() == 2) return;
  HideStatusWindow();
  SaveWindowGeometry();
  QDialog::reject();
}

bool TBackupEditor::TypesAvailable() const {
  const int row = SelectedDirBox->currentRow();
  // With no row, or a row the task's list does not have, the types page stays available. The row
  // number serves as the index into SourceList, so both must keep the same order.
  if (row < 0 || row >= int(task_.SourceList.size())) return true;
  return task_.SourceList[size_t(row)]->SubDirMode == sdmNormal;
}

void TBackupEditor::SetSelectionPage(int page) {
  // The page constants are used as indexes into this array, so their values must keep this order.
  // A number outside 0 to 2 changes nothing.
  QWidget* pages[] = {tsSubDir, tsFiles, tsTypes};
  if (page < 0 || page > 2) return;
  pcSelection->setCurrentWidget(pages[page]);
}

// Sees the events of the whole application, so each test checks the watched object first or leaves
// that to the helper it calls. A true result stops the event there.
bool TBackupEditor::eventFilter(QObject* watched, QEvent* event) {
  if (SourceListEvent(watched, event) || RemoveDragEvent(watched, event)) return true;
  // The log line leads to the log settings.
  if (watched == paTaskLog && event->type() == QEvent::MouseButtonRelease && paTaskLog->isEnabled()) {
    ShowOptionsListPage(opLogSettings);
    return true;
  }
  // Where a placeholder goes into the destination: the caret as the user left it.
  if (watched == BuZiel->lineEdit()) {
    // The value -1 means that no caret has been noted since the edit got the focus. Each released
    // key notes it, and leaving the edit notes it only if no key did: a click at position 4
    // followed by leaving gives 4.
    if (event->type() == QEvent::FocusIn) destCaret_ = -1;
    if (event->type() == QEvent::KeyRelease || (event->type() == QEvent::FocusOut && destCaret_ < 0))
      destCaret_ = BuZiel->lineEdit()->cursorPosition();
  }
  // The window is disabled while the status window is shown, so its keys are off during that time.
  if (event->type() == QEvent::KeyPress && isActiveWindow() && isEnabled()) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Menus and other dialogs are windows of their own and keep their keys. The cast also turns
    // down the pass in which the same key is first delivered to the native window, so it is not
    // handled twice.
    if (w && w->window() == this) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (HandleKey(key->key(), key->modifiers())) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Returns true when the key is used up and false to let it go on to the widget. A page number
// below 0 leaves that set of tabs as it is.
bool TBackupEditor::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  const TEditorKeyAction action = EditorKeyAction(key, modifiers);
  if (action.Command == ekNone) return false;
  if (action.Command == ekDriveIdClick) {
    // This key belongs to the drive identifier only while that has the focus. Elsewhere it goes on
    // to the widget.
    if (focusWidget() != paDriveId) return false;
    paDriveId->click();
    return true;
  }
  // The pages are switched before the focus is set, because focusVisible passes over widgets on a
  // hidden page.
  if (action.ToolsPage >= 0) pcTools->setCurrentIndex(action.ToolsPage);
  if (action.MainPage >= 0) pcMain->setCurrentIndex(action.MainPage);
  if (action.SelectionPage == espTypes) {
    // The key still counts as used when the types page is not available for the current entry.
    // Only the selection page and the command are left out.
    if (!TypesAvailable()) return true;
  }
  if (action.SelectionPage >= 0) SetSelectionPage(action.SelectionPage);
  auto focusVisible = [](QWidget* w) {
    if (w->isVisible() && w->isEnabled()) w->setFocus();
  };
  switch (action.Command) {
    case ekFocusSources: focusVisible(SelectedDirBox); break;
    case ekFocusSync: focusVisible(gbSync); break;
    case ekFocusMethod: focusVisible(gbMethod); break;
    case ekFocusAllExcept: focusVisible(rbExcludeDirs); break;
    case ekTypeFilter: focusVisible(IncludeRB); break;
    case ekMainMenu: pmMain->popup(ScreenBottomRight(sbMenu)); break;
    case ekHelperMenu: pmHelper->popup(mapToGlobal(QPoint(width(), 0))); break;
    case ekHelpContext: itmHelpBackupClick(); break;
    case ekHelpOverview: itmHelpOverviewClick(); break;
    case ekControlHint: ShowControlHint(); break;
    case ekUpdateView: UpdateItemClick(); break;
    default: break;  // the pages' commands come with their pages
  }
  return true;
}

void TBackupEditor::PhPathBtnClick() {
  // The picker takes the focus, and the edit its selection with it.
  const int from = edFolder->hasSelectedText() ? edFolder->selectionStart() : edFolder->cursorPosition();
  const int length = int(edFolder->selectedText().size());
  const QString word = SelectPlaceholder(ScreenBottomRight(PhPathBtn), ptPath, QString());
  if (word.isEmpty()) return;
  // One folder chosen in the tree: the placeholder goes into its path, else it is the path.
  if (ShellTreeView->selectedItems().size() < 2) {
    // Brings back the selection noted above, which the insertion then replaces: in "/data/old"
    // with "old" selected, position 6 and length 3, the result is "/data/" followed by the
    // placeholder. With two or more folders selected in the tree the whole line is replaced
    // instead.
    edFolder->setSelection(from, length);
    edFolder->insert(word);
  } else
    edFolder->setText(word);
  ShellTreeView->clearSelection();
}

void TBackupEditor::ShowControlHint() {
  QWidget* focused = focusWidget();
  if (!focused) return;
  QString hint;
  if (focused == SelectedDirBox) {
    QListWidgetItem* item = SelectedDirBox->currentItem();
    if (!item) return;
    // For the source list the hint tells whether the current entry is checked and does not use the
    // tooltip of the list.
    hint = item->checkState() == Qt::Checked ? Tr("Backup of directory enabled") : Tr("Backup of directory disabled");
  } else if (focused == DirTreeView) {
    // DirTreeView has a hint for each node and is tested before the general case for tree views,
    // which shows none.
    ShowDirNodeHint();
    return;
  } else if (qobject_cast<QTreeView*>(focused)) {
    return;
  } else {
    hint = focused->toolTip();
  }
  if (hint.isEmpty()) return;
  const QPoint pos = ScreenBottomLeft(focused);
  dialogs_.ShowHint(pos, hint, false);
}
