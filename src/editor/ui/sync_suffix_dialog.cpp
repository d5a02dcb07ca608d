/*
 * Edits a TSecSettings through a modal form: Execute turns the settings and the preferences into
 * field values, fills the controls and, after OK, hands the edited values to StoreSyncSuffix.
 * UpdateView fits the visible controls to the chosen location; it reads sepDrives_ and
 * syncSuffix_, so Execute sets both before calling it. The prefix has two edit fields, one for the
 * original location and one for the others, and signals keep their texts equal, so the result can
 * be read from either.
 */
#include "editor/ui/sync_suffix_dialog.h"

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
#include "widgets/kt_buttons.h"

TSyncSuffixDialog::TSyncSuffixDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("SyncSuffixDialog"));
  setWindowTitle(N_("Security copies during synchronization"));
  auto* layout = new QVBoxLayout(this);

  gbDirs = new QGroupBox(N_("Rename directories to be deleted"), this);
  gbDirs->setObjectName(QStringLiteral("gbDirs"));
  auto* dirRow = new QHBoxLayout(gbDirs);
  laPrefix1 = new QLabel(N_("Prefix"), gbDirs);
  laPrefix1->setObjectName(QStringLiteral("laPrefix1"));
  edPrefix1 = new QLineEdit(gbDirs);
  edPrefix1->setObjectName(QStringLiteral("edPrefix1"));
  edPrefix1->setPlaceholderText(N_("Prefix"));
  edPrefix1->setFixedWidth(80);
  laPrefix1->setBuddy(edPrefix1);
  auto* laDirSuffix = new QLabel(N_("Suffix"), gbDirs);
  edDirSuffix = new QLineEdit(gbDirs);
  edDirSuffix->setObjectName(QStringLiteral("edDirSuffix"));
  edDirSuffix->setPlaceholderText(N_("Suffix"));
  laDirSuffix->setBuddy(edDirSuffix);
  dirRow->addWidget(laPrefix1);
  dirRow->addWidget(edPrefix1);
  dirRow->addWidget(laDirSuffix);
  dirRow->addWidget(edDirSuffix, 1);
  btnDirDate = AddPlaceholderButton(gbDirs, dirRow, "btnDirDate", QStringLiteral("%fdate%"),
                                    N_("Insert placeholder for directory timestamp"), edDirSuffix);
  btnBuDirDate = AddPlaceholderButton(gbDirs, dirRow, "btnBuDirDate", QStringLiteral("%bdate%"),
                                      N_("Insert placeholder for backup date"), edDirSuffix);
  btnBuDirTime = AddPlaceholderButton(gbDirs, dirRow, "btnBuDirTime", QStringLiteral("%btime%"),
                                      N_("Insert placeholder for backup time"), edDirSuffix);
  layout->addWidget(gbDirs);

  files_ = AddSuffixRow(this, N_("Rename files to be deleted"));
  layout->addWidget(files_.Group);

  where_ = AddLocationGroup(this, N_("Location for files and directories to be deleted"), false);
  // idClicked comes from user clicks, not from setChecked, so Execute has to call UpdateView
  // itself after selecting the stored location.
  connect(where_.Buttons, &QButtonGroup::idClicked, this, [this] { UpdateView(true); });
  layout->addWidget(where_.Group);
  // The two prefix fields are one value shown in two places.
  connect(edPrefix1, &QLineEdit::textChanged, where_.Prefix, [this](const QString& t) {
    // The comparison ends the echo between the two fields: typing "ab" here sets the other field,
    // whose signal finds "ab" already present and stops. A needless setText would also move the
    // cursor to the end while the user is typing in the middle.
    if (where_.Prefix->text() != t) where_.Prefix->setText(t);
  });
  connect(where_.Prefix, &QLineEdit::textChanged, edPrefix1, [this](const QString& t) {
    if (edPrefix1->text() != t) edPrefix1->setText(t);
  });

  layout->addLayout(AddOkCancelRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

TSecLocation TSyncSuffixDialog::Location() const {
  // The button ids are TSecLocation values. checkedId gives -1 when no button is checked, which
  // falls back to Org.
  const int id = where_.Buttons->checkedId();
  return id > 0 ? TSecLocation(id) : TSecLocation::Org;
}

bool TSyncSuffixDialog::Execute(bool isFtp, bool sepDrives, TSecSettings& syncSec) {
  const TVkSecCopySettings& prefs = VkSettings.SecCopySettings;
  syncSuffix_ = prefs.SyncSuffix;
  const TSyncSuffixFields f = SyncSuffixFields(isFtp, sepDrives, syncSec, prefs);
  where_.DirText->setText(f.DirText);
  where_.SepDir->setVisible(!isFtp);
  where_.Root->setVisible(!isFtp);
  btnDirDate->setEnabled(!isFtp);
  files_.FileDate->setEnabled(!isFtp);
  sepDrives_ = sepDrives;
  where_.Buttons->button(int(f.Location))->setChecked(true);
  where_.SepDrives->setChecked(f.SepDrives);
  // This fills edPrefix1 as well, through the textChanged connection made in the constructor.
  where_.Prefix->setText(f.DirPrefix);
  edDirSuffix->setText(f.DirSuffix);
  files_.Suffix->setText(f.Suffix);
  // Passing false keeps the "Separated by drive" state loaded just above; a location click passes
  // true and clears it.
  UpdateView(false);
  // Leaving here on cancel skips StoreSyncSuffix, the step that writes the edited values to
  // syncSec.
  if (RunModal() != mrOk) return false;
  TSyncSuffixFields chosen;
  chosen.Location = Location();
  chosen.SepDrives = where_.SepDrives->isChecked();
  chosen.DirPrefix = where_.Prefix->text();
  chosen.DirSuffix = edDirSuffix->text();
  chosen.Suffix = files_.Suffix->text();
  StoreSyncSuffix(chosen, prefs, syncSec);
  return true;
}

void TSyncSuffixDialog::UpdateView(bool clearSepDrives) {
  const TSecLocation location = Location();
  const bool org = location == TSecLocation::Org;
  where_.Prefix->setVisible(!org);
  where_.DirText->setVisible(!org);
  where_.DirLabel->setVisible(!org);
  edPrefix1->setVisible(org);
  laPrefix1->setVisible(org);
  // At the original location an empty suffix is replaced by the preference. This happens when the
  // view is updated, not while typing, so the field can still be cleared afterwards.
  if (org && files_.Suffix->text().isEmpty()) files_.Suffix->setText(syncSuffix_);
  where_.SepDrives->setVisible(location == TSecLocation::Root && sepDrives_);
  if (clearSepDrives) where_.SepDrives->setChecked(false);
}

bool ShowSyncSuffixDialog(bool isFtp, bool sepDrives, TSecSettings& syncSec) {
  TSyncSuffixDialog dialog(QApplication::activeWindow());
  return dialog.Execute(isFtp, sepDrives, syncSec);
}
