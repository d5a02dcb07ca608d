#pragma once
// A read-only view of a long text: it lays out and paints only the rows in
// sight, over the row index of TTextLines, so that showing a log of many
// megabytes costs one pass over its text. A caret, selection by mouse and
// keys, copy. Interface thread only.
#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "foundation/text_view_data.h"

class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;
class QTextLayout;

class TTextView : public QAbstractScrollArea {
 public:
  explicit TTextView(QWidget* parent = nullptr);
  ~TTextView() override;

  // Shows Text (every line break becomes a line feed) with the caret at the
  // start, scrolled to the top left.
  void SetText(QString text);
  void Clear() { SetText(QString()); }
  const TTextLines& Lines() const { return lines_; }
  // Removes the selected characters; the caret takes their place and the
  // view keeps its scroll position.
  void RemoveSelection();

  // The selection runs from Anchor to Position, where the caret is;
  // positions count the characters of Lines().Text().
  qsizetype Anchor() const { return anchor_; }
  qsizetype Position() const { return position_; }
  qsizetype SelStart() const { return std::min(anchor_, position_); }
  qsizetype SelEnd() const { return std::max(anchor_, position_); }
  bool HasSelection() const { return anchor_ != position_; }
  QString SelectedText() const;
  // Sets the selection (clamped to the text); does not scroll.
  void SetSelection(qsizetype anchor, qsizetype position);
  void SetCaret(qsizetype position) { SetSelection(position, position); }
  void SelectAll();
  // Puts the selected text on the clipboard.
  void Copy() const;

  // Scrolls as little as needed to show Pos.
  void EnsureVisible(qsizetype pos);
  qsizetype FirstVisibleRow() const;
  // Scrolls Row to the top, as far as the scroll range allows.
  void SetFirstVisibleRow(qsizetype row);
  // The rows that fit the view whole (at least 1).
  int PageRows() const;

  // Called after every change of the caret or the selection.
  std::function<void()> OnSelectionChanged;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct TRowLayout;
  std::unique_ptr<TRowLayout> LayoutRow(qsizetype row) const;
  // Content coordinates: x from the left edge of the text, before scrolling.
  qreal XOf(qsizetype pos) const;
  qsizetype PosInRow(qsizetype row, qreal x) const;
  qsizetype PosAt(QPoint viewportPoint) const;
  void MoveCaret(qsizetype pos, bool extend);
  qsizetype Vertical(qsizetype rows);
  qsizetype NextChar(qsizetype pos, int direction) const;
  qsizetype NextWord(qsizetype pos, int direction) const;
  void UpdateMetrics();
  void UpdateScrollBars();
  void DragTo(QPoint viewportPoint);
  void Changed();

  TTextLines lines_;
  qsizetype anchor_ = 0;
  qsizetype position_ = 0;
  qreal goalX_ = -1;  // the column kept by up and down moves
  int rowHeight_ = 1;
  int charWidth_ = 1;
  bool dragging_ = false;
  QPoint dragPoint_;
  QTimer dragTimer_;  // scrolls while a drag is outside the view
};
