/*
 * Runs a wizard that creates or edits one scheduled task: a program page for the command line,
 * then a schedule page whose inner stack leads from the chosen cycle to the user account. Form
 * holds the data; FormToControls and ControlsToForm copy it to and from the controls, and
 * updating_ silences handlers during loading. Execute opens or starts the task in task_, fills the
 * form, runs the dialog, then saves and registers the task. The functions at the end call Execute
 * again as long as it answers mrRetry.
 */
#include "sched_tasks/ui/task_schedule_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "sched_tasks/ui/select_sched_task_dialog.h"
#include "foundation/date_time.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/format.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "scheduler/ui/advanced_schedule_dialog.h"
#include "scheduler/ui/error_action_dialog.h"
#include "widgets/check_boxes.h"
#include "widgets/date_picker.h"
#include "widgets/form_placement.h"
#include "widgets/input_text_dialog.h"
#include "widgets/kt_buttons.h"
#include "widgets/password_dialog.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/text_dialogs.h"

namespace {

// Index of the event page's pair in datePickers and timePickers. It must equal what CyclePage
// gives for the logon and wake-up cycles, because ControlsToForm uses that page number to find the
// pickers; in the same way 3 is both the one-time page and its pair.
constexpr int kEventPicker = 4;
constexpr int kOneTimePicker = 3;

// The order is data: the index goes into Switches.Prompt unchanged, and UpdateWaitControls tests
// for 1 and 3.
const char* const kPrompts[] = {N_("Wait for prompt"), N_("Close automatically"), N_("Not visible"),
                                N_("Wait only on errors"), N_("Not visible except on errors")};
const char* const kPriorities[] = {N_("Normal"), N_("Low"), N_("High")};
const char* const kLogModes[] = {N_("As in task"), N_("Short"), N_("Long"), N_("Verbose")};
// The position is the cycle's number, its button id in cycleGroup and, for the first four, its
// page in pcSteps. The last two share page 4, so a new cycle has to fit CyclePage and
// kScheduleCycles as well.
const char* const kCycles[] = {N_("Daily"), N_("Weekly"), N_("Monthly"), N_("One time only"), N_("On logon"),
                               N_("On waking up the computer")};
// The day boxes in their order on the page, with the service's bit of each.
const struct {
  const char* Name;
  const char* Caption;
  // The bits begin with Sunday but the boxes with Monday, so a box's index cannot serve as a
  // shift. Monday and Sunday together give 2 + 1 = 3.
  int Bit;
} kDays[] = {{"cbMonday", N_("Monday"), 2},      {"cbTuesday", N_("Tuesday"), 4},   {"cbWednesday", N_("Wednesday"), 8},
             {"cbThursday", N_("Thursday"), 16}, {"cbFriday", N_("Friday"), 32},    {"cbSaturday", N_("Saturday"), 64},
             {"cbSunday", N_("Sunday"), 1}};
const char* const kMonthNames[] = {"cbJan", "cbFeb", "cbMar", "cbApr", "cbMay", "cbJun",
                                   "cbJul", "cbAug", "cbSep", "cbOct", "cbNov", "cbDec"};
const char* const kMonths[] = {N_("January"), N_("February"), N_("March"),     N_("April"),   N_("May"),      N_("June"),
                               N_("July"),    N_("August"),   N_("September"), N_("October"), N_("November"), N_("December")};
const char* const kWeeks[] = {N_("First"), N_("Second"), N_("Third"), N_("Fourth"), N_("Last")};
// The index of a caption is cast to TDelayUnit, so the order here has to follow the values of that
// type.
const char* const kUnits[] = {N_("hour(s)"), N_("minute(s)"), N_("seconds(s)")};

// Returns the widget with its own type, so that creating, naming and storing it fit into one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QLabel* Label(QWidget* parent, const char* caption, QWidget* buddy = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

QSpinBox* Range(QWidget* parent, const char* name, int min, int max) {
  auto* box = Named(new QSpinBox(parent), name);
  box->setRange(min, max);
  return box;
}

// The cycle's page among the steps.
int CyclePage(int cycle) { return cycle >= scLogon ? 4 : cycle; }

}  // namespace

TTaskScheduleDialog::TTaskScheduleDialog(QWidget* parent)
    : TCommonDialog(parent, {"ok", "cancel", "b-right", "add", "default", "refresh", "edit", "folder-up"}) {
  setObjectName(QStringLiteral("TaskScheduleDialog"));
  setWindowTitle(N_("Scheduled Task Wizard"));
  // The running program is the default. Execute lists existing tasks by this path's file name and
  // hands the whole path to new tasks and to Save.
  ProgramPath = QCoreApplication::applicationFilePath();
  auto* layout = new QVBoxLayout(this);

  auto* nameRow = new QHBoxLayout;
  edJobName = Named(new QLineEdit(this), "edJobName");
  edJobName->setReadOnly(true);
  edJobName->setProperty("vkNoTranslate", true);
  nameRow->addWidget(Label(this, N_("Name of scheduled task:"), edJobName));
  nameRow->addWidget(edJobName, 1);
  layout->addLayout(nameRow);

  pcMain = Named(new QStackedWidget(this), "pcMain");
  tsProgram = BuildProgramPage();
  tsSchedule = BuildSchedulePage();
  pcMain->addWidget(tsProgram);
  pcMain->addWidget(tsSchedule);
  layout->addWidget(pcMain, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Back and Next carry mrNone, as they move between pages and must not close the window. On the
  // last page btnNextClick ends the wizard with mrOk itself.
  btnBack = AddButton(QStringLiteral("btnBack"), N_("Back"), QString(), mrNone);
  btnNext = AddButton(QStringLiteral("btnNext"), N_("Next"), QStringLiteral("b-right"), mrNone);
  btnNext->SetLayout(blGlyphRight);
  btnNext->setDefault(true);
  btnCancel = AddButton(QStringLiteral("btnCancel"), N_("Cancel"), QStringLiteral("cancel"), mrCancel);
  for (QWidget* b : {static_cast<QWidget*>(btnBack), static_cast<QWidget*>(btnNext), static_cast<QWidget*>(btnCancel)})
    buttons->addWidget(b);
  layout->addLayout(buttons);
  // The window keeps to the size its layout asks for, so it adapts when controls are hidden or
  // shown, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
  // Items of lists the form's translation does not reach.
  for (int i = 0; i < 31; ++i) ccMonthDays->AddChecked(QString::number(i + 1), false);
  // "Last" is the 32nd entry: positions 0 to 30 are the days 1 to 31, position 31 is the last day
  // of the month.
  ccMonthDays->AddChecked(Tr("Last"), false);
  for (const char* week : kWeeks) ccMonthStart->AddChecked(Tr(week), false);
  for (const auto& day : kDays) ccWeekdays->AddChecked(Tr(day.Caption), false);
  Form.ResetWakeUpQuery();
  // The controls have to show the form before ResetSchedule runs, because that method begins by
  // reading them back with ControlsToForm; empty controls would overwrite the form's own starting
  // values.
  FormToControls();
  ResetSchedule(Now());
}

QWidget* TTaskScheduleDialog::BuildProgramPage() {
  auto* page = Named(new QWidget(this), "tsProgram");
  auto* grid = new QGridLayout(page);
  // Counts the grid's lines. The last widget of a line advances it with row++, so a widget added
  // to a line has to come before that one.
  int row = 0;
  laTasks = Named(new QLabel(page), "laTasks");
  edTasks = Named(new QLineEdit(page), "edTasks");
  edTasks->setProperty("vkNoTranslate", true);
  laTasks->setBuddy(edTasks);
  btnTask = AddButton(QStringLiteral("btnTask"), QString(), QStringLiteral("add"), mrNone);
  btnTask->setToolTip(N_("Add backup task"));
  grid->addWidget(laTasks, row++, 0, 1, 3);
  grid->addWidget(edTasks, row, 0, 1, 2);
  grid->addWidget(btnTask, row++, 2);

  edUserOptions = Named(new QLineEdit(page), "edUserOptions");
  edUserOptions->setProperty("vkNoTranslate", true);
  grid->addWidget(Label(page, N_("Additional parameters:"), edUserOptions), row, 0);
  grid->addWidget(edUserOptions, row++, 1, 1, 2);

  edWorkDir = Named(new QLineEdit(page), "edWorkDir");
  edWorkDir->setProperty("vkNoTranslate", true);
  btWorkDir = AddButton(QStringLiteral("btWorkDir"), QString(), QStringLiteral("folder-up"), mrNone);
  btWorkDir->setToolTip(N_("Select working folder"));
  grid->addWidget(Label(page, N_("Start in (optional):"), edWorkDir), row, 0);
  grid->addWidget(edWorkDir, row, 1);
  grid->addWidget(btWorkDir, row++, 2);

  auto* options = new QGridLayout;
  cbHide = Named(new QCheckBox(N_("No splash screen"), page), "cbHide");
  cbParallel = Named(new QCheckBox(N_("Parallel processing of tasks"), page), "cbParallel");
  options->addWidget(cbHide, 0, 0, 1, 2);
  options->addWidget(cbParallel, 1, 0, 1, 2);
  cbxPrompt = Named(new QComboBox(page), "cbxPrompt");
  for (const char* p : kPrompts) cbxPrompt->addItem(QString::fromUtf8(p));
  options->addWidget(Label(page, N_("Status window"), cbxPrompt), 2, 0);
  options->addWidget(cbxPrompt, 2, 1);
  auto* waitRow = new QHBoxLayout;
  // At least one second; the value matters for the two prompts that UpdateWaitControls lets
  // through.
  reWait = Range(page, "reWait", 1, 99);
  laWait = Named(Label(page, N_("Close after:"), reWait), "laWait");
  laWaitUnit = Named(Label(page, N_("seconds")), "laWaitUnit");
  waitRow->addWidget(laWait);
  waitRow->addWidget(reWait);
  waitRow->addWidget(laWaitUnit);
  waitRow->addStretch(1);
  options->addLayout(waitRow, 3, 0, 1, 2);
  cbxPriority = Named(new QComboBox(page), "cbxPriority");
  for (const char* p : kPriorities) cbxPriority->addItem(QString::fromUtf8(p));
  options->addWidget(Label(page, N_("Process priority"), cbxPriority), 4, 0);
  options->addWidget(cbxPriority, 4, 1);
  cbLog = Named(new QComboBox(page), "cbLog");
  for (const char* p : kLogModes) cbLog->addItem(QString::fromUtf8(p));
  options->addWidget(Label(page, N_("Log mode"), cbLog), 5, 0);
  options->addWidget(cbLog, 5, 1);
  edIniFile = Named(new QLineEdit(page), "edIniFile");
  edIniFile->setProperty("vkNoTranslate", true);
  options->addWidget(Label(page, N_("Ini file:"), edIniFile), 6, 0);
  options->addWidget(edIniFile, 6, 1);

  rgEnd = Named(new QGroupBox(N_("Subsequent action"), page), "rgEnd");
  endGroup = new QButtonGroup(rgEnd);
  auto* ends = new QVBoxLayout(rgEnd);
  // The ids 0 to 5 are the values of Switches.EndAction. Anything above 0 enables the error
  // handling button in OptionsClick.
  for (int i = 0; i < 6; ++i) {
    auto* rb = new QRadioButton(TSchedTaskCommand::EndActionCaption(i), rgEnd);
    rb->setObjectName(QStringLiteral("rbEnd%1").arg(i));
    endGroup->addButton(rb, i);
    ends->addWidget(rb);
  }
  bbErrorAction = AddButton(QStringLiteral("bbErrorAction"), N_("Error handling"), QStringLiteral("edit"), mrNone);
  ends->addWidget(bbErrorAction);
  auto* optionRow = new QHBoxLayout;
  optionRow->addLayout(options, 1);
  optionRow->addWidget(rgEnd);
  grid->addLayout(optionRow, row++, 0, 1, 3);

  edOptions = Named(new QLineEdit(page), "edOptions");
  edOptions->setReadOnly(true);
  edOptions->setProperty("vkNoTranslate", true);
  grid->addWidget(Label(page, N_("Command line parameters:"), edOptions), row++, 0, 1, 3);
  grid->addWidget(edOptions, row++, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  connect(btnTask, &QPushButton::clicked, this, [this] { btnTaskClick(); });
  connect(btWorkDir, &QPushButton::clicked, this, [this] { btWorkDirClick(); });
  connect(bbErrorAction, &QPushButton::clicked, this, [this] { bbErrorActionClick(); });
  // toggled, currentIndexChanged and valueChanged also fire when code sets the controls, which is
  // why OptionsClick tests updating_. The button group's idClicked comes from a click and not from
  // setChecked.
  for (QCheckBox* box : {cbHide, cbParallel}) connect(box, &QCheckBox::toggled, this, [this] { OptionsClick(); });
  for (QComboBox* box : {cbxPrompt, cbxPriority, cbLog})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { OptionsClick(); });
  connect(reWait, &QSpinBox::valueChanged, this, [this] { OptionsClick(); });
  connect(endGroup, &QButtonGroup::idClicked, this, [this] { OptionsClick(); });
  return page;
}

// Makes the date and time pickers of one cycle page. The page number, 0 to 4, is also the index
// into both picker arrays and both name tables. The pairs all show one common start, kept equal by
// SyncDates and SyncTimes, so that a change of cycle does not lose the time entered.
QWidget* TTaskScheduleDialog::StartRow(QWidget* parent, int page) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  static const char* const kDates[] = {"dpStartDaily", "dpStartWeekly", "dpStartMonthly", "dpOneTime", "dpEventTime"};
  static const char* const kTimes[] = {"tpStartDaily", "tpStartWeekly", "tpStartMonthly", "tpOneTime", "tpEventTime"};
  datePickers[page] = Named(new QDateEdit(row), kDates[page]);
  datePickers[page]->setCalendarPopup(true);
  ShowDatesInWindowLanguage(datePickers[page]);
  timePickers[page] = Named(new QTimeEdit(row), kTimes[page]);
  timePickers[page]->setDisplayFormat(QtPickerFormat(TimeFmtPicker));
  // For an event the date and time are optional, so a box takes the place of the "Start:" label
  // and EnableEventTime locks the pickers while it is off.
  if (page == kEventPicker) {
    cbActivate = Named(new QCheckBox(N_("Activate:"), row), "cbActivate");
    h->addWidget(cbActivate);
    connect(cbActivate, &QCheckBox::clicked, this, [this] { EnableEventTime(); });
  } else {
    h->addWidget(Label(row, N_("Start:"), datePickers[page]));
  }
  h->addWidget(datePickers[page]);
  h->addWidget(timePickers[page]);
  h->addStretch(1);
  connect(datePickers[page], &QDateEdit::dateChanged, this, [this](const QDate& d) { SyncDates(d); });
  connect(timePickers[page], &QTimeEdit::timeChanged, this, [this](const QTime& t) { SyncTimes(t); });
  return row;
}

// Hands its three controls back through the reference parameters, so one builder serves both the
// random delay of the one-time page and the delay of the event page.
QWidget* TTaskScheduleDialog::DelayRow(QWidget* parent, QCheckBox*& box, QSpinBox*& value, QComboBox*& unit,
                                       const char* boxName, const char* caption, const char* valueName,
                                       const char* unitName) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  box = Named(new QCheckBox(QString::fromUtf8(caption), row), boxName);
  // 599 is only the first maximum; the handler below and ShowDelay replace it with the one that
  // belongs to the unit.
  value = Range(row, valueName, 1, 599);
  unit = Named(new QComboBox(row), unitName);
  for (const char* u : kUnits) unit->addItem(QString::fromUtf8(u));
  h->addWidget(box);
  h->addWidget(value);
  h->addWidget(unit);
  h->addStretch(1);
  // Copies of the pointers for the handler, which runs long after this call has returned.
  QSpinBox* field = value;
  QComboBox* units = unit;
  // A unit picked by hand starts its field anew.
  connect(unit, &QComboBox::activated, this, [field, units](int index) {
    // activated comes from the user's choice and not from setCurrentIndex, so ShowDelay can select
    // a unit without a preset overwriting the loaded value.
    const TDelayPreset preset = DelayUnitPreset(TDelayUnit(index));
    // The maximum goes before the value because a spin box cuts a value to its range: with the
    // maximum still at 10, a preset of 30 would arrive as 10.
    field->setMaximum(preset.Max);
    field->setValue(preset.Value);
    field->setSingleStep(preset.Step);
    field->setToolTip(Tr("Number of ") + units->currentText());
  });
  return row;
}

QWidget* TTaskScheduleDialog::BuildDailyPage() {
  auto* page = Named(new QWidget, "tsDaily");
  auto* v = new QVBoxLayout(page);
  v->addWidget(StartRow(page, 0));
  auto* group = new QGroupBox(N_("Perform this task:"), page);
  auto* g = new QHBoxLayout(group);
  rbEveryDay = Named(new QRadioButton(N_("Every day"), group), "rbEveryDay");
  rbSkipDays = Named(new QRadioButton(N_("Every"), group), "rbSkipDays");
  // Begins at 2, since an interval of one day is what rbEveryDay stands for.
  reDays = Range(group, "reDays", 2, 99);
  laDays = Named(Label(group, N_("days")), "laDays");
  g->addWidget(rbEveryDay);
  g->addWidget(rbSkipDays);
  g->addWidget(reDays);
  g->addWidget(laDays);
  g->addStretch(1);
  v->addWidget(group);
  v->addStretch(1);
  auto* adv = AddButton(QStringLiteral("btAdvDaily"), N_("Advanced settings ..."), QStringLiteral("edit"), mrNone);
  v->addWidget(adv, 0, Qt::AlignRight);
  connect(adv, &QPushButton::clicked, this, [this] { btAdvClick(); });
  // This fires only when the button changes. If it already has the state being loaded nothing
  // comes, so FormToControls sets the enabled state of both controls itself.
  connect(rbSkipDays, &QRadioButton::toggled, this, [this](bool on) {
    reDays->setEnabled(on);
    laDays->setEnabled(on);
  });
  return page;
}

QWidget* TTaskScheduleDialog::BuildWeeklyPage() {
  auto* page = Named(new QWidget, "tsWeekly");
  auto* v = new QVBoxLayout(page);
  v->addWidget(StartRow(page, 1));
  auto* every = new QHBoxLayout;
  reWeeks = Range(page, "reWeeks", 1, 99);
  every->addWidget(Label(page, N_("Every"), reWeeks));
  every->addWidget(reWeeks);
  every->addWidget(Label(page, N_("weeks")));
  every->addStretch(1);
  v->addLayout(every);
  auto* group = new QGroupBox(N_("On the following days of the week"), page);
  auto* g = new QGridLayout(group);
  for (int i = 0; i < 7; ++i) {
    dayBoxes[i] = Named(new QCheckBox(QString::fromUtf8(kDays[i].Caption), group), kDays[i].Name);
    // Four boxes to a line: Friday has index 4 and so begins the second line, 4 / 4 = 1 and 4 % 4
    // = 0.
    g->addWidget(dayBoxes[i], i / 4, i % 4);
    // A week without a day cannot be left so on screen.
    connect(dayBoxes[i], &QCheckBox::toggled, this, [this] {
      // Loading passes through states without a checked day. Going from Monday to Tuesday, Monday
      // is cleared first; without this guard the rule would check it again at once and the form
      // would end with both days.
      if (!isVisible() || updating_) return;
      for (QCheckBox* box : dayBoxes)
        if (box->isChecked()) return;
      // Clearing the last day brings Monday back. The nested toggled signal then finds a checked
      // box and returns, so the call does not repeat.
      dayBoxes[0]->setChecked(true);
    });
  }
  v->addWidget(group);
  v->addStretch(1);
  auto* adv = AddButton(QStringLiteral("btExtWeek"), N_("Advanced settings ..."), QStringLiteral("edit"), mrNone);
  v->addWidget(adv, 0, Qt::AlignRight);
  connect(adv, &QPushButton::clicked, this, [this] { btAdvClick(); });
  return page;
}

QWidget* TTaskScheduleDialog::BuildMonthlyPage() {
  auto* page = Named(new QWidget, "tsMonthly");
  auto* v = new QVBoxLayout(page);
  v->addWidget(StartRow(page, 2));
  auto* grid = new QGridLayout;
  rbDayOfMonth = Named(new QRadioButton(N_("Days:"), page), "rbDayOfMonth");
  ccMonthDays = Named(new TCheckComboBox(page), "ccMonthDays");
  rbSpecialday = Named(new QRadioButton(N_("On:"), page), "rbSpecialday");
  ccMonthStart = Named(new TCheckComboBox(page), "ccMonthStart");
  ccWeekdays = Named(new TCheckComboBox(page), "ccWeekdays");
  for (TCheckComboBox* box : {ccMonthDays, ccMonthStart, ccWeekdays}) box->setMinimumWidth(160);
  grid->addWidget(rbDayOfMonth, 0, 0);
  grid->addWidget(ccMonthDays, 0, 1, 1, 2);
  grid->addWidget(rbSpecialday, 1, 0);
  grid->addWidget(ccMonthStart, 1, 1);
  grid->addWidget(ccWeekdays, 1, 2);
  grid->setColumnStretch(3, 1);
  v->addLayout(grid);
  auto* group = new QGroupBox(N_("of the following months:"), page);
  auto* g = new QGridLayout(group);
  for (int i = 0; i < 12; ++i) {
    monthBoxes[i] = Named(new QCheckBox(QString::fromUtf8(kMonths[i]), group), kMonthNames[i]);
    g->addWidget(monthBoxes[i], i / 4, i % 4);
    connect(monthBoxes[i], &QCheckBox::toggled, this, [this] {
      // As with the days: while the form is loaded, a moment without a checked month must not
      // bring January in.
      if (updating_) return;
      for (QCheckBox* box : monthBoxes)
        if (box->isChecked()) return;
      // A month has to remain, so clearing the last one checks January; clearing January itself
      // when it stands alone therefore has no lasting effect.
      monthBoxes[0]->setChecked(true);
    });
  }
  v->addWidget(group);
  v->addStretch(1);
  auto* adv = AddButton(QStringLiteral("btExtMon"), N_("Advanced settings ..."), QStringLiteral("edit"), mrNone);
  v->addWidget(adv, 0, Qt::AlignRight);
  connect(adv, &QPushButton::clicked, this, [this] { btAdvClick(); });
  // The two radio buttons exclude each other, so the one signal of rbDayOfMonth covers both
  // directions: on opens the list of days, off opens the lists of weeks and weekdays.
  connect(rbDayOfMonth, &QRadioButton::toggled, this, [this](bool on) {
    ccMonthDays->setEnabled(on);
    ccMonthStart->setEnabled(!on);
    ccWeekdays->setEnabled(!on);
  });
  return page;
}

QWidget* TTaskScheduleDialog::BuildOneTimePage() {
  auto* page = Named(new QWidget, "tsOneTime");
  auto* v = new QVBoxLayout(page);
  v->addWidget(StartRow(page, kOneTimePicker));
  v->addWidget(DelayRow(page, cbRandom, reRandom, cbRndUnit, "cbRandom", N_("Delay task for up to (random delay):"),
                        "reRandom", "cbRndUnit"));
  // This follows the user's click only; after loading, FormToControls calls EnableRandomDelay
  // itself.
  connect(cbRandom, &QCheckBox::clicked, this, [this] { EnableRandomDelay(); });
  v->addStretch(1);
  auto* adv = AddButton(QStringLiteral("btAdvOneTime"), N_("Advanced settings ..."), QStringLiteral("edit"), mrNone);
  v->addWidget(adv, 0, Qt::AlignRight);
  connect(adv, &QPushButton::clicked, this, [this] { btAdvClick(); });
  return page;
}

// One page serves two cycles, logon and waking up. What differs, the heading, the user line and
// the two buttons for the query, is switched by ShowCyclePage.
QWidget* TTaskScheduleDialog::BuildEventPage() {
  auto* page = Named(new QWidget, "tsEvent");
  auto* v = new QVBoxLayout(page);
  laEvent = Named(new QLabel(page), "laEvent");
  laUser = Named(new QLabel(page), "laUser");
  laUser->setProperty("vkNoTranslate", true);
  laUser->setIndent(20);
  v->addWidget(laEvent);
  v->addWidget(laUser);
  v->addWidget(StartRow(page, kEventPicker));
  v->addWidget(DelayRow(page, cbDelay, reDelay, cbDelUnit, "cbDelay", N_("Delay task for:"), "reDelay", "cbDelUnit"));
  connect(cbDelay, &QCheckBox::clicked, this, [this] { EnableDelay(); });
  v->addStretch(1);
  auto* buttons = new QHBoxLayout;
  btEventEdit = AddButton(QStringLiteral("btEventEdit"), N_("User defined event"), QStringLiteral("edit"), mrNone);
  btEventReset = AddButton(QStringLiteral("btEventReset"), N_("Reset to default event"), QStringLiteral("default"), mrNone);
  btEvAdv = AddButton(QStringLiteral("btEvAdv"), N_("Advanced settings ..."), QStringLiteral("edit"), mrNone);
  for (TKtButton* b : {btEventEdit, btEventReset, btEvAdv}) buttons->addWidget(b);
  // Position 2 lies between the second and third button, so the two query buttons stay on the left
  // and the advanced settings move to the right.
  buttons->insertStretch(2, 1);
  v->addLayout(buttons);
  connect(btEvAdv, &QPushButton::clicked, this, [this] { btAdvClick(); });
  connect(btEventEdit, &QPushButton::clicked, this, [this] { btEventEditClick(); });
  // The query has no control on the page; it lives in the form alone, so the reset acts there and
  // nothing needs to be redrawn.
  connect(btEventReset, &QPushButton::clicked, this, [this] { Form.ResetWakeUpQuery(); });
  return page;
}

QWidget* TTaskScheduleDialog::BuildUserPage() {
  auto* page = Named(new QWidget, "tsUser");
  auto* v = new QVBoxLayout(page);
  leDesc = Named(new QLineEdit(page), "leDesc");
  leDesc->setProperty("vkNoTranslate", true);
  v->addWidget(Label(page, N_("Description:"), leDesc));
  v->addWidget(leDesc);
  auto* group = Named(new QGroupBox(N_("Start this task:"), page), "gbAccount");
  auto* g = new QGridLayout(group);
  rbLoggedUser = Named(new QRadioButton(N_("As logged-on user"), group), "rbLoggedUser");
  rbAnyUser = Named(new QRadioButton(N_("As any user with password"), group), "rbAnyUser");
  edUser = Named(new QLineEdit(group), "edUser");
  edUser->setProperty("vkNoTranslate", true);
  edPwd = Named(new QLineEdit(group), "edPwd");
  edPwd->setEchoMode(QLineEdit::Password);
  edPwd->setProperty("vkNoTranslate", true);
  auto* pwdLabel = Named(Label(group, N_("Password:"), edPwd), "laPwd");
  g->addWidget(rbLoggedUser, 0, 0, 1, 2);
  g->addWidget(rbAnyUser, 1, 0, 1, 2);
  g->addWidget(Label(group, N_("User name:"), edUser), 2, 0);
  g->addWidget(edUser, 2, 1);
  g->addWidget(pwdLabel, 3, 0);
  g->addWidget(edPwd, 3, 1);
  laAccountNote = Named(new QLabel(group), "laAccountNote");
  laAccountNote->setWordWrap(true);
  laAccountNote->setProperty("vkNoTranslate", true);
  g->addWidget(laAccountNote, 4, 0, 1, 2);
  v->addWidget(group);
  cbRunLevel = Named(new QCheckBox(N_("Run with highest privileges"), page), "cbRunLevel");
  v->addWidget(cbRunLevel);
  v->addStretch(1);
  // clicked and not toggled, because UpdateUserAccount puts the logged-on user into edUser. That
  // should follow a choice by hand, not the loading of a task in FormToControls.
  for (QRadioButton* rb : {rbLoggedUser, rbAnyUser})
    connect(rb, &QRadioButton::clicked, this, [this] { UpdateUserAccount(); });
  // The note depends on the user name, so it is renewed while the user types; text set from code
  // does not emit textEdited, and those places call ShowNote themselves.
  connect(edUser, &QLineEdit::textEdited, this, [this] { ShowNote(); });
  return page;
}

QWidget* TTaskScheduleDialog::BuildSchedulePage() {
  auto* page = Named(new QWidget(this), "tsSchedule");
  auto* h = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  rgCycle = Named(new QGroupBox(N_("Perform this task:"), page), "rgCycle");
  cycleGroup = new QButtonGroup(rgCycle);
  auto* cycles = new QVBoxLayout(rgCycle);
  for (int i = 0; i < kScheduleCycles; ++i) {
    auto* rb = new QRadioButton(QString::fromUtf8(kCycles[i]), rgCycle);
    rb->setObjectName(QStringLiteral("rbCycle%1").arg(i));
    cycleGroup->addButton(rb, i);
    cycles->addWidget(rb);
  }
  left->addWidget(rgCycle);
  cbEnabled = Named(new QCheckBox(N_("Schedule enabled"), page), "cbEnabled");
  left->addWidget(cbEnabled);
  left->addStretch(1);
  h->addLayout(left);
  auto* right = new QVBoxLayout;
  laTrigger = Named(new QLabel(page), "laTrigger");
  QFont bold = laTrigger->font();
  bold.setBold(true);
  laTrigger->setFont(bold);
  right->addWidget(laTrigger);
  pcSteps = Named(new QStackedWidget(page), "pcSteps");
  tsDaily = BuildDailyPage();
  tsWeekly = BuildWeeklyPage();
  tsMonthly = BuildMonthlyPage();
  tsOneTime = BuildOneTimePage();
  tsEvent = BuildEventPage();
  tsUser = BuildUserPage();
  // The order fixes the numbers CyclePage returns: 0 to 3 for the cycles with a page of their own,
  // 4 for the events. tsUser comes last, at 5, and no cycle leads to it. Adding the pages also
  // gives them their parent, as they were made without one.
  for (QWidget* p : {tsDaily, tsWeekly, tsMonthly, tsOneTime, tsEvent, tsUser}) pcSteps->addWidget(p);
  right->addWidget(pcSteps, 1);
  h->addLayout(right, 1);
  connect(cycleGroup, &QButtonGroup::idClicked, this, [this] {
    // The cycles stay in view beside the account page, so a click there leads from the account
    // back to the cycle's page and turns the button from Done to Next.
    if (pcMain->currentWidget() == tsSchedule) ShowCyclePage();
  });
  return page;
}

// ---- the controls and the form

void TTaskScheduleDialog::FormToControls() {
  // Holds back OptionsClick and the rules for days and months. OptionsClick would otherwise run
  // ControlsToForm with half the controls still old and overwrite the very form that is being read
  // here.
  updating_ = true;
  const TSchedTaskCommand& c = Form.Command;
  edTasks->setText(c.Tasks);
  edUserOptions->setText(c.UserOptions);
  edWorkDir->setText(c.WorkDir);
  edWorkDir->setToolTip(c.WorkDir);
  cbHide->setChecked(c.Switches.Hide);
  cbParallel->setChecked(c.Switches.Parallel);
  cbxPrompt->setCurrentIndex(c.Switches.Prompt);
  reWait->setValue(c.Switches.Wait);
  cbxPriority->setCurrentIndex(c.Switches.Priority);
  edIniFile->setText(c.Switches.IniFile);
  cbLog->setCurrentIndex(c.Switches.LogMode);
  if (QAbstractButton* rb = endGroup->button(c.Switches.EndAction)) rb->setChecked(true);

  const TScheduleForm& s = Form.Schedule;
  if (QAbstractButton* rb = cycleGroup->button(s.Cycle)) rb->setChecked(true);
  cbEnabled->setChecked(s.Enabled);
  laTrigger->setText(Form.TriggerTitle);
  for (int i = 0; i < 5; ++i) {
    datePickers[i]->setDate(ToQDate(s.Start));
    timePickers[i]->setTime(ToQTime(s.Start));
  }
  rbEveryDay->setChecked(s.EveryDay);
  rbSkipDays->setChecked(!s.EveryDay);
  reDays->setValue(s.Days);
  reDays->setEnabled(!s.EveryDay);
  laDays->setEnabled(!s.EveryDay);
  reWeeks->setValue(s.Weeks);
  // A value of 10 is 2 + 8 and checks Monday and Wednesday.
  for (int i = 0; i < 7; ++i) dayBoxes[i]->setChecked(s.WeekDays & kDays[i].Bit);
  rbDayOfMonth->setChecked(s.DayOfMonth);
  rbSpecialday->setChecked(!s.DayOfMonth);
  ccMonthDays->SetSelected(s.MonthDays);
  ccMonthStart->SetSelected(unsigned(s.MonthStart));
  ccWeekdays->SetSelected(unsigned(s.FormWeekdays));
  ccMonthDays->setEnabled(s.DayOfMonth);
  ccMonthStart->setEnabled(!s.DayOfMonth);
  ccWeekdays->setEnabled(!s.DayOfMonth);
  // Bit 0 is January: a value of 5 checks January and March.
  for (int i = 0; i < 12; ++i) monthBoxes[i]->setChecked(s.Months & (1 << i));
  cbRandom->setChecked(s.Random);
  ShowDelay(s.RandomSecs, reRandom, cbRndUnit);
  cbDelay->setChecked(s.DelayOn);
  ShowDelay(s.DelaySecs, reDelay, cbDelUnit);
  cbActivate->setChecked(s.Activate);
  laUser->setText(s.LogonUser);

  const TSchedAccount& a = Form.Account;
  leDesc->setText(a.Description);
  rbLoggedUser->setChecked(a.LoggedUser);
  rbAnyUser->setChecked(!a.LoggedUser);
  edUser->setText(a.User);
  edPwd->setText(a.Password);
  cbRunLevel->setChecked(a.RunLevel);
  // Cleared before the calls below, because OptionsClick returns at once while it is set and the
  // command line shown in edOptions would stay that of the former task.
  updating_ = false;
  EnableRandomDelay();
  EnableDelay();
  EnableEventTime();
  UpdateWaitControls();
  OptionsClick();
  // The account's controls as the radio buttons say, keeping the user shown.
  edUser->setEnabled(!a.LoggedUser);
  edPwd->setVisible(!a.LoggedUser);
  // The password label has no member of its own and is found by its object name; with another name
  // the test would skip it silently and the label would stay in view.
  if (auto* label = findChild<QLabel*>(QStringLiteral("laPwd"))) label->setVisible(!a.LoggedUser);
  ShowNote();
}

void TTaskScheduleDialog::ShowDelay(uint32_t secs, QSpinBox* value, QComboBox* unit) {
  // ShowSeconds splits the seconds into a unit, a value and the unit's maximum. The unit is
  // selected first because the hint reads its caption, and the maximum is set before the value so
  // that the value is not cut to the former range.
  const TDelayShown shown = ShowSeconds(secs);
  unit->setCurrentIndex(int(shown.Unit));
  value->setMaximum(shown.Max);
  value->setValue(shown.Value);
  value->setToolTip(Tr("Number of ") + unit->currentText());
}

// Copies the controls of all pages into the form, the pages not in view included. The advanced
// settings, the event query and the error actions are not touched: they have no controls here and
// are changed directly in the form.
void TTaskScheduleDialog::ControlsToForm() {
  TSchedTaskCommand& c = Form.Command;
  c.Tasks = edTasks->text();
  c.UserOptions = edUserOptions->text();
  c.WorkDir = edWorkDir->text();
  c.Switches.Hide = cbHide->isChecked();
  c.Switches.Parallel = cbParallel->isChecked();
  c.Switches.Prompt = cbxPrompt->currentIndex();
  c.Switches.Wait = reWait->value();
  c.Switches.Priority = cbxPriority->currentIndex();
  c.Switches.IniFile = edIniFile->text();
  c.Switches.LogMode = cbLog->currentIndex();
  // checkedId is -1 when no button is checked; the first action, 0, stands in for that. The cycle
  // below is treated alike.
  c.Switches.EndAction = std::max(endGroup->checkedId(), 0);

  TScheduleForm& s = Form.Schedule;
  s.Cycle = std::max(cycleGroup->checkedId(), 0);
  s.Enabled = cbEnabled->isChecked();
  const int picker = CyclePage(s.Cycle);
  // The start comes from the pickers of the chosen cycle's page. Waking up, cycle 5, reads pair 4,
  // the same as logon.
  s.Start = FromQDateTime(QDateTime(datePickers[picker]->date(), timePickers[picker]->time()));
  s.EveryDay = rbEveryDay->isChecked();
  s.Days = reDays->value();
  s.Weeks = reWeeks->value();
  // Cleared first, since the loop only adds bits. Tuesday and Sunday give 4 + 1 = 5.
  s.WeekDays = 0;
  for (int i = 0; i < 7; ++i)
    if (dayBoxes[i]->isChecked()) s.WeekDays |= kDays[i].Bit;
  s.DayOfMonth = rbDayOfMonth->isChecked();
  s.MonthDays = ccMonthDays->Selected();
  s.MonthStart = int(ccMonthStart->Selected());
  s.FormWeekdays = int(ccWeekdays->Selected());
  s.Months = 0;
  for (int i = 0; i < 12; ++i)
    if (monthBoxes[i]->isChecked()) s.Months |= 1 << i;
  s.Random = cbRandom->isChecked();
  // The seconds are worked out even when the box is off; whether the delay applies is kept apart
  // in Random. The event delay below does the same with DelayOn.
  s.RandomSecs = GetSeconds(true, reRandom->value(), TDelayUnit(cbRndUnit->currentIndex()));
  s.DelayOn = cbDelay->isChecked();
  s.DelaySecs = GetSeconds(true, reDelay->value(), TDelayUnit(cbDelUnit->currentIndex()));
  s.Activate = cbActivate->isChecked();
  // The label is where the logon user is kept: FormToControls, UpdateUserAccount and the last step
  // of btnNextClick write it, and it is read back here.
  s.LogonUser = laUser->text();

  TSchedAccount& a = Form.Account;
  a.Description = leDesc->text();
  a.LoggedUser = rbLoggedUser->isChecked();
  a.User = edUser->text();
  a.Password = edPwd->text();
  a.RunLevel = cbRunLevel->isChecked();
}

// ---- small handlers

void TTaskScheduleDialog::SetActionTexts() {
  // The leading colons choose the free function; the plain name would find this method, which
  // takes no argument.
  const TSchedActionTexts texts = ::SetActionTexts(Form.Command.VkAction);
  laTasks->setText(texts.TaskLabel);
  setWindowTitle(texts.Caption);
  bbErrorAction->setVisible(texts.ErrorActionVisible);
}

void TTaskScheduleDialog::OptionsClick() {
  // Called by the controls' signals while the form is being loaded, this must do nothing;
  // FormToControls calls it once more when it has finished.
  if (updating_) return;
  UpdateWaitControls();
  // The command line is built from the form and not from the controls, so the controls are copied
  // first. This also takes in text typed into the fields since the last option was changed.
  ControlsToForm();
  edOptions->setText(Form.Command.OptionsText());
  // Action 0 has no error handling to choose; bbErrorActionClick returns for it as well.
  bbErrorAction->setEnabled(Form.Command.Switches.EndAction > 0);
  bbErrorAction->setToolTip(Form.Command.ErrorActionHint());
}

void TTaskScheduleDialog::UpdateWaitControls() {
  const int prompt = cbxPrompt->currentIndex();
  // 1 is "Close automatically" and 3 "Wait only on errors"; with the other prompts the waiting
  // time is locked but keeps its value.
  const bool on = prompt == 1 || prompt == 3;
  for (QWidget* w : {static_cast<QWidget*>(reWait), static_cast<QWidget*>(laWait), static_cast<QWidget*>(laWaitUnit)})
    w->setEnabled(on);
}

void TTaskScheduleDialog::EnableRandomDelay() {
  reRandom->setEnabled(cbRandom->isChecked());
  cbRndUnit->setEnabled(cbRandom->isChecked());
}

void TTaskScheduleDialog::EnableDelay() {
  reDelay->setEnabled(cbDelay->isChecked());
  cbDelUnit->setEnabled(cbDelay->isChecked());
}

void TTaskScheduleDialog::EnableEventTime() {
  datePickers[kEventPicker]->setEnabled(cbActivate->isChecked());
  timePickers[kEventPicker]->setEnabled(cbActivate->isChecked());
}

// Carries a new date to the other pickers. Each setDate calls back into this method, and the
// comparison ends the round, as pickers that already show the date are passed over. The null test
// covers calls made before all the pages are built.
void TTaskScheduleDialog::SyncDates(const QDate& date) {
  for (QDateEdit* picker : datePickers)
    if (picker && picker->date() != date) picker->setDate(date);
}

void TTaskScheduleDialog::SyncTimes(const QTime& time) {
  for (QTimeEdit* picker : timePickers)
    if (picker && picker->time() != time) picker->setTime(time);
}

void TTaskScheduleDialog::ShowNote() {
  const bool anyUser = rbAnyUser->isChecked();
  const QString user = edUser->text();
  // Lingers, when set, takes the place of UserLingers. The question is not asked at all for the
  // logged-on user, since the left side of the condition is false then.
  const bool lingers = anyUser && (Lingers ? Lingers(user) : UserLingers(user));
  // An empty note hides the label, so that it takes no room on the page.
  const QString note = AccountPageNote(anyUser, lingers);
  laAccountNote->setText(note);
  laAccountNote->setVisible(!note.isEmpty());
}

void TTaskScheduleDialog::ResetSchedule(TDateTime aStart) {
  // FormToControls at the end writes the whole form back, so the controls are read first; entries
  // that the resets below leave alone would otherwise be lost.
  ControlsToForm();
  Form.ResetSchedule(aStart);
  Form.Command.ActErr = 0;
  Form.Account.LoggedUser = true;
  Form.Account.RunLevel = false;
  // Password and account choice go together: with the logged-on user the password field is hidden,
  // and an old password would remain in the form unseen.
  Form.Account.Password.clear();
  Form.UpdateUserAccount();
  FormToControls();
}

// Follows a click on either account button. The logged-on user replaces whatever name was entered
// and locks the field; the other choice leaves the name as it stands, ready to be changed. The
// logon line of the event page is kept in step.
void TTaskScheduleDialog::UpdateUserAccount() {
  const bool logged = rbLoggedUser->isChecked();
  if (logged) edUser->setText(GetQualifiedUserName());
  edUser->setEnabled(!logged);
  edPwd->setVisible(!logged);
  if (auto* label = findChild<QLabel*>(QStringLiteral("laPwd"))) label->setVisible(!logged);
  laUser->setText(edUser->text());
  ShowNote();
}

// Shows the page of the checked cycle, the first one when none is checked, and fits the shared
// event page to logon or waking up. btnNextClick, btnBackClick and a click on a cycle all come
// here, so the button's caption is set to Next in this one place for them.
void TTaskScheduleDialog::ShowCyclePage() {
  const int cycle = std::max(cycleGroup->checkedId(), 0);
  pcSteps->setCurrentIndex(CyclePage(cycle));
  if (cycle == scLogon) laEvent->setText(Tr("On logon of:"));
  if (cycle == scWakeUp) laEvent->setText(Tr("On waking up the computer:"));
  btEventEdit->setVisible(cycle == scWakeUp);
  btEventReset->setVisible(cycle == scWakeUp);
  laUser->setVisible(cycle == scLogon);
  SetNextCaption(false);
}

void TTaskScheduleDialog::SetNextCaption(bool done) {
  btnNext->setText(done ? Tr("Done") : Tr("Next"));
  btnNext->SetGlyph(imlGlyphs, done ? QStringLiteral("ok") : QStringLiteral("b-right"));
  btnNext->SetLayout(done ? blGlyphLeft : blGlyphRight);
}

void TTaskScheduleDialog::btnNextClick() {
  if (pcMain->currentWidget() == tsProgram) {
    ControlsToForm();
    // The command is tested on leaving the program page; with an error the wizard stays there and
    // the message appears at the field.
    const QString error = Form.Command.CheckTaskField();
    if (!error.isEmpty()) {
      ErrorDialogAt(ScreenBottomLeft(edTasks), error);
      return;
    }
    btnBack->setEnabled(true);
    pcMain->setCurrentWidget(tsSchedule);
    ShowCyclePage();
  } else if (pcSteps->currentWidget() != tsUser) {
    btnBack->setEnabled(true);
    // Second step: from any cycle page to the account, where the button becomes Done. The next
    // click then reaches the last branch and closes the wizard.
    pcSteps->setCurrentWidget(tsUser);
    SetNextCaption(true);
    // The field is hidden for the logged-on user; focus goes to it only when a password can be
    // entered.
    if (edPwd->isVisible()) edPwd->setFocus();
  } else {
    // A logon schedule is the account's user's.
    laUser->setText(edUser->text());
    done(mrOk);
  }
}

void TTaskScheduleDialog::btnBackClick() {
  // From a cycle page this leads to the program page, if the kind of task has one. From the
  // account page it leads to the cycle's page, and Back stays enabled there only when the program
  // page lies before it.
  if (ShowProgPage && pcMain->currentWidget() == tsSchedule && pcSteps->currentWidget() != tsUser) {
    pcMain->setCurrentWidget(tsProgram);
    btnBack->setEnabled(false);
    SetNextCaption(false);
  } else {
    pcMain->setCurrentWidget(tsSchedule);
    ShowCyclePage();
    btnBack->setEnabled(ShowProgPage);
  }
}

void TTaskScheduleDialog::btnTaskClick() {
  // The chosen files are added to the form's task list, and the field is then rewritten from it;
  // names typed into the field but not yet in the form would be lost without this.
  ControlsToForm();
  const QString title = Tr("Select tasks to be executed");
  const QString filter = GetTaskFileFilter(Form.Command.VkAction);
  QStringList files;
  if (ChooseTaskFiles) {
    files = ChooseTaskFiles(title, Form.Command.TaskDialogFolder(), filter);
  } else {
    // "Backup tasks|*.buj" as the file dialog writes it.
    const qsizetype bar = filter.indexOf(u'|');
    // "Backup tasks|*.buj" becomes "Backup tasks (*.buj)": the text before the first bar, then the
    // pattern after it in brackets. A filter without a bar is passed as it is.
    const QString qtFilter = bar < 0 ? filter : filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + u')';
    files = QFileDialog::getOpenFileNames(this, title, Form.Command.TaskDialogFolder(), qtFilter);
  }
  if (files.isEmpty()) return;
  Form.Command.AddTaskFiles(files);
  edTasks->setText(Form.Command.Tasks);
}

void TTaskScheduleDialog::btWorkDirClick() {
  // The folder chooser starts from the folder entered, or from ProgramDir when the field is empty;
  // a cancelled choice leaves the field alone.
  QString dir = edWorkDir->text().isEmpty() ? ProgramDir : edWorkDir->text();
  if (!SelectShellDirectory(Tr("Select backup directory"), false, false, QString(), dir)) return;
  edWorkDir->setText(dir);
  edWorkDir->setToolTip(dir);
}

void TTaskScheduleDialog::bbErrorActionClick() {
  ControlsToForm();
  const int end = Form.Command.Switches.EndAction;
  // Without a subsequent action there are no errors to choose for it.
  if (end <= 0) return;
  // A copy, so that a cancelled choice leaves the form's mask unchanged.
  int mask = Form.Command.ActErr;
  if (SelectErrorActions(ScreenBottomLeft(bbErrorAction), TSchedTaskCommand::EndActionCaption(end), mask))
    Form.Command.ActErr = mask;
  // The parameters shown and the button's hint are built from the form, so both are renewed after
  // a change of the mask.
  OptionsClick();
}

void TTaskScheduleDialog::btAdvClick() { EditAdvancedSettings(Form.Schedule.AdvSet); }

void TTaskScheduleDialog::btEventEditClick() {
  // One line an element, the breaks taken out again.
  QString text = Form.Schedule.Query;
  // Breaks are put in only between two adjoining elements, so an element with one child shows on
  // three lines. Afterwards every break is removed, also those the user typed, so a break cannot
  // stand in for a space.
  text.replace(QStringLiteral("><"), QStringLiteral(">\n<"));
  // Cancelling returns before the form is touched and the old query remains.
  if (!EditMemoText(ScreenBottomLeft(btEvAdv), laEvent->text(), Tr("Query string to select the event:"), text)) return;
  text.remove(u'\r');
  text.remove(u'\n');
  Form.Schedule.Query = text;
}

void TTaskScheduleDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  // The last run may have ended on the account page with Done on the button; Execute has gone back
  // to the first step since, so the caption has to follow.
  if (pcMain->currentWidget() == tsProgram || pcSteps->currentWidget() != tsUser) {
    SetNextCaption(false);
  }
}

void TTaskScheduleDialog::keyPressEvent(QKeyEvent* event) {
  // Only F1 without modifiers opens the help; other keys go on to the base class.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QStringLiteral("vk-sched.html"), [](const QString& text) { ErrorDialog(text); });
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

// ---- Execute and DeleteTrigger

bool TTaskScheduleDialog::IsAvailable() const { return TaskSchedule && TaskSchedule->Available(); }

// IsAvailable has to come first: it tests the pointer that the second call uses.
bool TTaskScheduleDialog::FolderOpen() const { return IsAvailable() && TaskSchedule->FolderOpen(); }

// aIndex chooses the way in: 1 and above is a folder position plus one, so 4 opens position 3; 0
// lets the user pick from the selection list; -1 starts a new task and -2 one from an import. The
// task is opened or made in task_, shown in the wizard, and reaches the folder only through
// Register after OK. With retry the controls keep what was entered before.
TModalResult TTaskScheduleDialog::Execute(int aIndex, int aTrgIndex, TVkAction aVkAction, const QString& aPath,
                                          const QString& aTask, const QString& aOptions, int& aTaskNr, int& aTrgNr,
                                          bool retry) {
  aTaskNr = 0;
  if (!FolderOpen()) {
    ErrorDialog(Tr("Scheduled tasks are not available on this computer!"));
    return mrCancel;
  }
  // What the user entered stays for a Retry: the error actions and the
  // arguments kept of a starter among them.
  if (!retry) {
    Form.Command.ActErr = 0;
    Form.Command.OpenedArguments.clear();
  }
  Form.Command.FPath = AddTrailingDelimiter(aPath);
  Form.Command.VkAction = aVkAction;
  Form.UserDataTask = aTask;
  btnBack->setEnabled(false);
  pcSteps->setCurrentIndex(0);
  // These two kinds have no program page: the wizard begins with the schedule and Back has nowhere
  // to go from there.
  ShowProgPage = aVkAction != paStarter && aVkAction != paPostwarden;
  pcMain->setCurrentWidget(ShowProgPage ? tsProgram : tsSchedule);
  SetActionTexts();
  // The language may have changed since the wizard was made.
  for (QDateEdit* picker : datePickers) ShowDatesInWindowLanguage(picker);

  // A task left open by an earlier run is let go before another is opened.
  task_.Close();
  // The schedule to work on, -1 when the task has none yet.
  int w = -1;
  if (aIndex >= 1) {
    if (!task_.OpenCopy(*TaskSchedule, aIndex - 1)) return mrCancel;
    w = task_.ScheduleCount() > 0 ? aTrgIndex : -1;
  } else if (aIndex == 0) {
    int chosen = -1, trigger = 0;
    const TModalResult r =
        SelectScheduledTask(::SetActionTexts(aVkAction).ActionText, *TaskSchedule, ExtractFileName(ProgramPath), chosen, trigger);
    if (r == mrOk && task_.OpenCopy(*TaskSchedule, chosen)) {
      w = task_.ScheduleCount() > 0 ? trigger : -1;
    } else if (r == mrYes) {
      // The list answers mrYes when a task was deleted in it or none is shown any more; the caller
      // learns that without the wizard opening.
      return mrYes;
    } else if (r == mrNo) {
      // For a starter the wizard makes no task, so an empty list ends here. For the other kinds
      // the user is asked whether to create one.
      if (aVkAction == paStarter) {
        ErrorDialog(TryFormat(Tr("No scheduled tasks using %s found!"), {QStringLiteral("VkStarter")}));
        return mrNo;
      }
      if (!ConfirmDialog(
              TryFormat(Tr("No scheduled tasks using %s found!\nCreate new task?"), {VkActionProgramName(aVkAction)})))
        return mrCancel;
      // Goes on into the branch for new tasks below, just as if the caller had passed -1.
      aIndex = -1;
    } else {
      // Reached when the list was cancelled, and also when the chosen task could not be opened;
      // the caller still gets the position of the task last shown.
      aTaskNr = chosen;
      aTrgNr = 0;
      return mrCancel;
    }
  }
  if (aIndex < 0) {
    TNewTaskRequest request;
    request.Kind = aVkAction;
    request.Import = aIndex == -2;
    request.Task = aTask;
    request.Options = aOptions;
    request.TaskFolder = Form.Command.FPath;
    request.ProgramPath = ProgramPath;
    request.Now = Now();
    // StartNewTask puts its questions and messages through these functions, so the dialogs and
    // their placing stay here.
    TNewTaskQuestions ask;
    ask.Confirm = [](const QString& question) { return ConfirmDialog(question); };
    ask.AskName = [](const QString& title, const QString& prompt, QString& name) {
      return InputText(MainFormCenterPos, title, prompt, false, name);
    };
    ask.ShowError = [](const QString& text) { ErrorDialog(text); };
    if (!StartNewTask(task_, *TaskSchedule, request, ask, w)) {
      task_.Close();
      return mrCancel;
    }
    // A task just made has no earlier entries of its own to keep, so the form is filled for it
    // even on a retry.
    if (task_.IsNew()) retry = false;
  }
  // For these three kinds the task field is fixed: it is read-only and the button for adding tasks
  // is hidden.
  const bool editable = aVkAction != paSchedule && aVkAction != paStarter && aVkAction != paPostwarden;
  btnTask->setVisible(editable);
  edTasks->setReadOnly(!editable);

  if (!retry) {
    Form.Command.FPath = AddTrailingDelimiter(aPath);
    // Skipped on a retry, since filling the form and loading the controls would wipe what the user
    // entered before the failure.
    const QString error = task_.Fill(Form, w, ShowProgPage, Now());
    FormToControls();
    if (!error.isEmpty()) {
      ErrorDialog(error);
      task_.Close();
      return mrCancel;
    }
  }
  edJobName->setText(task_.Name());
  // A new task has no position in the folder yet, hence -1; a successful Register replaces it
  // below.
  if (TaskSchedule->FolderOpen()) aTaskNr = task_.IsNew() ? -1 : TaskSchedule->IndexOfTask(task_.Name());
  aTrgNr = aTrgIndex;
  const TModalResult shown = RunModal();
  // The wizard's task is its own; the folder is looked up anew.
  if (shown != mrOk || !FolderOpen()) {
    // The connection or folder may have gone while the wizard was open. OK is then answered with a
    // message and ends like Cancel, before anything is saved.
    if (shown == mrOk) ErrorDialog(Tr("Scheduled tasks are not available on this computer!"));
    task_.Close();
    return mrCancel;
  }
  // The three steps build on each other: the controls go into the form, Save puts the form into
  // task_ and returns the schedule's number, and Register takes task_ to the folder.
  ControlsToForm();
  aTrgNr = task_.Save(Form, w, retry, ProgramPath);
  // A failure leaves the controls as they are for a Retry.
  const TSchedRegistration reg = task_.Register(*TaskSchedule, Form.Account);
  // Only a success changes aTaskNr. After a failure it keeps the value from before the dialog, and
  // the result tells the caller whether to try again.
  if (reg.Result == mrOk) aTaskNr = reg.TaskNr;
  else ErrorDialog(reg.Error);
  return reg.Result;
}

TModalResult TTaskScheduleDialog::Execute(int aIndex, TVkAction aVkAction, const QString& aPath, const QString& aTask,
                                          const QString& aOptions, int& aTaskNr, int& aTrgNr, bool retry) {
  // Without a schedule given, the first one, 0, is worked on.
  return Execute(aIndex, 0, aVkAction, aPath, aTask, aOptions, aTaskNr, aTrgNr, retry);
}

TModalResult TTaskScheduleDialog::Execute(int aIndex, TVkAction aVkAction, const QString& aPath, const QString& aTask,
                                          const QString& aOptions, bool retry) {
  // For callers who need the result alone; both numbers are dropped.
  int taskNr = 0, trgNr = 0;
  return Execute(aIndex, 0, aVkAction, aPath, aTask, aOptions, taskNr, trgNr, retry);
}

// aIndex counts from 1 as in Execute, so 1 means folder position 0. The wizard's own task_ and
// form are not used.
TModalResult TTaskScheduleDialog::DeleteTrigger(int aIndex, int aTrgIndex) {
  if (!IsAvailable()) return mrCancel;
  const TSchedRegistration reg =
      RemoveSchedule(*TaskSchedule, aIndex - 1, aTrgIndex, [](const QString& name, QString& password) {
        // Called back with a name when the change needs a password; the answer tells whether one
        // was entered.
        return PasswordEnteredAt(MainFormCenterPos, name, Tr("To change this scheduled task requires a password!"),
                                 password);
      });
  if (!reg.Error.isEmpty()) ErrorDialog(reg.Error);
  return reg.Result;
}

// ---- the program's wizard and its callers

bool NewScheduledTask(TTaskScheduleDialog& wizard, const QString& taskFolder, const QString& taskNames, int* taskNr,
                      int* trgNr, TVkAction kind) {
  TModalResult result;
  // Starting values in case Execute ends early; trigger is passed on to the caller even when no
  // task was made.
  int task = -1, trigger = 0;
  do {
    result = wizard.Execute(-1, kind, taskFolder, taskNames, QString(), task, trigger, false);
  } while (result == mrRetry);
  // The number is valid only after mrOk. The function returns true for any result but mrCancel, so
  // a caller who needs the new task has to look for -1 as well.
  if (taskNr) *taskNr = result == mrOk ? task : -1;
  if (trgNr) *trgNr = trigger;
  return result != mrCancel;
}

TModalResult EditEditorSchedule(TTaskScheduleDialog& wizard, const QString& taskFolder, const QString& taskFile) {
  TModalResult result;
  do {
    // Index 0 opens the selection list first. The quoted file is the backup task offered should
    // the user create a new one, and mrYes or mrNo from the list goes back to the caller
    // unchanged.
    result = wizard.Execute(0, paBackup, taskFolder, QuoteTaskItem(taskFile), QString(), false);
  } while (result == mrRetry);
  return result;
}
