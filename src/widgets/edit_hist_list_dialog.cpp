#include "widgets/edit_hist_list_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "foundation/format.h"
#include "foundation/list_moves.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/input_text_dialog.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

namespace {
constexpr int kObjectRole = Qt::UserRole + 1;
}

TEditHistListDialog::TEditHistListDialog(QWidget* parent)
    : TCommonDialog(parent, {"arrow-up", "arrow-down", "edit", "delete", "ok", "cancel"}) {
  setObjectName(QStringLiteral("EditHistListDialog"));
  setWindowTitle(DN_("Edit list entries"));
  setWindowFlags(Qt::Tool);
  auto* layout = new QVBoxLayout(this);
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbDesc->setProperty("vkNoTranslate", true);
  lbDesc->setWordWrap(true);
  layout->addWidget(lbDesc);
  auto* middle = new QHBoxLayout;
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  middle->addWidget(lbxStringList, 1);
  auto* side = new QVBoxLayout;
  gbxMove = AddMoveGroup(DN_("Move entry"), true, UpBtn, DownBtn);
  side->addWidget(gbxMove);
  btnEdit = AddButton(QStringLiteral("btnEdit"), DN_("Edit"), QStringLiteral("edit"), mrNone);
  btnEdit->setToolTip(DN_("Edit item"));
  btnDelete = AddButton(QStringLiteral("btnDelete"), DN_("Remove"), QStringLiteral("delete"), mrNone);
  btnDelete->setToolTip(DN_("Remove item"));
  side->addWidget(btnEdit);
  side->addWidget(btnDelete);
  side->addStretch(1);
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  side->addWidget(ok);
  side->addWidget(AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel));
  middle->addLayout(side);
  layout->addLayout(middle, 1);
  connect(UpBtn, &QPushButton::clicked, this, [this] { Move(true); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { Move(false); });
  connect(btnEdit, &QPushButton::clicked, this, &TEditHistListDialog::EditClick);
  connect(btnDelete, &QPushButton::clicked, this, &TEditHistListDialog::DeleteClick);
  resize(380, 300);
  FinishCreate();
}

bool TEditHistListDialog::Execute(QPoint aPos, const QString& titel, const QString& desc, QStringList& hList,
                                  QList<QVariant>* hObjects, bool aDelete, bool aEdit, int& aIndex) {
  PlaceAt(aPos);
  if (!titel.isEmpty()) setWindowTitle(titel);
  lbDesc->setText(desc);
  lbxStringList->clear();
  btnDelete->setVisible(aDelete);
  btnEdit->setVisible(aEdit);
  for (int i = 0; i < hList.size(); ++i) {
    auto* item = new QListWidgetItem(hList[i], lbxStringList);
    if (hObjects && i < hObjects->size()) item->setData(kObjectRole, hObjects->at(i));
  }
  QString remembered;
  bool hasRemembered = false;
  if (aIndex >= 0 && aIndex < lbxStringList->count()) {
    remembered = hList[aIndex];
    hasRemembered = true;
    lbxStringList->setCurrentRow(aIndex);
  }
  if (RunModal() != mrOk) return false;
  // Removed entries and their values are dropped with the list items.
  hList.clear();
  if (hObjects) hObjects->clear();
  for (int i = 0; i < lbxStringList->count(); ++i) {
    hList << lbxStringList->item(i)->text();
    if (hObjects) *hObjects << lbxStringList->item(i)->data(kObjectRole);
  }
  if (aEdit) aIndex = lbxStringList->currentRow();
  else if (hasRemembered) aIndex = int(hList.indexOf(remembered));
  return true;
}

void TEditHistListDialog::DeleteClick() {
  if (lbxStringList->selectedItems().isEmpty()) return;
  const int current = lbxStringList->currentRow();
  for (int i = lbxStringList->count() - 1; i >= 0; --i)
    if (lbxStringList->item(i)->isSelected()) delete lbxStringList->takeItem(i);
  const int next = IndexAfterRemoval(current, lbxStringList->count());
  lbxStringList->clearSelection();
  if (next >= 0) {
    lbxStringList->setCurrentRow(next);
    lbxStringList->item(next)->setSelected(true);
  }
}

void TEditHistListDialog::EditClick() {
  QListWidgetItem* item = lbxStringList->currentItem();
  if (!item) return;
  QString text = item->text();
  if (!InputTextWithHistory(ScreenBottomRight(btnEdit), DialogsText("Edit item"), lbDesc->text(), false, QString(),
                            nullptr, false, text))
    return;
  for (int i = 0; i < lbxStringList->count(); ++i) {
    QListWidgetItem* other = lbxStringList->item(i);
    if (other != item && other->text().compare(text, Qt::CaseInsensitive) == 0) {
      ErrorDialogAt(ScreenTopLeft(btnEdit), TryFormat(DialogsText("Item \"%s\" already exists!"), {text}),
                    dmActiveForm);
      return;
    }
  }
  item->setText(text);
  lbxStringList->clearSelection();
  item->setSelected(true);
}

void TEditHistListDialog::Move(bool up) {
  QList<int> selected;
  for (int i = 0; i < lbxStringList->count(); ++i)
    if (lbxStringList->item(i)->isSelected()) selected << i;
  if (selected.isEmpty()) return;
  lbxStringList->clearSelection();
  auto exchange = [this](int a, int b) {
    const int low = std::min(a, b);
    QListWidgetItem* moving = lbxStringList->takeItem(low + 1);
    lbxStringList->insertItem(low, moving);
  };
  const QList<int> moved =
      up ? MoveSelectedUp(selected, exchange) : MoveSelectedDown(selected, lbxStringList->count(), exchange);
  for (int i : moved) lbxStringList->item(i)->setSelected(true);
  // The current entry: the top one moved up, the bottom one moved down.
  lbxStringList->setCurrentRow(up ? moved.first() : moved.last(), QItemSelectionModel::NoUpdate);
}

bool EditHistoryListEx(QPoint aPos, const QString& titel, const QString& desc, QStringList& hList,
                       QList<QVariant>* hObjects, bool aDelete, bool aEdit, int& aIndex) {
  TEditHistListDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, titel, desc, hList, hObjects, aDelete, aEdit, aIndex);
}

bool EditHistoryList(QPoint aPos, const QString& titel, const QString& desc, QStringList& hList) {
  int index = -1;
  return EditHistoryListEx(aPos, titel, desc, hList, nullptr, true, false, index);
}
