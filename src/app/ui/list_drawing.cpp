/*
 * Paints a list item as a filled background and one line of text, in selection colours asked of
 * StyleColor with a fixed colour passed along.
 */
#include "app/ui/list_drawing.h"

#include <QPainter>

#include "widgets/style_utils.h"

QColor ListSelectionColor() { return StyleColor(QPalette::Highlight, QColor(166, 202, 240)); }

QColor ListSelectionTextColor() { return StyleColor(QPalette::HighlightedText, QColor(0, 0, 128)); }

// The base class is not called, so an item's icon, check box or focus frame is not drawn.
void TListDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  painter->save();
  painter->fillRect(option.rect, selected ? ListSelectionColor() : option.palette.color(QPalette::Base));
  painter->setPen(selected ? ListSelectionTextColor() : option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(option.rect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}
