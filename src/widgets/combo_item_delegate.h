#pragma once
// The drawing of owner-drawn drop-down lists: the look's window colour
// behind each item (its highlight colour behind the selected item of the
// open list), the look's text colour, and the text after one blank at the
// item's top-left corner. Interface thread only.
#include <QStyledItemDelegate>

class QComboBox;

class TComboItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Draws the items of Box with a TComboItemDelegate.
void SetOwnerDrawn(QComboBox* box);
