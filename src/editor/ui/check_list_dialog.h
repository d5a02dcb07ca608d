#pragma once
// "Select items": a check list of texts, sorted, of which the user ticks
// some. Controls: "laDesc", "laName", the list "clItems", "btSelAll",
// "btSelNone", "OKBtn", "CancelBtn". Interface thread only.
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "widgets/common_dialog.h"

class QLabel;
class QListWidget;

class TSelectListItemsDialog : public TCommonDialog {
 public:
  explicit TSelectListItemsDialog(QWidget* parent = nullptr);
  // Items are shown sorted, ticked where bit 0 of their Flags is set. OK:
  // bit 0 of each item's Flags (at the caller's position) follows its tick,
  // the other bits stay; true. Cancel: false, Flags unchanged.
  bool Execute(QPoint aPos, const QString& aTitle, const QString& aDesc, const QString& aName,
               const QStringList& items, QList<int>& flags);

 private:
  void CheckAll(bool on);

  QLabel* laDesc;
  QLabel* laName;
  QListWidget* clItems;
};

bool SelectFromCheckList(QPoint aPos, const QString& aTitle, const QString& aDesc, const QString& aName,
                         const QStringList& items, QList<int>& flags);
