#include "widgets/language_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

TLanguageMenuList::TLanguageMenuList(const QString& aPath, const QString& filename) : TLanguageList(aPath, filename) {}

TLanguageMenuList::~TLanguageMenuList() { RemoveItems(); }

void TLanguageMenuList::SetMenu(QMenu* menu) {
  RemoveItems();
  FMenu = menu;
  MenuSizeBefore = menu ? int(menu->actions().size()) : 0;
  BuildItems();
}

void TLanguageMenuList::RemoveItems() {
  if (!FMenu) return;
  const QList<QAction*> actions = FMenu->actions();
  for (qsizetype i = MenuSizeBefore; i < actions.size(); ++i) {
    FMenu->removeAction(actions[i]);
    delete actions[i];
  }
  delete group_;
  group_ = nullptr;
}

void TLanguageMenuList::BuildItems() {
  if (!FMenu) return;
  if (MenuSizeBefore > 0) FMenu->addSeparator();
  group_ = new QActionGroup(FMenu);
  group_->setExclusive(true);
  for (int i = 0; i < Count(); ++i) {
    QAction* item = FMenu->addAction(Name(i));
    item->setProperty("vkNoTranslate", true);
    item->setObjectName(QStringLiteral("language_") + (GetLangCode(i).isEmpty() ? QStringLiteral("system") : GetLangCode(i)));
    item->setCheckable(true);
    item->setData(i + 1);  // the tag: entry index + 1
    item->setChecked(GetLangCode(i) == SelectedLanguageCode());
    group_->addAction(item);
    QObject::connect(item, &QAction::triggered, item, [this, item] { LanguageItemClick(item); });
  }
}

void TLanguageMenuList::ListChanged() {
  RemoveItems();
  BuildItems();
}

void TLanguageMenuList::SetSelectedLanguageCode(const TLangCodeString& code) {
  TLanguageList::SetSelectedLanguageCode(code);
  if (!FMenu || IndexOfCode(code) < 0) return;
  for (QAction* item : FMenu->actions())
    if (item->data().toInt() == IndexOfCode(code) + 1 && group_ && item->actionGroup() == group_) item->setChecked(true);
}

void TLanguageMenuList::LanguageItemClick(QAction* item) {
  if (!FOnLangItemClick) return;
  item->setChecked(true);
  const int tag = item->data().toInt();
  if (tag > 0) FOnLangItemClick(FMenu, GetLangCode(tag - 1));
}
