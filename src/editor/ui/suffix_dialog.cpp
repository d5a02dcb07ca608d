/*
 * Lets the user edit how a backup keeps older file versions: the suffix, the location, the maximum
 * age and the number of history copies. Execute turns the settings into control values, runs the
 * dialog and writes the controls back after OK. In between, the click and change handlers keep the
 * controls consistent: the location decides which fields appear, the date option replaces suffix
 * and history, and the counters and the age enable or disable other controls. Some handlers
 * overwrite fields, so Execute has to fill the controls in a fixed order.
 */
#include "editor/ui/suffix_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/ui/sec_copy_controls.h"
#include "foundation/translation.h"
#include "program/vk_settings.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/number_edit.h"
#include "widgets/show_message_dlg.h"

TSuffixDialog::TSuffixDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("SuffixDialog"));
  setWindowTitle(N_("Security copies during backups"));
  auto* layout = new QVBoxLayout(this);

  files_ = AddSuffixRow(this, N_("Rename older file versions"));
  layout->addWidget(files_.Group);

  where_ = AddLocationGroup(this, N_("Location for older file versions"), true);
  // These two signals come from user clicks and not from setChecked, so code that checks a button
  // must call the handler itself, as SetLocation and LocationClick do.
  connect(where_.Buttons, &QButtonGroup::idClicked, this, [this] { LocationClick(); });
  connect(where_.UseBuDate, &QCheckBox::clicked, this, [this] { UseBuDateClick(); });
  layout->addWidget(where_.Group);

  gbAge = new QGroupBox(N_("Maximum age of older versions"), this);
  gbAge->setObjectName(QStringLiteral("gbAge"));
  auto* ageRows = new QVBoxLayout(gbAge);
  auto* ageRow = new QHBoxLayout;
  edAge = AddCounter(gbAge, ageRow, "edAge", "udAge", 0, kMaxSecAgeWeeks, udAge);
  edAge->setToolTip(N_("Set to 0 to retain all older versions"));
  ageRow->addWidget(new QLabel(N_("weeks"), gbAge));
  ageRow->addStretch(1);
  ageRows->addLayout(ageRow);
  auto* ageNote = new QLabel(N_("Set to 0 to retain all older versions"), gbAge);
  ageNote->setObjectName(QStringLiteral("laAgeNote"));
  ageRows->addWidget(ageNote);
  // Unlike the click signals, textChanged also fires when code sets a text, so the change handlers
  // already run while Execute is filling the fields.
  connect(edAge, &QLineEdit::textChanged, this, [this] { AgeChange(); });
  layout->addWidget(gbAge);

  gbHistory = new QGroupBox(N_("History copies"), this);
  gbHistory->setObjectName(QStringLiteral("gbHistory"));
  auto* historyRows = new QVBoxLayout(gbHistory);
  auto* counters = new QHBoxLayout;
  laMaxCounter = new QLabel(N_("Maximum number:"), gbHistory);
  laMaxCounter->setObjectName(QStringLiteral("laMaxCounter"));
  counters->addWidget(laMaxCounter);
  edMaxCounter = AddCounter(gbHistory, counters, "edMaxCounter", "udMaxCounter", 1, kMaxSecCounter, udMaxCounter);
  counters->addSpacing(16);
  laMinCounter = new QLabel(N_("Minimum number:"), gbHistory);
  laMinCounter->setObjectName(QStringLiteral("laMinCounter"));
  counters->addWidget(laMinCounter);
  edMinCounter = AddCounter(gbHistory, counters, "edMinCounter", "udMinCounter", 1, kMaxSecCounter, udMinCounter);
  counters->addStretch(1);
  historyRows->addLayout(counters);
  auto* historyNote =
      new QLabel(N_("For automatic history copies no placeholders are allowed, use a fixed suffix."), gbHistory);
  historyNote->setWordWrap(true);
  historyRows->addWidget(historyNote);
  connect(edMaxCounter, &QLineEdit::textChanged, this, [this] { CounterChange(); });
  connect(edMinCounter, &QLineEdit::textChanged, this, [this] { CounterChange(); });
  connect(files_.Suffix, &QLineEdit::textChanged, this, [this] { SuffixChange(); });
  layout->addWidget(gbHistory);

  layout->addLayout(AddOkCancelRow());
  // Ties the window to the layout's size hint: it shrinks and grows as groups are hidden and
  // shown, and the user can't resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

TSecLocation TSuffixDialog::Location() const {
  const int id = where_.Buttons->checkedId();
  // checkedId() is -1 while no button is checked, which gives Org.
  return id > 0 ? TSecLocation(id) : TSecLocation::Org;
}

void TSuffixDialog::SetLocation(TSecLocation location) {
  // The button ids are the TSecLocation values, so location must be one that has a button;
  // button() returns null for an unknown id.
  where_.Buttons->button(int(location))->setChecked(true);
  LocationClick();
}

// Reads the controls as they stand, hidden and disabled ones included. That is why the handlers
// reset a control they take away instead of merely hiding it.
TSuffixFields TSuffixDialog::Fields() const {
  TSuffixFields f;
  f.Location = Location();
  f.UseBuDate = where_.UseBuDate->isChecked();
  f.SepDrives = where_.SepDrives->isChecked();
  f.Suffix = files_.Suffix->text();
  f.DirPrefix = where_.Prefix->text();
  f.DirSuffix = where_.DirText->text();
  f.MaxCounter = int(edMaxCounter->Value());
  f.MinCounter = int(edMinCounter->Value());
  f.Age = int(edAge->Value());
  return f;
}

bool TSuffixDialog::Execute(TBakOptions options, bool sepDrives, TSecSettings& bakSec) {
  const TVkSecCopySettings& prefs = VkSettings.SecCopySettings;
  // Needed before SetLocation, whose handler may copy this suffix into the empty field.
  bakSuffix_ = prefs.BakSuffix;
  const TSuffixOffer offer = SuffixOffer(options);
  const TSuffixFields f = SuffixFields(options, sepDrives, bakSec);
  where_.DirText->setText(f.DirSuffix);
  gbAge->setVisible(offer.Age);
  where_.SepDir->setVisible(offer.SepDirAndRoot);
  where_.Root->setVisible(offer.SepDirAndRoot);
  where_.Prefix->setText(f.DirPrefix);
  for (QToolButton* b : {files_.FileDate, files_.BuDate, files_.BuTime}) b->setVisible(offer.Placeholders);
  // LocationClick reads this to decide whether the drive option appears, so it too must be set
  // before SetLocation.
  sepDrives_ = sepDrives;

  // Comes before the root options because LocationClick unchecks both UseBuDate and SepDrives; the
  // stored values would be lost the other way round.
  SetLocation(f.Location);
  if (f.Location == TSecLocation::Root) {
    where_.UseBuDate->setChecked(f.UseBuDate);
    // setChecked sends no click, so the handler is called here. It also checks SepDrives and
    // clears the suffix; the stored values for both are put in afterwards.
    if (f.UseBuDate) UseBuDateClick();
    where_.SepDrives->setVisible(sepDrives);
    where_.SepDrives->setEnabled(!f.UseBuDate);
    where_.SepDrives->setChecked(f.SepDrives);
  } else {
    where_.UseBuDate->setVisible(false);
    where_.SepDrives->setVisible(false);
    where_.SepDrives->setEnabled(true);
    where_.SepDrives->setChecked(false);
  }

  // Replaces a preferred suffix that LocationClick may have filled in.
  files_.Suffix->setText(f.Suffix);
  edMaxCounter->SetValue(f.MaxCounter);
  // The limit is set before the value, so the minimum is entered within the range that belongs to
  // it: with a maximum of 5 that is 1 to 5.
  edMinCounter->SetMaxValue(f.MaxCounter);
  edMinCounter->SetValue(f.MinCounter);
  edAge->SetValue(f.Age);
  // Called explicitly because textChanged is not sent when a field already held the same text, and
  // the enabled states must match the final values of all fields.
  SuffixChange();
  CounterChange();
  AgeChange();
  // On cancel bakSec keeps the values it came with.
  if (RunModal() != mrOk) return false;
  StoreSuffix(Fields(), prefs, bakSec);
  return true;
}

// Checks the input on OK. Returning without the base call keeps the dialog open with the focus in
// the suffix field; cancelling goes through unchecked.
void TSuffixDialog::done(int result) {
  if (result == mrOk && !SuffixAccepted(Fields())) {
    ErrorDialogAt(ScreenTopLeft(files_.Suffix), Tr("Invalid suffix for backup copies!"));
    files_.Suffix->setFocus();
    return;
  }
  TCommonDialog::done(result);
}

void TSuffixDialog::SuffixFromPreference() {
  // A suffix the user has typed is kept; just an empty field is filled.
  if (files_.Suffix->text().isEmpty()) files_.Suffix->setText(bakSuffix_);
}

void TSuffixDialog::LocationClick() {
  const TSecLocation location = Location();
  const bool org = location == TSecLocation::Org;
  const bool root = location == TSecLocation::Root;
  where_.Prefix->setVisible(!org);
  where_.DirText->setVisible(!org);
  where_.DirLabel->setVisible(!org);
  where_.UseBuDate->setVisible(root);
  // Choosing a location drops the date option, and the handler brings the suffix and history
  // groups back. It changes SepDrives as well, so the lines that set the final state of SepDrives
  // must follow it.
  if (where_.UseBuDate->isChecked()) {
    where_.UseBuDate->setChecked(false);
    UseBuDateClick();
  }
  SuffixFromPreference();
  where_.SepDrives->setVisible(root && sepDrives_);
  where_.SepDrives->setEnabled(root);
  where_.SepDrives->setChecked(false);
}

// With the date option on, the suffix and history groups give way and the drive option is checked
// and locked. Turning it off shows them again, unchecks and unlocks the drive option and refills
// an empty suffix from the preference.
void TSuffixDialog::UseBuDateClick() {
  const bool byDate = where_.UseBuDate->isChecked();
  files_.Group->setVisible(!byDate);
  gbHistory->setVisible(!byDate);
  where_.SepDrives->setEnabled(!byDate);
  where_.SepDrives->setChecked(byDate);
  if (byDate) files_.Suffix->clear();
  else SuffixFromPreference();
  gbAge->setTitle(byDate ? Tr("Maximum age of backup") : Tr("Maximum age of older versions"));
  // The dialog takes its new size at once, not at the next layout pass.
  layout()->activate();
}

void TSuffixDialog::SuffixChange() {
  // The suffix text decides whether more than one history copy may be asked for; the note in the
  // history group states the rule that automatic copies need a fixed suffix.
  const bool allowed = MaxCounterAllowed(files_.Suffix->text());
  for (QWidget* w : {static_cast<QWidget*>(laMaxCounter), static_cast<QWidget*>(edMaxCounter),
                     static_cast<QWidget*>(udMaxCounter)})
    w->setEnabled(allowed);
}

void TSuffixDialog::CounterChange() {
  const int max = int(edMaxCounter->Value());
  // Placeholder buttons go with a single copy: at a maximum of 1 they can be used, at 3 they are
  // disabled and an empty suffix gets the preferred one.
  const bool buDate = max == 1 && files_.Group->isEnabled();
  files_.BuDate->setEnabled(buDate);
  files_.BuTime->setEnabled(buDate);
  // isHidden() tells whether the button was hidden on purpose. isVisible() would be false here for
  // each control while Execute prepares a dialog that is not yet shown.
  files_.FileDate->setEnabled(buDate && !where_.SepDir->isHidden());
  if (!buDate) SuffixFromPreference();
  const bool minimum = !buDate && edAge->Value() > 0;
  for (QWidget* w : {static_cast<QWidget*>(laMinCounter), static_cast<QWidget*>(edMinCounter),
                     static_cast<QWidget*>(udMinCounter)})
    w->setEnabled(minimum);
  // The limit doesn't fall below 1, the lowest value of edMinCounter, even if the maximum field
  // yields less while it is being edited.
  edMinCounter->SetMaxValue(std::max(max, 1));
}

void TSuffixDialog::AgeChange() {
  // At age 0 all older versions are retained, so a minimum number would have nothing to hold back.
  const bool minimum = edAge->Value() > 0;
  for (QWidget* w : {static_cast<QWidget*>(laMinCounter), static_cast<QWidget*>(edMinCounter),
                     static_cast<QWidget*>(udMinCounter)})
    w->setEnabled(minimum);
}

bool ShowSuffixDialog(TBakOptions options, bool sepDrives, TSecSettings& bakSec) {
  // A new dialog for each call, so nothing typed in a cancelled one carries over to the next.
  TSuffixDialog dialog(QApplication::activeWindow());
  return dialog.Execute(options, sepDrives, bakSec);
}
