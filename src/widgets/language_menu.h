#pragma once
// The language list shown as radio items of a menu, behind the items the
// menu had before. Lives as long as the main window; interface thread only.
#include <QPointer>
#include <functional>

#include "foundation/language_list.h"

class QAction;
class QActionGroup;
class QMenu;

// Called with the menu and the chosen code (empty: the system default).
using TLanguageMenuEvent = std::function<void(QMenu* sender, const TLangCodeString& langCode)>;

class TLanguageMenuList : public TLanguageList {
 public:
  TLanguageMenuList(const QString& aPath, const QString& filename);
  ~TLanguageMenuList() override;

  // Removes the language items from the previous menu and adds them to Menu.
  void SetMenu(QMenu* menu);
  void SetOnLanguageItemClick(TLanguageMenuEvent handler) { FOnLangItemClick = std::move(handler); }
  void SetSelectedLanguageCode(const TLangCodeString& code) override;

 protected:
  void ListChanged() override;
  virtual void LanguageItemClick(QAction* item);

 private:
  void RemoveItems();
  void BuildItems();

  QPointer<QMenu> FMenu;
  int MenuSizeBefore = 0;
  QActionGroup* group_ = nullptr;  // owned by the menu
  TLanguageMenuEvent FOnLangItemClick;
};
