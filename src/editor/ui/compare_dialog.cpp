/*
 * Lets the user edit the compare mode, the time tolerance in seconds and the summer-time option in
 * one modal dialog. The constructor builds all controls; Execute then asks TTimeCompareRules which
 * of them to show and what to preselect, and after OK hands the entries back to the same rules
 * object to be stored in the caller's variables. The short Execute and EditTimeTolerance serve
 * callers that have no compare mode to edit.
 */
#include "editor/ui/compare_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/compare_rules.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/number_edit.h"

namespace {

// The name becomes the button's object name, the caption its text.
struct TModeButton {
  const char* name;
  const char* caption;
};

// In the order of the compare mode numbers.
const TModeButton kModeButtons[] = {
    {"rbNewer", N_("Backup only files with newer timestamps")},
    {"rbExact", N_("Backup all files with differing timestamps")},
    {"rbTimeSize", N_("Backup all files with differing timestamps or differing sizes")},
    {"rbSizeOnly", N_("Backup all files with differing sizes, ignore timsteamps")}};

}  // namespace

TTimeCompareDialog::TTimeCompareDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("TimeCompareDialog"));
  setWindowTitle(N_("Settings for file comparison"));
  auto* layout = new QVBoxLayout(this);
  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  auto* top = new QVBoxLayout(pnTop);
  top->setContentsMargins(0, 0, 0, 0);
  gbMode = new QGroupBox(N_("Compare mode"), pnTop);
  gbMode->setObjectName(QStringLiteral("gbMode"));
  auto* modeRows = new QVBoxLayout(gbMode);
  // The group makes the radio buttons exclusive and maps them to mode numbers.
  modes_ = new QButtonGroup(this);
  for (int i = 0; i < int(std::size(kModeButtons)); ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(kModeButtons[i].caption), gbMode);
    b->setObjectName(QString::fromLatin1(kModeButtons[i].name));
    // The table index is the button's id, so checkedId() yields the mode number directly:
    // "rbTimeSize" at index 2 is mode 2. Reordering the table would change the meaning of stored
    // modes.
    modes_->addButton(b, i);
    modeRows->addWidget(b);
  }
  top->addWidget(gbMode);
  layout->addWidget(pnTop);

  pnCenter = new QWidget(this);
  pnCenter->setObjectName(QStringLiteral("pnCenter"));
  auto* center = new QVBoxLayout(pnCenter);
  center->setContentsMargins(0, 0, 0, 0);
  gbTime = new QGroupBox(N_("Timestamp comparison"), pnCenter);
  gbTime->setObjectName(QStringLiteral("gbTime"));
  auto* timeRows = new QVBoxLayout(gbTime);
  auto* diffRow = new QHBoxLayout;
  auto* label = new QLabel(N_("Time comparison tolerance in s:"), gbTime);
  label->setObjectName(QStringLiteral("lbTimeDiff"));
  diffRow->addWidget(label);
  reTimeDiff = new TRangeEdit(gbTime);
  reTimeDiff->setObjectName(QStringLiteral("reTimeDiff"));
  reTimeDiff->SetMinValue(kMinTimeTolerance);
  reTimeDiff->SetMaxValue(kMaxTimeTolerance);
  reTimeDiff->SetRangeCheck(false);
  reTimeDiff->setToolTip(N_("Number of seconds"));
  reTimeDiff->setFixedWidth(60);
  label->setBuddy(reTimeDiff);
  udTimeDiff = new TNumUpDown(gbTime);
  udTimeDiff->setObjectName(QStringLiteral("udTimeDiff"));
  // The arrows work on the number field, so it has to exist before them.
  udTimeDiff->SetAssociate(reTimeDiff);
  // The field and its arrows side by side, as one control.
  auto* field = new QHBoxLayout;
  field->setSpacing(0);
  field->addWidget(reTimeDiff);
  udTimeDiff->setFixedSize(16, reTimeDiff->sizeHint().height());
  field->addWidget(udTimeDiff);
  diffRow->addLayout(field);
  diffRow->addStretch(1);
  timeRows->addLayout(diffRow);
  cbDstIgnore = new QCheckBox(N_("Ignore 1 hour winter/summer time difference"), gbTime);
  cbDstIgnore->setObjectName(QStringLiteral("cbDstIgnore"));
  timeRows->addWidget(cbDstIgnore);
  center->addWidget(gbTime);
  layout->addWidget(pnCenter);

  auto* pnBottom = new QWidget(this);
  pnBottom->setObjectName(QStringLiteral("pnBottom"));
  auto* row = new QHBoxLayout(pnBottom);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), N_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(AddButton(QStringLiteral("CancelBtn"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addWidget(pnBottom);
  // The window stays locked to its layout's size hint, so it shrinks when Execute hides the mode
  // panel or some of its buttons.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

bool TTimeCompareDialog::Execute(QPoint aPos, bool bottomPos, bool isBackup, bool noSzComp, int& aMode, int& aDiff,
                                 bool& aDlSt) {
  // One rules object serves both the opening and the storing, so both follow the same isBackup and
  // noSzComp.
  const TTimeCompareRules rules(isBackup, noSzComp);
  reTimeDiff->SetValue(TTimeCompareRules::ShownTolerance(aDiff));
  cbDstIgnore->setChecked(aDlSt);
  pnTop->setVisible(rules.ModeShown());
  // Modes 2 and 3 are the two that look at file sizes; they are shown or hidden together.
  for (int mode : {2, 3}) modes_->button(mode)->setVisible(rules.SizeModesShown());
  // The mode to preselect comes from the rules and not straight from aMode, since the caller's
  // mode may belong to a button that is hidden. It has to be an id from 0 to 3, because button()
  // returns null for an unknown one.
  modes_->button(rules.OpenMode(aMode))->setChecked(true);
  // The size has to be settled after the visibility changes and before placing, as a position that
  // depends on the bottom edge needs the final height. Keeping the form on screen comes last,
  // because it corrects the position just set.
  adjustSize();
  PlaceForm(this, aPos, bottomPos);
  KeepFormOnScreen(this);
  if (RunModal() != mrOk) return false;
  // Store gets the raw entries together with the caller's variables and decides what is written to
  // them.
  rules.Store(modes_->checkedId(), int(reTimeDiff->Value()), cbDstIgnore->isChecked(), aMode, aDiff, aDlSt);
  return true;
}

// The mode is a local that is dropped on return. With isBackup and noSzComp both false, the rules
// treat this as a call outside a backup.
bool TTimeCompareDialog::Execute(QPoint aPos, int& aDiff, bool& aDlSt) {
  int mode = 0;
  return Execute(aPos, false, false, false, mode, aDiff, aDlSt);
}

// The dialog lives only for this call, with the active window as its parent; without an active
// window it has none.
bool EditCompareSettings(QPoint aPos, bool bottomPos, bool isBackup, bool noSzComp, int& aMode, int& aDiff,
                         bool& aDlSt) {
  TTimeCompareDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, bottomPos, isBackup, noSzComp, aMode, aDiff, aDlSt);
}

bool EditTimeTolerance(QPoint aPos, int& aDiff, bool& aDlSt) {
  TTimeCompareDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, aDiff, aDlSt);
}
