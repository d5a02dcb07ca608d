/*
 * Shows and edits an alternating backup schedule: recurrence, steps, backup mode, weekday of the
 * full backup and start of the cycle. The state is held in rules_, and the controls only mirror
 * its View. A change of recurrence, mode or step count goes to rules_, which may adjust other
 * values, and ShowView then redraws everything; the simpler fields write straight into View.
 * updating_ keeps these redraws from being taken for user input. Execute loads the schedule into
 * rules_ and takes the result from it on OK.
 */
#include "editor/ui/schedule_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "program/value_texts.h"
#include "widgets/combo_item_delegate.h"
#include "widgets/number_edit.h"

namespace {
// Object name and caption of a radio button; its id is its position in the array.
struct TRadio {
  const char* name;
  const char* caption;
};
// The order must match the recurrence numbers of rules_, because the button id is passed to
// RecurrenceChanged and View.Recurrence selects the button. The constructor passes the lengths of
// this array and the next as 4 and 5, so a new entry needs a change there too.
const TRadio kRecurrences[] = {
    {"rbSchedNone", N_("None")}, {"rbSchedDaily", N_("Daily")}, {"rbSchedWeekly", N_("Weekly")},
    {"rbSchedOnePerWeek", N_("1 per week")}};
const TRadio kModes[] = {{"rbMode0", N_("As defined in task")},
                         {"rbMode1", N_("1x As defined in task + Differential")},
                         {"rbMode2", N_("1x As defined in task + Incremental")},
                         {"rbMode3", N_("2x As defined in task + Differential")},
                         {"rbMode4", N_("2x As defined in task + Incremental")}};
}  // namespace

TScheduleDialog::TScheduleDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("ScheduleDialog"));
  setWindowTitle(N_("Alternating schedule"));
  auto* layout = new QVBoxLayout(this);
  auto radioGroup = [this](const char* name, const char* caption, const TRadio* radios, int count, int columns,
                           QButtonGroup*& buttons) {
    auto* box = new QGroupBox(QString::fromLatin1(caption), this);
    box->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(box);
    buttons = new QButtonGroup(this);
    // Rounds up so that the last column may be partly filled, and the buttons then run down each
    // column. Four recurrences in two columns give (4 + 2 - 1) / 2 = 2 rows, and button 2 lands in
    // row 0, column 1.
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
      auto* b = new QRadioButton(QString::fromLatin1(radios[i].caption), box);
      b->setObjectName(QString::fromLatin1(radios[i].name));
      buttons->addButton(b, i);
      grid->addWidget(b, i % rows, i / rows);
    }
    return box;
  };
  QButtonGroup* sched = nullptr;
  layout->addWidget(radioGroup("rgSched", N_("Recurrence"), kRecurrences, 4, 2, sched));
  rgSched = sched;

  auto* steps = new QGroupBox(N_("Steps"), this);
  steps->setObjectName(QStringLiteral("gbSteps"));
  auto* stepRow = new QHBoxLayout(steps);
  stepRow->setSpacing(0);
  // Adds a label, an edit field and its up-down buttons to the steps row. It returns the edit
  // field and hands back the up-down control through ud.
  auto numberField = [&](const char* edit, const char* upDown, const char* label, const char* hint,
                         TNumUpDown*& ud) {
    stepRow->addWidget(new QLabel(QString::fromLatin1(label), steps));
    stepRow->addSpacing(6);
    auto* field = new TRangeEdit(steps);
    field->setObjectName(QString::fromLatin1(edit));
    field->SetRangeCheck(false);
    field->setToolTip(QString::fromLatin1(hint));
    field->setFixedWidth(50);
    stepRow->addWidget(field);
    ud = new TNumUpDown(steps);
    ud->setObjectName(QString::fromLatin1(upDown));
    ud->SetAssociate(field);
    ud->setFixedSize(16, field->sizeHint().height());
    stepRow->addWidget(ud);
    stepRow->addSpacing(16);
    return field;
  };
  reAktZyk = numberField("reAktZyk", "udAktZyk", N_("Current step:"), N_("Number of current cycle"), udAktZyk);
  reZyklus = numberField("reZyklus", "udZyklus", N_("Steps per cycle:"), N_("Number of recurrent cycles"), udZyklus);
  stepRow->addStretch(1);
  layout->addWidget(steps);

  QButtonGroup* modes = nullptr;
  gbMode = radioGroup("rgMode", N_("Backup mode"), kModes, 5, 1, modes);
  rgMode = modes;
  layout->addWidget(gbMode);

  auto* fullRow = new QHBoxLayout;
  gbFull = new QGroupBox(N_("Full backup on"), this);
  gbFull->setObjectName(QStringLiteral("gbFull"));
  cbFull = new QComboBox(gbFull);
  cbFull->setObjectName(QStringLiteral("cbFull"));
  cbFull->setToolTip(N_("Day of week"));
  // Day 1 gets list index 0, so View.FullDay, which is used as the index, runs from 0 to 6.
  for (int day = 1; day <= 7; ++day) cbFull->addItem(LongDayName(day));
  SetOwnerDrawn(cbFull);
  (new QVBoxLayout(gbFull))->addWidget(cbFull);
  fullRow->addWidget(gbFull);
  gbStart = new QGroupBox(N_("Start backup cycle"), this);
  gbStart->setObjectName(QStringLiteral("gbStart"));
  auto* startBox = new QVBoxLayout(gbStart);
  rbImmediate = new QRadioButton(N_("Immediately"), gbStart);
  rbImmediate->setObjectName(QStringLiteral("rbImmediate"));
  rbSched = new QRadioButton(gbStart);
  rbSched->setObjectName(QStringLiteral("rbSched"));
  startBox->addWidget(rbImmediate);
  startBox->addWidget(rbSched);
  fullRow->addWidget(gbStart);
  layout->addLayout(fullRow);
  layout->addLayout(AddOkCancelRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // idClicked comes from clicks and not from setChecked, so this handler and the next need no
  // check of updating_.
  connect(rgSched, &QButtonGroup::idClicked, this, [this](int id) {
    rules_.RecurrenceChanged(id);
    ShowView();
  });
  connect(rgMode, &QButtonGroup::idClicked, this, [this](int id) {
    rules_.ModeChanged(id);
    ShowView();
  });
  // textChanged also fires when ShowView sets the value. Without the check, each redraw would
  // report a step change and start another redraw.
  connect(reZyklus, &QLineEdit::textChanged, this, [this] {
    if (updating_) return;
    rules_.StepsChanged(int(reZyklus->Value()));
    ShowView();
  });
  connect(reAktZyk, &QLineEdit::textChanged, this, [this] {
    if (!updating_) rules_.View.Current = int(reAktZyk->Value());
  });
  connect(cbFull, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The index is -1 when nothing is selected, which is not a day to store.
    if (updating_ || index < 0) return;
    rules_.View.FullDay = index;
    rbSched->setText(rules_.StartCaption());
  });
  // One connection covers both start buttons: they exclude each other, so choosing rbSched
  // unchecks this one and delivers false.
  connect(rbImmediate, &QRadioButton::toggled, this, [this](bool on) {
    if (!updating_) rules_.View.Immediate = on;
  });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Copies the whole View into the controls. updating_ is set for the whole run, since setting the
// values raises the same signals as typing.
void TScheduleDialog::ShowView() {
  updating_ = true;
  const TAltScheduleView& v = rules_.View;
  rgSched->button(v.Recurrence)->setChecked(true);
  // If no button belongs to the mode, the selection is left as it was.
  if (QAbstractButton* mode = rgMode->button(v.Mode)) mode->setChecked(true);
  // The limits are set before each value. The current step is bounded by the steps per cycle, so
  // with Steps 4 it may run from 1 to 4.
  reZyklus->SetMaxValue(v.StepsMax);
  reZyklus->SetMinValue(1);
  reZyklus->SetValue(v.Steps);
  reAktZyk->SetMinValue(1);
  reAktZyk->SetMaxValue(v.Steps);
  reAktZyk->SetValue(v.Current);
  reAktZyk->setEnabled(v.CurrentEnabled);
  udAktZyk->setEnabled(v.CurrentEnabled);
  reZyklus->setEnabled(v.StepsEnabled);
  udZyklus->setEnabled(v.StepsEnabled);
  gbMode->setEnabled(v.StepsEnabled);
  cbFull->setCurrentIndex(v.FullDay);
  gbFull->setVisible(v.FullVisible);
  gbStart->setVisible(v.FullVisible);
  rbImmediate->setChecked(v.Immediate);
  rbSched->setChecked(!v.Immediate);
  // The caption comes from rules_ and is fetched again here and whenever the weekday changes.
  rbSched->setText(rules_.StartCaption());
  updating_ = false;
}

// aSched is replaced as a whole on OK and left alone on Cancel. ShowView must follow Show, because
// the controls hold nothing from the schedule until then.
bool TScheduleDialog::Execute(TDateTime /*nextTime*/, TSchedule& aSched) {
  rules_.Show(aSched);
  ShowView();
  if (RunModal() != mrOk) return false;
  aSched = rules_.Result();
  return true;
}

// Creates the dialog without a parent for a single run; true means aSched holds the new schedule.
bool EditAltSchedule(TDateTime nextTime, TSchedule& aSched) {
  TScheduleDialog dialog;
  return dialog.Execute(nextTime, aSched);
}
