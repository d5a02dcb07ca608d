#include "widgets/select_from_list_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/list_moves.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/text_dialogs.h"
#include "widgets/translate_component.h"

namespace {

// Sorted ignoring case, later duplicates dropped, as a sorted string list keeps them.
QStringList SortedUnique(const QStringList& items) {
  QStringList out;
  for (const QString& item : items) {
    auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    auto at = std::lower_bound(out.begin(), out.end(), item, less);
    if (at == out.end() || at->compare(item, Qt::CaseInsensitive) != 0) out.insert(at, item);
  }
  return out;
}

}  // namespace

QString SelectedItemsText(const QStringList& selected, bool multi) {
  if (selected.isEmpty()) return {};
  return multi ? selected.join(QLatin1Char('|')) : selected.first();
}

TSelectFromListDialog::TSelectFromListDialog(QWidget* parent)
    : TCommonDialog(parent, {"add", "delete", "edit", "default", "delete-all", "arrow-up", "arrow-down", "ok",
                             "query-green", "cancel"}) {
  setObjectName(QStringLiteral("SelectFromListDialog"));
  setWindowTitle(DN_("Select item from list"));
  setToolTip(DN_("Add item"));
  auto* layout = new QHBoxLayout(this);

  auto* paList = new QVBoxLayout;
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbDesc->setProperty("vkNoTranslate", true);
  paList->addWidget(lbDesc);
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setMinimumSize(200, 220);
  paList->addWidget(lbxStringList, 1);
  layout->addLayout(paList, 1);

  auto* paEdit = new QVBoxLayout;
  gbxEdit = new QGroupBox(DN_("Edit items"), this);
  gbxEdit->setObjectName(QStringLiteral("gbxEdit"));
  auto* edits = new QVBoxLayout(gbxEdit);
  btnInsert = AddButton(QStringLiteral("btnInsert"), DN_("Add"), QStringLiteral("add"), mrNone);
  btnInsert->setToolTip(DN_("Add item"));
  btnDelete = AddButton(QStringLiteral("btnDelete"), DN_("Remove"), QStringLiteral("delete"), mrNone);
  btnDelete->setToolTip(DN_("Remove selected items"));
  btnEdit = AddButton(QStringLiteral("btnEdit"), DN_("Change"), QStringLiteral("edit"), mrNone);
  btnEdit->setToolTip(DN_("Edit item"));
  btnDefault = AddButton(QStringLiteral("btnDefault"), DN_("Default"), QStringLiteral("default"), mrNone);
  btnDefault->setToolTip(DN_("Reset to default values"));
  btnDelAll = AddButton(QStringLiteral("btnDelAll"), DN_("Remove all"), QStringLiteral("delete-all"), mrNone);
  btnDelAll->setToolTip(DN_("Remove all items"));
  for (TKtButton* b : {btnInsert, btnDelete, btnEdit, btnDefault, btnDelAll}) edits->addWidget(b);
  paEdit->addWidget(gbxEdit);
  gbxMove = AddMoveGroup(DN_("Move item"), false, UpBtn, DownBtn);
  paEdit->addWidget(gbxMove);
  lbHint = new QLabel(this);
  lbHint->setObjectName(QStringLiteral("lbHint"));
  lbHint->setProperty("vkNoTranslate", true);
  lbHint->setWordWrap(true);
  paEdit->addWidget(lbHint);
  paEdit->addStretch(1);
  OKBtn = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrOk);
  OKBtn->setDefault(true);
  btnPrompt = AddButton(QStringLiteral("btnPrompt"), DN_("Prompt"), QStringLiteral("query-green"), mrYes);
  CancelBtn = AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel);
  for (TKtButton* b : {OKBtn, btnPrompt, CancelBtn}) paEdit->addWidget(b);
  layout->addLayout(paEdit);

  connect(btnInsert, &QPushButton::clicked, this, &TSelectFromListDialog::AddClick);
  connect(btnEdit, &QPushButton::clicked, this,
          [this] { EditItem(ScreenBottomLeft(btnEdit, QPoint(-100, 10)), true); });
  connect(btnDelete, &QPushButton::clicked, this, &TSelectFromListDialog::DeleteClick);
  connect(btnDelAll, &QPushButton::clicked, this, &TSelectFromListDialog::DelAllClick);
  connect(btnDefault, &QPushButton::clicked, this, &TSelectFromListDialog::DefaultClick);
  connect(UpBtn, &QPushButton::clicked, this, [this] { Move(true); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { Move(false); });
  connect(lbxStringList, &QListWidget::itemDoubleClicked, this, [this] {
    if (FEdit) EditItem(GetMousePos(QPoint(-20, 20)), false);
    else done(mrOk);
  });
  FinishCreate();
}

TModalResult TSelectFromListDialog::Execute(QPoint aPos, const QString& titel, const QString& desc,
                                            const QString& hint, TSelectOptions options, int aCols,
                                            TTextChange convert, const QString& def, QStringList& sList,
                                            QString& aText, bool showCancel, const TCheckEntry& checkEntry) {
  auto has = [options](TSelectOption o) { return (options & (1u << o)) != 0; };
  setWindowTitle(titel);
  CancelBtn->setVisible(showCancel);
  FCheckEntry = checkEntry;
  FText.clear();
  lbDesc->setText(desc);
  lbHint->setText(hint);
  lbHint->setFocusPolicy(hint.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
  FEdit = has(soEdit);
  btnPrompt->setVisible(has(soPrompt));
  FNoConfirm = has(soNoConfirm);
  gbxEdit->setVisible(FEdit);
  gbxMove->setVisible(has(soOrder));
  btnDefault->setVisible(!def.isEmpty());
  btnDelAll->setVisible(has(soDelAll));
  DefDelimitedText = def;
  lbxStringList->setToolTip(desc);
  lbxStringList->clear();
  lbxStringList->addItems(sList);
  if (aCols > 1) {
    lbxStringList->setFlow(QListView::TopToBottom);
    lbxStringList->setWrapping(true);
    lbxStringList->setResizeMode(QListView::Adjust);
  }
  const bool multi = has(soMulti);
  lbxStringList->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  const qsizetype at = aText.isEmpty() ? -1 : sList.indexOf(aText);
  if (at >= 0) lbxStringList->setCurrentRow(int(at));
  adjustSize();
  PlaceAt(aPos);

  const TModalResult result = RunModal();
  if (result == mrCancel) return result;
  QStringList items;
  for (int i = 0; i < lbxStringList->count(); ++i) {
    QListWidgetItem* item = lbxStringList->item(i);
    if (convert != tcNone) item->setText(ApplyTextChange(item->text(), convert));
    items << item->text();
  }
  if (FEdit) sList = items;
  QStringList selected;
  for (int i = 0; i < lbxStringList->count(); ++i)
    if (lbxStringList->item(i)->isSelected()) selected << lbxStringList->item(i)->text();
  aText = SelectedItemsText(selected, multi);
  return result;
}

bool TSelectFromListDialog::Select(QPoint aPos, const QString& titel, const QString& desc, const QString& hint,
                                   TSelectOptions options, int aCols, TTextChange convert, const QString& def,
                                   QStringList& sList, QString& aText, bool showCancel,
                                   const TCheckEntry& checkEntry) {
  return Execute(aPos, titel, desc, hint, options, aCols, convert, def, sList, aText, showCancel, checkEntry) !=
         mrCancel;
}

bool TSelectFromListDialog::SelectDelimited(QPoint aPos, const QString& titel, const QString& desc,
                                            const QString& hint, int aCols, const QString& def, QString& listText,
                                            QChar aDel, QChar aQuote) {
  QStringList list = SortedUnique(DelimitedTextToList(listText, aDel, aQuote));
  QString text;
  const bool ok = Select(aPos, titel, desc, hint, 0, aCols, tcNone, def, list, text, true, {});
  listText = ListToDelimitedText(SortedUnique(list), aDel, aQuote);
  return ok;
}

TModalResult TSelectFromListDialog::SelectPrompt(QPoint aPos, const QString& titel, const QString& desc,
                                                 const QString& hint, bool prompt, QStringList& sList,
                                                 QString& aText) {
  return Execute(aPos, titel, desc, hint, prompt ? SelectOptions({soPrompt}) : 0, 0, tcNone, QString(), sList, aText,
                 true, {});
}

void TSelectFromListDialog::Show(QPoint aPos, const QString& titel, const QString& desc, const QString& hint,
                                 int aCols, QStringList& sList) {
  QString text;
  Execute(aPos, titel, desc, hint, 0, aCols, tcNone, QString(), sList, text, false, {});
}

bool TSelectFromListDialog::Accepts(const QString& text) {
  if (!FCheckEntry || FCheckEntry(text)) return true;
  ErrorDialogAt(GetMousePos(), TryFormat(DialogsText("Invalid entry: \"%s\""), {text}), dmActiveForm);
  return false;
}

void TSelectFromListDialog::AddClick() {
  QString text;
  if (!EditString(ScreenBottomLeft(btnInsert, QPoint(-100, 10)), DialogsText("Add item"), lbDesc->text(), text))
    return;
  if (!Accepts(text)) return;
  lbxStringList->addItem(text);
  lbxStringList->clearSelection();
  lbxStringList->setCurrentRow(lbxStringList->count() - 1);
}

void TSelectFromListDialog::EditItem(QPoint pos, bool check) {
  QListWidgetItem* item = lbxStringList->currentItem();
  if (!item || !item->isSelected()) return;
  QString text = item->text();
  if (!EditString(pos, DialogsText("Edit item"), lbDesc->text(), text)) return;
  if (check && !Accepts(text)) return;
  item->setText(text);
}

bool TSelectFromListDialog::Confirmed(const QString& question, QPoint pos) {
  return FNoConfirm || ConfirmDialogAt(pos, question, mbYes, dmActiveForm);
}

void TSelectFromListDialog::DeleteClick() {
  const QPoint pos = ScreenBottomLeft(btnDelete, QPoint(-100, 10));
  if (lbxStringList->selectionMode() == QAbstractItemView::ExtendedSelection) {
    if (lbxStringList->selectedItems().isEmpty()) return;
    if (!Confirmed(DialogsText("Remove all selected items?"), pos)) return;
    for (int i = lbxStringList->count() - 1; i >= 0; --i)
      if (lbxStringList->item(i)->isSelected()) delete lbxStringList->takeItem(i);
    return;
  }
  QListWidgetItem* item = lbxStringList->currentItem();
  if (!item || !item->isSelected()) return;
  if (!Confirmed(TryFormat(DialogsText("Remove item: \"%s\"?"), {item->text()}), pos)) return;
  const int row = lbxStringList->row(item);
  delete lbxStringList->takeItem(row);
  const int next = IndexAfterRemoval(row, lbxStringList->count());
  if (next >= 0) lbxStringList->setCurrentRow(next);
}

void TSelectFromListDialog::DelAllClick() {
  if (!Confirmed(DialogsText("Clear whole list") + u'?', ScreenBottomLeft(btnDelAll, QPoint(-100, 10)))) return;
  lbxStringList->clear();
}

void TSelectFromListDialog::DefaultClick() {
  if (!Confirmed(DialogsText("Reset to default values") + u'?', ScreenBottomLeft(btnDefault, QPoint(-100, 10))))
    return;
  lbxStringList->clear();
  lbxStringList->addItems(CommaTextToList(DefDelimitedText));
}

void TSelectFromListDialog::Move(bool up) {
  const int row = lbxStringList->currentRow();
  if (row < 0 || !lbxStringList->item(row)->isSelected()) return;
  const int to = up ? row - 1 : row + 1;
  if (to < 0 || to >= lbxStringList->count()) return;
  QListWidgetItem* item = lbxStringList->takeItem(row);
  lbxStringList->insertItem(to, item);
  lbxStringList->clearSelection();
  lbxStringList->setCurrentRow(to);
}

bool SelectFromList(QPoint aPos, const QString& titel, const QString& desc, const QString& hint,
                    TSelectOptions options, int aCols, TTextChange convert, const QString& def, QStringList& sList,
                    QString& aText) {
  TSelectFromListDialog dialog(QApplication::activeWindow());
  return dialog.Select(aPos, titel, desc, hint, options, aCols, convert, def, sList, aText, true, {});
}
