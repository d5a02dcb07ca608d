/*
 * Sorts, paints and explains the rows of a task list from their texts and the roles stored in
 * column 0. The delegate and the tool tip both place the mark through MarkRect, so the hint
 * answers where the mark is drawn. The sort lives in one number owned by the caller, which
 * SortSchedTasks changes and ApplySchedTaskSort puts into effect.
 */
#include "sched_tasks/ui/sched_task_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QTreeWidget>

#include "sched_tasks/sched_task_list.h"
#include "program/value_texts.h"

namespace {

// The status mark: its size and its distance from the end of the name column.
constexpr int kMarkSize = 10;
constexpr int kMarkInset = 23;

QRect MarkRect(const QRect& cell) {
  // The 10 pixel mark is centred in a 16 pixel field: with the cell's right edge at 200 it starts
  // at 200 - 23 + 3 = 180.
  return QRect(cell.right() - kMarkInset + (16 - kMarkSize) / 2, cell.center().y() - kMarkSize / 2, kMarkSize, kMarkSize);
}

}  // namespace

bool TSchedTaskItem::operator<(const QTreeWidgetItem& other) const {
  const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
  if (column >= firstTimeColumn_) return CompareDateTimeText(text(column), other.text(column)) < 0;
  return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
}

void TSchedMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  // The text gives up the mark's room, so that a long name ends before it.
  if (index.column() == 0) opt.rect.setRight(opt.rect.right() - kMarkInset);
  QStyledItemDelegate::paint(painter, opt, index);
  if (index.column() != 0) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const bool failed = SchedResultFailed(index.data(kSchedResultRole).toInt());
  const bool missed = index.data(kSchedMissedRole).toInt() > 0;
  // Missed runs win over a failed result, and the tool tip decides in the same order.
  painter->setBrush(missed ? QColor(0xE0, 0x90, 0x00) : failed ? QColor(0xD0, 0x20, 0x20) : QColor(0x20, 0xA0, 0x30));
  painter->setPen(Qt::NoPen);
  painter->drawEllipse(MarkRect(option.rect));
  painter->restore();
}

void ShowSchedResultTip(QTreeWidget* list, QHelpEvent* event) {
  const QModelIndex index = list->indexAt(event->pos());
  if (index.isValid()) {
    const QModelIndex name = index.siblingAtColumn(0);
    const int code = name.data(kSchedResultRole).toInt();
    const int missed = name.data(kSchedMissedRole).toInt();
    if ((code != 0 || missed > 0) && MarkRect(list->visualRect(name)).contains(event->pos())) {
      QToolTip::showText(event->globalPos(), missed > 0 ? SchedMissedHint(missed) : SchedResultHint(code),
                         list->viewport());
      return;
    }
  }
  QToolTip::hideText();
}

void SortSchedTasks(QTreeWidget* list, int& tag, int column) {
  // From 0, a click on column 1 gives 0x11, a second one 0x01, and a click on the name then gives
  // 0.
  if ((tag & 0xF) == column) tag ^= 0x10;
  else tag = column | (column == 0 ? 0 : 0x10);
  ApplySchedTaskSort(list, tag);
}

void ApplySchedTaskSort(QTreeWidget* list, int tag) {
  const Qt::SortOrder order = tag & 0x10 ? Qt::DescendingOrder : Qt::AscendingOrder;
  list->sortItems(tag & 0xF, order);
  list->header()->setSortIndicator(tag & 0xF, order);
}
