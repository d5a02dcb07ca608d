#include "widgets/history_combo.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>

#include "foundation/long_path.h"

namespace {

QStringList ComboItems(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// A clicked item may rebuild the menu from its own handler: free the item later.
void DropAction(QMenu* menu, QAction* action) {
  menu->removeAction(action);
  action->deleteLater();
}

void SetComboItems(QComboBox* combo, const QStringList& items) {
  const QString text = combo->currentText();
  combo->clear();
  combo->addItems(items);
  combo->setEditText(text);
}

}  // namespace

QString HistoryMenuCaption(int index, const QString& text, bool showHotKeys) {
  const QString shown = showHotKeys ? text : QString(text).replace(u'&', QStringLiteral("&&"));
  return QString::number(index + 1, 16).toUpper() + u' ' + shown;
}

TMenuHistoryList::~TMenuHistoryList() { RemoveItems(); }

void TMenuHistoryList::SetMenu(QMenu* menu) {
  RemoveItems();
  FMenu = menu;
  MenuSizeBefore = menu ? int(menu->actions().size()) : 0;
  BuildItems();
}

void TMenuHistoryList::SetMenu2(QMenu* menu) {
  RemoveItems();
  FMenu2 = menu;
  BuildItems();
}

void TMenuHistoryList::SetShowHotKeys(bool show) {
  if (show == FShowHotKeys) return;
  FShowHotKeys = show;
  ListChanged();
}

void TMenuHistoryList::SetRadioMenu(bool radio) {
  if (radio == FRadioMenu) return;
  FRadioMenu = radio;
  ListChanged();
}

void TMenuHistoryList::ListChanged() {
  RemoveItems();
  BuildItems();
}

void TMenuHistoryList::RemoveItems() {
  if (FMenu2)
    for (QAction* action : FMenu2->actions()) DropAction(FMenu2, action);
  if (!FMenu) return;
  const QList<QAction*> actions = FMenu->actions();
  for (qsizetype i = actions.size() - 1; i >= MenuSizeBefore; --i) {
    if (actions[i]->isChecked()) FCheckedItem = actions[i]->data().toString();
    DropAction(FMenu, actions[i]);
  }
}

void TMenuHistoryList::BuildItems() {
  if (!FMenu) return;
  if (MenuSizeBefore > 0) FMenu->addSeparator();
  for (int i = 0; i < Count(); ++i) {
    QAction* item = FMenu->addAction(HistoryMenuCaption(i, list_[i], FShowHotKeys));
    item->setProperty("vkNoTranslate", true);
    item->setData(list_[i]);
    item->setCheckable(FRadioMenu);
    item->setChecked(FRadioMenu && list_[i] == FCheckedItem);
    QObject::connect(item, &QAction::triggered, item, [this, item] { ItemClick(item); });
  }
  if (!FMenu2) return;
  for (QAction* action : FMenu2->actions()) DropAction(FMenu2, action);
  const QList<QAction*> actions = FMenu->actions();
  for (qsizetype i = MenuSizeBefore; i < actions.size(); ++i) {
    const QAction* from = actions[i];
    QAction* copy = from->isSeparator() ? FMenu2->addSeparator() : FMenu2->addAction(from->text());
    copy->setProperty("vkNoTranslate", true);
    copy->setData(from->data());
    copy->setCheckable(from->isCheckable());
    copy->setChecked(from->isChecked());
    copy->setEnabled(from->isEnabled());
    copy->setVisible(from->isVisible());
    copy->setToolTip(from->toolTip());
    if (!from->isSeparator())
      QObject::connect(copy, &QAction::triggered, copy, [this, copy] { ItemClick(copy); });
  }
}

bool TMenuHistoryList::SelectMenuItem(const QString& s) {
  if (!FMenu) return false;
  const QList<QAction*> actions = FMenu->actions();
  for (qsizetype i = MenuSizeBefore; i < actions.size(); ++i) {
    if (actions[i]->isSeparator() || actions[i]->data().toString().compare(s, Qt::CaseInsensitive) != 0) continue;
    actions[i]->setCheckable(true);
    actions[i]->setChecked(true);
    return true;
  }
  return false;
}

void TMenuHistoryList::ItemClick(QAction* item) {
  QMenu* menu = FMenu2 && FMenu2->actions().contains(item) ? FMenu2.data() : FMenu.data();
  if (FRadioMenu) {
    for (QAction* other : menu->actions()) other->setChecked(other == item);
  }
  bool ok = false;
  QString number = item->text().section(u' ', 0, 0);
  number.remove(number.indexOf(u'&'), number.contains(u'&') ? 1 : 0);
  const int n = number.toInt(&ok, 16);
  if (!ok || n <= 0) return;
  if (OnAutoItemClick)
    OnAutoItemClick(menu, list_.value(n - 1));
  else if (OnAutoItemClickIndex)
    OnAutoItemClickIndex(menu, n - 1);
}

THistoryCombo::THistoryCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
}

THistoryCombo::~THistoryCombo() {
  if (FIniFileName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    FHistoryList.SaveToIni(FIniFileName, FIniSection, FEraseSection);
  } catch (const std::exception& e) {
    qWarning("Could not save the history of \"%s\": %s", qUtf8Printable(FIniSection), e.what());
  }
}

void THistoryCombo::AddItem(const QString& s) {
  FHistoryList.AddString(s);
  UpdateList();
}

void THistoryCombo::DeleteItem(const QString& s) {
  FHistoryList.RemString(s);
  UpdateList();
}

int THistoryCombo::FindItem(const QString& aText) const {
  const QStringList& items = FHistoryList.Strings();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].startsWith(aText, Qt::CaseInsensitive)) return i;
  return -1;
}

void THistoryCombo::UpdateList() { SetComboItems(this, FHistoryList.Strings()); }

void THistoryCombo::LoadFromIni(const QString& iniName, const QString& iniSection) {
  FIniFileName = iniName;
  FIniSection = iniSection;
  if (!FileExistsXL(iniName) || iniSection.isEmpty()) return;
  FHistoryList.LoadFromIni(iniName, iniSection);
  UpdateList();
}

void THistoryCombo::LoadFromIni(const TMemIniFile& iniFile, const QString& iniSection) {
  FHistoryList.LoadFromIni(iniFile, iniSection);
  UpdateList();
}

void THistoryCombo::AssignList(const QStringList& aList) {
  FHistoryList.AssignList(aList);
  UpdateList();
}

void THistoryCombo::SaveToIni(TMemIniFile& iniFile, const QString& iniSection, bool erase) const {
  FHistoryList.SaveToIni(iniFile, iniSection, erase);
}

void THistoryCombo::focusInEvent(QFocusEvent* event) {
  // The drop-down list taking the focus and giving it back neither leaves
  // nor enters the combo.
  if (!entered_ && !FModified) FSaveText = currentText();
  entered_ = true;
  QComboBox::focusInEvent(event);
}

void THistoryCombo::focusOutEvent(QFocusEvent* event) {
  if (event->reason() == Qt::PopupFocusReason || view()->isVisible()) {
    QComboBox::focusOutEvent(event);
    return;
  }
  entered_ = false;
  const QString text = currentText();
  if (text.compare(FSaveText, Qt::CaseInsensitive) != 0) FModified = true;
  if (FAutoUpdate) AddItem(text);
  QComboBox::focusOutEvent(event);
}

void LoadComboHistory(const QString& fileName, const QString& section, QComboBox* combo, int count, bool convert) {
  QStringList items = ComboItems(combo);
  LoadHistoryFromFile(fileName, section, QString(), items, count < 0 ? combo->maxVisibleItems() : count, convert);
  combo->clear();
  combo->addItems(items);
  if (!items.isEmpty()) combo->setCurrentIndex(0);
}

void SaveComboHistory(const QString& fileName, const QString& section, bool erase, const QComboBox* combo, int count,
                      bool convert) {
  SaveHistoryToFile(fileName, section, QString(), erase, ComboItems(combo), count < 0 ? combo->maxVisibleItems() : count,
                    convert);
}

void AddToComboHistory(QComboBox* combo, const QString& s) {
  QStringList items = ComboItems(combo);
  AddToHistory(items, s, combo->maxVisibleItems());
  combo->clear();
  combo->addItems(items);
  if (!items.isEmpty()) combo->setCurrentIndex(0);
}
