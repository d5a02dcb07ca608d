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

#include "sched_tasks/sched_task_command.h"
#include "sched_tasks/ui/sched_task_view.h"
#include "foundation/translation.h"
#include "program/program_texts.h"
#include "program/value_texts.h"
#include "scheduler/task_error.h"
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
  const int width = std::max(edit->width() - 8, 40);
  const QString shown = metrics.elidedText(text, Qt::ElideMiddle, width);
  edit->setText(shown);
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
  lvTasks->header()->setStretchLastSection(false);
  lvTasks->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvTasks->setColumnWidth(1, 81);
  lvTasks->setColumnWidth(2, 121);
  lvTasks->setColumnWidth(3, 121);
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
  tmUpdate->setInterval(1000);
  connect(tmUpdate, &QTimer::timeout, this, [this] { tmUpdateTimer(); });
  connect(lvTasks, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowTaskDetails(item); });
  connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] { done(mrOk); });
  connect(lvTasks->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
  connect(tsStatus, &QCheckBox::clicked, this, [this] { tsStatusClick(); });
  connect(run, &QAbstractButton::clicked, this, [this] { btbRunClick(); });
  connect(del, &QAbstractButton::clicked, this, [this] { btnDeleteClick(); });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

TWinTaskFolder* TSelectSchedTaskDialog::Folder() const { return FWinTask ? FWinTask->TaskFolder() : nullptr; }

TWinRegisteredTask* TSelectSchedTaskDialog::ShownTask() const {
  TWinTaskFolder* folder = Folder();
  if (!folder || SelectedTaskIndex < 0 || SelectedTaskIndex >= folder->TaskCount()) return nullptr;
  // Another window may have read the folder again since: the shown task by its name.
  TWinRegisteredTask* task = folder->Tasks(SelectedTaskIndex);
  return task->TaskName() == shownName_ ? task : nullptr;
}

TModalResult TSelectSchedTaskDialog::Execute(const QString& aTitle, TWinTaskScheduler& aTaskSchedule,
                                             const QString& aFilter, int& aTaskIndex, int& aTrgIndex) {
  setWindowTitle(Tr("Select Scheduled Task") + QStringLiteral(" (") + aTitle + u')');
  FWinTask = &aTaskSchedule;
  FFilter = aFilter;
  SelectedTaskIndex = -1;
  Changed = false;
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
  if (result == mrOk && SelectedTaskIndex < 0 && ConfirmDialog(Tr("No task selected - rectify?"))) return;
  tmUpdate->stop();
  TCommonDialog::done(result);
}

int TSelectSchedTaskDialog::FillTaskList(bool reload) {
  TWinTaskFolder* folder = Folder();
  int remembered = reload ? -1 : SelectedTaskIndex;
  const QSignalBlocker quiet(lvTasks);
  lvTasks->clear();
  if (!folder) return 0;
  if (reload) folder->Refresh();
  const std::vector<TSchedTaskRow> rows = SchedTaskRows(*folder, FFilter, ProgramTaskTextFormats(), LastStatus);
  QTreeWidgetItem* selected = nullptr;
  for (const TSchedTaskRow& r : rows) {
    auto* item = new TSchedTaskItem(QStringList{r.Name, r.Status, r.LastRun, r.NextRun}, 2);
    item->setData(0, kSchedIndexRole, r.TaskIndex);
    item->setData(0, kSchedResultRole, r.LastResult);
    item->setData(0, kSchedMissedRole, r.MissedRuns);
    lvTasks->addTopLevelItem(item);
    if (r.TaskIndex == remembered) selected = item;
  }
  if (sortTag_ >= 0) ApplySort();
  if (!selected && lvTasks->topLevelItemCount() > 0) selected = lvTasks->topLevelItem(0);
  lvTasks->setCurrentItem(selected);
  if (!selected) SelectedTaskIndex = -1;
  else if (reload || selected->data(0, kSchedIndexRole).toInt() != SelectedTaskIndex) ShowTaskDetails(selected);
  return int(rows.size());
}

void TSelectSchedTaskDialog::ShowTaskDetails(QTreeWidgetItem* row) {
  TWinTaskFolder* folder = Folder();
  if (!row || !folder) {
    SelectedTaskIndex = -1;
    return;
  }
  const int index = row->data(0, kSchedIndexRole).toInt();
  if (index < 0 || index >= folder->TaskCount()) return;
  TWinRegisteredTask& task = *folder->Tasks(index);
  TWinTask& def = task.Definition();
  const TTaskTextFormats formats = ProgramTaskTextFormats();
  gbDetails->setTitle(Tr("Properties of task: ") + task.TaskName());
  SetDetail(edUserAccount, def.UserId());
  SetDetail(edComment, def.Description());
  SetDetail(edStatus, def.DateAsString(formats));
  SetDetail(edCreator, def.Author());
  const int action = def.IndexOfApp(FFilter);
  if (action >= 0) {
    TWinTaskAction* exec = def.GetAction(action);
    SetDetail(edApplication, exec->ExecPath());
    SetDetail(edParameters, exec->Arguments());
    SetDetail(edWorkDir, exec->WorkingDirectory());
  }
  const TWinTaskStatus status = SafeStatus(task);
  ShowEnabledState(status);
  UpdateRunButton(status);
  lbTriggers->clear();
  for (int i = 0; i < def.TriggerCount(); ++i)
    lbTriggers->addItem(QString::number(i + 1) + QStringLiteral(": ") + def.GetTrigger(i)->TriggerString(formats));
  SelectedTaskIndex = task.TaskIndex;
  shownName_ = task.TaskName();
}

void TSelectSchedTaskDialog::ShowEnabledState(TWinTaskStatus status) {
  tsStatus->setEnabled(status == tsReady || status == tsDisabled);
  const bool on = status != tsDisabled;
  tsStatus->setChecked(on);
  tsStatus->setText(on ? Tr("Yes") : Tr("No"));
  tsStatus->setStyleSheet(on ? QStringLiteral("QCheckBox::indicator:checked { background: #20a030; }")
                             : QStringLiteral("QCheckBox::indicator:unchecked { background: #d02020; }"));
}

void TSelectSchedTaskDialog::UpdateRunButton(TWinTaskStatus status) {
  auto* run = static_cast<TKtButton*>(btbRun);
  run->setEnabled(status != tsDisabled);
  const bool running = status == tsRunning;
  run->setToolTip(running ? Tr("Stop task") : Tr("Run task"));
  run->SetGlyph(imlGlyphs, running ? QStringLiteral("abort") : QStringLiteral("b-right"));
}

void TSelectSchedTaskDialog::tmUpdateTimer() {
  TWinTaskFolder* folder = Folder();
  if (!folder) return;
  bool unreadable = false;
  if (!SchedStatusesChanged(*folder, LastStatus, unreadable)) return;
  // A task another process deleted: read the folder again, once.
  FillTaskList(unreadable);
  if (TWinRegisteredTask* task = ShownTask()) UpdateRunButton(SafeStatus(*task));
}

void TSelectSchedTaskDialog::tsStatusClick() {
  TWinRegisteredTask* task = ShownTask();
  if (!task) return;
  try {
    task->SetEnabled(tsStatus->isChecked());
  } catch (const ETaskSchedulerError& e) {
    ErrorDialog(e.Message());
  }
  FillTaskList(false);
  if ((task = ShownTask())) {
    ShowEnabledState(SafeStatus(*task));
    UpdateRunButton(SafeStatus(*task));
  }
}

void TSelectSchedTaskDialog::btbRunClick() {
  TWinRegisteredTask* task = ShownTask();
  if (!task) return;
  try {
    const TWinTaskStatus status = SafeStatus(*task);
    const bool run = status == tsReady;
    if ((run || status == tsRunning) && ConfirmDialog(run ? Tr("Run selected task?") : Tr("Stop selected task?"))) {
      // The question lets windows redraw and the folder be read again.
      if ((task = ShownTask())) {
        if (run)
          task->Run();
        else
          task->Stop();
      }
    }
  } catch (const ETaskSchedulerError& e) {
    ErrorDialog(e.Message());
  }
  FillTaskList(false);
  if ((task = ShownTask())) UpdateRunButton(SafeStatus(*task));
  QApplication::processEvents();
}

void TSelectSchedTaskDialog::btnDeleteClick() {
  TWinRegisteredTask* task = ShownTask();
  if (!task) return;
  const QString name = task->TaskName();
  if (!ConfirmDialog(Tr("Delete selected task?"))) return;
  TWinTaskFolder* folder = Folder();
  if (!folder) return;
  if (!folder->DeleteTask(name)) {
    ErrorDialog(folder->ErrorMessage());
    return;
  }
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
    return true;
  }
  return TCommonDialog::eventFilter(watched, event);
}

TModalResult SelectScheduledTask(const QString& aTitle, TWinTaskScheduler& aTaskSchedule, const QString& aFilter,
                                 int& aTaskIndex, int& aTrgIndex) {
  TSelectSchedTaskDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aTitle, aTaskSchedule, aFilter, aTaskIndex, aTrgIndex);
}
