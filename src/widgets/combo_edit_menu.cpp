/*
 * Builds a context menu for a history combo box and wires its actions to the edit field and the
 * history list. The menu belongs to the combo box and is deleted with it, so the handlers may keep
 * plain pointers to both. Which actions are available is worked out each time the menu opens. List
 * actions save the edit's text first and restore it afterwards, then report through the callback.
 */
#include "widgets/combo_edit_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>

#include "foundation/translation.h"
#include "widgets/edit_hist_list_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/show_message_dlg.h"

namespace {

QAction* Item(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

}  // namespace

QMenu* AttachComboEditMenu(THistoryCombo* combo, std::function<void()> changed) {
  auto* menu = new QMenu(combo);
  menu->setObjectName(QStringLiteral("pmComboBox"));
  QAction* cut = Item(menu, "pmiCut", Tr("Cut selected text"));
  QAction* copy = Item(menu, "pmiCopy", Tr("Copy selected text"));
  QAction* paste = Item(menu, "pmiPaste", Tr("Paste from clipboard"));
  QAction* del = Item(menu, "pmiDelete", Tr("Delete selected text"));
  menu->addSeparator();
  QAction* edit = Item(menu, "pmiEditList", Tr("Edit list ..."));
  QAction* clear = Item(menu, "pmiClearList", Tr("Clear whole list"));
  menu->addSeparator();
  Item(menu, "pmiCancel", Tr("Cancel"));

  // Selection, clipboard and list change between two openings, so the states are set anew each
  // time. Clearing needs more than one entry, because the current text is put back into the list
  // afterwards.
  QObject::connect(menu, &QMenu::aboutToShow, combo, [=] {
    const bool selected = combo->lineEdit() && combo->lineEdit()->hasSelectedText();
    paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
    cut->setEnabled(selected);
    copy->setEnabled(selected);
    del->setEnabled(selected);
    clear->setEnabled(combo->HistoryList().Count() > 1);
  });
  // Each handler holds its own copy of the callback, which may be empty.
  auto edited = [changed] {
    if (changed) changed();
  };
  QObject::connect(cut, &QAction::triggered, combo, [=] {
    if (!combo->lineEdit()) return;
    combo->lineEdit()->cut();
    edited();
  });
  QObject::connect(copy, &QAction::triggered, combo, [=] {
    if (!combo->lineEdit()) return;
    combo->lineEdit()->copy();
    edited();
  });
  QObject::connect(paste, &QAction::triggered, combo, [=] {
    if (!combo->lineEdit()) return;
    combo->lineEdit()->paste();
    edited();
  });
  QObject::connect(del, &QAction::triggered, combo, [=] {
    if (!combo->lineEdit()) return;
    combo->lineEdit()->del();
    edited();
  });
  QObject::connect(edit, &QAction::triggered, combo, [=] {
    // The dialog works on a copy; if it returns false, the combo box stays as it was.
    QStringList list = combo->HistoryList().Strings();
    int index = -1;
    if (!EditHistoryListEx(ScreenBottomLeft(combo), QString(), Tr("Recent used directories"), list, nullptr, true,
                           false, index))
      return;
    // Kept and set again, so the edit shows the same text whatever the new list does to it.
    const QString text = combo->currentText();
    combo->AssignList(list);
    combo->setEditText(text);
    edited();
  });
  QObject::connect(clear, &QAction::triggered, combo, [=] {
    if (ConfirmYesNoDialogAt(ScreenBottomLeft(combo), Tr("Remove all items from list?"), mbNo) != mrYes) return;
    const QString text = combo->currentText();
    combo->HistoryList().ClearAll();
    combo->AddItem(text);
    // findText() gives -1 when the text is not in the list, and setCurrentIndex(-1) empties the
    // edit; hence setEditText() comes last.
    combo->setCurrentIndex(combo->findText(text));
    combo->setEditText(text);
    edited();
  });
  combo->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(combo, &QWidget::customContextMenuRequested, menu,
                   [combo, menu](const QPoint& pos) { menu->popup(combo->mapToGlobal(pos)); });
  // A right click on the text goes to the line edit, not to the combo box, and its position is in
  // the line edit's coordinates. The combo box must already be editable at this call, as a line
  // edit created later would not be connected.
  if (combo->lineEdit()) {
    combo->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(combo->lineEdit(), &QWidget::customContextMenuRequested, menu,
                     [combo, menu](const QPoint& pos) { menu->popup(combo->lineEdit()->mapToGlobal(pos)); });
  }
  return menu;
}
