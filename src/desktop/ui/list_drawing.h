#pragma once
// The drawing of the main window's lists: the task lists and the backup
// page's schedule list. Interface thread only.
#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>

#include "widgets/style_utils.h"

// Items drawn 5 pixels from the left at the top of their rectangle: a
// selected one in the selection colours, the others in the list's own.
// A text wider than the list's viewport wraps there, so that no line
// reaches under the scroll bar; the list (the delegate's parent) lays its
// items out again when resized (QListView::Adjust). One line is the style's
// height, which Qt already scales to the monitor.
class TListDrawDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The schedule page's list of all slots. An item's text is its first
// sub-item; Qt::UserRole holds the row's data value (slot number, +128 with a
// start mode, +256 after a failed run), kCaptionRole its caption and
// kDetailRole its second sub-item. A row with a caption is bold, the caption
// at the left and the text at the first column's width; a schedule row has
// the window colour, the error image at the left after a failed run, green
// text with a start mode and red without, and both sub-items joined at the
// first column's width.
class TScheduleListDelegate : public QStyledItemDelegate {
 public:
  enum { kCaptionRole = Qt::UserRole + 1, kDetailRole = Qt::UserRole + 2 };
  TScheduleListDelegate(const QIcon& errorImage, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The first column's width in pixels.
  int FirstColumn = 60;

 private:
  QIcon errorImage_;
};
