/*
 * Lets the user restrict a backup by file time, with a mode, a timestamp kind and either dates or
 * a number of days. Execute loads the slot into the controls, runs the dialog and stores the
 * result. The pickers, the days field and their labels belong to no layout: UpdateTimeSlotControls
 * hides them all and places those the mode needs beside its radio button. FromDateChange and
 * ToDateChange adjust the other date after an edit, and updating_ keeps these adjustments from
 * triggering each other.
 */
#include "editor/ui/time_slot_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/date_time.h"
#include "foundation/translation.h"
#include "widgets/kt_buttons.h"
#include "widgets/number_edit.h"

namespace {

struct TModeButton {
  const char* name;
  const char* caption;
};

// In the order of TTimeMode from tmAll.
const TModeButton kModeButtons[] = {
    {"rbTmAll", N_("All")},           {"rbTmNewer", N_("All since")},       {"rbTmOlder", N_("All before")},
    {"rbTmSpan", N_("Time period")},  {"rbTmToday", N_("Today from")},      {"rbTmLastDays", N_("Not older than")},
    {"rbTmPrevDays", N_("Older than")}};

// The position in this table becomes the button id, which Execute casts to TTimeRef, so the order
// must match that enumeration.
const TModeButton kRefButtons[] = {
    {"rbRefModify", N_("Modified")}, {"rbRefCreate", N_("Created")}, {"rbRefBoth", N_("Both")}};

constexpr int kFieldGap = 8;

}  // namespace

TTimeSlotDialog::TTimeSlotDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("TimeSlotDialog"));
  setWindowTitle(N_("Select time slot for backup"));
  auto* layout = new QVBoxLayout(this);
  gbSlot = new QGroupBox(N_("Time slot"), this);
  gbSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto* slotRows = new QVBoxLayout(gbSlot);
  slotRows->setSpacing(10);
  modes_ = new QButtonGroup(this);
  for (int i = 0; i < int(std::size(kModeButtons)); ++i) {
    auto* b = new QRadioButton(QString::fromLatin1(kModeButtons[i].caption), gbSlot);
    b->setObjectName(QString::fromLatin1(kModeButtons[i].name));
    modes_->addButton(b, i);
    slotRows->addWidget(b);
  }
  connect(modes_, &QButtonGroup::idClicked, this, [this] { UpdateTimeSlotControls(); });
  FromDate = new QDateTimeEdit(gbSlot);
  FromDate->setObjectName(QStringLiteral("FromDate"));
  FromDate->setCalendarPopup(true);
  FromDate->setToolTip(N_("Select date"));
  ToDate = new QDateTimeEdit(gbSlot);
  ToDate->setObjectName(QStringLiteral("ToDate"));
  ToDate->setCalendarPopup(true);
  ToDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  ToDate->setToolTip(N_("Select date"));
  connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChange(); });
  connect(ToDate, &QDateTimeEdit::dateTimeChanged, this, [this] { ToDateChange(); });
  lbFrom = new QLabel(N_("from:"), gbSlot);
  lbFrom->setObjectName(QStringLiteral("lbFrom"));
  lbTo = new QLabel(N_("to:"), gbSlot);
  lbTo->setObjectName(QStringLiteral("lbTo"));
  reDays = new TRangeEdit(gbSlot);
  reDays->setObjectName(QStringLiteral("reDays"));
  reDays->SetMinValue(kMinSlotDays);
  reDays->SetMaxValue(kMaxSlotDays);
  reDays->SetRangeCheck(false);
  reDays->setToolTip(N_("Number of days"));
  reDays->setFixedWidth(60);
  udDays = new TNumUpDown(gbSlot);
  udDays->setObjectName(QStringLiteral("udDays"));
  udDays->SetAssociate(reDays);
  lbDays = new QLabel(N_("days"), gbSlot);
  lbDays->setObjectName(QStringLiteral("lbDays"));
  // Room right of the captions for the widest row, "from: date to: date".
  gbSlot->setMinimumWidth(gbSlot->sizeHint().width() + 2 * FromDate->sizeHint().width() +
                          lbFrom->sizeHint().width() + lbTo->sizeHint().width() + 4 * kFieldGap);
  layout->addWidget(gbSlot);

  auto* refGroup = new QGroupBox(N_("Timestamp"), this);
  refGroup->setObjectName(QStringLiteral("rgTimeSelect"));
  auto* refRow = new QHBoxLayout(refGroup);
  refs_ = new QButtonGroup(this);
  for (int i = 0; i < int(std::size(kRefButtons)); ++i) {
    auto* b = new QRadioButton(QString::fromLatin1(kRefButtons[i].caption), refGroup);
    b->setObjectName(QString::fromLatin1(kRefButtons[i].name));
    refs_->addButton(b, i);
    refRow->addWidget(b);
  }
  layout->addWidget(refGroup);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), N_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// An id of 0 and the -1 that checkedId gives with nothing checked both yield tmAll, so the result
// can be used to look up a button.
TTimeMode TTimeSlotDialog::Choice() const {
  const int id = modes_->checkedId();
  return id > 0 ? TTimeMode(id) : tmAll;
}

bool TTimeSlotDialog::Execute(TTimePeriod& timeSlot) {
  const TTimeSlotFields fields = TimeSlotFields(timeSlot);
  // Both dates must arrive unchanged. Without the flag, setting FromDate would run FromDateChange,
  // which would work with the old content of ToDate, and setting ToDate could then move the start
  // just loaded.
  updating_ = true;
  FromDate->setDateTime(ToQDateTime(fields.From));
  ToDate->setDateTime(ToQDateTime(fields.To));
  updating_ = false;
  reDays->SetValue(fields.Days);
  modes_->button(int(fields.Choice))->setChecked(true);
  refs_->button(int(fields.TmRef))->setChecked(true);
  UpdateTimeSlotControls();
  if (RunModal() != mrOk) {
    // Cancel is not neutral here: the slot passed in is changed as well, so a caller that wants
    // the old slot back has to keep a copy.
    CancelTimeSlot(timeSlot);
    return false;
  }
  TTimeSlotFields chosen;
  chosen.Choice = Choice();
  chosen.TmRef = refs_->checkedId() >= 0 ? TTimeRef(refs_->checkedId()) : trModify;
  chosen.Days = int(reDays->Value());
  chosen.From = FromQDateTime(FromDate->dateTime());
  chosen.To = FromQDateTime(ToDate->dateTime());
  StoreTimeSlot(chosen, timeSlot);
  return true;
}

// Placement reads the position and height of the radio buttons, which are settled once the dialog
// is laid out for showing. The call in Execute comes before that, so the fields are placed again
// here.
void TTimeSlotDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  UpdateTimeSlotControls();
}

// Centres the field on the row's height, with both in the coordinates of the same group box. A row
// at y 40 with height 20 and a field of height 26 give 40 + (20 - 26) / 2 = 37, so a taller field
// sticks out evenly above and below.
void TTimeSlotDialog::PlaceBeside(QWidget* field, QWidget* row, int left) {
  field->adjustSize();
  field->move(left, row->y() + (row->height() - field->height()) / 2);
  field->show();
  field->raise();
}

void TTimeSlotDialog::UpdateTimeSlotControls() {
  for (QWidget* w : {static_cast<QWidget*>(FromDate), static_cast<QWidget*>(ToDate), static_cast<QWidget*>(lbFrom),
                     static_cast<QWidget*>(lbTo), static_cast<QWidget*>(reDays), static_cast<QWidget*>(udDays),
                     static_cast<QWidget*>(lbDays)})
    w->hide();
  // The mode with a start time switches this picker to "HH:mm", so the date format has to be
  // restored before another mode shows it.
  FromDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  const TTimeMode choice = Choice();
  QAbstractButton* button = modes_->button(int(choice));
  // The size hint is used because the layout may stretch the button over the whole width of the
  // group; its actual width would push the fields far to the right.
  const int left = button->x() + button->sizeHint().width() + kFieldGap;
  switch (TimeSlotShown(choice)) {
    case TTimeSlotShow::Nothing: break;
    case TTimeSlotShow::FromDate: PlaceBeside(FromDate, button, left); break;
    case TTimeSlotShow::ToDate: PlaceBeside(ToDate, button, left); break;
    case TTimeSlotShow::Period: {
      // The order matters: each field starts at the right edge of the one before, which is known
      // only after PlaceBeside has sized and moved that one.
      PlaceBeside(lbFrom, button, left);
      PlaceBeside(FromDate, button, lbFrom->geometry().right() + kFieldGap);
      PlaceBeside(lbTo, button, FromDate->geometry().right() + kFieldGap);
      PlaceBeside(ToDate, button, lbTo->geometry().right() + kFieldGap);
      break;
    }
    case TTimeSlotShow::FromTime:
      FromDate->setDisplayFormat(QStringLiteral("HH:mm"));
      PlaceBeside(FromDate, button, left);
      break;
    case TTimeSlotShow::Days:
      PlaceBeside(reDays, button, left);
      // Associated again now that reDays has moved, and before the next placement, which takes the
      // right edge of udDays as its start.
      udDays->SetAssociate(reDays);
      udDays->show();
      udDays->raise();
      PlaceBeside(lbDays, button, udDays->geometry().right() + kFieldGap);
      break;
  }
}

void TTimeSlotDialog::FromDateChange() {
  // With a start time, the picker shows hours and minutes and ToDate is hidden, so there is no
  // visible end date to adjust.
  if (updating_ || TimeSlotShown(Choice()) == TTimeSlotShow::FromTime) return;
  const TDateTime to =
      ToDateAfterFromChange(FromQDateTime(FromDate->dateTime()), FromQDateTime(ToDate->dateTime()));
  // The flag stops the change to ToDate from running ToDateChange, which would in turn set the
  // field the user is editing.
  updating_ = true;
  ToDate->setDateTime(ToQDateTime(to));
  updating_ = false;
}

void TTimeSlotDialog::ToDateChange() {
  if (updating_) return;
  const TDateTime from =
      FromDateAfterToChange(FromQDateTime(FromDate->dateTime()), FromQDateTime(ToDate->dateTime()));
  updating_ = true;
  FromDate->setDateTime(ToQDateTime(from));
  updating_ = false;
}

bool SelectTimeSlot(TTimePeriod& timeSlot) {
  TTimeSlotDialog dialog(QApplication::activeWindow());
  return dialog.Execute(timeSlot);
}
