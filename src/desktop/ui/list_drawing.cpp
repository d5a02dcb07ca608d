/*
 * Paints list rows by hand in two layouts: word-wrapped text, and a caption or error image in
 * front of a text column. Both delegates start from the base size hint and change its height where
 * needed. In the wrapped layout, paint and sizeHint must keep using the same kTextLeft and
 * kTextFlags, or the measured height no longer fits the drawn text.
 */
#include "desktop/ui/list_drawing.h"

#include <QAbstractItemView>
#include <QPainter>
#include <algorithm>

#include "widgets/style_utils.h"

namespace {
constexpr int kTextLeft = 5;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}  // namespace

void TListDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  painter->save();
  painter->fillRect(option.rect, selected ? ListSelectionColor() : option.palette.color(QPalette::Base));
  painter->setPen(selected ? ListSelectionTextColor() : option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(option.rect.adjusted(kTextLeft, 0, 0, 0), kTextFlags, index.data(Qt::DisplayRole).toString());
  painter->restore();
}

TScheduleListDelegate::TScheduleListDelegate(const QIcon& errorImage, QObject* parent)
    : QStyledItemDelegate(parent), errorImage_(errorImage) {}

QSize TScheduleListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(std::max(size.height(), option.fontMetrics.height() + 4));
  return size;
}

void TScheduleListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const QString caption = index.data(kCaptionRole).toString();
  const QString text = index.data(Qt::DisplayRole).toString();
  const int data = index.data(Qt::UserRole).toInt();
  const QRect r = option.rect;
  painter->save();
  QFont font = option.font;
  if (!caption.isEmpty()) {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, selected ? ListSelectionColor() : option.palette.color(QPalette::Base));
    painter->setPen(selected ? ListSelectionTextColor() : option.palette.color(QPalette::Text));
    font.setBold(true);
    painter->setFont(font);
    painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
    painter->drawText(r.adjusted(FirstColumn, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  } else {
    // Rows without a caption ignore the selection and keep the base background.
    painter->fillRect(r, option.palette.color(QPalette::Base));
    // Bits of the user role: 256 adds the image, 128 picks green over red. A value of 384 gives
    // the image with green text, 0 plain red text.
    if (data & 256) {
      const int side = std::min(r.height(), FirstColumn) - 2;
      errorImage_.paint(painter, QRect(r.left() + 2, r.top() + 1, side, side));
    }
    painter->setPen((data & 128) ? QColor(0, 128, 0) : QColor(255, 0, 0));
    painter->setFont(font);
    painter->drawText(r.adjusted(FirstColumn, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      text + index.data(kDetailRole).toString());
  }
  painter->restore();
}

// Needs the view as parent to know the wrapping width; with any other parent the base hint is
// returned unchanged.
QSize TListDrawDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize line = QStyledItemDelegate::sizeHint(option, index);
  const auto* view = qobject_cast<const QAbstractItemView*>(parent());
  if (!view) return line;
  // No width of its own: the list gives each item the viewport's width.
  const int width = std::max(1, view->viewport()->width() - kTextLeft);
  const QFontMetrics metrics(option.font);
  const QRect text =
      metrics.boundingRect(QRect(0, 0, width, 1 << 20), kTextFlags, index.data(Qt::DisplayRole).toString());
  // Adds only what wrapping needs beyond one font line, so the base hint's margins stay: hint 20,
  // font height 16 and wrapped text 48 give 20 + 32 = 52.
  return {0, line.height() + std::max(0, text.height() - metrics.height())};
}
