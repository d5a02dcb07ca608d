/*
 * Paints combo box list items as plain text on a palette colour, leaving out icons and check
 * marks.
 */
#include "widgets/combo_item_delegate.h"

#include <QComboBox>
#include <QPainter>

void TComboItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  // The view uses one painter for many items, so pen and font must be restored.
  painter->save();
  painter->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    u' ' + index.data(Qt::DisplayRole).toString());
  painter->restore();
}

// The box does not own its delegate; as its parent it still deletes it.
void SetOwnerDrawn(QComboBox* box) { box->setItemDelegate(new TComboItemDelegate(box)); }
