/*
 * Shows and edits the automatic backup slots, one at a time, with a list of the coming backups of
 * all slots below. Data passes through rules_.View: ReadView copies the controls into it, the
 * rules work on it and on the INI's slots, and ShowView writes it back to the controls. Changing
 * slots means storing the old one, updating the flags, then showing the new one, in that order,
 * because showing overwrites the controls. Handlers call Ready before they touch the INI, since
 * there may be none.
 */
#include "desktop/ui/auto_backups_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/auto_runs.h"
#include "desktop/main_state.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/list_drawing.h"
#include "desktop/ui/main_form.h"
#include "foundation/format.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "engine/core/prompter.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "widgets/check_boxes.h"
#include "widgets/combo_item_delegate.h"
#include "task/task_kinds.h"

namespace {
const QStringList kImageNames = {QStringLiteral("error")};
}  // namespace

TAutoPage::TAutoPage(TBuMainForm& form, QWidget* parent)
    : QWidget(parent),
      form_(form),
      rules_(VkSettings.LogSettings),
      images_(kImageNames),
      unavailable_(form.State) {
  // The icons are loaded before Build, because BuildScheduleList takes the "error" icon from
  // images_.
  LoadSvgIcons({&images_});
  Build();
}

TAutoPage::~TAutoPage() = default;

// The order matters: the box must exist before the rows, since NewButton makes it the parent, and
// BuildStartRows must create cbAutoStart before BuildRunRows sets its drawing.
void TAutoPage::Build() {
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(BuildSlotButtons());
  gbAutoStart = new QGroupBox(this);
  gbAutoStart->setObjectName(QStringLiteral("gbAutoStart"));
  auto* box = new QVBoxLayout(gbAutoStart);
  box->addLayout(BuildTaskRow());
  BuildStartRows(box);
  box->addLayout(BuildRunRows());
  box->addLayout(BuildRunButtons());
  layout->addWidget(gbAutoStart);
  BuildScheduleList(layout);
}

// A button of the slot's box with Caption and Hint that calls Click.
QPushButton* TAutoPage::NewButton(const char* name, const QString& caption, const QString& hint,
                                  void (TAutoPage::*click)()) {
  auto* b = new QPushButton(caption, gbAutoStart);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  // The lambda drops the checked flag that clicked carries, which the handlers do not take.
  connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
  return b;
}

// The sixteen slot buttons, one checked.
QHBoxLayout* TAutoPage::BuildSlotButtons() {
  auto* slotRow = new QHBoxLayout();
  slotRow->setSpacing(1);
  // A button group is exclusive by default, so checking one slot button releases the one before.
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 16; ++i) {
    auto* b = new QToolButton(this);
    // Object names count from 0, while the text, the Tag and the handler's argument count from 1:
    // AutoTaskBtn0 is slot 1.
    b->setObjectName(QStringLiteral("AutoTaskBtn%1").arg(i));
    b->setText(QString::number(i + 1));
    b->setCheckable(true);
    b->setProperty("Tag", i + 1);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group->addButton(b);
    connect(b, &QToolButton::clicked, this, [this, i] { AutoTaskBtnClick(i + 1); });
    slotRow->addWidget(b);
    AutoTaskBtn[i] = b;
  }
  return slotRow;
}

// The slot's task name with "Select", "Delete" and "Edit backup task".
QHBoxLayout* TAutoPage::BuildTaskRow() {
  auto* nameRow = new QHBoxLayout();
  AutoTaskName = new QLineEdit(gbAutoStart);
  AutoTaskName->setObjectName(QStringLiteral("AutoTaskName"));
  AutoTaskName->setToolTip(Tr("Name of automatic backup"));
  nameRow->addWidget(AutoTaskName, 1);
  nameRow->addWidget(NewButton("bbLoadAutoTask", Tr("Select"), Tr("Select backup task"), &TAutoPage::bbLoadAutoTaskClick));
  nameRow->addWidget(NewButton("bbRemTask", Tr("Delete"), Tr("Delete backup schedule"), &TAutoPage::bbRemTaskClick));
  bbEditTask = NewButton("bbEditTask", Tr("Edit backup task"), Tr("Edit backup task"), &TAutoPage::bbEditTaskClick);
  nameRow->addWidget(bbEditTask);
  return nameRow;
}

// When the slot starts: the schedule, its time and days, a missed start.
void TAutoPage::BuildStartRows(QVBoxLayout* box) {
  startGrid_ = new QGridLayout();
  cbAutoStart = new QComboBox(gbAutoStart);
  cbAutoStart->setObjectName(QStringLiteral("cbAutoStart"));
  cbAutoStart->setToolTip(Tr("Time schedule for backup"));
  // The position of each text is its TAutoStart value: ShowView sets the index from the mode and
  // cbAutoStartCloseUp casts it back. Reordering the texts would change what a choice means.
  cbAutoStart->addItems({Tr("Never"), Tr("Always on logon"), Tr("Daily on logon"), Tr("Daily at selected time"),
                         Tr("Always on logoff"), Tr("On first logon"), Tr("On first logoff"), Tr("By request")});
  // The activated signal comes from the user's choice, not from setCurrentIndex, so ShowView does
  // not set it off.
  connect(cbAutoStart, &QComboBox::activated, this, [this](int index) { cbAutoStartCloseUp(index); });
  laAutoTime = new QLabel(gbAutoStart);
  laAutoTime->setObjectName(QStringLiteral("laAutoTime"));
  dtpAutoTime = new QTimeEdit(gbAutoStart);
  dtpAutoTime->setObjectName(QStringLiteral("dtpAutoTime"));
  dtpAutoTime->setDisplayFormat(QStringLiteral("HH:mm"));
  dtpAutoTime->setToolTip(Tr("Time of day"));
  laAutoTime->setBuddy(dtpAutoTime);
  connect(dtpAutoTime, &QTimeEdit::timeChanged, this, [this] { TimeChanged(); });
  laWeekdays = new QLabel(Tr("on these days of the week"), gbAutoStart);
  laWeekdays->setObjectName(QStringLiteral("laWeekdays"));
  ccWeekdays = new TCheckComboBox(gbAutoStart);
  ccWeekdays->setObjectName(QStringLiteral("ccWeekdays"));
  QStringList shortDays;
  for (const QString& day : {Tr("Monday|Mo"), Tr("Tuesday|Tu"), Tr("Wednesday|We"), Tr("Thursday|Th"), Tr("Friday|Fr"),
                             Tr("Saturday|Sa"), Tr("Sunday|Su")}) {
    ccWeekdays->AddChecked(day, false);
    // The part after the bar is kept: "Monday|Mo" gives "Mo". Untranslated, the seven short names
    // joined by commas take 14 + 6 = 20 characters, so the minimum length below is 21.
    shortDays << day.section(u'|', 1);
  }
  // Wide enough for all seven days checked.
  ccWeekdays->setMinimumContentsLength(int(shortDays.join(u',').size()) + 1);
  ccWeekdays->OnCheckClick = [this](TCheckComboBox*) { TimeChanged(); };
  laWeekdays->setBuddy(ccWeekdays);
  // The weekday label and box are not placed here. ShowView puts them in columns 3 and 4 or in
  // columns 1 and 2, and column 5 takes the spare width.
  startGrid_->addWidget(cbAutoStart, 0, 0);
  startGrid_->addWidget(laAutoTime, 0, 1);
  startGrid_->addWidget(dtpAutoTime, 0, 2);
  startGrid_->setColumnStretch(5, 1);
  box->addLayout(startGrid_);
  cbRunIfMissed = new QCheckBox(Tr("Run on next logon if scheduled start was missed"), gbAutoStart);
  cbRunIfMissed->setObjectName(QStringLiteral("cbRunIfMissed"));
  box->addWidget(cbRunIfMissed);
}

// How the run shows, its priority and last result, and the alternating schedule.
QHBoxLayout* TAutoPage::BuildRunRows() {
  // The run's settings and its last result at the left, the alternating
  // schedule beside them, so that the page fits the window's design size.
  auto* middle = new QHBoxLayout();
  auto* runGrid = new QGridLayout();
  AutoEndCbx = new QComboBox(gbAutoStart);
  AutoEndCbx->setObjectName(QStringLiteral("AutoEndCbx"));
  // The index is what ReadView keeps as AutoEndIndex, so the order of these texts is part of the
  // data.
  AutoEndCbx->addItems({Tr("Wait for prompt"), Tr("Close automatically"), Tr("Not visible"), Tr("Wait only on errors"),
                        Tr("Not visible except on errors")});
  runGrid->addWidget(AutoEndCbx, 0, 0, 1, 2, Qt::AlignLeft);
  auto* laPriority = new QLabel(Tr("Backup priority"), gbAutoStart);
  PriorityCB = new QComboBox(gbAutoStart);
  PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
  PriorityCB->setToolTip(Tr("Process priority for automatic backup"));
  // The order is not by rank: index 0 is Normal, followed by Very low, Low and High. PriorityIndex
  // holds this index, so sorting the texts would change the meaning of the values.
  PriorityCB->addItems({Tr("Normal"), Tr("Very low"), Tr("Low"), Tr("High")});
  laPriority->setBuddy(PriorityCB);
  runGrid->addWidget(laPriority, 1, 0);
  runGrid->addWidget(PriorityCB, 1, 1, Qt::AlignLeft);
  for (QComboBox* combo : {cbAutoStart, AutoEndCbx, PriorityCB}) SetOwnerDrawn(combo);
  runGrid->addWidget(new QLabel(Tr("Last backed up:"), gbAutoStart), 2, 0);
  auto* lastRun = new QHBoxLayout();
  LastAutoBuTime = new QLabel(gbAutoStart);
  LastAutoBuTime->setObjectName(QStringLiteral("LastAutoBuTime"));
  lastRun->addWidget(LastAutoBuTime);
  LastBackupStatus = new QLabel(gbAutoStart);
  LastBackupStatus->setObjectName(QStringLiteral("LastBackupStatus"));
  lastRun->addWidget(LastBackupStatus);
  lastRun->addStretch(1);
  runGrid->addLayout(lastRun, 2, 1);
  laAutoLog = new QLabel(gbAutoStart);
  laAutoLog->setObjectName(QStringLiteral("laAutoLog"));
  runGrid->addWidget(laAutoLog, 3, 0, 1, 2);
  runGrid->setColumnStretch(1, 1);
  // The empty row 4 takes the spare height and keeps the rows above it together at the top.
  runGrid->setRowStretch(4, 1);
  middle->addLayout(runGrid, 1);

  auto* gbSchedInfo = new QGroupBox(Tr("Alternating schedule"), gbAutoStart);
  gbSchedInfo->setObjectName(QStringLiteral("gbSchedInfo"));
  auto* sched = new QVBoxLayout(gbSchedInfo);
  laSchedInfo = new QLabel(gbSchedInfo);
  laSchedInfo->setObjectName(QStringLiteral("laSchedInfo"));
  laSchedInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  sched->addWidget(laSchedInfo, 1);
  bbAltSched = new QPushButton(Tr("Settings"), gbSchedInfo);
  bbAltSched->setObjectName(QStringLiteral("bbAltSched"));
  connect(bbAltSched, &QPushButton::clicked, this, [this] { bbAltSchedClick(); });
  sched->addWidget(bbAltSched, 0, Qt::AlignRight);
  middle->addWidget(gbSchedInfo, 1);
  return middle;
}

// "Show log" and "Run unscheduled backup".
QHBoxLayout* TAutoPage::BuildRunButtons() {
  auto* runRow = new QHBoxLayout();
  runRow->addStretch(1);
  runRow->addWidget(NewButton("bbShowLog", Tr("Show log"), QString(), &TAutoPage::bbShowLogClick));
  runRow->addWidget(NewButton("btbRunAuto", Tr("Run unscheduled backup"), QString(), &TAutoPage::btbRunAutoClick));
  return runRow;
}

// The coming backups of all slots.
void TAutoPage::BuildScheduleList(QVBoxLayout* layout) {
  auto* listRow = new QHBoxLayout();
  listRow->addWidget(new QLabel(Tr("Schedule for coming backups"), this));
  listRow->addStretch(1);
  // NewButton makes the button a child of the box; adding the row to the page's layout moves it to
  // the page.
  listRow->addWidget(
      NewButton("bbSchedList", Tr("Copy list of schedules to clipboard"), QString(), &TAutoPage::bbSchedListClick));
  layout->addLayout(listRow);
  // Due slots do not start while the window is shown: the page says so.
  auto* waitNote = new QLabel(Tr("Timed backups wait while this window is shown; they start once it is closed "
                                 "with \"Keep running in background\"."),
                              this);
  waitNote->setObjectName(QStringLiteral("laWindowWait"));
  waitNote->setWordWrap(true);
  layout->addWidget(waitNote);
  lvSchedules = new QListWidget(this);
  lvSchedules->setObjectName(QStringLiteral("lvSchedules"));
  // The delegate is a child of the list, which deletes it; setItemDelegate alone does not take
  // ownership.
  auto* drawing = new TScheduleListDelegate(images_.Icon(QStringLiteral("error")), lvSchedules);
  drawing->FirstColumn = fontMetrics().horizontalAdvance(QStringLiteral("16th")) * 2;
  lvSchedules->setItemDelegate(drawing);
  connect(lvSchedules, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    lvSchedulesClick(lvSchedules->row(item));
  });
  connect(lvSchedules, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    lvSchedulesDblClick(lvSchedules->row(item));
  });
  layout->addWidget(lvSchedules, 1);
}

// Besides answering whether there is an INI, this renews the pointers in rules_ from the window's
// state. Call it before using the rules or the slots, and again after anything that may have
// replaced the INI, such as a dialog.
bool TAutoPage::Ready() {
  rules_.Ini = form_.State.Ini();
  rules_.Prompts = form_.State.Prompts();
  return rules_.Ini != nullptr;
}

// With no editor set, unavailable_ stands in, so callers get a usable reference without a null
// test.
TaskEditor& TAutoPage::Editor() { return form_.State.Editor() ? *form_.State.Editor() : unavailable_; }

// Takes over the fields the user can edit in place. The start mode is not among them, because
// cbAutoStartCloseUp passes it to SetAutoMode. The mask keeps seven bits, one for each weekday.
void TAutoPage::ReadView() {
  TSlotEditorView& v = rules_.View;
  v.Name = AutoTaskName->text();
  v.Time = dtpAutoTime->time();
  v.WeekDays = int(ccWeekdays->Selected() & 0x7F);
  v.RunIfMissed = cbRunIfMissed->isChecked();
  v.AutoEndIndex = AutoEndCbx->currentIndex();
  v.PriorityIndex = PriorityCB->currentIndex();
}

void TAutoPage::ShowView() {
  // The flag stays set until all controls are filled. Without it, setTime would signal a change,
  // and TimeChanged would call ReadView, which overwrites the view with weekdays and other values
  // still left from the previous slot.
  showing_ = true;
  const TSlotEditorView& v = rules_.View;
  gbAutoStart->setTitle(v.Caption);
  AutoTaskName->setText(v.Name);
  AutoTaskName->setToolTip(v.NameHint.isEmpty() ? Tr("Name of automatic backup") : v.NameHint);
  bbEditTask->setEnabled(v.EditEnabled);
  LastAutoBuTime->setText(v.LastRun);
  LastBackupStatus->setText(v.LastStatus);
  laAutoLog->setText(v.LogText);
  cbAutoStart->setCurrentIndex(int(v.Mode));
  laAutoTime->setText(v.TimeLabel);
  // This can emit timeChanged, which showing_ makes TimeChanged ignore.
  dtpAutoTime->setTime(v.Time);
  laAutoTime->setVisible(v.TimeVisible);
  dtpAutoTime->setVisible(v.TimeVisible);
  ccWeekdays->SetSelected(unsigned(v.WeekDays & 0x7F));
  // Beside the time for a daily time, else in the time's place.
  startGrid_->removeWidget(laWeekdays);
  startGrid_->removeWidget(ccWeekdays);
  startGrid_->addWidget(laWeekdays, 0, v.WeekdaysBesideTime ? 3 : 1);
  startGrid_->addWidget(ccWeekdays, 0, v.WeekdaysBesideTime ? 4 : 2);
  laWeekdays->setVisible(v.WeekdaysVisible);
  ccWeekdays->setVisible(v.WeekdaysVisible);
  ccWeekdays->setFocusPolicy(v.WeekdaysVisible ? Qt::StrongFocus : Qt::NoFocus);
  cbRunIfMissed->setVisible(v.RunIfMissedVisible);
  cbRunIfMissed->setChecked(v.RunIfMissed);
  // The button works only when a handler for the alternating schedule has been set;
  // bbAltSchedClick makes the same test.
  bbAltSched->setEnabled(EditAltSchedule != nullptr);
  // The replacement is done on a copy, so the view keeps its own line ends.
  laSchedInfo->setText(QString(v.SchedInfo).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  AutoEndCbx->setCurrentIndex(v.AutoEndIndex);
  PriorityCB->setCurrentIndex(v.PriorityIndex);
  showing_ = false;
}

// WaitActive is read after UpdateAutoFlags has run. With checkOnly the window's keep-running
// setting can be turned on but not off: a false WaitActive then changes nothing. Without checkOnly
// it follows WaitActive both ways.
void TAutoPage::SyncFlags(bool checkOnly) {
  if (!Ready()) return;
  TProgramIni& ini = *form_.State.Ini();
  UpdateAutoFlags(ini);
  if (!checkOnly || ini.WaitActive) form_.SetKeepRunning(ini.WaitActive);
}

// The controls are read first, because the rules store what is in the view. A negative index means
// no slot is shown and does nothing. Call this before ShowAutoTask, which replaces the contents of
// the controls.
void TAutoPage::StoreAutoTask(int index) {
  if (index < 0 || !Ready()) return;
  ReadView();
  rules_.StoreAutoTask(index);
}

// The rules fill the view and settle the current slot number; the form's copy of it is then
// updated, because AutoTaskBtnClick and lvSchedulesClick store by that copy. What follows uses the
// number from the rules rather than the argument.
void TAutoPage::ShowAutoTask(int index) {
  if (!Ready()) return;
  rules_.ShowAutoTask(index);
  form_.AutoTaskNr = rules_.AutoTaskNr;
  // The setChecked call does not emit clicked, so AutoTaskBtnClick is not entered again from here.
  if (index >= 0 && index < 16) AutoTaskBtn[index]->setChecked(true);
  ShowView();
  UpdateSlotHints();
  UpdateSchedules(rules_.AutoTaskNr);
}

void TAutoPage::UpdateSlotHints() {
  if (!Ready()) return;
  const std::vector<TAutoTask>& autoTasks = form_.State.Ini()->AutoTasks;
  // The loop stops at whichever ends first, the sixteen buttons or the slots of the INI.
  for (int i = 0; i < 16 && i < int(autoTasks.size()); ++i) AutoTaskBtn[i]->setToolTip(autoTasks[size_t(i)].TaskName);
}

void TAutoPage::UpdateSchedules(int selIndex) {
  const QSignalBlocker block(lvSchedules);
  // The list is emptied before the Ready test, so without an INI it shows no old rows.
  lvSchedules->clear();
  if (!Ready()) return;
  for (const TScheduleRow& row : ScheduleRows(form_.State.Ini()->AutoTasks)) {
    auto* item = new QListWidgetItem(row.Text, lvSchedules);
    item->setData(Qt::UserRole, row.Data);
    item->setData(TScheduleListDelegate::kCaptionRole, row.Caption);
    item->setData(TScheduleListDelegate::kDetailRole, row.Detail);
    // Rows without a caption are never made current. The loop does not stop at a match, so if
    // several rows belong to the slot, the last of them ends up selected.
    if (!row.Caption.isEmpty() && RowSlotIndex(row.Data) == selIndex) {
      lvSchedules->setCurrentItem(item);
      lvSchedules->scrollToItem(item);
    }
  }
}

// The tag counts from 1 and the slot index from 0: button 5 shows index 4.
void TAutoPage::AutoTaskBtnClick(int tag) {
  StoreAutoTask(form_.AutoTaskNr);
  SyncFlags(false);
  ShowAutoTask(tag - 1);
}

void TAutoPage::cbAutoStartCloseUp(int index) {
  if (!window()->isVisible() || showing_ || index < 0 || !Ready()) return;
  // The controls are read before the mode changes, so that a name or time just typed is in the
  // view when ShowView writes it back.
  ReadView();
  const bool changed = rules_.SetAutoMode(TAutoStart(index), false);
  // This runs even when the mode was not changed, which sets the box back to the mode the view
  // holds.
  ShowView();
  if (!changed) return;
  UpdateSchedules(rules_.AutoTaskNr);
  SyncFlags(true);
  if (rules_.View.FocusTime) dtpAutoTime->setFocus();
}

// Serves both the time field and the weekday box. It does not call ShowView, so the control being
// edited is left alone while the list below follows each change.
void TAutoPage::TimeChanged() {
  if (showing_ || rules_.AtShowing || !Ready()) return;
  ReadView();
  rules_.TimeChanged();
  UpdateSchedules(rules_.AutoTaskNr);
}

void TAutoPage::bbLoadAutoTaskClick() {
  const int index = rules_.AutoTaskNr;
  if (index < 0 || !Ready()) return;
  const QString question = rules_.ReplaceQuestion(index);
  // An empty question means there is nothing to ask; a refused one leaves the slot as it is.
  if (!question.isEmpty() && form_.State.Prompts() && !form_.State.Prompts()->Confirm(QString(), question, true))
    return;
  // The text before the bar becomes the filter's name and the pattern goes into brackets, as Qt
  // expects: "Backup tasks|*.x" becomes "Backup tasks (*.x)", followed by an entry for all files.
  const QString file =
      ChooseTaskFile ? ChooseTaskFile()
                     : QFileDialog::getOpenFileName(this, Tr("Select backup task"), TaskFolder,
                                                    TryFormat(Tr("Backup tasks|*.%s"), {QString::fromLatin1(TaskKindInfo(tkBackup).Extension)})
                                                            .replace(u'|', QStringLiteral(" ("))
                                                            .append(u')') +
                                                        QStringLiteral(";;") + Tr("all") + QStringLiteral(" (*)"));
  if (file.isEmpty()) return;
  // The file is bound to the slot itself, not to the view, so ShowAutoTask has to load the slot
  // again to bring the new name into the controls.
  BindSlotFile(form_.State.Ini()->AutoTasks[size_t(index)], file);
  ShowAutoTask(index);
  SyncFlags(true);
}

void TAutoPage::bbRemTaskClick() {
  if (!Ready()) return;
  ReadView();
  rules_.RemoveAutoTask();
  ShowView();
  UpdateSchedules(rules_.AutoTaskNr);
  UpdateSlotHints();
  // The call without checkOnly lets keep-running go off again if WaitActive is false after the
  // removal.
  SyncFlags(false);
}

void TAutoPage::bbEditTaskClick() {
  const int index = rules_.AutoTaskNr;
  if (index < 0 || !Ready() || form_.State.Ini()->AutoTasks[size_t(index)].TaskName.isEmpty()) return;
  const QString file = Editor().EditBackupTask(form_.State.Ini()->AutoTasks[size_t(index)].TaskPath, 0);
  // An empty result leaves the current task as it was; the call below follows in either case.
  if (!file.isEmpty()) form_.BackupPage->MakeCurrentTask(file);
  form_.BackupPage->SelectCurrentTask();
}

void TAutoPage::btbRunAutoClick() {
  const int index = rules_.AutoTaskNr;
  TMainState& state = form_.State;
  // ConfirmRun comes last in the chain, so the user is asked only when there is a slot, an INI and
  // a runner.
  if (index < 0 || !Ready() || !state.Auto() || !rules_.ConfirmRun()) return;
  // The edits on the page are stored first, so that the run works with the slot as shown.
  StoreAutoTask(index);
  state.Auto()->TaskActive = true;
  // The slot is named by its number from 1: index 4 is passed as "#5". TaskActive is set around
  // this call and cleared after it.
  state.Auto()->RunAutoTasks(QStringLiteral("#") + QString::number(index + 1), amRequest, state.BuThPr(), iaPrompt);
  state.Auto()->TaskActive = false;
  // The slot is shown again after the run, which loads its last run and status into the view.
  ShowAutoTask(index);
}

void TAutoPage::bbShowLogClick() {
  const int index = rules_.AutoTaskNr;
  if (index < 0 || !Ready()) return;
  QString file;
  // The log's name goes into file, worked out from the slot's task path and the directory
  // settings.
  GetTaskLogName(form_.State.Ini()->AutoTasks[size_t(index)].TaskPath, VkSettings.Directories, file);
  form_.BackupPage->ShowLog(file);
}

void TAutoPage::bbAltSchedClick() {
  const int index = rules_.AutoTaskNr;
  if (index < 0 || !EditAltSchedule || !Ready()) return;
  // Storing also fills the view from the controls, so the ShowView at the end puts back what the
  // user had typed.
  StoreAutoTask(index);
  // The handler edits a copy. If it returns false, the slot keeps its schedule.
  TSchedule schedule = form_.State.Ini()->AutoTasks[size_t(index)].SchedProps;
  if (!EditAltSchedule(form_.State.Ini()->AutoTasks[size_t(index)].NextTime, schedule)) return;
  // The slots may have been read again while the window was open: the slot anew.
  if (!Ready() || size_t(index) >= form_.State.Ini()->AutoTasks.size()) return;
  // The reference is taken only after the handler has returned; one taken earlier would dangle if
  // the vector had been refilled meanwhile.
  TAutoTask& t = form_.State.Ini()->AutoTasks[size_t(index)];
  t.SchedProps = schedule;
  // Of the view, only this text depends on the new schedule here, so the slot is not loaded again.
  rules_.View.SchedInfo = t.GetScheduleInfo();
  ShowView();
  UpdateSchedules(index);
}

void TAutoPage::bbSchedListClick() {
  if (!Ready()) return;
  // The text covers all slots, not just the one shown, and takes the program's name and version
  // along.
  QApplication::clipboard()->setText(ScheduleListText(form_.State.Ini()->AutoTasks, ProgramNameVersion(4)));
}

void TAutoPage::lvSchedulesClick(int row) {
  QListWidgetItem* item = lvSchedules->item(row);
  if (!item || !Ready()) return;
  // The slot index is taken from the item at once, because ShowAutoTask rebuilds the list and
  // deletes the item. A negative index marks a row that belongs to no slot.
  const int index = RowSlotIndex(item->data(Qt::UserRole).toInt());
  if (index < 0) return;
  if (index != form_.AutoTaskNr) StoreAutoTask(form_.AutoTaskNr);
  SyncFlags(false);
  ShowAutoTask(index);
}

void TAutoPage::lvSchedulesDblClick(int row) {
  QListWidgetItem* item = lvSchedules->item(row);
  if (!item || !Ready()) return;
  const int index = RowSlotIndex(item->data(Qt::UserRole).toInt());
  if (index < 0) return;
  const QString file = form_.State.Ini()->AutoTasks[size_t(index)].TaskPath;
  // A slot without a task file, or whose file no longer exists, leaves the window on this page.
  if (file.isEmpty() || !FileExists(file)) return;
  // The task is made current before the window is switched over to the backup page.
  form_.BackupPage->MakeCurrentTask(file);
  form_.sbBackupClick();
}
