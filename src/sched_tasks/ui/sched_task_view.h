#pragma once
// What the two lists of the program's scheduled tasks share (the selection
// list and the scheduler page): rows that sort names as text and run times
// as times, the green or red mark of the last result at the end of the name
// column, the text of a failed run over that mark, and the header clicks
// that choose and flip the sort. Interface thread only.
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>

class QHelpEvent;
class QTreeWidget;

// The row's folder position and last result, in column 0.
inline constexpr int kSchedIndexRole = Qt::UserRole;
inline constexpr int kSchedResultRole = Qt::UserRole + 1;
// Runs missed so far when the latest due run was missed (the mark is amber), else 0.
inline constexpr int kSchedMissedRole = Qt::UserRole + 2;

// A row; columns from FirstTimeColumn on hold run times.
class TSchedTaskItem : public QTreeWidgetItem {
 public:
  TSchedTaskItem(const QStringList& texts, int firstTimeColumn)
      : QTreeWidgetItem(texts), firstTimeColumn_(firstTimeColumn) {}
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  int firstTimeColumn_;
};

// Draws the mark of the last result at the end of the name column.
class TSchedMarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A tool-tip event of List's viewport: over the mark of a row whose last
// result is not 0 the result's text shows, elsewhere none.
void ShowSchedResultTip(QTreeWidget* list, QHelpEvent* event);

// The sort of a header click on Column: the column in the low four bits of
// Tag, bit 4 the flag; a click on the sort column flips the flag, another
// column sets it, the name column clears it. The list is sorted by Tag (the
// flag on: run times from the earliest).
void SortSchedTasks(QTreeWidget* list, int& tag, int column);
void ApplySchedTaskSort(QTreeWidget* list, int tag);
