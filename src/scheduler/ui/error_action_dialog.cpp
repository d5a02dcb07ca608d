/*
 * Shows one check box per error bit and turns a mask into ticks and back. SelectErrorActions
 * creates the dialog, and Execute titles the group, ticks the boxes, places the window and builds
 * the new mask after OK. The table kErrors ties box, bit and caption together by index.
 */
#include "scheduler/ui/error_action_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundation/format.h"
#include "foundation/translation.h"

namespace {

// The mask bits in the order of the boxes.
const struct {
  int Bit;
  const char* Caption;
} kErrors[] = {{1, N_("Task file not found")},
               {2, N_("Destination not accessible")},
               {4, N_("Source directory not found")},
               {8, N_("Invalid task configuration")},
               {16, N_("Other errors during backup")}};

}  // namespace

TErrorActionDialog::TErrorActionDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("ErrorActionDialog"));
  setWindowTitle(N_("Subsequent action"));
  auto* layout = new QVBoxLayout(this);
  gbSettings = new QGroupBox(this);
  gbSettings->setObjectName(QStringLiteral("gbSettings"));
  auto* rows = new QVBoxLayout(gbSettings);
  // The count 5 has to match kErrors, boxes_ and the two loops in Execute; a new error needs all
  // of them changed.
  for (int i = 0; i < 5; ++i) {
    boxes_[i] = new QCheckBox(QString::fromUtf8(kErrors[i].Caption), gbSettings);
    boxes_[i]->setObjectName(QStringLiteral("cbErr%1").arg(kErrors[i].Bit));
    rows->addWidget(boxes_[i]);
  }
  layout->addWidget(gbSettings);
  layout->addLayout(AddOkCancelRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

bool TErrorActionDialog::Execute(QPoint aPos, const QString& subAction, int& checkMask) {
  gbSettings->setTitle(TryFormat(Tr("No %s on these errors"), {subAction}));
  // A mask of 5 (1 + 4) ticks the first and third boxes.
  for (int i = 0; i < 5; ++i) boxes_[i]->setChecked(checkMask & kErrors[i].Bit);
  // The title's length depends on the action, so the size is settled before the window is placed.
  adjustSize();
  PlaceAt(aPos);
  if (RunModal() != mrOk) return false;
  // Starts from zero, so bits without a box are lost on OK: 33 with nothing changed becomes 1.
  int mask = 0;
  for (int i = 0; i < 5; ++i)
    if (boxes_[i]->isChecked()) mask |= kErrors[i].Bit;
  checkMask = mask;
  return true;
}

bool SelectErrorActions(QPoint aPos, const QString& subAction, int& checkMask) {
  TErrorActionDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, subAction, checkMask);
}
