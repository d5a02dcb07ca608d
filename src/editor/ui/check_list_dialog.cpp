/*
 * Shows a modal list of texts in sorted order and carries the user's ticks back to the caller's
 * unsorted flag list. The constructor builds the controls once, and Execute fills them, runs the
 * dialog and writes the result. Each row stores the index its text had in the caller's list, which
 * is the link between the two orders. SelectFromCheckList wraps both steps for a single use.
 */
#include "editor/ui/check_list_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <vector>

#include "foundation/translation.h"
#include "widgets/kt_buttons.h"

TSelectListItemsDialog::TSelectListItemsDialog(QWidget* parent)
    : TCommonDialog(parent, {"ok", "cancel", "all", "delete-all"}) {
  setObjectName(QStringLiteral("SelectListItemsDialog"));
  setWindowTitle(N_("Select items"));
  auto* layout = new QVBoxLayout(this);
  laDesc = new QLabel(this);
  laDesc->setObjectName(QStringLiteral("laDesc"));
  laDesc->setWordWrap(true);
  laName = new QLabel(this);
  laName->setObjectName(QStringLiteral("laName"));
  clItems = new QListWidget(this);
  clItems->setObjectName(QStringLiteral("clItems"));
  clItems->setProperty("vkNoTranslate", true);
  clItems->setMinimumSize(420, 200);
  laName->setBuddy(clItems);
  // The texts are the caller's, set after the translation.
  for (QWidget* w : {static_cast<QWidget*>(laDesc), static_cast<QWidget*>(laName)}) w->setProperty("vkNoTranslate", true);
  layout->addWidget(laDesc);
  layout->addWidget(laName);
  layout->addWidget(clItems, 1);
  auto* row = new QHBoxLayout;
  // Both selection buttons get mrNone, as they only change ticks and the dialog has to stay open.
  TKtButton* all = AddButton(QStringLiteral("btSelAll"), QString(), QStringLiteral("all"), mrNone);
  all->setToolTip(N_("Select all"));
  TKtButton* none = AddButton(QStringLiteral("btSelNone"), QString(), QStringLiteral("delete-all"), mrNone);
  none->setToolTip(N_("Select none"));
  row->addWidget(all);
  row->addWidget(none);
  layout->addLayout(AddOkCancelRow(row));
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
}

bool TSelectListItemsDialog::Execute(QPoint aPos, const QString& aTitle, const QString& aDesc, const QString& aName,
                                     const QStringList& items, QList<int>& flags) {
  setWindowTitle(aTitle);
  laDesc->setText(aDesc);
  laName->setText(aName);
  clItems->setToolTip(aName);
  // Indices are sorted instead of the texts, so the caller's positions survive. Items "b", "A"
  // give the order 1, 0: row 0 shows "A" and keeps index 1. Case is folded before comparing, and
  // texts that compare equal stay in the caller's order.
  std::vector<int> order(size_t(items.size()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&items](int a, int b) {
    return QString::localeAwareCompare(items[a].toCaseFolded(), items[b].toCaseFolded()) < 0;
  });
  clItems->clear();
  for (int i : order) {
    auto* item = new QListWidgetItem(items[i], clItems);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, i);
    // A flag list shorter than the items is allowed; items beyond its end start unticked.
    item->setCheckState(i < flags.size() && (flags[i] & 1) ? Qt::Checked : Qt::Unchecked);
  }
  if (clItems->count() > 0) clItems->setCurrentRow(0);
  adjustSize();
  PlaceAt(aPos);
  // Leaving here on Cancel comes before the flags are padded, so the list keeps even its length.
  if (RunModal() != mrOk) return false;
  while (flags.size() < items.size()) flags.append(0);
  for (int row = 0; row < clItems->count(); ++row) {
    const QListWidgetItem* item = clItems->item(row);
    const int i = item->data(Qt::UserRole).toInt();
    // Only bit 0 is changed: a flag of 6 becomes 7 when ticked, and 7 becomes 6 when unticked.
    flags[i] = item->checkState() == Qt::Checked ? flags[i] | 1 : flags[i] & ~1;
  }
  return true;
}

void TSelectListItemsDialog::CheckAll(bool on) {
  for (int row = 0; row < clItems->count(); ++row) clItems->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool SelectFromCheckList(QPoint aPos, const QString& aTitle, const QString& aDesc, const QString& aName,
                         const QStringList& items, QList<int>& flags) {
  TSelectListItemsDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, aTitle, aDesc, aName, items, flags);
}
