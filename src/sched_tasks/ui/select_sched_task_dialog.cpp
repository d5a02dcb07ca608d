/*
 * Shows the scheduled tasks of an open folder that match a program filter, and lets the user
 * switch, run, stop, delete or choose one. Execute stores the connection and filter, and
 * FillTaskList builds the rows and passes the current one to ShowTaskDetails, which records the
 * task's folder position and name. The switch, run and delete handlers first ask ShownTask whether
 * that name still stands at that position, since the folder may have been read again. A timer
 * compares the task states with LastStatus and refills the list on a change. The choice goes back
 * through Execute's reference parameters.
 */
#include "sched_tasks/ui/select_sched_task_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "sched_tasks/sched_connection.h"
#include "sched_tasks/sched_task_command.h"
#include "sched_tasks/ui/sched_task_view.h"
#include "foundation/translation.h"
#include "program/program_texts.h"
#include "program/value_texts.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"

namespace {

QLineEdit* Detail(QWidget* parent, QFormLayout* form, const char* name, const char* label) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  form->addRow(QString::fromUtf8(label), edit);
  return edit;
}

// Text shortened in the middle to fit Edit; the whole text becomes its hint then.
void SetDetail(QLineEdit* edit, const QString& text) {
  const QFontMetrics metrics(edit->font());
  // Eight pixels of the width stay free, and a very narrow field still counts as 40: a field of
  // 200 gives 192 for the text, one of 30 gives 40.
  const int width = std::max(edit->width() - 8, 40);
  const QString shown = metrics.elidedText(text, Qt::ElideMiddle, width);
  edit->setText(shown);
  // The fields are reused from task to task, so a text that fits must clear the hint or the former
  // task's text would stay in it.
  edit->setToolTip(shown == text ? QString() : text);
}

}  // namespace

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget* parent)
    : TCommonDialog(parent, {"b-right", "abort", "delete", "edit", "cancel"}) {
  setObjectName(QStringLiteral("SelectSchedTaskDialog"));
  setWindowTitle(N_("Select Scheduled Task"));
  resize(760, 560);
  auto* layout = new QVBoxLayout(this);

  lvTasks = new QTreeWidget(this);
  lvTasks->setObjectName(QStringLiteral("lvTasks"));
  lvTasks->setRootIsDecorated(false);
  lvTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  lvTasks->setAllColumnsShowFocus(true);
  lvTasks->setHeaderLabels({N_("Name"), N_("Status"), N_("Last run time"), N_("Next run time")});
  lvTasks->setItemDelegate(new TSchedMarkDelegate(lvTasks));
  lvTasks->header()->setSectionsClickable(true);
  lvTasks->header()->setSortIndicatorShown(true);
  // The name column alone takes the spare width; the other three start at 81, 121 and 121 pixels.
  lvTasks->header()->setStretchLastSection(false);
  lvTasks->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvTasks->setColumnWidth(1, 81);
  lvTasks->setColumnWidth(2, 121);
  lvTasks->setColumnWidth(3, 121);
  // Tooltip events of the rows arrive at the viewport and not at the tree itself, so eventFilter
  // watches the viewport.
  lvTasks->viewport()->installEventFilter(this);
  layout->addWidget(lvTasks, 1);

  gbDetails = new QGroupBox(this);
  gbDetails->setObjectName(QStringLiteral("gbDetails"));
  auto* details = new QHBoxLayout(gbDetails);
  auto* form = new QFormLayout;
  edUserAccount = Detail(gbDetails, form, "edUserAccount", N_("User account:"));
  edComment = Detail(gbDetails, form, "edComment", N_("Description:"));
  edStatus = Detail(gbDetails, form, "edStatus", N_("Created:"));
  edCreator = Detail(gbDetails, form, "edCreator", N_("Creator:"));
  edApplication = Detail(gbDetails, form, "edApplication", N_("Application:"));
  edParameters = Detail(gbDetails, form, "edParameters", N_("Command line parameters:"));
  edWorkDir = Detail(gbDetails, form, "edWorkDir", N_("Start in (optional):"));
  details->addLayout(form, 3);
  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(N_("Time schedule:"), gbDetails));
  lbTriggers = new QListWidget(gbDetails);
  lbTriggers->setObjectName(QStringLiteral("lbTriggers"));
  side->addWidget(lbTriggers, 1);
  auto* switchRow = new QHBoxLayout;
  switchRow->addWidget(new QLabel(N_("Enabled:"), gbDetails));
  tsStatus = new QCheckBox(gbDetails);
  tsStatus->setObjectName(QStringLiteral("tsStatus"));
  switchRow->addWidget(tsStatus);
  switchRow->addStretch(1);
  // Run and delete carry mrNone and act through their handlers, while the edit and close buttons
  // further down carry the results that end the dialog.
  TKtButton* run = AddButton(QStringLiteral("btbRun"), QString(), QStringLiteral("b-right"), mrNone);
  btbRun = run;
  switchRow->addWidget(run);
  TKtButton* del = AddButton(QStringLiteral("btnDelete"), N_("Delete task"), QStringLiteral("delete"), mrNone);
  btnDelete = del;
  switchRow->addWidget(del);
  side->addLayout(switchRow);
  details->addLayout(side, 2);
  layout->addWidget(gbDetails);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* edit = AddButton(QStringLiteral("btbEdit"), N_("Edit task"), QStringLiteral("edit"), mrOk);
  edit->setDefault(true);
  row->addWidget(edit);
  row->addWidget(AddButton(QStringLiteral("btbCancel"), N_("Close"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(row);

  tmUpdate = new QTimer(this);
  tmUpdate->setObjectName(QStringLiteral("tmUpdate"));
  // The timer is only prepared here: showEvent starts it, done and Execute stop it.
  tmUpdate->setInterval(1000);
  connect(tmUpdate, &QTimer::timeout, this, [this] { tmUpdateTimer(); });
  connect(lvTasks, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowTaskDetails(item); });
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { done(mrOk); });
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
  // The signal is clicked and not toggled because ShowEnabledState sets the box from code; with
  // toggled, merely showing a task would call SetEnabled on it.
  connect(tsStatus, &QCheckBox::clicked, this, [this] { tsStatusClick(); });
  connect(run, &QAbstractButton::clicked, this, [this] { btbRunClick(); });
  connect(del, &QAbstractButton::clicked, this, [this] { btnDeleteClick(); });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

int TSelectSchedTaskDialog::ShownTask() const {
  // Another window may have read the folder again since: the shown task by its name.
  if (!FConnection || SelectedTaskIndex < 0) return -1;
  // If position 3 was shown as "A" and holds "B" after another reading of the folder, the result
  // is -1 and the calling handler leaves "B" alone.
  return FConnection->TaskName(SelectedTaskIndex) == shownName_ ? SelectedTaskIndex : -1;
}

// The result of RunModal is not final: it becomes mrYes when no task is shown any more or one was
// deleted, even after OK. aTaskIndex is written whenever the dialog was shown, aTrgIndex only
// after OK; with mrNo both keep the caller's values.
TModalResult TSelectSchedTaskDialog::Execute(const QString& aTitle, TSchedConnection& aTaskSchedule,
                                             const QString& aFilter, int& aTaskIndex, int& aTrgIndex) {
  setWindowTitle(Tr("Select Scheduled Task") + QStringLiteral(" (") + aTitle + u')');
  FConnection = &aTaskSchedule;
  FFilter = aFilter;
  SelectedTaskIndex = -1;
  Changed = false;
  // FillTaskList gives 0 for a closed folder as well as for a filter without matches, so both end
  // here before a window appears.
  if (FillTaskList(true) == 0) return mrNo;
  lvTasks->setCurrentItem(lvTasks->topLevelItem(0));
  TModalResult result = RunModal();
  tmUpdate->stop();
  aTaskIndex = SelectedTaskIndex;
  if (result == mrOk) aTrgIndex = lbTriggers->count() == 0 ? -1 : std::max(lbTriggers->currentRow(), 0);
  if (SelectedTaskIndex < 0 || Changed) result = mrYes;
  return result;
}

void TSelectSchedTaskDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  tmUpdate->start();
}

void TSelectSchedTaskDialog::done(int result) {
  // Yes to the question keeps the dialog open for a choice; no lets it close without a task, which
  // Execute then reports as mrYes.
  if (result == mrOk && SelectedTaskIndex < 0 && ConfirmDialog(Tr("No task selected - rectify?"))) return;
  tmUpdate->stop();
  TCommonDialog::done(result);
}

// Rebuilds the rows and returns their number. With reload the folder is read anew and the first
// row is chosen, since a position from the former reading may now mean another task; without it
// the row of the remembered position is chosen again.
int TSelectSchedTaskDialog::FillTaskList(bool reload) {
  int remembered = reload ? -1 : SelectedTaskIndex;
  // Blocked signals keep clear and setCurrentItem from calling ShowTaskDetails on a list that is
  // still being built; the details are refreshed by the direct call at the end.
  const QSignalBlocker quiet(lvTasks);
  lvTasks->clear();
  if (!FConnection || !FConnection->FolderOpen()) return 0;
  if (reload) FConnection->RefreshFolder();
  // StatesChanged gets the same LastStatus from the timer, so refilling and polling work on one
  // record of the states.
  const std::vector<TSchedTaskRow> rows = FConnection->Rows(FFilter, ProgramTaskTextFormats(), LastStatus);
  QTreeWidgetItem* selected = nullptr;
  for (const TSchedTaskRow& r : rows) {
    auto* item = new TSchedTaskItem(QStringList{r.Name, r.Status, r.LastRun, r.NextRun}, 2);
    // The position travels with the item, because sorting moves rows away from the folder's order.
    item->setData(0, kSchedIndexRole, r.TaskIndex);
    item->setData(0, kSchedResultRole, r.LastResult);
    item->setData(0, kSchedMissedRole, r.MissedRuns);
    lvTasks->addTopLevelItem(item);
    if (r.TaskIndex == remembered) selected = item;
  }
  // The tag starts at 0, column 0 ascending, so the first fill is sorted already. A tag of 18 is
  // 16 + 2: column 2 descending.
  if (sortTag_ >= 0) ApplySort();
  // Taken after sorting, so that the fallback is the row the user sees on top.
  if (!selected && lvTasks->topLevelItemCount() > 0) selected = lvTasks->topLevelItem(0);
  lvTasks->setCurrentItem(selected);
  // When the same task stays selected without a reload its details are not rebuilt, and the
  // schedule marked in lbTriggers survives the refill.
  if (!selected) SelectedTaskIndex = -1;
  else if (reload || selected->data(0, kSchedIndexRole).toInt() != SelectedTaskIndex) ShowTaskDetails(selected);
  return int(rows.size());
}

void TSelectSchedTaskDialog::ShowTaskDetails(QTreeWidgetItem* row) {
  if (!row || !FConnection || !FConnection->FolderOpen()) {
    SelectedTaskIndex = -1;
    return;
  }
  const std::optional<TSchedTaskInfo> task =
      FConnection->Info(row->data(0, kSchedIndexRole).toInt(), FFilter, ProgramTaskTextFormats());
  if (!task) return;
  gbDetails->setTitle(Tr("Properties of task: ") + task->Name);
  SetDetail(edUserAccount, task->UserId);
  SetDetail(edComment, task->Description);
  SetDetail(edStatus, task->Created);
  SetDetail(edCreator, task->Author);
  if (task->RunsProgram) {
    SetDetail(edApplication, task->ExecPath);
    SetDetail(edParameters, task->Arguments);
    SetDetail(edWorkDir, task->WorkDir);
  }
  ShowEnabledState(task->State);
  UpdateRunButton(task->State);
  lbTriggers->clear();
  for (int i = 0; i < task->Schedules.size(); ++i)
    lbTriggers->addItem(QString::number(i + 1) + QStringLiteral(": ") + task->Schedules[i]);
  // Position and name are set together, as ShownTask accepts the position only with the name that
  // belongs to it.
  SelectedTaskIndex = task->Index;
  shownName_ = task->Name;
}

void TSelectSchedTaskDialog::ShowEnabledState(TSchedTaskState status) {
  // Only a ready or a disabled task can be switched. In the other states, running among them, the
  // box shows as on but is locked.
  tsStatus->setEnabled(status == TSchedTaskState::Ready || status == TSchedTaskState::Disabled);
  const bool on = status != TSchedTaskState::Disabled;
  tsStatus->setChecked(on);
  tsStatus->setText(on ? Tr("Yes") : Tr("No"));
  tsStatus->setStyleSheet(on ? QStringLiteral("QCheckBox::indicator:checked { background: #20a030; }")
                             : QStringLiteral("QCheckBox::indicator:unchecked { background: #d02020; }"));
}

void TSelectSchedTaskDialog::UpdateRunButton(TSchedTaskState status) {
  // The header declares btbRun as a plain QWidget; the constructor stored a TKtButton in it, so
  // the cast holds.
  auto* run = static_cast<TKtButton*>(btbRun);
  run->setEnabled(status != TSchedTaskState::Disabled);
  const bool running = status == TSchedTaskState::Running;
  run->setToolTip(running ? Tr("Stop task") : Tr("Run task"));
  run->SetGlyph(imlGlyphs, running ? QStringLiteral("abort") : QStringLiteral("b-right"));
}

void TSelectSchedTaskDialog::tmUpdateTimer() {
  if (!FConnection) return;
  // A state that cannot be read asks for a reload of the folder; a mere change of state refills
  // the rows from the folder as it was read.
  bool unreadable = false;
  if (!FConnection->StatesChanged(LastStatus, unreadable)) return;
  // A task another process deleted: read the folder again, once.
  FillTaskList(unreadable);
  // The refill leaves the details alone when the selected task is the same, so the button has to
  // follow a start or an end here.
  if (const int task = ShownTask(); task >= 0) UpdateRunButton(FConnection->State(task));
}

void TSelectSchedTaskDialog::tsStatusClick() {
  int task = ShownTask();
  if (task < 0) return;
  const QString error = FConnection->SetEnabled(task, tsStatus->isChecked());
  if (!error.isEmpty()) ErrorDialog(error);
  FillTaskList(false);
  if ((task = ShownTask()) >= 0) {
    // The click has flipped the box already; showing the state as read back undoes that when
    // SetEnabled failed.
    ShowEnabledState(FConnection->State(task));
    UpdateRunButton(FConnection->State(task));
  }
}

void TSelectSchedTaskDialog::btbRunClick() {
  int task = ShownTask();
  if (task < 0) return;
  const TSchedTaskState status = FConnection->State(task);
  // The state at the click decides: Ready asks to run, Running asks to stop, and in any other
  // state the list is only refreshed.
  const bool run = status == TSchedTaskState::Ready;
  if ((run || status == TSchedTaskState::Running) &&
      ConfirmDialog(run ? Tr("Run selected task?") : Tr("Stop selected task?"))) {
    // The question lets windows redraw and the folder be read again.
    if ((task = ShownTask()) >= 0) {
      const QString error = run ? FConnection->Run(task) : FConnection->Stop(task);
      if (!error.isEmpty()) ErrorDialog(error);
    }
  }
  FillTaskList(false);
  if ((task = ShownTask()) >= 0) UpdateRunButton(FConnection->State(task));
  QApplication::processEvents();
}

void TSelectSchedTaskDialog::btnDeleteClick() {
  const int task = ShownTask();
  if (task < 0) return;
  // The name is taken before the question, as positions may change while it is open; Delete then
  // works by name.
  const QString name = FConnection->TaskName(task);
  if (!ConfirmDialog(Tr("Delete selected task?"))) return;
  const QString error = FConnection->Delete(name);
  if (!error.isEmpty()) {
    ErrorDialog(error);
    return;
  }
  // From here on Execute answers mrYes however the dialog is closed. With no row left there is
  // nothing to choose, so it closes at once.
  Changed = true;
  if (FillTaskList(true) == 0) done(mrYes);
}

void TSelectSchedTaskDialog::SortBy(int column) { SortSchedTasks(lvTasks, sortTag_, column); }

void TSelectSchedTaskDialog::ApplySort() { ApplySchedTaskSort(lvTasks, sortTag_); }

void TSelectSchedTaskDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QStringLiteral("vk-sched.html#tasks"), [](const QString& text) { ErrorDialog(text); });
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

bool TSelectSchedTaskDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvTasks->viewport() && event->type() == QEvent::ToolTip) {
    ShowSchedResultTip(lvTasks, static_cast<QHelpEvent*>(event));
    // Returning true ends the event here, so the view's own tooltip handling does not follow.
    return true;
  }
  return TCommonDialog::eventFilter(watched, event);
}

TModalResult SelectScheduledTask(const QString& aTitle, TSchedConnection& aTaskSchedule, const QString& aFilter,
                                 int& aTaskIndex, int& aTrgIndex) {
  // The dialog lives for this one call; what the caller keeps are the two indexes and the result.
  TSelectSchedTaskDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aTitle, aTaskSchedule, aFilter, aTaskIndex, aTrgIndex);
}
