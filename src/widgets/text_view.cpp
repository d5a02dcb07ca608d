/*
 * Shows text that can be selected and copied but not typed into, laying out rows only when they
 * are painted or measured. Positions are offsets into the whole text held by lines_; anchor_ is
 * the fixed end of the selection and position_ the caret. Keys and mouse turn into a position,
 * pass through MoveCaret to SetSelection, which repaints and notifies, and mostly end in
 * EnsureVisible. Painting, XOf and PosInRow share LayoutRow or its column arithmetic, so these
 * must change together. The vertical scroll bar counts rows, the horizontal one pixels.
 */
#include "widgets/text_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringView>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "foundation/translation.h"
#include "widgets/translate_component.h"

namespace {

// Pixels left of column 0. Content coordinates include it, so a conversion from x to column has to
// subtract it first.
constexpr int kMargin = 3;
// Rows longer than this are laid out only around the part in sight, each
// character taken as one column; so a log of one huge line stays responsive.
constexpr qsizetype kWholeRowLimit = 2000;
constexpr int kSliceSpare = 16;  // columns laid out beyond each edge of the view

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Scroll bars take int while rows and widths are qsizetype; a huge value is capped here instead of
// wrapping round.
int ToInt(qsizetype n) { return int(std::clamp<qsizetype>(n, INT_MIN, INT_MAX)); }

}  // namespace

struct TTextView::TRowLayout {
  QTextLayout Layout;
  qsizetype First = 0;  // the row's column where the laid-out part starts
  qreal X = 0;          // its left edge in content coordinates
  QTextLine Line() const { return Layout.lineAt(0); }
};

TTextView::TTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  dragTimer_.setInterval(50);
  // A mouse held still outside the view sends no move events, so the timer repeats the last drag
  // point and the scrolling goes on.
  connect(&dragTimer_, &QTimer::timeout, this, [this] { DragTo(dragPoint_); });
  // The metrics come first, because UpdateScrollBars divides by the row height through PageRows.
  UpdateMetrics();
  UpdateScrollBars();
}

TTextView::~TTextView() = default;

void TTextView::SetText(QString text) {
  lines_.Assign(std::move(text));
  anchor_ = position_ = 0;
  // A negative goal means that no x is remembered for moving up and down.
  goalX_ = -1;
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  Changed();
}

void TTextView::RemoveSelection() {
  if (!HasSelection()) return;
  const qsizetype start = SelStart();
  // The scroll position is kept as far as the shortened text allows, since setValue limits it to
  // the new range.
  const int first = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  lines_.Remove(start, SelEnd());
  anchor_ = position_ = start;
  UpdateScrollBars();
  verticalScrollBar()->setValue(first);
  horizontalScrollBar()->setValue(left);
  viewport()->update();
  Changed();
}

QString TTextView::SelectedText() const { return lines_.Text().mid(SelStart(), SelEnd() - SelStart()); }

// Values outside the text are clamped, and the anchor may lie after the position. When nothing
// changes there is neither a repaint nor a notification.
void TTextView::SetSelection(qsizetype anchor, qsizetype position) {
  anchor = std::clamp<qsizetype>(anchor, 0, lines_.Size());
  position = std::clamp<qsizetype>(position, 0, lines_.Size());
  if (anchor == anchor_ && position == position_) return;
  anchor_ = anchor;
  position_ = position;
  viewport()->update();
  Changed();
}

void TTextView::SelectAll() { SetSelection(0, lines_.Size()); }

void TTextView::Copy() const {
  // Without a selection the clipboard keeps what it holds.
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

qsizetype TTextView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

void TTextView::SetFirstVisibleRow(qsizetype row) { verticalScrollBar()->setValue(ToInt(row)); }

// Counts whole rows, so a height of 100 with rows of 18 gives 5. At least 1, so that paging still
// moves in a very low view.
int TTextView::PageRows() const { return std::max(1, viewport()->height() / rowHeight_); }

// Scrolls vertically by the least that shows the row: with first row 10 and 5 rows a page, row 15
// makes 11 the first row.
void TTextView::EnsureVisible(qsizetype pos) {
  const qsizetype row = lines_.RowOf(std::clamp<qsizetype>(pos, 0, lines_.Size()));
  const qsizetype first = FirstVisibleRow();
  if (row < first)
    SetFirstVisibleRow(row);
  else if (row >= first + PageRows())
    SetFirstVisibleRow(row - PageRows() + 1);
  QScrollBar* bar = horizontalScrollBar();
  const int x = int(std::ceil(XOf(pos)));
  const int width = viewport()->width();
  // The range set by UpdateScrollBars is an estimate of columns times the width of "0"; wider
  // characters can reach beyond it, so the maximum is raised here when the caret needs it.
  if (x + charWidth_ + kMargin > bar->maximum() + width) bar->setMaximum(x + charWidth_ + kMargin - width);
  // Sideways it jumps by more than needed, so that the next few characters do not scroll again.
  // With a width of 400, going left to x 150 scrolls to 0 and going left to x 300 scrolls to 200,
  // which leaves a quarter of the view before the caret.
  if (x - kMargin < bar->value())
    bar->setValue(x - kMargin <= width / 2 ? 0 : x - width / 4);
  else if (x + charWidth_ > bar->value() + width)
    bar->setValue(x + charWidth_ - width + width / 4);
}

// For a row above kWholeRowLimit the result covers only the slice at the current horizontal scroll
// position, so it must not be kept across scrolling. Callers have to add First to get a column of
// the row.
std::unique_ptr<TTextView::TRowLayout> TTextView::LayoutRow(qsizetype row) const {
  auto result = std::make_unique<TRowLayout>();
  const QStringView text = lines_.Row(row);
  qsizetype first = 0;
  qsizetype count = text.size();
  if (count > kWholeRowLimit) {
    // With columns of 8 pixels, a scroll value of 8000 and a width of 400, the slice starts at
    // 1000 - 16 = 984 and has 50 + 32 = 82 characters. Scrolled past the end of the row, it is
    // empty.
    first = std::clamp<qsizetype>(horizontalScrollBar()->value() / charWidth_ - kSliceSpare, 0, count);
    // The slice must not cut a surrogate pair: its start moves back to the high half, and its end
    // below moves on to include the low half.
    if (first > 0 && first < count && text.at(first).isLowSurrogate()) --first;
    count = std::min<qsizetype>(count - first, viewport()->width() / charWidth_ + 2 * kSliceSpare);
    if (count > 0 && first + count < text.size() && text.at(first + count - 1).isHighSurrogate()) ++count;
  }
  result->First = first;
  result->X = kMargin + qreal(first) * charWidth_;
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(8.0 * charWidth_);
  result->Layout.setText(text.sliced(first, count).toString());
  result->Layout.setFont(font());
  result->Layout.setTextOption(option);
  result->Layout.beginLayout();
  QTextLine line = result->Layout.createLine();
  if (line.isValid()) {
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
  }
  result->Layout.endLayout();
  return result;
}

qreal TTextView::XOf(qsizetype pos) const {
  const qsizetype row = lines_.RowOf(pos);
  const qsizetype column = pos - lines_.RowStart(row);
  // The column may lie outside the laid-out slice, so it is computed with the same fixed width
  // that places the slice in LayoutRow.
  if (lines_.Row(row).size() > kWholeRowLimit) return kMargin + qreal(column) * charWidth_;
  const auto layout = LayoutRow(row);
  return layout->X + layout->Line().cursorToX(int(column));
}

qsizetype TTextView::PosInRow(qsizetype row, qreal x) const {
  const qsizetype start = lines_.RowStart(row);
  const qsizetype length = lines_.RowEnd(row) - start;
  qsizetype column;
  if (length > kWholeRowLimit) {
    // Rounds to the nearest gap between characters: with columns of 8, x = 24 is 21 past the
    // margin, 2.6 columns, and gives column 3.
    column = qsizetype(std::lround(std::max<qreal>(0, x - kMargin) / charWidth_));
  } else {
    const auto layout = LayoutRow(row);
    column = layout->Line().xToCursor(x - layout->X);
  }
  // An x beyond the text gives the end of the row, never a position in the next one.
  return start + std::clamp<qsizetype>(column, 0, length);
}

qsizetype TTextView::PosAt(QPoint point) const {
  const int y = point.y();
  // Integer division rounds towards zero, which would put points just above the view into row 0.
  // With rows of 18, y = -1 and y = -18 give -1 and y = -19 gives -2, so dragging above the view
  // reaches earlier rows.
  const qsizetype offset = y >= 0 ? y / rowHeight_ : -1 - (-y - 1) / rowHeight_;
  const qsizetype row = std::clamp<qsizetype>(FirstVisibleRow() + offset, 0, lines_.RowCount() - 1);
  return PosInRow(row, point.x() + horizontalScrollBar()->value());
}

// Without extend the anchor follows the caret, which drops the selection.
void TTextView::MoveCaret(qsizetype pos, bool extend) { SetSelection(extend ? anchor_ : pos, pos); }

qsizetype TTextView::Vertical(qsizetype rows) {
  // The x is taken once, at the first of a run of vertical moves, so the caret returns to its old
  // column after crossing shorter rows.
  if (goalX_ < 0) goalX_ = XOf(position_);
  const qsizetype row = std::clamp<qsizetype>(lines_.RowOf(position_) + rows, 0, lines_.RowCount() - 1);
  return PosInRow(row, goalX_);
}

// Steps over a surrogate pair as one character, so the caret does not stop inside it. At either
// end of the text it stays there.
qsizetype TTextView::NextChar(qsizetype pos, int direction) const {
  const QString& text = lines_.Text();
  if (direction < 0) {
    if (pos <= 0) return 0;
    --pos;
    if (pos > 0 && text.at(pos).isLowSurrogate() && text.at(pos - 1).isHighSurrogate()) --pos;
    return pos;
  }
  if (pos >= text.size()) return text.size();
  ++pos;
  if (pos < text.size() && text.at(pos).isLowSurrogate() && text.at(pos - 1).isHighSurrogate()) ++pos;
  return pos;
}

// Both directions stop at the start of a word. In "one two", going right from 0 gives 4, and going
// left from 7 gives 4 and then 0. Line breaks are no word characters, so the move crosses rows.
qsizetype TTextView::NextWord(qsizetype pos, int direction) const {
  const QString& text = lines_.Text();
  if (direction < 0) {
    while (pos > 0 && !IsWordChar(text.at(pos - 1))) --pos;
    while (pos > 0 && IsWordChar(text.at(pos - 1))) --pos;
    return pos;
  }
  while (pos < text.size() && IsWordChar(text.at(pos))) ++pos;
  while (pos < text.size() && !IsWordChar(text.at(pos))) ++pos;
  return pos;
}

void TTextView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  const qsizetype row = lines_.RowOf(position_);
  qsizetype pos;
  bool keepGoal = false;
  switch (event->key()) {
    case Qt::Key_Left:
      pos = control ? NextWord(position_, -1) : NextChar(position_, -1);
      break;
    case Qt::Key_Right:
      pos = control ? NextWord(position_, 1) : NextChar(position_, 1);
      break;
    case Qt::Key_Up:
      pos = Vertical(-1);
      keepGoal = true;
      break;
    case Qt::Key_Down:
      pos = Vertical(1);
      keepGoal = true;
      break;
    case Qt::Key_PageUp:
      pos = Vertical(-PageRows());
      // The view moves by the same number of rows as the caret, so the caret keeps its height on
      // the screen except near the ends of the text.
      SetFirstVisibleRow(FirstVisibleRow() - PageRows());
      keepGoal = true;
      break;
    case Qt::Key_PageDown:
      pos = Vertical(PageRows());
      SetFirstVisibleRow(FirstVisibleRow() + PageRows());
      keepGoal = true;
      break;
    case Qt::Key_Home:
      pos = control ? 0 : lines_.RowStart(row);
      break;
    case Qt::Key_End:
      pos = control ? lines_.Size() : lines_.RowEnd(row);
      break;
    default:
      // Keys not handled here are passed on to the parent widget.
      event->ignore();
      return;
  }
  // Read before MoveCaret, which may call OnSelectionChanged. A vertical move puts the goal back;
  // any other sets -1, so the next one starts from the caret's own x.
  const qreal goal = goalX_;
  MoveCaret(pos, extend);
  goalX_ = keepGoal ? goal : -1;
  EnsureVisible(position_);
}

void TTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  goalX_ = -1;
  MoveCaret(PosAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  dragging_ = true;
}

void TTextView::DragTo(QPoint point) {
  // A point outside the view yields a row outside it, and EnsureVisible scrolls there, so the
  // speed grows with the distance. With 5 rows of 18 in view, y = 150 is 8 rows down and scrolls 4
  // rows at each call.
  MoveCaret(PosAt(point), true);
  EnsureVisible(position_);
}

void TTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  DragTo(dragPoint_);
  // Inside the view the move events suffice; the timer runs only while the mouse is outside.
  if (viewport()->rect().contains(dragPoint_))
    dragTimer_.stop();
  else if (!dragTimer_.isActive())
    dragTimer_.start();
}

void TTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  dragTimer_.stop();
}

void TTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QString& text = lines_.Text();
  const qsizetype at = PosAt(event->position().toPoint());
  qsizetype from = at, to = at;
  while (from > 0 && IsWordChar(text.at(from - 1))) --from;
  while (to < text.size() && IsWordChar(text.at(to))) ++to;
  // Next to no word character, a single character is selected: position 2 in "a = b" selects the
  // "=". At the end of the text the selection stays empty.
  if (from == to) to = NextChar(at, 1);
  SetSelection(from, to);
}

void TTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(DialogsText("&Copy"), this, &TTextView::Copy);
  copy->setEnabled(HasSelection());
  menu.addAction(DialogsText("Select &all"), this, &TTextView::SelectAll);
  menu.exec(event->globalPos());
}

void TTextView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The caret is painted only with the focus, so gaining or losing it needs a repaint.
  viewport()->update();
}

void TTextView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// The distances are ignored and everything is repainted: the vertical one counts rows, not pixels,
// and the slice of a long row depends on the scroll position.
void TTextView::scrollContentsBy(int, int) { viewport()->update(); }

void TTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UpdateMetrics();
    UpdateScrollBars();
    viewport()->update();
  }
}

void TTextView::UpdateMetrics() {
  const QFontMetrics metrics(font());
  // At least 1 for both sizes, as they are used as divisors.
  rowHeight_ = std::max(1, metrics.lineSpacing());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
}

void TTextView::UpdateScrollBars() {
  const int pageRows = PageRows();
  QScrollBar* v = verticalScrollBar();
  // The last page ends with the last row: 30 rows with 5 in view give a maximum of 25.
  v->setRange(0, ToInt(std::max<qsizetype>(0, lines_.RowCount() - pageRows)));
  v->setPageStep(pageRows);
  v->setSingleStep(1);
  const int width = viewport()->width();
  // Leaves one more column for a caret behind the last character: 100 columns of 8 give 800 + 6 +
  // 8 = 814, and a width of 400 makes the maximum 414.
  const qsizetype content = lines_.MaxColumns() * charWidth_ + 2 * kMargin + charWidth_;
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, ToInt(std::max<qsizetype>(0, content - width)));
  h->setPageStep(std::max(1, width));
  h->setSingleStep(charWidth_);
}

void TTextView::Changed() {
  if (OnSelectionChanged) OnSelectionChanged();
}

void TTextView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QPalette& pal = palette();
  painter.fillRect(event->rect(), pal.base());
  painter.setPen(pal.text().color());
  // The selection stays visible without the focus.
  QTextCharFormat selected;
  selected.setBackground(pal.brush(QPalette::Active, QPalette::Highlight));
  selected.setForeground(pal.brush(QPalette::Active, QPalette::HighlightedText));
  const qsizetype selStart = SelStart(), selEnd = SelEnd();
  const qsizetype caretRow = lines_.RowOf(position_);
  const int left = horizontalScrollBar()->value();
  const int height = viewport()->height();
  for (qsizetype row = FirstVisibleRow(), y = 0; row < lines_.RowCount() && y < height; ++row, y += rowHeight_) {
    const auto layout = LayoutRow(row);
    const qsizetype start = lines_.RowStart(row) + layout->First;
    const qsizetype length = layout->Layout.text().size();
    QList<QTextLayout::FormatRange> ranges;
    // Cuts the selection to the laid-out part and makes it relative to its start: a part from 100
    // to 120 with 110 to 130 selected gives offset 10, length 10.
    const qsizetype from = std::max(selStart, start), to = std::min(selEnd, start + length);
    if (from < to) ranges.append({int(from - start), int(to - from), selected});
    const QPointF origin(layout->X - left, qreal(y));
    layout->Layout.draw(&painter, origin, ranges);
    const qsizetype end = lines_.RowEnd(row);
    // Only when the selection goes past the row's end and the slice reaches that end. The
    // half-column block also makes a selected empty row visible.
    if (selStart <= end && selEnd > end && end == start + length) {
      // The selected line break.
      const qreal x = origin.x() + layout->Line().cursorToX(int(length));
      painter.fillRect(QRectF(x, y, charWidth_ / 2.0, rowHeight_), selected.background());
    }
    // A caret outside the slice of a long row is skipped, as cursorToX knows only the characters
    // laid out.
    if (row == caretRow && hasFocus() && position_ >= start && position_ <= start + length) {
      const qreal x = origin.x() + layout->Line().cursorToX(int(position_ - start));
      painter.fillRect(QRectF(x, y, 1, rowHeight_), pal.text());
    }
  }
}
