#include "widgets/translate_component.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>
#include <exception>

#include "foundation/language.h"
#include "foundation/source_text.h"
#include "foundation/translation.h"
#include "widgets/check_boxes.h"

namespace {

const char kDomainProperty[] = "vkTextDomain";

// Translates one text property of Object, keeping the original under
// "vkMsgId.<property>" and the translation shown under "vkShown.<property>".
// A text the code set since (or before the first translation) is traced
// back to its message id; one that no lookup gave (user data, a composed
// text) is taken as it is.
template <typename Get, typename Set>
void TranslateText(QObject* object, const char* property, const QString& domain, Get get, Set set) {
  const QByteArray key = QByteArray("vkMsgId.") + property;
  const QByteArray shownKey = QByteArray("vkShown.") + property;
  const QVariant kept = object->property(key.constData());
  const QVariant shown = object->property(shownKey.constData());
  const QString current = get();
  const QString msgId = kept.isValid() && (!shown.isValid() || shown.toString() == current)
                            ? kept.toString()
                            : SourceText(domain, current);
  object->setProperty(key.constData(), msgId);
  const QString translated = DGetText(domain, msgId);
  if (!msgId.isEmpty()) set(translated);
  object->setProperty(shownKey.constData(), translated);
}

// Translates the Count items of a list (tabs, fixed choices, column titles)
// the same way, each kept under "vkMsgId.<Kind><index>".
template <typename Get, typename Set>
void TranslateItems(QObject* object, int count, const QString& domain, Get get, Set set, const char* kind = "item") {
  for (int i = 0; i < count; ++i) {
    const QByteArray property = kind + QByteArray::number(i);
    TranslateText(object, property.constData(), domain, [&] { return get(i); }, [&](const QString& t) { set(i, t); });
  }
}

void TranslateObject(QObject* object, const QString& domain) {
  if (auto* w = qobject_cast<QWidget*>(object)) {
    if (w->isWindow())
      TranslateText(w, "windowTitle", domain, [w] { return w->windowTitle(); },
                    [w](const QString& t) { w->setWindowTitle(t); });
    TranslateText(w, "toolTip", domain, [w] { return w->toolTip(); }, [w](const QString& t) { w->setToolTip(t); });
  }
  if (auto* label = qobject_cast<QLabel*>(object))
    TranslateText(label, "text", domain, [label] { return label->text(); },
                  [label](const QString& t) { label->setText(t); });
  else if (auto* button = qobject_cast<QAbstractButton*>(object))
    TranslateText(button, "text", domain, [button] { return button->text(); },
                  [button](const QString& t) { button->setText(t); });
  else if (auto* box = qobject_cast<QGroupBox*>(object))
    TranslateText(box, "title", domain, [box] { return box->title(); }, [box](const QString& t) { box->setTitle(t); });
  else if (auto* edit = qobject_cast<QLineEdit*>(object))
    TranslateText(edit, "placeholderText", domain, [edit] { return edit->placeholderText(); },
                  [edit](const QString& t) { edit->setPlaceholderText(t); });
  else if (auto* menu = qobject_cast<QMenu*>(object))
    TranslateText(menu, "title", domain, [menu] { return menu->title(); },
                  [menu](const QString& t) { menu->setTitle(t); });
  else if (auto* tabs = qobject_cast<QTabBar*>(object))
    TranslateItems(tabs, tabs->count(), domain, [tabs](int i) { return tabs->tabText(i); },
                   [tabs](int i, const QString& t) { tabs->setTabText(i, t); });
  // A check list's items are "long|short" texts.
  else if (auto* checks = dynamic_cast<TCheckComboBox*>(object))
    TranslateItems(checks, checks->count(), domain, [checks](int i) { return checks->ItemValue(i); },
                   [checks](int i, const QString& t) { checks->SetItemValue(i, t); });
  // The text a spin box shows in place of its least value ("unlimited").
  else if (auto* spin = qobject_cast<QAbstractSpinBox*>(object))
    TranslateText(spin, "specialValueText", domain, [spin] { return spin->specialValueText(); },
                  [spin](const QString& t) { spin->setSpecialValueText(t); });
  // A list the user cannot type into offers our own choices; an editable one
  // holds the user's entries, unless it says its choices are ours.
  else if (auto* combo = qobject_cast<QComboBox*>(object);
           combo && (!combo->isEditable() || combo->property(kTranslateItemsProperty).toBool()))
    TranslateItems(combo, combo->count(), domain, [combo](int i) { return combo->itemText(i); },
                   [combo](int i, const QString& t) { combo->setItemText(i, t); });
  // Column titles are ours; the rows of a list only when it says so (most hold user data).
  else if (auto* tree = qobject_cast<QTreeWidget*>(object))
    TranslateItems(tree, tree->columnCount(), domain, [tree](int i) { return tree->headerItem()->text(i); },
                   [tree](int i, const QString& t) { tree->headerItem()->setText(i, t); }, "column");
  else if (auto* table = qobject_cast<QTableWidget*>(object))
    TranslateItems(table, table->columnCount(), domain,
                   [table](int i) { return table->horizontalHeaderItem(i) ? table->horizontalHeaderItem(i)->text() : QString(); },
                   [table](int i, const QString& t) {
                     if (table->horizontalHeaderItem(i)) table->horizontalHeaderItem(i)->setText(t);
                   },
                   "column");
  else if (auto* list = qobject_cast<QListWidget*>(object); list && list->property(kTranslateItemsProperty).toBool())
    TranslateItems(list, list->count(), domain, [list](int i) { return list->item(i)->text(); },
                   [list](int i, const QString& t) { list->item(i)->setText(t); });
  else if (auto* action = qobject_cast<QAction*>(object))
    TranslateText(action, "text", domain, [action] { return action->text(); },
                  [action](const QString& t) { action->setText(t); });
}

void TranslateTree(QObject* object, const QString& domain) {
  // Objects marked "vkNoTranslate" show user data (names, paths) and stay as they are.
  if (object->property("vkNoTranslate").toBool()) return;
  TranslateObject(object, domain);
  for (QObject* child : object->children()) TranslateTree(child, domain);
}

// A text changed where nothing is shown yet does not reach the size kept by
// the layouts above it: without this they keep the old size and cut the text.
void RelayoutTree(QWidget* root) {
  for (QWidget* widget : root->findChildren<QWidget*>()) widget->updateGeometry();
}

}  // namespace

QString DialogsText(const char* msgId) {
  return DGetText(QString::fromLatin1(kDialogsTextDomain), QString::fromUtf8(msgId));
}

void TranslateComponent(QWidget* root, const QString& domain) {
  root->setProperty(kDomainProperty, domain);
  TranslateTree(root, domain);
  RelayoutTree(root);
}

void RetranslateComponent(QWidget* root) {
  const QVariant domain = root->property(kDomainProperty);
  TranslateTree(root, domain.isValid() ? domain.toString() : QString::fromLatin1(kDefaultTextDomain));
  RelayoutTree(root);
  QEvent event(QEvent::LanguageChange);
  QCoreApplication::sendEvent(root, &event);
}

void ChangeLanguage(const QString& langCode) {
  SwitchLanguage(langCode);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    try {
      RetranslateComponent(window);
    } catch (const std::exception& e) {
      qWarning("Could not translate a window: %s", e.what());
    }
  }
}
