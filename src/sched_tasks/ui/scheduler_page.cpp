/*
 * Lists the program's scheduled tasks, shows one schedule of the selected task at a time, and
 * passes commands on to the scheduler connection or the wizard. A row keeps only its folder
 * position and name, and commands on the selected task resolve these anew through SelectedTask.
 * Commands that change tasks finish in ShowScheduledTasks or ShowTaskNamed, which read the folder
 * again, refill the list and reach the details through ShowRow. MaxTrigger and CurrentTrigger
 * remember the schedule shown between these steps. Scheduler, Wizard and the other hooks can be
 * unset, so they are tested before use.
 */
#include "sched_tasks/ui/scheduler_page.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/desktop_program.h"
#include "sched_tasks/sched_task_command.h"
#include "sched_tasks/sched_task_kinds.h"
#include "sched_tasks/sched_task_list.h"
#include "sched_tasks/ui/sched_task_view.h"
#include "sched_tasks/ui/task_schedule_dialog.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "program/program_values.h"
#include "tools/ui/tool_window.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/style_utils.h"

namespace {

QLineEdit* ReadOnly(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  return edit;
}

// The export dialog with the encodings beside the file types; false when cancelled.
bool ChooseXmlExport(QWidget* parent, QString& file, TXmlEncoding& encoding) {
  QFileDialog dialog(parent, Tr("Export Scheduled Task to file"), TaskFolder,
                     Tr("XML files") + QStringLiteral(" (*.xml);;") + Tr("all") + QStringLiteral(" (*)"));
  dialog.setObjectName(QStringLiteral("XmlSaveDialog"));
  // Only Qt's own dialog has a layout that can take the encoding box; a native dialog would not
  // show it.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("xml"));
  auto* codes = new QComboBox(&dialog);
  codes->setObjectName(QStringLiteral("cbEncoding"));
  // The enum value travels as item data, so the choice does not depend on the text shown. The
  // first entry, UTF-16 LE, is the one preselected.
  for (TXmlEncoding e : {xeUtf16LE, xeUtf8}) codes->addItem(XmlEncodingName(e), int(e));
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    // The row is taken before anything is added: the first addWidget makes the grid grow, and a
    // second rowCount would put the box one row below its label.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(Tr("Encoding:"), &dialog), row, 0);
    grid->addWidget(codes, row, 1);
  }
  // On cancel the caller's file and encoding stay as they were.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  file = dialog.selectedFiles().first();
  encoding = TXmlEncoding(codes->currentData().toInt());
  return true;
}

}  // namespace

TSchedulerPage::TSchedulerPage(const TDesktopProgram& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      images_({QStringLiteral("goto-prev-sect"), QStringLiteral("goto-next-sect"), QStringLiteral("add"),
               QStringLiteral("delete"), QStringLiteral("edit"), QStringLiteral("b-right"), QStringLiteral("doc-open"),
               QStringLiteral("doc-save-zip"), QStringLiteral("task-scheduled")}) {
  // The icons are loaded before Build, whose buttons take their glyphs from images_. The two hooks
  // set next are defaults that a caller can replace.
  LoadSvgIcons({&images_});
  WakerAvailable = [] { return SchedWakerFound(); };
  MissingProgram = [] { return SchedProgramMissing(); };
  Build();
}

// The order of the steps matters: BuildScheduleView copies the font of Label14, which
// BuildTaskList makes; BuildContextMenu connects to lvTasks; and ClearTriggerView and the two
// lines after it touch buttons that the earlier steps create.
void TSchedulerPage::Build() {
  auto* layout = new QVBoxLayout(this);
  BuildTaskList(layout);
  // The schedules of the task shown, one at a time, beside its details.
  auto* details = new QHBoxLayout;
  details->addLayout(BuildScheduleView(), 1);
  details->addLayout(BuildTaskDetails(), 1);
  layout->addLayout(details);
  BuildCommandRows(layout);
  BuildContextMenu();
  ClearTriggerView();
  btnExpSched->setEnabled(false);
  bbEditSchedTask->setEnabled(false);
}

// The heading, the note on a missing waker and the list of the program's tasks.
void TSchedulerPage::BuildTaskList(QVBoxLayout* layout) {
  Label14 = new QLabel(Tr("Scheduled tasks that use Vaultkeep"), this);
  Label14->setObjectName(QStringLiteral("Label14"));
  QFont bold = Label14->font();
  bold.setBold(true);
  Label14->setFont(bold);
  layout->addWidget(Label14);
  laWaker = new QLabel(Tr("Scheduled tasks will not start automatically: no systemd user session or cron found"), this);
  laWaker->setObjectName(QStringLiteral("laWaker"));
  laWaker->setWordWrap(true);
  // Hidden until ShowWakerWarning finds a reason to show it.
  laWaker->hide();
  layout->addWidget(laWaker);

  lvTasks = new QTreeWidget(this);
  lvTasks->setObjectName(QStringLiteral("lvTasks"));
  lvTasks->setRootIsDecorated(false);
  lvTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  lvTasks->setAllColumnsShowFocus(true);
  lvTasks->setHeaderLabels({Tr("Name"), Tr("Last run time"), Tr("Next run time")});
  lvTasks->setItemDelegate(new TSchedMarkDelegate(lvTasks));
  lvTasks->header()->setSectionsClickable(true);
  lvTasks->header()->setSortIndicatorShown(true);
  // The spare width goes to the name column instead of the last one, so the two time columns keep
  // the width of 22 digits set below.
  lvTasks->header()->setStretchLastSection(false);
  lvTasks->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column : {1, 2}) lvTasks->setColumnWidth(column, lvTasks->fontMetrics().horizontalAdvance(u'0') * 22);
  // Tool-tip events over the rows go to the viewport and not to the tree itself, so eventFilter
  // has to watch the viewport.
  lvTasks->viewport()->installEventFilter(this);
  lvTasks->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(lvTasks, 1);
}

// A button with Caption, the image Icon and Hint that calls Click, unless nullptr.
TKtButton* TSchedulerPage::NewButton(const char* name, const QString& caption, const QString& icon,
                                     const QString& hint, void (TSchedulerPage::*click)()) {
  auto* b = new TKtButton(this);
  b->setObjectName(QLatin1String(name));
  b->setText(caption);
  if (!icon.isEmpty()) b->SetGlyph(images_, icon);
  if (!hint.isEmpty()) {
    b->setToolTip(hint);
    // A button with an image and no caption has no text to be read out, so the hint also serves as
    // its accessible name.
    b->setAccessibleName(hint);
  }
  // With nullptr the caller connects the button itself, as BuildTaskDetails does for
  // bbEditSchedTask, whose click needs a lambda.
  if (click) connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
  return b;
}

// The schedule shown, its number and its properties, with the buttons to step, add and delete.
QVBoxLayout* TSchedulerPage::BuildScheduleView() {
  auto* schedules = new QVBoxLayout;
  laTrigger = new QLabel(this);
  laTrigger->setObjectName(QStringLiteral("laTrigger"));
  laTrigger->setFont(Label14->font());
  schedules->addWidget(laTrigger);
  paTrgNr = new QLabel(this);
  paTrgNr->setObjectName(QStringLiteral("paTrgNr"));
  paTrgNr->setFrameShape(QFrame::StyledPanel);
  paTrgNr->setAutoFillBackground(true);
  paTrgNr->setBackgroundRole(QPalette::Midlight);
  schedules->addWidget(paTrgNr);
  laTriggerProp = new QLabel(this);
  laTriggerProp->setObjectName(QStringLiteral("laTriggerProp"));
  laTriggerProp->setWordWrap(true);
  laTriggerProp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Room for three lines is kept even when the text is shorter or empty.
  laTriggerProp->setMinimumHeight(laTriggerProp->fontMetrics().lineSpacing() * 3);
  schedules->addWidget(laTriggerProp, 1);
  auto* steps = new QHBoxLayout;
  bbPrevTrigger = NewButton("bbPrevTrigger", QString(), QStringLiteral("goto-prev-sect"), Tr("Previous schedule"),
                         &TSchedulerPage::bbPrevTriggerClick);
  bbNextTrigger = NewButton("bbNextTrigger", QString(), QStringLiteral("goto-next-sect"), Tr("Next schedule"),
                         &TSchedulerPage::bbNextTriggerClick);
  bbNewTrigger = NewButton("bbNewTrigger", QString(), QStringLiteral("add"), Tr("Add new schedule"),
                        &TSchedulerPage::bbNewTriggerClick);
  bbRemTrigger = NewButton("bbRemTrigger", QString(), QStringLiteral("delete"), Tr("Delete schedule"),
                        &TSchedulerPage::bbRemTriggerClick);
  for (TKtButton* b : {bbPrevTrigger, bbNextTrigger, bbNewTrigger, bbRemTrigger}) steps->addWidget(b);
  steps->addStretch(1);
  schedules->addLayout(steps);
  return schedules;
}

// The task's backup task, creation, account and status.
QFormLayout* TSchedulerPage::BuildTaskDetails() {
  auto* form = new QFormLayout;
  auto* taskRow = new QHBoxLayout;
  edBuTask = ReadOnly(this, "edBuTask");
  taskRow->addWidget(edBuTask, 1);
  bbEditSchedTask = NewButton("bbEditSchedTask", QString(), QStringLiteral("edit"), Tr("Edit backup task"), nullptr);
  connect(bbEditSchedTask, &QPushButton::clicked, this, [this] {
    // The field may list several files; the one under the caret is opened. Without the hook or
    // with an empty field the click does nothing.
    if (EditTaskFile && !edBuTask->text().isEmpty()) EditTaskFile(CaretTaskFile());
  });
  taskRow->addWidget(bbEditSchedTask);
  laBuTask = new QLabel(Tr("Backup task:"), this);
  laBuTask->setObjectName(QStringLiteral("laBuTask"));
  laBuTask->setBuddy(edBuTask);
  form->addRow(laBuTask, taskRow);
  edCreated = ReadOnly(this, "edCreated");
  form->addRow(Tr("Created:"), edCreated);
  edUserAccount = ReadOnly(this, "edUserAccount");
  form->addRow(Tr("User account:"), edUserAccount);
  edStatus = ReadOnly(this, "edStatus");
  form->addRow(Tr("Status:"), edStatus);
  return form;
}

// The commands on the program's tasks.
void TSchedulerPage::BuildCommandRows(QVBoxLayout* layout) {
  auto* commands = new QHBoxLayout;
  btnCreateSched = NewButton("btnCreateSched", Tr("New backup as scheduled task"), QStringLiteral("task-scheduled"),
                          QString(), &TSchedulerPage::btnCreateSchedClick);
  btnEditSched = NewButton("btnEditSched", Tr("Edit scheduled task"), QStringLiteral("edit"), QString(),
                        &TSchedulerPage::btnEditSchedClick);
  btbRunWinSched = NewButton("btbRunWinSched", QString(), QStringLiteral("b-right"), Tr("Run selected task immediately"),
                          &TSchedulerPage::pmiRunTaskClick);
  btnDelSched = NewButton("btnDelSched", Tr("Delete scheduled task"), QStringLiteral("delete"), QString(),
                       &TSchedulerPage::btnDelSchedClick);
  btnExpSched = NewButton("btnExpSched", Tr("Export"), QStringLiteral("doc-save-zip"), QString(),
                       &TSchedulerPage::btnExpSchedClick);
  btnImpSched = NewButton("btnImpSched", Tr("Import"), QStringLiteral("doc-open"), QString(),
                       &TSchedulerPage::btnImpSchedClick);
  // New and edit above, their whole captions in every language; delete,
  // run, export and import below.
  for (TKtButton* b : {btnCreateSched, btnEditSched}) commands->addWidget(b);
  commands->addStretch(1);
  layout->addLayout(commands);
  auto* transfer = new QHBoxLayout;
  transfer->addWidget(btnDelSched);
  transfer->addWidget(btbRunWinSched);
  transfer->addStretch(1);
  transfer->addWidget(btnExpSched);
  transfer->addWidget(btnImpSched);
  layout->addLayout(transfer);
}

// The list's context menu, and what clicks on the list do.
void TSchedulerPage::BuildContextMenu() {
  pmSched = new QMenu(this);
  pmSched->setObjectName(QStringLiteral("pmSched"));
  auto item = [this](const char* name, const QString& caption, void (TSchedulerPage::*click)()) {
    QAction* a = pmSched->addAction(caption);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, [this, click] { (this->*click)(); });
    return a;
  };
  item("pmiNewTask", Tr("New backup as scheduled task ..."), &TSchedulerPage::btnCreateSchedClick);
  QAction* edit = item("pmiEditSched", Tr("Edit scheduled task ..."), &TSchedulerPage::btnEditSchedClick);
  QAction* run = item("pmiRunTask", Tr("Run selected task immediately"), &TSchedulerPage::pmiRunTaskClick);
  item("pmiDelSched", Tr("Delete scheduled task ..."), &TSchedulerPage::btnDelSchedClick);
  pmSched->addSeparator();
  pmiShowLog = pmSched->addAction(Tr("Show backup log ..."));
  pmiShowLog->setObjectName(QStringLiteral("pmiShowLog"));
  connect(pmiShowLog, &QAction::triggered, this, [this] {
    // The file is looked up again on the click, by the caret as it then stands, and the log opens
    // only for a file whose ShowLog is set.
    const TSchedTaskFile file = CaretTaskFile();
    if (file.ShowLog && ShowTaskLog) ShowTaskLog(file);
  });
  item("pmiUpdateSched", Tr("Update view"), &TSchedulerPage::pmiUpdateSchedClick);
  connect(pmSched, &QMenu::aboutToShow, this, [this, edit, run] {
    // Edit and run need a task that is still in the folder. Delete stays enabled, as without a
    // selection it opens the wizard instead.
    const bool selected = SelectedTask() >= 0;
    edit->setEnabled(selected);
    run->setEnabled(selected);
    pmiShowLog->setEnabled(CaretTaskFile().ShowLog);
  });
  connect(lvTasks, &QWidget::customContextMenuRequested, this,
          [this](QPoint pos) { pmSched->popup(lvTasks->viewport()->mapToGlobal(pos)); });
  // This also answers selection by keyboard. LoadScheduledTasks and ShowRow block the list's
  // signals, so their own changes do not come through here.
  connect(lvTasks, &QTreeWidget::itemSelectionChanged, this, [this] { lvTasksClick(); });
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { btnEditSchedClick(); });
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortSchedTasks(lvTasks, sortTag_, column); });
}

// The bare file name, without its folder, by which the scheduler's tasks are matched to this
// program. The list, the details and GetSchedIndex all use it, so they agree on which tasks belong
// here. With ProgramFile empty, the running executable gives the name.
QString TSchedulerPage::Filter() const {
  return ExtractFileName(ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile);
}

// The screen position of the widget's lower left corner, where the confirmation questions open.
QPoint TSchedulerPage::Below(QWidget* w) const { return w->mapToGlobal(QPoint(0, w->height())); }

// Gives the number of rows, 0 when the folder could not be read, and -1 without a connection. The
// list is empty in the last two cases, and the callers treat both alike by asking for more than 0
// rows.
int TSchedulerPage::LoadScheduledTasks() {
  // Keeps lvTasksClick from running on a half-filled list. Only signals sent by lvTasks itself are
  // held back; its model and header go on working, so the view still follows the changes.
  const QSignalBlocker quiet(lvTasks);
  lvTasks->clear();
  if (!Scheduler) return -1;
  if (!Scheduler->Reload()) return 0;
  std::vector<TSchedTaskState> statuses;
  // The page's run times in hours and minutes.
  TTaskTextFormats formats = ProgramTaskTextFormats();
  // The list alone uses the short form; SelectedInfo passes the program's formats unchanged for
  // the details.
  formats.LongTime = formats.ShortTime;
  const std::vector<TSchedTaskRow> rows = Scheduler->Rows(Filter(), formats, statuses);
  for (const TSchedTaskRow& r : rows) {
    // The 1 makes both time columns compare as times and leaves column 0 to compare as text.
    auto* item = new TSchedTaskItem(QStringList{r.Name, r.LastRun, r.NextRun}, 1);
    item->setData(0, kSchedIndexRole, r.TaskIndex);
    item->setData(0, kSchedResultRole, r.LastResult);
    item->setData(0, kSchedMissedRole, r.MissedRuns);
    lvTasks->addTopLevelItem(item);
  }
  // Sorting comes after the roles are set and moves the rows, so a row number means nothing before
  // this line and differs from the folder position afterwards.
  ApplySchedTaskSort(lvTasks, sortTag_);
  return int(rows.size());
}

// Selects by folder position and falls back to the first row. If the task at position 5 is sorted
// into row 2, row 2 is chosen; for -1 or an unknown position FindTaskItem gives -1, which std::max
// turns into 0. With no rows, -1 makes ShowRow empty the page.
void TSchedulerPage::ShowScheduledTasks(int aTaskIndex, int aTrgIndex) {
  laTrigger->clear();
  const int rows = LoadScheduledTasks();
  ShowRow(rows > 0 ? std::max(FindTaskItem(aTaskIndex), 0) : -1, aTrgIndex);
}

// Selects by name, for callers whose folder position may be out of date after the folder is read
// again. The name must match in case; one that is gone leaves the first row selected.
void TSchedulerPage::ShowTaskNamed(const QString& name, int aTrgIndex) {
  laTrigger->clear();
  const int rows = LoadScheduledTasks();
  int row = rows > 0 ? 0 : -1;
  for (int i = 0; i < rows; ++i)
    if (lvTasks->topLevelItem(i)->text(0) == name) row = i;
  ShowRow(row, aTrgIndex);
}

// Row counts in the sorted list, not in the scheduler's folder; a negative one clears the details.
// They are also cleared when the task of a valid row can no longer be read.
void TSchedulerPage::ShowRow(int row, int aTrgIndex) {
  if (row >= 0) {
    {
      // Without the block the new selection would run lvTasksClick, which shows schedule 0 first
      // and so reads the task twice.
      const QSignalBlocker quiet(lvTasks);
      lvTasks->setCurrentItem(lvTasks->topLevelItem(row));
    }
    if (const std::optional<TSchedTaskInfo> task = SelectedInfo()) {
      ShowTaskDetails(*task, aTrgIndex);
      return;
    }
  }
  // Nothing of an earlier task stays on the page.
  ClearTriggerView();
  // Zeroed along with the view, so that a later edit does not pass on the schedule index of a task
  // no longer shown.
  MaxTrigger = 0;
  CurrentTrigger = 0;
  for (QLineEdit* edit : {edBuTask, edCreated, edUserAccount, edStatus}) edit->clear();
  laBuTask->setText(Tr("Backup task:"));
  bbEditSchedTask->setEnabled(false);
  btnExpSched->setEnabled(false);
}

// Disables the buttons that need an existing schedule. The button for a new one is left alone,
// since a task without schedules can still be given its first.
void TSchedulerPage::ClearTriggerView() {
  paTrgNr->clear();
  laTriggerProp->clear();
  for (TKtButton* b : {bbPrevTrigger, bbNextTrigger, bbRemTrigger}) b->setEnabled(false);
}

// Finds the row by the position stored in it, because sorting separates the two numbers.
int TSchedulerPage::FindTaskItem(int aTaskIndex) const {
  if (aTaskIndex < 0) return -1;
  for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
    if (lvTasks->topLevelItem(i)->data(0, kSchedIndexRole).toInt() == aTaskIndex) return i;
  return -1;
}

QTreeWidgetItem* TSchedulerPage::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = lvTasks->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

// Gives the task's present folder position, or -1 with no row or no connection. Hold the result
// only until a dialog opens or the folder is read: either can make the number point to another
// task.
int TSchedulerPage::SelectedTask() const {
  QTreeWidgetItem* row = SelectedRow();
  if (!row || !Scheduler) return -1;
  // The folder may have been read again elsewhere: the task by its name, if it is still there.
  return Scheduler->FindTask(row->data(0, kSchedIndexRole).toInt(), row->text(0));
}

// Empty when nothing is selected or the task is gone. A position of 0 or more also proves that
// Scheduler is set, so it is used here without a test.
std::optional<TSchedTaskInfo> TSchedulerPage::SelectedInfo() const {
  const int task = SelectedTask();
  if (task < 0) return std::nullopt;
  return Scheduler->Info(task, Filter(), ProgramTaskTextFormats());
}

void TSchedulerPage::ShowTaskDetails(const TSchedTaskInfo& task, int aTrgIndex) {
  const int count = int(task.Schedules.size());
  laTrigger->setText(ScheduleCountText(task.Name, count));
  // The arguments are read as task files only when the action runs this program. Otherwise the
  // field stays empty, which also disables the edit button below.
  edBuTask->setText(task.RunsProgram ? TaskFilesFromArguments(task.Arguments, TaskFolder) : QString());
  // CaretTaskFile reads the caret, so position 0 makes the first file of the list the one that
  // edit and log act on until the user moves it.
  edBuTask->setCursorPosition(0);
  edBuTask->setToolTip(edBuTask->text());
  laBuTask->setText(SchedTaskListLabel(edBuTask->text()));
  bbEditSchedTask->setEnabled(!edBuTask->text().isEmpty());
  edCreated->setText(task.Created);
  edUserAccount->setText(task.UserId);
  edStatus->setText(task.StateText);
  // Cleared first because ShowTrigger is skipped for a task without schedules, whose step and
  // delete buttons must then stay disabled.
  ClearTriggerView();
  MaxTrigger = count;
  // An index outside the list falls back to the first schedule: with two schedules, 1 is kept,
  // while 2 and -1 both become 0.
  CurrentTrigger = aTrgIndex >= 0 && aTrgIndex < count ? aTrgIndex : 0;
  if (count > 0) ShowTrigger(task, CurrentTrigger);
  btnExpSched->setEnabled(true);
}

// Expects MaxTrigger to be set for this task already. Of three schedules, index 0 enables only
// next, 1 enables both and 2 only previous; a single schedule enables neither.
void TSchedulerPage::ShowTrigger(const TSchedTaskInfo& task, int index) {
  bbPrevTrigger->setEnabled(MaxTrigger >= 2 && index > 0);
  bbNextTrigger->setEnabled(MaxTrigger >= 2 && index < MaxTrigger - 1);
  bbRemTrigger->setEnabled(MaxTrigger > 0);
  // If the list of flags is shorter than the list of schedules, a schedule without a flag counts
  // as enabled.
  paTrgNr->setText(ScheduleCaption(index, task.SchedulesEnabled.value(index, true)));
  laTriggerProp->setText(task.Schedules.value(index));
}

void TSchedulerPage::lvTasksClick() {
  const std::optional<TSchedTaskInfo> task = SelectedInfo();
  if (!task) {
    btnExpSched->setEnabled(false);
    return;
  }
  // A newly selected task starts at its first schedule, whichever one was shown for the task
  // before.
  ShowTaskDetails(*task, 0);
}

void TSchedulerPage::bbPrevTriggerClick() {
  const std::optional<TSchedTaskInfo> task = SelectedInfo();
  if (!task) return;
  // The schedules may have changed since they were shown, so they are counted again before
  // stepping. With CurrentTrigger 4 and only two schedules left, 3 is clamped to 1. The inner
  // std::max keeps the upper bound at 0 when none are left, as std::clamp needs bounds in order.
  MaxTrigger = int(task->Schedules.size());
  CurrentTrigger = std::clamp(CurrentTrigger - 1, 0, std::max(MaxTrigger - 1, 0));
  if (MaxTrigger > 0) ShowTrigger(*task, CurrentTrigger);
}

void TSchedulerPage::bbNextTriggerClick() {
  const std::optional<TSchedTaskInfo> task = SelectedInfo();
  if (!task) return;
  MaxTrigger = int(task->Schedules.size());
  // At the last schedule the step stays put: index 1 of two gives 2, which is clamped back to 1.
  CurrentTrigger = std::clamp(CurrentTrigger + 1, 0, std::max(MaxTrigger - 1, 0));
  if (MaxTrigger > 0) ShowTrigger(*task, CurrentTrigger);
}

// Runs the wizard until it no longer asks for a retry, then shows the task and schedule it
// reports. aIndex is the folder position plus one for a selected task, 0 for none, and -2 for an
// import, where aTask is the XML file. aTrgIndex counts from 0, and -1 asks for a new schedule.
void TSchedulerPage::RunWizard(int aIndex, int aTrgIndex, const QString& aTask) {
  if (!Wizard) return;
  TTaskScheduleDialog& wizard = Wizard();
  int taskNr = 0, trgNr = 0;
  bool retry = false;
  TModalResult result;
  do {
    result = wizard.Execute(aIndex, aTrgIndex, paBackup, TaskFolder, aTask, QString(), taskNr, trgNr, retry);
    // Only an edited task shows the user's entries again.
    retry = aIndex > 0;
  } while (result == mrRetry);
  ShowScheduledTasks(taskNr, trgNr);
}

// Gives what the wizard reports and fills the list again even after a cancel. taskNr receives -1
// when no position came back, and is left untouched when no wizard is bound.
bool TSchedulerPage::NewScheduledTask(const QString& taskNames, int* taskNr) {
  if (!Wizard) return false;
  int task = -1, trigger = 0;
  const bool done = ::NewScheduledTask(Wizard(), TaskFolder, taskNames, &task, &trigger);
  ShowScheduledTasks(task, trigger);
  if (taskNr) *taskNr = task;
  return done;
}

void TSchedulerPage::EditScheduledTask(int aTrgIndex) {
  // The wizard counts tasks from 1, so position 4 is passed as 5, and the -1 of an empty selection
  // becomes 0.
  RunWizard(SelectedTask() + 1, aTrgIndex, state_.CurrentTask);
}

void TSchedulerPage::btnCreateSchedClick() {
  const QStringList files = ChooseBackupTasks ? ChooseBackupTasks() : QStringList();
  if (files.isEmpty()) return;
  QStringList items;
  // The items are joined with commas, so each is quoted to keep a file name that holds a comma in
  // one piece.
  for (const QString& file : files) items << QuoteTaskItem(file);
  NewScheduledTask(items.join(u','));
}

// Opens the wizard on the schedule now shown.
void TSchedulerPage::btnEditSchedClick() { EditScheduledTask(CurrentTrigger); }

void TSchedulerPage::bbNewTriggerClick() { EditScheduledTask(-1); }

void TSchedulerPage::btnDelSchedClick() {
  int task = SelectedTask();
  if (task < 0) {
    // The selection list offers the program's tasks for deletion.
    RunWizard(0, 0, QuoteTaskItem(state_.CurrentTask));
    return;
  }
  if (!ConfirmDialogAt(Below(btnDelSched), Tr("Delete selected task?"))) return;
  // The question may have let the folder be read again: the task anew.
  if ((task = SelectedTask()) < 0) return;
  // Delete takes a name, so the position just resolved is turned into one right before the call.
  const QString error = Scheduler->Delete(Scheduler->TaskName(task));
  if (!error.isEmpty()) ErrorDialog(error);
  // The old position is tried again, which after a deletion may belong to another task; if no row
  // has it, the first row is selected.
  ShowScheduledTasks(task, 0);
}

void TSchedulerPage::bbRemTriggerClick() {
  int task = SelectedTask();
  if (task < 0 || !Wizard || !ConfirmDialogAt(Below(edBuTask), Tr("Delete selected schedule?"))) return;
  // The task is resolved a second time because the folder may have been read again while the
  // question was open.
  if ((task = SelectedTask()) < 0) return;
  // The name is kept because the wizard may leave the task at another folder position, and
  // ShowTaskNamed has to find it afterwards.
  const QString name = Scheduler->TaskName(task);
  TTaskScheduleDialog& wizard = Wizard();
  // The wizard does its work in the condition and is called again as long as it answers mrRetry.
  // The task is counted from 1 here, the schedule from 0.
  while (wizard.DeleteTrigger(task + 1, CurrentTrigger) == mrRetry) {
  }
  ShowTaskNamed(name, 0);
}

void TSchedulerPage::pmiRunTaskClick() {
  const int task = SelectedTask();
  if (task < 0) return;
  // Taken before the start, while the position is known to be right; both the message and the new
  // view need it.
  const QString name = Scheduler->TaskName(task);
  const QString error = RunTask ? RunTask(task) : Scheduler->Run(task);
  if (!error.isEmpty()) ErrorDialogAt(QCursor::pos(), Tr("Could not start task: ") + name);
  // The view is refreshed after a failed start too, and stays on the same schedule if the task
  // still has it.
  ShowTaskNamed(name, CurrentTrigger);
}

void TSchedulerPage::pmiUpdateSchedClick() {
  // The task of the row, wherever another process moved it in the folder.
  QTreeWidgetItem* row = SelectedRow();
  if (row)
    ShowTaskNamed(row->text(0), 0);
  else
    ShowScheduledTasks(-1, 0);
}

void TSchedulerPage::btnExpSchedClick() {
  const int task = SelectedTask();
  if (task < 0) return;
  QString xml;
  // The document is fetched before a file is asked for, so a task that cannot be exported fails
  // before the user has to choose anything, and a change of the folder during the dialog does not
  // alter what is written.
  const QString failed = Scheduler->ExportXml(task, xml);
  if (!failed.isEmpty()) {
    ErrorDialog(failed);
    return;
  }
  QString file;
  // Stands when a ChooseExportFile hook sets only the file.
  TXmlEncoding encoding = xeUtf16LE;
  const bool chosen = ChooseExportFile ? ChooseExportFile(file, encoding) : ChooseXmlExport(this, file, encoding);
  if (!chosen || file.isEmpty()) return;
  const QString error = ExportTaskXml(file, xml, encoding);
  if (!error.isEmpty()) ErrorDialog(file + u'\n' + error);
}

void TSchedulerPage::btnImpSchedClick() {
  QString file;
  if (ChooseImportFile) {
    file = ChooseImportFile();
  } else {
    QFileDialog dialog(this, Tr("Import Scheduled Task from file"), TaskFolder,
                       Tr("XML files") + QStringLiteral(" (*.xml);;") + Tr("all") + QStringLiteral(" (*)"));
    dialog.setObjectName(QStringLiteral("XmlOpenDialog"));
    // The dialog accepts only a file that exists; a name from the hook goes to the wizard without
    // this check.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) file = dialog.selectedFiles().first();
  }
  // The -2 marks the import. As it is not above 0, a retry starts the wizard without the user's
  // earlier entries. A cancelled choice leaves the file empty and the list as it was.
  if (!file.isEmpty()) RunWizard(-2, 0, file);
}

int TSchedulerPage::GetSchedIndex(const QString& taskFile) {
  return ::GetSchedIndex(Scheduler, Filter(), TaskFolder, taskFile);
}

// Chooses between two reasons why tasks would not start by themselves. A text from MissingProgram
// comes first and replaces the general one about systemd and cron, which is used when only the
// waker is absent.
void TSchedulerPage::ShowWakerWarning() {
  const QString missing = Scheduler && MissingProgram ? MissingProgram() : QString();
  laWaker->setText(missing.isEmpty()
                       ? Tr("Scheduled tasks will not start automatically: no systemd user session or cron found")
                       : missing);
  // Red that stands out in the light and in the dark look.
  QPalette red;
  red.setColor(QPalette::WindowText, ReadableOn(QColor(0xa0, 0, 0), palette()));
  laWaker->setPalette(red);
  // Without a connection the note stays hidden, as there are no tasks to warn about. A
  // WakerAvailable hook that is not set counts as a waker being present.
  laWaker->setVisible(Scheduler && (!missing.isEmpty() || (WakerAvailable && !WakerAvailable())));
}

// A read-only field still lets the user move the caret, and that is how one file of several is
// picked for editing or for its log.
TSchedTaskFile TSchedulerPage::CaretTaskFile() const {
  return SchedTaskFileAt(edBuTask->text(), edBuTask->cursorPosition());
}

void TSchedulerPage::FocusNewTask() {
  // A page that is not on screen, such as one on a tab in the background, leaves the focus where
  // it is.
  if (btnCreateSched->isVisible()) btnCreateSched->setFocus(Qt::ShortcutFocusReason);
}

bool TSchedulerPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvTasks->viewport() && event->type() == QEvent::ToolTip) {
    ShowSchedResultTip(lvTasks, static_cast<QHelpEvent*>(event));
    // The event ends here, so the tree does not handle it again and replace or hide the hint just
    // shown.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Whatever is neither tkRestore nor tkVerify becomes paCleanup, so a further kind needs a case of
// its own here.
TVkAction ToolVkAction(TTaskKind kind) {
  return kind == tkRestore ? paRestore : kind == tkVerify ? paVerify : paCleanup;
}

// Enables the window's scheduling only when the scheduler is available and a callback was given;
// an empty std::function counts as false. The window's handler holds its own copy of schedule, so
// the caller's may go, but whatever that callback refers to must live as long as the handler stays
// set. Calling this again with available false removes it.
void BindToolWindowScheduler(TToolWindow& window, TTaskKind kind, bool available,
                             const std::function<void(TVkAction kind, const QString& file)>& schedule) {
  window.SetSchedulerAvailable(available && schedule);
  if (available && schedule)
    window.OnScheduleTask = [schedule, kind](const QString& file) { schedule(ToolVkAction(kind), file); };
  else
    window.OnScheduleTask = nullptr;
}
