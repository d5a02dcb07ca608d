/*
 * Builds the schedule options form in code and carries a TAdvancedSettings through it.
 * EditAdvancedSettings creates the dialog; the constructor makes the controls and connects their
 * signals, then Execute fills them, runs the dialog and reads them back after OK. The settings
 * hold time spans in minutes while the form shows a number and a unit, so a span is converted on
 * the way in and again on the way out. Setting a check box from code fires the same handlers as a
 * click, which makes the order of calls in Execute matter.
 */
#include "scheduler/ui/advanced_schedule_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "program/program_values.h"
#include "widgets/date_picker.h"

namespace {

QCheckBox* Box(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

QSpinBox* Field(QWidget* parent, const char* name) {
  auto* field = new QSpinBox(parent);
  field->setObjectName(QLatin1String(name));
  return field;
}

// The unit box of a field; its items are the units it offers, in order.
QComboBox* Units(QWidget* parent, const char* name, std::initializer_list<TTimeUnit> units) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  for (TTimeUnit unit : units) {
    const char* text = unit == tuDays ? N_("day(s)") : unit == tuHours ? N_("hour(s)") : N_("minute(s)");
    // The unit travels as item data, so UnitOf can read it back whatever the language or the order
    // of the items.
    box->addItem(Tr(text), int(unit));
  }
  return box;
}

// findData gives -1 for a unit the box does not offer, and that clears the selection. Pass a unit
// from the box's own list: the two repeat boxes have no tuDays.
void SetUnit(QComboBox* units, TTimeUnit unit) { units->setCurrentIndex(units->findData(int(unit))); }

// Takes the text of the selected item, so it has to run after the unit has changed. Hours give
// "Number of hour(s)" in English.
void SetHint(QSpinBox* field, const QComboBox* units) {
  field->setToolTip(Tr("Number of ") + units->currentText());
}

}  // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("AdvancedScheduleDialog"));
  setWindowTitle(N_("Advanced Schedule Options"));
  auto* layout = new QVBoxLayout(this);

  auto* expireRow = new QHBoxLayout;
  cbExpire = Box(this, "cbExpire", N_("Expire:"));
  dpExpire = new QDateEdit(this);
  dpExpire->setObjectName(QStringLiteral("dpExpire"));
  dpExpire->setCalendarPopup(true);
  dpExpire->setToolTip(N_("Select date"));
  ShowDatesInWindowLanguage(dpExpire);
  dtExpire = new QTimeEdit(this);
  dtExpire->setObjectName(QStringLiteral("dtExpire"));
  // Without a picker format the time falls back to 24-hour form, such as 18:05.
  dtExpire->setDisplayFormat(TimeFmtPicker.isEmpty() ? QStringLiteral("HH:mm") : QtPickerFormat(TimeFmtPicker));
  dtExpire->setToolTip(N_("Select time"));
  expireRow->addWidget(cbExpire);
  expireRow->addWidget(dpExpire);
  expireRow->addWidget(dtExpire);
  expireRow->addStretch(1);
  layout->addLayout(expireRow);

  cbRepeat = Box(this, "cbRepeat", N_("Repeat task:"));
  layout->addWidget(cbRepeat);
  pnRepeat = new QWidget(this);
  pnRepeat->setObjectName(QStringLiteral("pnRepeat"));
  auto* repeat = new QGridLayout(pnRepeat);
  repeat->setContentsMargins(20, 0, 0, 0);
  edInterval = Field(pnRepeat, "edInterval");
  // An interval of 0 cannot be entered, whereas the duration below accepts 0.
  edInterval->setMinimum(1);
  cbRepUnit = Units(pnRepeat, "cbRepUnit", {tuHours, tuMinutes});
  edDuration = Field(pnRepeat, "edDuration");
  edDuration->setMinimum(0);
  cbDurUnit = Units(pnRepeat, "cbDurUnit", {tuHours, tuMinutes});
  repeat->addWidget(new QLabel(N_("Every:"), pnRepeat), 0, 0);
  repeat->addWidget(edInterval, 0, 1);
  repeat->addWidget(cbRepUnit, 0, 2);
  repeat->addWidget(new QLabel(N_("for a duration of:"), pnRepeat), 1, 0);
  repeat->addWidget(edDuration, 1, 1);
  repeat->addWidget(cbDurUnit, 1, 2);
  cbStopAtEnd = Box(pnRepeat, "cbStopAtEnd", N_("Stop all running tasks at end of repetition duration"));
  repeat->addWidget(cbStopAtEnd, 2, 0, 1, 3);
  layout->addWidget(pnRepeat);

  pnLimit = new QWidget(this);
  pnLimit->setObjectName(QStringLiteral("pnLimit"));
  auto* limit = new QHBoxLayout(pnLimit);
  limit->setContentsMargins(0, 0, 0, 0);
  // cbLimit sits inside its panel, unlike cbRepeat, so disabling pnLimit as a whole would lock the
  // switch as well.
  cbLimit = Box(pnLimit, "cbLimit", N_("Stop task if it runs longer than:"));
  edLimit = Field(pnLimit, "edLimit");
  edLimit->setMinimum(1);
  cbLimitUnit = Units(pnLimit, "cbLimitUnit", {tuDays, tuHours, tuMinutes});
  limit->addWidget(cbLimit);
  limit->addWidget(edLimit);
  limit->addWidget(cbLimitUnit);
  limit->addStretch(1);
  layout->addWidget(pnLimit);

  cbReRun = Box(this, "cbReRun", N_("Run task as soon as possible after a scheduled start is missed"));
  cbPower = Box(this, "cbPower", N_("Start the task only if the computer is on AC power"));
  cbOnBatteries = Box(this, "cbOnBatteries", N_("Stop if the computer switches to battery power"));
  cbWakeUp = Box(this, "cbWakeUp", N_("Wake the computer to run this task"));
  cbNetwork = Box(this, "cbNetwork", N_("Start the task only if a network connection is available"));
  for (QCheckBox* box : {cbReRun, cbPower, cbOnBatteries, cbWakeUp, cbNetwork}) layout->addWidget(box);

  layout->addLayout(AddOkCancelRow());
  // The window keeps to the layout's size hint; the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(cbExpire, &QCheckBox::toggled, this, [this](bool on) {
    dpExpire->setEnabled(on);
    dtExpire->setEnabled(on);
  });
  connect(cbRepeat, &QCheckBox::toggled, this, [this] { EnableRepeatControls(); });
  connect(cbLimit, &QCheckBox::toggled, this, [this](bool on) { EnableLimitControls(on); });
  // Switching the power condition on also ticks the battery box, and switching it off clears that
  // box. StopBattery is therefore read back as false whenever PowerOnly is.
  connect(cbPower, &QCheckBox::toggled, this, [this](bool on) {
    cbOnBatteries->setEnabled(on);
    cbOnBatteries->setChecked(on);
  });
  // A unit the user picks resets its field.
  const auto onUnit = [this](QSpinBox* field, QComboBox* units, bool isLimit) {
    // activated reports a choice by the user, not a setCurrentIndex call, so ApplyUnit can select
    // a unit without the preset replacing the stored value. The captures are copies because the
    // parameters of onUnit are gone when the signal arrives.
    connect(units, &QComboBox::activated, this, [field, units, isLimit] {
      const TTimeUnit unit = UnitOf(units);
      const TUnitPreset preset = isLimit ? LimitUnitPreset(unit) : RepeatUnitPreset(unit);
      field->setMaximum(preset.Max);
      field->setValue(preset.Value);
      field->setSingleStep(preset.Step);
      SetHint(field, units);
    });
  };
  onUnit(edInterval, cbRepUnit, false);
  onUnit(edDuration, cbDurUnit, false);
  onUnit(edLimit, cbLimitUnit, true);

  dpExpire->setDate(QDate::currentDate());
  dtExpire->setTime(QTime(12, 0));
  SetUnit(cbRepUnit, tuHours);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

TTimeUnit TAdvancedScheduleDialog::UnitOf(const QComboBox* units) { return TTimeUnit(units->currentData().toInt()); }

void TAdvancedScheduleDialog::ApplyUnit(QSpinBox* field, QComboBox* units, const TUnitValue& shown) {
  SetUnit(units, shown.Unit);
  // The maximum goes before the value because a spin box cuts values to its range. With Qt's
  // default maximum of 99, a value of 300 set first would end up as 99.
  field->setMaximum(shown.Max);
  field->setValue(shown.Value);
  SetHint(field, units);
}

void TAdvancedScheduleDialog::EnableRepeatControls() {
  // The search is recursive and includes the labels. cbRepeat is a child of the dialog, not of the
  // panel, so it stays usable.
  for (QWidget* w : pnRepeat->findChildren<QWidget*>()) w->setEnabled(cbRepeat->isChecked());
}

void TAdvancedScheduleDialog::EnableLimitControls(bool enabled) {
  edLimit->setEnabled(enabled);
  cbLimitUnit->setEnabled(enabled);
}

bool TAdvancedScheduleDialog::Execute(TAdvancedSettings& advSet) {
  cbExpire->setChecked(advSet.UseEndDate);
  // toggled fires only on a change. A new box is clear, so setting it to false runs no handler,
  // and the pickers need their state set here.
  dpExpire->setEnabled(advSet.UseEndDate);
  dtExpire->setEnabled(advSet.UseEndDate);
  // With no end date stored, the pickers get a default, so ticking cbExpire starts from a sensible
  // date.
  const TDateTime end = advSet.UseEndDate ? advSet.EndDate : DefaultEndDate(Date());
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(end, year, month, day);
  DecodeTime(end, hour, minute, second, msec);
  dpExpire->setDate(QDate(year, month, day));
  dtExpire->setTime(QTime(hour, minute, second));

  cbRepeat->setChecked(advSet.RepeatTask);
  ApplyUnit(edInterval, cbRepUnit, RepeatUnitValue(advSet.MinutesInterval));
  ApplyUnit(edDuration, cbDurUnit, RepeatUnitValue(advSet.MinutesDuration));
  cbStopAtEnd->setChecked(advSet.StopEndDuration);
  EnableRepeatControls();

  cbLimit->setChecked(advSet.UseLimit);
  cbReRun->setChecked(advSet.ReRun);
  cbPower->setChecked(advSet.PowerOnly);
  // Must follow the cbPower line, whose handler ticks the battery box. With PowerOnly true and
  // StopBattery false, the handler sets the tick and the next line removes it again.
  cbOnBatteries->setEnabled(advSet.PowerOnly);
  cbOnBatteries->setChecked(advSet.PowerOnly && advSet.StopBattery);
  cbWakeUp->setChecked(advSet.WakeUp);
  cbNetwork->setChecked(advSet.NetworkOnly);
  EnableLimitControls(advSet.UseLimit);
  ApplyUnit(edLimit, cbLimitUnit, LimitUnitValue(advSet.MinutesLimit));

  // Leaving here on any result but OK comes before the first write, so the caller's settings stay
  // as they were.
  if (RunModal() != mrOk) return false;
  advSet.UseEndDate = cbExpire->isChecked();
  // With the end date off, EndDate keeps its old value and the default shown in the pickers is not
  // stored.
  if (advSet.UseEndDate) {
    const QDate d = dpExpire->date();
    // Seconds are dropped: an end of 18:30:45 is stored as 18:30:00 after OK.
    advSet.EndDate = EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(dtExpire->time().hour(), dtExpire->time().minute(), 0, 0);
  }
  advSet.RepeatTask = cbRepeat->isChecked();
  // The spans are stored even when their check box is off, so the entered numbers are kept with
  // the settings.
  advSet.MinutesInterval = UnitMinutes(UnitOf(cbRepUnit), edInterval->value());
  advSet.MinutesDuration = UnitMinutes(UnitOf(cbDurUnit), edDuration->value());
  advSet.StopEndDuration = cbStopAtEnd->isChecked();
  advSet.MinutesLimit = UnitMinutes(UnitOf(cbLimitUnit), edLimit->value());
  advSet.UseLimit = cbLimit->isChecked();
  advSet.ReRun = cbReRun->isChecked();
  advSet.PowerOnly = cbPower->isChecked();
  advSet.StopBattery = cbOnBatteries->isChecked();
  advSet.WakeUp = cbWakeUp->isChecked();
  advSet.NetworkOnly = cbNetwork->isChecked();
  return true;
}

bool EditAdvancedSettings(TAdvancedSettings& advSet) {
  TAdvancedScheduleDialog dialog(QApplication::activeWindow());
  return dialog.Execute(advSet);
}
