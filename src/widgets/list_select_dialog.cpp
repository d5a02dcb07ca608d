#include "widgets/list_select_dialog.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/dialog_sizes.h"
#include "foundation/window_placement.h"
#include "widgets/form_placement.h"

namespace {

constexpr int kValueRole = Qt::UserRole + 1;

class TEntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kPopupItemHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? QColor(0x87, 0xCE, 0xEB) : option.palette.base().color());
    painter->setPen(Qt::black);
    const int inset = MulDiv(kPopupItemHeight, 18, 100);
    painter->drawText(option.rect.adjusted(inset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
  }
};

}  // namespace

TListSelectDialog::TListSelectDialog(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("ListSelectDialog"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lbSelect = new QListWidget(this);
  lbSelect->setObjectName(QStringLiteral("lbSelect"));
  lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);
  lbSelect->setItemDelegate(new TEntryDelegate(lbSelect));
  lbSelect->setUniformItemSizes(true);
  lbSelect->setFrameShape(QFrame::NoFrame);
  lbSelect->setSortingEnabled(true);
  lbSelect->setMinimumSize(1, 1);
  lbSelect->setPalette(palette());
  layout->addWidget(lbSelect);
  connect(lbSelect, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int value = item->data(kValueRole).toInt();
    close();
    if (OnSelect) OnSelect(value);
  });
}

void TListSelectDialog::Clear() { lbSelect->clear(); }

void TListSelectDialog::Assign(const QStringList& aItems, const QList<int>& values, int aIndex) {
  lbSelect->clear();
  QListWidgetItem* current = nullptr;
  for (int i = 0; i < aItems.size(); ++i) {
    auto* item = new QListWidgetItem(aItems[i]);
    item->setData(kValueRole, i < values.size() ? values[i] : 0);
    lbSelect->addItem(item);
    if (i == aIndex) current = item;
  }
  if (current) lbSelect->setCurrentItem(current);
}

void TListSelectDialog::AddList(const QStringList& aItems, const QString& prefix) {
  for (const QString& text : aItems) AddItem(prefix + text, 0);
}

void TListSelectDialog::Add(const QString& aItem) {
  auto* item = new QListWidgetItem(aItem);
  lbSelect->addItem(item);
  item->setData(kValueRole, lbSelect->row(item));
}

void TListSelectDialog::AddItem(const QString& aItem, int aIndex) {
  auto* item = new QListWidgetItem(aItem);
  item->setData(kValueRole, aIndex);
  lbSelect->addItem(item);
}

QString TListSelectDialog::GetItem(int index) const {
  QListWidgetItem* item = lbSelect->item(index);
  return item ? item->text() : QString();
}

int TListSelectDialog::Count() const { return lbSelect->count(); }

void TListSelectDialog::SetBakColor(const QColor& color) {
  QPalette p = lbSelect->palette();
  if (p.color(QPalette::Base) == color) return;
  p.setColor(QPalette::Base, color);
  lbSelect->setPalette(p);
}

void TListSelectDialog::SetSorted(bool sorted) {
  if (lbSelect->isSortingEnabled() != sorted) lbSelect->setSortingEnabled(sorted);
}

void TListSelectDialog::ShowList(QPoint aPos, int aHeight) {
  if (lbSelect->count() == 0) return;
  const QFontMetrics metrics(lbSelect->font());
  int widest = 0;
  for (int i = 0; i < lbSelect->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(GetItem(i)));
  const QSize size = PopupListClientSize(widest, FWidth, lbSelect->count(), aHeight);
  setFixedSize(size);
  PlaceForm(this, aPos, false);
  KeepFormOnScreen(this);
  show();
  lbSelect->setFocus();
}
