#pragma once
// The placeholder picker: one page of choices per kind of field; OK gives the
// placeholder word of the choice on the page shown at that moment. Some
// choices switch to another page. Controls: the pages and radio groups of
// program/placeholder_choice.h (each radio button named group + "_" + item),
// "reCycle" with "udCycle" on the time page, "OKBtn", "CancelBtn".
// Interface thread only.
#include <QPoint>
#include <QString>
#include <vector>

#include "program/placeholder_choice.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QGroupBox;
class QStackedWidget;
class TNumUpDown;
class TRangeEdit;

class TPlaceHolderDialog : public TCommonDialog {
 public:
  explicit TPlaceHolderDialog(QWidget* parent = nullptr);
  // The word chosen, empty on Cancel. For ptMail the group's caption names AAction.
  QString Execute(QPoint aPos, int pt, const QString& aAction);

 private:
  void ShowPage(int page);
  void ItemClicked(int page, int item);
  void PlaceCycleEdit(int item);

  QStackedWidget* pages_;
  std::vector<QGroupBox*> groups_;
  std::vector<QButtonGroup*> buttons_;
  TRangeEdit* reCycle;
  TNumUpDown* udCycle;
};

QString SelectPlaceholder(QPoint aPos, int pt, const QString& aAction);
