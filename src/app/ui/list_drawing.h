#pragma once
// The drawing of the main window's lists: the task lists and the backup
// page's schedule list. Interface thread only.
#include <QColor>
#include <QStyledItemDelegate>

// The selection colours of the lists: the look's, or in the plain look
// RGB 166, 202, 240 with navy text.
QColor ListSelectionColor();
QColor ListSelectionTextColor();

// Items drawn 5 pixels from the left at the top of their rectangle: a
// selected one in the selection colours, the others in the list's own.
// The height is the style's, which Qt already scales to the monitor.
class TListDrawDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
